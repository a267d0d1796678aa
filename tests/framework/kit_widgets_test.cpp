// The widget helpers with the generated pieces: bar and frame geometry,
// title plates, text fitting, badges, hover and disabled looks, switchers
// and checkbox rows, chains, the image button, the flag picker and the
// composite colour filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "art/tavikShaderMulti.h"
#include "framework/tavikButton.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLangPicker.h"
#include "framework/tavikProfiling.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "platform/effects.h"
#include "platform/events.h"
#include "platform/texture.h"
#include "platform/tween.h"
#include "support/testkit.h"

namespace {

using vm::platform::ImageRef;

// The expected sizes below are pixels at scale 2. scaleGraphics is global and other tests change
// it, so it is set before and after each test.
class Widgets : public ::testing::Test {
 protected:
  void SetUp() override { vm::scaleGraphics = 2; }
  void TearDown() override { vm::scaleGraphics = 2; }
  vmtest::Kit kit;
};

TEST_F(Widgets, PixelArtSwitchesSetTheDefaultFilter) {
  vm::pixelArtOn();
  EXPECT_EQ(vm::platform::defaultFilter(), vm::platform::Filter::Nearest);
  vm::pixelArtOff();
  EXPECT_EQ(vm::platform::defaultFilter(), vm::platform::Filter::Linear);
}

TEST_F(Widgets, BarsStretchTheirMiddleAndNarrowTheirEnds) {
  // black_bar: ends 16 wide, 40 high.
  auto bar = vm::add_bar("black_bar", 200);
  ASSERT_EQ(bar->pieces.size(), 3u);
  // The pieces come as middle, left end, right end, each placed by its centre around the bar's own
  // centre. With a width of 200 and two ends of 16 the middle is 168, so the left end sits at -84
  // - 8 = -92 and covers -100 to -84.
  auto mid = bar->pieces[0], left = bar->pieces[1], right = bar->pieces[2];
  EXPECT_DOUBLE_EQ(mid->width(), 200 - 32);
  EXPECT_DOUBLE_EQ(left->x, -(200 - 32) / 2.0 - 8);
  EXPECT_DOUBLE_EQ(right->x, (200 - 32) / 2.0 + 8);
  EXPECT_DOUBLE_EQ(bar->w, 200);
  EXPECT_DOUBLE_EQ(bar->h, 40);

  auto thin = vm::add_bar("black_bar", 10, 0.5);  // narrower than one end
  // At half scale the ends would be 8 wide and need 16 together; each is squeezed to half of 10
  // and nothing remains for the middle.
  EXPECT_DOUBLE_EQ(thin->pieces[1]->width(), 5);
  EXPECT_DOUBLE_EQ(thin->pieces[2]->width(), 5);
  EXPECT_DOUBLE_EQ(thin->pieces[0]->width(), 0);
  EXPECT_DOUBLE_EQ(thin->h, 20);

  auto none = vm::add_bar("black_bar", 0);
  // Zero width still returns an object: an empty group that reports a size of 2 x 2.
  EXPECT_EQ(none->numChildren(), 0);
  EXPECT_DOUBLE_EQ(none->w, 2);
  EXPECT_DOUBLE_EQ(none->h, 2);

  bar->setFillColor(1, 0, 0);
  for (auto& p : bar->pieces) EXPECT_FLOAT_EQ(p->fillColor().g, 0);
}

TEST_F(Widgets, ProgressBarFillKeepsItsLeftEdge) {
  auto g = vm::platform::newGroup(kit.stage());
  auto p = vm::add_progress_bar(g, "gui/rm_bar2", 300, std::nullopt, 0.1f, 0.2f, 0.9f);
  ASSERT_TRUE(p->fill);
  EXPECT_DOUBLE_EQ(p->p, 0.5);
  // 300 less 3 on each side. The share is shown through xScale, and x has to move along with it
  // because scaling works around the centre.
  EXPECT_DOUBLE_EQ(p->fill->width(), 294);
  for (double share : {0.0, 0.25, 1.0}) {
    p->refresh(share);
    // At 0.25 the fill is 73.5 wide with its centre at -110.25, so the left edge stays at -147.
    double left = p->fill->x - p->fill->width() * p->fill->xScale / 2;
    EXPECT_NEAR(left, -150 + 3, 1e-9) << share;
  }
  EXPECT_DOUBLE_EQ(p->fill->xScale, 1);
  p->fill->removeSelf();
  p->refresh(0.3);  // nothing once the fill is gone
  EXPECT_DOUBLE_EQ(p->p, 1);
  // A bar of no width has no fill, and both calls below have to bear that.
  auto empty = vm::add_progress_bar(g, "gui/rm_bar2", 0, std::nullopt, 1, 1, 1);
  empty->refresh(0.5);
  empty->setFillColor(1, 0, 0);
  EXPECT_FALSE(empty->fill);
}

TEST_F(Widgets, FramesCountTheirEdgePieces) {
  // top is the number of pieces along the top edge, which the bottom repeats; sides counts the
  // left and right edges together.
  struct Case {
    double w, h;
    int top, sides;
  } cases[] = {
      {100, 100, 2, 4},  // bg_3: border 12, inner 76: two pieces a side
      {40, 100, 1, 4},   // inner width 16: one piece
      {100, 24, 2, 0},   // exactly two borders high: no side pieces
  };
  for (auto& c : cases) {
    auto f = vm::add_bg("bg_3", c.w, c.h, false);
    EXPECT_DOUBLE_EQ(f->bw, 12);
    EXPECT_EQ(f->top->numChildren(), c.top) << c.w << "x" << c.h;
    // children: top group, bottom pieces, side pieces, four corners
    EXPECT_EQ(f->numChildren(), 1 + c.top + c.sides + 4) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(f->x, std::floor(c.w) / 2);
  }
  // The fraction is cut off first, so 100.7 counts as 100. That leaves 76 between the borders, and
  // the corner's centre lies 38 + 6 left of the middle.
  auto f = vm::add_bg("bg_3", 100.7, 100, true);
  EXPECT_DOUBLE_EQ(f->w, 100);
  EXPECT_DOUBLE_EQ(f->cornerTL->x, -38 - 6);
  EXPECT_DOUBLE_EQ(f->cornerBR->xScale, -1);
  EXPECT_DOUBLE_EQ(f->cornerBR->yScale, -1);
  f->removeTop();
  EXPECT_TRUE(f->top->isRemoved());
  EXPECT_TRUE(f->cornerTR->isRemoved());
  EXPECT_FALSE(f->cornerBL->isRemoved());

  auto titled = vm::add_bg_title("bg_3", 300, 200, "Options", 2);
  ASSERT_TRUE(titled->dtxt);
  EXPECT_EQ(titled->dtxt->text(), "Options");
  EXPECT_DOUBLE_EQ(titled->title->y, -100 - 3);
  titled->setText("Settings");
  EXPECT_EQ(titled->dtxt->text(), "Settings");
  // An empty title makes neither plate nor text, so dtxt and title are null and must be tested
  // before use.
  auto bare = vm::add_bg_title("bg_3", 300, 200, "", 2);
  EXPECT_FALSE(bare->dtxt);
  EXPECT_FALSE(bare->title);
}

TEST_F(Widgets, TitlePlateGrowsForALongText) {
  auto shortPlate = vm::add_title("Map", 4);
  EXPECT_DOUBLE_EQ(shortPlate->middle->xScale, 4);
  auto longPlate = vm::add_title("A very long title for a small plate indeed", 1);
  EXPECT_DOUBLE_EQ(longPlate->middle->xScale, 1);
  // The text is wider than the plate here, so the middle takes its width from the text plus 2. The
  // end pieces move out with it and stay mirrored around the centre.
  EXPECT_DOUBLE_EQ(longPlate->middle->width(), longPlate->dtxt->width() + 2);
  EXPECT_LT(longPlate->left->x, -longPlate->dtxt->width() / 2);
  EXPECT_DOUBLE_EQ(longPlate->right->x, -longPlate->left->x);
}

TEST_F(Widgets, NumbersTextsAndBadges) {
  struct Case {
    double n;
    const char* text;
  } cases[] = {{1000, "1000"}, {1001, "1k"}, {1500, "1k"}, {2500000, "2m"}, {3200000000.0, "3g"}, {12, "12"}};
  // A suffix starts above 1000, not at it, and the remainder is cut off, not rounded: 1500 gives
  // 1k and 2500000 gives 2m.
  for (auto& c : cases) EXPECT_EQ(vm::getPrettyNumber(c.n), c.text) << c.n;

  auto t = vm::platform::newText(kit.stage(), "A rather long label", 0, 0, "main", 30);
  vm::fitTextFildByW(t, 100);
  EXPECT_LE(t->width(), 100);
  EXPECT_GT(t->size(), 5);
  vm::fitTextFildByW(t, 1, 20);  // never below the first size not above 5
  EXPECT_DOUBLE_EQ(t->size(), 5);

  auto [badge, num] = vm::add_notification(kit.stage(), 50, 60, "1");
  ASSERT_TRUE(badge);
  EXPECT_DOUBLE_EQ(badge->xScale, 1);
  EXPECT_EQ(num->text(), "1");
  EXPECT_DOUBLE_EQ(num->size(), 20);

  auto o = vm::newOutlinedText(kit.stage(), "Hi", 10, 20, "main", 16, {1, 1, 1}, {0, 0, 0}, 2);
  // One of the 17 copies is the text itself and the others form its outline. New text has to reach
  // them all, but a new text colour must not spread to the outline: copies[0] stays black, so its
  // red remains 0.
  EXPECT_EQ(o->copies.size(), 17u);
  o->setText("Ho");
  for (auto& c : o->copies) EXPECT_EQ(c->text(), "Ho");
  o->setTextColor(1, 0, 0);
  EXPECT_FLOAT_EQ(o->centre()->fillColor().g, 0);
  EXPECT_FLOAT_EQ(o->copies[0]->fillColor().r, 0);
}

TEST_F(Widgets, HoverBrightnessAndTheDisabledLook) {
  auto g = vm::platform::newGroup(kit.stage());
  auto body = vm::add_bar("black_bar", 120);
  g->insert(body);
  auto label = vm::platform::newText(g, "Go", 0, 0, "main", 16);
  auto b = vm::newBtn(g);
  b->dtxt = label;
  vm::addOverOutBrightness(b, body);  // the bar is a group: its pieces light up
  b->onOver();
  for (auto& p : body->pieces) {
    ASSERT_TRUE(p->fillEffect());
    EXPECT_EQ(p->fillEffect()->kind, "brightness");
    EXPECT_DOUBLE_EQ(p->fillEffect()->get("intensity"), 0.1);
  }
  b->onOut();
  for (auto& p : body->pieces) EXPECT_FALSE(p->fillEffect());

  vm::setDisabled(b, true);
  EXPECT_TRUE(b->disabled);
  EXPECT_DOUBLE_EQ(label->alpha, 0.4);
  for (auto& p : body->pieces) EXPECT_EQ(p->fillEffect()->kind, "grayscale");
  b->onOver();
  vm::setDisabled(b, false);  // every fill effect goes, hover brightness too
  for (auto& p : body->pieces) EXPECT_FALSE(p->fillEffect());
  EXPECT_DOUBLE_EQ(label->alpha, 1);
}

TEST_F(Widgets, CheckboxRowsRefreshTheirSwitcher) {
  bool on = false;
  auto buttons = vm::newBtnList();
  // The row reads its state through the first function and flips it through the second. Both refer
  // to the local variable, which has to outlive the row's use.
  vm::addCheckboxOption(kit.stage(), "Music", std::string("Music on or off"), 200, 300, 200, "image/gui/btnPlus",
                        "image/gui/btnMinus", buttons, [&] { return on; }, [&] { on = !on; });
  ASSERT_EQ(buttons->size(), 1u);
  auto row = (*buttons)[0];
  EXPECT_DOUBLE_EQ(*row->w, 200);
  EXPECT_DOUBLE_EQ(*row->h, 40);
  EXPECT_EQ(*row->hint, "Music on or off");
  auto sw = std::dynamic_pointer_cast<vm::Switcher>(row->body);
  ASSERT_TRUE(sw);
  EXPECT_DOUBLE_EQ(sw->x, 100 - 24);
  // Holding this reference keeps the old picture alive after the switch has removed it, so the two
  // can be compared.
  auto before = sw->image;
  ASSERT_TRUE(before);
  row->act(std::nullopt);
  EXPECT_TRUE(on);
  EXPECT_NE(sw->image, before);
  EXPECT_TRUE(before->isRemoved());
  // The texture is compared as well, since a new object alone could still show the old picture.
  EXPECT_NE(sw->image->texture, before->texture);
}

// A label as long as the options panel's ("Energy at the top") shrinks until
// it ends left of the switch's picture; a short one keeps its size.
TEST_F(Widgets, CheckboxLabelsKeepClearOfTheirSwitch) {
  struct Case {
    const char* label;
    bool shrinks;
  };
  // The short label guards the other direction: a fit that shrinks every text would also pass the
  // gap check. Full size is 12 x 2 = 24.
  const Case cases[] = {{"Music", false}, {"Energy at the top", true}, {"A label far too long for any row", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto buttons = vm::newBtnList();
    vm::addCheckboxOption(kit.stage(), c.label, std::nullopt, 110 * vm::scaleGraphics, 300, 200,
                          "image/gui/btnPlus", "image/gui/btnMinus", buttons, [] { return true; }, [] {});
    ASSERT_EQ(buttons->size(), 1u);
    auto sw = std::dynamic_pointer_cast<vm::Switcher>((*buttons)[0]->body);
    auto label = std::dynamic_pointer_cast<vm::platform::Text>((*buttons)[0]->dtxt);
    ASSERT_TRUE(sw && sw->image && label);
    double switchLeft = sw->contentBounds().xMin, labelRight = label->contentBounds().xMax;
    EXPECT_LT(labelRight, switchLeft);
    EXPECT_EQ(label->size() < 12 * vm::scaleGraphics, c.shrinks);
  }
}

TEST_F(Widgets, ChainsReachTheirHeight) {
  // chain4: 24 high, shown at scale / 2 = 1.
  auto chain = vm::add_chains_h(kit.stage(), "gui/chain4", 10, 0, 100);
  // Links are added whole until the height is passed, so five of 24 reach 120 for a wanted 100.
  // Each y is a link's centre, which puts the first at 12 and the fifth at 108.
  EXPECT_EQ(chain->numChildren(), 5);  // 4 links cover 96, the fifth passes 100
  EXPECT_DOUBLE_EQ(chain->child(0)->y, 12);
  EXPECT_DOUBLE_EQ(chain->child(4)->y, 12 + 4 * 24);
  auto holder = vm::platform::newGroup(kit.stage());
  // A plate that is already in the holder. The chains have to take index 0 to lie behind it, since
  // later children are drawn over earlier ones.
  vm::platform::newRect(holder, 0, 0, 10, 10);
  auto pair = vm::add_chains_pair(holder, "gui/chain4", 100, 0, 80, 48, 0);
  EXPECT_EQ(holder->child(0), pair);  // moved behind the plate
  ASSERT_EQ(pair->numChildren(), 2);
  // Each chain went in at index 0 of the pair: the right one lies first.
  auto first = std::dynamic_pointer_cast<vm::platform::Group>(pair->child(0));
  auto second = std::dynamic_pointer_cast<vm::platform::Group>(pair->child(1));
  ASSERT_TRUE(first && second);
  EXPECT_DOUBLE_EQ(first->child(0)->x, 140);
  EXPECT_DOUBLE_EQ(second->child(0)->x, 60);
}

TEST_F(Widgets, MaskAnimationRunsTenFramesThenCompletes) {
  auto g = vm::platform::newGroup(kit.stage());
  vm::platform::newRect(g, 100, 100, 200, 280);
  int done = 0;
  vm::addAniByMasks(g, "image/masks/bite_", [&](const vm::platform::GroupRef& which) {
    EXPECT_EQ(which, g);
    ++done;
  });
  EXPECT_TRUE(g->maskImage());
  // The first three frames take 95 + 90 + 85 = 270 ms, so at 300 the fourth is showing and the
  // callback is still due.
  kit.advance(300);
  EXPECT_EQ(done, 0);
  kit.advance(1000);  // 95 + 90 + ... + 50 = 725 ms in all
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(vm::marksOf(*g).completed);
  kit.advance(500);
  EXPECT_EQ(done, 1);
}

TEST_F(Widgets, ImageButtonTakesOnePictureAndAdjustsToItsScale) {
  auto buttons = vm::newBtnList();
  auto b = vm::TavikButton::make(kit.stage(), buttons);
  // The button joins the list in addBG, not in make, so one without a picture is not in the list
  // yet. The refused second picture does not add it again.
  EXPECT_TRUE(buttons->empty());
  EXPECT_TRUE(b->addBG("image/button/ok.png"));
  EXPECT_FALSE(b->addBG("image/button/cancel.png"));  // once only
  ASSERT_EQ(buttons->size(), 1u);
  EXPECT_DOUBLE_EQ(*b->btn->w, 88);
  b->group->setScale(0.5);
  // The button stores its own width and height, so they must be worked out again after the group
  // is scaled: 88 x 0.5 = 44.
  b->adjust();
  EXPECT_DOUBLE_EQ(*b->btn->w, 44);
  EXPECT_DOUBLE_EQ(*b->btn->h, 44);
  b->addHint("Confirm");
  EXPECT_EQ(*b->btn->hint, "Confirm");
  int clicks = 0;
  b->addCallback([&](vm::Btn& which) {
    EXPECT_EQ(&which, b->btn.get());
    ++clicks;
  });
  b->btn->act(std::nullopt);
  EXPECT_EQ(clicks, 1);
  b->btn->onOver();
  EXPECT_EQ(b->body->fillEffect()->kind, "brightness");
}

TEST_F(Widgets, FlagPickerShowsNamesAndAppliesOnRelease) {
  vm::setupHints();
  // The language is global state, so it is brought to a known start here and set back to en after
  // the first part.
  vm::resetLanguage();
  vm::setupLanguages("en");
  int hooks = 0;
  auto row = vm::showList(0, 0, 60, 0, 2, [&] { ++hooks; });
  kit.stage()->insert(row);
  row->x = 100;
  row->y = 300;
  ASSERT_EQ(vm::flagItems().size(), 11u);
  // pl is the eighth flag and has no display name: its id shows.
  double plX = 100 + 60 * 7;
  // Pressing and moving just show the name of the flag under the pointer; the language changes at
  // the release, on the flag where it ends.
  kit.press(plX + 5, 300);
  EXPECT_EQ(vm::hintGroup().tfHint->text(), "pl");
  kit.move(100 + 60 * 1 + 3, 300);  // fr
  EXPECT_EQ(vm::hintGroup().tfHint->text(), "French");
  kit.release(100 + 60 * 1 + 3, 300);
  EXPECT_EQ(vm::language().current_id(), "fr");
  EXPECT_EQ(hooks, 1);
  kit.frames(30);
  EXPECT_DOUBLE_EQ(vm::flagItems()[1].highlight->alpha, 0);
  // Beyond 26 pixels of every flag nothing is picked.
  kit.tap(100 + 60 * 3 + 30, 300);
  EXPECT_EQ(vm::language().current_id(), "fr");
  EXPECT_EQ(hooks, 1);
  vm::closeList();
  EXPECT_FALSE(vm::listOpen());
  EXPECT_TRUE(row->isRemoved());
  vm::language().setLanguage("en");

  // The options windows' row: centred along the bottom edge.
  auto bottom = vm::showFlagRow(kit.stage());
  // Eleven flags have ten gaps of 60, so the row is 600 long and starts 300 left of the middle of
  // a 1280 wide stage, at 340.
  EXPECT_DOUBLE_EQ(bottom->x, 640 - 10 * 30);
  EXPECT_DOUBLE_EQ(bottom->y, 720 - 48);
  EXPECT_DOUBLE_EQ(vm::flagItems()[10].mc->x, 600);
  vm::closeList();
}

TEST_F(Widgets, CompositeFilterTakesOnlyItsOwnParameters) {
  vm::registerTavikMulti();
  auto img = vm::platform::newImage(kit.stage(), "image/button/ok.png");
  // Each record names an effect, one of its parameters and a value. The first two are joined with
  // a dot, as in hue.angle, to form the key on the composite.
  auto list = vm::Table::list({vm::Value(vm::Table::record({{"prm1", "hue"}, {"prm2", "angle"}, {"val", 180}})),
                               vm::Value(vm::Table::record({{"prm1", "saturate"}, {"prm2", "intensity"}, {"val", 1}})),
                               vm::Value(vm::Table::record({{"prm1", "glow"}, {"prm2", "size"}, {"val", 3}})),
                               vm::Value(vm::Table::record({{"prm1", "brightness"}, {"prm2", "intensity"}, {"val", 0}}))});
  vm::applyMultiList(img, list);
  ASSERT_TRUE(img->fillEffect());
  EXPECT_EQ(img->fillEffect()->kind, "tavikMulti");
  EXPECT_DOUBLE_EQ(img->fillEffect()->get("hue.angle"), 180);
  EXPECT_DOUBLE_EQ(img->fillEffect()->get("saturate.intensity"), 1);
  // The fallback of -7 comes back, so glow was left out altogether and not stored as 3 or 0.
  EXPECT_DOUBLE_EQ(img->fillEffect()->get("glow.size", -7), -7);

  // A filter set tints the named parts only; unknown keys are ignored.
  auto base = vm::platform::newImage(kit.stage(), "image/button/ok.png");
  auto hair = vm::platform::newImage(kit.stage(), "image/button/ok.png");
  vm::SpriteParts parts = {{"base", base}, {"hair", hair}};
  // cards has no matching part and base has no entry in the set; neither keeps hair from being
  // tinted.
  auto set = vm::Table::record({{"hair", vm::Value(list)}, {"cards", vm::Value(list)}});
  vm::applyFilterSet(parts, set);
  EXPECT_FALSE(base->fillEffect());
  ASSERT_TRUE(hair->fillEffect());
  vm::removeFilterSet(parts);
  EXPECT_FALSE(hair->fillEffect());
  vm::applyFilterSet(parts, vm::Table::make());
  EXPECT_FALSE(hair->fillEffect());
  EXPECT_FALSE(base->fillEffect());
}

TEST_F(Widgets, FlameIsMadeOnceAndTakesItsParameters) {
  auto card = vm::platform::newGroup(kit.stage());
  vm::platform::newRect(card, 0, 0, 100, 140);
  vm::FlameParams p;
  p.r = 0.8;
  p.g = 0.7;
  p.b = 0.1;
  p.x = 0;
  p.y = "-5";  // numeric texts count
  auto em = vm::add_emitter(card, p);
  ASSERT_TRUE(em);
  EXPECT_EQ(card->children().back(), em);
  EXPECT_DOUBLE_EQ(em->y, -5);
  EXPECT_DOUBLE_EQ(em->def.lifespan, 0.55);
  EXPECT_DOUBLE_EQ(em->def.startSize, 50);
  EXPECT_DOUBLE_EQ(em->def.gravityY, -150);
  // Without an angle the particles fly in all directions. The second call below gives 270, and the
  // variance drops to 0.
  EXPECT_DOUBLE_EQ(em->def.angleVariance, 360);
  EXPECT_DOUBLE_EQ(em->def.speedVariance, 6);
  // These colours start from 0.1 and add a share of the parameter: 0.82 for the start red, 0.52
  // for the finish green and 0.13 for the variance of blue.
  EXPECT_NEAR(em->def.startColor.r, 0.1 + 0.9 * 0.8, 1e-6);
  EXPECT_NEAR(em->def.finishColor.g, 0.1 + 0.6 * 0.7, 1e-6);
  EXPECT_NEAR(em->def.finishColorVariance.b, 0.1 + 0.3 * 0.1, 1e-6);
  EXPECT_EQ(em->def.maxParticles, 40);  // the rest comes from the definition
  kit.frames(20);
  EXPECT_GT(em->particleCount(), 0u);

  vm::FlameParams q;
  q.angle = 270;
  q.speed = 50;
  q.x = 3;  // only one of x and y: the flame stays at the origin
  // A card has one flame: the second call finds the existing emitter and sets it anew, and the
  // count below shows that it is not inserted twice.
  auto again = vm::add_emitter(card, q);
  EXPECT_EQ(again, em);
  EXPECT_DOUBLE_EQ(em->x, 0);
  EXPECT_DOUBLE_EQ(em->def.angle, 270);
  EXPECT_DOUBLE_EQ(em->def.angleVariance, 0);
  EXPECT_DOUBLE_EQ(em->def.speedVariance, 10);
  EXPECT_EQ(std::count_if(card->children().begin(), card->children().end(),
                          [&](const auto& c) { return c == em; }),
            1);
}

TEST_F(Widgets, TextFieldRulesAndSubmission) {
  vm::NativeText rules;
  rules.maxsymbols = 12;
  rules.nospaces = true;
  // The cut comes before the blanks are dropped, so 12 bytes are kept and 11 remain. The other way
  // round both exclamation marks would stay, as the text without its blank has exactly 12 bytes.
  EXPECT_EQ(rules.clean("hello world!!"), "helloworld!");  // 13 bytes: first 12, no blank
  rules.maxsymbols = 4;
  rules.nospaces = false;
  // The limit counts bytes: two letters and the two bytes of the accented one make 4. The literal
  // is written in two parts because the hex escape would otherwise take in the letters after it.
  EXPECT_EQ(rules.clean("ab\xc3\xa9" "cd"), "ab\xc3\xa9");  // a cut never splits a character
  // Five bytes: a cut at 4 would fall inside the second accented letter, so the whole letter goes
  // and 3 remain.
  EXPECT_EQ(rules.clean("a\xc3\xa9\xc3\xa9"), "a\xc3\xa9");
  rules.maxsymbols.reset();
  rules.baned = {".", "/", "\\"};
  EXPECT_EQ(rules.clean("my/name.is\\me"), "mynameisme");

  auto window = vm::platform::newGroup(kit.stage());
  window->x = 300;
  window->y = 200;
  std::vector<std::string> got;
  auto stays = vm::newNativeText(window, 0, 0, 300, 40, [&](const std::string& t) { got.push_back(t); }, true);
  stays->maxsymbols = 12;
  stays->nospaces = true;
  auto f = stays->get();
  ASSERT_TRUE(f);
  kit.tap(300, 200);
  EXPECT_TRUE(f->hasFocus());
  kit.type("hello world!!");
  EXPECT_EQ(f->text(), "helloworld!");
  kit.key("enter");
  EXPECT_EQ(got, (std::vector<std::string>{"helloworld!"}));
  EXPECT_FALSE(f->isRemoved());  // stay: the field remains

  auto goes = vm::newNativeText(window, 0, 100, 300, 40, [&](const std::string& t) { got.push_back(t); }, false);
  auto g = goes->get();
  kit.tap(300, 300);
  kit.type("Forge");
  kit.key("enter");
  // The first field reported again when it lost the focus; the second
  // once, on submit (its own focus loss came after its removal).
  EXPECT_EQ(got, (std::vector<std::string>{"helloworld!", "helloworld!", "Forge"}));
  EXPECT_TRUE(g->isRemoved());
  window->removeSelf();       // the window takes its fields with it
  EXPECT_TRUE(f->isRemoved());
}

TEST_F(Widgets, TransitionsBlinkPulseAndTurn) {
  auto img = vm::platform::newImage(kit.stage(), "image/button/ok.png");
  img->setFillEffect("grayscale");
  vm::transitionBlink(img);  // replaces any other effect, then removes its own
  ASSERT_TRUE(img->fillEffect());
  EXPECT_EQ(img->fillEffect()->kind, "brightness");
  // In the middle of the blink. By 140 ms it is over and has taken its own effect off, and the
  // grayscale does not come back.
  kit.advance(60);
  EXPECT_GT(img->fillEffect()->get("intensity"), 0);
  kit.advance(80);
  EXPECT_FALSE(img->fillEffect());

  vm::registerTavikMulti();
  vm::transitionBlinkEx(img);  // the composite stays, its brightness back at 0
  kit.advance(150);
  ASSERT_TRUE(img->fillEffect());
  EXPECT_EQ(img->fillEffect()->kind, "tavikMulti");
  // A missing parameter would give the fallback of -1, so 0 is a stored value.
  EXPECT_DOUBLE_EQ(img->fillEffect()->get("brightness.intensity", -1), 0);

  auto dot = vm::platform::newRect(kit.stage(), 100, 100, 20, 20);
  dot->setScale(2);
  vm::transitionBeat(dot, 200, true);
  // The starting scale is remembered on the object, and the pulse returns to it, so repeats do not
  // add up.
  EXPECT_DOUBLE_EQ(*vm::marksOf(*dot).scaleB, 2);
  // Still within the delay of 200 ms. The peak of 2.1 is reached by 700 ms, and by 1160 the scale
  // is back at 2.
  kit.advance(190);
  EXPECT_DOUBLE_EQ(dot->xScale, 2);
  kit.advance(510);
  EXPECT_NEAR(dot->xScale, 2.1, 1e-9);
  kit.advance(460);
  EXPECT_NEAR(dot->xScale, 2, 1e-9);
  kit.advance(700);  // the repeat pulses again
  EXPECT_GT(dot->xScale, 2.0001);
  dot->removeSelf();
  kit.advance(2500);  // and stops once the object is gone
  // This counts every running tween, so a repeat that outlived its object would show here.
  EXPECT_EQ(vm::platform::tween::count(), 0u);

  auto star = vm::platform::newRect(kit.stage(), 300, 100, 20, 20);
  vm::anirotation(star, 50);
  // 50 degrees a second for 2.01 seconds is 100.5, which the tolerance of 2 covers.
  kit.advance(2010);
  EXPECT_NEAR(star->rotation, 100, 2);
  EXPECT_DOUBLE_EQ(*vm::marksOf(*star).rot_speed, 50);
}

TEST_F(Widgets, WheelScrollsAGroupUntilItLeaves) {
  auto list = vm::platform::newGroup(kit.stage());
  vm::platform::newRect(list, 100, 100, 50, 50);
  vm::setScrollable(list);
  // Taken with the list's own listener included. One more wheel event follows the removal before
  // the second count, so the listener may go at once or at that event, but must be gone by then.
  std::size_t listeners = vm::platform::events::count();
  kit.wheel(100, 100, 0);
  EXPECT_DOUBLE_EQ(list->y, 0);
  kit.wheel(100, 100, 4);
  EXPECT_NE(list->y, 0);
  EXPECT_NEAR(std::abs(list->y), 4, 1e-5);  // amount x scale / 2
  list->removeSelf();
  kit.wheel(100, 100, 4);
  EXPECT_EQ(vm::platform::events::count(), listeners - 1);
}

TEST_F(Widgets, DebugPanelRefreshesOncePerSecond) {
  auto panel = vm::newProfilingPanel();
  EXPECT_DOUBLE_EQ(panel->x, vm::contentW - 140);
  EXPECT_DOUBLE_EQ(panel->y, 75);
  EXPECT_EQ(panel->lines[0]->text(), "");
  EXPECT_EQ(panel->lines[4]->text(), "---");
  kit.advance(1000);
  // The refresh waits until more than a second has passed: no change at exactly 1000 ms, new text
  // by 1040.
  EXPECT_EQ(panel->lines[4]->text(), "---");
  kit.advance(40);
  // rfind with position 0 is a test for the start of the text, and substr below skips the five
  // characters of that prefix.
  EXPECT_EQ(panel->lines[0]->text().rfind("fps: ", 0), 0u);
  int fps = std::stoi(panel->lines[0]->text().substr(5));
  EXPECT_GE(fps, 59);
  EXPECT_LE(fps, 63);
  EXPECT_EQ(panel->lines[1]->text().rfind("core: ", 0), 0u);
  EXPECT_EQ(panel->lines[3]->text().rfind("G: ", 0), 0u);
  EXPECT_NE(panel->lines[4]->text().find("/"), std::string::npos);
  EXPECT_GT(vm::residentMegabytes(), 0);
}

}  // namespace
