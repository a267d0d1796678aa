/*
 * Keeps one save per user id behind a PIN and serves it over HTTP through a save script and a load
 * script. The POST handler reads the body, peels test switches off the path and passes the rest to
 * answer, which parses the form, checks the PIN and reads or replaces the record. PINs are kept as
 * salted hashes, and repeated wrong ones make a user rest for a while. With a data folder, load
 * fills the store at construction and persist rewrites the whole file after a change. The mutex
 * mu_ guards the store, the wrong-PIN counts, the clock shift and the log; the private helpers do
 * not lock it themselves, so their callers must hold it.
 */
#include "save_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "framework/value.h"
#include "framework/value_json.h"
#include "platform/files.h"

namespace vmtools {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Two digits must follow the percent sign: "%4" at the end fails, while "%2B" gives 2 * 16 +
      // 11 = 43, a plus sign.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The three bytes that open every answer of load.php.
const std::string kLead = "\xEF\xBB\xBF";
const char* kResting = "error: too many wrong pins, try again later";
const char* kFile = "saves.json";

std::string hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// PBKDF2 with SHA-256, giving 32 bytes as 64 hex digits. The salt goes in as its hex text, not as
// the bytes it stands for; decoding it first would make every stored hash fail to match.
std::string pinHash(const std::string& pin, const std::string& salt, int rounds) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), rounds, EVP_sha256(), sizeof out, out);
  return hex(out, sizeof out);
}

// Compares without stopping at the first difference.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  // Any differing bit stays set in d, so the time taken does not tell where the texts differ.
  for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // start may equal the size, which yields one empty pair that is skipped; the next step goes past
  // the end and stops the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      auto name = formDecode(pair.substr(0, eq));
      // A name without "=" gets an empty value, and a repeated name keeps its last one:
      // "a=1&a=2&b" gives a = "2" and b = "".
      auto value = formDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      // One broken escape rejects the whole form, not just its own field.
      if (!name || !value) return std::nullopt;
      fields[*name] = *value;
    }
    start = end + 1;
  }
  return fields;
}

SaveServer::SaveServer(SaveServerOptions options) : opt_(std::move(options)) {
  // Runs before the handler exists, so no request sees a half-filled store. It throws on an
  // unreadable file, and then no server is constructed.
  load();
  svr_->set_payload_max_length(opt_.maxFormBytes);
  // The body is read here, not by the library, whose own bound for form
  // bodies (8 KB) is far below a profile's save.
  svr_->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& read) {
    std::string body;
    bool tooLarge = false;
    read([&](const char* data, std::size_t n) {
      // Checked before appending, so body never grows past the limit; returning false stops the
      // reading.
      if (body.size() + n > opt_.maxFormBytes) {
        tooLarge = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (tooLarge) {
      res.status = 413;
      res.set_content("error: request too large", "text/plain");
      return;
    }
    // The switch segments, then the script.
    std::string path = req.path;
    std::vector<std::string> modes;
    // Without this option modes stays empty, and a path with switches in it ends in the 404 below.
    if (opt_.testSwitches) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        log_.push_back({req.target, req.get_header_value("Content-Type"), body});
        if (log_.size() > 1000) log_.erase(log_.begin());
      }
      // "/__slow200/__short/vlmsaves/load.php" gives the modes "__slow200" and "__short" and
      // leaves "/vlmsaves/load.php".
      while (path.rfind("/__", 0) == 0) {
        std::size_t slash = path.find('/', 1);
        modes.push_back(path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1));
        path = slash == std::string::npos ? "/" : path.substr(slash);
      }
    }
    auto has = [&modes](const char* m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    for (const std::string& m : modes)
      if (m.rfind("__slow", 0) == 0) {
        // Skips the six characters of "__slow"; with no number behind them atoi gives 0 and the
        // wait is 1000 ms. mu_ is not held here, so other requests are not held up.
        int ms = std::atoi(m.c_str() + 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 1000));
      }
    if (has("__status500")) {
      res.status = 500;
      res.set_content("Internal Server Error", "text/plain");
      return;
    }
    if (path != "/vlmsaves/save.php" && path != "/vlmsaves/load.php") {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    std::string out = answer(path, modes, body);
    // These two change only the reply: a save has already been stored by now. Cutting comes first,
    // so an added newline survives, and a load reply cut to three bytes is just kLead.
    if (has("__short")) out = out.substr(0, 3);
    if (has("__newline")) out += "\n";
    res.set_content(out, "text/plain; charset=utf-8");
  });
}

// The handler captures this, so serving has to stop before the members it uses are destroyed.
SaveServer::~SaveServer() { stop(); }

