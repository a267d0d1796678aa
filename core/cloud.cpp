/*
 * Sends the saved profile to a save server, fetches it back, and puts the cards of a hero class
 * into a shared database. Both save directions take the name and PIN from the settings, build the
 * server address, post a form and report the outcome as a toast when the answer arrives. A
 * downloaded copy passes through decoding, parsing and a check of its fields, and replaces the
 * profile in memory only after the player confirms. Requests finish later, so their callbacks
 * carry what they need or hold the screen weakly.
 */
#include "core/cloud.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "content/catalogue.h"
#include "core/question.h"
#include "core/records.h"
#include "framework/firebase.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikLoading.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/http.h"

namespace vm {

namespace {

// saveCloud reads this file rather than the profile in memory, so an upload carries the state last
// written to disk.
const char* kProfileFile = "save04.json";
const char* kCloudFile = "save04.cloud";
const char* kDamaged = "Cloud Load failed: the cloud save is damaged";

// Folds ASCII letters and nothing else, independent of the locale; bytes of other characters pass
// unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An answer of the server as a toast shows it: at most 200 bytes, control
// bytes as blanks, no trailing line break.
std::string shown(std::string_view text) {
  std::string out(text.substr(0, 200));
  // Line breaks become blanks first, so the loop that strips trailing blanks removes them as well.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string trimmed(std::string_view s) {
  // The casts to unsigned matter: as signed chars, bytes of non-ASCII characters would be negative
  // and be cut off as blanks.
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

// Looks at the first 20 bytes alone, in either case, so the word further into a long answer does
// not count.
bool isErrorText(std::string_view text) { return lower(text.substr(0, 20)).find("error") != std::string::npos; }

// The name and PIN when both pass the cloud window's checks; the toast
// otherwise. No line ever shows the PIN.
bool credentials(std::string& name, std::string& pin) {
  const TableRef& s = settings();
  Value n = s->get(VM_KEY("playerName")), p = s->get(VM_KEY("playerPIN"));
  name = n.isString() ? n.asString() : "";
  // A PIN may be stored as text or as a number. A number has lost its leading zeros, so 42 reads
  // as "42" and fails the four-digit check, while the text "0042" passes.
  pin = p.isString() ? p.asString() : (p.isNumber() ? p.toDisplay() : "");
  if (!cloudNameOk(name)) {
    show_msg("Player Name not defined.");
    return false;
  }
  if (!cloudPinOk(pin)) {
    show_msg("Player PIN not defined.");
    return false;
  }
  return true;
}

// Joins the pairs as name=value with "&" between them. The values are encoded but the names are
// written as they are, so names must be plain.
std::string form(std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += name;
    out += '=';
    out += formEncode(value);
  }
  return out;
}

// The content type promises form encoding, so the body has to come from form().
http::Request post(std::string url, std::string body) {
  http::Request r;
  r.method = "POST";
  r.url = std::move(url);
  r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  r.body = std::move(body);
  r.connectTimeoutMs = 10000;
  r.timeoutMs = 30000;  // a late answer after the curtain's 10 s is still taken
  return r;
}

// Expects a lower-case host with its port removed. The digits-and-dots test keeps a host name such
// as "127.abc" from passing for a loopback address.
bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// A text that may reach a file name or a request path.
bool safeName(std::string_view s) {
  // Refuses ".." anywhere, not just as a whole path step, so "a..b" fails too. The limit of 128
  // counts bytes.
  if (s.empty() || s.size() > 128 || s.find("..") != std::string_view::npos) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return true;
}

bool plainText(const Value& v, std::size_t max) {
  // An empty string passes, so callers that need some text test for that themselves.
  if (!v.isString() || v.asString().size() > max) return false;
  for (unsigned char c : v.asString())
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

void openConfirmation(const platform::GroupRef& facemc, TableRef cloud) {
  const TableRef& local = save_obj();
  // Adds named fields and list entries, so either shape of unlocks is counted; a profile without
  // the table counts 0.
  auto unlocksCount = [](const Table& p) {
    ConstTableRef u = p.tbl(VM_KEY("unlocks"));
    return u ? u->fieldCount() + u->size() : 0;
  };
  std::vector<std::string> txt = {
      get_txt("confirming"),
      get_txt("version") + ":" + local->get(VM_KEY("version")).toDisplay() + " >>> " +
          cloud->get(VM_KEY("version")).toDisplay(),
      get_txt("unlocks") + ":" + std::to_string(unlocksCount(*local)) + " >>> " + std::to_string(unlocksCount(*cloud)),
  };
  TableRef ls = local->tbl(VM_KEY("stats")), cs = cloud->tbl(VM_KEY("stats"));
  // The line on bosses appears when both profiles have the number, since it compares the two.
  if (ls && cs && ls->has(VM_KEY("bosses")) && cs->has(VM_KEY("bosses")))
    txt.push_back(get_txt("stat_bosses") + ":" + ls->get(VM_KEY("bosses")).toDisplay() + " >>> " +
                  cs->get(VM_KEY("bosses")).toDisplay());
  // The closure holds a reference to the downloaded record, which keeps it alive until the player
  // answers. Without a yes nothing in the profile changes.
  show_wnd_question(facemc, txt, [cloud] {
    // The local profile first, so a cloud copy the player regrets can be undone by hand.
    if (!saveFile(kCloudBackupFile, dumpJson(Value(save_obj())))) log("cloud load: could not keep the local profile");
    // The copy is put in order before it goes in, so the live profile never holds the raw form.
    // The contents are swapped inside the existing table, so references to it stay valid, and the
    // save comes last to write the new state. A failed backup is logged and does not stop the
    // load.
    normaliseProfile(*cloud);
    cloud->set(VM_KEY("druid_admin"), false);  // the admin switch never comes from a file
    replaceContents(*save_obj(), *cloud);
    saveAt(SaveMoment::CloudLoaded);
  });
}

void takeDownload(const http::Response& res, const platform::GroupRef& facemc) {
  if (res.isError) {
    show_msg("0: " + shown(res.errorText));
    return;
  }
  if (res.status < 200 || res.status >= 300) {
    show_msg(std::to_string(res.status) + ": " + shown(res.response));
    return;
  }
  const std::string& body = res.response;
  // The raw answer goes to disk before any check, so a refused one can still be looked at there. A
  // failed write is logged and the load goes on.
  if (!saveFile(kCloudFile, body)) log("cloud load: could not write save04.cloud");
  // The first three bytes of the answer are skipped. A body of three bytes or fewer leaves nothing
  // and ends below as "no save in the answer".
  std::string_view rest = body.size() > 3 ? std::string_view(body).substr(3) : std::string_view();
  // Tested before decoding, because an error message is plain text and would otherwise be reported
  // as a damaged save.
  if (isErrorText(rest)) {
    show_msg(shown(trimmed(rest)));
    return;
  }
  std::string why;
  TableRef cloud;
  // Each step that fails leaves its reason in why and cloud null. A parsed table goes on to
  // cloudProfileFault, whose empty result means that no fault was found.
  if (trimmed(rest).empty()) {
    why = "no save in the answer";
  } else if (auto json = tryUnb64(rest, &why)) {
    JsonError err;
    auto v = parseJson(*json, &err);
    if (!v) why = "not JSON (" + err.message + ")";
    else if (!v->isTable()) why = "not a profile";
    else cloud = v->asTable();
  }
  if (cloud) why = cloudProfileFault(*cloud);
  if (!why.empty()) {
    // The exact reason goes to the log, while the player gets one general message.
    log("cloud load: refused, " + why);
    show_msg(kDamaged);
    return;
  }
  openConfirmation(facemc, cloud);
}

}  // namespace

// The length counts bytes, and the untouched placeholder does not pass as a name.
bool cloudNameOk(std::string_view name) { return name.size() >= 6 && name != kCloudNamePlaceholder; }
bool cloudPinOk(std::string_view pin) {
  if (pin.size() != 4 || pin == kCloudPinPlaceholder) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string formEncode(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Three bytes for each input byte is the worst case, so the string does not have to grow in the
  // loop.
  out.reserve(value.size() * 3);
  // Unsigned, so that c >> 4 stays within 0..15 as an index into hex. The text "a b+" becomes
  // "a+b%2B": a blank turns into "+", and a real plus must therefore be escaped.
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Returns the configured base with script appended, or nothing with the reason in why, which may
// be null. script is expected to begin with a slash.
std::optional<std::string> saveServerAddress(std::string_view script, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  Value v = settings()->get(VM_KEY("cloudServer"));
  std::string base = v.isString() ? trimmed(v.asString()) : "";
  if (base.empty()) return fail("no save server address is set");
  // An "@" would make the part before it a user name and move the real host behind it; a "?" or
  // "#" would swallow the script path added at the end.
  for (unsigned char c : base)
    if (c <= ' ' || c == 0x7f || c == '@' || c == '?' || c == '#') return fail("the save server address is not valid");
  bool https = base.rfind("https://", 0) == 0, http = base.rfind("http://", 0) == 0;
  if (!https && !http) return fail("the save server address is not valid");
  std::size_t hostAt = https ? 8 : 7;
  std::size_t hostEnd = base.find('/', hostAt);
  // The authority runs from the end of the scheme to the next slash, or to the end of the text
  // when there is none.
  std::string authority = base.substr(hostAt, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostAt);
  std::string host = authority;
  // In a bracketed IPv6 host the colons do not start a port, so the cut is made after "]". With no
  // closing bracket, find gives npos, npos + 1 wraps to 0, and the empty host is refused below.
  if (host.rfind('[', 0) == 0) host = host.substr(0, host.find(']') + 1);
  else host = host.substr(0, host.find(':'));
  if (host.empty()) return fail("the save server address is not valid");
  // The request body carries the PIN and the save, so plain HTTP is accepted for the local machine
  // alone.
  if (http && !isLoopbackHost(lower(host))) return fail("the save server must be reached over HTTPS");
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Trailing slashes are gone by now, so a base ending in "/a/" and the script "/x.php" join as
  // "/a/x.php".
  return base + std::string(script);
}

// Returns the first fault found, or "" when there is none. version and unlocks must be present;
// the other fields may be missing but must have the right type when they are there. Nothing is
// changed.
std::string cloudProfileFault(const Table& p) {
  Value version = p.get(VM_KEY("version"));
  if (!(version.isNumber() || (version.isString() && plainText(version, 32) && !version.asString().empty())))
    return "no version";
  ConstTableRef unlocks = p.tbl(VM_KEY("unlocks"));
  if (!unlocks) return "no unlocks";
  // Marks are stored by name, so entries in the list part are a fault even beside valid named
  // fields.
  if (unlocks->size() > 0) return "unlocks is not a map";
  for (const auto& [k, v] : unlocks->fields())
    if (!(v.isNumber() || v.isBool())) return "an unlock mark that is not a number";
  for (const char* key : {"stats", "achievements"}) {
    Value v = p.get(Key(key));
    if (!v.isNil() && !v.isTable()) return std::string(key) + " is not a table";
  }
  if (ConstTableRef stats = p.tbl(VM_KEY("stats")))
    for (const auto& [k, v] : stats->fields())
      if (!(v.isNumber() || v.isBool() || v.isString())) return "a statistic of the wrong type";
  for (const char* key : {"diamonds", "hammers", "winsByClass"}) {
    Value v = p.get(Key(key));
    if (!v.isNil() && !v.isNumber()) return std::string(key) + " is not a number";
  }
  for (const char* key : {"customName", "playerName"}) {
    Value v = p.get(Key(key));
    if (!v.isNil() && !plainText(v, 64)) return std::string(key) + " is not a plain name";
  }
  Value lobby = p.get(VM_KEY("lobbyId"));
  // Stricter than a plain name: 1 to 64 characters, limited to ASCII letters, digits, "-" and "_".
  if (!lobby.isNil()) {
    if (!lobby.isString() || lobby.asString().empty() || lobby.asString().size() > 64) return "a bad co-op user id";
    for (char c : lobby.asString())
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
        return "a bad co-op user id";
  }
  Value potions = p.get(VM_KEY("potions"));
  if (!potions.isNil()) {
    TableRef list = potions.asTable();
    if (!list) return "potions is not a table";
    // Serves both halves of the table. For a named field the key is tested as well as the tag
    // inside the record; a list entry passes an empty key, which skips the first test.
    auto check = [](const Value& key, const Value& rec) -> std::string {
      if (key.isString() && !safeName(key.asString())) return "a potion with an unsafe name";
      ConstTableRef r = rec.asTable();
      if (!r) return "a potion that is not a record";
      Value tag = r->get(VM_KEY("tag"));
      if (!tag.isNil() && !(tag.isString() && safeName(tag.asString()))) return "a potion with an unsafe name";
      return "";
    };
    for (const auto& [k, v] : list->fields())
      if (std::string f = check(Value(k.str()), v); !f.empty()) return f;
    for (const Value& v : list->items())
      if (std::string f = check(Value(), v); !f.empty()) return f;
  }
  for (const auto& [k, v] : p.fields()) {
    const std::string& key = k.str();
    // Concerns keys that begin with custom_scin_ and contain "_val". Their value must be a number
    // or a text that passes safeName; other keys are left alone.
    if (key.rfind("custom_scin_", 0) != 0 || key.find("_val") == std::string::npos) continue;
    if (v.isString() ? !safeName(v.asString()) : !v.isNumber()) return "a skin id with unsafe characters";
  }
  return "";
}

// Applies the same name and PIN rules as credentials, but without toasts, so an automatic save is
// skipped silently.
bool cloudAutoSaveAllowed() {
  const TableRef& s = settings();
  if (!s->flag(VM_KEY("cloudAutoSave"))) return false;
  Value n = s->get(VM_KEY("playerName")), p = s->get(VM_KEY("playerPIN"));
  std::string pin = p.isString() ? p.asString() : (p.isNumber() ? p.toDisplay() : "");
  return n.isString() && cloudNameOk(n.asString()) && cloudPinOk(pin);
}

bool autoSaveCloud() {
  if (!cloudAutoSaveAllowed()) return false;
  saveCloud();
  // True means that saveCloud was called; the upload itself may still fail and reports that by
  // toast.
  return true;
}

void saveCloud() {
  std::string name, pin;
  if (!credentials(name, pin)) return;
  auto text = loadFile(kProfileFile);
  // A missing or empty save file ends the upload without a message.
  if (!text || text->empty()) return;
  // Parsed just to check that the file is a profile with a version and unlocks. What gets uploaded
  // is the text as read, not a new dump of this table.
  auto v = parseJson(*text);
  TableRef local = v ? v->asTable() : nullptr;
  if (!local || !local->has(VM_KEY("version"))) {
    show_msg("Cloud Save failed(1): local save corrupted");
    return;
  }
  if (!local->has(VM_KEY("unlocks"))) {
    show_msg("Cloud Save failed(2): local save corrupted");
    return;
  }
  std::string why;
  auto url = saveServerAddress("/vlmsaves/save.php", &why);
  if (!url) {
    log("cloud save: " + why);
    show_msg("uploading(0): ended, true, " + why);
    return;
  }
  // The save is turned into base64 first and form-encoded after that, so a "+" in it is not read
  // as a blank at the other end. The name is sent in lower case, so its ASCII capitals make no
  // difference.
  std::string body = form({{"user_id", lower(name)}, {"pin", pin}, {"sid", "0"}, {"save", b64(*text)}});
  http::request(post(*url, std::move(body)), [](const http::Response& res) {
    if (res.isError) {
      show_msg("uploading(0): ended, true, " + shown(res.errorText));
      return;
    }
    std::string answer = trimmed(res.response);
    // The order matters: the status comes first, then the exact answer about the user id, which
    // isErrorText would match too. An answer with a good status and no error text counts as
    // synced.
    if (res.status < 200 || res.status >= 300) {
      show_msg("uploading(" + std::to_string(res.status) + "): ended, false, " + shown(answer));
    } else if (answer == "error: no user id") {
      show_msg("Cloud Save failed(3): no user id");
    } else if (isErrorText(answer)) {
      show_msg("Cloud Save failed(4): " + shown(answer));
    } else {
      show_msg(get_txt("cloud_synced"));
    }
  });
}

void loadCloud(const platform::GroupRef& facemc) {
  std::string name, pin;
  if (!credentials(name, pin)) return;
  std::string why;
  // The current second is part of the address, so loads made in different seconds ask for
  // different addresses.
  auto url = saveServerAddress("/vlmsaves/load.php?time" + std::to_string(getSeconds()), &why);
  if (!url) {
    log("cloud load: " + why);
    show_msg("0: " + why);
    return;
  }
  std::string body = form({{"user_id", lower(name)}, {"pin", pin}, {"sid", "0"}});
  tavikScale().saveScales();
  // The curtain goes up after the early returns, so a refused load never leaves it hanging.
  show_loading(kCloudCurtainMs);
  // Held weakly, so a pending request does not keep a closed screen alive.
  std::weak_ptr<platform::Group> layer = facemc;
  http::request(post(*url, std::move(body)), [layer](const http::Response& res) {
    platform::GroupRef f = layer.lock();
    if (!f || f->isRemoved()) return;  // the screen is gone: the curtain ends by its time-out
    takeDownload(res, f);
    hide_loading();
  });
}

void uploadTempCards(const std::string& heroClass) {
  std::vector<ConstTableRef> chosen;
  if (ConstTableRef list = cards())
    for (const Value& c : list->items())
      if (ConstTableRef card = c.asTable(); card && card->str(VM_KEY("class")) == heroClass) chosen.push_back(card);
  // The database is asked for only when there are cards to send.
  std::shared_ptr<Firebase> forge = chosen.empty() ? nullptr : database("forge");
  if (chosen.empty() || !forge) {
    // Both empty outcomes show the same toast; the log line appears just for the missing database.
    if (!chosen.empty()) log("cards upload: no shared-cards database address is set");
    show_msg("cards uploaded: 0");
    return;
  }
  struct Count {
    std::size_t left = 0, confirmed = 0;
  };
  // Shared by the callbacks, which may run after this function has returned.
  auto count = std::make_shared<Count>();
  // Set to the full number before the first put, so an answer that comes at once cannot bring it
  // to zero while cards are still to be sent.
  count->left = chosen.size();
  for (const ConstTableRef& card : chosen) {
    std::string tag = card->str(VM_KEY("tag"));
    // The tag is the key in the database, so two chosen cards with the same tag would write to the
    // same place. The tag is copied into the callback for its log line.
    forge->put(DbPath{"cardstemp", tag}, Value::readOnly(card), {}, [count, tag](const DbResult& r) {
      if (r.isError) log("cards upload: " + tag + ": " + r.error);
      else ++count->confirmed;
      // Failed writes lower the count too, so the toast comes once, after the last answer. Three
      // cards with one failure give "cards uploaded: 2".
      if (--count->left == 0) show_msg("cards uploaded: " + std::to_string(count->confirmed));
    });
  }
}

}  // namespace vm
