// The computer runners: the table and its log, knock-overs between runners and by the
// local runner, the loop from the last leg back to the first, relay runners along the start
// line; and fifteen runners on the generated map's courses running from control to control.
#include "race/ai_guys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "race/ai_fixture.h"
#include "race/course.h"
#include "race/race_step.h"
#include "race/route.h"
#include "services/zip_load.h"
#include "tools/world_data.h"
#include "world/boundary.h"
#include "world/terrain_draw.h"

namespace {

using aifix::Point;

const std::vector<Point> kCourse = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};

class AIGuys : public aifix::AIDay {
 protected:
  void Start() {
    Course("C", kCourse);
    ASSERT_TRUE(InitAIGuys(nullptr, aifix::kEvent, aifix::kDay, 0));
  }
  // Every runner far apart from the others and from the local runner.
  void Spread() {
    for (int i = 0; i < AIGuyCount(); ++i) {
      AIGuy* g = GetAIGuy(i);
      g->motion.x = 20 + 20.0f * float(i);
      g->motion.z = 300;
      g->motion.y = aifix::kGround;
      g->waypoints.assign(g->waypoints.size(), {});  // stand still
    }
  }
  static int Fallen() {
    int n = 0;
    for (int i = 0; i < AIGuyCount(); ++i) n += GetAIGuy(i)->fallTimer > 0;
    return n;
  }
};

TEST_F(AIGuys, TheTableHoldsFifteenRunnersOrNoneWithTheSwitch) {
  dir_.Write("ailog.txt", "an old race\n");
  g_noAI = 1;
  Course("C", kCourse);
  ASSERT_TRUE(InitAIGuys(nullptr, aifix::kEvent, aifix::kDay, 0));
  EXPECT_EQ(AIGuyCount(), 0);
  EXPECT_EQ(AILines(), (std::vector<std::string>{"AIGuy init start", "AIGuy init done"}));
  UpdateAIGuys(0.1f);
  RenderAIGuys(nullptr, 0.1f);

  g_noAI = 0;
  ASSERT_TRUE(InitAIGuys(nullptr, aifix::kEvent, aifix::kDay, 0));
  ASSERT_EQ(AIGuyCount(), kAIGuyCount);
  for (int i = 0; i < kAIGuyCount; ++i) {
    const AIGuy* g = GetAIGuy(i);
    EXPECT_EQ(g->index, i);
    EXPECT_FLOAT_EQ(g->relayFraction, float(i + 1) / 15);
    EXPECT_EQ(g->pointCount, 4);
    EXPECT_EQ(g->fallTimer, 0);
    ASSERT_NE(g->highModel, nullptr);
    EXPECT_EQ(g->anim.currentFrame, 21);
    EXPECT_EQ(g->anim.action, kActionStand);
  }
  const std::vector<std::string> lines = AILines();
  EXPECT_EQ(lines.front(), "AIGuy init start");
  EXPECT_EQ(lines.back(), "AIGuy init done");
  // No device here, so every model fails to load, and says so.
  EXPECT_TRUE(test::Contains(lines, "playerModel->Load FAILED on [models/male1.md2] [models/male1.jpg]") ||
              test::Contains(lines, "playerModel->Load FAILED on [models/female1.md2] [models/female1.jpg]") ||
              test::Contains(lines, "playerModel->Load FAILED on [models/male2.md2] [models/male2.jpg]"));
  EXPECT_TRUE(UninitAIGuys());
  EXPECT_EQ(AIGuyCount(), 0);
}

TEST_F(AIGuys, RunnersThatMeetKnockOneOfThemOverOnce) {
  Start();
  Spread();
  AIGuy *a = GetAIGuy(2), *b = GetAIGuy(5), *c = GetAIGuy(9);
  b->motion.x = a->motion.x + 0.5f;
  b->motion.z = a->motion.z + 0.5f;
  aifix::AIDay::SetViewer(a->motion.x, a->motion.z);
  UpdateAIGuys(0);
  EXPECT_EQ(Fallen(), 1);
  EXPECT_TRUE(a->fallTimer == 2 || b->fallTimer == 2);
  AIGuy* down = a->fallTimer > 0 ? a : b;
  AIGuy* up = down == a ? b : a;
  EXPECT_EQ(down->anim.action, kActionKnockedDown);
  EXPECT_EQ(aifix::g_soundCounts[kSoundHit], 1);
  // Staying together knocks nobody else over, and the fallen one never meets anyone again.
  for (int k = 0; k < 5; ++k) UpdateAIGuys(0);
  EXPECT_EQ(Fallen(), 1);
  c->motion.x = down->motion.x;
  c->motion.z = down->motion.z + 0.1f;
  up->motion.x += 50;
  UpdateAIGuys(0);
  EXPECT_EQ(Fallen(), 1);
  EXPECT_EQ(c->fallTimer, 0);
  // Far from the viewer a meeting is silent.
  aifix::AIDay::SetViewer(-900, -900);
  c->motion.x = up->motion.x;
  c->motion.z = up->motion.z;
  UpdateAIGuys(0);
  EXPECT_EQ(Fallen(), 2);
  EXPECT_EQ(aifix::g_soundCounts[kSoundHit], 1);
}

