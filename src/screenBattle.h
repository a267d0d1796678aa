// The battle scene "battle": the screen over a battle of the battle
// library. It builds the battle for the map point (the run's deck, the hero,
// the squad), draws it and drives it: every frame it runs one frame of the
// battle's clock, drains the battle's event log into the views (figures and
// their actions, hits and floating texts, effects, banners, toasts and
// sounds) and redraws what the battle marked; the player's input becomes
// the battle's commands (battle/commands.h). The screen holds no rule.
//
// Layers, bottom to top: the ground, the back effect layer, the field (the
// combatants, at the GUI scale with its origin at the screen's top-left
// corner), the controls (pile buttons, energy, end-turn button, banners,
// the hand's group) and the front effect layer; a black cover hides the
// loading steps.
//
//   vm::show_battle(point);                       // through the fade
//   auto* s = vm::battleSceneOf(*vm::director().getCurrHandler());
//   vm::battle::tryPlay(*s->battle, card, enemy);  // what the hand does
//
// The controls layer holds the run's top bar (`bar`: gold, hit points,
// relics, potions, the pause button; the energy too with `manaTop`); the
// piles open the card-pick window, and so do the battle's choices (retain,
// pick from a pile, choose one of) unless `decisionWindow` is set.
//
// The hand (card views, drag and tap play, targeting) plugs in through
// `hand`; the reward chests through `chests`; the potion slots through
// `potions`: src/battleHand.h, src/battleChests.h and src/battlePotions.h,
// installed by the factory.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/layout.h"
#include "core/coop_session.h"
#include "core/main_quest.h"
#include "core/run_services.h"
#include "core/top_bar.h"
#include "framework/director.h"
#include "framework/modal.h"
#include "framework/tavikWidgets.h"
#include "src/gfxGroup.h"
#include "units/objWarrior.h"

namespace vm {

class BattleHand;
class BattleChests;
class BattlePotions;

inline constexpr const char* kBattleModule = "src/screenBattle";

// The scene factory (registered under kBattleModule): prms holds
// `map_point`, the point fought.
LocalGroupRef newScreenBattle(const Value& prms);

// The seed of the next battle the screen opens, used once (tests and
// tools replay a fight); otherwise every battle draws a fresh one.
std::optional<std::uint64_t>& nextBattleSeed();

class BattleScene : public battle::DecisionPort {
 public:
  // ---- the battle ---------------------------------------------------------------
  GameRunServices services;
  std::unique_ptr<battle::Battle> battle;
  // A co-op battle's protocol and its link to the co-op database (the map
  // point holds the lobby's `game`); null in a battle of one player.
  std::unique_ptr<CoopSession> coop;
  // The co-op cards shown at the centre as they were played (tests).
  std::vector<std::weak_ptr<platform::DisplayObject>> coopCards;
  TableRef mapPoint;
  std::weak_ptr<LocalGroup> scene;
  BtnList buttons;

  // ---- layers ---------------------------------------------------------------------
  platform::GroupRef terrain;
  GfxGroupRef gfxbackmc;
  platform::GroupRef gamemc;
  platform::GroupRef facemc;
  GfxGroupRef gfxmc;
  platform::RectRef cover;  // null once the loading is over
  std::string terrainType;
  int terrainVariant = 1;
  int groundPending = 0;    // the ground's cache is being saved: the battle waits
  std::string groundCache;  // the cache picture's name in the temporary folder

  // ---- combatants -----------------------------------------------------------------
  StatusListRef statuses;
  std::map<battle::UnitId, WarriorViewRef> views;
  WarriorView* viewOf(battle::UnitId u) const;

  // ---- controls -------------------------------------------------------------------
  TopBar* bar = nullptr;  // the run's top bar in facemc
  struct PileButton {
    battle::Pile pile = battle::Pile::Deck;
    platform::GroupRef g;
    platform::ImageRef pic;
    OutlinedTextRef count;
    BtnRef btn;
  };
  PileButton deckBtn, drawBtn, trashBtn;
  BtnRef turnBtn;
  platform::GroupRef energyBtn;  // null with the energy in the top bar
  OutlinedTextRef energyTxt;
  BtnRef leaveBtn;
  platform::GroupRef handmc;  // the hand's card views (the hand's own work)
  ModalRef popup;             // the unit info window while open
  double eymin = 0, eymax = 0;  // the enemy area's band (screen units)
  platform::GroupRef debugAreas;  // the two areas drawn over the field (debug build)
  bool tutorialShown = false;

