/*
 * Lets the user type one line of text into a box drawn in the scene graph. One program-wide record
 * holds the focused field and its input listeners; focus() fills it, and blur(), or a handler that
 * finds the field off the stage, empties it. Typed text and editing keys end in replaceRange(),
 * which changes the string, redraws through refresh() and then tells onInput. Positions are
 * counted in characters and become UTF-8 byte offsets through charStarts() just before the string
 * is cut. build() must run before anything shows, as refresh() returns early without the child
 * objects.
 */
#include "platform/textfield.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/events.h"

namespace vm::platform {

namespace {
// The field is held weakly, so having the focus does not keep it alive. An id of 0 means that no
// listener is registered.
struct FocusState {
  std::weak_ptr<TextField> field;
  ListenerId textId = 0, editId = 0, mouseId = 0;
};
FocusState& fs() {
  static auto* f = new FocusState;
  return *f;
}

// Byte offsets of the characters of s, plus s.size() at the end.
std::vector<std::size_t> charStarts(const std::string& s) {
  std::vector<std::size_t> v;
  // Bytes of the form 10xxxxxx continue a character and are skipped. The three bytes of "aé" give
  // {0, 1, 3}, so the character count is the size of the result minus one.
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) v.push_back(i);
  v.push_back(s.size());
  return v;
}

// Needs i < s.size(). A bad lead byte or a sequence cut off by the end gives U+FFFD with len 1, so
// a caller that steps by len still moves on.
std::uint32_t decode(const std::string& s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  len = 1;
  if (c < 0x80) return c;
  int n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (n == 1 || i + static_cast<std::size_t>(n) > s.size()) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F: 0x2,
  // then 0x82, then 0x20AC.
  std::uint32_t cp = c & (0x7F >> n);
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
  len = static_cast<std::size_t>(n);
  return cp;
}

// Joiners, variation selectors, tags and the keycap mark count too, so that dropping an emoji
// sequence leaves no invisible remains. Arrows and the ©, ® and ™ signs are also dropped.
bool isEmoji(std::uint32_t cp) {
  return (cp >= 0x1F000 && cp <= 0x1FAFF) || (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x2B00 && cp <= 0x2BFF) ||
         cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0000 && cp <= 0xE007F) ||
         (cp >= 0x1F1E6 && cp <= 0x1F1FF) || cp == 0x20E3 || (cp >= 0x2190 && cp <= 0x21FF) ||
         (cp >= 0x2300 && cp <= 0x23FF) || cp == 0x00A9 || cp == 0x00AE || cp == 0x2122;
}

std::string filterInput(const std::string& in, TextField::InputType t) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t len;
    std::uint32_t cp = decode(in, i, len);
    bool keep = cp >= 0x20 && cp != 0x7F;  // no control characters in one line
    // This replaces the test above instead of narrowing it, so "1a 2" becomes "12".
    if (t == TextField::InputType::Number) keep = cp >= '0' && cp <= '9';
    if (t == TextField::InputType::NoEmoji && isEmoji(cp)) keep = false;
    if (keep) out.append(in, i, len);
    i += len;
  }
  return out;
}

// Sends no event and does not redraw; blur() does both after calling it. The ids are zeroed, so a
// second call removes nothing twice.
void release() {
  auto& f = fs();
  if (f.textId) events::remove(f.textId);
  if (f.editId) events::remove(f.editId);
  if (f.mouseId) events::remove(f.mouseId);
  f.textId = f.editId = f.mouseId = 0;
  f.field.reset();
  setKeyCapture(nullptr);
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

// The field while it is on the stage; otherwise nothing, and the focus is
// let go.
std::shared_ptr<TextField> liveOrRelease(const std::weak_ptr<TextField>& weak) {
  auto t = weak.lock();
  if (t && t->onStage()) return t;
  release();
  return nullptr;
}

}  // namespace

