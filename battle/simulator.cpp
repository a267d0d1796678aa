/*
 * Runs whole battles without a player, and builds the run and the map point such a battle starts
 * from. simulate sets up a battle on copies of its input, then repeats one cycle: the battle runs
 * until the player may act, the policy names a move, and the move is played or the turn ended. A
 * single generator derived from the seed serves the random policy's moves and its answers to
 * choice windows. The limits on frames, turns and plays per turn bound the loop, whatever the
 * policy does.
 */
#include "battle/simulator.h"

#include <algorithm>
#include <limits>

#include "battle/commands.h"
#include "battle/sim_planner.h"
#include "battle/turn_flow.h"
#include "content/card_obj.h"
#include "content/data_relics.h"
#include "content/keys.h"

namespace vm::battle {

namespace {

// What the greedy policy counts of a card: its damage (on every foe when it
// strikes them all) and its block.
double cardWorth(const Battle& b, const Table& rec) {
  const double times = static_cast<double>(std::max<std::int64_t>(1, cardTimes(rec)));
  double dmg = rec.num(k::dmg) * times;
  const std::string range = rec.str(k::range);
  if (range == k::enemies.str()) {
    double foes = 0;
    for (UnitId id : b.units)
      if (b.unit(id).side != kPlayerSide && !b.unit(id).dead) ++foes;
    // Only the damage grows with the number of foes: dmg 4 twice on three foes with 3 armor is
    // worth 4 * 2 * 3 + 3 = 27.
    dmg *= std::max(1.0, foes);
  }
  return dmg + rec.num(k::armor) + rec.num(k::armorToTarget);
}

double costNow(const Battle& b, CardId id) {
  std::optional<Value> cost = costOf(b, id);
  if (!cost) return 0;
  if (cost->isString()) return b.energy;  // X: all the energy
  return cost->isNumber() ? cost->asNumber() : 0;
}

// Needs at least one target. A foe always replaces a unit of the player's side, and among foes the
// fewest hit points win, the earlier one on a tie; if no foe is listed, the first target stays.
UnitId weakest(const Battle& b, const std::vector<UnitId>& targets) {
  UnitId best = targets.front();
  for (UnitId t : targets)
    if (b.unit(t).side != kPlayerSide && (b.unit(best).side == kPlayerSide || b.hp(t) < b.hp(best))) best = t;
  return best;
}

// The picks a policy gives a window: the fewest for the greedy one, a
// random fitting set for the random one.
Picks windowPicks(const Decision& d, Policy policy, Rng& gen) {
  if (policy != Policy::Random || d.options() == 0) return fewestPicks(d);
  std::vector<int> all(d.options());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  // A shuffle from the back: each step swaps a random one of the first n indices into place n.
  // upTo counts from 1, hence the - 1.
  for (std::size_t n = all.size(); n >= 2; --n)
    std::swap(all[n - 1], all[static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(n)) - 1)]);
  // The inner max keeps the range valid when a window's maxPicks is below its minPicks.
  int count = static_cast<int>(gen.range(d.minPicks, std::max(d.minPicks, d.maxPicks)));
  all.resize(static_cast<std::size_t>(count));
  return all;
}


// The run a simulated battle may change: its fields, its nested tables one
// level down and each run-deck card are its own; what lies deeper (a
// card's nested records) is only read and stays shared.
TableRef runCopy(const Table& run) {
  TableRef out = run.shallowCopy();
  for (const auto& [key, v] : run.fields()) {
    const Table* t = v.tablePtr();
    if (!t) continue;
    TableRef own = t->shallowCopy();
    // Table positions start at 1, so the loop runs up to and including size().
    if (key == k::deck)
      for (std::size_t i = 1; i <= own->size(); ++i)
        if (const Table* card = own->at(i).tablePtr()) own->setAt(i, card->shallowCopy());
    out->set(key, own);
  }
  return out;
}

}  // namespace

// Numbers add to numbers the run already has; any other value, or a key new to the run, is simply
// set. runForHero relies on this to put relic bonuses on top of the starting values.
void applyRunLogin(Table& run, const Table& login) {
  for (const auto& [key, v] : login.fields()) {
    const Value* cur = run.find(key);
    if (v.isNumber() && cur && cur->isNumber()) {
      run.set(key, cur->asNumber() + v.asNumber());
      // Current hit points rise with the maximum: 60 of 70 with a bonus of 10 becomes 70 of 80.
      if (key == k::hpmax) run.set(k::hp, run.num(k::hp) + v.asNumber());
    } else {
      run.set(key, v);
    }
  }
}

