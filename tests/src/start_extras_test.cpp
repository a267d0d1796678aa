// The start screen's extras opened through the scene switcher over the
// shipped catalogue and driven by injected taps, keys, the wheel and
// typing: the card library's unknown and upgraded cards, the item list's
// silhouettes, names and renames, the class scores from our loopback
// database, the options column above a window, and a queued score sent
// again at a build of the screen. Screenshots are saved for a look.
#include "src/startExtras.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/card_pick.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/relics.h"
#include "core/run_start.h"
#include "core/scores.h"
#include "framework/firebase.h"
#include "framework/modal.h"
#include "framework/tavikSounds.h"
#include "framework/value_json.h"
#include "platform/textfield.h"
#include "screen_fixture.h"
#include "src/injectScores.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

class Extras : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    save_obj()->tbl(k::unlocks)->set(Key("hero_mech"), true);
  }
  void TearDown() override {
    forgetWelcomeEvent();
    ScreenFixture::TearDown();
  }
  StartScreen* open(bool options = false) {
    show_start(options);
    auto s = waitFor("start");
    EXPECT_TRUE(s);
    return s ? startScreenOf(*s) : nullptr;
  }
  std::size_t shiva(StartScreen* st) {
    for (std::size_t i = 0; i < st->heads.size(); ++i)
      if (st->heads[i].hero->str(k::tag) == "Shiva") return i;
    ADD_FAILURE() << "no Shiva";
    return 0;
  }
  // The screen with Shiva's panel and its icons (customization, library, items, scores).
  StartScreen* panel() {
    StartScreen* st = open();
    if (!st) return nullptr;
    kit.advance(2000);
    tap(st->heads[shiva(st)].btn);
    EXPECT_EQ(st->iconBtns.size(), 4u);
    return st;
  }
  void meet(const std::string& kind, const std::string& tag) {
    save_obj()->tbl(k::unlocks)->set(Key(kind + "_" + get_name_id(tag)), 2);
  }
  void shot(const std::string& name) {
    std::string path = docs + "/" + name;
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<ConstTableRef> classCards(const std::string& cls) {
    std::vector<ConstTableRef> out;
    for (const Value& v : cards()->items())
      if (v.tablePtr()->str(k::class_) == cls) out.push_back(v.asTable());
    return out;
  }
  PickMcRef pickOf(StartScreen* st) { return std::dynamic_pointer_cast<PickMc>(windowSlot(*st->facemc).open()); }
};

}  // namespace

TEST_F(Extras, TheLibraryHidesUnmetCardsAndShowsAMetOneUpgraded) {
  std::vector<ConstTableRef> mech = classCards("mech");
  ASSERT_GE(mech.size(), 3u);
  std::string metTag = mech[1]->str(k::tag);
  meet("card", metTag);
  StartScreen* st = panel();
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->iconBtns[1]->isEnabled());
  tap(st->iconBtns[1]);
  PickMcRef pick = pickOf(st);
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->views.size(), mech.size());
  kit.advance(400 + 50.0 * static_cast<double>(mech.size()) + 200);  // the cards fly in
  // The heads behind the window wait; the gear does not.
  EXPECT_FALSE(st->heads[shiva(st)].btn->isEnabled());
  EXPECT_TRUE(st->gearBtn->isEnabled());
  std::size_t met = 1;
  for (std::size_t i = 0; i < pick->views.size(); ++i) {
    const CardMc& v = *pick->views[i];
    EXPECT_EQ(v.card_obj->str(k::tag), mech[i]->str(k::tag));  // catalogue order
    if (i == met) {
      EXPECT_EQ(v.ntxt->text, get_name(metTag));
      EXPECT_NE(v.dtxt->text(), "?????");
    } else {
      EXPECT_EQ(v.ntxt->text, get_txt("unknown")) << i;
      EXPECT_EQ(v.dtxt->text(), "?????") << i;
      EXPECT_TRUE(v.extra_hints.empty());
    }
  }
  shot("start_library.png");
  // A tap on the met card lays its upgraded form over it; the next takes it away.
  StartExtras* x = startExtrasOf(*st);
  ASSERT_TRUE(x);
  tap(pick->cardButtons[met]);
  ASSERT_TRUE(x->overlays[met]);
  auto up = std::dynamic_pointer_cast<CardMc>(x->overlays[met]);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->card_obj->num(k::lvl), 2);
  EXPECT_EQ(up->x, pick->views[met]->x);
  EXPECT_EQ(up->y, pick->views[met]->y);
  EXPECT_NE(mech[met]->num(k::lvl, 1), 2);  // the catalogue card stays
  shot("start_library_upgraded.png");
  EXPECT_TRUE(pickOf(st));
  tap(pick->cardButtons[met]);
  EXPECT_FALSE(x->overlays[met]);
  // A tap on an unknown card closes the library, close button and all.
  tap(pick->cardButtons[0]);
  kit.frames(3);
  EXPECT_FALSE(st->windowOpen());
  EXPECT_EQ(modalCount(), 0u);
  // Opened again, the close button closes it.
  tap(st->iconBtns[1]);
  ASSERT_TRUE(pickOf(st));
  ASSERT_TRUE(x->closeBtn);
  tap(x->closeBtn);
  kit.frames(3);
  EXPECT_FALSE(st->windowOpen());
  EXPECT_TRUE(st->heads[shiva(st)].btn->isEnabled());
}

