// The editor's rules over a small catalogue: the values gathered from every
// kind of effect record, the reference file and its brace text, the own
// files with their defaults, the tapped values, rows and picker lists,
// and a save read back at the next opening.
#include "core/editor.h"

#include <gtest/gtest.h>

#include "content/catalogue_fixture.h"
#include "content/keys.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"
#include "support/testdirs.h"

using namespace vm;

namespace {

// Reads brace text back: enough of the form to check that what the
// reference file writes says what the record holds.
struct BraceReader {
  // Only a view, so the text must outlive the reader.
  std::string_view s;
  // Position of the next unread character. Each method leaves it just past what it read, so a full
  // read ends with it equal to the text's length.
  std::size_t i = 0;
  // Gives a null character past the end, so callers can test the next character without a bounds
  // check of their own.
  char at() const { return i < s.size() ? s[i] : '\0'; }
  // Starts on the opening quote and stops past the closing one; the other kind of quote is plain
  // text inside. After a backslash, n gives a line break and any other character stands for
  // itself, so \" gives a quote.
  std::string text(char quote) {
    std::string out;
    ++i;
    while (i < s.size() && s[i] != quote) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        out += s[i + 1] == 'n' ? '\n' : s[i + 1];
        i += 2;
        continue;
      }
      out += s[i++];
    }
    ++i;
    return out;
  }
  // The first character decides the kind. A token without quotes runs to the next comma or closing
  // brace; if it is neither true nor false, std::stod reads it and throws when it does not begin
  // with a number.
  Value value() {
    char c = at();
    if (c == '{') return table();
    if (c == '"' || c == '\'') return text(c);
    std::size_t j = i;
    while (j < s.size() && s[j] != ',' && s[j] != '}') ++j;
    std::string tok(s.substr(i, j - i));
    i = j;
    if (tok == "true") return true;
    if (tok == "false") return false;
    return std::stod(tok);
  }
  // Reads list items and keyed fields in whatever order they come, calling value() for each, which
  // comes back here for nested braces.
  Value table() {
    TableRef t = Table::make();
    ++i;
    while (i < s.size() && at() != '}') {
      std::size_t j = i;
      std::string key;
      // A bracketed key has no quotes and ends at "]=": in [my key]=3 the key is "my key", and
      // reading goes on at the 3.
      if (at() == '[') {
        j = s.find("]=", i);
        key = std::string(s.substr(i + 1, j - i - 1));
        i = j + 2;
      } else {
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
        // A word is a key only when "=" follows it. Otherwise i has not moved and value() reads
        // the same word again as a list item, as with true in {1,true}.
        if (j < s.size() && s[j] == '=') {
          key = std::string(s.substr(i, j - i));
          i = j + 1;
        }
      }
      Value v = value();
      if (key.empty())
        t->push(v);
      else
        t->set(Key(key), v);
      if (at() == ',') ++i;
    }
    // Steps over the closing brace. If the text ended without one, i would land one past its
    // length, and the round trip's check on r.i would fail.
    ++i;
    return t;
  }
};

// Broken JSON fails the test with its text and gives an empty value, so the remaining cases still
// run.
Value fromJson(const char* json) {
  auto v = parseJson(json);
  EXPECT_TRUE(v) << json;
  return v ? *v : Value();
}

// Splits at CR LF alone; a lone line feed stays inside its line. Text that ends in CR LF gives one
// more, empty line, so "a\r\n" becomes "a" and "".
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = text.find("\r\n", start);
    out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 2;
  }
}

