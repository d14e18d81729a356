// Height queries through the triangle quadtree against the scan of every triangle, and the
// load time of the text and binary T3D forms, on a generated heightfield of 100352 triangles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "app/app_globals.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

constexpr int kCells = 224;  // 2 x 224 x 224 = 100352 triangles
constexpr float kStep = 5;

// The waves swing 12 either way around 30 and the slope adds up to 11.2 at x = 1120, so heights
// stay between 18 and 53.2.
float Height(float x, float z) { return 30 + 12 * std::sin(x * 0.013f) * std::cos(z * 0.011f) + 0.01f * x; }

// Leaves one texture, at index 0, holding 225 x 225 = 50625 points and two triangles for each
// cell. Emptying the list first is what puts it there, and LoadFixture reads it back by that
// index.
void BuildHeightfield() {
  ReleaseTexList();
  TinTexture& t = texList.emplace_back();
  t.drawable = 1;
  t.name = "grass.jpg";
  const int n = kCells + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      TinPoint p;
      p.x = float(i) * kStep;
      p.z = float(j) * kStep;
      p.y = Height(p.x, p.z);
      p.colour = 0xff808080u;
      t.points.push_back(p);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      // Points run along x first, so the next row is n further on: the first cell has a = 0, b =
      // 1, c = 225 and d = 226, and splits into 0, 1, 225 and 1, 226, 225.
      int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      for (auto [i0, i1, i2] : {std::tuple{a, b, c}, std::tuple{b, d, c}}) {
        TinTriangle tri;
        tri.i0 = i0;
        tri.i1 = i1;
        tri.i2 = i2;
        tri.flags = 14;
        ComputeTrianglePlane(&tri, t.points.data());
        t.triangles.push_back(tri);
      }
    }
  ComputeTinTextureBounds();
}

// The fixed seed gives the quadtree and the scan the same 4096 places, so their times can be
// compared.
std::vector<std::pair<float, float>> QueryPoints() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, kCells * kStep);
  std::vector<std::pair<float, float>> pts(4096);
  for (auto& p : pts) p = {u(rng), u(rng)};
  return pts;
}

void BM_HeightQuadtree(benchmark::State& state) {
  BuildHeightfield();
  BuildTriQuadtree();
  auto pts = QueryPoints();
  size_t k = 0;
  for (auto _ : state) {
    // The mask wraps the index because 4096 is a power of two: query 4096 takes point 0 again.
    auto [x, z] = pts[k++ & 4095];
    benchmark::DoNotOptimize(GetGroundHeight(x, z, nullptr, nullptr));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  ReleaseTexList();
}
BENCHMARK(BM_HeightQuadtree);

void BM_HeightScanEveryTriangle(benchmark::State& state) {
  BuildHeightfield();
  auto pts = QueryPoints();
  size_t k = 0;
  for (auto _ : state) {
    auto [x, z] = pts[k++ & 4095];
    benchmark::DoNotOptimize(TerrainHeightScan(x, z, nullptr, nullptr, 1, 0, 0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  ReleaseTexList();
}
BENCHMARK(BM_HeightScanEveryTriangle);

void BM_BuildTriQuadtree(benchmark::State& state) {
  BuildHeightfield();
  for (auto _ : state) BuildTriQuadtree();
  ReleaseTexList();
}
BENCHMARK(BM_BuildTriQuadtree)->Unit(benchmark::kMillisecond);

// ---- load times ----

struct LoadFixture {
  std::string dir;
  LoadFixture() {
    char tmpl[] = "/tmp/rm_terrain_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    CopyText(g_baseDir, sizeof g_baseDir, dir.c_str());
    std::filesystem::create_directories(dir + "/maps/b");
    BuildHeightfield();
    // This refers into texList, so both files must be written before the ReleaseTexList call
    // below.
    const TinTexture& t = texList[0];
    // Text form.
    std::string text = "num_textures=1\n0 grass.jpg\n";
    text += "num_points=" + std::to_string(t.points.size()) + "\nnum_tris=" + std::to_string(t.triangles.size()) + "\n";
    char line[160];
    for (const TinPoint& p : t.points) {
      // The text line puts the height after x and z, while the binary record below stores x, y, z.
      std::snprintf(line, sizeof line, "p %.7g %.7g %.7g %.7g %.7g %08x\n", double(p.x), double(p.z), double(p.y),
                    double(p.u), double(p.v), p.colour);
      text += line;
    }
    for (const TinTriangle& r : t.triangles) {
      std::snprintf(line, sizeof line, "t %d %d %d 2 31 8 1 14\n", r.i0, r.i1, r.i2);
      text += line;
    }
    Write("maps/b/text.t3d", text.data(), text.size());
    // Binary version 4.
    std::vector<uint8_t> b;
    // Appends the raw bytes of a value, so numbers land in the byte order of the machine.
    // Field-by-field calls give 32 bytes a point and 20 a triangle; with the 284 bytes before them
    // the file is 3627324 bytes long.
    auto put = [&b](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    int32_t head[3] = {-1, 4, 1};
    put(head, 12);
    uint32_t flags = 0, mode = 0;
    char name[128] = "grass.jpg", detail[128] = "";
    put(&flags, 4);
    put(name, 128);
    put(&mode, 4);
    put(detail, 128);
    int32_t counts[2] = {int32_t(t.points.size()), int32_t(t.triangles.size())};
    put(counts, 8);
    for (const TinPoint& p : t.points) {
      float f[7] = {p.x, p.y, p.z, p.u, p.v, p.detailU, p.detailV};
      put(f, 28);
      put(&p.colour, 4);
    }
    for (const TinTriangle& r : t.triangles) {
      int32_t idx[3] = {r.i0, r.i1, r.i2};
      uint8_t rest[8] = {2, 31, 8, 1, 0, 14, 0, 0};
      put(idx, 12);
      put(rest, 8);
    }
    Write("maps/b/binary.t3d", b.data(), b.size());
    ReleaseTexList();
    // No grass.jpg is written, so the loader accepts every name.
    SetTerrainTextureLoader([](const char*, uint32_t, int, int, int) { return true; });
  }
  ~LoadFixture() {
    SetTerrainTextureLoader(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Write(const std::string& rel, const void* data, size_t n) {
    FILE* f = std::fopen((dir + "/" + rel).c_str(), "wb");
    std::fwrite(data, 1, n, f);
    std::fclose(f);
  }
};

// The files are written on the first call and shared by both load benchmarks, which call this
// before their timed loops; they are removed when the program exits.
LoadFixture& Files() {
  static LoadFixture f;
  return f;
}

void BM_LoadText(benchmark::State& state) {
  Files();
  for (auto _ : state) {
    if (!LoadT3D("maps/b", "maps/b/text.t3d", false, 0)) state.SkipWithError("load failed");
    // The release sits inside the timed loop, so the figure covers freeing the terrain as well as
    // loading it.
    ReleaseTexList();
  }
}
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State& state) {
  Files();
  for (auto _ : state) {
    if (!LoadT3D("maps/b", "maps/b/binary.t3d", false, 0)) state.SkipWithError("load failed");
    ReleaseTexList();
  }
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);

}  // namespace
