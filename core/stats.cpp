/*
 * Keeps counters in two records, the profile and the current run, and passes profile totals on to
 * a leaderboard. addLoginStat and setLoginStat write the profile and then call the function held
 * by submitScoresExt; once installStatSubmitter has run, that is submitStatScore, which looks the
 * statistic up in the table filled by fillLeaderboardIds. Run statistics take a separate path
 * through runKey and stop at the run record.
 */
#include "core/stats.h"

#include <unordered_map>

#include "content/keys.h"
#include "framework/globals.h"
#include "framework/tavikAchievements.h"

namespace vm {

namespace {

const Key& kStats() { return k::stats; }

// The statistics map of a record, made when absent (or not a map).
Table& statsOf(Table& record) {
  TableRef s = record.tbl(kStats());
  if (!s) {
    s = Table::make();
    record.set(kStats(), s);
  }
  // The reference outlives the local handle because the record holds the same table.
  return *s;
}

// "run_<id>", made once per statistic id.
const Key& runKey(std::string_view id) {
  static const std::string prefix = "run_";
  // Callers keep references to these keys. That works because entries are not erased and an
  // unordered_map leaves its elements in place when it grows.
  static std::unordered_map<std::string, Key> keys;
  auto it = keys.find(std::string(id));
  if (it == keys.end()) it = keys.emplace(std::string(id), Key(prefix + std::string(id))).first;
  return it->second;
}

}  // namespace

double addLoginStat(std::string_view id, double val) {
  Table& stats = statsOf(*save_obj());
  Key key(id);
  double total = stats.num(key) + val;
  stats.set(key, total);
  // The new total is submitted, not the amount added: 7 kills plus 1 sends 8.
  submitScoresExt()(std::string(id), total);
  return total;
}

void setLoginStat(std::string_view id, double val) {
  statsOf(*save_obj()).set(Key(id), val);
  submitScoresExt()(std::string(id), val);
}

double getLoginStat(std::string_view id) {
  // Reads the map directly, since statsOf would create one.
  TableRef s = save_obj()->tbl(kStats());
  return s ? s->num(Key(id)) : 0;
}

void setRunStat(std::string_view id, double val) { statsOf(*login_obj()).set(runKey(id), val); }

void addRunStat(std::string_view id, double val) {
  Table& stats = statsOf(*login_obj());
  const Key& key = runKey(id);
  stats.set(key, stats.num(key) + val);
}

double getRunStat(std::string_view id) {
  Table& stats = statsOf(*login_obj());
  const Key& key = runKey(id);
  // A value that is not a number is replaced by 0 as well, so this read can change the run.
  if (!stats.get(key).isNumber()) stats.set(key, 0);
  return stats.num(key);
}

void submitStatScore(std::string_view id, double val) {
  auto& ach = itemAchievement();
  if (!ach) return;
  Value board = ach->highscoresIds->get(Key(id));
  // An unmapped statistic ends here quietly, which is the normal case on a build without
  // leaderboards.
  if (!board.isString() || board.asString().empty()) return;
  ach->submitScore(board.asString(), val);
}

void installStatSubmitter() {
  // The achievements object is looked up at each submit, so the installation may come before that
  // object exists.
  submitScoresExt() = [](const std::string& id, double val) { submitStatScore(id, val); };
}

const std::vector<std::string>& leaderboardStats() {
  static const std::vector<std::string> ids = {
      "scores",      "act",       "decksize",   "wins",       "winsred",  "winsgreen",
      "winsmech",    "winsviolet", "winsblood", "winsvoodoo", "winsblue", "winsfire",
      "kills",       "elites",    "bosses",     "rests",
  };
  return ids;
}

// For "kills" the result holds "vlm.kills" on ios and "vellmoor_board_kills" on android. An
// unknown build gets an empty table, not a null one, so fillLeaderboardIds can walk it.
TableRef leaderboardIdsFor(const BuildFlags& flags) {
  TableRef ids = Table::make();
  const std::string& b = flags.optionsBuild;
  if (b == "ios") {
    for (const auto& id : leaderboardStats()) ids->set(Key(id), "vlm." + id);
  } else if (b == "android") {
    // The ids of our registration with the mobile game service.
    for (const auto& id : leaderboardStats()) ids->set(Key(id), "vellmoor_board_" + id);
  } else if (b == "win32") {
    ids->set(k::scores, "Scores");
  }
  return ids;
}

void fillLeaderboardIds(Achievements& ach, const BuildFlags& flags) {
  TableRef ids = leaderboardIdsFor(flags);
  // Cleared first so that ids from an earlier fill do not remain. The table object itself stays
  // and only its entries change.
  ach.highscoresIds->clear();
  for (const auto& [k, v] : ids->fields()) ach.highscoresIds->set(k, v);
}

// The last column cannot be computed from n: 10 goes with 1_9, but 11 goes with 1_11.
const std::vector<AchievementIds>& achievementIds() {
  static const std::vector<AchievementIds> list = {
      {1, "vlm.boss11", "vellmoor_ach_boss11", "NEW_ACHIEVEMENT_1_0"},
      {2, "vlm.boss12", "vellmoor_ach_boss12", "NEW_ACHIEVEMENT_1_1"},
      {3, "vlm.boss13", "vellmoor_ach_boss13", "NEW_ACHIEVEMENT_1_2"},
      {4, "vlm.boss21", "vellmoor_ach_boss21", "NEW_ACHIEVEMENT_1_3"},
      {5, "vlm.boss22", "vellmoor_ach_boss22", "NEW_ACHIEVEMENT_1_4"},
      {6, "vlm.boss23", "vellmoor_ach_boss23", "NEW_ACHIEVEMENT_1_5"},
      {7, "vlm.boss31", "vellmoor_ach_boss31", "NEW_ACHIEVEMENT_1_6"},
      {8, "vlm.boss32", "vellmoor_ach_boss32", "NEW_ACHIEVEMENT_1_7"},
      {9, "vlm.boss33", "vellmoor_ach_boss33", "NEW_ACHIEVEMENT_1_8"},
      {10, "vlm.boss41", "vellmoor_ach_boss41", "NEW_ACHIEVEMENT_1_9"},
      {11, "vlm.hero1", "vellmoor_ach_hero1", "NEW_ACHIEVEMENT_1_11"},
      {12, "vlm.hero2", "vellmoor_ach_hero2", "NEW_ACHIEVEMENT_1_12"},
      {13, "vlm.hero3", "vellmoor_ach_hero3", "NEW_ACHIEVEMENT_1_13"},
      {14, "vlm.hero4", "vellmoor_ach_hero4", "NEW_ACHIEVEMENT_1_14"},
      {15, "vlm.hero5", "vellmoor_ach_hero5", "NEW_ACHIEVEMENT_1_15"},
      {16, "vlm.hero6", "vellmoor_ach_hero6", "NEW_ACHIEVEMENT_1_16"},
  };
  return list;
}

void registerAchievements(Achievements& ach) {
  // The ids of all three stores are handed over whatever the build is.
  for (const auto& a : achievementIds()) ach.addItemGCID(a.n, a.ios, a.google, a.steam);
}

}  // namespace vm
