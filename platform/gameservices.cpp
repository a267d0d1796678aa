/*
 * Holds the one shared backend; callers get their own shared_ptr, so replacing it leaves their
 * copies alive.
 */
#include "gameservices.h"

namespace vm::platform {
namespace {
std::shared_ptr<GameServices>& current() {
  static std::shared_ptr<GameServices> s;
  return s;
}
}  // namespace

std::shared_ptr<GameServices> gameServices() { return current(); }
void setGameServices(std::shared_ptr<GameServices> services) { current() = std::move(services); }

}  // namespace vm::platform
