// Readers of the nested effect records, the shared discard records, the
// trigger names and the condition record.
#include <gtest/gtest.h>

#include <set>

#include "content/card_keys.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "content/conditions.h"
#include "content/effects.h"
#include "content/triggers.h"
#include "framework/value_json.h"

using vm::Table;
using vm::TableRef;
using vm::Value;

namespace {
TableRef parse(const char* json) { return vmtest::parseRecord(json); }
}  // namespace

// The first record names only action, target and to, so the amount, force, copies, min, limit and
// filter checked here come from the reader: an absent amount is a count of 1, an absent force is
// true, an absent limit stays unset and an absent filter lets everything through.
TEST(EffectRecords, UseObjReaderGivesDefaultsWithoutWriting) {
  TableRef u = parse(R"({"action":"copy","target":"this","to":"draw"})");
  vm::UseObj o = vm::readUseObj(*u);
  EXPECT_EQ(o.amount.kind, vm::Amount::Kind::Count);
  EXPECT_EQ(o.amount.n, 1);
  EXPECT_TRUE(o.force);
  EXPECT_EQ(o.copies, 1);
  EXPECT_EQ(o.min, 0);
  EXPECT_FALSE(o.limit);
  EXPECT_TRUE(o.filter.all);
  EXPECT_TRUE(o.isPileAction());
  // Still the three keys of the JSON. A reader that wrote its defaults into the record while
  // looking them up would raise this count.
  EXPECT_EQ(u->fieldCount(), 3u);

  // The text "rnd" as amount switches the kind to Random instead of giving a number. The explicit
  // false must win over the default of true for force, and limit, unset above, now holds 3.
  vm::UseObj r = vm::readUseObj(*parse(R"({"action":"discard","target":"hand","amount":"rnd","force":false,"limit":3})"));
  EXPECT_EQ(r.amount.kind, vm::Amount::Kind::Random);
  EXPECT_FALSE(r.force);
  EXPECT_EQ(*r.limit, 3);
  // A "plus" on "dmg" is no pile action, unlike the "copy" above; its operand stays in val as a
  // plain Value.
  vm::UseObj p = vm::readUseObj(*parse(R"({"action":"plus","target":"dmg","val":4})"));
  EXPECT_FALSE(p.isPileAction());
  EXPECT_EQ(p.val.asNumber(), 4);
  // A number under play is read as a count of plays and leaves playRecord empty.
  vm::UseObj pl = vm::readUseObj(*parse(R"({"action":"change","target":"hand","play":2})"));
  EXPECT_EQ(pl.playTimes, 2);
  EXPECT_FALSE(pl.playRecord);
}

