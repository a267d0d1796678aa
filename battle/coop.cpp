/*
 * Keeps one battle in step on several devices by exchanging entries. postEntry numbers an entry
 * and sends it; it comes back through posted, those of other seats through received after check.
 * take files an entry under its seat, promote moves the next in that seat's order to ready_, and
 * frame applies at most one per call, by time stamp, once the battle is idle. The host resolves
 * the field and posts units, uses, intents and turn changes; a guest resolves the player's part of
 * its own cards and takes the rest. Changes to the awaited or in-flight entries need sync, which
 * derives the handling gate from them.
 */
#include "battle/coop.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "battle/combat.h"
#include "battle/enemy_moves.h"
#include "battle/field.h"
#include "battle/interpreter.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "battle/turn_flow.h"
#include "content/card_obj.h"
#include "content/keys.h"
#include "framework/log.h"
#include "framework/value_json.h"

namespace vm::battle {

namespace {

void say(const std::string& line) { log("co-op: " + line); }

// Refuses infinities, NaN and fractions before the range test, so a caller may cast what passed to
// an integer: 7 passes, 7.5 does not.
bool whole(const Value& v, double lo, double hi) {
  if (!v.isNumber()) return false;
  double n = v.asNumber();
  return std::isfinite(n) && n == std::floor(n) && n >= lo && n <= hi;
}

bool idText(const Value& v, std::size_t max) { return v.isString() && !v.asString().empty() && v.asString().size() <= max; }

// Treats a nil value like a missing key, so both mean absent in the checks and when an entry is
// applied.
const Value* field(const Table& t, const Key& key) {
  const Value* v = t.find(key);
  return v && !v->isNil() ? v : nullptr;
}

// The stacks the hand keeps for its own player: never sent, never taken.
bool privateStat(const KnownStats& ks, StatId s) {
  if (s == ks.card_type_all_hand) return true;
  for (int c = 1; c <= 5; ++c)
    if (s == ks.card_type_hand[c]) return true;
  return false;
}

// Every "<key>Rnd" spread of a record rolled into its "<key>" now, so the
// devices that apply the record draw nothing for it; a "random" orb is
// drawn too.
void rollOnce(Battle& b, Table& rec) {
  // Collected first and written after the loop, because the table must not change while its fields
  // are walked. Example: dmg 4 with dmgRnd 2.9 rolls range(0, 2) on top of 4, and dmgRnd
  // disappears.
  std::vector<std::pair<Key, double>> rolled;
  std::vector<Key> spreads;
  for (const auto& [key, v] : rec.fields()) {
    const std::string& name = key.str();
    if (name.size() <= 3 || !name.ends_with("Rnd") || !v.isNumber()) continue;
    Key base(name.substr(0, name.size() - 3));
    double spread = std::floor(v.asNumber());
    double n = rec.num(base);
    if (spread > 0) n += static_cast<double>(b.rng.range(0, static_cast<std::int64_t>(spread)));
    rolled.emplace_back(base, n);
    spreads.push_back(key);
  }
  for (const Key& s : spreads) rec.remove(s);
  for (auto& [base, n] : rolled) rec.set(base, n);
  if (ConstTableRef pets = std::as_const(rec).tbl(k::pets); pets && b.cat.pets && b.cat.pets->fieldCount() > 0) {
    // The list is copied before names are put in, and every "random" is drawn for itself. upTo
    // counts from 1, hence the - 1 for the index.
    TableRef drawn = pets->listCopy();
    for (std::size_t i = 1; i <= drawn->size(); ++i)
      if (drawn->at(i).isString() && drawn->at(i).asString() == "random") {
        const auto& all = std::as_const(*b.cat.pets).fields();
        drawn->setAt(i, all[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(all.size())) - 1)].first.str());
      }
    rec.set(k::pets, drawn);
  }
}

}  // namespace

// ---- set-up ----------------------------------------------------------------------

CoopBattle::CoopBattle(Battle& b, CoopSetup setup, CoopNet& net, CoopLimits limits)
    : b_(b), setup_(std::move(setup)), net_(net), limits_(limits) {
  hosting_ = setup_.hostId == setup_.userId;
  b_.coop = this;
  Unit& hero = b_.unit(b_.hero);
  hero.record->set(k::userId, setup_.userId);
  int others = 0;
  for (const CoopPlayer& p : setup_.players) {
    if (p.userId == setup_.userId) {
      seat_ = p.seat;
      if (!p.nick.empty()) hero.record->set(k::nick, p.nick);
      continue;
    }
    // Every other player stands beside the hero; its hit points come with
    // the record its own device posts.
    TableRef rec = Table::make();
    double hp = p.hero ? p.hero->num(k::hp, 1) : 1;
    rec->set(k::hp, hp);
    rec->set(k::hpmax, hp);
    std::string art = p.hero ? p.hero->str(k::scin, "warrior") : "warrior";
    rec->set(k::scin, art);
    rec->set(k::tag, p.nick);
    rec->set(k::nick, p.nick);
    if (p.hero) rec->set(k::class_, p.hero->get(k::class_));
    rec->set(k::userId, p.userId);
    ++others;
    // others was just raised, so the first stands 140 to the left of the hero, the second 280.
    UnitId a = addUnit(b_, rec, kPlayerSide, hero.x - 140 * others, hero.y, art);
    // Another player's energy is kept on that player's device; here it has none to spend.
    b_.unit(a).energy = b_.unit(a).energymax = 0;
    playersAwaited_.insert(p.userId);
  }
  unitsAwaited_ = std::max(0, setup_.enemies);
  // Raises the handling gate for the awaited units and players before any frame runs.
  sync();
}

CoopBattle::~CoopBattle() {
  // Cleared only while it still points here, so a successor that has taken the place is not
  // unhooked.
  if (b_.coop == this) b_.coop = nullptr;
}

