/*
 * Sends a stored run with a problem text to the database, lists such uploads and can load or
 * delete them. An upload starts with planSaveUpload, which checks the input and builds the record
 * that uploadSave takes. For the list, fetchSaves hands over an answer that listedSaves turns into
 * marked copies, newest first; savedLines and savedHint put a record into words. Loading goes
 * through playableRun, so nothing reaches the current run before the record's shape has been
 * checked. The database calls report their results through callbacks.
 */
#include "core/bug_report.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "content/keys.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scores.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

namespace {

const DbPath& savesPath() {
  static const DbPath p{"saves"};
  return p;
}

// Text fields of a listed record are shown, so only short plain texts are.
constexpr std::size_t kShownBytes = 64;

void networkError(const DbResult& r) {
  log("Network error!");
  if (!r.error.empty()) log("bug report: " + r.error);
}

// A field of a listed record as its line shows it: nothing when it is
// missing or false (and for a record or list, which no line can show).
std::string shown(const Value& v) {
  if (v.isString()) return utf8Prefix(v.asString(), kShownBytes);
  if (v.isNumber()) return formatNumber(v.asNumber());
  if (v.isBool()) return v.asBool() ? "true" : "";
  return "";
}

bool finite(const Value& v) { return v.isNumber() && std::isfinite(v.asNumber()); }

bool isList(const Table& t) { return t.fieldCount() == 0; }

}  // namespace

// ---- the problem text ------------------------------------------------------------

const std::vector<std::string>& problemBannedTexts() {
  static const std::vector<std::string> banned{".", "/", "\\"};
  return banned;
}

std::string cleanProblemText(std::string text) {
  for (const std::string& b : problemBannedTexts())
    for (std::size_t at; (at = text.find(b)) != std::string::npos;) text.erase(at, b.size());
  return utf8Prefix(text, kProblemMaxBytes);
}

// ---- the upload ------------------------------------------------------------------

TableRef uploadRecord(const Table& runFile, const std::string& problem) {
  // A deep copy, so the loot, the name and the build fields change in the upload and not in the
  // caller's record.
  TableRef r = runFile.deepCopy();
  r->set(k::rloot, emptyRunList());
  r->remove(k::cloot);
  r->remove(k::game);
  const BuildFlags& b = build();
  r->set(k::build, b.optionsBuild);
  r->set(k::version, b.optionsVersion);
  r->set(k::problem, cleanProblemText(problem));
  if (auto name = scorePlayerName())
    r->set(k::player, *name);
  else
    r->remove(k::player);
  return r;
}

UploadPlan planSaveUpload(const std::string& problem, const ConstTableRef& hero) {
  UploadPlan plan;
  // The first failing check decides the answer. The length is in bytes of the text as passed in,
  // and the untouched prompt counts as no text.
  if (problem.size() < kProblemMinBytes || problem == kProblemPrompt) {
    plan.check = UploadCheck::Prompt;
    return plan;
  }
  if (!hero) {
    plan.check = UploadCheck::NoHero;
    plan.toast = "choose hero in start menu";
    return plan;
  }
  std::string file = runFileName(hero->str(k::class_));
  std::optional<std::string> text = loadFile(file);
  if (!text || text->empty()) {
    plan.check = UploadCheck::NoSave;
    plan.toast = "no save";
    return plan;
  }
  std::string why;
  TableRef stored = decodeRecordText(*text, &why);
  if (!stored) {
    log("bug report: " + file + " " + why + ", not uploaded");
    plan.check = UploadCheck::Damaged;
    plan.toast = "your save cannot be read - not uploaded";
    return plan;
  }
  plan.check = UploadCheck::Ready;
  plan.record = uploadRecord(*stored, problem);
  return plan;
}

