// The rule texts of cards, conditions, relics and action tables, written
// with a small language of the test's own (so each case shows which ids a
// phrase is made of) over a small catalogue.
#include "core/rule_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/arena.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/action_text.h"
#include "framework/globals.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// The English texts every case may use; a case's own language file adds
// or leaves out ids.
const Texts& english() {
  // A local static, so the list is built once and each call returns the same one. It holds draw2
  // and drawX but no draw3, so a draw of 2 finds a text of its own and a draw of 3 must use the
  // generic one. Ids left out here, such as onTurn and loop, appear in expected texts as the bare
  // id.
  static const Texts t = {{"dmg", "damage"},
                          {"dmg_true", "true damage"},
                          {"armor", "Block"},
                          {"harm", "Harm"},
                          {"heal", "Healing"},
                          {"str", "Strength"},
                          {"weak", "Weak"},
                          {"vulnerable", "Vulnerable"},
                          {"poison", "Poison"},
                          {"con_times", "VAL CON TIMES times"},
                          {"dmg_times", "deal VAL damage TIMES times"},
                          {"_times", ", TIMES times"},
                          {"draw2", "draw two cards"},
                          {"drawX", "draw VAL cards"},
                          {"energyAddX", "gain VAL energy"},
                          {"strAddOnce", "gain VAL Strength this turn"},
                          {"strRmvOnce", "remove VAL Strength this turn"},
                          {"event_turnEnd", "at turn end"},
                          {"turnfalse", "at turn start"},
                          {"event_kill", "on a kill"},
                          {"event_played_cards_3", "every third card"},
                          {"event_generic", "when EVENT"},
                          {"event_expire", "when gone: VAL"},
                          {"onUse", "on play"},
                          {"onDraw", "when drawn"},
                          {"permanently", "permanently"},
                          {"copy_this_to_draw", "copy this into your discard pile"},
                          {"copy_hand_ctype_all_false_x2", "copy a card twice"},
                          {"copy_hand_ctype_all_false", "copy a card"},
                          {"to_enemies", "to all enemies"},
                          {"for_each_enemy", "for each enemy"},
                          {"ifSelfHaveMoreCONThen0", "if you have any CON"},
                          {"ifTargetHaveMoreCONThenVAL", "if the target has more than VAL CON"},
                          {"ifTargetHas", "if the target has CON"},
                          {"otherwise", "otherwise"},
                          {"add", "add"},
                          {"hand_hint", "your hand"},
                          {"next_turn", "next turn"},
                          {"do_this_VAL_times", "do this VAL times"},
                          {"consume_pain_txt", "every XXX Pain makes 1 ATTR"},
                          {"pain", "Pain"},
                          {"missing_hp_to_attr", "ATTR for VAL% of missing HP"},
                          {"Shiv", "Shiv"},
                          {"shiv", "Shiv"},
                          {"injury", "Injury"},
                          {"relicupgradetxt", "replaces NAME"},
                          {"scrap_hint", "worthless scrap"},
                          {"rest_extra", "rest option"},
                          {"transfer_kill_rnd", "a kill passes CONDITION on"},
                          {"change_deck_ctype_1_true_1", "pick an attack to change"},
                          {"frozen", "Frozen"},
                          {"frozen_hint", "frozen for VAL"},
                          {"grudge", "Grudge"},
                          {"grudge_hint", "Grudge +VAL"},
                          {"event_heal_txt", "heal VAL"},
                          {"event_hpmax_txt", "max HP VAL"},
                          {"event_dmg_txt", "lose VAL HP"},
                          {"event_money_txt", "gain VAL gold"},
                          {"event_moneylose_txt", "lose VAL gold"},
                          {"event_card_txt", "gain VAL"},
                          {"event_upgraderandom_2_txt", "upgrade 2 random cards"},
                          {"lose_stuff", "pay ATTR"},
                          {"money", "gold"},
                          {"exhaust", "Exhaust"},
                          {"ethereal", "Ethereal"},
                          {"rule_unplayable_hint", "This card cannot be played."},
                          {"wristblade", "Wristblade"},
                          {"for_each", "for each"},
                          {"rage", "Rage +VAL"},
                          {"strX_hint", "Strength counts X times"},
                          {"ember_heart", "Ember Heart"},
                          {"addDmgByCard", "DMG more per VAL card (TOTAL)"},
                          {"consume_hint", "consuming gives nothing"},
                          {"summons_VAL", "summon VAL"},
                          {"name_times_VAL", "NAME xVAL"},
                          {"rabbit", "Plasma Hare"},
                          {"sheep", "Frost Sheep"},
                          {"event_removecard_specific_txt", "remove NAMES"}};
  return t;
}