// Not a pure query: a focused field that has left the stage loses the focus here.
TextFieldRef focusedTextField() {
  auto f = fs().field.lock();
  if (f && !f->onStage()) {
    release();
    return nullptr;
  }
  return f;
}

int TextField::length() const { return static_cast<int>(charStarts(text_).size()) - 1; }

void TextField::setText(const std::string& s) {
  // The Default filter is used whatever inputType says, so only control characters are dropped,
  // line breaks among them.
  text_ = filterInput(s, InputType::Default);
  caret_ = length();
  refresh();
}

void TextField::setPlaceholder(const std::string& s) {
  placeholder_ = s;
  refresh();
}
void TextField::setAlign(TextAlign a) {
  align_ = a;
  refresh();
}
void TextField::setFontSize(double size) {
  fontSize_ = size;
  refresh();
}
void TextField::setFont(const std::string& name) {
  font_ = name;
  refresh();
}
void TextField::setTextColor(float r, float g, float b) {
  textColor_ = {r, g, b, 1};
  refresh();
}
// Clamping here lets the arrow keys pass caret_ - 1 or caret_ + 1 unchecked at either end.
void TextField::setCaret(int pos) {
  caret_ = std::clamp(pos, 0, length());
  refresh();
}

bool TextField::hasFocus() const {
  auto f = fs().field.lock();
  return f.get() == this;
}

void TextField::emit(TextFieldEvent e) {
  if (!onInput) return;
  // The listener may replace onInput or drop the last outside reference to the field while it
  // runs; the copy and the shared pointer keep both alive until it returns.
  auto fn = onInput;
  auto self = std::static_pointer_cast<TextField>(shared_from_this());
  guard("text field listener", [&] { fn(*self, e); });
}

void TextField::emitPhase(const char* phase) {
  TextFieldEvent e;
  e.phase = phase;
  e.text = text_;
  emit(std::move(e));
}

void TextField::replaceRange(int from, int count, const std::string& ins) {
  auto starts = charStarts(text_);
  // Both from and from + count must lie in 0 .. length(), which the callers check. In "aéb" the
  // starts are {0, 1, 3, 4}; from 1 with count 1 cuts bytes 1 to 3 and leaves "ab".
  std::size_t b = starts[static_cast<std::size_t>(from)], e = starts[static_cast<std::size_t>(from + count)];
  TextFieldEvent ev;
  ev.phase = "editing";
  ev.oldText = text_;
  ev.startPosition = from;
  ev.numDeleted = count;
  ev.newCharacters = ins;
  text_ = text_.substr(0, b) + ins + text_.substr(e);
  // For an empty ins, charStarts gives one entry, so the caret lands on from, which is right for
  // both kinds of deletion.
  caret_ = from + static_cast<int>(charStarts(ins).size()) - 1;
  ev.text = text_;
  refresh();
  emit(std::move(ev));
}

void TextField::insert(const std::string& utf8) {
  std::string ins = filterInput(utf8, inputType);
  // Input that is filtered away entirely, such as a letter in a Number field, causes no "editing"
  // event.
  if (ins.empty()) return;
  replaceRange(caret_, 0, ins);
}

void TextField::backspace() {
  if (caret_ <= 0) return;
  replaceRange(caret_ - 1, 1, "");
}

void TextField::del() {
  if (caret_ >= length()) return;
  replaceRange(caret_, 1, "");
}

void TextField::submit() {
  emitPhase("submitted");
}

