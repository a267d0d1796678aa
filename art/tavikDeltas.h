// The sprite offset table: per unit sheet, animation and direction, how far
// the unit's sprite is moved from the unit's position. Keys are
// <atlas>_<action>_<direction> ("warrior_attack_s"); values are in the
// sprite's own coordinates, y growing downwards. Filled once from the four
// offset files among the resources.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace vm::art {

struct Offset {
  double x = 0;
  double y = 0;
  bool operator==(const Offset&) const = default;
};

class TavikDeltas {
 public:
  std::unordered_map<std::string, Offset> deltas;

  // Reads "data/ostrel_export.txt" (x factor 0), "data/ostrel_export_2.txt",
  // "data/ostrel_export_3.txt" (factor 1, keys are the last "/"-piece of the
  // name) and "data/vell_deltas_4.txt" (the whole name is the key) from the
  // resource root, in that order. A missing file adds nothing.
  void load_deltas();
  void load_deltas(const std::string& root);

  // Reader A over a file's text: records "<name>:<dx>,<dy>" separated by ";".
  void load_offsets(std::string_view text, double factor);
  // Reader B: as A with factor 1, the whole name as key, records of at most
  // two characters skipped.
  void load_vell_offsets(std::string_view text);
  // Stores {x, y} under key and its derived keys (amazon2/amazon3 copies,
  // reload copies of attack or go, pause copies of the evil mage's idle).
  void handle_offsets(const std::string& key, double x, double y);

  const Offset* find(const std::string& key) const {
    auto it = deltas.find(key);
    return it == deltas.end() ? nullptr : &it->second;
  }

 private:
  void readRecords(std::string_view text, double factor, bool wholeName);
};

}  // namespace vm::art
