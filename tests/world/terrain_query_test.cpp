/*
 * Checks ground, water and wet-surface height queries and segment hits against maps small enough
 * to work out by hand, then against a large random one. Each test builds FixTexture entries,
 * writes them as T3D text into an in-memory file and loads that into texList. Height queries then
 * run either as a plain scan or, once BuildTriQuadtree has been called, through the quadtree, so
 * loading must come first. The tests share the globals texList and g_lastHeightTriangle, the
 * latter recording the triangle that gave the last answer.
 */
#include "world/terrain_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"

namespace {

// The height depends on x alone, running from 10 at x = 0 to 20 at x = 100, so expected values are
// easy to work out. The unused second parameter keeps the signature MakeGrid is given.
float Ground(float x, float) { return 10 + 0.1f * x; }

// A flat quad, two triangles counter-clockwise seen from above.
FixTexture Quad(const std::string& path, float x0, float z0, float x1, float z1, float y, uint32_t flags = 0,
                uint8_t triFlags = 14) {
  FixTexture t;
  t.path = path;
  t.flags = flags;
  // The corners run (x0,z0), (x1,z0), (x0,z1), (x1,z1), and the triangles share the diagonal from
  // corner 1 to corner 2. In a quad over 0..10, a point with x + z below 10 is therefore in
  // triangle 0 and one above 10 in triangle 1.
  t.points = {{x0, y, z0, 0, 0, 0, 0, 0xffffffff},
              {x1, y, z0, 1, 0, 0, 0, 0xffffffff},
              {x0, y, z1, 0, 1, 0, 0, 0xffffffff},
              {x1, y, z1, 1, 1, 0, 0, 0xffffffff}};
  t.tris = {{0, 1, 2, 0, 0, 0, 0, 0, triFlags}, {1, 3, 2, 0, 0, 0, 0, 0, triFlags}};
  return t;
}

struct QueryTest : ::testing::Test {
  TempDataDir dir;
  std::map<std::string, std::vector<uint8_t>> files;
  void SetUp() override {
    UseMemoryFiles(&files);
    // The pointer is global and refers into texList, so one left by an earlier test must not carry
    // over.
    g_lastHeightTriangle = nullptr;
  }
  // Entries arrive in texList in the order given here, which lets tests name one by index.
  void Load(const std::vector<FixTexture>& texs) {
    std::string text = WriteT3DText(texs);
    files["maps/q/map.t3d"] = std::vector<uint8_t>(text.begin(), text.end());
    ASSERT_TRUE(LoadT3D("maps/q", "maps/q/map.t3d", false, 0));
  }
  // The known map: sloping ground over 0..100 with water, wet water, a bridge, marsh,
  // a control marker and a not-walkable rock on it.
  void LoadKnownMap() {
    // Flags of 15 differ from the default 14 in bit 0 only. That bit keeps the rock out of ground
    // heights, yet segments still hit it.
    FixTexture rock = Quad("rock.jpg", 60, 40, 70, 50, 80, 0, 15);
    Load({MakeGrid("grass.jpg", 2, 50, 0, 0, Ground), Quad("water.png", 20, 20, 60, 60, 18, kTinWater),
          Quad("stream.png", 70, 70, 90, 90, 20, kTinWater | kTinWet), Quad("wood.jpg", 0, 80, 20, 100, 30),
          Quad("marsh.jpg", 80, 0, 100, 20, 50, kTinWet), Quad("control.jpg", 40, 80, 50, 90, 100, kTinTwoSided),
          rock});
  }
};

// One map point with the answers of four queries: plain ground, plain water, water limited to wet
// entries, and ground limited to wet entries. At (80, 80) the slope gives 18 and the wet stream
// gives 20 to the wet water query, while plain water finds nothing.
struct PointCase {
  const char* what;
  float x, z;
  float ground, water, wetWater, wetGround;
};

constexpr float N = kNoHeight;
const PointCase kKnownMapPoints[] = {
    {"inside", 10, 10, 11, N, N, N},
    {"under water", 30, 30, 13, 18, N, N},
    {"on a diagonal edge", 25, 25, 12.5f, 18, N, N},
    {"on an inner vertex", 50, 50, 15, 18, N, N},
    {"on the left edge", 0, 30, 10, N, N, N},
    {"on the right edge", 100, 30, 20, N, N, N},
    {"on the top edge", 30, 100, 13, N, N, N},
    {"on the bottom edge", 30, 0, N, N, N, N},  // an edge passes with the triangle below it only
    {"on a corner", 100, 100, 20, N, N, N},
    {"off the map", -5, 30, N, N, N, N},
    {"far off the map", 150, 150, N, N, N, N},
    {"under a bridge", 10, 90, 30, N, N, N},
    {"in a wet stream", 80, 80, 18, N, 20, N},
    {"on marsh", 90, 10, 19, N, N, 50},
    {"under a control marker", 45, 85, 14.5f, N, N, N},
    {"under a not-walkable rock", 65, 45, 16.5f, N, N, N},
};

TEST_F(QueryTest, KnownPointsThroughTheQuadtree) {
  LoadKnownMap();
  BuildTriQuadtree();
  ASSERT_TRUE(HasTriQuadtree());
  for (const PointCase& c : kKnownMapPoints) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(GetGroundHeight(c.x, c.z, nullptr, nullptr), c.ground, 1e-4);
    EXPECT_NEAR(GetWaterHeight(c.x, c.z), c.water, 1e-4);
    EXPECT_NEAR(GetTerrainHeight(c.x, c.z, 1, 1), c.wetWater, 1e-4);
    EXPECT_NEAR(GetTerrainHeightEx(c.x, c.z, nullptr, nullptr, 1, 0, 1), c.wetGround, 1e-4);
    EXPECT_NEAR(GetTerrainHeight(c.x, c.z, 1, 0), c.water, 1e-4);  // ground asked, water set: water
  }
}

