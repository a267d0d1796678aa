// One battle, headless: its model (combatants, stacks, piles, energy, turn),
// its clock, its random generator, its event log and the ports it talks
// through. Nothing here draws, plays sound or touches a file; the screen
// observes the model and the log and drives the battle through commands.
//
// The rules over this state are in the module headers:
//   field.h     combatants on the field: creation, lists, free places, texts
//   stacks.h    changing, ticking and ignoring stacks
//   combat.h    damage, block, poison, harm, healing, death and revival
//   dispatch.h  events to relics, conditions, orbs and hand cards
//   piles.h     piles and drawing
//   play.h      playing effect records on targets
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "battle/battle_events.h"
#include "battle/clock.h"
#include "battle/piles.h"
#include "battle/ports.h"
#include "battle/stats.h"
#include "battle/unit.h"
#include "content/catalogue.h"
#include "framework/rng.h"
#include "framework/value.h"

namespace vm::battle {

// Hard limits: reaching one is reported once per battle through the bug
// report and the battle goes on (the event, play or frame is dropped).
struct Limits {
  int dispatchDepth = 64;          // nested dispatches and plays
  int playsPerAction = 20000;      // plays started by one command or one frame
  std::int64_t ticksPerBattle = 2'000'000;  // frames, jumped ones included (over 9 hours at 60 a second)
  // Numbers from data that could grow without bound are capped (a content
  // pack cannot hang the game with them): the repeats of one play (`times`,
  // an X card's count, a condition's stack count, `play` of a card action),
  // the cards one effect draws, makes or moves (`draw`, `create`, `addCards`,
  // wounds, copies, `drawPlayExhaust`), the minions one summon calls.
  int repeats = 100;
  int cardsPerEffect = 60;
  int summons = 12;
};

// How long what the screen shows lasts (Escape: an orb walking away; Exit:
// an escaping enemy leaving the field). Headless battles use the fixed
// values below; the screen writes the lengths of its real animations.
enum class Dur : std::uint8_t { Banner, TextPace, CoverFade, Attack, Death, CardFlight, Walk, Escape, Exit, Count };
struct Durations {
  std::array<std::int64_t, static_cast<int>(Dur::Count)> ms{1400, 300, 200, 500, 1000, 300, 500, 4500, 2500};
  // Per combatant and action ("attack", "death"), when the screen knows it.
  std::function<std::int64_t(UnitId, const Key& action)> animation;
  std::int64_t of(Dur d) const { return ms[static_cast<int>(d)]; }
};

// What a battle is opened with.
struct BattleContext {
  const Catalogue* catalogue = nullptr;  // read only
  TableRef run;                          // the run record: the hero's record, run deck, relics, gold
  const Table* profile = nullptr;        // read only
  const Table* settings = nullptr;       // read only
  std::uint64_t seed = 1;
  Limits limits;
  Durations durations;
  DecisionPort* decisions = nullptr;  // nothing: windows wait for Battle::answer
  RunServices* services = nullptr;    // nothing: bug reports to the game's reporter, the rest ignored
  // The map point fought (`ptype`, `lvl`, `party`, `skull`, `reward`): the
  // run's own point, written when a skull is paid out. Nothing: a normal
  // battle of the run's act level without a stored squad.
  TableRef mapPoint;
  // The hero record of the run's hero (its `conditions` are stacks at every
  // battle start); nothing when the run's hero has none.
  ConstTableRef heroRecord;
};

// The moments the hand's cost discounts follow: the hero took damage that
// block did not absorb, anyone was harmed, an effect discarded a hand
// card, the hero played a card of a type.
enum class Discount : std::uint8_t { Attacked, Harmed, Discard, PlayedCtype };

// What the later layers and the screen plug into the rules.
struct Hooks {
  std::function<void(Battle&, UnitId)> showNextMove;      // an enemy's intent is to be redrawn
  std::function<void(Battle&, UnitId)> shiftedChanged;    // `shifted` changed: prepare a new move
  std::function<void(Battle&, UnitId, const Key&)> turnPets;  // orbs answering their owner's event
  // Card actions: a `useObj` run with a card, and an attribute-change record.
  std::function<void(Battle&, const Table& useObj, const Card&, UnitId target, UnitId source)> onUse;
  std::function<void(Battle&, const Table& change, const Card&, UnitId target, UnitId source)> attrChange;
  // The hero's cost-discount hooks; the card type for PlayedCtype.
  std::function<void(Battle&, Discount, int ctype)> discount;
  // Orbs (the orb rules fill these; nothing happens without them): summon
  // an orb of a pet tag for its owner; evoke the owner's first orb n times
  // (summoned again when asked); fire its passive n extra times; count one
  // more evoke of an orb and mark it to be evoked; start the owner's
  // evoking; redraw every combatant's orbs and apply their limit.
  std::function<void(Battle&, UnitId owner, const std::string& pet)> addPet;
  std::function<void(Battle&, UnitId owner, int times, bool resummon)> evokeActive;
  std::function<void(Battle&, UnitId owner, int times)> evokePassive;
  std::function<void(Battle&, UnitId orb)> markEvoke;
  std::function<void(Battle&, UnitId owner)> startEvoking;
  std::function<void(Battle&)> refreshPets;
};

// What the screen redraws when it gets to it; it clears what it redrew.
struct Dirty {
  bool hand = false, handValues = false, piles = false, gold = false, relics = false, energy = false,
       potions = false, layout = false, intents = false;
};

// The battle's verdict, and what a victory gives.
enum class Verdict : std::uint8_t { None, Victory, Defeat };

// One reward chest: the positional triple {kind, level, extra} ("card" 0;
// "relic" 3 1; "relics" 4 3; "standart" 2; "boss" 2; "skull" 3 1 ...).
struct Chest {
  std::string kind;
  int level = 0;
  std::optional<int> extra;
  bool operator==(const Chest&) const = default;
};

// The turn flow's state (turn_flow.h runs it).
struct Flow {
  bool opened = false;      // the turn flow runs this battle
  int loadingLeft = 0;      // loading steps still to run, one a frame
  bool startPending = false;  // the battle start waits (co-op work)
  bool turned = false;      // an end of turn waits for a window to close
  bool started = false;     // a start of turn waits for windows, status work, banners or a verdict
  UnitId turning = kNoUnit;  // the enemy acting now
  int endAskedFor = 0;      // the turn number whose end the player asked (once per turn)
  bool endTurnShown = true;  // the end-turn button is shown
  Clock::TaskId driver = 0, loader = 0, emptyHand = 0, act = 0;
  // The battle is loading or starting, or a turn is ending or starting: the
  // player's commands wait.
  bool holding() const { return loadingLeft > 0 || startPending || turned || started; }
};

// The end of the battle (battle_end.h): the verdict, the loot list of a
// victory (or of a treasure point), and what the victory gave the hero.
struct Outcome {
  Verdict verdict = Verdict::None;
  std::vector<Chest> loot;
  bool levelUp = false;  // the hero's class rose a level: the "levelup" effect
  bool diamond = false;  // and the level is a multiple of 3: a diamond
};

// Counters that hold the turn flow while above 0.
struct Gates {
  int handling = 0;    // pending co-op work
  int conditions = 0;  // status work waiting for the next frame
  int animations = 0;  // banners and escapes running
};

class CoopBattle;  // battle/coop.h

class Battle {
 public:
  explicit Battle(BattleContext ctx);
  Battle(const Battle&) = delete;
  Battle& operator=(const Battle&) = delete;

