// The catalogue sweep: every card and its upgrade, every potion and every
// enemy move of the shipped catalogue is played in a seeded battle against
// a small squad, windows answered by a policy. Each play must end within
// the limits, and each key it holds must leave the trace its record names
// (a hit, block, the stacks of a condition, cards moved or drawn, energy,
// healing, a window ...). A key with no trace is a finding.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "arena.h"
#include "shipped.h"
#include "content/card_keys.h"
#include "content/card_obj.h"
#include "content/keys.h"

namespace {

using namespace vmtest;

// A card of one of these classes is played by a hero of that class; a card of any other class is
// played by a "red" one.
const std::set<std::string> kHeroClasses = {"red", "green", "blue", "violet", "blood", "fire", "voodoo", "mech"};

// Counters the rules keep of every play: not what a record does.
bool bookkeeping(const std::string& stat) {
  // Stacks with these names are left out of a trace. Playing any card moves such counters, so a
  // card that does nothing else would otherwise pass as having done something.
  static const std::set<std::string> names = {"card_played_this_turn", "card_type_all_hand", "cards_game",
                                              "exhausted_turn", "exhausted_battle", "healed", "attacked", "damaged",
                                              "pain", "harmed", "nextCards"};
  return names.count(stat) || stat.rfind("card_type_", 0) == 0 || stat.rfind("cards_game_", 0) == 0 ||
         stat.rfind("cards_turn_", 0) == 0;
}

// Offers card loot in catalogue order, without chance: the first `count` cards of class `cls` with
// a rarity above 0. `cat` has to be set before the first offer, which Sweep::start does.
struct SweepServices : bt::RecordingServices {
  const vm::Catalogue* cat = nullptr;
  std::string cls;
  std::vector<vm::TableRef> cardLoot(int count) override {
    std::vector<vm::TableRef> out;
    for (const vm::Value& v : cat->cards->items())
      if (const vm::Table* c = v.tablePtr(); c && c->str("class") == cls && c->num("rarity") > 0 &&
                                             static_cast<int>(out.size()) < count)
        out.push_back(vm::copyCardForRun(*c));
    // May hold fewer than `count` cards, or none, when the class has too few. They are copies, so
    // a play that changes an offered card leaves the catalogue as it is.
    return out;
  }
};

// What one play left behind.
struct Trace {
  // Some counters are parts of others: a drawn card also counts as moved, and heals and harms also
  // count in hp.
  int hits = 0, drawn = 0, moved = 0, decisions = 0, units = 0, hp = 0, heals = 0, harms = 0;
  std::set<std::string> stacks, triggers;
  int changedCards = 0;  // other battle cards whose records changed
  bool ownChanged = false;  // the played card's own record (its marks aside), or its place
  // Where the played card ended up.
  bt::Pile ownPile = bt::Pile::None;
  bool energy = false, money = false, potions = false, nextTurn = false, endTurn = false, ignore = false, orbs = false;
  // Heals, harms and draws need no mention, being counted in hp and moved. Triggers are left out
  // on purpose of the test: an event that fired without any consequence does not count as
  // something done.
  bool anything() const {
    return hits || drawn || moved || decisions || units || hp || !stacks.empty() || energy || money || potions ||
           nextTurn || endTurn || ignore || orbs || changedCards || ownChanged;
  }
};

// One battle set up to be rich enough for a key to show its effect. The battle keeps pointers to
// `services` and `port`, and the hooks capture `this`, so a Sweep must stay where it is once
// start() has run.
struct Sweep {
  const vm::Catalogue& cat = shippedCatalogue();
  SweepServices services;
  // The list of scripted picks is empty, so the function answers the windows. It takes the first
  // maxPicks entries: a window that allows 2 gets 0 and 1.
  bt::ScriptedDecisions port{std::vector<bt::Picks>{}, [](const bt::Battle&, const bt::Decision& d) {
                               bt::Picks p;  // as many as the window takes: the most happens
                               for (int i = 0; i < d.maxPicks; ++i) p.push_back(i);
                               return p;
                             }};
  vm::TableRef run;
  std::unique_ptr<bt::Battle> battle;
  std::vector<bt::UnitId> foes;
  // Raised by the four orb hooks; trace() compares it before and after a play.
  int orbCalls = 0;

