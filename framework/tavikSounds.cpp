/*
 * Keeps a table of sounds by id and plays them through one backend, as far as three switches
 * allow. A registration either loads its file at once or queues the id; a frame hook then works
 * through the queue, and lookup loads a queued sound early if it is played first. Music, ambience
 * and voice each remember a single channel number, with -1 for none, so that the next play can
 * stop the one before. The free functions all reach one shared player, which resetSounds can
 * replace, and the last part adapts the platform's audio buses to the backend interface.
 */
#include "framework/tavikSounds.h"

#include <chrono>

#include <cmath>

#include "framework/log.h"
#include "framework/rng.h"
#include "framework/tavikHelper.h"
#include "framework/value.h"
#include "framework/value_json.h"
#include "platform/audio.h"
#include "platform/app.h"
#include "platform/timer.h"

namespace vm {

namespace {

// Plays nothing; used until a real backend is given.
class SilentBackend : public SoundBackend {
 public:
  // A null handle makes every play method of the player skip its play call, so the rest of this
  // class is hardly reached.
  Handle load(const std::string&, bool) override { return nullptr; }
  int play(const Handle&, SoundKind, int) override { return -1; }
  void stop(int) override {}
  // The volume is remembered although nothing sounds, because saveSettings reads it back from the
  // backend.
  void setVolume(double v) override { volume_ = v; }
  double volume() const override { return volume_; }

 private:
  double volume_ = 1;
};

// Holds the one player for both tavikSoundsIns and resetSounds. As a static inside a function it
// is built on the first call, whatever the order in which other globals start up.
std::unique_ptr<TavikSounds>& playerRef() {
  static std::unique_ptr<TavikSounds> p;
  return p;
}

const char* kSettings = "sound.settings";

}  // namespace

// Tries the given backend, then the mixer, then the silent one, so backend_ is not null from here
// on. This must come before loadSettings, which may set the volume on it.
TavikSounds::TavikSounds(std::unique_ptr<SoundBackend> backend) : backend_(std::move(backend)) {
  if (!backend_) backend_ = makeMixerBackend();
  if (!backend_) backend_ = std::make_unique<SilentBackend>();
  loadSettings();
}

// The volume is asked of the backend and not kept in the player, so a change made through
// setMasterVolume reaches the file only with the next call of this method.
void TavikSounds::saveSettings() const {
  auto t = Table::record({{"_sounds_on", sounds_},
                          {"_musics_on", music_},
                          {"_voice_on", voice_},
                          {"_volume", backend_->volume()}});
  saveFile(kSettings, dumpJson(Value(t)));
}

void TavikSounds::loadSettings() {
  auto text = loadFile(kSettings);
  // With no stored settings the defaults of the members stay: sounds and music on, voice off.
  if (!text) return;
  auto v = parseJson(*text);
  if (!v || !v->isTable() || v->asTable()->readAsArray || v->asTable()->size() > 0) return;
  const TableRef& t = v->asTable();
  // A switch absent from the stored table falls back to false, not to the member's default.
  sounds_ = t->boolean("_sounds_on", false);
  music_ = t->boolean("_musics_on", false);
  voice_ = t->boolean("_voice_on", false);
  if (const Value* vol = t->find("_volume"); vol && vol->isNumber()) backend_->setVolume(vol->asNumber());
}

// Changes the switch for now without saving it. The flag has to be set before music_continue runs,
// since that method returns at once while music_ is false.
void TavikSounds::setMusicBolTemp(bool on) {
  music_ = on;
  if (on)
    music_continue();
  else
    music_stop();
}

// Leaves a line that is already being spoken alone; switchVoice is the one that also stops it.
void TavikSounds::setVoiceBol(bool on) {
  voice_ = on;
  saveSettings();
}

// Affects later plays only. Effects keep no channel here, so one that has started runs to its end.
void TavikSounds::setSoundBol(bool on) {
  sounds_ = on;
  saveSettings();
}

void TavikSounds::setMusicBol(bool on) {
  setMusicBolTemp(on);
  saveSettings();
}

bool TavikSounds::switchVoice() {
  voice_ = !voice_;
  saveSettings();
  // Stops the current line whichever way the switch went.
  voice_stop();
  return voice_;
}

bool TavikSounds::switchSound() {
  sounds_ = !sounds_;
  saveSettings();
  return sounds_;
}

// Goes through setMusicBol, so the track starts or stops and the setting is saved before the new
// state is returned.
bool TavikSounds::switchMusic() {
  setMusicBol(!music_);
  return music_;
}

void TavikSounds::setLoadCallback(std::function<void()> fn) {
  if (fn) platform::timer::performWithDelay(1, std::move(fn));
}

// The frame hook captures this, so it must be gone before the player is, or the next frame would
// call into a destroyed object.
TavikSounds::~TavikSounds() {
  if (loadHook_) platform::removeFrameHook(loadHook_);
}

void TavikSounds::add_sound_later(const std::string& id, bool asStream, const std::string& ext) {
  Sound s;
  s.stream = asStream;
  s.pending = true;
  s.path = "sounds/" + id + "." + ext;
  // The entry exists before its file is loaded, so sound_check already finds it and lookup knows
  // the path to load.
  sounds_by_id_[id] = s;
  pendingOrder_.push_back(id);
  // One hook serves the whole queue. Without an initialized platform none is added, and a sound
  // then loads when it is played or when loadPending is called.
  if (!loadHook_ && platform::initialized())
    loadHook_ = platform::addFrameHook([this] {
      // A few milliseconds a frame: a frame keeps well within its time.
      if (loadPending(3.0)) {
        platform::removeFrameHook(loadHook_);
        // Zero means no hook, which lets a later registration add a new one.
        loadHook_ = 0;
      }
    });
}

// The clock is read after each load, so a call loads at least one sound and may overrun by part of
// one: with a budget of 3 ms and loads of 2 ms it stops after the second, at 4 ms.
bool TavikSounds::loadPending(double budgetMs) {
  auto t0 = std::chrono::steady_clock::now();
  while (pendingNext_ < pendingOrder_.size()) {
    // An id that was played in the meantime is no longer pending, so lookup returns without
    // loading it again.
    lookup(pendingOrder_[pendingNext_++]);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms >= budgetMs) break;
  }
  if (pendingNext_ < pendingOrder_.size()) return false;
  pendingOrder_.clear();
  pendingNext_ = 0;
  return true;
}