  // ---- what the hand and the chests plug in ---------------------------------------
  struct HandSeam {
    std::function<void()> refresh;                          // the battle marked the hand
    std::function<void()> remake;                           // built anew (a new size)
    std::function<void(std::optional<battle::UnitId>)> hover;  // show values against a combatant, or none
    std::function<bool(battle::UnitId)> tapUnit;            // a held card delivered there: true
    std::function<bool()> escape;                           // a held card let go: true
  } hand;
  // The loot list of a victory (one chest each); and whether the leave
  // button must wait (a chest to open first).
  std::function<void(const std::vector<battle::Chest>&)> chests;
  std::function<bool()> chestsHoldLeave;
  // The potion slots drawn again (the battle marked them); by default the
  // top bar's own drawing.
  std::function<void()> potions;
  // A window for a choice of the battle; by default the card-pick window
  // (showDecision).
  std::function<void(const battle::Decision&)> decisionWindow;
  // The hand's row and input (src/battleHand.h).
  std::shared_ptr<BattleHand> handView;
  // The reward chests (src/battleChests.h).
  std::shared_ptr<BattleChests> chestView;
  // The potion slots armed for the battle (src/battlePotions.h).
  std::shared_ptr<BattlePotions> potionView;

  // ---- operations ------------------------------------------------------------------
  void frame();
  void regroup(bool walking);
  void resize();
  void refreshEnergy();
  void refreshDeksNumbers();
  // A turn banner: title and, when given, subtitle.
  void addCenterMsg(const std::string& title, const std::string& subtitle = {});
  // A button on the bar "black_bar3" labelled with the text of txt.
  BtnRef addBtn(const std::string& txt, double tx, double ty, std::function<void()> act);
  void endTurnPressed();
  // The view-only card-pick window over a pile, flying from its button.
  void showPile(battle::Pile pile);
  // A choice of the battle in the card-pick window: the picks go to the
  // battle when the window closes, however it closes.
  void showDecision(const battle::Decision& d);
  void showPopupUnitInfo(battle::UnitId u);
  void closePopup();
  void goNext(double tx, double ty);
  void removeAll();
  // Screen point of a combatant's field point (dx, dy from its feet).
  std::pair<double, double> screenPoint(battle::UnitId u, double dx = 0, double dy = 0) const;
  bool windowOpen() const;
  battle::FieldAreas areas() const;

  // DecisionPort: a window of the battle opened.
  void opened(battle::Battle& b, const battle::Decision& d) override;

  // What the frames counted (tests and the benchmark).
  std::int64_t framesRun = 0;
  std::vector<battle::BattleEvent> events;  // the events of the last frame

 private:
  friend LocalGroupRef newScreenBattle(const Value& prms);
  void build(const Value& prms);
  void buildControls();
  void makeView(battle::UnitId u);
  void handle(const battle::BattleEvent& e);
  void showText(const battle::EvText& t);
  void showCoopCard(const battle::EvCoopCard& e);
  void showEffect(battle::UnitId u, const std::string& id);
  void syncViews();
  void walkView(WarriorView& v, const battle::Unit& u);
  void onEnd(bool victory);
  void layGround();
  void loadGround();
  std::string nameOf(battle::UnitId u) const;
  std::shared_ptr<const RuleUnit> heroUnit() const;
  void loadingDone();
  std::unique_ptr<QuestFace> questFace_;  // the leave button's reward actions draw here
  bool loaded_ = false;
  std::vector<battle::UnitId> statDirty_;
  std::uint64_t frameHook_ = 0;
  double lastFrameMs_ = -1;  // the clock at the last frame (the co-op link's polls count frame time)
  bool removed_ = false;
  bool coverFading_ = false;
  std::vector<platform::ObjRef> tweened_;  // objects of ours that tweens move
};

// The text of a floating text as it rises over its combatant ("-6",
// "Weak +2", "HP +4", "ignored: Weak" ...).
std::string floatingText(const battle::EvText& t);

// The battle scene of a scene group, or null.
BattleScene* battleSceneOf(const LocalGroup& scene);

}  // namespace vm