// Puts a small language and catalogue around each test. The resource directory, current language,
// catalogue and login_obj are reached through free functions and outlive a test, so SetUp fills
// them afresh and TearDown empties them again. A test may therefore change them without undoing
// it.
class RuleText : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this initializer runs each time,
  // before SetUp needs the path.
  std::string res = vmtest::freshDir("rule-text-res");

  // The order matters: the directory is set and the files written before resetLanguage and
  // add_lang_xml, so that the languages are registered from these files. English is selected last,
  // and a test that wants another language switches itself.
  void SetUp() override {
    setResourceDir(res);
    writeLanguage("en", english());
    // French has just three ids and German none. That gives the fallback cases both kinds of gap:
    // a language with part of the texts, and one where each lookup has to end in English.
    writeLanguage("fr", {{"drawX", "piochez VAL cartes"}, {"dmg", "dégâts"}, {"name_times_VAL", "VAL × NAME"}});
    writeLanguage("de", {});
    resetLanguage();
    for (const char* id : {"en", "fr", "de"}) language().add_lang_xml(id);
    language().setLanguage("en");

    Catalogue c;
    // A record with hinted reads as amount and name, as in "1 Weak". Frozen below lacks the flag
    // and reads through its frozen_hint text instead, as in "Frozen for 2".
    c.conditions->set(Key("weak"), J(R"({"expire":1,"debuff":true,"hinted":true})"));
    c.conditions->set(Key("vulnerable"), J(R"({"expire":1,"debuff":true,"hinted":true})"));
    c.conditions->set(Key("poison"), J(R"({"hinted":true})"));
    c.conditions->set(Key("str"), J(R"({"hinted":true})"));
    // When strNext stands beside str with the opposite amount, the two become one phrase about
    // Strength for this turn, so strNext needs no text of its own.
    c.conditions->set(Key("strNext"), J(R"({"hidden":true})"));
    c.conditions->set(Key("frozen"), J(R"({"expire":1})"));
    c.conditions->set(Key("grudge"), J(R"({})"));
    c.conditions->set(Key("rage"), J(R"({})"));
    // These three conditions carry an event and a play, so a card that gives them prints the play
    // under the event's head. Echo and aura share turnEnd on purpose: the merging of two equal
    // heads is tested with them.
    c.conditions->set(Key("thorns"), J(R"({"event":"turn","play":{"range":"enemies","dmg":3}})"));
    c.conditions->set(Key("echo"), J(R"({"event":"turnEnd","play":{"draw":1}})"));
    c.conditions->set(Key("aura"), J(R"({"event":"turnEnd","play":{"armor":1}})"));
    // The displayed name comes through scin, not the key or tag: plasma has the scin rabbit, whose
    // English text is "Plasma Hare".
    c.pets->set(Key("plasma"), J(R"({"tag":"plasma","scin":"rabbit","passive":{"energyAdd":1}})"));
    c.pets->set(Key("frost"), J(R"({"tag":"frost","scin":"sheep","passive":{"armor":1}})"));
    // The relic goes in before buildRelicIndex runs, so that the index can cover it, and both
    // steps come before the catalogue is moved away.
    c.member("relics")->push(J(R"({"tag":"Ember Heart","rarity":0})"));
    buildRelicIndex(c);
    installCatalogue(std::move(c));
    // Descriptions read the run too: the deck for addDmgByCard, hpmax and money for action texts.
    // Clearing it keeps values from an earlier test out of the numbers.
    login_obj()->clear();
  }
  void TearDown() override {
    installCatalogue(Catalogue());
    login_obj()->clear();
    setResourceDir("");
    resetLanguage();
  }
  // Writes one lang element with the ids as its attributes; an empty list gives a bare element.
  // Nothing is escaped, so a text must not contain a double quote, an ampersand or a less-than
  // sign. Binary mode keeps the bytes as they are, and the stream closes on return, so the file is
  // complete before it is read.
  void writeLanguage(const std::string& id, const Texts& texts) {
    fs::create_directories(fs::path(res) / "data");
    std::ofstream out(fs::path(res) / "data" / ("lang_" + id + ".xml"), std::ios::binary);
    out << "<lang";
    for (const auto& [k, v] : texts) out << "\n " << k << "=\"" << v << "\"";
    out << "/>";
  }
  // Gives null for JSON that does not parse. The callers dereference the result at once, so the
  // literals passed in must be valid.
  static TableRef J(const char* json) {
    auto v = parseJson(json);
    return v ? v->asTable() : nullptr;
  }
  // Passes null for the hint collector. A test that wants the ids calls getCardDesc itself.
  static std::string desc(const char* json, const RuleUnit* hero = nullptr, Multiplier m = {},
                          const RuleUnit* enemy = nullptr) {
    return getCardDesc(*J(json), hero, m, nullptr, enemy);
  }
};

