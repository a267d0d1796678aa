#include "battle/ports.h"

#include <sstream>

#include "battle/battle.h"
#include "content/keys.h"
#include "framework/hooks.h"

namespace vm::battle {

Picks fewestPicks(const Decision& d) {
  Picks p;
  for (int i = 0; i < d.minPicks && static_cast<std::size_t>(i) < d.options(); ++i) p.push_back(i);
  return p;
}

void ScriptedDecisions::opened(Battle& b, const Decision& d) {
  Picks picks;
  if (next_ < answers_.size())
    picks = answers_[next_++];
  else if (policy_)
    picks = policy_(b, d);
  else
    picks = fewestPicks(d);
  DecisionId id = d.id;
  Picks fallback = fewestPicks(d);
  b.clock.nextFrame([&b, id, picks = std::move(picks), fallback = std::move(fallback)] {
    if (!b.answer(id, picks)) b.answer(id, fallback);
  });
}

void RunServices::reportBug(std::string_view title, std::string_view details) { vm::reportBug(title, details); }

namespace {
std::string num(double v) {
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
void RecordingServices::addExperience(double amount) { calls.push_back("experience " + num(amount)); }
void RecordingServices::countStatistic(std::string_view id, double delta) {
  calls.push_back("stat " + std::string(id) + " " + num(delta));
}
void RecordingServices::reportBug(std::string_view title, std::string_view details) {
  calls.push_back("bug " + std::string(title) + ": " + std::string(details));
}
std::size_t RecordingServices::count(std::string_view prefix) const {
  std::size_t n = 0;
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

}  // namespace vm::battle
