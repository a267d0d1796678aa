// The more-games feed: the cache files, the fetch and its answer, the links
// of a game for this build, the row order and the icon file names.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "core/main.h"
#include "framework/buildflags.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikXML.h"
#include "framework/value_json.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "platform/files.h"
#include "platform/texture.h"

namespace vm::more {

namespace {

// The four field names of an element record. The JSON reader below and the accessors feedGames and
// attribute share them, so a tree read back from the cache keeps the shape they look up.
const Key& kName() { return VM_KEY("name"); }
const Key& kValue() { return VM_KEY("value"); }
const Key& kProps() { return VM_KEY("properties"); }
const Key& kChild() { return VM_KEY("child"); }

// Holds null until a load succeeds, and again after an offline copy that fails to parse. Loads
// assign the whole reference rather than editing the tree in place.
TableRef& feedTree() {
  static TableRef t;
  return t;
}
// Set by fetch when the request starts and put back to 0 by the answer's callback before the
// handler runs, so the handler already sees no fetch in flight.
http::RequestId& inFlight() {
  static http::RequestId id = 0;
  return id;
}

// The package's whole-file routines over the game's one writer: a missing
// or empty file reads as nothing; a write logs its outcome, and a failure
// is only logged.
std::optional<std::string> readDoc(const std::string& name) {
  auto text = platform::readFile(name, platform::Documents);
  if (!text || text->empty()) return std::nullopt;
  return text;
}
bool writeDoc(const std::string& name, const std::string& bytes) {
  std::string reason;
  bool ok = platform::writeFile(name, bytes, platform::Documents, false, nullptr, &reason);
  log("Saving(" + name + "): " + (ok ? "ok!" : "fail! " + reason));
  return ok;
}

// Days since 1970-01-01 of a civil date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day
  // last and lets one formula give the day of the year. For 1970-01-01: y = 1969, era = 4, yoe =
  // 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
// Turns a year and a 1-based day of the year into one running number, so that dates in different
// years can be subtracted.
std::int64_t dayNumber(int year, int yday) { return daysFromCivil(year, 1, 1) + yday - 1; }

TableRef dateRecord(const LocalDate& d) {
  return Table::record({{"year", d.year},
                        {"month", d.month},
                        {"day", d.day},
                        {"hour", d.hour},
                        {"min", d.min},
                        {"sec", d.sec},
                        {"wday", d.wday},
                        {"yday", d.yday},
                        {"isdst", d.isdst}});
}

// True for a number without a fraction inside lo..hi. The range is tested first because converting
// a double that doesn't fit into an integer is undefined; NaN fails the range test too.
bool wholeIn(const Value& v, double lo, double hi) {
  if (!v.isNumber()) return false;
  double n = v.asNumber();
  return n >= lo && n <= hi && n == static_cast<double>(static_cast<std::int64_t>(n));
}

// A feed tree from its JSON form: every element a record with a text
// `name`, an optional text `value`, `properties` of texts and `child` of
// elements; anything else makes the whole tree unusable.
TableRef treeFromJson(const Value& v, int depth = 0) {
  const Table* t = v.tablePtr();
  // The depth limit bounds the recursion, so a damaged cache file with extreme nesting is rejected
  // instead of exhausting the stack.
  if (!t || depth > 512) return nullptr;
  Value name = t->get(kName());
  if (!name.isString() || name.asString().empty()) return nullptr;
  TableRef e = Table::make();
  e->set(kName(), name);
  Value value = t->get(kValue());
  if (value.isString()) e->set(kValue(), value);
  else if (!value.isNil()) return nullptr;
  TableRef props = Table::make();
  if (Value p = t->get(kProps()); !p.isNil()) {
    const Table* pt = p.tablePtr();
    // Attributes are named fields only; a record that also has list items isn't an element this
    // reader accepts. The child list below is checked the opposite way round.
    if (!pt || pt->size() > 0) return nullptr;
    for (const auto& [k, pv] : pt->fields()) {
      if (!pv.isString()) return nullptr;
      props->set(k, pv);
    }
  }
  // Set even when the JSON had no properties, as the child list is, so every element rebuilt here
  // carries both.
  e->set(kProps(), props);
  TableRef kids = Table::make();
  kids->readAsArray = true;
  if (Value c = t->get(kChild()); !c.isNil()) {
    const Table* ct = c.tablePtr();
    if (!ct || ct->fieldCount() > 0) return nullptr;
    for (const Value& kid : ct->items()) {
      TableRef k = treeFromJson(kid, depth + 1);
      // One bad descendant rejects every level above it: the caller gets a complete tree or null,
      // never a partly filled one.
      if (!k) return nullptr;
      kids->push(k);
    }
  }
  e->set(kChild(), kids);
  return e;
}

bool listsGames(const TableRef& tree) { return !feedGames(tree).empty(); }

void loadOfflineCopy() {
  TableRef tree;
  try {
    tree = xml().loadFile(kOfflineFeed);
  } catch (const std::exception& e) {
    log(std::string("more games: the offline copy is not well formed: ") + e.what());
  }
  // Assigned after a parse failure too: the tree is then null, and whatever feed was loaded before
  // is dropped.
  feedTree() = tree;
}

// The feed address of the settings or the caller: http or https, no
// blanks or control characters.
std::optional<std::string> feedAddress(const std::optional<std::string>& new_url) {
  std::string url;
  // A caller's address replaces the setting entirely. If it is given but empty or malformed, the
  // result is nothing; the setting isn't tried as a second choice.
  if (new_url) url = *new_url;
  else if (const TableRef& s = settings()) url = s->str(kFeedSetting);
  if (url.empty()) return std::nullopt;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  std::string scheme = url.substr(0, url.find(':'));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((scheme != "http" && scheme != "https") || url.compare(scheme.size(), 3, "://") != 0 ||
      url.size() <= scheme.size() + 3)
    return std::nullopt;
  return url;
}

// What the worker made of the answer text.
struct Parsed {
  TableRef tree;
  std::string error;  // not well formed
};

void fetch(const std::optional<std::string>& new_url) {
  auto url = feedAddress(new_url);
  if (!url) {
    log("more games: no feed address to fetch (setting " + std::string(kFeedSetting) + "), the offline copy serves");
    loadOfflineCopy();
    return;
  }
  http::Request req;
  req.url = *url;
  req.maxBytes = kFeedMaxBytes;
  // Parses ahead of the answer's callback and hands the result over in r.prepared. An exception is
  // caught here and kept as text, for the handler to log and fall back on. Error answers are left
  // unparsed, as the handler turns them away before it looks at r.prepared.
  req.prepare = [](http::Response& r) {
    if (r.isError || r.status < 200 || r.status > 299) return;
    auto p = std::make_shared<Parsed>();
    try {
      p->tree = xml().ParseXmlText(r.response);
    } catch (const std::exception& e) {
      p->error = e.what();
    }
    r.prepared = p;
  };
  inFlight() = http::request(std::move(req), [](const http::Response& r) {
    inFlight() = 0;
    moreGamesLoaderHandler(r);
  });
}

}  // namespace

const TableRef& moregamesXml() { return feedTree(); }
void setMoregamesXml(TableRef tree) { feedTree() = std::move(tree); }
http::RequestId feedRequest() { return inFlight(); }

std::function<LocalDate()>& dateSource() {
  static std::function<LocalDate()> fn;
  return fn;
}

LocalDate localDate() {
  // A source put in place by tests replaces the clock completely. Otherwise the C fields are
  // shifted to this record's ranges: months and both day counts start at 1, and an unknown
  // daylight-saving state (negative) reads as false.
  if (dateSource()) return dateSource()();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  LocalDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.min = tm.tm_min;
  d.sec = tm.tm_sec;
  d.wday = tm.tm_wday + 1;
  d.yday = tm.tm_yday + 1;
  d.isdst = tm.tm_isdst > 0;
  return d;
}

LocalDate dateOf(int year, int month, int day) {
  LocalDate d;
  d.year = year;
  d.month = month;
  d.day = day;
  std::int64_t n = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  d.yday = static_cast<int>(n - daysFromCivil(year, 1, 1)) + 1;
  // Adding 11 before the second remainder keeps the result from going negative for dates before
  // 1970. Day 0 gives 11 % 7 + 1 = 5, Thursday when Sunday is 1; day -1 gives 10 % 7 + 1 = 4,
  // Wednesday.
  d.wday = static_cast<int>(((n % 7) + 11) % 7) + 1;  // 1970-01-01 was a Thursday
  return d;
}

bool cacheFresh(int fetchYear, int fetchYday, int todayYear, int todayYday) {
  // A fetch on day 364 of 2023 is 2 days from day 1 of 2024, so it still serves; one on day 363 is
  // 3 days away and doesn't.
  std::int64_t apart = dayNumber(todayYear, todayYday) - dayNumber(fetchYear, fetchYday);
  return apart >= -2 && apart <= 2;
}

void loadMoreGamesXML(const std::optional<std::string>& new_url) {
  // The small date file is read and judged first, so the feed file is opened only when it may
  // still be used. Every step that fails ends in a fetch, and new_url matters only then: a usable
  // cache wins over it.
  auto dateText = readDoc(kDateFile);
  if (!dateText) return fetch(new_url);
  auto date = parseJson(*dateText);
  const Table* d = date ? date->tablePtr() : nullptr;
  // Both values must be proven whole and in range before the casts to int below.
  if (!d || !wholeIn(d->get(VM_KEY("year")), 1, 9999) || !wholeIn(d->get(VM_KEY("yday")), 1, 366))
    return fetch(new_url);
  LocalDate today = localDate();
  if (!cacheFresh(static_cast<int>(d->num(VM_KEY("year"))), static_cast<int>(d->num(VM_KEY("yday"))), today.year,
                  today.yday))
    return fetch(new_url);
  auto treeText = readDoc(kTreeFile);
  if (!treeText) return fetch(new_url);
  // Only a tree that lists games is ever written; a cache holding anything
  // else (a damaged file, an old cache of an empty answer) is fetched anew.
  TableRef tree;
  // Reading the first character is valid because readDoc never returns an empty text. Text that
  // doesn't start with a brace leaves the tree null, which the games check below turns into a
  // fetch.
  if ((*treeText)[0] == '{')
    if (auto v = parseJson(*treeText)) tree = treeFromJson(*v);
  if (!listsGames(tree)) {
    log("more games: the cached feed is not usable, fetching it again");
    return fetch(new_url);
  }
  feedTree() = tree;
}

void moreGamesLoaderHandler(const http::Response& r) {
  if (r.isError) {
    log("more games: network error (" + r.errorText + "), the offline copy serves");
    return loadOfflineCopy();
  }
  if (r.status < 200 || r.status > 299) {
    log("more games: the feed answered " + std::to_string(r.status) + ", the offline copy serves");
    return loadOfflineCopy();
  }
  Parsed parsed;
  // The type must match what the prepare step in fetch stored, since this cast checks nothing. An
  // answer without a prepared result is parsed here instead, on the calling thread.
  if (auto p = std::static_pointer_cast<Parsed>(r.prepared)) {
    parsed = *p;
  } else {
    try {
      parsed.tree = xml().ParseXmlText(r.response);
    } catch (const std::exception& e) {
      parsed.error = e.what();
    }
  }
  if (!parsed.error.empty()) {
    log("more games: the feed is not well formed (" + parsed.error + "), the offline copy serves");
    return loadOfflineCopy();
  }
  if (!listsGames(parsed.tree)) {
    log("more games: the feed lists no games, the offline copy serves");
    return loadOfflineCopy();
  }
  // Reached only by a feed that lists games. Each failure above returns before the writes, so a
  // bad answer leaves the existing cache files as they were.
  feedTree() = parsed.tree;
  writeDoc(kDateFile, dumpJson(Value(dateRecord(localDate()))));
  writeDoc(kTreeFile, dumpJson(Value(parsed.tree)));
}

std::vector<TableRef> feedGames(const TableRef& tree) {
  std::vector<TableRef> out;
  TableRef games = get_xml_by_cname(tree, "games");
  TableRef kids = games ? games->tbl(kChild()) : nullptr;
  if (!kids) return out;
  // Entries that aren't elements or have no element name are skipped. The order of the feed is
  // kept, which drawOrder depends on for its first game.
  for (const Value& g : kids->items())
    if (TableRef t = kids->writableRef(g); t && !t->str(kName()).empty()) out.push_back(t);
  return out;
}

// An absent attribute and an empty one look the same to callers, which is why the link code treats
// empty as missing.
std::string attribute(const Table& elem, std::string_view name) {
  ConstTableRef props = elem.tbl(kProps());
  return props ? props->str(Key(name)) : std::string();
}

std::string linkBuildId() { return build().options_steam ? "win32" : build().optionsBuild; }

bool openableLink(std::string_view url) {
  if (url.size() <= 8) return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != "https://"[i]) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  return url[8] != '/';
}

