// The forge through the scene switcher: destroy once a visit, the merge
// view's slots, options and preview, renaming by typing, building a merge
// and a boil, the refusals. Screenshots: forge.png, forge_merge.png,
// forge_boil.png.
#include "src/screenForge.h"

#include <algorithm>

#include "content/card_obj.h"
#include "framework/tavikLang.h"
#include "point_screens.h"

using namespace vm;

namespace {

// Runs on the seeded run of the base fixture, so the deck is the same for each test here. The
// hammer sums below start from the 30 set in SetUp.
class ForgeScreen : public vmtest::PointScreens {
 protected:
  void SetUp() override {
    PointScreens::SetUp();
    // Comes after the base SetUp, which sets the record defaults; the other way round this value
    // could be overwritten.
    save_obj()->set(k::hammers, 30);
  }
  // The 60 frames spent in enter let the fade finish. The member keeps the scene's group alive for
  // the returned reference; a second call replaces it, so go on with the new reference.
  ForgeScene& open() {
    scene = enter([] { show_forge(); });
    EXPECT_EQ(sceneName(), "forge");
    return *forgeScene(*scene);
  }
  // Fills a slot with the i-th card the pick offers.
  void fill(ForgeScene& s, std::size_t slot, std::size_t choice) {
    tap(s.slots[slot]);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(topModal());
    pickInWindow(choice);
    kit.frames(5);
  }
  // Renames the preview by typing: the old name erased, the pieces typed
  // one after the other, then Enter.
  void typeName(ForgeScene& s, std::initializer_list<const char*> pieces) {
    tap(s.preview);
    // More erasures than the 16 bytes a name can hold, so the field is empty whatever stood there.
    for (int i = 0; i < 20; ++i) kit.key("backspace");
    for (const char* p : pieces) kit.type(p);
    kit.key("enter");
  }
  LocalGroupRef scene;
};

}  // namespace

TEST_F(ForgeScreen, DestroyOnceAVisitForHammers) {
  ForgeScene& s = open();
  EXPECT_EQ(s.hammerCount->text(), "30");
  shot("forge.png");
  std::size_t before = deck()->size();
  tap(s.destroy);
  ASSERT_TRUE(topModal());
  EXPECT_EQ(pickChoices(), before + 1) << "the whole deck and cancel";
  // Deck positions count from 1 and window choices from 0, so this is the card picked below. Its
  // gain is worked out while it is still in the deck.
  TableRef first = deck()->writableRef(deck()->at(1));
  int gain = getHammersPrice(static_cast<int>(first->integer(k::rarity)), false);
  pickInWindow(0);
  ASSERT_TRUE(question());
  answer(true);
  kit.frames(20);
  EXPECT_EQ(deck()->size(), before - 1);
  EXPECT_EQ(save_obj()->num(k::hammers), 30 + gain);
  EXPECT_EQ(s.hammerCount->text(), std::to_string(30 + gain));
  EXPECT_TRUE(s.destroyed);
  EXPECT_FALSE(s.destroy->isVisible()) << "once a visit";
}

TEST_F(ForgeScreen, AMergeOfTwoCardsRenamedAndBuilt) {
  ForgeScene& s = open();
  tap(s.merge);
  ASSERT_TRUE(s.work);
  ASSERT_EQ(s.slots.size(), 2u);
  EXPECT_FALSE(s.result) << "no preview before a pick";
  fill(s, 0, 0);
  // Sources are numbered from 1, slots from 0.
  TableRef a = s.work->source(1);
  ASSERT_TRUE(a);
  tap(s.slots[1]);
  // One choice is cancel, not a card.
  std::size_t offered = pickChoices() - 1;
  std::size_t eligible = 0;
  // Cards of class "negative" can't be merged. With ten cards, one of them negative, nine are
  // eligible and the second slot offers eight.
  for (const auto& v : deck()->items()) eligible += v.asTable()->str(k::class_) != "negative";
  EXPECT_EQ(offered, eligible - 1) << "the first slot's card is not offered again";
  pickInWindow(0);
  kit.frames(5);
  TableRef b = s.work->source(2);
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  ASSERT_TRUE(s.result);
  EXPECT_EQ(s.rows.size(), s.work->options().size());
  // Choose the first option that is not forced; the preview follows.
  std::size_t pick = 0;
  while (pick < s.work->options().size() && s.work->options()[pick].forced) ++pick;
  // Were all options forced, the loop would end at the size and the tap would index past the rows.
  ASSERT_LT(pick, s.rows.size());
  tap(s.rows[pick]);
  EXPECT_TRUE(s.work->chosen(pick));
  EXPECT_TRUE(s.result->has(s.work->options()[pick].key));
  // Rename by typing: dots and slashes go, 16 bytes at most.
  typeName(s, {"Iron/Twin", ".Edge of", "fX"});
  // "IronTwin" is 8 bytes, "Edge of" brings it to 15, the "f" fills the 16th and the "X" is
  // dropped.
  EXPECT_EQ(s.work->name(), "IronTwinEdge off");
  EXPECT_EQ(s.result->str(k::tag), "IronTwinEdge off");
  shot("forge_merge.png");
  int price = s.work->price(*s.result);
  tap(s.buildButton);
  ASSERT_TRUE(question());
  answer(true);
  EXPECT_TRUE(waitFor("map"));
  EXPECT_EQ(save_obj()->num(k::hammers), 30 - price);
  for (const auto& v : deck()->items()) {
    // Compared by address: a and b still hold the old tables, so no new card can have taken their
    // place in memory.
    EXPECT_NE(v.tablePtr(), a.get());
    EXPECT_NE(v.tablePtr(), b.get());
  }
  EXPECT_EQ(deck()->at(deck()->size()).asTable()->str(k::tag), "IronTwinEdge off");
  EXPECT_TRUE(loadForgedCards()->has(Key("IronTwinEdge off"))) << "kept on the device";
  // The next visit refuses the name.
  ForgeScene& again = open();
  tap(again.merge);
  fill(again, 0, 0);
  // Enter submits the name; the refusal puts the default back, not the typed text.
  typeName(again, {"IronTwinEdge off"});
  EXPECT_TRUE(toasted("this name already taken"));
  EXPECT_EQ(again.work->name(), "New Card");
}

