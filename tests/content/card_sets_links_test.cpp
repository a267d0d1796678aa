// What the shared starter, red, green, colourless and negative card sets
// lean on: a condition entry for every stack they give, a picture and an
// English name for every card, texts for their conditions and messages, the
// upgrade patches landing on their cards, and the cards given in full.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "content/card_keys.h"
#include "content/catalogue.h"
#include "content/lang_bridge.h"
#include "framework/value.h"
#include "framework/value_json.h"

namespace fs = std::filesystem;
using vm::Catalogue;
using vm::Key;
using vm::KeyForm;
using vm::Table;
using vm::ConstTableRef;
using vm::TableRef;
using vm::Value;

namespace {

// A card belongs to these sets only if both its file and its class are listed. The file names are
// also used to read the modules from content/json.
const std::set<std::string> kFiles = {"data_cards.json", "data_cards_none.json"};
const std::set<std::string> kClasses = {"any", "red", "green", "none", "negative"};
// The picture folders in which a card of class "any" must also appear, one for each hero.
const std::vector<std::string> kHeroClasses = {"red", "green", "blue", "violet", "blood", "fire", "voodoo", "mech"};

// The tests take Table pointers from this catalogue and never change it; where a record has to be
// altered, they work on a copy.
const Catalogue& game() { return vmtest::shippedCatalogue(); }

std::vector<const Table*> ourCards() {
  // Keeps catalogue order, which the check of the negative cards by position relies on.
  std::vector<const Table*> out;
  for (const Value& v : game().cards->items())
    if (const Table* t = v.tablePtr(); t && kFiles.count(game().originOf(t)) && kClasses.count(t->str(Key("class"))))
      out.push_back(t);
  return out;
}

std::string fileText(const fs::path& p) {
  // A file that cannot be opened gives an empty string, so callers notice it only through a failed
  // parse or an empty result.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Walks an effect record and every effect record nested in it; a key that is
// no key of the record forms and holds a number gives stacks, so it must name
// a condition. `where` collects the stack keys found, with where they stand.
void walkEffect(const Table& rec, const std::string& path, std::map<std::string, std::string>& stacks);

// The form of a key decides which parts of its value are effect records. Only those go back to
// walkEffect, so a plain number such as the "amount" of an onUse record is not taken for a stack.
void walkNested(const Value& v, KeyForm form, const std::string& path, std::map<std::string, std::string>& stacks) {
  const Table* t = v.tablePtr();
  if (!t) return;
  // Follows one named child if it is there and extends the path, so that a failure can say where
  // the key stands.
  auto sub = [&](const char* k) {
    if (ConstTableRef r = t->tbl(Key(k))) walkEffect(*r, path + "." + k, stacks);
  };
  switch (form) {
    case KeyForm::Effect:
    case KeyForm::Upgrade:
      walkEffect(*t, path, stacks);
      break;
    case KeyForm::EffectList:
      // Lists are 1-based, and entries that are no tables are passed over.
      for (std::size_t i = 1; i <= t->size(); ++i)
        if (const Table* r = t->at(i).tablePtr()) walkEffect(*r, path + "[" + std::to_string(i) + "]", stacks);
      break;
    case KeyForm::RndBranch:
      // Only the second element is walked as an effect record.
      if (const Table* r = t->at(2).tablePtr()) walkEffect(*r, path + "[2]", stacks);
      break;
    case KeyForm::IfStatement:
      sub("play");
      sub("otherwise");
      break;
    case KeyForm::UseObj:
      sub("onCount");
      sub("onNegativeCard");
      sub("play");
      break;
    case KeyForm::Hand:
    case KeyForm::OnPet:
      sub("onCount");
      break;
    case KeyForm::OnConditions:
      sub("onCount");
      sub("onStack");
      break;
    case KeyForm::OnEvent:
      sub("play");
      break;
    case KeyForm::AttrChange:
      // The onUse record here has the UseObj form, so it goes through walkNested again and not
      // straight to walkEffect, which would read its numbers as stacks.
      if (const Value* u = t->find(Key("onUse"))) walkNested(*u, KeyForm::UseObj, path + ".onUse", stacks);
      break;
    // Other forms are not searched for stacks.
    default:
      break;
  }
}

void walkEffect(const Table& rec, const std::string& path, std::map<std::string, std::string>& stacks) {
  for (const auto& [k, v] : rec.fields()) {
    const std::string key = k.str();
    // A known key is never a stack itself, even when it holds a number; it can only lead to nested
    // effects. An unknown key whose value is no number is ignored.
    if (const vm::KeySpec* spec = vm::findCardKey(key)) {
      walkNested(v, spec->form, path + "." + key, stacks);
    } else if (v.isNumber()) {
      std::string base = key;
      // The ending "Rnd" is cut off so that the key is checked against its base condition:
      // "weakRnd" is filed under "weak". The length test leaves a key that is just "Rnd" whole.
      if (base.size() > 3 && base.compare(base.size() - 3, 3, "Rnd") == 0) base.resize(base.size() - 3);
      // emplace keeps the first place found, so a failure names one spot even when many cards use
      // the key.
      stacks.emplace(base, path + "." + key);
    }
  }
}

std::map<std::string, std::string> stackKeysOfOurSets() {
  std::map<std::string, std::string> stacks;
  // The path begins with the card's tag, so a reported place starts with the card's name.
  for (const Table* card : ourCards()) walkEffect(*card, card->str(Key("tag")), stacks);
  // The plays of the conditions these modules bring.
  for (const auto& file : kFiles) {
    // Read from the module files and not from the catalogue, so that only conditions brought by
    // these two files are walked.
    auto doc = vm::parseJson(fileText(fs::path(VM_SOURCE_DIR) / "content" / "json" / file));
    if (!doc) continue;
    if (TableRef conds = doc->asTable()->tbl(Key("conditions")))
      for (const auto& [tag, entry] : conds->fields()) {
        // The condition's own tag joins the map too, so the tests also require a catalogue entry
        // and an English hint for it, even if no card gives it.
        stacks.emplace(tag.str(), file + ": conditions");
        for (const char* k : {"play", "onAdd", "onExpire"})
          if (ConstTableRef r = entry.asTable() ? entry.asTable()->tbl(Key(k)) : nullptr)
            walkEffect(*r, tag.str() + "." + k, stacks);
      }
  }
  return stacks;
}

// Order-insensitive equality of two records (lists compared in order).
bool sameValue(const Value& a, const Value& b) {
  const Table* x = a.tablePtr();
  const Table* y = b.tablePtr();
  // Unless both sides are tables they are compared as JSON text, so a table never equals a plain
  // value.
  if (!x || !y) return vm::dumpJson(a) == vm::dumpJson(b);
  // With equal field counts, checking every field of x against y is enough; y cannot hold an extra
  // one.
  if (x->fieldCount() != y->fieldCount() || x->size() != y->size()) return false;
  for (const auto& [k, v] : x->fields()) {
    const Value* w = y->find(k);
    if (!w || !sameValue(v, *w)) return false;
  }
  for (std::size_t i = 1; i <= x->size(); ++i)
    if (!sameValue(x->at(i), y->at(i))) return false;
  return true;
}

std::set<std::string> englishTextIds() {
  std::set<std::string> ids;
  std::istringstream in(fileText(fs::path(VM_SOURCE_DIR) / "data" / "lang_en.xml"));
  std::string line;
  // A scan by line, not an XML parser: the id is the text between the first character that is no
  // space and the first =" on the line. A line such as miss="..." gives "miss", and a second
  // attribute on the same line would not be seen.
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(' ');
    auto eq = line.find("=\"");
    if (start != std::string::npos && eq != std::string::npos && eq > start) ids.insert(line.substr(start, eq - start));
  }
  return ids;
}

}  // namespace

