/*
 * Builds the hero choice: a row of heads, and a panel that is emptied and filled anew at each tap
 * on a head. newScreenStart() makes the lasting parts, and tapHead() shows the hero with either
 * the run's buttons or the unlock button. Other modules join in through startSlots(), with icons,
 * an options column and calls after a tap or after building. The StartScreen lives in the scene's
 * data, so handlers hold a plain pointer to it, and those that may run late first test that the
 * scene still exists. Going back empties the panel first and leaves for the menu only from an
 * empty one.
 */
#include "src/screenStart.h"

#include <algorithm>
#include <cmath>

#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/deck.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/rule_text.h"
#include "core/run_start.h"
#include "core/scenes.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/screenKit.h"

namespace vm {

namespace {

namespace tw = platform::tween;

const Colour kGold{237 / 255.f, 198 / 255.f, 80 / 255.f};
const Colour kLightBlue{80 / 255.f, 198 / 255.f, 237 / 255.f};

// A positive wrap also centres the lines. Callers that want the text to start at x set anchorX to
// 0 afterwards.
platform::TextRef label(const platform::GroupRef& parent, const std::string& text, double x, double y, double size,
                        Colour c = {}, double wrap = 0) {
  auto t = platform::newText(parent, text, x, y, mainFont(), size, wrap,
                             wrap > 0 ? platform::TextAlign::Center : platform::TextAlign::Left);
  t->setFillColor(c.r, c.g, c.b);
  return t;
}

}  // namespace

// Built on first use, so modules may fill it in whatever order they start. The options column and
// onBuilt are read while the screen is built, the icons and onHeadTap at each tap, so the first
// two must be in place earlier.
StartSlots& startSlots() {
  static StartSlots slots;
  return slots;
}

// Outlives the screen: clearPanel() empties the screen's own hero but leaves this one.
ConstTableRef& chosenHero() {
  static ConstTableRef hero;
  return hero;
}

// Null when the scene holds no StartScreen. The scene keeps ownership, so the pointer must not
// outlast it.
StartScreen* startScreenOf(const LocalGroup& scene) {
  auto* p = std::any_cast<std::shared_ptr<StartScreen>>(&scene.data);
  return p ? p->get() : nullptr;
}

bool StartScreen::windowOpen() const { return facemc && windowSlot(*facemc).open() != nullptr; }

// A panel group not yet made counts as empty.
bool StartScreen::panelEmpty() const { return !avatarbg || avatarbg->numChildren() == 0; }

// Drops the handles along with the pictures, so later code sees null and not a removed object. The
// hero goes too, which is why tapHead() calls this before it sets the new one.
void StartScreen::clearPanel() {
  if (nameField) {
    nameField->removeMe();
    nameField = nullptr;
  }
  if (avatarbg) avatarbg->removeAllChildren();
  hero = nullptr;
  avatar = nullptr;
  name = nullptr;
  nameBtn = startBtn = continueBtn = unlockBtn = nullptr;
  iconBtns.clear();
  statIcons.clear();
}

void StartScreen::onBack() {
  if (!panelEmpty()) clearPanel();
  else show_menu();
}

void StartScreen::lock(StartHead& h) {
  if (h.head) h.head->isVisible = false;
  // A second call adds no second padlock. If the picture failed to load, the next call tries
  // again.
  if (h.padlock) return;
  double t = row.scale;
  // The pixel art setting is switched on for this one load and off again, so pictures loaded later
  // are not affected.
  pixelArtOn();
  h.padlock = platform::newImage(h.group, "image/map/lock.png");
  pixelArtOff();
  if (h.padlock) h.padlock->setScale(t / 2);
}

void StartScreen::unlock(StartHead& h) {
  if (h.head) h.head->isVisible = true;
  // Plays for a head that had no padlock as well: on building the screen the unlocked heads come
  // here without having been locked.
  addLockAnimation(h);
  if (h.padlock) {
    if (!h.padlock->isRemoved()) h.padlock->removeSelf();
    h.padlock = nullptr;
  }
}

// Plays a padlock of its own, apart from h.padlock, which unlock() removes at once: the shackle
// and body swing apart, the lock drops and fades, and the head appears.
void StartScreen::addLockAnimation(StartHead& h) {
  double s = scaleGraphics;
  // Each animation starts 200 ms after the one before. For the third, d is 400: the parts turn at
  // 600 ms, the head fades in from 1200 and the lock falls from 1300.
  double d = sequences * 200.0;
  ++sequences;
  if (h.head) h.head->alpha = 0;
  auto pad = platform::newGroup(h.group);
  auto part = [&](const std::string& path) {
    auto img = platform::newImage(pad, path);
    if (!img) return img;
    img->setScale(s / 2);
    // Both parts turn about the hinge of the shackle.
    img->anchorX = 17.0 / 56.0;
    img->anchorY = 27.0 / 82.0;
    return img;
  };
  platform::ImageRef top = part("image/map/lock_top.png");
  platform::ImageRef body = part("image/map/lock_body.png");
  std::weak_ptr<platform::Group> weakPad = pad;
  platform::timer::performWithDelay(d + 200, [top, body] {
    if (top && !top->isRemoved())
      tw::to(top, {{tw::Prop::Rotation, -80}}, tw::Params(1000, tw::Easing::OutQuad));
    if (body && !body->isRemoved())
      tw::to(body, {{tw::Prop::Rotation, 20}}, tw::Params(1000, tw::Easing::OutQuad));
  });
  // The timer may fire after the scene was torn down, so it holds the padlock weakly and tests it
  // first.
  platform::timer::performWithDelay(d + 900, [weakPad, s] {
    auto p = weakPad.lock();
    if (!p || p->isRemoved()) return;
    tw::to(p, {{tw::Prop::Y, 100 * s}, {tw::Prop::Alpha, 0}},
           tw::Params(900, tw::Easing::OutQuad, [](platform::DisplayObject& o) {
             if (!o.isRemoved()) o.removeSelf();
           }));
  });
  std::weak_ptr<platform::Image> weakHead = h.head;
  std::weak_ptr<LocalGroup> weakScene = scene;
  platform::timer::performWithDelay(d + 800, [this, weakHead, weakScene] {
    auto img = weakHead.lock();
    // The scene owns this object, so its weak pointer is tested before this is used.
    if (!img || img->isRemoved() || weakScene.expired()) return;
    tw::to(img, {{tw::Prop::Alpha, 1}}, tw::Params(800, tw::Easing::InQuad, [this, weakScene](platform::DisplayObject&) {
             // The first head to finish resets the count, so a hero unlocked later starts without
             // waiting.
             if (!weakScene.expired()) sequences = 0;
           }));
  });
}

void StartScreen::tapHead(std::size_t i) {
  if (i >= heads.size()) return;
  auto sc = scene.lock();
  if (!sc) return;
  const StartHead& h = heads[i];
  const Table& heroRec = *h.hero;
  double s = scaleGraphics, W = contentW, H = contentH;
  // The panel's texts (230 wide) stay inside a narrow window, as its
  // buttons do.
  double cx = std::min(W * 3 / 4, W - 125 * s);

  clearPanel();
  // Has to follow clearPanel(), which sets hero to null.
  hero = h.hero;
  chosenHero() = h.hero;
  std::string tag = heroRec.str(k::tag), cls = heroRec.str(k::class_), scin = heroRec.str(k::scin);
  auto windowOpenFn = [this]() -> Value { return Value(windowOpen()); };

  // The avatar, standing on the bottom edge at a quarter of the width.
  if (build().options_adult) {
    avatar = platform::newImage(avatarbg, "image/avatars/" + scin + ".png");
    if (avatar) {
      avatar->setScale(s / 2);
      avatar->anchorY = 1;
      avatar->x = W / 4;
      avatar->y = H;
      transitionBlink(avatar, 0.2);
    }
  }

  // The name, a button that renames the hero.
  name = newOutlinedText(avatarbg, heroName(heroRec, *save_obj()), cx, 76 * s, mainFont(), 20 * s, kGold,
                         Colour::grey(0));
  nameBtn = newBtn(name);
  // At least 40 wide, so a very short name can still be hit.
  nameBtn->w = std::max(name->getWidth(), 40 * s);
  nameBtn->h = 24 * s;
  nameBtn->disabledFn = windowOpenFn;
  std::weak_ptr<OutlinedText> weakName = name;
  nameBtn->onOver = [weakName] {
    if (auto n = weakName.lock()) n->setTextColor(kLightBlue.r, kLightBlue.g, kLightBlue.b);
  };
  nameBtn->onOut = [weakName] {
    if (auto n = weakName.lock()) n->setTextColor(kGold.r, kGold.g, kGold.b);
  };
  nameBtn->onAct([this, tag, cx, s] {
    // One field at a time: nameField is set while the player types and cleared when the text is
    // handed over.
    if (nameField || !name) return;
    std::weak_ptr<OutlinedText> wn = name;
    nameField = newNativeText(avatarbg, cx, 76 * s, 160 * s, 24 * s, [this, tag, wn](const std::string& text) {
      // Kept per hero, by its tag, in the profile.
      save_obj()->set(Key("hero_nick_" + tag), text);
      if (auto n = wn.lock()) n->setText(text);
      nameField = nullptr;
      // A name is the profile's: no run file is written for it.
      saveAt(SaveMoment::Renamed);
    }, false);
    // The field starts with the present name, ready to be changed. It may be missing, and then
    // nothing is prefilled.
    if (auto f = nameField ? nameField->get() : nullptr) {
      f->setText(name->text);
      f->focus();
    }
  });
  sc->buttons->push_back(nameBtn);

  // The figures: gold, hit points, level, cards met and wins.
  HeroFigures fig = heroFigures(heroRec, *save_obj(), catalogue());
  struct Stat {
    std::string picture, value, hint;
  };
  std::vector<Stat> stats;
  stats.push_back({"image/money.png", formatNumber(heroRec.num(k::money)),
                   get_txt("money") + ": " + formatNumber(heroRec.num(k::money))});
  stats.push_back({"image/hp.png", heroRec.get(k::hp).toDisplay(), get_txt("hp") + ": " + heroRec.get(k::hp).toDisplay()});
  // Level, card share and wins are left out when there is nothing to show, so the row holds two to
  // five figures.
  if (fig.level > 0)
    stats.push_back({"image/level.png", std::to_string(fig.level),
                     get_txt("xp_sc") + ": " + formatNumber(fig.exp) + "/" + std::to_string(fig.nextXp)});
  if (fig.cardShare) {
    std::string v = std::to_string(*fig.cardShare) + "%";
    stats.push_back({"image/cards.png", v, get_txt("unlocked_cards") + ": " + v});
  }
  // Without a hint, so the loop below makes no button for it.
  if (fig.wins > 0) stats.push_back({"image/wins1.png", formatNumber(fig.wins), ""});
  // Each figure takes the room its picture and number need, at least the
  // usual 30 units, so a long number ("100%") never runs into the next
  // picture; the row stays centred under the name.
  std::vector<platform::GroupRef> figures;
  for (std::size_t j = 0; j < stats.size(); ++j) {
    auto g = platform::newGroup(avatarbg);
    g->y = 100 * s;
    auto icon = platform::newImage(g, stats[j].picture);
    if (icon) {
      // At most 14 units wide, as the level, card and win pictures are: the
      // top bar's larger gold and heart pictures would run into the number
      // before them.
      icon->setScale(icon->width() > 28 ? 14 * s / icon->width() : s / 2);
      icon->x = -6 * s;
    }
    auto num = label(g, stats[j].value, 4 * s, 0, 10 * s);
    num->anchorX = 0;
    statIcons.push_back(g);
    figures.push_back(g);
    if (!stats[j].hint.empty()) {
      BtnRef b = newBtn(g);
      b->w = 28 * s;
      b->h = 20 * s;
      b->hint = stats[j].hint;
      // The button exists for its hint; a tap does nothing.
      b->onAct([] {});
      sc->buttons->push_back(b);
    }
  }
  {
    // Each group still stands at x 0: its bounds say how far its picture and
    // number reach to either side of its place.
    std::vector<double> place(figures.size(), 0);
    // With s = 1, a figure at 0 reaching right to 34 and a next one reaching left to -13 give 34 +
    // 2 + 13 = 49, more than the usual 30, so the next stands at 49.
    for (std::size_t j = 1; j < figures.size(); ++j) {
      double prevRight = place[j - 1] + figures[j - 1]->contentBounds().xMax;
      double left = figures[j]->contentBounds().xMin;
      place[j] = std::max(place[j - 1] + 30 * s, prevRight + 2 * s - left);
    }
    // Moves the middle between the first and last places to cx. With places 0 and 49 and cx = 355,
    // the shift is 330.5.
    double shift = figures.empty() ? 0 : cx - (place.front() + place.back()) / 2;
    for (std::size_t j = 0; j < figures.size(); ++j) figures[j]->x = place[j] + shift;
  }

  // The description, the starting relics and the extra hint.
  double y = 116 * s;
  auto desc = label(avatarbg, get_txt("hero_" + get_name_id(tag) + "_hint"), cx, y, 11 * s, {}, 230 * s);
  desc->anchorY = 0;
  y += desc->height() + 8 * s;
  if (ConstTableRef relicTags = heroRec.tbl(k::relics))
    for (const Value& r : relicTags->items()) {
      // An entry that is not a string is treated like an unknown tag.
      ConstTableRef relic = r.isString() ? findRelic(catalogue(), r.asString()) : nullptr;
      if (!relic) continue;  // a tag naming no relic is left out
      std::string icon = relic->has(k::scin) ? relic->get(k::scin).toDisplay() : "102";
      pixelArtOn();
      auto pic = platform::newImage(avatarbg, "image/arts/item_" + icon + ".png");
      pixelArtOff();
      double left = cx - 115 * s;
      if (pic) {
        pic->setScale(s / 2);
        pic->x = left + 12 * s;
        pic->y = y + 12 * s;
      }
      auto rn = label(avatarbg, getRelicName(*relic), left + 30 * s, y, 12 * s, kGold);
      rn->anchorX = 0;
      rn->anchorY = 0;
      auto rt = label(avatarbg, getRelicDesc(*relic).text, left + 30 * s, y + 16 * s, 10 * s, {}, 180 * s);
      rt->setAlign(platform::TextAlign::Left);
      rt->anchorX = 0;
      rt->anchorY = 0;
      // A row is as high as its picture or its text, whichever is more. With s = 1, a rule 24 high
      // gives 42 + 6 = 48; one 6 high gives 26 + 6 = 32.
      y += std::max(26 * s, 18 * s + rt->height()) + 6 * s;
    }
  // Shown only for heroes that have such a text.
  if (auto extra = get_txt_force(get_name_id("extra_" + tag + "_hint"), true)) {
    auto ex = label(avatarbg, *extra, cx, y, 10 * s, {}, 230 * s);
    ex->anchorY = 0;
  }

  // The card line near the bottom.
  std::string line = "cards: " + std::to_string(fig.cards);
  if (heroRec.has(k::state)) line = "status: " + heroRec.str(k::state) + ", " + line;
  label(avatarbg, line, cx, H - 92 * s, 10 * s, kGold);
  for (int type = 1; type <= 3; ++type) {
    double x = cx + (type - 2) * 40 * s;
    auto pic = platform::newImage(avatarbg, "image/cards_ctype" + std::to_string(type) + ".png");
    if (pic) {
      pic->setScale(s / 4);
      pic->x = x - 8 * s;
      pic->y = H - 74 * s;
    }
    // byType is indexed by the type itself, from 1 to 3.
    auto c = label(avatarbg, std::to_string(fig.byType[type]), x + 4 * s, H - 74 * s, 10 * s);
    c->anchorX = 0;
  }
  if (ConstTableRef tags = heroRec.tbl(k::tags); tags && tags->size() > 0) {
    std::string joined;
    for (const Value& t : tags->items()) joined += (joined.empty() ? "" : ", ") + get_txt(t.toDisplay());
    label(avatarbg, "tags: " + joined, cx, H - 58 * s, 10 * s);
  }

  // The row of buttons.
  double by = H - (24 + build().options_save_border_h) * s;
  // The row reaches from x0 - 129 * s, the left edge of the start button, to x0 + 136 * s, the
  // right edge of the last icon. The limit of 150 keeps that end inside a narrow window.
  double x0 = std::min(W * 3 / 4, W - 150 * s);
  auto textButton = [&](const std::string& text, double x, double width, std::function<void()> act) {
    BarRef bar = add_bar("black_bar3", width * s);
    avatarbg->insert(bar);
    bar->x = x;
    bar->y = by;
    auto t = platform::newText(bar, text, 0, 0, mainFont(), 15 * s);
    double size = 15 * s;
    // Translations differ in length, so the type shrinks a unit at a time until the text leaves 2
    // units free on either side. The lower bound of 4 ends the loop for a text that cannot fit.
    while (t->width() > (width - 4) * s && size > 4) {
      size -= 1;
      t->setSize(size);
    }
    BtnRef b = newBtn(bar);
    b->w = width * s;
    b->h = std::max(bar->h, 20 * s);
    b->dtxt = t;
    addOverOutBrightness(b, bar);
    b->disabledFn = windowOpenFn;
    b->onAct(std::move(act));
    sc->buttons->push_back(b);
    return b;
  };

  // Handlers below test this before they use the screen.
  std::weak_ptr<LocalGroup> weakScene = scene;
  if (h.unlocked) {
    // Comes before the buttons, as its answer decides between restart and start, and
    // continueHint() reads the run from login_obj().
    runState = takeRunFile(cls);
    if (runState == RunFileState::Damaged) show_msg(get_txt("save_damaged"));
    bool live = runState == RunFileState::Live;
    continueBtn = textButton(get_txt("continue"), x0 - 22 * s, 70, [] { show_map(); });
    if (live) {
      continueBtn->hint = continueHint(*login_obj());
      startBtn = textButton(get_txt("restart"), x0 - 94 * s, 70, [this, weakScene] {
        if (weakScene.expired()) return;
        std::vector<std::string> lines = {get_txt("restart"), get_txt("question_restart")};
        // A copy, because Escape may clear the panel, and hero with it, while the question is
        // still open.
        ConstTableRef chosen = hero;
        MsgMcRef q = show_wnd_question(facemc, lines, [chosen] { start_game(*chosen); }, [] {});
        // Escape still leaves the panel; the question stays.
        if (q->modal) q->modal->actEscape = [this, weakScene] {
          if (!weakScene.expired()) onBack();
        };
      });
    } else {
      ConstTableRef chosen = hero;
      startBtn = textButton(get_txt("start"), x0 - 94 * s, 70, [chosen] { start_game(*chosen); });
      setDisabled(continueBtn, true);
      // That function answers only whether a window is open; left in place, its "no" could enable
      // a button that has no run to continue.
      continueBtn->disabledFn = nullptr;
    }
    // The skin window, the library, the items and the scores come from
    // their modules (startSlots().icons); an icon without its action
    // waits greyed.
    const char* icons[] = {"customization", "library", "items", "scores"};
    const double offsets[] = {32, 62, 92, 122};
    for (int j = 0; j < 4; ++j) {
      BarRef bar = add_bar("black_bar3", 28 * s);
      avatarbg->insert(bar);
      bar->x = x0 + offsets[j] * s;
      bar->y = by;
      auto pic = platform::newImage(bar, std::string("image/buildings/") + icons[j] + ".png");
      if (pic) pic->setScale(s / 4);
      BtnRef b = newBtn(bar);
      b->w = 28 * s;
      b->h = std::max(bar->h, 20 * s);
      auto it = startSlots().icons.find(icons[j]);
      if (it != startSlots().icons.end() && it->second) {
        b->hint = get_txt(icons[j]);
        addOverOutBrightness(b, bar);
        b->disabledFn = [this]() -> Value { return Value(windowOpen()); };
        ConstTableRef chosen = hero;
        // The action is copied, so this button keeps it even if the slot is filled anew later.
        b->onAct([this, weakScene, act = it->second, chosen] {
          if (!weakScene.expired()) act(*this, chosen);
        });
      } else {
        b->hint = underConstruction(icons[j]);
        b->onAct([] {});
        setDisabled(b, true);
      }
      sc->buttons->push_back(b);
      iconBtns.push_back(b);
    }
  } else {
    // Decides only the looks and the hint. The button stays active, and unlockHero() settles the
    // price at the tap.
    bool afford = save_obj()->num(k::diamonds, 0) >= kHeroPrice;
    ConstTableRef chosen = hero;
    // Made without a text, since the diamond needs room beside it; the text is set and fitted
    // below with a narrower limit.
    unlockBtn = textButton("", x0, 110, [this, chosen, weakScene] {
      if (weakScene.expired()) return;
      if (unlockHero(*save_obj(), *chosen) == UnlockResult::NotEnoughDiamonds) {
        show_msg(notEnoughDiamondsText());
        return;
      }
      // A live run of the class: the screen again, the hero unlocked;
      // otherwise the new run at once.
      if (takeRunFile(chosen->str(k::class_)) == RunFileState::Live) show_start();
      else start_game(*chosen);
    });
    // These casts hold because textButton() gave the button a Bar as its object and a Text as its
    // label.
    auto bar = std::static_pointer_cast<Bar>(unlockBtn->obj);
    auto text = std::static_pointer_cast<platform::Text>(unlockBtn->dtxt);
    text->setText(get_txt("unlock"));
    text->anchorX = 0;
    // In a bar reaching 55 * s to either side, the text runs from -51 to at most 27, and the
    // diamond, 14 wide at 42, from 35 to 49.
    text->x = -51 * s;
    double size = 15 * s;
    while (text->width() > 78 * s && size > 4) {
      size -= 1;
      text->setSize(size);
    }
    auto diamond = platform::newImage(bar, "image/map/diamond.png");
    if (diamond) {
      // 14 units across, whatever the picture's own size
      diamond->setScale(14 * s / std::max(1.0, diamond->contentWidth()));
      diamond->x = 42 * s;
      if (!afford) {
        diamond->setFillEffect("grayscale");
        diamond->alpha = 0.85;
      }
    }
    if (!afford) unlockBtn->hint = get_txt("diamonds_hint");
  }
  // Last, so the modules find the panel complete.
  for (const auto& fn : startSlots().onHeadTap)
    if (fn) fn(*this, hero);
}

LocalGroupRef newScreenStart(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "start";
  auto st = std::make_shared<StartScreen>();
  // Stored first: the handlers below keep the plain pointer self, and the scene's data is what
  // keeps it valid.
  scene->data = st;
  st->scene = scene;
  StartScreen* self = st.get();
  std::weak_ptr<LocalGroup> weakScene = scene;
  double s = scaleGraphics, W = contentW;

  // 1. the barrack
  st->background = platform::newGroup(scene);
  coverPicture(st->background, "image/background/barrack.jpg", 0.4);
  st->headsmc = platform::newGroup(scene);
  st->avatarbg = platform::newGroup(scene);
  st->facemc = platform::newGroup(scene);
  auto windowOpenFn = [self]() -> Value { return Value(self->windowOpen()); };

  // 2. a profile without diamonds holds none
  if (!save_obj()->has(k::diamonds)) save_obj()->set(k::diamonds, 0);

  // 3. the exit button
  st->exitBtn = cornerExitButton(st->facemc, W - 20 * s, 20 * s, [self] { self->onBack(); });
  st->exitBtn->disabledFn = windowOpenFn;
  scene->buttons->push_back(st->exitBtn);

  // 4. the heads
  ConstTableRef list = heroes();
  st->row = heroRow(list, save_obj()->flag(k::show_hidden_heroes), W, s);
  double t = st->row.scale;
  for (const HeadSlot& slot : st->row.heads) {
    StartHead h;
    // slot.index counts in the full hero list, where heroes not shown still have a place, so it
    // may differ from the position in st->heads.
    h.hero = list->at(slot.index).asTable();
    h.index = slot.index;
    h.unlocked = heroUnlocked(*h.hero, *save_obj());
    h.group = platform::newGroup(st->headsmc);
    h.group->x = slot.x;
    h.group->y = slot.y;
    // Seen from the group, -slot.y is the top of the window; the chains start a little above it
    // and hang down to the plate.
    add_chains_h(h.group, "gui/chain4", -8 * t, -slot.y - 3 * t, slot.y);
    add_chains_h(h.group, "gui/chain4", 8 * t, -slot.y - 3 * t, slot.y);
    h.plate = add_bar("black_bar", 28 * t);
    h.group->insert(h.plate);
    pixelArtOn();
    h.head = platform::newImage(h.group, "image/heads/" + h.hero->str(k::scin) + ".png");
    pixelArtOff();
    if (h.head) h.head->setScale(t / 2);
    h.btn = newBtn(h.group);
    h.btn->w = 32 * t;
    h.btn->h = 32 * t;
    addOverOutBrightness(h.btn, h.plate);
    h.btn->disabledFn = windowOpenFn;
    // The position this head is about to take. The handler keeps the number because a pointer to h
    // would not survive the move into the vector or its growth.
    std::size_t at = st->heads.size();
    h.btn->onAct([self, at] { self->tapHead(at); });
    scene->buttons->push_back(h.btn);
    st->heads.push_back(std::move(h));
  }
  // A second pass, once the vector has stopped growing. Unlocking in row order also makes the
  // padlocks open one after another.
  for (StartHead& h : st->heads) {
    if (h.unlocked) {
      // Marks heroes that can be played although their record is not yet "done".
      if (h.hero->str(k::state) != "done") {
        h.badge = platform::newImage(h.group, "image/indevelopment.png");
        if (h.badge) {
          h.badge->setScale(t / 3);
          h.badge->x = 10 * t;
          h.badge->y = -10 * t;
        }
      }
      st->unlock(h);
    } else {
      st->lock(h);
    }
  }

  // 5. the previews' idle animations
  platform::HookId turnHandler = platform::addFrameHook([self, weakScene] {
    if (weakScene.expired()) return;
    auto& units = self->units;
    // Runs backwards so that erasing an entry does not skip the next. A figure no longer displayed
    // is dropped; one whose animation has ended goes back to idling.
    for (std::size_t i = units.size(); i-- > 0;) {
      PreviewFigure& f = units[i];
      if (!f.displayed || !f.displayed()) {
        units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (f.playing && !f.playing() && f.idle) f.idle();
    }
  });
  // Removes the hook with the scene. The hook's own test of weakScene covers a frame that still
  // comes in between.
  scene->removeAll = [turnHandler] { platform::removeFrameHook(turnHandler); };

  // 6. the options column's gear: the column comes from its module
  // (startSlots().optionsColumn); without it the gear waits greyed.
  {
    auto g = platform::newGroup(st->facemc);
    g->x = 34 * s;
    g->y = contentH - 34 * s;
    g->setScale(s / 2);
    platform::newImage(g, "image/gui/btn_gear.png");
    BtnRef b = newBtn(g);
    b->w = 40 * s;
    b->h = 40 * s;
    // Read once, here: a column registered later shows up when the screen is next built.
    if (auto column = startSlots().optionsColumn) {
      b->hint = get_txt("options");
      addOverOutBrightness(b, g);
      b->onAct([self, weakScene, column] {
        if (!weakScene.expired()) column(*self);
      });
    } else {
      b->hint = underConstruction("options");
      b->onAct([] {});
      setDisabled(b, true);
    }
    scene->buttons->push_back(b);
    st->gearBtn = b;
  }
  scene->actEscape = [self, weakScene] {
    if (!weakScene.expired()) self->onBack();
  };
  inject(scene, scene->buttons);
  // A true parameter opens the options at once; without a registered column it has no effect.
  if (prms.truthy() && startSlots().optionsColumn) startSlots().optionsColumn(*st);

  // 7. the fly-in log keeps only what must still fly in
  clearCardsLog();
  // 8. the modules' own work (an unsent score sent again, the daily backups)
  for (const auto& fn : startSlots().onBuilt)
    if (fn) fn(*st);
  return scene;
}

}  // namespace vm