TavikSounds::Sound* TavikSounds::lookup(const std::string& id) {
  auto it = sounds_by_id_.find(id);
  if (it == sounds_by_id_.end()) return nullptr;
  Sound& s = it->second;
  if (s.pending) {
    // Cleared whether or not the load succeeds, so a missing file is tried once and then keeps its
    // null handle. The returned pointer stays valid while other ids are added, as std::map does
    // not move its nodes.
    s.pending = false;
    s.handle = backend_->load(s.path, s.stream);
  }
  return &s;
}

// Loads at once and replaces an earlier entry of the same id. A failed load is stored too, with a
// null handle, so sound_check still finds the id. Giving the same pack twice lists the id twice
// and doubles its share of the draws.
SoundBackend::Handle TavikSounds::add_sound(const std::string& id, bool asStream,
                                            const std::optional<std::string>& packId, const std::string& ext) {
  Sound s{backend_->load("sounds/" + id + "." + ext, asStream), asStream, false, {}};
  sounds_by_id_[id] = s;
  if (packId) add_pack(*packId, id);
  return s.handle;
}

void TavikSounds::voice_stop() {
  if (voiceChannel_ >= 0) backend_->stop(voiceChannel_);
  voiceChannel_ = -1;
}

// Voice lines need no registration: an unknown id is loaded as a stream from "vfx/" and kept, even
// when the load gave null. The voice switch decides whether anything happens at all; the sounds
// switch must be on as well for the line to be heard.
SoundBackend::Handle TavikSounds::voice_play(const std::optional<std::string>& id, const std::string& ext) {
  if (!id || !voice_) return nullptr;
  auto it = sounds_by_id_.find(*id);
  if (it == sounds_by_id_.end())
    it = sounds_by_id_.emplace(*id, Sound{backend_->load("vfx/" + *id + "." + ext, true), true, false, {}}).first;
  // The previous line ends even if the new one can't be played.
  voice_stop();
  if (sounds_ && it->second.handle) {
    lastVoice_ = *id;
    voiceChannel_ = backend_->play(it->second.handle, SoundKind::Voice, 0);
  }
  return it->second.handle;
}

void TavikSounds::ambient_stop() {
  if (ambChannel_ >= 0) backend_->stop(ambChannel_);
  ambChannel_ = -1;
}

void TavikSounds::ambient_play(const std::string& id) {
  // Stops before looking at the switch, so a request made while music is off still ends the old
  // ambience. Ambience has no switch of its own and follows the music one.
  ambient_stop();
  if (!music_) return;
  Sound* it = lookup(id);
  if (it && it->handle) ambChannel_ = backend_->play(it->handle, SoundKind::Ambience, -1);
}

void TavikSounds::music_stop() {
  if (musicChannel_ >= 0) backend_->stop(musicChannel_);
  musicChannel_ = -1;
}

void TavikSounds::music_play(const std::string& id) {
  // The same track is left running instead of starting over. If its last play failed, the channel
  // is -1 and the request is tried again.
  if (musicChannel_ >= 0 && lastMusic_ == id) {
    log("ERROR#:this_music_already_playing!");
    return;
  }
  // Noted even while music is off, so that music_continue can start this track once the switch is
  // turned on.
  lastMusic_ = id;
  if (!music_) return;
  music_stop();
  Sound* it = lookup(id);
  if (it && it->handle) musicChannel_ = backend_->play(it->handle, SoundKind::Music, -1);
}

void TavikSounds::music_continue() {
  if (!lastMusic_ || !music_) return;
  Sound* it = lookup(*lastMusic_);
  if (it && it->handle) musicChannel_ = backend_->play(it->handle, SoundKind::Music, -1);
}

