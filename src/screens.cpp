#include "src/screens.h"

#include "framework/director.h"
#include "src/screenBattle.h"
#include "src/screenEnd.h"
#include "src/screenLobby.h"

namespace vm {

void registerScreens() {
  Director& d = director();
  d.registerScreen(kBattleModule, newScreenBattle);
  d.registerScreen(kEndModule, newScreenEnd);
  d.registerScreen(kLobbyModule, newScreenLobby);
}

}  // namespace vm
