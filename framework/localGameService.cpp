/*
 * Keeps achievements and best scores in two tables, loaded from one JSON file by the constructor
 * and written back whole by save. Each request fills in an answer and calls its callback before it
 * returns, so nothing here is asynchronous. The disk is written only for a new achievement or a
 * better score.
 */
#include "localGameService.h"

#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"

namespace vm {

LocalGameService::LocalGameService() : achievements_(Table::make()), scores_(Table::make()) {
  auto text = loadFile(kFile);
  // No file simply means nothing has been stored yet, so it is not logged.
  if (!text) return;
  auto v = parseJson(*text);
  if (!v || !v->isTable()) {
    log(std::string("game service: ") + kFile + " is broken, starting empty");
    return;
  }
  if (auto a = v->asTable()->tbl("achievements")) {
    // Flags are normalized on loading: true or 1 is kept as 1, while false or 0 is left out,
    // because having the key at all counts as unlocked.
    for (auto& [k, flag] : a->fields())
      if (flag.truthy() && !(flag.isNumber() && flag.asNumber() == 0)) achievements_->set(k, Value(1));
  }
  if (auto s = v->asTable()->tbl("scores")) {
    // Entries that are not numbers are dropped, so later asNumber calls meet numbers only.
    for (auto& [k, best] : s->fields())
      if (best.isNumber()) scores_->set(k, best);
  }
}

bool LocalGameService::save() const {
  auto root = Table::record({{"achievements", Value(achievements_)}, {"scores", Value(scores_)}});
  return saveFile(kFile, dumpJson(Value(root), 1));
}

void LocalGameService::start(platform::ServiceCallback done) {
  platform::ServiceAnswer a;
  a.ok = true;
  if (done) done(a);
}

void LocalGameService::signIn(platform::ServiceCallback done) {
  platform::ServiceAnswer a;
  a.ok = true;
  if (done) done(a);
}

void LocalGameService::requestAccountName(platform::ServiceCallback done) {
  platform::ServiceAnswer a;
  a.ok = true;
  a.name = "local";
  if (done) done(a);
}

void LocalGameService::unlockAchievement(const std::string& serviceId, platform::ServiceCallback done) {
  platform::ServiceAnswer a;
  if (serviceId.empty()) {
    a.message = "no such achievement";
  } else {
    // Must be read before the set below. A repeated unlock answers ok without writing the file.
    bool fresh = !achievements_->has(serviceId);
    achievements_->set(serviceId, Value(1));
    a.ok = !fresh || save();
    if (!a.ok) a.message = "cannot save";
  }
  if (done) done(a);
}

void LocalGameService::submitScore(const std::string& leaderboard, double value, platform::ServiceCallback done) {
  platform::ServiceAnswer a;
  if (leaderboard.empty()) {
    a.message = "no such leaderboard";
  } else {
    const Value* best = scores_->find(leaderboard);
    a.ok = true;
    // A first score is stored whatever its value. After that only a higher one counts: with a best
    // of 120, another 120 answers ok and changes nothing, 121 is saved.
    if (!best || value > best->asNumber()) {
      scores_->set(leaderboard, Value(value));
      a.ok = save();
      if (!a.ok) a.message = "cannot save";
    }
  }
  if (done) done(a);
}

void LocalGameService::showLeaderboards() {
  log("leaderboards (this computer):");
  for (auto& [k, v] : scores_->fields()) log("  " + k.str() + ": " + formatNumber(v.asNumber()));
}

bool LocalGameService::isUnlocked(const std::string& serviceId) const { return achievements_->has(serviceId); }

std::vector<std::string> LocalGameService::unlockedIds() const {
  std::vector<std::string> out;
  for (auto& f : achievements_->fields()) out.push_back(f.first.str());
  return out;
}

std::optional<double> LocalGameService::bestScore(const std::string& leaderboard) const {
  if (const Value* v = scores_->find(leaderboard)) return v->asNumber();
  // Nothing, rather than 0, tells a board without a score from a best of 0.
  return std::nullopt;
}

}  // namespace vm
