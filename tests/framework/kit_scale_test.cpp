// Screen scale: the default table with its corrections, the per-mode scale
// file and the bounds that keep the scale controls on screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/buildflags.h"
#include "framework/tavikHelper.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"

namespace {

// One row of the default scale table. The call takes the height by reference, so hAfter is what is
// left of h: the three amazon rows lose 30, 40 and 20 pixels, and the others keep theirs.
struct ScaleCase {
  const char* name;
  double w, h;
  const char* buildName;
  double scale;
  double hAfter;
};

vm::BuildFlags flagsFor(const std::string& buildName) {
  vm::BuildFlags f;
  f.optionsBuild = buildName;
  f.options_desctop = buildName == "linux" || buildName == "win32" || buildName == "mac" || buildName == "html5";
  return f;
}

TEST(KitScale, DefaultTableWithItsCorrections) {
  const ScaleCase cases[] = {
      {"android 800x480 lowered twice", 800, 480, "android", 1.4, 480},
      {"1280x720", 1280, 720, "android", 2, 720},
      {"1920x1080", 1920, 1080, "android", 3, 1080},
      {"2560x1440", 2560, 1440, "android", 3.5, 1440},
      {"2560x1600 half steps of the width", 2560, 1600, "android", 4.5, 1600},
      {"2048x1536 exact", 2048, 1536, "ios", 4, 1536},
      {"480x320 below the panel", 480, 320, "android", 0.9, 320},
      {"1280x800 phone", 1280, 800, "android", 2.3, 800},
      {"1280x800 desktop", 1280, 800, "linux", 2, 800},
      {"1280x1024 exact", 1280, 1024, "android", 2.5, 1024},
      {"amazon 1280x800", 1280, 800, "amazon", 2.2, 770},
      {"amazon 1920x1200", 1920, 1200, "amazon", 3.4, 1160},
      {"amazon other height", 1024, 600, "amazon", 1.7, 580},
      {"desktop 1366x768", 1366, 768, "linux", 2, 768},
      {"desktop 640x480 window", 640, 480, "linux", 1.4, 480},
  };
  for (const auto& c : cases) {
    double h = c.h;
    double s = vm::defaultScaleFor(c.w, h, flagsFor(c.buildName));
    EXPECT_NEAR(s, c.scale, 1e-9) << c.name;
    EXPECT_EQ(h, c.hAfter) << c.name;
    // The panel is 340 units high and must fit the height that is left, not the one passed in:
    // amazon at 1280x800 gives 340 x 2.2 = 748, within 770.
    EXPECT_LE(340 * s, h) << c.name;
  }
}

TEST(KitScale, BoundsKeepThePanelOnScreen) {
  // The height decides here: 720 / 340 is about 2.117, cut down to a tenth. Rounding to the
  // nearest tenth could push the panel off the screen: at 600 high, 1.76 would become 1.8 and need
  // 612.
  EXPECT_DOUBLE_EQ(vm::maxGuiScale(1280, 720), 2.1);
  EXPECT_DOUBLE_EQ(vm::minGuiScale(1280, 720), 1);
  EXPECT_DOUBLE_EQ(vm::clampGuiScale(5, 1280, 720), 2.1);
  EXPECT_DOUBLE_EQ(vm::clampGuiScale(0.2, 1280, 720), 1);
  EXPECT_DOUBLE_EQ(vm::clampGuiScale(1.5, 1280, 720), 1.5);
  // A screen too small even for scale 1 keeps the largest scale that fits.
  EXPECT_DOUBLE_EQ(vm::minGuiScale(480, 320), 0.9);
  // Both bounds are 0.9 at this size, so the range stays in order; a fixed minimum of 1 would lie
  // above the maximum.
  EXPECT_DOUBLE_EQ(vm::clampGuiScale(2, 480, 320), 0.9);
  // Narrow screens are bounded by their width.
  EXPECT_DOUBLE_EQ(vm::maxGuiScale(600, 1200), 1.5);
}

// Runs TavikScale on a real settings file, while screen size, window mode and volume come from the
// members below. Tests change those members between calls, and the hooks read them afresh each
// time.
class ScaleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = vm::build();
    // Must come before removeFile, because the file name contains the build name. For the same
    // reason TearDown removes the file before it puts the old flags back.
    vm::build() = flagsFor("linux");
    vm::removeFile(scale.fileName());
    scale.env.contentSize = [this] { return std::pair<double, double>(w, h); };
    scale.env.windowMode = [this] { return mode; };
    scale.env.getVolume = [this] { return volume; };
    scale.env.setVolume = [this](double v) { volume = v; };
    // These globals outlive a test, and a value left set would be written as a key by the next
    // saveScales.
    vm::options_cursor = vm::Value();
    vm::options_tutorials = vm::Value();
    vm::playerName.reset();
    vm::playerPIN.reset();
    vm::CONST_BUILDING_FADEIN_TIME = 1200;
  }
  void TearDown() override {
    vm::removeFile(scale.fileName());
    vm::build() = saved_;
  }
  vm::TableRef file() { return scale.loadScales(); }

  vm::BuildFlags saved_;
  vm::TavikScale scale;
  double w = 1280, h = 720, volume = 1;
  std::string mode = "normal";
};

