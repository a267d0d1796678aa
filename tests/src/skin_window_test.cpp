// The skin window opened from the start screen's hero panel through the
// scene switcher, over the shipped catalogue, hero pack and unit art,
// played by injected taps and keys: the first opening, the steps and their
// bounds as the profile stores them, the previews tinted (pixel probes),
// the sets, reset, ok with and without the diamonds, and its look.
#include "src/skinWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "art/ostrelArt.h"
#include "art/tavikShaderMulti.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/hero_select.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/run_start.h"
#include "core/skin_sets.h"
#include "framework/value_json.h"
#include "screen_fixture.h"

using namespace vm;

namespace {

class Skins : public vmtest::ScreenFixture {
 protected:
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }
  void SetUp() override {
    ScreenFixture::SetUp();
    registerTavikMulti();
    art::game_art() = std::make_unique<art::OstrelArt>();
    kit.frames(7);  // the art library's staged loader
    save_obj()->tbl(k::unlocks)->set(Key("hero_mech"), true);
    save_obj()->tbl(k::unlocks)->set(Key("scin_shiva"), true);
  }
  void TearDown() override {
    forgetWelcomeEvent();
    ScreenFixture::TearDown();
    art::game_art().reset();
  }
  // The start screen with the hero's panel (Shiva's), then the window.
  SkinWindow* open(const std::string& tag = "Shiva") {
    show_start();
    auto s = waitFor("start");
    if (!s) return nullptr;
    st = startScreenOf(*s);
    for (StartHead& h : st->heads)
      if (h.hero->str(k::tag) == tag) tap(h.btn);
    EXPECT_EQ(st->iconBtns.size(), 4u);
    if (st->iconBtns.empty()) return nullptr;
    tap(st->iconBtns[0]);
    kit.frames(2);
    return skinWindowOf(*st);
  }
  void shot(const std::string& name) {
    kit.frames(2);
    std::string path = docs + "/" + name;
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::size_t rowOf(SkinWindow* w, const std::string& part) {
    for (std::size_t i = 0; i < w->rowList.size(); ++i)
      if (w->rowList[i].part == part) return i;
    ADD_FAILURE() << "no row " << part;
    return 0;
  }
  const Value stored(const std::string& key) const { return save_obj()->get(Key(key)); }
  StartScreen* st = nullptr;
};

TEST_F(Skins, TheFirstOpeningShowsTheSetAndTheFiguresAndEveryStepIsStored) {
  SkinWindow* w = open();
  ASSERT_TRUE(w);
  EXPECT_TRUE(st->windowOpen());
  EXPECT_EQ(stored("custom_scin_mech_set"), Value(1));
  ASSERT_EQ(w->figures.size(), 2u);
  EXPECT_EQ(w->skins[0], "shiva");
  EXPECT_EQ(w->skins[1], "warrior");  // the hero has no second skin
  EXPECT_TRUE(w->figures[0]->isVisible);
  EXPECT_FALSE(w->figures[1]->isVisible);
  // The card row, then the figure's parts, base first; the card row has
  // no brightness. Every label empty.
  ASSERT_GE(w->rowList.size(), 2u);
  EXPECT_EQ(w->rowList[0].part, "cards");
  EXPECT_EQ(w->rowList[0].controls.size(), 2u);
  EXPECT_EQ(w->rowList[1].part, "base");
  EXPECT_EQ(w->rowList[1].controls.size(), 3u);
  for (const auto& r : w->rowList)
    for (const auto& c : r.controls) EXPECT_EQ(c.label->text(), "");
  shot("skin_window.png");

  // The card face, before and after two hue steps of the card row.
  double s = scaleGraphics;
  int px = static_cast<int>(contentW / 2 - 180 * s), py = static_cast<int>(contentH / 2 - 45 * s);
  kit.frames(1);
  auto before = kit.pixel(px, py);
  tap(w->rowList[0].controls[0].plus);
  tap(w->rowList[0].controls[0].plus);
  kit.frames(1);
  auto after = kit.pixel(px, py);
  EXPECT_GT(std::abs(before.r - after.r) + std::abs(before.g - after.g) + std::abs(before.b - after.b), 20)
      << "the card face is not tinted";
  EXPECT_EQ(w->rowList[0].controls[0].label->text(), "40");
  ASSERT_TRUE(stored("custom_scin_mech_cards1").isTable());
  EXPECT_EQ(dumpJson(stored("custom_scin_mech_cards1")), R"({"hue":40,"saturate":1,"brightness":0})");
  EXPECT_EQ(stored("custom_scin_mech_val1"), Value("shiva"));

  // A first brightness step on the body starts from the neutral value; the
  // figure's body carries the filter and the step shows on it.
  std::size_t base = rowOf(w, "base");
  tap(w->rowList[base].controls[2].minus);
  EXPECT_EQ(w->rowList[base].controls[2].label->text(), "-0.05");
  const platform::FillEffect* fx = w->rowList[base].image->fillEffect();
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->kind, kTavikMulti);
  EXPECT_DOUBLE_EQ(fx->get("hue.angle", -1), 0);
  EXPECT_DOUBLE_EQ(fx->get("saturate.intensity", -1), 1);
  TableRef filters = save_obj()->tbl(Key("custom_scin_mech_filters1"));
  ASSERT_TRUE(filters && filters->tbl(Key("base")) && filters->tbl(Key("cards")));
  EXPECT_EQ(dumpJson(Value(filters->tbl(Key("base")))),
            R"([{"prm1":"hue","prm2":"angle","val":0},{"prm1":"saturate","prm2":"intensity","val":1},)"
            R"({"prm1":"brightness","prm2":"intensity","val":-0.05}])");

