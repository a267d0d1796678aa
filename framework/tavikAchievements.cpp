/*
 * Tracks unlocked achievements, shows a banner for each new one and passes unlocks and scores to
 * the platform's game service. createAchievement() reports to the service, marks the slot in the
 * unlock table and queues a banner; update(), run by the frame hook after attachToStage(), moves
 * the queue's clock and copies the resulting alpha to the display. BannerQueue does the timing
 * without touching the stage, and StageBannerDisplay does the drawing. Service answers may arrive
 * late, so their callbacks check a weak reference to life_ before using the object.
 */
#include "tavikAchievements.h"
#include "tavikScale.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace vm {

// ---- banner queue -----------------------------------------------------------

void BannerQueue::push(int n, double now) {
  // Brings the queue up to now first, so a banner that has already ended does not make the new one
  // wait.
  update(now);
  queue_.push_back(n);
  alpha_[n] = kHiddenAlpha;
  if (!showing_) startNext(now);
}

void BannerQueue::startNext(double at) {
  if (queue_.empty()) return;
  showing_ = queue_.front();
  queue_.pop_front();
  showStart_ = at;
  started_.emplace_back(*showing_, at);
}

void BannerQueue::update(double now) {
  // The queue's clock never runs backwards, even if a caller passes an earlier time.
  now_ = std::max(now_, now);
  const double whole = kHoldMs + kFadeMs;
  // A long gap may cover several banners. If hold were 2000 and fade 500, three pushed at 0 would
  // start at 0, 2500 and 5000, and an update at 6000 would show the third, 1000 ms in.
  while (showing_ && now_ >= showStart_ + whole) {
    alpha_[*showing_] = 0;
    double end = showStart_ + whole;
    showing_.reset();
    startNext(end);  // the next one starts exactly when the last has faded out
  }
  if (!showing_) return;
  double t = now_ - showStart_;
  double a;
  // The fade-in is part of the hold time, which is why a banner lasts kHoldMs + kFadeMs and not
  // two fades more than the hold. It rises from kHiddenAlpha, not from 0.
  if (t < kFadeMs) {
    a = kHiddenAlpha + (1 - kHiddenAlpha) * (t / kFadeMs);
  } else if (t < kHoldMs) {
    a = 1;
  } else {
    a = std::max(0.0, 1 - (t - kHoldMs) / kFadeMs);
  }
  alpha_[*showing_] = a;
}

double BannerQueue::alpha(int n) const {
  auto it = alpha_.find(n);
  return it == alpha_.end() ? 0 : it->second;
}

// ---- banners on the stage -------------------------------------------------------

StageBannerDisplay::StageBannerDisplay(std::function<double()> scale) : scale_(std::move(scale)) {
  group_ = platform::newGroup(platform::stage());
  group_->x = platform::contentWidth() / 2.0;
}

void StageBannerDisplay::addIcon(int n, const std::string& image, double size) {
  // The group may have gone with a stage reset; the icon is then not drawn, and setAlpha() ignores
  // numbers without one.
  if (group_->isRemoved()) return;
  group_->toFront();
  auto ico = platform::newGroup(group_);
  auto back = platform::newRoundedRect(ico, 0, 0, size, size, 10);
  back->setFillColor(0, 0, 0, 1);
  back->strokeWidth = 3;
  back->setStrokeColor(0, 1, 0, 1);
  // Six less than the frame leaves 3 free on each side for the green stroke.
  platform::newImageRect(ico, image, size - 6, size - 6);
  ico->setScale(scale());
  ico->alpha = BannerQueue::kHiddenAlpha;
  icons_[n] = ico;
  // Measured after the icon is added, so its size counts. With a content height of 720, h = 100
  // and scale 1, y becomes 660.
  double h = group_->contentHeight();
  group_->y = platform::contentHeight() - h / 2 - 10 * scale();
}

void StageBannerDisplay::setAlpha(int n, double alpha) {
  auto it = icons_.find(n);
  if (it != icons_.end()) it->second->alpha = alpha;
}

platform::GroupRef StageBannerDisplay::icon(int n) const {
  auto it = icons_.find(n);
  return it == icons_.end() ? nullptr : it->second;
}

// ---- achievements -------------------------------------------------------------

Achievements::Achievements(std::string icos, std::string pfile, double size)
    : icos_patch(std::move(icos)), def_ico_pfile(std::move(pfile)), b_size(size) {
  // Both are functions rather than stored tables, so a save or run replaced later is picked up at
  // the next call.
  profile = [] { return save_obj(); };
  currentRun = [] { return login_obj(); };
}

Achievements::~Achievements() {
  // The hook captures this, so it must not outlive the object.
  if (frameHook_) platform::removeFrameHook(frameHook_);
}