  // Valid after start() only, since the battle does not exist before that.
  bt::Battle& b() { return *battle; }

  void start(std::uint64_t seed, const std::string& cls) {
    // The hero starts at 300 of 500 hp, which leaves room both for healing and for harm to show,
    // and with money to lose as well as to gain.
    run = rec(R"({"tag": "Sweeper", "hp": 300, "hpmax": 500, "money": 100, "deck": [], "relics": {}, "energymax": 3,
                  "drawPower": 5, "potions": [], "potions_max": 3})");
    run->set("class", cls);
    // Eleven of each, and with the single card below 23 in the deck, so that draws and searches
    // find cards. Each is its own copy, as a play may change a card's record.
    for (int i = 0; i < 11; ++i)
      for (const char* tag : {"Strike", "Cairn Guard"}) run->tbl("deck")->push(vm::copyCardForRun(*cat.findCard(tag)));
    run->tbl("deck")->push(vm::copyCardForRun(*cat.findCard("Moorbound Pact")));
    services.cat = &cat;
    services.cls = cls;
    bt::BattleContext ctx;
    ctx.catalogue = &cat;
    ctx.run = run;
    ctx.seed = seed;
    ctx.services = &services;
    ctx.decisions = &port;
    battle = std::make_unique<bt::Battle>(std::move(ctx));
    bt::Battle& bb = *battle;
    auto& h = bb.hooks;
    // The hooks do nothing but count, so a key about orbs is judged by whether it called for one,
    // not by what an orb then does.
    h.addPet = [this](bt::Battle&, bt::UnitId, const std::string&) { ++orbCalls; };
    h.evokeActive = [this](bt::Battle&, bt::UnitId, int, bool) { ++orbCalls; };
    h.evokePassive = [this](bt::Battle&, bt::UnitId, int) { ++orbCalls; };
    h.markEvoke = [this](bt::Battle&, bt::UnitId) { ++orbCalls; };
    foes.clear();
    for (int i = 0; i < 2; ++i) {
      bt::UnitId f = bt::addEnemyUnit(bb, rec(R"({"tag": "Dummy", "hp": 300})"), 900 + 120 * i, 360);
      // Lowered from 300 once the unit is built, so that the foe is wounded and healing it can
      // show.
      bb.unit(f).record->set("hp", 250);
      foes.push_back(f);
    }
    // Piles: an attack, a dear skill and a status in the hand, a
    // card of cost 0 among those of the discard pile, cards in every pile.
    bt::shuffleDeck(bb);
    // These are put into the hand directly and not drawn; refreshHand below has to follow such a
    // change.
    for (const char* tag : {"Strike", "Bastion Echo", "Cinder Husk"})
      bb.piles.hand.push_back(bt::makeCard(bb, vm::copyCardForRun(*cat.findCard(tag))));
    // The names mislead: Pile::Deck is the pile cards are drawn from, and Pile::Draw is where
    // discarded cards go.
    for (int i = 0; i < 3; ++i) bt::moveCardTo(bb, bb.piles.deck.back(), bt::Pile::Draw);
    bt::moveCardTo(bb, bt::makeCard(bb, vm::copyCardForRun(*cat.findCard("Shiv"))), bt::Pile::Draw);
    bt::moveCardTo(bb, bb.piles.deck.back(), bt::Pile::Trash);
    bt::refreshHand(bb);
    // Stacks for the multipliers, the copies and the tests to find; a doll
    // for the lists of conditions; two orbs; foes that mean to attack.
    const bt::KnownStats& k = bb.stats.k();
    // Set directly and not through the change rule, so that no bonus, block or expiry alters the
    // starting numbers.
    bt::setStack(bb, bb.hero, k.armor, 5);
    bt::setStack(bb, bb.hero, k.harmed, 2);
    bt::setStack(bb, bb.hero, k.pain, 20);
    // Multipliers need something to multiply: strMlt on a stack of 0 would leave no trace.
    for (const char* st : {"str", "battlefervor", "charm", "dollofpain"})
      bt::setStack(bb, bb.hero, bb.stats.intern(vm::Key(st)), 2);
    for (bt::UnitId f : foes) {
      for (const char* st : {"poison", "weak", "str", "battlefervor", "lockon"})
        bt::setStack(bb, f, bb.stats.intern(vm::Key(st)), 2);
      bt::setStack(bb, f, k.charm, 1);
      bb.unit(f).hasIntends = true;
      bb.unit(f).intends = {vm::Key("dmg")};
    }
    // addUnit puts the orb at the end of the units in play; pop_back takes it out again and so has
    // to come before another unit is added. The orb stays known to the battle, with the hero as
    // its owner.
    for (const char* pet : {"frost", "lightning"}) {
      vm::TableRef orb = rec(R"({"hp": 1, "hpmax": 1})");
      orb->set("tag", pet);
      bt::UnitId o = bt::addUnit(bb, orb, bt::kPlayerSide, 500, 300);
      bb.unit(o).owner = bb.hero;
      bb.unit(o).onField = false;
      bb.units.pop_back();
    }
    // Above the energymax of 3, so that dearer cards can be paid and a loss of energy shows.
    bb.energy = 5;
    bb.log.traceTriggers = true;
    // The setup has to run out before the log is cleared, or its own stacks and moves would be
    // counted as the work of the card.
    bb.runUntilQuiet();
    bb.log.clear();
  }

