#include "race/route_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "app/game_time.h"
#include "race/route.h"

namespace {

int g_testCoursePoints = 0;
int TestCoursePoints() { return g_testCoursePoints; }

class RouteRanking : public ::testing::Test {
 protected:
  void SetUp() override {
    InitRoutes();
    g_testCoursePoints = 3;  // start, one control, finish
    SetRouteCourseSource(TestCoursePoints);
  }
  void TearDown() override {
    UninitRoutes();
    SetRouteCourseSource(nullptr);
  }

  // A route as loaded from its file: the split entries end with the end sample.
  int Add(std::vector<int32_t> splits, bool finished, int32_t date = 0, const char* name = "runner", int run = 1,
          int slot = -1) {
    int s = NewRoute(slot);
    Route* r = GetRoute(s);
    r->SetSplits(int(splits.size()), splits.data(), finished);
    std::vector<glm::vec3> pos(size_t(splits.back()), glm::vec3(0));
    std::vector<uint8_t> heads(pos.size(), 0);
    r->SetSamples(int(pos.size()), pos.data(), heads.data());
    SetRouteInfo(s, name, run, "", "", date);
    SetRouteColour(s, 0xFFFFFFFFu);
    return s;
  }
};

TEST(RouteColours, RampRunsRedYellowGreenCyanBlue) {
  const struct {
    float v;
    uint32_t argb;
  } cases[] = {
      {-1.0f, 0xFFFF0000u}, {0.0f, 0xFFFF0000u},  {0.125f, 0xFFFF7F00u}, {0.25f, 0xFFFFFF00u},
      {0.375f, 0xFF7FFF00u}, {0.5f, 0xFF00FF00u}, {0.75f, 0xFF00FFFFu},  {0.875f, 0xFF007FFFu},
      {1.0f, 0xFF0000FFu},   {2.0f, 0xFF0000FFu},
  };
  for (const auto& c : cases) EXPECT_EQ(ColourRamp(c.v), c.argb) << c.v;
  std::set<uint32_t> table(kRouteColourTable, kRouteColourTable + kRouteColourTableSize);
  EXPECT_EQ(table.size(), size_t(kRouteColourTableSize));
  EXPECT_EQ(kRouteColourTable[0], 0xFFFF0000u);
  EXPECT_EQ(kRouteColourTable[11], 0xFFFF0088u);
}

TEST_F(RouteRanking, RanksAndBestTimesCountEligibleRoutesOnly) {
  int a = Add({0, 10, 30, 30}, true);
  int b = Add({0, 10, 25, 25}, true);
  int c = Add({0, 12, 20}, false);  // punched control 1, gave up on the way to the finish
  int d = Add({0, 5}, false);       // never reached control 1
  EXPECT_EQ(GetRouteLegRank(a, 1), 1);
  EXPECT_EQ(GetRouteLegRank(b, 1), 1);  // equal times share a rank
  EXPECT_EQ(GetRouteLegRank(c, 1), 3);
  EXPECT_EQ(GetRouteLegRank(d, 1), 1);  // d is not eligible and counts nobody faster than 5
  EXPECT_EQ(GetRouteLegRank(a, 2), 2);
  EXPECT_EQ(GetRouteLegRank(a, 0), 0);
  EXPECT_EQ(GetRouteSplitRank(a, 2), 2);
  EXPECT_EQ(GetRouteSplitRank(b, 2), 1);
  EXPECT_EQ(GetBestLegTime(0), 0);
  EXPECT_EQ(GetBestLegTime(1), 10);
  EXPECT_EQ(GetBestLegTime(2), 15);
  EXPECT_EQ(GetBestLegTime(3), 0);  // nobody ran it
  EXPECT_EQ(GetBestSplitTime(2), 25);
  SetRankVisibleOnly(true);
  SetRouteColour(b, 0);
  EXPECT_EQ(GetBestLegTime(2), 20);
  EXPECT_EQ(GetRouteSplitRank(a, 2), 1);
}

// Each order must be a strict weak order over every mix of routes and empty slots, in
// both directions, or the sort is undefined.
TEST_F(RouteRanking, EveryOrderIsConsistent) {
  Add({0, 10, 30, 30}, true, 5, "Berg", 1, 0);
  Add({0, 10, 30, 30}, true, 5, "berg", 1, 1);  // the same name and run, without case
  Add({0, 12, 20}, false, 3, "Ahl", 2, 2);
  Add({0, 5}, false, 3, "Ahl", 1, 4);
  Add({0, 9, 40, 40}, true, 1, "Cole", 1, 5);
  Add({0, 9, 40, 40}, true, 2, "Berg", 2, 7);
  const RouteComparer orders[] = {CompareRoutesByResult, CompareRoutesByName, CompareRoutesByLegTime,
                                  CompareRoutesBySplitTime};
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (int dir : {1, -1})
    for (int index : {1, 2})
      for (RouteComparer cmp : orders) {
        g_routeSortDirection = dir;
        g_routeSortIndex = index;
        for (int a = 0; a < 9; ++a) {
          EXPECT_EQ(cmp(a, a), 0);
          for (int b = 0; b < 9; ++b) {
            EXPECT_EQ(sign(cmp(a, b)), -sign(cmp(b, a))) << a << " " << b;
            if (IsRouteValid(a) != IsRouteValid(b)) {
              EXPECT_EQ(cmp(a, b) < 0, IsRouteValid(a));
            }
            for (int c = 0; c < 9; ++c) {
              if (cmp(a, b) < 0 && cmp(b, c) < 0) {
                EXPECT_LT(cmp(a, c), 0) << a << b << c;
              }
              if (cmp(a, b) == 0 && cmp(b, c) == 0) {
                EXPECT_EQ(cmp(a, c), 0) << a << b << c;
              }
            }
          }
        }
      }
  g_routeSortDirection = 1;
  EXPECT_EQ(CompareRoutesByName(0, 1), 0);
  EXPECT_GT(CompareRoutesByName(5, 7), 0);  // Cole after Berg
  EXPECT_LT(CompareRoutesByName(1, 7), 0);  // run 1 before run 2
}

TEST_F(RouteRanking, SortByResultPutsFinishersByTimeThenTheRestByDate) {
  Add({0, 10, 30, 30}, true, 5, "A", 1, 3);
  Add({0, 10, 25, 25}, true, 9, "B", 1, 7);
  Add({0, 12, 20}, false, 4, "C", 1, 1000);
  Add({0, 5}, false, 2, "D", 1, 1023);
  SortRoutes(nullptr);
  EXPECT_STREQ(GetRouteName(0), "B");
  EXPECT_STREQ(GetRouteName(1), "A");
  EXPECT_STREQ(GetRouteName(2), "D");
  EXPECT_STREQ(GetRouteName(3), "C");
  EXPECT_FALSE(IsRouteValid(4));
  EXPECT_EQ(CountRoutes(), 4);
  g_routeSortDirection = -1;
  SortRoutes(CompareRoutesByName);
  EXPECT_STREQ(GetRouteName(0), "D");
  EXPECT_STREQ(GetRouteName(3), "A");
  EXPECT_FALSE(IsRouteValid(4));  // empty slots stay last
}

TEST_F(RouteRanking, ProgressFollowsTheBestLegTimes) {
  int a = Add({0, 10, 30, 30}, true);
  int b = Add({0, 20, 50, 50}, true);
  SetRouteColourMode(kRouteColourByFinish, 0);  // sets the leg weights 0, 10, 20
  EXPECT_EQ(g_legWeights[1], 10.0f);
  EXPECT_EQ(g_legWeights[2], 20.0f);
  const Route& r = *GetRoute(a);
  EXPECT_FLOAT_EQ(r.GetProgressAt(-1), 0.0f);
  EXPECT_FLOAT_EQ(r.GetProgressAt(5), 5.0f / 30);
  EXPECT_FLOAT_EQ(r.GetProgressAt(20), 20.0f / 30);
  EXPECT_FLOAT_EQ(r.GetProgressAt(40), 40.0f / 30);  // a finished route past its end
  Route quit;
  int32_t q[] = {0, 12, 20};
  quit.SetSplits(3, q, false);
  EXPECT_FLOAT_EQ(quit.GetProgressAt(15), 0.0f);  // on the leg it never completed
  EXPECT_FLOAT_EQ(quit.GetProgressAt(30), 0.0f);

  // By progress: the furthest ahead is red, the one a fifth from the back blue.
  SetRouteColourMode(kRouteColourByProgress, 5);
  EXPECT_EQ(GetRouteColour(a), 0xFFFF0000u);
  EXPECT_EQ(GetRouteColour(b), 0xFF0000FFu);
}

TEST_F(RouteRanking, ColourModes) {
  int a = Add({0, 10, 30, 30}, true);
  int c = Add({0, 12, 20}, false);
  int hidden = Add({0, 11, 31, 31}, true);
  SetRouteColour(hidden, 0);

  SetRouteColourMode(kRouteColourByFinish, 0);
  EXPECT_EQ(GetRouteColour(a), 0xFFFF0000u);  // the only finisher is the fastest
  EXPECT_EQ(GetRouteColour(c), kRouteGrey);
  EXPECT_EQ(GetRouteColour(hidden), 0u);  // hidden routes stay hidden

  ComputeLegColours();
  EXPECT_EQ(GetRouteLegColour(a, 0), 0xFFFF0000u);
  EXPECT_EQ(GetRouteLegColour(c, 0), 0xFF0000FFu);
  EXPECT_EQ(GetRouteLegColour(a, 1), 0xFFFF0000u);
  EXPECT_EQ(GetRouteLegColour(c, 1), kRouteGrey);
  EXPECT_EQ(GetRouteLegColour(a, 5), 0u);  // beyond the split entries

  SetRouteColourMode(kRouteColourByLeg, -5);  // before the start: the last leg's colour
  EXPECT_EQ(GetRouteColour(a), 0xFFFF0000u);
  EXPECT_EQ(GetRouteColour(c), kRouteGrey);  // the leg it did not complete
  SetRouteColourMode(kRouteColourByLeg, 5);
  EXPECT_EQ(GetRouteColour(c), 0xFF0000FFu);
  SetRouteColourMode(kRouteColourByLeg, 500);
  EXPECT_EQ(GetRouteColour(a), 0xFFFF0000u);

  int none = Add({0, 0}, false);  // no leg done, outside its span: no leg to show
  SetRouteColourMode(kRouteColourByLeg, 500);
  EXPECT_EQ(GetRouteColour(none), kRouteGrey);

  SetRouteColourMode(kRouteColourUnique, 0);
  std::set<uint32_t> seen;
  for (int s : {a, c, none}) {
    uint32_t col = GetRouteColour(s);
    EXPECT_TRUE(std::find(kRouteColourTable, kRouteColourTable + 12, col) != kRouteColourTable + 12);
    seen.insert(col);
  }
  EXPECT_EQ(seen.size(), 3u);

  SetRouteColourMode(kRouteColourNone, 0);
  EXPECT_EQ(CountVisibleRoutes(), 0);

  g_testCoursePoints = 0;  // without a course nothing changes
  SetRouteColour(a, 0xFF123456u);
  SetRouteColourMode(kRouteColourByFinish, 0);
  EXPECT_EQ(GetRouteColour(a), 0xFF123456u);
  EXPECT_EQ(GetRouteColourMode(), kRouteColourNone);
}

TEST_F(RouteRanking, LegColoursOfTenRunners) {
  std::vector<int> slots;
  for (int j = 9; j >= 0; --j) slots.insert(slots.begin(), Add({0, 10 + j, 40 + j, 40 + j}, true));
  int quit = Add({0, 14}, false);  // has done no leg
  ComputeLegColours();
  EXPECT_EQ(GetRouteLegColour(slots[0], 0), 0xFFFF0000u);  // fastest red
  EXPECT_EQ(GetRouteLegColour(slots[4], 0), 0xFF00FF00u);  // halfway to the reference
  EXPECT_EQ(GetRouteLegColour(slots[8], 0), 0xFF0000FFu);  // the ninth fastest is blue
  EXPECT_EQ(GetRouteLegColour(slots[9], 0), 0xFF0000FFu);  // and slower stays blue
  EXPECT_EQ(GetRouteLegColour(quit, 0), kRouteGrey);
  // Every second leg is 30: all equal, so all at the fast end.
  EXPECT_EQ(GetRouteLegColour(slots[3], 1), 0xFFFF0000u);

  g_testCoursePoints = 5;  // legs 2 and 3 nobody ran
  ComputeLegColours();
  EXPECT_EQ(GetRouteLegColour(slots[0], 2), kRouteGrey);
  EXPECT_EQ(GetRouteLegColour(slots[0], 3), kRouteGrey);
}

TEST_F(RouteRanking, ModeFourAfterLoadingKeepsLoadedColours) {
  int a = Add({0, 10, 30, 30}, true);
  uint32_t before = GetRouteColour(a);
  EXPECT_EQ(GetRouteColourMode(), kRouteColourNone);
  RefreshRouteColours(3);  // modes other than 2 and 3 are left alone
  EXPECT_EQ(GetRouteColour(a), before);
  SetRouteColourMode(kRouteColourNone, 0);  // already the mode: nothing changes
  EXPECT_EQ(GetRouteColour(a), before);
  SetRouteColourMode(kRouteColourByFinish, 0);
  SetRouteColourMode(kRouteColourNone, 0);
  EXPECT_EQ(GetRouteColour(a), 0u);
}

}  // namespace