// A null hero or enemy means that no unit is passed at all, which differs from a unit with an
// empty record: block, for example, is previewed only when there is a hero.
struct Case {
  const char* record;
  const char* hero;   // fields of the playing combatant, or null
  const char* enemy;  // fields of the hit combatant, or null
  double multy;       // 0: none
  const char* want;
};

// Stands outside the fixture and so has its own parse instead of the protected J. It dereferences
// the parsed value unchecked, so a broken literal in a case is an error of the test.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the card's record to a failure message, since each case fails on the same EXPECT_EQ
    // line.
    SCOPED_TRACE(c.record);
    auto parse = [](const char* j) { return parseJson(j)->asTable(); };
    TableRef rec = parse(c.record);
    TableRef heroRec = c.hero ? parse(c.hero) : nullptr;
    TableRef enemyRec = c.enemy ? parse(c.enemy) : nullptr;
    // Both units are built even from a null record, but their address is passed on only when the
    // case gave one.
    RecordUnit hero(heroRec), enemy(enemyRec);
    // Zero stands for the default Multiplier, so this table cannot express a real multiplier of 0.
    Multiplier m = c.multy != 0 ? Multiplier(c.multy) : Multiplier();
    EXPECT_EQ(getCardDesc(*rec, heroRec ? &hero : nullptr, m, nullptr, enemyRec ? &enemy : nullptr), c.want);
  }
}

}  // namespace

// Covers how a number is worked out before it is printed. A range runs from dmg to dmg plus
// dmgRnd, and a multiplier scales both ends: 15 and 25 become 30 and 40. Upgrades count from level
// 1, so level 3 adds twice: 12 + 2 x 4 = 20. Damage of 0 gives no phrase.
TEST_F(RuleText, NumbersAndTheirPreviews) {
  // Worked by hand: strX 3 with Strength 2 gives 6 + 3 x 2 = 12; wrath gives 5 x 2 + 1 = 11;
  // vulnerable gives 6 x 1.5 = 9 for each of the two hits; dexterity 2 with frail gives (5 + 2) x
  // 0.75 = 5.25, shown as 5.
  runCases({
      {R"({"dmg":6,"times":2})", nullptr, nullptr, 0, "6x2 damage"},
      // 8 x 0.75 = 6, and vulnerable on the target alone
      {R"({"dmg":6,"times":2})", R"({"str":2,"weak":1})", nullptr, 0, "6x2 damage"},
      {R"({"dmg":6,"times":2})", nullptr, R"({"vulnerable":1})", 0, "9x2 damage"},
      {R"({"dmg":15,"dmgRnd":10})", nullptr, nullptr, 0, "15-25 damage"},
      {R"({"dmg":15,"dmgRnd":10})", nullptr, nullptr, 2, "30-40 damage"},
      {R"({"dmg":0})", nullptr, nullptr, 0, ""},
      // strength weighted by strX; a strength below minus the damage hits for 0, as in battle
      {R"({"dmg":6,"strX":3})", R"({"str":2})", nullptr, 0, "12 damage, Strength counts 3 times"},
      {R"({"dmg":6})", R"({"str":-9})", nullptr, 0, "0 damage"},
      // wristblade only for an attack that costs 0; wrath doubles before strength is added
      {R"({"dmg":4,"energy":0,"ctype":1})", R"({"wristblade":3})", nullptr, 0, "7 damage"},
      {R"({"dmg":4,"energy":1,"ctype":1})", R"({"wristblade":3})", nullptr, 0, "4 damage"},
      {R"({"dmg":5})", R"({"wrath":1,"str":1})", nullptr, 0, "11 damage"},
      {R"({"dmg":10})", nullptr, R"({"vulnerability":20,"charm":3})", 0, "15 damage"},
      {R"({"dmg":12,"dmgPerUpgrade":4,"lvl":3})", nullptr, nullptr, 0, "20 damage"},
      // true damage takes no strength
      {R"({"dmg":5,"dtype":2})", R"({"str":4})", nullptr, 0, "5 true damage"},
      // block: dexterity, then frail (rounded down); no preview without a hero
      {R"({"armor":5})", R"({"dex":2,"frail":1})", nullptr, 0, "5 Block"},
      {R"({"armor":5})", R"({"dex":3})", nullptr, 0, "8 Block"},
      {R"({"armor":5})", nullptr, nullptr, 3, "15 Block"},
      // strength for this turn only
      {R"({"str":2,"strNext":-2})", nullptr, nullptr, 0, "Gain 2 Strength this turn"},
      {R"({"str":-2,"strNext":2})", nullptr, nullptr, 0, "Remove 2 Strength this turn"},
      // the X cost: the word of the key, else "con_times"; harm keeps the plain form
      {R"({"energy":"x","dmg":5,"extraX":1,"harm":2})", nullptr, nullptr, 0, "Deal 5 damage X+1 times, 2 Harm"},
      {R"({"energy":"x","armor":3})", nullptr, nullptr, 0, "3 Block X times"},
      {R"({"energy":"x","weak":2})", nullptr, nullptr, 0, "2*X Weak"},
  });
}

