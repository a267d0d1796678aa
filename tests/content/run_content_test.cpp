// The run content of the catalogue: enemies and squads, relics, events and
// run options, loaded from the game's own module files, and the choices the
// battle, the shop and the run's special events make over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <functional>

#include "catalogue_fixture.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_enemies.h"
#include "content/data_events.h"
#include "content/data_relics.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

using namespace vm;

namespace {
// The tests of this file share one loaded catalogue and get it as const. Cases that need other
// data build a catalogue or a record of their own.
const Catalogue& game() { return vmtest::shippedCatalogue(); }
// Finds a list by its member name, which lets a test loop over names such as "parties", "elites"
// and "bosses" instead of repeating its body for each.
TableRef list(const char* name) { return game().members().at(name); }

// Text that does not parse is recorded as a failure and gives an empty table, so the calling test
// can go on without reading a missing value.
TableRef parse(const char* json) {
  auto v = parseJson(json);
  EXPECT_TRUE(v) << json;
  return v ? v->asTable() : Table::make();
}

// Entries that are not tables are passed over before the predicate runs, so the predicate may use
// its argument without a check of its own.
template <class F>
int countIf(const TableRef& l, F f) {
  int n = 0;
  for (const Value& v : l->items())
    if (const Table* t = v.tablePtr(); t && f(*t)) ++n;
  return n;
}
}  // namespace

// Problems from other data files are left out here. Each matching issue is added as a separate
// failure with its own text, so one run shows the whole list of them.
TEST(RunContent, LoadsWithoutDataErrors) {
  for (const auto& i : game().issues)
    if (i.file == "data_enemies.json" || i.file == "data_relics.json" || i.file == "data_events.json")
      ADD_FAILURE() << i.text();
}

// One row per cell of the catalogue's count tables.
TEST(RunContent, CountsMatchTheCatalogueTables) {
  auto enemiesL = list("enemies"), partiesL = list("parties"), elitesL = list("elites"), bossesL = list("bosses");
  auto relicsL = list("relics"), eventsL = list("events");
  std::size_t moves = 0;
  // Just the "cards" lists are summed. Moves that stand in "ini", "shiftCards" or "escape" are not
  // part of the 201.
  for (const Value& e : enemiesL->items()) moves += e.get("cards").asTable()->size();
  auto lvl = [](const TableRef& l, int n) { return countIf(l, [n](const Table& p) { return p.integer("lvl") == n; }); };
  auto size = [](const TableRef& l, std::size_t n) {
    return countIf(l, [n](const Table& p) { return p.tbl("units")->size() == n; });
  };
  // Counts distinct tags and not squads: the 43 normal squads share 30 names, because a name may
  // stand at several levels or with several line-ups.
  auto names = [](const TableRef& l) {
    std::set<std::string> s;
    for (const Value& v : l->items()) s.insert(v.get("tag").asString());
    return static_cast<int>(s.size());
  };
  auto order = [&](int want) {  // 0 random, 1 in order, 2 unsaid
    // A missing "order" is a case of its own and not the same as false. The three answers 22, 11
    // and 29 add up to the 62 enemies, so a value that is neither missing nor a boolean would
    // leave the sum short.
    return countIf(enemiesL, [want](const Table& e) {
      const Value* o = e.find("order");
      return want == 2 ? !o : (o && o->isBool() && o->asBool() == (want == 1));
    });
  };
  // Tests for the presence of the key, so a field set to zero or false would count too.
  auto has = [&](const char* k) { return countIf(enemiesL, [k](const Table& e) { return e.has(k); }); };
  auto tier = [&](int t) { return countIf(relicsL, [t](const Table& r) { return r.integer("rarity") == t; }); };
  auto options = [&](std::size_t n) { return countIf(eventsL, [n](const Table& e) { return e.tbl("actions")->size() == n; }); };
  // Both numbers have one signed type, since the rows mix container sizes with int counts. Several
  // groups of rows can be checked against their total: the levels of the normal squads give 13 + 7
  // + 8 + 5 + 5 + 5 = 43, their sizes 15 + 12 + 10 + 5 + 1 = 43, and the relic tiers 127. A change
  // to the data therefore usually moves more than one row.
  struct Row {
    const char* what;
    long long got, want;
  } rows[] = {
      {"enemies", (long long)enemiesL->size(), 62}, {"regular moves", (long long)moves, 201},
      {"bosses (boss stack)", has("boss"), 12}, {"with hpadd", has("hpadd"), 34},
      {"random order", order(0), 22}, {"in order", order(1), 11}, {"order unsaid", order(2), 29},
      {"with ini", has("ini"), 10}, {"with onHalf", has("onHalf"), 3}, {"with specialAction", has("specialAction"), 2},
      {"with shiftCards", has("shiftCards"), 2}, {"with onShift", has("onShift"), 1},
      {"with shuffleCards", has("shuffleCards"), 2}, {"with escape", has("escape"), 2},
      {"in a replacement group", has("party"), 3}, {"with stealmoney", has("stealmoney"), 2},
      {"with artifact", has("artifact"), 7},
      {"normal squads", (long long)partiesL->size(), 43}, {"elite squads", (long long)elitesL->size(), 14},
      {"boss squads", (long long)bossesL->size(), 18},
      {"normal lvl 1", lvl(partiesL, 1), 13}, {"normal lvl 2", lvl(partiesL, 2), 7}, {"normal lvl 3", lvl(partiesL, 3), 8},
      {"normal lvl 4", lvl(partiesL, 4), 5}, {"normal lvl 5", lvl(partiesL, 5), 5}, {"normal lvl 6", lvl(partiesL, 6), 5},
      {"normal of 1", size(partiesL, 1), 15}, {"normal of 2", size(partiesL, 2), 12}, {"normal of 3", size(partiesL, 3), 10},
      {"normal of 4", size(partiesL, 4), 5}, {"normal of 5", size(partiesL, 5), 1}, {"normal names", names(partiesL), 30},
      {"elite lvl 1", lvl(elitesL, 1), 3}, {"elite lvl 2", lvl(elitesL, 2), 3}, {"elite lvl 3", lvl(elitesL, 3), 3},
      {"elite lvl 4", lvl(elitesL, 4), 1}, {"elite lvl 5", lvl(elitesL, 5), 4}, {"elite names", names(elitesL), 10},
      {"boss lvl 1", lvl(bossesL, 1), 3}, {"boss lvl 2", lvl(bossesL, 2), 3}, {"boss lvl 3", lvl(bossesL, 3), 3},
      {"boss lvl 4", lvl(bossesL, 4), 1}, {"boss lvl 5", lvl(bossesL, 5), 5}, {"boss lvl 6", lvl(bossesL, 6), 3},
      {"relics", (long long)relicsL->size(), 127}, {"tier 0", tier(0), 8}, {"tier 1", tier(1), 24}, {"tier 2", tier(2), 33},
      {"tier 3", tier(3), 20}, {"tier 4", tier(4), 18}, {"tier 5", tier(5), 16}, {"tier 6", tier(6), 8},
      {"events", (long long)eventsL->size(), 32}, {"events of 1 option", options(1), 1},
      {"events of 2 options", options(2), 21}, {"events of 3 options", options(3), 8}, {"events of 4 options", options(4), 2},
      {"handicaps", (long long)list("handicaps")->size(), 8}, {"custom modifiers", (long long)list("customs")->size(), 14},
      {"run-start options", (long long)list("startups")->size(), 24},
  };
  // A wrong row does not stop the loop, so one run names each cell that has changed.
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;

  // Boss squads of levels 1 to 4 carry achievements 1 to 10 in list order;
  // the single level-4 squad is the final one.
  int next = 1;
  // The counter moves on only at squads up to level 4. There are 3 + 3 + 3 + 1 of them, which
  // gives 1 to 10, and the higher levels must carry no achievement at all.
  for (const Value& b : bossesL->items()) {
    if (b.get("lvl").asInt() <= 4) EXPECT_EQ(b.get("achievement").asInt(), next++) << b.get("tag").asString();
    else EXPECT_TRUE(b.get("achievement").isNil());
    EXPECT_EQ(b.get("final").truthy(), b.get("lvl").asInt() == 4);
  }
}

