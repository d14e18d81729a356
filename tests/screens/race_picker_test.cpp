// The race catalogue read from a small data folder, and the tree driven with faked mouse
// frames: opening, ticking, double clicks and the paths of ticked items.
#include <gtest/gtest.h>

#include <string>

#include "screens/race_picker.h"
#include "support/temp_dir.h"
#include "ui/widget.h"
#include "../ui/widget_test_frames.h"

namespace {

std::string Event(int days, int order, int credits) {
  return "\n=event=\nname=X\ndays=" + std::to_string(days) + "\norder=" + std::to_string(order) +
         "\ncredits=" + std::to_string(credits) + "\n";
}

std::string CourseFile(int controls, const char* length, const char* extra) {
  return "\n=course=\ncontrolnum=" + std::to_string(controls) + "\nlength=" + length + "\n" + extra;
}

class RacePickerTest : public widgettest::WidgetTest {
 protected:
  void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(testutil::WriteText(dir_ / path, text)); }

  // maps/a: Beta (order 1, four days), alpha (order 1, one day); maps/b: Zed (order 0,
  // days=9), Neg (order 5, days=-1); maps/c has no events folder.
  void WriteCatalogue() {
    const std::string a = "maps/a/events/";
    Write(a + "Beta.event", Event(4, 1, 0));
    Write(a + "Beta/day1/First.course", CourseFile(5, "2.5", "order=1\nnight=1\n"));
    Write(a + "Beta/day1/Second.course", CourseFile(7, "3.0", "order=0\n"));
    Write(a + "Beta/day1/Third.course", CourseFile(3, "1.2", ""));  // no order: the count so far
    Write(a + "Beta/day2/info.txt", "\n=info=\nrelay=1\n");
    Write(a + "Beta/day2/Team_2.course", CourseFile(9, "4.0", "order=0\n"));
    Write(a + "Beta/day2/Team_1.course", CourseFile(8, "3.5", "order=0\n"));
    Write(a + "Beta/day3/Far.course", CourseFile(1, "0.5", "order=12\n"));
    Write(a + "alpha.event", Event(1, 1, 200));
    Write(a + "alpha/day1/Only.course", CourseFile(4, "1.0", "order=0\n"));
    Write("maps/b/events/Zed.event", Event(9, 0, 0));
    Write("maps/b/events/Neg.event", Event(-1, 5, 0));
    Write("maps/c/readme.txt", "no events here\n");
  }

  // The list at (100, 100)-(400, 400): 10 x 20 cells with spacing 4, so rows are 24 high
  // and the list's right edge is 400 - 15 = 385.
  void SetUpTree(RacePicker* p, int depth) {
    p->Setup({100, 100, 400, 400}, 10, 20, 4);
    p->SetMode(depth);
  }
  // A press on row r (counting from the top of the page), released again; a fresh press
  // waits long enough not to be the second of a double click.
  int PressRow(RacePicker* p, int r, bool fresh = true) {
    if (fresh) in.Step(0.5f);
    in.At(150, 100 + 24 * r + 10).Down().Step();
    const int result = p->Update();
    in.Up().Step();
    p->Update();
    return result;
  }
  int DoubleClickRow(RacePicker* p, int r, int* first) {
    *first = PressRow(p, r);
    return PressRow(p, r, false);
  }
};

TEST_F(RacePickerTest, CatalogueSortsClampsAndFillsCourseRows) {
  WriteCatalogue();
  RacePicker p;
  SetUpTree(&p, kPickCourses);
  p.Rescan();
  ASSERT_EQ(p.GetEventCount(), 4);
  // Order ascending, equal orders by name without case.
  EXPECT_STREQ(p.GetEvent(0)->name, "Zed");
  EXPECT_STREQ(p.GetEvent(1)->name, "alpha");
  EXPECT_STREQ(p.GetEvent(2)->name, "Beta");
  EXPECT_STREQ(p.GetEvent(3)->name, "Neg");
  EXPECT_EQ(p.GetEvent(4), nullptr);
  EXPECT_EQ(p.GetEvent(-1), nullptr);
  EXPECT_STREQ(p.GetEvent(2)->path, "maps/a/events/Beta.event");
  EXPECT_EQ(p.GetEvent(1)->credits, 200);
  EXPECT_EQ(p.GetEvent(0)->dayCount, 7) << "days=9";
  EXPECT_EQ(p.GetEvent(3)->dayCount, 0) << "days=-1";
  EXPECT_STREQ(p.GetEvent(0)->days[6].name, "day7");
  EXPECT_EQ(p.GetEvent(0)->days[6].courseCount, 0) << "a missing day folder has no courses";

  const CatalogEvent& beta = *p.GetEvent(2);
  const CatalogDay& d1 = beta.days[0];
  ASSERT_EQ(d1.courseCount, 3);
  EXPECT_FALSE(d1.relay);
  // Files are read First, Second, Third: rows by their order key, Third without one takes
  // the count so far (2).
  EXPECT_STREQ(d1.courses[0].name, "Second");
  EXPECT_STREQ(d1.courses[1].name, "First");
  EXPECT_STREQ(d1.courses[2].name, "Third");
  EXPECT_EQ(d1.courses[1].controls, 5);
  EXPECT_FLOAT_EQ(d1.courses[1].length, 2.5f);
  EXPECT_TRUE(d1.courses[1].night);
  EXPECT_FALSE(d1.courses[0].night);
  // The relay: one row named after its first leg file less the leg suffix.
  const CatalogDay& d2 = beta.days[1];
  EXPECT_TRUE(d2.relay);
  ASSERT_EQ(d2.courseCount, 1);
  EXPECT_STREQ(d2.courses[0].name, "Team");
  EXPECT_EQ(d2.courses[0].controls, 8) << "from Team_1, the first file listed";
  // order=12 lands on row 9; the count stays the number of files.
  const CatalogDay& d3 = beta.days[2];
  EXPECT_EQ(d3.courseCount, 1);
  EXPECT_STREQ(d3.courses[9].name, "Far");
  EXPECT_STREQ(d3.courses[0].name, "");
  EXPECT_EQ(p.ShownRowCount(), 4);
  EXPECT_EQ(p.ScrollBar().range, 4);
}