// Gives each test a small installed catalogue and its own documents folder. Both are program-wide
// settings, as is the log sink, so TearDown has to put them back.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before a workbench is opened, which reads the own files and writes the reference
    // file under this folder.
    setDocumentsDir(docs);
    setupLanguages("en");
    vmtest::CatalogueDir d;
    d.file("data_cards", R"({"cards":[
        {"tag":"Slash","class":"red","rarity":1,"ctype":1,"range":"enemy","energy":1,"dmg":6,"zap":2,"zop":true,
         "onUpgrade":{"dmg":9,"exhaust":false}},
        {"tag":"Guard","class":"red","rarity":2,"ctype":2,"range":"self","energy":"x","armor":0.5,
         "zrec":{"action":"draw"},"choose":[1,2]}],
      "pets":{"wisp":{"passive":{"heal":2},"active":{"dmg":3,"range":"enemy"}}}})");
    // The conditions differ by their fields: expire 1, 2, -1 and 0, none at all (strength), and an
    // event without expire (burn). Later tests sort them into sections and picker lists by these
    // differences.
    d.file("data_conditions", R"({"conditions":{
        "poison":{"expire":1,"event":"turn","play":{"dmg":1,"range":"self"}},
        "weak":{"expire":2},"strength":{},"odd":{"expire":-1,"event":"turnEnd"},
        "stale":{"expire":0},"burn":{"event":"kill"}}})");
    // The ranges ally, owner and party occur only in these moves, so the tests can compare the
    // gathered ranges with the shorter list the editor offers.
    d.file("data_enemies", R"({"enemies":[{"tag":"Rat","scin":1,"hp":10,"cards":[
        {"tag":"Bite","dmg":4,"range":"enemy","weak":1},{"tag":"Call","range":"ally","heal":2},
        {"tag":"Hold","range":"owner","odd":1,"stale":1},{"tag":"Howl","range":"party","poison":2}]}]})");
    d.file("data_relics", R"({"relics":[
        {"tag":"Bell","rarity":1,"scin":3,"condition":{"event":"battle_start","play":{"strength":1,"range":"self"}}},
        {"tag":"Stone","rarity":1,"scin":4}]})");
    installCatalogue(d.load());
    // The sink captures this fixture, so it must not stay installed after the fixture is gone.
    oldLog = setLogSink([this](std::string_view t) { lines.emplace_back(t); });
  }
  void TearDown() override {
    setLogSink(oldLog);
    installCatalogue(Catalogue());
    setDocumentsDir("");
  }
  void write(const char* name, const std::string& text) { ASSERT_TRUE(saveFile(name, text)); }
  // A member initialiser, so the folder is ready before SetUp hands it on.
  std::string docs = vmtest::freshDir("editor");
  std::vector<std::string> lines;
  LogSink oldLog;
};

}  // namespace

TEST_F(Editor, GathersEveryEffectRecordOfTheCatalogue) {
  ParamCatalogue p = gatherParams(catalogue());
  using S = std::set<std::string>;
  // The tag names a record and onUpgrade only holds further values; neither is an attribute,
  // though what is inside onUpgrade is gathered.
  EXPECT_FALSE(p.count("tag"));
  EXPECT_FALSE(p.count("onUpgrade"));
  // Cards, their upgrades, enemy moves, pet plays and condition plays.
  EXPECT_EQ(p["dmg"], (S{"1", "3", "4", "6", "9"}));
  EXPECT_EQ(p["exhaust"], (S{"false"}));
  EXPECT_EQ(p["energy"], (S{"1", "x"}));
  EXPECT_EQ(p["armor"], (S{"0.5"}));
  EXPECT_EQ(p["heal"], (S{"2"}));
  // A nested record counts as one value, kept as its JSON text. Its inner key does not become an
  // attribute: "action" is missing from the names listed in the reference file test.
  EXPECT_EQ(p["zrec"], (S{R"({"action":"draw"})"}));
  EXPECT_EQ(p["choose"], (S{"[1,2]"}));
  EXPECT_EQ(p["range"], (S{"ally", "enemy", "owner", "party", "self"}));
  EXPECT_EQ(p["strength"], (S{"1"})) << "a relic condition's play";
  // An event counts where a play stands beside it (poison, the relic), not
  // alone (odd, burn).
  EXPECT_EQ(p["event"], (S{"battle_start", "turn"}));
  EXPECT_FALSE(p.count("expire")) << "condition records themselves are not effect records";
}

