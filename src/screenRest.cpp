/*
 * Builds the tavern scene: a panel of options of which the player takes one, after which the map
 * or the forge is shown. layout asks the rules for the options and makes a tile for each, tap
 * carries out the chosen one, and pick and brew handle those that need a further choice or an
 * animation. state.chosen is the shared lock: tap sets it, the tiles read it, and only pick clears
 * it. The panel is laid out once in build and again on arrival, since the arrival event can change
 * what is on offer.
 */
#include "src/screenRest.h"

#include <cmath>
#include <memory>

#include "content/catalogue.h"
#include "content/keys.h"
#include "content/potions.h"
#include "core/deck.h"
#include "core/question.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/pointScreens.h"

namespace vm {

namespace {

using platform::tween::Prop;

struct Rest : PointScreen<Rest> {
  platform::GroupRef gamemc, facemc, panel;
  PointFaceRef face;
  RestScene state;
  // Potion pictures still in the air; the last to land shows the map.
  int flights = 0;


  // Puts the sleep amount in place of each "VAL": with 24, "Heals VAL" becomes "Heals 24". The
  // search goes on behind the inserted number, so it is not scanned again.
  std::string hintOf(const TavernOption& o) const {
    std::string h = get_txt(o.hintId);
    std::string val = std::to_string(tavernSleepAmount(*login_obj()));
    for (auto at = h.find("VAL"); at != std::string::npos; at = h.find("VAL", at + val.size())) h.replace(at, 3, val);
    return h;
  }

  // Can be called repeatedly: old buttons leave the scene's list before state.buttons is cleared,
  // as that is the only record of which ones belong to the panel.
  void layout() {
    auto sc = scene.lock();
    if (!sc) return;
    // The panel is made anew: drop the buttons of the last one.
    for (const BtnRef& b : state.buttons) std::erase(*sc->buttons, b);
    removeMe(panel);
    state.options = tavernOptions(*login_obj(), *save_obj(), catalogue());
    state.buttons.clear();
    panel = platform::newGroup(gamemc);
    int n = static_cast<int>(state.options.size());
    TavernGrid g = tavernGrid(n);
    // Each row takes 80 units plus 20 for the frame, so two rows give 180. The centre is derived
    // from h, which keeps the top edge at 90 units however many rows there are.
    double h = (g.rows * 80 + 20) * U();
    auto frame = add_bg_title("bg_3", contentW - 100 * U(), h, get_txt("tavern"));
    panel->insert(frame);
    double cx = contentW / 2, cy = 90 * U() + h / 2;
    frame->x = cx;
    frame->y = cy;
    for (int i = 0; i < n; ++i) {
      // Centres the grid on the frame: three columns lie at -100, 0 and 100 units, and two rows at
      // -50 and 30, the 10 units upwards included. The halves need 2.0, while i / g.cols must stay
      // a whole-number division.
      double x = cx + ((i % g.cols) - g.cols / 2.0 + 0.5) * 100 * U();
      double y = cy + ((i / g.cols) - g.rows / 2.0 + 0.5) * 80 * U() - 10 * U();
      addOption(static_cast<std::size_t>(i), x, y);
    }
  }

  void addOption(std::size_t i, double x, double y) {
    const TavernOption& o = state.options[i];
    auto mc = platform::newGroup(facemc);
    mc->x = x;
    mc->y = y;
    auto icon = platform::newImage(mc, "image/rest/" + o.id + ".png");
    if (!icon) icon = platform::newImage(mc, "image/rest/_noico.png");
    // Tap area used when neither the option's icon nor the substitute can be loaded.
    double w = 40 * U(), h = 40 * U();
    if (icon) {
      icon->setScale(U() / 4);
      w = icon->contentWidth();
      h = icon->contentHeight();
    }
    std::string caption = get_txt("rest_" + o.id);
    // A long caption shrinks to its cell (100 units less a margin).
    double size = 16 * U(), tw = 0, th = 0;
    // Measured with the dashes that onOver adds, so the highlighted caption fits too. The loop
    // gives up at size 6 or less, even if the text is still too wide.
    for (platform::measureText("-" + caption + "-", mainFont(), size, tw, th); tw > 96 * U() && size > 6;
         platform::measureText("-" + caption + "-", mainFont(), size, tw, th))
      size -= 1;
    // One ring of outline keeps a full panel of captions cheap to draw.
    auto text = newOutlinedText(mc, " " + caption + " ", 0, 40 * U(), mainFont(), size, Colour{}, Colour::grey(0), 1);
    if (!o.usable) mc->alpha = 0.5;
    auto b = newBtn(mc);
    b->w = w;
    b->h = h;
    b->hint = hintOf(o);
    std::weak_ptr<platform::Group> f = facemc;
    std::weak_ptr<Rest> weak = shared_from_this();
    // An option that is not usable is not disabled here; it is only dimmed, and tap turns it away.
    b->disabledFn = [weak, f]() -> Value {
      auto self = weak.lock();
      auto face = f.lock();
      return !self || self->state.chosen || (face && windowOpen(*face));
    };
    b->onOver = [text, caption] { text->setText("-" + caption + "-"); };
    b->onOut = [text, caption] { text->setText(" " + caption + " "); };
    b->onAct(guarded([i, x, y](Rest& self) { self.tap(i, x, y); }));
    // The tile moves from facemc into the panel, so the next layout removes it together with the
    // panel.
    panel->insert(mc);
    state.buttons.push_back(b);
    scene.lock()->buttons->push_back(b);
  }

