/*
 * Turns key paths, queries and values into REST calls and each answer into a DbResult. The get,
 * put, post, patch and remove calls all pass through request, which has the address checked and
 * encoded, adds the token and sends; one finish function then judges every outcome, including a
 * refused key. Tokens given to clients gather in one program-wide list. hideSecrets masks them and
 * the PINs, and is installed as the filter of the message hooks during static initialization.
 */
#include "firebase.h"

#include <algorithm>
#include <unordered_map>

#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/http.h"

namespace vm {
namespace {

// The longest key the database holds, in bytes.
constexpr std::size_t kMaxKey = 768;

bool keyAllowedImpl(std::string_view key) {
  if (key.empty() || key.size() > kMaxKey) return false;
  // Read as unsigned, so the bytes of UTF-8 letters (0x80 and up) pass; as signed chars they would
  // be negative and fail the test for control characters.
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f) return false;
    switch (c) {
      case '.': case '$': case '#': case '[': case ']': case '/':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::vector<std::string>& secrets() {
  // Made on first use, so it is ready even for a client or filter call during static
  // initialization.
  static std::vector<std::string> s;
  return s;
}

}  // namespace

DbPath DbPath::fixed(std::string_view words) {
  DbPath p;
  std::size_t start = 0;
  // Empty pieces are skipped, so "bugs//x/" gives "bugs" and "x". The last piece sets start to
  // size + 1, which ends the loop.
  while (start <= words.size()) {
    std::size_t end = words.find('/', start);
    if (end == std::string_view::npos) end = words.size();
    if (end > start) p.segments.emplace_back(words.substr(start, end - start));
    start = end + 1;
  }
  return p;
}

DbPath DbPath::child(std::string key) const {
  DbPath p = *this;
  p.segments.push_back(std::move(key));
  return p;
}

std::string DbPath::text() const {
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

namespace {
// A secret as it may stand in a text: as it is, percent-encoded, and as a
// form value (a blank as "+").
void hideForms(std::string& text, const std::string& secret) {
  // An empty text would match at every position.
  if (secret.empty()) return;
  std::string encoded = percentEncode(secret), form;
  // Turns "a%20b%2B" into "a+b%2B": i += 2 and the loop's own step together pass the three
  // characters of "%20".
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded.compare(i, 3, "%20") == 0) {
      form += '+';
      i += 2;
    } else {
      form += encoded[i];
    }
  }
  for (const std::string& t : {secret, encoded, form}) {
    // The search goes on behind the three stars just written, so a replacement is not scanned
    // again.
    for (std::size_t at = text.find(t); at != std::string::npos; at = text.find(t, at + 3))
      text.replace(at, t.size(), "***");
  }
}

// The cloud PIN of the settings, and the one the scale file carries; only
// one of the PIN's length (a shorter text is no PIN the save server takes,
// and hiding it would cut every such digit out of the texts).
std::vector<std::string> pins() {
  // Collected anew for each text, so a PIN changed in the settings is hidden from then on.
  std::vector<std::string> out;
  auto take = [&](std::string pin) {
    if (pin.size() >= 4) out.push_back(std::move(pin));
  };
  if (const TableRef& s = settings()) {
    const Value& p = s->get("playerPIN");
    if (p.isString()) take(p.asString());
    else if (p.isNumber()) take(p.toDisplay());
  }
  if (playerPIN) take(*playerPIN);
  return out;
}

// Toasts, console lines and bug reports made through the hooks keep the
// secrets hidden too.
[[maybe_unused]] const bool kFilterSet = (setSecretFilter([](std::string_view t) { return hideSecrets(std::string(t)); }), true);
}  // namespace

std::string hideSecrets(std::string text) {
  for (const std::string& token : secrets()) hideForms(text, token);
  for (const std::string& pin : pins()) hideForms(text, pin);
  return text;
}

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The worst case: every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low: a blank (0x20) gives 2 and 0, so "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Firebase::Firebase(std::string url, std::string authToken) : url_(std::move(url)), token_(std::move(authToken)) {
  // address appends the first key directly to url_, so the final "/" must be there.
  if (url_.empty() || url_.back() != '/') url_ += '/';
  if (!token_.empty()) {
    auto& all = secrets();
    // Tokens are added once and stay listed after their client is gone, since older texts may
    // still hold them.
    if (std::find(all.begin(), all.end(), token_) == all.end()) all.push_back(token_);
  }
}

bool dbKeyAllowed(std::string_view key) { return keyAllowedImpl(key); }

Value Firebase::serverIncrement(double by) {
  return Value(Table::record({{".sv", Value(Table::record({{"increment", by}}))}}));
}

Value Firebase::serverTime() { return Value(Table::record({{".sv", "timestamp"}})); }

std::optional<std::string> Firebase::address(const DbPath& ref, const DbQuery& q) const {
  std::string a = url_;
  bool first = true;
  for (const auto& key : ref.segments) {
    // One refused key gives up the whole address, so no shortened path can be sent in its place.
    if (!keyAllowedImpl(key)) return std::nullopt;
    if (!first) a += '/';
    a += percentEncode(key);
    first = false;
  }
  // The keys "games" and "a b" have become "games/a%20b" by now.
  a += ".json";
  char sep = '?';
  auto param = [&](const char* name, const std::string& value) {
    a += sep;
    a += name;
    a += '=';
    a += percentEncode(value);
    sep = '&';
  };
  // Written as JSON before encoding, which keeps the quotes: the text "5" goes out as %225%22 and
  // stays distinct from the number 5.
  if (!q.orderBy.empty()) param("orderBy", dumpJson(Value(q.orderBy)));
  if (q.equalTo) param("equalTo", dumpJson(*q.equalTo));
  if (q.startAt) param("startAt", dumpJson(*q.startAt));
  if (q.endAt) param("endAt", dumpJson(*q.endAt));
  if (q.limitToFirst > 0) param("limitToFirst", std::to_string(q.limitToFirst));
  if (q.limitToLast > 0) param("limitToLast", std::to_string(q.limitToLast));
  return a;
}

