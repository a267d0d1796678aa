// Choosing a hero: which heroes the start screen shows and where their
// heads hang, which are unlocked and what unlocking one costs, the run a
// hero's class left in its file, and the figures its panel shows.
//
//   HeroRow row = heroRow(heroes(), showHidden, W, scale);
//   RunFileState st = takeRunFile("mech");   // the file's run is the global run
//   if (unlockHero(*save_obj(), *hero) == UnlockResult::NotEnoughDiamonds) ...
//
// The row is centred over the heroes shown: a hidden hero that is not
// shown leaves no gap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/value.h"

namespace vm {

class Catalogue;

// A hero is shown unless its `state` is "hidden" (then only while the
// profile's `show_hidden_heroes` is set).
bool heroShown(const Table& hero, const Table& profile);
// The profile's mark "hero_<class>".
bool heroUnlocked(const Table& hero, const Table& profile);

struct HeadSlot {
  std::size_t index = 0;  // position in the hero list, from 1
  double x = 0, y = 0;
};
struct HeroRow {
  double scale = 1;  // the head scale t: the largest whole number that fits, never above the GUI scale
  std::vector<HeadSlot> heads;
};
// Heads 40 x t apart, centred on W/2, at y = 30 x t.
HeroRow heroRow(const ConstTableRef& heroes, bool showHidden, double W, double guiScale);

// ---- unlocking -----------------------------------------------------------
inline constexpr int kHeroPrice = 1;  // diamonds
enum class UnlockResult { Unlocked, NotEnoughDiamonds };
// Pays the price from `diamonds` and sets the marks "hero_<class>" and
// "scin_<scin>"; with too few diamonds nothing changes. Nothing is saved.
UnlockResult unlockHero(Table& profile, const Table& hero);
// The toast of a price the profile cannot pay ("not_enought_val" with the
// text of "diamonds").
std::string notEnoughDiamondsText();
// "not_enought_val" with "VAL" replaced by the text of what is missing
// ("diamonds", "xp", "cards", "hammers").
std::string notEnoughText(const std::string& what);

// ---- the class's run file --------------------------------------------------
enum class RunFileState {
  None,     // no file: nothing to continue
  Live,     // a run to continue (now the global run)
  Dead,     // a finished run (now the global run)
  Damaged,  // a file that does not read as a run: kept aside, nothing to continue
};
// Reads "save_<class>.json". A run it holds (or its backup holds) becomes
// the global run, dead or not. A file that exists but reads as no run is
// copied to "save_<class>.json.damaged" (so that the next save cannot lose
// it) and the global run stays as it was.
RunFileState takeRunFile(const std::string& heroClass);
std::string damagedRunFileName(const std::string& heroClass);

// Continue's hint: "cards: <deck size>, act: <act>" and, for a daily run,
// ", daily: <day>" (the words are texts).
std::string continueHint(const Table& run);

// ---- the hero's panel --------------------------------------------------------
// The hero's name: the player's own (`hero_nick_<tag>`, empty included),
// else the text "hero_<name id>".
std::string heroName(const Table& hero, const Table& profile);

struct HeroFigures {
  int level = 0;
  double exp = 0;
  std::int64_t nextXp = 0;            // the experience the next level asks
  std::optional<int> cardShare;       // percent of the class's cards met; none before the first
  double wins = 0;
  std::size_t cards = 0;              // catalogue cards of the class
  std::size_t byType[4] = {0, 0, 0, 0};  // of them attacks (1), skills (2), powers (3)
};
HeroFigures heroFigures(const Table& hero, const Table& profile, const Catalogue& c);

}  // namespace vm