const char* policyName(Policy p) {
  switch (p) {
    case Policy::Greedy: return "greedy";
    case Policy::Planner: return "planner";
    case Policy::Random: break;
  }
  return "random";
}

// Compares with policyName's own texts, so the two directions cannot drift apart; an unknown name
// gives nothing.
std::optional<Policy> policyNamed(std::string_view name) {
  for (Policy p : {Policy::Random, Policy::Greedy, Policy::Planner})
    if (name == policyName(p)) return p;
  return std::nullopt;
}

std::optional<Move> choosePlay(Battle& b, Policy policy, Rng& gen) {
  // A 0-based random index. n must be at least 1, which both uses check first.
  const auto pick = [&gen](std::size_t n) { return static_cast<std::size_t>(gen.upTo(static_cast<std::int64_t>(n)) - 1); };
  // Positions in the hand: a check of a card changes no pile.
  const std::vector<Card>& cards = b.piles.hand;
  std::vector<std::size_t> hand(cards.size());
  for (std::size_t i = 0; i < hand.size(); ++i) hand[i] = i;
  const auto live = [&](std::size_t i) -> const Card* {
    if (i >= cards.size() || cards[i].rec->flag(k::dead) || !playable(b, cards[i].id)) return nullptr;
    return &cards[i];
  };
  if (policy == Policy::Random) {
    // The hand's cards in a random order, drawn one by one: the first that
    // may be played now is the play (each playable card equally likely),
    // on one of its targets.
    for (std::size_t left = hand.size(); left > 0; --left) {
      // The drawn position moves to the end and `left` then shrinks past it, so no card is tried
      // twice.
      std::swap(hand[left - 1], hand[pick(left)]);
      const Card* c = live(hand[left - 1]);
      if (!c) continue;
      std::vector<UnitId> targets = targetsFor(b, c->id);
      if (!targets.empty()) return Move{c->id, targets[pick(targets.size())]};
    }
    return std::nullopt;
  }
  if (policy == Policy::Planner) return choosePlanned(b);
  double bestScore = -std::numeric_limits<double>::infinity();
  std::optional<Move> best;
  for (std::size_t i : hand) {
    const Card* c = live(i);
    if (!c) continue;
    const CardId id = c->id;
    std::vector<UnitId> targets = targetsFor(b, id);
    if (targets.empty()) continue;
    const double worth = cardWorth(b, *c->rec);
    // Cards that neither hit nor block still come before ending the turn.
    const double score = (worth > 0 ? worth : 0.5) / std::max(0.5, costNow(b, id));
    // Strictly greater, so on a tie the card further left in the hand is kept.
    if (score > bestScore) {
      bestScore = score;
      best = Move{id, weakest(b, targets)};
    }
  }
  return best;
}

SimResult simulate(const Catalogue& cat, const Table& run, const Table& mapPoint, std::uint64_t seed, Policy policy,
                   const SimLimits& limits, ConstTableRef heroRecord, std::vector<BattleEvent>* log) {
  // The policy has its own generator, so its choices take no draws from the battle's. The unsigned
  // product may wrap around, which is well defined and gives the same result for the same seed.
  Rng policyRng(seed * 0x9e3779b97f4a7c15ull + 17);
  // With no scripted answers each window goes straight to the policy. The port and the generator
  // it refers to are declared before the battle and so outlive it.
  ScriptedDecisions port({}, [&policyRng, policy](const Battle&, const Decision& d) {
    return windowPicks(d, policy, policyRng);
  });
  BattleContext ctx;
  ctx.catalogue = &cat;
  ctx.run = runCopy(run);
  ctx.seed = seed;
  ctx.limits.ticksPerBattle = limits.frames;
  ctx.decisions = &port;
  ctx.mapPoint = mapPoint.deepCopy();
  ctx.heroRecord = std::move(heroRecord);
  // One instance can serve all simulations because it holds no state. Bug reports are the
  // exception to the silence: they still reach the game's reporter.
  static RunServices quiet;  // the loot, experience and statistics of a simulated battle go nowhere
  ctx.services = &quiet;
  Battle b(std::move(ctx));
  // Events are kept only when the caller wants them; the counts in the result are filled either
  // way.
  b.log.keep = log != nullptr;
  openBattle(b);

  SimResult r;
  int playsThisTurn = 0, lastTurn = 0;
  while (true) {
    if (!runUntilPlayer(b, limits.frames)) {
      // Being stopped by the battle's end or by its tick limit is no stall; only a battle that
      // halts for some other reason counts as one.
      r.stalled = !b.ended && !b.limitHit(LimitKind::TicksPerBattle);
      break;
    }
    // The last allowed turn is still played in full: with a limit of 30 the loop stops on reaching
    // turn 31.
    if (b.ended || b.turn > limits.turns) break;
    if (b.turn != lastTurn) {
      lastTurn = b.turn;
      playsThisTurn = 0;
    }
    // At the cap no move is asked for, so the turn ends even if cards could still be played.
    std::optional<Move> m = playsThisTurn < limits.playsPerTurn ? choosePlay(b, policy, policyRng) : std::nullopt;
    // A refused play also falls through to endTurn. Asking again would let a policy name the same
    // move forever.
    if (m && tryPlay(b, m->card, m->target) == PlayResult::Played) {
      ++playsThisTurn;
      ++r.cardsPlayed;
      continue;
    }
    endTurn(b);
  }
  r.verdict = b.outcome.verdict;
  r.turns = b.turn;
  r.frames = b.clock.frame();
  r.framesRun = b.clock.framesRun();
  r.hpLeft = b.hp(b.hero);
  r.hpMax = b.hpmax(b.hero);
  for (std::size_t i = 0; i < r.events.size(); ++i) r.events[i] = b.log.countAt(i);
  if (log) b.log.drainInto(*log);
  return r;
}

