#include "core/records.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/card_view.h"
#include "core/packs.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"

namespace vm {

namespace {

namespace fs = std::filesystem;

TableRef emptyList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

const char* kPinFile = "cloud.pin";
const char* kTokenFile = "db_auth.json";

// The databases' access tokens, "db_<which>_auth": secrets, like the PIN.
bool isTokenKey(const std::string& k) {
  return k.size() > 8 && k.rfind("db_", 0) == 0 && k.compare(k.size() - 5, 5, "_auth") == 0;
}
// Takes the secrets out of a settings record; true when it held any.
bool stripSecrets(Table& s) {
  bool had = s.has("playerPIN");
  s.remove("playerPIN");
  std::vector<Key> tokens;
  for (const auto& [k, v] : s.fields())
    if (isTokenKey(k.str())) tokens.push_back(k);
  for (const Key& k : tokens) s.remove(k);
  return had || !tokens.empty();
}

// ---- record files and their backups ------------------------------------------

// The record a file's text holds: a JSON object (an empty `[]` counts as an
// empty object, as older writers stored it); null with the reason otherwise.
TableRef decodeRecord(const std::string& text, std::string* why) {
  JsonError err;
  auto v = parseJson(text, &err);
  if (!v) {
    if (why) *why = "damaged (" + err.message + ")";
    return nullptr;
  }
  TableRef t = v->asTable();
  if (!t || t->size() > 0) {
    if (why) *why = "not a record";
    return nullptr;
  }
  t->readAsArray = false;
  return t;
}

// What is known of a record file on disk in this launch: whether replacing
// it should keep it as the backup.
enum class OnDisk { Unknown, Good, NotGood };
std::unordered_map<std::string, OnDisk>& onDisk() {
  static std::unordered_map<std::string, OnDisk> m;
  return m;
}

std::string backupName(const std::string& name) { return name + ".bak"; }

// The record of a file, else of its backup (saying so), else null.
TableRef readRecordFile(const std::string& name) {
  auto text = loadFile(name);
  std::string why;
  if (text)
    if (TableRef t = decodeRecord(*text, &why)) {
      onDisk()[name] = OnDisk::Good;
      return t;
    }
  onDisk()[name] = OnDisk::NotGood;
  std::string bak = backupName(name);
  if (auto btext = loadFile(bak))
    if (TableRef t = decodeRecord(*btext, nullptr)) {
      log(name + ": " + (text ? why : std::string("missing")) + ", read the backup " + bak);
      return t;
    }
  if (text) log(name + ": " + why + ", defaults kept");
  return nullptr;
}

// Keeps the file about to be replaced as "<name>.bak" when it is good. A
// hard link keeps the old contents without copying them (the writer puts a
// new file in place); a copy where links are not possible.
void keepBackup(const std::string& name) {
  OnDisk& state = onDisk()[name];
  if (state == OnDisk::Unknown) {
    auto text = loadFile(name);
    state = text && decodeRecord(*text, nullptr) ? OnDisk::Good : OnDisk::NotGood;
  }
  if (state != OnDisk::Good) return;
  auto main = pathFor(name);
  auto bak = pathFor(backupName(name));
  if (!main || !bak) return;
  std::string tmp = *bak + ".tmp";
  std::error_code ec;
  fs::remove(tmp, ec);
  bool made = ::link(main->c_str(), tmp.c_str()) == 0;
  if (!made) made = fs::copy_file(*main, tmp, fs::copy_options::overwrite_existing, ec);
  if (made && std::rename(tmp.c_str(), bak->c_str()) != 0) made = false;
  if (!made) {
    fs::remove(tmp, ec);
    log(name + ": could not keep the backup " + backupName(name));
  }
}

bool writeRecordFile(const std::string& name, const std::string& text) {
  keepBackup(name);
  bool ok = recordWriter()(name, text);
  if (ok) onDisk()[name] = OnDisk::Good;
  return ok;
}

// ---- older forms -----------------------------------------------------------------

// A map field stored as `[]` by an older writer becomes an empty map.
void asMap(Table& record, const Key& k) {
  TableRef t = record.tbl(k);
  if (t && t->size() == 0 && t->fieldCount() == 0) t->readAsArray = false;
}

// A list field stored as an object with numbered keys ("1", "2" ...)
// becomes a list in the order of the numbers.
void asList(Table& record, const Key& k) {
  TableRef t = record.tbl(k);
  if (!t) return;
  if (t->fieldCount() == 0) {
    t->readAsArray = true;
    return;
  }
  std::vector<std::pair<long, Value>> numbered;
  for (const auto& [key, v] : t->fields()) {
    const std::string& s = key.str();
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || !end || *end || n < 1) return;  // not a numbered object: left alone
    numbered.emplace_back(n, v);
  }
  std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TableRef list = emptyList();
  for (auto& [n, v] : numbered) list->push(v);
  for (const auto& v : t->items()) list->push(v);
  record.set(k, list);
}

// Fields the file has are taken over the defaults; the rest keep theirs.
void mergeOver(Table& defaults, const Table& file) {
  for (const auto& [k, v] : file.fields()) defaults.set(k, v);
}

std::optional<std::string>& openRunClass() {
  static std::optional<std::string> cls;
  return cls;
}

}  // namespace