TEST(BaseCardSetsLinks, EveryStackKeyHasAConditionEntry) {
  auto stacks = stackKeysOfOurSets();
  // Guards against a walk that finds hardly anything, in which case the loop below would pass
  // without testing much.
  EXPECT_GT(stacks.size(), 30u);
  for (const auto& [tag, where] : stacks)
    EXPECT_TRUE(game().findCondition(tag)) << "\"" << tag << "\" gives stacks (" << where << ") but has no condition entry";
}

TEST(BaseCardSetsLinks, EveryCardHasAPictureAndItsTagAsEnglishName) {
  const fs::path root = VM_SOURCE_DIR;
  for (const Table* card : ourCards()) {
    const std::string tag = card->str(Key("tag")), cls = card->str(Key("class"));
    // The same id names the picture file and the English text, so one wrong id shows up in both
    // checks.
    const std::string id = vm::catalogueNameId(tag);
    std::vector<std::string> folders = {cls};
    // A card of class "any" needs nine pictures: one in its own folder and one in each of the
    // eight hero folders.
    if (cls == "any") folders.insert(folders.end(), kHeroClasses.begin(), kHeroClasses.end());
    for (const auto& folder : folders) {
      fs::path pic = root / "image" / "cards" / folder / (id + ".jpg");
      EXPECT_TRUE(fs::exists(pic)) << tag << ": no picture " << pic.string();
    }
    EXPECT_EQ(vm::registeredEnglishName(id), tag);
  }
  // The shared images are named by number: rarities run from 0 to 3 and card types from 1 to 5.
  for (int r = 0; r <= 3; ++r)
    EXPECT_TRUE(fs::exists(root / "image" / ("cards_rarity_" + std::to_string(r) + ".png"))) << r;
  for (int c = 1; c <= 5; ++c) EXPECT_TRUE(fs::exists(root / "image" / ("cards_ctype" + std::to_string(c) + ".png"))) << c;
}