// Both forms name a key, a value and a flag. With the flag true the matching cards are selected,
// with false the others: ["ctype",2,false] takes Strike (1) and Rage (3) and leaves Defend (2).
// The value "all" selects every card although the flag beside it is false, so it cannot be treated
// as an ordinary comparison.
TEST(EffectRecords, FilterAndHandSelections) {
  TableRef strike = parse(R"({"tag":"Strike","ctype":1})");
  TableRef defend = parse(R"({"tag":"Defend","ctype":2})");
  TableRef power = parse(R"({"tag":"Rage","ctype":3})");
  struct Case {
    const char* name;
    const char* json;
    bool hand;  // a hand_obj (else a filter)
    bool strike, defend, power;
  };
  // The last row leaves out the flag of a hand selection, which then counts as true: ctype 1
  // selects the attack alone.
  const Case cases[] = {
      {"filter all types", R"(["ctype","all",false])", false, true, true, true},
      {"filter the text all", R"("all")", false, true, true, true},
      {"filter only skills", R"(["ctype",2,true])", false, false, true, false},
      {"filter all but skills", R"(["ctype",2,false])", false, true, false, true},
      {"filter one tag", R"(["tag","Strike",true])", false, true, false, false},
      {"hand non-attacks", R"({"action":"exhaust","ctype":1,"value":false})", true, false, true, true},
      {"hand every card", R"({"action":"discard","ctype":"all","value":false})", true, true, true, true},
      {"hand by tag", R"({"action":"exhaust","tag":"Strike","value":true})", true, true, false, false},
      {"hand attacks, value absent", R"({"action":"discard","ctype":1})", true, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The rows hold arrays and a bare text as well as objects, so they are parsed as values and
    // not with the record helper.
    Value v = *vm::parseJson(k.json);
    auto sel = [&](const TableRef& card) {
      return k.hand ? vm::readHandObj(*v.tablePtr()).selects(*card) : vm::readFilter(v).passes(*card);
    };
    EXPECT_EQ(sel(strike), k.strike);
    EXPECT_EQ(sel(defend), k.defend);
    EXPECT_EQ(sel(power), k.power);
  }
}

// One unit with fixed stats and hit points is put to many statements. A condition without further
// keys holds when its stat is above zero, and a stat the unit does not have fails instead of
// raising an error.
TEST(EffectRecords, IfStatementTestsAndBranches) {
  auto stats = parse(R"({"vulnerable":2,"weak":0,"dead":true})");
  vm::IfSubject unit;
  // The lambda holds stats by reference, so stats has to outlive each ifHolds call on this unit.
  unit.stat = [&](std::string_view s) { return stats->get(vm::Key(s)); };
  unit.hp = 30;
  unit.hpmax = 100;
  struct Case {
    const char* json;
    bool holds;
  };
  // The bounds differ: "more" is strict, so with vulnerable at 2 "more":2 fails and "more":1
  // holds, while hpLess includes its bound, so 30 holds for a unit at 30 of 100 and 29 does not.
  // In the two rows with two tests the results disagree on purpose: weak is 0, yet hpMore 10 makes
  // the first one hold, and hpLessEx 5 makes the second fail although its czero is met.
  const Case cases[] = {
      {R"({"condition":"vulnerable"})", true},
      {R"({"condition":"weak"})", false},
      {R"({"condition":"vulnerable","more":2})", false},
      {R"({"condition":"vulnerable","more":1})", true},
      {R"({"condition":"vulnerable","val":2})", true},
      {R"({"condition":"dead","val":true})", true},
      {R"({"condition":"missing"})", false},
      {R"({"czero":"weak"})", true},
      {R"({"intend":"dmg"})", false},  // no shown intent
      {R"({"hpLess":30})", true},
      {R"({"hpLess":29})", false},
      {R"({"hpLessEx":30})", true},
      {R"({"hpMore":31})", false},
      // The last test key of the table's order decides.
      {R"({"hpMore":10,"condition":"weak"})", true},
      {R"({"czero":"weak","hpLessEx":5})", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.json);
    EXPECT_EQ(vm::ifHolds(vm::readIfStatement(*parse(k.json)), unit), k.holds);
  }
  // Until this line hasIntent was empty, and the intend row had to come out false without calling
  // it. Once the function is set, the same statement holds.
  unit.hasIntent = [](std::string_view f) { return f == "dmg"; };
  EXPECT_TRUE(vm::ifHolds(vm::readIfStatement(*parse(R"({"intend":"dmg"})")), unit));

  // A branch carrying if-tests of its own is played without them; the
  // record itself keeps them.
  TableRef r = parse(R"({"condition":"vulnerable","play":{"range":"self","armor":3,"ifSelf":{"condition":"weak"}}})");
  // The armor check shows that the stripped branch keeps its other keys. No alternative branch is
  // given, so otherwise stays empty.
  vm::IfStatement s = vm::readIfStatement(*r);
  EXPECT_FALSE(s.play->has("ifSelf"));
  EXPECT_EQ(s.play->num("armor"), 3);
  EXPECT_TRUE(r->tbl("play")->has("ifSelf"));
  EXPECT_FALSE(s.otherwise);
}

// Covers two steps: which class a create record draws from, and which catalogue cards then
// qualify. The class comes first from the carrying record if that is "any", which means the hero's
// class; then from the create record, by its class or by attr "class" with val; then from the
// carrying record; and at last from the hero.
TEST(EffectRecords, CreateClassResolutionAndCandidates) {
  struct Case {
    const char* create;
    const char* carrying;
    const char* cls;
  };
  // The create value "hero" also resolves to the hero's class, here "green", even on a red card.
  // An attr other than "class" has no say in the class: "ctype" with val 1 leaves it to the
  // carrying record.
  const Case cases[] = {
      {R"({"count":1})", R"({"class":"red"})", "red"},
      {R"({"class":"none"})", R"({"class":"red"})", "none"},
      {R"({})", R"({})", "green"},
      {R"({"attr":"class","val":"blue"})", R"({"class":"red"})", "blue"},
      {R"({"attr":"ctype","val":1})", R"({"class":"any"})", "green"},
      {R"({"class":"hero"})", R"({"class":"red"})", "green"},
      {R"({"class":"all"})", R"({"class":"red"})", "all"},
      // A record of class "any" draws from the hero's class whatever its
      // create names.
      {R"({"class":"red"})", R"({"class":"any"})", "green"},
      {R"({"attr":"class","val":"blue"})", R"({"class":"any"})", "green"},
      {R"({"class":"all"})", R"({"class":"any"})", "green"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.create) + k.carrying);
    EXPECT_EQ(vm::createClass(*parse(k.create), *parse(k.carrying), "green"), k.cls);
  }
  vmtest::CatalogueDir d;
  // G0 and G1 differ only in tag and rarity, so a result that holds one without the other shows
  // the effect of rarity 0.
  d.file("data_cards", R"({"cards":[
      {"tag":"G0","class":"green","rarity":0,"ctype":1},{"tag":"G1","class":"green","rarity":1,"ctype":1},
      {"tag":"G2","class":"green","rarity":2,"ctype":2},{"tag":"R1","class":"red","rarity":1,"ctype":1}]})");
  vm::Catalogue c = d.load();
  auto tags = [](const std::vector<vm::ConstTableRef>& v) {
    std::vector<std::string> t;
    for (auto& r : v) t.push_back(r->str("tag"));
    return t;
  };
  TableRef potion = parse(R"({"class":"any"})");
  // Both green cards G0 and G1 have ctype 1, but the rarity 0 card is left out of a draw by type.
  EXPECT_EQ(tags(vm::createCandidates(c, *parse(R"({"attr":"ctype","val":1})"), *potion, "green")),
            (std::vector<std::string>{"G1"}));
  // Naming the tag reaches the rarity 0 card that the draw by type passes over.
  EXPECT_EQ(tags(vm::createCandidates(c, *parse(R"({"attr":"tag","val":"G0"})"), *potion, "green")),
            (std::vector<std::string>{"G0"}));
  // For a card of a real class "all" does open the other classes: R1 joins G1, in catalogue order,
  // and G0 stays out.
  TableRef redCard = parse(R"({"class":"red"})");
  EXPECT_EQ(tags(vm::createCandidates(c, *parse(R"({"class":"all","attr":"ctype","val":1})"), *redCard, "green")),
            (std::vector<std::string>{"G1", "R1"}));
  // A record of class "any" keeps to the hero's class, "all" or not.
  EXPECT_EQ(tags(vm::createCandidates(c, *parse(R"({"class":"all","attr":"ctype","val":1})"), *potion, "green")),
            (std::vector<std::string>{"G1"}));
  // No card has ctype 5. The answer is an empty list, with no fallback to other cards, so a caller
  // has to expect nothing to pick from.
  EXPECT_TRUE(vm::createCandidates(c, *parse(R"({"attr":"ctype","val":5})"), *potion, "green").empty());
  // An energyTemp of 0 is a set value and must not be taken for an absent one, which is why the
  // field is dereferenced and compared with 0.
  vm::CreateObj co = vm::readCreate(*parse(R"({"attr":"ctype","val":1,"energyTemp":0})"));
  EXPECT_EQ(co.count, 1);
  EXPECT_EQ(*co.energyTemp, 0);
  EXPECT_EQ(co.target, "");
}