  // Six hue steps on the body turn the blue figure away from blue (a patch
  // of its pixels, whatever the animation's frame).
  auto blueness = [&] {
    kit.frames(1);
    long sum = 0;
    for (int y = -20; y < 0; y += 2)
      for (int x = -10; x < 10; x += 2) {
        auto p = kit.pixel(px + x, static_cast<int>(contentH / 2 + 40 * s) - 30 + y);
        sum += static_cast<long>(p.b) - std::max(p.r, p.g);
      }
    return sum;
  };
  long blueBefore = blueness();
  for (int i = 0; i < 6; ++i) tap(w->rowList[base].controls[0].plus);
  EXPECT_EQ(w->rowList[base].controls[0].label->text(), "120");
  EXPECT_GT(blueBefore, 0) << "the probe misses the figure";
  EXPECT_LT(blueness(), blueBefore / 4) << "the figure is not tinted";

  // Hue stops at 360 however often plus is tapped.
  for (int i = 0; i < 19; ++i) tap(w->rowList[base].controls[0].plus);
  EXPECT_EQ(w->rowList[base].controls[0].label->text(), "360");
  EXPECT_EQ(save_obj()->tbl(Key("custom_scin_mech_filters1"))->tbl(Key("base"))->at(1).get(k::val), Value(360));

  // Cancel undoes nothing; the window writes no file.
  tap(w->close);
  EXPECT_FALSE(skinWindowOf(*st));
  EXPECT_FALSE(st->windowOpen());
  EXPECT_TRUE(stored("custom_scin_mech_filters1").isTable());
  EXPECT_FALSE(std::filesystem::exists(docs + "/save04.json"));
}

// Every row's title ("cards:", "Body:" ...) ends left of its first minus, so
// its colon is not hidden under the picture.
TEST_F(Skins, RowTitlesEndLeftOfTheirControls) {
  SkinWindow* w = open();
  ASSERT_TRUE(w);
  ASSERT_GE(w->rowList.size(), 2u);
  for (const SkinWindow::Row& row : w->rowList) {
    SCOPED_TRACE(row.part);
    ASSERT_TRUE(row.title && !row.controls.empty() && row.controls[0].minus);
    EXPECT_EQ(row.title->text().back(), ':');
    EXPECT_LT(row.title->contentBounds().xMax, row.controls[0].minus->obj->contentBounds().xMin);
  }
}

