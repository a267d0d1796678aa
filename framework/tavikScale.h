// Screen scale: the content size, the GUI scale and the per-mode scale file.
//
// Every layout size and font size is a design size times scaleGraphics.
// init() (start-up and every resize) reads the content size and the scale
// file "scale<build>.settings"; the scale stored under the current window
// mode wins, else default() computes one from the screen size. saveScales()
// writes the current values back, keeping every other key of the file.
//
// GUI scale bounds: a scale the player picks (or a stored one) is kept
// between minGuiScale() and maxGuiScale(), so that the options panel with
// the controls to change it back always fits on the screen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "framework/buildflags.h"
#include "framework/value.h"

namespace vm {

// _W, _H and scaleGraphics of the game: the content size in device pixels
// and the GUI scale.
inline double contentW = 1280;
inline double contentH = 720;
inline double scaleGraphics = 2;

// The values the scale file carries through restarts.
inline double CONST_BUILDING_FADEIN_TIME = 1200;
inline Value options_tutorials;
inline Value options_cursor;
inline std::optional<std::string> playerName;
inline std::optional<std::string> playerPIN;

// The scale table of default(), without side effects: the scale for a
// content size; h is lowered for the "amazon" build as default() does.
double defaultScaleFor(double w, double& h, const BuildFlags& flags);

// The bounds of the GUI scale for a content size: the options panel
// (340 design units high, 400 wide) must fit, and the scale never goes below 1
// unless the screen is too small even for that.
double minGuiScale(double w, double h);
double maxGuiScale(double w, double h);
double clampGuiScale(double scale, double w, double h);

class TavikScale {
 public:
  // Where the platform facts come from (tests replace them).
  struct Env {
    std::function<std::pair<double, double>()> contentSize;
    std::function<std::string()> windowMode;  // "" when the platform has none
    std::function<double()> getVolume;
    std::function<void(double)> setVolume;
  };
  TavikScale();

  void init();
  void default_();
  // The decoded file, or an empty table when missing, empty or not an object.
  TableRef loadScales() const;
  void saveScales() const;

  std::string fileName() const;  // "scale" + optionsBuild + ".settings"
  std::string modeKey() const;   // the window mode's name, or "default"

  Env env;
};

TavikScale& tavikScale();

}  // namespace vm
