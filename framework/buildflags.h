// The build flags: the configuration of a build, set once by the start-up
// before anything else reads them. The defaults are those of our Linux
// desktop build; the derived flags follow from optionsBuild and the
// publisher through derive().
#pragma once

#include <string>

namespace vm {

struct BuildFlags {
  std::string optionsBuild = "linux";
  std::string optionsPublisher = "rarezidoda";
  std::string optionsVersion = "1.000";
  bool options_steam = false;
  bool options_console = false;
  bool options_desctop = true;
  bool options_mobile = false;
  // Consoles: the device folder of the pad pictures "gfx/console/<device>/"
  // (no build sets it yet).
  std::string options_device;
  int options_save_border_w = 0;
  int options_save_border_h = 0;
  double options_txt_offset = 0;
  double txt_number_offset = 0;
  bool options_warnings_images = true;
  bool options_debug = false;
  bool options_cheats = false;
  bool options_adult = true;
  bool options_multiplayer = false;
  bool options_gamecenter = false;
  bool options_moregames = true;
  std::string moregamesName = "Vellmoor";
  int moregamesDays = 0;
  int moregamesYear = 0;

  // Recomputes the derived flags from optionsBuild and optionsPublisher.
  void derive();
};

// The build's flags (mutable only during start-up and in tests).
BuildFlags& build();

}  // namespace vm