// The generator of lookups whose draw does not matter to the test.
Rng& lookups() {
  // The generator lives as long as the program and is shared by the tests, so its state depends on
  // which of them ran before. A check whose result hangs on the draw needs a generator of its own.
  static Rng r(3);
  return r;
}

namespace {
// Takes its own copy, so sorting leaves the caller's values in their order. An even count gives
// the mean of the two middle values: 10, 20, 40 and 50 give (20 + 40) / 2 = 30. The list must not
// be empty; the caller asserts that first.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
}  // namespace

// The rows of the enemy tables that tell hit points apart: bosses, the
// enemies elite squads use, and the others.
TEST(RunContent, HitPointDistributionsHold) {
  // The set holds tags, so an enemy that stands in several elite squads still enters its group
  // once.
  std::set<std::string> inElites;
  for (const Value& p : list("elites")->items())
    for (const Value& u : p.get("units").asTable()->items()) inElites.insert(u.asString());
  struct Group {
    const char* name;
    std::vector<double> hp;
    double lo, hi, median;  // a median below 0: not fixed
  } groups[] = {{"bosses", {}, 140, 750, 300}, {"enemies of elite squads", {}, 35, 500, -1}, {"the others", {}, 8, 300, 40},
                {"every enemy", {}, 8, 750, -1}};
  for (const Value& v : list("enemies")->items()) {
    const Table& e = *v.tablePtr();
    double hp = e.num("hp");
    // The boss check comes first, so a boss that an elite squad also used would count as a boss.
    // The first three groups do not overlap.
    Group& g = e.has("boss") ? groups[0] : inElites.count(e.str("tag")) ? groups[1] : groups[2];
    g.hp.push_back(hp);
    // The last group takes each enemy a second time, so its bounds must be the outermost of the
    // other three: 8 from the others and 750 from the bosses.
    groups[3].hp.push_back(hp);
  }
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    // On an empty group the smallest and largest element would be the end of the list, which must
    // not be read, so the test stops here instead.
    ASSERT_FALSE(g.hp.empty());
    EXPECT_EQ(*std::min_element(g.hp.begin(), g.hp.end()), g.lo);
    EXPECT_EQ(*std::max_element(g.hp.begin(), g.hp.end()), g.hi);
    if (g.median >= 0) {
      EXPECT_EQ(median(g.hp), g.median);
    }
  }
  EXPECT_EQ(groups[0].hp.size(), 12u);
  // 34 enemies roll extra hit points, 27 of them 4 to 6 and none above 14.
  int spread = 0, mid = 0;
  double top = 0;
  for (const Value& v : list("enemies")->items())
    if (const Value* a = v.tablePtr()->find("hpadd")) {
      ++spread;
      // The comparison adds 1 when it holds and 0 when it does not. Both ends count, so 4 and 6
      // are inside the middle band.
      mid += a->asNumber() >= 4 && a->asNumber() <= 6;
      top = std::max(top, a->asNumber());
    }
  EXPECT_EQ(spread, 34);
  EXPECT_EQ(mid, 27);
  EXPECT_EQ(top, 14);
}

// Move lists, openings and the stacks enemies start with.
TEST(RunContent, MoveListsOpeningsAndStartingStacks) {
  // The start value must lie above any real length for the minimum to work; the longest list has
  // 15 moves.
  std::size_t shortest = 99, longest = 0;
  int openers = 0, emptyOpeners = 0;
  std::map<std::string, int> stacks;
  for (const Value& v : list("enemies")->items()) {
    const Table& e = *v.tablePtr();
    std::size_t n = e.tbl("cards")->size();
    shortest = std::min(shortest, n);
    longest = std::max(longest, n);
    // An "ini" that is present but empty still counts as an opener, and is counted a second time
    // as an empty one. An enemy without the key counts as neither.
    if (ConstTableRef ini = e.tbl("ini")) {
      ++openers;
      emptyOpeners += ini->size() == 0;
    }
    // A starting stack is recognised by two things together: the field is a number and its name is
    // a known condition. Plain figures such as "hp" drop out that way, and a new condition name
    // can turn an existing field into a stack.
    for (const auto& [k, x] : e.fields())
      if (x.isNumber() && game().conditions->has(k)) ++stacks[k.str()];
  }
  EXPECT_EQ(shortest, 1u);
  EXPECT_EQ(longest, 15u);
  // 37 moves carry a name of their own; the loader names the rest.
  int named = 0;
  // The enemy's tag is passed along because the names the loader makes begin with it, as in
  // "Goblin Sneak card2"; without it they could not be told from given ones. The four lists are
  // visited separately, so a record shared by two of them would be looked at twice.
  for (const Value& v : list("enemies")->items())
    for (const char* l : {"ini", "cards", "shiftCards", "escape"})
      if (ConstTableRef moves = v.tablePtr()->tbl(l))
        for (const Value& m : moves->items()) named += namedMove(*m.tablePtr(), v.get("tag").asString());
  EXPECT_EQ(named, 37);
  EXPECT_EQ(openers, 10);
  EXPECT_EQ(emptyOpeners, 1);
  const std::map<std::string, int> want = {
      {"boss", 12},       {"artifact", 7},     {"stealmoney", 2},  {"demon", 2},        {"regenx", 2},
      {"minion", 1},      {"aggressive", 1},   {"shieldup", 1},    {"sporecloud", 1},   {"flightmax", 1},
      {"malleableTurn", 1}, {"malleableRtn", 1}, {"stabing", 1},   {"shield", 1},       {"spike", 1},
      {"barricade", 1},   {"lifelink", 1},     {"sleep", 1},       {"slow", 1},         {"shift", 1},
      {"shiftAdd", 1},    {"timeeater", 1},    {"timewarp", 1},    {"curiosity", 1},    {"unawakened", 1},
      {"maximumpain", 1}, {"beatofdeath", 1}};
  // Compares the whole map, so a stack that appears on one more enemy, or a condition nobody
  // listed, fails here as well.
  EXPECT_EQ(stacks, want);
}

