// The computer runners' courses and routes: one route of the path file per leg with
// hesitation copies that leave the path as it was, the start inside the course, straight
// routes when the course has no path file or a damaged one, relay legs assembled at the
// forks, and courses that cannot be run.
#include "race/ai_course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "app/log.h"
#include "race/ai_fixture.h"
#include "race/ai_guys.h"

namespace {

using aifix::Point;
using aifix::Route;

// Leg d's route k: the leg's ends with a bump of (k + 1) x 3 in z between them, so that
// every route of every leg is told apart by its points.
Route BumpRoute(Point a, Point b, int k) {
  Route r = {a};
  for (int i = 1; i <= 10; ++i) {
    const float t = float(i) / 11;
    r.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second) + float(k + 1) * 3});
  }
  r.push_back(b);
  return r;
}

std::vector<std::vector<Route>> BumpRoutes(const std::vector<Point>& points, int perLeg) {
  std::vector<std::vector<Route>> legs;
  for (size_t d = 0; d + 1 < points.size(); ++d) {
    legs.emplace_back();
    for (int k = 0; k < perLeg; ++k) legs.back().push_back(BumpRoute(points[d], points[d + 1], k));
  }
  return legs;
}

// The route a leg was given, with its hesitation copies taken out; -1 when it matches none.
int WhichRoute(const std::vector<RouteWaypoint>& leg, const std::vector<Route>& routes) {
  Route kept;
  for (const RouteWaypoint& w : leg)
    if (w.speed != 0) kept.push_back({w.position.x, w.position.z});
  for (size_t k = 0; k < routes.size(); ++k)
    if (kept == routes[k]) return int(k);
  return -1;
}

class AICourse : public aifix::AIDay {
 protected:
  AIGuy guy_;
};

const std::vector<Point> kFourLegs = {{50, 50}, {100, 50}, {150, 80}, {200, 50}, {250, 60}};

