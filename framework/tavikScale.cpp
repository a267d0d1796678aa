/*
 * Works out the GUI scale for the screen and keeps it, with some player settings, in a JSON file.
 * init reads the content size first, then the file, and uses the scale stored under modeKey or,
 * failing that, default_. The results go to the shared globals such as contentW and scaleGraphics,
 * which saveScales reads back when it writes the file.
 */
#include "framework/tavikScale.h"

#include <algorithm>
#include <cmath>

#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikSounds.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/display.h"

namespace vm {

namespace {
constexpr double kPanelH = 340, kPanelW = 400;
}

// The tests run upwards, so the last one that matches wins: 1920 x 1080 has m = 1080 and gets 3. h
// is an in-out value, lowered before the final height check.
double defaultScaleFor(double w, double& h, const BuildFlags& flags) {
  double m = std::min(w, h);
  double scale = 1;
  if (m >= 450) scale = 1.5;
  if (m >= 480) scale = 1.6;
  if (m >= 600) scale = 2;
  if (m >= 800) scale = 2.5;
  if (m >= 1000) scale = 3;
  if (m >= 1100) scale = 3.5;
  if (m >= 1500) scale = 4;
  // Rounds down to a half step: a width of 2560 gives 4.65 and so 4.5.
  if (m >= 1600) scale = std::floor(w / 550 * 2) / 2;
  if (w == 1280 && h == 1024) scale = 2.5;
  if (w == 1280 && h == 800 && flags.options_desctop) scale = 2;
  if (w == 2048 && h == 1536) scale = 4;
  if (flags.optionsBuild == "amazon") {
    if (h == 1200)
      h -= 40;
    else if (h == 800)
      h -= 30;
    else
      h -= 20;
  }
  // The loop then lowers the scale until 340 units fit the height. On a desktop height of 600, the
  // steps 2, 1.9 and 1.8 are too tall and 1.7 (578) stays.
  if (flags.options_desctop) scale = 2;
  while (kPanelH * scale > h) scale -= 0.1;
  return scale;
}

double maxGuiScale(double w, double h) {
  double s = std::min(h / kPanelH, w / kPanelW);
  // Rounds down to a tenth; the small addend keeps a quotient just under an exact tenth from
  // losing a step. 1280 x 720 gives 2.1.
  return std::floor(s * 10 + 1e-9) / 10;
}

// Taking the smaller value keeps the lower bound from passing the upper one, which std::clamp
// requires.
double minGuiScale(double w, double h) { return std::min(1.0, maxGuiScale(w, h)); }

double clampGuiScale(double scale, double w, double h) {
  double lo = minGuiScale(w, h), hi = maxGuiScale(w, h);
  if (!(scale == scale)) return lo;  // NaN
  return std::clamp(scale, lo, hi);
}

TavikScale::TavikScale() {
  env.contentSize = [] {
    return std::pair<double, double>(platform::contentWidth(), platform::contentHeight());
  };
  env.windowMode = [] { return build().options_desctop ? platform::windowMode() : std::string(); };
  env.getVolume = [] { return getMasterVolume(); };
  env.setVolume = [](double v) { setMasterVolume(v); };
}

std::string TavikScale::fileName() const { return "scale" + build().optionsBuild + ".settings"; }

std::string TavikScale::modeKey() const {
  std::string m = env.windowMode ? env.windowMode() : std::string();
  return m.empty() ? "default" : m;
}

TableRef TavikScale::loadScales() const {
  auto text = loadFile(fileName());
  if (!text || text->empty()) return Table::make();
  auto v = parseJson(*text);
  // Only a JSON object holds settings (an array reads as a list).
  if (!v || !v->isTable() || v->asTable()->readAsArray || v->asTable()->size() > 0) return Table::make();
  return v->asTable();
}

void TavikScale::saveScales() const {
  // Starting from the stored table keeps the scales of other window modes.
  TableRef t = loadScales();
  t->set(modeKey(), scaleGraphics);
  t->set("gui_time", CONST_BUILDING_FADEIN_TIME);
  t->set("volume", env.getVolume ? env.getVolume() : 1.0);
  t->set("cursor", options_cursor);
  t->set("tutorials", options_tutorials);
  if (playerName) t->set("playerName", *playerName);
  if (playerPIN) t->set("playerPIN", *playerPIN);
  // A file that carries the PIN is readable by the player's account alone.
  saveFile(fileName(), dumpJson(Value(t)), Dir::Documents, t->has("playerPIN"));
}

void TavikScale::default_() {
  // defaultScaleFor may lower its height argument, so a copy goes in and the result becomes the
  // new contentH.
  double h = contentH;
  scaleGraphics = defaultScaleFor(contentW, h, build());
  contentH = h;
  log("scale default: " + formatNumber(contentW) + "x" + formatNumber(contentH) + " scaleGraphics=" +
      formatNumber(scaleGraphics));
}

void TavikScale::init() {
  // contentSize must be set, as it is called unchecked; the other Env functions are tested before
  // use.
  auto [w, h] = env.contentSize();
  contentW = w;
  contentH = h;
  // Reset first, so that a file without "gui_time" gives the default and not the last value.
  CONST_BUILDING_FADEIN_TIME = 1200;
  dropHintBar();
  TableRef s = loadScales();
  if (const Value* v = s->find("volume"); v && v->isNumber() && env.setVolume) env.setVolume(v->asNumber());
  if (const Value* v = s->find("tutorials")) options_tutorials = *v;
  // A value that is not a string, such as a number, is turned into text.
  if (const Value* v = s->find("playerName")) playerName = v->isString() ? v->asString() : v->toDisplay();
  if (const Value* v = s->find("playerPIN")) playerPIN = v->isString() ? v->asString() : v->toDisplay();
  if (const Value* v = s->find("gui_time"); v && v->isNumber()) CONST_BUILDING_FADEIN_TIME = v->asNumber();
  if (const Value* v = s->find("cursor")) options_cursor = *v;
  // A missing, non-numeric, zero or negative scale falls through to default_. A stored 3 on 1280 x
  // 720 becomes 2.1.
  if (const Value* v = s->find(modeKey()); v && v->isNumber() && v->asNumber() > 0) {
    // A stored scale is kept inside the bounds for this screen, so that the
    // controls to change it stay reachable after the window shrank.
    scaleGraphics = clampGuiScale(v->asNumber(), contentW, contentH);
    log("scale stored: " + modeKey() + " scaleGraphics=" + formatNumber(scaleGraphics));
    return;
  }
  default_();
}

TavikScale& tavikScale() {
  static TavikScale s;
  return s;
}

}  // namespace vm