TEST_F(RuleText, ExtraDamageCountsTheRunDeck) {
  // Three of the four tags match "Strike": the exact one, "Twin Strike" because part of a tag is
  // enough, and the lower-case one because case is ignored. The text shows this as 2x3 and leaves
  // the base damage at 6.
  login_obj()->set(k::deck, J(R"([{"tag":"Strike"},{"tag":"Twin Strike"},{"tag":"Defend"},{"tag":"strike"}])"));
  EXPECT_EQ(desc(R"({"dmg":6,"addDmgByCard":["Strike",2]})"), "6 damage, 2 more per Strike card (2x3)");
}

TEST_F(RuleText, HintsNamesKeywordsAndTrueDamage) {
  // Filled by getCardDesc with the ids behind the phrases, beside the text it returns.
  RuleHints hints;
  EXPECT_EQ(getCardDesc(*J(R"({"dmg":5,"dtype":2,"armor":2,"weak":1,"exhaust":true})"), nullptr, {}, &hints),
            "5 true damage, 2 Block, 1 Weak, Exhaust");
  // Compares the whole collection, so an extra id fails as well as a missing one. Damage of dtype
  // 2 reports dmg_true rather than dmg, and a keyword such as exhaust is reported like an effect.
  EXPECT_EQ(hints, (RuleHints{"dmg_true", "armor", "weak", "exhaust"}));
}

TEST_F(RuleText, StemsUseTheCountsTextOrTheGenericOne) {
  // The id is the stem plus the amount: draw2 exists and wins over drawX. In the next check draw3
  // does not exist, so VAL in drawX becomes 3.
  EXPECT_EQ(desc(R"({"draw":2})"), "Draw two cards");
  EXPECT_EQ(desc(R"({"draw":3})"), "Draw 3 cards");
  EXPECT_EQ(desc(R"({"draw":0})"), "Draw 0 cards");  // a stem is made for 0 too
  // With an X cost the amount is no longer a plain number: a draw of 1 with extraX 2 puts X+2 in
  // place of VAL.
  EXPECT_EQ(desc(R"({"energy":"x","draw":1,"extraX":2})"), "Draw X+2 cards");
  // A language with only the generic form uses it; one with neither, English.
  language().setLanguage("fr");
  // French lacks draw2 but has drawX, and its own generic text goes before the exact English one.
  // Otherwise this would end in "draw two cards".
  EXPECT_EQ(desc(R"({"draw":2,"dmg":3})"), "3 dégâts, piochez 2 cartes");
  language().setLanguage("de");
  // With no German draw text at all, the English lookup starts again from the exact id, so the
  // special wording for two comes back.
  EXPECT_EQ(desc(R"({"draw":2,"dmg":3})"), "3 damage, draw two cards");
}

TEST_F(RuleText, PhraseOrderRangeWordsAndTheEndOfTurnPass) {
  // Keys in the order of the text, not of the record.
  EXPECT_EQ(desc(R"({"exhaust":true,"weak":1,"draw":2,"dmg":3,"range":"enemies"})"),
            "3 damage, draw two cards, 1 Weak, to all enemies, Exhaust");
  // Block beside range enemies reads "for each enemy", while the damage and Weak above read "to
  // all enemies": the range words depend on which effects the record holds.
  EXPECT_EQ(desc(R"({"armor":3,"range":"enemies"})"), "3 Block, for each enemy");
  // A play rule is a sentence: what follows it starts a sentence of its own.
  EXPECT_EQ(desc(R"({"playable":"unplayable","ethereal":true})"), "This card cannot be played. Ethereal");
  EXPECT_EQ(desc(R"({"playable":"unplayable","dmg":4,"exhaust":true})"),
            "4 damage, This card cannot be played. Exhaust");
  // The entries of rndCards are alternatives, joined by OR. The range of the outer record adds no
  // words here.
  EXPECT_EQ(desc(R"({"range":"enemies","rndCards":[{"dmg":1},{"dmg":2}]})"), "1 damage OR 2 damage");
  // Two end-of-turn triggers: the second loses its head.
  EXPECT_EQ(desc(R"({"echo":1,"aura":2})"), "At turn end: draw 1 cards, 2 Block");
  // A condition of the turn with a play: the stacks multiply it, no hero strength.
  RecordUnit strong(J(R"({"str":5})"));
  // Two stacks of thorns, each dealing 3, give 2 x 3 = 6. If the hero's Strength of 5 were added,
  // the number would be higher.
  EXPECT_EQ(desc(R"({"thorns":2})", &strong), "At turn start: 6 damage, to all enemies");
}

