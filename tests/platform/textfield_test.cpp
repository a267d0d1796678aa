// The text field's editing rules: focus by tap, typing at the caret, the
// editing keys, number-only and no-emoji input, phases, and keys kept from
// the game while it has the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/textfield.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// Runs the text field through taps, typed text and key presses from the test kit and checks its
// text, caret, focus and events. Recorder copies each event a field sends, and phases() reduces
// them to their phase names, so a test can compare a whole sequence at once. Key tests also add a
// game-side listener, which shows whether a key stayed with the field or went on to the game.
struct Recorder {
  std::vector<TextFieldEvent> events;
  void attach(TextField& f) {
    // The handler holds a pointer to this recorder, so the recorder must stay in place while the
    // field can still send events.
    f.onInput = [this](TextField&, const TextFieldEvent& e) { events.push_back(e); };
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> v;
    for (auto& e : events) v.push_back(e.phase);
    return v;
  }
};

TEST(TextField, TapFocusesTypingGoesInAtTheCaret) {
  vmtest::Kit kit;
  auto f = newTextField(kit.stage(), 640, 300, 300, 40);
  Recorder rec;
  rec.attach(*f);
  f->setText("ac");
  EXPECT_TRUE(rec.events.empty());  // programmatic text: no event
  kit.tap(640, 300);
  ASSERT_TRUE(f->hasFocus());
  EXPECT_EQ(focusedTextField(), f);
  // Caret 1 lies between "a" and "c": typing "b" there gives "abc" and moves the caret to 2.
  f->setCaret(1);
  kit.type("b");
  EXPECT_EQ(f->text(), "abc");
  EXPECT_EQ(f->caret(), 2);
  // One event from the tap and one from the typing; setCaret sends none.
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].phase, "began");
  const auto& ed = rec.events[1];
  EXPECT_EQ(ed.phase, "editing");
  EXPECT_EQ(ed.oldText, "ac");
  EXPECT_EQ(ed.text, "abc");
  EXPECT_EQ(ed.newCharacters, "b");
  // The position is the caret before the insertion, not the 2 it has afterwards.
  EXPECT_EQ(ed.startPosition, 1);
  EXPECT_EQ(ed.numDeleted, 0);
  kit.key("enter");
  EXPECT_EQ(rec.events.back().phase, "submitted");
  // Enter submits without giving up the focus, so "ended" comes only from the tap elsewhere.
  EXPECT_TRUE(f->hasFocus());
  kit.tap(100, 600);  // elsewhere
  EXPECT_FALSE(f->hasFocus());
  EXPECT_EQ(rec.phases(), (std::vector<std::string>{"began", "editing", "submitted", "ended"}));
}

TEST(TextField, EditingKeysTable) {
  struct Case {
    std::string start;
    // Carets count characters. In "Жёлтый" the caret starts at 6: backspace leaves "Жёлты" with
    // caret 5, left makes it 4, and the second backspace takes out "т", leaving "Жёлы" with caret
    // 3.
    int caret;
    std::vector<std::string> keys;
    std::string text;
    int caretAfter;
  };
  const Case cases[] = {
      {"abc", 3, {"backspace"}, "ab", 2},
      {"abc", 0, {"backspace"}, "abc", 0},
      {"abc", 0, {"delete"}, "bc", 0},
      {"abc", 3, {"delete"}, "abc", 3},
      {"abc", 3, {"left", "left", "backspace"}, "bc", 0},
      {"abc", 1, {"home", "delete"}, "bc", 0},
      {"abc", 1, {"end", "backspace"}, "ab", 2},
      {"abc", 3, {"right", "right"}, "abc", 3},
      {"Жёлтый", 6, {"backspace", "left", "backspace"}, "Жёлы", 3},  // whole characters, not bytes
      {"日本語", 1, {"delete"}, "日語", 1},
  };
  for (const auto& c : cases) {
    vmtest::Kit kit;
    auto f = newTextField(kit.stage(), 640, 300, 300, 40);
    f->setText(c.start);
    f->focus();
    // Set last before the keys, so the case's caret holds whatever setText and focus did to it.
    f->setCaret(c.caret);
    for (auto& k : c.keys) kit.key(k);
    EXPECT_EQ(f->text(), c.text) << c.start << " " << c.keys[0];
    EXPECT_EQ(f->caret(), c.caretAfter) << c.start << " " << c.keys[0];
  }
}

