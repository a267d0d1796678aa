/*
 * Turns the lobby's map point into a co-op battle and keeps each hero class's co-op deck in a
 * file. open() has setupFrom() check the game record and gather ids, seats and players, then
 * builds the link from that setup and the battle protocol on top of the link. A record that does
 * not hold ends in a null session, which the caller takes as a battle fought alone. start() joins
 * link and protocol, and frame() then drives both. The deck functions share no state with the
 * session.
 */
#include "core/coop_session.h"

#include <cmath>
#include <set>

#include "content/keys.h"
#include "core/packs.h"
#include "core/records.h"
#include "framework/log.h"
#include "framework/push_id.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"

namespace vm {

namespace {

constexpr std::size_t kNickLength = 40;
constexpr int kMaxSeats = 8;
constexpr std::size_t kMaxEnemies = 12;

ConstTableRef heroTagged(const Table* heroList, const std::string& tag) {
  if (!heroList || tag.empty()) return nullptr;
  for (const Value& v : heroList->items())
    if (const Table* h = v.tablePtr(); h && h->str(k::tag) == tag) return v.asTable();
  return nullptr;
}

// A nick that is no text or is longer than 40 bytes is dropped whole, not cut; setupFrom() then
// falls back to the seat's name.
std::string nickOf(const Table* rec) {
  if (!rec) return {};
  const Value n = rec->get(k::nick);
  return n.isString() && n.asString().size() <= kNickLength ? n.asString() : std::string();
}

}  // namespace

// Returns "" when the record holds, else the reason. `out` is filled along the way and players are
// appended, so pass a fresh setup and ignore its content after a failure.
std::string CoopSession::setupFrom(const Table& mapPoint, const Table* lobbyPlayers, const Table* heroList,
                                   battle::CoopSetup& out) {
  ConstTableRef game = mapPoint.tbl(k::game);
  if (!game) return "no game";
  ConstTableRef me = mapPoint.tbl(k::myUserEntry);
  if (!me) return "no own user record";
  out.gameId = game->str(k::gameId);
  out.hostId = game->str(k::hostID);
  out.userId = me->str(k::userId);
  if (!isPushId(out.gameId)) return "the game id is no key";
  if (!isPushId(out.hostId)) return "the host's id is no key";
  if (!isPushId(out.userId)) return "the own id is no key";
  ConstTableRef players = game->tbl(k::players);
  if (!players || players->fieldCount() == 0 || players->fieldCount() > static_cast<std::size_t>(kMaxSeats))
    return "no players, or too many";
  std::set<int> seats;
  bool meThere = false, hostThere = false;
  for (const auto& [key, v] : players->fields()) {
    const std::string uid = key.str();
    if (!isPushId(uid)) return "a player's id is no key";
    const Table* p = v.tablePtr();
    const Value seat = p ? p->get(k::_p) : Value();
    // All checks come before the cast to int: 2.5 fails the floor test, 0 and 9 fail the range,
    // and NaN fails because it is unequal to itself.
    if (!seat.isNumber() || seat.asNumber() != std::floor(seat.asNumber()) || seat.asNumber() < 1 ||
        seat.asNumber() > kMaxSeats)
      return "a seat out of range";
    const int s = static_cast<int>(seat.asNumber());
    if (!seats.insert(s).second) return "a seat twice";
    battle::CoopPlayer cp;
    cp.userId = uid;
    cp.seat = s;
    // The own nick comes from the map point's user record, not from the lobby's cache, and the own
    // player's `hero` is left unset here.
    if (uid == out.userId) {
      meThere = true;
      cp.nick = nickOf(me.get());
    } else {
      const Table* rec = nullptr;
      if (lobbyPlayers)
        if (const Value* r = lobbyPlayers->find(Key(uid))) rec = r->tablePtr();
      cp.nick = nickOf(rec);
      // A player whose hero has no record here still holds its seat: its
      // stand-in takes the hit points its own device posts.
      if (rec) cp.hero = heroTagged(heroList, rec->str(k::hero));
    }
    // Covers a missing record as well as an unusable nick: seat 3 becomes "player 3".
    if (cp.nick.empty()) cp.nick = "player " + std::to_string(s);
    hostThere = hostThere || uid == out.hostId;
    out.players.push_back(std::move(cp));
  }
  if (!meThere) return "this player is not among the game's players";
  if (!hostThere) return "the host is not among the game's players";
  ConstTableRef enemies = game->tbl(k::enemies);
  if (!enemies || enemies->size() == 0 || enemies->size() > kMaxEnemies) return "no enemies, or too many";
  out.enemies = static_cast<int>(enemies->size());
  return "";
}

std::unique_ptr<CoopSession> CoopSession::open(battle::Battle& b, const Table& mapPoint, const Table* lobbyPlayers,
                                               const Table* heroList, std::shared_ptr<Firebase> db,
                                               CoopLinkOptions options) {
  // Tested ahead of setupFrom() so that an ordinary one-player battle leaves no console line.
  if (!mapPoint.tbl(k::game)) return nullptr;
  battle::CoopSetup setup;
  if (std::string why = setupFrom(mapPoint, lobbyPlayers, heroList, setup); !why.empty()) {
    log("co-op: the battle is fought alone: " + why);
    return nullptr;
  }
  // setupFrom() has made sure that the own id is among the players, so the loop leaves a seat from
  // 1 to 8, not 0.
  int seat = 0;
  for (const auto& p : setup.players)
    if (p.userId == setup.userId) seat = p.seat;
  auto s = std::unique_ptr<CoopSession>(new CoopSession());
  s->link_ = std::make_unique<CoopLink>(std::move(db), setup.gameId, setup.userId, seat, options);
  // The link comes first because the battle is built on it, and the setup is moved only after the
  // link has taken its ids. As members die in reverse order, the battle also goes before its link.
  s->coop_ = std::make_unique<battle::CoopBattle>(b, std::move(setup), *s->link_);
  return s;
}

std::string coopDeckFileName(std::string_view heroClass) {
  return std::string(options_save_fname) + "_coop_" + safeFileStem(heroClass) + ".json";
}

bool writeCoopDeck(const Table& run) {
  ConstTableRef deck = run.tbl(k::deck);
  // A run without a deck writes an empty list, which readCoopDeck() later answers with null.
  TableRef list = deck ? deck->listCopy() : Table::make();
  list->readAsArray = true;
  return saveFile(coopDeckFileName(run.str(k::class_)), dumpJson(Value(list)));
}

TableRef readCoopDeck(std::string_view heroClass) {
  constexpr std::size_t kMaxCards = 200;
  auto text = loadFile(coopDeckFileName(heroClass));
  auto v = text ? parseJson(*text) : std::nullopt;
  const Table* list = v ? v->tablePtr() : nullptr;
  if (!list || list->fieldCount() != 0) {
    // A missing file is an ordinary case and stays silent; only a file that was read but does not
    // fit is logged.
    if (text) log("co-op: the co-op deck file is no list of cards, the run's deck stays");
    return nullptr;
  }
  TableRef out = Table::make();
  out->readAsArray = true;
  for (const Value& c : list->items()) {
    const Table* card = c.tablePtr();
    if (!card || !card->get(k::tag).isString() || card->str(k::tag).empty()) continue;
    // The cap counts accepted cards, not entries: skipped ones take no place, and of 250 good
    // cards the first 200 are kept.
    if (out->size() >= kMaxCards) break;
    TableRef copy = card->deepCopy();
    if (!copy->has(k::times)) copy->set(k::times, 1);
    out->push(Value(copy));
  }
  return out->size() ? out : nullptr;
}

void CoopSession::start() { link_->attach(*coop_); }

void CoopSession::frame(double dtMs) {
  coop_->frame();
  link_->frame(dtMs);
}

}  // namespace vm