  // ---- what it was opened with --------------------------------------------
  const Catalogue& cat;
  TableRef run;
  const Table* profile;
  const Table* settings;
  Limits limits;
  Durations durations;
  Hooks hooks;

  // ---- state ----------------------------------------------------------------
  StatTable stats;
  Clock clock;
  EventLog log;
  Rng rng;       // every random draw of the rules
  Rng cosmetic;  // choices that only change the look (which blood spray)
  Gates gates;
  Dirty dirty;
  Piles piles;
  double energy = 0;  // the player's energy
  int turn = 1;       // rises when the turn passes back to the player
  int turnSide = kPlayerSide;
  bool ended = false;
  std::int64_t playNumber = 1;  // raised at every application of a record (merges floating numbers)
  CardId nextCardId = 1;
  int refilling = 0;  // refills whose "shuffle" is being answered
  int nextEnemyNumber = 1;
  // The player's turn is to end: set by the end-turn command and by the
  // effects that end the turn (`endTurn`, `stealturn`); the turn flow ends
  // the turn on its next frame and clears it.
  bool endTurnAsked = false;
  // The field's size in field units: 1280 x 720 headless; the screen sets
  // its own (its size over the field's scale) before the battle opens.
  double fieldW = 1280, fieldH = 720;
  bool handFixUpAsked = false;  // exhausted cards wait in the discard pile for the next frame

  // The map point and the hero record it was opened with; the turn flow's
  // state and the end of the battle.
  TableRef mapPoint;
  ConstTableRef heroRecord;
  Flow flow;
  Outcome outcome;
  // The protocol of a battle fought by several players over the co-op log
  // (battle/coop.h); nothing in a battle of one player.
  CoopBattle* coop = nullptr;

  // Combatants: every one ever made, by id; `units` is the field list in the
  // order they joined (dead ones stay until the turn flow moves them to
  // `deaths`, oldest first).
  std::vector<std::unique_ptr<Unit>> all;
  std::vector<UnitId> units, deaths;
  UnitId hero = kNoUnit;

  Unit& unit(UnitId id) { return *all[static_cast<std::size_t>(id)]; }
  const Unit& unit(UnitId id) const { return *all[static_cast<std::size_t>(id)]; }
  bool valid(UnitId id) const { return id >= 0 && static_cast<std::size_t>(id) < all.size(); }
  double hp(UnitId id) const;
  double hpmax(UnitId id) const;
  double stat(UnitId id, StatId s) const { return unit(id).stat(s); }
  double stat(UnitId id, const Key& name) const;

