// The profile, run and settings loaders: the input is the file
// ("save04.json", "save_red.json" or "settings.json", by the build of this
// target); the game loads it, saves, and loads again. Never a crash, and
// what a save writes loads back to the same record.
#include <cstdint>
#include <fstream>
#include <string>

#include "core/records.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/value_json.h"
#include "fuzz_common.h"

#ifndef VM_FUZZ_RECORD
#define VM_FUZZ_RECORD 0
#endif

namespace {

// 0 the profile, 1 the run, 2 the settings.
constexpr int kWhich = VM_FUZZ_RECORD;
constexpr const char* kFile = kWhich == 0 ? "save04.json" : kWhich == 1 ? "save_red.json" : "settings.json";

const vm::TableRef& record() {
  return kWhich == 0 ? vm::save_obj() : kWhich == 1 ? vm::login_obj() : vm::settings();
}

// Loads the files (the run of a class through the run loader).
void load(const std::string& heroClass) {
  vm::setRecordDefaults();
  vm::loadGame();
  if (kWhich == 1) vm::loadRun(heroClass);
}

void save() {
  if (kWhich == 0) vm::saveGlobalObj();
  else if (kWhich == 1) vm::saveGame();
  else vm::saveSettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = [] {
    std::string d = vmfuzz::scratchDir(std::string("records") + std::to_string(kWhich));
    vm::setDocumentsDir(d);
    vm::setLogSink([](std::string_view) {});
    return d;
  }();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + kFile, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                           static_cast<std::streamsize>(size));
  load("red");
  // The run is saved under its own class.
  std::string cls = vm::login_obj()->str("class", "red");
  // A record saved and loaded again is the record that was saved.
  save();
  load(cls);
  std::string first = vm::dumpJson(vm::Value(record()));
  save();
  load(cls);
  std::string second = vm::dumpJson(vm::Value(record()));
  if (first != second) vmfuzz::fault(std::string(kFile) + " does not load back as it was saved");
  return 0;
}