TEST_F(Editor, BraceTextQuotesTextsAndKeysByTheirContent) {
  struct Case {
    const char* json;
    const char* brace;
  };
  // Texts take double quotes, or single ones when they hold a double quote and no single one; with
  // both kinds inside, the double ones are escaped. A key stands bare when it looks like a name,
  // and goes in brackets when it starts with a digit or holds a space or a dash.
  const Case cases[] = {
      {R"({})", "{}"},
      {R"([1,"a",true,0.25])", R"({1,"a",true,0.25})"},
      {R"({"dmg":6,"range":"self"})", R"({dmg=6,range="self"})"},
      {R"({"_a1":1,"2x":2,"my key":3,"a-b":4})", "{_a1=1,[2x]=2,[my key]=3,[a-b]=4}"},
      {R"({"t":"say \"hi\""})", R"({t='say "hi"'})"},
      {R"({"t":"it's \"odd\""})", R"({t="it's \"odd\""})"},
      {R"({"t":"it's"})", R"({t="it's"})"},
      {R"({"t":"two\nlines"})", R"({t="two\nlines"})"},
      {R"({"t":"\"a\"\n\"b\""})", R"({t='"a"\n"b"'})"},
      {R"({"play":{"range":"self","poison":[2,{"x":false}]}})", R"({play={range="self",poison={2,{x=false}}}})"},
      {R"({"n":-3,"big":1e20})", "{n=-3,big=1e+20}"},
  };
  for (const Case& c : cases) EXPECT_EQ(braceText(fromJson(c.json)), c.brace) << c.json;
  // A table with both parts: its list first.
  TableRef mixed = Table::record({{k::dmg, 2}});
  // The item is pushed after the field was set, so the expected text shows that the order of
  // writing does not follow the order of adding.
  mixed->push("first");
  EXPECT_EQ(braceText(mixed), R"({"first",dmg=2})");
}

TEST_F(Editor, BraceTextReadsBackAsTheRecordItWasWrittenFrom) {
  // The last record holds texts that look like a record and a list. They must come back as texts,
  // which works only if the quotes are written.
  const char* records[] = {
      R"({"a":"plain","b":"say \"hi\"","c":"it's \"odd\"","d":"two\nlines","e":"'"})",
      R"({"play":{"range":"self","onUse":{"action":"draw","amount":2}},"list":[1,"x",{"k":true}],"my key":0.5})",
      R"([{},"{not a record}","[1]",{"x":"a'b"}])",
  };
  for (const char* json : records) {
    Value v = fromJson(json);
    std::string brace = braceText(v);
    BraceReader r{brace};
    Value back = r.value();
    // The reader must have used up the text exactly; anything left over means that a brace or
    // quote was written wrong.
    EXPECT_EQ(r.i, brace.size()) << brace;
    EXPECT_EQ(dumpJson(back), dumpJson(v)) << json << " -> " << brace;
  }
}

