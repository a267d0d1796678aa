// The framework kit's test scene (not a screen of the game): opened through
// the scene switcher, it shows buttons, a hint, toasts, rich text and the
// widgets drawn with the generated pieces, then the loading curtain, and is
// driven by injected pointer and key input. It saves two screenshots
// (kit_scene.png, kit_curtain.png) beside the test program.
#include <gtest/gtest.h>

#include "art/tavikShaderMulti.h"
#include "framework/director.h"
#include "framework/hooks.h"
#include "framework/tavikButton.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLangPicker.h"
#include "framework/tavikLoading.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikText.h"
#include "framework/tavikWidgets.h"
#include "src/injectScrGUI.h"
#include "support/testkit.h"

namespace {

namespace p = vm::platform;

// The button, checkbox, drop and key callbacks keep a reference to this struct and write into it,
// so it must outlive the scene group. The test holds it on its own stack and resets the director
// before it goes out of scope.
struct KitScene {
  vm::LocalGroupRef g;
  vm::BtnRef start, options, quit, card;
  vm::ProgressBarRef progress;
  std::vector<std::string> acts;
  int escapes = 0, spaces = 0, drops = 0;
  bool music = true, sounds = false;
};

// A bar button with a label, the kind most screens build.
vm::BtnRef barButton(KitScene& s, const std::string& label, double x, double y, const std::string& hint) {
  // The group carries the position; bar and text sit at its origin, so a test can tap the x and y
  // given here to hit the button.
  auto g = p::newGroup(s.g);
  g->x = x;
  g->y = y;
  auto bar = vm::add_bar("black_bar", 200);
  g->insert(bar);
  auto t = p::newText(g, label, 0, 0, vm::mainFont(), 14 * vm::scaleGraphics, 0, p::TextAlign::Center);
  t->setFillColor(0.95f, 0.9f, 0.8f);
  auto b = vm::newBtn(g);
  // The hit area repeats the bar's width of 200. The three bar buttons are placed 60 apart, so
  // areas 40 high do not overlap.
  b->w = 200;
  b->h = 40;
  b->hint = hint;
  b->dtxt = t;
  vm::addOverOutBrightness(b, bar);
  // The label is captured by value because the parameter is a reference that may be gone by the
  // time of the tap.
  b->onAct([&s, label] { s.acts.push_back(label); });
  s.g->buttons->push_back(b);
  return b;
}

// Runs when the director opens the screen, and fills s as a side effect: until then s.g and the
// button handles are null. The group it returns is the one kept in s.g.
vm::LocalGroupRef buildKitScene(KitScene& s) {
  double sc = vm::scaleGraphics;
  s.g = std::make_shared<vm::LocalGroup>();
  s.g->name = "kit";
  auto bg = p::newRect(s.g, 640, 360, 1280, 720);
  bg->setFillColor(0.16f, 0.13f, 0.2f);

  auto title = vm::newOutlinedText(s.g, "Vellmoor framework kit", 220, 40, vm::mainFont(), 14 * sc,
                                   {1, 0.85f, 0.5f}, {0, 0, 0}, 1);
  (void)title;

  vm::add_chains_pair(s.g, "gui/chain4", 640, 0, 700, 112);
  // At 440 high and centred on y 330, the frame has its top edge at y 110. The pixel check in the
  // test depends on these numbers.
  auto frame = vm::add_bg_title("bg_3", 760, 440, "Widgets", 4);
  s.g->insert(frame);
  frame->x = 640;
  frame->y = 330;

  auto panel = vm::add_bg("bg_in", 320, 220, true);
  s.g->insert(panel);
  panel->x = 460;
  panel->y = 250;
  auto rich = vm::tavikText().newText(
      "Deal %y%6 damage%y% to an enemy.%eGain %g%4 block.%g% %r%Exhaust.%r% %b%Draw%b% a card.", 290, 7 * sc,
      false, true);
  s.g->insert(rich);
  // The text is 290 wide, so half of that, 145, centres it on the panel's x of 460.
  rich->x = 460 - 145;
  rich->y = 250 - 90;

  s.start = barButton(s, "Start", 860, 190, "Begin a new run");
  s.options = barButton(s, "Options", 860, 250, "Sound, music and the GUI scale");
  s.quit = barButton(s, "Quit", 860, 310, "Leave the game");
  vm::add_notification(s.g, 950, 232, "1");

  // The row keeps no state of its own here: one lambda reads the flag, the other flips it.
  vm::addCheckboxOption(s.g, "Music", std::string("Music on or off"), 220, 860, 380, "image/gui/btnPlus",
                        "image/gui/btnMinus", s.g->buttons, [&s] { return s.music; }, [&s] { s.music = !s.music; });
  vm::addCheckboxOption(s.g, "Sounds", std::string("Sounds on or off"), 220, 860, 425, "image/gui/btnPlus",
                        "image/gui/btnMinus", s.g->buttons, [&s] { return s.sounds; },
                        [&s] { s.sounds = !s.sounds; });

  // The index spaces the buttons 80 apart, at x 380, 460 and 540. The test taps the middle one,
  // cancel.
  int i = 0;
  for (const char* img : {"image/button/ok.png", "image/button/cancel.png", "image/button/restart.png"}) {
    auto b = vm::TavikButton::make(s.g, s.g->buttons);
    b->addBG(img);
    b->group->setScale(sc / 2);
    b->group->x = 380 + 80 * i++;
    b->group->y = 430;
    b->adjust();
    b->addHint(img);
    std::string name = img;
    b->addCallback([&s, name](vm::Btn&) { s.acts.push_back(name); });
  }

  // A card to drag along the bottom of the frame.
  auto card = p::newGroup(s.g);
  card->x = 380;
  card->y = 510;
  auto face = p::newRoundedRect(card, 0, 0, 60, 40, 6);
  face->setFillColor(0.55f, 0.2f, 0.25f);
  vm::registerTavikMulti();
  vm::applyMultiList(face, vm::Table::list({vm::Value(
                                vm::Table::record({{"prm1", "hue"}, {"prm2", "angle"}, {"val", 200}}))}));
  vm::FlameParams flame;
  flame.r = 0.8;
  flame.g = 0.7;
  flame.b = 0.1;
  flame.x = 0;
  flame.y = -5;
  auto em = vm::add_emitter(card, flame);
  // The emitter handle may be null, and the scene is then built without the flame.
  if (em) em->def.sourceVarianceX = 25;  // a narrow card-sized flame for the picture
  s.card = vm::newBtn(card);
  s.card->w = 60;
  s.card->h = 40;
  s.card->dragable = true;
  // Movement is held to the row: the test drops the card 30 lower and still expects y 510.
  s.card->lockedY = true;
  s.card->hint = "Drag me";
  s.card->onDrop = [&s] { ++s.drops; };
  s.g->buttons->push_back(s.card);

  s.progress = vm::add_progress_bar(s.g, "gui/rm_bar2", 300, std::nullopt, 0.1f, 0.2f, 0.9f);
  s.progress->x = 640;
  s.progress->y = 580;
  s.progress->refresh(0.65);

  auto flags = vm::showList(0, 0, 30 * sc, 0, sc);
  s.g->insert(flags);
  // Neighbouring flags are 30 * sc apart, so half the row's span is (n - 1) * 15 * sc. With three
  // flags at scale 2 the span is 120 and the row starts at 580.
  flags->x = 640 - (vm::language().getList().size() - 1) * 15 * sc;
  flags->y = 720 - 24 * sc - 20;

  s.g->actEscape = [&s] { ++s.escapes; };
  s.g->actSpace = [&s] { ++s.spaces; };
  // The list is handed over last, when all the buttons above have joined it.
  vm::inject(s.g, s.g->buttons);
  return s.g;
}

TEST(KitScene, ButtonsHintsToastsWidgetsAndTheCurtain) {
  vmtest::Kit kit;
  // These globals come before the scene is opened, because buildKitScene reads the scale and lays
  // everything out for 1280 by 720.
  vm::scaleGraphics = 2;
  vm::contentW = 1280;
  vm::contentH = 720;
  vm::resetLanguage();
  vm::setupLanguages("en");
  vm::setupHints();
  vm::setupToasts();
  vm::setupLoading(vm::mainGroup());
  vm::director().reset();
  KitScene s;
  vm::director().registerScreen("tests/kitScene", [&s](const vm::Value&) { return buildKitScene(s); });
  vm::director().changeScene("tests/kitScene");
  ASSERT_EQ(vm::director().getCurrHandler(), s.g);

  // Hover: the hint of the hovered button, brightened body.
  kit.hover(860, 250);
  ASSERT_TRUE(vm::hintGroup().tfHint);
  EXPECT_EQ(vm::hintGroup().tfHint->text(), "Sound, music and the GUI scale");
  EXPECT_TRUE(s.options->selected);

  // Taps and the checkbox row.
  kit.tap(860, 190);
  // The tap lands 80 right of the row's centre, still inside its width of 220. The row adds
  // nothing to acts, which therefore still holds Start alone.
  kit.tap(860 + 80, 380);
  EXPECT_EQ(s.acts, (std::vector<std::string>{"Start"}));
  EXPECT_FALSE(s.music);
  kit.tap(460, 430);
  EXPECT_EQ(s.acts.back(), "image/button/cancel.png");

  // Drag the card sideways; it keeps its row.
  kit.drag(380, 510, 560, 540, 6);
  EXPECT_DOUBLE_EQ(s.card->obj->x, 560);
  EXPECT_DOUBLE_EQ(s.card->obj->y, 510);
  EXPECT_EQ(s.drops, 1);

  kit.key("escape");
  kit.key("space");
  EXPECT_EQ(s.escapes, 1);
  EXPECT_EQ(s.spaces, 1);

  vm::show_msg("Run saved");
  vm::show_msg("A relic was added: Iron Kettle");
  vm::show_msg("Not enough gold");
  kit.hover(860, 310);
  // Few frames pass, so that all three toasts are still up for the picture.
  kit.frames(5);
  ASSERT_EQ(vm::toastList()->toasts().size(), 3u);
  EXPECT_TRUE(kit.screenshot("kit_scene.png"));
  // The frame's border is drawn (a gold pixel on its top edge).
  auto edge = kit.pixel(420, 330 - 220 + 4);
  // The plain background has about 41 red and 51 blue, so it would fail both checks.
  EXPECT_GT(edge.r, 120);
  EXPECT_GT(edge.r, edge.b);

  vm::show_loading(1000, 100);
  // The clock moves by the sum of the two arguments above; by then the curtain must show its error
  // notice.
  kit.advance(1100);
  ASSERT_TRUE(vm::loading_wnd());
  EXPECT_TRUE(vm::loading_wnd()->errorNotice);
  kit.frames(2);
  EXPECT_TRUE(kit.screenshot("kit_curtain.png"));
  kit.tap(640, 360);
  // The curtain is checked after this wait, not straight after the tap that dismisses it.
  kit.advance(400);
  EXPECT_FALSE(vm::loading_wnd());

  // This state is global and would reach the next test. The director's reset also comes before s
  // is destroyed, as the screen's builder refers to it.
  vm::closeList();
  vm::setToastSink(nullptr);
  vm::director().reset();
}

}  // namespace
