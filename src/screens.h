// The game's screen modules, registered with the scene switcher under their
// module names ("src/screenMap" ...), so that the entry operations of
// core/scenes.h can open them. The program calls it once before the
// start-up; a screen module not built yet stays unregistered (opening it
// leaves a console line, and the map treats its points as closed). It also
// installs the more-games package (its screen, the start-up's feed step and
// the menu's badge).
#pragma once

namespace vm {

void registerScreens();

}  // namespace vm
