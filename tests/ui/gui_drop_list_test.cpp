// Drop lists: opening on the press, picking on the release, closing, the wheel, scrolling,
// the slots, and the flag list with no flags.
#include "ui/gui_drop_list.h"

#include <gtest/gtest.h>

#include <string>

#include "widget_test_frames.h"

namespace {

// The player editor's country list: a box 18 high, rows of 12 + 3, three rows shown. Row i
// of the open list spans y 105 + 15 i .. 119 + 15 i; the scroll strip is x 312 .. 319.
const ScreenRect kBox{140, 87, 320, 105};
// One y inside each row that shows: 110 lies in 105 .. 119, 125 in 120 .. 134 and 140 in 135 ..
// 149.
constexpr int kRowY[] = {110, 125, 140};

class DropListTest : public widgettest::WidgetTest {
 protected:
  // The numbering restarts at 0 on each call, so an item's text matches its index only when the
  // list was empty before.
  void Fill(GuiDropList& list, int n) {
    for (int i = 0; i < n; ++i) list.AddItem(("item " + std::to_string(i)).c_str());
  }
  // One frame with the left button as given; the list's result.
  bool Frame(GuiDropList& list, int x, int y, bool left) {
    // A left that stays true over several calls is a held button, so calls in a row with a
    // changing x and y make a drag.
    in.At(x, y);
    if (left) in.Down();
    else in.Up();
    in.Step();
    return list.Update();
  }
  bool Click(GuiDropList& list, int x, int y) {
    // Both results are stored first: with || directly between the two calls, a press that returned
    // true would skip the release frame and leave the button down.
    bool a = Frame(list, x, y, true);
    bool b = Frame(list, x, y, false);
    return a || b;
  }
};

TEST_F(DropListTest, OpensOnThePressAndPicksOnTheRelease) {
  GuiDropList list(10, 64);
  list.Setup(kBox, 3, 8, 12, 3);
  Fill(list, 5);
  // The rows hang directly under the box and end at 105 + 3 * (12 + 3) = 150. The scroll strip
  // takes the last 8 of the width, so they stop at 320 - 8 = 312.
  EXPECT_EQ(list.listRect.top, 105);
  EXPECT_EQ(list.listRect.bottom, 150);
  EXPECT_EQ(list.listRect.right, 312);
  EXPECT_EQ(list.scrollRect.left, 312);

  EXPECT_FALSE(Frame(list, 200, 95, true));
  EXPECT_TRUE(list.open);
  EXPECT_EQ(g_focusWidget, &list);
  EXPECT_EQ(g_captureWidget, &list);
  // With selection 0 the list opens at max(0, min(5 - 3, 0 - 1)) = 0.
  EXPECT_EQ(list.ScrollPosition(), 0);
  EXPECT_FALSE(Frame(list, 200, 95, false)) << "the press that opened it picks nothing";
  EXPECT_TRUE(list.open);

  // Pressing a row does not pick yet; its release does.
  EXPECT_FALSE(Frame(list, 200, kRowY[1], true));
  // (125 - 105) / 15 = 1.
  EXPECT_EQ(list.hoverRow, 1);
  EXPECT_TRUE(Frame(list, 200, kRowY[1], false));
  EXPECT_FALSE(list.open);
  EXPECT_EQ(list.selection, 1);
  EXPECT_STREQ(list.SelectedText(), "item 1");
  EXPECT_EQ(g_captureWidget, nullptr);
  EXPECT_EQ(g_focusWidget, &list) << "the focus stays";

  // Opening centres the selection when the items allow: max(0, min(5 - 3, 4 - 1)).
  list.SetSelection(4);
  Frame(list, 200, 95, true);
  EXPECT_EQ(list.ScrollPosition(), 2);
  Frame(list, 200, 95, false);
  // The press on a row reports false, so || goes on to the release. Row 0 at scroll position 2 is
  // item 2.
  EXPECT_TRUE(Frame(list, 200, kRowY[0], true) || Frame(list, 200, kRowY[0], false));
  EXPECT_EQ(list.selection, 2);

  // Pressed on the box, dragged to a row and released there: picked in one gesture (the
  // list opened at max(0, min(2, 2 - 1)) = 1).
  Frame(list, 200, 95, true);
  // The button is still down from the press on the box, so the first frame is a move and not a new
  // press. The release then picks position 1 + row 2 = item 3.
  EXPECT_TRUE(Frame(list, 200, kRowY[2], true) || Frame(list, 200, kRowY[2], false));
  EXPECT_EQ(list.selection, 3);
}

TEST_F(DropListTest, EveryPressOutsideClosesWithoutAChange) {
  GuiDropList list(10, 64);
  list.Setup(kBox, 3, 8, 12, 3);
  Fill(list, 5);
  // The button is 0 for left, 1 for right and 2 for middle. One list serves all the cases, so each
  // must leave it closed for the next Click to open it.
  struct Case {
    const char* name;
    int x, y, button;
  } cases[] = {
      {"right press in the list", 200, kRowY[1], 1},
      {"middle press in the list", 200, kRowY[1], 2},
      {"left press far away", 600, 400, 0},
      {"left press on the closed box", 200, 95, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Click(list, 200, 95);
    ASSERT_TRUE(list.open);
    in.At(c.x, c.y).Down(c.button).Step();
    EXPECT_FALSE(list.Update());
    EXPECT_FALSE(list.open);
    EXPECT_EQ(g_captureWidget, nullptr);
    in.Up(c.button).Step();
    EXPECT_FALSE(list.Update());
    EXPECT_FALSE(list.open) << "the release does not open it again";
    EXPECT_EQ(list.selection, 0);
  }
}

TEST_F(DropListTest, FewerItemsThanRowsLeaveTheLowerRowsEmpty) {
  GuiDropList list(4, 16);
  list.Setup(kBox, 3, 8, 12, 3);
  Fill(list, 2);
  list.SetSelection(1);
  Click(list, 200, 95);
  // Two items in three rows give max(0, min(2 - 3, 1 - 1)) = 0; without the outer max the list
  // would open at -1.
  EXPECT_EQ(list.ScrollPosition(), 0);
  EXPECT_FALSE(Click(list, 200, kRowY[2])) << "no item in the third row";
  EXPECT_TRUE(list.open);
  EXPECT_TRUE(Click(list, 200, kRowY[0]));
  EXPECT_EQ(list.selection, 0);
}

TEST_F(DropListTest, WheelOverTheClosedBoxAndOverTheOpenList) {
  GuiDropList list(10, 64);
  list.Setup(kBox, 3, 8, 12, 3);
  Fill(list, 8);
  // A positive turn moves towards item 0 and the result is held to 0 .. 7: 0 - 1 stays 0, 0 + 2 =
  // 2, 2 + 9 stops at 7, 7 - 3 = 4.
  struct Step {
    int notches, want;
  } steps[] = {{1, 0}, {-2, 2}, {-9, 7}, {3, 4}};
  for (const Step& s : steps) {
    in.At(200, 95).Wheel(s.notches).Step();
    EXPECT_TRUE(list.Update()) << "a turn reports a change even at the end";
    EXPECT_EQ(list.selection, s.want);
  }
  in.At(200, 300).Wheel(-1).Step();
  EXPECT_FALSE(list.Update()) << "not over the box";

  // Open, the wheel scrolls the rows (the list's own capture does not stop its bar).
  list.SetSelection(0);
  Click(list, 200, 95);
  in.At(200, kRowY[1]).Wheel(-2).Step();
  EXPECT_FALSE(list.Update());
  EXPECT_EQ(list.ScrollPosition(), 2);
  EXPECT_EQ(list.selection, 0);
  Frame(list, 200, kRowY[1], true);
  EXPECT_TRUE(Frame(list, 200, kRowY[1], false));
  EXPECT_EQ(list.selection, 3) << "row 1 at scroll position 2";
}

TEST_F(DropListTest, SlotsCapacityAndRange) {
  GuiDropList list(1, 3);
  // Sizes that are too small are raised by the constructor, here 1 item to 4 and 3 characters to
  // 16.
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(list.slotWidth, 16);
  list.Setup(kBox, 3, 8, 12, 3);
  list.AddItem("a name far longer than sixteen");
  EXPECT_STREQ(list.Item(0), "a name far long") << "slot width - 1 characters";
  Fill(list, 9);
  EXPECT_EQ(list.capacity, 16);
  EXPECT_STREQ(list.Item(0), "a name far long") << "items kept when the slots grow";
  EXPECT_STREQ(list.Item(9), "item 8");
  // The range counts scroll positions, not items: ten items in three rows can start at 0 .. 7,
  // which makes 8.
  EXPECT_EQ(list.scrollBar.range, 10 - 3 + 1);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_STREQ(list.Item(0), "");
  EXPECT_EQ(list.scrollBar.range, 8) << "Clear leaves the range";
  Fill(list, 4);
  EXPECT_EQ(list.scrollBar.range, 2) << "each AddItem follows the count";

  // Two entries differ only in case, so "Beta" matches both and shows which one wins. An unknown
  // name, or an index outside 0 .. 3, leaves the selection alone; the index is not clamped.
  const char* names[] = {"Alpha", "beta", "BETA", "gamma"};
  list.Clear();
  list.AddItems(names, 4);
  list.SelectByName("Beta");
  EXPECT_EQ(list.selection, 2) << "the later of two equal items";
  list.SelectByName("delta");
  EXPECT_EQ(list.selection, 2);
  list.SetSelection(4);
  list.SetSelection(-1);
  EXPECT_EQ(list.selection, 2);
}

TEST_F(DropListTest, RemovingTheOnlyItemLeavesSelectionZero) {
  GuiDropList list(4, 16);
  list.Setup(kBox, 3, 8, 12, 3);
  Fill(list, 3);
  list.SetSelection(2);
  // Removing the selected last item moves the selection to the new last one, 2 to 1. With no items
  // left it stays at 0 and does not become -1.
  list.RemoveLast();
  EXPECT_EQ(list.selection, 1);
  list.RemoveLast();
  list.RemoveLast();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.selection, 0);
  EXPECT_STREQ(list.SelectedText(), "");
  list.RemoveLast();
  EXPECT_EQ(list.selection, 0);
  // The empty list still opens, closes and takes the wheel.
  Click(list, 200, 95);
  EXPECT_TRUE(list.open);
  EXPECT_FALSE(Click(list, 200, kRowY[0]));
  // There is no Step here, so the wheel turn arrives in the same frame as the press that Click
  // makes.
  in.At(200, 95).Wheel(-1);
  Click(list, 200, 95);
  EXPECT_FALSE(list.open);
  in.At(200, 95).Wheel(-1).Step();
  list.Update();
  EXPECT_EQ(list.selection, 0);
}

TEST_F(DropListTest, IdleWhenHiddenDisabledOrCapturedElsewhere) {
  static int someone;
  // Round 0 hides the list, round 1 disables it, and round 2 gives the capture to something that
  // is not the list.
  for (int which = 0; which < 3; ++which) {
    GuiDropList list(4, 16);
    list.Setup(kBox, 3, 8, 12, 3);
    Fill(list, 3);
    if (which == 0) list.Show(false);
    if (which == 1) list.Enable(false);
    if (which == 2) g_captureWidget = &someone;
    Click(list, 200, 95);
    EXPECT_FALSE(list.open) << which;
    in.At(200, 95).Wheel(-1).Step();
    EXPECT_FALSE(list.Update()) << which;
    // The focus and capture globals outlive this round's list, so they are reset before the next
    // one is built.
    ClearFocusAndCapture();
  }
}

TEST_F(DropListTest, FlagListWithNoFlags) {
  // The expectations below depend on an empty flag table, so a count other than 0 ends the test
  // here.
  ASSERT_EQ(GetFlagCount(), 0);
  GuiFlagList flags;
  flags.Setup(kBox, 20, 8, 12, 3);
  EXPECT_STREQ(flags.GetSelectedName(), "");
  in.At(200, 95).Down().Step();
  flags.Update();
  EXPECT_TRUE(flags.open);
  EXPECT_EQ(flags.scrollBar.position, 0);
  in.Up().Step();
  flags.Update();
  // y 125 is row 1, and that row number becomes the selection although there is no flag 1. Reading
  // the name must therefore cope with an index past the count.
  in.At(200, kRowY[1]).Down().Step();
  flags.Update();
  in.Up().Step();
  flags.Update();
  EXPECT_FALSE(flags.open);
  EXPECT_EQ(flags.selection, 1) << "any row picks; the list answers it";
  EXPECT_STREQ(flags.GetSelectedName(), "");
  in.At(200, 95).Wheel(1).Step();
  flags.Update();
  EXPECT_EQ(flags.selection, 0);
  flags.SelectByName("Sweden");
  EXPECT_EQ(flags.selection, 0);
}

}  // namespace
