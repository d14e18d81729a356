// The undergrowth on the generated intro map at the default view range (plants within 18
// units) and the farthest (60): growing it around a moving viewer, a frame that grows,
// uploads and draws it, and a frame that only draws it, beside an empty frame (clear and
// Present) to subtract. Run under Xvfb for software Mesa. The map comes from
// RAVELMOOR_BENCH_DATA, or from the generator beside this program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "bench_folder.h"
#include "platform/display.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"
#include "world/forest.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/undergrowth.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800, kHeight = 600;

bool NoTexture(const char*, uint32_t, int, int, int) { return true; }

struct PlantWorld {
  BenchFolder folder{"plant", kWidth, kHeight};
  gfx::Device& device = folder.device;
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  bool ok = false;

  PlantWorld() {
    if (!folder.ready) return;
    g_textureSize = 0;
    SetTerrainTextureLoader(NoTexture);
    if (!LoadT3D("maps/intro", "maps/intro/map.t3d", false, 0)) return;
    BuildTriQuadtree();
    minX = minZ = 1e30f, maxX = maxZ = -1e30f;
    for (const TinTexture& t : texList) {
      minX = std::fmin(minX, t.minX), minZ = std::fmin(minZ, t.minZ);
      maxX = std::fmax(maxX, t.maxX), maxZ = std::fmax(maxZ, t.maxZ);
    }
    ok = InitPlants(&device);
  }
  ~PlantWorld() {
    UninitPlants();
    FreeTriQuadtree();
    ReleaseTexList();
    SetTerrainTextureLoader(nullptr);
  }

  // The k-th place on a loop through the map, looking along it, with the scene's view.
  void Place(int k) {
    const float t = float(k % 200) / 200 * 6.2831853f;
    const float cx = (minX + maxX) / 2, cz = (minZ + maxZ) / 2;
    const float rx = (maxX - minX) * 0.3f, rz = (maxZ - minZ) * 0.3f;
    float eye[3] = {cx + rx * std::cos(t), 0, cz + rz * std::sin(t)};
    eye[1] = GetGroundHeight(eye[0], eye[2], nullptr, nullptr) + 1.7f;
    const float heading = std::atan2(rz * std::cos(t), -rx * std::sin(t));
    SetViewWedge(eye, heading, float(g_plantDistance));
    device.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(1.0471976f, 1.33f, 0.2f, 2000));
    const gfx::Vec3 from{eye[0], eye[1], eye[2]};
    const gfx::Vec3 at{eye[0] + std::cos(heading), eye[1] - 0.2f, eye[2] + std::sin(heading)};
    device.SetTransform(gfx::kTransformView, gfx::MatrixLookAtLH(from, at, gfx::Vec3{0, 1, 0}));
    device.SetRenderState(gfx::kRsLighting, 0);
    device.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    device.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  }
};

PlantWorld* World(benchmark::State& state) {
  static PlantWorld world;
  if (!world.ok) {
    state.SkipWithError("no window or no generated intro map");
    return nullptr;
  }
  g_plantDistance = int32_t(state.range(0));
  return &world;
}

void Counters(benchmark::State& state) {
  state.counters["points"] = double(GetPlantPointCount());
  state.counters["triangles"] = double(GetPlantTriangleCount());
}

void BM_PlantScatter(benchmark::State& state) {
  PlantWorld* w = World(state);
  if (!w) return;
  int k = 0;
  for (auto _ : state) {
    w->Place(k++);
    ScatterNearPlants();
  }
  Counters(state);
}
BENCHMARK(BM_PlantScatter)->Arg(18)->Arg(60)->Unit(benchmark::kMillisecond);

// A frame after the viewer moved or turned enough: grow, refill the buffers and draw.
void BM_PlantScatterFrame(benchmark::State& state) {
  PlantWorld* w = World(state);
  if (!w) return;
  int k = 0;
  for (auto _ : state) {
    w->Place(k++);
    w->device.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
    ScatterNearPlants();
    DrawPlants(&w->device);
    w->folder.display->Present();
  }
  Counters(state);
}
BENCHMARK(BM_PlantScatterFrame)->Arg(18)->Arg(60)->Unit(benchmark::kMillisecond);

// Every other frame: the buffers already hold the plants.
void BM_PlantSteadyFrame(benchmark::State& state) {
  PlantWorld* w = World(state);
  if (!w) return;
  w->Place(17);
  ScatterNearPlants();
  for (auto _ : state) {
    w->device.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
    DrawPlants(&w->device);
    w->folder.display->Present();
  }
  Counters(state);
}
BENCHMARK(BM_PlantSteadyFrame)->Arg(18)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) {
  PlantWorld* w = World(state);
  if (!w) return;
  for (auto _ : state) {
    w->device.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
    w->folder.display->Present();
  }
}
BENCHMARK(BM_EmptyFrame)->Arg(18)->Unit(benchmark::kMillisecond);

}  // namespace