// Builds the counterpart of what playerRecord reads on the other devices. Stacks at 0 and the
// private ones are left out.
TableRef CoopBattle::unitRecord() const {
  const Unit& h = b_.unit(b_.hero);
  TableRef r = Table::make();
  r->set(k::hp, b_.hp(b_.hero));
  r->set(k::hpmax, b_.hpmax(b_.hero));
  r->set(k::scin, h.record->get(k::scin));
  r->set(k::gid, kPlayerSide);
  r->set(k::userId, setup_.userId);
  r->set(k::energy, b_.energy);
  // Its stacks as the battle's opening left them (the hero record's
  // conditions, the relics' starting values): the others' stand-ins start so.
  TableRef st = Table::make();
  const KnownStats& ks = b_.stats.k();
  for (StatId s = 0; s < h.stacks.size(); ++s)
    if (h.stacks[s] != 0 && !privateStat(ks, s)) st->set(b_.stats.name(s), h.stacks[s]);
  r->set(k::stacks, st);
  return r;
}

bool CoopBattle::playerRecord(const std::string& userId, const Value& record) {
  // A player's record is taken once; later ones return false and change nothing.
  if (!playersAwaited_.count(userId)) return false;
  const Table* r = record.tablePtr();
  if (!r || !whole(r->get(k::hp), 1, limits_.number) || !whole(r->get(k::hpmax), 1, limits_.number) ||
      r->num(k::hp) > r->num(k::hpmax)) {
    say("the record of player " + userId + " is refused: its hit points are no numbers in range");
    return false;
  }
  UnitId u = unitOf(userId);
  if (u == kNoUnit) return false;
  Unit& a = b_.unit(u);
  a.record->set(k::hp, r->num(k::hp));
  a.record->set(k::hpmax, r->num(k::hpmax));
  // Replaces the art only while it is the default one, so a look known from the set-up stays.
  if (const Value* s = field(*r, k::scin); s && idText(*s, limits_.textLength) && a.art == "warrior") a.art = s->asString();
  // Pain is derived from the missing hit points, 60 of 75 giving 15; a pain stack in the record is
  // passed over below.
  setStack(b_, u, b_.stats.k().pain, r->num(k::hpmax) - r->num(k::hp));
  if (const Value* st = field(*r, k::stacks)) {
    std::size_t count = 0;
    const Table* stacks = st->tablePtr();
    // One bad value refuses the stacks as a whole, while the hit points already taken stay.
    if (!stacks || !checkRecord(*st, 0, count).empty() || stacks->size() > 0) {
      say("the stacks of player " + userId + " are refused");
    } else {
      for (const auto& [name, n] : stacks->fields())
        if (n.isNumber() && !privateStat(b_.stats.k(), b_.stats.intern(name)) && name != k::pain)
          setStack(b_, u, b_.stats.intern(name), n.asNumber());
    }
  }
  refreshHP(b_, u);
  // Erased before checkLoaded, since this may have been the last player the battle waited for.
  playersAwaited_.erase(userId);
  checkLoaded();
  sync();
  return true;
}

std::vector<std::string> CoopBattle::awaitedPlayers() const { return {playersAwaited_.begin(), playersAwaited_.end()}; }

// ---- who is who --------------------------------------------------------------------

std::string CoopBattle::userIdOf(UnitId u) const {
  // An empty text stands for no such unit and for a unit without an id alike; unitOf answers
  // kNoUnit to it, so the two fit together.
  if (!b_.valid(u)) return {};
  const Value* id = b_.unit(u).record->find(k::userId);
  return id && id->isString() ? id->asString() : std::string();
}

UnitId CoopBattle::unitOf(const std::string& userId, bool orGone) const {
  if (userId.empty()) return kNoUnit;
  // The field comes first, so a living unit there wins over others with the same id. Fallen units
  // that left the field are found only with orGone.
  for (UnitId id : b_.units)
    if (userIdOf(id) == userId) return id;
  for (const auto& u : b_.all)  // orbs stand beside the field list
    if (!u->onField && !u->dead && userIdOf(u->id) == userId) return u->id;
  if (orGone)
    for (const auto& u : b_.all)
      if (userIdOf(u->id) == userId) return u->id;
  return kNoUnit;
}

int CoopBattle::seatOf(const std::string& userId) const {
  for (const CoopPlayer& p : setup_.players)
    if (p.userId == userId) return p.seat;
  // 0 means no player's seat; check relies on it to tell enemies from players.
  return 0;
}

bool CoopBattle::remote(UnitId u) const {
  if (!b_.valid(u)) return false;
  const Unit& x = b_.unit(u);
  // An owned unit, such as an orb, follows its owner, however long that chain is.
  if (x.owner != kNoUnit) return remote(x.owner);
  return u != b_.hero && x.side == kPlayerSide && seatOf(userIdOf(u)) > 0;
}

bool isPlayer(const Battle& b, UnitId u) {
  if (!b.valid(u) || !b.unit(u).onField || b.unit(u).side != kPlayerSide) return false;
  return u == b.hero || (b.coop && b.coop->remote(u));
}

bool playerStepsHere(const Battle& b, UnitId target, UnitId source) {
  if (!b.coop) return true;
  auto whose = [&](UnitId u) {
    // Climbs to the final owner, at most 8 steps, so owners that point at each other cannot hang
    // it.
    for (int i = 0; i < 8 && b.valid(u) && b.unit(u).owner != kNoUnit; ++i) u = b.unit(u).owner;
    return u;
  };
  UnitId s = whose(source), t = whose(target);
  // What a remote player does, and what an enemy does to a remote player, is left to that player's
  // device. The hero's own plays run here on any target.
  if (b.coop->remote(s)) return false;
  if (b.valid(s) && b.unit(s).side != kPlayerSide && b.coop->remote(t)) return false;
  return true;
}

bool coopGuest(const Battle& b) { return b.coop && !b.coop->hosting(); }

// ---- posting -----------------------------------------------------------------------------

TableRef CoopBattle::entry(const Key& kind, Value value) {
  TableRef e = Table::make();
  e->set(kind, std::move(value));
  e->set(k::turn, b_.turn);
  e->set(k::seat, seat_);
  // A mark for each seat, 1 for the poster and 0 for the rest: posted from seat 2 of two, seat 1
  // has 0 and seat 2 has 1.
  for (const CoopPlayer& p : setup_.players) e->set(k::seatMark(p.seat), p.seat == seat_ ? 1 : 0);
  return e;
}

