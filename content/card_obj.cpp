/*
 * Turns loosely typed card data into values the game can use, and applies upgrades to it. The
 * readers test a key's type first and fall back to a default, so missing or ill-typed data gives
 * an ordinary result. The rolled value and the displayed range share the same helpers, which keeps
 * them in step. Only storeCardCost and upgradeCard write, straight into the table they are given,
 * so a catalogue record has to pass through copyCardForRun before a run upgrades it.
 */
#include "card_obj.h"
#include "keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace vm {

std::int64_t& card_counter() {
  static std::int64_t counter = 1;
  return counter;
}

bool isPotion(const Table& rec) {
  const Value* c = rec.find(k::ctype);
  return c && c->isString() && c->asString() == CTYPE_POTION;
}

std::int64_t cardLevel(const Table& rec) {
  const Value* v = rec.find(k::lvl);
  return (v && v->isNumber()) ? v->asInt(1) : 1;
}

std::int64_t cardTimes(const Table& rec) {
  const Value* v = rec.find(k::times);
  return (v && v->isNumber()) ? v->asInt(1) : 1;
}

double cardStrX(const Table& rec) { return rec.num(k::strX, 1); }
double cardDexX(const Table& rec) { return rec.num(k::dexX, 1); }

// A `ctype` that is present decides, even when it is out of range: 7 gives 0, and so does "potion"
// on a move with `dmg`.
int cardType(const Table& rec, bool asMove) {
  const Value* c = rec.find(k::ctype);
  if (c && c->isNumber()) {
    std::int64_t t = c->asInt();
    return (t >= CTYPE_ATTACK && t <= CTYPE_CURSE) ? static_cast<int>(t) : 0;
  }
  if (!c && asMove && rec.has(k::dmg)) return CTYPE_ATTACK;
  return 0;
}

int damageType(const Table& rec) {
  std::int64_t d = rec.integer(k::dtype, DTYPE_NORMAL);
  return (d == DTYPE_TRUE || d == DTYPE_DIRECT) ? static_cast<int>(d) : DTYPE_NORMAL;
}

namespace {
// Rounds down, then clamps: 2.7 gives 2, -1 gives 0, 12 gives 9. NaN is caught first because
// std::clamp would let it through.
Value costValue(const Value* v) {
  if (!v) return Value();
  if (isX(*v)) return Value(std::string(COST_X));
  if (v->isNumber()) {
    double d = v->asNumber();
    if (std::isnan(d)) return Value();
    return Value(std::clamp(std::floor(d), 0.0, static_cast<double>(MAX_COST)));
  }
  return Value();
}
}  // namespace

Value cardEnergy(const Table& rec) { return costValue(rec.find(k::energy)); }

// An override counts only as a number or X; anything else falls through to the next key. Zero is a
// real override: `energyTemp` 0 with `energy` 2 costs 0.
Value costToPay(const Table& rec) {
  if (const Value* t = rec.find(k::energyTemp); t && (t->isNumber() || isX(*t))) return costValue(t);
  if (const Value* t = rec.find(k::energyTillUse); t && (t->isNumber() || isX(*t))) return costValue(t);
  return cardEnergy(rec);
}

void storeCardCost(Table& card) {
  const Value* e = card.find(k::energy);
  if (e && e->isNumber() && e->asNumber() > MAX_COST) card.set(k::energy, Value(MAX_COST));
}

std::string cardRange(const Table& rec, bool asMove) {
  const Value* r = rec.find(k::range);
  if (r && r->isString()) return r->asString();
  return asMove ? "enemy" : "";
}

namespace {
double countingBase(const Table& rec, const Key& key) {
  const Value* v = rec.find(key);
  return (v && v->isNumber()) ? v->asNumber() : 0;  // absent, "null" and others: 0
}
// Rounded down, so a companion of 2.9 adds at most 2 and one of 0.5 leads to no draw.
double countingSpread(const Table& rec, const Key& key) {
  const Value* r = rec.find(key.rnd());
  return (r && r->isNumber()) ? std::floor(r->asNumber()) : 0;
}
}  // namespace