namespace {
// The attribute when it holds an https link.
std::optional<std::string> linkAttr(const Table& game, std::string_view attr) {
  std::string v = attribute(game, attr);
  if (v.empty() || !openableLink(v)) return std::nullopt;
  return v;
}
struct StoreAttr {
  const char* build;
  const char* attr;
};
constexpr StoreAttr kStoreAttrs[] = {
    {"ios", "url"}, {"amazon", "amazonurl"}, {"android", "androidurl"}, {"nook", "nookurl"}, {"samsung", "samsung"}};
}  // namespace

std::optional<std::string> slotLink(const Table& game) {
  if (attribute(game, "name") == build().moregamesName) return std::nullopt;
  const std::string id = linkBuildId();
  std::optional<std::string> link;
  auto take = [&](std::string_view attr) {
    // Assigns only when the attribute holds an https link, so a later attribute that is absent or
    // refused leaves the earlier link standing.
    if (auto v = linkAttr(game, attr)) link = v;
  };
  for (const auto& s : kStoreAttrs)
    if (id == s.build) take(s.attr);
  // On an "android" build, an https link in an attribute named "android" thus beats `androidurl`.
  // On desktop-store builds the id is "win32", no table row matches, and `steam` beats `win32`.
  take(id);
  if (build().options_steam) take("steam");
  return link;
}