void TextField::focus() {
  if (hasFocus() || isRemoved()) return;
  // The focus record has room for one field, so the old one lets go first, and its "ended" comes
  // before this field's "began".
  if (auto old = focusedTextField()) old->blur();
  auto self = std::static_pointer_cast<TextField>(shared_from_this());
  auto& f = fs();
  f.field = self;
  std::weak_ptr<TextField> weak = self;
  f.textId = events::add("textInput", [weak](Event& e) {
    auto t = liveOrRelease(weak);
    if (!t) return false;
    // The committed text replaces the composition; left in place, refresh() would draw both.
    t->composition_.clear();
    t->insert(e.text);
    return true;
  });
  f.editId = events::add("textEditing", [weak](Event& e) {
    auto t = weak.lock();
    if (!t || !t->onStage()) return false;
    // Unfinished IME text is only drawn. It enters text_ when it arrives as "textInput".
    t->composition_ = e.text;
    t->refresh();
    return true;
  });
  // A press outside the field takes the focus away.
  f.mouseId = events::add("mouse", [weak](Event& e) {
    auto t = liveOrRelease(weak);
    if (!t) return false;
    if (!e.isPrimaryButtonDown) return false;
    double lx, ly;
    t->contentToLocal(e.x, e.y, lx, ly);
    // The field's origin is its centre, so a field 300 wide takes lx from -150 up to but not
    // including 150.
    if (lx < -t->fw_ / 2 || lx >= t->fw_ / 2 || ly < -t->fh_ / 2 || ly >= t->fh_ / 2) t->blur();
    return false;
  });
  setKeyCapture([weak](Event& e) {
    auto t = liveOrRelease(weak);
    if (!t) return false;
    return t->handleKey(e);
  });
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_StartTextInput();
    // Tells SDL where the field is, so that the IME can place its candidate window near it.
    Bounds b = contentBounds();
    SDL_Rect r{static_cast<int>(b.xMin), static_cast<int>(b.yMin), static_cast<int>(b.width()),
               static_cast<int>(b.height())};
    SDL_SetTextInputRect(&r);
  }
  caret_ = length();
  refresh();
  // Sent last, when the listeners and caret are in place, so a handler may already edit or blur
  // the field.
  emitPhase("began");
}

void TextField::blur() {
  if (!hasFocus()) return;
  release();
  // A composition still open is discarded, not inserted.
  composition_.clear();
  refresh();
  emitPhase("ended");
}

bool TextField::handleKey(Event& e) {
  const std::string& k = e.keyName;
  bool down = e.phase == "down";
  if (k == "escape" || k == "back") {
    if (down) blur();
    return true;
  }
  if (!down) return true;  // releases of keys the field took
  if (k == "backspace") backspace();
  else if (k == "delete") del();
  else if (k == "left") setCaret(caret_ - 1);
  else if (k == "right") setCaret(caret_ + 1);
  else if (k == "home") setCaret(0);
  else if (k == "end") setCaret(length());
  else if (k == "enter") submit();
  else if (k == "tab") return false;
  // Letters, digits and the rest arrive as text input; the key itself is
  // the field's.
  return true;
}

// Uses shared_from_this(), so the field must already be owned by a shared_ptr; that is why this
// work is not in a constructor.
void TextField::build(double w, double h) {
  fw_ = w;
  fh_ = h;
  auto self = std::static_pointer_cast<Group>(shared_from_this());
  bg_ = newRect(self, 0, 0, w, h);
  bg_->setFillColor(0.08f, 0.08f, 0.1f, 0.9f);
  bg_->strokeWidth = 2;
  bg_->setStrokeColor(0.6f, 0.6f, 0.65f);
  auto inner = newGroup(self);
  // The mask is inset by 2 on each side, so text longer than the field is clipped before it covers
  // the frame.
  inner->setMaskRect(-w / 2 + 2, -h / 2 + 2, w / 2 - 2, h / 2 - 2);
  shown_ = newText(inner, "", 0, 0, font_, fontSize_);
  caretMark_ = newRect(inner, 0, 0, 2, fontSize_ * 1.2);
  caretMark_->isVisible = false;
  addTouchListener([this](Event& e) {
    if (e.phase == "began") focus();
    if (e.phase == "began" || e.phase == "ended") {
      // Put the caret near the press.
      if (hasFocus() && shown_ && !text_.empty()) {
        double lx, ly;
        shown_->contentToLocal(e.x, e.y, lx, ly);
        // Treats all characters as equally wide, so the result is an estimate in a proportional
        // font: 0.4 of 11 characters is 4.4, giving caret 4. The minimum of 1 avoids a division by
        // zero.
        double frac = (lx + shown_->width() / 2) / std::max(1.0, shown_->width());
        setCaret(static_cast<int>(std::lround(std::clamp(frac, 0.0, 1.0) * length())));
      }
    }
    return true;
  });
  // The caret blinks while the field has the focus.
  addObjectAnimator(*this, [](TextField& t, double now) {
    // Even half-second steps show the mark: 1200 / 500 gives 2, shown; 1700 / 500 gives 3, hidden.
    if (t.caretMark_) t.caretMark_->isVisible = t.hasFocus() && static_cast<long>(now / 500) % 2 == 0;
    return true;
  });
  refresh();
}

