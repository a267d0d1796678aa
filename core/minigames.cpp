/*
 * Builds the contents of two mini-games from a shuffled card list and runs their rules without
 * drawing anything. Cards are picked as the first match in that list, so the shuffle decides which
 * card stands for a kind. The wheel moves through states: a first tap starts it, steps advance it,
 * a later tap cuts the acceleration, and the result is read from the final rotation. The memory
 * board stores positions only, so settle needs the card table, and it must run after flip and
 * before that card is turned down.
 */
#include "core/minigames.h"

#include <algorithm>
#include <cmath>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "framework/tavikHelper.h"

namespace vm {

namespace {

// The first card of the list that fits.
template <class Fits>
ConstTableRef firstCard(const TableRef& list, Fits fits) {
  if (!list) return nullptr;
  for (const Value& v : list->items())
    if (const Table* card = v.tablePtr(); card && fits(*card)) return v.asTable();
  return nullptr;
}

bool isCurse(const Table& card) { return cardType(card) == CTYPE_CURSE; }

TableRef sector(const char* txt, const Key& key, Value value) {
  TableRef s = Table::make();
  s->set(k::txt, txt);
  s->set(key, std::move(value));
  return s;
}

// Brings an angle into (-180, 180], so its absolute value is the distance from the pointer at 0:
// 270 becomes -90, and -180 becomes 180.
double wrap180(double deg) {
  double a = std::fmod(deg, 360.0);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

}  // namespace

TableRef miniCardList(const Catalogue& c, Rng& gen) {
  TableRef list = c.cards->listCopy();
  for (int i = 0; i < 3; ++i) table::shuffle(list, gen);
  return list;
}

TableRef wheelSectors(const Table& run, const TableRef& cardList, Rng& gen) {
  TableRef list = Table::make();
  list->readAsArray = true;
  ConstTableRef map = run.tbl(k::map);
  double act = map ? map->num(k::lvl, 1) : 1;
  list->push(sector("money", k::money, 100 * act));
  list->push(sector("relic", k::relic, 1));
  list->push(sector("heal", k::heal, 1));
  list->push(sector("removecard", k::removecard, 1));
  list->push(sector("dmg", k::dmg, 10));
  if (ConstTableRef curse = firstCard(cardList, isCurse)) list->push(sector("curse", k::card, curse->str(k::tag)));
  table::shuffle(list, gen);
  return list;
}

// ---- the wheel -------------------------------------------------------------------

Wheel::Wheel(int sectors) : sectors_(std::max(1, sectors)), rotation_(sectorAngle() / 2) {}

Wheel::Tap Wheel::tap() {
  if (stopped_) return Tap::Ignored;
  if (!v_) {
    v_ = 0.1;
    a_ = 0.3;
    d_ = 0.98;
    return Tap::Started;
  }
  // From the start v needs 21 steps to pass 5, so a tap before that is ignored. Braking leaves d_
  // alone: with a_ at 0, v shrinks by 2% a step.
  if (!braking_ && *v_ > kBrakeAbove) {
    a_ = 0;
    braking_ = true;
    return Tap::Braked;
  }
  return Tap::Ignored;
}

bool Wheel::step() {
  if (!turning()) return false;
  ++steps_;
  rotation_ += *v_;
  v_ = (*v_ + a_) * d_;
  if (*v_ < 0.1) {
    v_ = 0;
    stopped_ = true;
    return true;
  }
  return false;
}

double Wheel::labelAngle(int i) const {
  double a = sectorAngle();
  return (i + 1) * a + a / 2 + rotation_;
}

// With six sectors at the start (angle 60, rotation 30), label 4 stands at 5 * 60 + 30 + 30 = 360,
// which wraps to 0, so the result is 4. On a tie the lower index stays.
int Wheel::sectorUnderPointer() const {
  int best = 0;
  double bestDiff = 1e9;
  for (int i = 0; i < sectors_; ++i) {
    double diff = std::abs(wrap180(labelAngle(i)));
    if (diff < bestDiff) {
      bestDiff = diff;
      best = i;
    }
  }
  return best;
}

int WheelClock::due(double nowMs, int maxSteps) {
  acc_ += std::max(0.0, nowMs - last_);
  last_ = nowMs;
  int n = 0;
  // A hair of tolerance: a display at exactly 60 frames a second gives one
  // step a frame, not a skipped one where the clock rounds.
  while (acc_ + 1e-6 >= Wheel::kStepMs && n < maxSteps) {
    acc_ -= Wheel::kStepMs;
    ++n;
  }
  // Drops the backlog of a stall: after 1000 ms, 8 steps use about 133 ms and the rest is cut to
  // one step instead of being caught up later.
  if (n == maxSteps) acc_ = std::min(acc_, Wheel::kStepMs);
  return n;
}

// ---- the memory game -----------------------------------------------------------------

TableRef memoryCards(const Table& run, const TableRef& cardList, Rng& gen) {
  std::string cls = run.str(k::class_);
  std::vector<ConstTableRef> kinds;
  for (int r = 0; r <= 3; ++r)
    kinds.push_back(firstCard(cardList, [&](const Table& c) {
      // The number test keeps a card without a numeric rarity from passing as rarity 0.
      return c.get(k::rarity).isNumber() && c.integer(k::rarity) == r && c.str(k::class_) == cls;
    }));
  kinds.push_back(firstCard(cardList, isCurse));
  kinds.push_back(firstCard(cardList, [](const Table& c) {
    return c.str(k::class_) == "none" && c.get(k::rarity).isNumber() && c.integer(k::rarity) == 2;
  }));
  TableRef cards = Table::make();
  cards->readAsArray = true;
  for (const ConstTableRef& kind : kinds) {
    if (!kind) continue;
    cards->push(copyCardForRun(kind));
    cards->push(copyCardForRun(kind));
  }
  for (int i = 0; i < 3; ++i) table::shuffle(cards, gen);
  return cards;
}

bool MemoryBoard::flip(std::size_t i) {
  if (!canFlip(i)) return false;
  up_[i] = true;
  --flips_;
  order_.push_back(i);
  return true;
}

MemoryBoard::Outcome MemoryBoard::settle(std::size_t i, const Table& cards) {
  Outcome out;
  if (i >= size() || !up_[i] || gone_[i]) return out;
  auto tagOf = [&](std::size_t n) {
    // Board positions count from 0, table entries from 1.
    const Table* c = cards.at(n + 1).tablePtr();
    return c ? c->str(k::tag) : std::string();
  };
  std::optional<std::size_t> mismatch;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    std::size_t j = *it;
    if (j == i || !up_[j] || gone_[j]) continue;
    if (tagOf(j) == tagOf(i)) {
      gone_[i] = gone_[j] = true;
      up_[i] = up_[j] = false;
      ++pairs_;
      // Erasing invalidates the iterator of the loop, so the method has to return without another
      // pass.
      std::erase(order_, i);
      std::erase(order_, j);
      out.kind = Outcome::Kind::Pair;
      out.other = j;
      return out;
    }
    // Only noted, because an older face-up card may still match: with 3, 7 and then 5 turned up, 7
    // is remembered, yet 3 can still pair with 5.
    if (!mismatch) mismatch = j;
  }
  if (mismatch) {
    out.kind = Outcome::Kind::Mismatch;
    out.other = *mismatch;
  }
  return out;
}

void MemoryBoard::turnDown(std::size_t i) {
  if (i >= size() || gone_[i]) return;
  up_[i] = false;
  std::erase(order_, i);
}

}  // namespace vm
