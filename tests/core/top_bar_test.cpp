// The in-run top bar: its bars and their refreshes after gold, hit point
// and relic changes, the relic row with badges, names, the removal
// question and the squeeze, the deck window, the potion slots, the run
// score, and every control disabled while a window is open.
#include "core/top_bar.h"

#include <gtest/gtest.h>

#include "content/data_relics.h"
#include "core/card_pick.h"
#include "core/relics.h"
#include "core/stats.h"
#include "framework/value_json.h"
#include "view_fixture.h"

using namespace vm;

namespace {

class TopBarTest : public vmtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    run->set(k::money, 2);
    run->set(k::hp, 50);
    run->set(k::hpmax, 80);
  }
  TopBar& build(bool energy = false) { return addTopBar(facemc, scene->buttons, energy); }
  // The first catalogue relics that are shown and have what the test asks.
  std::vector<std::string> relicTags(const std::function<bool(const Table&)>& want, std::size_t n) {
    std::vector<std::string> out;
    for (const Value& r : relics()->items()) {
      const Table* t = r.tablePtr();
      if (out.size() < n && !t->flag(k::hidden) && want(*t)) out.push_back(t->str(k::tag));
    }
    return out;
  }
  void own(const std::string& tag) { run->tbl(k::relics)->set(Key(tag), true); }
};

TEST_F(TopBarTest, BarsSitInARowWithTheirWidthsFixedAtBuild) {
  TopBar& bar = build(true);
  double s = scaleGraphics;
  EXPECT_DOUBLE_EQ(topY, 22 * s);
  // Gold: three digits wide for 2 gold; the deck bar 44, then relics, potions.
  auto f = facemc;
  ASSERT_TRUE(bar.moneyico && bar.book && bar.potionsmc);
  EXPECT_EQ(bar.moneyTxt->text, "2");
  EXPECT_EQ(bar.hpTxt->text, "50/80");
  EXPECT_EQ(bar.mpTxt->text, "???");
  double goldW = (24 + 8 * 3) * s;
  EXPECT_DOUBLE_EQ(bar.moneyico->x, 32 * s + 12 * s);
  EXPECT_NEAR(bar.moneyTxt->x, bar.moneyico->x + 10 * s, 1e-9);
  double deckLeft = bar.book->x - 22 * s;
  EXPECT_GT(deckLeft, 32 * s + goldW);
  EXPECT_DOUBLE_EQ(bar.book->w, 44 * s);
  // The gold grows; the bar keeps its width, the text follows.
  run->set(k::money, 1000);
  bar.moneyRefresh();
  EXPECT_EQ(bar.moneyTxt->text, "1000");
  // Hit points above the maximum come down to it.
  run->set(k::hp, 95);
  bar.hpRefresh();
  EXPECT_EQ(bar.hpTxt->text, "80/80");
  EXPECT_EQ(run->num(k::hp), 80);
  // Energy: the battle's and the run's per turn.
  run->tbl(k::game)->set(k::energy, 2);
  run->set(k::energymax, 4);
  bar.mpRefresh();
  EXPECT_EQ(bar.mpTxt->text, "2/4");
  // A refresh after the screen is gone changes nothing, not even the run.
  facemc->removeSelf();
  run->set(k::hp, 99);
  bar.hpRefresh();
  EXPECT_EQ(run->num(k::hp), 99);
}

