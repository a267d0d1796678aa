#include "art/sheetData.h"

#include <nlohmann/json.hpp>

#include "art/art_files.h"
#include "framework/log.h"

namespace vm::art {

SheetDataRef parseSheetData(std::string_view json) {
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("frames") || !doc["frames"].is_array()) return nullptr;
  auto data = std::make_shared<SheetData>();
  auto num = [](const nlohmann::json& o, const char* k, int def = 0) {
    auto it = o.find(k);
    return it != o.end() && it->is_number() ? it->get<int>() : def;
  };
  data->sheetContentWidth = num(doc, "sheetContentWidth");
  data->sheetContentHeight = num(doc, "sheetContentHeight");
  for (const auto& f : doc["frames"]) {
    if (!f.is_object()) return nullptr;
    FrameRect r;
    if (auto it = f.find("name"); it != f.end() && it->is_string()) r.name = it->get<std::string>();
    r.x = num(f, "x");
    r.y = num(f, "y");
    r.width = num(f, "width");
    r.height = num(f, "height");
    if (f.contains("sourceWidth")) {
      r.trimmed = true;
      r.sourceX = num(f, "sourceX");
      r.sourceY = num(f, "sourceY");
      r.sourceWidth = num(f, "sourceWidth");
      r.sourceHeight = num(f, "sourceHeight");
    }
    data->frames.push_back(std::move(r));
    data->frameIndex[data->frames.back().name] = static_cast<int>(data->frames.size());
  }
  return data;
}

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
    data = parseSheetData(*text);
    if (!data) log("sheet descriptor unreadable: " + name);
  }
  cache()[key] = data;
  return data;
}

void clearSheetDataCache() { cache().clear(); }

}  // namespace vm::art