std::string CoopBattle::postEntry(const TableRef& e) {
  // The number is given in posting order, and receivers apply this seat's entries in that order,
  // whatever order they arrive in.
  e->set(k::seq, static_cast<double>(++seqOut_));
  // The numbers of lost entries go along with every later entry, because a receiver would
  // otherwise wait at the gap for good.
  if (!skipped_.empty()) {
    TableRef list = Table::make();
    for (std::int64_t s : skipped_) list->push(static_cast<double>(s));
    e->set(k::skip, list);
  }
  std::string id = net_.post(e);
  // Keeps the entry until posted or lost answers for it; quiet and the handling gate both look at
  // this map.
  inFlight_[id] = e;
  sync();
  return id;
}

void CoopBattle::posted(const std::string& id) {
  auto it = inFlight_.find(id);
  if (it == inFlight_.end()) return;  // an answer twice
  TableRef e = it->second;
  inFlight_.erase(it);
  // Stamp 0 puts it ahead of entries with a later stamp when frame chooses.
  e->set(k::timestamp, 0);  // its own entries come first
  take(id, e, true);
  sync();
}

void CoopBattle::lost(const std::string& id) {
  auto it = inFlight_.find(id);
  if (it == inFlight_.end()) return;
  auto seq = static_cast<std::int64_t>(it->second->num(k::seq));
  inFlight_.erase(it);
  say("an entry could not be posted and is lost (" + std::to_string(seq) + ")");
  // The gap is closed on both sides: skipped_ tells the others with the next entry, skips_ lets
  // this device step over it now. promote follows because the entry behind the gap may have been
  // waiting for it.
  skipped_.push_back(seq);
  skips_[seat_].insert(seq);
  promote(seat_);
  sync();
}

void CoopBattle::postPlay(const ConstTableRef& rec, UnitId target, UnitId source, bool interruptable, bool eventable,
                          int times) {
  // Copied in depth, so later changes to the card do not reach an entry still under way.
  TableRef e = entry(k::play, Value(rec->deepCopy()));
  e->set(k::target, userIdOf(target));
  e->set(k::source, userIdOf(source));
  e->set(k::interruptable, interruptable);
  e->set(k::eventable, eventable);
  e->set(k::times, std::clamp(times, 1, b_.limits.repeats));
  // Only a guest names the card and its hand, since the host plays the catalogue's record and not
  // the one sent.
  if (!hosting_ && source == b_.hero) attachCard(*e, rec);
  postEntry(e);
}

void CoopBattle::postUse(const ConstTableRef& rec, UnitId target, UnitId source, bool eventable) {
  TableRef r = rec->deepCopy();
  // Rolled on the copy before it is posted, so every device applies the same numbers and the
  // caller's record keeps its spread.
  rollOnce(b_, *r);
  TableRef e = entry(k::use, Value(r));
  e->set(k::target, userIdOf(target));
  e->set(k::source, userIdOf(source));
  e->set(k::eventable, eventable);
  postEntry(e);
}

void CoopBattle::postUnit(const TableRef& prepared, double x, double y, const Arrival& a) {
  TableRef e = entry(k::unit, Value(prepared->deepCopy()));
  TableRef bonus = b_.run->tbl(k::enemiesbonus);
  // The bonus travels with the unit, so each device builds it from the same values even if its own
  // run holds others.
  e->set(k::bonus, bonus ? Value(bonus->deepCopy()) : Value(Table::make()));
  e->set(k::timestamp, 0);
  e->set(k::x, x);
  e->set(k::y, y);
  if (a.walks) {
    e->set(k::walks, true);
    e->set(k::tx, a.tx);
    e->set(k::ty, a.ty);
  }
  if (a.master != kNoUnit) e->set(k::master, userIdOf(a.master));
  postEntry(e);
}

void CoopBattle::endOfTurn() {
  TableRef e = entry(k::finished, setup_.userId);
  e->set(k::gid, b_.turnSide);
  postEntry(e);
}

void CoopBattle::enemiesDone() {
  // The pair of turn and side stops a second posting for the same turn. Here the end is only
  // noted; frame posts it once everything has settled.
  if (!hosting_ || turnedPosted_ == std::make_pair(b_.turn, kEnemySide)) return;
  turnedDue_ = kEnemySide;
}

// False on a guest, whose enemies act through the host's entries. On the host it waits until no
// entry is in flight or waiting and no turn change is due.
bool CoopBattle::enemiesMayAct() const { return hosting_ && quiet() && turnedDue_ == 0; }

namespace {

TableRef cardRef(const Table& card) {
  return Table::record({{k::tag, card.get(k::tag)}, {k::lvl, std::max(1.0, card.num(k::lvl, 1))}});
}

}  // namespace

void CoopBattle::attachCard(Table& e, const ConstTableRef& rec) const {
  const auto& hand = b_.piles.hand;
  TableRef list = Table::make();
  int at = 0;
  for (std::size_t i = 0; i < hand.size(); ++i) {
    list->push(Value(cardRef(*hand[i].rec)));
    // Compared by identity, not by content, so of two equal cards the right one is named; rec must
    // therefore be the hand card's own record while that is still in the hand. Places count from
    // 1, and 0 stays for not found.
    if (hand[i].rec.get() == rec.get()) at = static_cast<int>(i + 1);
  }
  if (at == 0) return;  // no hand card: a potion, a relic's or a condition's play
  e.set(k::card, Value(cardRef(*rec)));
  e.set(k::hand, Value(list));
  e.set(k::at, at);
}

TableRef CoopBattle::ownRecord(const Value& ref) const {
  const Table* r = ref.tablePtr();
  if (!r || !idText(r->get(k::tag), limits_.idLength) || !whole(r->get(k::lvl), 1, limits_.cardLevel)) return nullptr;
  // From the reference only tag and level are used; everything else comes from this device's
  // catalogue.
  ConstTableRef known = b_.cat.findCard(r->str(k::tag));
  if (!known) return nullptr;
  TableRef card = copyCardForRun(known);
  // Upgrades step by step: a card of level 1 named at level 3 is upgraded twice. A card that
  // cannot go so far gives null.
  for (int lvl = static_cast<int>(card->num(k::lvl, 1)); lvl < static_cast<int>(r->num(k::lvl)); ++lvl)
    if (!upgradeCard(*card)) return nullptr;
  // Catches the other direction: a level below the catalogue's skips the loop and is refused here.
  return static_cast<int>(card->num(k::lvl, 1)) == static_cast<int>(r->num(k::lvl)) ? card : nullptr;
}