TEST_F(TopBarTest, TheRelicRowFollowsTheCatalogueOrderWithBadgesAndGreyIcons) {
  auto plain = relicTags([](const Table& t) { return !t.find(k::indicator) && !t.find(k::indicatorHero); }, 3);
  auto counting = relicTags([](const Table& t) { return t.find(k::indicator) != nullptr; }, 1);
  auto heroCounting = relicTags([](const Table& t) { return t.find(k::indicatorHero) != nullptr; }, 1);
  ASSERT_EQ(plain.size(), 3u);
  // Gained in reverse order: shown in the catalogue's.
  for (auto it = plain.rbegin(); it != plain.rend(); ++it) ASSERT_TRUE(addRelic(*it));
  TopBar& bar = build();
  ASSERT_EQ(bar.relicIcons.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bar.relicIcons[i].tag, plain[i]);
  double s = scaleGraphics;
  EXPECT_DOUBLE_EQ(bar.relicIcons[1].mc->x, (20 + 40) * s);
  EXPECT_DOUBLE_EQ(bar.relicIcons[1].mc->y, 56 * s);
  EXPECT_EQ(bar.relicCountTxt->text, "3");

  // A hidden owned relic counts but has no icon.
  for (const Value& r : relics()->items())
    if (r.tablePtr()->flag(k::hidden)) {
      own(r.tablePtr()->str(k::tag));
      break;
    }
  bar.refreshRelics(nullptr);
  EXPECT_EQ(bar.relicIcons.size(), 3u);
  EXPECT_EQ(bar.relicCountTxt->text, "4");

  // A run counter: written as 0 when missing, grey at 0, a badge above.
  if (!counting.empty()) {
    ConstTableRef robj = findRelic(catalogue(), counting[0]);
    Key field(robj->str(k::indicator));
    own(counting[0]);
    run->remove(field);
    bar.refreshRelics(nullptr);
    auto* icon = bar.getRelicMC(counting[0]);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(run->find(field));
    EXPECT_EQ(run->num(field), 0);
    ASSERT_TRUE(icon->pic && icon->pic->fillEffect());
    EXPECT_EQ(icon->pic->fillEffect()->kind, "grayscale");
    EXPECT_FALSE(icon->imc);
    run->set(field, 2);
    bar.refreshRelics(nullptr);
    icon = bar.getRelicMC(counting[0]);
    ASSERT_TRUE(icon->imc);
    EXPECT_FALSE(icon->pic->fillEffect());
  }
  // A hero counter needs the battle's hero; after a rebuild without one
  // its badge is gone.
  if (!heroCounting.empty()) {
    ConstTableRef robj = findRelic(catalogue(), heroCounting[0]);
    own(heroCounting[0]);
    TableRef stacks = Table::make();
    stacks->set(Key(robj->str(k::indicatorHero)), 3);
    bar.refreshRelics(std::make_shared<RecordUnit>(stacks));
    auto* icon = bar.getRelicMC(heroCounting[0]);
    ASSERT_TRUE(icon && icon->imc);
    bar.refreshRelics(nullptr);
    EXPECT_FALSE(bar.getRelicMC(heroCounting[0])->imc);
  }
}

TEST_F(TopBarTest, RefreshesAfterTheRunChangesThroughTheRunLogic) {
  TopBar& bar = build();
  // A relic with a run bonus: gaining it applies the bonus, which has the
  // bar show relics, gold and hit points again.
  auto tags = relicTags([](const Table& t) { return t.find(k::login) && !t.find(k::quest) && !t.find(k::cards); }, 1);
  ASSERT_EQ(tags.size(), 1u);
  ASSERT_TRUE(addRelic(tags[0], &bar));
  EXPECT_EQ(bar.relicIcons.size(), 1u);
  EXPECT_EQ(bar.relicCountTxt->text, "1");
  // A bonus of gold and maximum hit points through the run's bonus rule.
  double money = run->num(k::money), hp = run->num(k::hp), hpmax = run->num(k::hpmax);
  handleLoginObj(*parseJson(R"({"money":40,"hpmax":10})")->asTable(), &bar);
  EXPECT_EQ(bar.moneyTxt->text, std::to_string(static_cast<int>(money + 40)));
  EXPECT_EQ(bar.hpTxt->text, std::to_string(static_cast<int>(hp + 10)) + "/" + std::to_string(static_cast<int>(hpmax + 10)));
  // A removal through the bar's own path rebuilds the row.
  ASSERT_TRUE(removeRelic(tags[0], &bar));
  bar.refreshRelics(nullptr);
  EXPECT_TRUE(bar.relicIcons.empty());
  // The deck size.
  run->tbl(k::deck)->push(catalogue().cardFromTag("Strike"));
  bar.bookRefresh();
  EXPECT_EQ(bar.bookTxt->text, "1");
}