TEST_F(Extras, TheItemListShowsEveryRelicByRarityAndRenamesAMetOne) {
  ConstTableRef relics = catalogue().member("relics");
  ASSERT_GT(relics->size(), 0u);
  ConstTableRef first = relics->at(1).asTable();
  std::string tag = first->str(k::tag);
  meet("item", tag);
  StartScreen* st = panel();
  ASSERT_TRUE(st);
  tap(st->iconBtns[2]);
  ASSERT_TRUE(st->windowOpen());
  StartExtras* x = startExtrasOf(*st);
  ASSERT_TRUE(x && x->items);
  ASSERT_EQ(x->relicBtns.size(), relics->size());
  // By rarity, then in catalogue order.
  for (std::size_t i = 1; i < x->relics.size(); ++i)
    EXPECT_LE(x->relics[i - 1]->integer(k::rarity), x->relics[i]->integer(k::rarity));
  // A relic not met is a silhouette named "unknown"; the met one is itself.
  std::size_t metAt = 0, otherAt = 0;
  for (std::size_t i = 0; i < x->relics.size(); ++i) {
    if (x->relics[i].get() == first.get()) metAt = i;
    else otherAt = i;
  }
  auto pictures = [&](std::size_t i) { return std::static_pointer_cast<platform::Group>(x->relicBtns[i]->obj)->numChildren(); };
  EXPECT_EQ(pictures(metAt), 1u);
  EXPECT_EQ(pictures(otherAt), 5u);
  tap(x->relicBtns[otherAt]);
  ASSERT_TRUE(x->itemName);
  EXPECT_EQ(x->itemName->text(), get_txt("unknown"));
  EXPECT_EQ(x->itemDesc->text(), "?????");
  shot("start_items.png");

  // Hovering the met relic names it; a tap opens the field over the name.
  tap(x->relicBtns[metAt]);
  ASSERT_TRUE(x->itemName);
  EXPECT_EQ(x->itemName->text(), itemListName(*first, *save_obj()));
  EXPECT_NE(x->itemName->text().find("(" + first->get(k::rarity).toDisplay() + ")"), std::string::npos);
  kit.frames(2);
  auto field = platform::focusedTextField();
  ASSERT_TRUE(field);
  field->setText("");
  kit.type("Lucky Rock");
  kit.key("return");
  EXPECT_EQ(save_obj()->str(Key("item_nick_" + tag)), "Lucky Rock");
  EXPECT_EQ(x->itemName->text().rfind("Lucky Rock (", 0), 0u);
  EXPECT_EQ(getRelicName(*first), "Lucky Rock");
  // The profile is stored, no run file.
  EXPECT_TRUE(std::filesystem::exists(docs + "/save04.json"));
  EXPECT_FALSE(std::filesystem::exists(docs + "/save_mech.json"));

  // The wheel moves the list.
  double y0 = x->items->y;
  kit.wheel(640, 360, 3);
  kit.frames(2);
  EXPECT_NE(x->items->y, y0);
  // The close button ends it.
  tap(x->closeBtn);
  kit.frames(3);
  EXPECT_FALSE(st->windowOpen());
}

