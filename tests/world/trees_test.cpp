// The tree file read into tree types and forest classes (its optional parts, its limits and
// its failures), the runner's collision with the listed trees, and the trees and a queued
// control marker drawn far to near with distance fading in a real GL context.
#include "world/trees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/tga_file.h"
#include "test_support.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/tree_grid.h"

namespace {

constexpr uint32_t kGreen = 0xFF00C000u, kRed = 0xFFC00000u, kBlack = 0xFF000000u, kTreeSeen = 0xFF009A00u;

std::vector<uint8_t> Tga(uint32_t argb) { return testutil::SolidTga(4, 4, argb); }

std::string Numbers(int from, int count) {
  std::string s;
  for (int k = 0; k < count; ++k) s += " " + std::to_string((from + k) % 3);
  return s;
}

// Three types: one in the map's trees folder, one beside the tree file, one in the base
// trees folder.
std::string GoodFile() {
  return "// a comment line does not count\n"
         "numtypes=3\n"
         "pine.tga\n"
         "0.4 0.6 0.45 0.55 0.5 4 10 1 0.3\n"
         "bush.tga\n"
         "0.3 0.7 0.3 0.7 1.0 2 1.5 2\n"
         "rock.tga\n"
         "0.4 0.6 0.4 0.6 1.0 2 2 1\n"
         "numclasses=3\n"
         "40" + Numbers(0, 40) + "\n"
         "3 1 7 2\n"
         "0\n"
         "numspacing=2\n"
         "0 0.5 6 -1 2\n"
         "9 4 4 1 1\n";
}

class TreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(160, 120));
    ASSERT_TRUE(dev_.Init(160, 120));
    g_textureSize = 0;
    dir_.Write("maps/t/trees/pine.tga", Tga(kGreen));
    dir_.Write("maps/t/bush.tga", Tga(0xFF00FF80u));
    dir_.Write("trees/rock.tga", Tga(0xFF808080u));
  }
  void TearDown() override {
    FreeTrees();
    g_textureSize = 128;
    dev_.Shutdown();
  }
  bool Load(const std::string& text) {
    dir_.Write("maps/t/map.tree", text);
    return initforest(&dev_, "maps/t/map.tree", 0);
  }

  TempDataDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(TreesTest, ReadsTypesClassesAndSpacingWithTheirLimits) {
  ASSERT_TRUE(Load(GoodFile())) << dir_.ReadLog();
  ASSERT_EQ(GetTreeTypeCount(), 3);
  const TreeType* pine = GetTreeType(0);
  EXPECT_FLOAT_EQ(pine->width, 4);
  EXPECT_FLOAT_EQ(pine->height, 10);
  EXPECT_FLOAT_EQ(pine->sizeVariation, 0.3f);
  EXPECT_NE(pine->texture, nullptr);
  EXPECT_NE(pine->vertexBuffer, nullptr);
  EXPECT_FLOAT_EQ(GetTreeType(1)->sizeVariation, 0) << "no ninth number";
  EXPECT_NE(GetTreeType(2)->texture, nullptr) << "found in the base trees folder";

  // S = 1 is solid, anything else passable; out-of-range types read the nearest end.
  EXPECT_FALSE(IsTreePassable(0));
  EXPECT_TRUE(IsTreePassable(1));
  EXPECT_FALSE(IsTreePassable(2));
  EXPECT_FALSE(IsTreePassable(-4)) << "reads type 0";
  EXPECT_FALSE(IsTreePassable(99)) << "reads the last type";

  ASSERT_EQ(GetForestClassCount(), 3);
  EXPECT_EQ(GetForestClass(0)->typeCount, 32) << "a class holds at most 32 types";
  EXPECT_EQ(GetForestClass(1)->typeCount, 2) << "type 7 does not exist";
  EXPECT_EQ(PickForestTreeType(0, 31), 31 % 3);
  EXPECT_EQ(PickForestTreeType(0, 32), 0) << "n mod the type count";
  EXPECT_EQ(PickForestTreeType(1, 1), 2);
  EXPECT_EQ(PickForestTreeType(2, 5), -1) << "a class without types";
  EXPECT_EQ(PickForestTreeType(3, 5), -1) << "a class the file does not have";

  float spacing[2], jitter[2];
  GetForestSpacing(0, spacing, jitter);
  EXPECT_FLOAT_EQ(spacing[0], 1) << "spacing below 1 becomes 1";
  EXPECT_FLOAT_EQ(spacing[1], 6);
  EXPECT_FLOAT_EQ(jitter[0], 0) << "negative jitter becomes 0";
  EXPECT_FLOAT_EQ(jitter[1], 2);
  for (int c : {1, 5}) {
    GetForestSpacing(c, spacing, jitter);
    EXPECT_FLOAT_EQ(spacing[0], 3) << c;
    EXPECT_FLOAT_EQ(jitter[1], 1.5f) << c;
  }
  EXPECT_TRUE(test::Contains(test::LogMessages(dir_.path() + "/initlog.txt"), "loading tree file [maps/t/map.tree]..."));

  EXPECT_TRUE(FreeTrees());
  EXPECT_EQ(GetTreeTypeCount(), 0);
  EXPECT_EQ(PickForestTreeType(0, 0), -1) << "no classes loaded";
}

