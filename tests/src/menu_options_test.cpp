// The menu's options, its changelog and credits and the cloud-save window,
// opened through the scene switcher and played by injected taps, keys and
// wheel turns; the cloud calls go to our loopback save server.
#include "src/menuOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cloud.h"
#include "core/question.h"
#include "framework/tavikLangPicker.h"
#include "framework/buildflags.h"
#include "framework/tavikHelper.h"
#include "framework/tavikSounds.h"
#include "framework/value_json.h"
#include "platform/system.h"
#include "platform/textfield.h"
#include "savesrv/save_server.h"
#include "screen_fixture.h"
#include "src/cloudWindow.h"

using namespace vm;

namespace {

// One server serves the whole test program: the statics start it at the first call, and later
// calls return the same one. Its log and store therefore carry over from test to test.
vmtools::SaveServer& server() {
  static vmtools::SaveServer s(vmtools::SaveServerOptions::forTests());
  static int port = s.start();
  EXPECT_GT(port, 0);
  return s;
}

// Common ground for the menu tests: opens the menu, reads back the files written to the documents
// folder, and finds the controls to tap. Panel and menu pointers belong to the menu that is
// showing, so a test fetches them again after a step that rebuilds it.
class Options : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Both are global. Half volume gives the tests a known start: one step up must read 60%.
    adminState() = AdminState();
    setMasterVolume(0.5);
  }
  void TearDown() override {
    // Some tests change the build flags. derive() has to follow the reset, so that the flags
    // computed from them return to their defaults too.
    build() = BuildFlags();
    build().derive();
    settings()->remove("cloudServer");
    ScreenFixture::TearDown();
  }
  // Returns null when the menu does not appear. A fatal assertion cannot be used in a function
  // that returns a value, so the callers assert on the result.
  MenuScreen* open(bool column = true) {
    show_menu(column);
    auto s = waitFor("menu");
    EXPECT_TRUE(s);
    return s ? menuScreenOf(*s) : nullptr;
  }
  // A missing file reads as an empty string, the same as an empty one.
  std::string fileText(const std::string& name) const {
    std::ifstream in(docs + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Null when the text does not parse, so a caller can tell that the file holds no usable table.
  TableRef fileTable(const std::string& name) const {
    auto v = parseJson(fileText(name));
    return v ? v->asTable() : nullptr;
  }
  // A failed assertion in here ends this helper but not the calling test. The copy overwrites,
  // because copy_file would otherwise throw on a picture left by an earlier run.
  void shot(const std::string& name) {
    kit.frames(2);
    std::string path = docs + "/" + name;
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Goes through focus and blur as a player would, because the window stores a value when the
  // editing ends. Calling setText alone would skip that step.
  void typeInto(const NativeTextRef& f, const std::string& text) {
    auto field = f->get();
    ASSERT_TRUE(field);
    field->focus();
    field->setText("");
    kit.type(text);
    field->blur();
    kit.frame();
  }
  // Index into the menu's icon column: 2 is the cloud window, 3 the credits, 4 the changelog and 5
  // the community link. A column too short for k throws through at().
  BtnRef icon(MenuScreen* m, int k) { return m->column.at(static_cast<std::size_t>(k)); }
  // The tick picture of a checkbox row (null when its picture is missing).
  static platform::ImageRef tickOf(const BtnRef& b) {
    // Looks at the direct children and takes the first Switcher found. A null row, or one whose
    // object is not a group, gives null as well.
    auto g = b ? std::dynamic_pointer_cast<platform::Group>(b->obj) : nullptr;
    if (!g) return nullptr;
    for (const auto& c : g->children())
      if (auto sw = std::dynamic_pointer_cast<Switcher>(c)) return sw->image;
    return nullptr;
  }
};

// Follows each change through memory, the drawn control and the file, then clears the records and
// loads them again.
TEST_F(Options, EachOptionChangesItsSettingAndSurvivesARestart) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  OptionsPanel* p = optionsPanelOf(*m);
  ASSERT_TRUE(p && p->volumePlus && p->relicNames);
  EXPECT_TRUE(m->extra_options_mc->isVisible);
  EXPECT_EQ(p->volumeText->text(), "50%");

  tap(p->volumePlus);
  EXPECT_DOUBLE_EQ(getMasterVolume(), 0.6);
  EXPECT_EQ(p->volumeText->text(), "60%");
  // The full bar has an xScale of 3 * scaleGraphics, so at scale 2 and 60% the fill is 3.6.
  EXPECT_NEAR(p->volumeFill->xScale, 3 * scaleGraphics * 0.6, 1e-9);
  // The volume is kept in the GUI scale's file, not in settings.json.
  TableRef scales = fileTable(tavikScale().fileName());
  ASSERT_TRUE(scales);
  EXPECT_DOUBLE_EQ(scales->num("volume"), 0.6);

  tap(p->offsetPlus);
  EXPECT_EQ(settings()->num(VM_KEY("saveBorderBot")), 10);
  // The offset counts upwards while y grows downwards, so a stored 10 puts the hint bar at -10.
  EXPECT_DOUBLE_EQ(hintGroup().group->y, -10);
  EXPECT_EQ(p->offsetText->text(), "10");

  // Pointers to members let one loop tap and check the four switches on whichever panel is given.
  struct Switch {
    BtnRef OptionsPanel::*btn;
    const char* key;
  } switches[] = {{&OptionsPanel::relicNames, "relicNames"},
                  {&OptionsPanel::fitAllCards, "fitAllCards"},
                  {&OptionsPanel::manaTop, "manaTop"},
                  {&OptionsPanel::dragAndDrop, "dragAndDrop"}};
  std::map<std::string, bool> before;
  for (const auto& sw : switches) before[sw.key] = settings()->flag(Key(sw.key));
  // All four are tapped before any is checked, so a switch that also flipped another's setting
  // would show up.
  for (const auto& sw : switches) tap((*p).*(sw.btn));
  for (const auto& sw : switches) {
    EXPECT_EQ(settings()->flag(Key(sw.key)), !before[sw.key]) << sw.key;
    EXPECT_TRUE(tickOf((*p).*(sw.btn))) << sw.key << ": no tick drawn";
  }

  // A GUI-size step builds the menu anew with the column open.
  double scale = scaleGraphics;
  tap(p->sizeMinus);
  // The step replaced the menu, so m and p must not be used from here on. The scale went from 2 to
  // 1.9, hence the 190% below.
  auto again = waitFor("menu");
  ASSERT_TRUE(again);
  MenuScreen* m2 = menuScreenOf(*again);
  EXPECT_NEAR(scaleGraphics, scale - 0.1, 1e-9);
  EXPECT_TRUE(m2->optionsmc);
  ASSERT_TRUE(optionsPanelOf(*m2));
  EXPECT_EQ(optionsPanelOf(*m2)->sizeText->text(), "190%");

  // A restart reads it all back.
  setRecordDefaults();
  // The defaults have just overwritten the records in memory, so the values checked next can come
  // from the files alone.
  loadGame();
  EXPECT_EQ(settings()->num(VM_KEY("saveBorderBot")), 10);
  for (const auto& sw : switches) EXPECT_EQ(settings()->flag(Key(sw.key)), !before[sw.key]) << sw.key;
  scales = fileTable(tavikScale().fileName());
  EXPECT_NEAR(scales->num(tavikScale().modeKey()), scale - 0.1, 1e-9);
}

// Puts each value at or beyond a bound, presses the button that would pass it, and expects the
// bound.
TEST_F(Options, StepsStayInTheirBounds) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  OptionsPanel* p = optionsPanelOf(*m);
  ASSERT_TRUE(p);
  auto [lo, hi] = hintOffsetBounds();
  EXPECT_LT(lo, 0);
  EXPECT_GT(hi, 0);
  EXPECT_LE(hi, contentH);
  // Each row gives the start value, the button, the reading and the result. From 0.95 a step of
  // 0.1 would reach 1.05 and must stop at 1. In the last row the step comes off before the clamp:
  // 1e9 less a step is still far too high and becomes hi, whereas clamping first would leave hi
  // less a step.
  struct Case {
    const char* what;
    std::function<void()> set;
    BtnRef OptionsPanel::*btn;
    std::function<double()> value;
    double expected;
  } cases[] = {
      {"volume 0 minus", [] { setMasterVolume(0); }, &OptionsPanel::volumeMinus, [] { return getMasterVolume(); }, 0},
      {"volume 1 plus", [] { setMasterVolume(1); }, &OptionsPanel::volumePlus, [] { return getMasterVolume(); }, 1},
      {"volume 0.95 plus", [] { setMasterVolume(0.95); }, &OptionsPanel::volumePlus,
       [] { return getMasterVolume(); }, 1},
      {"offset at the top", [hi = hi] { settings()->set(VM_KEY("saveBorderBot"), hi); }, &OptionsPanel::offsetPlus,
       [] { return settings()->num(VM_KEY("saveBorderBot")); }, hi},
      {"offset at the bottom", [lo = lo] { settings()->set(VM_KEY("saveBorderBot"), lo); },
       &OptionsPanel::offsetMinus, [] { return settings()->num(VM_KEY("saveBorderBot")); }, lo},
      {"offset stored far off", [] { settings()->set(VM_KEY("saveBorderBot"), 1e9); }, &OptionsPanel::offsetMinus,
       [hi = hi] { return settings()->num(VM_KEY("saveBorderBot")) - hi; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(docs + "/" + tavikScale().fileName());
    c.set();
    // The same panel serves all the rows, although the values change behind its back: a button
    // works from the current setting, not from what the panel last showed.
    tap((*p).*(c.btn));
    EXPECT_NEAR(c.value(), c.expected, 1e-9);
  }
  // Each step still wrote its file.
  EXPECT_TRUE(std::filesystem::exists(docs + "/settings.json"));
  // The GUI scale stops at its highest bound and the controls stay on the screen.
  scaleGraphics = maxGuiScale(contentW, contentH);
  // The scale was assigned directly, so the menu is opened again to be laid out at that size.
  m = open();
  p = optionsPanelOf(*m);
  tap(p->sizePlus);
  waitFor("menu");
  EXPECT_DOUBLE_EQ(scaleGraphics, maxGuiScale(contentW, contentH));
  // Fetched from the current scene, since the tap may have rebuilt the menu even though the scale
  // could not grow.
  p = optionsPanelOf(*menuScreenOf(*scene()));
  double x = 0, y = 0;
  // Turns the button's own origin into screen coordinates, which must lie strictly inside the
  // content area at the largest scale.
  p->sizeMinus->obj->localToContent(0, 0, x, y);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
  EXPECT_LT(x, contentW);
  EXPECT_LT(y, contentH);
}

// The mobile GUI-scale buttons are one pair: the same make and size, side
// by side at one height.
TEST_F(Options, TheMobileScaleButtonsAreAPair) {
  // The platform is chosen before the menu opens, as the panel decides while it is built which
  // scale buttons it has.
  build().optionsBuild = "android";
  build().derive();
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  OptionsPanel* p = optionsPanelOf(*m);
  ASSERT_TRUE(p && p->scaleMinus && p->scalePlus);
  platform::Bounds minus = p->scaleMinus->obj->contentBounds(), plus = p->scalePlus->obj->contentBounds();
  EXPECT_GT(minus.width(), 0);
  EXPECT_DOUBLE_EQ(minus.width(), plus.width());
  EXPECT_DOUBLE_EQ(minus.height(), plus.height());
  EXPECT_DOUBLE_EQ(minus.yMin, plus.yMin);
  EXPECT_GT(minus.xMin, plus.xMax);  // minus right of plus, apart
  shot("menu_mobile_scale.png");
}

// The panel and its buttons exist even with the column closed, so the taps go to real positions.
// Volume must stay at the fixture's 0.5, and no settings file may appear, as even an unchanged
// value would be written by a step.
TEST_F(Options, TheHiddenPanelTakesNoTaps) {
  MenuScreen* m = open(false);
  ASSERT_TRUE(m);
  OptionsPanel* p = optionsPanelOf(*m);
  ASSERT_TRUE(p);
  EXPECT_FALSE(m->extra_options_mc->isVisible);
  tap(p->volumePlus);
  tap(p->relicNames);
  EXPECT_DOUBLE_EQ(getMasterVolume(), 0.5);
  EXPECT_FALSE(std::filesystem::exists(docs + "/settings.json"));
}

TEST_F(Options, AStoredOffsetMovesTheHintBarAtMenuEntry) {
  // Stored before the menu opens and with the column closed, so entering the menu must apply the
  // offset without a tap on the panel.
  settings()->set(VM_KEY("saveBorderBot"), 30);
  ASSERT_TRUE(open(false));
  EXPECT_DOUBLE_EQ(hintGroup().group->y, -30);
}

TEST_F(Options, TheChangelogScrollsAndClosesOnATap) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  tap(icon(m, 4));
  ASSERT_TRUE(m->windowOpen());
  OptionsPanel* p = optionsPanelOf(*m);
  ASSERT_TRUE(p && p->changelogText) << "no changelog text";
  shot("options_changelog.png");
  double y0 = p->changelogText->y;
  kit.wheel(contentW / 2, contentH / 2, -4);
  EXPECT_NE(p->changelogText->y, y0);
  // An equal turn back must restore the exact position, so the first turn may not have been lost
  // against an end of the text.
  kit.wheel(contentW / 2, contentH / 2, 4);
  EXPECT_DOUBLE_EQ(p->changelogText->y, y0);
  kit.tap(contentW / 2, contentH / 2);
  EXPECT_FALSE(m->windowOpen());
  EXPECT_EQ(modalCount(), 0u);
}

// First taps the place of the admin line with cheats off, where it may close the window but not
// count. Then it taps the real line five times with cheats on.
TEST_F(Options, TheCreditsAdminLineExistsOnlyWithCheats) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  tap(icon(m, 3));
  ASSERT_TRUE(m->windowOpen());
  shot("options_credits.png");
  EXPECT_FALSE(optionsPanelOf(*m)->adminLine);
  // At scale 2 this is 54 below the centre.
  kit.tap(contentW / 2, contentH / 2 + 18 * 1.5 * scaleGraphics);  // line 9
  EXPECT_FALSE(m->windowOpen());
  EXPECT_EQ(adminState().counter, 0);

  build().options_cheats = true;
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    tap(icon(m, 3));
    // Each round opens a new window, so the line is fetched again.
    BtnRef line = optionsPanelOf(*m)->adminLine;
    ASSERT_TRUE(line);
    // Cleared in each round, so that the message found belongs to this tap. Taps one to three stay
    // silent; the fourth sets the admin flag, and the fifth shows the message again with the flag
    // still set.
    toasts.clear();
    tap(line);
    EXPECT_FALSE(m->windowOpen());  // the tap closes the window too
    EXPECT_EQ(save_obj()->flag(VM_KEY("druid_admin")), i >= 4);
    EXPECT_EQ(toasted("Hail Druid King!"), i >= 4);
  }
  EXPECT_TRUE(std::filesystem::exists(docs + "/save04.json"));
}

