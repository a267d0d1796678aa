// A row of units from the set table drawn headless: each column one unit,
// each row one moment of an animation (standing, walking, striking,
// falling). The picture is written to "art_units_row.png" in the working
// folder for a look; the test checks that every unit drew something.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/artDisplay.h"
#include "art/ostrelArt.h"
#include "platform/app.h"
#include "support/testkit.h"

using vm::art::OstrelArt;

namespace {

TEST(ArtScreenshot, RowOfUnitsPlayingTheirAnimations) {
  vmtest::Kit kit(1280, 720);
  auto bg = vm::platform::newRect(kit.stage(), 640, 360, 1280, 720);
  bg->setFillColor(0.18f, 0.2f, 0.16f);
  OstrelArt art;
  const std::vector<std::string> units = {"giant_rat", "skelet", "spider", "goblin_archer", "warrior", "mag_blue",
                                          "dwarrior",  "minotaur", "ent", "dragon", "tornado", "sheep"};
  // Row: animation name and which of its frames.
  const std::vector<std::pair<std::string, int>> moments = {{"idle_sw", 1}, {"go_s", 2}, {"attack_sw", 4},
                                                            {"death_se", 3}};
  double x = 50;
  for (const auto& name : units) {
    vm::art::SetObj* s = art.set(name);
    ASSERT_TRUE(s) << name;
    art.loadDataByObj(s);
    ASSERT_TRUE(s->image) << name;
    double w = s->image->data->frames.front().sourceWidth;
    double colX = x + w / 2;
    for (std::size_t row = 0; row < moments.size(); ++row) {
      const auto* seq = s->sequence(moments[row].first);
      ASSERT_TRUE(seq) << name << " " << moments[row].first;
      int frame = seq->start + std::min(seq->count, moments[row].second) - 1;
      double y = 100 + row * 170.0;
      auto img = vm::art::newFrameImage(kit.stage(), *s->image, frame, colX, y);
      ASSERT_TRUE(img) << name;
    }
    x += std::max(70.0, w * 0.7) + 12;
  }
  kit.frame();
  EXPECT_TRUE(vm::platform::saveScreenshot("art_units_row.png"));
}

}  // namespace
