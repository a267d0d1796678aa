// The tavern's rules: what arriving does, which options the panel offers
// and what each option does to the run. The screen (src/screenRest) shows
// the options and runs the one the player takes.
//
//   tavernArrival(face);                 // once per visit (arrival work)
//   auto opts = tavernOptions(*login_obj(), *save_obj(), catalogue());
//   tavernSleep(face);                   // one of the actions
//
// Options in panel order: "sleep" (unless `norest`), "smith" (unless
// `nosmith`; shown without an action when no deck card can be upgraded),
// "brew", "remove" (with `removeatrest`), one per held relic with a rest id
// whose counter "_<rest id>" is below its `max`, "forge" (with
// `forgerest`) and "skull" (act 4 open and the run without "Skull Red").
#pragma once

#include <string>
#include <vector>

#include "core/run_face.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

class Catalogue;

struct TavernOption {
  std::string id;       // "sleep", "smith", ..., or the rest id of a relic
  bool usable = true;   // false: shown at half opacity, no action
  std::string hintId;   // "rest_<id>_hint", or "no_card_to_upgrade"
};

// The healing on arrival: floor(#deck / 5) x resthealper5cards, never
// above hpmax; the hit points gained.
int tavernEntryHealing(Table& run);
// Arrival: the entry healing, then the run event "rest" to the held relics.
void tavernArrival(RunFace* face = nullptr);

// The options, each at most once, in panel order.
std::vector<TavernOption> tavernOptions(const Table& run, const Table& profile, const Catalogue& c);

// A deck card the smith could upgrade (`lvl` below 2, a missing `lvl`
// counting 1, or `unlimited`).
bool tavernCanSmith(const Table& run);

// What sleeping heals as the hint shows it: ceil(hpmax x 0.3).
int tavernSleepAmount(const Table& run);
// hp = min(hp + ceil(hpmax x 0.3) + restheal, hpmax), then the run event
// "sleep"; the hit points gained.
int tavernSleep(RunFace* face = nullptr);
// Up to two potions of the catalogue into the free slots of the belt; the
// tags added, in order.
std::vector<std::string> tavernBrew(const Catalogue& c, Rng& gen);
// A relic's rest option: its counter rises by 1, then its run event fires.
void tavernRestRelic(const std::string& restId, RunFace* face = nullptr);
// The red skull joins the run's relics (without the gain steps).
void tavernTakeSkull();

// The panel's grid for n options: min(n, 4) columns (at least 1) and the
// rows they need.
struct TavernGrid {
  int cols = 1, rows = 1;
};
TavernGrid tavernGrid(int options);

}  // namespace vm