TEST_F(Options, TheCommunityLinkAndTheFlags) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  tap(icon(m, 5));
  EXPECT_EQ(platform::sys::lastOpenedUrl(), kCommunityLink);
  EXPECT_FALSE(flagItems().empty());
  shot("options_panel.png");
}

// ---- the cloud window -----------------------------------------------------------

class CloudWindowTest : public Options {
 protected:
  // The server's address is stored after the base has set up. Taking the log throws away calls
  // left by earlier tests, so the counts below start from zero; the base's TearDown removes the
  // address.
  void SetUp() override {
    Options::SetUp();
    settings()->set("cloudServer", server().base());
    server().takeLog();
  }
  // Hands the menu back through m, as the tests need both it and the window. The result is null
  // when either is missing. The 300 let the window's opening pass before anything is tapped.
  CloudWindow* openWindow(MenuScreen*& m) {
    m = open();
    if (!m) return nullptr;
    tap(icon(m, 2));
    kit.advance(300);
    return cloudWindowOf(*m);
  }
};

TEST_F(CloudWindowTest, OpeningStoresNoAccountAndMasksThePin) {
  MenuScreen* m = nullptr;
  CloudWindow* w = openWindow(m);
  ASSERT_TRUE(w);
  EXPECT_FALSE(settings()->has(VM_KEY("playerName")));
  EXPECT_FALSE(settings()->has(VM_KEY("playerPIN")));
  EXPECT_EQ(settings()->get(VM_KEY("cloudAutoSave")), Value(false));
  EXPECT_EQ(w->name->get()->text(), "");
  EXPECT_EQ(w->name->get()->placeholder(), kCloudNamePlaceholder);
  EXPECT_TRUE(w->pin->get()->masked());
  // The helper ends with a blur, which is what makes the window store the PIN.
  typeInto(w->pin, "2468");
  EXPECT_EQ(settings()->str(VM_KEY("playerPIN")), "2468");  // stored when the editing ends
  shot("options_cloud.png");
  // The PIN stays out of the readable settings file and the console.
  EXPECT_EQ(fileText("settings.json").find("2468"), std::string::npos);
  for (const auto& l : lines) EXPECT_EQ(l.find("2468"), std::string::npos) << l;
  // The save folder goes to the desktop as a file address.
  ASSERT_TRUE(w->folder);
  tap(w->folder);
  // rfind with start 0 matches at the beginning or not at all, so this checks the prefix.
  EXPECT_EQ(platform::sys::lastOpenedUrl().rfind("file://", 0), 0u);
  // Slashes stay, while the space, the percent sign and the semicolon are escaped. A bare percent
  // sign would be read as the start of an escape.
  EXPECT_EQ(platform::sys::fileAddress("/a b/%;x"), "file:///a%20b/%25%3Bx");
  // A tap on the credits icon closes it and opens nothing.
  tap(icon(m, 3));
  EXPECT_FALSE(m->windowOpen());
  EXPECT_EQ(modalCount(), 0u);
}

