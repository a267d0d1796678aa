/*
 * Decides what a visit to the gate unlocks and shows, and keeps the one-time gift of skulls.
 * openSkullGate updates the profile and returns a snapshot to draw from, gateTouch decides from
 * its arguments alone, and skullHelp repeats the test of skullHelpOffered before it writes to the
 * run.
 */
#include "core/skull_gate.h"

#include "content/keys.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/stats.h"
#include "framework/globals.h"

namespace vm {

namespace {

int skullsHeld(const Table& run) {
  int n = 0;
  for (std::string_view s : kSkulls) n += ownsRelic(run, s);
  return n;
}

}  // namespace

SkullGate openSkullGate(std::optional<int> winsByClass) {
  SkullGate g;
  const TableRef& profile = save_obj();
  const TableRef& run = login_obj();
  g.wins = winsByClass ? *winsByClass : get_wins_by_classes();
  profile->set(k::winsByClass, g.wins);
  // Must be read before act4 is set below, or unlockedNow could not become true.
  g.act4Before = profile->flag(k::act4);
  g.circle = g.act4Before;
  for (std::size_t i = 0; i < kSkulls.size(); ++i) {
    g.lit[i] = g.wins > static_cast<int>(i);
    g.held[i] = ownsRelic(*run, kSkulls[i]);
  }
  // Fewer wins do not close an act that is already open.
  if (g.wins >= kActFourWins) {
    g.unlockedNow = !g.act4Before;
    profile->set(k::act4, true);
  }
  g.act4 = profile->flag(k::act4);
  // Comes after act4 is written, because the test reads it from the profile.
  g.helpSpot = skullHelpOffered();
  return g;
}

GateStep gateTouch(bool firstTouch, bool hasCallback, bool runOver) {
  if (firstTouch) return !hasCallback && !runOver ? GateStep::Map : GateStep::Continue;
  if (hasCallback) return GateStep::Callback;
  return runOver ? GateStep::End : GateStep::Map;
}

bool skullHelpOffered() {
  return save_obj()->flag(k::act4) && skullsHeld(*login_obj()) < 3 && getRunStat("skulls_help") < 1;
}

bool skullHelp() {
  if (!skullHelpOffered()) return false;
  const TableRef& run = login_obj();
  TableRef held = run->tbl(k::relics);
  if (!held) {
    held = Table::make();
    run->set(k::relics, held);
  }
  for (std::string_view s : kSkulls) held->set(Key(s), true);
  // This count ends the offer, even if the run later holds fewer than three skulls.
  addRunStat("skulls_help");
  return true;
}

}  // namespace vm
