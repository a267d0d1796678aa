// The banner: its candidates, its scale by screen width, its picture from
// the loopback server and the link a touch opens.
#include <gtest/gtest.h>

#include "feed_server.h"
#include "framework/tavikHelper.h"
#include "framework/tavikScale.h"
#include "framework/tavikXML.h"
#include "moreRarezIdoda/ItemBanner.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/system.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;
using namespace vm::more;

namespace {

TEST(Banner, OneGameWithABannerAndALinkIsShownAtTheBottom) {
  vmtest::Kit kit;
  setDocumentsDir(vmtest::freshDir("more-banner"));
  vmtest::FeedServer server;
  server.servePicture("/banner.png", "image/events/_event.png");
  setMoregamesXml(xml().ParseXmlText(vmtest::feedOf(vmtest::gameXml("Plain", "https://i.example/p.png"))));
  EXPECT_FALSE(getBanner());  // no banner picture anywhere
  setMoregamesXml(xml().ParseXmlText(vmtest::feedOf(
      vmtest::gameXml("Vellmoor", "https://i.example/v.png", "banner=\"" + server.url("/banner.png") + "\"") +
      vmtest::gameXml("Other", "https://i.example/o.png", "banner=\"" + server.url("/banner.png") + "\""))));

  const std::pair<double, double> widths[] = {{1700, 2}, {1280, 1}, {850, 0.75}, {700, 0.5}};
  for (auto& [w, scale] : widths) {
    contentW = w;
    auto b = getBanner(kit.stage());
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->xScale, scale) << w;
    EXPECT_DOUBLE_EQ(b->x, w / 2);
    EXPECT_DOUBLE_EQ(b->y + 45 * scale, contentH);
    b->removeSelf();
  }
  contentW = 1280;
  auto b = getBanner(kit.stage());
  http::pollUntilIdle(10000);
  kit.frames(30);
  EXPECT_TRUE(platform::fileExists("more_icons/banner.png"));
  EXPECT_EQ(b->numChildren(), 3);  // the placeholder, the spinner and the picture
  kit.tap(640, b->y);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), "https://store.example/linux/Other");  // never this game's
  setMoregamesXml(nullptr);
  setDocumentsDir("");
}

}  // namespace