TEST(EffectRecords, SmallFormsReadTheirDefaults) {
  vm::AddCards a = vm::readAddCards(*parse(R"({"deck":["Wound"],"hand":["Shiv","Shiv"]})"));
  EXPECT_EQ(a.deck, (std::vector<std::string>{"Wound"}));
  EXPECT_EQ(a.hand.size(), 2u);
  EXPECT_FALSE(a.upgrade);
  // The attr and val pair is matched against a condition's own record, so a record with voodoo
  // true is selected and one that has only debuff is not.
  vm::OnConditions oc = vm::readOnConditions(*parse(R"({"attr":"voodoo","val":true,"action":"purge","onCount":{"dmg":10}})"));
  EXPECT_FALSE(oc.onSelf);
  EXPECT_TRUE(oc.selects(*parse(R"({"voodoo":true})")));
  EXPECT_FALSE(oc.selects(*parse(R"({"debuff":true})")));
  // A random branch is an array with the percentage first and the record second. If the percentage
  // is missing, as in the second array, no record is read, even though one stands there.
  vm::RndBranch b = vm::readRnd(*vm::parseJson(R"([50,{"range":"self","armor":4}])"));
  EXPECT_EQ(b.percent, 50);
  EXPECT_EQ(b.record->num("armor"), 4);
  EXPECT_FALSE(vm::readRnd(*vm::parseJson(R"([{"armor":4}])")).record);
  // Only dmg and energy count as deltas; permanent is a flag of the change itself, so the size is
  // 2 and not 3.
  vm::AttrChange ch = vm::readAttrChange(*parse(R"({"dmg":3,"energy":-1,"permanent":true})"));
  EXPECT_EQ(ch.deltas.size(), 2u);
  EXPECT_TRUE(ch.permanent);
  EXPECT_FALSE(ch.onUse);
  EXPECT_EQ(vm::readSummon(*parse(R"({"list":["Rat"]})")).amount, 1);
  // The mode tells how a trigger field's record is carried out. These three fields cover three
  // different modes, and findTriggerField is dereferenced directly because the names are known
  // fields.
  EXPECT_EQ(vm::findTriggerField("once")->mode, vm::EffectMode::PlayedOnce);
  EXPECT_EQ(vm::findTriggerField("ifEnemy")->mode, vm::EffectMode::Applied);
  EXPECT_EQ(vm::findTriggerField("onDiscard")->mode, vm::EffectMode::Played);
}

