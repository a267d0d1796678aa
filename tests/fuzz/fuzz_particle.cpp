// The particle definition on any text: parsed, then an emitter of it runs
// three frames of the headless frame loop, drawing included. Never a crash,
// a number out of range or a frame that does not end.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "platform/app.h"
#include "platform/emitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    vm::platform::Config cfg;
    cfg.headless = true;
    cfg.width = 64;
    cfg.height = 64;
    cfg.audio = false;
    return vm::platform::init(cfg);
  }();
  if (!ready) vmfuzz::fault("the headless frame does not start");
  std::string text(reinterpret_cast<const char*>(data), size);
  vm::platform::EmitterDef def;
  if (!vm::platform::parseEmitterDef(text, def)) return 0;
  def.texture.clear();  // the soft dot: a named picture is the texture loader's business
  vm::platform::resetForTest();
  vm::platform::EmitterRef e = vm::platform::newEmitter(vm::platform::stage(), def);
  for (int i = 0; i < 3; ++i) vm::platform::frame();
  e->removeSelf();
  vm::platform::resetForTest();
  return 0;
}
