#include "catalogue.h"
#include "pack_relics.h"

#include <atomic>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "card_obj.h"
#include "catalogue_check.h"
#include "conditions.h"
#include "run_content.h"
#include "framework/buildflags.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/value_json.h"
#include "triggers.h"
#include "keys.h"

namespace vm {

const std::vector<std::string>& catalogueLoadOrder() {
  static const std::vector<std::string> order = {
      "data_cards",       "data_cards_none", "data_cards_violet", "data_cards_blood",
      "data_cards_blue",  "data_cards_fire", "data_cards_mech",   "data_cards_voodoo",
      // the run options that the card module appends after its potions
      "data_events",
      "data_conditions",  "data_enemies",    "data_relics",
  };
  return order;
}

std::string CheckIssue::text() const {
  std::string s;
  if (!file.empty()) s += file + ": ";
  s += tag.empty() ? std::string("?") : tag;
  if (!key.empty()) s += ": " + key;
  s += ": " + message;
  return s;
}

const char* CheckIssue::kindName(Kind kind) {
  switch (kind) {
    case Kind::BadFile: return "bad file";
    case Kind::UnknownValue: return "unknown value";
    case Kind::WrongType: return "wrong type";
    case Kind::MissingTag: return "missing tag";
    case Kind::InertKey: return "inert key";
    case Kind::UnknownTrigger: return "unknown trigger";
    case Kind::OutOfRange: return "out of range";
    case Kind::MoveName: return "move name";
    case Kind::IdleMove: return "idle move";
    case Kind::EliteCurve: return "elite curve";
    case Kind::FreeGain: return "free gain";
    case Kind::OptionText: return "option text";
    case Kind::WeakShopRelic: return "weak shop relic";
  }
  return "?";
}

CheckIssue CheckIssue::make(Kind kind, std::string_view file, std::string_view tag, std::string_view key,
                            std::string message) {
  CheckIssue i;
  i.kind = kind;
  i.file = std::string(file);
  i.tag = std::string(tag);
  i.key = std::string(key);
  i.message = std::move(message);
  return i;
}

void reportDataError(std::string_view title, std::string_view details) {
  reportBug(title, details);  // writes the console line as well
  if (build().options_debug) show_msg(std::string(title) + ": " + std::string(details));
}

// ---- Catalogue --------------------------------------------------------------

namespace {
TableRef makeList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}
}  // namespace

// Every index made stays alive with the catalogue, so a reader holding an
// older one while another thread makes a new one still reads valid data.
struct Catalogue::ConditionIndexCache {
  std::mutex m;
  std::atomic<const ConditionIndex*> current{nullptr};
  std::vector<std::unique_ptr<ConditionIndex>> made;
};

const ConditionIndex* Catalogue::conditionIndex() const {
  if (!conditions) return nullptr;
  ConditionIndexCache& cache = *conditionIndexCache_;
  const ConditionIndex* idx = cache.current.load(std::memory_order_acquire);
  if (idx && idx->describes(*conditions)) return idx;
  std::lock_guard<std::mutex> lock(cache.m);
  idx = cache.current.load(std::memory_order_relaxed);
  if (idx && idx->describes(*conditions)) return idx;
  cache.made.push_back(std::make_unique<ConditionIndex>(*conditions));
  cache.current.store(cache.made.back().get(), std::memory_order_release);
  return cache.made.back().get();
}

Catalogue::Catalogue()
    : cards(makeList()),
      potions(makeList()),
      conditions(Table::make()),
      pets(Table::make()),
      useObjs(Table::make()),
      cards_indexes(Table::make()),
      potions_indexes(Table::make()),
      conditionIndexCache_(std::make_shared<ConditionIndexCache>()) {
  members_["cards"] = cards;
  members_["potions"] = potions;
  members_["conditions"] = conditions;
  members_["pets"] = pets;
  members_["useObjs"] = useObjs;
}

TableRef Catalogue::member(std::string_view name) {
  auto it = members_.find(std::string(name));
  if (it != members_.end()) return it->second;
  TableRef t = makeList();
  members_[std::string(name)] = t;
  return t;
}

void Catalogue::setOrigin(const ConstTableRef& record, std::string file) {
  if (record) origin_[record.get()] = Origin{record, std::move(file)};
}

std::string Catalogue::originOf(const Table* record) const {
  auto it = origin_.find(record);
  if (it == origin_.end()) return std::string();
  ConstTableRef alive = it->second.record.lock();
  return alive.get() == record ? it->second.file : std::string();
}

ConstTableRef Catalogue::findCard(std::string_view tag) const {
  return std::as_const(*cards_indexes).tbl(Key(tag));
}

