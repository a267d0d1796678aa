// Toasts: short messages stacked from the top centre of the screen.
//
// Each toast stays fully visible for 7 s plus 0.1 s for every toast listed
// above it when it came, then fades out in 1.5 s (faster when the same text
// came again). A touch on any toast makes them all fade at once; the touch
// goes on to the scene beneath.
//
// setupToasts() makes the list and plugs it into vm::show_msg, which raises
// the list to the top of the stage, adds the toast and places the list at
// x = 0, y = 12 + the console safe border.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/text.h"

namespace vm {

struct Toast {
  platform::GroupRef mc;  // toast_mc
  std::string txt;
  platform::TextRef dtxt;
  double ttl = 7000;   // ms of full visibility left; below 0 it fades
  double aspeed = 1;   // fade speed factor
};
using ToastRef = std::shared_ptr<Toast>;

class ToastList {
 public:
  ToastList();
  ~ToastList();
  ToastList(const ToastList&) = delete;
  ToastList& operator=(const ToastList&) = delete;

  void remove_msg_by_string(std::string_view part);
  void refresh();
  void show_msg(std::string_view text);

  platform::GroupRef msgs_mc;  // the list's group
  const std::vector<ToastRef>& toasts() const { return list_; }
  bool listening() const { return frameListener_ != 0; }

 private:
  void onFrame();
  std::vector<ToastRef> list_;
  double refTime_ = 0;
  platform::ListenerId frameListener_ = 0;
};

// Makes the toast list (again after a stage reset) and sets it as the sink
// of vm::show_msg.
ToastList& setupToasts();
ToastList* toastList();  // null before setupToasts

}  // namespace vm