TEST_F(CloudWindowTest, TheChecksAsATable) {
  // Five letters are too few for a name and six are enough. A PIN needs exactly four digits, yet
  // 7315 shows that four digits alone do not suffice.
  struct Case {
    const char* name;
    const char* pin;
    bool nameBad, pinBad;
  } cases[] = {
      {"", "2468", true, false},
      {"Annab", "2468", true, false},
      {"(John Doe)", "2468", true, false},
      {"Annabe", "2468", false, false},
      {"Annabelle", "246", false, true},
      {"Annabelle", "24680", false, true},
      {"Annabelle", "7315", false, true},
      {"Annabelle", "24a8", false, true},
  };
  MenuScreen* m = nullptr;
  CloudWindow* w = openWindow(m);
  ASSERT_TRUE(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.pin);
    w->name->get()->setText(c.name);
    w->pin->get()->setText(c.pin);
    // Returns true when something is wrong, not when the input is good.
    bool bad = w->check_input();
    EXPECT_EQ(bad, c.nameBad || c.pinBad);
    auto colour = [](const platform::TextRef& t) { return t->fillColor().g; };
    // A marked label is told by its colour: a green part below one half means it was flagged.
    EXPECT_EQ(colour(w->loginLabel) < 0.5f, c.nameBad);
    // With a bad name the PIN's label is left unchecked, so the table makes no claim about it.
    if (!c.nameBad) {
      EXPECT_EQ(colour(w->pinLabel) < 0.5f, c.pinBad);
    }
    // A check that passes also stores the name, so check_input changes the settings.
    if (!bad) {
      EXPECT_EQ(settings()->str(VM_KEY("playerName")), c.name);
    }
  }
}