  // Plays and collects the trace; false when the play did not end.
  // `paid`: the energy the play gate takes for the card.
  template <class Play>
  bool trace(Play play, Trace& t, bt::CardId own = 0, double paid = 0) {
    bt::Battle& bb = b();
    // A copy of the card's fields without the marks that playing puts on it. When the card is in
    // no pile the copy is empty.
    auto ownFields = [&] {
      vm::TableRef c = vm::Table::make();
      if (bt::Card* card = bb.piles.find(own))
        for (const auto& [k, v] : card->rec->fields())
          if (k.str() != "dead" && k.str() != "exhausted" && k.str() != "times" && k.str() != "energyTillUse")
            c->set(k, v);
      return c;
    };
    vm::TableRef ownBefore = ownFields();
    // The cost is taken off beforehand, so that paying is not mistaken for an effect: from 5
    // energy a card of cost 2 should leave 3, and any other value is a trace.
    double energy = bb.energy - paid, money = run->num("money");
    std::map<bt::CardId, std::uint32_t> versions;
    // The version number of each card's fields is noted in place of a full copy; a different
    // number afterwards means that the record was written to.
    for (bt::Pile p : {bt::Pile::Deck, bt::Pile::Draw, bt::Pile::Hand, bt::Pile::Trash})
      for (const bt::Card& c : bb.piles.of(p)) versions[c.id] = c.rec->fieldsVersion();
    std::size_t potions = run->tbl("potions")->size(), units = bb.units.size();
    std::vector<std::size_t> queued, ignoring;
    // These lists are matched by position after the play, so they rely on bb.all keeping its order
    // and only growing.
    for (const auto& u : bb.all) {
      queued.push_back(u->nextTurn.size());
      ignoring.push_back(u->ignoring.size() + (u->ignoresDmg ? 1 : 0));
    }
    int orbs = orbCalls;
    // Cleared last, so that what the log holds after the play comes from the play alone.
    bb.log.clear();
    play();
    // The bound keeps a play that goes on feeding itself from hanging the test.
    bb.runUntilQuiet(200000);
    for (const auto& e : bb.log.events()) {
      if (std::holds_alternative<bt::EvDamage>(e)) ++t.hits;
      // A change of 0 and the rules' own counters do not show that a key worked.
      if (const auto* s = std::get_if<bt::EvStack>(&e); s && s->delta != 0 && !bookkeeping(s->stat.str()))
        t.stacks.insert(s->stat.str());
      // A stack that was prevented or ignored counts as given: the key did its work and the
      // holder's defence stopped it, so the stack itself did not change.
      if (const auto* x = std::get_if<bt::EvText>(&e);
          x && x->stat && (x->kind == bt::TextKind::Prevented || x->kind == bt::TextKind::Ignored))
        t.stacks.insert(x->stat->str());
      // The played card's own way out of the hand is no effect, and a shuffle is noted apart
      // below, so that it does not pass for cards moved by a key.
      if (const auto* c = std::get_if<bt::EvCard>(&e); c && c->card != own && c->how != bt::CardMove::Shuffled) {
        ++t.moved;
        if (c->how == bt::CardMove::Drawn) ++t.drawn;
      }
      if (const auto* c = std::get_if<bt::EvCard>(&e); c && c->how == bt::CardMove::Shuffled)
        t.triggers.insert("[shuffled]");
      // Only the opening counts, as the closing of a window is logged by the same kind of event.
      if (const auto* d = std::get_if<bt::EvDecision>(&e); d && d->open) ++t.decisions;
      if (std::holds_alternative<bt::EvUnit>(e)) ++t.units;
      if (const auto* h = std::get_if<bt::EvHp>(&e); h && h->delta != 0) {
        ++t.hp;
        if (h->cause == bt::HpCause::Heal || h->cause == bt::HpCause::Feed) ++t.heals;
        if (h->cause == bt::HpCause::Harm) ++t.harms;
      }
      if (const auto* g = std::get_if<bt::EvTrigger>(&e)) t.triggers.insert(g->name.str());
    }
    // The expected energy is held at 0, since taking the cost off may have brought it below that.
    t.energy = bb.energy != std::max(0.0, energy);
    // An `own` of 0 stands for no played card, as with potions and enemy moves.
    if (own) {
      bb.piles.find(own, &t.ownPile);
      // A card that is in the hand or the deck after its play was put back by something, which
      // counts as a change even when its fields are the same.
      t.ownChanged = !vm::firstDifference(vm::Value(ownBefore), vm::Value(ownFields())).empty() ||
                     t.ownPile == bt::Pile::Deck || t.ownPile == bt::Pile::Hand;
    }
    // A card that is in no pile any more is passed over here.
    for (const auto& [id, version] : versions)
      if (bt::Card* c = bb.piles.find(id); id != own && c && c->rec->fieldsVersion() != version) ++t.changedCards;
    t.money = run->num("money") != money;
    t.potions = run->tbl("potions")->size() != potions;
    // Adds 1 if the number of units in play differs, on top of the unit events counted above.
    t.units += bb.units.size() != units;
    for (std::size_t i = 0; i < queued.size(); ++i) {
      t.nextTurn = t.nextTurn || bb.all[i]->nextTurn.size() != queued[i];
      // Both sides count the general ignoring of damage as one more entry, as the list made before
      // the play does.
      t.ignore = t.ignore || bb.all[i]->ignoring.size() + (bb.all[i]->ignoresDmg ? 1 : 0) != ignoring[i];
    }
    for (const auto& u : bb.all) t.units += u->suicide || u->escaped;
    t.endTurn = bb.endTurnAsked;
    t.orbs = orbCalls != orbs;
    // A play has ended when the battle is quiet or the clock is short of the frame bound, and when
    // it hit neither the limit on nested events nor the one on plays per action.
    bool quiet = bb.clock.quiet() || bb.clock.frame() < 200000;
    return quiet && !bb.limitHit(bt::LimitKind::DispatchDepth) && !bb.limitHit(bt::LimitKind::PlaysPerAction);
  }
};

