// The single-line text field: our own stand-in for a native input field,
// drawn in the scene graph. A tap on it gives it the focus (and starts SDL's
// text input, so IME composition works); a tap elsewhere, Escape, or
// blur() takes the focus away. While a field has the focus, keys go to it
// and not to the game's key listeners.
//
// Editing rules: typed text goes in at the caret (Number fields keep ASCII
// digits only, NoEmoji fields drop emoji and their joiners); Backspace and
// Delete remove the character before / after the caret; Left, Right, Home
// and End move it; Enter submits. Programmatic setText() sends no event.
//
// Events (onInput): "began" when the focus comes, "editing" after every
// change (text = the new text, newCharacters, startPosition and numDeleted
// in characters, oldText), "submitted" on Enter (the field keeps the focus),
// "ended" when the focus goes.
//
//   auto f = vm::platform::newTextField(parent, 640, 300, 300, 40);
//   f->setPlaceholder("name");
//   f->onInput = [](vm::platform::TextField& f, const vm::platform::TextFieldEvent& e) {
//     if (e.phase == "submitted") ...;
//   };
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/text.h"

namespace vm::platform {

struct TextFieldEvent {
  std::string phase;  // began, editing, submitted, ended
  std::string text;
  std::string oldText;
  std::string newCharacters;
  int startPosition = 0;  // characters
  int numDeleted = 0;
};

class TextField : public Group {
 public:
  enum class InputType { Default, Number, NoEmoji };

  void setText(const std::string& s);  // caret to the end; no event
  const std::string& text() const { return text_; }
  void setPlaceholder(const std::string& s);
  const std::string& placeholder() const { return placeholder_; }
  void setAlign(TextAlign a);
  void setFontSize(double size);
  void setFont(const std::string& name);
  void setTextColor(float r, float g, float b);
  InputType inputType = InputType::Default;
  // Masked fields (PINs) draw one "*" per character in place of the text;
  // text() still gives the real text.
  void setMasked(bool on);
  bool masked() const { return masked_; }
  std::function<void(TextField&, const TextFieldEvent&)> onInput;

  bool hasFocus() const;
  void focus();
  void blur();
  // Caret position in characters (0 .. length).
  int caret() const { return caret_; }
  void setCaret(int pos);
  int length() const;
  double fieldWidth() const { return fw_; }
  double fieldHeight() const { return fh_; }

  // Editing operations the keys map to (public for tests and the IME).
  void insert(const std::string& utf8);
  void backspace();
  void del();
  void submit();

  // Built by newTextField.
  void build(double w, double h);
  bool handleKey(Event& e);

 private:
  void refresh();
  void emit(TextFieldEvent e);
  void emitPhase(const char* phase);  // began, submitted, ended: with the text
  void replaceRange(int from, int count, const std::string& ins);
  std::string text_, placeholder_, composition_;
  int caret_ = 0;
  bool masked_ = false;
  TextAlign align_ = TextAlign::Left;
  double fontSize_ = 16;
  std::string font_ = "main";
  Color textColor_{1, 1, 1, 1};
  double fw_ = 0, fh_ = 0;
  std::shared_ptr<Rect> bg_, caretMark_;
  TextRef shown_;
};
using TextFieldRef = std::shared_ptr<TextField>;

TextFieldRef newTextField(const GroupRef& parent, double x, double y, double w, double h);
// The field that has the focus, if any.
TextFieldRef focusedTextField();

}  // namespace vm::platform