double getStatCountingRnd(const Table& rec, const Key& key, Rng& gen) {
  double base = countingBase(rec, key);
  double spread = countingSpread(rec, key);
  if (spread > 0) base += static_cast<double>(gen.range(0, static_cast<std::int64_t>(spread)));
  return base;
}

// A negative companion is ignored, just as in the roll: 6 with -2 gives 6 to 6, while 6 with 3
// gives 6 to 9.
std::pair<double, double> countingRange(const Table& rec, const Key& key) {
  double base = countingBase(rec, key);
  double spread = countingSpread(rec, key);
  return {base, base + std::max(0.0, spread)};
}

// Compares the stored field itself, without the defaults of readers such as cardLevel. Items that
// are not tables are skipped.
int getAddDmgByAttr(const Table& list, const Key& attr, const Value& val) {
  int n = 0;
  for (const Value& v : list.items())
    if (const Table* rec = v.tablePtr(); rec && rec->get(attr) == val) ++n;
  return n;
}

double getAddDmg(const Table& list, const Table& card) {
  ConstTableRef pair = card.tbl(k::addDmgByCard);
  if (!pair || !pair->at(1).isString() || !pair->at(2).isNumber()) return 0;
  // The cast matters: std::tolower is undefined for a negative char other than EOF, which bytes
  // above 127 can be.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string text = lower(pair->at(1).asString());
  const double each = pair->at(2).asNumber();
  double total = 0;
  for (const Value& v : list.items())
    if (const Table* rec = v.tablePtr(); rec && lower(rec->str(k::tag)).find(text) != std::string::npos) total += each;
  return total;
}

// Negative energy is raised to 0 before the bonuses are added, so it cannot eat them: -1 energy
// with `extraX` 2 still repeats twice.
std::int64_t xRepeats(double energy, double extraxStacks, const Table& card) {
  double n = std::max(0.0, std::floor(energy)) + extraxStacks + card.num(k::extraX, 0);
  return n > 0 ? static_cast<std::int64_t>(n) : 0;
}

std::string xCountText(const Table& card) {
  double extra = card.num(k::extraX, 0);
  if (extra == 0) return "X";
  return "X+" + std::to_string(static_cast<std::int64_t>(extra));
}

bool canUpgrade(const Table& card) {
  if (!card.tbl(k::onUpgrade)) return false;
  if (card.str(k::class_) == "negative") return false;
  return cardLevel(card) < 2 || card.flag(k::unlimited);
}

// Does not ask canUpgrade: a "negative" card is upgraded, and a card without `onUpgrade` still
// gains a level. Callers that want those refused must ask first.
bool upgradeCard(Table& card) {
  std::int64_t lvl = cardLevel(card);
  if (lvl > 1 && !card.flag(k::unlimited)) return false;
  // Written before the patch, so a `lvl` inside `onUpgrade` has the last word.
  card.set(k::lvl, Value(lvl + 1));
  TableRef patch = card.tbl(k::onUpgrade);
  if (!patch) return true;
  // Keep the upgrade record alive while the card may be rewriting its own
  // `onUpgrade` key.
  const std::vector<Table::Field> fields = patch->fields();
  // The variable k does not hide the namespace in `k::energy`, because a name before :: is looked
  // up only among namespaces and types.
  for (const auto& [k, v] : fields) {
    // With a cost of 2, a patch of 1 gives 1 and a patch of 3 leaves 2. A card without a numeric
    // cost takes the patch's number, unless its cost is X, which stays.
    if (k == k::energy) {
      const Value* cur = card.find(k);
      if (isNullMark(v)) continue;  // a cost is never deleted by an upgrade
      if (isX(v) || (cur && isX(*cur))) {
        card.set(k, Value(std::string(COST_X)));
      } else if (v.isNumber()) {
        if (!cur || !cur->isNumber() || v.asNumber() < cur->asNumber()) card.set(k, v);
      }
      continue;
    }
    if (isNullMark(v)) {
      card.remove(k);
    } else if (v.isTable()) {
      card.set(k, Value(v.asTable()->deepCopy()));
    } else {
      card.set(k, v);
    }
  }
  return true;
}

TableRef copyCardForRun(const Table& card) { return card.deepCopy(); }

TableRef copyCardForRun(const ConstTableRef& card) { return card ? card->deepCopy() : TableRef(); }

}  // namespace vm