std::string SaveServer::answer(const std::string& script, const std::vector<std::string>& modes,
                               const std::string& body) {
  auto has = [&modes](const char* m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
  const bool save = script == "/vlmsaves/save.php";
  auto form = parseForm(body);
  // A form that failed to parse reads as all fields empty and so ends as "no user id".
  auto fieldOf = [&](const char* name) { return form && form->count(name) ? form->at(name) : std::string(); };
  const std::string user = fieldOf("user_id"), pin = fieldOf("pin");
  const std::string lead = save ? "" : kLead;
  // Held to the end, through the hashing and the file write, so requests take effect one at a
  // time. The lock is not recursive: nothing called below may take mu_ again.
  std::lock_guard<std::mutex> lock(mu_);
  if (user.empty() || (save && has("__nouser"))) return lead + "error: no user id";
  if (save && fieldOf("save").empty()) return "error: no save";
  auto known = store_.find(user);
  if (!save && (has("__nouser") || known == store_.end())) return lead + "error: no such user";
  // An unknown user skips the PIN check, so the first save under a new id sets its PIN.
  if (known != store_.end() || has("__wrongpin")) {
    // Comes before the PIN is compared, so during a rest even the right PIN is refused and no
    // further try is counted.
    if (resting(user)) return lead + kResting;
    // The switch has to be tested first: with it on, known may be the end iterator, which must not
    // be dereferenced.
    if (has("__wrongpin") || !matches(known->second, pin)) {
      wrongPin(user);
      return lead + "error: wrong pin";
    }
    tries_.erase(user);
  }
  if (!save) return lead + known->second.save;
  // Kept so that a failed write can be undone; otherwise memory would hold a save the client was
  // told is not stored.
  Stored before;
  const bool had = known != store_.end();
  if (had) before = known->second;
  store_[user] = hashed(pin, fieldOf("save"));
  if (!persist()) {
    if (had) store_[user] = before;
    else store_.erase(user);
    return "error: not stored";
  }
  return "ok";
}

bool SaveServer::resting(const std::string& user) {
  auto it = tries_.find(user);
  return it != tries_.end() && now() < it->second.until;
}

void SaveServer::wrongPin(const std::string& user) {
  Tries& t = tries_[user];
  // Once a user has rested, every further wrong PIN brings another rest without counting up to the
  // limit again; only a right PIN clears the entry.
  if (t.rests > 0 ? true : ++t.wrong >= opt_.wrongPinLimit) {
    // Each wrong PIN past the limit rests twice as long as the last.
    long long secs = static_cast<long long>(opt_.restSeconds) << std::min(t.rests, 6);
    t.until = now() + std::chrono::seconds(std::min(secs, 3600LL));
    ++t.rests;
  }
}

SaveServer::Stored SaveServer::hashed(const std::string& pin, const std::string& save) const {
  unsigned char salt[16];
  // Each call draws a new salt, so saving again with the same PIN still changes the stored hash.
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for a salt");
  Stored s;
  s.salt = hex(salt, sizeof salt);
  s.hash = pinHash(pin, s.salt, opt_.hashRounds);
  s.save = save;
  return s;
}

bool SaveServer::matches(const Stored& s, const std::string& pin) const {
  return sameText(pinHash(pin, s.salt, opt_.hashRounds), s.hash);
}

// A steady clock, so changes to the system time do not shorten or lengthen a rest; passTime moves
// it forward through shift_.
std::chrono::steady_clock::time_point SaveServer::now() const { return std::chrono::steady_clock::now() + shift_; }

void SaveServer::passTime(std::chrono::seconds s) {
  std::lock_guard<std::mutex> lock(mu_);
  shift_ += s;
}

// "saves.json": {"rounds": n, "users": {name: {"salt", "hash", "save"}}}.
void SaveServer::load() {
  if (opt_.dataFolder.empty()) return;
  const std::string file = opt_.dataFolder + "/" + kFile;
  auto text = vm::platform::readPath(file);
  if (!text) return;  // a new folder
  auto v = vm::parseJson(*text);
  const vm::Table* t = v ? v->tablePtr() : nullptr;
  vm::ConstTableRef users = t ? t->tbl("users") : nullptr;
  // Stops here instead of going on with an empty store, because the next persist would overwrite
  // the file.
  if (!users) throw std::runtime_error(file + " cannot be read; move it away to start with no saves");
  // All records share one round count, and the file's wins over the option: hashing with another
  // count would make every stored PIN fail. Zero or less is ignored.
  if (t->num("rounds", opt_.hashRounds) > 0) opt_.hashRounds = static_cast<int>(t->num("rounds", opt_.hashRounds));
  for (const auto& [name, rec] : users->fields()) {
    const vm::Table* r = rec.tablePtr();
    if (!r) continue;
    store_[name.str()] = {r->str("salt"), r->str("hash"), r->str("save")};
  }
}

bool SaveServer::persist() {
  // With no folder, memory is the store, so this counts as success and answer replies "ok".
  if (opt_.dataFolder.empty()) return true;
  vm::TableRef users = vm::Table::make();
  for (const auto& [name, s] : store_)
    users->set(vm::Key(name), vm::Value(vm::Table::record({{"salt", s.salt}, {"hash", s.hash}, {"save", s.save}})));
  vm::TableRef all = vm::Table::record({{"rounds", opt_.hashRounds}, {"users", vm::Value(users)}});
  std::string reason;
  if (vm::platform::writePath(opt_.dataFolder + "/" + kFile, vm::dumpJson(vm::Value(all)), true, nullptr, &reason))
    return true;
  std::fprintf(stderr, "save server: the saves could not be written: %s\n", reason.c_str());
  return false;
}

std::map<std::string, SaveServer::Stored> SaveServer::store() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_;
}

// Only compares: it neither looks at a rest nor counts a wrong try, unlike the check in answer.
bool SaveServer::pinMatches(const std::string& user, const std::string& pin) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = store_.find(user);
  return it != store_.end() && matches(it->second, pin);
}

// Replaces the record and its PIN without asking for the old one.
void SaveServer::put(const std::string& user, const std::string& pin, const std::string& save) {
  std::lock_guard<std::mutex> lock(mu_);
  store_[user] = hashed(pin, save);
  persist();
}

std::vector<SaveServer::Seen> SaveServer::takeLog() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Seen> out;
  // Swapping empties the log, so the next call gives only requests that came after this one.
  out.swap(log_);
  return out;
}

}  // namespace vmtools
