/*
 * Builds a new card or potion record out of deck cards and pays for it in hammers. Setting a
 * source makes ForgeWork collect the options again through forgeOptions; toggling then chooses at
 * most one value per key, and result turns the choice into a record whose cost comes from
 * forgeEnergy. forgeBuildCheck has to pass before forgeBoil or forgeMerge runs, because those two
 * remove the sources and pay without checking the price or the name. Hammers live in the profile,
 * and the text ids of forged names in one set shared by registerForgeName and forgeNameTaken.
 */
#include "core/forge.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/deck.h"
#include "core/run_reset.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

namespace {

int rarityOf(const Table& t) { return static_cast<int>(t.integer(k::rarity, 0)); }

bool sandboxRun() { return login_obj()->boolean(k::sandbox); }

// Keys a source never offers.
bool skippedKey(const Key& key) {
  static const std::vector<Key> skipped = {k::energy, k::rarity,    k::_merged, k::_likes,    k::class_, k::tag,
                                           k::author, k::timestamp, k::tempID,  k::onUpgrade, k::lvl};
  return std::find(skipped.begin(), skipped.end(), key) != skipped.end();
}

bool skippedValue(const Value& v) {
  return (v.isString() && v.asString() == "any") || (v.isNumber() && v.asNumber() == 0);
}

// Numbers of these keys are options each; other numbers give their key's
// highest value.
bool eachNumber(const Key& key) { return key == k::ctype || key == k::times; }

bool forcedKey(const Key& key) { return key == k::harm || key == k::exhaust; }

// Keys that do not count towards the cost.
bool uncounted(const Key& key) {
  return key == k::icon || key == k::range || key == k::ctype || key == k::hue || key == k::author;
}

// A potion loses these even when forced: exhaust is erased from the list before rebuildOptions
// looks for forced options.
bool boilDrops(const Key& key) {
  return key == k::exhaust || key == k::innate || key == k::ethereal || key == k::ctype || key == k::icon;
}

bool sameValue(const Value& a, const Value& b) {
  if (a.isTable() && b.isTable()) return deepEqual(a, b);
  return a == b;
}

// A nested table is copied so that the forged record and its source card do not share it; a later
// change to one would otherwise show in the other.
Value ownCopy(const Value& v) {
  if (const Table* t = v.tablePtr()) return Value(t->deepCopy());
  return v;
}

std::set<std::string>& forgeRegistered() {
  static std::set<std::string> ids;
  return ids;
}

void removeSources(const ForgeWork& work) {
  for (const ConstTableRef& s : work.sources())
    if (TableRef card = std::const_pointer_cast<Table>(s)) removeCardObj(card);
}

void payHammers(int price) { save_obj()->set(k::hammers, hammers() - price); }

}  // namespace

int getHammersPrice(int rarity, bool sandbox) { return sandbox ? 0 : 1 + rarity * rarity; }
int getHammersPrice(int rarity) { return getHammersPrice(rarity, sandboxRun()); }

int hammers() {
  const TableRef& profile = save_obj();
  if (!profile->get(k::hammers).isNumber()) profile->set(k::hammers, 0);
  return static_cast<int>(profile->integer(k::hammers));
}

// The card is removed first, so one the deck does not hold earns nothing. In a sandbox run the
// gain is 0, which is still a success, unlike -1.
int forgeDestroy(const TableRef& card) {
  if (!card || !removeCardObj(card)) return -1;
  int gained = getHammersPrice(rarityOf(*card));
  save_obj()->set(k::hammers, hammers() + gained);
  return gained;
}

// ---- options ---------------------------------------------------------------------

