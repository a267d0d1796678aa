#include "src/screens.h"

#include "framework/director.h"
#include "src/screenEnd.h"

namespace vm {

void registerScreens() {
  Director& d = director();
  d.registerScreen(kEndModule, newScreenEnd);
}

}  // namespace vm
