// The course review's state and replay: the options' flag word, the replay clock, the
// split jumps, the divider drags, the shown parts of the routes per view, the leg camera,
// and deleting a run, which reloads the runs of the course and closes the review with
// the last one.
#include "race/course_review.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "app/app_globals.h"
#include "app/options.h"
#include "race/course.h"
#include "race/review_display.h"
#include "race/route.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace {

constexpr float kPi = 3.14159265f;

int g_points = 0;
int Points() { return g_points; }

class CourseReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_screenWidth = 800;
    g_screenHeight = 600;
    FillOptionsDefaults(&g_options);
    InitRoutes();
    g_points = 4;
    SetRouteCourseSource(Points);
    FreeCourse();
    const CourseControl points[4] = {{0, 0, 0, {}}, {100, 0, 0, {}}, {100, 0, 300, {}}, {0, 0, 300, {}}};
    g_course = new Course(points, 4);
    GetReviewState() = ReviewState();
  }
  void TearDown() override {
    uninitCourseReview();
    FreeCourse();
    UninitRoutes();
    SetRouteCourseSource(nullptr);
  }
  // A route as loaded from its file: the splits end with the end sample.
  int Add(std::vector<int32_t> splits, bool finished) {
    const int s = NewRoute(-1);
    Route* r = GetRoute(s);
    r->SetSplits(int(splits.size()), splits.data(), finished);
    std::vector<glm::vec3> pos(size_t(splits.back()) + 1);
    for (size_t i = 0; i < pos.size(); ++i) pos[i] = glm::vec3(float(i), 0, 0);
    std::vector<uint8_t> heads(pos.size(), 0);
    r->SetSamples(int(pos.size()), pos.data(), heads.data());
    SetRouteInfo(s, "runner", 1, "", "", 0);
    SetRouteColour(s, 0xFFFF0000u);
    return s;
  }
};

TEST(ReviewFlags, DefaultWordAndRoundTripAndBadFields) {
  const ReviewFlagFields d = DecodeReviewFlags(0xA003);
  EXPECT_TRUE(d.follow);
  EXPECT_TRUE(d.rotate);
  EXPECT_FALSE(d.names);
  EXPECT_EQ(d.lines, 1);
  EXPECT_EQ(d.speedShift, 1) << "speed 2";
  EXPECT_EQ(d.content, 0);
  EXPECT_EQ(d.view, 0);
  EXPECT_EQ(EncodeReviewFlags(d), 0xA003u);

  ReviewFlagFields f;
  f.follow = false;
  f.names = true;
  f.content = 2;
  f.spacing = 1;
  f.view = 2;
  f.lines = 2;
  f.speedShift = 2;
  f.colourMode = 3;
  f.rankShown = true;
  f.rankColour = true;
  const ReviewFlagFields g = DecodeReviewFlags(EncodeReviewFlags(f));
  EXPECT_EQ(EncodeReviewFlags(g), EncodeReviewFlags(f));
  EXPECT_EQ(g.content, 2);
  EXPECT_EQ(g.spacing, 1);
  EXPECT_EQ(g.view, 2);
  EXPECT_EQ(g.speedShift, 2);
  EXPECT_EQ(g.colourMode, 3);
  EXPECT_TRUE(g.rankShown && g.rankColour && g.names && !g.follow);

  // Every field at a value it cannot take: content 15, spacing 7, view 7, lines 3, speed 3,
  // colouring 7.
  const uint32_t bad = (15u << 3) | (7u << 7) | (7u << 10) | (3u << 13) | (3u << 15) | (7u << 17);
  const ReviewFlagFields b = DecodeReviewFlags(bad);
  EXPECT_EQ(b.content, 0);
  EXPECT_EQ(b.spacing, 0);
  EXPECT_EQ(b.view, 0);
  EXPECT_EQ(b.lines, 1);
  EXPECT_EQ(b.speedShift, 1);
  EXPECT_EQ(b.colourMode, 0);
}

