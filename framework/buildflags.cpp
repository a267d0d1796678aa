/*
 * Turns the build name and publisher into platform switches, and keeps the single flag set that
 * callers share and may change.
 */
#include "buildflags.h"

namespace vm {

void BuildFlags::derive() {
  const std::string& b = optionsBuild;
  const bool ours = optionsPublisher == "rarezidoda";
  options_steam = (b == "win32" || b == "mac") && ours;
  options_console = b == "ouya" || b == "gamestick" || b == "xiaomi";
  options_desctop = b == "mac" || b == "win32" || b == "html5" || b == "linux";
  // The fallback: a name in neither list, such as "ios", counts as mobile.
  options_mobile = !options_console && !options_desctop;
  options_save_border_w = options_console ? 30 : 0;
  options_save_border_h = options_console ? 20 : 0;
  options_gamecenter = (b == "ios" || b == "android") && ours;
  options_moregames = ours;
}

BuildFlags& build() {
  // Derived only on the first call, so changing optionsBuild later needs another derive().
  static BuildFlags flags = [] {
    BuildFlags f;
    f.derive();
    return f;
  }();
  return flags;
}

}  // namespace vm