TableRef defaultSaveObj() {
  TableRef s = Table::make();
  s->set("stats", Table::make());
  s->set("unlocks", Table::make());
  s->set("diamonds", 1);
  s->set("version", build().optionsVersion);
  return s;
}

TableRef defaultLoginObj() {
  TableRef r = Table::make();
  r->set("class", "red");
  r->set("tag", "Red");
  r->set("scin", "divine");
  r->set("hp", 80);
  r->set("hpmax", 80);
  r->set("hpmaxex", 0);
  r->set("money", 99);
  r->set("deck", emptyList());
  r->set("relics", Table::make());
  r->set("potions", emptyList());
  r->set("potions_max", 3);
  r->set("energymax", 3);
  r->set("drawPower", 5);
  r->set("drawPowerStart", 0);
  r->set("map", Table::record({{"lvl", 1}, {"width", 800}, {"height", 300}, {"points", emptyList()}}));
  r->set("game", Table::record({{"deck", emptyList()},
                                {"draw", emptyList()},
                                {"hand", emptyList()},
                                {"trash", emptyList()},
                                {"turn", 1}}));
  r->set("stats", Table::make());
  r->set("cloot", emptyList());
  r->set("rloot", emptyList());
  r->set("eloot", emptyList());
  r->set("dead", true);
  return r;
}

TableRef defaultSettings() {
  return Table::record({{"cardScaleMin", 0.5},
                        {"cardScaleMax", 1},
                        {"relicNames", true},
                        {"saveBorderBot", 0},
                        {"manaTop", false},
                        {"dragAndDrop", true}});
}

const TableRef& scores_unsubmitted() {
  static const TableRef t = emptyList();
  return t;
}

RecordHooks& recordHooks() {
  static RecordHooks h;
  return h;
}

RecordWriter& recordWriter() {
  static RecordWriter w = [](const std::string& name, const std::string& text) { return saveFile(name, text); };
  return w;
}

void setRecordDefaults() {
  replaceContents(*save_obj(), *defaultSaveObj());
  replaceContents(*login_obj(), *defaultLoginObj());
  replaceContents(*settings(), *defaultSettings());
  replaceContents(*scores_unsubmitted(), *emptyList());
  openRunClass().reset();
  onDisk().clear();
}

void normaliseProfile(Table& p) {
  for (const char* k : {"stats", "unlocks", "potions"}) asMap(p, Key(k));
  asList(p, VM_KEY("achievements"));
}

void normaliseRun(Table& r) {
  for (const char* k : {"relics", "tags", "stats", "herobonus", "enemiesbonus"}) asMap(r, Key(k));
  for (const char* k : {"deck", "potions", "cloot", "rloot", "eloot", "mods", "handicaps"}) asList(r, Key(k));
  if (TableRef map = r.tbl(VM_KEY("map"))) asList(*map, VM_KEY("points"));
  if (TableRef game = r.tbl(VM_KEY("game")))
    for (const char* k : {"deck", "draw", "hand", "trash"}) asList(*game, Key(k));
}

