// The undergrowth: plant shapes that follow only from the generator's seed, stores that
// stop every generator at their capacity, plants scattered around the viewer inside the
// view wedge and the same on the same ground from any viewpoint, and the plants drawn in a
// real GL context, again after the device's buffers were lost and made anew.
#include "world/undergrowth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "platform/gfx_device.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"
#include "world/forest.h"
#include "world/t3d_fixture.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"

namespace {

constexpr uint32_t kLeaf = 0xFF3060C0u, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
constexpr float kPi = 3.14159265f;

struct Grown {
  std::vector<PlantPoint> points;
  std::vector<PlantTriangle> triangles;
};

Grown Store() {
  Grown g;
  g.points.assign(GetPlantPoints(), GetPlantPoints() + GetPlantPointCount());
  g.triangles.assign(GetPlantTriangles(), GetPlantTriangles() + GetPlantTriangleCount());
  return g;
}

bool SamePlace(const PlantPoint& a, const PlantPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool IsRosetteCentre(const PlantPoint& p) { return p.u == 0.01f && p.v == 0.85f; }

// The generator's bits after each of the next n steps from a seed.
std::vector<uint32_t> Steps(uint32_t seed, int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back((seed = LcgStep(seed)) >> 16);
  return out;
}

using Generator = std::function<void()>;
const gfx::Vec3 kAt{1, 2, 3}, kUp{0, 1, 0};

const std::vector<std::pair<const char*, Generator>>& Generators() {
  static const std::vector<std::pair<const char*, Generator>> g = {
      {"grass", [] { AddGrassTuft(kAt, kWhite, 0.5f); }},
      {"bush", [] { AddBush(kAt, kWhite); }},
      {"fern", [] { AddFern(kAt, kWhite); }},
      {"rosette", [] { AddRosette(kAt, kUp, kWhite); }},
      {"branching", [] { AddBranchPlant(kAt, gfx::Vec3{0.3f, 1, 0.2f}, kWhite); }},
  };
  return g;
}

class UndergrowthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(64, 64));
    ASSERT_TRUE(dev_.Init(64, 64));
    cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path());
    g_textureSize = 0;
    g_placeholderTextures = 0;
    dir_.Write("misc/plantsdark.tga", testutil::SolidTga(8, 8, kLeaf));
    ASSERT_TRUE(InitPlants(&dev_));
    SetRandomState(7);
  }
  void TearDown() override {
    UninitPlants();
    texList.clear();
    g_plantDistance = 0;
    cwd_.reset();
    dev_.Shutdown();
  }
  Grown Grow(const Generator& fn, uint32_t seed) {
    ResetPlants();
    g_plantSeed = seed;
    fn();
    return Store();
  }

  TempDataDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
};

TEST_F(UndergrowthTest, PlantRandStepsLikeTheGameGeneratorOnItsOwnState) {
  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
    SetRandomState(seed);
    g_plantSeed = seed;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PlantRand(), Rand()) << seed;
    const uint32_t gameState = GetRandomState();
    PlantRand();
    EXPECT_EQ(GetRandomState(), gameState);
  }
}

TEST_F(UndergrowthTest, TheSameSeedGrowsTheSamePlant) {
  for (const auto& [name, fn] : Generators()) {
    const Grown first = Grow(fn, 12345);
    SetRandomState(999);  // the game's generator moves on between the two
    const Grown again = Grow(fn, 12345);
    const Grown other = Grow(fn, 54321);
    ASSERT_GT(first.points.size(), 2u) << name;
    ASSERT_EQ(first.points.size(), again.points.size()) << name;
    ASSERT_EQ(first.triangles.size(), again.triangles.size()) << name;
    // A grass tuft's base is turned by the game's generator; its tips are the seed's.
    const size_t from = std::string(name) == "grass" ? 2 : 0;
    for (size_t i = from; i < first.points.size(); ++i)
      EXPECT_TRUE(SamePlace(first.points[i], again.points[i])) << name << " point " << i;
    bool differs = other.points.size() != first.points.size();
    for (size_t i = from; !differs && i < first.points.size(); ++i) differs = !SamePlace(first.points[i], other.points[i]);
    EXPECT_TRUE(differs) << name << " ignores its seed";
  }
}

