// A co-op battle on two devices through the co-op log: both reach the same
// field after every turn, under late, dropped, repeated and reordered
// answers; entries that break a rule are refused.
#include <gtest/gtest.h>

#include <functional>

#include "arena.h"
#include "battle/enemy_moves.h"
#include "battle/interpreter.h"
#include "battle/piles.h"
#include "framework/log.h"
#include "coop_harness.h"
#include "shipped.h"
#include "support/records.h"

namespace {

using namespace vmtest;

vm::ConstTableRef squadAt(const char* list, std::size_t i) {
  auto& cat = const_cast<vm::Catalogue&>(shippedCatalogue());
  vm::TableRef l = cat.member(list);
  return l->at((i % l->size()) + 1).asTable();
}

// Two mech heroes, as when the mech hero was the only one shipped: a
// hero whose relic heals when the battle is won heals on its own device
// only, after the verdict, so the field states compared below would part.
std::vector<vm::ConstTableRef> twoHeroes() {
  const auto& all = shippedHeroes();
  vm::ConstTableRef mech = all.front();
  for (const auto& h : all)
    if (h->str("class") == "mech") mech = h;
  return {mech, mech};
}

struct Seeded {
  const char* name;
  const char* list;
  std::size_t squad;
  std::uint64_t seed;
  CoopFaults faults;
};

CoopFaults faulty(int latency, double drop, double dup, double seen, bool reorder) {
  CoopFaults f;
  f.latency = latency;
  f.dropPost = drop;
  f.duplicate = dup;
  f.dropSeen = seen;
  f.reorder = reorder;
  return f;
}

TEST(Coop, BothDevicesStandOnTheSameFieldAfterEveryTurn) {
  ASSERT_FALSE(shippedHeroes().empty());
  const Seeded table[] = {
      {"calm", "elites", 0, 11, faulty(1, 0, 0, 0, false)},
      {"late answers", "elites", 1, 12, faulty(40, 0, 0, 0, false)},
      {"repeated and reordered", "elites", 3, 13, faulty(8, 0, 0.3, 0.3, true)},
      {"dropped posts", "elites", 2, 14, faulty(6, 0.15, 0.1, 0.1, true)},
  };
  for (const Seeded& s : table) {
    SCOPED_TRACE(s.name);
    CoopTable t(shippedCatalogue(), twoHeroes(), *squadAt(s.list, s.squad), s.seed, s.faults);
    int turns = 0;
    const bool done = t.until([&] {
      turns = std::max(turns, t.host().battle->turn);
      return t.allEnded() || turns > 12;
    });
    EXPECT_TRUE(done);
    EXPECT_TRUE(t.host().net->allLoaded);
    EXPECT_TRUE(t.guest().net->allLoaded);
    EXPECT_GE(turns, 2);
    // The guest never had to be put right: it applied what the host applied.
    EXPECT_EQ(t.guest().coop->corrections(), 0);
    // The same verdict, and every combatant's hit points alike (plays that
    // came after the verdict count nowhere).
    EXPECT_EQ(t.guest().battle->outcome.verdict, t.host().battle->outcome.verdict);
    t.until([&] { return t.host().coop->quiet() && t.guest().coop->quiet(); }, 2000);
    vm::TableRef host = t.host().coop->fieldState(), guest = t.guest().coop->fieldState();
    for (const auto& [who, r] : host->fields()) {
      SCOPED_TRACE(who.str());
      ASSERT_TRUE(guest->has(who));
      EXPECT_EQ(guest->tbl(who)->num(vm::k::hp), r.asTable()->num(vm::k::hp));
    }
  }
}


// Both devices opened and standing at the players' first turn; nobody plays.
struct Opened {
  CoopTable t;
  explicit Opened(std::size_t squad = 0, CoopFaults f = {})
      : t(shippedCatalogue(), twoHeroes(), *squadAt("elites", squad), 21, f) {
    for (auto& d : t.devices) d->plays = false;
    settle();
    EXPECT_TRUE(settled());
  }
  bool settled() {
    for (auto& d : t.devices)
      if (!bt::awaitingPlayer(*d->battle) || !d->coop->quiet()) return false;
    return t.log.later.empty() && !t.log.unseen(2);
  }
  // Until every entry reached every device and was applied there.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.until([&] { return settled() || t.allEnded(); }, 20000);
      for (int f = 0; f < 60; ++f) t.frame();
    }
  }
  // An entry as seat `seat` would post it next.
  vm::TableRef entry(int seat, const std::string& json, int seqAhead = 0) {
    vm::TableRef e = rec(json);
    if (!e->has(vm::k::seat)) e->set(vm::k::seat, seat);
    if (!e->has(vm::k::turn)) e->set(vm::k::turn, t.host().battle->turn);
    if (!e->has(vm::k::seq))
      e->set(vm::k::seq, static_cast<double>(t.devices[static_cast<std::size_t>(seat - 1)]->net->sent.size() + 1 + seqAhead));
    if (!e->has(vm::k::timestamp)) e->set(vm::k::timestamp, static_cast<double>(t.log.nowMs));
    for (int p = 1; p <= 2; ++p) e->set(vm::k::seatMark(p), p == seat ? 1 : 0);
    return e;
  }
  std::string firstEnemy(CoopDevice& d) {
    for (bt::UnitId id : d.battle->units)
      if (d.battle->unit(id).side != bt::kPlayerSide) return d.coop->userIdOf(id);
    return {};
  }
  double hpOf(CoopDevice& d, const std::string& who) {
    bt::UnitId u = d.coop->unitOf(who);
    return u == bt::kNoUnit ? -1 : d.battle->hp(u);
  }
};

