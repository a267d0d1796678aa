#include "core/packs.h"

#include <cctype>

#include "content/card_obj.h"
#include "content/catalogue_check.h"
#include "content/pack_relics.h"
#include "content/data_relics.h"
#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

namespace {

const Key& kTag() { return VM_KEY("tag"); }

// The JSON value of a pack file when it is a table of the wanted form
// (an object, or an array); nothing otherwise, with a console line when
// the file exists but does not decode to it.
TableRef readPackFile(const PackReader& read, const std::string& name, bool wantArray) {
  auto text = read(name);
  if (!text) return nullptr;
  auto v = parseJson(*text);
  TableRef t = v ? v->asTable() : nullptr;
  bool isArray = t && t->fieldCount() == 0 && (t->size() > 0 || t->readAsArray);
  bool isObject = t && (t->fieldCount() > 0 || (t->size() == 0 && !t->readAsArray));
  if (!t || (wantArray ? !isArray : !isObject)) {
    log(name + ": not " + (wantArray ? "a JSON array" : "a JSON object") + ", skipped");
    return nullptr;
  }
  return t;
}

const std::string* tagOf(const Value& v) {
  const Table* t = v.tablePtr();
  const Value* tag = t ? t->find(kTag()) : nullptr;
  return tag && tag->isString() && !tag->asString().empty() ? &tag->asString() : nullptr;
}

std::string lowerId(std::string_view s) { return get_name_id(s); }

}  // namespace

TableRef heroes() { return catalogue().member("heroes"); }

std::vector<std::string>& log_texts() {
  static std::vector<std::string> lines;
  return lines;
}

PackReader resourcePackReader() {
  return [](const std::string& name) { return loadFile(name, Dir::Resource); };
}

std::string safeFileStem(std::string_view name) {
  std::string out;
  for (unsigned char ch : name) {
    if (out.size() >= 64) break;
    out += (std::isalnum(ch) || ch == '_' || ch == '-') ? static_cast<char>(ch) : '_';
  }
  return out.empty() ? "_" : out;
}

std::string packLogLine(const std::string& pack, const std::string& author, const PackCounts& n) {
  return "loaded mod \"" + pack + "\" by " + author + ", cards: " + std::to_string(n.cards) +
         ", heroes:" + std::to_string(n.heroes) + ", relics:" + std::to_string(n.relics) +
         ", cons:" + std::to_string(n.conditions);
}

PackCounts loadPack(Catalogue& c, const std::string& pack, const PackReader& read) {
  PackCounts n;
  const std::string stem = safeFileStem(pack);
  if (TableRef hero = readPackFile(read, "stuff/hero_" + stem + ".json", false)) {
    c.member("heroes")->push(hero);
    ++n.heroes;
  }
  if (TableRef cons = readPackFile(read, "stuff/conditions_" + stem + ".json", false)) {
    for (const auto& [k, v] : cons->fields())
      if (v.isTable()) ++n.conditions;
    c.mergeConditions(*cons);
  }
  for (int file = 1; file <= 9; ++file) {
    std::string name = "stuff/cards_" + stem + "_" + std::to_string(file) + ".json";
    auto text = read(name);
    if (!text) break;  // the first missing file ends the pack's cards
    if (TableRef list = readPackFile([&](const std::string&) { return text; }, name, true))
      n.cards += c.addPackCards(*list);
  }
  if (TableRef list = readPackFile(read, "stuff/relics_" + stem + ".json", true))
    n.relics = addPackRelics(c, *list);
  if (TableRef list = readPackFile(read, "stuff/potions_" + stem + ".json", true))
    for (const Value& v : list->items())
      if (tagOf(v)) c.potions->push(v);
  return n;
}

void loadContentPacks(Catalogue& c, const PackReader& read) {
  // The packs add to the loaded catalogue and replace some of its records;
  // what they bring is read-only afterwards.
  Table::SharedWrite write("the content packs");
  struct Refreeze {
    Catalogue& c;
    ~Refreeze() { c.freeze(); }
  } refreeze{c};
  TableRef list = readPackFile(read, "stuff/_mods_list.json", true);
  if (!list) {
    log("content packs: no pack list, no packs loaded");
    return;
  }
  for (const Value& entry : list->items()) {
    const Table* e = entry.tablePtr();
    if (!e) continue;
    std::string pack = e->get(VM_KEY("pack")).asString();
    if (pack.empty()) continue;
    PackCounts n = loadPack(c, pack, read);
    log_texts().push_back(packLogLine(pack, e->get(VM_KEY("author")).asString(), n));
    log(log_texts().back());
  }
}