TEST_F(UndergrowthTest, ShapesOfTheGenerators) {
  // A branch above 0.7 grows a smaller one from itself: 1.5, 0.9, 0.54.
  ResetPlants();
  AddBranch(kAt, gfx::Vec3{0, 1, 0}, 1.5f, kWhite);
  EXPECT_EQ(GetPlantPointCount(), 18);
  EXPECT_EQ(GetPlantTriangleCount(), 12);
  EXPECT_EQ(GetPlantPoints()[0].colour, 0xFFFF8800u);  // bark keeps the alpha only
  ResetPlants();
  AddBranch(kAt, gfx::Vec3{0, 1, 0}, 0.7f, 0x80FFFFFFu);
  EXPECT_EQ(GetPlantPointCount(), 6);
  EXPECT_EQ(GetPlantTriangleCount(), 4);
  EXPECT_EQ(GetPlantPoints()[0].colour, 0x80FF8800u);

  // Grass tufts have 0 to 3 tips over a base of two points.
  for (int tips = 0; tips <= 3; ++tips) {
    uint32_t seed = 0;
    for (;; ++seed) {
      const std::vector<uint32_t> s = Steps(seed, 2);
      const int h = (s[0] & 3) ? int(s[1] & 3) : 1;
      if (h == tips && (s[0] & 3)) break;
    }
    const Grown g = Grow([] { AddGrassTuft(kAt, kWhite, 0.5f); }, seed);
    EXPECT_EQ(g.points.size(), size_t(2 + tips)) << tips;
    EXPECT_EQ(g.triangles.size(), size_t(tips)) << tips;
    for (size_t i = 2; i < g.points.size(); ++i) {
      EXPECT_GE(g.points[i].y, kAt.y + 0.25f);
      EXPECT_LE(g.points[i].y, kAt.y + 0.5f);
    }
  }

  // A leaf: base, tip four directions out, two side points.
  ResetPlants();
  AddLeafQuad(kAt, gfx::Vec3{1, 0, 0}, gfx::Vec3{0, 0, 0.5f}, kWhite);
  const Grown leaf = Store();
  ASSERT_EQ(leaf.points.size(), 4u);
  EXPECT_FLOAT_EQ(leaf.points[1].x, kAt.x + 4);
  EXPECT_FLOAT_EQ(leaf.points[2].z, kAt.z + 0.5f);
  EXPECT_FLOAT_EQ(leaf.points[3].z, kAt.z - 0.5f);

  // A rosette on ground whose normal points down is the one on the flipped normal.
  const gfx::Vec3 down{-0.2f, -1, 0.1f}, up{0.2f, 1, -0.1f};
  const Grown flipped = Grow([&] { AddRosette(kAt, down, kWhite); }, 77);
  const Grown upright = Grow([&] { AddRosette(kAt, up, kWhite); }, 77);
  ASSERT_EQ(flipped.points.size(), upright.points.size());
  for (size_t i = 0; i < flipped.points.size(); ++i) EXPECT_TRUE(SamePlace(flipped.points[i], upright.points[i]));
  EXPECT_GT(flipped.points[0].y, kAt.y);
  EXPECT_TRUE(IsRosetteCentre(flipped.points[0]));
  EXPECT_EQ(flipped.points[0].colour, 0xFF444444u);
}

TEST_F(UndergrowthTest, FullStoresStopEveryGeneratorAtTheirCapacity) {
  for (const auto& [name, fn] : Generators()) {
    ResetPlants();
    for (uint32_t i = 0; i < 60000; ++i) {
      g_plantSeed = i * 2654435761u;
      fn();
    }
    const int points = GetPlantPointCount(), triangles = GetPlantTriangleCount();
    EXPECT_LE(points, kPlantPointCapacity) << name;
    EXPECT_LE(triangles, kPlantTriangleCapacity) << name;
    // One of the two stores ran full, and nothing refers past the points.
    EXPECT_TRUE(points > kPlantPointCapacity - 12 || triangles > kPlantTriangleCapacity - 12) << name;
    for (int t = 0; t < triangles; ++t) {
      const PlantTriangle& tri = GetPlantTriangles()[t];
      ASSERT_TRUE(tri.i0 < points && tri.i1 < points && tri.i2 < points && tri.i0 >= 0) << name << " " << t;
    }
  }
}