TEST(BaseCardSetsLinks, ConditionsAndMessagesHaveEnglishTexts) {
  const auto ids = englishTextIds();
  ASSERT_FALSE(ids.empty());
  for (const auto& [tag, where] : stackKeysOfOurSets()) {
    // Hidden conditions need no hint. A key without any condition entry is not excused here and
    // must still have one.
    if (ConstTableRef entry = game().findCondition(tag); entry && entry->boolean(Key("hidden"))) continue;
    EXPECT_TRUE(ids.count(tag + "_hint")) << tag << "_hint";
  }
  // These ids are listed by hand because the stack keys do not lead to all of them.
  for (const char* id : {"exhaust_failed", "nothing_to_pick_from", "card_upgraded", "too_much_potions", "ignored",
                         "prevented", "untargetable", "interrupted", "miss", "rule_unplayable_hint",
                         "rule_harmed_hint", "rule_lastcard_hint", "rule_attack_hand_hint", "rule_empydeck_hint",
                         "rule_only_attack_hint", "entangled_hint", "silenceskills_hint", "dmgmultiply",
                         "preventdmg", "doubletap", "doubleskill", "doublepower", "doubleplay", "doubleheavytap",
                         "corpseexplosion"})
    EXPECT_TRUE(ids.count(id)) << id;
}

