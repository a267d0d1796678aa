// The start screen opened through the scene switcher over the shipped
// catalogue and its hero packs, played by injected taps, keys and typing:
// unlocking with and without a diamond, each state of the class's run
// file, Restart's question, Escape, renaming, the row of heads, and what
// it looks like.
#include "src/screenStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/hero_select.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/run_start.h"
#include "core/stats.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "support/profiles.h"

using namespace vm;

namespace {

class Start : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    // The map and the event screen the start screen leads to are stand-ins:
    // what they are opened with is seen there.
    standIns.add("src/screenMap", "map");
    standIns.add("src/screenEvent", "event");
  }
  void TearDown() override {
    startSlots() = StartSlots();
    forgetWelcomeEvent();
    ScreenFixture::TearDown();
  }
  StartScreen* open() {
    show_start();
    auto s = waitFor("start");
    EXPECT_TRUE(s);
    return s ? startScreenOf(*s) : nullptr;
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(docs + "/" + name, std::ios::binary) << text;
  }
  bool exists(const std::string& file) const { return std::filesystem::exists(docs + "/" + file); }
  void unlockHeroMark(const Table& hero) {
    save_obj()->tbl(k::unlocks)->set(Key("hero_" + hero.str(k::class_)), true);
  }
  void unlockShiva() {
    TableRef unlocks = save_obj()->tbl(k::unlocks);
    unlocks->set(Key("hero_mech"), true);
  }
  // The index of Shiva's head.
  std::size_t shiva(StartScreen* st) {
    for (std::size_t i = 0; i < st->heads.size(); ++i)
      if (st->heads[i].hero->str(k::tag) == "Shiva") return i;
    ADD_FAILURE() << "no Shiva";
    return 0;
  }
  const vmtest::StandIns::Built* built(const std::string& module, std::size_t from = 0) {
    for (int i = 0; i < 60; ++i) {
      for (std::size_t j = from; j < standIns.built.size(); ++j)
        if (standIns.built[j].module == module) return &standIns.built[j];
      kit.frame();
    }
    return nullptr;
  }
  const std::string liveRun =
      R"({"class":"mech","tag":"Shiva","money":33,"dead":false,"deck":[{"tag":"Strike"},{"tag":"Strike"}],"map":{"lvl":2}})";
};

TEST_F(Start, ANewProfileUnlocksAHeroForItsDiamondAndStartsARun) {
  EXPECT_EQ(save_obj()->num(k::diamonds), 1);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  ASSERT_FALSE(st->heads.empty());
  for (const StartHead& h : st->heads) {
    EXPECT_FALSE(h.unlocked);
    EXPECT_TRUE(h.padlock);
  }
  std::size_t i = shiva(st);
  tap(st->heads[i].btn);
  ASSERT_TRUE(st->unlockBtn);
  EXPECT_FALSE(st->startBtn);
  EXPECT_FALSE(st->continueBtn);
  EXPECT_EQ(chosenHero().get(), st->heads[i].hero.get());
  EXPECT_FALSE(st->unlockBtn->hint);  // the diamond is there
  tap(st->unlockBtn);
  EXPECT_EQ(save_obj()->num(k::diamonds), 0);
  EXPECT_TRUE(save_obj()->tbl(k::unlocks)->flag(Key("hero_mech")));
  EXPECT_TRUE(save_obj()->tbl(k::unlocks)->flag(Key("scin_shiva")));
  auto* event = built("src/screenEvent");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->prms.asTable()->tbl(k::event_obj)->str(k::tag), "Welcome");
  EXPECT_EQ(login_obj()->str(k::tag), "Shiva");
  // Nothing was saved: the unlock is stored with the run's first save.
  EXPECT_FALSE(exists("save04.json"));
}