TEST_F(Editor, TheReferenceFileListsValuesConditionsAndPowers) {
  // Only zap gets a text and a hint. zop has neither, so the two entries checked below show both
  // forms of the line.
  language().addCurWord("zap", "Zap");
  language().addCurWord("zap_hint", "Zaps a foe");
  ParamCatalogue p = gatherParams(catalogue());
  std::string text = prmsText(p, *catalogue().conditions);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n") << "no line end after the last line";
  std::string noCr = text;
  // Removes each CR LF pair, so a line feed that is left must have stood without its CR.
  for (std::size_t q = noCr.find("\r\n"); q != std::string::npos; q = noCr.find("\r\n", q)) noCr.erase(q, 2);
  EXPECT_EQ(noCr.find('\n'), std::string::npos) << "every line ends in CR LF";

  std::vector<std::string> l = crlfLines(text);
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "[stats]");
  EXPECT_EQ(l[1], "[values - values already on other cards]");
  // Entries in byte order, two lines and an empty one each; no condition among them.
  std::vector<std::string> names;
  std::size_t i = 2;
  // An entry takes three lines: name, values and an empty one. The loop stops where a name should
  // stand but the line is empty, and i stays on that line for the section check further down.
  for (; i + 2 < l.size() && !l[i].empty(); i += 3) {
    names.push_back(l[i].substr(0, l[i].find('\t')));
    EXPECT_EQ(l[i + 1].rfind("\t\tvalues:\t", 0), 0u) << l[i + 1];
    EXPECT_EQ(l[i + 2], "");
  }
  // gatherParams also found strength, and Bite's weak, as attributes, but names of conditions are
  // left out here because they have sections of their own.
  EXPECT_EQ(names, (std::vector<std::string>{"armor", "choose", "class", "ctype", "dmg", "energy", "event", "exhaust",
                                             "heal", "range", "rarity", "zap", "zop", "zrec"}));
  // Joins an entry's two lines with "|". The search includes the tab after the name, so a longer
  // name with the same beginning does not match.
  auto entry = [&](const std::string& name) {
    for (std::size_t j = 2; j + 1 < l.size(); ++j)
      if (l[j].rfind(name + "\t", 0) == 0) return l[j] + "|" + l[j + 1];
    return std::string("missing");
  };
  EXPECT_EQ(entry("zap"), "zap\t\"Zap\"\tZaps a foe|\t\tvalues:\t2");
  EXPECT_EQ(entry("zop"), "zop\tzop_hint|\t\tvalues:\ttrue") << "no text: the hint's id alone";
  auto values = [&](const std::string& name) { return entry(name).substr(entry(name).find('|') + 1); };
  EXPECT_EQ(values("dmg"), "\t\tvalues:\t1, 3, 4, 6, 9");
  EXPECT_EQ(values("zrec"), "\t\tvalues:\t{\"action\":\"draw\"}");
  EXPECT_EQ(values("range"), "\t\tvalues:\tally, enemy, owner, party, self") << "the file still lists the ally ranges";

  // Then two empty lines before each condition section.
  ASSERT_LT(i + 3, l.size());
  EXPECT_EQ(std::vector<std::string>(l.begin() + static_cast<long>(i), l.begin() + static_cast<long>(i) + 3),
            (std::vector<std::string>{"", "", "[conditions]"}));
  // The rest of the file as one string with "|" after each line, so an empty line shows as a bare
  // "|".
  std::string tail;
  for (std::size_t j = i + 3; j < l.size(); ++j) tail += l[j] + "|";
  // The texts come from get_txt because the language files may name these conditions; odd and
  // stale have no hint, so there the hint's id is expected.
  std::string poison = "poison\t" + get_txt("poison") + "\t" + get_txt("poison_hint") +
                       "|\tcondition:\t{expire=1,event=\"turn\",play={dmg=1,range=\"self\"}}|";
  std::string odd = "odd\t" + get_txt("odd") + "\todd_hint|\tcondition:\t{expire=-1,event=\"turnEnd\"}|";
  std::string stale = "stale\t" + get_txt("stale") + "\tstale_hint|\tcondition:\t{expire=0}|";
  std::string weak = "weak\t" + get_txt("weak") + "\t" + get_txt("weak_hint") + "|\tcondition:\t{expire=2}|";
  std::string strength =
      "strength\t" + get_txt("strength") + "\t" + get_txt("strength_hint") + "|\tpower:\t{}";
  // Conditions come in byte order, including those with expire 0 or -1; strength, with no fields
  // at all, goes under powers. burn has an event but no expire and is in neither section.
  EXPECT_EQ(tail, odd + poison + stale + weak + "||[powers]|" + strength + "|");
}

