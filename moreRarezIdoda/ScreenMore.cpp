// The more-games screen: the strips, the description area, the slot row with
// its icons, the back and get-it buttons, the keys and the console pointer.
#include "moreRarezIdoda/ScreenMore.h"

#include <algorithm>
#include <cmath>

#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/tavikWidgets.h"
#include "framework/tavikXML.h"
#include "moreRarezIdoda/injectScrGUI.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/texture.h"
#include "platform/tween.h"

namespace vm::more {

namespace tw = platform::tween;
using platform::GroupRef;
using platform::ImageRef;
using platform::TextRef;

namespace {

// A local static, made at first use, so the callback can be set before any screen exists.
// newScreenMore copies it, so setting another one later does not change a screen already open.
std::function<void()>& exitCallback() {
  static std::function<void()> fn;
  return fn;
}

std::string image(const char* name) { return std::string(kImages) + name; }

// A picture of the package at a scale (nothing when it is missing).
ImageRef picture(const GroupRef& parent, const char* name, double scale) {
  ImageRef img = platform::newImage(parent, image(name));
  if (img) img->setScale(scale);
  return img;
}

// The absolute value keeps the height positive for a flipped picture; a missing picture counts as
// 0, so layouts built on it still work.
double shownHeight(const ImageRef& img) { return img ? img->height() * std::abs(double(img->yScale)) : 0; }

// Lowers the text's size by 1 while it is wider than w (and above floor).
void shrinkToWidth(const TextRef& t, double w, double floor = 1) {
  while (t->width() * std::abs(double(t->xScale)) > w && t->size() - 1 >= floor) t->setSize(t->size() - 1);
}

// The text of a game element's child, else nothing.
std::optional<std::string> childText(const Table& game, const std::string& name) {
  // Gives nothing when no child has the name, but an empty text when the child is there and its
  // value is no text. The first match wins.
  ConstTableRef kids = game.tbl(VM_KEY("child"));
  if (!kids) return std::nullopt;
  for (const Value& k : kids->items())
    if (const Table* c = k.tablePtr(); c && c->str(VM_KEY("name")) == name) {
      Value v = c->get(VM_KEY("value"));
      return v.isString() ? std::optional<std::string>(v.asString()) : std::optional<std::string>(std::string());
    }
  return std::nullopt;
}
TableRef childElem(const TableRef& game, const std::string& name) { return get_xml_by_cname(game, name); }

// Both tests are needed: exitHandler sets dead while the scene may still be standing, and the
// scene can also be removed from outside.
bool alive(const MoreScreen& s) {
  auto scene = s.scene.lock();
  return !s.dead && scene && !scene->isRemoved();
}
bool slotAlive(const Slot& slot) { return slot.group && !slot.group->isRemoved(); }

// ---- icons ----------------------------------------------------------------------

// The icon in the loading icon's place; the badge and the title stay above.
void showIcon(Slot& slot, const std::string& path, platform::Dir dir, double fadeMs, tw::Easing easing,
              bool loadingFades) {
  double side = 84 * scaleGraphics;
  ImageRef icon = platform::newImageRect(slot.group, path, side, side, dir);
  if (icon) {
    // The icon takes the loading icon's index so that it lies at the same depth. With no loading
    // icon, at is -1 and the icon stays where newImageRect put it.
    int at = slot.loading ? slot.group->indexOf(slot.loading.get()) : -1;
    if (at >= 0) slot.group->insert(at, icon);
    icon->alpha = 0;
    tw::to(icon, {{tw::Prop::Alpha, 1}}, tw::Params(fadeMs, easing));
    slot.icon = icon;
  } else {
    log("more games: " + path + " is no picture");
  }
  // Badge first, title second, so the title ends up topmost.
  if (slot.badge) slot.badge->toFront();
  if (slot.title) slot.title->toFront();
  if (ImageRef loading = slot.loading) {
    // The slot lets go of the loading icon first and the local reference keeps it for the fade.
    // Running tweens are cancelled before the fade starts; cancelling afterwards would also drop
    // the fade and the removal at its end.
    slot.loading.reset();
    tw::cancelAll(loading.get());
    if (loadingFades && icon)
      tw::to(loading, {{tw::Prop::Alpha, 0}},
             tw::Params(200, tw::Easing::Linear, [](platform::DisplayObject& o) { o.removeSelf(); }));
    else
      loading->removeSelf();
  }
}

void loadIcon(const MoreScreenRef& s, const SlotRef& slot) {
  // A picture already stored is shown at once, and its loading icon goes without a fade. Otherwise
  // the download decides between the picture, the packaged substitute and no icon.
  std::string file = iconFile(slot->img);
  if (!file.empty() && platform::fileExists(file, platform::Documents)) {
    showIcon(*slot, file, platform::Documents, 600, tw::Easing::Linear, false);
    return;
  }
  // The download may end after the player has left, so it holds weak references and checks both
  // screen and slot before touching anything.
  std::weak_ptr<MoreScreen> ws = s;
  std::weak_ptr<Slot> wslot = slot;
  downloadPicture(slot->img, file, [ws, wslot, file](PictureFetch result) {
    auto st = ws.lock();
    auto sl = wslot.lock();
    if (!st || !sl || !alive(*st) || !slotAlive(*sl)) return;
    if (result == PictureFetch::Stored) {
      showIcon(*sl, file, platform::Documents, 400, tw::Easing::InQuad, true);
    } else if (result == PictureFetch::Failed) {
      showIcon(*sl, image("tavik_100x100.png"), platform::Resource, 400, tw::Easing::InQuad, true);
    } else if (ImageRef loading = sl->loading) {
      // No picture; the loading icon goes all the same.
      sl->loading.reset();
      tw::cancelAll(loading.get());
      loading->removeSelf();
    }
  });
}

// ---- the slot row ---------------------------------------------------------------

void makeSlots(const MoreScreenRef& s, const GroupRef& group, double rowY) {
  const double sc = scaleGraphics;
  TableRef tree = moregamesXml();
  // Without a feed the slot list stays empty, which newScreenMore turns into the "COMING SOON!"
  // text.
  if (!tree || !get_xml_by_cname(tree, "games")) return;
  // How many columns of 100 scaled units fit: a width of 800 at scale 1 gives 8. The loop below
  // stops one short of that.
  s->countGames = static_cast<int>(std::floor(contentW / (100 * sc)));
  std::string lang = language().current_id().empty() ? "" : get_name_id(language().current_id());
  for (const TableRef& game : drawOrder(feedGames(tree), presentationRng())) {
    // Games left out here or below do not use up a place, because gamesAdded grows only once a
    // slot is complete.
    auto link = slotLink(*game);
    if (!link) continue;
    std::string name = attribute(*game, "name"), img = attribute(*game, "img");
    auto shortText = childText(*game, "descShort");
    if (name.empty() || img.empty() || !shortText || shortText->empty()) {
      log("more games: a game without a name, an icon or a short text is left out");
      continue;
    }
    auto slot = std::make_shared<Slot>();
    slot->name = name;
    slot->url = *link;
    slot->img = img;
    slot->descShort = *shortText;
    // The short text falls back to the one without a language. The long text has no such fallback:
    // without it descBody stays unset and currentDescGame shows the descAddX lines instead.
    if (!lang.empty()) {
      if (auto local = childText(*game, "descShort_" + lang); local && !local->empty()) slot->descShort = *local;
      if (auto body = childText(*game, "descBody_" + lang); body && !body->empty()) slot->descBody = body;
    }
    slot->descAddX = childElem(game, "descAddX");
    slot->otherUrls = childElem(game, "otherUrls");

    slot->group = platform::newGroup(group);
    slot->over = picture(slot->group, "bgSelectGames.png", sc / 2);
    if (slot->over) slot->over->alpha = 0;
    slot->loading = picture(slot->group, "icoLoading.png", sc / 2);
    if (slot->loading) anirotation(slot->loading, 360.0 * 1000 / 1700);
    slot->title = platform::newText(slot->group, name, 0, 50 * sc, "main", 10 * sc);
    shrinkToWidth(slot->title, 98 * sc);
    // Only the first slot made, the first usable game in the drawn order, gets the badge.
    if (s->slots.empty()) {
      slot->badge = picture(slot->group, "new.png", 0.75 * sc);
      if (slot->badge) {
        slot->badge->x = 42 * sc;
        slot->badge->y = -42 * sc;
      }
    }
    slot->btn = newBtn(slot->group);
    // As wide as the spacing of the slots, so neighbouring touch areas meet without a gap.
    slot->btn->w = 100 * sc;
    slot->btn->h = 100 * sc;
    // The slot owns the button and the button owns its handlers, so a strong reference captured
    // here would form a cycle and keep the slot alive.
    std::weak_ptr<MoreScreen> ws = s;
    std::weak_ptr<Slot> wslot = slot;
    slot->btn->onOver = [wslot] {
      if (auto sl = wslot.lock(); sl && sl->title) sl->title->setFillColor(0, 1, 1);
    };
    slot->btn->onOut = [wslot] {
      if (auto sl = wslot.lock(); sl && sl->title) sl->title->setFillColor(1, 1, 1);
    };
    slot->btn->onAct([ws, wslot] {
      auto st = ws.lock();
      auto sl = wslot.lock();
      if (!st || !sl || st->dead) return;
      // The first press on a slot selects it and shows its texts; a second press on the same slot
      // opens its link.
      if (st->selected == sl) openLink(sl->url);
      else selectGame(*st, sl);
    });
    s->slots.push_back(slot);
    s->buttons->push_back(slot->btn);
    ++s->gamesAdded;
    // With countGames 8 this stops after 7 slots. The test comes after the slot is added, so even
    // a very narrow screen gets one.
    if (s->gamesAdded + 1 >= s->countGames) break;
  }
  // Side by side, 100 s apart, centred on the screen.
  const double n = static_cast<double>(s->slots.size());
  // Three slots at scale 1 lie at -100, 0 and 100 from the centre, two at -50 and 50.
  for (std::size_t i = 0; i < s->slots.size(); ++i) {
    s->slots[i]->group->x = contentW / 2 + (static_cast<double>(i) - (n - 1) / 2) * 100 * sc;
    s->slots[i]->group->y = rowY;
  }
  // Icons are asked for last, when the row is complete and placed; a stored picture is shown
  // within this very call.
  for (const SlotRef& slot : s->slots) loadIcon(s, slot);
}

// A labelled button picture: the label in the bold font, shrunk by 1 while
// wider than maxW and larger than 5.
BtnRef labelledButton(const GroupRef& parent, const char* picName, const std::string& label, double size,
                      double maxW) {
  const double sc = scaleGraphics;
  GroupRef g = platform::newGroup(parent);
  ImageRef pic = picture(g, picName, 0.4 * sc);
  TextRef t = platform::newText(g, label, 0, 0, "bold", size * sc);
  t->setFillColor(0.96f, 0.93f, 0.86f);
  while (t->width() > maxW * sc && t->size() - 1 >= 5) t->setSize(t->size() - 1);
  BtnRef b = newBtn(g);
  // A missing picture is replaced by sizes taken from the label, so w and h are set in either
  // case. newScreenMore relies on that when it dereferences them to place the buttons.
  b->w = pic ? pic->width() * 0.4 * sc : maxW * sc;
  b->h = pic ? pic->height() * 0.4 * sc : size * sc * 1.5;
  b->dtxt = t;
  addOverOutBrightness(b, pic);
  return b;
}

// Nearest entry of the buttons on one side of the pointer (-1 left, 1 right).
int nearestOnSide(const MoreScreen& s, int side) {
  // Positions in the list count from 1, and 0 means there is no such button.
  const auto& list = *s.buttons;
  if (s.pointer < 1 || s.pointer > static_cast<int>(list.size())) return 0;
  double cx = 0, cy = 0;
  // The buttons sit in groups of their own, so their places are compared in content coordinates.
  list[static_cast<std::size_t>(s.pointer - 1)]->obj->localToContent(0, 0, cx, cy);
  int best = 0;
  double bestD = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (static_cast<int>(i) + 1 == s.pointer || !list[i]->obj) continue;
    double x = 0, y = 0;
    list[i]->obj->localToContent(0, 0, x, y);
    // Multiplying by side makes the distance positive on the wanted side: from x 300 to a button
    // at 200 with side -1 it is 100. Buttons on the other side, or 1 or more off the row's height,
    // are passed over.
    double d = (x - cx) * side;
    if (d <= 0 || std::abs(y - cy) >= 1) continue;
    if (!best || d <= bestD) {
      best = static_cast<int>(i) + 1;
      bestD = d;
    }
  }
  return best;
}

bool moveConsolePointer(MoreScreen& s, int side) {
  int next = nearestOnSide(s, side);
  if (!next) return false;
  // Both numbers must be set before pointer_refresh, which fades out the slot at previous and
  // marks the one at pointer. At the end of the row nothing changes and the key counts as not
  // handled.
  s.previous = s.pointer;
  s.pointer = next;
  sound_play("pack_click");
  pointer_refresh(s);
  return true;
}

bool onKey(MoreScreen& s, const platform::Event& e) {
  const std::string& k = e.keyName;
  // Outside console builds only the back key is handled, and on release. Console builds act on the
  // press, so the release of the same key does nothing.
  if (!build().options_console) {
    if (k == "back" && e.phase == "up") {
      exitHandler(s);
      return true;
    }
    return false;
  }
  if (e.phase != "down") return false;
  if (k == "back" || k == "buttonB" || k == "deleteBack" || k == "backspace") {
    exitHandler(s);
    return true;
  }
  if (k == "buttonA" || k == "space") {
    // urlGame follows the game whose texts are shown, not selected, so this works right after
    // opening. The key is used up even when there is no link.
    if (!s.urlGame.empty()) openLink(s.urlGame);
    return true;
  }
  if (k == "left" || k == "leftShoulderButton1" || k == "leftShoulderButton2") return moveConsolePointer(s, -1);
  if (k == "right" || k == "rightShoulderButton1" || k == "rightShoulderButton2") return moveConsolePointer(s, 1);
  return false;
}

}  // namespace