// A guest's play of a hand card names it; the host never plays a guest's record.
std::string CoopBattle::checkCard(const Table& e) const {
  const Value* card = field(e, k::card);
  // A play that names no card, such as a potion, may not carry a class, and its numbers are held
  // to the narrower guestNumber bound. Text lengths were tested by checkRecord before.
  if (!card) {
    const Value* play = field(e, k::play);
    if (play && play->isTable() && play->asTable()->has(k::class_)) return "a card's record without the card";
    std::size_t count = 0;
    std::function<std::string(const Value&, int)> bounded = [&](const Value& v, int depth) -> std::string {
      // The count is shared by the whole walk, so it bounds the record's total size and not that
      // of one table.
      if (++count > limits_.recordFields || depth > limits_.recordDepth) return "a record too large";
      if (v.isNumber()) return std::fabs(v.asNumber()) <= limits_.guestNumber ? "" : "a number out of range";
      if (const Table* t = v.tablePtr()) {
        for (const auto& [key, x] : t->fields())
          if (std::string why = bounded(x, depth + 1); !why.empty()) return why;
        for (const Value& x : t->items())
          if (std::string why = bounded(x, depth + 1); !why.empty()) return why;
      }
      return "";
    };
    return play ? bounded(*play, 0) : "";
  }
  const Value* hand = field(e, k::hand);
  const Table* list = hand ? hand->tablePtr() : nullptr;
  if (!list || list->size() == 0 || list->size() > limits_.handSize || list->fieldCount() > 0) return "no hand";
  // Tested before the place is used as an index further down.
  if (!whole(e.get(k::at), 1, static_cast<double>(list->size()))) return "a place out of its hand";
  if (!ownRecord(*card)) return "a card the game does not know";
  for (const Value& c : list->items())
    if (!ownRecord(c)) return "a hand with a card the game does not know";
  const Table& named = *card->asTable();
  const Table* there = list->at(static_cast<std::size_t>(e.num(k::at))).tablePtr();
  // Place, tag and level must agree: a card of level 2 named at a place where the hand list has it
  // at level 1 is refused.
  if (!there || there->str(k::tag) != named.str(k::tag) || there->num(k::lvl) != named.num(k::lvl))
    return "a card that is not in its hand";
  return "";
}

// ---- receiving -----------------------------------------------------------------------------

bool CoopBattle::received(const std::string& id, const Value& v) {
  // A repeated delivery, or this device's own entry coming back before its answer, is no failure;
  // nothing is applied for it.
  if (handled_.count(id) || inFlight_.count(id)) return true;
  const Table* t = v.tablePtr();
  if (!t) {
    say("entry " + id + " is refused: it is no record");
    handled_.insert(id);
    net_.seen(id);
    return false;
  }
  // Not marked as handled, so a later delivery with the stamp is looked at again.
  if (!field(*t, k::timestamp)) return true;  // not stamped yet: it waits on the database
  int seat = 0;
  if (std::string why = check(*t, seat); !why.empty()) {
    say("entry " + id + " is refused: " + why);
    handled_.insert(id);
    net_.seen(id);
    // Its place in its poster's order is passed over, so the entries after
    // it (the end of that player's turn) are not held back for ever.
    const Value seq = t->get(k::seq);
    // check sets seat as soon as it is in range, so an entry refused for its content can still be
    // counted. The number is tested here, since it may be the very thing that was bad.
    if (seat > 0 && seat != seat_ && whole(seq, 1, 1e12)) {
      skips_[seat].insert(static_cast<std::int64_t>(seq.asNumber()));
      promote(seat);
    }
    return false;
  }
  net_.seen(id);
  // Stored as a copy of its own, so the caller's value may change or go.
  take(id, t->deepCopy(), false);
  return true;
}

void CoopBattle::take(const std::string& id, const TableRef& e, bool own) {
  handled_.insert(id);
  // For an own entry the seat comes from this object, not from the entry.
  const int seat = own ? seat_ : static_cast<int>(e->num(k::seat));
  const auto seq = static_cast<std::int64_t>(e->num(k::seq));
  // Every seat's order starts at 1, whether its first contact is an entry or a skip.
  std::int64_t& next = nextSeq_.try_emplace(seat, 1).first->second;
  if (ConstTableRef skip = std::as_const(*e).tbl(k::skip))
    for (const Value& s : skip->items())
      if (s.isNumber() && s.asNumber() >= static_cast<double>(next)) skips_[seat].insert(static_cast<std::int64_t>(s.asNumber()));
  if (seq < next) {
    sync();
    return;  // applied before, or never to be
  }
  Held h{id, e, e->num(k::timestamp), seat, seq};
  // emplace keeps what is there: a second entry with the same number from the same seat is
  // dropped.
  held_[seat].emplace(seq, std::move(h));
  promote(seat);
  sync();
}

// Moves at most one entry to ready_ and does not count it as applied; frame advances the number
// when it takes it. Example: next 3, skips 3 and 4, held 5 and 6: next becomes 5, and 5 moves
// while 6 waits.
void CoopBattle::promote(int seat) {
  // One entry per seat in ready_ is enough, as the next may not run before it; frame then compares
  // only the heads of the seats.
  for (const Held& r : ready_)
    if (r.seat == seat) return;
  std::int64_t& next = nextSeq_.try_emplace(seat, 1).first->second;
  auto& held = held_[seat];
  auto& skips = skips_[seat];
  for (;;) {
    if (skips.erase(next)) {
      ++next;
      continue;
    }
    auto it = held.find(next);
    if (it == held.end()) return;
    ready_.push_back(std::move(it->second));
    held.erase(it);
    return;
  }
}

