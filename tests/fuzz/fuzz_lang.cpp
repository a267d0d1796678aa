// Language files: the input is an English language file, then (after a
// zero byte) the rows of its extra table "data/lang_en1.tsv". The manager
// reads both from a resource folder of its own and applies the language;
// texts and names are then looked up. Never a crash.
#include <cstdint>
#include <fstream>
#include <string>

#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "fuzz_common.h"

namespace {
void put(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = [] {
    std::string d = vmfuzz::scratchDir("lang");
    std::filesystem::create_directories(d + "/data");
    vm::setResourceDir(d);
    vm::setDocumentsDir(d + "/documents");
    return d;
  }();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t cut = in.find('\0');
  put(dir + "/data/lang_en.xml", in.substr(0, cut));
  put(dir + "/data/lang_en1.tsv", cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1));
  vm::Language& lang = vm::resetLanguage();
  lang.add_lang_xml("en");
  lang.setLanguage("en");
  for (const auto& [id, text] : lang.langObj()) {
    vm::get_txt(id);
    vm::get_name(text.substr(0, 64));
    break;
  }
  vm::get_txt("cloud_synced");
  vm::get_name_id(in.substr(0, 128));
  vm::get_name(in.substr(0, 128));
  return 0;
}