std::vector<ForgeOption> forgeOptions(const std::vector<ConstTableRef>& sources, ForgeKind kind,
                                      const std::string& heroClass) {
  std::vector<ForgeOption> list;
  auto add = [&](const Key& key, const Value& value) {
    for (const ForgeOption& o : list)
      if (o.key == key && sameValue(o.value, value)) return;
    list.push_back({key, value, forcedKey(key)});
  };
  // Cards with 5 and 8 under the same key offer 8 alone. The pairs wait here until every source
  // has been read, since a later card may raise the number.
  std::vector<std::pair<Key, double>> highest;
  for (const ConstTableRef& src : sources) {
    if (!src) continue;
    for (const auto& field : src->fields()) {
      const Key& key = field.first;
      const Value& value = field.second;
      if (skippedKey(key) || skippedValue(value) || value.isNil() || value.isFunction()) continue;
      if (value.isNumber() && !eachNumber(key)) {
        auto it = std::find_if(highest.begin(), highest.end(), [&](const auto& h) { return h.first == key; });
        if (it == highest.end()) highest.emplace_back(key, value.asNumber());
        else it->second = std::max(it->second, value.asNumber());
        continue;
      }
      add(key, value);
    }
    std::string cls = src->str(k::class_);
    if (cls == "any") cls = heroClass;
    add(k::icon, cls + "/" + get_name_id(src->str(k::tag)));
  }
  for (const auto& [key, n] : highest) add(key, n);
  if (kind == ForgeKind::Card) {
    add(k::icon, "_extra5");
    add(k::hue, 0);
  } else {
    std::erase_if(list, [](const ForgeOption& o) { return boilDrops(o.key); });
  }
  // Stable, so values of one key keep the order in which they were added; rebuildOptions relies on
  // it when it takes the first value of a forced key.
  std::stable_sort(list.begin(), list.end(),
                   [](const ForgeOption& a, const ForgeOption& b) { return a.key.str() < b.key.str(); });
  return list;
}

// Sources costing 1 and 2 with 11 counted options, exhaust and times 2: the floor is 1, 11 / 5
// gives 2, exhaust lowers it to 1, times adds 2, and the cost is 3.
int forgeEnergy(const std::vector<ConstTableRef>& sources, const Table& record, int counted) {
  int floorCost = MAX_COST;
  bool any = false;
  for (const ConstTableRef& s : sources) {
    if (!s) continue;
    Value e = s->get(k::energy);
    if (!e.isNumber()) continue;
    int cost = static_cast<int>(e.asNumber());
    floorCost = any ? std::min(floorCost, cost) : cost;
    any = true;
  }
  int e = std::max(counted / 5, floorCost);
  if (record.flag(k::exhaust)) e = std::max(0, e - 1);
  if (record.flag(k::ethereal)) e = std::max(0, e - 1);
  int times = static_cast<int>(record.num(k::times, 1));
  if (times > 1) e += times;
  // The discounts cannot undercut the cheapest source: with floor 2 and 12 counted options,
  // exhaust gives 1 and this line brings back 2.
  e = std::max(floorCost, e);
  e = std::max(1, e);
  return std::min(MAX_COST, e);
}

// ---- the work ------------------------------------------------------------------------

ForgeWork::ForgeWork(ForgeKind kind, std::string heroClass, std::string author)
    : kind_(kind),
      heroClass_(std::move(heroClass)),
      author_(std::move(author)),
      name_(kind == ForgeKind::Card ? kNewCard : kNewPotion) {}

// Cards are told apart by address, so two equal copies can fill both slots while one record
// cannot. The slot's own card is passed over, which lets it be set again.
bool ForgeWork::slotTakes(int slot, const Table& card) const {
  if (slot < 1 || slot > slots() || card.str(k::class_) == "negative") return false;
  for (const auto& [s, src] : sources_)
    if (s != slot && src.get() == &card) return false;
  return true;
}

TableRef ForgeWork::slotChoices(int slot, const Table& deck) const {
  TableRef list = Table::make();
  list->readAsArray = true;
  for (const Value& v : deck.items()) {
    const Table* card = v.tablePtr();
    if (!card || !slotTakes(slot, *card)) continue;
    TableRef ref = const_cast<Table&>(deck).writableRef(v);
    if (!ref->get(k::lvl).isNumber()) ref->set(k::lvl, 1);
    list->push(ref);
  }
  return list;
}

