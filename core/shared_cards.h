// The rules of the cards that players forge and share through the
// shared-cards database (the client `database("forge")`): sharing a merged
// card, asking whether a name is in use there, checking the cards read
// from it before one may enter a run, and raising the like counters of a
// copy. No screen here; the forge's screen calls these and shows the toasts
// they give.
//
//   shareForgedCard(*db, merged, [](ShareOutcome o) { ... });  // toasts itself
//   checkSharedName(*db, name, nullptr);
//   TableRef shown = acceptSharedCards(answer, heroClass);     // tag -> record
//   raiseSharedLikes(*db, picked);                             // after a copy
//
//   SharedCardList list;                                       // one a forge visit
//   list.load(*db, heroClass, [](SharedCardList::Result r, const TableRef& listing) {
//     auto shown = filterSharedCards(*listing, {2, std::nullopt});  // rarity 2
//   });
//   if (buildSharedCopy(picked) == CopyRefusal::None) ...      // pays, joins the deck
//
// Database paths: "cards/<tag>" (the record, with `timestamp` and `_likes`)
// and "likes/<author>/likes" (copies built of the author's cards). Every
// tag and name goes into a path as one key, encoded by the client; a text
// the database cannot hold as a key is refused before anything is sent.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/firebase.h"
#include "framework/value.h"

namespace vm {

// How a share ended.
enum class ShareOutcome {
  Shared,     // a success status: the record is there, the server time follows
  NameTaken,  // the database refused the write as not allowed (its rules keep
              // a name for its first card) or answered with an `error` member
  Refused,    // any other refusal status (a bad record, a server fault)
  Network,    // no answer, a timeout or an answer that is not JSON
  BadName,    // the tag cannot be a database key: nothing was sent
};

// The toast of an outcome for the card's tag (literal English texts).
std::string shareToast(ShareOutcome outcome, const std::string& tag);

// PUT the record to "cards/<tag>", then, on success, the server time to
// "cards/<tag>/timestamp". Toasts the outcome (a network failure also
// prints "Network error!") and then calls done (optional) once: after the
// timestamp's answer on success, at once for BadName.
void shareForgedCard(Firebase& db, const TableRef& record, std::function<void(ShareOutcome)> done);

enum class NameCheck { Free, Taken, BadName, Network };
// GET "cards/<name>": a card there toasts "this name already taken in
// global: <name>"; a name the database cannot hold as a key toasts
// "this name cannot be shared: <name>" without a request; a network failure
// prints "Network error!". done (optional) gets the result.
void checkSharedName(Firebase& db, const std::string& name, std::function<void(NameCheck)> done);

// Why a record read from the database may not enter a run ("" when it may).
// It must hold only what the forge itself makes from the catalogue's cards:
// `tag` (equal to its key, a forge name the database can hold), `class`
// (the hero's), `rarity` 1..3, `energy` 0..9, `lvl` 1..2, `hue` 0..360,
// `icon` of letters (also beyond ASCII), digits, "_", "-" and "/" without
// ".." or a leading "/", `author`, `timestamp`, `_likes`, `_merged`; every other key (and each
// key of `onUpgrade`) one that a catalogue card carries, with a value of a
// catalogue card for that key (numbers within the catalogue's lowest and
// highest, whole where the catalogue's are whole).
std::string sharedCardProblem(const std::string& key, const Value& record, const std::string& heroClass);
// The records of a listing answer (tag -> record) that pass the check, as
// own copies; each refused one gets a console line. Nothing -> empty.
TableRef acceptSharedCards(const Value& answer, const std::string& heroClass);

// After a copy of a listed record was built: the server time when the
// record has no `timestamp`, and +1 on "cards/<tag>/_likes" and, when the
// author is known (not empty, not a blank, a valid key), on
// "likes/<author>/likes", each added by the database itself so that copies
// built at the same moment all count. The answers are only printed; done
// (optional) is called once all have come.
void raiseSharedLikes(Firebase& db, const Table& record, std::function<void()> done = nullptr);

// ---- the browser: the listing of a hero class and building copies --------------------

// The listing asks for the last 200 cards of the class in the database's
// order for the query: orderBy "class", equalTo the class, limitToLast 200.
inline constexpr int kSharedListLimit = 200;
DbQuery sharedCardsQuery(const std::string& heroClass);

// The hammers a copy costs: 1 + 4 x the forge's price of its rarity (9, 21
// and 41 for rarity 1 to 3; 1 in a sandbox run).
int sharedCopyPrice(int rarity, bool sandbox);
int sharedCopyPrice(int rarity);  // in the current run

// A filter of the listing: a rarity, an author, both or none.
struct SharedFilter {
  std::optional<int> rarity;
  std::optional<std::string> author;
};
// The listed records the filter keeps, in the listing's order.
std::vector<TableRef> filterSharedCards(const Table& listing, const SharedFilter& filter);

// Whether the deck holds a card of the tag: such a listed card is shown
// dimmed and cannot be built again.
bool deckHoldsTag(const Table& deck, const std::string& tag);

// The listing of one forge visit: one request for the hero's class, its
// checked answer (acceptSharedCards: refused records never show) kept for
// the rest of the visit, so every later filter lists without a request
// and cards shared or liked meanwhile show at the next visit. A filter
// tapped while the request is under way waits for its answer (only the
// newest waiter is answered). A failure keeps nothing, so the next tap
// asks again. Destroying the list silences its pending answer.
class SharedCardList {
 public:
  enum class Result {
    Listed,   // the listing (possibly empty once checked)
    Nothing,  // the database holds no card of the class (a null answer)
    Network,  // no usable answer ("Network error!" printed)
  };
  using Done = std::function<void(Result, const TableRef& listing)>;

  SharedCardList();
  // done runs at once when the visit holds the listing, else after the
  // answer (on a later frame); listing is null unless Listed.
  void load(Firebase& db, const std::string& heroClass, Done done);
  // The visit's listing of the class, or null before its answer.
  TableRef listing(const std::string& heroClass) const;
  // Takes a record out of every kept listing (the developer's delete).
  void drop(const std::string& tag);
  // Requests sent by this list (tests, console).
  int requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Why a copy of a listed card is not built (checked in this order).
enum class CopyRefusal { None, InDeck, TooFewHammers };
CopyRefusal sharedCopyCheck(const Table& card);
// Builds the copy: the price is paid and the record itself joins the deck
// (addCardObj), keeping its author, timestamp, likes and merge count.
// Nothing changes when refused.
CopyRefusal buildSharedCopy(const TableRef& card);

// The developer's delete (development simulator only): DELETE
// "cards/<tag>", the outcome printed; done (optional) gets whether the
// database answered without an error.
void deleteSharedCard(Firebase& db, const std::string& tag, std::function<void(bool)> done = nullptr);

// Gives the listed names whose text id has no text yet their English text,
// so card views show a shared card's name as its author typed it.
void nameSharedCards(const Table& listing);

// Plugs the name check and the share into the forge (forgeShared()), over
// the client `database("forge")`; while no address is set the forge stays
// offline. The program calls it before the start-up.
void installSharedCards();

}  // namespace vm
