/*
 * Exchanges forged cards with a shared database: it uploads them, checks names, counts likes,
 * deletes cards, lists them by class and builds a paid copy into the deck. Every downloaded record
 * has to pass recordProblem, which measures its fields against the values found in the game's own
 * card catalogue, before SharedCardList keeps it and hands it on. Requests answer through
 * callbacks, and the functions taking a Firebase reference need it alive until then.
 * installSharedCards connects the name check and the upload to the forge.
 */
#include "core/shared_cards.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "content/catalogue.h"
#include "content/card_obj.h"
#include "content/keys.h"
#include "core/deck.h"
#include "core/forge.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

namespace {

constexpr std::size_t kNameBytes = 16;     // the forge's longest name
constexpr std::size_t kAuthorBytes = 64;
constexpr std::size_t kIconBytes = 96;
constexpr double kMaxMerged = 1000;

DbPath cardPath(const std::string& tag) { return DbPath{"cards", tag}; }

void networkError(const DbResult& r) {
  log("Network error!");
  if (!r.error.empty()) log("shared cards: " + r.error);
}

// An answer object with a member "error": the database's own refusal.
bool answerHasError(const Value& data) {
  const Table* t = data.tablePtr();
  if (!t) return false;
  for (const auto& field : t->fields())
    if (field.first.str() == "error") return true;
  return false;
}

// An error with status 0 or below 400 means that no proper refusal arrived, so 0 and 302 are
// network failures while 403 is the database's own answer.
bool networkFailure(const DbResult& r) { return r.isError && (r.status == 0 || r.status < 400); }

// ---- the check of a downloaded record ---------------------------------------------

// What the catalogue's cards hold under one key.
struct KeyValues {
  bool flags = false;
  bool numbers = false;
  bool wholeOnly = true;
  double lo = 0, hi = 0;
  std::vector<std::string> texts;
  std::vector<Value> tables;
};

// Collects what is allowed under one key: booleans only as a kind, numbers as a range, texts and
// tables as lists of distinct values.
void note(KeyValues& kv, const Value& v) {
  if (v.isBool()) {
    kv.flags = true;
  } else if (v.isNumber()) {
    double d = v.asNumber();
    // The first number sets both ends, so the initial 0 does not widen the range: 3 and 5 give
    // 3..5, not 0..5.
    if (!kv.numbers) kv.lo = kv.hi = d;
    kv.lo = std::min(kv.lo, d);
    kv.hi = std::max(kv.hi, d);
    kv.numbers = true;
    // A single fraction in the catalogue lifts the whole-number rule for its key.
    if (d != std::floor(d)) kv.wholeOnly = false;
  } else if (v.isString()) {
    for (const auto& t : kv.texts)
      if (t == v.asString()) return;
    kv.texts.push_back(v.asString());
  } else if (v.isTable()) {
    for (const auto& t : kv.tables)
      if (deepEqual(t, v)) return;
    kv.tables.push_back(v);
  }
}

// The keys of the forge's own making, checked apart from the catalogue.
bool ownKey(const Key& key) {
  // These keys have no range taken from the catalogue; recordProblem tests each with a rule of its
  // own.
  return key == k::tag || key == k::class_ || key == k::rarity || key == k::energy || key == k::lvl ||
         key == k::hue || key == k::icon || key == k::author || key == k::timestamp || key == k::_likes ||
         key == k::_merged || key == k::onUpgrade;
}

using CatalogueValues = std::map<std::string, KeyValues>;

// Every key the catalogue's cards (and their upgrades) carry, with its values.
CatalogueValues catalogueValues() {
  CatalogueValues out;
  // What the forge gives a record that has no such key.
  note(out[k::times.str()], 1);
  note(out[k::ctype.str()], CTYPE_ATTACK);
  note(out[k::range.str()], "enemy");
  ConstTableRef list = cards();
  // Without a catalogue only the three keys noted above are known, so a record with any other
  // effect key is refused.
  if (!list) return out;
  auto take = [&](const Table& rec) {
    for (const auto& [key, v] : rec.fields())
      if (!ownKey(key)) note(out[key.str()], v);
  };
  for (const Value& c : list->items()) {
    const Table* rec = c.tablePtr();
    if (!rec) continue;
    take(*rec);
    // Base and upgraded values share one range. If cards hold 6 under a key and an upgrade holds
    // 9, then 8 passes in either place.
    if (ConstTableRef up = rec->tbl(k::onUpgrade)) take(*up);
  }
  return out;
}

// NaN and the infinities fail, as does any fraction.
bool wholeIn(const Value& v, double lo, double hi) {
  if (!v.isNumber()) return false;
  double d = v.asNumber();
  return std::isfinite(d) && d == std::floor(d) && d >= lo && d <= hi;
}

bool numberIn(const Value& v, double lo, double hi) {
  return v.isNumber() && std::isfinite(v.asNumber()) && v.asNumber() >= lo && v.asNumber() <= hi;
}

// The limit counts bytes, so letters beyond ASCII use up more than one. Control characters, line
// breaks among them, are refused.
bool plainText(const std::string& s, std::size_t maxBytes) {
  if (s.size() > maxBytes) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

constexpr std::string_view kParentFolder = "..";

// The dot is not among the allowed characters, so "set/sword_1" passes and "sword.png" does not. A
// slash may divide folders but not come first.
bool safeIcon(const std::string& s) {
  if (s.empty() || s.size() > kIconBytes || s.front() == '/' || s.find(kParentFolder) != std::string::npos)
    return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '/' || c >= 0x80;  // the bytes of a name's letters beyond ASCII
    if (!ok) return false;
  }
  return true;
}

// "" when the value is one the catalogue's cards hold for the key.
std::string effectProblem(const CatalogueValues& known, const Key& key, const Value& v) {
  auto it = known.find(key.str());
  if (it == known.end()) return "key " + key.str() + " is no key of the forge";
  const KeyValues& kv = it->second;
  const std::string bad = "value of " + key.str() + " is none the forge makes";
  if (v.isBool()) return kv.flags ? "" : bad;
  if (v.isNumber()) {
    // With a range of 6..9 built from whole numbers, 7 passes while 7.5 and 10 do not.
    bool ok = kv.numbers && numberIn(v, kv.lo, kv.hi) && (!kv.wholeOnly || v.asNumber() == std::floor(v.asNumber()));
    return ok ? "" : bad;
  }
  if (v.isString()) {
    for (const auto& t : kv.texts)
      if (t == v.asString()) return "";
    return bad;
  }
  if (v.isTable()) {
    for (const auto& t : kv.tables)
      if (deepEqual(t, v)) return "";
    return bad;
  }
  // Reached by a value that is no boolean, number, text or table, such as nil.
  return bad;
}

// Returns the first problem found, or "" for an acceptable record. Tag, class, rarity and energy
// must be present; the other fields are optional but are tested when they occur.
std::string recordProblem(const CatalogueValues& known, const std::string& key, const Value& value,
                          const std::string& heroClass) {
  const Table* rec = value.tablePtr();
  if (!rec) return "not a record";
  // List elements would escape the loop over fields() below, so a table that has some is turned
  // away here.
  if (rec->size() > 0) return "a list, not a record";
  std::string tag = rec->str(k::tag);
  // The type is tested as well as the text, so a tag that is not a string is refused even where
  // its text form would match the key.
  if (!rec->get(k::tag).isString() || tag != key) return "tag differs from its key";
  if (tag.size() > kNameBytes || !dbKeyAllowed(tag) || tag.find('\\') != std::string::npos) return "bad name";
  if (!rec->get(k::class_).isString() || rec->str(k::class_) != heroClass) return "not of the hero's class";
  if (!wholeIn(rec->get(k::rarity), 1, 3)) return "rarity outside 1..3";
  if (!wholeIn(rec->get(k::energy), 0, MAX_COST)) return "cost outside 0..9";
  for (const auto& [fk, v] : rec->fields()) {
    std::string why;
    // Already tested above, and effectProblem would reject them as unknown keys.
    if (fk == k::tag || fk == k::class_ || fk == k::rarity || fk == k::energy) continue;
    if (fk == k::lvl) {
      if (!wholeIn(v, 1, 2)) why = "lvl outside 1..2";
    } else if (fk == k::hue) {
      if (!numberIn(v, 0, 360)) why = "hue outside 0..360";
    } else if (fk == k::icon) {
      if (!v.isString() || !safeIcon(v.asString())) why = "unsafe icon";
    } else if (fk == k::author) {
      if (!v.isString() || !plainText(v.asString(), kAuthorBytes)) why = "bad author";
    } else if (fk == k::timestamp) {
      if (!numberIn(v, 0, 1e15)) why = "bad timestamp";
    } else if (fk == k::_likes) {
      if (!wholeIn(v, 0, 1e12)) why = "bad like count";
    } else if (fk == k::_merged) {
      if (!wholeIn(v, 1, kMaxMerged)) why = "bad merge count";
    } else if (fk == k::onUpgrade) {
      const Table* up = v.tablePtr();
      if (!up || up->size() > 0) {
        why = "onUpgrade is not a record";
      } else {
        for (const auto& [uk, uv] : up->fields()) {
          std::string u;
          // Of the forge's own keys an upgrade may change only energy, where a null mark is
          // accepted too. The others, such as lvl or a nested onUpgrade, are missing from the
          // known values and so are refused.
          if (uk == k::energy)
            u = wholeIn(uv, 0, MAX_COST) || isNullMark(uv) ? "" : "upgraded cost outside 0..9";
          else
            u = effectProblem(known, uk, uv);
          if (!u.empty()) {
            why = "onUpgrade: " + u;
            break;
          }
        }
      }
    } else {
      why = effectProblem(known, fk, v);
    }
    if (!why.empty()) return why;
  }
  return "";
}

}  // namespace