TEST_F(Editor, OwnFilesThatAreMissingEmptyOrNoListGiveTheDefaults) {
  struct Case {
    std::optional<std::string> text;
    std::vector<std::string> tags;
  };
  const std::vector<std::string> defaults = {"New Attack", "New Skill", "New Power"};
  // What counts is whether the text is a JSON list. An object gives the defaults even with a "1"
  // key, while "[]" is a real, empty list and stays empty. In a mixed list the records are kept
  // and other items dropped; {} is a record, so it stays with an empty tag.
  const Case cases[] = {
      {std::nullopt, defaults},
      {"", defaults},
      {"not json", defaults},
      {"{}", defaults},
      {R"({"tag":"Solo"})", defaults},
      {R"({"1":{"tag":"Keyed"}})", defaults},
      {"[]", {}},
      {R"([{"tag":"Mine"}])", {"Mine"}},
      {R"([1,"two",{"tag":"Kept"},null,[3],{}])", {"Kept", ""}},
  };
  for (const Case& c : cases) {
    TableRef l = ownListFromText(c.text, OwnKind::Card);
    std::vector<std::string> tags;
    for (const Value& v : l->items()) tags.push_back(v.tablePtr()->str(k::tag));
    EXPECT_EQ(tags, c.tags) << c.text.value_or("(missing)");
  }
  // The defaults as the three files start.
  EXPECT_EQ(dumpJson(defaultOwnCards()),
            R"([{"tag":"New Attack","class":"none","rarity":1,"ctype":1,"range":"enemy","energy":0,"onUpgrade":{}},)"
            R"({"tag":"New Skill","class":"none","rarity":2,"ctype":2,"range":"self","energy":1,"onUpgrade":{}},)"
            R"({"tag":"New Power","class":"none","rarity":3,"ctype":3,"range":"self","energy":2,"onUpgrade":{}}])");
  // The first potion's tag is "Potion1 " with a space at its end, unlike the "Potion 2" form of
  // added ones. Other tests compare it exactly.
  EXPECT_EQ(dumpJson(defaultOwnPotions()),
            R"([{"tag":"Potion1 ","class":"none","rarity":1,"ctype":"potion","range":"enemy","dmg":20}])");
  EXPECT_EQ(dumpJson(defaultOwnRelics()),
            R"([{"tag":"Relic 1","rarity":0,"scin":109,"ctype":"relic",)"
            R"("condition":{"event":"battle_won","play":{"range":"self"}}}])");
  // Each call makes records of its own.
  EXPECT_NE(defaultOwnCards()->at(1).tablePtr(), defaultOwnCards()->at(1).tablePtr());
}

TEST_F(Editor, ATappedValueTextBecomesTheValueItStandsFor) {
  struct Case {
    const char* text;
    const char* json;  // the stored value
  };
  // A text becomes a number, record or list only when it is valid JSON as a whole. "02" and "nan"
  // are not valid JSON numbers and "{broken" does not parse, so they stay texts, as does the empty
  // text.
  const Case cases[] = {
      {"false", "false"},   {"true", "true"},        {"2", "2"},
      {"-1.5", "-1.5"},     {"1e3", "1000"},         {"0", "0"},
      {"02", "\"02\""},     {"nan", "\"nan\""},      {"x", "\"x\""},
      {"enemy", "\"enemy\""}, {R"({"action":"draw"})", R"({"action":"draw"})"},
      {"[1,2]", "[1,2]"},   {"{broken", "\"{broken\""}, {"[", "\"[\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpJson(valueOfText(c.text)), c.json) << c.text;
}

TEST_F(Editor, OpeningWritesTheFileAndNeverOffersAllyRanges) {
  Workbench w = openWorkbench(catalogue());
  auto prms = loadFile(kPrmsFile);
  ASSERT_TRUE(prms);
  // The file lists five ranges while the row below offers two: ally, owner and party are dropped
  // for the row and not from the gathered values.
  EXPECT_NE(prms->find("\t\tvalues:\tally, enemy, owner, party, self"), std::string::npos);
  std::vector<std::string> shown;
  for (const RowValue& v : w.rowValues("range")) shown.push_back(v.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"enemy", "self"}));
  // The first own card is shown with the base mark and no frame.
  ASSERT_TRUE(w.shown);
  // The position in an OwnRef starts at 0, while at() on the lists starts at 1: this is the record
  // at(1) gives.
  EXPECT_EQ(*w.shown, (OwnRef{OwnKind::Card, 0}));
  EXPECT_EQ(w.shownRecord()->str(k::tag), "New Attack");
  EXPECT_EQ(w.mark, EditMark::Base);
  EXPECT_FALSE(w.markChosen);
  EXPECT_EQ(w.rows, basicRows());
  EXPECT_EQ(w.shownRows(), (std::vector<std::string>{"class", "rarity", "ctype", "energy", "range"}));
}