std::size_t CoopBattle::waiting() const {
  std::size_t n = ready_.size();
  for (const auto& [seat, m] : held_) n += m.size();
  return n;
}

// Says that no entry is under way or waiting, not that the battle has come to rest; idle answers
// that.
bool CoopBattle::quiet() const { return inFlight_.empty() && waiting() == 0; }

// Computed anew from its sources instead of counted up and down, so a repeated call does no harm,
// but a change without a call leaves the gate out of date.
void CoopBattle::sync() {
  // Entries waiting here are no part of it: the turn flow may wait for
  // the handling to settle while they wait for the turn flow.
  b_.gates.handling = unitsAwaited_ + static_cast<int>(playersAwaited_.size() + inFlight_.size());
}

// An entry is applied only in this state, so it does not cut into a window, pending status work, a
// movement, an animation or a turn change.
bool CoopBattle::idle() const {
  const Battle& b = b_;
  if (b.windowOpen() || b.gates.conditions > 0 || b.gates.animations > 0 || b.flow.turned || b.flow.started ||
      b.flow.turning != kNoUnit)
    return false;
  const std::int64_t now = b.clock.nowMs();
  for (UnitId id : b.units) {
    const Unit& u = b.unit(id);
    if (u.walking || u.animationEndsMs > now) return false;
  }
  return true;
}

void CoopBattle::frame() {
  checkLoaded();
  // The host speaks for the field only when all entries are applied and nothing moves, so the
  // state it sends contains all of them.
  if (hosting_ && quiet() && idle()) {
    if (turnedDue_ != 0 && turnedDue_ == b_.turnSide && !b_.ended) {
      TableRef e = entry(k::turned, true);
      e->set(k::gid, turnedDue_);
      e->set(k::field, fieldState());
      // Noted before posting, so enemiesDone and applyFinished do not ask for the same turn end
      // again. The return leaves the rest for a later frame, since an entry is now in flight.
      turnedPosted_ = {b_.turn, turnedDue_};
      turnedDue_ = 0;
      postEntry(e);
      return;
    }
    // A due mark for a side whose turn it no longer is, or after the battle's end, is dropped
    // here.
    turnedDue_ = 0;
    postIntents();
  }
  if (ready_.empty() || !idle()) return;
  // While an entry of this device is on its way to the database, the
  // others' entries wait: one of them may follow from it (the host's part
  // of this player's card, an orb that card made), so here too it comes
  // first, as it did on the device that resolved it.
  const bool ownInFlight = !inFlight_.empty();
  auto next = ready_.end();
  for (auto it = ready_.begin(); it != ready_.end(); ++it) {
    if (ownInFlight && it->seat != seat_) continue;
    // The order is stamp, then seat, then number, so devices holding the same entries choose
    // alike: at an equal stamp 500, seat 1 goes before seat 2.
    if (next == ready_.end() || it->timestamp < next->timestamp ||
        (it->timestamp == next->timestamp && (it->seat != next->seat ? it->seat < next->seat : it->seq < next->seq)))
      next = it;
  }
  if (next == ready_.end()) return;
  // Moved out before the erase, because applying can post new entries and change ready_.
  Held h = std::move(*next);
  ready_.erase(next);
  // Advanced before apply, so a repeat of this number is already too old for take.
  nextSeq_[h.seat] = h.seq + 1;
  b_.beginAction();
  apply(h);
  // The seat's next entry becomes ready only after this one was applied, so no seat overtakes
  // itself.
  promote(h.seat);
  sync();
}

void CoopBattle::postIntents() {
  TableRef moves = Table::make();
  for (UnitId id : b_.units) {
    const Unit& u = b_.unit(id);
    if (u.side == kPlayerSide) continue;
    std::string uid = userIdOf(id);
    if (uid.empty()) continue;
    auto it = intentsSent_.find(uid);
    const Table* sent = it == intentsSent_.end() ? nullptr : it->second.get();
    // A move is compared by table, not by content: a new table is sent even if it says the same.
    // intentsSent_ keeps hold of the sent one. The second test tells a missing move already sent
    // from one not sent yet.
    if (sent == u.nextMove.get() && it != intentsSent_.end()) continue;
    intentsSent_[uid] = u.nextMove;
    // false stands for no move, as a nil would look like a missing key.
    moves->set(Key(uid), u.nextMove ? Value(u.nextMove->deepCopy()) : Value(false));
  }
  if (moves->fieldCount() > 0) postEntry(entry(k::intents, Value(moves)));
}

// ---- the checks -------------------------------------------------------------------------------

std::string CoopBattle::checkRecord(const Value& v, int depth, std::size_t& count) const {
  // An empty text means accepted. count runs through the whole record and depth along one branch,
  // so wide and deep records are both stopped.
  if (++count > limits_.recordFields) return "a record too large";
  if (v.isNumber()) return std::isfinite(v.asNumber()) && std::fabs(v.asNumber()) <= limits_.number ? "" : "a number out of range";
  if (v.isString()) return v.asString().size() <= limits_.textLength ? "" : "a text too long";
  if (v.isNil() || v.isBool()) return "";
  const Table* t = v.tablePtr();
  if (!t) return "a value of no known type";
  if (depth >= limits_.recordDepth) return "a record nested too deep";
  for (const auto& [key, x] : t->fields()) {
    if (key.str().size() > limits_.textLength) return "a key too long";
    if (std::string why = checkRecord(x, depth + 1, count); !why.empty()) return why;
  }
  for (const Value& x : t->items())
    if (std::string why = checkRecord(x, depth + 1, count); !why.empty()) return why;
  return "";
}