// The trace each key of a played record must leave, when it is one that
// always shows in this battle; nothing for keys whose trace depends on
// chance, on the battle's state or on other keys.
std::function<bool(const Trace&)> expected(const vm::Catalogue& cat, const std::string& key, const vm::Value& v,
                                           bool heroInvolved) {
  using T = const Trace&;
  // The first rule that fits a key decides, so the special cases stand before the general one for
  // conditions at the end. A rule asks for the kind of trace, not for the right amount: "dmg": 6
  // is met by a single hit of any size.
  static const std::set<std::string> damage = {"dmg", "dmgByAttrFromSource", "dmgByAttrFromTarget"};
  static const std::set<std::string> block = {"armor", "armorToTarget", "harmToBlock", "armorPerCardInHand",
                                              "armorFromDraw", "armorMlt"};
  // What these keys do with cards varies, so any sign will do: a card moved, a window opened, or a
  // card's record changed.
  static const std::set<std::string> cards = {"addCards", "addCardsObj", "woundsToDeck", "woundsToHand", "create",
                                              "drawPlayExhaust", "hand", "onUse", "peek", "scry", "choose"};
  if (damage.count(key)) return [](T t) { return t.hits > 0; };
  if (block.count(key)) return [](T t) { return t.stacks.count("armor") > 0; };
  if (key == "draw") return [](T t) { return t.drawn > 0; };
  if (cards.count(key))
    return [](T t) { return t.moved > 0 || t.decisions > 0 || t.changedCards > 0 || t.ownChanged; };
  if (key == "chooseOneRandom") return [](T t) { return t.moved > 0 || t.decisions > 0; };
  if (key == "shuffle") return [](T t) { return t.triggers.count("[shuffled]") > 0; };
  // A higher hpmax is expected to show as healing, so it shares the rule for heals.
  if (key == "heal" || key == "healTarget" || key == "hpmax") return [](T t) { return t.heals > 0; };
  if (key == "harm" || key == "harmByAttr" || key == "hpleft") return [](T t) { return t.harms > 0; };
  if (key == "hpPer") return [](T t) { return t.hp > 0; };
  if (key == "energyMlt" || key == "deckToEnergy" || key == "drainEnergy") return [](T t) { return t.energy; };
  // Without the hero involved the energy watched here is out of reach; the key then falls through
  // to the rules below and is not held to this trace.
  if (key == "energyAdd" && heroInvolved) return [](T t) { return t.energy; };
  if (key == "money") return [](T t) { return t.money; };
  if (key == "potion") return [](T t) { return t.potions; };
  if (key == "nextTurn") return [](T t) { return t.nextTurn; };
  if (key == "ignore") return [](T t) { return t.ignore; };
  if (key == "endTurn") return [](T t) { return t.endTurn; };
  if (key == "pets" || key == "evoke" || key == "evokePassive") return [](T t) { return t.orbs; };
  if (key == "summon" || key == "escaping" || key == "suicide") return [](T t) { return t.units > 0; };
  // vulnerableSelf gives the stat "vulnerable", so the key cannot be looked up under its own name.
  if (key == "dex" || key == "vulnerableSelf") {
    std::string stat = key == "dex" ? "dex" : "vulnerable";
    return [stat](T t) { return t.stacks.count(stat) > 0; };
  }
  if (key == "strMlt" || key == "poisonMlt" || key == "charmMlt" || key == "battlefervorMlt") {
    // Cuts off the three letters of "Mlt": "poisonMlt" asks for a change of "poison". The stacks
    // set in start() make sure there is something to multiply.
    std::string stat = key.substr(0, key.size() - 3);
    return [stat](T t) { return t.stacks.count(stat) > 0; };
  }
  if (key == "event" || key == "eventAll") {
    // Here the value and not the key names what to look for: the event that must have fired.
    std::string name = v.asString();
    return [name](T t) { return t.triggers.count(name) > 0; };
  }
  if (key == "cloneAttr") return [](T t) { return !t.stacks.empty(); };
  // Any other key that names a condition must give stacks of it. Zero is left out, as it changes
  // nothing, and so are values that are not numbers.
  if (cat.conditions->has(vm::Key(key)) && v.isNumber() && v.asNumber() != 0 && key != "money")
    return [key](T t) { return t.stacks.count(key) > 0; };
  // No claim is made about this key; judge() passes over it.
  return nullptr;
}