TEST_F(ForgeScreen, RefusalsBeforeTheQuestion) {
  ForgeScene& s = open();
  // A merge with one card.
  tap(s.merge);
  fill(s, 0, 0);
  tap(s.buildButton);
  std::string cards = get_txt("not_enought_val");
  // The toast is a template: the word for cards stands in for VAL, and a text without VAL is
  // compared as it is.
  if (auto at = cards.find("VAL"); at != std::string::npos) cards.replace(at, 3, get_txt("cards"));
  EXPECT_TRUE(toasted(cards));
  EXPECT_FALSE(question());
  // Too few hammers.
  save_obj()->set(k::hammers, 0);
  tap(s.boiler);
  fill(s, 0, 0);
  // Drops the toast of the one-card refusal, so the count below is of this tap alone.
  toasts.clear();
  tap(s.buildButton);
  EXPECT_EQ(toasts.size(), 1u);
  EXPECT_FALSE(question());
  // A name of the catalogue.
  save_obj()->set(k::hammers, 5);
  typeName(s, {"Strike"});
  EXPECT_TRUE(toasted("this name already taken"));
  EXPECT_EQ(s.work->name(), "New Potion");
}

TEST_F(ForgeScreen, ABoilMakesAPotionForTheBelt) {
  // An empty belt makes the brewed potion its first and only entry.
  run->set(k::potions, Table::make());
  ForgeScene& s = open();
  tap(s.boiler);
  ASSERT_EQ(s.slots.size(), 1u);
  fill(s, 0, 0);
  for (const ForgeOption& o : s.work->options()) {
    EXPECT_NE(o.key, k::exhaust);
    EXPECT_NE(o.key, k::icon);
    EXPECT_NE(o.key, k::ctype);
  }
  typeName(s, {"Smelt Tonic"});
  shot("forge_boil.png");
  tap(s.buildButton);
  answer(true);
  EXPECT_TRUE(waitFor("map"));
  // This boil costs one hammer, 30 - 1; the figure is fixed here, where the merge test asks for
  // the price.
  EXPECT_EQ(save_obj()->num(k::hammers), 29);
  ASSERT_EQ(run->tbl(k::potions)->size(), 1u);
  // The belt holds the potion's name only; its definition is looked up in the catalogue.
  EXPECT_EQ(run->tbl(k::potions)->at(1).asString(), "Smelt Tonic");
  EXPECT_TRUE(catalogue().findPotion("Smelt Tonic"));
}

TEST_F(ForgeScreen, TheExitNeedsTwoTapsEscapeOne) {
  ForgeScene& s = open();
  tap(s.exit);
  // Time enough for a scene change to show, had the first tap started one.
  kit.frames(30);
  EXPECT_EQ(sceneName(), "forge");
  tap(s.exit);
  EXPECT_TRUE(waitFor("map"));
  open();
  kit.key("escape");
  EXPECT_TRUE(waitFor("map"));
}

TEST_F(ForgeScreen, BuildOpensTheInstalledBrowserInTheWorkAreaTheNextActionClearsIt) {
  // The browser hook outlives the test and its lambda captures locals, so it is cleared on every
  // way out, a failed ASSERT included.
  struct Uninstall {
    ~Uninstall() { forgeBrowser() = nullptr; }
  } uninstall;
  ForgeScene& s = open();
  // Without a browser "build" opens nothing.
  tap(s.build);
  kit.frames(5);
  EXPECT_FALSE(topModal());
  EXPECT_EQ(sceneName(), "forge");

  int opened = 0;
  BtnRef added;
  // Weak, so that the test itself doesn't keep the work area alive after the scene drops it.
  std::weak_ptr<platform::Group> work;
  forgeBrowser() = [&](ForgeBrowse& b) {
    ++opened;
    ASSERT_TRUE(b.work);
    ASSERT_TRUE(b.face);
    ASSERT_TRUE(b.addButton);
    work = b.work;
    added = newBtn(platform::newRect(b.work, 100, 100, 20, 20));
    b.addButton(added);
  };
  tap(s.build);
  EXPECT_EQ(opened, 1);
  // A reference to the live list, so the second search sees what the merge removed.
  auto& list = *director().getCurrHandler()->buttons;
  EXPECT_NE(std::find(list.begin(), list.end(), added), list.end());
  // Merge clears the work area and the browser's buttons with it.
  tap(s.merge);
  EXPECT_TRUE(work.expired() || work.lock()->isRemoved());
  EXPECT_EQ(std::find(list.begin(), list.end(), added), list.end());
  EXPECT_TRUE(s.work);
}