std::optional<std::string> bannerLink(const Table& game) {
  const std::string id = linkBuildId();
  // The precedence is the reverse of slotLink: here `androidurl` beats an attribute named
  // "android". This game itself isn't excluded either.
  for (const auto& s : kStoreAttrs)
    if (id == s.build)
      if (auto v = linkAttr(game, s.attr)) return v;
  return linkAttr(game, id);
}

std::optional<std::string> getURL(std::string_view name) {
  for (const TableRef& g : feedGames(feedTree()))
    if (attribute(*g, "name") == name)
      if (auto link = bannerLink(*g)) return link;
  return std::nullopt;
}

std::vector<TableRef> drawOrder(const std::vector<TableRef>& games, Rng& gen) {
  std::vector<TableRef> order;
  if (games.empty()) return order;
  // Takes one draw for each game after the first. For games A, B, C, D and draws 0.7, 0.2, 0.9,
  // the row grows as B, then B C, then D B C, and A goes in front: A D B C.
  for (std::size_t i = 1; i < games.size(); ++i) {
    if (gen.unit() > 0.5) order.insert(order.begin(), games[i]);
    else order.push_back(games[i]);
  }
  order.insert(order.begin(), games.front());
  return order;
}

std::string iconFile(std::string_view img) {
  std::size_t cut = img.rfind('/');
  std::string_view seg = cut == std::string_view::npos ? img : img.substr(cut + 1);
  if (seg.empty()) return "";
  static const char* hex = "0123456789ABCDEF";
  // A segment such as ".." would otherwise pass unchanged and name a folder; encoded, it becomes
  // "%2E%2E". In other segments dots stay, so "a b.png" becomes "a%20b.png".
  bool dots = seg.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  for (unsigned char c : seg) {
    if (!dots && (std::isalnum(c) || c == '-' || c == '_' || c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // A file name the system takes: a long one keeps its start and a hash
  // of the whole segment.
  if (out.size() > 160) {
    // The hash covers the raw segment, so long names sharing their first 120 characters still get
    // different files. The result has 120 + 17 = 137 characters. Changing the seed, the multiplier
    // or the cut renames the icons already stored under such names.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : seg) h = (h ^ c) * 1099511628211ull;
    char tail[20];
    std::snprintf(tail, sizeof tail, "_%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 120) + tail;
  }
  return kIconFolder + out;
}

void downloadPicture(const std::string& url, const std::string& file, std::function<void(PictureFetch)> done) {
  auto fail = [&done](const std::string& why) {
    log("more games: picture download failed (" + why + ")");
    // The inner callback copies done, because the reference held by fail ends with this function.
    // Refused addresses therefore report through a callback like real downloads.
    http::fail(why, [done](const http::Response&) {
      if (done) done(PictureFetch::Failed);
    });
  };
  std::string scheme = url.substr(0, url.find("://"));
  if (file.empty() || (scheme != "http" && scheme != "https") || url.size() <= scheme.size() + 3)
    return fail("no picture address: " + url);
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return fail("no picture address: " + url);
  http::Request req;
  req.url = url;
  req.maxBytes = kIconMaxBytes;
  // The bytes are checked as a picture off the game's thread.
  req.prepare = [](http::Response& r) {
    if (r.isError || r.status < 200 || r.status > 299) return;
    // Leaves a yes or no for the callback, which probes the bytes itself only when this result is
    // absent.
    r.prepared = std::make_shared<bool>(platform::probePicture(r.response, kIconMaxSide).has_value());
  };
  http::request(std::move(req), [file, done](const http::Response& r) {
    PictureFetch result = PictureFetch::Failed;
    if (r.isError || r.status < 200 || r.status > 299) {
      log("more games: picture download failed (" + (r.isError ? r.errorText : std::to_string(r.status)) + ")");
    } else {
      auto ok = std::static_pointer_cast<bool>(r.prepared);
      if (ok ? *ok : platform::probePicture(r.response, kIconMaxSide).has_value()) {
        // A failed write keeps the result at Failed. NotAPicture is thus reserved for a 2xx answer
        // whose bytes were refused, and callers can tell the two apart.
        if (writeDoc(file, r.response)) result = PictureFetch::Stored;
      } else {
        log("more games: the download for " + file + " is no picture");
        result = PictureFetch::NotAPicture;
      }
    }
    if (done) done(result);
  });
}

bool& moreGamesLooked() {
  static bool looked = false;
  return looked;
}

bool moreGamesBadge(const LocalDate& today) {
  // The year test keeps the badge on after New Year, when yday starts again at 1. Building the
  // screen sets the looked flag, which turns the badge off until the program restarts.
  return !moreGamesLooked() && (today.yday > build().moregamesDays || today.year > build().moregamesYear);
}

void installMoreGames() {
  director().registerScreen(kModule, [](const Value&) { return newScreenMore(); });
  // The wrapper drops the optional address, so the start-up's load uses the setting.
  moreGamesLoader() = [] { loadMoreGamesXML(); };
}

}  // namespace vm::more