// The final boss opens by weakening the hero and shuffling five status
// cards into the draw pile, then strikes in a fixed round of fifteen moves.
TEST(RunContent, TheFinalBossOpeningAndRound) {
  ConstTableRef boss;
  // The boss is reached through its squad: the squad marked final names its units, and the first
  // of them is looked up by tag.
  for (const Value& b : list("bosses")->items())
    if (b.get("final").truthy()) boss = getEnemyObjByTag(game(), b.get("units").asTable()->at(1).asString(), lookups());
  ASSERT_TRUE(boss);
  EXPECT_EQ(boss->num("hp"), 750);
  EXPECT_EQ(boss->num("maximumpain"), 300);
  EXPECT_EQ(boss->num("beatofdeath"), 1);
  ASSERT_EQ(boss->tbl("ini")->size(), 1u);
  const Table& open = *boss->tbl("ini")->at(1).tablePtr();
  for (const char* k : {"weak", "frail", "vulnerable"}) EXPECT_EQ(open.num(k), 2) << k;
  // The pile is chosen by the key inside "addCards". The checks below want "deck" to be there and
  // "draw" and "hand" to be absent.
  ConstTableRef cards = open.tbl("addCards");
  ASSERT_TRUE(cards);
  EXPECT_FALSE(cards->has("draw"));  // not the discard pile
  EXPECT_FALSE(cards->has("hand"));
  ConstTableRef deck = cards->tbl("deck");
  ASSERT_TRUE(deck);
  std::set<std::string> kinds;
  for (const Value& t : deck->items()) {
    ConstTableRef card = game().findCard(t.asString());
    ASSERT_TRUE(card) << t.asString();
    EXPECT_EQ(card->integer("ctype"), vm::CTYPE_STATUS) << t.asString();
    kinds.insert(t.asString());
  }
  EXPECT_EQ(deck->size(), 5u);
  // Five entries and five distinct tags together mean that no status card is added twice.
  EXPECT_EQ(kinds.size(), 5u);
  ConstTableRef round = boss->tbl("cards");
  ASSERT_EQ(round->size(), 15u);
  // The strength gained at the end of each of the five repetitions, in order. The rest of a
  // repetition stays the same.
  const double gains[] = {2, 2, 2, 10, 50};
  // The fifteen moves are five groups of three, and lists count from 1. Repetition 0 reads moves
  // 1, 2 and 3, and repetition 4 reads 13, 14 and 15.
  for (int rep = 0; rep < 5; ++rep) {
    const Table& hits = *round->at(rep * 3 + 1).tablePtr();
    const Table& blow = *round->at(rep * 3 + 2).tablePtr();
    const Table& rise = *round->at(rep * 3 + 3).tablePtr();
    EXPECT_EQ(hits.num("times"), 12);
    EXPECT_EQ(blow.num("dmg"), 40);
    EXPECT_EQ(rise.num("str"), gains[rep]);
    EXPECT_EQ(rise.str("cleanse"), "str");
  }
}

// The static figures of the elite curve: each level's elites are on
// average stronger than the level before's, and each elite squad is
// stronger than its level's average normal squad.
TEST(RunContent, TheEliteCurveRises) {
  // The maps are ordered by level, and the comparison with the level before relies on that.
  std::map<std::int64_t, std::vector<SquadFigures>> elite, normal;
  for (const Value& p : list("elites")->items()) elite[p.get("lvl").asInt()].push_back(squadFigures(game(), *p.tablePtr()));
  for (const Value& p : list("parties")->items()) normal[p.get("lvl").asInt()].push_back(squadFigures(game(), *p.tablePtr()));
  // The figure to average is given as a pointer to a member, so the same code serves hit points
  // and the biggest hit. The list must hold at least one squad, which is so here because a level
  // enters the map together with its first squad.
  auto avg = [](const std::vector<SquadFigures>& v, double SquadFigures::*f) {
    double s = 0;
    for (const auto& x : v) s += x.*f;
    return s / static_cast<double>(v.size());
  };
  ASSERT_EQ(elite.size(), 5u);
  // Points at the squads of the previous level inside the map. It stays valid because the map is
  // not changed during the loop, and it is null at the first level, which has nothing to be
  // compared with.
  const std::vector<SquadFigures>* before = nullptr;
  for (const auto& [lvl, squads] : elite) {
    SCOPED_TRACE(lvl);
    for (double SquadFigures::*f : {&SquadFigures::hp, &SquadFigures::biggestHit}) {
      if (before) {
        EXPECT_GT(avg(squads, f), avg(*before, f));
      }
      // This check is stricter than the one above: each elite squad has to beat the normal average
      // by itself, so a strong squad cannot make up for a weak one at the same level.
      for (const SquadFigures& s : squads) EXPECT_GT(s.*f, avg(normal.at(lvl), f));
    }
    before = &squads;
  }
}

// The boss that splits into spiders is drawn as a spider.
TEST(RunContent, SplittersAreDrawnLikeWhatTheySplitInto) {
  for (const Value& v : list("enemies")->items()) {
    const Table& e = *v.tablePtr();
    ConstTableRef half = e.tbl("onHalf");
    // Other enemies with an "onHalf" are skipped. For the bosses that remain, the code below
    // relies on "onHalf" holding a "summon" with a "list".
    if (!half || !e.has("boss")) continue;
    bool spiders = false;
    for (const Value& t : half->tbl("summon")->tbl("list")->items()) {
      std::string scin = getEnemyObjByTag(game(), t.asString(), lookups())->str("scin");
      // One summoned unit drawn as a spider is enough, and the result is kept over the rest of the
      // list.
      spiders = spiders || scin.find("spider") != std::string::npos;
    }
    if (spiders) {
      EXPECT_NE(e.str("scin").find("spider"), std::string::npos) << e.str("tag");
    }
  }
}

TEST(RunContent, ReferencesResolve) {
  std::set<std::string> inSquads;
  for (const char* l : {"parties", "elites", "bosses"})
    for (const Value& p : list(l)->items())
      for (const Value& u : p.get("units").asTable()->items()) {
        EXPECT_TRUE(getEnemyObjByTag(game(), u.asString(), lookups())) << u.asString();
        // A set, because the same enemy stands in many squads and the count below compares
        // distinct tags with the size of the enemy list.
        inSquads.insert(u.asString());
      }
  // Six enemies stand in no squad: summon-only minions, group alternates,
  // a spare thief and a spare twin.
  EXPECT_EQ(list("enemies")->size() - inSquads.size(), 6u);
  for (const Value& e : list("events")->items()) {
    // A "fight" may sit deep inside an option, for example under "price" or "rnd", so the walk
    // goes through the named fields and the list entries of each table. Plain values end it. The
    // lambda is held in a std::function so that it can call itself.
    std::function<void(const Value&)> walk = [&](const Value& v) {
      const Table* t = v.tablePtr();
      if (!t) return;
      if (t->has("fight")) {
        EXPECT_TRUE(getEnemySquadByTag(game(), t->str("fight"))) << t->str("fight");
      }
      for (const auto& [k, x] : t->fields()) walk(x);
      for (const Value& x : t->items()) walk(x);
    };
    walk(e);
  }
  // Every enemy shows a unit art set of the art table.
  auto units = loadFile("data/units.xml", Dir::Resource);
  ASSERT_TRUE(units);
  // The search text includes both quotes, so an id that is merely the beginning of a longer one
  // does not count as found.
  for (const Value& e : list("enemies")->items())
    EXPECT_NE(units->find("id='" + e.get("scin").asString() + "'"), std::string::npos) << e.get("scin").asString();
}

