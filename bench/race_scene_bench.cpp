// One frame of the race on the generated intro map at 800 x 600: the race step (runner,
// punching, clock, camera) and the scene (sky, terrain, runner, display) with Present, in
// a real window. Run under Xvfb for software Mesa. The frame budget is 1/60 s; the draw
// calls of one frame are reported beside the time. The map comes from
// RAVELMOOR_BENCH_DATA, or from the generator beside this program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "bench_folder.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "platform/display.h"
#include "platform/gfx_device.h"
#include "race/loading_screen.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/scene.h"
#include "services/texture_cache.h"
#include "ui/text2d.h"

namespace {


constexpr float kFrame = 1.0f / 60.0f;
constexpr int kRunKey = 17, kTurnKey = 30;
constexpr int kWidth = 800, kHeight = 600;

void NoPresent() {}

struct SceneWorld {
  BenchFolder folder{"scene", kWidth, kHeight};
  gfx::Device& device = folder.device;
  plat::Display*& display = folder.display;
  bool ok = false;

  SceneWorld() {
    if (!folder.ready) return;
    g_screenWidth = kWidth;
    g_screenHeight = kHeight;
    InitTextureCache(&device);
    initText2D(&device);
    SetLoadingScreenPresent(NoPresent);
    FillOptionsDefaults(&g_options);
    g_textureSize = 0;
    g_weather = 0;
    ok = InGame::Init("", 0, "maps/intro/events/Intro", "day1", "Course01", nullptr, 0);
  }
  ~SceneWorld() {
    InGame::Uninit();
    SetLoadingScreenPresent(nullptr);
    uninitText2D();
    UninitTextureCache();
  }
};

// One world for both benchmarks: loading it takes far longer than they run.
SceneWorld& World() {
  static SceneWorld world;
  return world;
}

// Frames until the benchmark has its time: the draw calls of the last one.
uint64_t RunFrames(benchmark::State& state, SceneWorld& world) {
  uint64_t calls = 0;
  for (auto _ : state) {
    FrameMoveTin3D(&world.device, kFrame);
    const uint64_t before = world.device.DrawCallCount();
    RenderTin3D(kWidth, kHeight, kFrame, false, false, false);
    calls = world.device.DrawCallCount() - before;
    world.display->Present();
  }
  return calls;
}

void BM_RaceFrame(benchmark::State& state) {
  SceneWorld& world = World();
  if (!world.ok) {
    state.SkipWithError("no window or no generated intro map");
    return;
  }
  for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
  g_keyBindings[ACTION_RUN] = {kRunKey, 0};
  g_keyBindings[ACTION_TURN_LEFT] = {kTurnKey, 0};
  ResetInputState();
  g_keyDown[kRunKey] = g_keyDown[kTurnKey] = 1;
  g_raceClock = -0.01f;  // the countdown's last moment: the race runs from the first frame
  state.counters["draw_calls"] = double(RunFrames(state, world));
  ResetInputState();
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame with the map raised to fill the screen (map mode): map chunks, course
// overprint, description row and compass.
void BM_RaceFrameMapMode(benchmark::State& state) {
  SceneWorld& world = World();
  if (!world.ok) {
    state.SkipWithError("no window or no generated intro map");
    return;
  }
  ResetInputState();
  g_mapMode = 1;
  g_mapInHand = 1;
  state.counters["draw_calls"] = double(RunFrames(state, world));
  g_mapMode = 0;
  g_mapInHand = 0;
}
BENCHMARK(BM_RaceFrameMapMode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
