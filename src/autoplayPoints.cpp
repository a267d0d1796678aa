#include "src/autoplayPoints.h"

#include <optional>
#include <string>

#include "content/keys.h"
#include "core/shop.h"
#include "framework/globals.h"
#include "framework/tavikScale.h"
#include "src/autoplay.h"
#include "src/screenForge.h"
#include "src/screenMini.h"
#include "src/screenRest.h"
#include "src/screenShop.h"
#include "src/screenSkulls.h"

namespace vm {

namespace {

// The shop: the dearest card, relic or potion the gold pays for (one a
// visit; the removal would need a card pick), then ">>>" twice.
std::optional<AutoInput> playShop(LocalGroup& scene, Autoplay& ap) {
  ShopScene* s = shopScene(scene);
  if (!s) return std::nullopt;
  if (ap.visit["bought"] < 1 && ap.visit["tries"] < 3) {
    const Table& run = *login_obj();
    int best = -1;
    for (std::size_t i = 0; i < s->stock.items.size() && i < s->itemButtons.size(); ++i) {
      const ShopItem& it = s->stock.items[i];
      if (it.kind == ShopItem::Kind::Removal || shopCheck(run, it) != ShopResult::Bought) continue;
      if (best < 0 || it.price > s->stock.items[static_cast<std::size_t>(best)].price) best = static_cast<int>(i);
    }
    if (best >= 0) {
      ++ap.visit["tries"];
      auto b = static_cast<std::size_t>(best);
      // The question's OK (answered as a window) marks the purchase.
      if (auto in = tapOn(s->itemButtons[b], "buy " + s->stock.items[b].tag)) {
        ap.visit["bought"] = 1;
        return in;
      }
    }
  }
  return tapOn(s->exit, "leave");
}

// The tavern: sleep when a quarter of the hit points or more is missing,
// else the smith, else the first option with an action.
std::optional<AutoInput> playRest(LocalGroup& scene, Autoplay& ap) {
  RestScene* r = restScene(scene);
  if (!r || r->chosen) return std::nullopt;
  const Table& run = *login_obj();
  bool hurt = run.num(k::hp) < 0.75 * run.num(k::hpmax);
  auto find = [&](const std::string& id) -> int {
    for (std::size_t i = 0; i < r->options.size() && i < r->buttons.size(); ++i)
      if (r->options[i].id == id && r->options[i].usable) return static_cast<int>(i);
    return -1;
  };
  int pick = hurt ? find("sleep") : -1;
  // A smith's pick that found nothing to take leaves the panel open: the
  // next try sleeps instead.
  if (pick < 0 && ap.visit["smith"] < 1) {
    pick = find("smith");
    if (pick >= 0) ap.visit["smith"] = 1;
  }
  if (pick < 0) pick = find("sleep");
  for (std::size_t i = 0; pick < 0 && i < r->options.size() && i < r->buttons.size(); ++i)
    if (r->options[i].usable && r->options[i].id != "forge") pick = static_cast<int>(i);
  if (pick < 0) {
    ap.finish("stopped: the tavern offers nothing to take");
    return std::nullopt;
  }
  auto i = static_cast<std::size_t>(pick);
  return tapOn(r->buttons[i], "rest " + r->options[i].id);
}

// The forge: straight back (">>>" twice).
std::optional<AutoInput> playForge(LocalGroup& scene, Autoplay&) {
  ForgeScene* f = forgeScene(scene);
  if (!f) return std::nullopt;
  return tapOn(f->exit, "leave");
}

// The wheel: a tap starts it, a tap at speed brakes it, ">>>" claims the
// sector once it stands. The memory game: face-down cards one after
// another until the flips are used, then ">>>".
std::optional<AutoInput> playMini(LocalGroup& scene, Autoplay&) {
  MiniScene* m = miniScene(scene);
  if (!m) return std::nullopt;
  if (m->wheelGame) {
    if (!m->wheel) return std::nullopt;
    if (m->wheel->stopped()) return m->claimed ? std::nullopt : tapOn(m->exit, "claim");
    if (!m->wheel->turning()) return tapOn(m->wheelButton, "turn the wheel");
    if (!m->wheel->braking() && m->wheel->speed() > Wheel::kBrakeAbove) return tapOn(m->wheelButton, "brake");
    return std::nullopt;
  }
  if (!m->board || m->animations > 0) return std::nullopt;
  for (std::size_t i = 0; i < m->cardButtons.size(); ++i)
    if (m->board->canFlip(i)) return tapOn(m->cardButtons[i], "flip");
  return tapOn(m->exit, "leave");
}

// The skull gate: a touch of the picture away from the hidden spot, again
// once the skulls have gathered.
std::optional<AutoInput> playSkulls(LocalGroup& scene, Autoplay&) {
  SkullsScene* s = skullsScene(scene);
  if (!s || s->stage == 1 || s->stage == 2) return std::nullopt;
  return tapAt(contentW / 4, contentH * 3 / 4, s->done ? "go on" : "touch");
}

}  // namespace

void installPointPlayers() {
  addScenePlayer("shop", playShop);
  addScenePlayer("rest", playRest);
  addScenePlayer("forge", playForge);
  addScenePlayer("mini", playMini);
  addScenePlayer("skulls", playSkulls);
}

}  // namespace vm