TEST_F(TreesTest, BadFilesFailAndTheOptionalPartsMayBeMissing) {
  const std::string types1 = "numtypes=1\npine.tga\n0.4 0.6 0.45 0.55 0.5 4 10 1\n";
  struct Case {
    std::string text;
    bool loads;
    const char* why;
  };
  const Case cases[] = {
      {types1 + "numclasses=1\n1 0\nnumspacing=0\n1 9 9 0 0\n", true, "a spacing count of 0 ends the file"},
      {types1 + "numclasses=1\n1 0\n", true, "no spacing section"},
      {"numtypes=0\nnumclasses=0\n", true, "no types at all"},
      {"numtypes=256\n", false, "more than 255 types"},
      {"numtypes 1\npine.tga\n", false, "a count line without '='"},
      {"numtypes=1\nmissing.tga\n0.4 0.6 0.45 0.55 0.5 4 10 1\nnumclasses=0\n", false, "a texture that is not there"},
      {"numtypes=1\n../../etc/pine.tga\n0.4 0.6 0.45 0.55 0.5 4 10 1\nnumclasses=0\n", false, "a texture outside the data"},
      {"numtypes=1\npine.tga\n0.4 0.6 0.45\nnumclasses=0\n", false, "a short numbers line"},
      {types1 + "numclasses=-1\n", false, "a negative class count"},
      {types1 + "numclasses=2\n1 0\n", false, "a class line missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.text), c.loads) << c.why;
  std::filesystem::remove(dir_.path() + "/maps/t/map.tree");
  EXPECT_FALSE(initforest(&dev_, "maps/t/map.tree", 0)) << "no file";
}

TEST(TreeFade, AlphaAndSizeFromDepthAndPosition) {
  EXPECT_EQ(TreeFadeAlpha(100, 75), 128) << "three quarters of the way";
  EXPECT_EQ(TreeFadeAlpha(100, 100), 0);
  EXPECT_EQ(TreeFadeAlpha(100, 130), 0);
  EXPECT_EQ(TreeFadeAlpha(100, 50), 255);
  EXPECT_EQ(TreeFadeAlpha(100, 5), 255);
  EXPECT_EQ(TreeFadeAlpha(0, 5), 0);
  EXPECT_FLOAT_EQ(TreeSizeScale(12.5f, 3, 7, 0), 1) << "no variation: the type's own size";
  // h = ((100 * 22.5) * 1103515245 + 12345) >> 16 mod 100, shrinking by h % of the variation.
  const uint32_t h = ((2250u * 1103515245u + 12345u) >> 16) % 100;
  EXPECT_FLOAT_EQ(TreeSizeScale(12.5f, 3, 7, 0.5f), 1 - float(h) * 0.5f * 0.01f);
}

TEST_F(TreesTest, RunnersAreTurnedAlongSolidTrunksAndShakePassableOnes) {
  ASSERT_TRUE(Load(GoodFile()));
  AddTree(10, 0, 10, 100, 0);   // solid pine
  AddTree(20, 0, 10, 100, 1);   // passable bush
  AddTree(30, 0, 10, 100, 0);   // a pine far in depth from the runner
  AddSortedTriangle(0, 0, 0, 100, 0);
  TreeInstance* l = GetTreeList();
  l[0].depth = 3;
  l[1].depth = 3;
  l[2].depth = 9;  // 5 or more from the runner's depth 4: not met
  l[3].depth = 4;

  // Straight at the pine: no way round, the runner stays.
  const float p[3] = {9.5f, 1, 10};
  float q[3] = {10.2f, 1, 10};
  EXPECT_EQ(CollideWithTrees(p, q, 4), 1);
  EXPECT_FLOAT_EQ(q[0], 9.5f);
  EXPECT_FLOAT_EQ(q[2], 10);
  // At a slant it slides along the tangent, at most one unit, height kept.
  const float p2[3] = {9.6f, 1, 9.9f};
  float q2[3] = {10.4f, 2, 10.3f};
  EXPECT_EQ(CollideWithTrees(p2, q2, 4), 1);
  const float ex = 0.4f / std::hypot(0.4f, 0.1f), ez = 0.1f / std::hypot(0.4f, 0.1f);
  const float ux = 0.8f / std::hypot(0.8f, 0.4f), uz = 0.4f / std::hypot(0.8f, 0.4f);
  const float along = ux * ez - uz * ex;
  EXPECT_NEAR(q2[0], 9.6f + along * ez, 1e-5f);
  EXPECT_NEAR(q2[2], 9.9f - along * ex, 1e-5f);
  EXPECT_FLOAT_EQ(q2[1], 2);

  // The bush shakes once; brushing it again while it shakes does not restart it.
  const float b[3] = {19.7f, 1, 10};
  float bq[3] = {20.2f, 1, 10};
  EXPECT_EQ(CollideWithTrees(b, bq, 4), 2);
  EXPECT_EQ(l[1].shake, 255);
  EXPECT_FLOAT_EQ(bq[0], 20.2f) << "a bush does not turn the runner";
  l[1].shake = 100;
  EXPECT_EQ(CollideWithTrees(b, bq, 4), 2);
  EXPECT_EQ(l[1].shake, 100);

  // Too far in depth, or no tree in the box: free.
  const float f[3] = {29.7f, 1, 10};
  float fq[3] = {30.2f, 1, 10};
  EXPECT_EQ(CollideWithTrees(f, fq, 4), 0);
  const float n[3] = {10, 1, 12};
  float nq[3] = {10.5f, 1, 12};
  EXPECT_EQ(CollideWithTrees(n, nq, 4), 0);
  const float e[3] = {0, 1, 0};
  float eq[3] = {0.1f, 1, 0};
  EXPECT_EQ(CollideWithTrees(e, eq, 4), 0) << "the queued triangle at (0, 0) is no tree";
}

// Seen from the origin looking north: a pine 20 ahead in front of a control marker 40 ahead.
class TreeDrawGl : public TreesTest {
 protected:
  void SetUp() override {
    TreesTest::SetUp();
    InitTextureCache(&dev_);
    g_worldTextureGroup = CreateTextureGroup(512);
    SetTerrainTextureLoader(nullptr);
    dev_.SetRenderState(gfx::kRsLighting, 0);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    dev_.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(float(M_PI / 3), 1.33f, 0.2f, 2000));
    dev_.SetTransform(gfx::kTransformView, gfx::MatrixLookAtLH({0, 5, 0}, {0, 5, 1}, {0, 1, 0}));
  }
  void TearDown() override {
    ReleaseTexList();
    UninitTextureCache();
    g_worldTextureGroup = -1;
    TreesTest::TearDown();
  }
  std::vector<uint32_t> Frame(float multiplier) {
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, kBlack, 1, 0);
    const float eye[3] = {0, 5, 0}, north[2] = {0, 1};
    UpdateTreeDepths(eye, north);
    SortTreeList();
    RenderTrees(&dev_, north, 0, multiplier);
    return gl_.ReadBack();
  }
  uint32_t At(const std::vector<uint32_t>& px, float x, float y, float z) {
    const gfx::Matrix vp =
        gfx::Multiply(dev_.GetTransform(gfx::kTransformView), dev_.GetTransform(gfx::kTransformProjection));
    const gfx::Vec3 c = gfx::TransformCoord(gfx::Vec3{x, y, z}, vp);
    return gl_.Pixel(px, int((c.x + 1) * 0.5f * 160), int((1 - c.y) * 0.5f * 120));
  }
};