bool TavikSounds::sound_check(const std::string& id) const {
  return packs_.count(id) > 0 || sounds_by_id_.count(id) > 0;
}

// A pack goes before a sound of the same id, and an empty pack falls through to the sound. The
// drawn member is looked up as a sound, so packs don't nest.
void TavikSounds::sound_play(const std::string& id) {
  if (!sounds_) return;
  std::string which = id;
  if (auto p = packs_.find(id); p != packs_.end() && !p->second.empty()) {
    double n = static_cast<double>(p->second.size());
    // The factor keeps the index below the size even if unit() gave 1: for four members 4 * 1 *
    // 0.999 = 3.996, which floors to 3.
    auto k = static_cast<std::size_t>(std::floor(n * presentationRng().unit() * 0.999));
    which = p->second[k];
  }
  Sound* it = lookup(which);
  if (it && it->handle) backend_->play(it->handle, SoundKind::Effect, 0);
}

void TavikSounds::add_pack(const std::string& packId, const std::string& id) { packs_[packId].push_back(id); }

TavikSounds& tavikSoundsIns() {
  auto& p = playerRef();
  if (!p) p = std::make_unique<TavikSounds>();
  return *p;
}

TavikSounds& resetSounds(std::unique_ptr<SoundBackend> backend) {
  auto& p = playerRef();
  // The old player goes first, taking its frame hook along, before the new one reads the settings.
  // References from earlier tavikSoundsIns calls are invalid after this.
  p.reset();
  p = std::make_unique<TavikSounds>(std::move(backend));
  return *p;
}

double getMasterVolume() { return tavikSoundsIns().backend().volume(); }
void setMasterVolume(double v) { tavikSoundsIns().backend().setVolume(v); }

const std::vector<std::string>& startupMusicIds() {
  static const std::vector<std::string> ids = {"music_menu1", "music_menu2", "music_game1", "music_game2",
                                               "music_game3", "music_game4", "music_game5", "amb_rest",
                                               "amb_shop"};
  return ids;
}

const std::vector<std::string>& startupEffectIds() {
  static const std::vector<std::string> ids = {
      "rest_brew",      "rest_sleep",    "rest_smith",      "potion_self",    "potion_enemy",     "potion_enemies",
      "shop_buy_card",  "shop_buy_potion", "shop_buy_relic", "shop_remove_card", "click_approve"};
  return ids;
}

void registerStartupMusic() {
  for (const auto& id : startupMusicIds()) tavikSoundsIns().add_sound_later(id, true);
}

void registerStartupEffects() {
  for (const auto& id : startupEffectIds()) tavikSoundsIns().add_sound_later(id, false);
  // A pack of one: a draw from "pack_click" gives index 0 and so always this sound.
  tavikSoundsIns().add_pack("pack_click", "click_approve");
}

void music_play(const std::string& id) { tavikSoundsIns().music_play(id); }
void music_stop() { tavikSoundsIns().music_stop(); }
void music_continue() { tavikSoundsIns().music_continue(); }
void sound_play(const std::string& id) { tavikSoundsIns().sound_play(id); }

}  // namespace vm

namespace vm {

namespace {
namespace au = platform::audio;

// The platform's audio buses. Channel ids map to the platform's play
// handles, so a stop reaches only the play it was given for.
class MixerBackend : public SoundBackend {
 public:
  Handle load(const std::string& path, bool stream) override {
    au::SoundRef s = au::load(path, platform::Resource, stream);
    if (!s) return nullptr;
    // The void pointer shares ownership with the typed one, and play casts it back to the same
    // type.
    return std::static_pointer_cast<void>(s);
  }
  // Returns -1 when nothing plays, 0 for an effect, and otherwise a new id from 1 up that stop
  // accepts.
  int play(const Handle& sound, SoundKind kind, int loops) override {
    if (!sound) return -1;
    auto s = std::static_pointer_cast<au::Sound>(sound);
    au::Bus bus = kind == SoundKind::Music      ? au::Bus::Music
                  : kind == SoundKind::Ambience ? au::Bus::Ambience
                  : kind == SoundKind::Voice    ? au::Bus::Voice
                                                : au::Bus::Effect;
    au::Channel c = au::play(s, bus, loops);
    if (!c) return -1;
    // Effects hold no channel: only the looping and replacing buses are kept.
    if (kind == SoundKind::Effect) return 0;
    int id = next_++;
    playing_[id] = c;
    return id;
  }
  // An id that isn't in the map, such as the 0 of an effect, is ignored. Entries leave the map
  // only here, so a voice line that ended by itself keeps its entry until voice_stop.
  void stop(int channel) override {
    auto it = playing_.find(channel);
    if (it == playing_.end()) return;
    au::stop(it->second);
    playing_.erase(it);
  }
  void setVolume(double v) override { au::setMasterVolume(v); }
  double volume() const override { return au::masterVolume(); }

 private:
  std::map<int, au::Channel> playing_;
  int next_ = 1;
};
}  // namespace

std::unique_ptr<SoundBackend> makeMixerBackend() { return std::make_unique<MixerBackend>(); }

}  // namespace vm
