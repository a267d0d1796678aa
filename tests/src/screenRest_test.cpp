// The tavern through the scene switcher: arrival once per visit (a resize
// rebuild repeats nothing), the options by run state on the panel, and each
// option taken by a tap. Screenshot: rest.png.
#include "src/screenRest.h"

#include <cmath>

#include "content/card_obj.h"
#include "core/relics.h"
#include "core/stats.h"
#include "point_screens.h"

using namespace vm;

namespace {

// Plays tavern visits by taps: open() enters the scene and returns its RestScene, option() finds a
// button by id, and the checks read the run, the deck and the next scene's name. What shapes the
// arrival or the option list has to be set before open(), because both are settled on entry. A
// taken option ends the visit, so a further one needs another open(), which also replaces the
// group held in `scene`.
class RestScreen : public vmtest::PointScreens {
 protected:
  RestScene& open() {
    scene = enter([] { show_rest(); });
    EXPECT_EQ(sceneName(), "rest");
    return *restScene(*scene);
  }
  // Options and buttons are parallel lists, so an option's index finds its button. An unknown id
  // records a non-fatal failure and gives null.
  BtnRef option(RestScene& s, const std::string& id) {
    for (std::size_t i = 0; i < s.options.size(); ++i)
      if (s.options[i].id == id) return s.buttons[i];
    ADD_FAILURE() << "no option " << id;
    return nullptr;
  }
  std::vector<std::string> ids(RestScene& s) {
    std::vector<std::string> out;
    for (auto& o : s.options) out.push_back(o.id);
    return out;
  }
  LocalGroupRef scene;
};

}  // namespace

TEST_F(RestScreen, ArrivalHealsFiresAndCountsOnceARebuildRepeatsNothing) {
  run->set(k::hp, 10);
  run->set(k::resthealper5cards, 2);
  std::size_t cards = deck()->size();
  double rests = getLoginStat("rests");
  open();
  // Two points for every full five cards: a deck of 12 gives floor(2.4) * 2 = 4, so 14 from a
  // start of 10.
  double healed = 10 + std::floor(cards / 5.0) * 2;
  EXPECT_EQ(run->num(k::hp), healed);
  EXPECT_EQ(getLoginStat("rests"), rests + 1);
  // The window is resized: the tavern is built again, nothing repeats.
  ASSERT_TRUE(reenterScene("rest"));
  kit.frames(60);
  EXPECT_EQ(sceneName(), "rest");
  // A different handler proves that the scene was really rebuilt; without it the unchanged values
  // below would show nothing.
  EXPECT_NE(director().getCurrHandler(), scene);
  EXPECT_EQ(run->num(k::hp), healed);
  EXPECT_EQ(getLoginStat("rests"), rests + 1);
}

TEST_F(RestScreen, OptionsByRunStateStandOnThePanelOnceEach) {
  run->set(k::removeatrest, true);
  run->set(k::forgerest, true);
  save_obj()->set(k::act4, true);
  TableRef relics = run->tbl(k::relics);
  relics->set(Key("Iron Barbell"), true);
  RestScene& s = open();
  EXPECT_EQ(ids(s), (std::vector<std::string>{"sleep", "smith", "brew", "remove", "rest_lift", "forge", "skull"}));
  // Four columns, two rows.
  auto [x1, y1] = where(s.buttons[0]);
  // Index 3 ends the first row and index 4 starts the second. From button 0 to 3 there are three
  // column steps of 100, and from 0 to 4 one row step of 80, before scaling.
  auto [x4, y4] = where(s.buttons[3]);
  auto [x5, y5] = where(s.buttons[4]);
  EXPECT_NEAR(y1, y4, 0.5);
  EXPECT_NEAR(x1, x5, 0.5);
  EXPECT_NEAR(x4 - x1, 300 * scaleGraphics, 0.5);
  EXPECT_NEAR(y5 - y1, 80 * scaleGraphics, 0.5);
  for (auto& b : s.buttons) EXPECT_TRUE(b->isEnabled());
  shot("rest.png");
}