TEST_F(TreeDrawGl, TreesAndMarkersDrawFarToNearAndFadeWithDepth) {
  ASSERT_TRUE(Load("numtypes=1\npine.tga\n0 1 0 1 0.5 4 10 1\nnumclasses=0\n"));
  // A two-sided control marker: a wall across the view from x -10 to 10, y 0 to 20, at z 40.
  dir_.Write("maps/t/control.jpg", Tga(kRed));
  FixTexture marker;
  marker.path = "control.jpg";
  marker.flags = kTinTwoSided;
  marker.points = {{-10, 0, 40, 0, 0, 0, 0, 0xffffffff},
                   {10, 0, 40, 1, 0, 0, 0, 0xffffffff},
                   {-10, 20, 40, 0, 1, 0, 0, 0xffffffff},
                   {10, 20, 40, 1, 1, 0, 0, 0xffffffff}};
  marker.tris = {{0, 1, 2, 0, 0, 0, 0, 0, 14}, {1, 3, 2, 0, 0, 0, 0, 0, 14}};
  dir_.Write("maps/t/m.t3d", WriteT3DText({marker}));
  ASSERT_TRUE(LoadT3D("maps/t", "maps/t/m.t3d", false, 0));
  ASSERT_TRUE(texList[0].flags & kTinControlMarker);
  ASSERT_TRUE(CreateVertexBuffers(&dev_));

  AddSortedTriangle(0, 0, 40, 150, 0);
  AddSortedTriangle(0, 1, 40, 150, 0);
  AddTree(0, 0, 20, 100, 0);  // 4 wide, 10 high, full alpha at depth 20 of 100
  auto px = Frame(1);
  // The billboards' grey 0xCC shades the texture: green 0xC0 shows as 0x9A.
  EXPECT_EQ(At(px, 0, 5, 20), kTreeSeen) << "the nearer tree over the marker";
  EXPECT_EQ(At(px, 4, 15, 40), kRed) << "the marker beside and above the tree";
  EXPECT_EQ(At(px, 15, 5, 40), kBlack) << "beyond the marker's edge";
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsCullMode), uint32_t(gfx::kCullCcw));
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsAlphaTestEnable), 0u);

  // At three quarters of its fade distance the tree is half transparent over the marker.
  GetTreeList()[2].viewDistance = 80.0f / 3;
  px = Frame(1);
  const uint32_t mixed = At(px, 0, 5, 20);
  EXPECT_NEAR(int((mixed >> 16) & 255), 0xC0 / 2, 6) << std::hex << mixed;
  EXPECT_NEAR(int((mixed >> 8) & 255), 0x9A / 2, 6) << std::hex << mixed;
  // At its fade distance it is gone; so is everything with a multiplier of 0.
  GetTreeList()[2].viewDistance = 20;
  px = Frame(1);
  EXPECT_EQ(At(px, 0, 5, 20), kRed);
  px = Frame(0);
  EXPECT_EQ(At(px, 4, 15, 40), kBlack);
}

}  // namespace