TEST(EffectRecords, TheSixSharedDiscardRecords) {
  vm::Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  struct Want {
    const char* name;
    const char* action;
    const char* target;
    vm::Amount::Kind kind;
    int n;
  };
  // The size check below ties this list to sharedUseObjNames, so a shared record added there needs
  // a row here.
  const Want wants[] = {
      {"onUseDiscardRnd", "discard", "hand", vm::Amount::Kind::Random, 1},
      {"onUseDiscardOne", "discard", "hand", vm::Amount::Kind::Count, 1},
      {"onUseDiscardTwo", "discard", "hand", vm::Amount::Kind::Count, 2},
      {"onUseDiscardThree", "discard", "hand", vm::Amount::Kind::Count, 3},
      {"onUseDiscardAllCards", "discard", "all", vm::Amount::Kind::All, 1},
      {"onUseRedeck", "redeck", "draw", vm::Amount::Kind::Count, 1},
  };
  ASSERT_EQ(vm::sharedUseObjNames().size(), std::size(wants));
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    TableRef u = c.useObjs->tbl(w.name);
    ASSERT_TRUE(u);
    vm::UseObj o = vm::readUseObj(*u);
    EXPECT_EQ(o.action, w.action);
    EXPECT_EQ(o.target, w.target);
    EXPECT_EQ(o.amount.kind, w.kind);
    // The number matters only for a Count, so the 1 in the Random and All rows is not compared.
    if (w.kind == vm::Amount::Kind::Count) EXPECT_EQ(o.amount.n, w.n);
    // The filter is checked on the raw record and not through the reader, because the reader would
    // supply a filter that passes everything even if the record had none.
    EXPECT_EQ(vm::dumpJson(u->get("filter")), R"(["ctype","all",false])");
  }
}

