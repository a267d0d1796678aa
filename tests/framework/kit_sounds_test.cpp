// The sound player: its switches, the music and ambience rules, packs,
// voices and "sound.settings". A recording backend shows what would play;
// the mixer itself is loaded on the dummy audio driver.
#include <gtest/gtest.h>

#include <map>

#include "framework/rng.h"
#include "framework/tavikHelper.h"
#include "framework/tavikSounds.h"
#include "framework/value_json.h"

namespace {

// One play call. loops is -1 for music and ambience, which repeat without end, and 0 for an effect
// played once; channel ties a later stop to this entry.
struct Played {
  std::string path;
  int loops;
  int channel;
};

// Stands in for the mixer. load accepts any path and hands out the path itself as the handle, so
// play can write down what it was given and a null handle never comes from here. Channels count up
// from 1 and are not reused, so a stopped channel names exactly one play.
class Recorder : public vm::SoundBackend {
 public:
  // Shared with the fixture, because the player takes over the backend and the test still has to
  // read the log.
  struct Log {
    std::vector<std::string> loaded;
    std::vector<Played> played;
    std::vector<int> stopped;
    double volume = 1;
  };
  explicit Recorder(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  Handle load(const std::string& path, bool) override {
    log_->loaded.push_back(path);
    return std::make_shared<std::string>(path);
  }
  int play(const Handle& h, vm::SoundKind, int loops) override {
    int ch = next_++;
    log_->played.push_back({*std::static_pointer_cast<std::string>(h), loops, ch});
    return ch;
  }
  void stop(int ch) override { log_->stopped.push_back(ch); }
  void setVolume(double v) override { log_->volume = v; }
  double volume() const override { return log_->volume; }

 private:
  std::shared_ptr<Log> log_;
  int next_ = 1;
};

class Sounds : public ::testing::Test {
 protected:
  void SetUp() override {
    vm::removeFile("sound.settings");
    make();
  }
  void TearDown() override { vm::removeFile("sound.settings"); }
  // Builds a new player with a new log, so the records and the logged volume of 1 start over. A
  // second call within a test acts as a restart of the program with the settings file as it
  // stands. The last argument of add_sound puts the sound into a pack.
  vm::TavikSounds& make() {
    log = std::make_shared<Recorder::Log>();
    auto& s = vm::resetSounds(std::make_unique<Recorder>(log));
    s.add_sound("music_menu1", true);
    s.add_sound("music_game1", true);
    s.add_sound("amb_shop", true);
    s.add_sound("click_approve", false, std::string("pack_click"));
    return s;
  }
  vm::TavikSounds& player() { return vm::tavikSoundsIns(); }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (auto& p : log->played) out.push_back(p.path);
    return out;
  }
  std::shared_ptr<Recorder::Log> log;
};

TEST_F(Sounds, MusicOfThePlayingTrackIsNotRestarted) {
  vm::music_play("music_menu1");
  vm::music_play("music_menu1");
  ASSERT_EQ(log->played.size(), 1u);
  EXPECT_EQ(log->played[0].path, "sounds/music_menu1.ogg");
  EXPECT_EQ(log->played[0].loops, -1);
  vm::music_stop();
  vm::music_play("music_menu1");  // after a stop the same id plays again
  EXPECT_EQ(log->played.size(), 2u);
  vm::music_play("music_game1");  // another id stops the track first
  // played[1] is the second start of the menu track, on channel 2; channel 1 was already stopped
  // by music_stop.
  EXPECT_EQ(log->stopped.back(), log->played[1].channel);
  EXPECT_EQ(paths().back(), "sounds/music_game1.ogg");
  // An unknown id still stops the track and is remembered.
  vm::music_play("music_nowhere");
  EXPECT_EQ(player().getMusicVal().channel, -1);
  EXPECT_EQ(*player().getMusicVal().id, "music_nowhere");
}

TEST_F(Sounds, MusicAskedForWhileOffStartsWhenSwitchedOn) {
  player().setMusicBol(false);
  // Nothing sounds, but the id is kept and switchMusic below starts it. An ambience asked for
  // while music is off is not kept, which is why just one play is logged after the switch.
  vm::music_play("music_game1");
  EXPECT_TRUE(log->played.empty());
  player().ambient_play("amb_shop");
  EXPECT_TRUE(log->played.empty());
  EXPECT_TRUE(player().switchMusic());
  ASSERT_EQ(log->played.size(), 1u);
  EXPECT_EQ(log->played[0].path, "sounds/music_game1.ogg");
  // The ambience comes back only at the next ambient_play.
  player().ambient_play("amb_shop");
  EXPECT_EQ(paths().back(), "sounds/amb_shop.ogg");
  EXPECT_EQ(log->played.back().loops, -1);
}

TEST_F(Sounds, SoundSwitchLeavesMusicAlone) {
  vm::music_play("music_menu1");
  player().ambient_play("amb_shop");
  std::size_t stops = log->stopped.size();
  EXPECT_FALSE(player().switchSound());
  EXPECT_EQ(log->stopped.size(), stops);
  vm::sound_play("click_approve");
  vm::sound_play("pack_click");
  EXPECT_EQ(log->played.size(), 2u);  // music and ambience only
  player().switchSound();
  for (int i = 0; i < 20; ++i) vm::sound_play("pack_click");  // a pack of one always plays it
  EXPECT_EQ(log->played.size(), 22u);
  for (std::size_t i = 2; i < log->played.size(); ++i) {
    EXPECT_EQ(log->played[i].path, "sounds/click_approve.ogg");
    EXPECT_EQ(log->played[i].loops, 0);
  }
  EXPECT_TRUE(player().sound_check("pack_click"));
  EXPECT_FALSE(player().sound_check("pack_none"));
}

TEST_F(Sounds, PacksPickTheirMembersAtRandom) {
  player().add_sound("shop_buy_card", false, std::string("pack_buy"));
  player().add_sound("shop_buy_relic", false, std::string("pack_buy"));
  std::map<std::string, int> seen;
  for (int i = 0; i < 200; ++i) vm::sound_play("pack_buy");
  for (auto& p : paths()) ++seen[p];
  // Checked before the lookups below, since operator[] would add a missing path and so raise the
  // size.
  EXPECT_EQ(seen.size(), 2u);
  // About 100 of the 200 picks are expected with a spread near 7, so 50 is far enough out that a
  // fair pick does not fail by chance.
  EXPECT_GT(seen["sounds/shop_buy_card.ogg"], 50);
  EXPECT_GT(seen["sounds/shop_buy_relic.ogg"], 50);
}

TEST_F(Sounds, PackPicksDrawOnlyFromThePresentationGenerator) {
  player().add_sound("shop_buy_card", false, std::string("pack_buy"));
  player().add_sound("shop_buy_relic", false, std::string("pack_buy"));
  // A seeded rules generator shuffling between sounds deals the same with
  // sound on and off.
  auto deal = [&](bool sound) {
    player().setSoundBolTemp(sound);
    // Seeded anew for each deal, so both runs begin alike and a difference could come only from
    // the sounds played in between.
    vm::Rng rules(2024);
    std::string order;
    for (int round = 0; round < 20; ++round) {
      vm::sound_play("pack_buy");
      vm::TableRef deck = vm::Table::list({1, 2, 3, 4, 5});
      vm::table::shuffle(deck, rules);
      for (const auto& v : deck->items()) order += vm::formatNumber(v.asNumber());
    }
    return order;
  };
  EXPECT_EQ(deal(true), deal(false));
  // The picks themselves follow the presentation generator's seed.
  auto picks = [&] {
    vm::presentationRng().seed(77);
    // Emptied so that paths returns this run's 30 picks without the earlier ones.
    log->played.clear();
    for (int i = 0; i < 30; ++i) vm::sound_play("pack_buy");
    return paths();
  };
  // C++ leaves the order of the two deal calls above open, so sound may be on or off at this
  // point.
  player().setSoundBolTemp(true);
  std::vector<std::string> first = picks();
  // Without this check two empty lists would compare equal if no sound had been played.
  EXPECT_EQ(first.size(), 30u);
  EXPECT_EQ(picks(), first);
}

TEST_F(Sounds, VoicesNeedTheirSwitchAndStopWhenItTurnsOff) {
  EXPECT_FALSE(player().getVoiceBol());  // off by default
  EXPECT_EQ(player().voice_play(std::string("hero_greet")), nullptr);
  // A refused voice is not even loaded. Voice files are loaded when asked for, from vfx/ and
  // without a prior add_sound.
  for (auto& l : log->loaded) EXPECT_NE(l, "vfx/hero_greet.ogg");
  EXPECT_TRUE(player().switchVoice());
  EXPECT_NE(player().voice_play(std::string("hero_greet")), nullptr);
  EXPECT_EQ(log->loaded.back(), "vfx/hero_greet.ogg");
  int ch = player().voiceChannel();
  EXPECT_GE(ch, 0);
  EXPECT_FALSE(player().switchVoice());
  EXPECT_EQ(log->stopped.back(), ch);
}

TEST_F(Sounds, SwitchesAreStoredAndRestored) {
  player().setSoundBol(false);
  player().setMusicBol(false);
  player().setVoiceBol(true);
  player().backend().setVolume(0.4);
  player().saveSettings();
  auto saved = vm::parseJson(*vm::loadFile("sound.settings"));
  ASSERT_TRUE(saved && saved->isTable());
  EXPECT_FALSE(saved->asTable()->boolean("_sounds_on", true));
  EXPECT_DOUBLE_EQ(saved->asTable()->num("_volume"), 0.4);

  auto& again = make();  // a new player reads the file at once
  EXPECT_FALSE(again.getSoundBol());
  EXPECT_FALSE(again.getMusicBol());
  EXPECT_TRUE(again.getVoiceBol());
  // The new log began at 1, so 0.4 came through the file. It was set on the backend directly,
  // which means saving asks the backend for the volume.
  EXPECT_DOUBLE_EQ(log->volume, 0.4);

  // A file without the voice entry leaves voices off; the next switch turns
  // them on.
  vm::saveFile("sound.settings", R"({"_sounds_on": true, "_musics_on": true})");
  auto& third = make();
  EXPECT_TRUE(third.getSoundBol());
  EXPECT_FALSE(third.getVoiceBol());
  EXPECT_TRUE(third.switchVoice());
  // An unreadable file changes nothing.
  vm::saveFile("sound.settings", "{oops");
  auto& fourth = make();
  EXPECT_TRUE(fourth.getSoundBol());
  EXPECT_TRUE(fourth.getMusicBol());
  EXPECT_FALSE(fourth.getVoiceBol());
}

TEST_F(Sounds, TheStartUpRegistersEveryGameSound) {
  vm::registerStartupMusic();
  vm::registerStartupEffects();
  for (auto& id : vm::startupMusicIds()) EXPECT_TRUE(player().sound_check(id)) << id;
  for (auto& id : vm::startupEffectIds()) EXPECT_TRUE(player().sound_check(id)) << id;
  // The recorder loads anything, so each path is looked up among the resources separately. The
  // list includes the four sounds added by make.
  for (auto& path : log->loaded)
    EXPECT_TRUE(vm::loadFile(path, vm::Dir::Resource)) << path << " is among our resources";
  // This holds while click_approve is the pack's only sound; with a second one the pick would be
  // random.
  vm::sound_play("pack_click");
  EXPECT_EQ(paths().back(), "sounds/click_approve.ogg");
}

TEST(SoundsMixer, LoadsOurSoundsOnTheDummyDriver) {
  auto backend = vm::makeMixerBackend();
  ASSERT_NE(backend, nullptr);
  auto effect = backend->load("sounds/click_approve.ogg", false);
  auto music = backend->load("sounds/music_menu1.ogg", true);
  EXPECT_NE(effect, nullptr);
  EXPECT_NE(music, nullptr);
  // A missing file gives a null handle, which callers have to expect.
  EXPECT_EQ(backend->load("sounds/no_such_sound.ogg", false), nullptr);
  int ch = backend->play(music, vm::SoundKind::Music, -1);
  EXPECT_GE(ch, 0);
  backend->stop(ch);
  backend->setVolume(0.5);
  EXPECT_NEAR(backend->volume(), 0.5, 0.01);
}

}  // namespace