namespace {
struct ParsedAnswer {
  std::optional<Value> value;
};
}  // namespace

void Firebase::request(const DbPath& ref, std::string_view method, std::string bodyJson, const DbQuery& query,
                       DbCallback cb) {
  std::string what = std::string(method) + " " + ref.text();
  // Holds its own copies, because it runs after request has returned.
  auto finish = [cb = std::move(cb), what](const http::Response& r) {
    DbResult res;
    res.status = r.status;
    res.timedOut = r.timedOut;
    res.response = r.response;
    if (r.isError) {
      res.isError = true;
      res.error = r.errorText;
    } else {
      // Read by the request's prepare step (on a worker for a large answer).
      std::optional<Value> parsed;
      // The cast relies on the prepare step below being what fills r.prepared; without it the text
      // is parsed here.
      if (auto p = std::static_pointer_cast<ParsedAnswer>(r.prepared))
        parsed = std::move(p->value);
      else
        parsed = parseJson(r.response);
      if (parsed) res.data = *parsed;
      // An error status wins over readable JSON: 401 with {"error":"Permission denied"} gives
      // "HTTP 401: Permission denied". The parsed data stays in the result.
      if (r.status >= 400) {
        res.isError = true;
        std::string said = parsed && parsed->isTable() ? parsed->asTable()->str("error") : "";
        res.error = "HTTP " + std::to_string(r.status) + (said.empty() ? "" : ": " + said);
      } else if (!parsed) {
        // Only unreadable text ends here. A JSON null does parse, so reading a missing record
        // succeeds with empty data.
        res.isError = true;
        res.error = "the answer is not JSON";
      }
    }
    if (res.isError) {
      // Masked before the log and the callback, as both may show the texts. A successful response
      // is passed on unchanged.
      res.error = hideSecrets(res.error);
      res.response = hideSecrets(res.response);
      log("database " + what + ": " + res.error);
    }
    if (cb) cb(res);
  };

  std::optional<std::string> addr = address(ref, query);
  if (!addr) {
    // The refusal takes the same way through finish as a network failure, so it is logged and
    // reaches the callback alike.
    http::fail("a key of the path cannot be stored in the database", [finish](const http::Response& r) { finish(r); });
    return;
  }
  std::string url = *addr;
  // query.empty() must agree with the tests in address: it decides whether a "?" is already
  // written. The token is added only here, which keeps it out of what address returns.
  if (!token_.empty()) url += std::string(query.empty() ? "?" : "&") + "auth=" + percentEncode(token_);

  http::Request req;
  req.url = std::move(url);
  req.method = std::string(method);
  if (method == "PATCH") {
    req.method = "POST";
    req.headers.emplace_back("X-HTTP-Method-Override", "PATCH");
  }
  // Must come before the body is moved away, as its size is needed. With the default limit a body
  // of 100000 bytes allows 200000, one of 1000 allows 65536.
  req.maxBytes = method == "GET" ? maxReadBytes : std::max(maxWriteAnswerBytes, 2 * bodyJson.size());
  req.body = std::move(bodyJson);
  // May run on a worker, so it captures nothing and touches only the response it is given.
  req.prepare = [](http::Response& r) {
    auto p = std::make_shared<ParsedAnswer>();
    p->value = parseJson(r.response);
    r.prepared = p;
  };
  req.connectTimeoutMs = connectTimeoutMs;
  req.timeoutMs = timeoutMs;
  http::request(std::move(req), finish);
}

void Firebase::get(const DbPath& ref, const DbQuery& query, DbCallback cb) {
  request(ref, "GET", "", query, std::move(cb));
}
void Firebase::put(const DbPath& ref, const Value& data, const DbQuery& query, DbCallback cb) {
  request(ref, "PUT", dumpJson(data), query, std::move(cb));
}
void Firebase::post(const DbPath& ref, const Value& data, const DbQuery& query, DbCallback cb) {
  request(ref, "POST", dumpJson(data), query, std::move(cb));
}
void Firebase::patch(const DbPath& ref, const Value& data, const DbQuery& query, DbCallback cb) {
  request(ref, "PATCH", dumpJson(data), query, std::move(cb));
}
void Firebase::remove(const DbPath& ref, const DbQuery& query, DbCallback cb) {
  request(ref, "DELETE", "", query, std::move(cb));
}

std::shared_ptr<Firebase> database(std::string_view which) {
  struct Made {
    std::string url, token;
    std::shared_ptr<Firebase> db;
  };
  static std::unordered_map<std::string, Made> made;
  TableRef s = settings();
  std::string key = "db_" + std::string(which);
  std::string url = s ? s->str(key) : "";
  std::string token = s ? s->str(key + "_auth") : "";
  if (url.empty()) return nullptr;
  Made& m = made[key];
  // A changed address or token makes a new client; holders of the old one keep it through their
  // shared pointer.
  if (!m.db || m.url != url || m.token != token) m = {url, token, firebase(url, token)};
  return m.db;
}

std::shared_ptr<Firebase> firebase(std::string url, std::string authToken) {
  return std::make_shared<Firebase>(std::move(url), std::move(authToken));
}

DbCallback onlyWhile(std::function<bool()> alive, DbCallback cb) {
  return [alive = std::move(alive), cb = std::move(cb)](const DbResult& r) {
    // alive is asked when the answer comes, not when the callback is wrapped. An empty alive
    // counts as gone.
    if (alive && alive() && cb) cb(r);
  };
}

}  // namespace vm