// The findings of one played record: "<key>: no trace", or "did nothing".
// `before`: the played record as it was, for the changes of the card itself.
std::vector<std::string> judge(const vm::Catalogue& cat, const vm::Table& rec, const Trace& t, bool heroInvolved,
                               const vm::Table* before = nullptr) {
  std::vector<std::string> out;
  // Judges one level of fields. The prefix tells the parts apart in the findings: a "dmg" inside
  // "once" is reported as "once.dmg: no trace".
  auto check = [&](const vm::Table& r, const std::string& prefix) {
    for (const auto& [k, v] : r.fields()) {
      if (v.isNumber() && v.asNumber() == 0) continue;  // an authored 0 names nothing to do
      std::function<bool(const Trace&)> want;
      if (vm::ConstTableRef use = r.tbl(vm::k::onUse);
          k == vm::k::onUse && use && (use->str("action") == "plus" || use->str("action") == "minus")) {
        // For plus and minus the target is the name of a field on the card, and the trace is that
        // this field differs from its value before the play.
        vm::Key field(use->str("target"));
        // Only a battle card keeps such a change; on any other record it is lost.
        want = [&, field](const Trace&) { return before && rec.get(field) != before->get(field); };
      } else {
        want = expected(cat, k.str(), v, heroInvolved);
      }
      // The expectation is asked within the same pass of the loop, because it may hold references
      // to the variables of this pass.
      if (want && !want(t)) out.push_back(prefix + k.str() + ": no trace");
    }
  };
  check(rec, "");
  // Both parts belong to the same play, so their keys are looked up in the same trace as those of
  // the record itself.
  for (const char* part : {"once", "after"})
    if (vm::ConstTableRef p = rec.tbl(vm::Key(part))) check(*p, std::string(part) + ".");
  // Catches records whose keys are all passed over by expected(): they too must leave some trace.
  if (!t.anything()) out.push_back("did nothing");
  return out;
}