std::optional<std::string> Achievements::serviceId(int value) const {
  auto it = ids_.find(value);
  if (it == ids_.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

void Achievements::addItemGCID(int item_id, std::string ios_id, std::string google_id, std::string steam_id,
                               std::string steam_lid) {
  // The build picks which store's id is used. With another build name or an empty id the item is
  // still listed, but has no service id, and createAchievement() refuses it.
  const std::string& b = build().optionsBuild;
  std::string id;
  if (b == "ios") {
    id = ios_id;
  } else if (b == "android") {
    id = google_id;
  } else if (b == "win32" || b == "mac" || b == "linux") {
    id = steam_id;  // the desktop ids; on Linux served by the local game service
  }
  if (!id.empty()) ids_[item_id] = id;
  unlocks_->push(Value(0));
  AchObj a;
  a.item_id = item_id;
  a.ico_patch = icos_patch + std::to_string(item_id) + ".png";
  a.ios_id = std::move(ios_id);
  // steam_lid, when given, replaces steam_id in the listed item alone; the id sent to the service
  // stays steam_id.
  a.steam_id = steam_lid.empty() ? steam_id : steam_lid;
  _list.push_back(std::move(a));
}

void Achievements::setAchievments(const TableRef& value) {
  // A null table starts a new one. A table shorter than the item list is padded with 0, so each
  // listed item has a slot.
  unlocks_ = value ? value : Table::make();
  while (unlocks_->size() < _list.size()) unlocks_->push(Value(0));
}

int Achievements::getUnlocked() const {
  int n = 0;
  for (auto& v : unlocks_->items())
    if (v.asNumber() == 1) ++n;
  return n;
}

bool Achievements::unlocked(int id) const {
  // Slots count from 1, and a negative id would turn into a huge index in the cast below.
  if (id < 1) return false;
  return unlocks_->at(static_cast<std::size_t>(id)).asNumber() == 1;
}

void Achievements::progresAchievement(int value, double per) {
  auto id = serviceId(value);
  if (!id) return;
  per = std::clamp(per, 0.0, 100.0);
  // Cut to two decimals, not rounded: 99.999 is kept as 99.99, so unfinished progress does not
  // read as 100.
  completion_[*id] = std::floor(per * 100) / 100;
}

std::optional<double> Achievements::progress(int value) const {
  auto id = serviceId(value);
  // Empty both for an item without a service id and for one whose progress was never recorded.
  if (!id) return std::nullopt;
  auto it = completion_.find(*id);
  if (it == completion_.end()) return std::nullopt;
  return it->second;
}

// Returns true when the achievement is held afterwards, also if it was unlocked before; false
// means an unknown id or a run that may not earn it.
bool Achievements::createAchievement(int value) {
  auto id = serviceId(value);
  if (!id) {
    log("ERROR:I DONT HAVE THIS REWARD:" + std::to_string(value));
    return false;
  }
  if (currentRun) {
    if (TableRef run = currentRun()) {
      // Such runs stop here, before the service, the table or the banner queue is touched.
      if (run->flag("cheat") || run->flag("sandbox") || run->flag("daily")) return false;
    }
  }
  completion_[*id] = 100;
  // Done before the check for an earlier unlock, so earning it again repeats the report to a
  // service that missed the first one.
  if (auto svc = platform::gameServices()) {
    std::string sid = *id;
    svc->unlockAchievement(sid, [this, sid, life = std::weak_ptr<int>(life_)](const platform::ServiceAnswer& a) {
      if (life.expired() || !a.ok) return;  // unlock answers are otherwise ignored
      confirmed_.insert(sid);
      if (build().options_debug) show_msg("reward_unlocked:" + sid);
    });
  }
  // Already held: no second banner.
  if (unlocked(value)) return true;

  while (unlocks_->size() < static_cast<std::size_t>(value)) unlocks_->push(Value(0));
  // The loop above has made the slot: with 3 slots and value 5 it pushes two zeros, then slot 5
  // becomes 1.
  unlocks_->setAt(static_cast<std::size_t>(value), Value(1));
  while (unlocks_->size() < _list.size()) unlocks_->push(Value(0));

  std::string image = icos_patch + std::to_string(value) + ".png";
  auto path = pathFor(image, Dir::Resource);
  std::error_code ec;
  // The error_code overload of exists() does not throw, so a file that cannot be checked falls
  // back to the default picture as well.
  if (!path || !std::filesystem::exists(*path, ec)) image = def_ico_pfile;
  if (display) {
    display->addIcon(value, image, b_size);
    display->setAlpha(value, BannerQueue::kHiddenAlpha);
  }
  // Uses the time of the last update(), as this method is given none.
  banners_.push(value, now_);
  show(value);
  return true;
}

void Achievements::show(int) {
  // The queue starts the next banner by itself once the last has ended;
  // here the display catches up with it.
  if (display && banners_.showing()) display->setAlpha(*banners_.showing(), banners_.alpha(*banners_.showing()));
}

void Achievements::update(double nowMs) {
  // Remembered so that a banner which ends in this update gets its final alpha written; show()
  // alone writes to the current one, and the old icon would stay faintly visible.
  std::optional<int> before = banners_.showing();
  now_ = nowMs;
  banners_.update(nowMs);
  if (!display) return;
  if (before && before != banners_.showing()) display->setAlpha(*before, banners_.alpha(*before));
  show(0);
}

void Achievements::attachToStage(std::function<double()> scale) {
  display = std::make_shared<StageBannerDisplay>(std::move(scale));
  // Attaching again replaces the old hook; otherwise update() would run twice a frame.
  if (frameHook_) platform::removeFrameHook(frameHook_);
  std::weak_ptr<int> life = life_;
  frameHook_ = platform::addFrameHook([this, life] {
    if (!life.expired()) update(platform::getTimer());
  });
}

platform::GroupRef Achievements::createIco(const AchObj& obj, const platform::GroupRef& parent, double scale) const {
  auto ico = platform::newGroup(parent);
  bool on = unlocked(obj.item_id);
  auto back = platform::newRoundedRect(ico, 0, 0, 30, 30, 6);
  back->setFillColor(0, 0, 0, 1);
  back->strokeWidth = 3;
  if (on) {
    back->setStrokeColor(0, 1, 0, 1);
  } else {
    back->setStrokeColor(1, 0, 0, 1);
  }
  std::string image = obj.ico_patch;
  auto path = pathFor(image, Dir::Resource);
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) image = def_ico_pfile;
  if (auto pic = platform::newImage(ico, image)) pic->setScale(0.5);
  ico->setScale(scale);
  // Leaves the unlock state on the icon for whoever handles it later.
  ico->user = on;
  return ico;
}

void Achievements::submitScore(const std::string& name, double val) {
  if (auto svc = platform::gameServices()) svc->submitScore(name, val, [](const platform::ServiceAnswer&) {});
}

void Achievements::showScores() {
  if (auto svc = platform::gameServices()) svc->showLeaderboards();
}

void Achievements::startServices() {
  if (started_) return;
  // Set before the service is looked up, so a later call does not try again even if there was
  // none.
  started_ = true;
  auto svc = platform::gameServices();
  if (!svc) return;
  _google_status = 1;
  svc->start([this, life = std::weak_ptr<int>(life_)](const platform::ServiceAnswer& a) {
    if (life.expired()) return;
    if (!a.ok) {
      _google_status = -1;
      return;
    }
    _google_status = 2;
    TableRef p = profile ? profile() : nullptr;
    // google_ok is set by a forced refreshMyData(), so sign-in at start-up happens by itself only
    // for a profile that has been through one.
    if (p && p->flag("google_ok")) iniGoogle();
  });
}

void Achievements::ini() {
  // Only the desktop store's builds read a store account here; the local
  // game service has none.
}

void Achievements::iniGoogle() {
  auto svc = platform::gameServices();
  if (!svc) {
    _google_status = -1;
    return;
  }
  _google_status = 3;
  svc->signIn([this, life = std::weak_ptr<int>(life_)](const platform::ServiceAnswer& a) {
    if (life.expired()) return;
    if (a.ok) {
      _google_status = 4;
    } else {
      show_msg("GPGS.err1#Code: " + std::to_string(a.code) + "/" + a.message);
      _google_status = -1;
    }
    refreshMyData(true);
  });
}

// Asks for the account name and stores it both here and in the profile. force, passed after
// sign-in, also sets google_ok, which makes the next start sign in unasked.
void Achievements::refreshMyData(bool force) {
  auto svc = platform::gameServices();
  if (!svc) return;
  _google_status = 5;
  svc->requestAccountName([this, force, life = std::weak_ptr<int>(life_)](const platform::ServiceAnswer& a) {
    if (life.expired()) return;
    if (!a.ok) {
      show_msg("error@who:" + std::to_string(a.code) + "/" + a.message);
      return;  // the status stays at 5
    }
    if (build().optionsBuild == "android") show_msg("answer@who:" + a.name + "/" + a.account);
    _google_status = 6;
    playerName = a.account;
    TableRef p = profile ? profile() : nullptr;
    if (p) p->set("playerName", a.account);
    if (force) {
      _google_status = 9;
      if (p) p->set("google_ok", true);
    }
    // The local service's account has no name, so it gets no greeting.
    if (!a.account.empty()) show_msg("Welcome " + a.account + "!");
  });
}

std::shared_ptr<Achievements>& itemAchievement() {
  // Null until someone assigns the shared object through the returned reference, so callers have
  // to test it.
  static std::shared_ptr<Achievements> a;
  return a;
}

ScoreSubmitter& submitScoresExt() {
  // Looks the object up at each call, so it may be created after the submitter. With no object or
  // an empty board name the score is dropped.
  static ScoreSubmitter s = [](const std::string& name, double val) {
    if (name.empty()) return;
    if (auto& a = itemAchievement()) a->submitScore(name, val);
  };
  return s;
}

}  // namespace vm
