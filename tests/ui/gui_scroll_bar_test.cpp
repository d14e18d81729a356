// The scroll bar's drag with the pinned mouse, its wheel and track clicks; the tab bar's
// widths and choices; the edit field's focus, typing and shown tail.
#include "ui/gui_scroll_bar.h"

#include <gtest/gtest.h>

#include "services/hash.h"
#include "services/strings.h"
#include "ui/gui_check_box.h"
#include "ui/gui_edit_field.h"
#include "ui/gui_tab_bar.h"
#include "widget_test_frames.h"

namespace {

using widgettest::kFrame;

class ScrollBarTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // 200 long with a thumb of 20: 180 of travel.
    bar.Setup({300, 100, 315, 300}, {200, 100, 315, 300}, 20, true, false);
    // Range 10 means the positions 0 .. 9.
    bar.SetRange(10);
  }
  // The button state carries over between calls, so a first call with left true is the press and
  // further ones are the drag.
  void Frame(int x, int y, bool left) {
    in.At(x, y);
    if (left) in.Down();
    else in.Up();
    in.Step();
    bar.Update();
  }
  GuiScrollBar bar;
};

TEST_F(ScrollBarTest, DraggingPinsTheMouseToTheTrack) {
  EXPECT_EQ(bar.travel, 180);
  Frame(305, 105, true);
  ASSERT_TRUE(bar.dragging);
  // The grab offset is the distance from the thumb's top, 105 - 100 = 5. It is kept through the
  // drag, so the thumb does not jump to the mouse.
  EXPECT_EQ(bar.grabY, 5);
  // The mouse is held where the thumb offset stays within 0 .. 179, so y ends at 100 + 179 + 5 =
  // 284 and 179 * 10 / 180 gives 9. An offset of 180 would give 10, outside the range. x is held
  // to 300 .. 314.
  struct Step {
    int x, y;
    int wantX, wantY, wantPosition;
  } steps[] = {
      {305, 195, 305, 195, 5},  // (195 - 5 - 100) * 10 / 180
      {400, 900, 314, 284, 9},  // past the end: held at the last thumb place
      {250, -50, 300, 105, 0},  // past the start
      {305, 284, 305, 284, 9},
  };
  for (const Step& s : steps) {
    Frame(s.x, s.y, true);
    EXPECT_EQ(g_mouseX, s.wantX) << s.y;
    EXPECT_EQ(g_mouseY, s.wantY) << s.y;
    EXPECT_EQ(bar.position, s.wantPosition) << s.y;
  }
  Frame(305, 284, false);
  EXPECT_FALSE(bar.dragging);
  EXPECT_EQ(bar.position, 9);
  Frame(305, 600, false);
  EXPECT_EQ(g_mouseY, 600) << "free again";

  // Across: the same along x.
  GuiScrollBar across;
  across.Setup({100, 400, 300, 410}, {100, 400, 300, 410}, 20, false, true);
  across.SetRange(5);
  in.At(105, 405).Down().Step();
  across.Update();
  in.At(900, 480).Step();
  across.Update();
  // The same limits with the axes swapped: 100 + 179 + 5 = 284 along the track and 410 - 1 = 409
  // across it. The position is 179 * 5 / 180 = 4.
  EXPECT_EQ(g_mouseX, 284);
  EXPECT_EQ(g_mouseY, 409);
  EXPECT_EQ(across.position, 4);
}

TEST_F(ScrollBarTest, TrackClicksStepOnceAndTheWheelSteps) {
  // At position 0 the thumb covers y 100 .. 119, so 250 hits the track below it.
  Frame(305, 250, true);
  EXPECT_FALSE(bar.dragging) << "below the thumb";
  Frame(305, 250, false);
  EXPECT_EQ(bar.position, 1) << "one step, not a page";
  bar.SetPosition(5);  // thumb at 100 + 180 * 5 / 9 = 200
  Frame(305, 150, true);
  Frame(305, 150, false);
  EXPECT_EQ(bar.position, 4);
  // x 250 lies left of the track, which starts at 300, but inside the wheel area from 200. Turning
  // down raises the position: 4 + 3 = 7.
  in.At(250, 150).Wheel(-3).Step();
  bar.Update();
  EXPECT_EQ(bar.position, 7) << "wheel area, not the track";
  // One turn now moves by 20, so 7 + 20 is held at the last position, 9. The mouse stays at (250,
  // 150) from the turn before.
  bar.step = 20;
  in.Wheel(-1).Step();
  bar.Update();
  EXPECT_EQ(bar.position, 9);
  in.At(100, 150).Wheel(5).Step();
  bar.Update();
  EXPECT_EQ(bar.position, 9) << "outside the wheel area";

  bar.SetRange(5);
  EXPECT_EQ(bar.position, 4) << "a smaller range clamps the position";
  // A range below 1 becomes 1, which leaves 0 as the sole position.
  bar.SetRange(-3);
  EXPECT_EQ(bar.range, 1);
  EXPECT_EQ(bar.position, 0);

  // Range 1 ignores the mouse altogether.
  Frame(305, 105, true);
  EXPECT_FALSE(bar.dragging);
  Frame(305, 900, true);
  // A drag would have pinned y to 284 at most, so 600 shows that the bar did not touch the mouse.
  EXPECT_EQ(g_mouseY, 600);
  Frame(305, 250, false);
  EXPECT_EQ(bar.position, 0);
}