// Runs in two steps: the record is posted, then the time is put under the key the database gave
// it. `done` may be empty and is called once, at whichever step ends the upload. `db` is held by
// reference until the first answer, so it must live that long.
void uploadSave(Firebase& db, const TableRef& record, std::function<void(UploadOutcome)> done) {
  auto finish = [done](UploadOutcome o) {
    if (done) done(o);
  };
  db.post(savesPath(), Value(record), {}, [&db, finish](const DbResult& r) {
    if (r.isError) {
      networkError(r);
      return finish(UploadOutcome::Network);
    }
    Value name = r.data.get(k::name);
    if (!name.isString() || !dbKeyAllowed(name.asString())) {
      // An answer without the new child's key: the upload cannot be told
      // apart from a refusal, so it is not reported as done.
      log("bug report: no key in the answer: " + r.response);
      show_msg("save not uploaded: no key in the answer");
      return finish(UploadOutcome::NoKey);
    }
    std::string key = name.asString();
    show_msg("save uploaded:" + key);
    // The record is already stored here, so a failed timestamp is only logged and the outcome
    // stays Uploaded.
    db.put(savesPath().child(key).child("timestamp"), Firebase::serverTime(), {}, [key, finish](const DbResult& t) {
      log("bug report: timestamp of " + key + ": " + (t.isError ? t.error : t.response));
      finish(UploadOutcome::Uploaded);
    });
  });
}

// ---- the list ----------------------------------------------------------------------

DbQuery savesQuery() {
  DbQuery q;
  q.orderBy = "$key";
  q.limitToLast = kListedSaves;
  return q;
}

// `done` runs on every outcome, with no value after an error or an empty answer. `failed` runs
// before it and only for an error, so a caller must expect both calls.
void fetchSaves(Firebase& db, std::function<void(const std::optional<Value>&)> done, std::function<void()> failed) {
  db.get(savesPath(), savesQuery(), [done, failed](const DbResult& r) {
    std::optional<Value> answer;
    if (r.isError) {
      networkError(r);
      if (failed) failed();
    } else if (r.data.isNil())
      log("response:" + r.response);
    else
      answer = r.data;
    if (done) done(answer);
  });
}

std::vector<ListedSave> listedSaves(const Value& answer, bool everyone, const std::optional<std::string>& name) {
  std::vector<ListedSave> out;
  const Table* all = answer.tablePtr();
  if (!all) return out;
  // With `everyone` false and no name, nothing is listed; the test also keeps *name from being
  // read when there is none, and an empty name from matching an empty player.
  bool named = name && !name->empty();
  for (const auto& [key, v] : all->fields()) {
    const Table* rec = v.tablePtr();
    if (!rec || rec->size() > 0) continue;  // a record, not a list
    if (!everyone) {
      Value who = rec->get(k::player);
      if (!named || !who.isString() || who.asString() != *name) continue;
    }
    TableRef copy = rec->deepCopy();
    copy->set(k::cheat, true);
    out.push_back({key.str(), copy});
  }
  // The database's keys of added children grow with time.
  std::sort(out.begin(), out.end(), [](const ListedSave& a, const ListedSave& b) { return a.key > b.key; });
  if (out.size() > static_cast<std::size_t>(kListedSaves)) out.resize(kListedSaves);
  return out;
}

std::array<std::string, 7> savedLines(const Table& record) {
  std::array<std::string, 7> lines;
  // The label appears only with a value: hp 40 gives "hp: 40", a missing one an empty line, so
  // each field keeps its place in the array.
  auto labelled = [](const char* label, const std::string& v) { return v.empty() ? v : label + v; };
  lines[0] = shown(record.get(k::player));
  lines[1] = labelled("hp: ", shown(record.get(k::hp)));
  lines[2] = labelled("hpmax: ", shown(record.get(k::hpmax)));
  // Listed and keyed entries are both counted, so 3 of one and 2 of the other give "deck: 5".
  if (const Table* deck = record.get(k::deck).tablePtr())
    lines[3] = "deck: " + std::to_string(deck->size() + deck->fieldCount());
  lines[4] = labelled("dead: ", shown(record.get(k::dead)));
  lines[5] = shown(record.get(k::build));
  lines[6] = shown(record.get(k::version));
  return lines;
}