  // ---- relics ------------------------------------------------------------
  // Once-per-battle relic plays already spent (every battle starts armed).
  std::unordered_set<Key, KeyHash> relicSpent;
  // Relics gained or lost during the battle are seen at once; call this
  // when the run's relic map itself was replaced, or a relic's value changed.
  void relicsChanged() {
    relicCacheBuilt_ = false;
    heard_.clear();
  }

  // ---- battle cards ------------------------------------------------------------
  // Whether a record is the own record of a battle card (made by makeCard).
  // The rules write their marks (`dead`, `exhausted`, an X card's `times`)
  // only into such records: every other record they play may be shared
  // with the catalogue or the run.
  bool isCardRecord(const Table* rec) const { return cardRecords_.count(rec) != 0; }
  // The id of the battle card whose record this is, 0 for none.
  CardId cardIdOf(const Table* rec) const {
    auto it = cardRecords_.find(rec);
    return it == cardRecords_.end() ? 0 : it->second.first;
  }
  // The battle card's own record, to write into; nothing for any other record.
  TableRef ownCard(const Table* rec) const {
    auto it = cardRecords_.find(rec);
    return it == cardRecords_.end() ? nullptr : it->second.second;
  }

  // ---- modal choices -------------------------------------------------------
  using OnAnswer = std::function<void(Battle&, const Decision&, const Picks&)>;
  DecisionId openDecision(Decision d, OnAnswer onAnswer);
  // The player's answer; false (and nothing done) when no such window is
  // open or the picks do not fit it (out of range, repeated, too many, too few).
  bool answer(DecisionId id, const Picks& picks);
  const Decision* openWindow() const { return decisions_.empty() ? nullptr : &decisions_.front().d; }
  bool windowOpen() const { return !decisions_.empty(); }

  // ---- the clock --------------------------------------------------------------
  // One frame. Returns false once the frame limit is reached.
  bool tick();
  // Frames in fast mode until nothing is left to run (the battle waits for a
  // command or a window's answer), or `maxFrames` frames were run.
  void runUntilQuiet(std::int64_t maxFrames = 1'000'000);

  // ---- limits -------------------------------------------------------------------
  // Guards of re-entrant work: false (with one report per battle) when the
  // limit is reached and the caller must drop its work.
  bool enter();
  void leave() { --depth_; }
  bool countPlay();
  // Whether this action may still play; reports the limit when not.
  bool playsLeft();
  // Every command and every frame is an action with its own count of plays.
  void beginAction() {
    if (depth_ == 0) playsThisAction_ = 0;
  }
  void limitReached(LimitKind k, std::string_view details);
  bool limitHit(LimitKind k) const { return limitsHit_[static_cast<int>(k)]; }

  // ---- internals shared by the rule modules ---------------------------------------
  RunServices& services();
  struct RelicListener {
    Key tag;
    const Table* record;     // the relic
    const Table* condition;  // its `condition`
    bool early;              // a turnEnd play carrying an `ifEnemy` test
  };
  const std::vector<RelicListener>* relicListeners(const Key& event);
  // Whether anything at all answers an event: no status, relic or hand card.
  bool unheard(const Key& event);
  // Whether some battle card answers the event with its `onEvent`.
  bool handListens(const Key& event) const { return handEvents_.count(event) != 0; }
  // An orb answers the event of its owner from now on (orbs.h tells).
  void orbListens(const Key& event) {
    if (orbEvents_.insert(event).second) heard_.erase(event);
  }

 private:
  void buildRelicCache();
  void freshRelicCache();  // made again when the run's relics changed

  DecisionPort* decisionPort_;
  RunServices* services_;
  struct Pending {
    Decision d;
    OnAnswer onAnswer;
    bool announced = false;
  };
  std::deque<Pending> decisions_;
  DecisionId nextDecision_ = 1;
  void announceFront();

  int depth_ = 0;
  int playsThisAction_ = 0;
  std::array<bool, 3> limitsHit_{};

  bool relicCacheBuilt_ = false;
  TableRef relicTable_;
  std::size_t relicCacheSize_ = 0;
  std::unordered_map<Key, bool, KeyHash> heard_;  // events something answers
  std::unordered_map<Key, std::vector<RelicListener>, KeyHash> relicByEvent_;
  std::unordered_set<Key, KeyHash> handEvents_;  // events some battle card answers with `onEvent`
  std::unordered_set<Key, KeyHash> orbEvents_;   // events some orb answers
  // Records of battle cards, kept alive for the battle so an address is
  // never taken by another record.
  std::unordered_map<const Table*, std::pair<CardId, TableRef>> cardRecords_;
  friend Card makeCard(Battle&, TableRef);
};

// RAII over Battle::enter/leave.
class Nesting {
 public:
  explicit Nesting(Battle& b) : b_(b), ok_(b.enter()) {}
  ~Nesting() {
    if (ok_) b_.leave();
  }
  explicit operator bool() const { return ok_; }

 private:
  Battle& b_;
  bool ok_;
};

}  // namespace vm::battle