// Tests seat, number, turn and stamp first, then the kind by the first key found. Functions
// further on index, cast and look up without testing again, so a new field they read needs its
// test here.
std::string CoopBattle::check(const Table& e, int& seat) const {
  const Value seatV = e.get(k::seat);
  if (!whole(seatV, 1, limits_.seats)) return "no seat";
  seat = static_cast<int>(seatV.asNumber());
  bool known = false;
  for (const CoopPlayer& p : setup_.players) known = known || p.seat == seat;
  if (!known) return "the seat " + std::to_string(seat) + " is none of the game's";
  if (!whole(e.get(k::seq), 1, 1e12)) return "no number in its poster's order";
  if (!whole(e.get(k::turn), 0, 1e7)) return "no turn";
  const Value ts = e.get(k::timestamp);
  if (!ts.isNumber() || !std::isfinite(ts.asNumber()) || ts.asNumber() < 0) return "a bad time stamp";
  if (const Value* s = field(e, k::skip)) {
    const Table* list = s->tablePtr();
    if (!list || list->size() > 256) return "a bad list of skipped entries";
    for (const Value& x : list->items())
      if (!whole(x, 1, 1e12)) return "a bad list of skipped entries";
  }
  const int hostSeat = seatOf(setup_.hostId);
  auto hostOnly = [&]() -> std::string { return seat == hostSeat ? "" : "only the host posts it"; };
  auto record = [&](const Key& key) -> std::string {
    const Value* r = field(e, key);
    if (!r || !r->isTable()) return std::string("its ") + key.str() + " is no record";
    std::size_t count = 0;
    return checkRecord(*r, 0, count);
  };
  auto ids = [&](std::initializer_list<const Key*> keys) -> std::string {
    for (const Key* key : keys)
      if (!idText(e.get(*key), limits_.idLength)) return std::string("its ") + key->str() + " is no id";
    return "";
  };
  auto flags = [&](std::initializer_list<const Key*> keys) -> std::string {
    for (const Key* key : keys)
      if (const Value* f = field(e, *key); f && !f->isBool()) return std::string("its ") + key->str() + " is no flag";
    return "";
  };
  auto gid = [&]() -> std::string { return whole(e.get(k::gid), 1, 2) ? "" : "no side"; };
  // In the chains below each part stores its answer in why and the first one that is not empty
  // ends the chain, so why holds the reason returned.
  std::string why;
  if (field(e, k::turned)) {
    if (e.get(k::turned) != Value(true)) return "a bad turned mark";
    if (!(why = hostOnly()).empty() || !(why = gid()).empty()) return why;
    if (field(e, k::field)) return record(k::field);
    return "";
  }
  if (field(e, k::finished)) {
    if (!(why = ids({&k::finished})).empty() || !(why = gid()).empty()) return why;
    // The named player must have the poster's seat, so no device can end another player's turn.
    if (seatOf(e.str(k::finished)) != seat) return "a player finishes for another";
    return "";
  }
  if (field(e, k::loaded)) {
    if (!(why = ids({&k::loaded})).empty()) return why;
    if (seatOf(e.str(k::loaded)) != seat) return "a player loads for another";
    return "";
  }
  if (field(e, k::unit)) {
    if (!(why = hostOnly()).empty() || !(why = record(k::unit)).empty()) return why;
    ConstTableRef u = e.tbl(k::unit);
    if (!idText(u->get(k::userId), limits_.idLength)) return "the unit has no id";
    // 0 HP is accepted for a unit, unlike in playerRecord, where at least 1 is needed.
    if (!whole(u->get(k::hp), 0, limits_.number) || !whole(u->get(k::hpmax), 0, limits_.number))
      return "the unit's hit points are no whole numbers in range";
    if (const Value* bonus = field(e, k::bonus)) {
      const Table* bt = bonus->tablePtr();
      if (!bt) return "its bonus is no record";
      for (const auto& [key, x] : bt->fields())
        if (!x.isNumber() || !std::isfinite(x.asNumber()) || std::fabs(x.asNumber()) > limits_.number) return "a bonus out of range";
    }
    for (const Key* key : {&k::x, &k::y, &k::tx, &k::ty})
      if (const Value* n = field(e, *key); n && !(n->isNumber() && std::isfinite(n->asNumber()) && std::fabs(n->asNumber()) <= 1e5))
        return "a place out of range";
    if (field(e, k::master) && !idText(e.get(k::master), limits_.idLength)) return "its master is no id";
    return flags({&k::walks});
  }
  if (field(e, k::use)) {
    if (!(why = hostOnly()).empty() || !(why = record(k::use)).empty() || !(why = ids({&k::target, &k::source})).empty())
      return why;
    return flags({&k::eventable});
  }
  if (field(e, k::play)) {
    if (!(why = record(k::play)).empty() || !(why = ids({&k::target, &k::source})).empty()) return why;
    if (!(why = flags({&k::interruptable, &k::eventable})).empty()) return why;
    if (field(e, k::times) && !whole(e.get(k::times), 1, b_.limits.repeats)) return "its times out of range";
    // A player's card comes from that player's own device; enemy moves from the host.
    const int sourceSeat = seatOf(e.str(k::source));
    // A source with seat 2 must be posted from seat 2; a source without a seat, such as an enemy,
    // from the host.
    if (sourceSeat != 0 ? sourceSeat != seat : seat != hostSeat) return "a play from a source that is not its poster's";
    if (seat != hostSeat) return checkCard(e);
    return "";
  }
  if (field(e, k::intents)) {
    if (!(why = hostOnly()).empty() || !(why = record(k::intents)).empty()) return why;
    for (const auto& [key, x] : e.tbl(k::intents)->fields())
      if (!x.isTable() && x != Value(false)) return "an intent that is no move";
    return "";
  }
  return "an entry of no known kind";
}

// ---- applying ---------------------------------------------------------------------------------

void CoopBattle::apply(const Held& h) {
  // Asks for the kinds in the same order as check, so an entry with two of these keys is applied
  // as the kind it was tested as. Change both together.
  const Table& e = *h.entry;
  if (field(e, k::turned)) return applyTurned(h);
  if (field(e, k::finished)) return applyFinished(h);
  if (field(e, k::loaded)) return applyLoaded(h);
  if (field(e, k::unit)) return applyUnit(h);
  if (field(e, k::use)) return applyUse(h);
  if (field(e, k::play)) return applyPlay(h);
  if (field(e, k::intents)) return applyIntents(h);
}

