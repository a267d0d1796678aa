// The reward chests of a won battle (and of a treasure point), laid out in
// the enemy area one per entry of the battle's loot list and opened by a
// tap: a card chest offers a choice of cards in the card-pick window (with
// "consume" when the run has it, and "cancel", which closes the chest
// again), a relic chest flies its relic out as an icon to tap, or opens a
// choice window when there are several relics, a heal or a consume row; a
// gold chest pays gold (and, from a common chest now and then, a potion),
// a skull chest the green skull. The leave button asks checkChests first:
// outside boss battles each tap opens the next unopened chest that is no
// card chest; in a boss battle the first tap only warns. A card chest still
// closed when the screen is left waits on the map as an undecided reward.
//
//   vm::BattleChests* c = vm::chestsOf(scene);
//   c->lootHandler(b.outcome.loot);      // the battle screen does it
//   c->open(*c->chests[0]);              // what a tap does
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "framework/btn.h"
#include "framework/modal.h"
#include "platform/display.h"

namespace vm {

class BattleScene;

struct ChestView {
  std::string kind;  // "card", "relic", "relics", "skull", "boss", "standart"
  int level = 0;
  std::optional<int> extra;
  platform::GroupRef g;  // in the field
  platform::ImageRef bot, top, topOpen;
  BtnRef btn;
  bool opened = false;
  std::optional<std::string> hint;
  // A card chest: the offered cards (drawn when the chest is made) and the
  // wanted rarity.
  bool card = false;
  TableRef list;
  std::optional<int> rarity;
  // A relic chest: the relics it offers.
  std::vector<std::string> relics;
  std::function<void(ChestView&)> onOpen;
};
using ChestRef = std::shared_ptr<ChestView>;

class BattleChests {
 public:
  explicit BattleChests(BattleScene& scene);
  BattleScene& s;
  std::vector<ChestRef> chests;  // creation order
  bool warned = false;
  ModalRef relicWindow;          // the relic choice window while open
  std::vector<platform::GroupRef> relicIcons;  // flying relic icons not yet taken

  void lootHandler(const std::vector<battle::Chest>& loot);
  ChestRef addChest(int lvl);
  ChestRef addCardReward(int lvl, std::optional<int> rarity);
  ChestRef addLoot(int lvl, const std::string& kind, std::optional<int> picks);
  // A tap on a chest: opens a closed one; nothing on an open one.
  void open(ChestView& c);
  void closeMe(ChestView& c);
  // The leave button's question: true when leaving must wait.
  bool checkChests();
  // Where the chests stand: the enemy area, as the combatants.
  void place();
  // The screen is left: closed card chests become undecided rewards.
  void leave();
  void teardown();

  // The gold a chest pays for a roll (the money bonus applied).
  static int goldWithBonus(int roll, double moneyBonus);

 private:
  void relicChoice(ChestView& c);
  void flyRelics(ChestView& c);
  void payGold(ChestView& c, bool boss);
  void payPotion(ChestView& c);
  void floating(ChestView& c, const std::string& text);
  std::pair<double, double> screenOf(const ChestView& c) const;
  std::vector<platform::ObjRef> tweened_;
  bool gone_ = false;
};

// Puts the chests into the battle screen's seams (loot list, leave check,
// teardown); a treasure point lays its chests out at once.
void installBattleChests(BattleScene& scene);
BattleChests* chestsOf(const BattleScene& scene);

}  // namespace vm