// The keys that make a card do something only when a moment comes (drawn,
// discarded, kept, the end of the turn, an event).
void exerciseTriggers(Sweep& s, const vm::ConstTableRef& base, const std::string& name,
                      std::vector<std::string>& findings) {
  // Puts a new copy of the card at the end of the pile for each moment, since the card of the main
  // play may be gone or carry its marks.
  auto fresh = [&](bt::Pile p) {
    bt::Card c = bt::makeCard(s.b(), vm::copyCardForRun(*base));
    s.b().piles.of(p).push_back(c);
    return c;
  };
  // Only asks that the moment ends and leaves something behind; which key did it is not judged
  // here.
  auto expectSomething = [&](const char* what, auto play) {
    Trace t;
    if (!s.trace(play, t)) findings.push_back(name + ": " + what + ": did not end");
    else if (!t.anything()) findings.push_back(name + ": " + what + ": did nothing");
  };
  bt::Battle& b = s.b();
  if (base->has("onTurn") || base->flag("ethereal") || base->has("onRetain"))
    expectSomething("end of turn", [&] {
      bt::Card c = fresh(bt::Pile::Hand);
      // The mark is set by hand so that the hand's discard treats the card as kept, which is the
      // moment onRetain waits for.
      if (base->has("onRetain")) c.rec->set("tempRetain", true);
      bt::discardHand(b);
    });
  if (base->has("onDraw")) expectSomething("drawn", [&] {
      // The copy goes to the end of the deck, so that the draw that follows takes this card and
      // not one of the others.
      fresh(bt::Pile::Deck);
      bt::drawCard(b);
    });
  if (base->has("onDiscard")) expectSomething("discarded", [&] {
      bt::Card c = fresh(bt::Pile::Hand);
      bt::moveCardTo(b, c, bt::Pile::Draw);
    });
  if (base->has("onExhaust")) expectSomething("exhausted", [&] {
      bt::Card c = fresh(bt::Pile::Hand);
      // Both marks have to be set before cleanHand, which takes the card out of the hand and plays
      // onExhaust.
      c.rec->set("exhausted", true);
      c.rec->set("dead", true);
      bt::cleanHand(b);
    });
  if (vm::ConstTableRef ev = base->tbl("onEvent"))
    expectSomething("its event", [&] {
      fresh(bt::Pile::Hand);
      // The event is fired from outside any play, so an action is opened for it first.
      b.beginAction();
      bt::fire(b, b.hero, vm::Key(ev->str("event")), s.foes[0]);
    });
}

