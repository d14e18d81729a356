// The forest grown from a triangle's two layers (density tested against layer 0, spacing and
// types from each layer's own class), spots over ground of another class dropped, the same
// forest on every run, and the single trees of map.trees with their bad lines.
#include "world/forest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx_device.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/tga_file.h"
#include "test_support.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"
#include "world/trees.h"

namespace {

float Flat(float, float) { return 2; }

struct Grown {
  float x, y, z, viewDistance;
  int type;
};

std::vector<Grown> GridTrees() {
  std::vector<Grown> out;
  const TreeGrid* g = GetTreeGrid();
  if (!g) return out;
  for (const TreeCellBlock& cell : g->cells)
    for (const TreeCellBlock* b = &cell; b; b = b->next)
      for (int k = 0; k < b->count; ++k)
        out.push_back({b->positions[k][0], b->positions[k][1], b->positions[k][2], b->viewDistances[k], b->types[k]});
  return out;
}

int CountType(const std::vector<Grown>& trees, int type) {
  int n = 0;
  for (const Grown& t : trees) n += t.type == type;
  return n;
}

class ForestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(32, 32));
    ASSERT_TRUE(dev_.Init(32, 32));
    g_textureSize = 0;
    g_treeDistance = 120;
    dir_.Write("maps/f/trees/t.tga", testutil::SolidTga(2, 2, 0xFF00FF00u));
    // Types: 0 solid, 1 passable, 2 solid. Classes: 0 -> type 0 every 3 units, 1 -> type 2
    // every 6, 2 -> type 1 every 3 with a jitter of 1.4.
    dir_.Write("maps/f/map.tree",
               "numtypes=3\nt.tga\n0 1 0 1 0.5 2 6 1\nt.tga\n0 1 0 1 0.5 2 2 2\nt.tga\n0 1 0 1 0.5 2 6 1\n"
               "numclasses=3\n1 0\n1 2\n1 1\nnumspacing=3\n0 3 3 0 0\n1 6 6 0 0\n2 3 3 1.4 1.4\n");
    ASSERT_TRUE(initforest(&dev_, "maps/f/map.tree", 0));
    dir_.Touch("maps/f/g.tga");
    // One 60 x 60 cell: triangle 0 below the diagonal x + z = 60, triangle 1 above it.
    dir_.Write("maps/f/map.t3d", WriteT3DText({MakeGrid("g.tga", 1, 60, 0, 0, Flat)}));
    ASSERT_TRUE(LoadT3D("maps/f", "maps/f/map.t3d", false, 0));
    BuildTriQuadtree();
  }
  void TearDown() override {
    FreeTriQuadtree();
    FreeTreeGrid();
    FreeTrees();
    g_treeDistance = 0;
    dev_.Shutdown();
  }
  void SetLayers(int triangle, uint8_t density, uint8_t forestClass, uint8_t angle = 0) {
    TinTriangle& t = texList[0].triangles[size_t(triangle)];
    t.forestDensity = density;
    t.forestClass = forestClass;
    t.forestAngle = angle;
  }
  std::vector<Grown> Grow(int triangle) {
    InitTreeGrid(0, 0, 60, 60);
    GrowTriangleForest(texList[0].triangles.data(), texList[0].points.data(), triangle);
    return GridTrees();
  }

  TempDataDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(ForestTest, LayersGrowAtLayerZerosDensityWithTheirOwnSpacingAndTypes) {
  // Half the square, 1800 square units: about 200 lattice points 3 apart, 50 points 6 apart.
  struct Case {
    uint8_t density, forestClass;
    int minType0, maxType0, minType2, maxType2;
    const char* why;
  };
  const Case cases[] = {
      {0x00, 0x00, 0, 0, 0, 0, "no density in either layer"},
      {0x0F, 0x00, 170, 205, 0, 0, "about 15 of 16 lattice points"},
      {0x04, 0x00, 30, 70, 0, 0, "about 4 of 16"},
      {0xF0, 0x10, 0, 0, 0, 0, "layer 1 alone: tested against layer 0's density of 0"},
      {0x1F, 0x10, 170, 205, 40, 52, "layer 1 at layer 0's density, every 6 units, its own type"},
  };
  for (const Case& c : cases) {
    SetLayers(0, c.density, c.forestClass);
    const std::vector<Grown> trees = Grow(0);
    const int t0 = CountType(trees, 0), t2 = CountType(trees, 2);
    EXPECT_GE(t0, c.minType0) << c.why;
    EXPECT_LE(t0, c.maxType0) << c.why;
    EXPECT_GE(t2, c.minType2) << c.why;
    EXPECT_LE(t2, c.maxType2) << c.why;
    EXPECT_EQ(int(trees.size()), t0 + t2) << c.why;
    for (const Grown& t : trees) {
      EXPECT_LT(t.x + t.z, 60.01f) << c.why << ": inside the triangle";
      EXPECT_FLOAT_EQ(t.y, 2) << "on the ground";
      // Between 58 % and 100 % of the tree distance.
      EXPECT_GE(t.viewDistance, 69.2f);
      EXPECT_LE(t.viewDistance, 120.0f);
    }
  }
  // A turned lattice grows about as many trees, at other places.
  SetLayers(0, 0x0F, 0x00, 0x07);
  const std::vector<Grown> turned = Grow(0);
  EXPECT_GE(int(turned.size()), 170);
  SetLayers(0, 0x0F, 0x00, 0x00);
  EXPECT_NE(Grow(0)[0].x, turned[0].x);
}

