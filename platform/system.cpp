/*
 * Reports the desktop's language and screen size, and hands addresses to its opener through SDL.
 * Headless mode makes the size queries fall back to the content size and stops both openers once
 * they have recorded the address. They share one stored string, so lastOpenedUrl() gives the
 * latest accepted address even if SDL then failed to open it.
 */
#include "platform/system.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/app.h"

namespace vm::platform::sys {

namespace {
std::string& lastUrl() {
  static auto* s = new std::string;
  return *s;
}
// Takes the leading letters: "de_DE.UTF-8" gives "de". "C.UTF-8" leaves a single letter and so
// comes back empty, like an unset variable, and the caller tries its next source.
std::string twoLetters(const char* v) {
  if (!v || !*v) return {};
  std::string s(v);
  if (s == "C" || s == "POSIX") return {};
  std::string out;
  for (char c : s) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out.size() >= 2 ? out.substr(0, 2) : std::string();
}
}  // namespace

std::string platformName() { return "linux"; }

std::string environment() { return isHeadless() ? "headless" : "device"; }

std::string preferredLanguage() {
  if (SDL_Locale* loc = SDL_GetPreferredLocales()) {
    std::string l = loc[0].language ? twoLetters(loc[0].language) : std::string();
    // The list belongs to the caller, and l already holds its own copy of the code.
    SDL_free(loc);
    if (!l.empty()) return l;
  }
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string l = twoLetters(std::getenv(var));
    if (!l.empty()) return l;
  }
  return "en";
}

bool openUrl(const std::string& url) {
  auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
  if (!(starts("https://") || starts("http://") || starts("mailto:"))) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  lastUrl() = url;
  if (isHeadless()) return true;
  return SDL_OpenURL(url.c_str()) == 0;
}

const std::string& lastOpenedUrl() { return lastUrl(); }

// Works on bytes, not characters: a blank becomes "%20" and "é" in UTF-8 becomes "%C3%A9". The
// unsigned type keeps both hex indexes within 0 to 15.
std::string fileAddress(const std::string& absolutePath) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolutePath) {
    bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool openFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // The error_code overloads report a failed lookup as false instead of throwing.
  if (ec || !std::filesystem::is_directory(p, ec)) return false;
  std::string url = fileAddress(p.lexically_normal().string());
  lastUrl() = url;
  if (isHeadless()) return true;
  return SDL_OpenURL(url.c_str()) == 0;
}

int screenWidth() {
  SDL_DisplayMode m;
  if (!isHeadless() && SDL_GetCurrentDisplayMode(0, &m) == 0) return m.w;
  return contentWidth();
}

int screenHeight() {
  SDL_DisplayMode m;
  if (!isHeadless() && SDL_GetCurrentDisplayMode(0, &m) == 0) return m.h;
  return contentHeight();
}

void setStatusBarHidden(bool) {}

}  // namespace vm::platform::sys
