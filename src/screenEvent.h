// The event screen (scene "event", module "src/screenEvent"): one map event
// in a titled window, its picture, its message and one option bar per
// action record. A tapped option goes to the action interpreter
// (handle_action), which changes the run and leaves the screen, or calls
// back to replace the message, the options or an option's search text.
//
//   vm::show_event(point, nullptr);   // an event point: an event of the act
//   vm::show_event(point, welcome);   // an event built by the caller
//
// An option is dimmed (and refuses taps) when its price names a relic the
// run lacks, more gold than it holds or a card it has no copy of; a
// `disabled` option is drawn dark. From the start of a scene change no
// option takes a tap any more. With the cheat tools (options_cheats) a
// button shows another random event of any act, and disabled options are
// drawn red and may be chosen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/main_quest.h"
#include "framework/btn.h"
#include "framework/director.h"
#include "framework/tavikText.h"
#include "framework/tavikWidgets.h"
#include "framework/value.h"

namespace vm {

inline constexpr const char* kEventModule = "src/screenEvent";

class TopBar;
struct EventScreen;

// One option bar.
struct EventOption {
  ConstTableRef record;
  BarRef bar;
  OutlinedTextRef dtxt, dtxt2;  // first line, second line (wrapped only)
  BtnRef btn;
  bool dimmed = false;  // the price cannot be paid
  bool opened = false;  // disabled, but choosable with the cheat tools
};

// What the interpreter sees of the screen.
class EventFace : public LayerQuestFace {
 public:
  EventFace(platform::GroupRef layer, EventScreen& screen);
  void refreshRelics() override;
  void moneyRefresh() override;
  void hpRefresh() override;
  void deckSizeRefresh() override;
  void potionsRefresh() override;
  bool showMessage(const std::string& text) override;
  bool showOptions(const ConstTableRef& actions) override;
  EventSearch* search() override;
  void setOptionText(const Table& option, const std::string& text) override;

 private:
  EventScreen& screen_;
};

// What the scene keeps (its `data`), for the tests.
struct EventScreen {
  ConstTableRef event;
  std::string title;
  platform::GroupRef gamemc, facemc, actionsmc;
  FrameRef window;
  double W = 0, H = 0;                 // the window's size (content pixels)
  platform::ImageRef ico;              // the picture, when there is one
  double icoBottomGap = 0;             // its bottom edge above the window's
  RichTextRef msgtxt;                  // the message block shown
  std::vector<EventOption> options;
  std::optional<EventSearch> running;  // made by the first option with a search
  std::unique_ptr<EventFace> face;
  bool closing = false;                // a scene change began
  BtnRef refresh;                      // the cheat tools' other event
  BtnList buttons;                     // the scene's
  std::weak_ptr<EventScreen> self;

  TopBar* bar() const;
  void setText(const std::string& text);
  void handleActions(const ConstTableRef& actions);
  // The text of an option: its caption, then its phrases.
  struct OptionText {
    std::string caption;
    std::vector<std::string> phrases;
  };
  OptionText optionText(const Table& record);
  // Writes the option's one or two lines; true when it takes two.
  bool setOptionLines(EventOption& o, const OptionText& text, double ow);
  void placeLines(EventOption& o);
};

LocalGroupRef newScreenEvent(const Value& prms);
EventScreen* eventScreenOf(const LocalGroup& scene);

}  // namespace vm