TEST_F(ScaleFile, EachWindowModeKeepsItsOwnScaleAndOtherKeysSurvive) {
  EXPECT_EQ(scale.fileName(), "scalelinux.settings");
  vm::saveFile(scale.fileName(), R"({"default": 1.5, "reviewrequest": 7})");
  scale.init();  // "default" does not apply to a window that reports a mode
  EXPECT_DOUBLE_EQ(vm::scaleGraphics, 2);

  vm::scaleGraphics = 1.8;
  // Saving keeps what the file already holds and replaces the current mode's entry, so normal
  // survives the fullscreen save below and reviewrequest survives both.
  scale.saveScales();
  mode = "fullscreen";
  vm::scaleGraphics = 1.2;
  scale.saveScales();
  auto t = file();
  EXPECT_DOUBLE_EQ(t->num("normal"), 1.8);
  EXPECT_DOUBLE_EQ(t->num("fullscreen"), 1.2);
  EXPECT_DOUBLE_EQ(t->num("default"), 1.5);
  EXPECT_DOUBLE_EQ(t->num("reviewrequest"), 7);

  mode = "normal";
  scale.init();
  EXPECT_DOUBLE_EQ(vm::scaleGraphics, 1.8);
  mode = "fullscreen";
  scale.init();
  EXPECT_DOUBLE_EQ(vm::scaleGraphics, 1.2);
  mode = "";  // a platform without window modes uses "default"
  scale.init();
  EXPECT_DOUBLE_EQ(vm::scaleGraphics, 1.5);
}

TEST_F(ScaleFile, PassThroughValuesComeBackAndUnsetOnesAreDropped) {
  vm::options_cursor = "hand";
  vm::options_tutorials = false;
  vm::playerName = "Orla";
  vm::CONST_BUILDING_FADEIN_TIME = 900;
  volume = 0.25;
  vm::scaleGraphics = 2;
  scale.saveScales();
  auto t = file();
  EXPECT_EQ(t->str("cursor"), "hand");
  EXPECT_FALSE(t->has("playerPIN"));

  vm::options_cursor = vm::Value();
  vm::options_tutorials = true;
  vm::playerName.reset();
  volume = 1;
  scale.init();
  EXPECT_EQ(vm::options_cursor.asString(), "hand");
  EXPECT_TRUE(vm::options_tutorials.isBool());
  EXPECT_FALSE(vm::options_tutorials.asBool());  // false is a value too
  ASSERT_TRUE(vm::playerName);
  EXPECT_EQ(*vm::playerName, "Orla");
  // Not changed since the save, but init sets 1200 when the key is absent, so 900 shows that it
  // was stored.
  EXPECT_DOUBLE_EQ(vm::CONST_BUILDING_FADEIN_TIME, 900);
  EXPECT_DOUBLE_EQ(volume, 0.25);

  vm::options_cursor = vm::Value();
  // Unsetting a setting removes its old key from the file, while foreign keys such as
  // reviewrequest are kept.
  scale.saveScales();
  EXPECT_FALSE(file()->has("cursor"));
}

TEST_F(ScaleFile, AFileThatCarriesThePinIsOwnerOnly) {
  // Hides the fixture's mode member within this test. The zeroed struct makes a failed stat give
  // 0, which matches none of the expected modes, and 0777 drops the file type bits.
  auto mode = [&] {
    struct stat st {};
    ::stat((vm::documentsDir() + "/" + scale.fileName()).c_str(), &st);
    return st.st_mode & 0777;
  };
  ::umask(022);
  scale.saveScales();
  EXPECT_EQ(mode(), 0644u);
  vm::playerPIN = "7315";
  scale.saveScales();
  EXPECT_EQ(file()->str("playerPIN"), "7315");  // the stored form stays
  // The file already existed with 0644, and a mode given at creation does not alter an existing
  // file, so saving has to tighten it.
  EXPECT_EQ(mode(), 0600u);
  vm::playerPIN.reset();
  scale.saveScales();  // the PIN read back from the file is still in it
  EXPECT_EQ(mode(), 0600u);
}

TEST_F(ScaleFile, BrokenFilesMeanNoSettings) {
  for (const char* content : {"", "{not json", "[1, 2]", "\"text\""}) {
    vm::saveFile(scale.fileName(), content);
    // Marker values: init has to replace both with the defaults even though it reads no settings.
    vm::CONST_BUILDING_FADEIN_TIME = 5;
    vm::scaleGraphics = 3;
    scale.init();
    EXPECT_TRUE(file()->empty()) << content;
    EXPECT_DOUBLE_EQ(vm::scaleGraphics, 2) << content;
    EXPECT_DOUBLE_EQ(vm::CONST_BUILDING_FADEIN_TIME, 1200) << content;
  }
}

TEST_F(ScaleFile, AStoredScaleIsKeptWithinTheBoundsOfTheScreen) {
  vm::saveFile(scale.fileName(), R"({"normal": 4})");
  w = 1280;
  h = 600;
  scale.init();
  EXPECT_DOUBLE_EQ(vm::scaleGraphics, vm::maxGuiScale(1280, 600));
  EXPECT_LE(340 * vm::scaleGraphics, 600);
  EXPECT_DOUBLE_EQ(vm::contentW, 1280);
  EXPECT_DOUBLE_EQ(vm::contentH, 600);
}

}  // namespace
