// The forge (scene "forge"): hammers (a profile currency) earned by
// destroying one deck card a visit and spent on boiling a card into a new
// potion or merging two cards into a new card whose effects, picture and
// name the player chooses (rules: core/forge.h). Sharing forged cards and
// building copies of shared ones come with the shared-cards database; the
// forge works without it ("build" then opens nothing).
//
// The scene's data holds a ForgeScene (tests reach it through forgeScene()).
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "core/forge.h"
#include "framework/btn.h"
#include "framework/director.h"
#include "platform/display.h"
#include "platform/text.h"

namespace vm {

struct ForgeScene {
  BtnRef destroy, boiler, merge, build, exit;  // the bottom row
  platform::TextRef hammerCount;
  TableRef forged;                 // the forged cards on this device
  std::shared_ptr<ForgeWork> work;  // the open merge or boil view, or null
  std::vector<BtnRef> slots;       // its slots
  std::vector<BtnRef> rows;        // its option rows, in option order
  BtnRef preview;                  // the result (a tap renames it)
  BtnRef buildButton;              // builds the result
  TableRef result;                 // the record shown in the preview
  bool destroyed = false;          // this visit's destroy is used
  std::any browser;                // what the shared-card browser keeps for the visit
};
ForgeScene* forgeScene(const LocalGroup& scene);

// What the shared-card browser (the "build" button) gets: the forge's work
// area (cleared, and cleared again by the next action), its control layer
// for card picks and questions, a way to add buttons that go with the
// work area, and the browser's own slot for the visit (empty at first).
class PointFace;
struct ForgeBrowse {
  platform::GroupRef work;
  PointFace* face = nullptr;
  std::function<void(const BtnRef&)> addButton;
  std::any* visit = nullptr;
};
// Installed by the shared cards; empty: "build" opens nothing.
std::function<void(ForgeBrowse&)>& forgeBrowser();

}  // namespace vm