TEST_F(Editor, RowsLabelRecordsListsAndEventsAndMarkTheShownValue) {
  Workbench w = openWorkbench(catalogue());
  // Writes a row's values as one text each: the label, then the full text in brackets if the value
  // is hinted, then a star if the shown record holds it.
  auto labels = [&](const std::string& attr) {
    std::vector<std::string> out;
    for (const RowValue& v : w.rowValues(attr))
      out.push_back(v.label + (v.hinted ? "(" + v.text + ")" : "") + (v.current ? "*" : ""));
    return out;
  };
  EXPECT_EQ(labels("range"), (std::vector<std::string>{"enemy*", "self"}));
  EXPECT_EQ(labels("energy"), (std::vector<std::string>{"1", "x"})) << "the card's 0 occurs nowhere else";
  // Records and lists are too long for a label, so they are numbered: t1 is the first record, a1
  // the first list, and events get a plain number.
  EXPECT_EQ(labels("zrec"), (std::vector<std::string>{R"(t1({"action":"draw"}))"}));
  EXPECT_EQ(labels("choose"), (std::vector<std::string>{"a1([1,2])"}));
  EXPECT_EQ(labels("event"), (std::vector<std::string>{"1(battle_start)", "2(turn)"}));
  // A relic: its own record's keys mark (not its play's), and the event row joins for good.
  ASSERT_TRUE(w.show({OwnKind::Relic, 0}));
  // Neither value has a star although the relic's play has range "self", because marks are read
  // from the relic record itself.
  EXPECT_EQ(labels("range"), (std::vector<std::string>{"enemy", "self"}));
  // A relic shows no ctype or energy row. Those rows are hidden and not removed, as they are back
  // when a card is shown.
  EXPECT_EQ(w.shownRows(), (std::vector<std::string>{"class", "rarity", "range", "event"}));
  ASSERT_TRUE(w.show({OwnKind::Card, 1}));
  EXPECT_EQ(w.shownRows(), (std::vector<std::string>{"class", "rarity", "ctype", "energy", "range", "event"}));
  // A position past the end of the list is refused, and the record shown before stays.
  EXPECT_FALSE(w.show({OwnKind::Potion, 5}));
  EXPECT_EQ(*w.shown, (OwnRef{OwnKind::Card, 1}));
}