void CoopBattle::applyTurned(const Held& h) {
  const Table& e = *h.entry;
  const int gid = static_cast<int>(e.num(k::gid));
  // Side and turn must both fit, so a late or repeated entry cannot turn the battle twice.
  if (b_.ended || gid != b_.turnSide || static_cast<int>(e.num(k::turn)) != b_.turn) {
    say("a turned entry of another turn is ignored");
    return;
  }
  // The host's state goes in before the turn changes, so the effects of the change start from the
  // same numbers everywhere.
  if (!hosting_)
    if (ConstTableRef f = e.tbl(k::field)) takeField(*f);
  finished_.clear();
  const StatId fin = b_.stats.intern(k::finished);
  for (UnitId id : b_.units)
    if (isPlayer(b_, id) && b_.unit(id).stat(fin) != 0) setStack(b_, id, fin, 0);
  if (gid == kPlayerSide) {
    // Marks the end as asked for in this turn and takes back the player's own request, so it does
    // not carry into the next turn.
    b_.flow.endAskedFor = b_.turn;
    b_.endTurnAsked = false;
    turnGame(b_);
  } else {
    turnEnd(b_);
  }
}

void CoopBattle::applyFinished(const Held& h) {
  const Table& e = *h.entry;
  if (b_.ended || b_.turnSide != kPlayerSide || static_cast<int>(e.num(k::gid)) != kPlayerSide ||
      static_cast<int>(e.num(k::turn)) != b_.turn) {
    say("a finished entry of another turn is ignored");
    return;
  }
  // Counted by seat; the shown stack alone does not decide.
  if (!finished_.insert(h.seat).second) return;  // a second one changes nothing
  const StatId fin = b_.stats.intern(k::finished);
  if (UnitId u = unitOf(e.str(k::finished)); u != kNoUnit) {
    setStack(b_, u, fin, 1);
    refreshHP(b_, u);
  }
  // Leaves as soon as a living player has not finished; fallen ones are not waited for.
  for (UnitId id : b_.units)
    if (isPlayer(b_, id) && !b_.unit(id).dead && !finished_.count(seatOf(userIdOf(id)))) return;
  for (UnitId id : b_.units)
    if (isPlayer(b_, id)) {
      setStack(b_, id, fin, 0);
      refreshHP(b_, id);
    }
  finished_.clear();
  // Every device clears the marks, but only the host then ends the turn, by a turned entry that
  // frame posts later.
  if (hosting_ && turnedPosted_ != std::make_pair(b_.turn, kPlayerSide)) turnedDue_ = kPlayerSide;
}

void CoopBattle::applyLoaded(const Held& h) {
  const std::string who = h.entry->str(k::loaded);
  if (unitOf(who) == kNoUnit) {
    say("a loaded entry of a player without a combatant is ignored");
    return;
  }
  loaded_.insert(who);
  checkLoaded();
}

// Works in two stages: this device reports itself once its units and players are there, and the
// battle opens when every player's report, its own included, has been applied.
void CoopBattle::checkLoaded() {
  if (!loadedPosted_ && unitsAwaited_ == 0 && playersAwaited_.empty()) {
    // Set before the post, so a second call does not report again.
    loadedPosted_ = true;
    TableRef e = entry(k::loaded, setup_.userId);
    postEntry(e);
  }
  if (everyoneLoaded_ || unitsAwaited_ > 0) return;
  for (const CoopPlayer& p : setup_.players)
    if (!loaded_.count(p.userId)) return;
  everyoneLoaded_ = true;
  net_.everyoneLoaded();
}

void CoopBattle::applyUnit(const Held& h) {
  const Table& e = *h.entry;
  TableRef rec = h.entry->tbl(k::unit);
  const std::string uid = rec->str(k::userId);
  // One combatant per id, or later entries naming it could reach the wrong one.
  if (unitOf(uid) != kNoUnit) {
    say("a second unit " + uid + " is ignored");
    return;
  }
  TableRef bonus = h.entry->tbl(k::bonus);
  if (!bonus) bonus = Table::make();
  if (b_.ended) return;
  UnitId id = makeEnemyUnit(b_, rec, e.num(k::x), e.num(k::y), *bonus);
  Unit& u = b_.unit(id);
  const KnownStats& ks = b_.stats.k();
  // These two are taken from the record only where makeEnemyUnit left them at 0, so they are not
  // set over a value already there.
  for (StatId s : {ks.minion, ks.sleep})
    if (double n = rec->num(b_.stats.name(s)); n > 0 && u.stat(s) == 0) setStack(b_, id, s, n);
  if (e.flag(k::walks)) {
    u.tx = e.num(k::tx);
    u.ty = e.num(k::ty);
    u.walking = true;
    b_.log.emit(EvAction{id, k::go});
  }
  // A master that is not found leaves kNoUnit, and the unit stands on its own.
  if (const Value* m = field(e, k::master); m && m->isString()) u.master = unitOf(m->asString());
  refreshHP(b_, id);
  if (unitsAwaited_ > 0) --unitsAwaited_;  // summons arrive this way too: never below 0
  showNextMove(b_, id);
  b_.dirty.layout = true;
  checkLoaded();
}

void CoopBattle::applyUse(const Held& h) {
  const Table& e = *h.entry;
  // The host applied it as it stood there: a combatant that fell or an orb
  // that left here meanwhile still takes part.
  UnitId target = unitOf(e.str(k::target), true), source = unitOf(e.str(k::source), true);
  if (target == kNoUnit || source == kNoUnit) {
    say("a use entry between combatants that never were is ignored");
    return;
  }
  useCardEx(b_, h.entry->tbl(k::use), target, source, e.flag(k::eventable));
}