void setCallback(std::function<void()> fn) { exitCallback() = std::move(fn); }

bool openLink(const std::string& url) {
  // Every link this screen opens passes through this test, so a refused one is logged and never
  // reaches the platform.
  if (!openableLink(url)) {
    log("more games: not opened, not an https link: " + url);
    return false;
  }
  return platform::sys::openUrl(url);
}

void currentDescGame(MoreScreen& s, const Slot& slot) {
  const double sc = scaleGraphics;
  auto scene = s.scene.lock();
  if (!scene) return;
  s.nameText->setText(slot.name);
  s.nameText->x = contentW / 2;
  s.shortText->setText(slot.descShort);
  // Back to the full size first, because the text of the game shown before may have shrunk it.
  s.shortText->setSize(16 * sc);
  shrinkToWidth(s.shortText, contentW);
  s.shortText->x = contentW / 2;
  // Emptied before either branch: a long text replaces the lines, and a game with fewer lines must
  // not leave old ones standing.
  for (auto& line : s.lines) line->setText("");
  s.urlGame = slot.url;
  if (s.body) {
    s.body->removeSelf();
    s.body.reset();
  }
  if (slot.descBody) {
    double top = s.shortText->y + s.shortText->height() / 2 + 20 * sc;
    s.body = platform::newText(scene, *slot.descBody, contentW / 2, top, "main", 16 * sc, contentW - 60 * sc,
                               platform::TextAlign::Center);
    // Anchored at its top edge, so changing the size below moves only the lower edge.
    s.body->anchorY = 0;
    // Shrunk by whole sizes until it fits or reaches 6: the largest size
    // that fits, found by halving (a long text renders a few times only).
    const double room = contentH - 250 * sc;
    if (s.body->height() > room) {
      // The present size is known to be too tall, so the search ends one below it: a size of 16 is
      // searched from 6 to 15. Size 6 is accepted even when it does not fit.
      int lo = 6, hi = static_cast<int>(std::ceil(s.body->size())) - 1;
      while (lo < hi) {
        // Rounds up on purpose. With lo 6 and hi 7, rounding down would try 6 again and again and
        // never end when it fits.
        int mid = (lo + hi + 1) / 2;
        s.body->setSize(mid);
        if (s.body->height() > room) hi = mid - 1;
        else lo = mid;
      }
      // The last size tried may have been too tall, so the one found is set again.
      s.body->setSize(lo);
    }
    return;
  }
  std::size_t i = 0;
  if (slot.descAddX)
    if (TableRef kids = slot.descAddX->tbl(VM_KEY("child")))
      for (const Value& k : kids->items()) {
        // Child texts beyond the lines the screen has are dropped.
        if (i >= s.lines.size()) break;
        const Table* c = k.tablePtr();
        s.lines[i++]->setText(c ? c->str(VM_KEY("value")) : "");
      }
  const double left = 20 + build().options_save_border_w * sc;
  auto widest = [&] {
    double w = 0;
    for (auto& line : s.lines) w = std::max(w, line->width());
    return w;
  };
  // One line that is too wide shrinks them all by a step, so the block keeps a common size; it
  // stops at 1.
  while (widest() > contentW - 30 && s.lines.front()->size() > 1)
    for (auto& line : s.lines) {
      line->setSize(line->size() - 1);
      line->x = left;
    }
}

