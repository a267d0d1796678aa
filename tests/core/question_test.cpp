// The question window driven by taps through the pointer input layer, and
// the resize handling of the current scene.
#include "core/question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/director.h"
#include "framework/hooks.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikText.h"
#include "scene_kit.h"
#include "src/injectScrGUI.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;

namespace {

// Windows open on facemc, a group inside the scene, while the scene's own buttons come from
// inject. That gives the tests both sides of the input: the window and what lies behind it.
class Question : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    // A scale other than 1 makes a forgotten factor visible: a height of 90 has to come out as
    // 180.
    scaleGraphics = 2;
    scene = std::make_shared<LocalGroup>();
    kit.stage()->insert(scene);
    inject(scene, scene->buttons);
    facemc = platform::newGroup(scene);
  }
  void TearDown() override { setDocumentsDir(""); }
  // Asks the button for its present place on the screen and sends a pointer tap there, so whatever
  // lies on top at that moment receives it. The button's action is not called directly.
  void tap(const BtnRef& b) {
    double x = 0, y = 0;
    b->obj->localToContent(0, 0, x, y);
    kit.tap(x, y);
  }
  // Takes the texts by value because show_wnd_question removes the title from the list it is
  // given.
  MsgMcRef ask(std::vector<std::string> txt, std::function<void()> ok = {}, std::function<void()> cancel = {}) {
    return show_wnd_question(facemc, txt, std::move(ok), std::move(cancel));
  }

  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("question");
  LocalGroupRef scene;
  platform::GroupRef facemc;
};

}  // namespace

TEST_F(Question, EachButtonActsOnceThenTheWindowFades) {
  // A control of the scene under the window's OK button.
  int behind = 0;
  // Placed at the origin for now; it moves under the OK button once the window has been laid out
  // and that position is known.
  auto under = platform::newRect(scene, 0, 0, 600, 600);
  auto btn = newBtn(under);
  btn->w = 600;
  btn->h = 600;
  btn->onAct([&] { ++behind; });
  scene->buttons->push_back(btn);

  int oks = 0, cancels = 0;
  auto w = ask({"Leave the run?", "Your progress is kept."}, [&] { ++oks; }, [&] { ++cancels; });
  double okX = 0, okY = 0;
  w->ok->obj->localToContent(0, 0, okX, okY);
  under->x = okX;
  under->y = okY;
  kit.key("escape");  // the window does not close by itself
  ASSERT_TRUE(w->ok && w->cancel);
  EXPECT_FALSE(w->option);
  EXPECT_TRUE(windowSlot(*facemc)._msg_bol);
  EXPECT_EQ(windowSlot(*facemc).open(), w);
  EXPECT_EQ(*w->ok->hint, get_txt("ok"));
  // With two buttons the width is split in quarters: OK at one quarter, Cancel at three.
  EXPECT_DOUBLE_EQ(w->ok->obj->x, w->w / 4);
  EXPECT_DOUBLE_EQ(w->cancel->obj->x, 3 * w->w / 4);
  EXPECT_DOUBLE_EQ(w->ok->obj->y, w->h - 40);
  // The window's origin is its top left corner, so centring takes off half of its own size.
  EXPECT_DOUBLE_EQ(w->x, contentW / 2 - w->w / 2);
  EXPECT_DOUBLE_EQ(w->y, contentH / 2 - w->h / 2);

  EXPECT_TRUE(windowSlot(*facemc)._msg_bol);
  EXPECT_TRUE(inputTrapped());
  // One tap has to do three things in the same moment: run the callback, free the slot and give
  // the input back. The picture alone stays behind for the fade, which is why the window is not
  // removed yet.
  tap(w->ok);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(behind, 0);  // the window took the tap
  EXPECT_FALSE(windowSlot(*facemc)._msg_bol);  // cleared at once
  EXPECT_FALSE(inputTrapped());                // and the scene has its input back
  EXPECT_FALSE(windowSlot(*facemc).open());
  EXPECT_FALSE(w->isRemoved());
  // During the fade the taps are the scene's: the window's buttons do
  // nothing any more.
  tap(w->cancel);
  tap(w->ok);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0);
  // Two taps, two hits: both button positions lie over the scene's control, and neither callback
  // ran again.
  EXPECT_EQ(behind, 2);
  EXPECT_LT(w->alpha, 1);
  kit.advance(300);
  kit.frame();
  EXPECT_TRUE(w->isRemoved());

  // A new window on the same layer works after the old one has faded, and its Cancel leaves the OK
  // count at 1.
  auto w2 = ask({"Again?"}, [&] { ++oks; }, [&] { ++cancels; });
  tap(w2->cancel);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 1);
}

