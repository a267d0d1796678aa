/*
 * Builds bug reports from an error text and the scene hooks, limits them by total and by text, and
 * posts them to the database. Explicit reports and the first unhandled error both pass through
 * makeReport, which scrubs the text, and then through post, which counts and sends.
 * installBugTracker connects the bug sink and, outside the simulator, the platform's error hook
 * through weak references, so neither keeps the tracker alive. In the simulator the version notice
 * and the developer keys are started instead.
 */
#include "tavikBugtracker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/events.h"

namespace vm {
namespace {

// This holds an owning reference, so an installed tracker lives until another one, or null, takes
// its place.
std::shared_ptr<BugTracker>& installed() {
  static std::shared_ptr<BugTracker> t;
  return t;
}

bool envSimulator() {
  const char* v = std::getenv("VELLMOOR_SIMULATOR");
  return v && std::string(v) == "1";
}

}  // namespace

BugTracker::BugTracker(Options opts) {
  // A value given in the options wins over the environment, even when it is false.
  simulator_ = opts.simulator.value_or(envSimulator());
  const BuildFlags& b = build();
  if (b.moregamesName.empty()) show_msg("game name is not set!");
  title_ = get_name_id(b.moregamesName);
  version_ = get_name_id(b.optionsVersion);
  // Firebase keys cannot contain a dot, and this id is one part of the report path.
  for (char& c : version_)
    if (c == '.') c = '_';
  path_ = DbPath{"bugs", title_, version_};
  if (!opts.databaseUrl.empty()) db_ = firebase(opts.databaseUrl, opts.authToken);
  heroClass = []() -> std::optional<std::string> {
    TableRef run = login_obj();
    std::string cls = run ? run->str("class") : "";
    if (cls.empty()) return std::nullopt;
    return cls;
  };
}

std::shared_ptr<Firebase> BugTracker::db() const { return db_ ? db_ : database("bugs"); }

Value BugTracker::makeReport(const std::string& text, const std::optional<std::string>& stack) const {
  auto r = Table::make();
  r->set("text", hideSecrets(text));
  if (stack) r->set("stack", hideSecrets(*stack));
  r->set("version", build().optionsVersion);
  r->set("build", build().optionsBuild);
  // A hook that is unset or returns nothing leaves its fields out of the record, while a scene
  // without a name is still reported as "undefined".
  if (currentScene) {
    if (auto scene = currentScene()) {
      r->set("scene_dead", scene->dead);
      r->set("scene_cur", scene->name.empty() ? std::string("undefined") : scene->name);
    }
  }
  if (previousSceneName) {
    if (auto prev = previousSceneName()) r->set("scene_prev", *prev);
  }
  if (heroClass) {
    if (auto cls = heroClass()) r->set("class", *cls);
  }
  return Value(r);
}

// The total is checked before the text, and a text refused as a repeat does not use up any of the
// total. Texts are compared after scrubbing, because the record already holds the scrubbed form.
// With a limit of 3, the fourth equal text is only logged.
void BugTracker::post(Value report) {
  const std::string text = report.get("text").asString();
  if (posted_ >= kMaxReports) {
    if (!limitLogged_) log("bug reports: limit of this launch reached, no more are sent");
    limitLogged_ = true;
    return;
  }
  auto same = std::find_if(sameText_.begin(), sameText_.end(), [&](auto& e) { return e.first == text; });
  if (same == sameText_.end()) same = sameText_.insert(sameText_.end(), {text, 0});
  if (same->second >= kMaxSameText) {
    log("bug reports: this text was sent often enough: " + text);
    return;
  }
  // Counting comes before the database look-up, so the limits also cover reports that find no
  // database or fail on the network.
  ++same->second;
  ++posted_;
  std::shared_ptr<Firebase> db = this->db();
  if (!db) {
    log("bug report not sent (no bug database set)");
    return;
  }
  DbPath path = path_;
  // The callback holds the client and the path but not the tracker, so the answer may arrive after
  // the tracker is gone and the timestamp can still be written.
  db->post(path, report, {}, [db, path](const DbResult& r) {
    if (r.isError) {
      log("Network error!");
      return;
    }
    // Firebase answers a post with the new child's key under "name"; the timestamp needs that key,
    // so it takes a second request.
    std::string key = r.data.get("name").asString();
    if (key.empty()) return;  // an answer without a key ends the report
    log("bug reported:" + key);
    db->put(path.child(key).child("timestamp"), Firebase::serverTime(), {}, [](const DbResult& t) {
      if (t.isError) log("Network error!");
    });
  });
}

void BugTracker::reportBug(const std::string& text) { post(makeReport(text, std::nullopt)); }

void BugTracker::onUnhandledError(const std::string& message, const std::string& stack) {
  if (firstError_) {
    log("Handling the unhandled error " + hideSecrets(message));
    // The flag falls before the report is built, so another error raised during makeReport or post
    // is only logged.
    firstError_ = false;
    post(makeReport(message, stack));
  } else {
    log("Not handling the unhandled error " + hideSecrets(message));
  }
}

void BugTracker::announceVersion() {
  std::shared_ptr<Firebase> db = this->db();
  if (!simulator_ || !db) return;
  const BuildFlags& b = build();
  std::string file = "bugs_version." + b.optionsBuild;
  // This stays empty when the file is absent or does not parse, and any non-empty version then
  // counts as newer.
  std::string stored;
  if (auto text = loadFile(file)) {
    if (auto v = parseJson(*text)) stored = v->get("ver").asString();
  }
  bool missing = !loadFile(file).has_value();
  if (!missing && !(b.optionsVersion > stored)) return;
  Value ver(b.optionsVersion);
  auto quiet = [](const DbResult& r) {
    if (r.isError) log("Network error!");
  };
  db->put(DbPath{"games", title_, "version"}, ver, {}, quiet);
  db->put(DbPath{"games", title_, b.optionsBuild}, ver, {}, quiet);
  saveFile(file, dumpJson(Value(Table::record({{"ver", b.optionsVersion}}))));
}

void BugTracker::sweepDuplicates(std::function<void(int, int)> done) {
  std::shared_ptr<Firebase> db = this->db();
  if (!simulator_ || !db) return;
  DbPath path = path_;
  db->get(path, {}, [db, path, done](const DbResult& r) {
    if (r.isError) {
      log("Network error!");
      return;
    }
    int kept = 0, total = 0;
    std::vector<std::string> stacks, texts;
    auto seen = [](const std::vector<std::string>& list, const std::string& s) {
      return std::find(list.begin(), list.end(), s) != list.end();
    };
    if (auto* all = r.data.tablePtr()) {
      for (auto& [key, report] : all->fields()) {
        ++total;
        auto* rec = report.tablePtr();
        // Entries that are not records, or have neither text nor stack, count in the total but are
        // neither kept nor deleted.
        if (!rec) continue;
        bool hasStack = rec->get("stack").isString(), hasText = rec->get("text").isString();
        if (!hasStack && !hasText) continue;
        std::string stack = rec->str("stack"), text = rec->str("text");
        // One match is enough, and a deleted report's other value is not remembered. With reports
        // (s, t), (s, u) and (v, u) as stack and text, the second goes for its stack, and the
        // third stays because u was never stored: 2/3.
        if ((hasStack && seen(stacks, stack)) || (hasText && seen(texts, text))) {
          db->remove(path.child(key.str()), {}, [](const DbResult& d) {
            if (d.isError) log("Network error!");
          });
        } else {
          if (hasStack) stacks.push_back(stack);
          if (hasText) texts.push_back(text);
          ++kept;
        }
      }
    }
    log("bugs:" + std::to_string(kept) + "/" + std::to_string(total));
    if (done) done(kept, total);
  });
}

std::optional<std::string> BugTracker::screenshot() {
  if (!simulator_) return std::nullopt;
  // The counter goes up before saving, so a failed screenshot still uses its number.
  std::string name = "scr_" + build().optionsBuild + "_" + std::to_string(platform::contentWidth()) + "x" +
                     std::to_string(platform::contentHeight()) + "_" + std::to_string(++shots_) + ".png";
  auto path = pathFor(name, Dir::Documents);
  if (!path) return std::nullopt;
  // With an error code the folder creation does not throw; a folder that could not be made shows
  // up as a failed save below.
  std::error_code ec;
  std::filesystem::create_directories(documentsDir(), ec);
  if (!platform::saveScreenshot(*path)) {
    log("screenshot failed: " + name);
    return std::nullopt;
  }
  log("screenshot: " + name);
  return name;
}

void BugTracker::listenToDeveloperKeys() {
  // A keyListener_ of 0 means not listening, so a second call adds no second listener.
  if (!simulator_ || keyListener_) return;
  keyListener_ = platform::events::add("key", [this](platform::Event& e) {
    if (e.phase != "down") return false;
    if (e.keyName == "o") {
      sweepDuplicates();
      return true;
    }
    if (e.keyName == "p") {
      screenshot();
      return true;
    }
    return false;
  });
}

BugTracker::~BugTracker() {
  // The listener captured a plain this, so it must go before the object does, or the next key
  // press would use a destroyed tracker.
  if (keyListener_) platform::events::remove(keyListener_);
}

void installBugTracker(std::shared_ptr<BugTracker> tracker) {
  installed() = tracker;
  if (!tracker) {
    setBugSink(nullptr);
    platform::setUnhandledErrorHook(nullptr);
    return;
  }
  std::weak_ptr<BugTracker> weak = tracker;
  setBugSink([weak](std::string_view title, std::string_view details) {
    if (auto t = weak.lock()) {
      std::string text(title);
      if (!details.empty()) text.append(": ").append(details);
      t->reportBug(text);
    }
  });
  if (tracker->simulator()) {
    tracker->announceVersion();
    tracker->listenToDeveloperKeys();
    // This clears a hook that an earlier tracker outside the simulator may have set.
    platform::setUnhandledErrorHook(nullptr);
    return;
  }
  platform::setUnhandledErrorHook([weak](const std::string& message) {
    auto t = weak.lock();
    if (!t) return;
    // The boundary writes "<where>: <what>"; the where stands as the stack.
    std::size_t cut = message.find(": ");
    // Only the first ": " cuts, so the message may contain more of them: "load: bad value: 3"
    // gives the stack "load" and the message "bad value: 3". Without a cut the report still gets a
    // stack field, an empty one.
    if (cut == std::string::npos) {
      t->onUnhandledError(message, "");
    } else {
      t->onUnhandledError(message.substr(cut + 2), message.substr(0, cut));
    }
  });
}

std::shared_ptr<BugTracker> bugTracker() { return installed(); }

}  // namespace vm
