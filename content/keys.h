// The game's known record keys as constants, for code that reads and
// writes records: k::dmg in place of the text "dmg". A misspelt constant
// does not compile, and a constant costs nothing at the read (no text is
// hashed, no pool is searched). Each constant is the one interned Key of
// its text, so Key("dmg") == k::dmg, and k::dmg.rnd() is its counting-rule
// companion "dmgRnd".
//
// The list holds the keys of the card record and its nested records (the
// key tables of card_keys.h), of conditions, pets, enemies, relics and
// action tables, the catalogue's lists and maps, the trigger names of
// triggers.h and the condition tags the code names (conditions.h). A test
// holds it together with those tables. The record key "class", a C++ word,
// is k::class_.
//
// Names made from a pattern ("played_<c>", "card_type_<c>_hand" ...) have
// functions below that hand out keys made once.
#pragma once

#include <string_view>
#include <vector>

#include "framework/value.h"

// X(name) for every known key whose text is a C++ name.
#define VM_KNOWN_KEYS(X) \
  X(_cleandeck) X(_forcedhint) X(_likes) X(_merged) X(_ordinaldate) X(_p) X(_picked) X(_tracking) X(achievement) X(achievements) X(act4) X(action) X(actions) X(active) \
  X(add) X(add_pet) X(addCards) X(addCardsObj) X(addDmgByCard) X(addPick) X(addRelic) X(affecting) \
  X(after) X(amount) X(armor) X(armorFromDraw) X(armorFromEnergyMax) X(armorFromUdmg) X(armorMlt) \
  X(armorPerCardInHand) X(armorpiercing) X(armorToTarget) X(artifact) X(ascend) X(attack) X(attacked) \
  X(at) X(attr) X(attrFrom) X(attrTo) X(author) X(autoupgradeattacks) X(autoupgradepowers) X(autoupgradeskills) X(avatar) X(barricade) \
  X(battle_start) X(battle_won) X(battlefervor) X(battlefervorMlt) X(behind) X(blinded) X(blood_spray1) X(blood_spray2) X(blur) \
  X(bonus) X(boss) X(buff) X(build) X(build_crash_small) X(bosses) X(callback) X(candleblue) X(candlered) X(card) X(card1) X(card2) X(card3) \
  X(card_played_this_turn) X(card_type_all_hand) X(cardonbattle) X(cardontreasure) X(cardPicks) X(cardRnd) X(cardScaleMax) X(cardScaleMin) \
  X(cardRndColorless) X(cards) X(cards_game) X(cards_indexes) X(cards_log) X(cardsreward) X(chance) X(change) \
  X(changePick) X(changeX) X(charm) X(charmdouble) X(charmMlt) X(cheapretainer) X(cheat) X(choose) \
  X(chooseOneRandom) X(cleanse) X(cleanStartingDeck) X(cloneAttr) X(cloot) X(cloudAutoSave) X(collector) X(colorblind) X(condition) \
  X(conditions) X(confuse) X(consume) X(consumePain) X(copies) X(corpseexplosion) X(corruption) \
  X(cost) X(count) X(create) X(ctype) X(curse) X(cursed) X(curses) X(curses_negated) X(cursesAdd) X(custom) X(customName) X(customs) \
  X(czero) X(daily) X(damageable) X(damaged) X(dead) X(death) X(debuff) X(deck) X(deckToDmg) \
  X(deckToEnergy) X(demon) X(dex) X(dexX) X(diamonds) X(disabled) X(discard) X(discount) X(divine) X(dmg) \
  X(dmg1) X(dmg2) X(dmg3) X(dmgByAttrFromSource) X(dmgByAttrFromTarget) X(dmgByEnemiesCount) X(dmgmultiply) \
  X(dmgOnce) X(dmgPerUpgrade) X(doubleheavytap) X(doubleplay) X(doublepower) X(doubleskill) X(doubletap) \
  X(drainEnergy) X(draw) X(drawless) X(drawonpower) X(drawPlayExhaust) X(drawpower) X(drawPower) X(drawPowerStart) X(drawToDmg) \
  X(drawUntil) X(dtype) X(dublicate) X(easyenemies) X(electrodynamics) X(elitelootitems) X(elites) X(elites1) X(elites2) X(elites3) \
  X(eloot) X(empowerDmgByTargetAttr) X(empty_hand) X(emptychest) X(endTurn) X(enemies) X(enemiesbonus) \
  X(enemy) X(enemy_debuff) X(enemy_played_any) X(energy) X(energyAdd) X(energymax) X(energyMlt) \
  X(energysave) X(energyTemp) X(energyTillUse) X(entangled) X(escape) X(escaping) X(ethereal) \
  X(event) X(event2) X(event_obj) X(eventable) X(eventAll) X(events) X(evoke) X(evokePassive) X(evokeReSummon) X(exhaust) \
  X(exhaust_fail) X(exhausted) X(exhausted_battle) X(exhausted_turn) X(exit) X(expire) X(expireAtEnd) X(extraenergy) X(extraX) X(extrax) X(feed) \
  X(field) X(fight) X(filter) X(final) X(finished) X(floors) X(focus) X(force) X(forgerest) X(frail) X(freeattack) X(freecast) X(frozen) \
  X(game) X(gameId) X(getAddDmgByAttr) X(gfx) X(gfx_source) X(gfx_target) X(gid) X(go) X(group) X(gtype) X(guard) X(hammers) X(hand) X(handicaps) X(harm) \
  X(harmByAttr) X(harmed) X(harmToBlock) X(heal) X(healed) X(healing) X(healTarget) X(healUp) X(height) X(hero) X(herobonus) \
  X(hidden) X(hiddennoenemies) X(hiddentreasure) X(hideRelics) X(highlander) X(hint) X(hinted) X(hold) X(hostID) X(hostNick) X(hp) X(hpadd) \
  X(hpleft) X(hpLess) X(hpLessEx) X(hpmax) X(hpmaxex) X(hpmaxper) X(hpMore) X(hpPer) X(hue) X(icon) X(id) \
  X(ifDraw) X(ifEnemy) X(ifSelf) X(ignore) X(ignoreHarm) X(ini) X(innate) X(intangible) X(intend) \
  X(intents) X(interrupt) X(interruptable) X(invincible) X(items) X(kill) X(killed) X(kills) X(label) X(lbl) X(levelup) X(lifelink) X(limit) X(list) \
  X(lives) X(loaded) X(lobbyData) X(lobbyId) X(lobbyStatus) X(login) X(loots) X(loserelics0) X(ltype) X(lvl) X(lvl2) X(magic_blessing_hero_front) X(magic_drain_life_cast) X(magic_drain_life_target) X(magic_poison_cast) X(map) X(map_point) X(master) X(maximumpain) X(min) X(minhp) X(minigame) X(indicator) X(indicatorHero) X(max) \
  X(minion) X(missingHP) X(mods) X(money) X(money_bonus) X(money_heals) X(moneylose) X(more) X(msg) \
  X(myUserEntry) X(name) X(nextCards) X(nextTurn) X(nick) X(norest) X(nosmith) X(nothing) X(nulify) X(number) X(nxt1) X(nxt2) X(obj) X(onAdd) X(once) X(onConditions) X(onCount) \
  X(onDead) X(onDiscard) X(onDraw) X(onEvent) X(onExhaust) X(onExpire) X(onFail) X(onHalf) X(onKill) \
  X(onlyKeepZero) X(onNegativeCard) X(onPet) X(onRetain) X(onShift) X(onStack) X(onTurn) \
  X(onUpgrade) X(onUse) X(order) X(otherwise) X(owner) X(pain) X(parties) X(party) X(passive) X(pauper) X(peek) \
  X(perks) X(permanent) X(pets) X(petsmax) X(pick) X(play) X(playable) X(played_any) X(played_last_card_ctype) X(player) X(playerName) X(playerPIN) X(players) X(players_l) X(point) X(points) X(poison) \
  X(poisonadd) X(poisonMlt) X(potion) X(potion_used) X(potionless) X(potions) X(potions_indexes) \
  X(potions_max) X(preventdmg) X(price) X(problem) X(proceed) X(properties) X(protect) X(ptype) X(pve) X(quest) X(randomrelic) X(range) X(rangeEnemies) \
  X(rarity) X(reAddHandicap) X(ready) X(rebound) X(refreshallintends) X(refund) X(relic) X(relic1) \
  X(relic2) X(relic3) X(relic4) X(relicNames) X(relics) X(relics_indexes) X(relicstoheal) X(relicupgrade) \
  X(removeatrest) X(removecard) X(removecard_cost) X(removecard_inc) X(removecurses) X(removed) X(rest) X(restheal) \
  X(resthealper5cards) X(retain) X(retaincards) X(retainhand) X(reviewrequest) X(revive) X(revived) X(reward) \
  X(rewards) X(rewriteOnUseAction) X(rloot) X(rnd) X(rndCards) X(rndmiss) X(samecardinhand) X(sandbox) X(scin) X(score) X(scores) X(scry) \
  X(scryAdd) X(search) X(seat) X(self) X(seq) X(shadowcharge) X(shield) X(shiftCards) X(shifted) X(shop_remove_card) X(show_hidden_heroes) \
  X(shuffle) X(shuffleCards) X(silenceskills) X(skip) X(skipTurnAct) X(skull) X(skulls) X(sleep) X(source) X(specialAction) X(spike) \
  X(stacks) X(stance) X(stanceNew) X(startups) X(state) X(stats) X(statuses) X(stealmoney) X(stealturn) X(steam) X(str) X(strMlt) X(strNext) \
  X(strX) X(submitted) X(suicide) X(summon) X(super) X(superanimation) X(sword_fall) X(sx) X(sy) X(tag) X(tags) X(target) \
  X(tempID) X(tempRetain) X(times) X(timestamp) X(to) X(transfer) X(transform) \
  X(trash) X(treasureextrarelic) X(turn) X(turn_enemy) X(turn_gid) X(turn_player) X(turned) X(turnEnd) X(tx) X(txt) X(ty) X(udmg) X(uid) X(unblocked_dmg) X(unique) X(unit) X(units) X(saturate) X(tutorial1) X(tutorial2) X(tutorial3) \
  X(unknow) X(unlimited) X(unlocks) X(untargetable) X(upgrade) X(upgradeattacks) X(upgradenewtempcards) \
  X(upgradePatches) X(upgraderandom) X(upgradeskills) X(use) X(useObjs) X(userId) X(val) X(value) X(vamp) \
  X(vamparmor) X(ver) X(version) X(voodoo) X(vulnerability) X(vulnerable) X(vulnerableSelf) X(walks) X(weak) X(width) X(winsByClass) X(woundsToDeck) \
  X(woundsToHand) X(wrath) X(wristblade) X(x) X(xi) X(y)

