// Achievements and leaderboards over the platform's game service
// (platform/gameservices.h): sign-in and the account name with their status
// machine, unlocks with the local unlock list that the profile saves,
// leaderboard scores, and a banner at the bottom of the screen for each
// newly unlocked achievement, shown one after the other.
//
// Our Linux build plugs in the local game service (localGameService.h);
// its achievements use the desktop ids. Builds without a service (the web
// build) unlock nothing.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/value.h"
#include "platform/display.h"
#include "platform/gameservices.h"

namespace vm {

// The banner queue: which achievement's banner shows, and how opaque it is,
// at a time in milliseconds. A banner fades in over 500 ms, stays until
// 2000 ms after its start, fades out over 500 ms; the next one starts when
// the fade-out has ended, so banners never overlap and each starts 2500 ms
// after the previous one.
class BannerQueue {
 public:
  static constexpr double kFadeMs = 500;
  static constexpr double kHoldMs = 2000;  // from the start to the fade-out

  static constexpr double kHiddenAlpha = 0.01;  // a new icon, before its banner

  // Queues a banner (at time now).
  void push(int n, double now);
  // Advances to time now (a later or equal time than before).
  void update(double now);

  bool busy() const { return showing_.has_value(); }
  std::size_t queued() const { return queue_.size(); }
  // The number whose banner shows, if any.
  std::optional<int> showing() const { return showing_; }
  // The opacity of a number's icon at the last update.
  double alpha(int n) const;
  // When each banner started (in order).
  const std::vector<std::pair<int, double>>& started() const { return started_; }

 private:
  void startNext(double at);

  std::deque<int> queue_;
  std::optional<int> showing_;
  double showStart_ = 0;
  double now_ = 0;
  std::unordered_map<int, double> alpha_;
  std::vector<std::pair<int, double>> started_;
};

// Where banners are drawn: the banner group on the stage (set up by the
// display layer); tests may leave it unset.
class BannerDisplay {
 public:
  virtual ~BannerDisplay() = default;
  // A new banner icon: a rounded square of size units with the image.
  virtual void addIcon(int n, const std::string& image, double size) = 0;
  virtual void setAlpha(int n, double alpha) = 0;
};

// The banners on the stage: a group above the scenes, centred horizontally
// at creation, its bottom 10 units above the screen's bottom edge. Each icon
// is a rounded square (corner radius 10, black fill, 3-unit green border)
// with the achievement's picture, scaled by the GUI scale.
class StageBannerDisplay : public BannerDisplay {
 public:
  // scale: the GUI scale (scaleGraphics); unset: 2, the start-up's first value.
  explicit StageBannerDisplay(std::function<double()> scale = {});
  void addIcon(int n, const std::string& image, double size) override;
  void setAlpha(int n, double alpha) override;
  const platform::GroupRef& group() const { return group_; }
  platform::GroupRef icon(int n) const;

 private:
  double scale() const { return scale_ ? scale_() : 2.0; }
  std::function<double()> scale_;
  platform::GroupRef group_;
  std::unordered_map<int, platform::GroupRef> icons_;
};

struct AchObj {
  int item_id = 0;
  std::string ico_patch;
  std::string ios_id;
  std::string steam_id;
};

class Achievements {
 public:
  Achievements(std::string icos_patch, std::string pfile, double b_size = 46);
  ~Achievements();
  Achievements(const Achievements&) = delete;
  Achievements& operator=(const Achievements&) = delete;

  // ---- fields -------------------------------------------------------------
  std::vector<AchObj> _list;
  int _google_status = -1;
  std::string icos_patch;
  std::string def_ico_pfile;
  double b_size;
  TableRef highscoresIds = Table::make();  // statistic id -> leaderboard id

  // What the module reads and writes of the game core: the profile
  // (`playerName`, `google_ok`; save_obj by default) and the current run
  // (`cheat`, `sandbox`, `daily`; login_obj by default).
  std::function<TableRef()> profile;
  std::function<TableRef()> currentRun;
  std::shared_ptr<BannerDisplay> display;

  // ---- operations ---------------------------------------------------------
  // Starts the service once, at application start (status 1, then 2; a
  // profile that signed in before signs in again at once).
  void startServices();
  void showScores();
  void submitScore(const std::string& name, double val);
  const std::string& getIcoPatch(int /*value*/) const { return def_ico_pfile; }
  std::nullptr_t getSteamworks() const { return nullptr; }
  const std::set<std::string>& getRewardsSubmitedSuccess() const { return confirmed_; }
  void setRewardsSubmitedSuccess(std::set<std::string> val) { confirmed_ = std::move(val); }
  void refreshMyData(bool force = false);
  void ini();
  void iniGoogle();
  void show(int value);
  // A 30-unit icon for lists: border green when unlocked, red when not, the
  // picture at half size; `user` holds the unlocked flag (bool).
  platform::GroupRef createIco(const AchObj& obj, const platform::GroupRef& parent, double scale = 2) const;
  void progresAchievement(int value, double per);
  std::optional<double> progress(int value) const;
  bool unlocked(int id) const;
  bool createAchievement(int value);
  void addItemGCID(int item_id, std::string ios_id, std::string google_id, std::string steam_id,
                   std::string steam_lid = "");
  void setAchievments(const TableRef& value);
  TableRef getAchievments() const { return unlocks_; }
  int getUnlocked() const;

  // The service id of a number on the running platform; nothing when none.
  std::optional<std::string> serviceId(int value) const;

  // Called every frame with getTimer(): advances the banners.
  void update(double nowMs);
  // Draws the banners on the stage and advances them every frame.
  void attachToStage(std::function<double()> scale = {});
  const BannerQueue& banners() const { return banners_; }

 private:
  TableRef unlocks_ = Table::make();
  std::unordered_map<int, std::string> ids_;
  std::unordered_map<std::string, double> completion_;
  std::set<std::string> confirmed_;
  BannerQueue banners_;
  double now_ = 0;
  bool started_ = false;
  std::uint64_t frameHook_ = 0;
  // Service answers that arrive after the object is gone do nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The one object of the game (`_itemAchievement`), made at start-up.
std::shared_ptr<Achievements>& itemAchievement();
// The global player name (`playerName`, kept by the scale file) is set
// from the game service's account at sign-in.
// The global `submitScoresExt(name, val)`: submits to the leaderboard name
// through itemAchievement(); the game core replaces it with its own.
using ScoreSubmitter = std::function<void(const std::string& name, double val)>;
ScoreSubmitter& submitScoresExt();

}  // namespace vm