void CoopBattle::applyPlay(const Held& h) {
  const Table& e = *h.entry;
  UnitId target = unitOf(e.str(k::target)), source = unitOf(e.str(k::source));
  if (source == kNoUnit) {
    say("a play of a combatant that is gone is ignored");
    return;
  }
  const bool player = isPlayer(b_, source);
  // A player's play must belong to this very turn; an enemy's is not held to the turn number.
  if (b_.ended || (player && (b_.turnSide != kPlayerSide || static_cast<int>(e.num(k::turn)) != b_.turn))) {
    say("a play of another turn is ignored");
    return;
  }
  TableRef rec = h.entry->tbl(k::play);
  if (hosting_ && h.seat != seat_ && field(e, k::card)) {
    // A guest's hand card: the catalogue's own record, on a target it may hit.
    rec = ownRecord(e.get(k::card));
    if (!rec) return;
    // Tested again here because the field may have changed since the guest chose. A living target
    // the card may not hit refuses the play, a fallen one counts as gone.
    if (target != kNoUnit && !mayHit(b_, source, *rec, target)) {
      if (!b_.unit(target).dead) {
        say("a play of " + rec->str(k::tag) + " is refused: a target the card may not hit");
        return;
      }
      target = kNoUnit;  // it fell here before the play came: as one that is gone
    }
  }
  const int times = std::clamp(static_cast<int>(e.num(k::times, 1)), 1, b_.limits.repeats);
  const bool interruptable = e.flag(k::interruptable), eventable = e.flag(k::eventable);
  if (target == kNoUnit) {
    // Its target fell before it came: a player's card was still played
    // (it left the hand, its energy was paid), and every device counts it.
    say("a play on a combatant that is gone does nothing");
    if (player && eventable) countPlayedCard(b_, source, *rec);
    return;
  }
  // Splits a card so that no part runs twice: the host takes the field part of a remote player's
  // card and the whole of others, while the guest that played it takes the player part. What
  // happens on the field then reaches the guests as use entries.
  if (hosting_) {
    // Another player's card: its own device does what concerns that player.
    playCardPart(b_, rec, target, source, interruptable, eventable, times,
                 remote(source) ? PlayPart::Field : PlayPart::Whole);
  } else {
    if (source == b_.hero) playCardPart(b_, rec, target, source, interruptable, eventable, times, PlayPart::Player);
    // The host counts every play with its events; so does a guest.
    if (eventable) countPlayedCard(b_, source, *rec);
  }
  if (player && rec->has(k::class_)) b_.log.emit(EvCoopCard{source, rec});
  // The poster's own device gets no attack action from here.
  if (h.seat != seat_) b_.log.emit(EvAction{source, k::attack});
}

void CoopBattle::applyIntents(const Held& h) {
  if (hosting_) return;  // the host's own moves are these already
  for (const auto& [key, v] : h.entry->tbl(k::intents)->fields()) {
    UnitId u = unitOf(key.str());
    if (u == kNoUnit || b_.unit(u).side == kPlayerSide) continue;
    ConstTableRef move = v.asTable();
    setNextMove(b_, u, move ? move->deepCopy() : nullptr);
    // Marked stale because the move was replaced; the display is then asked for anew.
    b_.unit(u).intentStale = true;
    showNextMove(b_, u);
    b_.dirty.intents = true;
  }
}

// ---- the host's field -------------------------------------------------------------------------------

TableRef CoopBattle::fieldState() const {
  TableRef out = Table::make();
  const KnownStats& ks = b_.stats.k();
  auto add = [&](UnitId id) {
    std::string uid = userIdOf(id);
    if (uid.empty()) return;
    const Unit& u = b_.unit(id);
    TableRef r = Table::make();
    r->set(k::hp, b_.hp(id));
    r->set(k::hpmax, b_.hpmax(id));
    if (u.dead) r->set(k::dead, true);
    TableRef st = Table::make();
    for (StatId s = 0; s < u.stacks.size(); ++s)
      if (u.stacks[s] != 0 && !privateStat(ks, s)) st->set(b_.stats.name(s), u.stacks[s]);
    r->set(k::stacks, st);
    out->set(Key(uid), r);
  };
  for (UnitId id : b_.units) add(id);
  // Living units beside the field, such as orbs, are added; fallen ones there are not.
  for (const auto& u : b_.all)
    if (!u->onField && !u->dead) add(u->id);
  return out;
}

// Writes only where the values differ, so devices in step change nothing and corrections_ measures
// the drift. A unit known to just one side is passed over.
void CoopBattle::takeField(const Table& f) {
  const KnownStats& ks = b_.stats.k();
  for (const auto& [key, v] : f.fields()) {
    const Table* r = v.tablePtr();
    UnitId id = unitOf(key.str());
    if (!r || id == kNoUnit) continue;
    Unit& u = b_.unit(id);
    bool hpChanged = false;
    // Both values go straight into the record; refreshHP waits for the end of the unit, when its
    // stacks are right as well, since a revive stack decides how a fall ends.
    for (const Key* hk : {&k::hpmax, &k::hp}) {
      const Value n = r->get(*hk);
      if (n.isNumber() && n.asNumber() != u.record->num(*hk)) {
        say("the host corrects " + key.str() + " " + hk->str() + " " + formatNumber(u.record->num(*hk)) + " -> " +
            formatNumber(n.asNumber()));
        u.record->set(*hk, n.asNumber());
        hpChanged = true;
        ++corrections_;
      }
    }
    ConstTableRef stacks = r->tbl(k::stacks);
    // First the stacks the host does not have: a local 3 that is missing there becomes 0. The loop
    // below sets those it does have, new ones included.
    for (StatId s = 0; s < u.stacks.size(); ++s) {
      if (u.stacks[s] == 0 || privateStat(ks, s)) continue;
      if (!stacks || !stacks->get(b_.stats.name(s)).isNumber()) {
        say("the host corrects " + key.str() + " " + b_.stats.name(s).str() + " " + formatNumber(u.stacks[s]) + " -> 0");
        setStack(b_, id, s, 0);
        ++corrections_;
      }
    }
    if (stacks)
      for (const auto& [name, n] : stacks->fields()) {
        if (!n.isNumber()) continue;
        StatId s = b_.stats.intern(name);
        if (privateStat(ks, s) || u.stat(s) == n.asNumber()) continue;
        say("the host corrects " + key.str() + " " + name.str() + " " + formatNumber(u.stat(s)) + " -> " +
            formatNumber(n.asNumber()));
        setStack(b_, id, s, n.asNumber());
        ++corrections_;
      }
    // The dead flag is tested too, so a unit whose hit points already agree still has its death
    // settled.
    if (hpChanged || (r->flag(k::dead) && !u.dead)) refreshHP(b_, id);
  }
}

}  // namespace vm::battle