TEST_F(Question, ATitleAloneAndNoCallbackGiveOneCentredOk) {
  // A named list is needed here, as the check is on what the call leaves in it.
  std::vector<std::string> txt = {"Saved"};
  auto w = show_wnd_question(facemc, txt);
  EXPECT_TRUE(txt.empty());  // the title was taken out of the caller's list
  // 90 * 2 = 180: without lines there is no text block to add to the height.
  EXPECT_DOUBLE_EQ(w->h, 90 * scaleGraphics);
  EXPECT_FALSE(w->textBlock);
  EXPECT_FALSE(w->cancel);
  EXPECT_DOUBLE_EQ(w->ok->obj->x, w->w / 2);
  EXPECT_DOUBLE_EQ(w->w, 250 * scaleGraphics);
  tap(w->ok);
  EXPECT_FALSE(windowSlot(*facemc)._msg_bol);
  kit.advance(400);
  EXPECT_TRUE(w->isRemoved());
}

TEST_F(Question, ASecondWindowReplacesTheFirstAtOnce) {
  // The first window's callbacks add 1 and the second's adds 10, so the sum tells who ran.
  // Replacing a window must not count as cancelling it, or the sum would be 1 before any tap.
  int ran = 0;
  auto first = ask({"First?", "a line"}, [&] { ++ran; }, [&] { ++ran; });
  auto second = ask({"Second?"}, [&] { ran += 10; });
  EXPECT_TRUE(first->isRemoved());  // at once, no fade
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(windowSlot(*facemc).open(), second);
  tap(second->ok);
  EXPECT_EQ(ran, 10);
  // A window closed by its own action does not clear a newer one's slot.
  MsgMcRef third;
  // The action opens a window on the layer whose own window is just closing. If the closing
  // cleared the slot after the action, the third window would be on screen without holding the
  // slot.
  auto opener = ask({"Open another?"}, [&] { third = ask({"Third"}); });
  tap(opener->ok);
  ASSERT_TRUE(third);
  EXPECT_TRUE(windowSlot(*facemc)._msg_bol);
  EXPECT_EQ(windowSlot(*facemc).open(), third);
}

TEST_F(Question, SetTextKeepsTheHeightAndAnOptionIsAThirdButton) {
  // The first string is the title and the other three become lines.
  auto w = ask({"Title", "one", "two", "three"}, [] {});
  double h = w->h;
  ASSERT_TRUE(w->textBlock);
  EXPECT_DOUBLE_EQ(h, 90 * scaleGraphics + std::static_pointer_cast<RichTextBlock>(w->textBlock)->h);
  // Lines count from 1 without the title, so 2 is the line "two".
  w->setText(2, "x");
  EXPECT_EQ(w->lines, (std::vector<std::string>{"one", "x", "three"}));
  EXPECT_DOUBLE_EQ(w->h, h);
  // Taken after setText, so the words checked belong to the block the window holds now. Each line
  // is a single word, which lets words and lines be compared one to one.
  auto block = std::static_pointer_cast<RichTextBlock>(w->textBlock);
  std::vector<std::string> words;
  for (auto& word : block->words) words.push_back(word->dtxt->text());
  EXPECT_EQ(words, (std::vector<std::string>{"one", "x", "three"}));

  int restarts = 0;
  w->addOption("restart", [&] { ++restarts; });
  ASSERT_TRUE(w->option);
  EXPECT_EQ(*w->option->hint, get_txt("restart"));
  EXPECT_DOUBLE_EQ(w->option->obj->x, w->w / 2);
  // An added option closes the window just as the built-in buttons do.
  tap(w->option);
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(windowSlot(*facemc)._msg_bol);
}

