// A fixture of the library check: a source that reaches a display header
// through a widget header. Never compiled.
#include "framework/tavikWidgets.h"