TEST_F(RestScreen, SleepHealsAndEveryOptionDisablesTheOthers) {
  run->set(k::hp, 10);
  RestScene& s = open();
  tap(option(s, "sleep"));
  EXPECT_TRUE(s.chosen);
  for (auto& b : s.buttons) EXPECT_FALSE(b->isEnabled());
  // Thirty percent of the maximum, rounded up: an hpmax of 72 gives ceil(21.6) = 22, so 32 from
  // 10.
  EXPECT_EQ(run->num(k::hp), 10 + std::ceil(run->num(k::hpmax) * 0.3));
  EXPECT_TRUE(waitFor("map"));
}

TEST_F(RestScreen, SmithUpgradesAPickedCardAndCancelGivesThePanelBack) {
  RestScene& s = open();
  tap(option(s, "smith"));
  ASSERT_TRUE(topModal()) << "the pick window";
  // The cancel option stands last, so the count less one is both the number of cards offered and
  // the index of cancel.
  std::size_t offered = pickChoices() - 1;
  std::size_t upgradeable = 0;
  for (const auto& v : deck()->items()) upgradeable += canUpgrade(*v.tablePtr());
  EXPECT_EQ(offered, upgradeable);
  pickInWindow(offered);  // cancel
  kit.frames(5);
  EXPECT_FALSE(s.chosen);
  EXPECT_TRUE(option(s, "smith")->isEnabled());
  tap(option(s, "smith"));
  pickInWindow(0);
  EXPECT_TRUE(waitFor("map"));
  int upgraded = 0;
  // Level 2 marks an upgraded card; a total of one also relies on no card starting at that level.
  for (const auto& v : deck()->items()) upgraded += cardLevel(*v.tablePtr()) == 2;
  EXPECT_EQ(upgraded, 1);
}

TEST_F(RestScreen, SmithWithNothingToUpgradeIsShownWithoutAnAction) {
  for (const auto& v : deck()->items()) deck()->writable(v)->set(k::lvl, 2);
  RestScene& s = open();
  BtnRef smith = option(s, "smith");
  EXPECT_EQ(s.options[1].hintId, "no_card_to_upgrade");
  EXPECT_DOUBLE_EQ(smith->obj->alpha, 0.5);
  tap(smith);
  EXPECT_FALSE(s.chosen) << "the panel stays usable";
  EXPECT_TRUE(option(s, "brew")->isEnabled());
}

TEST_F(RestScreen, BrewFliesThePotionsToTheBeltThenLeaves) {
  run->set(k::potions, Table::make());
  run->set(k::potions_max, 3);
  RestScene& s = open();
  tap(option(s, "brew"));
  // The potions are in the run before their flights end, so only the animation holds back the
  // leaving.
  EXPECT_EQ(run->tbl(k::potions)->size(), 2u);
  kit.frames(10);
  EXPECT_EQ(sceneName(), "rest") << "the flights take 500 ms";
  EXPECT_TRUE(waitFor("map"));
  // With the belt full it leaves at once.
  open();
  TableRef full = Table::make();
  for (int i = 0; i < 3; ++i) full->push("Warcry Draught");
  // The belt is filled after the entry, so the tap has to look at it as it stands then.
  run->set(k::potions, full);
  tap(option(*restScene(*scene), "brew"));
  EXPECT_TRUE(waitFor("map", 40));
  EXPECT_EQ(run->tbl(k::potions)->size(), 3u);
}

TEST_F(RestScreen, RemoveARelicRestAndTheSkull) {
  run->set(k::removeatrest, true);
  run->tbl(k::relics)->set(Key("Iron Barbell"), true);
  save_obj()->set(k::act4, true);
  std::size_t before = deck()->size();
  RestScene& s = open();
  tap(option(s, "remove"));
  pickInWindow(0);
  EXPECT_TRUE(waitFor("map"));
  EXPECT_EQ(deck()->size(), before - 1);

  RestScene& again = open();
  tap(option(again, "rest_lift"));
  EXPECT_TRUE(waitFor("map"));
  EXPECT_EQ(getRunStat("_rest_lift"), 1);

  RestScene& third = open();
  tap(option(third, "skull"));
  EXPECT_TRUE(waitFor("map"));
  EXPECT_TRUE(ownsRelic("Skull Red"));
  // Owning the skull is what takes its option away on the next visit, as act4 is still set.
  auto last = ids(open());
  EXPECT_EQ(std::count(last.begin(), last.end(), "skull"), 0);
}