TEST_F(Editor, ValuesGoToTheCardItsUpgradeThePotionOrTheRelicCondition) {
  Workbench w = openWorkbench(catalogue());
  TableRef attack = w.shownRecord();
  ASSERT_TRUE(w.addRow("exhaust"));
  // A row can be there only once, so a second call changes nothing and returns false.
  EXPECT_FALSE(w.addRow("exhaust"));
  EXPECT_TRUE(w.tapValue("exhaust", "false"));
  // The tapped text must be stored as a boolean; kept as the text "false" it would be another kind
  // of value.
  EXPECT_TRUE(attack->get(k::exhaust).isBool());
  EXPECT_FALSE(attack->get(k::exhaust).asBool());
  EXPECT_TRUE(w.tapValue("rarity", "2"));
  EXPECT_EQ(attack->get(k::rarity), Value(2));
  // Under the upgraded mark only the upgrade changes.
  w.setMark(EditMark::Upgraded);
  EXPECT_TRUE(w.markChosen);
  EXPECT_TRUE(w.tapValue("range", "self"));
  EXPECT_EQ(attack->str(k::range), "enemy");
  // The card keeps "enemy" and its upgrade gets "self", so the two can differ after the mark is
  // changed.
  EXPECT_EQ(attack->tbl(k::onUpgrade)->str(k::range), "self");
  // A card without an upgrade record: nothing changes.
  attack->remove(k::onUpgrade);
  // The tap is refused and no empty upgrade record is made to receive it.
  EXPECT_FALSE(w.tapValue("range", "enemy"));
  EXPECT_FALSE(attack->has(k::onUpgrade));
  // The potion itself, whatever the mark.
  ASSERT_TRUE(w.show({OwnKind::Potion, 0}));
  EXPECT_EQ(w.mark, EditMark::Upgraded) << "the mark stays";
  EXPECT_TRUE(w.tapValue("range", "self"));
  EXPECT_EQ(w.shownRecord()->str(k::range), "self");
  EXPECT_EQ(w.shownRecord()->num(k::times), 1) << "what its rule text read as a default is stored";
  // A relic: the play, and the event on its condition.
  ASSERT_TRUE(w.show({OwnKind::Relic, 0}));
  TableRef relic = w.shownRecord();
  EXPECT_TRUE(w.tapValue("range", "enemy"));
  EXPECT_TRUE(w.tapValue("event", "turn"));
  // The range went into the play and the event onto the condition around it. times and lvl were
  // not tapped: they are defaults that the tap stored along the way.
  EXPECT_EQ(dumpJson(relic->get(k::condition)), R"({"event":"turn","play":{"range":"enemy","times":1,"lvl":1}})");
  EXPECT_TRUE(w.tapValue("onUse", R"({"action":"draw"})"));
  EXPECT_EQ(dumpJson(relic->tbl(k::condition)->tbl(k::play)->get(k::onUse)), R"({"action":"draw"})");
}

TEST_F(Editor, RemovingAnAddedRowTakesItsKeyAndBringsItBackToThePicker) {
  Workbench w = openWorkbench(catalogue());
  // Asks for the lists anew on each call, since adding or removing a row changes them.
  auto inList = [&](std::size_t n, const std::string& attr) {
    auto l = w.pickerLists()[n];
    return std::find(l.begin(), l.end(), attr) != l.end();
  };
  using V = std::vector<std::string>;
  auto lists = w.pickerLists();
  // The first list holds plain attributes and the other three hold conditions: strength without
  // expire, poison with 1, weak with 2. Attributes that already have a basic row, such as rarity,
  // are not offered.
  EXPECT_EQ(lists[0], (V{"armor", "choose", "dmg", "event", "exhaust", "heal", "zap", "zop", "zrec"}));
  EXPECT_EQ(lists[1], (V{"strength"}));
  EXPECT_EQ(lists[2], (V{"poison"}));
  EXPECT_EQ(lists[3], (V{"weak"})) << "odd (-1) and stale (0) are in no list";
  ASSERT_TRUE(w.addRow("poison"));
  EXPECT_FALSE(inList(2, "poison"));
  ASSERT_TRUE(w.tapValue("poison", "2"));
  EXPECT_FALSE(w.removeRow("rarity")) << "a basic row stays";
  EXPECT_TRUE(w.shownRecord()->has(k::rarity));
  ASSERT_TRUE(w.removeRow("poison"));
  // Removing the row also deletes the value tapped in it; otherwise the card would keep a poison
  // that no row shows.
  EXPECT_FALSE(w.shownRecord()->has(k::poison));
  EXPECT_TRUE(inList(2, "poison"));
  // On a relic the key leaves the play, the event row's too.
  ASSERT_TRUE(w.show({OwnKind::Relic, 0}));
  ASSERT_TRUE(w.addRow("dmg"));
  ASSERT_TRUE(w.tapValue("dmg", "4"));
  ASSERT_TRUE(w.removeRow("dmg"));
  TableRef cond = w.shownRecord()->tbl(k::condition);
  EXPECT_FALSE(cond->tbl(k::play)->has(k::dmg));
  ASSERT_TRUE(w.removeRow("event"));
  // Removal takes the key from the play, where there is no event, so the condition keeps
  // "battle_won" although its row is gone.
  EXPECT_EQ(cond->str(k::event), "battle_won");
  EXPECT_TRUE(inList(0, "event"));
  // Without an edit target the row still goes.
  cond->remove(k::play);
  // With the play removed a relic has no record to take the value from, yet the row can be added
  // and removed as before.
  ASSERT_TRUE(w.addRow("heal"));
  EXPECT_TRUE(w.removeRow("heal"));
}

