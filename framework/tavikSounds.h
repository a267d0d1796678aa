// The sound player tavikSoundsIns: effects, one looping music track, one
// looping ambience and one-shot voice lines, behind three switches (sounds,
// music, voice) kept with the master volume in "sound.settings".
//
// Sounds are registered by id ("sounds/<id>.<ext>", ext "ogg" unless given:
// our generated sounds are Ogg Vorbis) and played by id; a pack id plays one
// of its members at random.
//
// The player talks to the audio device through a SoundBackend; the default
// one is the platform's mixer. Tests give their own to watch what plays.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// Which of the four players a sound goes to: effects play side by side;
// the ambience, the voice line and the music each replace their own.
enum class SoundKind { Effect, Ambience, Voice, Music };

class SoundBackend {
 public:
  using Handle = std::shared_ptr<void>;
  virtual ~SoundBackend() = default;
  // A loaded sound (whole, or opened as a stream), or null when missing.
  virtual Handle load(const std::string& path, bool stream) = 0;
  // Plays it; loops -1 = for ever, 0 = once. A channel id, or -1.
  virtual int play(const Handle& sound, SoundKind kind, int loops) = 0;
  virtual void stop(int channel) = 0;
  virtual void setVolume(double v) = 0;
  virtual double volume() const = 0;
};

// The platform's mixer (SDL2_mixer), the default backend.
std::unique_ptr<SoundBackend> makeMixerBackend();

// The master volume from 0 to 1 (the player's backend).
double getMasterVolume();
void setMasterVolume(double v);

class TavikSounds {
 public:
  explicit TavikSounds(std::unique_ptr<SoundBackend> backend = nullptr);
  ~TavikSounds();
  TavikSounds(const TavikSounds&) = delete;
  TavikSounds& operator=(const TavikSounds&) = delete;

  struct MusicVal {
    std::optional<std::string> id;
    int channel;  // -1: none
  };
  MusicVal getMusicVal() const { return {lastMusic_, musicChannel_}; }

  void saveSettings() const;
  void loadSettings();

  bool getSoundBol() const { return sounds_; }
  bool getMusicBol() const { return music_; }
  bool getVoiceBol() const { return voice_; }
  void setSoundBolTemp(bool on) { sounds_ = on; }
  void setMusicBolTemp(bool on);
  void setVoiceBol(bool on);
  void setSoundBol(bool on);
  void setMusicBol(bool on);
  bool switchVoice();
  bool switchSound();
  bool switchMusic();
  // Calls fn at the next frame (nothing loads in the background).
  void setLoadCallback(std::function<void()> fn);

  SoundBackend::Handle add_sound(const std::string& id, bool asStream = false,
                                 const std::optional<std::string>& packId = std::nullopt,
                                 const std::string& ext = "ogg");
  // Registers the sound at once and loads it at a later frame: every frame
  // loads pending sounds for a few milliseconds (one at least), so that no
  // frame stalls on decoding. A pending sound that is played first is
  // loaded there and then.
  void add_sound_later(const std::string& id, bool asStream, const std::string& ext = "ogg");
  std::size_t pendingLoads() const { return pendingOrder_.size(); }
  // Loads pending sounds for about budgetMs (one at least); true once none
  // is left.
  bool loadPending(double budgetMs);
  void music_play_once(const std::string&) {}
  void voice_stop();
  SoundBackend::Handle voice_play(const std::optional<std::string>& id, const std::string& ext = "ogg");
  void ambient_stop();
  void ambient_play(const std::string& id);
  void music_stop();
  void music_play(const std::string& id);
  void music_continue();
  // The pack or the sound registered under id.
  bool sound_check(const std::string& id) const;
  void sound_play(const std::string& id);
  void add_pack(const std::string& packId, const std::string& id);

  SoundBackend& backend() { return *backend_; }
  int ambienceChannel() const { return ambChannel_; }
  int voiceChannel() const { return voiceChannel_; }

 private:
  struct Sound {
    SoundBackend::Handle handle;
    bool stream = false;
    bool pending = false;
    std::string path;
  };
  // The sound of the id (loaded now when it was pending), or null.
  Sound* lookup(const std::string& id);
  std::vector<std::string> pendingOrder_;
  std::size_t pendingNext_ = 0;
  std::uint64_t loadHook_ = 0;
  std::unique_ptr<SoundBackend> backend_;
  bool sounds_ = true, music_ = true, voice_ = false;
  std::optional<std::string> lastMusic_, lastVoice_;
  int musicChannel_ = -1, ambChannel_ = -1, voiceChannel_ = -1;
  std::map<std::string, Sound> sounds_by_id_;
  std::map<std::string, std::vector<std::string>> packs_;
};

// tavikSoundsIns: made on first use (reads "sound.settings" at once).
TavikSounds& tavikSoundsIns();
// Replaces the player (start-up with the real mixer; tests with their own).
TavikSounds& resetSounds(std::unique_ptr<SoundBackend> backend);

// The start-up's sounds: the music tracks and the two ambience loops
// (streamed), then the effects (preloaded) and the click pack; they are
// registered at once and loaded over the following frames.
void registerStartupMusic();
void registerStartupEffects();
const std::vector<std::string>& startupMusicIds();
const std::vector<std::string>& startupEffectIds();

// The global forwarders.
void music_play(const std::string& id);
void music_stop();
void music_continue();
void sound_play(const std::string& id);

}  // namespace vm