TEST_F(ScrollBarTest, AThumbAsLongAsItsTrackStillHasTravel) {
  GuiScrollBar full;
  full.Setup({300, 100, 315, 115}, {300, 100, 315, 115}, 15, true, false);
  full.SetRange(2);
  // Track and thumb are both 15 long, which would leave a travel of 0. Since the position is found
  // by dividing by the travel, it is kept at 1.
  EXPECT_EQ(full.travel, 1);
  in.At(305, 105).Down().Step();
  full.Update();
  in.At(305, 500).Step();
  full.Update();
  // With a travel of 1 the single thumb offset is 0, so the position is 0 * 2 / 1 = 0 and the
  // mouse is held at 100 + 0 + 5 = 105.
  EXPECT_EQ(full.position, 0);
  EXPECT_EQ(g_mouseY, 105);
}

class TabBarTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The tabs are given as hashed keys and their widths follow the captions, so these texts must
    // be loaded before a test calls SetTabs.
    testutil::WriteText("misc/English.txt", "tab.host=Host\ntab.servers=Servers\ntab.three=Three\n");
    LoadLanguage("English");
  }
  void TearDown() override {
    UnloadLanguage();
    WidgetTest::TearDown();
  }
  const uint32_t keys[3] = {HashString("tab.host"), HashString("tab.servers"), HashString("tab.three")};
};

TEST_F(TabBarTest, WidthsAndChoices) {
  widgettest::ClickSound sound;
  ASSERT_TRUE(sound.Ready());
  GuiTabBar bar;
  bar.Setup({69, 35, 600, 59}, 12, 12, 6, 0xff000000u, 0x7f000000u);
  bar.SetTabs(keys, 2);
  ASSERT_EQ(bar.tabCount, 2);
  EXPECT_STREQ(bar.tabs[0].caption, "Host");
  // The first tab spans x 81 .. 169 and the second 169 .. 305; the presses below are chosen from
  // these edges.
  EXPECT_EQ(bar.tabs[0].left, 69 + 12);
  EXPECT_EQ(bar.tabs[0].right - bar.tabs[0].left, 4 * 16 + 24);
  EXPECT_EQ(bar.tabs[1].left, bar.tabs[0].right);
  EXPECT_EQ(bar.tabs[1].right - bar.tabs[1].left, 7 * 16 + 24);

  static int field;
  g_focusWidget = &field;
  // The clicks column is a running total over all the presses, so it grows only on rows where the
  // tab changes.
  struct Press {
    int x, y, result, selected, clicks;
  } presses[] = {
      {200, 40, 1, 1, 1},   // another tab
      {200, 40, 0, 1, 1},   // the selected one again: nothing, no sound
      {100, 70, 0, 1, 1},   // below the bar
      {100, 40, 1, 0, 2},
      {500, 40, 0, 0, 2},   // right of the last tab
  };
  for (const Press& p : presses) {
    in.At(p.x, p.y).Down().Step();
    EXPECT_EQ(bar.Update(kFrame), p.result) << p.x << "," << p.y;
    EXPECT_EQ(bar.selected, p.selected) << p.x << "," << p.y;
    EXPECT_EQ(sound.Playing(), p.clicks) << p.x << "," << p.y;
    // The release needs its own frame, or the next Down would be a held button and not a new
    // press.
    in.Up().Step();
    bar.Update(kFrame);
  }
  EXPECT_EQ(g_focusWidget, nullptr) << "a change of tab clears the focus";

  // Tab 0 is selected here, so this press would change the tab if the capture were free.
  in.At(200, 40).Down().Step();
  g_captureWidget = &field;
  EXPECT_EQ(bar.Update(kFrame), 0);
  g_captureWidget = nullptr;
  in.Up().Step();

  bar.selected = 1;
  bar.SetTabs(keys, 2);
  EXPECT_EQ(bar.selected, 1) << "the same captions change nothing";
  // A different set of tabs puts the selection back to 0, while the same set above kept it at 1.
  bar.SetTabs(keys, 3);
  EXPECT_EQ(bar.tabCount, 3);
  EXPECT_EQ(bar.selected, 0);
}