TEST(ItemListName, NicknameArtNameRarityAndLabel) {
  TableRef profile = Table::record({{"item_nick_Bone", "Lucky"}});
  struct Case {
    TableRef relic;
    std::string name;
  } cases[] = {
      {Table::record({{"tag", "Bone"}, {"rarity", 2}}), "Lucky (2)"},
      {Table::record({{"tag", "Bone"}, {"rarity", 2}, {"lbl", "act 4"}}), "Lucky (2) (act 4)"},
      {Table::record({{"tag", "Old_Coin"}, {"rarity", 0}}), get_name("Old_Coin") + " (0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(itemListName(*c.relic, *profile), c.name);
}

TEST(MobileScale, StepsOfATenthAndTwoAboveTwo) {
  struct Case {
    double from;
    int dir;
    double to;
  } cases[] = {{2.2, -1, 2.0}, {2.0, 1, 2.2}, {1.5, 1, 1.6}, {1.5, -1, 1.4}, {2.1, -1, 2.0}, {3.0, 1, 3.2}};
  for (const Case& c : cases) EXPECT_NEAR(mobileScaleStep(c.from, c.dir, 4000, 3000), c.to, 1e-9) << c.from;
  // Within the bounds of the screen, however often it is pressed.
  double s = 2;
  for (int i = 0; i < 200; ++i) s = mobileScaleStep(s, -1, 1280, 720);
  EXPECT_DOUBLE_EQ(s, minGuiScale(1280, 720));
  for (int i = 0; i < 200; ++i) s = mobileScaleStep(s, 1, 1280, 720);
  EXPECT_DOUBLE_EQ(s, maxGuiScale(1280, 720));
}

TEST_F(Extras, TheClassScoresJoinTheClassesListsOrShowTheDevicesOwn) {
  settings()->set("db_db", server().base());
  auto db = database("db");
  for (const char* j : {R"({"nick":"Mecha1","class":"mech","score":333,"tag":"Shiva"})",
                        R"({"nick":"Mecha2","class":"mech","score":12,"tag":"Shiva"})",
                        R"({"nick":"Redd","class":"red","score":99999,"tag":"Ash"})"})
    db->post(DbPath{"scores"}, *parseJson(j), {}, [](const DbResult&) {});
  network();
  server().takeLog();
  StartScreen* st = panel();
  ASSERT_TRUE(st);
  tap(st->iconBtns[3]);
  ASSERT_TRUE(st->windowOpen());
  network();
  kit.frames(3);
  // The two queries of the class's window.
  TableRef log = server().takeLog();
  std::vector<std::string> urls;
  for (const Value& v : log->items())
    if (v.get("method").asString() == "GET") urls.push_back(v.get("url").asString());
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_NE(urls[0].find("orderBy=%22class%22&equalTo=%22mech%22&limitToLast=300"), std::string::npos) << urls[0];
  EXPECT_NE(urls[1].find("orderBy=%22score%22&limitToLast=300"), std::string::npos) << urls[1];
  // The class's entries, highest first, nobody else's.
  auto ofScene = startExtrasOf(*st);
  ASSERT_TRUE(ofScene && ofScene->board);
  std::vector<std::string> names;
  double last = 1e18;
  for (const auto& row : ofScene->board->shown) {
    EXPECT_EQ(row.record->str(k::class_), "mech");
    EXPECT_LE(row.record->num(k::score), last);
    last = row.record->num(k::score);
    names.push_back(row.name);
  }
  // Each entry once, though it came in both answers.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Mecha1"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Mecha2"), 1);
  auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("Mecha1"), at("Mecha2"));
  shot("start_scores.png");
  EXPECT_TRUE(ofScene->closeBtn);
  tap(ofScene->closeBtn);
  kit.frames(3);
  EXPECT_FALSE(st->windowOpen());

}

TEST_F(Extras, WithoutTheClassInTheDatabaseTheDevicesOwnScoresShow) {
  std::ofstream(docs + "/scores_local.json") << R"([{"nick":"Mine","class":"mech","score":7,"tag":"Shiva"},
                                                   {"nick":"Other","class":"red","score":9,"tag":"Ash"}])";
  StartScreen* st = panel();
  ASSERT_TRUE(st);
  settings()->remove("db_db");  // no database: nothing online to show
  tap(st->iconBtns[3]);
  network();
  StartExtras* x = startExtrasOf(*st);
  ASSERT_TRUE(x && x->board);
  ASSERT_EQ(x->board->shown.size(), 1u);
  EXPECT_EQ(x->board->shown[0].name, "Mine");
}