TEST(ReviewClock, SoloPlaysAtItsSpeedAndStopsAtTheLongestRoute) {
  ReviewState s;
  s.speed = 2;
  AdvanceReviewClock(&s, 0.5f, 100, false, 0, true);
  EXPECT_FLOAT_EQ(s.t, 4) << "0.5 s x speed 2 x 4 race seconds";
  s.t = 99;
  AdvanceReviewClock(&s, 0.5f, 100, false, 0, true);
  EXPECT_FLOAT_EQ(s.t, 100);
  EXPECT_FALSE(s.playing);
  AdvanceReviewClock(&s, 0.5f, 100, false, 0, true);
  EXPECT_FLOAT_EQ(s.t, 100) << "paused";

  // Pausing at the end rewinds; pausing before it keeps the time.
  s.playing = true;
  ToggleReviewPlay(&s, 100);
  EXPECT_FALSE(s.playing);
  EXPECT_FLOAT_EQ(s.t, 0);
  s.t = 50;
  ToggleReviewPlay(&s, 100);
  EXPECT_TRUE(s.playing);
  ToggleReviewPlay(&s, 100);
  EXPECT_FLOAT_EQ(s.t, 50);
  // Playing on from the end starts over rather than stopping again at once.
  s.t = 100;
  ToggleReviewPlay(&s, 100);
  EXPECT_TRUE(s.playing);
  EXPECT_FLOAT_EQ(s.t, 0);
}

TEST(ReviewClock, NetworkCatchesUpWithTheLiveFrontAndKeepsPlaying) {
  ReviewState s;
  s.t = 90;
  s.playing = false;
  // The selected runner still runs (end 92) and t is within 5 of it: catch-up.
  AdvanceReviewClock(&s, 0.25f, 120, true, 92, false);
  EXPECT_FLOAT_EQ(s.t, 90 + 0.25f * ((120 - 90 - 2) * 0.1f + 1) * 4);
  s.t = 119.9f;
  AdvanceReviewClock(&s, 0.25f, 120, true, 121, false);
  EXPECT_FLOAT_EQ(s.t, 120) << "capped at the front";
  // Normal playback past the end keeps playing in a network game.
  s.t = 119;
  s.playing = true;
  AdvanceReviewClock(&s, 0.5f, 120, true, 0, true);
  EXPECT_FLOAT_EQ(s.t, 120);
  EXPECT_TRUE(s.playing);
}

TEST_F(CourseReviewTest, PreviousAndNextSplitFollowTheEightSecondRule) {
  const int r = Add({0, 100, 200, 300}, true);
  const struct {
    float t, previous, next;
  } cases[] = {
      {150, 100, 200},  // mid leg: back to its start, on to its end
      {103, 0, 200},    // just past a control: back a whole leg; next from exactly 100 goes on
      {100, 0, 200},
      {108, 100, 200},  // the eight seconds are over
      {50, 0, 100},
      {0, 0, 100},
      {250, 200, 300},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(PreviousSplitTime(r, c.t), c.previous) << c.t;
    EXPECT_FLOAT_EQ(NextSplitTime(r, c.t), c.next) << c.t;
  }
  EXPECT_FLOAT_EQ(NextSplitTime(r, 103.5f), 200);
}

