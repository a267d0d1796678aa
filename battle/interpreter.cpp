/*
 * Applies one effect record to a target and a source, turning its keys into draws, block, damage,
 * healing, stacks, energy, cards and units in a fixed order of numbered steps. useCard is the
 * entry; outside co-op it goes straight to useCardEx, which does the work, while a co-op host
 * posts the record to the log instead. stepsOf first reduces the record's keys to bits, so step
 * groups without a key are skipped. Later steps read state the earlier ones changed, so their
 * order is part of the rules. Condition stacks wait for the next frame, and card choices finish in
 * decision callbacks.
 */
#include "battle/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "battle/card_actions.h"
#include "battle/combat.h"
#include "battle/coop.h"
#include "battle/dispatch.h"
#include "battle/field.h"
#include "battle/hand.h"
#include "battle/piles.h"
#include "battle/play.h"
#include "battle/stacks.h"
#include "content/card_obj.h"
#include "content/conditions.h"
#include "content/data_enemies.h"
#include "content/effects.h"
#include "content/keys.h"
#include "content/potions.h"
#include "framework/tavikLang.h"

namespace vm::battle {

// Energy is kept at 0 or above here, with NaN turned into 0, so callers may pass the raw result of
// a product or a sum. There is no upper limit.
void setEnergy(Battle& b, double value) {
  b.energy = std::isnan(value) ? 0.0 : std::max(0.0, value);
  b.dirty.energy = true;
}

void toast(Battle& b, std::string text) { b.log.emit(EvToast{std::make_shared<const std::string>(std::move(text))}); }

// Replaces the first occurrence of the placeholder; a text without it comes back unchanged.
std::string textWith(std::string_view id, std::string_view placeholder, const std::string& value) {
  std::string text = get_txt(id);
  if (auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// Gives nothing when the tag names no card, with a toast unless quiet. The upgrade is made on the
// copy, so the catalogue's own record keeps its level.
std::optional<Card> cardFromCatalogue(Battle& b, std::string_view tag, bool upgrade, bool quiet) {
  ConstTableRef base = b.cat.findCard(tag);
  if (!base) {
    if (!quiet) toast(b, "error: missing card " + std::string(tag));
    return std::nullopt;
  }
  TableRef copy = copyCardForRun(*base);
  if (upgrade) vm::upgradeCard(*copy);
  return makeCard(b, copy);
}

bool heroUpgradesNewCards(const Battle& b) { return b.unit(b.hero).stat(b.stats.k().upgradenewtempcards) > 0; }

namespace {

bool present(const Table& rec, const Key& key) { return rec.flag(key); }

// Turns a number from data into a loop count: 2.9 gives 2, and zero, negatives and NaN give 0,
// which is why the test is written as a negation. The limit is compared before the cast, so a huge
// value cannot overflow the int.
int capped(double n, int limit) {
  if (!(n > 0)) return 0;
  return n > limit ? limit : static_cast<int>(n);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gate for the steps that deal in the player's cards, potions and energy gains: an enemy acting on
// another enemy must not trigger them.
bool heroInvolved(const Battle& b, UnitId target, UnitId source) { return target == b.hero || source == b.hero; }

// The cards of a pile named in data ("deck", "draw", "hand", "trash", or
// "permanent": the run deck).
std::vector<const Table*> pileRecords(Battle& b, const std::string& name) {
  // The pointers are borrowed from the piles or the run deck, so use the list at once, before
  // anything changes those. A name that matches no pile gives an empty list.
  std::vector<const Table*> out;
  if (name == k::permanent.str()) {
    if (TableRef deck = b.run->tbl(k::deck))
      for (const Value& v : deck->items())
        if (const Table* t = v.tablePtr()) out.push_back(t);
    return out;
  }
  Pile p = pileNamed(name);
  if (p == Pile::None) return out;
  for (const Card& c : b.piles.of(p)) out.push_back(c.rec.get());
  return out;
}

// A unit with an owner, as an orb has, hits and blocks with its owner's focus; for the rest this
// is 0.
double ownerFocus(Battle& b, const Unit& s) {
  return s.owner != kNoUnit ? b.unit(s.owner).stat(b.stats.k().focus) : 0.0;
}

}  // namespace

// ---- step 3: the amount of damage -------------------------------------------

// `mods`: whether the record holds any addition or factor besides its base.
double damageAmount(Battle& b, const Table& rec, UnitId target, UnitId source, bool mods, bool roll) {
  // Additions are summed first and the factors follow. Base 6 with focus 2 makes 8, empowering
  // makes 12, wrath 24 and divine 72. Strength is not part of this sum: useCardEx passes cardStrX
  // separately to takeDmg.
  const KnownStats& k = b.stats.k();
  Unit& s = b.unit(source);
  double amount = rec.num(k::dmg);
  if (mods) {
    // A list of a text and a number: each card of the run deck whose tag contains the text,
    // ignoring case, adds the number. It reads the run deck and not the battle piles, so cards
    // made during the battle count only if they were added there.
    if (const Table* by = rec.tbl(k::addDmgByCard).get(); by && by->size() >= 2) {
      std::string text = lower(by->at(1).asString());
      double n = by->at(2).asNumber();
      for (const Table* c : pileRecords(b, k::permanent.str()))
        if (lower(c->str(k::tag)).find(text) != std::string::npos) amount += n;
    }
    if (const Table* by = rec.tbl(k::getAddDmgByAttr).get()) {
      Key attr(by->str(k::attr));
      Value val = by->get(k::val);
      double per = by->num(k::dmg), n = 0;
      // The cards of the named pile whose field equals val are counted, and dmg of this inner
      // table is the amount per card: three matches at 2 add 6.
      for (const Table* c : pileRecords(b, by->str(k::list)))
        if (c->get(attr) == val) ++n;
      amount += per * n;
    }
    // The discard pile's share keeps its fraction while the draw pile's is rounded down: 7 cards
    // at 0.5 add 3.5 here and 3 in the next step.
    if (present(rec, k::drawToDmg)) amount += static_cast<double>(b.piles.draw.size()) * rec.num(k::drawToDmg);
    if (present(rec, k::deckToDmg))
      amount += std::floor(static_cast<double>(b.piles.deck.size()) * rec.num(k::deckToDmg));
    // Level 1 adds nothing; a card at level 3 with 2 per upgrade adds 4.
    if (present(rec, k::dmgPerUpgrade)) amount += rec.num(k::dmgPerUpgrade) * static_cast<double>(cardLevel(rec) - 1);
    // The `dmgRnd` addition (its least without a roll).
    amount += (roll ? getStatCountingRnd(rec, k::dmg, b.rng) : countingRange(rec, k::dmg).first) - rec.num(k::dmg);
    if (present(rec, k::dmgByEnemiesCount))
      amount += rec.num(k::dmgByEnemiesCount) * static_cast<double>(enemiesOf(b, s.side).size());
    if (const Value* a = rec.find(k::dmgByAttrFromSource); a && a->isString())
      amount += b.stat(source, Key(a->asString()));
    if (const Value* a = rec.find(k::dmgByAttrFromTarget); a && a->isString())
      amount += b.stat(target, Key(a->asString()));
  }
  if (double focus = ownerFocus(b, s); focus != 0) amount += focus;
  // Only an attack whose record states a cost of exactly 0 qualifies; a record without an energy
  // field does not. This is checked even when mods is false, because it depends on the source and
  // not on the record's additions.
  if (double w = s.stat(k.wristblade); w > 0)
    if (const Value* e = rec.find(k::energy); e && e->isNumber() && e->asNumber() == 0 && cardType(rec) == CTYPE_ATTACK)
      amount += w;
  // The 0.5 rounds to the nearest whole, halves upwards: 7 becomes 10.5 and then 11. It comes
  // after every addition, so those are raised as well.
  if (mods)
    if (const Value* a = rec.find(k::empowerDmgByTargetAttr);
        a && a->isString() && b.stat(target, Key(a->asString())) > 0)
      amount = std::floor(amount * 1.5 + 0.5);
  // One doubling in total, even when both sides hold wrath.
  if (s.stat(k.wrath) > 0 || b.unit(target).stat(k.wrath) > 0) amount *= 2;
  if (s.stat(k.divine) > 0) amount *= 3;
  return amount;
}

namespace {

// ---- step 1: a reward card on top of the draw pile ------------------------------

void chooseOneRandom(Battle& b, int n) {
  std::vector<TableRef> loot = b.services().cardLoot(n);
  // Empty references are dropped first, so that take can dereference whatever is picked and the
  // single-card case counts real cards.
  std::erase_if(loot, [](const TableRef& t) { return !t; });
  if (loot.empty()) return;
  // Captures nothing and receives the battle as an argument, so the decision's callback can keep a
  // copy after this function has returned. The card is copied when taken, leaving the offered
  // record unmarked.
  auto take = [](Battle& bb, const TableRef& card) {
    addCardToDeck(bb, makeCard(bb, copyCardForRun(*card)));
    bb.dirty.piles = true;
  };
  // A single card is taken without asking, so unlike the choice below it cannot be declined.
  if (loot.size() == 1) {
    take(b, loot.front());
    return;
  }
  Decision d;
  d.kind = DecisionKind::ChooseOne;
  d.records = loot;
  d.minPicks = 0;  // it may be cancelled
  d.maxPicks = 1;
  d.title = k::chooseOneRandom.str();
  b.openDecision(std::move(d), [take](Battle& bb, const Decision& dd, const Picks& picks) {
    for (int p : picks) take(bb, dd.records[static_cast<std::size_t>(p)]);
  });
}

// ---- step 9: orbs ------------------------------------------------------------------

std::vector<UnitId> orbsOf(const Battle& b, UnitId owner) {
  // Orbs are searched in b.all because they are not on the field list. The ids are copied out, so
  // a record played on one orb may add or remove others without upsetting the caller's loop.
  std::vector<UnitId> out;
  for (const auto& u : b.all)
    if (u->owner == owner && !u->onField && !u->dead) out.push_back(u->id);
  return out;
}

void orbSteps(Battle& b, const Table& rec, UnitId target, UnitId source) {
  const Hooks& h = b.hooks;
  // A hook that is not installed makes its key do nothing, here and in the evoke steps below.
  if (const Table* pets = rec.tbl(k::pets).get(); pets && h.addPet)
    for (const Value& v : pets->items())
      if (v.isString()) h.addPet(b, source, v.asString());
  if (present(rec, k::evoke) && h.evokeActive)
    h.evokeActive(b, source, capped(rec.num(k::evoke, 1), b.limits.repeats), rec.flag(k::evokeReSummon));
  if (present(rec, k::evokePassive) && h.evokePassive)
    h.evokePassive(b, source, capped(rec.num(k::evokePassive), b.limits.repeats));
  if (const Table* onPet = rec.tbl(k::onPet).get()) {
    OnPet op = readOnPet(*onPet);
    std::vector<Key> seen;
    for (UnitId orb : orbsOf(b, source)) {
      // `unique`: the record once per kind of orb; `evoke` marks every orb.
      Key tag(b.unit(orb).record->str(k::tag));
      bool first = std::find(seen.begin(), seen.end(), tag) == seen.end();
      if (first) seen.push_back(tag);
      if (op.onCount && (first || !op.unique)) playCard(b, op.onCount, target, source, true, false);
      if (op.evoke && h.markEvoke) h.markEvoke(b, orb);
    }
    // Started once after the loop, when all the orbs have their mark, instead of orb by orb.
    if (op.evoke && h.startEvoking) h.startEvoking(b, source);
  }
}

// ---- step 16: a stat multiplied in place ------------------------------------------

void multiply(Battle& b, UnitId u, StatId s, const Key& event, double by, bool onlyHeld, UnitId source) {
  // With onlyHeld a stat at 0 is left alone. Otherwise the product is written even when it is 0,
  // but the event and the HP refresh are left out then, so a factor of 0 clears the stat quietly.
  double v = b.unit(u).stat(s);
  if (onlyHeld && v == 0) return;
  double after = v * by;
  setStack(b, u, s, after);
  if (after != 0) {
    fire(b, u, event, source);
    refreshHP(b, u);
  }
}

// ---- step 19: the bottom card of the draw pile, played and exhausted ----------------

void drawPlayExhaust(Battle& b, int n, UnitId target, UnitId source) {
  // The test of playsLeft ends chains in which a card played here carries the same key and plays
  // the next one in turn.
  for (int i = 0; i < n && b.playsLeft(); ++i) {
    if (b.piles.deck.empty()) refillDeck(b);
    if (b.piles.deck.empty()) {
      toast(b, "deck_empty");
      continue;
    }
    Card c = b.piles.deck.front();
    // Taken out before it is played: the card's own effects may draw or refill, and would
    // otherwise find it still in the pile. The copy c keeps it until it goes to the exhaust pile.
    b.piles.deck.erase(b.piles.deck.begin());
    b.log.emit(EvCard{c.id, Pile::Deck, Pile::None, CardMove::Played});
    ownPlay(b, c.rec, target, source, true, false);
    // Marked before the event fires, so that whatever answers it sees the card as exhausted
    // already.
    c.rec->set(k::exhausted, true);
    fire(b, source, k::exhausted, source);
    b.piles.trash.push_back(c);
    b.log.emit(EvCard{c.id, Pile::None, Pile::Trash, CardMove::Exhausted});
    b.dirty.piles = true;
  }
}

// ---- step 23: cards added by tag and by record ---------------------------------------

void placeAdded(Battle& b, std::vector<Card>& pile, Pile where, const Card& c, bool shuffle) {
  // With 5 cards the index is 0 to 3, so at least two cards stay above the new one. A pile of two
  // or fewer just gets it on top.
  if (shuffle && pile.size() > 2) {
    // A random place below the top: never the end of the list.
    auto at = static_cast<std::size_t>(b.rng.range(0, static_cast<std::int64_t>(pile.size()) - 2));
    pile.insert(pile.begin() + static_cast<std::ptrdiff_t>(at), c);
  } else {
    pile.push_back(c);
  }
  b.log.emit(EvCard{c.id, Pile::None, where, CardMove::Created});
}

void addCards(Battle& b, const Table& rec) {
  if (const Table* add = rec.tbl(k::addCards).get()) {
    AddCards a = readAddCards(*add);
    const std::pair<const std::vector<std::string>*, Pile> lists[] = {
        {&a.deck, Pile::Deck}, {&a.draw, Pile::Draw}, {&a.hand, Pile::Hand}};
    for (const auto& [tags, where] : lists) {
      int made = 0;
      for (const std::string& tag : *tags) {
        // The limit holds for one list, not for the whole record, and counts cards really made, so
        // tags that name no card do not use it up.
        if (made >= b.limits.cardsPerEffect) break;
        std::optional<Card> c = cardFromCatalogue(b, tag, a.upgrade || heroUpgradesNewCards(b), true);
        if (!c) continue;  // a tag naming no card is skipped
        ++made;
        placeAdded(b, b.piles.of(where), where, *c, a.shuffle);
      }
      b.dirty.hand = b.dirty.piles = true;
      // The hand is cleaned before it is refreshed, so the counters and powers work on what stays
      // in it.
      cleanHand(b);
      refreshHand(b);
    }
    // Cards added to the draw pile lead to a full shuffle of it, whatever the record's shuffle
    // flag says; the flag places single cards in the lists above.
    if (!a.deck.empty()) shuffleDeck(b);
  }
  if (const Table* add = rec.tbl(k::addCardsObj).get()) {
    const std::pair<const Key*, Pile> lists[] = {
        {&k::deck, Pile::Deck}, {&k::draw, Pile::Draw}, {&k::hand, Pile::Hand}};
    for (const auto& [name, where] : lists) {
      if (const Table* list = add->tbl(*name).get()) {
        int made = 0;
        for (const Value& v : list->items()) {
          const Table* card = v.tablePtr();
          // Entries that are not tables are passed over without counting, since made is raised
          // only after the first test fails.
          if (!card || made++ >= b.limits.cardsPerEffect) continue;
          // A record that is no battle card's own is copied: a record of the
          // data must never become a battle card that the battle marks.
          TableRef own = b.ownCard(card);
          if (!own) own = copyCardForRun(*card);
          placeAdded(b, b.piles.of(where), where, makeCard(b, own), false);
        }
      }
      b.dirty.hand = b.dirty.piles = true;
      cleanHand(b);
      refreshHand(b);
    }
  }
}

// ---- step 24: chance and choice -------------------------------------------------

void playBranch(Battle& b, const ConstTableRef& branch, UnitId target, UnitId source) {
  // A branch with range self is redirected to the source; any other keeps the target of the record
  // it came from. An empty branch does nothing.
  if (!branch) return;
  const Value* r = branch->find(k::range);
  bool self = r && r->isString() && r->asString() == k::self.str();
  playCard(b, branch, self ? source : target, source, true, false);
}

// ---- step 25: a potion for the belt -------------------------------------------------

// false: the belt is full and the application ends here.
bool gainPotion(Battle& b) {
  // The belt lives in the run record, so a new one is stored there before it is filled and the
  // potion outlasts the battle.
  TableRef belt = b.run->tbl(k::potions);
  if (!belt) {
    belt = Table::make();
    belt->readAsArray = true;
    b.run->set(k::potions, belt);
  }
  if (static_cast<double>(belt->size()) >= b.run->num(k::potions_max, 3)) {
    toast(b, "too_much_potions");
    return false;
  }
  std::string tag = randomPotionTag(b.cat, b.rng);
  // When no tag could be drawn the belt stays as it is, yet the result is true: only a full belt
  // ends the application.
  if (!tag.empty()) belt->push(tag);
  b.dirty.potions = true;
  return true;
}

// ---- step 28: leaving and arriving ---------------------------------------------------

void escape(Battle& b, UnitId u) {
  Unit& x = b.unit(u);
  auto it = std::find(b.units.begin(), b.units.end(), u);
  // A unit no longer on the field list has already left or been buried, so a second escape starts
  // no further exit.
  if (it == b.units.end()) return;
  // It leaves the list at once and so can no longer be found as someone's enemy, while its figure
  // still walks 300 units to the right; the event that removes the figure follows after the Exit
  // time.
  b.units.erase(it);
  x.escaped = true;
  x.tx = x.x + 300;
  x.ty = x.y;
  x.energy = 0;
  b.log.emit(EvAction{u, k::go});
  b.log.emit(EvEffect{u, k::build_crash_small});
  // The next turn waits for the exit to end.
  b.clock.after(b.durations.of(Dur::Exit), [&b, u] { b.log.emit(EvUnit{u, false}); }, &b.gates.animations);
  b.dirty.layout = true;
}

void summon(Battle& b, const Table& rec, UnitId source) {
  Summon sm = readSummon(rec);
  if (sm.list.empty()) return;
  int n = capped(static_cast<double>(sm.amount), b.limits.summons);
  for (int i = 0; i < n; ++i) {
    // The draw gives 1 to the list's size, hence the subtraction for a vector counted from 0. The
    // tag is drawn anew for each summon, so a list of several can give a mixed group.
    const std::string& tag =
        sm.list[static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(sm.list.size())) - 1)];
    Unit& s = b.unit(source);
    // Searched again for each summon, because one placed in an earlier round now stands on, or is
    // walking to, the place it got. Without a free place this round is skipped.
    auto place = nearestFreePlace(b, s.x, s.y);
    if (!place) continue;
    ConstTableRef base = getEnemyObjByTag(b.cat, tag, b.rng);
    if (!base) continue;
    TableRef copy = copyCardForRun(*base);
    copy->set(k::minion, 1);
    copy->set(k::sleep, 1);
    // A co-op battle's host posts the summon as it will stand.
    Arrival arrival;
    // The summoner's hit points are captured as values now; addEnemyUnit runs the change after it
    // has written hp and hpmax, so these replace the rolled ones.
    if (sm.hp)
      arrival.adjust = [hp = b.hp(source), hpmax = b.hpmax(source)](Table& r) {
        r.set(k::hp, hp);
        r.set(k::hpmax, hpmax);
      };
    arrival.walks = !s.suicide;
    arrival.tx = place->first;
    arrival.ty = place->second;
    arrival.master = source;
    // A walking summon starts 100 to the right of and 100 above its place and walks in. When the
    // source has suicide set, the summon appears on the source's own spot and does not walk.
    UnitId m = addEnemyUnit(b, copy, arrival.walks ? place->first + 100 : s.x, arrival.walks ? place->second - 100 : s.y,
                            arrival);
    // In a co-op battle no unit exists yet, so the lines below, which finish a local one, have
    // nothing to work on.
    if (m == kNoUnit) continue;
    Unit& u = b.unit(m);
    if (sm.hp) {
      u.record->set(k::hp, b.hp(source));
      u.record->set(k::hpmax, b.hpmax(source));
      refreshHP(b, m);
    }
    const KnownStats& ks = b.stats.k();
    // The record's minion and sleep keys become stacks in makeEnemyUnit when the catalogue knows
    // them as conditions. These two lines cover the case where it does not, without giving a
    // second stack.
    if (u.stat(ks.minion) == 0) setStack(b, m, ks.minion, 1);
    if (u.stat(ks.sleep) == 0) setStack(b, m, ks.sleep, 1);
    if (s.suicide) {
      b.dirty.layout = true;
      continue;
    }
    u.x = place->first + 100;
    u.y = place->second - 100;
    u.tx = place->first;
    u.ty = place->second;
    u.walking = true;
    u.master = source;
    b.log.emit(EvAction{m, k::go});
  }
}

// ---- step 29: cards made by rule ------------------------------------------------------

void finishCreated(Battle& b, const Table& rec, const CreateObj& c, const TableRef& card, bool picked) {
  // A copy can carry the marks of the card it was made from; with dead still set, countHand and
  // applyHandPowers would pass it over.
  if (picked) {
    card->remove(k::dead);
    card->remove(k::exhausted);
  }
  // The upgrade goes first, so that a cost or a changed field given by the rule replaces the
  // upgraded value and is not altered by it.
  if (c.upgrade || heroUpgradesNewCards(b)) vm::upgradeCard(*card);
  if (c.energyTemp) card->set(k::energyTemp, *c.energyTemp);
  if (c.change)
    for (const auto& [field, v] : c.change->fields()) {
      // The word ENERGY stands for the energy held at this moment: with 3 energy and changeX 1 the
      // field becomes 4. Plain numbers are shifted by changeX as well; other values are written as
      // they are.
      if (v.isString() && v.asString() == "ENERGY")
        card->set(field, b.energy + c.changeX);
      else if (v.isNumber())
        card->set(field, v.asNumber() + c.changeX);
      else
        card->set(field, v);
    }
  if (!picked) {
    if (rec.has(k::sx)) card->set(k::sx, rec.get(k::sx));
    if (rec.has(k::sy)) card->set(k::sy, rec.get(k::sy));
  }
  // Such a card goes to the run deck through the services and gets no battle card, so the piles of
  // this battle stay unchanged.
  if (c.target == k::permanent.str()) {
    b.services().addCardToRunDeck(card);
    return;
  }
  Pile p = pileNamed(c.target);
  Card bc = makeCard(b, card);
  // A target that names no pile falls back to the hand.
  if (p == Pile::None || p == Pile::Hand) {
    addCardToHand(b, bc);
  } else {
    b.piles.of(p).push_back(bc);
    b.log.emit(EvCard{bc.id, Pile::None, p, CardMove::Created});
  }
  b.dirty.hand = b.dirty.piles = true;
  refreshHand(b);
}

void create(Battle& b, const Table& rec) {
  const Table* cr = rec.tbl(k::create).get();
  if (!cr) return;
  CreateObj c = readCreate(*cr);
  std::vector<ConstTableRef> found = createCandidates(b.cat, *cr, rec, b.run->str(k::class_));
  if (found.empty()) {
    toast(b, "err#cant_build_list_for_create(" + (cr->has(k::target) ? cr->get(k::target).toDisplay() : "nil") + ")");
    return;
  }
  // `count` candidates drawn uniformly, each once (a partial shuffle).
  std::size_t want = static_cast<std::size_t>(capped(static_cast<double>(c.count), b.limits.cardsPerEffect));
  want = std::min(want, found.size());
  for (std::size_t i = 0; i < want; ++i) {
    // With 5 found and 2 wanted, the first round swaps position 0 with one of 0 to 4, the second
    // position 1 with one of 1 to 4. The first two entries are then the result, without repeats.
    auto j = i + static_cast<std::size_t>(b.rng.range(0, static_cast<std::int64_t>(found.size() - i) - 1));
    std::swap(found[i], found[j]);
  }
  std::vector<TableRef> cands;
  for (std::size_t i = 0; i < want; ++i) cands.push_back(copyCardForRun(*found[i]));
  // The callback may run long after this call, when the caller's record can be gone, so it keeps
  // this copy instead of a reference to rec.
  TableRef carrying = rec.shallowCopy();  // what the finish reads of the record (sx, sy)
  if (c.pick) {
    auto pick = static_cast<std::size_t>(std::max<std::int64_t>(0, *c.pick));
    // A question is asked only when there are more candidates than picks. With 3 candidates and
    // pick 3 there is nothing to choose, and all are finished as if picked.
    if (cands.size() > pick) {
      Decision d;
      d.kind = DecisionKind::ChooseOne;
      d.records = cands;
      d.minPicks = d.maxPicks = static_cast<int>(pick);
      d.title = k::create.str();
      b.openDecision(std::move(d), [c, carrying](Battle& bb, const Decision& dd, const Picks& picks) {
        for (int p : picks) finishCreated(bb, *carrying, c, dd.records[static_cast<std::size_t>(p)], true);
      });
      return;
    }
    for (const TableRef& t : cands) finishCreated(b, rec, c, t, true);
    return;
  }
  for (const TableRef& t : cands) finishCreated(b, rec, c, t, false);
}

void wounds(Battle& b, const Table& rec) {
  if (present(rec, k::woundsToDeck)) {
    int n = capped(rec.num(k::woundsToDeck), b.limits.cardsPerEffect);
    for (int i = 0; i < n; ++i)
      if (auto c = cardFromCatalogue(b, "Wound", false)) addCardToDeck(b, *c);
    b.dirty.piles = true;
  }
  if (present(rec, k::woundsToHand)) {
    int n = capped(rec.num(k::woundsToHand), b.limits.cardsPerEffect);
    for (int i = 0; i < n; ++i)
      if (auto c = cardFromCatalogue(b, "Wound", false)) addCardToHand(b, *c);
    refreshHand(b);
  }
}

// ---- which steps a record reaches -----------------------------------------------

// One bit per group of steps: an application looks only at the groups
// whose keys the record holds (one pass over its fields).
enum : std::uint32_t {
  G_draws = 1u << 0, G_block = 1u << 1, G_damage = 1u << 2, G_target = 1u << 3, G_moreBlock = 1u << 4,
  G_loss = 1u << 5, G_orbs = 1u << 6, G_self = 1u << 7, G_powers = 1u << 8, G_heal = 1u << 9, G_kill = 1u << 10,
  G_hp = 1u << 11, G_mult = 1u << 12, G_energy = 1u << 13, G_next = 1u << 14, G_bottom = 1u << 15,
  G_conds = 1u << 16, G_copy = 1u << 17, G_hand = 1u << 18, G_add = 1u << 19, G_chance = 1u << 20,
  G_potion = 1u << 21, G_ignore = 1u << 22, G_if = 1u << 23, G_units = 1u << 24, G_made = 1u << 25,
  G_end = 1u << 26, G_stacks = 1u << 27,  // condition keys or `eventAll`: the next frame's task
  G_dmgMods = 1u << 28,                    // the additions and factors of a hit
};

std::uint32_t stepsOf(const Battle& b, const Table& rec) {
  static const std::unordered_map<const void*, std::uint32_t> groups = [] {
    std::unordered_map<const void*, std::uint32_t> m;
    // A key that a step reads must stand in that step's row, or a record holding just that key
    // never reaches the step.
    const std::pair<std::uint32_t, std::vector<Key>> table[] = {
        {G_draws, {k::draw, k::draw.rnd(), k::drawUntil, k::chooseOneRandom}},
        {G_block, {k::armor, k::armor.rnd(), k::harmToBlock, k::armorPerCardInHand}},
        {G_damage, {k::dmg, k::dmgByAttrFromSource, k::dmgByAttrFromTarget}},
        {G_target, {k::armorToTarget, k::dex}},
        {G_moreBlock, {k::armorFromUdmg, k::armorFromEnergyMax, k::armorFromDraw}},
        {G_loss, {k::missingHP, k::consumePain}},
        {G_orbs, {k::pets, k::evoke, k::evokePassive, k::onPet}},
        {G_self, {k::hpmax, k::vulnerableSelf, k::stealturn}},
        {G_powers, {k::corruption, k::candleblue, k::candlered}},
        {G_heal, {k::heal, k::heal.rnd(), k::healUp, k::healTarget, k::healTarget.rnd()}},
        {G_kill, {k::feed, k::onKill}},
        {G_hp, {k::hpPer, k::cleanse, k::cursesAdd}},
        {G_mult, {k::strMlt, k::armorMlt, k::poisonMlt, k::charmMlt, k::battlefervorMlt}},
        {G_energy, {k::energyMlt, k::energyAdd, k::energyAdd.rnd(), k::deckToEnergy}},
        {G_next, {k::nextTurn}},
        {G_bottom, {k::drawPlayExhaust}},
        {G_conds, {k::onConditions}},
        {G_copy, {k::cloneAttr, k::event, k::hpleft}},
        {G_hand, {k::hand}},
        {G_add, {k::addCards, k::addCardsObj}},
        {G_chance, {k::rnd, k::rndCards}},
        {G_potion, {k::potion}},
        {G_ignore, {k::ignore}},
        {G_if, {k::ifSelf, k::ifEnemy}},
        {G_units, {k::suicide, k::escaping, k::summon}},
        {G_made, {k::woundsToDeck, k::woundsToHand, k::create}},
        {G_end, {k::shuffle, k::drainEnergy}},
        {G_stacks, {k::eventAll}},
        {G_dmgMods, {k::addDmgByCard, k::getAddDmgByAttr, k::drawToDmg, k::deckToDmg, k::dmgPerUpgrade, k::dmg.rnd(),
                     k::dmgByEnemiesCount, k::dmgByAttrFromSource, k::dmgByAttrFromTarget, k::empowerDmgByTargetAttr}},
    };
    for (const auto& [group, keys] : table)
      for (const Key& key : keys) m[key.id()] |= group;
    return m;
  }();
  const ConditionIndex* conditions = b.cat.conditionIndex();
  std::uint32_t steps = 0;
  for (const auto& [key, value] : rec.fields()) {
    if (auto it = groups.find(key.id()); it != groups.end()) steps |= it->second;
    // Without a condition index any field counts as a possible condition, so the next frame's task
    // is started rather than stacks being lost. Once the bit is set the lookup is skipped for the
    // remaining fields.
    if (!(steps & G_stacks) && (!conditions || conditions->positionsOf(key) != std::pair<int, int>{-1, -1}))
      steps |= G_stacks;
  }
  return steps;
}

}  // namespace

// In a co-op battle the result is 0 whatever the record does, because the damage happens later,
// when the log brings the application back. Callers cannot use it there to learn what was dealt.
double useCard(Battle& b, const ConstTableRef& rec, UnitId target, UnitId source, bool eventable) {
  if (b.coop) {
    // The host posts the application for every device; a guest applies
    // only what the log brings.
    if (b.coop->hosting() && rec && target != kNoUnit && source != kNoUnit)
      b.coop->postUse(rec, target, source, eventable);
    return 0;
  }
  return useCardEx(b, rec, target, source, eventable);
}

// Returns the damage that got through block, summed over the hits of this application but not over
// records played from inside it. It is 0 for an empty record or a missing unit, and these are
// tested before countPlay so that such a call uses up no play.
double useCardEx(Battle& b, const ConstTableRef& recRef, UnitId target, UnitId source, bool eventable) {
  if (!recRef || target == kNoUnit || source == kNoUnit) return 0;
  if (!b.countPlay()) return 0;
  const Table& rec = *recRef;
  const KnownStats& k = b.stats.k();
  // These references stay good while steps add units, because b.all holds units by pointer and its
  // growth does not move them.
  Unit& s = b.unit(source);
  Unit& t = b.unit(target);

  // A battle card applied is played: it leaves the hand at the next clean-up.
  if (TableRef own = b.ownCard(recRef.get())) own->set(k::dead, true);
  const std::uint32_t steps = stepsOf(b, rec);
  // In a co-op battle the steps of a player's piles, energy and turn act on
  // that player's own device.
  const bool here = playerStepsHere(b, target, source);

  // 1. Draws, for the hero's records, unless the source is frozen.
  if (steps & G_draws) {
    if (s.stat(k.frozen) == 0 && heroInvolved(b, target, source)) {
      if (present(rec, k::draw) || present(rec, k::draw.rnd())) {
        int n = capped(getStatCountingRnd(rec, k::draw, b.rng), b.limits.cardsPerEffect);
        drawCards(b, n, false, rec.tbl(k::ifDraw), rec.flag(k::onlyKeepZero));
      }
      if (present(rec, k::drawUntil)) {
        // Counted after the plain draws above, so both keys can stand in one record: drawUntil 5
        // with 3 live cards in hand draws 2 more.
        double missing = rec.num(k::drawUntil) - static_cast<double>(b.piles.liveInHand());
        if (missing > 0)
          drawCards(b, capped(missing, b.limits.cardsPerEffect), false, rec.tbl(k::ifDraw), rec.flag(k::onlyKeepZero));
      }
      if (present(rec, k::chooseOneRandom))
        chooseOneRandom(b, capped(rec.num(k::chooseOneRandom), b.limits.cardsPerEffect));
    }
  }

  // 2. Block, always to the source.
  if (steps & G_block) {
    double armor = getStatCountingRnd(rec, k::armor, b.rng);
    if (present(rec, k::harmToBlock)) armor += s.stat(k.harmed) * rec.num(k::harmToBlock);
    if (present(rec, k::armorPerCardInHand))
      armor += rec.num(k::armorPerCardInHand) * static_cast<double>(b.piles.liveInHand());
    // Dexterity and frailty act on the sum of all parts, and an owner's focus is added afterwards,
    // unscaled. A sum of 0 skips all of this, so dexterity alone gives no block.
    if (armor != 0) {
      armor = blockAmount(armor, cardDexX(rec), s.stat(k.dex), s.stat(k.frail));
      if (double focus = ownerFocus(b, s); focus != 0) armor += focus;
      addStat(b, source, k.armor, armor, source);
    }
  }

  // 3. Damage.
  double unblocked = 0;
  if ((steps & G_damage) &&
      (present(rec, k::dmg) || present(rec, k::dmgByAttrFromSource) || present(rec, k::dmgByAttrFromTarget)))
    unblocked += takeDmg(b, target, damageAmount(b, rec, target, source, steps & G_dmgMods), cardStrX(rec),
                         damageType(rec), source, eventable);

  // 4, 5. Block for the target; its dexterity.
  if (steps & G_target) {
    // Block for the target is the stated number plus focus; the source's dexterity and frailty do
    // not change it, unlike in step 2.
    if (present(rec, k::armorToTarget))
      addStat(b, target, k.armor, rec.num(k::armorToTarget) + ownerFocus(b, s), source);
    if (const Value* d = rec.find(k::dex); d && d->isNumber()) addStat(b, target, k.dex, d->asNumber(), source);
  }

  // 6. Block from other values.
  if (steps & G_moreBlock) {
    // Uses what step 3 got through block; damage dealt by step 7 comes too late to count here.
    if (present(rec, k::armorFromUdmg) && unblocked > 0)
      addStat(b, source, k.armor, unblocked * rec.num(k::armorFromUdmg), source);
    if (present(rec, k::armorFromEnergyMax))
      addStat(b, source, k.armor, std::floor(s.energymax * rec.num(k::armorFromEnergyMax)), source);
    if (present(rec, k::armorFromDraw))
      addStat(b, source, k.armor, static_cast<double>(b.piles.draw.size()) * rec.num(k::armorFromDraw), source);
  }

  // 7. Values from lost HP.
  auto fromLoss = [&](const Table& m, double n) {
    if (const Value* a = m.find(k::attr); a && a->isString()) addStat(b, target, Key(a->asString()), n, source);
    if (present(m, k::dmg))
      unblocked += takeDmg(b, target, m.num(k::dmg) * n, cardStrX(rec), damageType(rec), source, eventable);
  };
  if (const Table* m = steps & G_loss ? rec.tbl(k::missingHP).get() : nullptr)
    fromLoss(*m, std::floor((b.hpmax(source) - b.hp(source)) * m->num(k::val)));
  if (const Table* m = steps & G_loss ? rec.tbl(k::consumePain).get() : nullptr) {
    double val = m->num(k::val);
    // Pain 7 at val 0.5 gives n 3, which uses up 3 / 0.5 = 6 pain and leaves 1. Pain too small for
    // a whole n is left untouched.
    double n = std::floor(s.stat(k.pain) * val);
    if (n >= 1 && val != 0) {
      setStack(b, source, k.pain, s.stat(k.pain) - std::floor(n / val));
      fromLoss(*m, n);
    }
  }

  // 8.
  if (unblocked > 0 && eventable) fire(b, source, k::unblocked_dmg, target);

  // 9. Orbs.
  if (steps & G_orbs) {
    orbSteps(b, rec, target, source);
  }

  // 10.
  if (steps & G_self) {
    if (present(rec, k::hpmax)) feed(b, source, rec.num(k::hpmax));
    if (present(rec, k::vulnerableSelf)) addStat(b, source, k.vulnerable, rec.num(k::vulnerableSelf), source);
    // Ends the player's turn when a unit of another side applies this during it. It just raises a
    // request, so the remaining steps still run.
    if (present(rec, k::stealturn) && b.turnSide != s.side && b.turnSide == kPlayerSide && here) b.endTurnAsked = true;
  }

  // 11. Status stacks land on the next frame, after everything else of this
  // play and of the other plays of this frame (a record without any, and
  // no orbs to redraw, starts no task).
  if ((steps & G_stacks) || b.hooks.refreshPets)
    b.clock.nextFrame(
      [&b, recRef, target, source] {
        // Runs after useCardEx has returned, so the record is held by its counted reference and
        // the units by id. The conditions gate is held by this task until it has run.
        b.beginAction();
        giveConditionStacks(b, *recRef, target, source);
        if (const Value* e = recRef->find(k::eventAll); e && e->isString()) fireAll(b, Key(e->asString()), source);
        if (b.hooks.refreshPets) b.hooks.refreshPets(b);
      },
      &b.gates.conditions);

  // 12. The hand's costs follow these powers.
  if (steps & G_powers) {
    if (present(rec, k::corruption) || present(rec, k::candleblue) || present(rec, k::candlered))
      b.dirty.handValues = true;
  }

  // 13. Healing.
  if (steps & G_heal) {
    if (present(rec, k::heal) || present(rec, k::heal.rnd())) heal(b, source, getStatCountingRnd(rec, k::heal, b.rng));
    // Lifts HP to a floor: at 12 HP with healUp 20 it heals 8, and from 20 up it does nothing. The
    // plain heal above comes first and counts towards it.
    if (present(rec, k::healUp) && b.hp(source) < rec.num(k::healUp))
      heal(b, source, rec.num(k::healUp) - b.hp(source));
    if (present(rec, k::healTarget) || present(rec, k::healTarget.rnd()))
      heal(b, target, getStatCountingRnd(rec, k::healTarget, b.rng));
  }

  // 14. On a dead target.
  if (steps & G_kill) {
    // Read after the damage of steps 3 and 7, so a target killed by this same record counts.
    if (t.dead) {
      if (present(rec, k::feed)) feed(b, source, rec.num(k::feed));
      if (const Table* onKill = rec.tbl(k::onKill).get())
        handleCardsAttrsManipulations(b, recRef, *onKill, target, source);
    }
  }

  // 15.
  if (steps & G_hp) {
    if (present(rec, k::hpPer)) {
      // Below 1 it is the share taken away: 0.25 at 41 HP harms for 11, rounded up from 10.25.
      // Above 1 the excess is healed: 1.5 at 41 HP heals 21.
      double per = rec.num(k::hpPer), hp = b.hp(target);
      if (per < 1)
        harm(b, target, std::ceil(hp * per));
      else
        heal(b, target, std::ceil(hp * (per - 1)));
    }
    if (const Value* c = rec.find(k::cleanse); c && c->truthy()) {
      if (c->isString())
        cleanse(b, target, Key(c->asString()));
      else
        cleanse(b, target);
    }
    if (const Value* c = rec.find(k::cursesAdd); c && c->isString()) {
      double curses = 0;
      // Counted in the deck of the source's record. For the hero that record is the run, so this
      // is the run deck and not the draw pile.
      if (TableRef deck = s.record->tbl(k::deck))
        for (const Value& v : deck->items())
          if (const Table* card = v.tablePtr(); card && cardType(*card) == CTYPE_CURSE) ++curses;
      addStat(b, target, Key(c->asString()), curses, source);
    }
  }

  // 16. Multipliers, written into the stat directly.
  if (steps & G_mult) {
    // Armour is multiplied on the source, the others on the target. Charm and battlefervor are
    // left alone when not held; the first three are written even from 0.
    if (present(rec, k::strMlt)) multiply(b, target, k.str, k::str, rec.num(k::strMlt), false, source);
    if (present(rec, k::armorMlt)) multiply(b, source, k.armor, k::armor, rec.num(k::armorMlt), false, source);
    if (present(rec, k::poisonMlt)) multiply(b, target, k.poison, k::poison, rec.num(k::poisonMlt), false, source);
    if (present(rec, k::charmMlt)) multiply(b, target, k.charm, k::charm, rec.num(k::charmMlt), true, source);
    if (present(rec, k::battlefervorMlt))
      multiply(b, target, b.stats.intern(k::battlefervor), k::battlefervor, rec.num(k::battlefervorMlt), true, source);
  }

  // 17. Energy.
  if (steps & G_energy) {
    // The factor comes before the additions: 3 energy doubled with 1 added makes 7, not 8.
    if (present(rec, k::energyMlt) && here) setEnergy(b, b.energy * rec.num(k::energyMlt));
    // The player's energy rises when the player plays the record or is its
    // target: an attack aimed at an enemy gives its energy too.
    if ((present(rec, k::energyAdd) || present(rec, k::energyAdd.rnd())) && heroInvolved(b, target, source))
      setEnergy(b, b.energy + getStatCountingRnd(rec, k::energyAdd, b.rng));
    // The zero test guards the division. 11 cards in the draw pile at 4 per energy give 2.
    if (present(rec, k::deckToEnergy) && rec.num(k::deckToEnergy) != 0 && here)
      setEnergy(b, b.energy + std::floor(static_cast<double>(b.piles.deck.size()) / rec.num(k::deckToEnergy)));
  }

  // 18. Played on the source at the start of its next turn.
  if (steps & G_next) {
    if (ConstTableRef next = rec.tbl(k::nextTurn)) {
      s.nextTurn.push_back(next);
      // Set from the queue's length and not raised by one, so the stack shown cannot drift from
      // what is waiting.
      setStack(b, source, k.nextCards, static_cast<double>(s.nextTurn.size()));
      refreshHP(b, source);
    }
  }

  // 19.
  if (steps & G_bottom) {
    if (present(rec, k::drawPlayExhaust) && here)
      drawPlayExhaust(b, capped(rec.num(k::drawPlayExhaust), b.limits.cardsPerEffect), target, source);
  }

  // 20.
  if (steps & G_conds) {
    if (const Table* oc = rec.tbl(k::onConditions).get()) onConditionsHandler(b, *oc, target, source, eventable);
  }

  // 21.
  if (steps & G_copy) {
    // The value is added to the other stat and the first keeps its own: 5 copied onto 2 makes 7.
    if (const Table* ca = rec.tbl(k::cloneAttr).get()) {
      if (double v = b.stat(target, Key(ca->str(k::attrFrom))); v != 0 && ca->has(k::attrTo))
        addStat(b, target, Key(ca->str(k::attrTo)), v, source);
    }
    if (const Value* e = rec.find(k::event); e && e->isString() && !e->asString().empty())
      fire(b, target, Key(e->asString()), source);
    // A switch, whose number is not used: at 30 HP the harm is 29. A dead target is left out,
    // since its HP less 1 would not be a sensible amount.
    if (present(rec, k::hpleft) && !t.dead) harm(b, target, b.hp(target) - 1);
  }

  // 22.
  if (steps & G_hand) {
    if (const Table* h = rec.tbl(k::hand).get(); h && here) onHand(b, *h, target, source);
  }

  // 23. Cards added, for the hero's records.
  if (steps & G_add) {
    if (heroInvolved(b, target, source)) addCards(b, rec);
  }

  // 24. Chance and choice.
  if (steps & G_chance) {
    if (const Value* r = rec.find(k::rnd); r && r->isTable()) {
      // A percent of 25 plays the branch when the roll is below 0.25.
      RndBranch br = readRnd(*r);
      if (br.record && b.rng.unit() < br.percent / 100) playBranch(b, br.record, target, source);
    }
    if (const Table* list = rec.tbl(k::rndCards).get(); list && list->size() > 0) {
      // Tables are counted from 1, as the draw is, so no subtraction is needed here, unlike with
      // the vector in summon.
      auto i = static_cast<std::size_t>(b.rng.upTo(static_cast<std::int64_t>(list->size())));
      playBranch(b, list->at(i).asTable(), target, source);
    }
  }

  // 25. A potion; a full belt ends the application here.
  if (steps & G_potion) {
    // Steps 26 to 30 are dropped by this return, but condition stacks were scheduled in step 11
    // and still land.
    if (present(rec, k::potion) && heroInvolved(b, target, source) && !gainPotion(b)) return unblocked;
  }

  // 26.
  if (steps & G_ignore) {
    if (const Value* i = rec.find(k::ignore); i && i->isString()) addIgnore(b, target, Key(i->asString()));
  }

  // 27.
  if (steps & G_if) {
    if (present(rec, k::ifSelf) || present(rec, k::ifEnemy)) ifStep(b, rec, target, source, eventable);
  }

  // 28. Leaving and arriving.
  if (steps & G_units) {
    if (present(rec, k::suicide)) {
      // Must be set before the summon below, which reads it to put the new unit on the source's
      // spot instead of beside it.
      s.suicide = true;
      b.dirty.layout = true;
    }
    if (present(rec, k::escaping)) escape(b, source);
    if (const Table* sm = rec.tbl(k::summon).get()) summon(b, *sm, source);
  }

  // 29. Cards made by rule.
  if ((steps & G_made) && here) {
    wounds(b, rec);
    if (rec.has(k::create)) create(b, rec);
  }

  // 30.
  if ((steps & G_end) && here) {
    // These come last: the refill also finds what earlier steps put into the discard pile, and the
    // drain takes the energy gained in step 17 as well.
    if (present(rec, k::shuffle)) refillDeck(b);
    if (present(rec, k::drainEnergy)) setEnergy(b, 0);
  }
  b.dirty.hand = b.dirty.piles = true;
  return unblocked;
}

}  // namespace vm::battle