TEST_F(TopBarTest, HoverNamesARelicAndATapOffersToThrowOutOnlyAnEventRelic) {
  auto reacting = relicTags([](const Table& t) { return t.find(k::condition) && !t.find(k::login) && !t.find(k::quest); }, 1);
  auto bonus = relicTags([](const Table& t) { return t.find(k::login) != nullptr; }, 1);
  ASSERT_EQ(reacting.size(), 1u);
  ASSERT_EQ(bonus.size(), 1u);
  own(reacting[0]);
  own(bonus[0]);
  TopBar& bar = build();
  auto* icon = bar.getRelicMC(reacting[0]);
  ASSERT_TRUE(icon);
  auto [x, y] = at(icon->mc);
  kit.hover(x, y);
  EXPECT_EQ(bar.nameLine->text, getRelicName(*icon->robj));
  EXPECT_EQ(bar.ruleLine->text, getRelicDesc(*icon->robj).text);
  EXPECT_GE(bar.nameLine->x, bar.nameLine->getWidth() / 2);  // kept inside the screen
  kit.hover(640, 400);
  EXPECT_EQ(bar.nameLine->text, "");

  // The bonus relic cannot go.
  tap(bar.getRelicMC(bonus[0])->mc);
  EXPECT_TRUE(toasted(get_txt("removing_not_possible")));
  EXPECT_FALSE(windowSlot(*facemc).open());
  // The reacting one asks; cancel keeps it, OK throws it out.
  tap(bar.getRelicMC(reacting[0])->mc);
  auto q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*facemc).open());
  ASSERT_TRUE(q);
  EXPECT_NE(q->lines.at(0).find(getRelicName(*icon->robj)), std::string::npos);
  // Every control of the bar is disabled while the question is open.
  EXPECT_FALSE(bar.pauseBtn->isEnabled());
  EXPECT_FALSE(bar.relicBar->isEnabled());
  tap(q->cancel->obj);
  EXPECT_TRUE(ownsRelic(reacting[0]));
  EXPECT_TRUE(bar.pauseBtn->isEnabled());
  tap(bar.getRelicMC(reacting[0])->mc);
  q = std::dynamic_pointer_cast<MsgMc>(windowSlot(*facemc).open());
  ASSERT_TRUE(q);
  tap(q->ok->obj);
  EXPECT_FALSE(ownsRelic(reacting[0]));
  EXPECT_FALSE(bar.getRelicMC(reacting[0]));
  EXPECT_TRUE(bar.getRelicMC(bonus[0]));
}

TEST_F(TopBarTest, ManyRelicsOnANarrowScreenCloseUpAndCentre) {
  for (const Value& r : relics()->items())
    if (!r.tablePtr()->flag(k::hidden)) own(r.tablePtr()->str(k::tag));
  TopBar& bar = build();
  std::size_t l = bar.relicIcons.size();
  ASSERT_GT(l, 40u);
  double step = bar.relicIcons[1].mc->x - bar.relicIcons[0].mc->x;
  EXPECT_GE(step, 10);  // device pixels, not units
  EXPECT_LT(step, 40 * scaleGraphics);
  double first = bar.relicIcons.front().mc->x, last = bar.relicIcons.back().mc->x;
  EXPECT_NEAR(first + last, contentW, 1);  // centred
  if (l * 10 > contentW - 10 * scaleGraphics) {
    EXPECT_DOUBLE_EQ(step, 10);
  }
}

TEST_F(TopBarTest, TheRelicBarHidesTheRowRegroupsAndSavesEachTime) {
  auto tags = relicTags([](const Table&) { return true; }, 2);
  for (auto& t : tags) own(t);
  TopBar& bar = build();
  int regroups = 0;
  bar.regroup = [&] { ++regroups; };
  EXPECT_EQ(bar.relicIcons.size(), 2u);
  tap(bar.relicBar->obj);
  EXPECT_TRUE(settings()->flag(k::hideRelics));
  EXPECT_TRUE(bar.relicIcons.empty());
  auto saved = loadFile("settings.json");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("\"hideRelics\":true"), std::string::npos);
  // Hidden: a rebuild leaves the row empty and the count as it was.
  own(relicTags([](const Table&) { return true; }, 3).back());
  bar.refreshRelics(nullptr);
  EXPECT_TRUE(bar.relicIcons.empty());
  EXPECT_EQ(bar.relicCountTxt->text, "2");
  tap(bar.relicBar->obj);
  EXPECT_FALSE(settings()->flag(k::hideRelics));
  EXPECT_EQ(bar.relicIcons.size(), 3u);
  EXPECT_EQ(regroups, 2);
  EXPECT_NE(loadFile("settings.json")->find("\"hideRelics\":false"), std::string::npos);
}

