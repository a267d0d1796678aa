// The game's screen modules, registered with the scene switcher under their
// module names ("src/screenMap" ...), so that the entry operations of
// core/scenes.h can open them. The program calls it once before the
// start-up; a screen module not built yet stays unregistered (opening it
// leaves a console line, and the map treats its points as closed).
#pragma once

namespace vm {

void registerScreens();

}  // namespace vm