TEST_F(Start, WithoutADiamondNothingChanges) {
  save_obj()->set(k::diamonds, 0);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  tap(st->heads[shiva(st)].btn);
  ASSERT_TRUE(st->unlockBtn);
  EXPECT_EQ(st->unlockBtn->hint.value_or(""), get_txt("diamonds_hint"));
  std::string before = dumpJson(Value(save_obj()));
  tap(st->unlockBtn);
  EXPECT_TRUE(toasted(notEnoughDiamondsText()));
  EXPECT_EQ(dumpJson(Value(save_obj())), before);
  kit.frames(30);
  EXPECT_EQ(scene()->name, "start");
  EXPECT_EQ(standIns.count("src/screenEvent"), 0u);
}

TEST_F(Start, ALiveRunIsContinuedOrRestartedAfterTheQuestion) {
  unlockShiva();
  put("save_mech.json", liveRun);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->heads[shiva(st)].unlocked);
  EXPECT_FALSE(st->heads[shiva(st)].padlock);
  tap(st->heads[shiva(st)].btn);
  EXPECT_EQ(st->runState, RunFileState::Live);
  EXPECT_EQ(login_obj()->num(k::money), 33);
  ASSERT_TRUE(st->continueBtn && st->startBtn);
  EXPECT_TRUE(st->continueBtn->isEnabled());
  EXPECT_EQ(static_cast<platform::Text&>(*st->startBtn->dtxt).text(), get_txt("restart"));
  EXPECT_EQ(st->continueBtn->hint.value_or(""), get_txt("cards") + ": 2, " + get_txt("act") + ": 2");
  EXPECT_EQ(st->iconBtns.size(), 4u);

  // Restart asks; cancel keeps everything.
  tap(st->startBtn);
  ASSERT_TRUE(st->windowOpen());
  auto q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*st->facemc).open());
  ASSERT_TRUE(q);
  EXPECT_FALSE(st->continueBtn->isEnabled());  // behind the window
  tap(q->cancel);
  EXPECT_FALSE(st->windowOpen());
  kit.frames(30);
  EXPECT_EQ(standIns.count("src/screenEvent"), 0u);
  EXPECT_EQ(login_obj()->num(k::money), 33);

  // Continue goes to the map with the run of the file.
  tap(st->continueBtn);
  EXPECT_TRUE(waitFor("map"));
  EXPECT_EQ(login_obj()->tbl(k::map)->num(k::lvl), 2);

  // Restart, OK: a new run of the hero.
  st = open();
  ASSERT_TRUE(st);
  tap(st->heads[shiva(st)].btn);
  tap(st->startBtn);
  q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*st->facemc).open());
  ASSERT_TRUE(q);
  std::size_t from = standIns.built.size();
  tap(q->ok);
  ASSERT_TRUE(built("src/screenEvent", from));
  EXPECT_EQ(login_obj()->num(k::money), 99);
  EXPECT_EQ(login_obj()->tbl(k::map)->num(k::lvl), 1);
}

TEST_F(Start, ADeadOrDamagedRunOffersStart) {
  unlockShiva();
  struct Case {
    const char* file;
    RunFileState state;
    bool toast;
  };
  const Case cases[] = {
      {R"({"class":"mech","money":44,"dead":true})", RunFileState::Dead, false},
      {R"({"class":"mech","mon)", RunFileState::Damaged, true},
      {nullptr, RunFileState::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::filesystem::remove(docs + "/save_mech.json");
    std::filesystem::remove(docs + "/save_mech.json.bak");
    if (c.file) put("save_mech.json", c.file);
    toasts.clear();
    StartScreen* st = open();
    ASSERT_TRUE(st);
    tap(st->heads[shiva(st)].btn);
    EXPECT_EQ(st->runState, c.state);
    ASSERT_TRUE(st->startBtn && st->continueBtn);
    EXPECT_EQ(static_cast<platform::Text&>(*st->startBtn->dtxt).text(), get_txt("start"));
    EXPECT_FALSE(st->continueBtn->isEnabled());
    EXPECT_FALSE(st->continueBtn->hint);
    EXPECT_EQ(toasted(get_txt("save_damaged")), c.toast);
    if (c.state == RunFileState::Dead) {
      EXPECT_EQ(login_obj()->num(k::money), 44);  // the record is the run all the same
    }
    if (c.state == RunFileState::Damaged) {
      EXPECT_TRUE(exists(damagedRunFileName("mech")));
    }
  }
  // Start begins the run.
  StartScreen* st = startScreenOf(*scene());
  std::size_t from = standIns.built.size();
  tap(st->startBtn);
  EXPECT_TRUE(built("src/screenEvent", from));
}

TEST_F(Start, UnlockingAHeroWithALiveRunBuildsTheScreenAgain) {
  put("save_mech.json", liveRun);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  tap(st->heads[shiva(st)].btn);
  ASSERT_TRUE(st->unlockBtn);
  tap(st->unlockBtn);
  StartScreen* again = nullptr;
  for (int i = 0; i < 80 && !again; ++i) {
    kit.frame();
    auto s = scene();
    if (s && s->name == "start" && startScreenOf(*s) != st) again = startScreenOf(*s);
  }
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->heads[shiva(again)].unlocked);
  EXPECT_EQ(standIns.count("src/screenEvent"), 0u);
  EXPECT_EQ(login_obj()->num(k::money), 33);
}

