// One frame of the race step on the generated intro map: the runner running and turning
// over the terrain with its height queries, the boundary push and the terrain segment
// test, the punch test against the next control, the race clock and the route sample.
// The map comes from RAVELMOOR_BENCH_DATA, or from the generator beside this program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/course.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "world/boundary.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kRunKey = 17, kTurnKey = 30;

bool AnyTexture(const char*, uint32_t, int, int, int) { return true; }

struct World {
  fs::path data, made;
  bool ok = false;

  World() {
    if (const char* given = std::getenv("RAVELMOOR_BENCH_DATA")) {
      data = given;
    } else {
      const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "ravelmoor-mkdata";
      made = fs::temp_directory_path() / ("ravelmoor-race-bench-" + std::to_string(getpid()));
      const std::string cmd = "\"" + generator.string() + "\" \"" + made.string() + "\" > /dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) return;
      data = made;
    }
    CopyText(g_baseDir, kPathSize, data.c_str());
    SetTerrainTextureLoader(AnyTexture);
    ok = LoadT3D("maps/intro", "maps/intro/map.t3d", false, 0) &&
         LoadT3D("maps/intro", "maps/intro/events/Intro/day1/controls.t3o", true, 0) &&
         LoadBarriers("maps/intro", 0) && LoadCourse("maps/intro/events/Intro/day1/Course01.course", 0);
    if (!ok) return;
    BuildTriQuadtree();
    g_course->UpdateHeights();
  }
  ~World() {
    FreeCourse();
    FreeBarriers();
    FreeTriQuadtree();
    ReleaseTexList();
    SetTerrainTextureLoader(nullptr);
    std::error_code ec;
    if (!made.empty()) fs::remove_all(made, ec);
  }
};

// The runner on the start just after the countdown, running a circle of about 8 units.
void StartRunning() {
  ClearRoutes();
  g_playerRoute = NewRoute(-1);
  g_routeFilePath[0] = g_routeFilePrefix[0] = 0;
  ResetRaceStep();
  RunnerMotion& m = g_playerMotion;
  m = RunnerMotion{};
  const CourseControl& start = g_course->GetControl(0);
  m.x = start.x;
  m.y = start.height;
  m.z = start.z;
  m.heading = g_course->startHeading;
  g_gameMode = kModeSolo;
  g_raceState = kRaceRunning;
  g_raceClock = 0;
  g_nextControl = 1;
  g_raceOver = g_raceMenuActive = 0;
  g_tin3DReady = 1;
}

void BM_RaceStep(benchmark::State& state) {
  static World world;
  if (!world.ok) {
    state.SkipWithError("no generated intro map");
    return;
  }
  FillOptionsDefaults(&g_options);
  for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
  g_keyBindings[ACTION_RUN] = {kRunKey, 0};
  g_keyBindings[ACTION_TURN_LEFT] = {kTurnKey, 0};
  ResetInputState();
  g_keyDown[kRunKey] = g_keyDown[kTurnKey] = 1;
  StartRunning();
  int frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FrameMoveTin3D(nullptr, kFrame));
    // A fresh race now and then, so that the route does not grow without end.
    if (++frames == 36000 || g_raceState != kRaceRunning) {
      state.PauseTiming();
      StartRunning();
      frames = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  g_tin3DReady = 0;
  ResetInputState();
  ClearRoutes();
}
BENCHMARK(BM_RaceStep);

}  // namespace