// Filtering drops single characters and keeps the rest of the input: "12a3-4.5" in a number field
// becomes "12345", with the minus sign and the point gone too.
TEST(TextField, InputTypesFilterWhatIsTyped) {
  struct Case {
    TextField::InputType type;
    std::string typed;
    std::string text;
  };
  const Case cases[] = {
      {TextField::InputType::Default, "Ab 1é", "Ab 1é"},
      {TextField::InputType::Number, "12a3-4.5", "12345"},
      {TextField::InputType::Number, "abc", ""},
      {TextField::InputType::NoEmoji, "hi\xF0\x9F\x98\x80 there\xE2\x9D\xA4\xEF\xB8\x8F!", "hi there!"},
      {TextField::InputType::NoEmoji, "Привет", "Привет"},
      {TextField::InputType::Default, "a\tb\nc", "abc"},  // one line: no control characters
  };
  for (const auto& c : cases) {
    vmtest::Kit kit;
    auto f = newTextField(kit.stage(), 640, 300, 300, 40);
    f->inputType = c.type;
    Recorder rec;
    rec.attach(*f);
    f->focus();
    kit.type(c.typed);
    EXPECT_EQ(f->text(), c.text) << c.typed;
    // Input that filters down to nothing changes nothing and sends nothing.
    if (c.text.empty()) {
      EXPECT_EQ(rec.phases(), (std::vector<std::string>{"began"}));
    }
  }
}

TEST(TextField, KeysStayWithTheFocusedFieldAndEscapeEndsIt) {
  vmtest::Kit kit;
  std::vector<std::string> gameKeys;
  // Returning false leaves the key unclaimed, so this listener only observes.
  events::add("key", [&](Event& e) {
    if (e.phase == "down") gameKeys.push_back(e.keyName);
    return false;
  });
  auto f = newTextField(kit.stage(), 640, 300, 300, 40);
  Recorder rec;
  rec.attach(*f);
  f->focus();
  kit.key("space");
  kit.type(" ");
  kit.key("a");
  EXPECT_TRUE(gameKeys.empty());
  // The single space comes from type(" "). The presses of "space" and "a" add no text, because key
  // presses and typed text are separate inputs.
  EXPECT_EQ(f->text(), " ");
  kit.key("escape");
  EXPECT_FALSE(f->hasFocus());
  EXPECT_EQ(rec.phases().back(), "ended");
  EXPECT_TRUE(gameKeys.empty());  // the escape ended the field only
  kit.key("space");
  // With the focus gone the same key reaches the game, which shows the earlier silence was the
  // field's doing.
  EXPECT_EQ(gameKeys, (std::vector<std::string>{"space"}));
  // Typing without focus goes nowhere.
  kit.type("x");
  EXPECT_EQ(f->text(), " ");
}

TEST(TextField, OneFocusAtATimeAndRemovalReleasesIt) {
  vmtest::Kit kit;
  auto a = newTextField(kit.stage(), 300, 300, 200, 40);
  auto b = newTextField(kit.stage(), 900, 300, 200, 40);
  Recorder ra, rb;
  ra.attach(*a);
  rb.attach(*b);
  kit.tap(300, 300);
  kit.tap(900, 300);
  EXPECT_FALSE(a->hasFocus());
  EXPECT_TRUE(b->hasFocus());
  // Tapping b is enough to end a; nothing calls for a to lose its focus.
  EXPECT_EQ(ra.phases(), (std::vector<std::string>{"began", "ended"}));
  // b is removed while it still has the focus, so both the key and focusedTextField() below depend
  // on the removal releasing it.
  b->removeSelf();
  std::vector<std::string> gameKeys;
  events::add("key", [&](Event& e) {
    gameKeys.push_back(e.keyName);
    return false;
  });
  kit.key("space");
  EXPECT_FALSE(gameKeys.empty());  // the removed field holds no keys
  EXPECT_EQ(focusedTextField(), nullptr);
  // The placeholder shows while the text is empty.
  a->setPlaceholder("PIN");
  a->setText("");
  EXPECT_EQ(a->placeholder(), "PIN");
  kit.frame();
}

}  // namespace