TEST_F(AICourse, EachLegRunsOneOfItsRoutesAndHesitationsLeaveThePathAsItWas) {
  EXPECT_EQ(PathFileName("maps/t/events/E/day1/Course00.course"), "maps/t/events/E/day1/Course00.path");
  Course("Course00", kFourLegs);
  const auto routes = BumpRoutes(kFourLegs, 3);
  Path("Course00", aifix::MakePathFile(routes));

  std::set<std::vector<int>> combinations;
  for (int runner = 0; runner < 8; ++runner) {
    SCOPED_TRACE(runner);
    AIGuy g;
    g.index = runner;
    ASSERT_TRUE(g.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
    ASSERT_EQ(g.pointCount, 5);
    EXPECT_FLOAT_EQ(g.points[2].x, 150);
    EXPECT_FLOAT_EQ(g.points[2].y, aifix::kGround);
    EXPECT_FLOAT_EQ(g.points[2].z, 80);
    EXPECT_NEAR(g.motion.heading, 0, 1e-6);  // sang 90: east
    std::vector<int> picks;
    for (int d = 0; d < 4; ++d) {
      const std::vector<RouteWaypoint>& leg = g.waypoints[size_t(d)];
      const int k = WhichRoute(leg, routes[size_t(d)]);
      ASSERT_GE(k, 0) << "leg " << d;
      picks.push_back(k);
      int copies = 0;
      for (size_t i = 0; i < leg.size(); ++i) {
        if (leg[i].speed != 0) {
          EXPECT_EQ(leg[i].speed, 15);
          EXPECT_EQ(leg[i].position.y, 0);
          continue;
        }
        // A copy stands on the point before it, facing the same way.
        ++copies;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(leg[i].position, leg[i - 1].position);
        EXPECT_EQ(leg[i].direction, leg[i - 1].direction);
      }
      EXPECT_GE(copies, 1);
      EXPECT_LE(copies, 4 * 24);
    }
    combinations.insert(picks);
    // Somewhere inside the course, never on its first or last leg, on a waypoint.
    EXPECT_TRUE(g.leg == 1 || g.leg == 2) << g.leg;
    const std::vector<RouteWaypoint>& on = g.waypoints[size_t(g.leg)];
    ASSERT_LT(size_t(g.waypoint), on.size() - 1);
    EXPECT_EQ(g.motion.x, on[size_t(g.waypoint)].position.x);
    EXPECT_EQ(g.motion.z, on[size_t(g.waypoint)].position.z);
  }
  EXPECT_GE(combinations.size(), 2u) << "every runner ran the same routes";
  EXPECT_TRUE(AILogged("AI 7 is on course [maps/t/events/E/day1/Course00.course]"));
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: loaded AI course maps/t/events/E/day1/Course00.course");
}

TEST_F(AICourse, DirectionsPointAlongTheRoute) {
  Course("C", {{50, 50}, {80, 90}});
  Path("C", aifix::MakePathFile({{{{50, 50}, {53, 54}, {53, 54}, {80, 90}}}}));
  ASSERT_TRUE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  std::vector<RouteWaypoint> leg;
  for (const RouteWaypoint& w : guy_.waypoints[0])
    if (w.speed != 0) leg.push_back(w);
  ASSERT_EQ(leg.size(), 4u);
  EXPECT_NEAR(leg[0].direction.x, 0.6f, 1e-6);
  EXPECT_NEAR(leg[0].direction.z, 0.8f, 1e-6);
  EXPECT_EQ(leg[1].direction, glm::vec3(0, 0, 0));  // a repeated point has no direction, not NaN
  EXPECT_EQ(leg[3].direction, glm::vec3(1, 0, 0));  // the last point keeps its own
}

TEST_F(AICourse, ACourseOfOneControlStartsOnTheFirstWaypoint) {
  const std::vector<Point> points = {{60, 60}, {120, 60}, {150, 100}};
  Course("C", points);
  Path("C", aifix::MakePathFile(BumpRoutes(points, 2)));
  ASSERT_TRUE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  EXPECT_EQ(guy_.leg, 0);
  EXPECT_EQ(guy_.waypoint, 0);
  EXPECT_EQ(guy_.motion.x, 60);
  EXPECT_EQ(guy_.motion.z, 60);
}

TEST_F(AICourse, AStraightRouteHasAWaypointEveryFourthStepAndEndsOnTheGoal) {
  {
    PathSegmentType segment(0, 0, 0, 10, 20, 16, 20);
    segment.BuildStraightRoute(10, 20, 16, 20);
    const std::vector<RouteWaypoint>& w = segment.waypoints;
    ASSERT_EQ(w.size(), 4u);
    const float along[4] = {0, 2.4f, 4.8f, 6};
    for (size_t i = 0; i < w.size(); ++i) {
      EXPECT_NEAR(w[i].position.x, 10 + along[i], 1e-4) << i;
      EXPECT_EQ(w[i].position.y, aifix::kGround);
      EXPECT_EQ(w[i].position.z, 20);
      EXPECT_EQ(w[i].speed, 12);
      EXPECT_NEAR(w[i].direction.x, 1, 1e-6);
    }
  }
  EXPECT_TRUE(AILogged("~PathSegmentType() deleting 1 nodes from pool of size 1024"));

  // A leg that starts on its goal is the goal alone, facing a defined way.
  PathSegmentType same(0, 0, 0, 30, 30, 30, 30);
  same.BuildStraightRoute(30, 30, 30, 30);
  ASSERT_EQ(same.waypoints.size(), 1u);
  EXPECT_EQ(same.waypoints[0].direction, glm::vec3(1, 0, 0));
  // A course file's absurd distances do not fill the memory.
  PathSegmentType far(0, 0, 0, 0, 0, 1e9f, 0);
  far.BuildStraightRoute(0, 0, 1e9f, 0);
  EXPECT_EQ(far.waypoints.size(), 2u);
}

TEST_F(AICourse, WithoutAPathFileEveryLegIsAStraightLineWithoutHesitations) {
  Course("C", kFourLegs);
  ASSERT_TRUE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  for (int d = 0; d < 4; ++d) {
    const std::vector<RouteWaypoint>& leg = guy_.waypoints[size_t(d)];
    ASSERT_GE(leg.size(), 2u);
    EXPECT_EQ(leg.front().position, glm::vec3(kFourLegs[size_t(d)].first, aifix::kGround, kFourLegs[size_t(d)].second));
    EXPECT_EQ(leg.back().position,
              glm::vec3(kFourLegs[size_t(d) + 1].first, aifix::kGround, kFourLegs[size_t(d) + 1].second));
    for (const RouteWaypoint& w : leg) EXPECT_EQ(w.speed, 12);
  }
  EXPECT_TRUE(guy_.leg >= 0 && guy_.leg < 4);
  EXPECT_TRUE(AILogged("path file [maps/t/events/E/day1/C.path] not found, doing straight line route."));
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: Path file not found for AI player.");
}

TEST_F(AICourse, DamagedPathFilesGiveStraightLines) {
  const Route leg = {{50, 50}, {75, 50}, {100, 50}};
  const std::vector<uint8_t> good = aifix::MakePathFile({{leg}, {leg}, {leg}, {leg}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no routes", aifix::PathBytes().I32(0).bytes},
      {"a negative count", aifix::PathBytes().I32(-3).Record(leg).bytes},
      {"more routes than the file holds", aifix::PathBytes().I32(1 << 30).Record(leg).bytes},
      {"a record of no points", aifix::PathBytes().I32(1).I32(0).Record(leg).Record(leg).Record(leg).bytes},
      {"a record of more points than follow", aifix::PathBytes().I32(1).I32(1 << 28).F32(1).F32(2).bytes},
      {"cut inside a record", std::vector<uint8_t>(good.begin(), good.end() - 5)},
      {"a leg short", aifix::PathBytes().I32(1).Record(leg).Record(leg).Record(leg).bytes},
      {"nothing at all", {}},
  };
  Course("C", kFourLegs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path("C", c.bytes);
    AIGuy g;
    ASSERT_TRUE(g.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
    for (int d = 0; d < 4; ++d) {
      ASSERT_GE(g.waypoints[size_t(d)].size(), 2u);
      EXPECT_EQ(g.waypoints[size_t(d)].front().speed, 12) << "leg " << d;
    }
    EXPECT_TRUE(AILogged("path file [maps/t/events/E/day1/C.path] is damaged"));
    for (int step = 0; step < 20; ++step) g.Update(0.05f);
    EXPECT_TRUE(std::isfinite(g.motion.x) && std::isfinite(g.motion.z));
  }
  // Bytes after the last record are not part of any route.
  std::vector<uint8_t> longer = good;
  longer.push_back(7);
  Path("C", longer);
  ASSERT_TRUE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  EXPECT_EQ(WhichRoute(guy_.waypoints[0], {leg}), 0);
}

TEST_F(AICourse, CoursesThatCannotBeRunLeaveTheRunnerStandingWithoutHanging) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    bool pathFile;
  } cases[] = {
      {"start and finish 1.2 apart, with routes", {{50, 50}, {51.2f, 50}}, true},
      {"start and finish 1.2 apart, straight", {{50, 50}, {51.2f, 50}}, false},
      {"start on the finish", {{50, 50}, {50, 50}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Course("C", c.points);
    if (c.pathFile) Path("C", aifix::MakePathFile({{{{50, 50}, {50.6f, 50}, {51.2f, 50}}}}));
    else std::filesystem::remove(std::filesystem::path(dir_.path()) / aifix::kDayDir / "C.path");
    AIGuy g;
    ASSERT_TRUE(g.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
    for (int step = 0; step < 50; ++step) g.Update(0.02f);
    EXPECT_TRUE(std::isfinite(g.motion.x) && std::isfinite(g.motion.z) && std::isfinite(g.motion.heading));
    EXPECT_NEAR(g.motion.x, 50, 1.5);
    EXPECT_NEAR(g.motion.z, 50, 0.5);
  }
  EXPECT_TRUE(AILogged("AI 0: course too short to run, standing"));

  // A control on the place of the one before it: a leg of one point, passed at once.
  Course("C", {{50, 50}, {50, 50}, {90, 50}});
  ASSERT_TRUE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  guy_.leg = guy_.waypoint = 0;
  guy_.motion.x = guy_.motion.z = 50;
  for (int step = 0; step < 100; ++step) guy_.Update(0.05f);
  EXPECT_TRUE(std::isfinite(guy_.motion.heading));
  EXPECT_GT(guy_.motion.x, 51);  // on its way along the second leg
}

TEST_F(AICourse, ADayWithoutCoursesGivesNoCourseAndTheRunnerStands) {
  EXPECT_FALSE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: Invalid filename spec in LoadAICourse()");
  EXPECT_FALSE(guy_.LoadAIRelayCourse(nullptr, aifix::kEvent, aifix::kDay, 0));
  dir_.Write(std::string(aifix::kDayDir) + "/C.course", "\n=course=\nsx=1\n");
  EXPECT_FALSE(guy_.LoadAICourse(nullptr, aifix::kEvent, aifix::kDay, 0));  // no controlnum
  guy_.motion.x = 70;
  guy_.motion.z = 80;
  guy_.Update(0.05f);
  EXPECT_EQ(guy_.motion.x, 70);
  EXPECT_EQ(guy_.motion.z, 80);
}

// Three leg variants that fork after control 1: control 1 comes from one draw, controls 2
// and 3 from another; each leg's route comes from the variant of the control it ends on.
TEST_F(AICourse, RelayRunnersAssembleTheirOwnLegsAtTheForks) {
  Info(true, 0, 0);
  auto variant = [](int v) {
    return std::vector<Point>{{50, 50}, {100, 60 + 10.0f * v}, {150, 60 + 10.0f * v}, {200, 60 + 10.0f * v}, {250, 50}};
  };
  for (int v = 0; v < 3; ++v) {
    const std::string name = "R_" + std::to_string(v + 1);
    Course(name, variant(v), "c00=1,2,3,4,5\nr00=fork\n");
    Path(name, aifix::MakePathFile(BumpRoutes(variant(v), 1)));
  }
  std::set<std::pair<int, int>> seen;
  for (int runner = 0; runner < 10; ++runner) {
    SCOPED_TRACE(runner);
    AIGuy g;
    g.relayOffset = glm::vec3(0, 0, 7);
    ASSERT_TRUE(g.LoadAIRelayCourse(nullptr, aifix::kEvent, aifix::kDay, 0));
    ASSERT_EQ(g.pointCount, 5);
    const int first = int(std::lround((g.points[1].z - 60) / 10)), second = int(std::lround((g.points[2].z - 60) / 10));
    ASSERT_TRUE(first >= 0 && first < 3 && second >= 0 && second < 3);
    EXPECT_EQ(g.points[3].z, g.points[2].z) << "no fork after control 2";
    seen.insert({first, second});
    for (int d = 0; d < 4; ++d) {
      const std::vector<RouteWaypoint>& leg = g.waypoints[size_t(d)];
      ASSERT_FALSE(leg.empty());
      EXPECT_EQ(leg.back().position.x, g.points[size_t(d) + 1].x) << "leg " << d;
      EXPECT_EQ(leg.back().position.z, g.points[size_t(d) + 1].z) << "leg " << d;
    }
    EXPECT_EQ(g.relayOffset, glm::vec3(0, 0, 7));
    EXPECT_EQ(g.leg, 0);
    EXPECT_EQ(g.waypoint, 0);
    EXPECT_EQ(g.motion.x, 50);
    EXPECT_EQ(g.motion.z, 50);
  }
  EXPECT_GE(seen.size(), 3u);
  EXPECT_TRUE(AILogged("loading Relay course"));
  EXPECT_TRUE(AILogged("looping 5 legs"));
}

}  // namespace