void TextField::setMasked(bool on) {
  masked_ = on;
  refresh();
}

void TextField::refresh() {
  if (!shown_) return;
  bool empty = text_.empty() && composition_.empty();
  std::string shown = empty ? placeholder_ : text_;
  if (!composition_.empty()) {
    auto starts = charStarts(text_);
    // The composition is spliced in at the caret for display only; text_ stays as it is.
    std::size_t at = starts[static_cast<std::size_t>(std::clamp(caret_, 0, length()))];
    shown = text_.substr(0, at) + composition_ + text_.substr(at);
  }
  // The composition is masked as well, while a placeholder stays readable.
  if (masked_ && !empty) shown.assign(charStarts(shown).size() - 1, '*');
  shown_->setFont(font_);
  shown_->setSize(fontSize_);
  shown_->setText(shown);
  if (empty)
    shown_->setFillColor(textColor_.r * 0.55f, textColor_.g * 0.55f, textColor_.b * 0.55f);
  else
    shown_->setFillColor(textColor_.r, textColor_.g, textColor_.b);
  double inner = fw_ - 12;
  double tw = shown_->width();
  // Caret offset from the text's left edge.
  double cx = 0;
  // Only text before the caret is measured, so during a composition the mark stands at its start.
  if (!empty && caret_ > 0) {
    auto starts = charStarts(text_);
    double w, h;
    // Must match what is drawn: a masked field measures stars, not the real characters.
    std::string before = masked_ ? std::string(static_cast<std::size_t>(caret_), '*')
                                 : text_.substr(0, starts[static_cast<std::size_t>(caret_)]);
    measureText(before, font_, fontSize_, w, h);
    cx = w;
  }
  double left;  // the text's left edge in field units
  if (align_ == TextAlign::Center)
    left = -tw / 2;
  else if (align_ == TextAlign::Right)
    left = inner / 2 - tw;
  else
    left = -inner / 2;
  // Keep the caret inside the box when the text is longer than the field.
  if (tw > inner) {
    // Overlong text ignores the alignment. With fw_ 300, inner is 288 and left starts at -144; a
    // caret offset of 400 would put the caret at 256, so left moves by 112 to -256 and the caret
    // sits at 144, the right edge.
    left = -inner / 2;
    double caretAt = left + cx;
    if (caretAt > inner / 2) left -= caretAt - inner / 2;
  }
  shown_->anchorX = 0;
  shown_->x = left;
  shown_->y = 0;
  caretMark_->setHeight(fontSize_ * 1.2);
  caretMark_->x = left + cx + 1;
  caretMark_->setFillColor(textColor_.r, textColor_.g, textColor_.b);
}

// A null parent is allowed; the field then belongs to no group until the caller inserts it.
TextFieldRef newTextField(const GroupRef& parent, double x, double y, double w, double h) {
  auto f = std::make_shared<TextField>();
  f->x = x;
  f->y = y;
  f->build(w, h);
  if (parent) parent->insert(f);
  return f;
}

}  // namespace vm::platform
