// The forge's rules: hammer prices, the options a merge or a boil offers,
// the record it makes and its cost, the names a forged record may take,
// and the destroy, merge and boil themselves. The screen (src/screenForge)
// shows them. Hammers are a profile currency (`save_obj.hammers`).
//
//   ForgeWork w(ForgeKind::Card, login_obj()->str(k::class_));
//   w.setSource(1, cardA);  w.setSource(2, cardB);   // deck records
//   w.toggle(3);                                     // choose option 3
//   TableRef preview = w.result(runRng());           // the record it makes
//   ForgeRefusal r = forgeBuildCheck(w, forgedCards());
//   if (r == ForgeRefusal::None) forgeMerge(w, preview, forged);
//
// Names: at most 16 bytes (cut on a character boundary), without ".",
// "/" and "\". A name is taken when it is the tag of a catalogue card, of
// a forged card, of a catalogue or forged potion, or when its text id
// already has a text (a card name must not relabel the interface).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/rng.h"
#include "framework/value.h"

namespace vm {

class Catalogue;

// 1 + rarity x rarity hammers (1, 2, 5, 10 for rarity 0 to 3); 0 in a
// sandbox run.
int getHammersPrice(int rarity, bool sandbox);
// The price in the current run.
int getHammersPrice(int rarity);
// The profile's hammers (made 0 when absent).
int hammers();

// ---- destroying -------------------------------------------------------------------
// Takes the very record out of the deck and adds the price of its rarity
// to the hammers; the hammers gained (-1: the deck does not hold it).
int forgeDestroy(const TableRef& card);

// ---- the work of a merge or a boil -------------------------------------------------
enum class ForgeKind { Card, Potion };

struct ForgeOption {
  Key key;
  Value value;
  bool forced = false;  // `harm` and `exhaust`: always chosen
};

// The options the sources offer (the hero's class stands for "any" in the
// picture names), sorted by key; identical pairs once.
std::vector<ForgeOption> forgeOptions(const std::vector<ConstTableRef>& sources, ForgeKind kind,
                                      const std::string& heroClass);

// The cost of a record of n counted options made from the sources: the
// lowest numeric source cost F (9 without one) is the floor; floor(n / 5)
// at least F, one less for each of exhaust and ethereal (not below 0), plus
// times above 1, then at least F, at least 1 and at most 9.
int forgeEnergy(const std::vector<ConstTableRef>& sources, const Table& record, int counted);

inline constexpr std::size_t kForgeNameBytes = 16;
inline constexpr const char* kNewCard = "New Card";
inline constexpr const char* kNewPotion = "New Potion";

class ForgeWork {
 public:
  ForgeWork(ForgeKind kind, std::string heroClass, std::string author = {});
  ForgeKind kind() const { return kind_; }
  int slots() const { return kind_ == ForgeKind::Card ? 2 : 1; }

  // The card a slot may take: any deck card outside the class "negative",
  // and not the card the other slot holds.
  bool slotTakes(int slot, const Table& card) const;
  // The deck cards a slot may take (every card without `lvl` given 1 on the
  // way).
  TableRef slotChoices(int slot, const Table& deck) const;
  // Puts a deck card into a slot: the chosen options are dropped and the
  // options made anew. False when the slot may not take it.
  bool setSource(int slot, const TableRef& card);
  TableRef source(int slot) const;
  std::vector<ConstTableRef> sources() const;
  int filled() const { return static_cast<int>(sources_.size()); }

  const std::vector<ForgeOption>& options() const { return options_; }
  bool chosen(std::size_t option) const;
  // Chooses the option (replacing the chosen value of its key) or, when it
  // is the chosen one, drops it; forced options stay chosen.
  void toggle(std::size_t option);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& author() const { return author_; }

  // The chosen keys that count towards the cost (not icon, range, ctype,
  // hue or author).
  int counted() const;
  // The record the work makes now: times 1, the chosen keys, the defaults
  // (icon "_extra5", hue 0..360 from gen unless chosen, ctype attack, range
  // "enemy"), tag = the name, energy, rarity (the sources' highest, at
  // least 1), the hero's class, the author, _merged, onUpgrade and, for a
  // card, lvl 1.
  TableRef result(Rng& gen) const;
  // The price of the result: its rarity's for a merge, 1 for a boil.
  int price(const Table& result) const;

 private:
  void rebuildOptions();
  ForgeKind kind_;
  std::string heroClass_, author_, name_;
  std::map<int, TableRef> sources_;
  std::vector<ForgeOption> options_;
  std::map<std::string, std::size_t> chosen_;  // key -> option
};

// ---- names ----------------------------------------------------------------------------
// The typed text as a name may hold it.
std::string cleanForgeName(std::string_view text);
// Whether the name may not be used (see the header's note); the forged
// cards map name -> record.
bool forgeNameTaken(const std::string& name, const Table& forged);
// Gives the name its English text (its text id), so card views show it as
// typed; remembered as the forge's own, so taking the same name again is
// not refused for it.
void registerForgeName(const std::string& name);

// Why a build is refused (checked in this order).
enum class ForgeRefusal { None, NameTaken, TooFewHammers, NoCards, BeltFull };
ForgeRefusal forgeBuildCheck(const ForgeWork& work, const Table& result, const Table& forged);

// A boil: the sources leave the deck, the potion joins the profile's
// potions and the potion index under its name and the run's belt; the
// price is paid.
void forgeBoil(const ForgeWork& work, const TableRef& result);
// A merge: the sources leave the deck, the card joins it (addCardObj), the
// price is paid and the card enters the forged map.
void forgeMerge(const ForgeWork& work, const TableRef& result, Table& forged);

// ---- the forged cards on this device --------------------------------------------------
inline constexpr const char* kForgedCardsFile = "__forge_cards.json";
// The forged cards of "__forge_cards.json" (name -> record); an empty map
// when it is missing, empty or not a JSON object (with a console line).
TableRef loadForgedCards();
bool saveForgedCards(const TableRef& forged);

// What the shared-cards database adds to the forge; until it is there the
// name check and the sharing do nothing and the browser opens nothing.
struct ForgeShared {
  std::function<void(const std::string& name)> checkName;
  std::function<void(const TableRef& record)> share;
};
ForgeShared& forgeShared();

}  // namespace vm
