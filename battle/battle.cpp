/*
 * Sets up one battle from its context and holds the machinery the rule modules share: the queue of
 * modal choices, the frame loop, the guards against runaway work and the index of events to
 * relics. A choice is queued, announced once it reaches the front and removed by its answer, whose
 * callback may open more. Each frame and each answer starts a new action, which resets the play
 * count unless work is still nested. The relic index and the memory of heard events are built on
 * demand and dropped together when the relics change.
 */
#include "battle/battle.h"

#include <algorithm>

#include "battle/card_actions.h"
#include "battle/field.h"
#include "battle/hand.h"
#include "content/keys.h"
#include "content/card_obj.h"
#include "content/data_relics.h"
#include "framework/hooks.h"

namespace vm::battle {

namespace {

// The battle keeps a reference, so a missing catalogue is replaced by a static empty one that
// outlives every battle.
const Catalogue& catalogueOf(const BattleContext& ctx) {
  static const Catalogue empty;
  return ctx.catalogue ? *ctx.catalogue : empty;
}

RunServices& defaultServices() {
  static RunServices s;
  return s;
}

}  // namespace

// The cosmetic generator has its own seed, so drawing from it never shifts the sequence of the
// rules' generator.
Battle::Battle(BattleContext ctx)
    : cat(catalogueOf(ctx)),
      run(ctx.run ? ctx.run : Table::make()),
      profile(ctx.profile),
      settings(ctx.settings),
      limits(ctx.limits),
      durations(std::move(ctx.durations)),
      stats(cat.conditions),
      rng(ctx.seed),
      cosmetic(ctx.seed ^ 0x9e3779b97f4a7c15ull),
      mapPoint(std::move(ctx.mapPoint)),
      heroRecord(std::move(ctx.heroRecord)),
      decisionPort_(ctx.decisions),
      services_(ctx.services) {
  energy = run->num(k::energymax, 3);
  installCardActions(*this);
  installHandRules(*this);

  // The draw pile: one copy of each run-deck card in run-deck order (the
  // last on top); the run-deck card keeps its place as `tempID`.
  if (TableRef deck = run->tbl(k::deck)) {
    // Counts every entry, skipped ones too, so `tempID` is the 1-based place in the run deck: if
    // the second entry is no table, the third still gets 3.
    std::size_t i = 0;
    for (const Value& v : deck->items()) {
      ++i;
      Table* card = deck->writable(v);
      if (!card) continue;
      card->set(k::tempID, static_cast<double>(i));
      if (!card->has(k::times)) card->set(k::times, 1);
      TableRef copy = copyCardForRun(*card);
      copy->set(k::id, card->get(k::tag));
      piles.deck.push_back(makeCard(*this, copy));
    }
  }
  addHero(*this, run->str(k::scin));
}

double Battle::hp(UnitId id) const { return unit(id).record->num(k::hp); }
double Battle::hpmax(UnitId id) const { return unit(id).record->num(k::hpmax); }

// A name the stat table does not know reads as 0, the same as an absent stack.
double Battle::stat(UnitId id, const Key& name) const {
  StatId s = stats.find(name);
  return s == kNoStat ? 0.0 : unit(id).stat(s);
}

RunServices& Battle::services() { return services_ ? *services_ : defaultServices(); }

// ---- modal choices -----------------------------------------------------------

DecisionId Battle::openDecision(Decision d, OnAnswer onAnswer) {
  d.id = nextDecision_++;
  // Limits are cut to what can be picked: a minimum of 3 with 2 options becomes 2, and the maximum
  // then cannot fall below it. Without options only an empty answer fits.
  d.minPicks = std::clamp(d.minPicks, 0, static_cast<int>(d.options()));
  d.maxPicks = std::clamp(d.maxPicks, d.minPicks, static_cast<int>(d.options()));
  DecisionId id = d.id;
  decisions_.push_back({std::move(d), std::move(onAnswer), false});
  // Only a window that finds the queue empty is announced here; later ones wait until answer()
  // brings them to the front.
  if (decisions_.size() == 1) announceFront();
  return id;
}

void Battle::announceFront() {
  if (decisions_.empty() || decisions_.front().announced) return;
  decisions_.front().announced = true;
  log.emit(EvDecision{decisions_.front().d.id, true});
  if (decisionPort_) decisionPort_->opened(*this, decisions_.front().d);
}

bool Battle::answer(DecisionId id, const Picks& picks) {
  if (decisions_.empty() || decisions_.front().d.id != id) return false;
  const Decision& d = decisions_.front().d;
  if (static_cast<int>(picks.size()) < d.minPicks || static_cast<int>(picks.size()) > d.maxPicks) return false;
  // Marks options already picked, so {1, 1} is refused at its second entry. All checks come before
  // the first change, and a refused answer leaves the window open.
  std::vector<bool> seen(d.options(), false);
  for (int p : picks) {
    if (p < 0 || static_cast<std::size_t>(p) >= d.options() || seen[static_cast<std::size_t>(p)]) return false;
    seen[static_cast<std::size_t>(p)] = true;
  }
  // Taken out of the queue before the callback runs, so the decision stays alive while the
  // callback opens windows of its own.
  Pending done = std::move(decisions_.front());
  decisions_.pop_front();
  log.emit(EvDecision{id, false});
  beginAction();
  if (done.onAnswer) done.onAnswer(*this, done.d, picks);
  // Does nothing if the callback opened a window on an empty queue, since openDecision has
  // announced that one already.
  announceFront();
  return true;
}

// ---- the clock -----------------------------------------------------------------

bool Battle::tick() {
  beginAction();
  clock.step();
  if (clock.frame() >= limits.ticksPerBattle) {
    limitReached(LimitKind::TicksPerBattle, "frame " + std::to_string(clock.frame()));
    return false;
  }
  return true;
}

void Battle::runUntilQuiet(std::int64_t maxFrames) {
  for (std::int64_t i = 0; i < maxFrames; ++i) {
    beginAction();
    bool more = clock.advance();
    // Tested before `more`, so a last advance that crosses the limit is still reported.
    // `maxFrames` counts rounds of this loop, the limit the clock's own frame number.
    if (clock.frame() >= limits.ticksPerBattle) {
      limitReached(LimitKind::TicksPerBattle, "frame " + std::to_string(clock.frame()));
      return;
    }
    if (!more) return;
  }
}

// ---- limits -----------------------------------------------------------------------

bool Battle::enter() {
  // A refused call leaves the depth unchanged, so leave() may follow only a successful enter(), as
  // Nesting ensures. With a limit of 64 the 65th nested call is refused.
  if (depth_ >= limits.dispatchDepth) {
    limitReached(LimitKind::DispatchDepth, "nesting above " + std::to_string(limits.dispatchDepth));
    return false;
  }
  ++depth_;
  return true;
}

bool Battle::playsLeft() {
  if (playsThisAction_ < limits.playsPerAction) return true;
  limitReached(LimitKind::PlaysPerAction, "more than " + std::to_string(limits.playsPerAction) + " plays");
  return false;
}

// Takes one play from the action's allowance, while playsLeft() only looks. With a limit of 20000
// the 20001st play is refused.
bool Battle::countPlay() {
  if (!playsLeft()) return false;
  ++playsThisAction_;
  return true;
}

void Battle::limitReached(LimitKind k, std::string_view details) {
  bool& hit = limitsHit_[static_cast<int>(k)];
  if (hit) return;
  // Set before the event and the report go out, so reaching the same limit again from either one
  // returns at once.
  hit = true;
  log.emit(EvLimit{k});
  services().reportBug(std::string("battle limit reached: ") + limitName(k), details);
}

// ---- listeners ------------------------------------------------------------------------

void Battle::buildRelicCache() {
  relicByEvent_.clear();
  relicCacheBuilt_ = true;
  TableRef relics = run->tbl(k::relics);
  // The table and its size are remembered so that freshRelicCache can notice a relic gained or
  // lost.
  relicTable_ = relics;
  relicCacheSize_ = relics ? relics->fieldCount() : 0;
  heard_.clear();
  if (!relics) return;
  for (const auto& [tag, held] : relics->fields()) {
    if (!held.truthy()) continue;
    ConstTableRef rec = findRelic(cat, tag.str());
    if (!rec) continue;  // a relic without a record is skipped
    const Table* cond = rec->tbl(k::condition).get();
    if (!cond) continue;
    const Value* event = cond->find(k::event);
    if (!event || !event->isString()) continue;
    Key name(event->asString());
    bool early = false;
    // Only the presence of `ifEnemy` counts here, not its value.
    if (name == k::turnEnd)
      if (const Table* p = cond->tbl(k::play).get()) early = p->has(k::ifEnemy);
    relicByEvent_[name].push_back({tag, rec.get(), cond, early});
  }
}

void Battle::freshRelicCache() {
  // Compares sizes only: an exchange that keeps the count, or a first relic table where there was
  // none, needs relicsChanged().
  if (!relicCacheBuilt_ || (relicTable_ && relicTable_->fieldCount() != relicCacheSize_)) buildRelicCache();
}

// The returned list belongs to the cache and is gone after the next rebuild, so do not hold it
// across work that may change the relics.
const std::vector<Battle::RelicListener>* Battle::relicListeners(const Key& event) {
  freshRelicCache();
  auto it = relicByEvent_.find(event);
  return it == relicByEvent_.end() ? nullptr : &it->second;
}

bool Battle::unheard(const Key& event) {
  freshRelicCache();  // what was heard is forgotten when the relics changed
  auto it = heard_.find(event);
  // The first question about an event asks all four sources and stores the result; later ones read
  // it until the relics change or orbListens() erases it.
  if (it == heard_.end())
    it = heard_.emplace(event, stats.listeners(event) || relicListeners(event) || handEvents_.count(event) ||
                                   orbEvents_.count(event))
             .first;
  return !it->second;
}

}  // namespace vm::battle
