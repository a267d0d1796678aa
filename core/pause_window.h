// The pause window: the in-run settings and help window of every screen
// with the top bar. It darkens the screen and shows a column of round
// buttons at the right edge (continue, tutorial, music, sound, the two
// card libraries, exit) beside one panel at a time: the card-size and
// card-colour panel (shown on opening), the three-page tutorial book or a
// card library.
//
//   bar.pause_switch();            // Escape on the map: close the window
//                                  // held in the slot, or open the pause window
//   bar.pause_switch(true);        // open it unless a window is open
//   if (auto p = vm::pauseWindowOf(bar)) {   // the battle's first fight
//     p->showTutorial();
//     p->pauseHideCtrls([&bar] { bar.pause_switch(false); });
//   }
//
// The switch, by its argument and the layer's window slot:
//   force absent/false, a window held: its onCloseExt runs, it goes at once
//     (without its own close handling), the slot empties, the screen's
//     refreshHand runs; true
//   force true, a window held: nothing; true
//   force true/absent, none held, the layer gone: nothing; true
//   force true/absent, none held: the pause window opens; nothing
//   force false, none held: nothing; nothing
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/card_view.h"
#include "core/face_window.h"
#include "core/top_bar.h"
#include "framework/btn.h"
#include "framework/tavikWidgets.h"

namespace vm {

std::optional<bool> pauseSwitch(TopBar& bar, std::optional<bool> force = std::nullopt);

// A round button of the window (and its redraw): the picture, or for a
// switch the picture of its state.
struct RoundBtn {
  platform::GroupRef mc;
  BtnRef btn;
  std::string image, imageOff;
  std::function<bool()> state;
  std::function<void(RoundBtn&)> onRefresh;
  void redraw();
};
using RoundBtnRef = std::shared_ptr<RoundBtn>;
// tx, ty in the parent's coordinates; hint: the text of title.
RoundBtnRef addRoundBtn(const platform::GroupRef& tar, const BtnList& buttons, const std::string& title, double tx,
                        double ty, const std::string& image, std::function<void()> act,
                        const std::string& imageOff = {}, std::function<bool()> state = {});

class PauseWindow : public FaceWindow {
 public:
  enum class Panel { None, Resize, Tutorial, Library };
  platform::GroupRef wndEx;       // the current panel
  Panel panel = Panel::None;
  std::function<void()> onClose;  // run after the book's last page (pauseHideCtrls)
  std::vector<RoundBtnRef> column;
  platform::GroupRef columnGroup;
  int page = 0;                   // the book's page while shown
  std::string libraryClass;       // the library shown
  // The card-size panel's parts.
  CardMcRef previewMin, previewMax;
  OutlinedTextRef valueMin, valueMax;
  std::vector<BtnRef> colourIcons;

  void showResize();
  void showTutorial();
  void showCardsLib(const std::string& cls);
  void pauseHideCtrls(std::function<void()> onClose);
  void dismiss() override;
  // The card-size controls: a press of minus (-1) or plus (+1) under the
  // left (min) or the right (max) preview.
  void stepScale(bool max, int dir);
  // The card-type colour icon n (1..6): a random hue, or the hero's again.
  void tapColour(int n);

 private:
  friend std::optional<bool> pauseSwitch(TopBar&, std::optional<bool>);
  void clearPanel();
  void showPage(int p);
  platform::GroupRef newPanel();
  std::weak_ptr<platform::Group> face_;
  TopBar* bar_ = nullptr;
};
using PauseWindowRef = std::shared_ptr<PauseWindow>;

// The layer's open pause window, or null.
PauseWindowRef pauseWindowOf(const TopBar& bar);

// The hue the frames of a class's cards of type n show: the player's own
// colour of the type (custom_ccc_<class>_<n>) or minus the hero's hue.
double typeColourHue(const std::string& cls, int n);

}  // namespace vm