void selectGame(MoreScreen& s, const SlotRef& slot) {
  if (!slot) return;
  if (s.highlight) {
    // Highlight and slot groups share the scene as parent, so the coordinates can be copied as
    // they are.
    s.highlight->x = slot->group->x;
    s.highlight->y = slot->group->y;
    s.highlight->isVisible = true;
  }
  currentDescGame(s, *slot);
  s.selected = slot;
}

void exitHandler(MoreScreen& s) {
  if (s.keyId) platform::events::remove("key", s.keyId);
  s.keyId = 0;
  // The exit action runs once however often this is called. dead is set before the action, so a
  // call made from inside it returns early and pending callbacks do nothing.
  bool first = !s.dead;
  s.dead = true;
  if (!first) return;
  if (s.exitAction) s.exitAction();
  else moregames_callback();
}

void pointer_refresh(MoreScreen& s, bool select) {
  const auto& list = *s.buttons;
  if (s.pointer < 1 || s.pointer > static_cast<int>(list.size())) return;
  const double sc = scaleGraphics;
  BtnRef b = list[static_cast<std::size_t>(s.pointer - 1)];
  // The pointer may stand on a button that belongs to no slot; then nothing is marked or selected.
  SlotRef slot;
  for (auto& sl : s.slots)
    if (sl->btn == b) slot = sl;
  if (!slot) return;
  // The frame lives inside the slot's group, so a move removes it and makes a new one in the other
  // group.
  if (s.pointerFrame) s.pointerFrame->removeSelf();
  auto frame = platform::newRoundedRect(slot->group, 0, 0, 102 * sc, 102 * sc, 2 * sc);
  frame->setFillColor(1, 1, 1, 0.1f);
  s.pointerFrame = frame;
  if (slot->over) tw::to(slot->over, {{tw::Prop::Alpha, 1}}, tw::Params(180));
  // On the first call previous may name no button, and it may equal pointer; in both cases there
  // is nothing to fade out.
  if (s.previous >= 1 && s.previous <= static_cast<int>(list.size()) && s.previous != s.pointer)
    for (auto& sl : s.slots)
      if (sl->btn == list[static_cast<std::size_t>(s.previous - 1)] && sl->over)
        tw::to(sl->over, {{tw::Prop::Alpha, 0}}, tw::Params(180));
  if (select) selectGame(s, slot);
}