TEST(CatalogueSweep, EveryCardAndItsUpgrade) {
  // Each card gets a battle of its own with the next seed. A card added to the catalogue therefore
  // shifts the seeds, and with them the chances, of those after it.
  const vm::Catalogue& cat = shippedCatalogue();
  std::vector<std::string> findings;
  int played = 0;
  std::uint64_t seed = 1;
  for (const vm::Value& v : cat.cards->items()) {
    vm::ConstTableRef base = v.asTable();
    if (!base) continue;
    for (bool upgraded : {false, true}) {
      // A card that cannot be upgraded is played once, in its plain form.
      if (upgraded && !vm::canUpgrade(*base)) continue;
      std::string name = base->str("tag") + (upgraded ? "+" : "");
      std::string cls = kHeroClasses.count(base->str("class")) ? base->str("class") : "red";
      Sweep s;
      s.start(seed++, cls);
      vm::TableRef copy = vm::copyCardForRun(*base);
      if (upgraded) vm::upgradeCard(*copy);
      bt::Card card = bt::makeCard(s.b(), copy);
      s.b().piles.hand.push_back(card);
      bt::refreshHand(s.b());
      std::vector<bt::UnitId> targets = bt::targetsFor(s.b(), card.id);
      // A card without a legal target is aimed at the hero, so that there is a unit to play it on.
      bt::UnitId target = targets.empty() ? s.b().hero : targets.front();
      std::optional<vm::Value> cost = bt::costOf(s.b(), card.id);
      // The cost counts as paid only if it is a number and the card can be played. A refused card
      // is played below without payment, and taking off a cost would then show as a false change
      // of energy.
      double paid = cost && cost->isNumber() && bt::playable(s.b(), card.id) ? cost->asNumber() : 0;
      // Battle and test share the record `copy`, so its fields have to be saved before the play;
      // judge() compares them for onUse.
      vm::TableRef before = copy->shallowCopy();
      Trace t;
      bool ended = s.trace([&] {
        if (bt::tryPlay(s.b(), card.id, target) != bt::PlayResult::Played) {
          // Refused (a play rule, a status card): its keys are played all the same.
          bt::playCard(s.b(), copy, target, s.b().hero, true, true);
          // A card played this way does not leave the hand by itself; the mark lets cleanHand
          // remove it.
          copy->set("dead", true);
          bt::cleanHand(s.b());
        }
      }, t, card.id, paid);
      ++played;
      if (!ended) findings.push_back(name + ": did not end");
      // A card is judged if it has at least one key of the Effect or Play group, or one that names
      // a condition. A card without such keys is not expected to do anything when played.
      bool hasEffect = false;
      for (const auto& [k, val] : copy->fields()) {
        const vm::KeySpec* spec = vm::findCardKey(k.str());
        hasEffect = hasEffect || (spec ? spec->group == vm::KeyGroup::Effect || spec->group == vm::KeyGroup::Play
                                       : cat.conditions->has(k));
      }
      // An if-record whose test fails here names nothing to do.
      bool testsFail = false;
      for (const char* key : {"ifSelf", "ifEnemy"})
        if (vm::ConstTableRef test = copy->tbl(vm::Key(key)))
          testsFail =
              testsFail || !bt::tryIfStatement(s.b(), *test, std::string(key) == "ifSelf" ? s.b().hero : target);
      if (hasEffect)
        for (const std::string& f : judge(cat, *copy, t, true, before.get()))
          if (!(testsFail && f == "did nothing")) findings.push_back(name + ": " + f);
      // Runs in the same battle, in the state the play left it in.
      exerciseTriggers(s, copy, name, findings);
      EXPECT_EQ(s.services.count("bug"), 0u) << name;
    }
  }
  // Makes sure that the sweep had cards to play: with an empty catalogue there would be no
  // findings and the test would pass.
  EXPECT_GT(played, 517);
  // The findings are gathered and reported together, so that one run shows every card concerned
  // and not just the first.
  std::string list;
  for (const auto& f : findings) list += "\n  " + f;
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings:" << list;
}