ConstTableRef Catalogue::findCondition(std::string_view tag) const {
  return std::as_const(*conditions).tbl(Key(tag));
}

ConstTableRef Catalogue::findPotion(std::string_view tag) const {
  ConstTableRef p = std::as_const(*potions_indexes).tbl(Key(tag));
  if (!p) reportDataError("data error", "unknown potion tag: " + std::string(tag));
  return p;
}

ConstTableRef Catalogue::findPet(std::string_view tag) const {
  ConstTableRef p = std::as_const(*pets).tbl(Key(tag));
  if (!p) reportDataError("data error", "unknown pet tag: " + std::string(tag));
  return p;
}

TableRef Catalogue::cardFromTag(std::string_view tag) const {
  ConstTableRef c = findCard(tag);
  if (!c) {
    reportDataError("data error", "unknown card tag: " + std::string(tag));
    return nullptr;
  }
  return copyCardForRun(*c);
}

void Catalogue::freeze() {
  for (auto& [name, t] : members_) t->freeze();
  cards_indexes->freeze();
  potions_indexes->freeze();
}

void Catalogue::fillPotionIndex() {
  Table::SharedWrite write("the potion index after the content packs");
  for (const Value& v : potions->items()) {
    const Table* p = v.tablePtr();
    if (!p) continue;
    const Value* tag = p->find(k::tag);
    if (tag && tag->isString()) potions_indexes->set(Key(tag->asString()), v);
  }
  potions_indexes->freeze();
}

void Catalogue::addPotionToIndex(const TableRef& potion) {
  if (!potion) return;
  std::string tag = potion->str(k::tag);
  if (tag.empty()) {
    reportDataError("data error", "potion without a tag");
    return;
  }
  Table::SharedWrite write("a potion brewed in the forge");
  potions_indexes->set(Key(tag), Value(potion));
  potion->freeze();
}

void Catalogue::mergeConditions(const Table& packConditions) {
  Table::SharedWrite write("a content pack's conditions");
  for (const auto& [k, v] : packConditions.fields()) {
    if (!v.isTable()) {
      reportDataError("data error", "condition " + k.str() + " is not a record");
      continue;
    }
    conditions->set(k, v);
  }
  conditions->freeze();
}