TEST_F(Question, TheOutlinedPicture) {
  auto g = add_glow(facemc, "image/button/ok.png", 3, Colour{0, 0, 0});
  ASSERT_EQ(g->numChildren(), 9);
  // Nine children fill a 3 by 3 grid, and index 4 is its middle (1 * 3 + 1). Only that one sits at
  // 0, 0 and carries no fill effect; the eight around it are the outline, at most 1 away in either
  // direction.
  for (int i = 0; i < 9; ++i) {
    auto& img = g->child(i);
    bool centre = img->x == 0 && img->y == 0;
    EXPECT_EQ(centre, i == 4);
    EXPECT_EQ(img->fillEffect() != nullptr, !centre);
    EXPECT_LE(std::abs(img->x), 1);
    EXPECT_LE(std::abs(img->y), 1);
  }
}

namespace {

class Resize : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    director().reset();
    forgetSceneChange();
    setupToasts();
    // Records the text and still passes it on, since one test needs both the plain texts and the
    // toast objects with their remaining time.
    setToastSink([this](std::string_view t) {
      toasts.emplace_back(t);
      toastList()->show_msg(t);
    });
    standIns.addAll();
    addResizeListener();
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture and has to go before the fixture does.
    setToastSink(nullptr);
    director().reset();
    forgetSceneChange();
    setDocumentsDir("");
  }
  // Runs enough frames for the change of scene to finish and the arrival work to run, so a test
  // can check both right afterwards.
  void enter(const std::function<void()>& entry) {
    entry();
    kit.frames(17 + 36);
  }
  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("resize");
  vmtest::StandIns standIns;
  std::vector<std::string> toasts;
};

}  // namespace

TEST_F(Resize, ScenesAreLaidOutAgainWithoutTheirArrivalWork) {
  int heals = 0;
  // The handler is registered at every build, the second one included. A count that stays at 1
  // therefore shows that the rebuild skips arrival work, not that no handler was there.
  standIns.onBuild["src/screenRest"] = [&](LocalGroup& g) { g.onArrival([&] { ++heals; }); };
  enter([] { show_rest(); });
  EXPECT_EQ(heals, 1);
  EXPECT_EQ(getLoginStat("rests"), 1);

  platform::setWindowSize(1000, 600);  // the resize event comes at once
  kit.frames(17);
  EXPECT_EQ(standIns.count("src/screenRest"), 2u);  // built again
  EXPECT_TRUE(standIns.built.back().prms.isNil());
  EXPECT_EQ(heals, 1);                  // no second healing
  EXPECT_EQ(getLoginStat("rests"), 1);  // no second rest
  EXPECT_EQ(contentW, 1000);
  EXPECT_EQ(contentH, 600);

  // A resize that reports the size known changes nothing.
  kit.frames(40);
  // Counts the builds of all screens, so a rebuild of a different one would be noticed too.
  std::size_t built = standIns.built.size();
  platform::setWindowSize(1000, 600);
  kit.frames(20);
  EXPECT_EQ(standIns.built.size(), built);
}

TEST_F(Resize, TheBattleLaysItselfOutAndOtherScenesStay) {
  int laidOut = 0;
  // Having a resize function of its own is what spares the battle a rebuild: the function runs
  // once and the screen is still built once.
  standIns.onBuild["src/screenBattle"] = [&](LocalGroup& g) { g.resize = [&] { ++laidOut; }; };
  enter([] { show_battle(Table::record({{"ptype", "battle"}})); });
  platform::setWindowSize(1100, 700);
  kit.frames(20);
  EXPECT_EQ(laidOut, 1);
  EXPECT_EQ(standIns.count("src/screenBattle"), 1u);

  enter([] { show_shop(); });
  // Drops what the earlier steps reported, so the list below holds this resize alone.
  toasts.clear();
  platform::setWindowSize(900, 500);
  kit.frames(20);
  EXPECT_EQ(standIns.built.back().module, "src/screenShop");
  EXPECT_EQ(standIns.count("src/screenShop"), 1u);
  EXPECT_EQ(toasts, (std::vector<std::string>{"resized:900x500",
                                              "this screen dosent supporting resize - main menu or map does"}));
  // The next resize makes the toasts about the old size fade; the new pair
  // stays.
  platform::setWindowSize(800, 500);
  // Read without running a frame: the resize event has already arrived. A negative ttl marks a
  // toast on its way out, so the two old texts land in one list and the two new ones in the other.
  std::vector<std::string> fading, shown;
  for (auto& t : toastList()->toasts()) (t->ttl < 0 ? fading : shown).push_back(t->txt);
  EXPECT_EQ(fading, (std::vector<std::string>{"resized:900x500",
                                              "this screen dosent supporting resize - main menu or map does"}));
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.front(), "resized:800x500");
}
