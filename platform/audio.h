// Audio over SDL2_mixer. Sounds are loaded whole (effects) or opened as a
// stream (music). Four buses play at once: effects on any free channel,
// one ambience loop, one voice line, and the streamed music track. The
// ambience and the voice are decoded whole when they are given as streams
// (SDL_mixer streams one file at a time, and that is the music).
//
//   auto click = vm::platform::audio::load("sounds/click.wav");
//   vm::platform::audio::play(click);                       // effect, once
//   auto m = vm::platform::audio::load("sounds/music_menu1.mp3", vm::platform::Resource, true);
//   auto ch = vm::platform::audio::play(m, vm::platform::audio::Bus::Music, -1);  // loop for ever
//   vm::platform::audio::stop(ch);
//   vm::platform::audio::setMasterVolume(0.5);
//
// Without an audio device (or with the dummy driver) everything works and
// plays into nothing; a missing file loads as nothing and playing nothing
// does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace vm::platform::audio {

struct Sound;
using SoundRef = std::shared_ptr<Sound>;

enum class Bus { Effect, Ambience, Voice, Music };

// A playing sound: which bus and which play it was (so a handle of a
// finished or replaced play is recognised as stopped).
struct Channel {
  Bus bus = Bus::Effect;
  int channel = -1;
  std::uint64_t serial = 0;
  explicit operator bool() const { return serial != 0; }
};

SoundRef load(const std::string& path, Dir dir = Resource, bool stream = false);
bool isStream(const SoundRef& s);
const std::string& pathOf(const SoundRef& s);

// loops: 0 plays once, -1 for ever, n repeats n more times. Ambience and
// voice replace what their bus played; music replaces the music track.
Channel play(const SoundRef& s, Bus bus = Bus::Effect, int loops = 0);
void stop(const Channel& c);
void stopBus(Bus bus);
// Stops everything and lets go of the sounds the buses held.
void stopAll();
// Frees the mixer data of every loaded sound (the platform's shutdown calls
// it before closing the mixer); the handles stay valid and play nothing.
void releaseAll();
bool isPlaying(const Channel& c);
// Master volume 0..1 (every bus), and a volume per bus.
void setMasterVolume(double v);
double masterVolume();
void setBusVolume(Bus bus, double v);
bool available();  // an audio device is open

}  // namespace vm::platform::audio
