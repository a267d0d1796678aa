// The game's three folders, one name for the whole game (vm::Dir is the
// same type):
//   Resource   the game's own files, read only
//   Documents  the player's files
//   Temporary  a folder under the system's temporary directory
// Where each one is and how files in it are read: platform/files.h (and the
// helper library's files part).
#pragma once

namespace vm::platform {

enum Dir : int { Resource = 0, Documents = 1, Temporary = 2 };

}  // namespace vm::platform

namespace vm {
using platform::Dir;
}  // namespace vm