TEST(UndergrowthInit, FailsWithoutItsTextureAndThenDrawsNothing) {
  testgl::GlContext gl;
  gfx::Device dev;
  ASSERT_TRUE(gl.Create(16, 16));
  ASSERT_TRUE(dev.Init(16, 16));
  {
    TempDataDir dir;
    testutil::ScopedCurrentDir cwd(dir.path());
    g_placeholderTextures = 0;
    EXPECT_FALSE(InitPlants(&dev));
    EXPECT_FALSE(PlantsLoaded());
    EXPECT_NE(dir.ReadLog("errors").find("[misc/plantsdark.tga]"), std::string::npos);
    const uint64_t calls = dev.DrawCallCount();
    DrawPlants(&dev);
    EXPECT_EQ(dev.DrawCallCount(), calls);
    UninitPlants();
  }
  dev.Shutdown();
}

// A flat square of ground at height 1 from (x0, z0) to (x1, z1), two triangles.
void Ground(float x0, float z0, float x1, float z1, uint8_t density, uint8_t kinds) {
  TinTexture t;
  t.points.resize(4);
  const float xs[4] = {x0, x1, x0, x1}, zs[4] = {z0, z0, z1, z1};
  for (int i = 0; i < 4; ++i) t.points[size_t(i)].x = xs[i], t.points[size_t(i)].y = 1, t.points[size_t(i)].z = zs[i];
  for (auto [a, b, c] : {std::tuple{0, 1, 2}, std::tuple{1, 3, 2}}) {
    TinTriangle tri;
    tri.i0 = a, tri.i1 = b, tri.i2 = c;
    tri.minX = x0, tri.maxX = x1, tri.minZ = z0, tri.maxZ = z1;
    tri.undergrowth = density;
    tri.undergrowthKinds = kinds;
    t.triangles.push_back(tri);
  }
  texList.push_back(std::move(t));
}

// Where each grass tuft stands: midway between the two points of its base.
std::vector<gfx::Vec3> GrassSpots() {
  std::vector<gfx::Vec3> out;
  const PlantPoint* p = GetPlantPoints();
  for (int i = 0; i + 1 < GetPlantPointCount(); ++i)
    if (p[i].u == 0 && p[i].v == 1 && p[i + 1].u == 0.66f && p[i + 1].v == 1)
      out.push_back({(p[i].x + p[i + 1].x) / 2, (p[i].y + p[i + 1].y) / 2, (p[i].z + p[i + 1].z) / 2});
  return out;
}

void Look(float x, float z, float heading, int plantDistance) {
  g_plantDistance = plantDistance;
  const float eye[3] = {x, 2.7f, z};
  SetViewWedge(eye, heading, float(plantDistance));
}

TEST_F(UndergrowthTest, PlantsGrowInsideTheViewWithinThePlantDistance) {
  Ground(-30, -30, 30, 30, 5, 0x01);
  for (float heading : {0.0f, kPi / 2, kPi, 4.0f}) {
    Look(2, -1, heading, 12);
    ScatterNearPlants();
    const std::vector<gfx::Vec3> spots = GrassSpots();
    EXPECT_GT(spots.size(), 50u) << heading;
    for (const gfx::Vec3& at : spots) {
      const float depth = GetViewDepth(at.x, at.z);
      EXPECT_GT(depth, -1e-3f) << heading;
      EXPECT_LT(depth, 12) << heading;
    }
    // Nearer plants are more opaque: alpha = 255 (1 - depth^2 / (w d^2)) for some w <= 1.
    for (int i = 0; i < GetPlantPointCount(); ++i) {
      const PlantPoint& p = GetPlantPoints()[i];
      if (p.v != 1 || p.u != 0) continue;
      const float depth = GetViewDepth(p.x, p.z);
      EXPECT_LE(float(p.colour >> 24), 255 * (1 - depth * depth / 144) + 2) << heading;
    }
  }
}

