// A real course of the generated map, run by a runner who heads for each next control: the
// terrain, the boundary, the course and the race step together take it to the finish.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/course.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "services/zip_load.h"
#include "test_support.h"
#include "tools/world_data.h"
#include "world/boundary.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

// The fixed step of each frame; the limit below comes to 1800 / 0.03 = 60000 frames.
constexpr float kDt = 0.03f;
constexpr int kRunKey = 17;

// Answers only whether the file is there, so the terrain loads without a texture being made.
bool TextureFileExists(const char* path, uint32_t, int slot, int, int) { return ZipLoad::FileExists(slot, path, 0); }

TEST(CourseRun, Course01OfTheGeneratedMapRunsToItsFinish) {
  test::TempDir dir;
  worlddata::CopyWorldParts(dir.path(), {"maps/intro"});
  SetTerrainTextureLoader(TextureFileExists);
  ASSERT_TRUE(LoadT3D("maps/intro", "maps/intro/map.t3d", false, 0));
  // Has to come before LoadCourse, which puts the controls on the ground while it reads them; with
  // no terrain to ask they would get kNoHeight.
  BuildTriQuadtree();
  ASSERT_TRUE(LoadBarriers("maps/intro", 0));
  ASSERT_TRUE(LoadCourse("maps/intro/events/Intro/day1/Course01.course", 0));
  ASSERT_NE(g_course, nullptr);
  ASSERT_GE(g_course->Count(), 3);

  FillOptionsDefaults(&g_options);
  // Only the run key stays bound, because the loop steers by writing the heading itself.
  for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
  g_keyBindings[ACTION_RUN] = {kRunKey, 0};
  ResetInputState();

  const CourseControl& start = g_course->GetControl(0);
  std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
  g_playerMotion.x = start.x;
  g_playerMotion.z = start.z;
  g_playerMotion.y = GetGroundHeight(start.x, start.z, nullptr, nullptr);
  ResetRaceStep();
  g_gameMode = kModeSolo;
  g_raceClock = -36.0f;
  g_raceState = kRaceCountdown;
  // Control 0 is the start, so the first one to head for is 1.
  g_nextControl = 1;
  g_raceOver = g_raceMenuActive = 0;
  ClearRoutes();
  g_playerRoute = NewRoute(-1);
  g_routeFilePath[0] = g_routeFilePrefix[0] = 0;
  g_tin3DReady = 1;

  int frames = 0;
  const int limit = int(1800 / kDt);  // half an hour of real time
  while (g_raceState != kRaceFinished && frames < limit) {
    const CourseControl& next = g_course->GetControl(g_nextControl);
    // Heading 0 points along +x and pi/2 along +z, hence dz before dx. Aiming again in each frame
    // turns the runner as soon as g_nextControl moves on.
    g_playerMotion.heading = std::atan2(next.z - g_playerMotion.z, next.x - g_playerMotion.x);
    // The key stays up through the countdown and goes down once the race runs.
    g_keyDown[kRunKey] = g_raceState == kRaceRunning ? 1 : 0;
    FrameMoveTin3D(nullptr, kDt);
    ASSERT_TRUE(std::isfinite(g_playerMotion.x) && std::isfinite(g_playerMotion.z));
    ++frames;
  }
  // The frame limit ends the loop too, so a stuck runner fails here with its position instead of
  // hanging the test.
  EXPECT_EQ(g_raceState, kRaceFinished) << "stuck before control " << g_nextControl << " at " << g_playerMotion.x
                                        << "," << g_playerMotion.z;
  EXPECT_GT(g_raceClock, 60.0f);  // a real course, not a step from start to finish

  // These globals outlive the test, so they are put back for whichever test runs next in the
  // process.
  g_tin3DReady = 0;
  ResetInputState();
  FreeCourse();
  FreeBarriers();
  FreeTriQuadtree();
  ReleaseTexList();
  SetTerrainTextureLoader(nullptr);
}

}  // namespace
