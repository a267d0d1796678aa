/*
 * Turns raw lobby answers into checked tables, and a chosen game into the records a battle starts
 * from. The checking functions build a new table and copy over only what passes, so unknown fields
 * vanish without a list of them. lobbyGamesRecord runs lobbyGameRecord on each game, which in turn
 * uses lobbyPlayersRecord and enemyTags; lobbyGamesShown then picks and sorts the result.
 * makeLobbyBattle and coopMapPoint come last, the second taking the battle record as input. The
 * functions keep no state between calls.
 */
#include "core/coop_lobby.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "content/keys.h"
#include "framework/push_id.h"

namespace vm {

namespace {

constexpr std::size_t kTextLength = 64;   // nick, hero, tags, versions
constexpr std::size_t kMaxPlayers = 8;    // players of one game
constexpr std::size_t kMaxEnemies = 8;    // enemies of one squad
constexpr double kMaxStamp = 1e14;        // ms since 1970, far beyond any clock

bool shortText(const Value& v) { return v.isString() && v.asString().size() <= kTextLength; }
// The finite and range checks keep later arithmetic on stamps, such as the age in lobbyGameAge,
// within what a long long can hold.
bool stamp(const Value& v) { return v.isNumber() && std::isfinite(v.asNumber()) && v.asNumber() >= 0 && v.asNumber() <= kMaxStamp; }

// Copies the field when its value passes the check.
void keep(Table& out, const Table& in, const Key& k, bool (*ok)(const Value&)) {
  const Value* v = in.find(k);
  if (v && ok(*v)) out.set(k, *v);
}

// Takes a plain list of 1 to 8 tags without named fields. A single empty, overlong or non-text tag
// refuses the whole list, so a squad never arrives with some enemies missing.
TableRef enemyTags(const Value& v) {
  const Table* t = v.tablePtr();
  if (!t || !t->fields().empty() || t->size() == 0 || t->size() > kMaxEnemies) return nullptr;
  TableRef out = Table::make();
  out->readAsArray = true;
  for (const Value& e : t->items()) {
    if (!shortText(e) || e.asString().empty()) return nullptr;
    out->push(e);
  }
  return out;
}

// A copy of a list of tags, written [] when empty.
TableRef listOf(const Value& v) {
  // Anything that is no table gives an empty list, so callers can pass a missing field directly.
  TableRef out = v.isTable() ? v.tablePtr()->listCopy() : Table::make();
  out->readAsArray = true;
  return out;
}

}  // namespace

bool lobbyFileWord(const std::string& word) {
  if (word.empty() || word.size() > 32) return false;
  // Dots, slashes and capitals all fail, so the word can add neither a directory nor an extension
  // to the file name.
  for (char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

TableRef lobbyUserRecord(const Value& answer, const std::string& userId) {
  const Table* in = answer.tablePtr();
  if (!in || !isPushId(userId)) return nullptr;
  TableRef out = Table::make();
  keep(*out, *in, k::nick, shortText);
  keep(*out, *in, k::ver, shortText);
  keep(*out, *in, k::build, shortText);
  keep(*out, *in, k::hero, shortText);
  keep(*out, *in, k::timestamp, stamp);
  // Set from the argument, whatever id the answer itself may claim. Fields that failed their check
  // are just absent, so the record may hold nothing but this.
  out->set(k::userId, userId);
  return out;
}

TableRef lobbyPlayersRecord(const Value& answer) {
  TableRef out = Table::make();
  const Table* in = answer.tablePtr();
  if (!in) return out;
  for (const auto& [key, v] : in->fields()) {
    // Counts the players accepted so far, so skipped keys use up none of the 8 places.
    if (out->fieldCount() >= kMaxPlayers) break;
    if (!isPushId(key.str()) || !v.isTable()) continue;
    double ready = v.tablePtr()->num(k::ready);
    // Only exactly 1 means ready; 2 or 0.5 becomes 0.
    out->set(key, Value(Table::record({{k::ready, ready == 1 ? 1 : 0}})));
  }
  return out;
}

TableRef lobbyGameRecord(const Value& answer, const std::string& gameId) {
  const Table* in = answer.tablePtr();
  if (!in || !isPushId(gameId)) return nullptr;
  TableRef out = Table::make();
  // A host id that is no database key is dropped, but the game itself is kept.
  if (const Value* h = in->find(k::hostID); h && h->isString() && isPushId(h->asString())) out->set(k::hostID, *h);
  keep(*out, *in, k::hostNick, shortText);
  keep(*out, *in, k::state, shortText);
  keep(*out, *in, k::timestamp, stamp);
  // Numbers are accepted as well as texts, and lobbyVersion can read both.
  if (const Value* v = in->find(k::ver); v && (shortText(*v) || v->isNumber())) out->set(k::ver, v->toDisplay());
  if (TableRef e = enemyTags(in->get(k::enemies))) out->set(k::enemies, e);
  // Set even when the answer has no players, so readers find a map, if an empty one.
  out->set(k::players, lobbyPlayersRecord(in->get(k::players)));
  out->set(k::gameId, gameId);
  return out;
}

TableRef lobbyGamesRecord(const Value& answer) {
  TableRef out = Table::make();
  const Table* in = answer.tablePtr();
  if (!in) return out;
  for (const auto& [key, v] : in->fields())
    if (TableRef g = lobbyGameRecord(v, key.str())) out->set(key, g);
  return out;
}

double lobbyVersion(const Value& ver) {
  if (ver.isNumber()) return ver.asNumber();
  if (!ver.isString()) return 0;
  const std::string& s = ver.asString();
  char* end = nullptr;
  // Reads the leading number and ignores what follows: "1.25b" gives 1.25, while "beta" and "inf"
  // give 0. Versions compare as decimals, so "1.10" ranks below "1.9".
  double d = std::strtod(s.c_str(), &end);
  return end != s.c_str() && std::isfinite(d) ? d : 0;
}

std::vector<TableRef> lobbyGamesShown(const Table& games, const std::string& myGameId) {
  std::vector<TableRef> out;
  for (const auto& [key, v] : games.fields()) {
    const Table* g = v.tablePtr();
    if (!g || !g->has(k::hostNick)) continue;
    if (!myGameId.empty() && key.str() != myGameId) continue;
    out.push_back(const_cast<Value&>(v).asTable());
  }
  // Versions 1, 2, 2 with stamps 50, 10, 30 are listed as 2 (30), 2 (10), 1 (50). Full ties keep
  // the order of the table.
  std::stable_sort(out.begin(), out.end(), [](const TableRef& a, const TableRef& b) {
    double va = lobbyVersion(a->get(k::ver)), vb = lobbyVersion(b->get(k::ver));
    if (va != vb) return va > vb;
    return a->num(k::timestamp) > b->num(k::timestamp);
  });
  return out;
}

std::string lobbyGameAge(double ownStampMs, double gameStampMs) {
  auto t = static_cast<long long>(std::floor((ownStampMs - gameStampMs) / 1000));
  // Exactly 60 seconds still shows as "60s"; 61 to 119 show as "1m" and 120 as "2m".
  if (t > 60) return std::to_string(static_cast<long long>(std::floor(static_cast<double>(t) / 60))) + "m";
  return std::to_string(t) + "s";
}

TableRef makeLobbyBattle(const Table& game, const Table& players, const std::string& hostId) {
  TableRef seats = Table::make();
  int seat = 0;
  for (const auto& [key, v] : players.fields()) {
    // A skipped key takes no seat number, so seats stay without gaps and `players_l` equals the
    // number of seats: a valid, a bad and a valid key give seats 1 and 2 and a length of 2.
    if (!isPushId(key.str())) continue;
    seats->set(key, Value(Table::record({{k::_p, ++seat}})));
  }
  TableRef out = Table::make();
  out->set(k::state, "starting");
  out->set(k::turn, 1);
  out->set(k::players_l, seat);
  out->set(k::players, seats);
  Value enemies = game.get(k::enemies);
  out->set(k::enemies, listOf(enemies));
  out->set(k::gameId, game.str(k::gameId));
  out->set(k::hostID, hostId);
  return out;
}

TableRef coopMapPoint(const TableRef& lobbyBattle, const TableRef& myUserEntry) {
  TableRef party = Table::make();
  party->set(k::tag, "Stage 1");
  party->set(k::lvl, 3);
  // Without a battle record the party gets an empty unit list. Otherwise it gets its own copy of
  // the list, apart from the one under `game`.
  Value enemies = lobbyBattle ? lobbyBattle->get(k::enemies) : Value();
  party->set(k::units, listOf(enemies));
  TableRef point = Table::make();
  point->set(k::ptype, "elite");
  point->set(k::lvl, 3);
  point->set(k::pve, true);
  point->set(k::game, lobbyBattle);
  point->set(k::myUserEntry, myUserEntry);
  point->set(k::party, party);
  return point;
}

}  // namespace vm