TEST_F(Start, EscapeClearsThePanelThenOpensTheMenu) {
  unlockShiva();
  put("save_mech.json", liveRun);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->panelEmpty());
  tap(st->heads[shiva(st)].btn);
  EXPECT_FALSE(st->panelEmpty());
  kit.key("escape");
  EXPECT_TRUE(st->panelEmpty());
  // Escape behind the Restart question clears the panel; the window stays.
  tap(st->heads[shiva(st)].btn);
  tap(st->startBtn);
  ASSERT_TRUE(st->windowOpen());
  kit.key("escape");
  EXPECT_TRUE(st->panelEmpty());
  EXPECT_TRUE(st->windowOpen());
  closeAllModals();
  windowSlot(*st->facemc).wnd.reset();
  // The exit button does the same; on an empty panel it opens the menu.
  tap(st->exitBtn);
  EXPECT_TRUE(waitFor("menu"));
}

TEST_F(Start, ARenameSavesTheProfileAlone) {
  unlockShiva();
  // A run of another class is open in this launch.
  put("save_red.json", R"({"class":"red","money":5,"dead":false})");
  ASSERT_EQ(takeRunFile("red"), RunFileState::Live);
  std::string redBefore = *loadFile("save_red.json");
  StartScreen* st = open();
  ASSERT_TRUE(st);
  tap(st->heads[shiva(st)].btn);
  ASSERT_TRUE(st->nameBtn);
  kit.hover(st->nameBtn->obj->x, st->nameBtn->obj->y);
  tap(st->nameBtn);
  ASSERT_TRUE(st->nameField);
  auto field = st->nameField->get();
  ASSERT_TRUE(field && field->hasFocus());
  field->setText("");
  kit.type("Ada");
  kit.key("return");
  EXPECT_EQ(save_obj()->str(Key("hero_nick_Shiva")), "Ada");
  EXPECT_EQ(st->name->text, "Ada");
  ASSERT_TRUE(exists("save04.json"));
  EXPECT_NE(loadFile("save04.json")->find("\"hero_nick_Shiva\":\"Ada\""), std::string::npos);
  EXPECT_EQ(*loadFile("save_red.json"), redBefore);
  EXPECT_FALSE(exists("save_mech.json"));
  // The name stays with the hero.
  st = open();
  tap(st->heads[shiva(st)].btn);
  EXPECT_EQ(st->name->text, "Ada");
}

