// The forge's prices, option lists, cost formula, names, and the destroy,
// merge and boil.
#include "core/forge.h"

#include <gtest/gtest.h>

#include "content/card_obj.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "points_fixture.h"
#include "support/testdirs.h"

using namespace vm;

namespace {

// The tests drive the forge functions against a deck, a hammer balance and language texts held in
// global state, which the fixture prepares afresh for each test. Cost, option and name rules are
// checked as tables of cases. The merge and boil tests follow the order the forge needs: fill the
// source slots, toggle options or set a name, take the result, then check the build or spend it.
// Expected balances count from the fixture's hammers, so an amount reads as the start plus or
// minus one price.
class Forge : public vmtest::PointsFixture {
 protected:
  // The 20 hammers are the start of later sums: destroying a rarity 2 card gives 20 + 5 = 25, a
  // rarity 2 merge leaves 20 - 5 = 15, and a boil leaves 20 - 1 = 19.
  void SetUp() override {
    PointsFixture::SetUp();
    setDocumentsDir(docs);
    save_obj()->set(k::hammers, 20);
  }
  void TearDown() override {
    setDocumentsDir("");
    PointsFixture::TearDown();
  }
  TableRef rec(const char* json) { return vmtest::parseRecord(json); }
  // Each option becomes key=JSON, with "!" after a forced one, so a single comparison covers keys,
  // values, forcing and order. Text values keep their JSON quotes, as in icon="red/a", while
  // numbers stay bare, as in dmg=9.
  static std::vector<std::string> labels(const std::vector<ForgeOption>& opts) {
    std::vector<std::string> out;
    for (auto& o : opts) out.push_back(o.key.str() + "=" + dumpJson(o.value) + (o.forced ? "!" : ""));
    return out;
  }
  // Initialised when the fixture object is built, so the path exists before SetUp hands it on.
  std::string docs = vmtest::freshDir("forge");
};

}  // namespace

TEST_F(Forge, HammerPrices) {
  struct Case {
    int rarity;
    bool sandbox;
    int price;
  };
  for (const Case& c : {Case{0, false, 1}, Case{1, false, 2}, Case{2, false, 5}, Case{3, false, 10},
                        Case{3, true, 0}, Case{1, true, 0}})
    EXPECT_EQ(getHammersPrice(c.rarity, c.sandbox), c.price) << c.rarity << c.sandbox;
}

TEST_F(Forge, DestroyingACardGivesThePriceOfItsRarity) {
  deckOf({"Strike", "Red Three", "Red Five"});
  // The handle outlives the card's place in the deck, which lets the second destroy below ask for
  // the very same card. Deck positions count from 1, so this is "Red Three".
  TableRef rare = deckCard(2);
  EXPECT_EQ(forgeDestroy(rare), 5);
  EXPECT_EQ(save_obj()->num(k::hammers), 25);
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Strike", "Red Five"}));
  EXPECT_EQ(forgeDestroy(rare), -1) << "the deck holds it no more";
  save_obj()->remove(k::hammers);
  // Strike has rarity 0 and therefore gives 1 hammer.
  EXPECT_EQ(forgeDestroy(deckCard(1)), 1);
  EXPECT_EQ(save_obj()->num(k::hammers), 1) << "absent hammers start at 0";
}