// A list of names names each once, where it first stands, with its count.
TEST_F(RuleText, ANameRepeatedInAListStandsOnceWithItsCount) {
  // In the list of frost, plasma, frost the first name takes the count of both its places, so it
  // reads "Frost Sheep x2, Plasma Hare". A multiplier of 2 turns a single pet into x2 in the same
  // way.
  runCases({
      {R"({"pets":["plasma","plasma","plasma"]})", nullptr, nullptr, 0, "Summon Plasma Hare x3"},
      {R"({"pets":["frost","plasma","frost"]})", nullptr, nullptr, 0, "Summon Frost Sheep x2, Plasma Hare"},
      {R"({"pets":["frost","plasma"]})", nullptr, nullptr, 0, "Summon Frost Sheep, Plasma Hare"},
      // The stacks of a condition repeat each pet.
      {R"({"pets":["plasma"]})", nullptr, nullptr, 2, "Summon Plasma Hare x2"},
      {R"({"addCards":{"hand":["Shiv","Injury","Shiv"]}})", nullptr, nullptr, 0, "Add Shiv x2, Injury to your hand"},
  });
  // Gained cards get a phrase of their own for each name, so the verb is repeated. Removed cards,
  // checked next, fill one NAMES slot with the count inside it.
  EXPECT_EQ(actionLine("", *J(R"({"cards":["Shiv","Injury","Shiv"]})")), "gain Shiv x2, gain Injury.");
  EXPECT_EQ(actionLine("", *J(R"({"removecard":["Shiv","Shiv"]})")), "remove Shiv x2.");
  // In the language's own phrasing; English where it has none.
  language().setLanguage("fr");
  // The fallback is made id by id, so one line can mix languages: "Summon" and the pet's name are
  // English because French lacks those ids, while the count follows the French order with the
  // number in front.
  EXPECT_EQ(desc(R"({"pets":["plasma","plasma","plasma"]})"), "Summon 3 × Plasma Hare");
  language().setLanguage("de");
  EXPECT_EQ(desc(R"({"pets":["plasma","plasma"]})"), "Summon Plasma Hare x2");
}

// A fraction that does not end is cut to 14 significant digits, and a whole number is written
// without a decimal point, so 0.4 reads as 40%.
TEST_F(RuleText, NumbersAreWrittenInTheirShortestForm) {
  // 1 / 0.3 and 0.4 x 100
  EXPECT_EQ(desc(R"({"consumePain":{"attr":"str","val":0.3}})"), "Every 3.3333333333333 Pain makes 1 Strength");
  EXPECT_EQ(desc(R"({"missingHP":{"attr":"str","val":0.4}})"), "Strength for 40% of missing HP");
}

TEST_F(RuleText, TriggersSelectorsAndNestedPlays) {
  // Serves only the two checks after the table. Four cards played against a trigger on every third
  // leaves 4 - 3 = 1, shown as (1/3), and the Strength of 2 goes into the damage of the last
  // check.
  RecordUnit hero(J(R"({"str":2,"card_played_this_turn":4})"));
  // The target of the last check. The outer hit is (4 + 2) x 1.5 = 9, while the nested play stops
  // at 4 + 2 = 6.
  RecordUnit vulnerable(J(R"({"vulnerable":1})"));
  // The ids of selector texts are built from the record: action, target and filter, with _x2 added
  // for two copies. A copy on use needs no head, but a change of a number gets "On play:". For
  // ifSelf a text ending in 0 exists; ifEnemy has none, so its VAL form prints the 0.
  runCases({
      {R"({"onUse":{"action":"copy","target":"this","to":"draw"}})", nullptr, nullptr, 0,
       "Copy this into your discard pile"},
      {R"({"onDraw":{"action":"copy","target":"this","to":"draw"}})", nullptr, nullptr, 0,
       "When drawn: copy this into your discard pile"},
      {R"({"onUse":{"action":"plus","target":"dmg","val":4}})", nullptr, nullptr, 0, "On play: +4 damage"},
      {R"({"onUse":{"action":"minus","target":"dmg","val":2}})", nullptr, nullptr, 0, "On play: -2 damage"},
      {R"({"onUse":{"action":"plus","target":"armor","val":2,"permanent":true}})", nullptr, nullptr, 0,
       "On play (permanently): +2 Block"},
      {R"({"onUse":{"action":"copy","target":"hand","filter":["ctype","all",false],"copies":2}})", nullptr, nullptr, 0,
       "Copy a card twice"},
      {R"({"onUse":{"action":"copy","target":"hand","filter":["ctype","all",false]}})", nullptr, nullptr, 0,
       "Copy a card"},
      {R"({"ifSelf":{"more":0,"condition":"str","play":{"dmg":3}}})", nullptr, nullptr, 0,
       "If you have any Strength: 3 damage"},
      {R"({"ifEnemy":{"more":0,"condition":"str","play":{"dmg":3}}})", nullptr, nullptr, 0,
       "If the target has more than 0 Strength: 3 damage"},
      {R"({"ifEnemy":{"condition":"weak","play":{"dmg":3},"otherwise":{"armor":2}}})", nullptr, nullptr, 0,
       "If the target has Weak: 3 damage, otherwise: 2 Block"},
      {R"({"addCards":{"hand":["Shiv","Shiv"],"upgrade":true}})", nullptr, nullptr, 0, "Add Shiv+ x2 to your hand"},
      {R"({"energy":"x","extraX":1,"nextTurn":{"draw":1}})", nullptr, nullptr, 0,
       "Next turn: draw X+1 cards, do this X+1 times"},
      {R"({"onEvent":{"event":"played_cards_3","play":{"draw":2}}})", nullptr, nullptr, 0,
       "Every third card: draw two cards"},
      {R"({"rnd":[25,{"weak":1}]})", nullptr, nullptr, 0, "25%: 1 Weak"},
  });
  // The counter of the trigger, in battle only: 4 cards played, 1 towards the next.
  EXPECT_EQ(desc(R"({"onEvent":{"event":"played_cards_3","play":{"draw":2}}})", &hero),
            "Every third card: draw two cards, (1/3)");
  // A nested play shows the hero's strength but never the target's vulnerable.
  EXPECT_EQ(desc(R"({"dmg":4,"ifEnemy":{"condition":"weak","play":{"dmg":4}}})", &hero, {}, &vulnerable),
            "9 damage, if the target has Weak: 6 damage");
}

