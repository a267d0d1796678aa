/*
 * Loads sheet descriptors on first request and hands the same shared object to later callers.
 */
#include "art/sheetData.h"

#include <unordered_map>

#include "art/art_files.h"
#include "framework/log.h"

namespace vm::art {
namespace {
std::unordered_map<std::string, SheetDataRef>& cache() {
  static std::unordered_map<std::string, SheetDataRef> c;
  return c;
}
}  // namespace

SheetDataRef sheetDataFor(const std::string& name) {
  auto key = resourceRoot() + "/" + name;
  if (auto it = cache().find(key); it != cache().end()) return it->second;
  SheetDataRef data;
  if (auto text = readWholeFile(key + ".json")) {
    data = platform::parseSheetData(*text);
    if (!data) log("sheet descriptor unreadable: " + name);
  }
  // A failed read is stored as null too, so a file added later goes unseen until
  // clearSheetDataCache is called.
  cache()[key] = data;
  return data;
}

void clearSheetDataCache() { cache().clear(); }

}  // namespace vm::art