class EditFieldTest : public widgettest::WidgetTest {
 protected:
  // The result handed back is that of the press frame; what Update returns on the release is
  // dropped.
  void Tap(GuiEditField& f, int key, int* result = nullptr) {
    in.KeyDown(key).Step();
    int r = f.Update();
    if (result) *result = r;
    in.KeyUp(key).Step();
    f.Update();
  }
};

TEST_F(EditFieldTest, KeepsTheFocusUntilAnotherWidgetTakesIt) {
  GuiEditField name(31);
  name.Setup({140, 27, 404, 45}, 8, 12, 3);
  in.At(200, 35).Down().Step();
  name.Update();
  EXPECT_EQ(g_focusWidget, &name);
  in.Up().Step();
  in.At(600, 500).Down().Step();
  name.Update();
  EXPECT_EQ(g_focusWidget, &name) << "a press elsewhere leaves it";
  in.Up().Step();
  Tap(name, 30);
  EXPECT_EQ(name.text, "a");
  // Starts at a value that neither a plain frame (0) nor Enter (28) gives, so a result that was
  // not written would show.
  int result = -1;
  Tap(name, dik::kEnter, &result);
  EXPECT_EQ(result, 28);

  GuiCheckBox box;
  box.Setup({600, 495, 615, 510}, 8, 12, 0, true);
  // The box updates before the field, so the field already finds the focus gone in the frame of
  // the press.
  in.At(605, 500).Down().Step();
  box.Update();
  name.Update();
  in.Up().Step();
  Tap(name, 48, &result);
  EXPECT_EQ(name.text, "a") << "the check box took the focus";
  Tap(name, dik::kEnter, &result);
  EXPECT_EQ(result, 0);
}

TEST_F(EditFieldTest, ShowsTheTailAndEdits) {
  GuiEditField field(50);
  field.Setup({140, 27, 404, 45}, 8, 12, 3);  // 33 cells
  // One of the 33 cells is kept free of text, so 32 characters fit and the rest is skipped from
  // the front: 33 - 32 = 1, 40 - 32 = 8, 50 - 32 = 18.
  struct Case {
    int length, skipped;
  } cases[] = {{0, 0}, {32, 0}, {33, 1}, {40, 8}, {50, 18}};
  for (const Case& c : cases) {
    field.SetText(std::string(size_t(c.length), 'x').c_str());
    EXPECT_EQ(field.SkippedChars(), c.skipped) << c.length;
    EXPECT_EQ(field.caret, 0);
  }
  field.SetText(std::string(60, 'y').c_str());
  EXPECT_EQ(field.text.size(), 50u);

  field.SetText("0123456789012345678901234567890123456789");
  g_focusWidget = &field;
  Tap(field, dik::kEnd);
  EXPECT_EQ(field.caret, 40);
  Tap(field, dik::kHome);
  EXPECT_EQ(field.caret, 0);
  EXPECT_EQ(field.SkippedChars(), 8) << "moving the caret keeps the shown part";
  // Delete removes "0", Right moves the caret behind "1" and Backspace removes that, so the text
  // starts with "2345". The caret is then at 0 and both Lefts leave it there.
  Tap(field, dik::kDelete);
  Tap(field, dik::kRight);
  Tap(field, dik::kBackspace);
  Tap(field, dik::kLeft);
  Tap(field, dik::kLeft);
  EXPECT_EQ(field.text.substr(0, 4), "2345");
  EXPECT_EQ(field.caret, 0);

  GuiEditField narrow(10);
  // A width of 4 holds no cell of 8. The usual sum would skip 3 - (0 - 1) = 4 characters, one more
  // than the text has, so the count stops at its length.
  narrow.Setup({0, 0, 4, 20}, 8, 12, 3);
  narrow.SetText("abc");
  EXPECT_EQ(narrow.SkippedChars(), 3) << "no cell: nothing shown, nothing read past the end";

  field.Enable(false);
  EXPECT_EQ(g_focusWidget, nullptr);
  EXPECT_EQ(field.Update(), 0);
}

}  // namespace
