// What the run logic asks of the screens around it, without knowing them:
//
//   RunFace      a run screen's control layer with its top bar: after a
//                change of the run (a relic gained, a bonus applied) the
//                run logic asks it to show the relics, the gold and the
//                hit points again. Screens without a top bar pass nothing.
//   DeckCardView a card view that shows a deck card: an upgrade or a
//                transform asks it to show the record again.
//   relicQuestRunner()  applies an action table of a relic (its quest when
//                gained, the quest of a run event it answers) from the
//                screen centre; the action interpreter installs itself
//                here. Until then a quest leaves a console line.
#pragma once

#include <functional>

#include "framework/value.h"

namespace vm {

class RunFace {
 public:
  virtual ~RunFace() = default;
  virtual void refreshRelics() {}
  virtual void moneyRefresh() {}
  virtual void hpRefresh() {}
};

class DeckCardView {
 public:
  virtual ~DeckCardView() = default;
  // Still on screen (a view whose scene is gone is not).
  virtual bool shown() const { return true; }
  virtual void update() = 0;
};

using RelicQuestRunner = std::function<void(const ConstTableRef& actions, RunFace* face)>;
RelicQuestRunner& relicQuestRunner();

}  // namespace vm
