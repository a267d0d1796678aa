/*
 * Fetches the day's modifiers in a series of callbacks and writes them into the Daily Climb tables
 * already handed out. The time service names the day, then the cache file or the database gives
 * the stored list; an empty day is drawn, written and read back first. Whatever the source,
 * chain() maps the list to the game's own records before anything is linked to Proceed. `state`
 * follows the steps and ends as Loaded, Refused or Failed. The callbacks hold weak pointers, so an
 * answer for a run start that has since been replaced is dropped.
 */
#include "core/daily_run.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "content/data_events.h"
#include "content/keys.h"
#include "core/run_start.h"
#include "core/scores.h"
#include "framework/director.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "platform/http.h"

namespace vm {

namespace {

// The time service answers a short record; anything much larger is no
// such answer.
constexpr std::size_t kTimeAnswerMaxBytes = 64u << 10;

TableRef newList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

DbPath modsPath(const std::string& day) { return DbPath{"daily", day, "mods"}; }

// The player may have left the start screen while the answers were under way; take() asks this
// before it shows its message.
bool startScreenShown() {
  LocalGroupRef scene = director().getCurrHandler();
  return scene && !scene->dead && scene->name == "start";
}

// The day's value as the database gave it, kept for the rest of the day.
void writeCache(const std::string& day, const Value& mods) {
  // Holds the stored value itself, not the accepted records, so a later read goes through the same
  // check as a database answer.
  TableRef cache = Table::record({{"date", day}, {"mods", mods}});
  if (!saveFile(kDailyModsFile, dumpJson(Value(cache)))) log("daily run: the day's modifiers could not be cached");
}

}  // namespace

std::optional<std::string> timeServiceUrl() {
  const TableRef& s = settings();
  std::string base = s ? s->str(kTimeServerSetting) : "";
  if (base.empty()) return std::nullopt;
  // The path is appended to the end of the base, so a '?' or '#' would push it into the query or
  // the fragment. Blanks and control characters are refused as well.
  for (unsigned char c : base)
    if (c <= ' ' || c == 0x7f || c == '?' || c == '#') return std::nullopt;
  std::string scheme = base.substr(0, base.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Without a colon the whole base counts as the scheme and fails the name test. The length test
  // refuses a base that has nothing behind "://".
  if ((scheme != "http" && scheme != "https") || base.compare(scheme.size(), 3, "://") != 0 ||
      base.size() <= scheme.size() + 3)
    return std::nullopt;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Trailing slashes are gone by now, so a base with or without one gives the same address.
  return base + kTimeServicePath;
}

std::optional<std::string> dayKeyOf(const std::string& answer) {
  std::optional<Value> v = parseJson(answer);
  if (!v || !v->isTable()) return std::nullopt;
  Value day = v->get(VM_KEY("ordinalDate"));
  if (!day.isString() && !day.isNumber()) return std::nullopt;
  std::string key = day.toDisplay();
  if (key.empty()) return std::nullopt;
  return key;
}

// All or nothing: the first entry that names no known modifier refuses the whole list. `out.mods`
// is filled only at the end, so a refusal leaves it empty.
AcceptedMods acceptDailyMods(const Value& stored, const ConstTableRef& customs) {
  AcceptedMods out;
  const Table* list = stored.tablePtr();
  if (!list || list->fieldCount() > 0) {
    out.refused = "the day's modifiers are not a list";
    return out;
  }
  if (list->size() == 0 || list->size() > kDailyModCount) {
    out.refused = "the day holds " + std::to_string(list->size()) + " modifiers";
    return out;
  }
  std::vector<ConstTableRef> mods;
  for (const Value& entry : list->items()) {
    const Table* remote = entry.tablePtr();
    Value tag = remote ? remote->get(k::tag) : Value();
    ConstTableRef local;
    // `customs` is searched by tag and the first match wins. Every other field of the stored entry
    // is ignored.
    if (tag.isString() && customs)
      for (const Value& c : customs->items())
        if (const Table* m = c.tablePtr(); m && m->str(k::tag) == tag.asString()) {
          local = c.asTable();
          break;
        }
    if (!local) {
      out.refused = "the day names a modifier this game does not have" +
                    (tag.isString() ? ": " + tag.asString() : std::string());
      return out;
    }
    mods.push_back(local);
  }
  out.mods = std::move(mods);
  return out;
}

TableRef drawDailyMods(const ConstTableRef& customs, Rng& gen) {
  TableRef out = newList();
  // The group order fixes both the order of the stored list and the order of the draws; an empty
  // group uses no draw.
  for (int group : {3, 4, 5}) {
    std::vector<const Table*> cands;
    if (customs)
      for (const Value& v : customs->items())
        if (const Table* m = v.tablePtr(); m && m->integer(k::ctype, 0) == group) cands.push_back(m);
    if (cands.empty()) continue;
    // upTo(n) counts from 1, hence the - 1: with four candidates a roll of 4 takes cands[3].
    const Table* drawn = cands[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(cands.size()))) - 1];
    out->push(drawn->shallowCopy());
  }
  return out;
}