TEST_F(AIGuys, TheLocalRunnerKnocksOverTheRunnerItTouches) {
  struct Case {
    const char* what;
    glm::vec3 offset;
    float dx, dz;  // local runner from the runner's position plus its offset
    bool knocked;
  } cases[] = {
      {"0.4 apart", {0, 0, 0}, 0.2f, 0.2f, true},
      {"0.6 apart by x plus z", {0, 0, 0}, 0.3f, -0.3f, false},
      {"on the relay offset", {0, 0, 12}, 0.1f, 0, true},
      {"on the position without its offset", {0, 0, 12}, 0.1f, -12, false},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spread();
    for (int i = 0; i < AIGuyCount(); ++i) GetAIGuy(i)->fallTimer = 0;
    std::memset(aifix::g_soundCounts, 0, sizeof aifix::g_soundCounts);
    AIGuy* g = GetAIGuy(4);
    g->relayOffset = c.offset;
    const glm::vec3 at = g->OffsetPosition();
    g_playerMotion.x = at.x + c.dx;
    g_playerMotion.z = at.z + c.dz;
    UpdateAIGuys(0);
    g->relayOffset = glm::vec3(0, 0, 0);
    EXPECT_EQ(g->fallTimer > 0, c.knocked);
    EXPECT_EQ(Fallen(), c.knocked ? 1 : 0);
    // Whatever the distance to the viewer, which is far away.
    EXPECT_EQ(aifix::g_soundCounts[kSoundHit], c.knocked ? 1 : 0);
  }
}

TEST_F(AIGuys, TheLastLegLeadsBackToTheFirst) {
  AIGuy g;
  g.pointCount = 3;
  g.points = {glm::vec3(50, 5, 50), glm::vec3(100, 5, 50), glm::vec3(100, 5, 100)};
  auto line = [](glm::vec3 a, glm::vec3 b) {
    std::vector<RouteWaypoint> leg;
    for (int i = 0; i <= 10; ++i) {
      const glm::vec3 p = a + (b - a) * (float(i) / 10);
      leg.push_back(RouteWaypoint{glm::vec3(p.x, 0, p.z), SafeNormalize(b - a), 15});
    }
    return leg;
  };
  g.waypoints = {line(g.points[0], g.points[1]), line(g.points[1], g.points[2]), {}};
  g.leg = 1;
  g.waypoint = 9;  // the last but one of the last leg
  g.motion.x = 100;
  g.motion.z = 95;
  g.motion.y = 5;
  SetViewer(100, 80);
  g.Update(0.02f);
  EXPECT_EQ(g.leg, 0);
  EXPECT_EQ(g.waypoint, 1);
  EXPECT_NEAR(g.motion.x, 50, 0.5);
  EXPECT_NEAR(g.motion.z, 50, 1e-4);
  EXPECT_NEAR(g.motion.heading, 0, 1e-6);  // along the first leg, east
  EXPECT_EQ(aifix::g_soundCounts[kSoundBeep3], 1);  // within 30 of the viewer
  // On through the leg's end, then on to the second leg.
  SetViewer(-900, -900);
  for (int step = 0; step < 400 && g.leg == 0; ++step) g.Update(0.05f);
  EXPECT_EQ(g.leg, 1);
  EXPECT_NEAR(g.motion.x, 100, 1e-4);
  EXPECT_EQ(aifix::g_soundCounts[kSoundBeep3], 1);
}

TEST_F(AIGuys, RelayRunnersStandAlongTheStartLine) {
  Info(true, 90, 30);
  Course("R_1", kCourse);
  ASSERT_TRUE(InitAIGuys(nullptr, aifix::kEvent, aifix::kDay, 0));
  ASSERT_EQ(AIGuyCount(), 15);
  const AIGuy *first = GetAIGuy(0), *last = GetAIGuy(14);
  EXPECT_NEAR(first->relayOffset.x, 0, 1e-4);
  EXPECT_NEAR(first->relayOffset.z, 2, 1e-4);
  EXPECT_NEAR(last->relayOffset.x, 0, 1e-4);
  EXPECT_NEAR(last->relayOffset.z, 30, 1e-4);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(GetAIGuy(i)->motion.x, 50);
    EXPECT_EQ(GetAIGuy(i)->motion.z, 50);
  }
  EXPECT_TRUE(AILogged("setting relayOffset to (-0.00,30.00)") || AILogged("setting relayOffset to (0.00,30.00)"));
  // Drawn 30 north of its place, on the ground there, with the view looking at it.
  const float eye[3] = {50, 7, 5};
  SetViewWedge(eye, 1.5707964f, 10);
  AIGuy* g = GetAIGuy(14);
  g->Draw(nullptr, 0);
  EXPECT_TRUE(g->visible);
  EXPECT_TRUE(g->near);
  EXPECT_TRUE(g->lowDetail);  // 80 away by x + y + z
  ASSERT_NE(g->DrawnModel(), nullptr);
  EXPECT_NEAR(g->DrawnModel()->z, 80, 1e-4);
  EXPECT_EQ(g->DrawnModel()->y, aifix::kGround);
  EXPECT_EQ(g->motion.z, 50);
  // Outside the view wedge or beyond the runner view distance it is not drawn.
  g_runnerViewDistance = 50;
  g->Draw(nullptr, 0);
  EXPECT_FALSE(g->visible);
}

