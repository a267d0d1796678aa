// The in-run top bar: the strip of status bars along the top edge of every
// run screen (battle, map, event, shop, forge, tavern, mini-games): gold,
// hit points, the battle's energy, the deck button, the relic bar with the
// row of owned relics, the potion slots and, on the map, the run score,
// with the pause button in the top-right corner.
//
//   auto& bar = vm::addTopBar(facemc, scene->buttons);        // a run screen
//   auto& bar = vm::addTopBar(facemc, scene->buttons, true);  // the battle, with energy
//   bar.refreshHand = [] { ... };        // hooks of the battle
//   login_obj()->set(k::money, 120); bar.moneyRefresh();
//   vm::addRelic("Ember Heart", &bar);   // the run logic asks it to redraw
//
// Every control but the potion slots is disabled while the layer's window
// slot holds a window (and, as every control of a screen, while a window
// of the modal stack is open). All lengths are design units times
// scaleGraphics; the layer is expected at the screen's origin.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rule_text.h"
#include "core/run_face.h"
#include "framework/btn.h"
#include "framework/tavikWidgets.h"
#include "platform/display.h"

namespace vm {

class TopBar : public RunFace {
 public:
  std::weak_ptr<platform::Group> face;  // facemc
  BtnList buttons;                       // the screen's list

  platform::ImageRef moneyico;     // coins fly to it
  BarRef book;                     // the deck bar: cards fly to it, the deck window starts from it
  OutlinedTextRef bookTxt;         // its text (book.dtxt)
  platform::GroupRef potionsmc;    // the potion slots
  double potionsX = 0;             // the potion bar's centre
  BtnRef pauseBtn;
  BtnRef relicBar;
  BtnRef scoreBar;
  OutlinedTextRef moneyTxt, hpTxt, mpTxt, relicCountTxt, scoreTxt;

  // One icon of the relic row.
  struct RelicIcon {
    std::string tag;
    platform::GroupRef mc;
    platform::ImageRef pic;
    platform::GroupRef imc;  // the badge while shown
    BtnRef btn;
    ConstTableRef robj;
    std::function<void()> refresh;
  };
  std::vector<RelicIcon> relicIcons;
  OutlinedTextRef nameLine, ruleLine;
  std::vector<BtnRef> potionSlots;
  int score = -1;  // the run score once shown

  // Hooks of the screen the strip calls when they are set.
  std::function<void()> refreshHand;   // the battle hand
  std::function<void()> remakeCards;   // the battle hand, built anew
  std::function<void()> regroup;       // the battle's field makes room for the relic row
  std::function<void()> resizeScene;   // the battle lays out its hand and buttons again

  // ---- the operations ---------------------------------------------------
  // Appends a bar of width tw (content pixels) to the row and returns it.
  BarRef addChainedBar(double tw);
  void moneyRefresh() override;
  void hpRefresh() override;
  void mpRefresh();  // only with the energy bar
  void bookRefresh();
  // Opens or closes the pause window (the pause module's switch).
  std::optional<bool> pause_switch(std::optional<bool> force = std::nullopt);
  void refreshGUI();
  RelicIcon* getRelicMC(const std::string& tag);
  void refreshRelicsIndicators(std::shared_ptr<const RuleUnit> hero = nullptr);
  void refreshRelics(std::shared_ptr<const RuleUnit> hero);
  void refreshRelics() override { refreshRelics(nullptr); }
  void blinkRelicByAttr(const std::string& attr1, const std::string& attr2);
  // Trims the held potions (one tag over the limit per call) and draws
  // the slots again.
  void refreshPotions();
  void showScores();

  bool hasEnergyBar() const { return static_cast<bool>(mpTxt); }
  // The content y of the strip's lowest edge: its bars, the pause button
  // and, while shown, the relic row (windows over a run screen keep below
  // it). 0 once the layer is gone.
  double bottomEdge() const;
  // The layer's window slot holds a window.
  bool windowOpen() const;

 private:
  friend TopBar& addTopBar(const platform::GroupRef&, const BtnList&, bool);
  void addBarText(const BarRef& bar, OutlinedTextRef& txt, const std::string& text, double x, double anchor);
  void showRelicLines(const RelicIcon& icon);
  void clearRelicLines();
  void tapRelic(const std::string& tag);
  BtnRef controlOf(const platform::ObjRef& obj, double w, double h);
  double nextX_ = 0;
  std::vector<std::weak_ptr<platform::DisplayObject>> rowBars_;  // every bar of the row
  std::shared_ptr<const RuleUnit> hero_;  // given to the last rebuild of the row
  platform::GroupRef relicRow_;
  platform::GroupRef pauseGroup_;
};

// Builds the strip into the layer (once per screen); energy adds the
// energy bar (the battle's `manaTop` setting). Sets topY to 22 units.
TopBar& addTopBar(const platform::GroupRef& facemc, const BtnList& buttons, bool energy = false);
// The strip of a layer, or null.
TopBar* topBarOf(const platform::Group& facemc);
// The lowest edge (content y) of the strips on the stage, 0 without one:
// how far down the top of the screen is taken.
double topBarBottom();

// The run score: 5 floors + 2 kills + 10 / 20 / 30 elites of levels 1 / 2
// / 3 + 50 bosses + 20 skulls (run statistics; a missing one counts 0).
int runScore();

// Draws the potion slots of the layer's strip: potions_max slots centred
// on the potion bar 24 units apart, each the picture of its potion
// (hint: name and rule text) or an empty slot (hint "potion_slot").
void refreshPotions(TopBar& bar);

}  // namespace vm
