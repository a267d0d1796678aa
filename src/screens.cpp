#include "src/screens.h"

#include "framework/director.h"
#include "src/screenBattle.h"
#include "src/screenEnd.h"

namespace vm {

void registerScreens() {
  Director& d = director();
  d.registerScreen(kBattleModule, newScreenBattle);
  d.registerScreen(kEndModule, newScreenEnd);
}

}  // namespace vm