// ---- sharing -------------------------------------------------------------------------

std::string shareToast(ShareOutcome outcome, const std::string& tag) {
  switch (outcome) {
    case ShareOutcome::Shared: return "shared: " + tag;
    case ShareOutcome::NameTaken: return "this name already taken in global: " + tag;
    case ShareOutcome::Refused: return "the shared cards refused: " + tag;
    case ShareOutcome::Network: return "not shared, no connection: " + tag;
    case ShareOutcome::BadName: return "this name cannot be shared: " + tag;
  }
  return tag;
}

// Makes two writes in sequence, the card and then its timestamp, and reports one outcome by toast
// and callback. A null record has an empty tag and ends as BadName.
void shareForgedCard(Firebase& db, const TableRef& record, std::function<void(ShareOutcome)> done) {
  std::string tag = record ? record->str(k::tag) : std::string();
  auto finish = [tag, done](ShareOutcome o) {
    show_msg(shareToast(o, tag));
    if (done) done(o);
  };
  if (!record || !dbKeyAllowed(tag)) return finish(ShareOutcome::BadName);
  // The deep copy keeps later changes to the caller's record out of the upload.
  db.put(cardPath(tag), Value(record->deepCopy()), {}, [&db, tag, finish](const DbResult& r) {
    if (r.isError) {
      if (networkFailure(r)) {
        networkError(r);
        return finish(ShareOutcome::Network);
      }
      log("shared cards: the share of " + tag + " was refused: " + r.error);
      // A denied write (401 or 403) is reported as a name already taken; other refusals stay
      // general.
      return finish(r.status == 401 || r.status == 403 ? ShareOutcome::NameTaken : ShareOutcome::Refused);
    }
    if (answerHasError(r.data)) return finish(ShareOutcome::NameTaken);
    if (r.data.isNil()) return finish(ShareOutcome::Shared);  // nothing stored to stamp
    // Sent only once the card is stored. The outcome is Shared even when this second write fails,
    // since the card itself is already there.
    db.put(cardPath(tag).child("timestamp"), Firebase::serverTime(), {}, [tag, finish](const DbResult& t) {
      log("shared cards: timestamp of " + tag + ": " + (t.isError ? t.error : t.response));
      finish(ShareOutcome::Shared);
    });
  });
}

