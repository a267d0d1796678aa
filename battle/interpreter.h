// The effect interpreter: one application of an effect record from a
// source combatant to one target. Every card, potion, enemy move, status,
// relic and orb play ends here once per application (through playCard).
// The record's keys are looked at in one fixed order, which is part of the
// rules:
//
//    1 hero pile gate: draw, drawUntil, chooseOneRandom (source not frozen,
//      source or target the hero)
//    2 block to the source: armor, harmToBlock, armorPerCardInHand
//    3 damage: dmg and its additions and factors, then the target's hit
//    4 armorToTarget            5 dex
//    6 armorFromUdmg, armorFromEnergyMax, armorFromDraw
//    7 missingHP, consumePain   8 "unblocked_dmg" (eventable)
//    9 orbs: pets, evoke, evokePassive, onPet
//   10 hpmax, vulnerableSelf, stealturn
//   11 status stacks of every condition tag and `eventAll` (next frame)
//   12 hand values for corruption, candleblue, candlered
//   13 heal, healUp, healTarget 14 on a dead target: feed, onKill
//   15 hpPer, cleanse, cursesAdd
//   16 multipliers: strMlt, armorMlt, poisonMlt, charmMlt, battlefervorMlt
//   17 energy: energyMlt, energyAdd, deckToEnergy
//   18 nextTurn                19 drawPlayExhaust
//   20 onConditions            21 cloneAttr, event, hpleft
//   22 hand                    23 addCards, addCardsObj
//   24 rnd, rndCards           25 potion (a full belt ends the application)
//   26 ignore                  27 ifSelf, then ifEnemy
//   28 suicide, escaping, summon
//   29 woundsToDeck, woundsToHand, create
//   30 shuffle, drainEnergy
//
// A key is present when its value is anything but nothing or false (0 is
// present). The interpreter never writes into the record it applies,
// except the `dead` mark of a battle card (a hand card so marked leaves the
// hand at the next clean-up); defaults are read, never stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "battle/battle.h"

namespace vm::battle {

// One application; returns the HP the target lost to its damage steps. In
// a co-op battle the host posts it for every device and it returns 0 (a
// guest does nothing): the log's use entries apply it with useCardEx.
double useCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool eventable);
// The application itself.
double useCardEx(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool eventable);
// The damage a record deals from a source to a target before the hit's
// modifiers (calcDmg): `dmg` with its additions (`mods`: the record may
// hold some), the lock-on, wrath and divine factors. Without a roll the
// `dmgRnd` addition is its least (an intent shows it so; the rules draw
// nothing for it).
double damageAmount(Battle& b, const Table& rec, UnitId target, UnitId source, bool mods = true, bool roll = true);

// The player's energy, never below 0; the display is told.
void setEnergy(Battle& b, double value);
// A toast: a text id, or a text of its own.
void toast(Battle& b, std::string text);
// The text of an id in the current language with its placeholder ("VAL",
// "TAG") replaced.
std::string textWith(std::string_view id, std::string_view placeholder, const std::string& value);
// A battle card made from the catalogue card of a tag (a run copy),
// upgraded once when asked; nothing (and, unless quiet, a toast "error:
// missing card <tag>") for an unknown tag.
std::optional<Card> cardFromCatalogue(Battle& b, std::string_view tag, bool upgrade, bool quiet = false);
// Whether the hero's `upgradenewtempcards` upgrades the cards that added
// and created cards effects make.
bool heroUpgradesNewCards(const Battle& b);

}  // namespace vm::battle
