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
// Database paths: "cards/<tag>" (the record, with `timestamp` and `_likes`)
// and "likes/<author>/likes" (copies built of the author's cards). Every
// tag and name goes into a path as one key, encoded by the client; a text
// the database cannot hold as a key is refused before anything is sent.
#pragma once

#include <functional>
#include <optional>
#include <string>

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

// Plugs the name check and the share into the forge (forgeShared()), over
// the client `database("forge")`; while no address is set the forge stays
// offline. The program calls it before the start-up.
void installSharedCards();

}  // namespace vm