TEST(ReviewDividers, DragsPushTheOtherDividerAndStopAtTheirLimits) {
  g_screenWidth = 800;
  g_screenHeight = 600;
  float y1 = 0.5f, y2 = 0.7f;
  DragUpperDivider(0.3f, &y1, &y2);
  EXPECT_FLOAT_EQ(y1, 0.3f);
  EXPECT_FLOAT_EQ(y2, 0.7f);
  DragUpperDivider(0.65f, &y1, &y2);
  EXPECT_FLOAT_EQ(y2, 0.75f) << "pushed down to keep a gap of 0.1";
  EXPECT_FLOAT_EQ(y1, 0.65f);
  DragUpperDivider(0.99f, &y1, &y2);
  EXPECT_FLOAT_EQ(y2, 0.98f);
  EXPECT_NEAR(y1, 0.88f, 1e-6f);
  DragUpperDivider(-0.5f, &y1, &y2);
  EXPECT_GT(y1, 0.05f) << "the map panel keeps a size";
  y1 = 0.5f;
  y2 = 0.7f;
  DragLowerDivider(0.55f, &y1, &y2);
  EXPECT_FLOAT_EQ(y1, 0.45f) << "pushed up";
  EXPECT_FLOAT_EQ(y2, 0.55f);
  DragLowerDivider(0.0f, &y1, &y2);
  EXPECT_GT(y1, 0.05f);
  EXPECT_NEAR(y2 - y1, 0.1f, 1e-6f);
  // The vertical divider stops at the control bar's width (14 buttons of 20).
  EXPECT_FLOAT_EQ(ClampVerticalDivider(0.1f, 800), 280.0f / 800);
  EXPECT_FLOAT_EQ(ClampVerticalDivider(0.5f, 800), 0.5f);
  EXPECT_LT(ClampVerticalDivider(1.5f, 800), 1.0f) << "the 3-D panel keeps a strip";
}

