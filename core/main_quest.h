// The action interpreter: applies an action table (an event option, a
// run-start option, a Destiny handicap, a run modifier, a wheel sector, a
// relic's quest, the reward of a won fight, a loot found by searching) to
// the run.
//
//   vm::handle_action(option, x, y, &face);   // from an event screen
//   vm::handle_action(relic_quest);           // no screen: nothing drawn
//
// The keys are handled in one fixed order (the order in which the
// catalogue's action table lists them); a key that takes over the screen
// (a mini-game, a search, a pick of deck cards, a fight, a callback) ends
// the table there. Unless the table ended, says `proceed` false or
// replaced the event's options, the map is entered at the end.
//
// What the interpreter asks of the screen goes through a QuestFace: the
// scene requests, the toasts, the card-pick windows, the flying coins, the
// top bar's refreshes and the event screen's message, options and search.
// The base QuestFace is a screen without a control layer: it requests
// scenes through the entry operations and toasts, and draws nothing.
// LayerQuestFace draws on a control layer; tests use a recording fake.
//
// One application is one flow. Nested tables (a price's purchase, a chance
// record, a removal's reward, a found loot, the quest of a relic one of its
// steps gained, a table applied from one of its pick windows) belong to it:
// their return to the map waits for the end of the whole flow, so it never
// cuts off a pick window or a scene request that follows, and a flow asks
// for one scene at most. While a pick window of the flow is open, what
// would take the screen next (another pick window, a battle, a mini-game,
// a callback) waits for it to close; its close (by its close option,
// Escape, a right click or the pause switch: the window's onClose, which
// ends it once) then goes on, and in the end enters the map.
//
// A choice of cards that is decided (a random card, or no more cards than
// asked for) is taken at once, from the run's generator, without a window;
// the cards offered for an upgrade are those canUpgrade lists.
//
// Damage that leaves the hero at 0 hit points or below ends the run as a
// defeat does: the run is marked dead, the end screen opens and the run is
// saved. Hit points above a lowered maximum come down to it here, not only
// when a top bar shows them.
//
// `cardRndColorless` gives random colourless cards of the catalogue (class
// "none", tier above 0); gold heals (`money_heals`) only when that run
// field is above 0.
//
// The interpreter never writes into the tables it applies (catalogue
// options are shared and read-only): the marks the flow needs (no map
// after options were replaced or a removal window opened) live in the
// flow. It marks `_picked` on the run's own handicap record an option
// tracks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_face.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

// One pick of deck cards the interpreter asks a screen to show. The list
// holds the deck's own records; more of them than `amount`, so there is a
// choice (a random card, or every card of a short list, is taken without a
// window).
struct CardPick {
  TableRef list;
  int amount = 1;
  bool upgradeable = false;  // offers upgrades: the window previews them
  std::string hint;          // for the hint bar while the window is open ("" none)
  double sx = 0, sy = 0;     // where the cards fly in from (the deck button when there is one)
  // Once per chosen record, with its card view when it has one.
  std::function<void(const TableRef& card, DeckCardView* view)> onPick;
  // Once, however the window ends while its screen lives: its close
  // option, a pick, Escape, a right click, the pause switch. Not when the
  // screen itself goes.
  std::function<void()> onClose;
};

// The running search of an event screen: the value the search must beat
// (starting at the option's `search`) and the finds not taken yet (a copy
// of the event's `loots`).
struct EventSearch {
  double value = 0;
  TableRef loots;
};

// A run screen's control layer as the interpreter sees it; the top bar's
// refreshes of relics, gold and hit points are the RunFace's.
class QuestFace : public RunFace {
 public:

  // ---- scenes and messages (this base: the entry operations and toasts) ---
  virtual void enterMap();
  virtual void enterBattle(const TableRef& map_point);
  virtual void enterMiniGame(const std::string& gtype);
  virtual void enterEnd();  // the end screen of a run that was lost
  virtual void toast(const std::string& text);

  // ---- the top bar (nothing without a control layer) -----------------------
  virtual void deckSizeRefresh() {}
  virtual void potionsRefresh() {}
  // One coin per unit of gold flies from (sx, sy) to the gold counter.
  virtual void flyCoins(int coins, double sx, double sy) {
    (void)coins, (void)sx, (void)sy;
  }

  // ---- windows ---------------------------------------------------------------
  // Shows the window; true when it is open (its onClose will run), false
  // when this screen cannot show one.
  virtual bool openCardPick(CardPick pick) {
    (void)pick;
    return false;
  }

  // ---- the event screen (false / null elsewhere) -----------------------------
  virtual bool showMessage(const std::string& text) {
    (void)text;
    return false;
  }
  // Replaces the options with one bar per table of the list.
  virtual bool showOptions(const ConstTableRef& actions) {
    (void)actions;
    return false;
  }
  virtual EventSearch* search() { return nullptr; }
  // The text of the bar of an option (a table showOptions was given, or
  // one of the event's own).
  virtual void setOptionText(const Table& option, const std::string& text) {
    (void)option, (void)text;
  }
};

// The face of a screen without a control layer (relic quests outside
// screens, the battle's rewards before it has one).
QuestFace& noLayerFace();

// Applies one action table; face null: noLayerFace(). (sx, sy): where
// coins start, in the control layer's coordinates.
void handle_action(const ConstTableRef& item, double sx = 0, double sy = 0, QuestFace* face = nullptr);

// Makes handle_action the run logic's relic quest runner (a relic's quest
// and the quests of the run events it answers, applied from the screen
// centre). The start-up calls it.
void installActionInterpreter();

// ---- the real face over a control layer ------------------------------------

// The card-pick window as a control layer shows it: shows the pick's cards,
// calls onPick per chosen card and onClose once when it ends; false when it
// cannot show them. The shared windows install it.
using CardPickWindow = std::function<bool(const platform::GroupRef& layer, CardPick pick)>;
CardPickWindow& cardPickWindow();

class LayerQuestFace : public QuestFace {
 public:
  explicit LayerQuestFace(platform::GroupRef layer) : layer_(std::move(layer)) {}
  ~LayerQuestFace() override { *alive_ = false; }
  LayerQuestFace(const LayerQuestFace&) = delete;
  LayerQuestFace& operator=(const LayerQuestFace&) = delete;
  const platform::GroupRef& layer() const { return layer_; }

  // Where flying coins land (the gold counter of the top bar), in the
  // layer's coordinates; without it they fly to the top left.
  std::function<std::pair<double, double>()> goldCounter;
  // The deck button, where pick windows fly their cards in from.
  std::function<std::pair<double, double>()> deckButton;

  void flyCoins(int coins, double sx, double sy) override;
  bool openCardPick(CardPick pick) override;

 private:
  platform::GroupRef layer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // coins in flight outlive the face
};

inline constexpr const char* kCoinImage = "image/money_.png";

}  // namespace vm