TableRef runForHero(const Catalogue& cat, const Table& hero) {
  TableRef run = Table::make();
  Value hp = hero.get(k::hp);
  // Hit points may be stored as text: "70" reads as 70, and text without a leading number as 0.
  double points = hp.isNumber() ? hp.asNumber() : std::strtod(hp.asString().c_str(), nullptr);
  run->set(k::hp, points);
  run->set(k::hpmax, points);
  for (const Key& key : {k::tag, k::money, k::scin, k::class_}) run->set(key, hero.get(key));
  // These defaults must be in place before the relics below are applied: a login bonus of 1 to
  // energymax then gives 4, while on a missing key it would set 1.
  for (const auto& [key, v] : std::vector<std::pair<Key, double>>{{k::energymax, 3},
                                                                {k::drawPower, 5},
                                                                {k::drawPowerStart, 0},
                                                                {k::potions_max, 3},
                                                                {k::cardsreward, 3},
                                                                {k::cardonbattle, 1},
                                                                {k::elitelootitems, 1},
                                                                {k::hpmaxex, 0},
                                                                {k::lives, 0}})
    run->set(key, v);
  // The hero's list of labels becomes a set, each label a key with the value true.
  TableRef tags = Table::make();
  if (ConstTableRef labels = hero.tbl(k::tags))
    for (const Value& l : labels->items())
      if (l.isString()) tags->set(Key(l.asString()), true);
  run->set(k::tags, tags);
  TableRef deck = Table::make();
  deck->readAsArray = true;
  // Entries that are not text or name no known card are skipped; a tag listed twice puts two cards
  // into the deck.
  if (ConstTableRef list = hero.tbl(k::deck))
    for (const Value& t : list->items())
      if (ConstTableRef card = t.isString() ? cat.findCard(t.asString()) : nullptr) deck->push(copyCardForRun(*card));
  run->set(k::deck, deck);
  TableRef potions = Table::make();
  potions->readAsArray = true;
  run->set(k::potions, potions);
  run->set(k::herobonus, Table::make());
  run->set(k::enemiesbonus, Table::make());
  TableRef map = Table::make();
  map->set(k::lvl, 1);
  run->set(k::map, map);
  TableRef relics = Table::make();
  // The run and `relics` refer to the same table, so the entries added below appear in the run.
  run->set(k::relics, relics);
  if (ConstTableRef list = hero.tbl(k::relics))
    for (const Value& t : list->items()) {
      if (!t.isString()) continue;
      ConstTableRef relic = findRelic(cat, t.asString());
      // An unknown relic leaves neither a mark in the run nor a bonus.
      if (!relic) continue;
      relics->set(Key(t.asString()), true);
      if (ConstTableRef login = relic->tbl(k::login)) applyRunLogin(*run, *login);
    }
  return run;
}

TableRef pointForSquad(const std::string& ptype, const Table& squad) {
  TableRef p = Table::make();
  p->set(k::ptype, ptype);
  p->set(k::lvl, squad.num(k::lvl, 1));
  // The squad is copied in depth, so changes to the point leave the caller's record as it was.
  p->set(k::party, squad.deepCopy());
  return p;
}

}  // namespace vm::battle