  void tap(std::size_t i, double x, double y) {
    // A copy, so it stays valid if state.options is refilled while the action runs.
    const TavernOption o = state.options[i];
    // An option without an action (smith with nothing to upgrade) leaves
    // the panel as it is.
    if (state.chosen || !o.usable) return;
    // Set before the action starts, so a second tap cannot take another option while a picker or a
    // flight is under way.
    state.chosen = true;
    sound_play("rest_" + o.id);
    if (o.id == "sleep") {
      tavernSleep(face.get());
      face->hpRefresh();
      show_map();
    } else if (o.id == "smith") {
      pick(true);
    } else if (o.id == "brew") {
      brew(x, y);
    } else if (o.id == "remove") {
      pick(false);
    } else if (o.id == "forge") {
      show_forge();
    } else if (o.id == "skull") {
      tavernTakeSkull();
      show_map();
    } else {
      // Any id not named above is handed on as it is.
      tavernRestRelic(o.id, face.get());
      show_map();
    }
  }

  // Serves smith (upgrade true) and remove (false). state.chosen stays set while the player picks;
  // a picked card leads to the map, and the cancel entry, added here only for upgrades, frees the
  // options again.
  void pick(bool upgrade) {
    auto [bx, by] = face->deckButtonPos();
    std::weak_ptr<Rest> weak = shared_from_this();
    PointPick p = pickCards(*face, bx, by, login_obj()->tbl(k::deck), upgrade,
                            [weak, upgrade](const TableRef& card, DeckCardView* view) {
                              auto self = weak.lock();
                              if (!self || !self->alive()) return;
                              if (upgrade) upgradeCard(card, view);
                              else removeCardObj(card);
                              show_map();
                            });
    if (p.open && upgrade && p.addOption)
      p.addOption(get_txt("cancel"), guarded([](Rest& self) { self.state.chosen = false; }));
    // Nothing to pick: the options stay usable.
    if (!p) state.chosen = false;
  }

  void brew(double x, double y) {
    std::vector<std::string> added = tavernBrew(catalogue(), runRng());
    if (added.empty()) {
      show_map();
      return;
    }
    // The list already contains the new potions, so this is the count before brewing. With three
    // potions now and two of them new, held starts at 1 and the pictures fly to places 2 and 3, at
    // 198 and 222 units.
    std::size_t held = login_obj()->tbl(k::potions)->size() - added.size();
    for (const std::string& tag : added) {
      // Counted before the picture is loaded, so a potion without one still keeps its place in the
      // row.
      ++held;
      auto pic = platform::newImage(facemc, potionImage(tag));
      if (!pic) pic = platform::newImage(facemc, std::string(POTION_IMAGE_MISSING));
      if (!pic) continue;
      pic->setScale(U() / 4);
      pic->x = x;
      pic->y = y;
      ++flights;
      platform::tween::to(pic, {{Prop::X, (150 + 24 * static_cast<double>(held)) * U()}, {Prop::Y, topY}},
                          platform::tween::Params(500, platform::tween::Easing::InQuad,
                                                  [weak = weak_from_this()](platform::DisplayObject& o) {
                                                    // The picture is removed even if the screen has
                                                    // gone; the rest needs a live screen.
                                                    if (!o.isRemoved()) o.removeSelf();
                                                    auto self = weak.lock();
                                                    if (!self || !self->alive()) return;
                                                    self->face->refreshPotions();
                                                    if (--self->flights == 0) show_map();
                                                  }));
    }
    // With no picture in flight no callback will come, so the map is shown here.
    if (flights == 0) show_map();
  }

  void build(const LocalGroupRef& sc) {
    scene = sc;
    coverBackground(sc, "image/background/tavern.jpg", 0.4);
    gamemc = platform::newGroup(sc);
    facemc = platform::newGroup(sc);
    face = std::make_shared<PointFace>(facemc, sc->buttons);
    layout();
    std::weak_ptr<Rest> weak = shared_from_this();
    // The arrival event runs before the refreshes and the new layout, so that health, money and
    // options show its result.
    sc->onArrival([weak] {
      auto self = weak.lock();
      if (!self || !self->alive()) return;
      tavernArrival(self->face.get());
      self->face->hpRefresh();
      self->face->moneyRefresh();
      self->layout();  // what the rest event changed shows in the options
    });
  }
};

// The local pointer keeps Rest alive during build, which needs shared_from_this; afterwards the
// scene's data owns it.
LocalGroupRef buildRest() {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "rest";
  auto rest = std::make_shared<Rest>();
  rest->build(scene);
  scene->data = rest;
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace

// Null when the scene's data holds something other than a Rest; otherwise valid only as long as
// that data.
RestScene* restScene(const LocalGroup& scene) {
  auto rest = std::any_cast<std::shared_ptr<Rest>>(&scene.data);
  return rest && *rest ? &(*rest)->state : nullptr;
}

void registerRestScreen() {
  director().registerScreen("src/screenRest", [](const Value&) { return buildRest(); });
}

}  // namespace vm