TEST_F(Editor, PlusButtonsNumberNewPotionsAndRelics) {
  Workbench w = openWorkbench(catalogue());
  w.addRecord(OwnKind::Potion);
  w.addRecord(OwnKind::Potion);
  w.addRecord(OwnKind::Relic);
  w.addRecord(OwnKind::Card);
  auto tags = [&](OwnKind kind) {
    std::vector<std::string> out;
    for (const Value& v : w.own.list(kind)->items()) out.push_back(v.tablePtr()->str(k::tag));
    return out;
  };
  // An added record takes its position in the list as its number: one potion was there, so the
  // next two are 2 and 3.
  EXPECT_EQ(tags(OwnKind::Potion), (std::vector<std::string>{"Potion1 ", "Potion 2", "Potion 3"}));
  EXPECT_EQ(tags(OwnKind::Relic), (std::vector<std::string>{"Relic 1", "Relic 2"}));
  // Cards are not numbered; an added one is another "New Attack" with the same tag as the first.
  EXPECT_EQ(tags(OwnKind::Card), (std::vector<std::string>{"New Attack", "New Skill", "New Power", "New Attack"}));
  EXPECT_EQ(dumpJson(w.own.mypotions->at(3)), dumpJson(newOwnPotion(3)));
  EXPECT_EQ(w.own.myitems->at(2).tablePtr()->tbl(k::condition)->str(k::event), "battle_won");
}

TEST_F(Editor, SavedRecordsComeBackAtTheNextOpeningAndUnsavedEditsDoNot) {
  {
    // The workbench lives only inside these braces, so the one opened later has nothing but the
    // files to read from.
    Workbench w = openWorkbench(catalogue());
    w.addRow("dmg");
    w.tapValue("dmg", "6");
    w.addRecord(OwnKind::Potion);
    ASSERT_TRUE(w.save());
    w.tapValue("dmg", "9");  // after the save: dropped
  }
  for (const char* f : {kMyCardsFile, kMyPotionsFile, kMyRelicsFile}) {
    auto text = loadFile(f);
    ASSERT_TRUE(text) << f;
    auto v = parseJson(*text);
    // A table without fields holds list items alone, so each file is a JSON array and not an
    // object with numbered keys.
    ASSERT_TRUE(v && v->isTable() && v->tablePtr()->fieldCount() == 0) << f << " is one JSON array";
  }
  Workbench again = openWorkbench(catalogue());
  // The saved 6 comes back and the later 9 does not, so a tap changes only memory until save() is
  // called.
  EXPECT_EQ(again.shownRecord()->get(k::dmg), Value(6));
  EXPECT_EQ(again.own.mypotions->size(), 2u);
  // The dmg value is in the saved card, but the row added for it is not saved.
  EXPECT_EQ(again.rows, basicRows()) << "the rows start afresh";
  // An empty list is kept as a list.
  again.own.mycards = Table::make();
  ASSERT_TRUE(again.save());
  // The empty list must be written as "[]": as "{}" it would not count as a list, and the next
  // opening would bring the default cards back.
  EXPECT_EQ(*loadFile(kMyCardsFile), "[]");
  Workbench empty = openWorkbench(catalogue());
  // Potions and relics are still there, but opening does not turn to them when the card list is
  // empty.
  EXPECT_FALSE(empty.shown) << "no record is shown until one is tapped";
  // With no record shown, a tap is refused and there is no edit target, so callers must allow for
  // an empty one.
  EXPECT_FALSE(empty.tapValue("rarity", "1"));
  EXPECT_FALSE(empty.editTarget("rarity"));
}
