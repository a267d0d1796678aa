#include "src/screens.h"

#include "framework/director.h"
#include "moreRarezIdoda/ScreenMore.h"
#include "src/forgeBrowser.h"
#include "src/menuOptions.h"
#include "src/pointScreens.h"
#include "src/screenBattle.h"
#include "src/screenDebug.h"
#include "src/screenEditor.h"
#include "src/screenEnd.h"
#include "src/screenEvent.h"
#include "src/screenHeroPromo.h"
#include "src/screenLobby.h"
#include "src/screenMap.h"
#include "src/screenMenu.h"
#include "src/screenStart.h"
#include "src/skinWindow.h"
#include "src/startExtras.h"

namespace vm {

void registerScreens() {
  Director& d = director();
  d.registerScreen(kBattleModule, newScreenBattle);
  d.registerScreen(kBugReportModule, newScreenDebug);
  d.registerScreen(kEditorModule, newScreenEditor);
  d.registerScreen(kEndModule, newScreenEnd);
  d.registerScreen(kEventModule, newScreenEvent);
  d.registerScreen(kLobbyModule, newScreenLobby);
  d.registerScreen(kMapModule, newScreenMap);
  d.registerScreen(kMenuModule, newScreenMenu);
  installMenuOptions();
  d.registerScreen(kStartModule, newScreenStart);
  installSkinWindow();
  installStartExtras();
  installHeroPromo();
  registerPointScreens();
  installForgeBrowser();
  // The more-games screen and the feed step of the start-up; the menu's
  // more-games button wears the badge "1" until the screen is looked at
  // in this run of the program, once the release day is past.
  more::installMoreGames();
  menuSlots().moreGamesBadge = [] { return more::moreGamesBadge(more::localDate()); };
}

}  // namespace vm