// For modifiers A, B, C the result is Proceed -> A -> B -> C, and the list reads [C], [B], [A],
// Proceed, Back. Meant to run once per list, since a second call would add its entries to the
// first's.
void chainDailyMods(Table& dailyList, Table& proceed, const std::vector<ConstTableRef>& mods,
                    const std::string& day) {
  TableRef chain = proceed.tbl(k::actions);
  if (!chain) {
    chain = newList();
    proceed.set(k::actions, chain);
  }
  for (std::size_t i = 0; i < mods.size(); ++i) {
    // The copy takes the day's marks, so the game's own record stays as it is for other runs. A
    // shallow copy is enough because only top-level fields are replaced.
    TableRef copy = mods[i]->shallowCopy();
    copy->set(k::daily, true);
    copy->set(k::_ordinaldate, day);
    copy->remove(k::txt);  // its line is its effects alone
    chain->push(copy);
    if (i + 1 < mods.size()) {
      // The copy is already in the chain, but tables are shared by reference, so the `actions` set
      // now is seen there too. The last copy keeps the `actions` of its own record.
      TableRef next = newList();
      copy->set(k::actions, next);
      chain = next;
    }
    TableRef preview = mods[i]->shallowCopy();
    preview->set(k::disabled, true);
    preview->set(k::txt, "[" + mods[i]->str(k::tag) + "]");
    // Position 1 is the head of the list, so each preview pushes the earlier ones down and the
    // last modifier ends up first.
    dailyList.insert(1, Value(preview));
  }
  if (!mods.empty()) {
    proceed.remove(k::disabled);
    proceed.remove(k::hint);
  }
}

// ---- one run start's request ----------------------------------------------------

std::shared_ptr<DailyRun> DailyRun::make(const TableRef& top) {
  // Must be owned by a shared_ptr: the request steps call weak_from_this(), which gives an empty
  // pointer without such an owner.
  auto d = std::make_shared<DailyRun>();
  d->proceed = Table::make();
  d->proceed->set(k::txt, "[Proceed]");
  d->proceed->set(k::actions, newList());
  d->proceed->set(k::disabled, true);
  d->proceed->set(k::hint, get_txt("loading"));
  d->list = newList();
  // The list and the `proceed` field hold the same table, so later changes to the hint or to
  // `disabled` show in the list at once.
  d->list->push(d->proceed);
  d->list->push(backOption(top));
  return d;
}

// Leaves `disabled` alone: make() set it, and only chainDailyMods() takes it away.
void DailyRun::fail(const std::string& why, const char* hint) {
  log("daily run: " + why);
  state = State::Failed;
  // Proceed stops saying `loading`: what is missing, and how to start it.
  proceed->set(k::hint, get_txt(hint));
}

void DailyRun::refuse(const std::string& why) {
  log("daily run: refused: " + why);
  state = State::Refused;
  proceed->set(k::disabled, true);
  proceed->set(k::hint, get_txt("daily_refused"));
}

void DailyRun::chain(const Value& stored) {
  AcceptedMods accepted = acceptDailyMods(stored, customs());
  if (!accepted.refused.empty()) {
    refuse(accepted.refused);
    return;
  }
  chainDailyMods(*list, *proceed, accepted.mods, day);
  state = State::Loaded;
}

void DailyRun::request() {
  std::optional<std::string> url = timeServiceUrl();
  if (!url) {
    fail("no time service address is set (setting " + std::string(kTimeServerSetting) + ")", kOnlineNeeded);
    return;
  }
  // Set before the request goes out, so a second call of the dailyRequest hook finds the run no
  // longer NotAsked and sends nothing.
  state = State::AskingTime;
  http::Request req;
  req.url = *url;
  req.connectTimeoutMs = 5000;
  req.timeoutMs = 15000;
  req.maxBytes = kTimeAnswerMaxBytes;
  std::weak_ptr<DailyRun> weak = weak_from_this();
  http::request(std::move(req), [weak](const http::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    if (r.isError) {
      self->fail("Network error! " + r.errorText);
      return;
    }
    // `isError` was dealt with above; an answer outside 200 to 299 still has a body, but it is not
    // read for a day. A 404 ends as "gave no day (status 404)".
    std::optional<std::string> key = r.status >= 200 && r.status < 300 ? dayKeyOf(r.response) : std::nullopt;
    if (!key) {
      self->fail("the time service gave no day (status " + std::to_string(r.status) + ")");
      return;
    }
    self->day = *key;
    self->checkDailyMods(*key);
  });
}