bool ForgeWork::setSource(int slot, const TableRef& card) {
  if (!card || !slotTakes(slot, *card)) return false;
  sources_[slot] = card;
  rebuildOptions();
  return true;
}

TableRef ForgeWork::source(int slot) const {
  auto it = sources_.find(slot);
  return it == sources_.end() ? nullptr : it->second;
}

// Ordered by slot, as the map is. No entry is null because setSource refuses null, and result
// dereferences them on that ground.
std::vector<ConstTableRef> ForgeWork::sources() const {
  std::vector<ConstTableRef> out;
  for (const auto& [s, card] : sources_) out.push_back(card);
  return out;
}

void ForgeWork::rebuildOptions() {
  options_ = forgeOptions(sources(), kind_, heroClass_);
  // chosen_ holds positions in options_, which mean nothing once the list is made anew.
  chosen_.clear();
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (options_[i].forced && !chosen_.count(options_[i].key.str())) chosen_[options_[i].key.str()] = i;
}

bool ForgeWork::chosen(std::size_t option) const {
  if (option >= options_.size()) return false;
  auto it = chosen_.find(options_[option].key.str());
  return it != chosen_.end() && it->second == option;
}

void ForgeWork::toggle(std::size_t option) {
  if (option >= options_.size() || options_[option].forced) return;
  const std::string& key = options_[option].key.str();
  auto it = chosen_.find(key);
  if (it != chosen_.end() && it->second == option) chosen_.erase(it);
  else chosen_[key] = option;
}

int ForgeWork::counted() const {
  int n = 0;
  for (const auto& [key, option] : chosen_) n += !uncounted(options_[option].key);
  return n;
}

// Without a chosen hue each call draws a new one from gen, so calling twice can give two different
// records; build from the one that was previewed.
TableRef ForgeWork::result(Rng& gen) const {
  TableRef rec = Table::make();
  rec->set(k::times, 1);
  for (const auto& [key, option] : chosen_) rec->set(options_[option].key, ownCopy(options_[option].value));
  if (!rec->has(k::icon)) rec->set(k::icon, "_extra5");
  if (!rec->has(k::hue)) rec->set(k::hue, gen.range(0, 360));
  rec->set(k::tag, name_);
  std::vector<ConstTableRef> src = sources();
  // Has to follow the chosen options, because forgeEnergy reads exhaust, ethereal and times from
  // the record.
  rec->set(k::energy, forgeEnergy(src, *rec, counted()));
  // Starting at 1 makes a merge of rarity 0 cards cost 2 hammers outside a sandbox run. Sources
  // with _merged 0 and 2 give 3.
  int rarity = 1, merged = 0;
  for (const ConstTableRef& s : src) {
    rarity = std::max(rarity, rarityOf(*s));
    merged = std::max(merged, static_cast<int>(s->integer(k::_merged, 0)));
  }
  rec->set(k::rarity, rarity);
  rec->set(k::class_, heroClass_);
  if (!author_.empty()) rec->set(k::author, author_);
  if (!rec->has(k::ctype)) rec->set(k::ctype, 1);
  if (!rec->has(k::range)) rec->set(k::range, "enemy");
  rec->set(k::_merged, merged + 1);
  TableRef up = Table::make();
  // The upgrade takes over only the chosen keys, from whichever source has them, not just the one
  // whose value was chosen. Numbers 3 and 5 give 5; for other values the later slot with the key
  // wins.
  for (const auto& [key, option] : chosen_) {
    const Key& k = options_[option].key;
    for (const ConstTableRef& s : src) {
      ConstTableRef sUp = s->tbl(k::onUpgrade);
      if (!sUp || !sUp->has(k)) continue;
      Value v = sUp->get(k);
      Value have = up->get(k);
      if (v.isNumber() && have.isNumber()) up->set(k, std::max(v.asNumber(), have.asNumber()));
      else up->set(k, ownCopy(v));
    }
  }
  rec->set(k::onUpgrade, up);
  if (kind_ == ForgeKind::Card) rec->set(k::lvl, 1);
  return rec;
}