TEST_F(Skins, SetsShowTheirOwnColoursAndResetForgetsTheSetInUse) {
  save_obj()->set(Key("custom_scin_mech_filters2"),
                  parseJson(R"({"base":[{"prm1":"hue","prm2":"angle","val":180}]})")->asTable());
  SkinWindow* w = open();
  ASSERT_TRUE(w);
  std::size_t base = rowOf(w, "base");
  tap(w->rowList[base].controls[1].plus);  // set 1: saturation of the body
  EXPECT_TRUE(stored("custom_scin_mech_filters1").isTable());
  // Set 2 puts its own colours on the figure; set 3 has none.
  tap(w->setButtons[1]);
  EXPECT_EQ(stored("custom_scin_mech_set"), Value(2));
  const platform::FillEffect* fx = w->rowList[base].image->fillEffect();
  ASSERT_TRUE(fx);
  EXPECT_DOUBLE_EQ(fx->get("hue.angle"), 180);
  EXPECT_DOUBLE_EQ(fx->get("saturate.intensity"), 1);
  tap(w->setButtons[2]);
  EXPECT_FALSE(w->rowList[base].image->fillEffect());
  EXPECT_LT(w->setButtons[0]->obj->alpha, 1);
  EXPECT_EQ(w->setButtons[2]->obj->alpha, 1);
  // Reset on a set with nothing stored closes the window and changes nothing else.
  std::string before = dumpJson(Value(save_obj()));
  tap(w->reset);
  EXPECT_FALSE(skinWindowOf(*st));
  EXPECT_EQ(dumpJson(Value(save_obj())), before);
  // Reset of set 1 forgets it; set 2 stays, and so does the set in use.
  w = open();
  ASSERT_TRUE(w);
  tap(w->setButtons[0]);
  tap(w->reset);
  EXPECT_FALSE(save_obj()->has(Key("custom_scin_mech_filters1")));
  EXPECT_FALSE(save_obj()->has(Key("custom_scin_mech_val1")));
  EXPECT_TRUE(save_obj()->has(Key("custom_scin_mech_filters2")));
  EXPECT_EQ(stored("custom_scin_mech_set"), Value(1));
}

TEST_F(Skins, ALockedFigureCostsTwoDiamondsAtOk) {
  struct Case {
    double diamonds;
    bool unlocks;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diamonds);
    save_obj()->set(k::diamonds, c.diamonds);
    save_obj()->tbl(k::unlocks)->remove(Key("scin_warrior"));
    SkinWindow* w = open();
    ASSERT_TRUE(w);
    tap(w->next);
    EXPECT_EQ(w->shown, 1);
    EXPECT_TRUE(w->figures[1]->isVisible);
    EXPECT_FALSE(w->figures[0]->isVisible);
    EXPECT_EQ(static_cast<platform::Text&>(*w->ok->dtxt).text(), get_txt("unlock"));
    if (c.unlocks) shot("skin_window_locked.png");
    toasts.clear();
    tap(w->ok);
    EXPECT_EQ(toasted(notEnoughDiamondsText()), !c.unlocks);
    EXPECT_EQ(save_obj()->num(k::diamonds), c.unlocks ? 0 : c.diamonds);
    EXPECT_EQ(skinUnlocked(*save_obj(), "warrior"), c.unlocks);
    EXPECT_EQ(skinWindowOf(*st) != nullptr, !c.unlocks);  // closed once paid
    EXPECT_EQ(stored("custom_scin_mech_val1") == Value("warrior"), c.unlocks);
    if (skinWindowOf(*st)) skinWindowOf(*st)->closeMe();
  }
  // Opened again: the set's figure is the warrior, shown first, and ok
  // costs nothing now.
  SkinWindow* w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->skins[0], "warrior");
  EXPECT_EQ(static_cast<platform::Text&>(*w->ok->dtxt).text(), get_txt("ok"));
  tap(w->ok);
  EXPECT_EQ(save_obj()->num(k::diamonds), 0);
}

// Every hero's window shows its own figure and its second skin (the
// warrior for a hero without one); the violet hero's window at 1280x720.
TEST_F(Skins, EveryHeroShowsItsOwnFigures) {
  for (const Value& v : heroes()->items()) {
    const Table& hero = *v.tablePtr();
    if (hero.str(k::state) != "done") continue;  // the shipped heroes
    SCOPED_TRACE(hero.str(k::tag));
    save_obj()->tbl(k::unlocks)->set(Key("hero_" + hero.str(k::class_)), true);
    SkinWindow* w = open(hero.str(k::tag));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->skins[0], hero.str(k::scin));
    EXPECT_EQ(w->skins[1], hero.has(Key("scin2")) ? hero.str(Key("scin2")) : std::string("warrior"));
    w->closeMe();
  }
  SkinWindow* w = open("Demon");
  ASSERT_TRUE(w);
  kit.frames(30);
  shot("skin_window_demon_1280.png");
}

TEST_F(Skins, EscapeClearsThePanelAndTheWindowStays) {
  SkinWindow* w = open();
  ASSERT_TRUE(w);
  // The panel's buttons wait behind the window.
  EXPECT_FALSE(st->iconBtns[0]->isEnabled());
  kit.key("escape");
  kit.frames(2);
  EXPECT_TRUE(st->panelEmpty());
  EXPECT_TRUE(skinWindowOf(*st));
  EXPECT_EQ(scene()->name, "start");
  // The figures are kept in their idle animation by the start screen.
  EXPECT_GE(st->units.size(), 2u);
}

}  // namespace