void checkSharedName(Firebase& db, const std::string& name, std::function<void(NameCheck)> done) {
  auto finish = [done](NameCheck c) {
    if (done) done(c);
  };
  if (!dbKeyAllowed(name)) {
    show_msg(shareToast(ShareOutcome::BadName, name));
    return finish(NameCheck::BadName);
  }
  db.get(cardPath(name), {}, [name, finish](const DbResult& r) {
    // Any error counts as a network failure here, whatever its status, unlike in shareForgedCard.
    if (r.isError) {
      networkError(r);
      return finish(NameCheck::Network);
    }
    // No data at the path means that no card has this name at the moment. That reserves nothing,
    // so a later share can still end as NameTaken.
    if (r.data.isNil()) return finish(NameCheck::Free);
    show_msg(shareToast(ShareOutcome::NameTaken, name));
    finish(NameCheck::Taken);
  });
}

// ---- the downloaded records ------------------------------------------------------------

std::string sharedCardProblem(const std::string& key, const Value& record, const std::string& heroClass) {
  // Gathers the catalogue's values anew on each call; for a whole listing acceptSharedCards does
  // that once.
  return recordProblem(catalogueValues(), key, record, heroClass);
}

// A refused record is logged and left out while the rest are kept. An answer that is not a table
// gives an empty listing, not null.
TableRef acceptSharedCards(const Value& answer, const std::string& heroClass) {
  TableRef out = Table::make();
  const Table* all = answer.tablePtr();
  if (!all) return out;
  CatalogueValues known = catalogueValues();
  for (const auto& [key, v] : all->fields()) {
    std::string why = recordProblem(known, key.str(), v, heroClass);
    if (!why.empty()) {
      log("shared cards: " + key.str() + " refused: " + why);
      continue;
    }
    // Copied, so that the listing shares no tables with the database's answer.
    out->set(key, Value(v.tablePtr()->deepCopy()));
  }
  return out;
}