TEST_F(UndergrowthTest, TheSameGroundGrowsTheSamePlantsFromAnyViewpoint) {
  // Every kind but grass, whose base alone the game's generator turns.
  Ground(-30, -30, 30, 30, 4, 0x1E);
  auto places = [] {
    std::set<std::tuple<float, float, float>> out;
    for (int i = 0; i < GetPlantPointCount(); ++i) {
      const PlantPoint& p = GetPlantPoints()[i];
      out.insert({p.x, p.y, p.z});
    }
    return out;
  };
  Look(0, 0, 0.3f, 15);
  ScatterNearPlants();
  const Grown first = Store();
  const auto firstPlaces = places();
  Look(1.3f, -0.7f, 0.6f, 15);
  g_plantSeed = 99;
  ScatterNearPlants();
  const auto secondPlaces = places();
  size_t shared = 0;
  for (const auto& p : secondPlaces) shared += firstPlaces.count(p);
  // The two views overlap in most of their ground, and the plants there are the same.
  EXPECT_GT(secondPlaces.size(), 500u);
  EXPECT_GT(shared, secondPlaces.size() / 2);
  // Back where it started, the viewer sees exactly the first undergrowth again.
  Look(0, 0, 0.3f, 15);
  ScatterNearPlants();
  const Grown again = Store();
  ASSERT_EQ(again.points.size(), first.points.size());
  for (size_t i = 0; i < first.points.size(); ++i) {
    EXPECT_TRUE(SamePlace(again.points[i], first.points[i])) << i;
    EXPECT_EQ(again.points[i].colour, first.points[i].colour) << i;
  }
}

TEST_F(UndergrowthTest, SpotsLieOnALatticeOfFiveUnitsOverTheDensity) {
  for (int density : {1, 2}) {
    texList.clear();
    // A right triangle: base at the origin, axes along +x and +z (the long edge is opposite).
    TinTexture t;
    t.points.resize(3);
    t.points[1].x = 60, t.points[2].z = 60;
    TinTriangle tri;
    tri.i0 = 0, tri.i1 = 1, tri.i2 = 2;
    tri.maxX = tri.maxZ = 60;
    tri.undergrowth = uint8_t(density);
    tri.undergrowthKinds = 0x01;
    t.triangles.push_back(tri);
    texList.push_back(std::move(t));
    Look(-25, 30, 0, 60);
    ScatterNearPlants();
    const float step = 5.0f / float(density);
    bool offCoarse = false;
    const std::vector<gfx::Vec3> spots = GrassSpots();
    EXPECT_GT(spots.size(), 10u);
    // Each spot is jittered by at most half a unit along each axis.
    for (const gfx::Vec3& at : spots) {
      for (float v : {at.x, at.z}) {
        EXPECT_LE(std::fabs(v - std::round(v / step) * step), 0.5f + 1e-3f) << density << " at " << v;
        offCoarse |= std::fabs(v - std::round(v / 5) * 5) > 1;
      }
    }
    EXPECT_EQ(offCoarse, density == 2);
  }
}

TEST_F(UndergrowthTest, NothingGrowsWithoutDensityKindsOrSight) {
  struct Case {
    const char* what;
    float x0, x1;
    uint8_t density, kinds;
    float heading;
  } cases[] = {
      {"no density", -20, 20, 0, 0x1F, 0},
      {"no kinds", -20, 20, 6, 0, 0},
      {"behind the viewer", 2, 40, 6, 0x1F, kPi},
      {"beyond the plant distance", 13, 40, 6, 0x1F, 0},
  };
  for (const Case& c : cases) {
    texList.clear();
    Ground(c.x0, -20, c.x1, 20, c.density, c.kinds);
    Look(0, 0, c.heading, 12);
    ScatterNearPlants();
    EXPECT_EQ(GetPlantPointCount(), 0) << c.what;
  }
}

