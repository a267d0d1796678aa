/*
 * Loads sounds through SDL_mixer and plays them on four buses. A Sound owns its mixer data and
 * lists itself so that releaseAll can free that data while the mixer is still open. play stamps
 * each start with a fresh serial, kept in the shared State per channel and returned in the handle;
 * isPlaying and stop compare the two to tell a live play from one that was replaced. Volumes are
 * kept in State even with no device open and are multiplied together when applied.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vm::platform {
bool audioOpen();
}

namespace vm::platform::audio {

struct Sound;
// Every loaded sound, so that closing the mixer can free what the game's
// registries still hold (they live until the process ends).
std::vector<Sound*>& liveSounds() {
  // Allocated once and not deleted, so a Sound destroyed during program exit still finds the list
  // to take itself out of.
  static auto* v = new std::vector<Sound*>;
  return *v;
}

struct Sound {
  Sound() { liveSounds().push_back(this); }
  std::string path;  // full path
  std::string name;
  bool stream = false;
  Mix_Chunk* chunk = nullptr;
  Mix_Music* music = nullptr;
  SDL_RWops* musicSrc = nullptr;  // the open file the music streams from
  ~Sound() {
    release();
    auto& live = liveSounds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  // Music goes before its file, since the mixer reads from that file. With the mixer closed the
  // pointers are only dropped. All of them end null, so a second call, as from the destructor
  // after releaseAll, does nothing.
  void release() {
    if (audioOpen()) {
      if (chunk) Mix_FreeChunk(chunk);
      if (music) Mix_FreeMusic(music);
    }
    chunk = nullptr;
    music = nullptr;
    if (musicSrc) SDL_RWclose(musicSrc);
    musicSrc = nullptr;
  }
};

void releaseAll() {
  for (Sound* s : liveSounds()) s->release();
}

namespace {
// Channels 0 and 1 are kept for the ambience and the voice.
constexpr int kAmbience = 0, kVoice = 1;
// serialOf and holding have the same length and share the mixer channel as index. Serial 0 means
// no play.
struct State {
  double master = 1;
  double bus[4] = {1, 1, 1, 1};
  std::uint64_t next = 0;
  std::vector<std::uint64_t> serialOf;  // per mixer channel
  std::vector<SoundRef> holding;        // per mixer channel: what it plays
  std::uint64_t musicSerial = 0;
  SoundRef music;
  bool reserved = false;
};
State& st() {
  static auto* s = new State;
  return *s;
}

// Until a device is open this returns without setting reserved, so a later play tries again.
void setup() {
  auto& s = st();
  if (s.reserved || !audioOpen()) return;
  s.reserved = true;
  // Asking for -1 channels changes nothing and returns the present count.
  int n = Mix_AllocateChannels(-1);
  if (n < 4) n = Mix_AllocateChannels(16);
  // Reserved channels are passed over when the mixer picks one itself, so effects stay off 0 and
  // 1.
  Mix_ReserveChannels(2);
  s.serialOf.assign(static_cast<std::size_t>(n), 0);
  s.holding.assign(static_cast<std::size_t>(n), nullptr);
}

// Master 0.5 and bus 0.5 give 0.25, which is 32 of the mixer's 128.
int vol(Bus b) {
  auto& s = st();
  double v = s.master * s.bus[static_cast<int>(b)];
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * MIX_MAX_VOLUME));
}

void applyVolumes() {
  if (!audioOpen()) return;
  auto& s = st();
  for (std::size_t c = 0; c < s.serialOf.size(); ++c) {
    Bus b = c == kAmbience ? Bus::Ambience : c == kVoice ? Bus::Voice : Bus::Effect;
    Mix_Volume(static_cast<int>(c), vol(b));
  }
  Mix_VolumeMusic(vol(Bus::Music));
}

// The file handles stay ours, so a file that fails to decode leaks nothing.
Mix_Chunk* loadChunk(const std::string& path) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return nullptr;
  // The 0 leaves closing rw to us. A chunk is decoded whole, so the file can be closed at once.
  Mix_Chunk* c = Mix_LoadWAV_RW(rw, 0);
  SDL_RWclose(rw);
  return c;
}
bool loadMusic(Sound& snd) {
  if (snd.music) return true;
  SDL_RWops* rw = SDL_RWFromFile(snd.path.c_str(), "rb");
  if (!rw) return false;
  snd.music = Mix_LoadMUS_RW(rw, 0);
  if (!snd.music) {
    SDL_RWclose(rw);
    return false;
  }
  // Kept open for as long as the music lives, because it is read during play.
  snd.musicSrc = rw;
  return true;
}
// A whole decoded copy for buses that cannot stream.
Mix_Chunk* chunkOf(Sound& snd) {
  if (!snd.chunk) snd.chunk = loadChunk(snd.path);
  return snd.chunk;
}
}  // namespace

bool available() { return audioOpen(); }

SoundRef load(const std::string& path, Dir dir, bool stream) {
  std::string full = resolvePath(path, dir);
  if (full.empty()) return nullptr;
  // Opening the file here makes a missing one load as nothing even when no device is open and
  // nothing gets decoded.
  SDL_RWops* probe = SDL_RWFromFile(full.c_str(), "rb");
  if (!probe) return nullptr;
  SDL_RWclose(probe);
  auto s = std::make_shared<Sound>();
  s->path = full;
  s->name = path;
  s->stream = stream;
  if (audioOpen()) {
    if (stream)
      loadMusic(*s);
    else
      s->chunk = loadChunk(full);
    if (!s->music && !s->chunk) return nullptr;  // not a sound we can read
  }
  return s;
}

bool isStream(const SoundRef& s) { return s && s->stream; }
const std::string& pathOf(const SoundRef& s) {
  static const std::string none;
  return s ? s->name : none;
}

Channel play(const SoundRef& snd, Bus bus, int loops) {
  Channel c;
  if (!snd) return c;
  auto& s = st();
  setup();
  c.bus = bus;
  c.serial = ++s.next;
  if (!audioOpen()) {
    // No device: the play is remembered as over at once.
    c.channel = -2;
    return c;
  }
  if (bus == Bus::Music) {
    // Loaded before the halt, so a track that cannot be read leaves the current one playing.
    if (!loadMusic(*snd)) return Channel{};
    Mix_HaltMusic();
    Mix_VolumeMusic(vol(Bus::Music));
    // The music call counts plays and the channel call below counts repeats, hence the + 1: loops
    // 0 is one play, 2 is three.
    if (Mix_PlayMusic(snd->music, loops < 0 ? -1 : loops + 1) != 0) return Channel{};
    s.music = snd;
    s.musicSerial = c.serial;
    c.channel = -1;
    return c;
  }
  Mix_Chunk* ch = chunkOf(*snd);
  if (!ch) return Channel{};
  int want = bus == Bus::Ambience ? kAmbience : bus == Bus::Voice ? kVoice : -1;
  if (want >= 0) Mix_HaltChannel(want);
  int got = Mix_PlayChannel(want, ch, loops);
  if (got < 0) return Channel{};
  Mix_Volume(got, vol(bus));
  if (static_cast<std::size_t>(got) >= s.serialOf.size()) {
    s.serialOf.resize(static_cast<std::size_t>(got) + 1, 0);
    s.holding.resize(static_cast<std::size_t>(got) + 1);
  }
  s.serialOf[static_cast<std::size_t>(got)] = c.serial;
  // Holding the sound keeps its chunk from being freed during play when the caller drops the last
  // handle. It is let go when the channel is used again or by stopAll.
  s.holding[static_cast<std::size_t>(got)] = snd;
  c.channel = got;
  return c;
}

bool isPlaying(const Channel& c) {
  if (!c || !audioOpen()) return false;
  auto& s = st();
  if (c.bus == Bus::Music) return s.musicSerial == c.serial && Mix_PlayingMusic();
  if (c.channel < 0 || static_cast<std::size_t>(c.channel) >= s.serialOf.size()) return false;
  // Channel numbers are reused: if serial 5 played on channel 3 and serial 9 has since taken it,
  // the handle with 5 reads as stopped.
  return s.serialOf[static_cast<std::size_t>(c.channel)] == c.serial && Mix_Playing(c.channel);
}

// The isPlaying test keeps an old handle from cutting off a newer sound on the same channel.
void stop(const Channel& c) {
  if (!isPlaying(c)) return;
  auto& s = st();
  if (c.bus == Bus::Music) {
    Mix_HaltMusic();
    s.musicSerial = 0;
    return;
  }
  Mix_HaltChannel(c.channel);
  s.serialOf[static_cast<std::size_t>(c.channel)] = 0;
}

void stopBus(Bus bus) {
  if (!audioOpen()) return;
  auto& s = st();
  switch (bus) {
    case Bus::Music:
      Mix_HaltMusic();
      s.musicSerial = 0;
      break;
    case Bus::Ambience: Mix_HaltChannel(kAmbience); break;
    case Bus::Voice: Mix_HaltChannel(kVoice); break;
    case Bus::Effect:
      for (int c = 2; c < static_cast<int>(s.serialOf.size()); ++c) Mix_HaltChannel(c);
      break;
  }
}

void stopAll() {
  if (!audioOpen()) return;
  // Everything is halted before the references go, since dropping the last one frees the data.
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  auto& s = st();
  s.musicSerial = 0;
  s.music.reset();
  std::fill(s.serialOf.begin(), s.serialOf.end(), 0);
  std::fill(s.holding.begin(), s.holding.end(), nullptr);
}

void setMasterVolume(double v) {
  st().master = std::clamp(v, 0.0, 1.0);
  applyVolumes();
}
double masterVolume() { return st().master; }

void setBusVolume(Bus b, double v) {
  st().bus[static_cast<int>(b)] = std::clamp(v, 0.0, 1.0);
  applyVolumes();
}

}  // namespace vm::platform::audio
