// The shop (scene "shop"): the merchant of a shop point. Each visit draws
// a fresh stock (core/shop.h) and lays it out over the wizard's guild: seven
// cards in a grid of five columns, the card-removal service in the last
// cell, the relics and potions between the third and fourth columns. A tap
// on an item that the gold pays for asks in the question window, and OK
// buys it; ">>>" (two taps) or Escape leaves for the map.
//
// The scene's data holds a ShopScene: the stock and each item's button
// (tests and the map's tools reach them through shopScene()).
#pragma once

#include <vector>

#include "core/shop.h"
#include "framework/btn.h"
#include "framework/director.h"

namespace vm {

struct ShopScene {
  ShopStock stock;
  std::vector<BtnRef> itemButtons;  // parallel to stock.items
  BtnRef exit;
  double scale = 1;  // the shop scale the grid was laid out with
};
// The shop's state when the scene is the shop, else null.
ShopScene* shopScene(const LocalGroup& scene);

}  // namespace vm