// Course01 of the generated map, raced by the local runner standing at its start while the
// fifteen computer runners run their courses of the day along the path files' routes.
TEST(AIGuysOnTheGeneratedMap, RunnersRunFromControlToControl) {
  test::TempDir dir;
  worlddata::CopyWorldParts(dir.path(), {"maps/intro"});
  if (!std::filesystem::exists(dir.File("maps/intro/events/Intro/day1/Course01.path")))
    GTEST_SKIP() << "no generated intro map";
  SetTerrainTextureLoader([](const char* path, uint32_t, int slot, int, int) { return ZipLoad::FileExists(slot, path, 0); });
  ASSERT_TRUE(LoadT3D("maps/intro", "maps/intro/map.t3d", false, 0));
  BuildTriQuadtree();
  ASSERT_TRUE(LoadBarriers("maps/intro", 0));
  ASSERT_TRUE(LoadCourse("maps/intro/events/Intro/day1/Course01.course", 0));
  g_noAI = 0;
  SetRandomState(99);
  ASSERT_TRUE(InitAIGuys(nullptr, "maps/intro/events/Intro", "day1", 0));
  ASSERT_EQ(AIGuyCount(), 15);

  const CourseControl& start = g_course->GetControl(0);
  std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
  g_playerMotion.x = start.x;
  g_playerMotion.z = start.z;
  g_playerMotion.y = GetGroundHeight(start.x, start.z, nullptr, nullptr);
  float* eye = GetViewerPosition();
  eye[0] = start.x, eye[1] = g_playerMotion.y + 2, eye[2] = start.z;
  ResetRaceStep();
  g_gameMode = kModeSolo;
  g_raceClock = 0;
  g_raceState = kRaceRunning;
  g_nextControl = 1;
  g_raceOver = g_raceMenuActive = 0;
  ClearRoutes();
  g_playerRoute = NewRoute(-1);
  g_routeFilePath[0] = g_routeFilePrefix[0] = 0;
  g_tin3DReady = 1;

  std::vector<int> legsDone(15, 0);
  constexpr float kDt = 0.05f;
  for (int frame = 0; frame < int(60 / kDt); ++frame) {  // a minute
    std::vector<glm::vec3> before;
    std::vector<int> legBefore;
    for (int i = 0; i < 15; ++i) {
      before.push_back(GetAIGuy(i)->OffsetPosition());
      legBefore.push_back(GetAIGuy(i)->leg);
    }
    FrameMoveTin3D(nullptr, kDt);
    for (int i = 0; i < 15; ++i) {
      const AIGuy* g = GetAIGuy(i);
      ASSERT_TRUE(std::isfinite(g->motion.x) && std::isfinite(g->motion.y) && std::isfinite(g->motion.z)) << i;
      if (g->leg == legBefore[size_t(i)]) {
        // Running, not jumping about: at most a stride a frame.
        ASSERT_LT(std::hypot(g->motion.x - before[size_t(i)].x, g->motion.z - before[size_t(i)].z), 1.2f) << i;
        continue;
      }
      // A leg ends at its control, and the next one starts from its own (the finish leads
      // back to the start).
      ++legsDone[size_t(i)];
      const glm::vec3& reached = g->points[size_t(legBefore[size_t(i)]) + 1];
      const glm::vec3& from = g->points[size_t(g->leg)];
      EXPECT_LT(std::hypot(before[size_t(i)].x - reached.x, before[size_t(i)].z - reached.z), 3.5f) << i;
      EXPECT_LT(std::hypot(g->motion.x - from.x, g->motion.z - from.z), 1.5f) << i;
      EXPECT_NEAR(g->motion.y, from.y, 1.0f) << i;
    }
  }
  int running = 0;
  for (int i = 0; i < 15; ++i) {
    // Course00 ends where it starts: its runners stand.
    bool standing = true;
    for (const auto& leg : GetAIGuy(i)->waypoints) standing = standing && leg.empty();
    if (standing) continue;
    ++running;
    EXPECT_GE(legsDone[size_t(i)], 2) << "runner " << i << " on leg " << GetAIGuy(i)->leg;
    EXPECT_GT(GetAIGuy(i)->motion.y, -100) << "runner " << i << " on the ground";
  }
  EXPECT_GE(running, 10);
  const std::vector<std::string> log = test::LogMessages(dir.File("ailog.txt"));
  for (const std::string& l : log) EXPECT_EQ(l.find("not found, doing straight line"), std::string::npos) << l;

  g_tin3DReady = 0;
  UninitAIGuys();
  FreeCourse();
  FreeBarriers();
  FreeTriQuadtree();
  ReleaseTexList();
  SetTerrainTextureLoader(nullptr);
}

}  // namespace
