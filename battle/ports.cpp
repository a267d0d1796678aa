/*
 * Answers the battle's choice windows without a player and keeps a readable record of what the
 * battle asks of the run. The scripted port settles its picks when a window opens but hands them
 * to Battle::answer one frame later, through the battle's clock. The recording services append a
 * line to one shared list for each request that would change something, and hold profile and run
 * statistics in two maps; the getters read those maps and leave no line.
 */
#include "battle/ports.h"

#include <sstream>

#include "battle/battle.h"
#include "content/keys.h"
#include "framework/hooks.h"

namespace vm::battle {

Picks fewestPicks(const Decision& d) {
  Picks p;
  // Stops at the options there are: a window that wants 3 picks but offers 2 gets {0, 1}, and a
  // minimum of 0 gives an empty answer.
  for (int i = 0; i < d.minPicks && static_cast<std::size_t>(i) < d.options(); ++i) p.push_back(i);
  return p;
}

void ScriptedDecisions::opened(Battle& b, const Decision& d) {
  Picks picks;
  // A scripted answer is used up when its window opens, even if it is refused later, so answers
  // stay matched to windows by their order.
  if (next_ < answers_.size())
    picks = answers_[next_++];
  else if (policy_)
    picks = policy_(b, d);
  else
    picks = fewestPicks(d);
  // The callback runs after this call has returned, so it carries the id and both pick lists
  // itself instead of a reference to `d`.
  DecisionId id = d.id;
  Picks fallback = fewestPicks(d);
  b.clock.nextFrame([&b, id, picks = std::move(picks), fallback = std::move(fallback)] {
    if (!b.answer(id, picks)) b.answer(id, fallback);
  });
}

void RunServices::reportBug(std::string_view title, std::string_view details) { vm::reportBug(title, details); }

namespace {
std::string num(double v) {
  // A stream's default format drops needless decimals: 1.0 becomes "1" and 0.5 stays "0.5".
  std::ostringstream o;
  o << v;
  return o.str();
}
}  // namespace

void RecordingServices::addRelic(std::string_view tag) { calls.push_back("relic " + std::string(tag)); }
void RecordingServices::addCardToRunDeck(const TableRef& card) {
  calls.push_back("card " + (card ? card->str(k::tag) : std::string()));
}
std::vector<TableRef> RecordingServices::drawLoot(std::string_view kind, int level, int count) {
  calls.push_back("loot " + std::string(kind) + " " + std::to_string(level) + " " + std::to_string(count));
  return {};
}
void RecordingServices::addExperience(double amount) {
  calls.push_back("experience " + num(amount));
  runStats["exp"] += amount;
  if (levelUps > 0) {
    --levelUps;
    profile[heroClass + "_lvl"] += 1;
  }
}
void RecordingServices::countStatistic(std::string_view id, double delta) {
  calls.push_back("stat " + std::string(id) + " " + num(delta));
}
void RecordingServices::countProfileStatistic(std::string_view id, double delta) {
  calls.push_back("profile " + std::string(id) + " " + num(delta));
  profile[std::string(id)] += delta;
}
void RecordingServices::countRunStatistic(std::string_view id, double delta) {
  calls.push_back("run " + std::string(id) + " " + num(delta));
  runStats[std::string(id)] += delta;
}
void RecordingServices::setProfileStatistic(std::string_view id, double value) {
  calls.push_back("set " + std::string(id) + " " + num(value));
  profile[std::string(id)] = value;
}
void RecordingServices::setRunStatistic(std::string_view id, double value) {
  calls.push_back("set run " + std::string(id) + " " + num(value));
  runStats[std::string(id)] = value;
}
double RecordingServices::profileStatistic(std::string_view id) {
  // A lookup instead of indexing: an unknown statistic reads as 0 and adds no entry to the map.
  auto it = profile.find(id);
  return it == profile.end() ? 0 : it->second;
}
double RecordingServices::runStatistic(std::string_view id) {
  auto it = runStats.find(id);
  return it == runStats.end() ? 0 : it->second;
}
void RecordingServices::unlockAchievement(int number) { calls.push_back("achievement " + std::to_string(number)); }
void RecordingServices::addDiamonds(int count) { calls.push_back("diamonds " + std::to_string(count)); }
void RecordingServices::nextAct(int act) { calls.push_back("act " + std::to_string(act)); }
void RecordingServices::reportBug(std::string_view title, std::string_view details) {
  calls.push_back("bug " + std::string(title) + ": " + std::string(details));
}
std::size_t RecordingServices::count(std::string_view prefix) const {
  std::size_t n = 0;
  // Matches the start of a line only: "set " counts "set act 2" and "set run act 2" alike, and an
  // empty prefix counts every line.
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

}  // namespace vm::battle