TEST(RunContent, MoveNamesAndLookups) {
  ConstTableRef rat = getEnemyObjByTag(game(), "Sewer Rat", lookups());
  ASSERT_TRUE(rat);
  EXPECT_EQ(rat->tbl("cards")->at(1).get("tag").asString(), "Gnaw");  // given names stay
  // This move came without a name. The loader builds one from the enemy's tag, the list and the
  // place in it, so the second entry of "cards" becomes "card2".
  ConstTableRef sneak = getEnemyObjByTag(game(), "Goblin Sneak", lookups());
  EXPECT_EQ(sneak->tbl("cards")->at(2).get("tag").asString(), "Goblin Sneak card2");
  ConstTableRef warchanter = getEnemyObjByTag(game(), "Goblin Warchanter", lookups());
  // The summoning move that opens the list and heads the cards is one record,
  // named once by its opening place.
  EXPECT_EQ(warchanter->tbl("ini")->at(1).asTable(), warchanter->tbl("cards")->at(1).asTable());
  EXPECT_EQ(warchanter->tbl("cards")->at(1).get("tag").asString(), "Goblin Warchanter start1");

  std::string before = dumpJson(Value(list("enemies")));
  // Twenty lookups that succeed and one that fails run between the two dumps. Comparing the full
  // text of the list would show a change to any enemy, not just to the one looked up.
  for (int i = 0; i < 20; ++i) getEnemyObjByTag(game(), "Sewer Rat", lookups());
  EXPECT_FALSE(getEnemyObjByTag(game(), "No Such Enemy", lookups()));
  EXPECT_EQ(dumpJson(Value(list("enemies"))), before);  // lookups change nothing

  // A squad name in several lists: the normal squads come first, then the
  // earliest of them.
  EXPECT_EQ(getEnemySquadByTag(game(), "Bandits")->integer("lvl"), 3);
  EXPECT_EQ(getEnemySquadByTag(game(), "Troll")->tbl("units")->at(1).asString(), "Troll Brute");
  EXPECT_FALSE(getEnemySquadByTag(game(), "nobody"));
}

// Only a move the enemy record itself shares between its opening moves and
// its cards is one record; moves that merely look alike keep their own
// records and names.
TEST(RunContent, OnlyASharedMoveIsNamedOnceByItsOpening) {
  // Twin has two moves with equal content written out separately. Caller refers to its openings by
  // text: "ini:2" points at the second opening, while "ini:7" and "start" point at none. Of
  // Caller's four entries the shared opening and the plain damage move are left.
  vmtest::CatalogueDir d;
  d.file("data_enemies", R"({"enemies":[
      {"tag":"Twin","hp":20,"ini":[{"range":"self","armor":5}],"cards":[{"range":"self","armor":5},{"dmg":4}]},
      {"tag":"Caller","hp":30,"ini":[{"range":"self","str":1},{"range":"self","armor":3}],
       "cards":["ini:2",{"dmg":6},"ini:7","start"]}]})");
  Catalogue c = d.load();
  ConstTableRef twin = getEnemyObjByTag(c, "Twin", lookups());
  // Handles are compared here, not contents: the two moves hold the same fields and must still be
  // two records.
  EXPECT_NE(twin->tbl("ini")->at(1).asTable(), twin->tbl("cards")->at(1).asTable());
  EXPECT_EQ(twin->tbl("ini")->at(1).get("tag").asString(), "Twin start1");
  EXPECT_EQ(twin->tbl("cards")->at(1).get("tag").asString(), "Twin card1");
  ConstTableRef caller = getEnemyObjByTag(c, "Caller", lookups());
  ConstTableRef cards = caller->tbl("cards");
  ASSERT_EQ(cards->size(), 2u);  // the two references to no opening move leave
  EXPECT_EQ(cards->at(1).asTable(), caller->tbl("ini")->at(2).asTable());
  EXPECT_EQ(cards->at(1).get("tag").asString(), "Caller start2");
  EXPECT_EQ(cards->at(2).get("tag").asString(), "Caller card2");
  int refs = 0;
  for (const auto& i : c.issues)
    if (i.tag == "Caller" && i.key == "cards" && i.kind == CheckIssue::Kind::MissingTag) ++refs;
  EXPECT_EQ(refs, 2);
}

TEST(RunContent, HitPointsAndReplacementGroups) {
  Rng r(7);
  std::set<std::int64_t> seen;
  TableRef plain = Table::record({{"hp", 40}});
  TableRef spread = Table::record({{"hp", 40}, {"hpadd", 4}});
  // The plain record is rolled in the same loop to show that without "hpadd" the value never
  // moves. For the other, the set must match exactly: a spread of 4 on 40 has to produce both
  // ends, 40 and 44, and nothing outside them.
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(rollEnemyHp(*plain, r), 40);
    seen.insert(rollEnemyHp(*spread, r));
  }
  EXPECT_EQ(seen, (std::set<std::int64_t>{40, 41, 42, 43, 44}));

  ConstTableRef squad = getEnemySquadByTag(game(), "Goblin Pack");  // the lone cutter squad is later
  std::set<std::string> drawn;
  // The first unit belongs to a replacement group and the second does not. One squad can therefore
  // show both rules: the first place varies over the three members of the group, the second stays
  // as written.
  TableRef cutter = parse(R"({"tag":"x","units":["Goblin Cutter","Sewer Rat"]})");
  for (int i = 0; i < 300; ++i) {
    TableRef u = squadUnitsForBattle(game(), *cutter, r);
    drawn.insert(u->at(1).asString());
    EXPECT_EQ(u->at(2).asString(), "Sewer Rat");
  }
  EXPECT_EQ(drawn, (std::set<std::string>{"Goblin Cutter", "Goblin Hacker", "Goblin Guard"}));
  EXPECT_TRUE(squad);
}

TEST(RunContent, OnHalfAndSpecialActionThresholds) {
  ConstTableRef splitter = getEnemyObjByTag(game(), "Broodback Spider", lookups());
  struct Case {
    double hp;
    bool played, due;
  } cases[] = {{20, false, true}, {21, false, false}, {0, false, false}, {5, true, false}, {1, false, true}};
  // With a maximum of 40 the threshold is 20, and exactly half already counts: 20 is due and 21 is
  // not. At 0 nothing is due, nor is it at 5 once the effect has been played.
  for (const Case& c : cases) EXPECT_EQ(onHalfDue(*splitter, c.hp, 40, c.played), c.due) << c.hp;

  ConstTableRef warlord = getEnemyObjByTag(game(), "Orc Warlord", lookups());
  Rng r(1);
  // The state is kept over the three calls below, and that is what lets the third one know the
  // special action has been used. A fresh state would allow it again.
  EnemyMoveState st = EnemyMoveState::forEnemy(*warlord);
  EnemyMoveFacts f;
  f.hpmax = 300;
  f.hp = 150;  // exactly half: not yet
  EXPECT_FALSE(chooseEnemyMove(*warlord, st, f, r)->has("cleanse"));
  // The special action needs less than half, unlike the split above, which already comes at
  // exactly half. Of 300 hit points, 150 is too many and 149 is enough.
  f.hp = 149;
  TableRef special = chooseEnemyMove(*warlord, st, f, r);
  EXPECT_EQ(special->num("str"), 6);
  EXPECT_TRUE(special->flag("cleanse"));
  EXPECT_FALSE(chooseEnemyMove(*warlord, st, f, r)->has("cleanse"));  // only once
}