TEST_F(ForestTest, SpotsJitteredOntoGroundOfAnotherClassAreDroppedAndRunsRepeat) {
  SetLayers(0, 0x0F, 0x02);  // passable type 1 with jitter
  SetLayers(1, 0x0F, 0x00);
  std::vector<Grown> trees = Grow(0);
  ASSERT_GT(trees.size(), 100u);
  for (const Grown& t : trees) {
    GetGroundHeight(t.x, t.z, nullptr, nullptr);
    ASSERT_NE(g_lastHeightTriangle, nullptr);
    EXPECT_EQ(g_lastHeightTriangle->forestClass & 15, 2) << t.x << "," << t.z;
    EXPECT_LE(t.viewDistance, 60.0f) << "a passable type's view distance is halved";
  }
  // The same ground of one class keeps the spots the jitter carried over the diagonal.
  SetLayers(1, 0x0F, 0x02);
  EXPECT_GT(Grow(0).size(), trees.size());
  SetLayers(1, 0x0F, 0x00);

  // The whole forest twice: the same trees at the same places.
  BuildForest("maps/f", 0);
  const std::vector<Grown> first = GridTrees();
  BuildForest("maps/f", 0);
  const std::vector<Grown> second = GridTrees();
  ASSERT_EQ(first.size(), second.size());
  ASSERT_GT(first.size(), 200u);
  for (size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(first[k].x, second[k].x);
    EXPECT_EQ(first[k].z, second[k].z);
    EXPECT_EQ(first[k].viewDistance, second[k].viewDistance);
  }
  EXPECT_TRUE(test::Contains(test::LogMessages(dir_.path() + "/initlog.txt"), "tree file [maps/f/map.trees] not found"));
}

TEST_F(ForestTest, MapTreesAddsSingleTreesAndSkipsBadLines) {
  SetLayers(0, 0, 0);
  SetLayers(1, 0, 0);
  dir_.Write("maps/f/map.trees",
             "# single trees\r\n"
             "0 5 7.5 5\r\n"
             "3 10 1 10\r\n"   // three types: 3 is one too many
             "-1 10 1 10\n"
             "not a tree\n"
             "\n"
             "2 20 1.25 30");  // the last line without its line end
  BuildForest("maps/f", 0);
  const std::vector<Grown> trees = GridTrees();
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_FLOAT_EQ(trees[0].y, 7.5f) << "y as written, not the ground";
  EXPECT_EQ(trees[0].type, 0);
  EXPECT_FLOAT_EQ(trees[0].viewDistance, 120);
  EXPECT_EQ(trees[1].type, 2);
  EXPECT_FLOAT_EQ(trees[1].z, 30);
  const std::vector<std::string> log = test::LogMessages(dir_.path() + "/initlog.txt");
  EXPECT_TRUE(test::Contains(log, "loading tree: 0 5 7.5 5"));
  EXPECT_FALSE(test::Contains(log, "loading tree: # single trees"));
  const std::string errors = dir_.ReadLog("errors");
  EXPECT_NE(errors.find("ERROR: TreeType number 3 in map.trees is invalid (treenum not that big in map.tree).  "
                        "Skipping it."),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("TreeType number -1"), std::string::npos);
}

}  // namespace