// These texts are what a trigger is matched by, so the spelling is checked exactly, down to where
// the number goes: played_ctype1_x2 but card_type_2_played.
TEST(TriggerNames, BuildersAndPlayCounters) {
  EXPECT_EQ(vm::trig::played(3), "played_3");
  EXPECT_EQ(vm::trig::played_ctype_x(1, 2), "played_ctype1_x2");
  EXPECT_EQ(vm::trig::enemy_played(1), "enemy_played_1");
  EXPECT_EQ(vm::trig::mod_10("rage"), "rage_mod_10");
  EXPECT_EQ(vm::trig::addedCtype(4), "addedCtype4");
  EXPECT_EQ(vm::trig::summoned("frost"), "summoned_frost");
  EXPECT_EQ(vm::trig::card_type_played(2), "card_type_2_played");
  // A play raises the event of its type and then the general one. The count events further down
  // follow the divisors of the count: a sixth play gives 1, 2, 3 and 6 but not 4 or 5, and a
  // second attack gives x1 and x2.
  EXPECT_EQ(vm::trig::playedEvents(1), (std::vector<std::string>{"played_1", "played_any"}));
  // The sixth typed play of the turn, the second attack of the turn.
  EXPECT_EQ(vm::trig::playedCountEvents(6, 1, 2),
            (std::vector<std::string>{"played_cards_1", "played_cards_2", "played_cards_3", "played_cards_6",
                                      "played_ctype1_x1", "played_ctype1_x2"}));
  EXPECT_TRUE(vm::trig::isRunEvent("rest"));
  EXPECT_FALSE(vm::trig::isRunEvent(vm::trig::turn));
}

// An empty record gives the reader's defaults; the general entries of a loaded catalogue then show
// records that depart from them.
TEST(ConditionRecords, ReaderDefaultsAndTheGeneralEntries) {
  vm::ConObj empty = vm::readConObj(*parse("{}"));
  EXPECT_FALSE(empty.hasExpire);  // a power
  EXPECT_TRUE(empty.msg);
  EXPECT_TRUE(empty.number);
  EXPECT_FALSE(empty.hidden);
  EXPECT_TRUE(empty.stance.isNil());

  vm::Catalogue c = vm::loadCatalogue({.dir = "", .report = false});
  ASSERT_EQ(vm::generalConditionTags().size(), 16u);
  vm::ConObj weak = vm::readConObj(*c.findCondition("weak"));
  EXPECT_TRUE(weak.hasExpire && weak.expire == 1 && weak.debuff && weak.expireAtEnd && weak.intend && weak.hinted);
  vm::ConObj spike = vm::readConObj(*c.findCondition("spike"));
  EXPECT_EQ(spike.event, vm::trig::dmg);
  // The comparison is on the dumped text, so the order of the keys counts as well as their values.
  EXPECT_EQ(vm::dumpJson(Value::readOnly(spike.play)), R"({"range":"enemy","dmg":1,"strX":0,"gfx_target":"spikes3"})");
  vm::ConObj boss = vm::readConObj(*c.findCondition("boss"));
  EXPECT_FALSE(boss.number);
  EXPECT_TRUE(boss.hidden);
  vm::ConObj harmed = vm::readConObj(*c.findCondition("harmed"));
  EXPECT_EQ(harmed.expire, 9999);
  EXPECT_FALSE(harmed.hidden);
  // The expected event is built from the card type constant, so the entry and the builder have to
  // agree on the spelling.
  EXPECT_EQ(vm::readConObj(*c.findCondition("drawonpower")).event, vm::trig::played(vm::CTYPE_POWER));
  EXPECT_EQ(vm::conditionIcon("weak"), "image/mini/_weak.png");
  EXPECT_EQ(vm::conditionHintId("weak"), "weak_hint");
}

// A key of the record gives stacks only if it names a condition and its value is a number. The
// companion key weakRnd adds a random part to weak instead of giving a change of its own, and
// "target":"source" in the condition's record sets toSource.
TEST(ConditionRecords, StacksOfARecordFollowTheConditionKeyRule) {
  vmtest::CatalogueDir d;
  d.file("data_conditions", R"({"conditions":{"weak":{"debuff":true},"dollofpain":{"target":"source","voodoo":true},
                                              "poison":{}}})");
  vm::Catalogue c = d.load();
  TableRef card = parse(R"({"dmg":6,"poison":"null","weak":1,"weakRnd":2,"dollofpain":4,"glitter":3,"strRnd":1})");
  vm::Rng gen(5);
  std::set<double> weak;
  // With weak 1 and weakRnd 2 the amount is 1 plus a draw of 0 to 2. The 200 rounds on one
  // generator give each of the three sums a chance to turn up, and the set compared at the end
  // proves both that they do and that nothing else does.
  for (int i = 0; i < 200; ++i) {
    auto s = vm::conditionStacksOf(c, *card, gen);
    ASSERT_EQ(s.size(), 2u);  // poison "null" gives nothing; glitter is no condition
    EXPECT_EQ(s[0].tag, "weak");
    EXPECT_FALSE(s[0].toSource);
    weak.insert(s[0].amount);
    EXPECT_EQ(s[1].tag, "dollofpain");
    EXPECT_EQ(s[1].amount, 4);
    EXPECT_TRUE(s[1].toSource);
  }
  EXPECT_EQ(weak, (std::set<double>{1, 2, 3}));
}