// The choice rule over small made-up enemies, with a fixed seed.
TEST(RunContent, MoveChoiceRules) {
  Rng r(99);
  // Thieves: no flight in turns 1 and 2, a quarter at turn 3, certain from 6.
  TableRef thief = parse(R"({"tag":"t","hp":20,"order":false,"stealmoney":15,
      "cards":[{"dmg":5}],"escape":[{"range":"self","armor":10}]})");
  // The chance grows by a quarter with each turn from 3 on: 0.25, 0.5, 0.75 and then 1 at turn 6.
  // The bounds leave 0.05 on either side of the uncertain ones. With 4000 tries the standard
  // deviation is at most 0.008, so chance alone hardly leaves them.
  struct Turn {
    int turn;
    double lo, hi;
  } turns[] = {{1, 0, 0}, {2, 0, 0}, {3, 0.2, 0.3}, {4, 0.45, 0.55}, {5, 0.7, 0.8}, {6, 1, 1}, {9, 1, 1}};
  for (const Turn& t : turns) {
    int fled = 0;
    for (int i = 0; i < 4000; ++i) {
      // A new state for each try. The escape is remembered in the state, so reusing it would carry
      // one try's flight into the next.
      EnemyMoveState st = EnemyMoveState::forEnemy(*thief);
      EnemyMoveFacts f;
      f.stealmoney = 15;
      f.turn = t.turn;
      // The escape move is recognised by its armor of 10, since the thief's only other move has
      // just damage.
      if (chooseEnemyMove(*thief, st, f, r)->num("armor") == 10) ++fled;
    }
    EXPECT_GE(fled / 4000.0, t.lo) << t.turn;
    EXPECT_LE(fled / 4000.0, t.hi) << t.turn;
  }
  {  // after the escape move the thief leaves
    EnemyMoveState st = EnemyMoveState::forEnemy(*thief);
    EnemyMoveFacts f;
    f.stealmoney = 15;
    f.turn = 6;
    // The result is not needed, only its effect on the state: at turn 6 this call is certain to
    // take the escape move, and the next one reports the leaving.
    chooseEnemyMove(*thief, st, f, r);
    EXPECT_TRUE(chooseEnemyMove(*thief, st, f, r)->flag("escaping"));
  }

  // A random summoner with more minions out than its min never summons
  // (all 100 draws would have to land on it); at the limit it can.
  TableRef summoner = parse(R"({"tag":"s","hp":50,"order":false,
      "cards":[{"tag":"call","range":"self","summon":{"amount":1,"min":1,"list":["Sewer Rat"]}},{"tag":"hit","dmg":4}]})");
  // The summon has a min of 1. Two minions are above it and block the move; one is exactly at it
  // and does not.
  for (int minions : {2, 1}) {
    int summons = 0;
    for (int i = 0; i < 400; ++i) {
      EnemyMoveState st = EnemyMoveState::forEnemy(*summoner);
      EnemyMoveFacts f;
      f.minionsOnSide = minions;
      if (chooseEnemyMove(*summoner, st, f, r)->has("summon")) ++summons;
    }
    if (minions == 2) EXPECT_EQ(summons, 0);
    else EXPECT_GT(summons, 100);
  }
  {  // the pending move's tag is avoided
    EnemyMoveState st = EnemyMoveState::forEnemy(*summoner);
    EnemyMoveFacts f;
    f.minionsOnSide = 0;
    f.pendingTag = "hit";
    // The summoner has two moves, so with "hit" pending only "call" can come. Fifty tries make a
    // lucky result out of an even choice very unlikely.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(chooseEnemyMove(*summoner, st, f, r)->str("tag"), "call");
  }

  // Opening moves first, each once; an empty list starts with the cards.
  TableRef opener = parse(R"({"tag":"o","hp":9,"ini":[{"range":"self","str":2}],"cards":[{"dmg":3},{"range":"self","armor":4}]})");
  // One state runs through the calls that follow: the opening with strength 2, then damage 3,
  // armor 4 and damage 3 again. The record has no "order", so a missing one behaves like a list
  // played in order.
  EnemyMoveState st = EnemyMoveState::forEnemy(*opener);
  EnemyMoveFacts f;
  EXPECT_EQ(chooseEnemyMove(*opener, st, f, r)->num("str"), 2);
  TableRef first = chooseEnemyMove(*opener, st, f, r);
  EXPECT_EQ(first->num("dmg"), 3);
  EXPECT_EQ(first->str("range"), "enemy");  // a move without range aims at the opponent
  EXPECT_EQ(first->num("ctype"), 1);        // and counts as an attack
  EXPECT_EQ(chooseEnemyMove(*opener, st, f, r)->num("armor"), 4);
  EXPECT_EQ(chooseEnemyMove(*opener, st, f, r)->num("dmg"), 3);  // in order, round again
  TableRef noIni = parse(R"({"tag":"n","hp":9,"ini":[],"cards":[{"dmg":7}]})");
  EnemyMoveState st2 = EnemyMoveState::forEnemy(*noIni);
  EXPECT_EQ(chooseEnemyMove(*noIni, st2, f, r)->num("dmg"), 7);

  // The moves a lap shuffles change places only among themselves.
  TableRef shuffler = parse(R"({"tag":"h","hp":9,"shuffleCards":["a","b"],
      "cards":[{"tag":"a","dmg":1},{"tag":"x","dmg":2},{"tag":"b","dmg":3},{"tag":"y","dmg":4}]})");
  EnemyMoveState st3 = EnemyMoveState::forEnemy(*shuffler);
  std::set<std::string> orders;
  // The state is kept over the laps, because the shuffle belongs to the passage from one lap to
  // the next. The moves x and y hold places 2 and 4, so just "axby" and "bxay" are possible, and
  // both have to turn up within the forty laps.
  for (int lap = 0; lap < 40; ++lap) {
    std::string seq;
    for (int i = 0; i < 4; ++i) seq += chooseEnemyMove(*shuffler, st3, f, r)->str("tag");
    EXPECT_TRUE(seq == "axby" || seq == "bxay") << seq;
    orders.insert(seq);
  }
  EXPECT_EQ(orders.size(), 2u);

  // A shifted unit plays its shifted list; random alternatives resolve at once.
  ConstTableRef sentinel = getEnemyObjByTag(game(), "Bulwark Sentinel", lookups());
  EnemyMoveState st4 = EnemyMoveState::forEnemy(*sentinel);
  // Being shifted is a fact handed in by the caller and not part of the move state, so a fresh
  // state plays from the shifted list at its first call.
  EnemyMoveFacts shifted;
  shifted.shifted = 3;
  EXPECT_EQ(chooseEnemyMove(*sentinel, st4, shifted, r)->num("spike"), 3);
  TableRef alt = parse(R"({"tag":"r","hp":9,"cards":[{"rndCards":[{"dmg":14},{"dmg":15}]}]})");
  EnemyMoveState st5 = EnemyMoveState::forEnemy(*alt);
  // The drawn alternative takes the place of the record that held the choice, so the caller gets a
  // playable move and never has to look into "rndCards".
  TableRef m = chooseEnemyMove(*alt, st5, f, r);
  EXPECT_TRUE(m->num("dmg") == 14 || m->num("dmg") == 15);
  EXPECT_FALSE(m->has("rndCards"));

  // The battle may change the move it gets: the catalogue stays as it was.
  m->set("dmg", 999);
  EXPECT_FALSE(alt->tbl("cards")->at(1).get("rndCards").asTable()->at(1).get("dmg").asNumber() == 999);
}