// ---- likes -------------------------------------------------------------------------------

void raiseSharedLikes(Firebase& db, const Table& record, std::function<void()> done) {
  // Sends up to three independent writes and calls done once, after the last answer, whether or
  // not the writes succeeded.
  std::string tag = record.str(k::tag);
  std::string author = record.str(k::author);
  if (!dbKeyAllowed(tag)) {
    log("shared cards: no likes for the name " + tag);
    if (done) done();
    return;
  }
  struct Pending {
    int left = 0;
    std::function<void()> done;
    void one() {
      if (--left == 0 && done) done();
    }
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  // Makes one callback per write; each holds the shared counter, which therefore lives until the
  // last answer.
  auto printed = [pending](std::string what) {
    return [pending, what](const DbResult& r) {
      if (networkFailure(r)) log("Network error!");
      log("shared cards: " + what + ": " + (r.isError ? r.error : r.response));
      pending->one();
    };
  };
  // A single space counts as no author.
  bool knownAuthor = record.get(k::author).isString() && !author.empty() && author != " ";
  bool authorKey = knownAuthor && dbKeyAllowed(author);
  if (knownAuthor && !authorKey) log("shared cards: the author " + author + " cannot be a key; no author like");
  // The full count is set before the first write, because an answer arriving during put could
  // otherwise bring it to 0 too early. A record without a timestamp and with a usable author gives
  // 3, one with a timestamp and no author gives 1.
  pending->left = 1 + (record.has(k::timestamp) ? 0 : 1) + (authorKey ? 1 : 0);
  if (!record.has(k::timestamp))
    db.put(cardPath(tag).child("timestamp"), Firebase::serverTime(), {}, printed("timestamp of " + tag));
  // The server does the addition, so likes sent by several players at once are all counted.
  db.put(cardPath(tag).child("_likes"), Firebase::serverIncrement(1), {}, printed("likes of " + tag));
  if (authorKey)
    db.put(DbPath{"likes", author, "likes"}, Firebase::serverIncrement(1), {}, printed("likes of " + author));
}

// ---- the browser ---------------------------------------------------------------------------

DbQuery sharedCardsQuery(const std::string& heroClass) {
  // The class filter is applied by the database; recordProblem compares the class once more when
  // the answer arrives.
  DbQuery q;
  q.orderBy = "class";
  q.equalTo = Value(heroClass);
  q.limitToLast = kSharedListLimit;
  return q;
}

// A hammer price of 2 makes a copy cost 1 + 4 * 2 = 9.
int sharedCopyPrice(int rarity, bool sandbox) { return 1 + 4 * getHammersPrice(rarity, sandbox); }
int sharedCopyPrice(int rarity) { return sharedCopyPrice(rarity, login_obj()->boolean(k::sandbox)); }

// An unset filter lets everything through, and records that pass both keep the listing's order.
std::vector<TableRef> filterSharedCards(const Table& listing, const SharedFilter& filter) {
  std::vector<TableRef> out;
  for (const auto& [key, v] : listing.fields()) {
    if (!v.isTable()) continue;
    // The result holds the listing's own records, not copies, so a change to one shows in the
    // listing as well.
    TableRef rec = const_cast<Value&>(v).asTable();
    if (filter.rarity && rec->integer(k::rarity) != *filter.rarity) continue;
    if (filter.author && (!rec->get(k::author).isString() || rec->str(k::author) != *filter.author)) continue;
    out.push_back(rec);
  }
  return out;
}

bool deckHoldsTag(const Table& deck, const std::string& tag) {
  for (const Value& c : deck.items())
    if (const Table* card = c.tablePtr(); card && card->get(k::tag).isString() && card->str(k::tag) == tag)
      return true;
  return false;
}

// Held by a shared pointer so that a request under way can refer to it weakly and notice when the
// list is gone.
struct SharedCardList::State {
  // One query a class (sharedCardsQuery), so the class names it.
  std::map<std::string, TableRef> kept;  // class -> the checked listing
  std::map<std::string, Done> waiting;   // a request under way -> its newest waiter
  int requests = 0;
};

SharedCardList::SharedCardList() : state_(std::make_shared<State>()) {}

// There are three cases: a kept listing is handed over at once, before load returns; a class
// already being fetched only changes its waiter; otherwise a request is sent.
void SharedCardList::load(Firebase& db, const std::string& heroClass, Done done) {
  const std::string& key = heroClass;
  if (auto it = state_->kept.find(key); it != state_->kept.end()) {
    if (done) done(Result::Listed, it->second);
    return;
  }
  if (auto it = state_->waiting.find(key); it != state_->waiting.end()) {
    // The earlier waiter is replaced and will not be called.
    it->second = std::move(done);
    return;
  }
  // Entered before the request goes out, so that an answer arriving during get finds its waiter.
  state_->waiting[key] = std::move(done);
  ++state_->requests;
  std::weak_ptr<State> weak = state_;
  db.get(DbPath{"cards"}, sharedCardsQuery(heroClass), [weak, key, heroClass](const DbResult& r) {
    auto st = weak.lock();
    if (!st) return;
    auto it = st->waiting.find(key);
    if (it == st->waiting.end()) return;
    Done waiter = std::move(it->second);
    // Removed before the waiter is called, so that it may call load again, for example to retry
    // after a network failure.
    st->waiting.erase(it);
    if (r.isError) {
      networkError(r);
      if (waiter) waiter(Result::Network, nullptr);
      return;
    }
    // Neither an error nor an empty answer is kept, so the next load of the class asks the
    // database again.
    if (r.data.isNil()) {
      if (waiter) waiter(Result::Nothing, nullptr);
      return;
    }
    TableRef listing = acceptSharedCards(r.data, heroClass);
    st->kept[key] = listing;
    if (waiter) waiter(Result::Listed, listing);
  });
}

// Null until a load of this class has succeeded.
TableRef SharedCardList::listing(const std::string& heroClass) const {
  auto it = state_->kept.find(heroClass);
  return it == state_->kept.end() ? nullptr : it->second;
}

// Goes through the listings of all classes, as the tag does not tell its class. Callers who
// received a listing from load hold the same table and see the card disappear.
void SharedCardList::drop(const std::string& tag) {
  for (auto& [key, listing] : state_->kept) listing->remove(Key(tag));
}

// Counts requests sent; answers from a kept listing and replaced waiters do not raise it.
int SharedCardList::requests() const { return state_->requests; }

CopyRefusal sharedCopyCheck(const Table& card) {
  ConstTableRef deck = login_obj()->tbl(k::deck);
  if (deck && deckHoldsTag(*deck, card.str(k::tag))) return CopyRefusal::InDeck;
  // Having exactly the price is enough. The deck is tested first, so a card already held is
  // reported as InDeck even when hammers are short.
  if (hammers() < sharedCopyPrice(static_cast<int>(card.integer(k::rarity)))) return CopyRefusal::TooFewHammers;
  return CopyRefusal::None;
}

CopyRefusal buildSharedCopy(const TableRef& card) {
  // A null card is refused with the same value as one already in the deck.
  if (!card) return CopyRefusal::InDeck;
  CopyRefusal why = sharedCopyCheck(*card);
  if (why != CopyRefusal::None) return why;
  // Computed as in sharedCopyCheck, so the subtraction below cannot go under 0.
  int price = sharedCopyPrice(static_cast<int>(card->integer(k::rarity)));
  save_obj()->set(k::hammers, hammers() - price);
  addCardObj(card);
  return CopyRefusal::None;
}

// Leaves the kept listings alone; SharedCardList::drop takes the card out of those.
void deleteSharedCard(Firebase& db, const std::string& tag, std::function<void(bool)> done) {
  db.remove(cardPath(tag), {}, [tag, done](const DbResult& r) {
    log("shared cards: delete " + tag + ": " + (r.isError ? r.error : std::string("done")));
    if (done) done(!r.isError);
  });
}

void nameSharedCards(const Table& listing) {
  for (const auto& [key, v] : listing.fields()) {
    std::string id = get_name_id(key.str());
    // A name is added only where no text is found for its id, so existing texts are not replaced.
    if (!id.empty() && !get_txt_force(id, true)) language().addEnWord(id, key.str());
  }
}

void installSharedCards() {
  forgeShared().checkName = [](const std::string& name) {
    // The empty callback captures db to keep the database alive until the answer, since
    // checkSharedName takes it only by reference. Without a database nothing happens, not even a
    // toast.
    if (auto db = database("forge")) checkSharedName(*db, name, [db](NameCheck) {});
  };
  forgeShared().share = [](const TableRef& record) {
    // Here the captured db matters for longer: the answer to the first write uses the reference
    // again to send the timestamp.
    if (auto db = database("forge")) shareForgedCard(*db, record, [db](ShareOutcome) {});
  };
}

}  // namespace vm