void loadGame() {
  auto& hooks = recordHooks();
  bool secretsInSettings = false;
  if (TableRef s = readRecordFile("settings.json")) {
    secretsInSettings = stripSecrets(*s->shallowCopy());
    TableRef merged = defaultSettings();
    mergeOver(*merged, *s);
    // A card scale outside what a card view can show comes back inside.
    clampCardScales(*merged);
    replaceContents(*settings(), *merged);
    if (settings()->flag("fullscreen") && hooks.setFullscreen) hooks.setFullscreen(true);
  } else if (build().options_desctop && build().optionsBuild == "linux" && hooks.setFullscreen) {
    hooks.setFullscreen(true);
  }
  // The secrets come from their owner-only files: the PIN from "cloud.pin",
  // the access tokens from "db_auth.json" (a token written into the settings
  // file by hand wins). One still found in the settings file is kept in
  // memory and the files are written again at once, so that it leaves the
  // settings file, which every user may read, and its backup.
  if (TableRef tokens = readRecordFile(kTokenFile))
    for (const auto& [k, v] : tokens->fields())
      if (isTokenKey(k.str()) && v.isString() && !settings()->has(k)) settings()->set(k, v);
  if (auto pin = loadFile(kPinFile)) settings()->set("playerPIN", *pin);
  if (secretsInSettings && saveSettings()) {
    std::string bak = backupName("settings.json");
    if (auto text = loadFile(bak))
      if (TableRef old = decodeRecord(*text, nullptr); old && stripSecrets(*old)) saveFile(bak, dumpJson(Value(old)));
  }

  if (TableRef p = readRecordFile(std::string(options_save_fname) + ".json")) {
    normaliseProfile(*p);
    replaceContents(*save_obj(), *p);
    if (hooks.setAchievements) hooks.setAchievements(p->tbl("achievements"));
  }
  save_obj()->set("druid_admin", false);

  replaceContents(*scores_unsubmitted(), *emptyList());
  if (auto text = loadFile("system.b64")) {
    std::string err;
    auto json = tryUnb64(*text, &err);
    auto v = json ? parseJson(*json) : std::nullopt;
    TableRef list = v ? v->asTable() : nullptr;
    if (list && list->fieldCount() == 0) {
      replaceContents(*scores_unsubmitted(), *list);
    } else {
      log("system.b64: " + (json ? std::string("not a list of scores") : err) + ", no unsent scores");
    }
  }
}

bool saveGlobalObj() {
  const TableRef& p = save_obj();
  p->set("version", build().optionsVersion);
  if (recordHooks().getAchievements)
    if (TableRef a = recordHooks().getAchievements()) p->set("achievements", a);
  return writeRecordFile(std::string(options_save_fname) + ".json", dumpJson(Value(p)));
}

bool saveGame() {
  const TableRef& run = login_obj();
  std::string cls = run->str("class", "red");
  bool ok = true;
  if (openRunClass() && *openRunClass() == cls) {
    run->set("version", build().optionsVersion);
    ok = writeRecordFile(runFileName(cls), dumpJson(Value(run)));
  } else {
    log("saveGame: no run of this launch, the profile alone");
  }
  return saveGlobalObj() && ok;
}

bool saveSettings() {
  const TableRef& s = settings();
  Value pin = s->get("playerPIN");
  TableRef tokens = Table::make();
  for (const auto& [k, v] : s->fields())
    if (isTokenKey(k.str()) && v.isString() && !v.asString().empty()) tokens->set(k, v);
  TableRef out = s->shallowCopy();
  stripSecrets(*out);
  // The secrets first, into files only the player's account may read.
  bool ok = true;
  if (pin.isString() && !pin.asString().empty()) {
    ok = saveFile(kPinFile, pin.asString(), Dir::Documents, true);
  } else {
    removeFile(kPinFile);
  }
  if (tokens->fieldCount() > 0) {
    ok = saveFile(kTokenFile, dumpJson(Value(tokens)), Dir::Documents, true) && ok;
  } else if (loadFile(kTokenFile)) {
    removeFile(kTokenFile);
  }
  return writeRecordFile("settings.json", dumpJson(Value(out))) && ok;
}

