// A run for the rules of the map's points (shop, tavern, mini-games, skull
// gate, forge) over a small catalogue: red class cards of every rarity,
// colourless cards, a curse, potions of two rarities and relics of every
// tier, with a gold bonus, a label, a rest option and the three skulls.
#pragma once

#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/loot.h"
#include "run_fixture.h"

namespace vmtest {

// The JSON overrides and SetUp are protected for the fixture itself, while the helpers are public.
// The helpers that put something into the run replace a whole field of it, so calling one twice
// keeps just the second set.
class PointsFixture : public RunFixture {
 protected:
  // Red has one card of rarity 0 and two each of 1, 2 and 3, so a draw without repeats can take
  // two of a rarity before it runs dry. Blue One belongs to a class other than the run's usual
  // red, which exposes a pool that forgets to filter by class. Energy is a number or the text "x",
  // so readers must cope with both.
  std::string cardsJson() const override {
    return R"({"cards":[
      {"tag":"Strike","class":"any","rarity":0,"ctype":1,"energy":1,"range":"enemy","dmg":6,"onUpgrade":{"dmg":9}},
      {"tag":"Ironbreak","class":"red","rarity":0,"ctype":1,"energy":2,"range":"enemy","dmg":8,"vulnerable":2},
      {"tag":"Red One","class":"red","rarity":1,"ctype":1,"energy":1,"range":"enemy","dmg":7},
      {"tag":"Red Two","class":"red","rarity":1,"ctype":2,"energy":1,"range":"self","armor":6},
      {"tag":"Red Three","class":"red","rarity":2,"ctype":1,"energy":2,"range":"enemy","dmg":12,"exhaust":true,
       "onUpgrade":{"dmg":16}},
      {"tag":"Red Four","class":"red","rarity":2,"ctype":2,"energy":0,"range":"self","draw":2},
      {"tag":"Red Five","class":"red","rarity":3,"ctype":3,"energy":3,"range":"self","str":2},
      {"tag":"Red Six","class":"red","rarity":3,"ctype":1,"energy":"x","range":"enemy","dmg":5},
      {"tag":"Blue One","class":"blue","rarity":1,"ctype":1,"energy":1,"range":"enemy","dmg":6},
      {"tag":"Grey One","class":"none","rarity":1,"ctype":2,"energy":1,"range":"self","armor":4},
      {"tag":"Grey Two","class":"none","rarity":2,"ctype":2,"energy":1,"range":"self","draw":1},
      {"tag":"Grey Three","class":"none","rarity":3,"ctype":1,"energy":2,"range":"enemy","dmg":20},
      {"tag":"Doubt","class":"negative","rarity":1,"ctype":5,"energy":"x","range":"self"}
    ],
    "potions":[
      {"tag":"Small Draught","rarity":1,"class":"any","ctype":"potion","range":"self","heal":5},
      {"tag":"Big Draught","rarity":2,"class":"any","ctype":"potion","range":"self","heal":15}
    ]})";
  }
  // Rarities 0 to 6 each have a relic. The skulls share rarity 5 with Gift Box and differ by their
  // hidden flag, so a pool chosen by rarity alone would also contain them.
  std::string relicsJson() const override {
    return R"({"relics":[
      {"tag":"Starter Charm","rarity":0,"scin":1},
      {"tag":"Tier One","rarity":1,"scin":11},
      {"tag":"Tier Two","rarity":2,"scin":12},
      {"tag":"Tier Three","rarity":3,"scin":13},
      {"tag":"Boss Crown","rarity":4,"scin":14},
      {"tag":"Gift Box","rarity":5,"scin":15},
      {"tag":"Shop Lamp","rarity":6,"scin":16},
      {"tag":"Purse","rarity":1,"scin":17,"login":{"money":60}},
      {"tag":"Poison Vial","rarity":2,"scin":18,"lbl":"poison"},
      {"tag":"Barbell","rarity":3,"scin":250,"rest":"rest_lift","max":5,
       "condition":{"event":"rest_lift","login":{"str":1}}},
      {"tag":"Night Lamp","rarity":2,"scin":19,"condition":{"event":"rest","login":{"hp":3}}},
      {"tag":"Dream Cap","rarity":2,"scin":20,"condition":{"event":"sleep","login":{"money":7}}},
      {"tag":"Skull Blue","rarity":5,"scin":501,"skull":true,"hidden":true},
      {"tag":"Skull Red","rarity":5,"scin":502,"skull":true,"hidden":true},
      {"tag":"Skull Green","rarity":5,"scin":503,"skull":true,"hidden":true}
    ]})";
  }

  void SetUp() override {
    // The base set-up comes first because the lines after it write into run and index the
    // catalogue.
    RunFixture::SetUp();
    vm::catalogue().fillPotionIndex();
    // 40 of 75 leaves 35 points of room, so a heal of 5 or 15 shows in full, as 45 or 55, without
    // touching the cap.
    run->set(vm::k::hp, 40);
    run->set(vm::k::hpmax, 75);
    run->set(vm::k::money, 500);
    vm::fillCardLoot();
  }


 public:
  // Puts run copies of the named catalogue cards into the deck.
  void deckOf(const std::vector<std::string>& tags) {
    vm::TableRef d = vm::Table::make();
    // Marks the table as a list before anything is pushed, so an empty tag list still gives a deck
    // that reads as a list.
    d->readAsArray = true;
    for (const auto& t : tags) d->push(vm::catalogue().cardFromTag(t));
    run->set(vm::k::deck, d);
  }
  // Positions count from 1, so deckCard(1) is the first card.
  vm::TableRef deckCard(std::size_t pos) const { return deck()->writableRef(deck()->at(pos)); }
  std::vector<std::string> deckTags() const {
    std::vector<std::string> out;
    for (const auto& v : deck()->items()) out.push_back(v.asTable()->str(vm::k::tag));
    return out;
  }
  // A run without a potions table gives an empty vector, the same as an empty belt. The entries
  // are plain tags, unlike the deck's, which are tables.
  std::vector<std::string> belt() const {
    std::vector<std::string> out;
    if (auto b = run->tbl(vm::k::potions))
      for (const auto& v : b->items()) out.push_back(v.asString());
    return out;
  }
  // Relics are held as a set keyed by tag, so a tag given twice is still one entry.
  void hold(std::initializer_list<const char*> relics) {
    vm::TableRef r = vm::Table::make();
    for (const char* t : relics) r->set(vm::Key(t), true);
    run->set(vm::k::relics, r);
  }
};

}  // namespace vmtest