TEST_F(RuleText, ConditionPhrases) {
  // getConditionDesc takes a raw pointer to the record, so these references are kept for as long
  // as the checks use it.
  const TableRef weak = catalogue().conditions->tbl(Key("weak"));
  const TableRef frozen = catalogue().conditions->tbl(Key("frozen"));
  const TableRef rage = catalogue().conditions->tbl(Key("rage"));
  // The last argument is a random extra on top of the amount: 1 to 1 + 2 is written as "1-3".
  EXPECT_EQ(getConditionDesc("weak", Value(1), weak.get(), 2), "1-3 Weak");
  EXPECT_EQ(getConditionDesc("frozen", Value(2), frozen.get()), "Frozen for 2");
  // A negative amount replaces the sign as well.
  EXPECT_EQ(getConditionDesc("rage", Value(-2), rage.get()), "Rage -2");
  language().setLanguage("fr");  // no text of its own: the English hint
  EXPECT_EQ(getConditionDesc("frozen", Value(2), frozen.get()), "Frozen for 2");
}

TEST_F(RuleText, AConditionThatGivesItselfEndsInsteadOfRecursing) {
  // Through once, after and onTurn, and a cycle of two conditions.
  catalogue().conditions->set(Key("loop"), J(R"({"event":"turn","play":{"once":{"loop":1},"after":{"loop":2},
                                                 "onTurn":{"loop":1},"pingpong":1}})"));
  // Closes the second cycle: loop gives pingpong, and pingpong gives loop again. Both records go
  // into the installed catalogue, which TearDown replaces.
  catalogue().conditions->set(Key("pingpong"), J(R"({"event":"turn","play":{"loop":1,"dmg":1}})"));
  // The second time on one road a condition is only named.
  EXPECT_EQ(desc(R"({"loop":1})"), "At turn start: at turn start: 1 damage, 1 loop, onTurn: 1 loop, 1 loop, 2 loop");
  // The same text must come out when the condition is described directly rather than through a
  // card, so this entry point has to count loop as already visited as well.
  EXPECT_EQ(getConditionDesc("loop", Value(1), catalogue().conditions->tbl(Key("loop")).get()),
            "At turn start: at turn start: 1 damage, 1 loop, onTurn: 1 loop, 1 loop, 2 loop");
  // A record that holds itself ends at the depth cap with the text so far.
  TableRef self = J(R"({"dmg":1})");
  // The record is now its own once play, a cycle that involves no condition name. Only the limit
  // on depth can end it.
  self->set(k::once, self);
  std::string text = getCardDesc(*self);
  // Checks just the first 18 characters, which is two rounds of "1 damage" with the comma between
  // them, so the test does not depend on how deep the limit lies.
  EXPECT_EQ(text.substr(0, 18), "1 damage, 1 damage");
  // Breaks the cycle, so that the record no longer holds a reference to itself when the test ends.
  self->remove(k::once);
}