// The relic tables: forms by tier, triggers, the ranges of plays, labels
// and the run fields relics change.
TEST(RunContent, RelicTablesHold) {
  // The last test is for a beginning: "rest_lift" counts as an event of the run, while "rest"
  // itself is matched by name.
  auto runEvent = [](const std::string& e) {
    return e == "consume" || e == "cursed" || e == "quest" || e == "rest" || e == "sleep" || e.rfind("rest_", 0) == 0;
  };
  // The order of the checks decides the form. A relic with a condition is sorted by that condition
  // before its own "login" is looked at, so one that has both is "play and login" and not "login".
  // A relic that fits nowhere becomes "?", which the expected table does not have, and so fails
  // the test.
  auto formOf = [&](const Table& r) -> std::string {
    if (ConstTableRef cond = r.tbl("condition")) {
      if (runEvent(cond->str("event"))) return r.has("rest") ? "rest" : cond->has("login") ? "run login" : "run quest";
      if (cond->has("transfer")) return "transfer";
      return r.has("login") ? "play and login" : r.has("cards") ? "play and cards" : "play";
    }
    if (r.has("login")) return "login";
    if (r.has("quest")) return "quest";
    return r.has("hint") ? "hint" : "?";
  };
  std::map<std::string, std::vector<int>> forms;
  std::map<std::string, int> triggers, ranges, labels, fields;
  int once = 0;
  for (const Value& v : list("relics")->items()) {
    const Table& r = *v.tablePtr();
    auto& row = forms[formOf(r)];
    // Gives a new row its seven zeros, one for each tier from 0 to 6, and leaves an existing row
    // as it is. It must come before the count, since a fresh row is empty and has no place to add
    // to.
    row.resize(7);
    ++row[r.integer("rarity")];
    if (ConstTableRef cond = r.tbl("condition")) {
      ++triggers[cond->str("event")];
      once += cond->flag("once");
      if (ConstTableRef play = cond->tbl("play")) ++ranges[play->has("range") ? play->str("range") : "none"];
      if (ConstTableRef l = cond->tbl("login"))
        for (const auto& [k, x] : l->fields()) ++fields[k.str()];
    }
    if (r.has("lbl")) ++labels[r.str("lbl")];
    // Run fields can be changed from the relic itself or from inside its condition, so both places
    // feed the same tally.
    if (ConstTableRef l = r.tbl("login"))
      for (const auto& [k, x] : l->fields()) ++fields[k.str()];
  }
  const std::map<std::string, std::vector<int>> wantForms = {
      {"play", {8, 12, 18, 13, 4, 5, 5}},     {"play and login", {0, 0, 0, 0, 4, 0, 0}},
      {"play and cards", {0, 0, 0, 0, 0, 1, 0}}, {"transfer", {0, 0, 0, 1, 1, 0, 0}},
      {"login", {0, 8, 9, 3, 7, 4, 3}},       {"quest", {0, 2, 3, 0, 2, 0, 0}},
      {"run login", {0, 2, 2, 0, 0, 0, 0}},   {"rest", {0, 0, 0, 3, 0, 0, 0}},
      {"run quest", {0, 0, 1, 0, 0, 1, 0}},   {"hint", {0, 0, 0, 0, 0, 5, 0}}};
  EXPECT_EQ(forms, wantForms);
  const std::map<std::string, int> wantTriggers = {
      {"battle_start", 36}, {"turn", 6},  {"battle_won", 4}, {"kill", 4}, {"shuffle", 3}, {"turnEnd", 3},
      {"played_ctype1_x3", 3}, {"played_3", 2}, {"discard", 2}, {"exhausted", 2}, {"stanceNew", 1},
      {"battlefervor", 1}, {"udmg", 1}, {"played_ctype2_x3", 1}, {"empty_hand", 1}, {"played_cards_6", 1},
      {"potion_used", 1}, {"consume", 3}, {"cursed", 1}, {"quest", 1}, {"rest", 1}, {"rest_lift", 1},
      {"rest_voodoo", 1}, {"rest_poisonadd", 1}};
  // The triggers add up to 81, which is also the number of relics in the forms that have a
  // condition: 65 + 4 + 1 + 2 + 4 + 3 + 2. A new relic of that kind has to be entered in both
  // tables.
  EXPECT_EQ(triggers, wantTriggers);
  // These add up to 70, the 65 + 4 + 1 relics of the three forms with a play. "none" stands for a
  // play that names no range.
  EXPECT_EQ(ranges, (std::map<std::string, int>{{"self", 60}, {"enemies", 7}, {"rnd", 2}, {"none", 1}}));
  EXPECT_EQ(once, 2);
  EXPECT_EQ(labels, (std::map<std::string, int>{{"poison", 4}, {"scry", 2}, {"shiv", 2}, {"discard", 2}, {"stances", 2},
                                                 {"battlefervor", 1}, {"voodoo", 1}, {"exhaust", 1}, {"str", 1}, {"charm", 1}}));
  EXPECT_EQ(fields.size(), 32u);
  // On a tie this would give the first name in alphabetical order, so the name checked below is a
  // firm result only while its count is ahead of the others.
  auto most = std::max_element(fields.begin(), fields.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_EQ(most->first, "energymax");
  EXPECT_EQ(most->second, 8);
  for (const Value& v : list("relics")->items())
    if (v.tablePtr()->tbl("login") && v.tablePtr()->tbl("login")->has("energymax"))
      EXPECT_EQ(v.get("rarity").asInt(), 4) << v.get("tag").asString();
  // No shop relic does no more than a relic of a lower tier.
  for (const Value& v : list("relics")->items()) EXPECT_EQ(weakShopRelic(game(), *v.tablePtr()), "") << v.get("tag").asString();
}

TEST(RunContent, ShopShelfFiltersAndPrices) {
  // The run holds one relic and has one tag set. The refusals below follow from these two entries:
  // the held relic is turned down as "held", and a relic whose label the run lacks as "label".
  TableRef run = parse(R"({"relics":{"Whetstone Charm":true},"tags":{"poison":true}})");
  Rng r(3);
  for (int i = 0; i < 50; ++i) {
    auto shelf = drawShopShelf(game(), *run, 3, r);
    EXPECT_EQ(shelf.size(), 3u);
    std::set<std::string> distinct(shelf.begin(), shelf.end());
    EXPECT_EQ(distinct.size(), shelf.size());
    for (const std::string& tag : shelf) {
      ConstTableRef rel = findRelic(game(), tag);
      ASSERT_TRUE(rel);
      // The empty third argument stands for a shelf with nothing on it yet. The drawn tags are
      // themselves on the shelf, and passing them would make each relic refuse itself as
      // "shelved".
      EXPECT_EQ(shelfRefusal(*rel, *run, {}), "") << tag;
    }
  }
  struct Case {
    const char* relic;
    const char* why;
  } cases[] = {{"Whetstone Charm", "held"}, {"Ember Heart", "tier"}, {"Phoenix Heart", "tier"}, {"Skull Blue", "tier"},
               {"Quiver of Blades", "label"}, {"Old Coin", "money"}, {"Venom Vial", ""}, {"Prism Lens", ""}};
  // An empty reason means that the relic may be offered. Each refused relic stands for one reason,
  // except that three different ones fail by their tier.
  for (const Case& c : cases) EXPECT_EQ(shelfRefusal(*findRelic(game(), c.relic), *run, {}), c.why) << c.relic;
  EXPECT_EQ(shelfRefusal(*findRelic(game(), "Venom Vial"), *run, {"Venom Vial"}), "shelved");

  // A run that holds every relic the shelf could take gets an empty shelf,
  // never a relic it holds.
  TableRef all = Table::make();
  for (const Value& v : list("relics")->items()) all->set(Key(v.get("tag").asString()), true);
  TableRef greedy = Table::record({{"relics", all}});
  EXPECT_TRUE(drawShopShelf(game(), *greedy, 3, r).empty());

  for (int i = 0; i < 100; ++i) {
    // The price is rolled anew at each call, so a hundred rolls are held against the bounds, which
    // belong to the range themselves.
    int p = shelfPrice(*findRelic(game(), "Venom Vial"), r);  // tier 1
    EXPECT_GE(p, 100);
    EXPECT_LE(p, 150);
    int s = shelfPrice(*findRelic(game(), "Prism Lens"), r);  // tier 6
    EXPECT_GE(s, 100);
    EXPECT_LE(s, 200);
  }
  EXPECT_TRUE(chestTakesTier(3, 1));
  EXPECT_FALSE(chestTakesTier(3, 4));
  EXPECT_TRUE(chestTakesTier(4, 4));
  EXPECT_FALSE(chestTakesTier(4, 3));
  EXPECT_EQ(relicRunFields().size(), 35u);
  // The list and the index must agree: the first relic of the list carries the tag under which the
  // index holds it.
  EXPECT_EQ(list("relics")->at(1).get("tag").asString(), game().members().at("relics_indexes")->tbl("Ember Heart")->str("tag"));
}

// The event tables: acts, options per event, the top-level keys of the
// options and how many carry only a label.
TEST(RunContent, EventTablesHold) {
  std::map<std::string, int> acts, keys;
  std::map<std::size_t, int> perEvent;
  int options = 0, labels = 0, avatars = 0, loots = 0, nesting = 0;
  for (const Value& v : list("events")->items()) {
    const Table& e = *v.tablePtr();
    // The level is either a word such as "any" or a number, and both become text so that they can
    // share one map. An event with a second level gets a joined label: 2 and 3 give "2 or 3".
    std::string act = e.get("lvl").isString() ? e.str("lvl") : std::to_string(e.integer("lvl"));
    if (e.has("lvl2")) act += " or " + std::to_string(e.integer("lvl2"));
    ++acts[act];
    ConstTableRef opts = e.tbl("actions");
    ++perEvent[opts->size()];
    avatars += e.has("avatar");
    loots += e.has("loots");
    bool nests = false;
    for (const Value& o : opts->items()) {
      ++options;
      // Counts the keys of the option apart from its text. If there are none, the option is a mere
      // label, as 24 of the 75 are.
      int own = 0;
      for (const auto& [k, x] : o.tablePtr()->fields()) {
        if (k.str() == "txt") continue;
        ++keys[k.str()];
        ++own;
        nests = nests || k.str() == "price" || k.str() == "rnd" || k.str() == "actions";
      }
      labels += own == 0;
    }
    // Counted once for each event, however many of its options nest, so the 10 here are events
    // while the numbers in the key table are options.
    nesting += nests;
  }
  EXPECT_EQ(acts, (std::map<std::string, int>{{"any", 16}, {"1", 8}, {"2", 7}, {"2 or 3", 1}}));
  EXPECT_EQ(perEvent, (std::map<std::size_t, int>{{1, 1}, {2, 21}, {3, 8}, {4, 2}}));
  // Follows from the table above: 1 + 2 * 21 + 3 * 8 + 4 * 2 = 75.
  EXPECT_EQ(options, 75);
  EXPECT_EQ(labels, 24);
  EXPECT_EQ(avatars, 2);
  EXPECT_EQ(loots, 1);
  EXPECT_EQ(nesting, 10);
  const std::map<std::string, int> want = {
      {"price", 10},       {"dmg", 7},        {"money", 6},      {"moneylose", 6},   {"upgrade", 5},
      {"removecard", 4},   {"card", 4},       {"potion", 4},     {"relic", 3},       {"rnd", 3},
      {"minigame", 2},     {"heal", 2},       {"transform", 2},  {"actions", 2},     {"msg", 2},
      {"dublicate", 1},    {"randomrelic", 1}, {"hpmax", 1},     {"search", 1},      {"upgraderandom", 1},
      {"proceed", 1},      {"removecurses", 1}, {"rewards", 1},  {"fight", 1},       {"reward", 1}};
  EXPECT_EQ(keys, want);
}

// Every event option says what it does and pays for what it gives.
TEST(RunContent, EventOptionsPayForTheirGains) {
  // Gaining and asking are judged separately. Sixty gold for 6 damage does both, while a toll only
  // asks. A negative gain such as an "hpmax" of -5 counts as asking, and what is bought inside a
  // "price" counts as asking and not as a gain. The text fault compares the words with the effect,
  // so "Buy" without a cost in gold is reported.
  struct Case {
    const char* option;
    bool gains, asks;
    const char* text;  // the text fault, "" for none
  } cases[] = {
      {R"({"txt":"Drink.","heal":0.3})", true, false, ""},
      {R"({"txt":"Help him.","money":60,"dmg":6})", true, true, ""},
      {R"({"txt":"Take her curse.","card":"Festering Sore","money":120})", true, true, ""},
      {R"({"txt":"Take his blade.","card":"Opening Volley"})", true, false, ""},
      {R"({"txt":"Walk with them.","removecard":"rnd","potion":1})", true, true, ""},
      {R"({"txt":"Wash a card.","removecard":1})", true, false, ""},
      {R"({"txt":"Offer a card.","removecard":1,"rewards":[{"rarity":1,"heal":1}]})", true, true, ""},
      {R"({"txt":"Pay the toll.","moneylose":9999})", false, true, ""},
      {R"({"txt":"Buy a bottle.","potion":1})", true, false, "it says it pays, but asks no gold"},
      {R"({"txt":"Buy a map.","price":{"cost":{"money":45},"cardPicks":1}})", false, true, ""},
      {R"({"txt":"Sell your trinkets.","money":30})", true, false, "it says it gives something away, but takes nothing"},
      {R"({"txt":"Give some of your life.","hpmax":-5})", false, true, ""},
      {R"({"txt":"Rob his anvil.","upgraderandom":1,"moneylose":30})", true, true, "it says it steals, but pays"},
      {R"({"txt":"Leave.","money":5})", true, false, "it says it leaves, but does more"},
      {R"({"txt":"Pull your arm out and leave."})", false, false, ""},
      {R"({"txt":"Leave an offering.","price":{"cost":{"money":50},"upgrade":1}})", false, true, ""},
      // A chance that costs nothing when it fails is a free gain.
      {R"({"txt":"Grab it.","rnd":{"chance":40,"relic":1}})", true, false, ""},
      {R"({"txt":"Grab it.","rnd":{"chance":40,"relic":1,"onFail":{"dmg":8}}})", true, true, ""},
      {R"({"txt":"Reach in.","dmg":3,"rnd":{"chance":25,"relic":1}})", true, true, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.option);
    TableRef o = parse(k.option);
    EXPECT_EQ(optionGains(game(), *o), k.gains);
    EXPECT_EQ(optionAsks(game(), *o), k.asks);
    EXPECT_EQ(optionTextFault(game(), *o), k.text);
  }
}

TEST(RunContent, EventActsAndKeyOrder) {
  // The three ways to tie an event to acts: to any, to one, and to either of two through "lvl2".
  TableRef any = parse(R"({"lvl":"any"})"), one = parse(R"({"lvl":1})"), two3 = parse(R"({"lvl":2,"lvl2":3})");
  for (int act : {1, 2, 3}) EXPECT_TRUE(eventInAct(*any, act));
  EXPECT_TRUE(eventInAct(*one, 1));
  EXPECT_FALSE(eventInAct(*one, 2));
  EXPECT_FALSE(eventInAct(*two3, 1));
  EXPECT_TRUE(eventInAct(*two3, 2));
  EXPECT_TRUE(eventInAct(*two3, 3));
  Rng r(5);
  // The draw is random, so a single result would show little. Two hundred draws for act 2 look for
  // an event that belongs elsewhere.
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(eventInAct(*drawEventForAct(game(), 2, r), 2));

  // Keys apply in the interpreter's order, whatever order the JSON has.
  TableRef item = parse(R"({"rnd":{"chance":50},"upgrade":1,"dmg":15,"txt":"Go."})");
  EXPECT_EQ(orderedActionKeys(*item), (std::vector<std::string>{"txt", "dmg", "upgrade", "rnd"}));
  // Whether a key ends the option depends on its value and not just on its name: "upgrade" with a
  // number does, the same key with a list of tags does not.
  EXPECT_TRUE(actionKeyEnds("upgrade", Value(1)));
  EXPECT_FALSE(actionKeyEnds("upgrade", Value(Table::list({"Strike"}))));
  EXPECT_FALSE(actionKeyEnds("rnd", Value(Table::make())));
}

TEST(RunContent, HandicapsRaisedOnReAdd) {
  ConstTableRef str = list("handicaps")->at(4).asTable();
  // Each call returns a raised copy and leaves its argument alone. With a step of 1 the strength
  // goes 5, 6, 7 over the two calls, which works because the step is carried along in the copy.
  TableRef once = reAddHandicap(*str);
  TableRef twice = reAddHandicap(*once);
  EXPECT_EQ(once->tbl("enemiesbonus")->num("str"), 6);
  EXPECT_EQ(once->tbl("enemiesbonus")->num("artifact"), 2);
  EXPECT_EQ(once->num("reAddHandicap"), 1);  // the step stays
  // Picked twice: 5 + 6 strength and 1 + 2 artifact.
  EXPECT_EQ(str->tbl("enemiesbonus")->num("str") + once->tbl("enemiesbonus")->num("str"), 11);
  EXPECT_EQ(twice->tbl("enemiesbonus")->num("str"), 7);
  EXPECT_EQ(str->tbl("enemiesbonus")->num("str"), 5);  // the catalogue's record is unchanged
  ConstTableRef hp = list("handicaps")->at(2).asTable();
  EXPECT_EQ(reAddHandicap(*hp)->num("hpmaxper"), -20);
  TableRef timed = parse(R"({"card":"Wound","times":2,"dmg":3,"reAddHandicap":2})");
  TableRef t2 = reAddHandicap(*timed);
  // The repeat count is left as it was while the damage goes from 3 to 6, so not each number in
  // the record is raised.
  EXPECT_EQ(t2->num("times"), 2);
  EXPECT_EQ(t2->num("dmg"), 5);
}

// The draw of the Welcome event's options is the run start's
// (tests/core/run_start_test.cpp); here the two rules it uses.
TEST(RunContent, StartupMergeAndDailyModifiers) {
  // The first two options both change "hpmax" and therefore clash. The first and the third share
  // only "lvl", so they can be merged: their other fields stand side by side and the levels add
  // up, 1 + -1 = 0.
  TableRef a = parse(R"({"lvl":1,"hpmax":15})"), m = parse(R"({"lvl":-1,"hpmax":-5})"), d = parse(R"({"lvl":-1,"dmg":20})");
  EXPECT_TRUE(startupsClash(*a, *m));
  TableRef merged = mergeStartup(*a, *d);
  EXPECT_EQ(merged->num("hpmax"), 15);
  EXPECT_EQ(merged->num("dmg"), 20);
  EXPECT_EQ(merged->num("lvl"), 0);
  EXPECT_EQ(a->num("lvl"), 1);  // the catalogue's option is unchanged
  TableRef big = parse(R"({"lvl":2,"relic4":true})"), lose = parse(R"({"lvl":-2,"loserelics0":true})");
  EXPECT_EQ(mergeStartup(*big, *lose)->num("lvl"), 0);

  Rng r(11);
  auto mods = dailyModifiers(game(), r);
  // Stops the test before the three entries are read by index. Their order matters too: the kinds
  // 3, 4 and 5 must come in this sequence.
  ASSERT_EQ(mods.size(), 3u);
  EXPECT_EQ(mods[0]->integer("ctype"), 3);
  EXPECT_EQ(mods[1]->integer("ctype"), 4);
  EXPECT_EQ(mods[2]->integer("ctype"), 5);
}

TEST(RunContent, EveryOptionValueAndNameHasItsText) {
  Language lang;  // the English table as the game ships it
  // A missing text is reported by its id and the test goes on, so one run lists the gaps together.
  auto need = [&](const std::string& id) { EXPECT_TRUE(lang.get_txt_force(id, true)) << id; };
  // Options nest, so texts are asked for at each table on the way down and not just at the top
  // record. Plain values have no fields and end the walk.
  std::function<void(const Value&)> walk = [&](const Value& v) {
    const Table* t = v.tablePtr();
    if (!t) return;
    for (const std::string& id : optionValueTextIds(game(), *t)) need(id);
    for (const auto& [k, x] : t->fields()) walk(x);
    for (const Value& x : t->items()) walk(x);
  };
  for (const char* l : {"events", "handicaps", "customs", "startups", "relics"}) walk(Value(list(l)));
  for (const Value& r : list("relics")->items()) need(get_name_id(r.get("tag").asString()));
  for (const Value& e : list("events")->items()) need(get_name_id(e.get("tag").asString()));
  // The tiers run from 0 to 6, the same seven that the relic tables count.
  for (int t = 0; t <= 6; ++t) need("item_rarity" + std::to_string(t));
  auto msgs = loadFile("data/lang_events_msg_en.tsv", Dir::Resource);
  ASSERT_TRUE(msgs);
  // The tab after the id closes the name, so an event whose id merely begins a longer one is not
  // taken as present.
  for (const Value& e : list("events")->items())
    EXPECT_NE(msgs->find(get_name_id(e.get("tag").asString()) + "\t"), std::string::npos);
}
