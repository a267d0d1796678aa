#include "core/records.h"

#include <cmath>
#include <cstdlib>

#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikBase64.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"

namespace vm {

namespace {

TableRef emptyList() {
  TableRef t = Table::make();
  t->readAsArray = true;
  return t;
}

// The JSON object of a file, or null (with the reason on the console).
TableRef readObject(const std::string& name) {
  auto text = loadFile(name);
  if (!text) return nullptr;
  JsonError err;
  auto v = parseJson(*text, &err);
  if (!v) {
    log(name + ": damaged (" + err.message + "), defaults kept");
    return nullptr;
  }
  TableRef t = v->asTable();
  if (!t || (t->size() > 0 && t->fieldCount() == 0)) {
    log(name + ": not a record, defaults kept");
    return nullptr;
  }
  return t;
}

const char* kPinFile = "cloud.pin";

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

TableRef& scores_unsubmitted() {
  static TableRef t = emptyList();
  return t;
}

RecordHooks& recordHooks() {
  static RecordHooks h;
  return h;
}

void setRecordDefaults() {
  save_obj() = defaultSaveObj();
  login_obj() = defaultLoginObj();
  settings() = defaultSettings();
  scores_unsubmitted() = emptyList();
}

void loadGame() {
  auto& hooks = recordHooks();
  if (TableRef s = readObject("settings.json")) {
    settings() = s;
    if (s->flag("fullscreen") && hooks.setFullscreen) hooks.setFullscreen(true);
  } else if (build().options_desctop && build().optionsBuild == "linux" && hooks.setFullscreen) {
    hooks.setFullscreen(true);
  }
  // The PIN comes from its own file; one still found in an old settings file
  // is kept in memory and leaves the file at the next save.
  if (auto pin = loadFile(kPinFile)) settings()->set("playerPIN", *pin);

  if (TableRef p = readObject(std::string(options_save_fname) + ".json")) {
    save_obj() = p;
    if (hooks.setAchievements) hooks.setAchievements(p->tbl("achievements"));
  }
  save_obj()->set("druid_admin", false);

  scores_unsubmitted() = emptyList();
  if (auto text = loadFile("system.b64")) {
    std::string err;
    auto json = tryUnb64(*text, &err);
    auto v = json ? parseJson(*json) : std::nullopt;
    TableRef list = v ? v->asTable() : nullptr;
    if (list && list->fieldCount() == 0) {
      scores_unsubmitted() = list;
    } else {
      log("system.b64: " + (json ? std::string("not a list of scores") : err) + ", no unsent scores");
    }
  }
}

bool saveGlobalObj() {
  TableRef p = save_obj();
  p->set("version", build().optionsVersion);
  if (recordHooks().getAchievements)
    if (TableRef a = recordHooks().getAchievements()) p->set("achievements", a);
  return saveFile(std::string(options_save_fname) + ".json", dumpJson(Value(p)));
}

bool saveGame() {
  TableRef run = login_obj();
  run->set("version", build().optionsVersion);
  std::string cls = run->str("class", "red");
  bool ok = saveFile("save_" + cls + ".json", dumpJson(Value(run)));
  return saveGlobalObj() && ok;
}

bool saveSettings() {
  TableRef s = settings();
  Value pin = s->get("playerPIN");
  TableRef out = s->shallowCopy();
  out->remove("playerPIN");
  bool ok = saveFile("settings.json", dumpJson(Value(out)));
  if (pin.isString() && !pin.asString().empty()) {
    ok = saveFile(kPinFile, pin.asString(), Dir::Documents, true) && ok;
  } else {
    removeFile(kPinFile);
  }
  return ok;
}

TableRef loadRunFile(const std::string& heroClass) { return readObject("save_" + heroClass + ".json"); }

void migrateProfile(const TableRef& heroes) {
  TableRef p = save_obj();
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
    for (const auto& h : heroes->items()) {
      std::string cls = h.get("class").asString();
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

}  // namespace vm