void normaliseRelicQuests(Catalogue& c) {
  Table::SharedWrite write("the relic quests after the content packs");
  TableRef relics = c.member("relics");
  for (const Value& v : relics->items()) {
    Table* relic = relics->writable(v);
    ConstTableRef quest = relic ? std::as_const(*relic).tbl(VM_KEY("quest")) : nullptr;
    if (!quest || quest->has(VM_KEY("proceed"))) continue;
    // A changed copy, so a quest record shared with anything else stays.
    TableRef copy = quest->shallowCopy();
    copy->set(VM_KEY("proceed"), false);
    relic->set(VM_KEY("quest"), copy);
    copy->freeze();
  }
}

std::vector<std::string> writeCatalogueExports(const Catalogue& c) {
  std::vector<std::string> names;
  auto write = [&](const std::string& name, const Value& v) {
    saveFile(name, dumpJson(v, 1));
    names.push_back(name);
  };
  auto cardsWhere = [&](const std::string& cls, int ctype) {
    TableRef out = Table::make();
    out->readAsArray = true;
    for (const Value& v : c.cards->items()) {
      const Table* card = v.tablePtr();
      if (!card || card->str(VM_KEY("class")) != cls) continue;
      if (ctype && card->num(VM_KEY("ctype")) != ctype) continue;
      out->push(v);
    }
    return out;
  };
  for (const char* cls : {"red", "blue", "green", "violet", "blood", "fire"})
    for (int ctype : {CTYPE_ATTACK, CTYPE_SKILL, CTYPE_POWER})
      write(std::string("cards_") + cls + "_" + std::to_string(ctype) + ".json", Value(cardsWhere(cls, ctype)));
  write("cards_none_1.json", Value(cardsWhere("none", 0)));
  write("cards_any_1.json", Value(cardsWhere("any", 0)));
  write("conditions_kerro.json", Value(c.conditions));
  auto member = [&](const char* name) {
    auto it = c.members().find(name);
    return it == c.members().end() ? Table::make() : it->second;
  };
  write("relics_kerro.json", Value(member("relics")));
  write("events_red.json", Value(member("events")));
  return names;
}

void prepareCatalogue(Catalogue& c, const PackReader& read) {
  // The content packs and the normalisations change the loaded catalogue,
  // as the start-up must; afterwards everything is read-only again.
  Table::SharedWrite write("the content packs and the normalisations at start-up");
  loadContentPacks(c, read);
  c.fillPotionIndex();
  // Read by nothing in the game: a look at the records as loaded.
  if (build().options_debug) writeCatalogueExports(c);
  c.normaliseConditionPlays();
  normaliseRelicQuests(c);
  // What the packs brought goes through the catalogue's check pass: each
  // finding is a data error, and the faulty key falls back to its default.
  reportIssues(checkPackRecords(c));
  c.freeze();
}

void giveEventsTheirMessages(Catalogue& c, const PackReader& read) {
  auto text = read("data/lang_events_msg_en.tsv");
  if (!text) return;
  // The events' messages arrive after the catalogue is read-only.
  Table::SharedWrite write("the events' messages");
  TableRef list = c.member("events");
  for (const std::string& line : string_split(*text, "[\r\n]+")) {
    auto pieces = string_split(line, "\t");
    if (pieces.size() < 2 || pieces[0].empty() || pieces[0][0] == '[') continue;
    // The file names an event by its tag or by the tag's text id.
    std::string id = lowerId(pieces[0]);
    for (const Value& v : list->items()) {
      Table* event = list->writable(v);
      if (!event || event->has(VM_KEY("msg"))) continue;
      std::string eventId = lowerId(event->str(kTag()));
      if (eventId != id) continue;
      std::string msgId = eventId + "_msg";
      language().addEnWord(msgId, pieces[1]);
      event->set(VM_KEY("msg"), get_txt(msgId));
    }
  }
}

}  // namespace vm