TEST_F(QueryTest, TheScanAgreesInsideTrianglesAndUsesStrictBounds) {
  LoadKnownMap();
  ASSERT_FALSE(HasTriQuadtree());
  for (const PointCase& c : kKnownMapPoints) {
    SCOPED_TRACE(c.what);
    // The scan's bounds are strict, so points on a triangle's box edge find nothing there.
    bool onBox = std::fmod(c.x, 50.0f) == 0 || std::fmod(c.z, 50.0f) == 0;
    // Eight of the 16 rows are left out: those with a coordinate on a multiple of 50, including
    // (150, 150), and the diagonal point (25, 25).
    if (onBox || c.x == 25) continue;
    EXPECT_NEAR(GetGroundHeight(c.x, c.z, nullptr, nullptr), c.ground, 1e-4);
    EXPECT_NEAR(GetWaterHeight(c.x, c.z), c.water, 1e-4);
  }
  // The quadtree answers 10 at this same left-edge point.
  EXPECT_EQ(GetGroundHeight(0, 30, nullptr, nullptr), kNoHeight);
}

TEST_F(QueryTest, OutputsAndLastHeightTriangle) {
  LoadKnownMap();
  BuildTriQuadtree();
  // Starting values that no hit here would produce, so a query that failed to write its outputs
  // would show.
  float normal[3] = {9, 9, 9};
  int32_t flags = -1;
  EXPECT_NEAR(GetGroundHeight(12, 92, normal, &flags), 30, 1e-4);
  EXPECT_EQ(flags, 14);
  EXPECT_FLOAT_EQ(normal[1], -1);  // the file's winding gives downward normals
  ASSERT_NE(g_lastHeightTriangle, nullptr);
  // Entry 3 is the wooden bridge over x 0..20 and z 80..100. The point is 12 in from both minimum
  // sides, and 12 + 12 exceeds 20, so it falls in the second triangle. The bridge at 30 beats the
  // slope at 11.2.
  EXPECT_EQ(g_lastHeightTriangle, &texList[3].triangles[1]);
  // A query that finds nothing leaves the outputs and the last triangle alone.
  TinTriangle* last = g_lastHeightTriangle;
  EXPECT_EQ(GetGroundHeight(-50, -50, normal, &flags), kNoHeight);
  EXPECT_EQ(g_lastHeightTriangle, last);
  EXPECT_EQ(flags, 14);
}

TEST_F(QueryTest, EqualHeightsKeepTheFirstFound) {
  // Three stacked quads with different flags, so the returned flags tell which one answered. A
  // later triangle must be strictly higher to replace the one already found.
  Load({Quad("a.jpg", 0, 0, 10, 10, 5, 0, 0x0E), Quad("b.jpg", 0, 0, 10, 10, 5, 0, 0x10),
        Quad("c.jpg", 0, 0, 10, 10, 4, 0, 0x02)});
  // The scan has to go first, because queries use the quadtree from the moment it is built.
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree);
    if (tree) BuildTriQuadtree();
    int32_t flags = 0;
    EXPECT_EQ(GetGroundHeight(3, 3, nullptr, &flags), 5);
    EXPECT_EQ(flags, 0x0E);
    EXPECT_EQ(g_lastHeightTriangle, &texList[0].triangles[0]);
  }
}

