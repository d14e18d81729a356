// The text box: word wrap with its soft breaks, the caret's keys and clicks, typing,
// appending with its limit, and foreign text.
#include "ui/gui_text_box.h"

#include <gtest/gtest.h>

#include <string>

#include "widget_test_frames.h"

namespace {

constexpr int kA = 30, kB = 48, kShift = 42, kCtrl = 29;

// Ten cells a line: 90 given, less the 10 of the scroll strip, over cells of 8.
ScreenRect Box(int rows) { return {100, 100, 190, 100 + rows * 15}; }

std::string Shown(const std::string& wrapped) {
  std::string s = wrapped;
  for (char& c : s)
    if (c == '\r') c = '|';
  return s;
}

class TextBoxTest : public widgettest::WidgetTest {
 protected:
  // A press and its release, with the box's update on both frames.
  void Click(GuiTextBox& box, int x, int y, int button = 0) {
    in.At(x, y).Down(button).Step();
    box.Update();
    in.Up(button).Step();
    box.Update();
  }
  void Tap(GuiTextBox& box, int key) {
    in.KeyDown(key).Step();
    box.Update();
    in.KeyUp(key).Step();
    box.Update();
  }
};

TEST_F(TextBoxTest, WrapsAfterTheLastSpaceOrAtTheWidth) {
  struct Case {
    const char* text;
    const char* wrapped;  // | marks a soft break
  } cases[] = {
      {"hello world foo", "hello |world foo"},
      {"hello worldwide web", "hello |worldwide |web"},  // the carried word counts on its new line
      {"abcdefghijklm", "abcdefghij|klm"},               // too long a word: after the tenth cell
      {"ab\ncdefghijklmnop", "ab\ncdefghijkl|mnop"},
      {"exactly ten", "exactly |ten"},
      {"0123456789", "0123456789|"},  // the tenth cell breaks, even at the end
      // A colour code whose bytes look like spaces is never broken into; it takes five cells.
      {"\x01\xff\x20\x20\x20" "abcdef ghij", "\x01\xff\x20\x20\x20" "abcde|f ghij"},
  };
  GuiTextBox box(1000);
  box.Setup(Box(4), 8, 12, 3, true);
  ASSERT_EQ(box.CharsPerLine(), 10);
  for (const Case& c : cases) {
    box.SetText(c.text);
    EXPECT_EQ(Shown(box.wrapped), Shown(c.wrapped)) << c.text;
  }
}

TEST_F(TextBoxTest, AtMostOneHundredSoftBreaksAndTheScrollRange) {
  GuiTextBox box(2000);
  box.Setup(Box(4), 8, 12, 3, true);
  box.SetText(std::string(1050, 'x').c_str());
  int breaks = 0;
  for (char c : box.wrapped) breaks += c == '\r';
  EXPECT_EQ(breaks, 100);
  EXPECT_EQ(box.wrapped.size() - box.wrapped.rfind('\r') - 1, 1050u - 100 * 10) << "the rest runs on";
  EXPECT_EQ(box.scrollBar.range, 100);

  GuiTextBox one(100);
  one.Setup(Box(1), 8, 12, 3, true);
  one.SetText("one\ntwo");
  EXPECT_EQ(one.VisibleRows(), 1);
  EXPECT_EQ(one.scrollBar.range, 1) << "one line break: the bar stays inactive";
}

TEST_F(TextBoxTest, CaretKeys) {
  // Lines: "hello " (soft), "world foo" (hard), "bar".
  const std::string text = "hello world foo\nbar";
  struct Case {
    const char* name;
    int caret;
    int key;
    bool ctrl;
    int want;
  } cases[] = {
      {"up on the first line", 2, dik::kUp, false, 0},
      {"up keeps the column", 8, dik::kUp, false, 2},
      {"up from a short line's end", 19, dik::kUp, false, 9},
      {"down keeps the column", 2, dik::kDown, false, 8},
      {"down onto a hard line", 5, dik::kDown, false, 11},
      {"down on the last line", 17, dik::kDown, false, 19},
      {"home", 8, dik::kHome, false, 6},
      {"end of a hard line", 8, dik::kEnd, false, 15},
      {"end of a soft line stops before its space", 1, dik::kEnd, false, 5},
      {"ctrl home", 17, dik::kHome, true, 0},
      {"ctrl end", 2, dik::kEnd, true, 19},
      {"left at the start", 0, dik::kLeft, false, 0},
      {"right at the end", 19, dik::kRight, false, 19},
      {"right", 3, dik::kRight, false, 4},
  };
  for (const Case& c : cases) {
    GuiTextBox box(100);
    box.Setup(Box(4), 8, 12, 3, true);
    box.SetText(text.c_str());
    ASSERT_EQ(Shown(box.wrapped), "hello |world foo\nbar");
    g_focusWidget = &box;
    box.caret = c.caret;
    if (c.ctrl) in.KeyDown(kCtrl);
    in.KeyDown(c.key).Step();
    box.Update();
    in.KeyUp(c.key).KeyUp(kCtrl).Step();
    EXPECT_EQ(box.caret, c.want) << c.name;
  }
}

TEST_F(TextBoxTest, AClickPlacesTheCaretByTheNearerEdgeOfTheCell) {
  GuiTextBox box(100);
  box.Setup({100, 100, 200, 160}, 9, 12, 3, true);  // cells 9 wide from x 103
  box.SetText("hello world foo");
  struct Case {
    int x, y, want;
  } cases[] = {
      {103 + 9 + 6, 105, 2},  // two thirds into "e": after it
      {103 + 9 + 5, 105, 1},  // less: before it
      {103, 120, 6},          // the start of the second line
      {189, 120, 15},         // past the end of the second line
      {103, 150, 15},         // below the text
  };
  for (const Case& c : cases) {
    Click(box, c.x, c.y);
    EXPECT_EQ(g_focusWidget, &box);
    EXPECT_EQ(box.caret, c.want) << c.x << "," << c.y;
  }
  // A right press outside gives the focus back.
  Click(box, 500, 500, 1);
  EXPECT_EQ(g_focusWidget, nullptr);
}

TEST_F(TextBoxTest, TypingEditingAndReadOnly) {
  GuiTextBox box(6);
  box.Setup(Box(4), 8, 12, 3, true);
  Click(box, 120, 110);
  ASSERT_EQ(g_focusWidget, &box);
  // Typed in one frame in the order b, A: inserted in code order.
  in.KeyDown(kShift).KeyDown(kB).KeyDown(kA).Step();
  box.Update();
  in.KeyUp(kShift).KeyUp(kB).KeyUp(kA).Step();
  EXPECT_EQ(box.text, "AB");
  Tap(box, dik::kEnter);
  for (int k : {kA, kB, kA, kB}) Tap(box, k);
  box.caret = 0;
  Tap(box, kA);
  EXPECT_EQ(box.text, "AB\naba") << "full at the maximum";

  GuiTextBox edit(50);
  edit.Setup(Box(4), 8, 12, 3, true);
  edit.SetText("abc\ndef");
  g_focusWidget = &edit;
  edit.caret = 4;
  Tap(edit, dik::kBackspace);
  EXPECT_EQ(edit.text, "abcdef");
  Tap(edit, dik::kDelete);
  EXPECT_EQ(edit.text, "abcef");
  EXPECT_EQ(edit.caret, 3);

  edit.readOnly = true;
  Tap(edit, dik::kBackspace);
  EXPECT_EQ(edit.text, "abcef") << "read-only takes no keys";
}

TEST_F(TextBoxTest, AppendKeepsTheTailAndFollowsTheEnd) {
  GuiTextBox chat(120);
  chat.Setup(Box(3), 8, 12, 3, true);
  chat.readOnly = true;
  chat.AppendText("0123456789abcdefghijKLMNOPQRST");
  EXPECT_EQ(chat.text, "abcdefghijKLMNOPQRST") << "at most 120 - 100 characters";
  EXPECT_EQ(chat.caret, 20);
  chat.SetText("");
  for (int i = 0; i < 6; ++i) chat.AppendText("x\n");
  // 7 lines, the last one empty: range 6, three rows shown, the last written at the bottom.
  EXPECT_EQ(chat.scrollBar.range, 6);
  EXPECT_EQ(chat.scrollBar.position, 3);

  GuiTextBox small(50);
  small.Setup(Box(3), 8, 12, 3, true);
  small.AppendText("hello");
  EXPECT_EQ(small.text, "") << "a maximum below 100 keeps nothing, never a negative length";

  GuiTextBox peer(300);
  peer.Setup(Box(3), 8, 12, 3, true);
  peer.AppendText("\x01\xff\xff\x01\x01" "Ann: ");
  peer.AppendForeignText("hi\x01\xff\x10\x10\x10 there\r\n");
  peer.AppendText("\n");
  EXPECT_EQ(peer.text, "\x01\xff\xff\x01\x01" "Ann: hi\xff there\n");
  peer.SetText("a\r\nb");
  EXPECT_EQ(peer.text, "a\nb") << "a raw text holds no carriage returns";
}

}  // namespace