// Steps through one session. Because takeLog empties the log, each count covers the calls since
// the one before it.
TEST_F(CloudWindowTest, SyncOnceAndLoadAgainstTheSaveServer) {
  saveGlobalObj();
  MenuScreen* m = nullptr;
  CloudWindow* w = openWindow(m);
  ASSERT_TRUE(w);
  // Bad input sends nothing.
  tap(w->sync);
  network();
  EXPECT_TRUE(server().takeLog().empty());
  w->name->get()->setText("Annabelle");
  w->pin->get()->setText("2468");
  tap(w->sync);
  network();
  EXPECT_EQ(server().takeLog().size(), 1u);
  // The server files the save under the name in lower case.
  EXPECT_TRUE(server().store().count("annabelle"));
  EXPECT_FALSE(w->sync->isEnabled());
  tap(w->sync);  // a second tap in the same opening does nothing
  network();
  EXPECT_TRUE(server().takeLog().empty());
  // Load closes the window at once and asks once the answer is in.
  tap(w->load);
  // The window is closed before the answer arrives, so w must not be used after this tap.
  EXPECT_FALSE(m->windowOpen());
  network();
  kit.frames(5);
  EXPECT_EQ(server().takeLog().size(), 1u);
  EXPECT_TRUE(windowSlot(*m->facemc).open());  // the question
  // A new opening has its sync bar back.
  m->closeWndNow();
  // The question has just been closed to free the menu's window. The disabled sync bar belonged to
  // the previous opening and must not carry over.
  tap(icon(m, 2));
  ASSERT_TRUE(cloudWindowOf(*m));
  EXPECT_TRUE(cloudWindowOf(*m)->sync->isEnabled());
}