TEST(BaseCardSetsLinks, EveryUpgradePatchFindsItsCard) {
  auto doc = vm::parseJson(fileText(fs::path(VM_SOURCE_DIR) / "content" / "json" / "data_conditions.json"));
  ASSERT_TRUE(doc);
  TableRef groups = doc->asTable()->tbl(Key("upgradePatches"));
  ASSERT_TRUE(groups);
  // What each patch group must hold. The counts by type add up to the rows: 19 + 17 + 8 = 44 for
  // the first group and 3 + 15 + 2 = 20 for the second.
  struct Group {
    const char* guard;
    const char* cls;
    std::size_t rows;
    std::map<std::string, int> types;
  };
  const std::vector<Group> want = {
      {"Boomerang", "red", 44, {{"attack", 19}, {"skill", 17}, {"power", 8}}},
      {"Shiv", "none", 20, {{"attack", 3}, {"skill", 15}, {"power", 2}}},
  };
  static const char* typeNames[] = {"?", "attack", "skill", "power", "status", "curse"};
  // Has to stop the test on failure, since the groups are then read by the positions of want.
  ASSERT_EQ(groups->size(), want.size());
  // Shared by both groups, so a card patched once in each is caught as well. It is used again
  // below to tell patched cards from the rest.
  std::set<std::string> patched;
  for (std::size_t g = 0; g < want.size(); ++g) {
    // The vector counts from 0 and the table from 1.
    const Table& group = *groups->at(g + 1).tablePtr();
    EXPECT_EQ(group.str(Key("guard")), want[g].guard);
    ConstTableRef rows = group.tbl(Key("cards"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), want[g].rows) << want[g].guard;
    std::map<std::string, int> types;
    for (const Value& rv : rows->items()) {
      const Table& row = *rv.tablePtr();
      const std::string tag = row.str(Key("tag"));
      ConstTableRef card = game().findCard(tag);
      // Must stop the test, because the card is dereferenced in the lines that follow.
      ASSERT_TRUE(card) << want[g].guard << ": no card " << tag;
      EXPECT_TRUE(patched.insert(tag).second) << tag << " is patched twice";
      EXPECT_EQ(card->str(Key("class")), want[g].cls) << tag;
      // The row's "type rarity/cost:" matches the card it lands on.
      const std::string type = typeNames[static_cast<int>(card->num(Key("ctype")))];
      ++types[type];
      // The cost may be a number or a string such as "x", and the head is built from either.
      const Value energy = card->get(Key("energy"));
      std::string head = type + " " + vm::formatNumber(card->num(Key("rarity"))) + "/" +
                         (energy.isString() ? energy.asString() : vm::formatNumber(energy.asNumber())) + ":";
      // rfind from position 0 tests for a prefix. An attack of rarity 1 and cost 2 needs a row
      // that begins "attack 1/2:", and the closing colon keeps a cost of 1 from matching 10.
      EXPECT_EQ(row.str(Key("card")).rfind(head, 0), 0u) << tag << ": row \"" << row.str(Key("card")) << "\"";
      // The patch is the card's upgrade, and the card brought none of its own.
      EXPECT_TRUE(sameValue(card->get(Key("onUpgrade")), row.get(Key("onUpgrade")))) << tag;
    }
    EXPECT_EQ(types, want[g].types) << want[g].guard;
  }
  // Without the condition module (which runs the patches) the patched cards
  // have no upgrade, and every other card of the sets has its own.
  vmtest::CatalogueDir dir;
  // Each module is added under its name without the extension, and data_conditions is left out on
  // purpose.
  for (const auto& f : kFiles)
    dir.file(fs::path(f).stem().string(), fileText(fs::path(VM_SOURCE_DIR) / "content" / "json" / f));
  const Catalogue bare = dir.load();
  for (const Value& v : bare.cards->items()) {
    const Table* card = v.tablePtr();
    const std::string tag = card->str(Key("tag")), cls = card->str(Key("class"));
    // Negative cards do not follow the rule below: they are not patched, and nearly all of them
    // have no upgrade.
    if (cls == "negative") continue;
    // Comparing two booleans for inequality means exactly one must hold. A card with both would
    // have its own upgrade as well as a patch; a card with neither could not be upgraded at all.
    EXPECT_NE(card->has(Key("onUpgrade")), patched.count(tag) > 0) << tag;
  }
  // The row that exhausts more picked cards lets the player pick up to five.
  ConstTableRef purge = nullptr;
  // The card is found by what its upgrade does, not by its tag: an onUse that exhausts an amount
  // of 5.
  for (const auto& tag : patched) {
    ConstTableRef use = game().findCard(tag)->tbl(Key("onUpgrade"))->tbl(Key("onUse"));
    if (use && use->str(Key("action")) == "exhaust" && use->num(Key("amount")) == 5) purge = use;
  }
  ASSERT_TRUE(purge);
  // The fallback is true, so a missing "force" fails too; the upgrade has to write false itself.
  EXPECT_EQ(purge->get(Key("force")).asBool(true), false);
}

