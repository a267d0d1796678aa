// The tavern (scene "rest"): the rest point of the map. On arrival (once
// per visit: a rebuild for a new screen size repeats nothing) the run's
// entry healing and the run event "rest"; then a panel of options
// (core/tavern.h), of which the player takes one: sleep, smith, brew,
// remove, a relic's own rest, forge, skull. Every option ends the visit.
//
// The scene's data holds a RestScene: the options shown and their buttons.
#pragma once

#include <vector>

#include "core/tavern.h"
#include "framework/btn.h"
#include "framework/director.h"

namespace vm {

struct RestScene {
  std::vector<TavernOption> options;
  std::vector<BtnRef> buttons;  // parallel to options
  bool chosen = false;          // an option was taken
};
RestScene* restScene(const LocalGroup& scene);

}  // namespace vm
