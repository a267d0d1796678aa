// The client of one hosted JSON database over its REST interface (address =
// base + path + ".json" + query). Every operation sends one asynchronous
// request and calls its callback exactly once, on the game thread, on a
// later frame, also when the request fails.
//
// The client builds every address itself: each path segment and each query
// value is written (query values as JSON) and percent-encoded here, so a
// key taken from data or from what a player typed can never reach another
// path or add a parameter. A segment that the database cannot hold as a
// key (empty, or with ".", "$", "#", "[", "]", "/" or a control character)
// is refused: the request is not sent and the callback gets an error.
//
// A result is an error (isError) when the request got no answer (no
// network, a dropped connection, the timeout), when the service answered
// with a status of 400 or more (a refused write, for instance), or when the
// answer is not JSON. The optional access token goes out as the `auth`
// query parameter and never appears in a console line or an error text.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/value.h"

namespace vm {

// A path below the database root, one key per segment.
struct DbPath {
  std::vector<std::string> segments;

  DbPath() = default;
  // Keys as they are (each is encoded on its own): {"games", gameId, "cards"}.
  DbPath(std::initializer_list<std::string> keys) : segments(keys) {}
  // A path of fixed words written by the code ("bugs/vellmoor/1_000/"),
  // split at "/"; never for text that comes from data or players.
  static DbPath fixed(std::string_view words);
  // This path with one more key.
  DbPath child(std::string key) const;
  // The path as text ("a/b/c") for console lines.
  std::string text() const;
};

// The query of a GET. Values are written as JSON by the client.
struct DbQuery {
  std::string orderBy;              // a child key, "$key", "$value" or "$priority"
  std::optional<Value> equalTo;     // a text or a number
  std::optional<Value> startAt;
  std::optional<Value> endAt;
  int limitToFirst = 0;             // 0: no limit
  int limitToLast = 0;
  bool empty() const {
    return orderBy.empty() && !equalTo && !startAt && !endAt && limitToFirst <= 0 && limitToLast <= 0;
  }
};

struct DbResult {
  bool isError = false;
  long status = 0;          // HTTP status; 0 when no answer came
  bool timedOut = false;
  std::string response;     // the answer as text
  Value data;               // the answer read as JSON (nothing for JSON null)
  std::string error;        // why it is an error, for console lines
};

using DbCallback = std::function<void(const DbResult&)>;

class Firebase {
 public:
  // url: the database root, an http(s) address; a missing final "/" is added.
  explicit Firebase(std::string url, std::string authToken = "");

  const std::string& url() const { return url_; }

  // The general operation: method "GET", "PUT", "POST", "DELETE" or
  // "PATCH" (sent as POST with "X-HTTP-Method-Override: PATCH"); bodyJson
  // is sent unchanged (JSON text), or nothing when empty.
  void request(const DbPath& ref, std::string_view method, std::string bodyJson, const DbQuery& query,
               DbCallback cb);

  void get(const DbPath& ref, const DbQuery& query, DbCallback cb);
  void put(const DbPath& ref, const Value& data, const DbQuery& query, DbCallback cb);
  void post(const DbPath& ref, const Value& data, const DbQuery& query, DbCallback cb);
  void patch(const DbPath& ref, const Value& data, const DbQuery& query, DbCallback cb);
  void remove(const DbPath& ref, const DbQuery& query, DbCallback cb);  // DELETE

  // The address of a request without the access token (tests, console).
  // Gives nothing when a key of ref is refused.
  std::optional<std::string> address(const DbPath& ref, const DbQuery& query) const;

  // Limits of each request. A read (GET) may bring at most maxReadBytes; a
  // write (PUT, POST, PATCH, DELETE) is answered with what it wrote at most,
  // so its answer may be maxWriteAnswerBytes or twice its own body,
  // whichever is larger. A larger answer is an error ("answer too large").
  // Answers are read as JSON away from the game thread when they are large.
  long connectTimeoutMs = 5000;
  long timeoutMs = 15000;
  std::size_t maxReadBytes = 2u << 20;
  std::size_t maxWriteAnswerBytes = 64u << 10;

  // The value that makes the service store its own clock (ms since 1970).
  static Value serverTime();
  // The value that makes the service add `by` to the number it holds there
  // (a missing number counts as 0), so writers at the same moment all count.
  static Value serverIncrement(double by = 1);

 private:
  std::string url_;
  std::string token_;
};

std::shared_ptr<Firebase> firebase(std::string url, std::string authToken = "");

// The client of one of the game's databases, made on first use from the
// settings: "db_<which>" is the base address and "db_<which>_auth" the
// optional access token, for which = "bugs" (bug reports), "db"
// (leaderboards and daily runs), "forge" (shared cards and uploaded saves)
// and "coop". Null while no address is set: that feature plays offline.
std::shared_ptr<Firebase> database(std::string_view which);

// The text with every access token that any client was given and the
// cloud PIN (of the settings and of the scale file), each also in its
// encoded forms, replaced by "***"; for texts that leave the game (bug
// reports) or reach the console or a toast.
std::string hideSecrets(std::string text);

// The text ids an online window shows when its service's address is not
// set, or when the service does not answer; both say how to start the
// game's own services.
inline constexpr const char* kOnlineNeeded = "online_needed";
inline constexpr const char* kOnlineSilent = "online_silent";

// Whether the database can hold the text as one key of a path (not empty,
// not too long, without ".", "$", "#", "[", "]", "/" or control characters).
bool dbKeyAllowed(std::string_view key);

// Percent-encodes every byte except letters, digits and "-_.~".
std::string percentEncode(std::string_view text);

// Wraps a callback so that it does nothing once alive() is false: a late
// answer after its screen is gone (`dead`) draws nothing.
DbCallback onlyWhile(std::function<bool()> alive, DbCallback cb);
template <class T>
DbCallback onlyWhile(std::weak_ptr<T> owner, DbCallback cb) {
  return onlyWhile([owner] { return !owner.expired(); }, std::move(cb));
}

}  // namespace vm