// Straight down from above the origin, one world unit per pixel: x right, z up on screen.
void TopDown(gfx::Device* dev) {
  gfx::Matrix view = gfx::Matrix::Identity();
  view.m[1][1] = 0;
  view.m[1][2] = -1;
  view.m[2][1] = 1;
  view.m[2][2] = 0;
  view.m[3][2] = 100;
  dev->SetTransform(gfx::kTransformView, view);
  gfx::Matrix proj = gfx::Matrix::Identity();
  proj.m[0][0] = 2.0f / 64;
  proj.m[1][1] = 2.0f / 64;
  proj.m[2][2] = 1.0f / 200;
  dev->SetTransform(gfx::kTransformProjection, proj);
  dev->SetRenderState(gfx::kRsLighting, 0);
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
}

// A leaf lying flat over the middle of the screen.
void FlatLeaf(uint32_t colour) {
  AddLeafQuad(gfx::Vec3{-10, 0, -2}, gfx::Vec3{5, 0, 0}, gfx::Vec3{0, 0, 8}, colour);
}

uint32_t DrawAndReadCentre(gfx::Device* dev, const testgl::GlContext& gl) {
  dev->Clear(gfx::kClearTarget | gfx::kClearZBuffer, kBlack, 1, 0);
  DrawPlants(dev);
  const std::vector<uint32_t> px = gl.ReadBack();
  EXPECT_EQ(gl.Pixel(px, 2, 2), kBlack) << "outside the leaf";
  return gl.Pixel(px, 32, 32) & 0xFFFFFFu;
}

TEST_F(UndergrowthTest, DrawnPlantsShowTheirTextureAndAgainAfterTheBuffersWereLost) {
  TopDown(&dev_);
  ResetPlants();
  FlatLeaf(kWhite);
  EXPECT_EQ(DrawAndReadCentre(&dev_, gl_), kLeaf & 0xFFFFFFu);
  EXPECT_TRUE(PlantBuffersFilled());
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsCullMode), uint32_t(gfx::kCullCcw));
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsAlphaTestEnable), 0u);

  // A lost device takes the buffers; the stores keep the plants, and the first draw after
  // the reset refills the new buffers without a new scatter.
  const int points = GetPlantPointCount();
  InvalidatePlants();
  EXPECT_EQ(DrawAndReadCentre(&dev_, gl_), 0u);
  ASSERT_TRUE(RestorePlants(&dev_));
  EXPECT_FALSE(PlantBuffersFilled());
  EXPECT_EQ(GetPlantPointCount(), points);
  EXPECT_EQ(DrawAndReadCentre(&dev_, gl_), kLeaf & 0xFFFFFFu);
  EXPECT_TRUE(PlantBuffersFilled());

  // Between scatters the buffers are not refilled; a reset of the stores empties them.
  ResetPlants();
  EXPECT_EQ(DrawAndReadCentre(&dev_, gl_), 0u);
}

TEST_F(UndergrowthTest, KeyedTexelsAndFadedPlantsLeaveTheGroundShowing) {
  struct Case {
    const char* what;
    uint32_t texel, colour, expect;
  } cases[] = {
      {"opaque", kLeaf, kWhite, kLeaf & 0xFFFFFFu},
      {"colour key", 0xFF00FF00u, kWhite, 0},
      {"faded to nothing", kLeaf, 0x00FFFFFFu, 0},
      {"half faded", 0xFFFFFFFFu, 0x80FFFFFFu, 0x808080u},
  };
  for (const Case& c : cases) {
    dir_.Write("misc/plantsdark.tga", testutil::SolidTga(8, 8, c.texel));
    ASSERT_TRUE(InitPlants(&dev_));
    TopDown(&dev_);
    FlatLeaf(c.colour);
    const uint32_t got = DrawAndReadCentre(&dev_, gl_);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got >> shift) & 255), int((c.expect >> shift) & 255), 2) << c.what;
  }
}

}  // namespace
