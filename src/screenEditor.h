// The editor (scene "editor", module "src/screenEditor"): the workbench of
// the player's own cards, potions and relics (rules: core/editor.h). The
// start screen's options column opens it; the exit button and Escape go
// back to the start screen, dropping what was not saved.
//
// Along the top a strip of the own cards, "+", potions, "+", relics, "+";
// below it the shown record: a card as its base and upgraded views (the
// one tapped last receives the edits and glows behind), a potion or relic
// as its name and rule text. Under the previews one row per attribute: its
// label and every value the catalogue knows for it; a tapped value goes
// into the record. At the right the picker of further attributes in four
// lists behind four switches (plain keys, powers, conditions that wear off,
// one-turn conditions); a tapped entry gets a row, and the label of an
// added row takes it away again. A row too long for the space left of
// the picker goes on in a further line; the wheel scrolls the picker's
// lists when they run below the screen. Bottom left: save (the three own
// files) and open (the documents folder in the desktop's file browser).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/card_view.h"
#include "core/editor.h"
#include "framework/director.h"
#include "platform/display.h"
#include "platform/text.h"

namespace vm {

inline constexpr const char* kEditorModule = "src/screenEditor";

LocalGroupRef newScreenEditor(const Value& prms);

// What the scene keeps (its `data`), for the tests.
struct EditorScreen {
  Workbench bench;
  std::weak_ptr<LocalGroup> scene;
  platform::GroupRef strip, previews, rowsmc, picker, face;

  // The strip, left to right: a record's place, or a "+" of that kind.
  struct StripItem {
    BtnRef btn;
    std::optional<OwnRef> record;
    OwnKind plusOf = OwnKind::Card;
  };
  std::vector<StripItem> items;

  // The previews of the shown record.
  CardMcRef baseView, upView;
  BtnRef baseBtn, upBtn;
  platform::ImageRef frame;  // behind the marked card view, once one was tapped
  platform::TextRef nameTxt, ruleTxt;

  struct Cell {
    RowValue value;
    platform::TextRef txt;
    BtnRef btn;
  };
  struct Row {
    std::string attr;
    platform::TextRef label;
    BtnRef labelBtn;  // added rows only
    std::vector<Cell> cells;
  };
  std::vector<Row> rows;

  std::array<BtnRef, kPickerLists> switches;
  struct Entry {
    std::string attr;
    std::size_t list = 0;
    platform::TextRef txt;
    BtnRef btn;
  };
  std::vector<Entry> entries;

  BtnRef exitBtn, saveBtn, openBtn;

  const Row* row(const std::string& attr) const;
  const Entry* entry(const std::string& attr) const;

  void buildStrip();
  void buildPreviews();
  void buildRows();
  void buildPicker();
  // The wheel moves the picker's lists (design units of the wheel).
  void scrollPicker(double dy);
  double pickerBottom = 0;  // below the last line, unscrolled

 private:
  std::vector<BtnRef> stripBtns_, previewBtns_, rowBtns_, pickerBtns_;
  void add(std::vector<BtnRef>& mine, const BtnRef& b);
  void drop(std::vector<BtnRef>& mine);
};

EditorScreen* editorScreenOf(const LocalGroup& scene);

}  // namespace vm
