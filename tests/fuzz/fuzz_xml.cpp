// The XML reader on any bytes: a tree or its parse error, never a crash or
// a hang; a tree comes back unchanged from its JSON form (the more-games
// feed keeps it so), and the lookups work on it.
#include <cstdint>
#include <string>

#include "framework/tavikXML.h"
#include "framework/value_json.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vm::TableRef root;
  try {
    root = vm::xml().ParseXmlText(text);
  } catch (const vm::XmlError&) {
    return 0;
  }
  if (!root) return 0;
  std::string json = vm::dumpJson(vm::Value(root));
  std::optional<vm::Value> back = vm::parseJson(json);
  if (!back || vm::dumpJson(*back) != json) vmfuzz::fault("the tree does not survive its JSON form");
  vm::get_xml_by_cname(root, "games");
  vm::get_xml_by_attr(root, "type", "1");
  vm::get_xml_contains_attr(root, "tag", "a", ",");
  vm::XmlReader::ToXmlString(text.substr(0, 256));
  return 0;
}