TEST_F(RuleText, DescribingWritesNothingIntoTheRecord) {
  TableRef card = J(R"({"dmg":6,"onUse":{"action":"copy","target":"this","to":"draw"},"energy":"x",
                       "nextTurn":{"draw":1}})");
  // A dump of the whole record as text also reveals a default that was added in passing, at the
  // top level or in a nested play.
  std::string before = dumpJson(Value(card));
  RecordUnit hero(J(R"({"str":1})"));
  std::string first = getCardDesc(*card, &hero);
  EXPECT_EQ(dumpJson(Value(card)), before);
  // A run or battle copy gets the defaults written and reads the same.
  writeRuleTextDefaults(*card, true);
  // None of these fields was in the literal, so the values come from writeRuleTextDefaults.
  EXPECT_EQ(card->num(k::times), 1);
  EXPECT_EQ(card->num(k::lvl), 1);
  EXPECT_EQ(card->num(k::strX), 1);
  EXPECT_EQ(card->tbl(k::onUse)->num(k::copies), 1);
  // The nested play takes over the X cost of its card, because its own draw has to be read as an
  // amount of X.
  EXPECT_EQ(card->tbl(k::nextTurn)->str(k::energy), "x");
  // Defaults that are written out must mean the same as defaults that are absent. If a new default
  // changed the text, a card would read differently in the catalogue and in a run.
  EXPECT_EQ(getCardDesc(*card, &hero), first);
}

TEST_F(RuleText, RelicTexts) {
  // A relic's own hint replaces the text that would be made from its fields: the 5 money in login
  // is not mentioned.
  EXPECT_EQ(getRelicDesc(*J(R"({"tag":"Scrap","hint":"scrap_hint","login":{"money":5}})")).text, "worthless scrap");
  // With nothing but a hint there are no parts, which callers have to test before they use them.
  EXPECT_FALSE(getRelicDesc(*J(R"({"tag":"Scrap","hint":"scrap_hint"})")).parts);
  EXPECT_EQ(
      getRelicDesc(*J(R"({"tag":"Bar","rest":"rest_lift","condition":{"event":"rest_lift","login":{"str":1}}})")).text,
      "Rest option: +1 Strength");
  EXPECT_EQ(getRelicDesc(*J(R"({"tag":"Thorn","condition":{"event":"kill","transfer":"poison","range":"rnd"}})")).text,
            "A kill passes Poison on");
  RelicText quest = getRelicDesc(*J(R"({"tag":"Flame","quest":{"proceed":false,
                                         "change":{"filter":["ctype",1,true],"amount":1}}})"));
  EXPECT_EQ(quest.text, "Pick an attack to change");
  // The quest yields one part, for the change. The field proceed adds no part of its own.
  EXPECT_EQ(quest.parts->size(), 1u);
  // The upgrade phrase comes before the trigger, so only the first word of the whole line gets a
  // capital and "at turn end" stays small.
  EXPECT_EQ(getRelicDesc(*J(R"({"tag":"Iron Heart","relicupgrade":"Ember Heart","condition":{"event":"turnEnd",
                                 "play":{"armor":3}}})"))
                .text,
            "Replaces Ember Heart, at turn end: 3 Block");
  // A run bonus shows its sign; a relic without parts shows its own hint id.
  EXPECT_EQ(getRelicDesc(*J(R"({"tag":"Loaf","login":{"hpmax":7}})")).text, "Hpmax: +7");
  // The id is made from the tag in lower case with an underscore for the space, plus _hint. The
  // language has no such text, so the id itself is shown.
  EXPECT_EQ(getRelicDesc(*J(R"({"tag":"Old Boot"})")).text, "old_boot_hint");
  // Consuming with no relic that answers it: the bare record's hint.
  EXPECT_EQ(getConsumeHint(), "consuming gives nothing");
}

