/*
 * Builds touchable picture banners and picks a feed game to show in one. newItemBanner lays down
 * the plate and the spinner, then adds the picture on top, at once from the documents folder or
 * later when the download reports it stored. Tweens and the download hold only weak references, so
 * a banner removed meanwhile is left alone. getBanner filters the feed, draws a candidate and
 * places the result.
 */
#include "moreRarezIdoda/ItemBanner.h"

#include <cmath>

#include "framework/buildflags.h"
#include "framework/rng.h"
#include "framework/tavikScale.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "platform/files.h"
#include "platform/tween.h"

namespace vm::more {

namespace tw = platform::tween;

namespace {

// Half a turn in 500 ms, on to 359 degrees in 499 ms, back to 0, again.
void turn(const std::weak_ptr<platform::DisplayObject>& weak) {
  auto o = weak.lock();
  if (!o || o->isRemoved()) return;
  o->rotation = 0;
  tw::to(o, {{tw::Prop::Rotation, 180}}, tw::Params(500, tw::Easing::Linear, [weak](platform::DisplayObject&) {
           auto o2 = weak.lock();
           if (!o2 || o2->isRemoved()) return;
           // 180 to 359 in 499 ms keeps nearly the speed of the first half, and the jump back to 0
           // is then just the one degree still due.
           tw::to(o2, {{tw::Prop::Rotation, 359}},
                  tw::Params(499, tw::Easing::Linear, [weak](platform::DisplayObject&) { turn(weak); }));
         }));
}

void showPicture(const platform::GroupRef& g, const std::string& file) {
  auto img = platform::newImage(g, file, platform::Documents);
  if (!img) return;
  img->alpha = 0;
  tw::to(img, {{tw::Prop::Alpha, 1}}, tw::Params(400));
}

}  // namespace

platform::GroupRef newItemBanner(const std::string& url, const std::string& link) {
  auto g = platform::newGroup(nullptr);
  auto plate = platform::newRect(g, 0, 0, 728, 90);
  plate->setFillColor(0, 0, 0, 0.5f);
  if (auto spin = platform::newImage(g, std::string(kImages) + "icoLoading.png")) turn(spin);
  std::string file = iconFile(url);
  if (!file.empty() && platform::fileExists(file, platform::Documents)) {
    showPicture(g, file);
  } else {
    std::weak_ptr<platform::Group> weak = g;
    downloadPicture(url, file, [weak, file](PictureFetch result) {
      auto grp = weak.lock();
      if (result == PictureFetch::Stored && grp && !grp->isRemoved()) showPicture(grp, file);
    });
  }
  g->addTouchListener([link](platform::Event& e) {
    if (e.phase != "ended") return false;
    openLink(link);
    return true;
  });
  return g;
}

platform::GroupRef getBanner(const platform::GroupRef& target) {
  struct Candidate {
    std::string banner, link;
  };
  std::vector<Candidate> list;
  for (const TableRef& g : feedGames(moregamesXml())) {
    if (attribute(*g, "name") == build().moregamesName) continue;
    std::string banner = attribute(*g, "banner");
    auto link = bannerLink(*g);
    if (!banner.empty() && link) list.push_back({banner, *link});
  }
  if (list.empty()) return nullptr;
  // With 4 candidates and a draw of 0.5 this is floor(1.99998) = 1. The factor keeps a draw of 1
  // below the list size, and the min below guards the index once more.
  auto pick = static_cast<std::size_t>(std::floor(presentationRng().unit() * 0.99999 * static_cast<double>(list.size())));
  const Candidate& c = list[std::min(pick, list.size() - 1)];
  auto banner = newItemBanner(c.banner, c.link);
  // The order of the tests matters: 800 must be asked before 900, or a narrow screen would get
  // 0.75. Exactly 1600 gets 1.
  double scale = contentW > 1600 ? 2 : contentW < 800 ? 0.5 : contentW < 900 ? 0.75 : 1;
  banner->setScale(scale);
  banner->x = contentW / 2;
  banner->y = contentH - 45 * scale;
  if (target) target->insert(banner);
  return banner;
}

}  // namespace vm::more