namespace vm::k {

#define VM_DECLARE_KNOWN_KEY(name) inline const ::vm::Key name{#name};
VM_KNOWN_KEYS(VM_DECLARE_KNOWN_KEY)
#undef VM_DECLARE_KNOWN_KEY
inline const ::vm::Key class_{"class"};

// Every constant of this header.
const std::vector<Key>& all();
// The constant of a text, or nothing (a null pointer) when the text is no
// known key.
const Key* known(std::string_view name);

// Pattern names, made once for the card types 1..5 and the counts their
// triggers use; outside those ranges the key is made on the call.
Key played(int ctype);                 // "played_<c>"
Key enemy_played(int ctype);           // "enemy_played_<c>"
Key played_cards(int n);               // "played_cards_<n>", n 1..6
Key played_ctype_x(int ctype, int n);  // "played_ctype<c>_x<n>", n 1..5
Key addedCtype(int ctype);             // "addedCtype<c>"
Key cards_game_of(int ctype);          // "cards_game_<c>"
Key cards_turn_of(int ctype);          // "cards_turn_<c>"
Key card_type_played(int ctype);       // "card_type_<c>_played"
Key card_type_hand(int ctype);         // "card_type_<c>_hand"
// Names made from a tag; a caller keeps the result (the condition index
// of the catalogue keeps one per condition).
Key mod_10(const Key& tag);            // "<tag>_mod_10"
Key summoned(std::string_view petTag); // "summoned_<pet>"
// A co-op log entry's mark of a seat: "_p<seat>" (seats 1..8 made once).
Key seatMark(int seat);

}  // namespace vm::k