struct ConsoleLines {
  std::vector<std::string> lines;
  vm::LogSink before;
  ConsoleLines() {
    before = vm::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~ConsoleLines() { vm::setLogSink(before); }
  bool saw(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST(Coop, EntriesThatBreakARuleAreRefusedWithAConsoleLine) {
  Opened o;
  const std::string enemy = o.firstEnemy(o.t.host());
  ASSERT_FALSE(enemy.empty());
  struct Case {
    const char* name;
    int seat;
    std::string json;
    const char* why;
  };
  const std::string e = "\"" + enemy + "\"";
  std::string deep = "{\"dmg\": 1}";
  for (int i = 0; i < 20; ++i) deep = "{\"a\": " + deep + "}";
  std::string wide = "{";
  for (int i = 0; i < 500; ++i) wide += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\": 1";
  wide += "}";
  const Case cases[] = {
      {"a guest's use", 2, R"({"use": {"dmg": 50}, "target": )" + e + R"(, "source": "u2", "eventable": false})", "only the host"},
      {"a guest's enemy", 2, R"({"unit": {"userId": "enemy9", "hp": 5, "hpmax": 5}, "bonus": {}})", "only the host"},
      {"a guest's end of the enemies' turn", 2, R"({"turned": true, "gid": 2})", "only the host"},
      {"a guest's intents", 2, R"({"intents": {)" + e + R"(: false}})", "only the host"},
      {"a guest plays the host's card", 2, R"({"play": {"dmg": 50, "class": "mech"}, "target": )" + e + R"(, "source": "u1"})", "not its poster's"},
      {"a guest plays an enemy's move", 2, R"({"play": {"dmg": 50}, "target": "u1", "source": )" + e + "}", "not its poster's"},
      {"a guest finishes for the host", 2, R"({"finished": "u1", "gid": 1})", "finishes for another"},
      {"a seat as text", 2, R"({"finished": "u2", "gid": 1, "seat": "2"})", "no seat"},
      {"a seat of nobody", 2, R"({"finished": "u2", "gid": 1, "seat": 7})", "none of the game's"},
      {"no order", 2, R"({"finished": "u2", "gid": 1, "seq": -3})", "poster's order"},
      {"a turn as text", 2, R"({"finished": "u2", "gid": 1, "turn": "x"})", "no turn"},
      {"a side of nobody", 2, R"({"finished": "u2", "gid": 3})", "no side"},
      {"repeats past the bound", 2, R"({"play": {"dmg": 1}, "target": )" + e + R"(, "source": "u2", "times": 1e9})", "times"},
      {"a huge number", 1, R"({"use": {"dmg": 1e300}, "target": )" + e + R"(, "source": "u1"})", "out of range"},
      {"a record nested too deep", 1, R"({"use": )" + deep + R"(, "target": )" + e + R"(, "source": "u1"})", "too deep"},
      {"a record too large", 1, R"({"use": )" + wide + R"(, "target": )" + e + R"(, "source": "u1"})", "too large"},
      {"a target that is no id", 1, R"({"use": {"dmg": 1}, "target": 5, "source": "u1"})", "no id"},
      {"a flag that is text", 2, R"({"play": {"dmg": 1}, "target": )" + e + R"(, "source": "u2", "eventable": "yes"})", "no flag"},
      {"a bad skip list", 2, R"({"finished": "u2", "gid": 1, "skip": ["a"]})", "skipped"},
      {"hit points as text", 1, R"({"unit": {"userId": "enemy9", "hp": "many", "hpmax": 5}})", "hit points"},
      {"no known kind", 2, R"({"hello": 1})", "no known kind"},
  };
  const vm::TableRef before = o.t.host().coop->fieldState(), beforeGuest = o.t.guest().coop->fieldState();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleLines console;
    // The host hears a guest's entry; the guest hears one in the host's name.
    CoopDevice& to = c.seat == 2 ? o.t.host() : o.t.guest();
    EXPECT_FALSE(to.coop->received("crafted" + std::to_string(++n), vm::Value(o.entry(c.seat, c.json))));
    EXPECT_TRUE(console.saw(c.why)) << (console.lines.empty() ? "" : console.lines.back());
  }
  EXPECT_FALSE(o.t.host().coop->received("notarecord", vm::Value(5.0)));
  for (int i = 0; i < 100; ++i) o.t.frame();
  EXPECT_THAT(o.t.host().coop->fieldState(), DeepEquals(before));
  EXPECT_THAT(o.t.guest().coop->fieldState(), DeepEquals(beforeGuest));
}

TEST(Coop, AnEntryTwiceOrOfAnotherTurnChangesNothing) {
  Opened o;
  bt::CoopBattle& host = *o.t.host().coop;
  const std::string enemy = o.firstEnemy(o.t.guest());
  const double hp = o.hpOf(o.t.guest(), enemy);
  // A use the guest hears twice under its id, and once more under another id
  // with the same place in the host's order.
  vm::TableRef use = o.entry(1, R"({"use": {"dmg": 4}, "target": ")" + enemy + R"(", "source": "u1", "eventable": false})");
  EXPECT_TRUE(o.t.guest().coop->received("use1", vm::Value(use)));
  EXPECT_TRUE(o.t.guest().coop->received("use1", vm::Value(use)));
  EXPECT_TRUE(o.t.guest().coop->received("use1again", vm::Value(use->deepCopy())));
  for (int i = 0; i < 60; ++i) o.t.frame();
  EXPECT_EQ(o.hpOf(o.t.guest(), enemy), hp - 4);

  // A finished entry twice counts its seat once; one of another turn not at all.
  vm::TableRef fin = o.entry(2, R"({"finished": "u2", "gid": 1})");
  EXPECT_TRUE(host.received("fin1", vm::Value(fin)));
  EXPECT_TRUE(host.received("fin2", vm::Value(fin->deepCopy())));
  for (int i = 0; i < 30; ++i) o.t.frame();
  EXPECT_EQ(host.finishedSeats(), std::set<int>{2});
  ConsoleLines console;
  vm::TableRef late = o.entry(2, R"({"finished": "u2", "gid": 1, "turn": 7})", 1);
  EXPECT_TRUE(host.received("fin3", vm::Value(late)));
  for (int i = 0; i < 30; ++i) o.t.frame();
  EXPECT_TRUE(console.saw("another turn"));
  EXPECT_EQ(host.finishedSeats(), std::set<int>{2});
  EXPECT_FALSE(o.t.host().battle->flow.endAskedFor == o.t.host().battle->turn);

  // An enemy more than the battle waited for: the count of pending enemies
  // stays at 0 and the battle goes on.
  vm::TableRef unit = o.entry(1, R"({"unit": {"userId": "enemy77", "tag": "x", "hp": 5, "hpmax": 5}, "bonus": {}, "x": 0, "y": 0})", 1);
  EXPECT_TRUE(o.t.guest().coop->received("unit77", vm::Value(unit)));
  for (int i = 0; i < 30; ++i) o.t.frame();
  EXPECT_NE(o.t.guest().coop->unitOf("enemy77"), bt::kNoUnit);
  EXPECT_EQ(o.t.guest().battle->gates.handling, 0);
}

TEST(Coop, RandomValuesAreRolledOnceByThePoster) {
  Opened o;
  bt::Battle& b = *o.t.host().battle;
  const std::string enemy = o.firstEnemy(o.t.host());
  const std::size_t sent = o.t.host().net->sent.size();
  bt::useCard(b, rec(R"({"dmg": 5, "dmgRnd": 10, "range": "enemy"})"), o.t.host().coop->unitOf(enemy), b.hero, false);
  ASSERT_EQ(o.t.host().net->sent.size(), sent + 1);
  vm::ConstTableRef use = std::as_const(*o.t.host().net->sent.back()).tbl(vm::k::use);
  ASSERT_TRUE(use);
  EXPECT_FALSE(use->has("dmgRnd"));
  EXPECT_GE(use->num(vm::k::dmg), 5);
  EXPECT_LE(use->num(vm::k::dmg), 15);
  o.settle();
  EXPECT_EQ(o.hpOf(o.t.guest(), enemy), o.hpOf(o.t.host(), enemy));
  EXPECT_EQ(o.t.guest().coop->corrections(), 0);
}

TEST(Coop, AGuestsCardActsOnTheGuestAndTheHostResolvesIt) {
  Opened o;
  CoopDevice& guest = o.t.guest();
  const double energy = guest.battle->energy;
  const std::size_t guestHand = guest.battle->piles.hand.size(), hostHand = o.t.host().battle->piles.hand.size();
  // A catalogue card of armor 6 that draws one card.
  bt::Card c = bt::makeCard(*guest.battle, shippedCatalogue().cardFromTag("Rally Guard"));
  bt::addCardToHand(*guest.battle, c);
  ASSERT_EQ(bt::tryPlay(*guest.battle, c.id, guest.battle->hero), bt::PlayResult::Played);
  EXPECT_EQ(guest.battle->energy, energy - 1);  // paid at once
  o.settle();
  EXPECT_EQ(guest.battle->piles.hand.size(), guestHand + 1);  // the card left, two came: the draw is the guest's
  EXPECT_EQ(o.t.host().battle->piles.hand.size(), hostHand);
  for (CoopDevice* d : {&o.t.host(), &o.t.guest()}) {
    bt::UnitId u2 = d->coop->unitOf("u2");
    EXPECT_EQ(d->battle->stat(u2, vm::k::armor), 6) << d->userId;
    EXPECT_EQ(d->battle->stat(u2, vm::k::card_played_this_turn), 1) << d->userId;
  }
  EXPECT_EQ(o.t.host().battle->stat(o.t.host().battle->hero, vm::k::armor), 0);
}

// A guest whose program sends crafted plays: each is refused on the host
// (or played as the catalogue's own card), with a console line, and both
// players still end the turn together and stand on the same field.
TEST(Coop, AGuestsCraftedPlaysAreRefusedAndBothPlayersStayInStep) {
  Opened o;
  CoopDevice& guest = o.t.guest();
  CoopDevice& host = o.t.host();
  const std::string enemy = o.firstEnemy(host);
  struct Case {
    const char* name;
    std::function<void(vm::Table&)> tamper;
    const char* line;
  };
  auto play = [](vm::Table& e) { return e.tbl(vm::k::play); };
  const Case cases[] = {
      {"a record instead of a card",
       [&](vm::Table& e) {
         e.remove(vm::k::card);
         e.remove(vm::k::hand);
         e.remove(vm::k::at);
         if (auto p = play(e)) p->set(vm::k::dmg, 9999999);
       },
       "without the card"},
      {"a record with ten million hit points",
       [&](vm::Table& e) {
         e.remove(vm::k::card);
         e.set(vm::k::play, vm::Value(rec(R"({"heal": 10000000, "range": "self"})")));
       },
       "out of range"},
      {"a card not in its hand",
       [&](vm::Table& e) { e.tbl(vm::k::card)->set(vm::k::tag, "Reckless Lunge"); },
       "not in its hand"},
      {"an out-of-range number", [&](vm::Table& e) { e.set(vm::k::at, 99); }, "out of its hand"},
      {"a target the card may not hit", [&](vm::Table& e) { e.set(vm::k::target, "u1"); }, "may not hit"},
      {"its own record with ten million damage", [&](vm::Table& e) { play(e)->set(vm::k::dmg, 9999999); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double hostHp = host.battle->hp(host.battle->hero), enemyHp = o.hpOf(host, enemy);
    const double guestHp = host.battle->hp(host.coop->unitOf("u2"));
    guest.battle->energy = 3;
    bt::Card card = bt::makeCard(*guest.battle, shippedCatalogue().cardFromTag("Strike"));
    bt::addCardToHand(*guest.battle, card);
    ConsoleLines console;
    guest.net->tamper = c.tamper;
    ASSERT_EQ(bt::tryPlay(*guest.battle, card.id, guest.coop->unitOf(enemy)), bt::PlayResult::Played);
    o.settle();
    guest.net->tamper = nullptr;
    if (*c.line) EXPECT_TRUE(console.saw(c.line)) << (console.lines.empty() ? "" : console.lines.back());
    EXPECT_EQ(host.battle->hp(host.battle->hero), hostHp);
    EXPECT_LE(host.battle->hp(host.coop->unitOf("u2")), guestHp);
    EXPECT_GE(o.hpOf(host, enemy), enemyHp - 20);  // at most the catalogue's Strike
  }
  // Both end the turn: the host takes the guest's end of turn, and after the
  // enemies' turn both stand on the host's field in the same turn.
  const int turn = host.battle->turn;
  bt::endTurn(*guest.battle);
  bt::endTurn(*host.battle);
  ASSERT_TRUE(o.t.until([&] { return host.battle->turn > turn && bt::awaitingPlayer(*host.battle); }, 20000));
  o.settle();
  EXPECT_EQ(guest.battle->turn, host.battle->turn);
  EXPECT_THAT(guest.coop->fieldState(), DeepEquals(host.coop->fieldState()));
}

TEST(Coop, AnAllyStandsWithItsOwnHitPointsAndGuestsShowTheHostsIntents) {
  Opened o;
  for (CoopDevice* d : {&o.t.host(), &o.t.guest()}) {
    CoopDevice* other = d == &o.t.host() ? &o.t.guest() : &o.t.host();
    bt::UnitId ally = d->coop->unitOf(other->userId);
    ASSERT_NE(ally, bt::kNoUnit);
    EXPECT_EQ(d->battle->hp(ally), other->battle->hp(other->battle->hero));
    EXPECT_EQ(d->battle->hpmax(ally), other->battle->hpmax(other->battle->hero));
  }
  for (bt::UnitId id : o.t.host().battle->units) {
    const bt::Unit& u = o.t.host().battle->unit(id);
    if (u.side == bt::kPlayerSide) continue;
    bt::UnitId there = o.t.guest().coop->unitOf(o.t.host().coop->userIdOf(id));
    ASSERT_NE(there, bt::kNoUnit);
    const bt::Unit& g = o.t.guest().battle->unit(there);
    ASSERT_EQ(!u.nextMove, !g.nextMove);
    if (u.nextMove) {
      EXPECT_EQ(g.nextMove->str(vm::k::tag), u.nextMove->str(vm::k::tag));
    }
    EXPECT_EQ(bt::intentOf(*o.t.guest().battle, there).damage, bt::intentOf(*o.t.host().battle, id).damage);
  }
}

TEST(Coop, APlayerRecordOutOfRangeIsRefused) {
  // Before the records arrive, a device waits for them; a bad one is refused.
  CoopTable t(shippedCatalogue(), twoHeroes(), *squadAt("elites", 0), 5, {});
  ConsoleLines console;
  EXPECT_FALSE(t.host().coop->playerRecord("u2", vm::Value(rec(R"({"hp": 90, "hpmax": 70})"))));
  EXPECT_FALSE(t.host().coop->playerRecord("u2", vm::Value(rec(R"({"hp": "lots", "hpmax": 70})"))));
  EXPECT_FALSE(t.host().coop->playerRecord("u9", vm::Value(rec(R"({"hp": 9, "hpmax": 70})"))));
  EXPECT_TRUE(console.saw("refused"));
  EXPECT_TRUE(t.host().coop->playerRecord("u2", vm::Value(rec(R"({"hp": 31, "hpmax": 70})"))));
  EXPECT_EQ(t.host().battle->hp(t.host().coop->unitOf("u2")), 31);
  EXPECT_TRUE(t.host().coop->awaitedPlayers().empty());
}

TEST(Coop, ALostPostIsAppliedNowhereAndDoesNotHoldTheOthers) {
  Opened o;
  CoopDevice& guest = o.t.guest();
  const std::string enemy = o.firstEnemy(guest);
  const double hp = o.hpOf(o.t.host(), enemy);
  o.t.log.faults.dropPost = 1;  // every attempt of the next post fails
  bt::Card c = bt::makeCard(*guest.battle, rec(R"({"tag": "Jab", "class": "mech", "ctype": 1, "energy": 0,
                                                   "range": "enemy", "dmg": 6})"));
  bt::addCardToHand(*guest.battle, c);
  ASSERT_EQ(bt::tryPlay(*guest.battle, c.id, guest.coop->unitOf(enemy)), bt::PlayResult::Played);
  o.t.until([&] { return o.t.log.lostPosts > 0; }, 2000);
  o.t.log.faults.dropPost = 0;
  o.settle();
  EXPECT_EQ(o.hpOf(o.t.host(), enemy), hp);
  EXPECT_EQ(o.hpOf(guest, enemy), hp);
  // The guest's next entry says the lost one is never coming: the host goes on.
  bt::endTurn(*guest.battle);
  bt::endTurn(*o.t.host().battle);
  EXPECT_TRUE(o.t.until([&] { return o.t.host().battle->turnSide == bt::kEnemySide || o.t.host().battle->turn > 1; }, 5000));
  ASSERT_FALSE(guest.net->sent.empty());
  EXPECT_TRUE(guest.net->sent.back()->has(vm::k::skip));
}

TEST(Coop, PushIdsAreCheckedBeforeTheyMakeAPath) {
  vm::Rng gen(3);
  std::string a = vm::newPushId(1'700'000'000'000, gen), b = vm::newPushId(1'700'000'000'001, gen);
  EXPECT_EQ(a.size(), 20u);
  EXPECT_LT(a, b);  // they sort by time
  EXPECT_TRUE(vm::isPushId(a));
  for (const char* bad : {"", "..", "a/b", "games/x", "a.b", "a b", "%2e", "$key", "a#"}) EXPECT_FALSE(vm::isPushId(bad)) << bad;
  EXPECT_FALSE(vm::isPushId(std::string(65, 'a')));
}

}  // namespace