TEST_F(Forge, OptionLists) {
  struct Case {
    const char* name;
    std::vector<const char*> sources;
    ForgeKind kind;
    std::vector<std::string> want;
  };
  // In the first case dmg 6 and 9 merge into 9, the poison of 0 disappears, and the equal ctype
  // values become one option. The second card's class is "any", yet its picture is under "red",
  // the class passed to the call, with the tag in lower case and "_" for the space. In the second
  // case times keeps both values while harm keeps only the highest, and the range "any" gives no
  // option. The last case shows that two separate but equal sub-records count as one.
  const std::vector<Case> cases = {
      {"two attacks: the highest number, each text and the pictures",
       {R"({"tag":"A","class":"red","rarity":1,"energy":1,"ctype":1,"range":"enemy","dmg":6,"lvl":1,"tempID":4})",
        R"({"tag":"B b","class":"any","rarity":2,"energy":2,"ctype":1,"range":"all","dmg":9,"poison":0,"exhaust":true})"},
       ForgeKind::Card,
       {"ctype=1", "dmg=9", "exhaust=true!", "hue=0", "icon=\"red/a\"", "icon=\"red/b_b\"", "icon=\"_extra5\"",
        "range=\"enemy\"", "range=\"all\""}},
      {"times and ctype numbers are options each",
       {R"({"tag":"A","class":"red","ctype":1,"times":2,"harm":3})",
        R"({"tag":"B","class":"red","ctype":2,"times":3,"harm":5,"range":"any"})"},
       ForgeKind::Card,
       {"ctype=1", "ctype=2", "harm=5!", "hue=0", "icon=\"red/a\"", "icon=\"red/b\"", "icon=\"_extra5\"", "times=2",
        "times=3"}},
      {"a boil drops exhaust, innate, ethereal, ctype and pictures",
       {R"({"tag":"A","class":"red","ctype":1,"exhaust":true,"innate":true,"ethereal":true,"dmg":4,"_merged":2,
           "author":"x","timestamp":5,"_likes":3,"onUpgrade":{"dmg":6}})"},
       ForgeKind::Potion,
       {"dmg=4"}},
      {"sub-records are options by their content",
       {R"({"tag":"A","class":"red","onUse":{"action":"draw","amount":1}})",
        R"({"tag":"B","class":"red","onUse":{"action":"draw","amount":1}})"},
       ForgeKind::Potion,
       {"onUse={\"action\":\"draw\",\"amount\":1}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConstTableRef> src;
    for (const char* j : c.sources) src.push_back(rec(j));
    EXPECT_EQ(labels(forgeOptions(src, c.kind, "red")), c.want);
  }
}

TEST_F(Forge, CostFormula) {
  struct Case {
    const char* name;
    std::vector<const char*> costs;  // the sources' energy values (JSON)
    const char* record;              // the chosen keys
    int counted;
    int want;
  };
  // The results stay within 1 to 9. A source costing 0 with exhaust and ethereal still costs 1,
  // and a cost of 3 with times 8 and twenty counted options stops at 9. Sources that are all "x",
  // or no sources, give 9 directly. Sources of 0 and 1 with twelve counted options reach 2, above
  // both of them.
  const Case cases[] = {
      {"costs 1 and 2, four counted with exhaust", {"1", "2"}, R"({"exhaust":true,"harm":2})", 4, 1},
      {"cost 0, ten counted, ethereal and times 3", {"0"}, R"({"ethereal":true,"times":3})", 10, 4},
      {"two x costs", {"\"x\"", "\"x\""}, R"({})", 2, 9},
      {"no source", {}, R"({})", 0, 9},
      {"many options raise the cost", {"0", "1"}, R"({})", 12, 2},
      {"at least one", {"0"}, R"({"exhaust":true,"ethereal":true})", 3, 1},
      {"at most nine", {"3"}, R"({"times":8})", 20, 9},
      {"the floor holds after exhaust", {"3", "4"}, R"({"exhaust":true})", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConstTableRef> src;
    // The cost is pasted in as raw JSON, so 1 stays a number and "x" keeps its quotes and becomes
    // text.
    for (const char* e : c.costs) src.push_back(rec((std::string(R"({"tag":"s","energy":)") + e + "}").c_str()));
    EXPECT_EQ(forgeEnergy(src, *rec(c.record), c.counted), c.want);
  }
}

TEST_F(Forge, MergeWorkMakesItsRecordAndOneCardFillsOneSlot) {
  deckOf({"Red One", "Red Three", "Doubt"});
  ForgeWork w(ForgeKind::Card, "red", "Ann");
  TableRef a = deckCard(1), b = deckCard(2);
  // Three cards are in the deck, but "Doubt" is left out, so two remain. Once slot 1 holds one of
  // them, slot 2 offers just the other.
  EXPECT_TRUE(w.slotChoices(1, *deck())->size() == 2) << "curses and statuses are no sources";
  ASSERT_TRUE(w.setSource(1, a));
  EXPECT_FALSE(w.setSource(2, a)) << "one card cannot fill both slots";
  EXPECT_EQ(w.slotChoices(2, *deck())->size(), 1u);
  ASSERT_TRUE(w.setSource(2, b));
  // exhaust is forced; choose dmg and the second range.
  auto find = [&](const char* key, const Value& v) {
    // Finds an option's position by key and value, since several options can share a key. A miss
    // records a failure and returns 0, so the test carries on with the first option. Look
    // positions up only after both sources are set, because they refer to the current option list.
    for (std::size_t i = 0; i < w.options().size(); ++i)
      if (w.options()[i].key == Key(key) && w.options()[i].value == v) return i;
    ADD_FAILURE() << key;
    return std::size_t(0);
  };
  std::size_t exhaust = find("exhaust", true);
  EXPECT_TRUE(w.chosen(exhaust));
  w.toggle(exhaust);
  EXPECT_TRUE(w.chosen(exhaust)) << "forced options stay chosen";
  w.toggle(find("dmg", 12));
  w.toggle(find("icon", "red/red_one"));
  EXPECT_EQ(w.counted(), 2) << "dmg and exhaust; the picture does not count";
  // The hue is checked by its bounds alone, as no hue option was toggled.
  Rng gen(3);
  TableRef r = w.result(gen);
  // No name was set, so the record carries the default one.
  EXPECT_EQ(r->str(k::tag), "New Card");
  EXPECT_EQ(r->num(k::dmg), 12);
  EXPECT_TRUE(r->flag(k::exhaust));
  EXPECT_EQ(r->str(k::icon), "red/red_one");
  EXPECT_GE(r->num(k::hue), 0);
  EXPECT_LE(r->num(k::hue), 360);
  EXPECT_EQ(r->num(k::energy), 1) << "floor 1, exhaust would take 1 off";
  EXPECT_EQ(r->num(k::rarity), 2);
  EXPECT_EQ(r->str(k::class_), "red");
  EXPECT_EQ(r->str(k::author), "Ann");
  // Neither ctype, range nor times was toggled, so these are the values the result fills in by
  // itself.
  EXPECT_EQ(r->num(k::ctype), 1);
  EXPECT_EQ(r->str(k::range), "enemy");
  EXPECT_EQ(r->num(k::_merged), 1);
  EXPECT_EQ(r->num(k::lvl), 1);
  EXPECT_EQ(r->num(k::times), 1);
  EXPECT_EQ(r->tbl(k::onUpgrade)->num(k::dmg), 16) << "the chosen key's upgrade value";
  // Rarity 2 costs 5, the same amount that destroying such a card gives.
  EXPECT_EQ(w.price(*r), 5);
  // Choosing the other value of a key replaces the first.
  std::size_t icon2 = find("icon", "_extra5");
  w.toggle(icon2);
  EXPECT_EQ(w.result(gen)->str(k::icon), "_extra5");
  // Toggling the chosen picture again takes the choice away. The expected text is unchanged only
  // because the default picture has the same value as the one just dropped.
  w.toggle(icon2);
  EXPECT_EQ(w.result(gen)->str(k::icon), "_extra5") << "the default picture";
  // A new pick drops every choice but the forced ones.
  EXPECT_EQ(w.counted(), 2);
  // Setting the same card in its own slot again is accepted and still resets the choices: dmg
  // goes, exhaust stays, and the count falls from 2 to 1.
  ASSERT_TRUE(w.setSource(1, a));
  EXPECT_EQ(w.counted(), 1);
}

TEST_F(Forge, MergedGenerationAndRarityFloor) {
  deckOf({"Strike", "Ironbreak"});
  // Only one source carries a generation. The result takes it plus one, 3 + 1 = 4.
  deckCard(1)->set(k::_merged, 3);
  ForgeWork w(ForgeKind::Card, "red");
  w.setSource(1, deckCard(1));
  w.setSource(2, deckCard(2));
  Rng gen(1);
  TableRef r = w.result(gen);
  EXPECT_EQ(r->num(k::rarity), 1) << "rarity 0 sources make rarity 1";
  EXPECT_EQ(w.price(*r), 2);
  EXPECT_EQ(r->num(k::_merged), 4);
  // The work was made without an author, so the key is absent rather than empty.
  EXPECT_FALSE(r->has(k::author));
}

TEST_F(Forge, NamesAreCutCleanedAndRefusedWhenTaken) {
  struct Clean {
    const char* typed;
    const char* want;
  };
  // Dots and both slashes are removed, spaces stay, and the limit is 16 bytes, not characters.
  // Fifteen letters and a two-byte "é" make 17 bytes, so the whole "é" goes and 15 bytes remain
  // instead of half a character. Nine "é" are 18 bytes and are cut to eight.
  for (const Clean& c : {Clean{"Fire.Ball", "FireBall"}, Clean{"a/b\\c d", "abc d"},
                         Clean{"Sixteen bytes ok!", "Sixteen bytes ok"}, Clean{"abcdefghijklmnoé", "abcdefghijklmno"},
                         Clean{"ééééééééé", "éééééééé"}})
    EXPECT_EQ(cleanForgeName(c.typed), c.want) << c.typed;

  TableRef forged = Table::make();
  forged->set(Key("Old Forged"), rec(R"({"tag":"Old Forged"})"));
  TableRef own = Table::make();
  own->set(Key("Brewed Once"), rec(R"({"tag":"Brewed Once"})"));
  save_obj()->set(k::potions, own);
  // A name is compared with text ids in their id form, so "Cancel" meets the id "cancel".
  language().addEnWord("cancel", "Cancel");
  struct Taken {
    const char* name;
    bool taken;
  };
  const Taken cases[] = {
      {"Red One", true},       // a catalogue card
      {"Old Forged", true},    // a forged card
      {"Small Draught", true}, // a catalogue potion
      {"Brewed Once", true},   // a forged potion
      {"Cancel", true},        // a text id of the interface
      {"Fresh Name", false},
  };
  for (const Taken& c : cases) EXPECT_EQ(forgeNameTaken(c.name, *forged), c.taken) << c.name;
  // Registering adds a text under "fresh_name", which would block the name just as "Cancel" is
  // blocked if the forge did not recognise its own entries.
  registerForgeName("Fresh Name");
  EXPECT_EQ(get_txt_force("fresh_name", true).value_or(""), "Fresh Name");
  EXPECT_FALSE(forgeNameTaken("Fresh Name", *forged)) << "the forge's own name may be taken again";
}

TEST_F(Forge, BuildChecksInOrder) {
  deckOf({"Red One", "Red Three"});
  ForgeWork merge(ForgeKind::Card, "red");
  TableRef forged = Table::make();
  Rng gen(1);
  // Plenty of hammers, so the price cannot be the reason for the first refusals.
  save_obj()->set(k::hammers, 100);
  EXPECT_EQ(forgeBuildCheck(merge, *merge.result(gen), *forged), ForgeRefusal::NoCards);
  merge.setSource(1, deckCard(1));
  EXPECT_EQ(forgeBuildCheck(merge, *merge.result(gen), *forged), ForgeRefusal::NoCards) << "a merge needs two";
  merge.setSource(2, deckCard(2));
  EXPECT_EQ(forgeBuildCheck(merge, *merge.result(gen), *forged), ForgeRefusal::None);
  // The merge has rarity 2 and costs 5, so 4 is one short.
  save_obj()->set(k::hammers, 4);
  EXPECT_EQ(forgeBuildCheck(merge, *merge.result(gen), *forged), ForgeRefusal::TooFewHammers);
  // The hammers are still too few here, so this answer also shows that the name is checked before
  // the price.
  forged->set(Key("New Card"), Table::make());
  EXPECT_EQ(forgeBuildCheck(merge, *merge.result(gen), *forged), ForgeRefusal::NameTaken)
      << "an unrenamed card once a forged card holds the name";

  ForgeWork boil(ForgeKind::Potion, "red");
  // Exactly the price of a boil, which is enough.
  save_obj()->set(k::hammers, 1);
  EXPECT_EQ(forgeBuildCheck(boil, *boil.result(gen), *forged), ForgeRefusal::NoCards) << "a boil needs a card";
  boil.setSource(1, deckCard(1));
  EXPECT_EQ(forgeBuildCheck(boil, *boil.result(gen), *forged), ForgeRefusal::None);
  TableRef full = Table::make();
  for (int i = 0; i < 3; ++i) full->push("Small Draught");
  run->set(k::potions, full);
  EXPECT_EQ(forgeBuildCheck(boil, *boil.result(gen), *forged), ForgeRefusal::BeltFull);
  // The belt is still full, so this refusal shows that hammers are checked before the belt.
  save_obj()->set(k::hammers, 0);
  EXPECT_EQ(forgeBuildCheck(boil, *boil.result(gen), *forged), ForgeRefusal::TooFewHammers);
}

TEST_F(Forge, AMergeReplacesItsSourcesAndIsRememberedOnTheDevice) {
  deckOf({"Strike", "Red One", "Red Three"});
  ForgeWork w(ForgeKind::Card, "red");
  w.setSource(1, deckCard(2));
  w.setSource(2, deckCard(3));
  w.setName("Twin Blade");
  Rng gen(2);
  TableRef r = w.result(gen);
  TableRef forged = loadForgedCards();
  EXPECT_TRUE(forged->fields().empty());
  // The merge puts the new card at the end of the deck and adds its record to the table passed in.
  // Writing that table to the device is the separate save below.
  forgeMerge(w, r, *forged);
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Strike", "Twin Blade"}));
  EXPECT_EQ(save_obj()->num(k::hammers), 15);
  ASSERT_TRUE(saveForgedCards(forged));
  TableRef again = loadForgedCards();
  ASSERT_TRUE(again->has(Key("Twin Blade")));
  EXPECT_EQ(again->tbl(Key("Twin Blade"))->num(k::rarity), 2);
  EXPECT_TRUE(forgeNameTaken("Twin Blade", *again));
  // A broken file reads as no forged cards.
  saveFile(kForgedCardsFile, "{broken");
  EXPECT_TRUE(loadForgedCards()->fields().empty());
  saveFile(kForgedCardsFile, "[1,2]");
  EXPECT_TRUE(loadForgedCards()->fields().empty());
}

TEST_F(Forge, ABoilMakesAPotionOfItsOwnTag) {
  deckOf({"Strike", "Red Five"});
  // The belt starts empty, so the brewed potion must be its only entry afterwards.
  run->set(k::potions, Table::make());
  ForgeWork w(ForgeKind::Potion, "red");
  w.setSource(1, deckCard(2));
  w.setName("Might Brew");
  Rng gen(4);
  TableRef r = w.result(gen);
  EXPECT_EQ(w.price(*r), 1) << "a boil costs one hammer whatever the rarity";
  EXPECT_EQ(r->num(k::ctype), 1);
  EXPECT_FALSE(r->has(k::lvl));
  // One call removes the source card, fills the belt, takes the hammer, stores the record in the
  // profile and makes the potion findable in the catalogue.
  forgeBoil(w, r);
  EXPECT_EQ(deckTags(), (std::vector<std::string>{"Strike"}));
  EXPECT_EQ(belt(), (std::vector<std::string>{"Might Brew"}));
  EXPECT_EQ(save_obj()->num(k::hammers), 19);
  EXPECT_TRUE(save_obj()->tbl(k::potions)->has(Key("Might Brew")));
  ASSERT_TRUE(catalogue().findPotion("Might Brew"));
  EXPECT_EQ(catalogue().findPotion("Small Draught")->str(k::tag), "Small Draught") << "no catalogue potion replaced";
  // The next unrenamed boil cannot take the name of this one.
  EXPECT_TRUE(forgeNameTaken("Might Brew", *Table::make()));
}
