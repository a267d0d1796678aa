/*
 * Turns the state of the current run into a score, then into a leaderboard entry, and moves that
 * entry to a local file, the database or the retry queue. scoreRun comes first: it writes the deck
 * counts into the run statistics, and makeScoreObj matches its lines to the rows by position. A
 * first upload and a resend work alike: a body without the day key is posted, and one callback
 * judges the answer with uploadStored. Both share the queue scores_unsubmitted(), which
 * writeUnsentScores copies to disk.
 */
#include "core/scores.h"

#include <map>
#include <utility>

#include "content/card_obj.h"
#include "content/keys.h"
#include "core/records.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"

namespace vm {

// The order is part of the contract: makeScoreObj pairs row i with line i of the score, and
// kTopBarScoreRows takes the first seven rows as the ones without deck counts.
const std::vector<ScoreRow>& scorePoints() {
  static const std::vector<ScoreRow> rows = {
      {"floors", k::floors, 5, false},        {"kills", k::kills, 2, false},
      {"elites1", k::elites1, 10, true},      {"elites2", k::elites2, 20, true},
      {"elites3", k::elites3, 30, true},      {"bosses", k::bosses, 50, false},
      {"skulls", k::skulls, 20, true},        {"collector", k::collector, 25, true},
      {"pauper", k::pauper, 50, true},        {"highlander", k::highlander, 2, true},
      {"curses", k::curses, 20, true},
  };
  return rows;
}

// Four cards tagged A and two tagged B, all of rarity 1, give collector 1, pauper 1 and highlander
// 0. An empty deck still gives pauper 1, because it holds no rare card.
DeckCounts deckScoreCounts(const Table& deck) {
  std::map<std::string, int> tags;  // tags of the cards of a tier above 0
  int rares = 0, curses = 0, cards = 0;
  for (const Value& v : deck.items()) {
    const Table* card = v.tablePtr();
    if (!card) continue;
    ++cards;
    double rarity = card->num(k::rarity);
    // Cards of rarity 0 stay out of the tag map, so repeats of them neither earn collector nor
    // spoil highlander.
    if (rarity > 0) ++tags[card->str(k::tag)];
    if (rarity == 3) ++rares;
    if (card->num(k::ctype) == CTYPE_CURSE) ++curses;
  }
  DeckCounts c;
  bool twice = false;
  for (const auto& [tag, n] : tags) {
    if (n >= 4) ++c.collector;
    if (n >= 2) twice = true;
  }
  c.pauper = rares == 0 ? 1 : 0;
  // The size includes the rarity 0 cards: five of those with one tag plus three cards with
  // different tags give 8, worth 16 points.
  c.highlander = twice ? 0 : cards;
  c.curses = curses >= 5 ? curses : 0;
  return c;
}

RunScore scoreRun(bool showAll) {
  TableRef deck = login_obj()->tbl(k::deck);
  // A run without a deck table gets 0 for all four counts, pauper included, unlike a run with an
  // empty deck.
  DeckCounts d = deck ? deckScoreCounts(*deck) : DeckCounts{};
  // These must be stored before the loop, which reads every row through getRunStat and would
  // otherwise score the deck rows from older values.
  setRunStat("collector", d.collector);
  setRunStat("pauper", d.pauper);
  setRunStat("highlander", d.highlander);
  setRunStat("curses", d.curses);
  RunScore s;
  for (const ScoreRow& row : scorePoints()) {
    ScoreLine line;
    line.id = row.id;
    line.count = getRunStat(row.id);
    line.points = line.count * row.points;
    // A hidden line is still added to the list, so the positions keep matching scorePoints().
    line.shown = showAll || !row.hiddenAtZero || line.count > 0;
    s.total += line.points;
    s.lines.push_back(std::move(line));
  }
  return s;
}

std::optional<std::string> scorePlayerName() {
  const TableRef& p = save_obj();
  if (Value custom = p->get(k::customName); custom.isString()) return custom.asString();
  if (playerName) return *playerName;
  if (Value last = p->get(k::playerName); last.isString()) return last.asString();
  return std::nullopt;
}

TableRef makeScoreObj(const RunScore& score, int achievementsUnlocked) {
  const Table& run = *login_obj();
  TableRef r = Table::make();
  // A score with fewer lines than rows fills the remaining fields with 0.
  for (std::size_t i = 0; i < scorePoints().size(); ++i)
    r->set(scorePoints()[i].key, i < score.lines.size() ? score.lines[i].count : 0);
  if (auto name = scorePlayerName()) r->set(k::nick, *name);
  // True exactly when scorePlayerName took its first choice, the typed name.
  r->set(k::custom, save_obj()->get(k::customName).isString());
  r->set(k::score, score.total);
  r->set(k::tag, run.str(k::tag));
  r->set(k::class_, run.str(k::class_));
  r->set(k::achievements, achievementsUnlocked);
  const BuildFlags& b = build();
  r->set(k::build, b.optionsBuild);
  r->set(k::version, b.optionsVersion);
  r->set(k::steam, b.options_steam);
  ConstTableRef deck = run.tbl(k::deck);
  r->set(k::cards, deck ? static_cast<double>(deck->size()) : 0.0);
  // Only relic fields holding a boolean true count; a field that is false or of another type adds
  // nothing.
  int items = 0;
  if (ConstTableRef relics = run.tbl(k::relics))
    for (const auto& [key, v] : relics->fields()) items += v.isBool() && v.asBool();
  r->set(k::items, items);
  r->set(k::hpmax, run.num(k::hpmax));
  if (Value ex = run.get(k::hpmaxex); !ex.isNil()) r->set(k::hpmaxex, ex);
  return r;
}

// ---- files ----------------------------------------------------------------------

namespace {

// An empty table has no elements to show that it is a list, so the mark says so.
TableRef emptyList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

// Keeps an unreadable local list aside under a name not yet taken.
void keepDamagedLocalScores(const std::string& text) {
  // The names tried are ".damaged", ".damaged2", ".damaged3" and so on; the bound on n ends the
  // search at ".damaged999".
  std::string name = std::string(kLocalScoresFile) + ".damaged";
  for (int n = 2; loadFile(name) && n < 1000; ++n) name = std::string(kLocalScoresFile) + ".damaged" + std::to_string(n);
  if (saveFile(name, text)) log(std::string(kLocalScoresFile) + ": not a list of scores, kept as " + name);
}

}  // namespace

TableRef readLocalScores() {
  auto text = loadFile(kLocalScoresFile);
  if (!text) return emptyList();
  JsonError err;
  auto v = parseJson(*text, &err);
  TableRef list = v && v->isTable() ? v->asTable() : nullptr;
  // A table without named fields is taken as a list, which admits arrays and turns away an object
  // with members.
  if (list && list->fieldCount() == 0) {
    list->readAsArray = true;
    return list;
  }
  // An array of nothing but nulls reads as an empty table too; anything
  // else is not our list.
  keepDamagedLocalScores(*text);
  return emptyList();
}

bool appendLocalScore(const Table& record) {
  TableRef list = readLocalScores();
  list->push(record.shallowCopy());
  return saveFile(kLocalScoresFile, dumpJson(Value(list)));
}

bool writeUnsentScores() {
  const TableRef& q = scores_unsubmitted();
  q->readAsArray = true;
  return saveFile(kUnsentScoresFile, b64(dumpJson(Value(q))));
}

// The loop also shortens a queue that is over the limit: with five entries it removes three, and
// the push then makes three again. Positions count from 1, so removeAt(1) takes the oldest.
void queueUnsentScore(const TableRef& record) {
  const TableRef& q = scores_unsubmitted();
  while (q->size() >= kMaxUnsentScores) q->removeAt(1);
  q->push(record);
  writeUnsentScores();
}

// ---- the upload -----------------------------------------------------------------

DbPath scorePathOf(const Table& record) {
  Value day = record.get(k::_ordinaldate);
  if (!day.isNil()) return DbPath{"daily", day.toDisplay(), "scores"};
  return DbPath{"scores"};
}

bool uploadStored(const DbResult& r) {
  if (r.isError || r.status < 200 || r.status >= 300) return false;
  const Table* answer = r.data.tablePtr();
  if (!answer) return false;
  Value name = answer->get(k::name);
  return name.isString() && !name.asString().empty();
}

SubmitStep submitScore(const TableRef& record, std::function<void(bool stored)> done) {
  const Table& run = *login_obj();
  if (run.flag(k::cheat) || run.flag(k::sandbox)) {
    show_msg("modded profiles dont participate in global scores");
    return SubmitStep::Modded;
  }
  // Stored before the threshold test, so that low scores are kept on the device too.
  appendLocalScore(*record);
  // A score of exactly 10 stays local.
  if (record->num(k::score) <= kUploadThreshold) {
    log("score " + formatNumber(record->num(k::score)) + ": kept on this device only");
    return SubmitStep::LocalOnly;
  }
  // What a failed upload queues: the entry, with the day of a daily run.
  TableRef queued = record->shallowCopy();
  if (run.flag(k::daily)) {
    Value day = run.get(k::_ordinaldate);
    // Without this stop scorePathOf would find no day and send a daily score to the general list.
    if (day.isNil()) {
      log("daily score without a day: not sent");
      return SubmitStep::LocalOnly;
    }
    queued->set(k::_ordinaldate, day);
  }
  // A second copy, because taking the day key out of the queued one would lose the path of a later
  // resend.
  TableRef body = record->shallowCopy();
  body->remove(k::_ordinaldate);
  DbPath path = scorePathOf(*queued);
  auto answered = [queued, path, done = std::move(done)](const DbResult& r) {
    bool stored = uploadStored(r);
    if (stored) {
      log("score sent to " + path.text());
      show_msg(get_txt("submitted") + ": " + get_txt("scores"));
    } else {
      log("score not sent to " + path.text() + " (" +
          (r.error.empty() ? "status " + std::to_string(r.status) : r.error) + "): queued");
      queueUnsentScore(queued);
      show_msg(get_txt("score_queued"));
    }
    if (done) done(stored);
  };
  std::shared_ptr<Firebase> db = leaderboardDb();
  if (!db) {
    // The callback runs at once here, so the entry is queued and done(false) called before
    // submitScore returns.
    answered(noLeaderboardDb());
    return SubmitStep::Sending;
  }
  db->post(path, Value(body), DbQuery{}, std::move(answered));
  return SubmitStep::Sending;
}

bool resubmitUnsentScore(std::function<void(bool stored)> done) {
  const TableRef& q = scores_unsubmitted();
  if (q->size() == 0) return false;
  const Table* oldest = q->at(1).tablePtr();
  if (!oldest) {  // not an entry at all: dropped
    q->removeAt(1);
    writeUnsentScores();
    return false;
  }
  Value queuedName = oldest->get(k::nick);
  std::optional<std::string> name =
      queuedName.isString() ? std::optional<std::string>(queuedName.asString()) : scorePlayerName();
  // The entry stays first in the queue, so the ones behind it wait until a usable name is known.
  if (!name || name->size() < 3 || name->size() > 12) return false;
  // Only the queue in memory changes here. The file keeps the entry until the next write, so a
  // game closed before the answer can still find it there.
  TableRef record = q->removeAt(1).asTable();
  // Written into the record itself, so that an entry queued again carries the name it was sent
  // under.
  record->set(k::nick, *name);
  TableRef body = record->shallowCopy();
  body->remove(k::_ordinaldate);
  DbPath path = scorePathOf(*record);
  auto answered = [record, path, done = std::move(done)](const DbResult& r) {
    bool stored = uploadStored(r);
    if (stored) {
      log("queued score sent to " + path.text());
      show_msg(get_txt("submitted") + ": " + get_txt("scores"));
    } else {
      log("queued score not sent to " + path.text() + " (" +
          (r.error.empty() ? "status " + std::to_string(r.status) : r.error) + "): queued again");
      // The queue may have filled up while the request was under way, so room is made again before
      // the entry goes to the end.
      const TableRef& queue = scores_unsubmitted();
      while (queue->size() >= kMaxUnsentScores) queue->removeAt(1);
      queue->push(record);
    }
    // Needed after both outcomes: a success takes the entry out of the file, a failure stores the
    // new order.
    writeUnsentScores();
    if (done) done(stored);
  };
  std::shared_ptr<Firebase> db = leaderboardDb();
  if (!db) {
    answered(noLeaderboardDb());
    return true;
  }
  db->post(path, Value(body), DbQuery{}, std::move(answered));
  return true;
}

std::shared_ptr<Firebase> leaderboardDb() { return database("db"); }

DbResult noLeaderboardDb() {
  DbResult r;
  r.isError = true;
  r.error = "no leaderboard database set";
  return r;
}

bool runScoreSubmitted() { return login_obj()->boolean(k::submitted); }

void markRunScoreSubmitted() {
  login_obj()->set(k::submitted, true);
  saveAt(SaveMoment::ScoreSubmitted);
}

}  // namespace vm