int addPackRelics(Catalogue& c, const Table& packRelics) {
  Table::SharedWrite write("a content pack's relics");
  TableRef list = c.member("relics");
  TableRef index = c.member("relics_indexes");
  index->readAsArray = false;
  auto tagOf = [](const Value& v) -> const std::string* {
    const Table* t = v.tablePtr();
    const Value* tag = t ? t->find(k::tag) : nullptr;
    return tag && tag->isString() && !tag->asString().empty() ? &tag->asString() : nullptr;
  };
  int added = 0;
  for (const Value& v : packRelics.items()) {
    const std::string* tag = tagOf(v);
    if (!tag) continue;
    Key key(*tag);
    if (index->has(key)) {
      auto& items = list->mutableItems();
      for (std::size_t i = items.size(); i-- > 0;) {
        const std::string* other = tagOf(items[i]);
        if (other && *other == *tag) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    list->push(v);
    index->set(key, v);
    ++added;
  }
  return added;
}

void Catalogue::normaliseConditionPlays() {
  // Collect first: replacing entries while walking the map is not safe.
  std::vector<std::pair<Key, TableRef>> changed;
  for (const auto& [k, v] : conditions->fields()) {
    const Table* entry = v.tablePtr();
    if (!entry) continue;
    ConstTableRef play = entry->tbl(k::play);
    if (!play) continue;
    bool dmg = play->has(k::dmg);
    bool armor = play->has(k::armor);
    bool needs = (dmg && (!play->has(k::strX) || !play->has(k::dtype))) ||
                 (armor && !play->has(k::dexX));
    if (!needs) continue;
    TableRef newPlay = play->shallowCopy();
    if (dmg) {
      if (!newPlay->has(k::strX)) newPlay->set(k::strX, Value(0));
      if (!newPlay->has(k::dtype)) newPlay->set(k::dtype, Value(DTYPE_DIRECT));
    }
    if (armor && !newPlay->has(k::dexX)) newPlay->set(k::dexX, Value(0));
    TableRef newEntry = entry->shallowCopy();
    newEntry->set(k::play, Value(newPlay));
    // The copy keeps the module file its entry came from (a pack's has none).
    std::string file = originOf(entry);
    if (!file.empty()) setOrigin(newEntry, file);
    changed.emplace_back(k, newEntry);
  }
  Table::SharedWrite write("the condition plays after the content packs");
  for (auto& [k, e] : changed) conditions->set(k, Value(e));
  conditions->freeze();
}

// ---- the loader ---------------------------------------------------------------

class CatalogueLoader {
  // The loader owns the documents it reads and the catalogue it builds:
  // every record it walks is its to change.
  static Table* owned(const Value& v) { return const_cast<Table*>(v.tablePtr()); }

 public:
  CatalogueLoader(Catalogue& c, const CatalogueSource& source) : c_(c), source_(source) {}

  void load() {
    for (const std::string& module : catalogueLoadOrder()) {
      std::string file = module + ".json";
      std::optional<Value> doc = readModule(file);
      if (module == "data_conditions") {
        // The opening of the condition module: index, names, potion index,
        // upgrade patches; then its own entries.
        buildIndex();
        c_.potions_indexes->clear();
        if (doc) {
          if (Table* t = doc->tablePtr()) applyPatches(*t, file);
        }
      }
      if (doc) mergeFile(*doc, file);
    }
    resolveSharedUseObjs();
    settleCards();
  }

 private:
  std::optional<Value> readModule(const std::string& file) {
    std::optional<std::string> text = source_.read ? source_.read(file) : std::nullopt;
    if (!text) return std::nullopt;  // a missing module file is skipped
    JsonError err;
    std::optional<Value> doc = parseJson(*text, &err);
    if (!doc) {
      issue(CheckIssue::Kind::BadFile, file, "", "",
            "not valid JSON at byte " + std::to_string(err.offset) + ": " + err.message);
      return std::nullopt;
    }
    Table* t = doc->tablePtr();
    if (!t || (t->size() > 0 && t->fieldCount() == 0)) {
      issue(CheckIssue::Kind::BadFile, file, "", "", "a module file must be one JSON object");
      return std::nullopt;
    }
    c_.loadedFiles.push_back(file);
    return doc;
  }

  static bool isListMember(std::string_view name) { return name == "cards" || name == "potions"; }
  static bool isMapMember(std::string_view name) {
    return name == "conditions" || name == "pets" || name == "useObjs";
  }

  void mergeFile(const Value& doc, const std::string& file) {
    const Table& t = *doc.tablePtr();
    // The shared useObj records come first, so that the cards of the same
    // file can name them.
    if (const Value* u = t.find(k::useObjs)) mergeMember("useObjs", *u, file);
    for (const auto& [k, v] : t.fields()) {
      const std::string& name = k.str();
      if (name == "useObjs" || name == "upgradePatches") continue;
      mergeMember(name, v, file);
    }
  }

  void mergeMember(const std::string& name, const Value& v, const std::string& file) {
    Table* src = owned(v);
    if (!src) {
      issue(CheckIssue::Kind::BadFile, file, name, "", "a member must be a list or a map");
      return;
    }
    bool isArray = src->fieldCount() == 0 && (src->size() > 0 || src->readAsArray);
    bool isObject = src->size() == 0 && !isArray;
    if ((!isArray && !isObject) || (isArray && isMapMember(name)) || (isObject && isListMember(name))) {
      issue(CheckIssue::Kind::BadFile, file, name, "",
            isMapMember(name) ? "must be a map" : isListMember(name) ? "must be a list" : "mixes list and map");
      return;
    }
    TableRef dst = c_.member(name);
    bool dstIsMap = dst->fieldCount() > 0 || (!dst->readAsArray && dst->size() == 0);
    if (isArray) {
      if (dst->fieldCount() > 0) {
        issue(CheckIssue::Kind::BadFile, file, name, "", "a list here, a map in an earlier module");
        return;
      }
      dst->readAsArray = true;
      for (const Value& item : src->items()) {
        if (item.isTable()) c_.setOrigin(item.asTable(), file);
        dst->push(item);
      }
      return;
    }
    if (!dstIsMap && dst->size() > 0) {
      issue(CheckIssue::Kind::BadFile, file, name, "", "a map here, a list in an earlier module");
      return;
    }
    dst->readAsArray = false;
    for (const auto& [k, item] : src->fields()) {
      if (name == "pets") {
        Table* pet = owned(item);
        if (!pet) {
          issue(CheckIssue::Kind::WrongType, file, k.str(), "", "a pet must be a record");
          continue;
        }
        pet->set(k::tag, Value(k.str()));
        c_.conditions->set(Key(trig::summoned(k.str())), Value(Table::record({{k::hidden, true}})));
      }
      if (item.isTable()) c_.setOrigin(item.asTable(), file);
      dst->set(k, item);
    }
  }

  void buildIndex() {
    bool names = !build().options_debug && source_.cardName;
    for (const Value& v : c_.cards->items()) {
      const Table* card = v.tablePtr();
      if (!card) continue;  // reported by the check pass
      const Value* tag = card->find(k::tag);
      if (!tag || !tag->isString() || tag->asString().empty()) continue;
      c_.cards_indexes->set(Key(tag->asString()), v);
      if (names) source_.cardName(tag->asString());
    }
  }

  void applyPatches(const Table& doc, const std::string& file) {
    const Value* p = doc.find(k::upgradePatches);
    if (!p) return;
    const Table* groups = p->tablePtr();
    if (!groups || groups->fieldCount() > 0) {
      issue(CheckIssue::Kind::BadFile, file, "upgradePatches", "", "must be a list of patch groups");
      return;
    }
    for (const Value& g : groups->items()) {
      const Table* group = g.tablePtr();
      std::string guard = group ? group->str(k::guard) : "";
      ConstTableRef list = group ? group->tbl(k::cards) : nullptr;
      if (guard.empty() || !list) {
        issue(CheckIssue::Kind::WrongType, file, "upgradePatches", "guard",
              "a patch group needs a guard tag and a list of cards");
        continue;
      }
      if (!c_.cards_indexes->has(Key(guard))) continue;  // the whole group stands aside
      for (const Value& e : list->items()) {
        Table* entry = owned(e);
        std::string tag = entry ? entry->str(k::tag) : "";
        TableRef up = entry ? entry->tbl(k::onUpgrade) : nullptr;
        if (tag.empty() || !up) {
          issue(CheckIssue::Kind::WrongType, file, guard, "upgradePatches",
                "a patch needs a card tag and an onUpgrade record");
          continue;
        }
        TableRef card = c_.cards_indexes->tbl(Key(tag));
        if (!card) {
          issue(CheckIssue::Kind::MissingTag, file, tag, "upgradePatches",
                "no card of this tag to patch (guard " + guard + ")");
          continue;
        }
        card->set(k::onUpgrade, Value(up));
      }
    }
  }

  // Puts the shared useObj records where records name them.
  void resolveSharedUseObjs() {
    std::unordered_set<const Table*> seen;
    for (const auto& [name, t] : c_.members_) {
      if (name == "useObjs") continue;
      if (t->fieldCount() > 0) {
        for (const auto& [k, v] : t->fields()) resolveIn(owned(v), seen, k.str(), "", "");
      } else {
        resolveIn(t.get(), seen, "", "", "");
      }
    }
  }

  void resolveIn(Table* t, std::unordered_set<const Table*>& seen, const std::string& tag,
                 const std::string& path, const std::string& fileIn) {
    if (!t || !seen.insert(t).second) return;
    std::string myTag = tag;
    if (myTag.empty()) myTag = t->str(k::tag);
    std::string file = c_.originOf(t);
    if (file.empty()) file = fileIn;
    for (auto& [k, v] : std::vector<Table::Field>(t->fields())) {
      std::string sub = path.empty() ? k.str() : path + "." + k.str();
      if ((k == k::onUse || k == k::onDraw) && v.isString()) {
        TableRef shared = c_.useObjs->tbl(Key(v.asString()));
        if (shared) {
          t->set(k, Value(shared));
        } else {
          issue(CheckIssue::Kind::MissingTag, file, myTag, sub,
                "no shared useObj named \"" + v.asString() + "\"");
          t->remove(k);
        }
        continue;
      }
      if (Table* n = v.tablePtr()) resolveIn(n, seen, myTag, sub, file);
    }
    for (const Value& item : t->items())
      if (Table* n = owned(item)) resolveIn(n, seen, myTag, path, file);
  }

  void settleCards() {
    for (const Value& v : c_.cards->items())
      if (Table* card = owned(v)) storeCardCost(*card);
  }

  void issue(CheckIssue::Kind kind, std::string_view file, std::string_view tag, std::string_view key,
             std::string message) {
    c_.issues.push_back(CheckIssue::make(kind, file, tag, key, std::move(message)));
  }

  Catalogue& c_;
  const CatalogueSource& source_;
};

Catalogue loadCatalogueFrom(const CatalogueSource& source, bool report) {
  Catalogue c;
  CatalogueLoader loader(c, source);
  loader.load();
  prepareRunContent(c);
  std::vector<CheckIssue> found = checkCatalogue(c);
  c.issues.insert(c.issues.end(), found.begin(), found.end());
  if (report) reportIssues(c.issues);
  c.freeze();
  return c;
}

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

void installCatalogue(Catalogue c) { catalogue() = std::move(c); }

}  // namespace vm
