// Statistics and the leaderboard glue.
//
// Profile statistics live in `save_obj.stats` (id -> number) and go on
// across runs; changing one submits its new total to the leaderboard the
// running build maps it to. Run statistics live in `login_obj.stats` under
// "run_<id>" and are never submitted.
//
//   addLoginStat("kills");          // +1, submitted when "kills" is mapped
//   setLoginStat("decksize", 31);
//   addRunStat("floors");           // login_obj.stats.run_floors += 1
//
// The leaderboard statistics are "scores", "act", "decksize", "wins", the
// eight "wins<class>", "kills", "elites", "bosses" and "rests"; "ios" maps
// each to "vlm.<id>", "android" to the mobile service's id, "win32" only
// "scores" to "Scores"; every other build (ours) maps none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/buildflags.h"
#include "framework/value.h"

namespace vm {

class Achievements;

double addLoginStat(std::string_view id, double val = 1);
void setLoginStat(std::string_view id, double val);
// 0 when absent; stores nothing.
double getLoginStat(std::string_view id);

void setRunStat(std::string_view id, double val);
void addRunStat(std::string_view id, double val = 1);
// An absent run statistic is first stored as 0.
double getRunStat(std::string_view id);

// Submits val to the leaderboard mapped to id (the achievements object's
// `highscoresIds`); nothing when id is not mapped or there is no object.
void submitStatScore(std::string_view id, double val);
// Installs submitStatScore as the global submitScoresExt.
void installStatSubmitter();

// The sixteen leaderboard statistics, in the table's order.
const std::vector<std::string>& leaderboardStats();
// statistic id -> leaderboard id for a build.
TableRef leaderboardIdsFor(const BuildFlags& flags);
// Fills the achievements object's table for the running build (the
// art-loaded hook does it).
void fillLeaderboardIds(Achievements& ach, const BuildFlags& flags);

// The sixteen achievements with their iOS, mobile and desktop-store ids.
struct AchievementIds {
  int n;
  const char* ios;
  const char* google;
  const char* steam;
};
const std::vector<AchievementIds>& achievementIds();
void registerAchievements(Achievements& ach);

}  // namespace vm