// The switch itself can be turned on with empty fields; the credentials are judged when a save is
// due.
TEST_F(CloudWindowTest, AutoSaveIsRefusedWithBadCredentials) {
  saveGlobalObj();
  MenuScreen* m = nullptr;
  CloudWindow* w = openWindow(m);
  ASSERT_TRUE(w && w->autoSave);
  tap(w->autoSave);  // needs no valid input
  EXPECT_TRUE(settings()->flag(VM_KEY("cloudAutoSave")));
  EXPECT_TRUE(tickOf(w->autoSave));
  struct Case {
    const char* name;
    const char* pin;
    bool sends;
  } cases[] = {{nullptr, nullptr, false},
               {"(John Doe)", "2468", false},
               {"Annabelle", "7315", false},
               {"Annabelle", "24a8", false},
               {"Annabelle", "2468", true}};
  // The rows build on each other, since the stored name and PIN stay between them. The first row
  // stores nothing and tests the case without an account. A refusal must be silent: no call and no
  // toast.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "none");
    if (c.name) settings()->set(VM_KEY("playerName"), c.name);
    if (c.pin) settings()->set(VM_KEY("playerPIN"), c.pin);
    toasts.clear();
    EXPECT_EQ(autoSaveCloud(), c.sends);
    network();
    EXPECT_EQ(server().takeLog().size(), c.sends ? 1u : 0u);
    if (!c.sends) {
      EXPECT_TRUE(toasts.empty());
    }
  }
  // The stored name and PIN are valid by now, so the switch alone stops the save.
  settings()->set(VM_KEY("cloudAutoSave"), false);
  EXPECT_FALSE(autoSaveCloud());
}

TEST_F(CloudWindowTest, ASecondTapWithinTheFadeLeavesNoCover) {
  MenuScreen* m = open();
  ASSERT_TRUE(m);
  tap(icon(m, 2));
  ASSERT_TRUE(m->windowOpen());
  // No time passes between the two taps, so the second arrives while the window is still fading
  // in.
  tap(icon(m, 2));
  EXPECT_FALSE(m->windowOpen());
  kit.advance(400);
  EXPECT_EQ(modalCount(), 0u);
  auto p = kit.pixel(static_cast<int>(contentW / 2), static_cast<int>(contentH / 2));
  auto q = kit.pixel(5, 5);
  // The sum is zero when both points are pure black, as under a leftover opaque black cover.
  EXPECT_GT(p.r + p.g + p.b + q.r + q.g + q.b, 0);
}

}  // namespace