TEST_F(RuleText, ActionDescriptions) {
  // The base of the percentages and caps below: -15% of 80 is -12, and a loss of 999 is shown as
  // the 120 the run really has.
  login_obj()->set(k::hpmax, 80);
  login_obj()->set(k::money, 120);
  // Damage before gold, whatever the order of the keys.
  EXPECT_EQ(actionLine("[Touch]", *J(R"({"money":75,"dmg":10})")), "[Touch] lose 10 HP, gain 75 gold.");
  // An action that only proceeds has no phrase, so the label stands alone, without a full stop.
  EXPECT_EQ(actionLine("[Leave]", *J(R"({"proceed":true})")), "[Leave]");
  EXPECT_EQ(actionLine("", *J(R"({"moneylose":999})")), "lose 120 gold.");
  EXPECT_EQ(actionLine("", *J(R"({"hpmaxper":-15})")), "max HP -12.");
  login_obj()->set(k::hpmax, 75);
  // Both results are rounded to the nearest whole number: a quarter of 75 is 18.75, shown as 19,
  // and 10% of 75 is 7.5, shown as 8. The healing is named first although its key comes second.
  EXPECT_EQ(actionLine("", *J(R"({"hpmaxper":10,"heal":0.25})")), "heal 19, max HP +8.");
  // A price names what it costs in front of what it buys.
  EXPECT_EQ(actionLine("", *J(R"({"price":{"cost":{"money":40},"upgraderandom":2}})")),
            "pay 40 gold: upgrade 2 random cards.");
  EXPECT_EQ(actionLine("[Dig]", *J(R"({"rnd":{"chance":25,"card":"Injury"}})")), "[Dig] 25%: gain Injury.");
  // A hidden chance leaves no trace in the line, not even its percentage.
  EXPECT_EQ(actionLine("[Dig]", *J(R"({"rnd":{"chance":25,"card":"Injury","hidden":true}})")), "[Dig]");
  std::vector<std::string> arr;
  handleOneAction(*J(R"({"fight":"Bandits","msg":"Halt!"})"), arr, "25%: ");
  // A fight and a message give no phrase, and then the prefix must not be added by itself either.
  EXPECT_TRUE(arr.empty());
  handleOneAction(*J(R"({"card":"Shiv","times":3})"), arr, "then ");
  EXPECT_EQ(arr, (std::vector<std::string>{"then gain Shiv x3"}));
}

// The damage a card shows in battle is the damage it deals.
TEST(RuleTextInBattle, ThePreviewIsTheHitTheBattleDeals) {
  // The stacks given to each side before the hit, as JSON records that map a condition to its
  // amount.
  struct Stacks {
    const char* hero;
    const char* foe;
  };
  const Stacks cases[] = {
      {R"({"str":3})", R"({"vulnerable":1})"},
      {R"({"str":-10})", "{}"},
      {R"({"weak":1})", R"({"vulnerable":2})"},
      {R"({"wrath":1,"str":2})", "{}"},
      {"{}", R"({"wrath":1})"},
      {R"({"str":5})", R"({"intangible":1})"},
      {R"({"dmgmultiply":2,"str":1})", "{}"},
      {"{}", R"({"vulnerability":50})"},
      {R"({"divine":1})", R"({"vulnerable":1})"},
      {R"({"wristblade":3,"wrath":1})", "{}"},
  };
  // Each card meets each set of stacks, 5 x 10 = 50 battles. The cards differ in what the formula
  // looks at: strX, dtype, the level, and an energy cost of 0, without which wristblade would not
  // count.
  for (const char* card : {R"({"dmg":6,"ctype":1,"energy":1})", R"({"dmg":7,"strX":3,"ctype":1,"energy":2})",
                           R"({"dmg":9,"dtype":3,"ctype":1,"energy":1})", R"({"dmg":4,"ctype":1,"energy":0})",
                           R"({"dmg":5,"dmgPerUpgrade":3,"lvl":3,"ctype":1,"energy":1})"}) {
    for (const Stacks& s : cases) {
      SCOPED_TRACE(std::string(card) + " hero " + s.hero + " foe " + s.foe);
      // A new battle for each pair, so that neither lost HP nor stacks carry over into the next
      // one.
      vmtest::Arena a;
      for (const char* tag :
           {"vulnerable", "weak", "wrath", "divine", "intangible", "dmgmultiply", "vulnerability", "wristblade"})
        a.con(tag);
      vm::battle::Battle& b = a.start();
      // With 500 HP the foe survives the hit. A kill could cut the loss at the HP that was left,
      // and the comparison would fail for the wrong reason.
      vm::battle::UnitId foe = a.enemy(500);
      for (auto [who, json] : {std::pair{a.hero(), s.hero}, std::pair{foe, s.foe}}) {
        TableRef stacks = vmtest::rec(json);
        // Sets the amounts directly instead of playing cards that give them, so the state before
        // the hit is exactly the one in the table.
        for (const auto& [key, v] : stacks->fields()) vm::battle::setStack(b, who, b.stats.intern(key), v.asNumber());
      }
      TableRef rec = vmtest::rec(card);
      BattleUnit hero(b, a.hero()), enemy(b, foe);
      // Taken before the card is played, because playing it may change the stacks and HP that the
      // preview reads.
      double shown = previewDamage(*rec, &hero, &enemy);
      double before = b.hp(foe);
      vm::battle::useCard(b, rec, foe, a.hero(), false);
      // An exact comparison of the HP lost, so preview and battle must agree on the order of the
      // steps and on the rounding. With Strength -10 both have to give 0, not a negative hit that
      // heals.
      EXPECT_EQ(before - b.hp(foe), shown);
    }
  }
}