// The entry's own cost of 2 is overwritten with 0, and since the entry has no tag, the card is
// named after its effect key armor.
TEST(EffectRecords, ChoiceCardsAreSkillsOfCostZero) {
  TableRef entry = parse(R"({"range":"self","armor":5,"energy":2})");
  TableRef card = vm::makeChoiceCard(*entry);
  EXPECT_EQ(vm::dumpJson(Value(card)),
            R"({"range":"self","armor":5,"energy":0,"class":"none","rarity":0,"ctype":2,"tag":"armor"})");
  // The entry keeps its cost, so the card is built on a copy.
  EXPECT_EQ(entry->num("energy"), 2);
  EXPECT_EQ(vm::makeChoiceCard(*parse(R"({"tag":"Calm","draw":1})"))->str("tag"), "Calm");
  // The tag is always one of its effect keys: play keys and looks are passed
  // over, a condition tag counts, and a record without effect keys stays
  // unnamed.
  TableRef conditions = parse(R"({"weak":{"debuff":true}})");
  // In the second row range, gfx_target and once are skipped and weak comes before armor, so the
  // tag is "weak"; it counts only because the conditions table is passed in. In the last row
  // neither times nor money is an effect key, which leaves the tag empty.
  struct Case {
    const char* entry;
    const char* tag;
  } cases[] = {
      {R"({"times":2,"gfx_source":"slash","dmg":4})", "dmg"},
      {R"({"range":"enemy","gfx_target":"ice","once":{"draw":1},"weak":2,"armor":1})", "weak"},
      {R"({"exhaust":true,"scry":2,"energyAdd":1})", "energyAdd"},
      {R"({"times":3,"money":5})", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    EXPECT_EQ(vm::makeChoiceCard(*parse(k.entry), conditions.get())->str("tag"), k.tag);
  }
}

// Defaults are stated twice, in the key tables and in the readers. Reading an empty record brings
// out the reader's side, and each row sets it beside the table's, so a default changed in one
// place only fails here.
TEST(EffectRecords, KeyTableDefaultsAreTheReadersDefaults) {
  TableRef empty = vm::Table::make();
  // A key missing from its table is reported by name and yields a nil value, so the remaining rows
  // are still compared.
  auto def = [](const std::vector<vm::KeySpec>& table, const char* key) {
    const vm::KeySpec* k = vm::findKey(table, key);
    EXPECT_TRUE(k) << key;
    return k ? k->def : Value();
  };
  vm::UseObj u = vm::readUseObj(*empty);
  vm::CreateObj c = vm::readCreate(*empty);
  struct Case {
    Value tableDefault;
    Value readerDefault;
  };
  const Case cases[] = {
      {vm::findCardKey("times")->def, Value(vm::cardTimes(*empty))},
      {vm::findCardKey("strX")->def, Value(vm::cardStrX(*empty))},
      {vm::findCardKey("dexX")->def, Value(vm::cardDexX(*empty))},
      {vm::findCardKey("lvl")->def, Value(vm::cardLevel(*empty))},
      {def(vm::useObjKeys(), "amount"), Value(u.amount.n)},
      {def(vm::useObjKeys(), "force"), Value(u.force)},
      {def(vm::useObjKeys(), "copies"), Value(u.copies)},
      {def(vm::useObjKeys(), "min"), Value(u.min)},
      {def(vm::createKeys(), "count"), Value(c.count)},
      {def(vm::createKeys(), "changeX"), Value(c.changeX)},
      {def(vm::summonKeys(), "amount"), Value(vm::readSummon(*empty).amount)},
      {def(vm::handObjKeys(), "value"), Value(vm::readHandObj(*empty).value)},
  };
  for (const Case& k : cases) EXPECT_EQ(k.tableDefault, k.readerDefault) << k.tableDefault.toDisplay();
}