// The eight shipped heroes, one of each class, hang in the pack list's
// order. With the three-class profile the first three are unlocked and
// their padlocks open one after another; each panel offers what its
// class's run file allows; a diamond unlocks the next hero: its run starts,
// or, when its class has a live run, the screen is built again.
TEST_F(Start, EightHeroesOpenInOrderAndEachPanelOffersWhatItsRunFileAllows) {
  vmtest::giveThreeClassWins(*save_obj());
  save_obj()->set(k::diamonds, 1);
  put("save_green.json",
      R"({"class":"green","tag":"Wren","money":40,"dead":false,"deck":[{"tag":"Strike"}],"map":{"lvl":3}})");
  put("save_mech.json", R"({"class":"mech","tag":"Shiva","money":44,"dead":true})");
  put("save_fire.json", R"({"class":"fire","tag":"Kindra","money":12,"dead":false,"deck":[],"map":{"lvl":2}})");
  show_start();
  StartScreen* st = nullptr;
  for (int i = 0; i < 60 && !st; ++i) {
    kit.frame();
    if (scene() && scene()->name == "start") st = startScreenOf(*scene());
  }
  ASSERT_TRUE(st);
  const std::vector<std::string> order = {"Frontier", "Wren",   "Shiva", "Miss Fortune",
                                          "Blood Mage", "Kindra", "Demon", "Shaman"};
  std::vector<std::size_t> at;  // the heads of the eight, in the row's order
  for (std::size_t i = 0; i < st->heads.size(); ++i)
    if (std::find(order.begin(), order.end(), st->heads[i].hero->str(k::tag)) != order.end()) at.push_back(i);
  ASSERT_EQ(at.size(), order.size());
  for (std::size_t j = 0; j < at.size(); ++j) {
    EXPECT_EQ(st->heads[at[j]].hero->str(k::tag), order[j]);
    if (j) {
      EXPECT_LT(st->heads[at[j - 1]].group->x, st->heads[at[j]].group->x);
    }
  }
  // The unlocked heads' pictures come back one after another, 200 ms apart.
  std::vector<double> shown(3, -1);
  for (int f = 0; f < 240; ++f) {
    for (std::size_t j = 0; j < 3; ++j)
      if (shown[j] < 0 && st->heads[at[j]].head->alpha > 0) shown[j] = kit.now();
    kit.frame();
  }
  for (std::size_t j = 0; j < 3; ++j) ASSERT_GE(shown[j], 0) << order[j];
  EXPECT_NEAR(shown[1] - shown[0], 200, 40);
  EXPECT_NEAR(shown[2] - shown[1], 200, 40);

  enum class Offer { Start, Continue, Unlock };
  struct Case {
    const char* tag;
    Offer offer;
    const char* hint;  // Continue's
  };
  const std::string act = get_txt("cards") + ": 1, " + get_txt("act") + ": 3";
  const Case cases[] = {
      {"Frontier", Offer::Start, nullptr},      {"Wren", Offer::Continue, act.c_str()},
      {"Shiva", Offer::Start, nullptr},         {"Miss Fortune", Offer::Unlock, nullptr},
      {"Blood Mage", Offer::Unlock, nullptr},   {"Kindra", Offer::Unlock, nullptr},
      {"Demon", Offer::Unlock, nullptr},        {"Shaman", Offer::Unlock, nullptr},
  };
  for (std::size_t j = 0; j < order.size(); ++j) {
    const Case& c = cases[j];
    SCOPED_TRACE(c.tag);
    StartHead& h = st->heads[at[j]];
    EXPECT_EQ(h.unlocked, c.offer != Offer::Unlock);
    EXPECT_EQ(h.padlock != nullptr, c.offer == Offer::Unlock);
    tap(h.btn);
    EXPECT_EQ(chosenHero().get(), h.hero.get());
    EXPECT_EQ(st->unlockBtn != nullptr, c.offer == Offer::Unlock);
    if (c.offer == Offer::Unlock) {
      EXPECT_FALSE(st->startBtn);
      EXPECT_FALSE(st->unlockBtn->hint);  // the diamond is there
      continue;
    }
    ASSERT_TRUE(st->startBtn && st->continueBtn);
    EXPECT_EQ(static_cast<platform::Text&>(*st->startBtn->dtxt).text(),
              get_txt(c.offer == Offer::Continue ? "restart" : "start"));
    EXPECT_EQ(st->continueBtn->isEnabled(), c.offer == Offer::Continue);
    EXPECT_EQ(st->continueBtn->hint.value_or(""), c.hint ? c.hint : "");
  }

  // The diamond on Kindra, whose class has a live run: the screen is built
  // again with her unlocked, and no run starts.
  tap(st->heads[at[5]].btn);
  tap(st->unlockBtn);
  StartScreen* again = nullptr;
  for (int i = 0; i < 80 && !again; ++i) {
    kit.frame();
    if (scene() && scene()->name == "start" && startScreenOf(*scene()) != st) again = startScreenOf(*scene());
  }
  ASSERT_TRUE(again);
  EXPECT_EQ(save_obj()->num(k::diamonds), 0);
  EXPECT_TRUE(again->heads[at[5]].unlocked);
  EXPECT_TRUE(save_obj()->tbl(k::unlocks)->flag(Key("scin_" + again->heads[at[5]].hero->str(k::scin))));
  EXPECT_EQ(standIns.count("src/screenEvent"), 0u);
  // No diamond left for the Blood Mage: a toast and nothing changes; with
  // one, her run starts at once.
  kit.frames(60);
  tap(again->heads[at[4]].btn);
  ASSERT_TRUE(again->unlockBtn);
  EXPECT_EQ(again->unlockBtn->hint.value_or(""), get_txt("diamonds_hint"));
  tap(again->unlockBtn);
  EXPECT_TRUE(toasted(notEnoughDiamondsText()));
  EXPECT_FALSE(save_obj()->tbl(k::unlocks)->flag(Key("hero_blood")));
  save_obj()->set(k::diamonds, 1);
  tap(again->heads[at[4]].btn);
  tap(again->unlockBtn);
  ASSERT_TRUE(built("src/screenEvent"));
  EXPECT_EQ(login_obj()->str(k::tag), "Blood Mage");
  EXPECT_TRUE(save_obj()->tbl(k::unlocks)->flag(Key("hero_blood")));
}