TEST(BaseCardSetsLinks, TheCardsGivenInFullStandAsGiven) {
  // Records named by tag, and records found by class, type and rarity (the
  // basic attacks and the starter skill), compared whole (tag aside).
  struct Case {
    const char* tag;  // "" : found by class/ctype/rarity
    const char* cls;
    int ctype, rarity;
    const char* json;
  };
  // Whole records are compared, so a key added to one of these cards fails the test just as a
  // changed number does.
  const std::vector<Case> cases = {
      {"Strike", "any", 1, 0,
       R"({"class":"any","rarity":0,"ctype":1,"energy":1,"range":"enemy","dmg":6,"strX":1,"armor":0,"poison":0,"onUpgrade":{"dmg":9}})"},
      {"", "any", 2, 0, R"({"class":"any","rarity":0,"ctype":2,"energy":1,"range":"self","armor":5,"onUpgrade":{"armor":8}})"},
      {"", "red", 1, 0,
       R"({"class":"red","rarity":0,"ctype":1,"energy":2,"range":"enemy","dmg":8,"vulnerable":2,"poison":0,"onUpgrade":{"dmg":10,"vulnerable":3}})"},
      {"", "green", 1, 0,
       R"({"class":"green","rarity":0,"ctype":1,"energy":0,"range":"enemy","dmg":3,"weak":1,"onUpgrade":{"dmg":4,"weak":2}})"},
      {"Boomerang", "red", 1, 1,
       R"({"class":"red","rarity":1,"ctype":1,"energy":1,"range":"rnd","dmg":3,"times":3,"onUpgrade":{"times":4}})"},
      {"Shiv", "none", 1, 0,
       R"({"class":"none","rarity":0,"ctype":1,"energy":0,"range":"enemy","dmg":3,"dmgByAttrFromSource":"accuracy","exhaust":true,"onUpgrade":{"dmg":6}})"},
      {"Wound", "negative", 4, 1, R"({"class":"negative","rarity":1,"ctype":4,"energy":0,"range":"self","playable":"unplayable"})"},
  };
  for (const Case& k : cases) {
    std::vector<const Table*> found;
    for (const Table* card : ourCards()) {
      // A non-empty tag decides alone; otherwise class, type and rarity must all match.
      bool match = *k.tag ? card->str(Key("tag")) == k.tag
                          : card->str(Key("class")) == k.cls && card->num(Key("ctype")) == k.ctype &&
                                card->num(Key("rarity")) == k.rarity;
      if (match) found.push_back(card);
    }
    // Exactly one match is required. A second card with the same class, type and rarity would make
    // the lookup ambiguous, and none would leave found[0] out of range.
    ASSERT_EQ(found.size(), 1u) << (*k.tag ? k.tag : k.cls);
    // The catalogue is shared, so the tag is taken out of a copy. A shallow one will do because
    // only a top-level field changes. The tag must go, since sameValue compares field counts and
    // the expected records have none.
    TableRef rec = found[0]->shallowCopy();
    rec->set(Key("tag"), Value());
    auto want = vm::parseJson(k.json);
    ASSERT_TRUE(want);
    EXPECT_TRUE(sameValue(Value(rec), *want)) << found[0]->str(Key("tag")) << ": " << vm::dumpJson(Value(rec));
  }
  // The thirteen negative cards in their order, each with its mechanic.
  const std::vector<const char*> negatives = {
      R"({"class":"negative","rarity":1,"ctype":4,"energy":0,"range":"self","playable":"unplayable"})",
      R"({"class":"negative","rarity":1,"ctype":4,"energy":0,"range":"self","playable":"unplayable","onTurn":{"range":"self","dmg":2,"strX":0},"onUpgrade":{"onTurn":{"range":"self","dmg":4,"strX":0}}})",
      R"({"class":"negative","rarity":1,"ctype":4,"energy":0,"range":"self","playable":"unplayable","ethereal":true})",
      R"({"class":"negative","rarity":1,"ctype":4,"energy":1,"range":"self","exhaust":true})",
      R"({"class":"negative","rarity":1,"ctype":4,"energy":0,"range":"self","playable":"unplayable","onDraw":{"action":"play","play":{"range":"self","energyAdd":-1}},"exhaust":true})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable","ethereal":true})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable"})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable","onTurn":{"range":"self","dmg":2,"strX":0}})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable","onTurn":{"range":"self","weak":1}})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable"})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable","onEvent":{"event":"played_cards_3","play":{"endTurn":true}}})",
      R"({"class":"negative","rarity":1,"ctype":5,"energy":0,"range":"self","playable":"unplayable","onTurn":{"range":"self","harmByAttr":"card_type_all_hand"}})",
      R"({"class":"negative","rarity":0,"ctype":5,"energy":0,"range":"self","playable":"unplayable","escape":false})",
  };
  std::vector<const Table*> neg;
  for (const Table* card : ourCards())
    if (card->str(Key("class")) == "negative") neg.push_back(card);
  // Checked first because the loop uses the position in one list as an index into the other.
  ASSERT_EQ(neg.size(), negatives.size());
  std::set<std::string> tags;
  for (std::size_t i = 0; i < neg.size(); ++i) {
    TableRef rec = neg[i]->shallowCopy();
    tags.insert(rec->str(Key("tag")));
    rec->set(Key("tag"), Value());
    // Compared by position, so two cards that swap places fail even though both records still
    // exist, unless their contents are equal.
    EXPECT_TRUE(sameValue(Value(rec), *vm::parseJson(negatives[i]))) << i << ": " << vm::dumpJson(Value(rec));
  }
  // Two of the curses have identical records apart from their tags, so the comparison above cannot
  // tell them apart. Thirteen distinct tags show that no card stands there twice.
  EXPECT_EQ(tags.size(), 13u);
  EXPECT_EQ(neg[0]->str(Key("tag")), "Wound");
}