MoreScreenRef moreScreenOf(const LocalGroupRef& scene) {
  if (!scene) return nullptr;
  // The pointer form of any_cast gives null for a scene holding other data, where the reference
  // form would throw.
  auto* p = std::any_cast<MoreScreenRef>(&scene->data);
  return p ? *p : nullptr;
}

LocalGroupRef newScreenMore() {
  const double sc = scaleGraphics, W = contentW, H = contentH;
  const BuildFlags& b = build();
  const double borderW = b.options_save_border_w * sc, borderH = b.options_save_border_h * sc;
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "more";
  auto s = std::make_shared<MoreScreen>();
  // The scene owns the state through data, and the state points back only weakly; two strong
  // references would keep both alive forever.
  s->scene = scene;
  s->exitAction = exitCallback();
  scene->data = s;

  // 1. The flag, no hint bar.
  moreGamesLooked() = true;
  removeHint();

  // 2. Background, strips, logo, title, highlight.
  auto bg = platform::newRect(scene, W / 2, H / 2, W, H);
  bg->setFillColor(0.086f, 0.07f, 0.106f);
  ImageRef top = picture(scene, "bgBorderUp.png", 1);
  // Without the strip both lines fall back to the top border, so the title and the texts still
  // have a place.
  double topLine = borderH, topBottom = borderH;
  if (top) {
    top->xScale = W / 800;
    top->yScale = 0.5 * sc;
    top->anchorY = 0;
    top->x = W / 2;
    top->y = borderH;
    topLine = borderH + shownHeight(top) / 2;
    topBottom = borderH + shownHeight(top);
  }
  if (ImageRef logo = picture(scene, "logoRarezidoda.png", 0.5 * sc)) {
    logo->anchorX = 1;
    logo->x = W - borderW - 6 * sc;
    logo->y = topLine;
  }
  s->title = platform::newText(scene, get_txt("more_games"), W / 2, topLine, "main", 18 * sc);
  s->title->setFillColor(0.95f, 0.85f, 0.55f);
  ImageRef bottom = picture(scene, "bgBorder.png", 1);
  double rowY = H - borderH - 60 * sc, bottomTop = H - borderH - 120 * sc;
  if (bottom) {
    bottom->xScale = W / 800;
    bottom->yScale = 0.5 * sc;
    bottom->anchorY = 1;
    bottom->x = W / 2;
    bottom->y = H - borderH;
    rowY = H - borderH - shownHeight(bottom) / 2;
    bottomTop = H - borderH - shownHeight(bottom);
  }
  // Made before the slots, so it is drawn beneath their icons.
  s->highlight = picture(scene, "bgSelectGames.png", 0.5 * sc);
  if (s->highlight) s->highlight->isVisible = false;

  // 3. The description area.
  s->nameText = platform::newText(scene, "", W / 2, topBottom + 22 * sc, "main", 22 * sc);
  s->nameText->setFillColor(0.95f, 0.85f, 0.55f);
  s->shortText = platform::newText(scene, "", W / 2, s->nameText->y + 26 * sc, "main", 16 * sc);
  for (int i = 0; i < 5; ++i) {
    // At scale 1 the five lines start 30, 52, 74, 96 and 118 below the short text.
    auto line = platform::newText(scene, "", 20 + borderW, s->shortText->y + (30 + 22 * i) * sc, "main", 16 * sc);
    line->anchorX = 0;
    line->setFillColor(0.85f, 0.82f, 0.76f);
    s->lines.push_back(line);
  }

  // 4. The slot row.
  makeSlots(s, scene, rowY);

  // 5. Nothing to offer.
  if (s->slots.empty()) s->comingSoon = platform::newText(scene, "COMING SOON!", W / 2, topBottom + 22 * sc, "main", 20 * sc);

  // 6, 7. The pointer or the buttons.
  if (b.options_console) {
    // Only marks the slot: its texts are shown by the selectGame call further down, for console
    // and other builds alike.
    if (!s->slots.empty()) pointer_refresh(*s, false);
    // The back picture (what the pad's B button does), shown only.
    BtnRef backPic = labelledButton(scene, "btnBack.png", get_txt("back"), 14, 46);
    backPic->obj->x = borderW + 5 * sc + *backPic->w / 2;
    backPic->obj->y = topLine;
    if (!b.options_device.empty())
      if (ImageRef legend = platform::newImage(scene, "gfx/console/" + b.options_device + "/red.png")) {
        legend->setScale(sc / 3);
        legend->anchorX = 0;
        legend->anchorY = 0;
        legend->x = borderW;
        legend->y = borderH;
      }
  } else {
    s->back = labelledButton(scene, "btnBack.png", get_txt("back"), 14, 46);
    s->back->obj->x = 5 * sc + *s->back->w / 2;
    s->back->obj->y = topLine;
    std::weak_ptr<MoreScreen> ws = s;
    s->back->onAct([ws] {
      if (auto st = ws.lock()) exitHandler(*st);
    });
    s->getIt = labelledButton(scene, "btnGetIt.png", get_txt("moregames_opens_browser_getit"), 20, 68);
    s->getIt->obj->x = W - 10 * sc - *s->getIt->w / 2;
    s->getIt->obj->y = bottomTop - 10 * sc - *s->getIt->h / 2;
    s->getIt->onAct([ws] {
      auto st = ws.lock();
      if (st && !st->dead && !st->urlGame.empty()) openLink(st->urlGame);
    });
    // Added after the slot buttons, so the slots keep the first places in the list.
    s->buttons->push_back(s->back);
    s->buttons->push_back(s->getIt);
    // Nothing to get while no game is shown.
    if (s->slots.empty()) setDisabled(s->getIt, true);
  }
  scene->buttons = s->buttons;

  // The first slot's texts and the highlight, but nothing selected yet.
  if (!s->slots.empty()) {
    // Shows the first game and sets its link for the get-it button or the pad. selected is cleared
    // again so that the first press on that slot selects it instead of leaving the game at once.
    selectGame(*s, s->slots.front());
    s->selected.reset();
  }

  // 8. The key listener and the input.
  std::weak_ptr<MoreScreen> ws = s;
  // The listener is registered with the platform and not owned by the scene, so it holds the state
  // weakly and ignores keys once the screen is gone.
  s->keyId = platform::events::add("key", [ws](platform::Event& e) {
    auto st = ws.lock();
    if (!st || !alive(*st)) return false;
    return onKey(*st, e);
  });
  // Takes the screen down without running the exit action. Setting keyId to 0 here and in
  // exitHandler keeps the listener from being removed twice, in whichever order they run.
  scene->removeAll = [ws] {
    auto st = ws.lock();
    if (!st) return;
    if (st->keyId) platform::events::remove("key", st->keyId);
    st->keyId = 0;
    st->dead = true;
  };
  inject(scene, s->buttons);
  return scene;
}

}  // namespace vm::more