std::string runFileName(std::string_view heroClass) { return "save_" + safeFileStem(heroClass) + ".json"; }

TableRef decodeRecordText(const std::string& text, std::string* why) { return decodeRecord(text, why); }

TableRef runOverDefaults(const Table& stored) {
  // Older run files lack fields added since: those keep the reset values.
  TableRef run = defaultLoginObj();
  resetRun(*run, false);
  mergeOver(*run, stored);
  normaliseRun(*run);
  return run;
}

TableRef loadRunFile(const std::string& heroClass) {
  TableRef file = readRecordFile(runFileName(heroClass));
  if (!file) return nullptr;
  return runOverDefaults(*file);
}

bool loadRun(const std::string& heroClass) {
  TableRef run = loadRunFile(heroClass);
  if (!run) return false;
  // Relics of a content pack that is gone leave the run here, once.
  dropUnknownRelics(*run);
  replaceContents(*login_obj(), *run);
  openRun();
  return true;
}

void openRun() { openRunClass() = login_obj()->str("class", "red"); }

bool runOpen() { return openRunClass().has_value(); }

void closeRun() { openRunClass().reset(); }

void migrateProfile(const TableRef& heroes) {
  const TableRef& p = save_obj();
  Value version = p->get("version");
  double v = version.isNumber() ? version.asNumber() : 0;
  if (version.isString()) {
    char* end = nullptr;
    const std::string& s = version.asString();
    double parsed = std::strtod(s.c_str(), &end);
    if (end && end != s.c_str()) v = parsed;
    else return;  // not a number: nothing to migrate
  } else if (!version.isNumber()) {
    return;
  }
  if (v >= 0.946) return;
  TableRef unlocks = p->tbl("unlocks");
  if (!unlocks) {
    unlocks = Table::make();
    p->set("unlocks", unlocks);
  }
  TableRef stats = p->tbl("stats");
  int unlocked = 0;
  if (heroes) {
    std::set<std::string> seen;  // a class counts once, however many heroes share it
    for (const auto& h : heroes->items()) {
      std::string cls = h.get("class").asString();
      if (!seen.insert(cls).second) continue;
      Key mark("hero_" + cls);
      if (unlocks->flag(mark)) ++unlocked;
      unlocks->remove(mark);
      double lvl = stats ? stats->num(cls + "_lvl") : 0;
      p->set("diamonds", p->num("diamonds") + std::floor(lvl / 3));
    }
  }
  if (unlocked == 0) p->set("diamonds", 1);
  log("profile " + version.toDisplay() + " migrated: " + formatNumber(p->num("diamonds")) + " diamonds");
}

const std::vector<SaveMomentRow>& saveMoments() {
  static const std::vector<SaveMomentRow> rows = {
      {SaveMoment::MapArrival, "arrival on the map", SaveOp::Game},
      {SaveMoment::RunEnd, "end of the run in battle", SaveOp::Game},
      {SaveMoment::ScoreSubmitted, "score submitted on the end screen", SaveOp::Game},
      {SaveMoment::SkullsOpened, "skulls screen opened", SaveOp::Game},
      {SaveMoment::Renamed, "hero or relic renamed", SaveOp::Profile},
      {SaveMoment::MenuSwitch, "menu's full-screen or admin switch", SaveOp::Game},
      {SaveMoment::CloudLoaded, "confirmed cloud load", SaveOp::Game},
      {SaveMoment::LobbyRegistered, "co-op user id received", SaveOp::Profile},
      {SaveMoment::PauseSettings, "card sizes or relic row in the pause window", SaveOp::Settings},
      {SaveMoment::MenuSettings, "a setting in the menu's options or cloud window", SaveOp::Settings},
  };
  return rows;
}

bool saveAt(SaveMoment moment) {
  for (const auto& row : saveMoments()) {
    if (row.moment != moment) continue;
    switch (row.op) {
      case SaveOp::Game: return saveGame();
      case SaveOp::Profile: return saveGlobalObj();
      case SaveOp::Settings: return saveSettings();
    }
  }
  return false;
}

}  // namespace vm
