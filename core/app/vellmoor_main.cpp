// The game executable: hands the command line to the start-up.
#include "core/main.h"

int main(int argc, char** argv) {
  vm::startUp(vm::parseStartOptions(argc, argv));
  while (vm::startupSteps().runOne()) {
  }
  return 0;
}