TEST_F(TopBarTest, TheDeckButtonOpensTheWholeDeckViewOnly) {
  for (const char* tag : {"Strike", "Strike", "Cairn Guard"}) run->tbl(k::deck)->push(catalogue().cardFromTag(tag));
  TopBar& bar = build();
  tap(bar.book);
  auto w = std::dynamic_pointer_cast<PickMc>(windowSlot(*facemc).open());
  ASSERT_TRUE(w);
  ASSERT_EQ(w->views.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(w->views[i]->card_obj.get(), run->tbl(k::deck)->at(i + 1).tablePtr());
  EXPECT_FALSE(bar.book->isRemoved());
  // While it is open the bar's controls do nothing; Escape closes it.
  EXPECT_TRUE(inputTrapped());
  kit.key("escape");
  EXPECT_FALSE(windowSlot(*facemc).open());
}

TEST_F(TopBarTest, PotionSlotsShowTheHeldPotionsAndTheTrimDropsOneAtATime) {
  TableRef potions = Table::make();
  std::vector<std::string> tags;
  for (const Value& p : catalogue().potions->items()) tags.push_back(p.tablePtr()->str(k::tag));
  ASSERT_GE(tags.size(), 6u);
  for (int i = 0; i < 6; ++i) potions->push(tags[static_cast<std::size_t>(i)]);
  run->set(k::potions, potions);
  run->set(k::potions_max, 3);
  TopBar& bar = build();  // the first draw trims once
  EXPECT_EQ(run->tbl(k::potions)->size(), 5u);
  ASSERT_EQ(bar.potionSlots.size(), 3u);
  double s = scaleGraphics;
  EXPECT_DOUBLE_EQ(bar.potionSlots[0]->obj->x, bar.potionsX - 24 * s);
  EXPECT_DOUBLE_EQ(bar.potionSlots[2]->obj->x, bar.potionsX + 24 * s);
  EXPECT_EQ(bar.potionSlots[1]->hint->rfind(get_name(tags[1]), 0), 0u);
  bar.refreshPotions();
  EXPECT_EQ(run->tbl(k::potions)->size(), 4u);
  run->set(k::potions, Table::list({tags[0]}));
  run->set(k::potions_max, 4);
  bar.refreshPotions();
  ASSERT_EQ(bar.potionSlots.size(), 4u);
  EXPECT_DOUBLE_EQ(bar.potionSlots[0]->obj->x, bar.potionsX - 36 * s);
  EXPECT_EQ(*bar.potionSlots[3]->hint, get_txt("potion_slot"));
}

TEST_F(TopBarTest, TheRunScoreByItsFormula) {
  struct Case {
    const char* stats;
    int score;
  } cases[] = {
      {R"({})", 0},
      {R"({"run_floors":10,"run_kills":7})", 64},
      {R"({"run_elites1":1,"run_elites2":1,"run_elites3":1,"run_bosses":2,"run_skulls":3})", 220},
  };
  for (const auto& c : cases) {
    run->set(k::stats, parseJson(c.stats)->asTable());
    EXPECT_EQ(runScore(), c.score) << c.stats;
  }
  TopBar& bar = build();
  bar.showScores();
  EXPECT_EQ(bar.scoreTxt->text, "220");
  double s = scaleGraphics;
  EXPECT_DOUBLE_EQ(bar.scoreBar->w.value(), (34 + 5 * 3) * s);
}

TEST_F(TopBarTest, TheTopBarOnAMapLikeScreen) {
  platform::stage()->toBack();
  auto bg = platform::newRect(scene, 640, 360, 1280, 720);
  bg->setFillColor(0.22f, 0.2f, 0.16f);
  bg->toBack();
  auto tags = relicTags([](const Table&) { return true; }, 9);
  for (auto& t : tags) own(t);
  for (const char* tag : {"Strike", "Strike", "Cairn Guard"}) run->tbl(k::deck)->push(catalogue().cardFromTag(tag));
  run->set(k::potions, Table::list({catalogue().potions->at(1).tablePtr()->str(k::tag)}));
  run->set(k::money, 137);
  run->set(k::stats, parseJson(R"({"run_floors":12,"run_kills":9})")->asTable());
  TopBar& bar = build(true);
  run->tbl(k::game)->set(k::energy, 3);
  bar.mpRefresh();
  bar.showScores();
  auto [x, y] = at(bar.relicIcons[2].mc);
  kit.hover(x, y);
  kit.frames(2);
  kit.screenshot(shotPath("top_bar.png"));
}

}  // namespace