std::string savedHint(const Table& record) {
  Value p = record.get(k::problem);
  if (p.isString() && !p.asString().empty()) return utf8Prefix(p.asString(), kProblemMaxBytes);
  return get_txt("save");
}

// ---- loading and deleting ------------------------------------------------------------

namespace {

// The structure the map, the top bar and the battles rely on.
std::string runShapeProblem(const Table& r) {
  // The first problem found is returned; an empty text means none. Relics and map may be missing
  // but must have the right shape when present; `hp` may be 0, `hpmax` may not.
  if (!r.get(k::class_).isString() || r.str(k::class_).empty()) return "no hero class";
  if (!finite(r.get(k::hp)) || !finite(r.get(k::hpmax)) || r.num(k::hpmax) <= 0) return "no hit points";
  ConstTableRef deck = r.tbl(k::deck);
  if (!deck || !isList(*deck)) return "no deck";
  for (const Value& c : deck->items())
    if (!c.isTable() || !c.get(k::tag).isString()) return "a card of the deck is no card";
  if (r.has(k::relics)) {
    ConstTableRef relics = r.tbl(k::relics);
    if (!relics || relics->size() > 0) return "relics are no set";
  }
  if (r.has(k::map)) {
    ConstTableRef map = r.tbl(k::map);
    if (!map) return "the map is no map";
    if (map->has(k::points)) {
      ConstTableRef points = map->tbl(k::points);
      if (!points || !isList(*points)) return "the map has no points";
      for (const Value& p : points->items())
        if (!p.isTable()) return "a point of the map is no point";
    }
  }
  return "";
}

// The run a stored record makes (over the run defaults), or null with why.
TableRef playableRun(const Table& stored, std::string& why) {
  why.clear();
  if (stored.size() > 0) why = "a list, not a record";
  // Tested on the stored record itself, because the defaults could fill in a missing field and
  // hide the gap. The first reason found is kept.
  for (const Key& own : {k::class_, k::hp, k::hpmax, k::deck})
    if (why.empty() && !stored.has(own)) why = "no " + own.str();
  if (!why.empty()) return nullptr;
  TableRef run = runOverDefaults(*stored.deepCopy());
  why = runShapeProblem(*run);
  return why.empty() ? run : nullptr;
}

}  // namespace

std::string runRecordProblem(const Table& record) {
  // Builds the run and drops it, so the verdict comes from the same checks openListedSave makes.
  std::string why;
  playableRun(record, why);
  return why;
}

bool openListedSave(const Table& record, bool simulator) {
  if (!simulator) {
    show_msg("this is someone else save");
    show_msg("if you load it - it will remove yours");
    show_msg("I disabled this option for non-developers for now");
    return false;
  }
  std::string why;
  // login_obj is touched only after this check, so a refused record leaves the current run as it
  // was.
  TableRef run = playableRun(record, why);
  if (!run) {
    log("bug report: the save is no run: " + why);
    show_msg("this save is no run - not loaded");
    return false;
  }
  run->set(k::cheat, true);
  dropUnknownRelics(*run);
  // The mark and the dropping of unknown relics come first, so the current run never holds the
  // record without them; openRun follows once the new contents are in place.
  replaceContents(*login_obj(), *run);
  openRun();
  show_msg("you loaded modded save - no global scores on this one");
  return true;
}

void deleteUploadedSave(Firebase& db, const std::string& key, std::function<void()> done) {
  // `done` runs after a failure too and is not told of it, so its call does not prove the
  // deletion.
  db.remove(savesPath().child(key), {}, [done](const DbResult& r) {
    if (r.isError)
      networkError(r);
    else
      log("deleted:" + r.response);
    if (done) done();
  });
}

}  // namespace vm