TEST(CatalogueSweep, EveryPotion) {
  const vm::Catalogue& cat = shippedCatalogue();
  std::vector<std::string> findings;
  // The three sweeps start their seeds at 1, 1000 and 2000.
  std::uint64_t seed = 1000;
  for (const vm::Value& v : cat.potions->items()) {
    vm::ConstTableRef p = v.asTable();
    Sweep s;
    s.start(seed++, "red");
    // The run starts without potions, so this one is the first, and usePotion counts from 1.
    s.run->tbl("potions")->push(p->str("tag"));
    bt::Targets targets = bt::targetsFor(s.b(), s.b().hero, *p);
    // The test has to stop here if there is no target, because front() of an empty list is
    // undefined.
    ASSERT_FALSE(targets.units.empty()) << p->str("tag");
    Trace t;
    bool used = false;
    if (!s.trace([&] { used = bt::usePotion(s.b(), 1, targets.units.front()); }, t))
      findings.push_back(p->str("tag") + ": did not end");
    EXPECT_TRUE(used) << p->str("tag");
    for (const std::string& f : judge(cat, *p, t, true))
      findings.push_back(p->str("tag") + ": " + f);
  }
  std::string list;
  for (const auto& f : findings) list += "\n  " + f;
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings:" << list;
}

TEST(CatalogueSweep, EveryEnemyMove) {
  const vm::Catalogue& cat = shippedCatalogue();
  std::vector<std::string> findings;
  std::uint64_t seed = 2000;
  int moves = 0;
  // The const_cast serves the access to "enemies" alone; the moves are copied before they are
  // played, so the catalogue's records stay as they are.
  for (const vm::Value& v : const_cast<vm::Catalogue&>(cat).member("enemies")->items()) {
    const vm::Table* enemy = v.tablePtr();
    if (!enemy) continue;
    std::vector<vm::ConstTableRef> list;
    // These four keys hold lists of moves. Entries that are not records are passed over, and the
    // two single records further down are added to the same list.
    for (const char* key : {"ini", "cards", "shiftCards", "escape"})
      if (vm::ConstTableRef l = enemy->tbl(vm::Key(key)))
        for (const vm::Value& m : l->items())
          if (m.isTable()) list.push_back(m.asTable());
    if (vm::ConstTableRef sp = enemy->tbl("specialAction"))
      if (vm::ConstTableRef c = sp->tbl("card")) list.push_back(c);
    if (vm::ConstTableRef h = enemy->tbl("onHalf")) list.push_back(h);
    for (const vm::ConstTableRef& m : list) {
      std::string name = enemy->str("tag") + " / " + m->str("tag", "(untagged)");
      Sweep s;
      s.start(seed++, "red");
      // The move as the enemy prepares it: range "enemy" and an attack's type when missing.
      vm::TableRef move = vm::copyCardForRun(*m);
      // The defaults are set on the copy and have to come before the range is read below, as it
      // decides who plays the move on whom.
      if (!move->has("range")) move->set("range", "enemy");
      if (move->has("dmg") && !move->has("ctype")) move->set("ctype", 1);
      bt::UnitId mover = s.foes[0];
      std::string range = move->str("range");
      bool heroTarget = range != "self" && range != "party" && range != "ally";  // the player's energy is reached
      Trace t;
      bool ended = s.trace([&] {
        // The side is switched and an action opened first, so that the move is played as part of
        // the enemies' turn.
        s.b().turnSide = bt::kEnemySide;
        s.b().beginAction();
        if (range == "party") {
          // A party move is played once by each unit of the enemy side on itself; all of it goes
          // into one trace.
          for (bt::UnitId u : bt::unitsOf(s.b(), bt::kEnemySide)) bt::playCard(s.b(), move, u, u, true, true);
        } else if (range == "ally") {
          // The other foe is both target and source here, so the mover itself has no part in the
          // play.
          bt::playCard(s.b(), move, s.foes[1], s.foes[1], true, true);
        } else {
          bt::playCard(s.b(), move, range == "self" ? mover : s.b().hero, mover, true, true);
        }
      }, t);
      ++moves;
      if (!ended) findings.push_back(name + ": did not end");
      // Only a move that reaches the player is asked for a trace of energyAdd.
      for (const std::string& f : judge(cat, *move, t, heroTarget)) findings.push_back(name + ": " + f);
      EXPECT_EQ(s.services.count("bug"), 0u) << name;
    }
  }
  // Guards against a sweep that found no moves, which would pass without having tested anything.
  EXPECT_GT(moves, 150);
  std::string list;
  for (const auto& f : findings) list += "\n  " + f;
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings:" << list;
}

}  // namespace
