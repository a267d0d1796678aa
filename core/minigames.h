// The rules of the two mini-games an event can start: the wheel of fortune
// and the card memory game. The screen (src/screenMini) draws them and
// feeds them taps and frames.
//
//   TableRef list = miniCardList(catalogue(), runRng());
//   TableRef sectors = wheelSectors(*login_obj(), list, runRng());
//   Wheel w(sectors->size());
//   w.tap();                      // starts it; a later tap above speed 5 brakes
//   while (!w.stopped()) w.step();  // one step per 1/60 s
//   int s = w.sectorUnderPointer();  // 0-based: the sector won
//
// The card list: the catalogue's cards, shuffled three times. Both games
// take the first card of a kind from it.
#pragma once

#include <optional>
#include <vector>

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

class Catalogue;

// A copy of the catalogue's card list (the records shared), shuffled three
// times.
TableRef miniCardList(const Catalogue& c, Rng& gen);

// ---- the wheel -----------------------------------------------------------------

// The sectors, each an action table with `txt` its key: money (100 x the
// act), relic (1), heal (1: a full heal), removecard (1), dmg (10) and,
// when the list holds a curse, curse (`card` = the first curse's tag);
// built in that order, then shuffled once.
TableRef wheelSectors(const Table& run, const TableRef& cardList, Rng& gen);

// The wheel's motion, one step a frame at 60 steps a second. Angles are
// degrees clockwise from the right, where the pointer stands; the wheel
// starts turned by half a sector. A step turns it by the speed v, then
// v = (v + a) x d. The first tap sets v 0.1, a 0.3, d 0.98 (v tends to
// 14.7); a tap while v is above 5 brakes (a = 0); the wheel stops when v
// falls below 0.1 (248 steps after a brake at top speed, about two turns).
class Wheel {
 public:
  static constexpr double kStepsPerSecond = 60;
  static constexpr double kStepMs = 1000.0 / kStepsPerSecond;
  static constexpr double kBrakeAbove = 5;

  explicit Wheel(int sectors);
  int sectors() const { return sectors_; }
  double sectorAngle() const { return 360.0 / sectors_; }

  enum class Tap { Started, Braked, Ignored };
  Tap tap();
  // One step; true on the step the wheel stopped.
  bool step();
  bool turning() const { return v_.has_value() && !stopped_; }
  bool stopped() const { return stopped_; }
  bool braking() const { return braking_; }
  double speed() const { return v_.value_or(0); }
  double rotation() const { return rotation_; }
  int steps() const { return steps_; }

  // The centre angle of sector i's label (0-based) on the screen now.
  double labelAngle(int i) const;
  // The sector whose label lies nearest to the pointer (angle 0).
  int sectorUnderPointer() const;

 private:
  int sectors_;
  double rotation_;
  std::optional<double> v_;
  double a_ = 0, d_ = 0;
  bool stopped_ = false, braking_ = false;
  int steps_ = 0;
};

// Runs a wheel on a clock: the steps due for the time now (at most
// maxSteps a call, so a stalled display does not run away).
class WheelClock {
 public:
  explicit WheelClock(double startMs) : last_(startMs) {}
  // The number of steps to run now.
  int due(double nowMs, int maxSteps = 8);

 private:
  double last_;
  double acc_ = 0;
};

// ---- the memory game -----------------------------------------------------------

// The pairs: two separate run copies of each kind the list holds (the
// first card of the run's class of rarity 0, 1, 2 and 3, the first curse,
// the first colourless card of rarity 2), shuffled three times.
TableRef memoryCards(const Table& run, const TableRef& cardList, Rng& gen);

// The board: which cards lie face up and which pairs are gone, and the
// flips left. The screen calls flip() on a tap and settle() when the
// flipped card is fully shown; a pair leaves the board, a mismatch turns
// both down again (turnDown) once they have been looked at.
class MemoryBoard {
 public:
  static constexpr int kFlips = 6;
  explicit MemoryBoard(std::size_t cards) : up_(cards, false), gone_(cards, false) {}

  std::size_t size() const { return up_.size(); }
  int flipsLeft() const { return flips_; }
  bool faceUp(std::size_t i) const { return up_.at(i); }
  bool gone(std::size_t i) const { return gone_.at(i); }
  bool canFlip(std::size_t i) const { return i < size() && !up_[i] && !gone_[i] && flips_ > 0; }
  // Turns the card up (one flip used); false when it may not be flipped.
  bool flip(std::size_t i);

  struct Outcome {
    enum class Kind { Alone, Pair, Mismatch } kind = Kind::Alone;
    std::size_t other = 0;
  };
  // Compares the flipped card with the other face-up cards, the last one
  // turned up first: the first of the same tag makes a pair (both gone),
  // else the last one turned up is a mismatch.
  Outcome settle(std::size_t i, const Table& cards);
  void turnDown(std::size_t i);
  int pairsFound() const { return pairs_; }

 private:
  std::vector<bool> up_, gone_;
  std::vector<std::size_t> order_;  // face-up cards in the order turned up
  int flips_ = kFlips;
  int pairs_ = 0;
};

}  // namespace vm