// The eight heroes at 1280x720: a first launch (every padlock shut, the
// welcome tutorial), and every hero unlocked with a panel open. The heads
// stay in the window and apart; the panel's buttons stay on screen.
TEST_F(Start, LooksRightWithEightHeroes) {
  for (bool all : {false, true}) {
    save_obj()->set(k::unlocks, Table::make());
    if (all)
      for (const Value& h : heroes()->items()) unlockHeroMark(*h.tablePtr());
    StartScreen* st = open();
    ASSERT_TRUE(st);
    kit.advance(3500);  // the padlocks (or the tutorial) settle
    if (all) {
      for (const StartHead& h : st->heads)
        if (h.hero->str(k::tag) == "Demon") tap(h.btn);
      kit.advance(500);
      ASSERT_TRUE(st->startBtn);
      for (const BtnRef& b : {st->startBtn, st->continueBtn}) {
        auto r = b->obj->contentBounds();
        EXPECT_GE(r.xMin, 0);
        EXPECT_LE(r.xMax, contentW);
        EXPECT_LE(r.yMax, contentH);
      }
    }
    for (std::size_t i = 0; i < st->heads.size(); ++i) {
      auto r = st->heads[i].group->contentBounds();
      EXPECT_GE(r.xMin, 0);
      EXPECT_LE(r.xMax, contentW);
      if (i) {
        EXPECT_LE(st->heads[i - 1].group->contentBounds().xMax, r.xMin + 1e-6);
      }
    }
    std::string name = std::string("start_") + (all ? "unlocked" : "first") + "_1280.png";
    ASSERT_TRUE(kit.screenshot(docs + "/" + name));
    std::filesystem::copy_file(docs + "/" + name, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(Start, TheRowIsCentredOverTheHeroesShown) {
  {
    Table::SharedWrite why("test heroes");
    TableRef list = catalogue().member("heroes");
    for (const char* json : {R"({"tag":"Hidden One","class":"blue","hp":5,"money":1,"scin":"h1","state":"hidden"})",
                             R"({"tag":"Third","class":"fire","hp":5,"money":1,"scin":"h3","state":"done"})"}) {
      auto v = parseJson(json);
      list->push(v->asTable());
    }
    catalogue().freeze();
  }
  StartScreen* st = open();
  ASSERT_TRUE(st);
  ASSERT_EQ(st->heads.size(), heroes()->size() - 1);
  double sum = 0;
  for (const StartHead& h : st->heads) {
    EXPECT_NE(h.hero->str(k::state), "hidden");
    sum += h.group->x;
  }
  EXPECT_NEAR(sum / static_cast<double>(st->heads.size()), contentW / 2, 1e-6);
  save_obj()->set(k::show_hidden_heroes, true);
  st = open();
  EXPECT_EQ(st->heads.size(), heroes()->size());
  // A hero that is not "done" wears the badge once unlocked.
  {
    Table::SharedWrite why("test heroes");
    TableRef list = catalogue().member("heroes");
    while (list->size() > 1) list->removeAt(list->size());
    catalogue().freeze();
  }
}

TEST_F(Start, ModulesFillTheIconsTheGearAndTheBuild) {
  unlockShiva();
  std::vector<std::string> taps;
  int columns = 0, built = 0;
  // The skin window's module stays out: an icon without its module waits greyed.
  startSlots().icons.erase("customization");
  startSlots().icons["library"] = [&taps](StartScreen&, const ConstTableRef& hero) {
    taps.push_back("library " + hero->str(k::tag));
  };
  startSlots().optionsColumn = [&columns](StartScreen&) { ++columns; };
  startSlots().onBuilt.push_back([&built](StartScreen&) { ++built; });
  StartScreen* st = open();
  ASSERT_TRUE(st);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(columns, 0);
  tap(st->gearBtn);
  EXPECT_EQ(columns, 1);
  tap(st->heads[shiva(st)].btn);
  ASSERT_EQ(st->iconBtns.size(), 4u);
  EXPECT_FALSE(st->iconBtns[0]->isEnabled());  // no skin window
  ASSERT_TRUE(st->iconBtns[1]->isEnabled());
  tap(st->iconBtns[1]);
  EXPECT_EQ(taps, std::vector<std::string>{"library Shiva"});
  // Opened with options, the column opens at once.
  show_start(true);
  ASSERT_TRUE(waitFor("start"));
  EXPECT_EQ(columns, 2);
}

// The figures under the name stand apart: no picture runs into the number
// of the figure before it, also with every figure shown.
TEST_F(Start, TheHeroFiguresStandApart) {
  unlockShiva();
  setLoginStat("mech_lvl", 12);
  setLoginStat("mech_exp", 4321);
  setLoginStat("winsmech", 100);
  save_obj()->tbl(k::unlocks)->set(Key("card_roll_call_strike"), 2);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  tap(st->heads[shiva(st)].btn);
  kit.frames(30);
  ASSERT_GE(st->statIcons.size(), 4u);
  for (std::size_t j = 1; j < st->statIcons.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_LT(st->statIcons[j - 1]->contentBounds().xMax, st->statIcons[j]->contentBounds().xMin);
  }
}

TEST_F(Start, LooksLikeTheStartScreen) {
  unlockShiva();
  put("save_mech.json", liveRun);
  StartScreen* st = open();
  ASSERT_TRUE(st);
  kit.advance(2500);  // the padlocks open
  tap(st->heads[shiva(st)].btn);
  kit.advance(500);
  std::string shot = docs + "/start.png";
  ASSERT_TRUE(kit.screenshot(shot));
  std::filesystem::copy_file(shot, std::string(VM_TEST_DIR) + "/../build-test/tests/start.png",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(st->avatar);
  ASSERT_TRUE(st->heads[shiva(st)].head);
  EXPECT_EQ(st->heads[shiva(st)].head->alpha, 1);
}

}  // namespace
