// System information and services.
#pragma once

#include <string>

namespace vm::platform::sys {

// "linux" on this build.
std::string platformName();
// "device" for the game, "headless" when running without a window.
std::string environment();
// The player's preferred language as a two-letter code ("en", "ru",
// "zh" ...), from SDL's locale list, else LANGUAGE / LC_ALL / LC_MESSAGES /
// LANG; "en" when nothing says.
std::string preferredLanguage();
// Opens an http, https or mailto address in the browser without a shell
// (SDL hands it to the desktop's opener). Anything else, or an address with
// blanks or control characters, is refused (false). Headless runs only
// record it (lastOpenedUrl) and never start a program.
bool openUrl(const std::string& url);
const std::string& lastOpenedUrl();
// Shows a folder in the desktop's file browser: the absolute path goes to
// the desktop's opener as a "file://" address, every byte outside the safe
// path characters percent-encoded, never through a shell. False for a path
// that is not an existing folder. Headless runs only record the address.
bool openFolder(const std::string& path);
// The address openFolder hands over for a path.
std::string fileAddress(const std::string& absolutePath);
// The display's size in device pixels (the headless frame's when headless).
int screenWidth();
int screenHeight();
// Status-bar and system-gesture settings of phones: nothing on desktops.
void setStatusBarHidden(bool hidden);

}  // namespace vm::platform::sys