TEST_F(RacePickerTest, EmptyFolderGivesNoEventsAndRangeOne) {
  RacePicker p;
  SetUpTree(&p, kPickCourses);
  p.Rescan();
  EXPECT_EQ(p.GetEventCount(), 0);
  EXPECT_EQ(p.ScrollBar().range, 1);
  EXPECT_EQ(p.GetRect().right, 385);
  EXPECT_EQ(p.RowsPerPage(), 12);
  EXPECT_EQ(p.ScrollBar().track.left, 385);
  EXPECT_EQ(p.ScrollBar().track.right, 400);
  EXPECT_EQ(p.ScrollBar().thumbLength, 30);
  in.At(150, 110).Down().Step();
  EXPECT_EQ(p.Update(), 0);
  EXPECT_EQ(g_focusWidget, &p) << "a press inside takes the focus";
}

TEST_F(RacePickerTest, CoursesTickOneAtATimeAndGiveTheirPaths) {
  WriteCatalogue();
  RacePicker p;
  SetUpTree(&p, kPickCourses);
  p.Rescan();
  // Rows: Zed, alpha, Beta, Neg. alpha has one day: opening it opens the day too.
  EXPECT_EQ(PressRow(&p, 1), 1);
  EXPECT_TRUE(p.GetEvent(1)->expanded);
  EXPECT_TRUE(p.GetEvent(1)->days[0].expanded);
  EXPECT_EQ(p.ShownRowCount(), 6);
  EXPECT_EQ(p.ScrollBar().range, 6);
  // Rows: Zed, alpha, day1, Only, Beta, Neg.
  EXPECT_EQ(PressRow(&p, 3), 1);
  EXPECT_TRUE(p.GetEvent(1)->days[0].courses[0].ticked);
  EXPECT_EQ(PressRow(&p, 3), 1);
  EXPECT_TRUE(p.GetEvent(1)->days[0].courses[0].ticked) << "pressing a ticked course keeps it";
  char path[260];
  p.GetCheckedPath(0, path, sizeof path, kPickCourse);
  EXPECT_STREQ(path, "maps/a/events/alpha/day1/Only.course");
  p.GetCheckedPath(0, path, sizeof path, kPickDay);
  EXPECT_STREQ(path, "");
  p.GetCheckedPath(1, path, sizeof path, kPickAny);
  EXPECT_STREQ(path, "");

  // Open Beta (several days: none opens by itself), then its day1, and tick Second.
  EXPECT_EQ(PressRow(&p, 4), 1);
  EXPECT_FALSE(p.GetEvent(2)->days[0].expanded);
  EXPECT_EQ(PressRow(&p, 5), 1);
  EXPECT_TRUE(p.GetEvent(2)->days[0].expanded);
  // Rows: ..., Beta 4, day1 5, Second 6, First 7.
  EXPECT_EQ(PressRow(&p, 7), 1);
  EXPECT_TRUE(p.GetEvent(2)->days[0].courses[1].ticked);
  EXPECT_FALSE(p.GetEvent(1)->days[0].courses[0].ticked) << "the tick moved";
  EXPECT_EQ(p.CountChecked(), 1);
  p.GetCheckedPath(0, path, sizeof path, kPickAny);
  EXPECT_STREQ(path, "maps/a/events/Beta/day1/First.course");

  // A press below the last row hits nothing.
  const int shown = p.ShownRowCount();
  EXPECT_EQ(PressRow(&p, shown + 1), 0);
  p.ClearChecks();
  EXPECT_EQ(p.CountChecked(), 0);
}