TEST_F(Extras, TheColumnWorksAboveAWindowAndEachButtonDoesItsWork) {
  StartScreen* st = panel();
  ASSERT_TRUE(st);
  tap(st->iconBtns[2]);  // the item list
  ASSERT_TRUE(st->windowOpen());
  ASSERT_TRUE(st->gearBtn->isEnabled());
  tap(st->gearBtn);
  StartExtras* x = startExtrasOf(*st);
  ASSERT_TRUE(x && x->column);
  for (const BtnRef& b : {x->music, x->sound, x->debug, x->hidden, x->editor}) {
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isEnabled());
  }
  // Music and sound switch, and their pictures follow.
  bool music = tavikSoundsIns().getMusicBol();
  tap(x->music);
  EXPECT_EQ(tavikSoundsIns().getMusicBol(), !music);
  tap(x->music);
  EXPECT_EQ(tavikSoundsIns().getMusicBol(), music);
  bool sound = tavikSoundsIns().getSoundBol();
  tap(x->sound);
  EXPECT_EQ(tavikSoundsIns().getSoundBol(), !sound);
  tap(x->sound);
  shot("start_column.png");
  // The gear closes the column, the window stays.
  tap(st->gearBtn);
  EXPECT_FALSE(x->column);
  EXPECT_TRUE(st->windowOpen());
  tap(x->closeBtn);
  kit.frames(3);
  // A column open while a window opens and closes stays with the screen.
  tap(st->gearBtn);
  ASSERT_TRUE(x->column);
  kit.frames(2);
  shot("start_column_open.png");
  EXPECT_TRUE(st->iconBtns[2]->isEnabled());
  EXPECT_EQ(modalCount(), 0u);
  tap(st->iconBtns[2]);
  ASSERT_TRUE(st->windowOpen());
  EXPECT_TRUE(x->column->onStage());
  tap(x->closeBtn);
  kit.frames(3);
  EXPECT_FALSE(st->windowOpen());
  ASSERT_TRUE(x->column && x->column->onStage());
  EXPECT_TRUE(x->music->isEnabled());
  tap(st->gearBtn);
  EXPECT_FALSE(x->column);

  // Hidden heroes: the flag flips and the screen is built again.
  tap(st->gearBtn);
  bool hidden = save_obj()->flag(k::show_hidden_heroes);
  tap(x->hidden);
  auto again = waitFor("start");
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), nullptr);
  EXPECT_EQ(save_obj()->flag(k::show_hidden_heroes), !hidden);
}

TEST_F(Extras, TheBugReportWantsAHeroFirst) {
  chosenHero() = nullptr;
  StartScreen* st = open(true);  // the column open at once
  ASSERT_TRUE(st);
  StartExtras* x = startExtrasOf(*st);
  ASSERT_TRUE(x && x->debug);
  tap(x->debug);
  EXPECT_TRUE(toasted("choose hero in start menu"));
  kit.frames(30);
  EXPECT_EQ(scene()->name, "start");
  // With a hero the fade opens the bug-report screen.
  standIns.add("src/screenDebug", "debug");
  tap(st->heads[shiva(st)].btn);
  tap(x->debug);
  for (int i = 0; i < 60 && standIns.count("src/screenDebug") == 0; ++i) kit.frame();
  EXPECT_EQ(standIns.count("src/screenDebug"), 1u);
}

TEST_F(Extras, AQueuedScoreIsSentAgainAtABuild) {
  settings()->set("db_db", server().base());
  save_obj()->set("customName", "Ada");
  queueUnsentScore(Table::record({{"nick", "Bob"}, {"score", 44}, {"class", "mech"}}));
  server().takeLog();
  ASSERT_TRUE(open());
  network();
  EXPECT_EQ(scores_unsubmitted()->size(), 0u);
  TableRef log = server().takeLog();
  int posts = 0;
  for (const Value& v : log->items())
    if (v.get("method").asString() == "POST") {
      ++posts;
      EXPECT_EQ(parseJson(v.get("body").asString())->get("nick").asString(), "Bob");
    }
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(toasted(get_txt("submitted") + ": " + get_txt("scores")));
}

TEST_F(Extras, TheDevelopersPictureCheckNamesCardsWithoutPictures) {
  {
    Table::SharedWrite why("a card without a picture");
    catalogue().cards->push(Table::record({{"tag", "Ghost Gear"}, {"class", "mech"}}));
    catalogue().freeze();
  }
  std::vector<std::string> lines = cardPictureCheck("mech");
  {
    Table::SharedWrite why("a card without a picture");
    catalogue().cards->removeAt(catalogue().cards->size());
    catalogue().freeze();
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "<lost&found>");
  EXPECT_EQ(lines.back(), "</lost&found>");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "missing img: ghost_gear"), lines.end());
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(lines[i].rfind("file free: image/cards/mech/", 0) == 0 ||
                lines[i].rfind("file free: image/cards/none/", 0) == 0 || lines[i].rfind("missing img: ", 0) == 0)
        << lines[i];
}
