// Random mutations of valid T3D and region files: every load either succeeds with a
// store the queries can use, or fails; none may crash or read out of bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

float Bumps(float x, float z) { return 5 + 0.05f * x - 0.02f * z; }

std::vector<FixTexture> Seed() {
  FixTexture g = MakeGrid("grass.jpg", 5, 10, 0, 0, Bumps);
  g.detailPath = "detail.jpg";
  FixTexture w = MakeGrid("water.png", 1, 30, 10, 10, [](float, float) { return 6.0f; }, kTinWater);
  FixTexture c = MakeGrid("control.jpg", 1, 2, 20, 20, [](float, float) { return 9.0f; }, kTinTwoSided);
  return {g, w, c};
}

void Mutate(std::vector<uint8_t>* b, std::mt19937* rng, bool text) {
  auto pick = [&](size_t n) { return n ? size_t((*rng)() % n) : 0; };
  int rounds = 1 + int((*rng)() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch ((*rng)() % 7) {
      case 0:  // flip a bit
        if (!b->empty()) (*b)[pick(b->size())] ^= uint8_t(1u << ((*rng)() % 8));
        break;
      case 1:  // a random byte
        if (!b->empty()) (*b)[pick(b->size())] = uint8_t((*rng)());
        break;
      case 2: {  // an awkward word at a word boundary
        static const uint32_t kWords[] = {0, 1, 0xffffffffu, 0x7fffffffu, 0x80000000u, 10001, 65536, 0x7fc00000u};
        if (b->size() >= 4) {
          size_t at = pick(b->size() / 4) * 4;
          uint32_t w = kWords[pick(sizeof kWords / sizeof kWords[0])];
          std::memcpy(b->data() + at, &w, 4);
        }
        break;
      }
      case 3:  // cut the end
        b->resize(pick(b->size() + 1));
        break;
      case 4: {  // repeat a slice
        size_t at = pick(b->size()), n = std::min<size_t>(pick(64) + 1, b->size() - at);
        std::vector<uint8_t> slice(b->begin() + long(at), b->begin() + long(at + n));
        b->insert(b->begin() + long(pick(b->size())), slice.begin(), slice.end());
        break;
      }
      case 5: {  // drop a slice
        size_t at = pick(b->size()), n = std::min<size_t>(pick(32) + 1, b->size() - at);
        b->erase(b->begin() + long(at), b->begin() + long(at + n));
        break;
      }
      case 6:  // text: digits, signs, separators and huge numbers
        if (text && !b->empty()) {
          static const char* kBits[] = {"-", "9", "99999999999", " ", "\n", "=", "..", "/", "e9", "nan", "\r"};
          const char* s = kBits[pick(sizeof kBits / sizeof kBits[0])];
          b->insert(b->begin() + long(pick(b->size())), s, s + std::strlen(s));
        }
        break;
    }
  }
}

// Uses whatever loaded, as the race would.
void Exercise() {
  BuildTriQuadtree();
  float normal[3];
  int32_t flags;
  for (float x = -5; x < 60; x += 7.3f) {
    GetGroundHeight(x, x * 0.7f, normal, &flags);
    GetWaterHeight(x, 50 - x);
    const float from[3] = {x, 40, 3};
    float to[3] = {x + 5, -5, 45};
    SegmentHitsTerrain(from, to);
  }
  TerrainHeightScan(20, 20, normal, &flags, 1, 0, 0);
}

TEST(T3DMutation, MutatedFilesNeverCrashTheLoaderOrTheQueries) {
  TempDataDir dir;
  std::map<std::string, std::vector<uint8_t>> files;
  UseMemoryFiles(&files);
  auto texs = Seed();
  std::string text = WriteT3DText(texs);
  std::vector<std::vector<uint8_t>> seeds = {std::vector<uint8_t>(text.begin(), text.end())};
  for (int v = 1; v <= 4; ++v) seeds.push_back(WriteT3DBinary(texs, v));
  const std::vector<uint8_t> region = WriteRegionFile({{{0, 1, 2, 3}, {4, 5, 6}}, {{0, 1}}, {{0}, {1}}});

  std::mt19937 rng(20240611);
  const auto start = std::chrono::steady_clock::now();
  int runs = 0, loaded = 0;
  // Bounded by count and by time so that the sanitizer build stays quick.
  while (runs < 6000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    size_t s = rng() % seeds.size();
    std::vector<uint8_t> t3d = seeds[s];
    std::vector<uint8_t> reg = region;
    bool mutateRegion = rng() % 4 == 0;
    if (mutateRegion) Mutate(&reg, &rng, false);
    else Mutate(&t3d, &rng, s == 0);
    files.clear();
    files["maps/m/map.t3d"] = t3d;
    if (rng() % 2) files["maps/m/map.region"] = reg;
    if (LoadT3D("maps/m", "maps/m/map.t3d", rng() % 2 == 0, 0)) {
      ++loaded;
      for (const TinTexture& e : texList)
        for (const TinTriangle& tri : e.triangles)
          ASSERT_TRUE(tri.i0 >= 0 && tri.i0 < e.pointCount() && tri.i1 >= 0 && tri.i1 < e.pointCount() &&
                      tri.i2 >= 0 && tri.i2 < e.pointCount());
    }
    Exercise();  // also over the entries a failed load left behind
    ReleaseTexList();
    ++runs;
  }
  EXPECT_GT(runs, 100);
  EXPECT_GT(loaded, 0);
}

}  // namespace
