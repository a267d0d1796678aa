// Bug reports of the running game, posted to the bug-report database:
// explicit reports (vm::reportBug, for data that should not exist) and the
// first unhandled error of a launch (every later one is only logged). Play
// always goes on.
//
// A report is a record posted below "bugs/<title id>/<version id>/" with
// text, stack (unhandled errors), version, build, scene_dead, scene_cur,
// scene_prev and class; after the post the database's own clock is written
// into its child "timestamp". A report is never retried or kept.
//
// Reports are limited per launch: at most kMaxReports in all and at most
// kMaxSameText with the same text, so a failing loop cannot flood the
// database. Texts and stacks are scrubbed of database access tokens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/firebase.h"

namespace vm {

class BugTracker {
 public:
  static constexpr int kMaxReports = 20;
  static constexpr int kMaxSameText = 3;

  struct Options {
    // The bug-report database; empty: the client of the settings
    // (database("bugs")), looked up at each report, so the address may
    // arrive with the settings after the tracker was made.
    std::string databaseUrl;
    std::string authToken;
    // The development simulator: unhandled errors are left to the platform
    // and the developer features are on. Default: $VELLMOOR_SIMULATOR=1.
    std::optional<bool> simulator;
  };

  // What a report reads from the game; set by the scene switcher. An unset
  // hook means "none"; the hero class defaults to `class` of the current
  // run (login_obj).
  struct SceneInfo {
    std::string name;  // empty: the scene has no name ("undefined")
    bool dead = false;
  };
  std::function<std::optional<SceneInfo>()> currentScene;
  std::function<std::optional<std::string>()> previousSceneName;
  std::function<std::optional<std::string>()> heroClass;

  explicit BugTracker(Options opts);

  // An explicit report; the caller goes on at once.
  void reportBug(const std::string& text);
  // An error nothing else caught (message and where it happened).
  void onUnhandledError(const std::string& message, const std::string& stack);

  const DbPath& reportPath() const { return path_; }
  const std::string& titleId() const { return title_; }
  const std::string& versionId() const { return version_; }
  bool firstErrorPending() const { return firstError_; }
  bool simulator() const { return simulator_; }
  int reportsPosted() const { return posted_; }

  // Developer features (simulator only; they do nothing elsewhere).
  // Announces a version newer than the one in "bugs_version.<build>".
  void announceVersion();
  // Deletes stored reports whose stack or text repeats an earlier one's;
  // logs "bugs:<kept>/<total>". done (optional) runs when the sweep ends.
  void sweepDuplicates(std::function<void(int kept, int total)> done = {});

  // Saves the whole stage as "scr_<build>_<width>x<height>_<n>.png" in the
  // documents folder (n counts from 1 each launch); the file name, or
  // nothing when it could not be saved.
  std::optional<std::string> screenshot();
  // Listens to the keys "o" (duplicate sweep) and "p" (screenshot).
  void listenToDeveloperKeys();

  ~BugTracker();

  // The record a report would post (without timestamp), for tests.
  Value makeReport(const std::string& text, const std::optional<std::string>& stack) const;

 private:
  void post(Value report);
  std::shared_ptr<Firebase> db() const;

  std::shared_ptr<Firebase> db_;
  DbPath path_;
  std::string title_, version_;
  bool simulator_ = false;
  bool firstError_ = true;
  int posted_ = 0;
  bool limitLogged_ = false;
  std::vector<std::pair<std::string, int>> sameText_;
  int shots_ = 0;
  std::uint64_t keyListener_ = 0;
};

// Makes the tracker the game's: vm::reportBug goes to it and (outside the
// simulator) so does the platform's unhandled-error hook. Null undoes both.
void installBugTracker(std::shared_ptr<BugTracker> tracker);
std::shared_ptr<BugTracker> bugTracker();

}  // namespace vm
