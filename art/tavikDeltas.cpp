/*
 * Fills the sprite offset table from text records. The loaders pass each file's text to
 * readRecords, which splits it, skips records it cannot parse and hands the rest to
 * handle_offsets. That stores the offset and its derived keys, overwriting existing ones, so later
 * records and files win.
 */
#include "art/tavikDeltas.h"

#include "art/art_files.h"

namespace vm::art {
namespace {

bool contains(const std::string& s, std::string_view w) { return s.find(w) != std::string::npos; }

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty search text would match at pos forever and the loop would not end.
  if (from.empty()) return s;
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = s.find(from, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos).append(to);
    pos = at + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

}  // namespace

void TavikDeltas::handle_offsets(const std::string& key, double x, double y) {
  Offset o{x, y};
  deltas[key] = o;
  if (contains(key, "amazon")) {
    // "amazon_go_s" leaves "_go_s", which gives "amazon2_go_s" and "amazon3_go_s".
    std::string bare = replaceAll(key, "amazon", "");
    deltas["amazon2" + bare] = o;
    deltas["amazon3" + bare] = o;
  }
  // For these two the reload copy comes from _go, so their _attack keys must not reach the branch
  // below and write it as well.
  if (contains(key, "medusa_") || contains(key, "mermaid_")) {
    if (contains(key, "_go")) deltas[replaceAll(key, "_go", "_reload")] = o;
  } else if (contains(key, "_attack")) {
    deltas[replaceAll(key, "_attack", "_reload")] = o;
  }
  if (contains(key, "mag_evil_idle")) deltas[replaceAll(key, "idle", "pause")] = o;
}

void TavikDeltas::readRecords(std::string_view text, double factor, bool wholeName) {
  for (const std::string& record : splitText(text, ";")) {
    if (wholeName && record.size() <= 2) continue;
    auto nameAndValues = splitText(record, ":");
    if (nameAndValues.size() < 2) continue;
    auto values = splitText(nameAndValues[1], ",");
    if (values.size() < 2) continue;
    auto dx = parseDecimal(values[0]);
    auto dy = parseDecimal(values[1]);
    if (!dx || !dy) continue;
    std::string key;
    if (wholeName) {
      key = nameAndValues[0];
    } else {
      auto pieces = splitText(nameAndValues[0], "/");
      if (pieces.empty()) continue;
      key = pieces.back();
    }
    // y is negated and halved, while x is only multiplied by factor: "warrior_go_s:4,6" gives {4,
    // -3} with factor 1 and {0, -3} with factor 0.
    handle_offsets(key, *dx * factor, -*dy / 2);
  }
}

void TavikDeltas::load_offsets(std::string_view text, double factor) { readRecords(text, factor, false); }

void TavikDeltas::load_vell_offsets(std::string_view text) { readRecords(text, 1, true); }

void TavikDeltas::load_deltas() { load_deltas(resourceRoot()); }

void TavikDeltas::load_deltas(const std::string& root) {
  static const struct {
    const char* path;
    double factor;
  } files[] = {{"data/ostrel_export.txt", 0}, {"data/ostrel_export_2.txt", 1}, {"data/ostrel_export_3.txt", 1}};
  for (const auto& f : files)
    if (auto text = readWholeFile(root + "/" + f.path)) load_offsets(*text, f.factor);
  if (auto text = readWholeFile(root + "/data/vell_deltas_4.txt")) load_vell_offsets(*text);
}

}  // namespace vm::art
