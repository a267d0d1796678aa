/*
 * Builds a promotional picture of one hero over a shuffled fan of card pictures, and adds the tap
 * on the start screen that opens it. The tap hands the hero's scin and class to the screen
 * builder, which fills a PromoScreen kept in the scene's data. The picture names are read and
 * shuffled once there, so later redraws keep the same cards in the same order. The key and tap
 * handlers reach that shared state through weak pointers and do nothing once it is gone.
 */
#include "src/screenHeroPromo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/keys.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/rng.h"
#include "framework/tavikHelper.h"
#include "framework/tavikScale.h"
#include "framework/tavikWidgets.h"
#include "platform/files.h"
#include "src/injectScrGUI.h"
#include "src/pointScreens.h"
#include "src/screenStart.h"

namespace vm {

std::vector<FanSpot> fanLayout(std::size_t n, double da, double r, double cx, double cy) {
  // The cut to kFanMost also keeps the result no longer than the caller's picture list, so redraw
  // can use one index for both.
  n = std::min(n, kFanMost);
  std::vector<FanSpot> out;
  double half = static_cast<double>(n) / 2;
  for (std::size_t i = 1; i <= n; ++i) {
    // For three pictures half is 1.5, so the offsets from straight up are -0.4, 0 and 0.4 radians;
    // for two they are -0.2 and 0.2. Screen y grows downwards, which is why up is minus pi / 2.
    double a = (static_cast<double>(i) - half - 0.5) * 0.4 - std::numbers::pi / 2 + da;
    FanSpot f;
    f.x = cx + r * std::cos(a);
    f.y = cy + 0.8 * r * std::sin(a);
    // The turn is taken from the squashed position, not from a. The middle card gets -90 + 90 = 0
    // degrees, and the right one of three about 27.9, although 0.4 radians is only 22.9.
    f.rotation = std::atan2(f.y - cy, f.x - cx) * 180 / std::numbers::pi + 90;
    out.push_back(f);
  }
  return out;
}

std::vector<std::string> promoPictures(const std::string& heroClass) {
  std::vector<std::string> out;
  const std::string mark = heroClass + "_";
  for (const platform::DirEntry& e : platform::listDir("temp", platform::Resource)) {
    if (e.isDir) continue;
    // The search starts at index 1, so a "png" at the very start of the name does not count by
    // itself. The class mark may stand anywhere in the name.
    std::size_t png = e.name.find("png", 1);
    if (png == std::string::npos || e.name.find(mark) == std::string::npos) continue;
    out.push_back(e.name);
  }
  return out;
}

void PromoScreen::redraw(double da, double r) {
  if (!cards) return;
  cleanGroup(cards);
  double s = scaleGraphics;
  std::vector<FanSpot> spots = fanLayout(pictures.size(), da, r, contentW / 2, contentH - 100 * s);
  for (std::size_t i = 0; i < spots.size(); ++i) {
    auto pic = platform::newImage(cards, "temp/" + pictures[i]);
    // A picture that fails to load leaves its place in the fan empty; the others do not close up.
    if (!pic) continue;
    pic->setScale(s / 2);
    pic->x = spots[i].x;
    pic->y = spots[i].y;
    pic->rotation = spots[i].rotation;
  }
}

void PromoScreen::showLargeAvatar() {
  if (!face) return;
  // The old figure goes first. If the large picture does not load, avatar stays null and the
  // hero's place is empty.
  removeMe(avatar);
  double s = scaleGraphics;
  avatar = platform::newImage(face, "image/avatars/" + scin + ".png");
  if (avatar) {
    avatar->setScale(s / 2);
    avatar->anchorY = 1;
    avatar->x = contentW / 2;
    avatar->y = contentH;
    transitionBlink(avatar, 0.2);
  }
  redraw(0, 180 * s);
}

namespace {

using PromoRef = std::shared_ptr<PromoScreen>;

// The hero's avatar on the start screen opens the showcase (cheat builds).
void addAvatarTap(StartScreen& st, const ConstTableRef& hero) {
  auto sc = st.scene.lock();
  if (!build().options_cheats || !sc || !hero || !st.avatar || !st.avatarbg) return;
  // The button stands at the picture's centre (the picture stands on its
  // bottom edge).
  auto spot = platform::newGroup(st.avatarbg);
  double w = st.avatar->contentWidth(), h = st.avatar->contentHeight();
  spot->x = st.avatar->x;
  // The picture's y is its bottom edge: at y 200 and height 80 the button's centre is at 160.
  spot->y = st.avatar->y - h / 2;
  auto btn = newBtn(spot);
  btn->w = w;
  btn->h = h;
  btn->disabledFn = [weak = st.scene]() -> Value {
    auto scene = weak.lock();
    StartScreen* start = scene ? startScreenOf(*scene) : nullptr;
    return !start || start->windowOpen();
  };
  TableRef prms = Table::make();
  prms->set(k::scin, hero->str(k::scin));
  prms->set(k::class_, hero->str(k::class_));
  btn->onAct([prms] { director().changeScene(Value(prms), kHeroPromoModule); });
  sc->buttons->push_back(btn);
}

}  // namespace

LocalGroupRef newScreenHeroPromo(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "promo";
  auto st = std::make_shared<PromoScreen>();
  scene->data = st;
  st->scin = prms.get(k::scin).asString();
  st->heroClass = prms.get(k::class_).asString();
  double s = scaleGraphics, W = contentW, H = contentH;

  auto black = platform::newRect(scene, W / 2, H / 2, 2 * W, 2 * H);
  black->setFillColor(0, 0, 0);
  coverBackground(scene, "image/background/tavern.jpg", 0.3);
  st->cards = platform::newGroup(scene);
  st->face = platform::newGroup(scene);

  st->avatar = platform::newImage(st->face, "image/chibis/" + st->scin + ".png");
  if (st->avatar) {
    st->avatar->setScale(s / 4);
    st->avatar->anchorY = 1;
    st->avatar->x = W / 2;
    st->avatar->y = H + 10 * s;
    transitionBlink(st->avatar, 0.2);
  }

  std::vector<std::string> names = promoPictures(st->heroClass);
  // The names pass through a Table because the shuffle works on one, then return to the plain
  // vector that redraw reads.
  TableRef list = Table::make();
  list->readAsArray = true;
  for (const auto& n : names) list->push(Value(n));
  table::shuffle(list, presentationRng());
  for (const Value& v : list->items()) st->pictures.push_back(v.asString());
  st->redraw(0, 180 * s);

  st->logo = platform::newGroup(st->face);
  st->logo->x = W / 2;
  st->logo->y = 50 * s;
  auto bg = platform::newImage(st->logo, "image/gui/logo_bg.png");
  if (bg) bg->setScale(s / 2);
  if (auto l = platform::newImage(st->logo, "image/gui/logo1.png")) l->setScale(s / 2);
  st->logoBtn = newBtn(st->logo);
  st->logoBtn->w = bg ? bg->contentWidth() : 100 * s;
  st->logoBtn->h = bg ? bg->contentHeight() : 40 * s;
  addOverOutBrightness(st->logoBtn);
  // The screen data owns the button and the button owns this handler, so a strong pointer here
  // would keep all three alive for good.
  std::weak_ptr<PromoScreen> weak = st;
  st->logoBtn->onAct([weak] {
    auto p = weak.lock();
    if (!p || !p->logo) return;
    removeMe(p->logo);
    p->logo = nullptr;
  });
  scene->buttons->push_back(st->logoBtn);

  scene->actEscape = [] { show_start(); };
  scene->actSpace = [weak] {
    if (auto p = weak.lock()) p->showLargeAvatar();
  };
  inject(scene, scene->buttons);
  return scene;
}

PromoScreen* promoScreenOf(const LocalGroup& scene) {
  // The cast gives null when the scene's data holds another type, so any scene may be passed.
  auto p = std::any_cast<PromoRef>(&scene.data);
  return p && *p ? p->get() : nullptr;
}

void installHeroPromo() {
  director().registerScreen(kHeroPromoModule, newScreenHeroPromo);
  auto& taps = startSlots().onHeadTap;
  // Compares the stored function pointers, so a second install does not add the tap twice.
  for (const auto& f : taps)
    if (auto* p = f.target<void (*)(StartScreen&, const ConstTableRef&)>(); p && *p == &addAvatarTap) return;
  taps.push_back(&addAvatarTap);
}

}  // namespace vm