TEST(ReviewLayout, PanelRectanglesFollowTheDividers) {
  g_screenWidth = 800;
  g_screenHeight = 600;
  const ReviewLayout solo = ComputeReviewLayout(800, 600, 0.65f, 0.5f, 0.7f, false);
  const ReviewLayout net = ComputeReviewLayout(800, 600, 0.65f, 0.5f, 0.7f, true);
  const struct {
    const char* name;
    ScreenRect got, want;
  } cases[] = {
      {"map", solo.map, {0, 0, 517, 277}},
      {"control bar", solo.controlBar, {0, 277, 517, 297}},
      {"3-D", solo.view3d, {523, 0, 800, 297}},
      {"vertical bar", solo.verticalBar, {517, 0, 523, 297}},
      {"upper bar", solo.upperBar, {0, 297, 800, 303}},
      {"table", solo.table, {0, 303, 800, 600}},
      {"network table", net.table, {0, 303, 800, 417}},
      {"lower bar", net.lowerBar, {0, 417, 800, 423}},
      {"chat", net.chat, {0, 423, 800, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.left, c.want.left) << c.name;
    EXPECT_EQ(c.got.top, c.want.top) << c.name;
    EXPECT_EQ(c.got.right, c.want.right) << c.name;
    EXPECT_EQ(c.got.bottom, c.want.bottom) << c.name;
  }
  // Three groups of four, half a button apart.
  const int lefts[] = {0, 20, 40, 60, 90, 110, 130, 150, 180, 200, 220, 240};
  for (int i = 0; i < 12; ++i) {
    const ScreenRect b = ControlButtonRect(solo.controlBar, i);
    EXPECT_EQ(b.left, lefts[i]) << i;
    EXPECT_EQ(b.Width(), 20);
    EXPECT_EQ(b.top, 277);
  }
}

TEST_F(CourseReviewTest, SingleLegStartsEveryRunnerTogetherAndLinesModesShowTheirParts) {
  const int a = Add({0, 50, 120, 200}, true);
  const int b = Add({0, 60, 150, 260}, true);
  const int c = Add({0, 40}, false);  // gave up before control 1
  ReviewState& s = GetReviewState();
  s.selected = a;
  s.t = 80;  // a is on leg 2 (control 1 to 2)
  s.flags.view = 1;
  ApplyReviewShownParts(&s);
  EXPECT_FLOAT_EQ(GetRouteTimeOffset(a), 0);
  EXPECT_FLOAT_EQ(GetRouteTimeOffset(b), 10);
  EXPECT_EQ(GetRouteShowFrom(b), 60);
  EXPECT_EQ(GetRouteShowTo(b), 150);
  EXPECT_EQ(GetRouteShowFrom(c), 10000) << "never reached the leg";
  EXPECT_EQ(GetRouteShowTo(c), 10001);
  EXPECT_TRUE(s.dimFinished);

  s.flags.view = 0;
  s.flags.lines = 1;
  ApplyReviewShownParts(&s);
  EXPECT_FLOAT_EQ(GetRouteTimeOffset(b), 0);
  EXPECT_EQ(GetRouteShowFrom(b), 60);
  EXPECT_EQ(GetRouteShowTo(b), 150);
  EXPECT_FALSE(s.dimFinished);
  s.flags.lines = 2;
  ApplyReviewShownParts(&s);
  EXPECT_EQ(GetRouteShowFrom(a), 0);
  EXPECT_EQ(GetRouteShowTo(a), 100000);
  s.flags.lines = 0;
  ApplyReviewShownParts(&s);
  EXPECT_EQ(GetRouteShowTo(a), 0);

  // Past the end of the selected route its last leg is shown.
  s.flags.view = 1;
  s.t = 500;
  ApplyReviewShownParts(&s);
  EXPECT_EQ(GetRouteShowFrom(a), 120);
  EXPECT_EQ(GetRouteShowTo(a), 200);
}

TEST_F(CourseReviewTest, LegCameraCentresTheLegAndPointsItUp) {
  SetReviewLegCamera(2);  // (100, 0) to (100, 300)
  const ReviewState& s = GetReviewState();
  EXPECT_FLOAT_EQ(s.mapX, 100);
  EXPECT_FLOAT_EQ(s.mapZ, 150);
  EXPECT_FLOAT_EQ(s.headingTarget, kPi / 2);
  EXPECT_FLOAT_EQ(s.headingCur, kPi / 2);
  EXPECT_FLOAT_EQ(s.zoomTarget, 200.0f / 300);
  SetReviewLegCamera(1);  // 100 long: 2, clamped to 1
  EXPECT_FLOAT_EQ(s.zoomTarget, 1);
  SetReviewLegCamera(0);
  SetReviewLegCamera(4);
  EXPECT_FLOAT_EQ(s.mapX, 50) << "legs outside the course change nothing";
}

TEST_F(CourseReviewTest, DeletingReloadsTheRunsOfTheCourseAndTheLastClosesTheReview) {
  testutil::TempDir dir;
  testutil::ScopedCurrentDir cwd(dir.path());
  std::filesystem::create_directories(dir.path() + "/ev/day1/results");
  for (const char* name : {"C_00000001", "C_00000002"}) {
    const int s = Add({0, 10, 20, 30}, true);
    SaveRoute(s, (std::string("ev/day1/results/") + name).c_str());
  }
  // Another course's run in the same folder stays out of the table.
  SaveRoute(0, "ev/day1/results/D_00000003");
  const char* pattern = "ev/day1/results/C_*";
  LoadRoutes(pattern, false);
  ASSERT_EQ(CountRoutes(), 2);
  SetReviewSource(pattern, "ev", "day1");
  ReviewState& s = GetReviewState();
  s.selected = 1;
  DeleteReviewRoute(1);
  EXPECT_EQ(CountRoutes(), 2) << "only button 0 deletes";
  DeleteReviewRoute(0);
  EXPECT_EQ(CountRoutes(), 1);
  EXPECT_EQ(s.selected, 0) << "the selection moves to the last route";
  EXPECT_FALSE(s.leaveRequest);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/ev/day1/results/D_00000003"));
  DeleteReviewRoute(0);
  EXPECT_EQ(CountRoutes(), 0);
  EXPECT_TRUE(s.leaveRequest);
  EXPECT_EQ(FrameMoveCourseReview(nullptr, 0.01f), -1);
  EXPECT_FALSE(s.leaveRequest) << "the request is used once";
  DeleteReviewRoute(0);  // nothing selected: nothing happens
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/ev/day1/results/D_00000003"));
}

}  // namespace