int ForgeWork::price(const Table& result) const {
  return kind_ == ForgeKind::Card ? getHammersPrice(rarityOf(result)) : 1;
}

// ---- names ---------------------------------------------------------------------------

std::string cleanForgeName(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '.' && c != '/' && c != '\\') out += c;
  if (out.size() > kForgeNameBytes) {
    // out[cut] is the first byte to go. With 15 plain letters and a two-byte letter, out[16] is a
    // continuation byte, so cut drops to 15 and the whole letter goes.
    std::size_t cut = kForgeNameBytes;
    // Never inside a character: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

bool forgeNameTaken(const std::string& name, const Table& forged) {
  Key key(name);
  const Catalogue& c = catalogue();
  if (c.cards_indexes->has(key) || forged.has(key) || c.potions_indexes->has(key)) return true;
  if (ConstTableRef own = save_obj()->tbl(k::potions); own && own->has(key)) return true;
  std::string id = get_name_id(name);
  // Must come before the text lookup: registerForgeName gives the id a text, which would otherwise
  // make the forge's own name look taken.
  if (forgeRegistered().count(id)) return false;
  return get_txt_force(id, true).has_value();
}

void registerForgeName(const std::string& name) {
  std::string id = get_name_id(name);
  forgeRegistered().insert(id);
  language().addEnWord(id, name);
}

ForgeRefusal forgeBuildCheck(const ForgeWork& work, const Table& result, const Table& forged) {
  if (forgeNameTaken(work.name(), forged)) return ForgeRefusal::NameTaken;
  if (hammers() < work.price(result)) return ForgeRefusal::TooFewHammers;
  if (work.filled() < work.slots()) return ForgeRefusal::NoCards;
  if (work.kind() == ForgeKind::Potion) {
    const TableRef& run = login_obj();
    ConstTableRef belt = run->tbl(k::potions);
    if (static_cast<double>(belt ? belt->size() : 0) >= run->num(k::potions_max, 3)) return ForgeRefusal::BeltFull;
  }
  return ForgeRefusal::None;
}

void forgeBoil(const ForgeWork& work, const TableRef& result) {
  removeSources(work);
  const TableRef& profile = save_obj();
  TableRef own = profile->tbl(k::potions);
  if (!own) {
    own = Table::make();
    profile->set(k::potions, own);
  }
  std::string name = result->str(k::tag);
  // The profile keeps the record itself and the index gets a deep copy, so changes to one do not
  // reach the other; the belt gets just the name.
  own->set(Key(name), result);
  catalogue().addPotionToIndex(result->deepCopy());
  runListField(*login_obj(), k::potions)->push(name);
  payHammers(work.price(*result));
}

// The deck gets the record itself. The map takes a deep copy, so later changes to the deck card
// leave the stored one alone; writing the map to its file is left to saveForgedCards.
void forgeMerge(const ForgeWork& work, const TableRef& result, Table& forged) {
  removeSources(work);
  addCardObj(result);
  payHammers(work.price(*result));
  forged.set(Key(result->str(k::tag)), result->deepCopy());
}

// ---- the forged cards file -------------------------------------------------------------

TableRef loadForgedCards() {
  std::optional<std::string> text = loadFile(kForgedCardsFile);
  if (!text || text->empty()) return Table::make();
  std::optional<Value> v = parseJson(*text);
  if (!v || !v->isTable() || !v->asTable()->items().empty()) {
    log(std::string("forge: ") + kForgedCardsFile + " is no JSON object; no forged cards read");
    return Table::make();
  }
  TableRef map = v->asTable();
  // The registered ids last only as long as the process, so each load has to give the cards their
  // texts again.
  for (const auto& [name, rec] : map->fields()) registerForgeName(name.str());
  return map;
}

bool saveForgedCards(const TableRef& forged) {
  return forged && saveFile(kForgedCardsFile, dumpJson(Value(forged)));
}

// Handed out by reference, so a function assigned here stays for later callers. An unset one is
// empty and calling it throws, so test it first.
ForgeShared& forgeShared() {
  static ForgeShared hooks;
  return hooks;
}

}  // namespace vm