TEST_F(RacePickerTest, DoubleClicksToggleEventsButNeverUntick) {
  WriteCatalogue();
  RacePicker p;
  SetUpTree(&p, kPickCourses);
  p.Rescan();
  int first = 0;
  // An event opens on the first press and closes on the second.
  EXPECT_EQ(DoubleClickRow(&p, 2, &first), 2);
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(p.GetEvent(2)->expanded);
  // A course: ticked on the first press; the second returns 2 and keeps the tick.
  PressRow(&p, 1);  // alpha and its day open
  EXPECT_EQ(DoubleClickRow(&p, 3, &first), 2);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(p.GetEvent(1)->days[0].courses[0].ticked);
  // A day: the first press closes it, the second of the double click changes nothing.
  EXPECT_EQ(DoubleClickRow(&p, 2, &first), 2);
  EXPECT_FALSE(p.GetEvent(1)->days[0].expanded);
}

TEST_F(RacePickerTest, DaysAreTheChoiceAtDepthTwo) {
  WriteCatalogue();
  RacePicker p;
  SetUpTree(&p, kPickDays);
  p.Rescan();
  PressRow(&p, 2);  // Beta opens: day1 .. day4 on rows 3 .. 6
  EXPECT_EQ(p.ShownRowCount(), 8);
  PressRow(&p, 4);
  EXPECT_TRUE(p.GetEvent(2)->days[1].ticked);
  EXPECT_FALSE(p.GetEvent(2)->days[1].expanded) << "days do not open at depth 2";
  PressRow(&p, 4);
  EXPECT_TRUE(p.GetEvent(2)->days[1].ticked);
  PressRow(&p, 3);
  EXPECT_FALSE(p.GetEvent(2)->days[1].ticked);
  char path[260];
  p.GetCheckedPath(0, path, sizeof path, kPickDay);
  EXPECT_STREQ(path, "maps/a/events/Beta/day1");

  // Another widget's capture blinds the tree.
  int other = 0;
  g_captureWidget = &other;
  EXPECT_EQ(PressRow(&p, 0), 0);
  EXPECT_FALSE(p.GetEvent(0)->expanded);
}

}  // namespace

// The tree drawn over the interface data: the frame, a ticked course's red row, the hover
// fill and the line under an event's rows.
#include "screen_fixture.h"

namespace {

class RacePickerDrawing : public screentest::ScreenTest {};

TEST_F(RacePickerDrawing, TickedCourseRowAndFrame) {
  Write("maps/a/events/One.event", "\n=event=\ndays=1\norder=0\n");
  Write("maps/a/events/One/day1/Run.course", "\n=course=\ncontrolnum=12\nlength=4.5\norder=0\n");
  Write("maps/a/events/Two.event", "\n=event=\ndays=2\norder=1\n");
  StartCommon();
  ASSERT_NE(g_racePicker, nullptr);
  ASSERT_EQ(g_racePicker->GetEventCount(), 2) << "the common resources scanned the folder";
  RacePicker& p = *g_racePicker;
  p.Setup({100, 100, 400, 400}, 10, 20, 4);
  p.SetMode(kPickCourses);
  // Open One (its only day opens with it) and tick Run on row 2.
  in_.At(150, 110).Down().Step();
  p.Update();
  in_.Up().Step();
  in_.Step(0.5f);
  in_.At(150, 100 + 48 + 10).Down().Step();
  p.Update();
  in_.Up().Step();
  ASSERT_EQ(p.CountChecked(), 1);
  in_.At(150, 100 + 72 + 10).Step();  // over Two's row

  auto draw = [&] {
    dev_.Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    dev_.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    p.Draw(&dev_);
    return gl_.ReadBack();
  };
  auto px = draw();
  using screentest::Channel;
  // The frame: darker on the list's left edge, white just outside it.
  EXPECT_LT(Channel(gl_.Pixel(px, 100, 300), 8), 0xE0);
  EXPECT_EQ(gl_.Pixel(px, 99, 300), 0xFFFFFFFFu);
  // The ticked course's row is red-tinted: red stays, green and blue drop.
  const uint32_t ticked = gl_.Pixel(px, 120, 150);
  EXPECT_GT(Channel(ticked, 16), 0xF0);
  EXPECT_LT(Channel(ticked, 8), 0xE8);
  // Its length and controls end one character before the list's right edge (385).
  // a ticked row writes white on the red.
  auto white = [&](int l, int r) {
    int n = 0;
    for (int y = 152; y < 168; ++y)
      for (int x = l; x < r; ++x) n += Channel(gl_.Pixel(px, x, y), 8) > 0xF8;
    return n;
  };
  EXPECT_GT(white(290, 375), 20);
  EXPECT_EQ(white(376, 384), 0);
  // The hovered row is greyed, a row below the tree is not.
  EXPECT_LT(Channel(gl_.Pixel(px, 380, 180), 8), 0xF4);
  EXPECT_EQ(gl_.Pixel(px, 380, 260), 0xFFFFFFFFu);
  // The line under One's rows lies at the top of Two's row (y 172).
  EXPECT_LT(Channel(gl_.Pixel(px, 380, 172), 8), Channel(gl_.Pixel(px, 380, 260), 8));
}

}  // namespace