TEST_F(QueryTest, TinyEdgesNeverAnswer) {
  FixTexture t;
  t.path = "a.jpg";
  // At z = 5 this sliver is about 0.00025 wide, so the queried x of 0.0001 lies inside it. The
  // refusal comes from the first edge, which is only 0.0005 long on both axes.
  t.points = {{0, 5, 0, 0, 0, 0, 0, 0}, {0.0005f, 5, 0.0005f, 0, 0, 0, 0, 0}, {0, 5, 10, 0, 0, 0, 0, 0}};
  t.tris = {{0, 1, 2, 0, 0, 0, 0, 0, 0}};
  Load({t});
  BuildTriQuadtree();
  EXPECT_EQ(GetGroundHeight(0.0001f, 5, nullptr, nullptr), kNoHeight);
  EXPECT_FALSE(PointInTriangle2D(0.0001f, 0.0001f, 0, 0, 0.0009f, 0.0009f, 0, 1));
  // An edge of 0.002 along one axis is long enough, even with no extent on the other.
  EXPECT_TRUE(PointInTriangle2D(0.0001f, 0.5f, 0, 0, 0.002f, 0, 0, 1));
}

// Edges are half open in z: (5, 0) on the lower edge is outside, while (0, 5) and (5, 5) on the
// other two are inside. Two triangles meeting along a line of constant z therefore do not both
// claim a point on it.
TEST_F(QueryTest, PointInTriangleEdges) {
  struct Row {
    float px, pz;
    bool inside;
  };
  // Corners (0,0), (10,0), (0,10).
  const Row rows[] = {
      {1, 1, true},   {5, 5, true},   {9, 0.5f, true},  {5, 0, false}, {0, 5, true},
      {-0.001f, 5, false}, {6, 6, false}, {0, 0, false},   {0, 10, true}, {11, 0, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PointInTriangle2D(r.px, r.pz, 0, 0, 10, 0, 0, 10), r.inside) << r.px << "," << r.pz;
  // The winding of the corners does not matter.
  EXPECT_TRUE(PointInTriangle2D(1, 1, 0, 0, 0, 10, 10, 0));
}

TEST_F(QueryTest, QuadtreeLevelsFollowTheMapSize) {
  Load({Quad("a.jpg", 0, 0, 100, 20, 1)});
  BuildTriQuadtree();
  EXPECT_EQ(TriQuadtreeLevels(), 1);  // under 32 units on one axis
  // Releasing the list drops the quadtree as well, so each map size starts without one.
  ReleaseTexList();
  Load({Quad("a.jpg", 0, 0, 2, 2, 1)});
  BuildTriQuadtree();
  EXPECT_EQ(TriQuadtreeLevels(), 1);
  EXPECT_EQ(GetGroundHeight(0.3f, 0.3f, nullptr, nullptr), 1);
  EXPECT_EQ(GetGroundHeight(1.9f, 1.8f, nullptr, nullptr), 1);
  ReleaseTexList();
  EXPECT_FALSE(HasTriQuadtree());
  Load({Quad("a.jpg", 0, 0, 100, 100, 1)});
  BuildTriQuadtree();
  EXPECT_EQ(TriQuadtreeLevels(), 3);  // 100, 50, 25
  QuadRect b = TriQuadtreeBounds();
  EXPECT_EQ(b.maxX, 100);
  // A triangle of half the map's width is filed at level 0; a small one deeper.
  EXPECT_EQ(QuadtreeCellIndex(texList[0].triangles[0]), 0);
  TinTriangle small;
  small.minX = 80;
  small.maxX = 81;
  small.minZ = 30;
  small.maxZ = 31;
  // Level 0 has 1 cell and level 1 has 4, so level 2 starts at index 5. Its cells are 25 wide,
  // four to a row: 80 / 25 gives column 3 and 30 / 25 gives row 1, hence index 12.
  EXPECT_EQ(QuadtreeCellIndex(small), 5 + 1 * 4 + 3);  // level 2, row 1, column 3
}

TEST_F(QueryTest, TheLastUnitBeforeTheMaximumEdgesAnswers) {
  FixTexture peak;
  peak.path = "peak.jpg";
  // The whole triangle lies within the last unit before x = 100 and z = 100, so it is found only
  // if the lookup still reaches the last row and column there.
  peak.points = {{99.3f, 60, 99.3f, 0, 0, 0, 0, 0}, {99.9f, 60, 99.3f, 0, 0, 0, 0, 0}, {99.3f, 60, 99.9f, 0, 0, 0, 0, 0}};
  peak.tris = {{0, 1, 2, 0, 0, 0, 0, 0, 0}};
  Load({MakeGrid("grass.jpg", 4, 25, 0, 0, Ground), peak});
  BuildTriQuadtree();
  EXPECT_NEAR(GetGroundHeight(99.45f, 99.45f, nullptr, nullptr), 60, 1e-4);
  EXPECT_NEAR(GetGroundHeight(99.95f, 0.5f, nullptr, nullptr), Ground(99.95f, 0), 1e-4);
}

// ---- segments ----

TEST_F(QueryTest, SegmentHits) {
  LoadKnownMap();
  float to[3] = {18, 0, 5};
  const float from0[3] = {2, 20, 5};
  // Without a quadtree the answer is false even though this segment crosses the slope. A miss
  // leaves the end point alone, so the same array serves again below.
  EXPECT_FALSE(SegmentHitsTerrain(from0, to));  // no quadtree yet
  BuildTriQuadtree();

  // Down through the slope: x = 2 + 16 t, y = 20 - 20 t meets y = 10 + x / 10.
  EXPECT_TRUE(SegmentHitsTerrain(from0, to));
  // From 20 - 20t = 10.2 + 1.6t, t is about 0.454. The end moves to the fraction t - 0.1 of the
  // way from the start to the hit point raised by 0.5, here about (4.57, 16.97).
  float t = 9.8f / 21.6f;
  float ix = 2 + 16 * t, iy = 20 - 20 * t;
  EXPECT_NEAR(to[0], 2 + (t - 0.1f) * (ix - 2), 1e-3);
  EXPECT_NEAR(to[1], 20 + (t - 0.1f) * (iy + 0.5f - 20), 1e-3);
  EXPECT_NEAR(to[2], 5, 1e-4);
  EXPECT_GT(to[1], Ground(to[0], 0));

  // A hit at t = 0.05 pulls the end behind the start.
  const float from1[3] = {2, 12, 5};
  // Here t - 0.1 is -0.05, which puts the end at about x = 1.96 and y = 12.06.
  float to1[3] = {18, -22.4f, 5};
  EXPECT_TRUE(SegmentHitsTerrain(from1, to1));
  EXPECT_LT(to1[0], 2);
  EXPECT_GT(to1[1], 12);

  struct Row {
    const char* what;
    float from[3], to[3];
    bool hit;
  };
  const Row rows[] = {
      {"through a control marker only", {45, 120, 85}, {46, 90, 85}, false},
      {"into a not-walkable rock", {65, 90, 45}, {66, 70, 45}, true},
      {"into the water surface", {30, 25, 30}, {31, 17, 30}, true},
      {"high above everything", {10, 200, 10}, {20, 190, 20}, false},
      {"parallel to the slope", {10, 12, 2}, {10, 12, 18}, false},
      {"off the map", {-50, 5, -50}, {-40, -5, -40}, false},
      {"vertical, reaching the ground", {10, 20, 10}, {10, 5, 10}, true},
      {"vertical, stopping above the ground", {10, 20, 10}, {10, 15, 10}, false},
      {"zero length", {10, 5, 10}, {10, 5, 10}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A hit rewrites the end point, so each row works on a copy; a miss must leave all three
    // coordinates exactly as they were.
    float end[3] = {r.to[0], r.to[1], r.to[2]};
    EXPECT_EQ(SegmentHitsTerrain(r.from, end), r.hit);
    if (!r.hit) {
      EXPECT_TRUE(end[0] == r.to[0] && end[1] == r.to[1] && end[2] == r.to[2]);
    }
  }
  // The vertical segment stops halfway to the ground, raised by 0.5.
  float down[3] = {10, 5, 10};
  const float top[3] = {10, 20, 10};
  ASSERT_TRUE(SegmentHitsTerrain(top, down));
  // The ground is 11 at x = 10, so 20 - 15t meets it at t = 0.6. The factor is then 0.5 and the
  // end stands at 15.75.
  EXPECT_NEAR(down[1], 20 + 0.5f * (11.5f - 20), 1e-3);
}

// ---- the quadtree answers what a look at every triangle answers ----

float BruteForce(float x, float z, uint8_t ground, uint8_t water, uint8_t wet, TinTriangle** found) {
  // Offers every triangle to the height visitor in list order, with q holding the best height so
  // far. The last-triangle pointer is cleared first, so a null result means that nothing matched.
  HeightQuery q;
  q.x = x;
  q.z = z;
  q.ground = ground;
  q.water = water;
  q.wet = wet;
  g_lastHeightTriangle = nullptr;
  for (TinTexture& e : texList)
    for (TinTriangle& t : e.triangles) TerrainHeightVisit(&t, &q);
  *found = g_lastHeightTriangle;
  return q.height;
}

TEST_F(QueryTest, QuadtreeEqualsBruteForceOnRandomPoints) {
  // The fixed seed repeats the same map and points on every run with the same standard library.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u01(0, 1);
  // A jittered heightfield 0..750 with random heights, lakes and scattered triangles of
  // every size (some reaching across many cells).
  FixTexture g = MakeGrid("grass.jpg", 30, 25, 0, 0, Ground);
  for (FixPoint& p : g.points) {
    p.y = 20 * u01(rng);
    // Border vertices stay put so the map keeps its straight edges at 0 and 750. Inner ones shift
    // by at most 4 on a grid of 25, too little to fold a cell over.
    bool border = p.x == 0 || p.z == 0 || p.x == 750 || p.z == 750;
    if (!border) {
      p.x += 8 * (u01(rng) - 0.5f);
      p.z += 8 * (u01(rng) - 0.5f);
    }
  }
  FixTexture bits;
  bits.path = "bits.jpg";
  for (int i = 0; i < 300; ++i) {
    float cx = -10 + 770 * u01(rng), cz = -10 + 770 * u01(rng);
    // Every tenth triangle can be up to 400 in size and the others up to 6, which spreads them
    // over shallow and deep quadtree levels.
    float size = i % 10 == 0 ? 400 * u01(rng) : 6 * u01(rng);
    int b = int(bits.points.size());
    float y = 30 * u01(rng);
    bits.points.push_back({cx, y, cz, 0, 0, 0, 0, 0});
    bits.points.push_back({cx + size * u01(rng), y + u01(rng), cz + size * (u01(rng) - 0.5f), 0, 0, 0, 0, 0});
    bits.points.push_back({cx + size * (u01(rng) - 0.5f), y - u01(rng), cz + size * u01(rng), 0, 0, 0, 0, 0});
    // Every seventh triangle has bit 0 set, as the rock of the known map does.
    bits.tris.push_back({b, b + 1, b + 2, 0, 0, 0, 0, 0, uint8_t(i % 7 == 0 ? 1 : 0)});
  }
  Load({g, bits, Quad("lake.png", 100, 100, 300, 250, 12, kTinWater), Quad("wet.png", 400, 50, 700, 90, 9, kTinWet)});
  BuildTriQuadtree();
  ASSERT_GT(TriQuadtreeLevels(), 4);

  std::vector<std::pair<float, float>> pts;
  for (int i = 0; i < 3000; ++i) pts.push_back({-20 + 790 * u01(rng), -20 + 790 * u01(rng)});
  for (const FixPoint& p : g.points) pts.push_back({p.x, p.z});  // vertices
  for (int i = 0; i < 200; ++i) {
    float f = u01(rng);
    pts.push_back({750 - f, 750 * u01(rng)});  // within a unit of the maximum edges
    pts.push_back({750 * u01(rng), 750 - f});
    pts.push_back({f * 25, 25});  // along grid lines
  }
  struct Filter {
    uint8_t ground, water, wet;
  };
  int answered = 0;
  for (Filter f : {Filter{1, 0, 0}, Filter{0, 1, 0}, Filter{1, 0, 1}}) {
    for (auto [x, z] : pts) {
      TinTriangle* want = nullptr;
      float expect = BruteForce(x, z, f.ground, f.water, f.wet, &want);
      g_lastHeightTriangle = nullptr;
      float got = GetTerrainHeightEx(x, z, nullptr, nullptr, f.ground, f.water, f.wet);
      ASSERT_EQ(got, expect) << x << "," << z;
      if (want) {
        ASSERT_NE(g_lastHeightTriangle, nullptr);
        const TinTriangle* t = g_lastHeightTriangle;
        // Where triangles tie in height the two searches may settle on different ones. The test
        // therefore evaluates the reported triangle's plane at the point instead of comparing
        // pointers.
        EXPECT_EQ(-(t->a * x + t->c * z + t->d), expect);
        ++answered;
      }
    }
  }
  // Guards against a run in which both sides agree mostly because neither finds anything.
  EXPECT_GT(answered, 3000);
}

}  // namespace