void DailyRun::checkDailyMods(const std::string& d) {
  day = d;
  if (std::optional<std::string> text = loadFile(kDailyModsFile)) {
    std::optional<Value> cache = parseJson(*text);
    if (cache && cache->isTable()) {
      Value date = cache->get(VM_KEY("date"));
      // Compared as displayed text, since the day key may have been a number or a text in the
      // service's answer. A match goes straight to chain(), with no database read and no rewrite
      // of the cache.
      if (!date.isNil() && date.toDisplay() == d) {
        chain(cache->get(k::mods));
        return;
      }
      // Another day's list.
      removeFile(kDailyModsFile);
    }
    // A cache that does not read is left as it is; the database answers.
  }
  getDailyMods(d);
}

// A nil answer is no error here: it reaches `onData`, where getDailyMods() takes it as an empty
// day and readBack() as a failure.
void DailyRun::askMods(const std::string& d, State asking, std::function<void(DailyRun&, const Value&)> onData) {
  std::shared_ptr<Firebase> db = leaderboardDb();
  if (!db) {
    fail("no leaderboard database is set", kOnlineNeeded);
    return;
  }
  state = asking;
  std::weak_ptr<DailyRun> weak = weak_from_this();
  db->get(modsPath(d), DbQuery{}, [weak, onData = std::move(onData)](const DbResult& r) {
    auto self = weak.lock();
    if (!self) return;
    if (r.isError) {
      // No answer, a refusal or a page that is no JSON: not an empty day.
      self->fail("Network error! " + r.error);
      return;
    }
    onData(*self, r.data);
  });
}

void DailyRun::take(const std::string& d, const Value& stored) {
  // Cached before the check in chain(), so a list that gets refused is refused again from the file
  // for the rest of that day.
  writeCache(d, stored);
  chain(stored);
  if (startScreenShown()) show_msg("daily mods loaded");
}

void DailyRun::getDailyMods(const std::string& d) {
  // `d` is captured by value because the answer can come after the caller's string is gone.
  askMods(d, State::AskingDb, [d](DailyRun& self, const Value& data) {
    if (!data.isNil()) {
      self.take(d, data);
      return;
    }
    // The first client of the day: draw, write, and play what the
    // database then holds.
    TableRef drawn = drawDailyMods(customs(), dailyRng());
    // With no candidates in any group there is nothing to write, so the day's entry in the
    // database is left untouched.
    if (drawn->size() == 0) {
      self.fail("no custom modifiers to draw the day's from", "daily_refused");
      return;
    }
    std::shared_ptr<Firebase> dbw = leaderboardDb();
    if (!dbw) {
      self.fail("no leaderboard database is set", kOnlineNeeded);
      return;
    }
    self.state = State::Writing;
    std::weak_ptr<DailyRun> weak = self.weak_from_this();
    dbw->put(modsPath(d), Value(drawn), DbQuery{}, [weak, d](const DbResult& w) {
      auto me = weak.lock();
      if (!me) return;
      if (w.isError) {
        me->fail("Network error! " + w.error);
        return;
      }
      me->readBack(d);
    });
  });
}

void DailyRun::readBack(const std::string& d) {
  askMods(d, State::ReadingBack, [d](DailyRun& self, const Value& data) {
    // Still empty after our write: no second draw, the day waits.
    if (data.isNil()) {
      self.fail("the day's modifiers are missing after they were written");
      return;
    }
    self.take(d, data);
  });
}

std::shared_ptr<DailyRun>& currentDailyRun() {
  static std::shared_ptr<DailyRun> current;
  return current;
}

// Seeded once, on first use, and then shared by all draws of the process.
Rng& dailyRng() {
  static Rng gen(freshSeed());
  return gen;
}

void installDailyRun() {
  DailyHooks& hooks = dailyHooks();
  hooks.dailyList = [](const TableRef& top) {
    // Replaces the request of the previous run start. dailyRequest acts on this object, so it does
    // nothing until a list has been built.
    currentDailyRun() = DailyRun::make(top);
    return currentDailyRun()->list;
  };
  hooks.dailyRequest = [] {
    // The local copy of the pointer keeps the object alive while request() runs.
    if (auto d = currentDailyRun(); d && d->state == DailyRun::State::NotAsked) d->request();
  };
}

}  // namespace vm
