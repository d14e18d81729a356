// Quick legs: the control pool of a day, the weighted draw of the legs and the start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "race/course.h"
#include "race/camera.h"
#include "race/quick_leg.h"
#include "race/race.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "test_support.h"

namespace {

std::string CourseFile(const std::vector<std::pair<const char*, const char*>>& points) {
  std::string s = "\n=course=\ncontrolnum=" + std::to_string(points.size()) + "\n";
  for (size_t i = 0; i < points.size(); ++i) {
    char keys[128];
    std::snprintf(keys, sizeof keys, "x%02zu=%s\ny%02zu=%s\nc%02zu=1,2,3,4,5\n", i, points[i].first, i,
                  points[i].second, i);
    s += keys;
  }
  return s;
}

// The state before one whose RandFloat is exactly 1 (see the time tests).
uint32_t StateBeforeOne() {
  uint32_t inv = 1;
  for (int i = 0; i < 5; ++i) inv *= 2 - 1103515245u * inv;
  return (0xFFFF1234u - 12345u) * inv;
}

class QuickLegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_quickLeg = 1;
    FreeQLControlList();
  }
  void TearDown() override {
    FreeQLControlList();
    FreeCourse();
    g_quickLeg = 0;
  }
  void Pool(const std::vector<std::pair<float, float>>& points) {
    FreeQLControlList();
    for (const auto& p : points) AddQLControl(p.first, p.second, "1,2,3,4,5");
  }
  test::TempDir dir_;
};

TEST_F(QuickLegTest, PoolsTheDaysControlsOnce) {
  const std::string day = "maps/m/events/E/day1";
  ASSERT_TRUE(test::WriteText(dir_.File(day + "/a.course"), CourseFile({{"100", "100"}, {"200", "100"}, {"300.005", "100.005"}})));
  ASSERT_TRUE(test::WriteText(dir_.File(day + "/b.course"), CourseFile({{"300", "100"}, {"400", "400"}})));
  // The list promises more entries than it holds; a long code is cut to its field.
  ASSERT_TRUE(test::WriteText(dir_.File(day + "/controllist.txt"), "3\r\n500\r\n600\r\n1,2,3,4,5,6,7,8,9,10,11,12\r\n100\n100\n0\n"));
  ASSERT_TRUE(LoadQLControlList("maps/m/events/E", "day1"));
  ASSERT_EQ(qlControl.size(), 5u);  // 500/600, 100/100 (from the list first), 200, 300, 400
  EXPECT_EQ(qlControl[0].x, 500.0f);
  EXPECT_EQ(qlControl[0].z, 600.0f);
  EXPECT_STREQ(qlControl[0].code, "1,2,3,4,5,6,7,8,9,1");
  const auto log = test::LogMessages(dir_.File("initlog.txt"));
  EXPECT_TRUE(test::Contains(log, "qlControl found 5 unique controls"));
  EXPECT_TRUE(test::Contains(log, "controllist.txt ends after 2 of 3 entries"));

  // No course file, a path out of the data folder, or not a quick leg: no pool.
  EXPECT_FALSE(LoadQLControlList("maps/m/events/E", "day2"));
  EXPECT_FALSE(LoadQLControlList("../E", "day1"));
  g_quickLeg = 0;
  EXPECT_FALSE(LoadQLControlList("maps/m/events/E", "day1"));
}

TEST_F(QuickLegTest, DrawsLegsOfTheBandAndNeverTurnsBack) {
  float s = 0, l = 0;
  QuickLegBand(1, &s, &l);
  EXPECT_EQ(s, 50.0f);
  EXPECT_EQ(l, 500.0f);
  QuickLegBand(7, &s, &l);  // out of the table: the short band
  EXPECT_EQ(s, 10.0f);
  EXPECT_EQ(l, 200.0f);

  // From entry 0, entry 1 is in the band (201), entry 2 too close (weight 0 below half the
  // shortest), entry 3 too far (0): every draw is entry 1.
  Pool({{0, 0}, {100, 0}, {2, 0}, {5000, 0}});
  int chosen[4] = {0};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(PickNextQLControl(chosen, 1, 10, 200));
    EXPECT_EQ(chosen[1], 1);
  }
  // After 0 -> 1 the only candidate left lies behind: turning back has no weight.
  Pool({{0, 0}, {100, 0}, {50, 0}});
  chosen[1] = 1;
  EXPECT_FALSE(PickNextQLControl(chosen, 2, 10, 200));
  // A draw of exactly 1 still picks an entry with weight: the last one.
  Pool({{0, 0}, {100, 0}, {0, 100}, {5000, 5000}});
  SetRandomState(StateBeforeOne());
  ASSERT_TRUE(PickNextQLControl(chosen, 1, 10, 200));
  EXPECT_EQ(chosen[1], 2);
  // Indices that do not name an entry draw nothing.
  chosen[0] = 9;
  EXPECT_FALSE(PickNextQLControl(chosen, 1, 10, 200));
}

TEST_F(QuickLegTest, MakesACourseOfAtMostFiftyControlsAndStartsIt) {
  std::vector<std::pair<float, float>> grid;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) grid.push_back({float(i * 60), float(j * 60)});
  Pool(grid);
  g_quickLegLength = 1;
  g_quickLegCount = 70;
  ASSERT_TRUE(MakeRandomQLCourse());
  ASSERT_NE(g_course, nullptr);
  EXPECT_GE(g_course->Count(), 25);
  EXPECT_LE(g_course->Count(), 50);
  EXPECT_EQ(g_course->GetControl(1).code[4], 5);

  const CourseControl& c0 = g_course->GetControl(0);
  const CourseControl& c1 = g_course->GetControl(1);
  EXPECT_EQ(g_playerMotion.x, c0.x);
  EXPECT_EQ(g_playerMotion.z, c0.z);
  const float bearing = std::atan2(c1.z - c0.z, c1.x - c0.x);
  EXPECT_LE(std::fabs(std::remainder(g_playerMotion.heading - bearing, 6.2831853f)), 0.3927f + 1e-4f);
  EXPECT_EQ(g_raceState, kRaceCountdown);
  EXPECT_EQ(g_raceClock, -12.0f);
  EXPECT_EQ(g_nextControl, 1);
  EXPECT_EQ(g_mapView.targetRotation, g_playerMotion.heading);

  // A pool that gives fewer than two controls leaves the course as it was.
  Course* before = g_course;
  Pool({{0, 0}});
  EXPECT_FALSE(MakeRandomQLCourse());
  EXPECT_EQ(g_course, before);
}

}  // namespace
