#include "world/terrain_draw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/terrain.h"

namespace {

struct CullTest : ::testing::Test {
  void SetUp() override {
    texList.clear();
    const float eye[3] = {0, 5, 0};
    SetViewWedge(eye, 0, 100);  // looking along +x
    g_terrainDistance = 2000;
  }
  void TearDown() override { ReleaseTexList(); }
  void AddBox(float minX, float minZ, float maxX, float maxZ, uint32_t flags = 0) {
    TinTexture& t = texList.emplace_back();
    t.flags = flags;
    t.minX = minX;
    t.minZ = minZ;
    t.maxX = maxX;
    t.maxZ = maxZ;
  }
  bool Culled(size_t i) const { return (texList[i].flags & kTinCulled) != 0; }
};

TEST_F(CullTest, EntriesCullByDistanceWedgeAndEye) {
  struct Case {
    const char* what;
    float minX, minZ, maxX, maxZ;
    uint32_t flags;
    bool culled;
  };
  const Case cases[] = {
      {"ahead", 100, -10, 200, 10, 0, false},
      {"ahead beyond the distance", 2100, -10, 2200, 10, 0, true},
      {"far: distance doubled", 2100, -10, 2200, 10, kTinFar, false},
      {"near: distance / 3 = 666", 667, -10, 700, 10, kTinNear, true},
      {"near: inside 666", 665, -10, 700, 10, kTinNear, false},
      // Far and near: 2000 x 2 / 3 = 1333 in integers.
      {"far and near, just inside 1333", 1332.5f, -10, 1340, 10, kTinFar | kTinNear, false},
      {"far and near, past 1333", 1333.2f, -10, 1340, 10, kTinFar | kTinNear, true},
      {"behind the eye across both sides", -20, -500, -1, 500, 0, true},
      {"in front across both sides", 1, -500, 20, 500, 0, false},
      {"around the eye", -10, -10, 10, 10, 0, false},
      {"left of the wedge", 10, 100, 20, 200, 0, true},
      {"right of the wedge", 10, -200, 20, -100, 0, true},
      {"beside but reaching into the wedge", 10, 5, 200, 200, 0, false},
  };
  for (const Case& c : cases) AddBox(c.minX, c.minZ, c.maxX, c.maxZ, c.flags);
  AddBox(100, -10, 200, 10);
  texList.back().disabled = 1;
  CullTextureChunks();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Culled(i), cases[i].culled) << cases[i].what;
  EXPECT_TRUE(Culled(std::size(cases)));  // disabled entries stay culled
  // The bit is recomputed each time: turning round culls what was ahead.
  const float eye[3] = {0, 5, 0};
  SetViewWedge(eye, 3.14159265f, 100);
  CullTextureChunks();
  EXPECT_TRUE(Culled(0));
  EXPECT_FALSE(Culled(7));
}

TEST_F(CullTest, ViewDepthFromTheApex) {
  // The apex lies 10 units behind the eye (0.1 x plant distance 100).
  EXPECT_NEAR(GetViewDepth(10, 0), 20, 1e-5);
  EXPECT_NEAR(GetViewDepth(-5, 0), 5, 1e-5);  // behind the eye, still in the wedge
  EXPECT_EQ(GetViewDepth(-20, 0), 0);         // behind the apex
  EXPECT_EQ(GetViewDepth(0, 100), 0);         // off to the side
  // Exact side planes: heading 30 degrees makes the first side normal (1, 0).
  g_viewDir[0] = std::cos(0.5235988f);
  g_viewDir[1] = std::sin(0.5235988f);
  g_viewSideNormals[0][0] = 1;
  g_viewSideNormals[0][1] = 0;
  g_viewSideNormals[1][0] = 0.5f;
  g_viewSideNormals[1][1] = std::sqrt(0.75f);
  g_viewApexOffset[0] = g_viewApexOffset[1] = 0;
  EXPECT_EQ(GetViewDepth(0, 50), 0);  // on the plane
  EXPECT_GT(GetViewDepth(0.01f, 50), 0);
}

TEST_F(CullTest, TriangleAndQuadOutsideView) {
  TinPoint p[6];
  const float xy[6][2] = {{50, 100}, {60, 120}, {55, 200}, {50, -1}, {60, 120}, {55, 200}};
  for (int i = 0; i < 6; ++i) {
    p[i].x = xy[i][0];
    p[i].z = xy[i][1];
  }
  EXPECT_TRUE(TriangleOutsideView(p, 0, 1, 2, 0));   // all left of the wedge
  EXPECT_FALSE(TriangleOutsideView(p, 3, 4, 5, 0));  // one corner inside
  // The triangle's apex moves back by the distance, widening the wedge.
  EXPECT_FALSE(TriangleOutsideView(p, 0, 1, 2, 200));

  EXPECT_FALSE(QuadOutsideView(10, -5, 20, -5, 10, 5, 20, 5, 100));
  EXPECT_TRUE(QuadOutsideView(110, -5, 120, -5, 110, 5, 120, 5, 100));  // beyond
  EXPECT_TRUE(QuadOutsideView(-10, -5, -20, -5, -10, 5, -20, 5, 100));  // behind
  EXPECT_TRUE(QuadOutsideView(10, 50, 20, 50, 10, 60, 20, 60, 100));    // left
}

TEST(TerrainBuffers, IndexWidthAndOrder) {
  EXPECT_FALSE(TerrainNeedsWideIndices(10000, 21333));  // 63999 indices
  EXPECT_TRUE(TerrainNeedsWideIndices(10000, 21334));   // 64002
  EXPECT_FALSE(TerrainNeedsWideIndices(65535, 100));
  EXPECT_TRUE(TerrainNeedsWideIndices(65536, 100));  // unsplit entries with many points never wrap

  TinTexture t;
  t.points.resize(70000);
  t.points[69999].x = 3;
  t.points[69999].colour = 0xff102030u;
  t.points[69999].detailV = 7;
  TinTriangle tri;
  tri.i0 = 1;
  tri.i1 = 2;
  tri.i2 = 69999;
  t.triangles = {tri};
  uint32_t wide[3];
  FillTerrainIndices(t, wide, true);
  EXPECT_EQ(wide[0], 1u);
  EXPECT_EQ(wide[1], 69999u);  // i0, i2, i1: the reverse of the file's winding
  EXPECT_EQ(wide[2], 2u);
  t.triangles[0].i2 = 9;
  uint16_t narrow[3];
  FillTerrainIndices(t, narrow, false);
  EXPECT_EQ(narrow[1], 9);
  std::vector<TerrainVertex> v(t.points.size());
  FillTerrainVertices(t, v.data());
  EXPECT_EQ(v[69999].x, 3);
  EXPECT_EQ(v[69999].colour, 0xff102030u);
  EXPECT_EQ(v[69999].detailV, 7);
}

}  // namespace
