// The terrain drawn in a real GL context: a fixture seen from straight above shows ground
// where it should and nothing where culling, flags or the wedge remove it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx_device.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"

namespace {

// An uncompressed 32-bit TGA of one colour, top row first.
std::vector<uint8_t> SolidTga(uint32_t argb, int w = 2, int h = 2) {
  std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), 0, uint8_t(h), 0, 32, 0x28};
  for (int i = 0; i < w * h; ++i) {
    b.push_back(uint8_t(argb));
    b.push_back(uint8_t(argb >> 8));
    b.push_back(uint8_t(argb >> 16));
    b.push_back(uint8_t(argb >> 24));
  }
  return b;
}

FixTexture Flat(const std::string& path, float x0, float z0, float x1, float z1, float y, uint32_t flags = 0) {
  FixTexture t;
  t.path = path;
  t.flags = flags;
  // Counter-clockwise in the map view (x right, z up), as the files have them.
  t.points = {{x0, y, z0, 0, 0, 0, 0, 0xffffffff},
              {x1, y, z0, 1, 0, 0, 0, 0xffffffff},
              {x0, y, z1, 0, 1, 0, 0, 0xffffffff},
              {x1, y, z1, 1, 1, 0, 0, 0xffffffff}};
  t.tris = {{0, 1, 2, 0, 0, 0, 0, 0, 14}, {1, 3, 2, 0, 0, 0, 0, 0, 14}};
  return t;
}

struct Queued {
  int entry, triangle;
  float depth;
  uint8_t wet;
};
std::vector<Queued> g_queued;
void Queue(int entry, int triangle, float depth, uint8_t wet) { g_queued.push_back({entry, triangle, depth, wet}); }

constexpr uint32_t kGreen = 0xFF00A000u, kRed = 0xFFC00000u, kBlue = 0xFF0000C0u, kBlack = 0xFF000000u;

class TerrainGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(200, 150));
    ASSERT_TRUE(dev_.Init(200, 150));
    InitTextureCache(&dev_);
    g_worldTextureGroup = CreateTextureGroup(512);
    SetTerrainTextureLoader(nullptr);  // the real texture cache
    g_textureSize = 0;                 // images at their own size, texel for texel
    dev_.SetRenderState(gfx::kRsLighting, 0);
    // Straight down from above (50, 100, 20): x right and z (north) up on screen, one
    // world unit per pixel.
    // View x = x - 50, view up = z - 20, depth = 100 - y (a rotation, so still left-handed).
    gfx::Matrix view = gfx::Matrix::Identity();
    view.m[1][1] = 0;
    view.m[1][2] = -1;
    view.m[2][1] = 1;
    view.m[2][2] = 0;
    view.m[3][0] = -50;
    view.m[3][1] = -20;
    view.m[3][2] = 100;
    dev_.SetTransform(gfx::kTransformView, view);
    gfx::Matrix proj = gfx::Matrix::Identity();
    proj.m[0][0] = 2.0f / 200;
    proj.m[1][1] = 2.0f / 150;
    proj.m[2][2] = 1.0f / 200;
    dev_.SetTransform(gfx::kTransformProjection, proj);
    const float eye[3] = {50, 100, 0};
    SetViewWedge(eye, 3.14159265f / 2, 100);  // heading north
    g_terrainDistance = 2000;
    g_groundDetail = 1;
    g_treeListRebuilt = 0;
    g_queued.clear();
    SetSortedTriangleSink(Queue);
  }
  void TearDown() override {
    SetSortedTriangleSink(nullptr);
    ReleaseTexList();
    UninitTextureCache();
    g_worldTextureGroup = -1;
    g_textureSize = 128;
    dev_.Shutdown();
  }
  // Pixel of world ground point (x, z).
  uint32_t At(const std::vector<uint32_t>& px, float x, float z) const {
    return gl_.Pixel(px, int(x + 50), int(95 - z));
  }
  void Frame(uint32_t cull) {
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, kBlack, 1.0f, 0);
    DrawTerrain(&dev_, cull);
  }

  TempDataDir dir;
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(TerrainGl, GroundShowsFromAboveAndCullingRemovesWhatItShould) {
  dir.Write("maps/g/grass.tga", SolidTga(kGreen));
  dir.Write("maps/g/rock.tga", SolidTga(kRed));
  dir.Write("maps/g/water.tga", SolidTga(0x80000000u | (kBlue & 0xFFFFFF)));
  dir.Write("maps/g/thin.tga", SolidTga(0xC8FFFFFFu));  // alpha 200: under the 240 reference
  dir.Write("maps/g/thin2.tga", SolidTga(0xC8FFFFFFu));
  dir.Write("maps/g/control.jpg", SolidTga(kRed));  // any image the decoder reads
  dir.Write("maps/g/clip_me.tga", SolidTga(kRed));
  dir.Write("maps/g/sorted.tga", SolidTga(kRed));
  dir.Write("maps/g/two.tga", SolidTga(kBlue));
  std::vector<FixTexture> texs = {
      Flat("grass.tga", 0, 0, 100, 80, 0),                           // 0: the ground, north of the eye
      Flat("rock.tga", 0, -50, 100, -10, 0),                         // 1: behind the eye: wedge-culled
      Flat("water.tga", 10, 10, 30, 30, 1, kTinWater),               // 2: water over the ground
      Flat("thin.tga", 40, 10, 50, 20, 2),                           // 3: alpha-tested away
      Flat("thin2.tga", 60, 10, 70, 20, 2, kTinLowAlphaRef),         // 4: reference 1 keeps it
      Flat("control.jpg", 40, 40, 50, 50, 3, kTinTwoSided),          // 5: queued, not drawn
      Flat("clip_me.tga", 60, 40, 70, 50, 3),                        // 6: never drawn
      Flat("sorted.tga", 80, 40, 90, 50, 3, kTinDepthSorted),        // 7: queued, not drawn
      Flat("two.tga", 20, 60, 30, 70, 4, kTinTwoSided | kTinClamp),  // 8: both cull modes
  };
  std::string text = WriteT3DText(texs);
  dir.Write("maps/g/map.t3d", text);
  ASSERT_TRUE(LoadT3D("maps/g", "maps/g/map.t3d", false, 0));
  ASSERT_TRUE(CreateVertexBuffers(&dev_));
  ASSERT_TRUE(CreateIndexBuffers(&dev_));
  EXPECT_EQ(texList[0].bufferTriangleCount, 2);
  EXPECT_EQ(texList[0].wideIndices, 0);

  Frame(gfx::kCullCcw);
  auto px = gl_.ReadBack();
  EXPECT_EQ(At(px, 5, 5), kGreen);
  EXPECT_EQ(At(px, 95, 75), kGreen);
  EXPECT_EQ(At(px, 50, -30), kBlack) << "behind the eye";
  EXPECT_EQ(At(px, 50, 90), kBlack) << "no terrain";
  uint32_t water = At(px, 20, 20);
  EXPECT_EQ(water & 0xFF, 0xC0u) << std::hex << water;  // texture x diffuse, no blending set
  EXPECT_EQ(At(px, 45, 15), kGreen) << "alpha 200 is not above 240";
  EXPECT_EQ(At(px, 65, 15) & 0xFFFFFF, 0xFFFFFFu) << "reference 1 keeps it";
  EXPECT_EQ(At(px, 45, 45), kGreen) << "control markers are queued, not drawn";
  EXPECT_EQ(At(px, 65, 45), kGreen) << "clip_me is never drawn";
  EXPECT_EQ(At(px, 85, 45), kGreen) << "depth-sorted entries are queued, not drawn";
  EXPECT_EQ(At(px, 25, 65), kBlue);
  EXPECT_TRUE(g_queued.empty()) << "nothing queued without a rebuild";
  EXPECT_TRUE(texList[1].flags & kTinCulled);
  EXPECT_FALSE(texList[0].flags & kTinCulled);

  // The mirror pass's clockwise culling removes ground seen from above, except two-sided.
  Frame(gfx::kCullCw);
  px = gl_.ReadBack();
  EXPECT_EQ(At(px, 5, 5), kBlack);
  EXPECT_EQ(At(px, 25, 65), kBlue);
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsCullMode), uint32_t(gfx::kCullCw));
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsAlphaTestEnable), 0u);
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsZWriteEnable), 1u);

  // A rebuild frame queues the marker's and the sorted entry's triangles with their depth.
  g_treeListRebuilt = 1;
  Frame(gfx::kCullCcw);
  ASSERT_EQ(g_queued.size(), 4u);
  EXPECT_EQ(g_queued[0].entry, 5);
  EXPECT_EQ(g_queued[2].entry, 7);
  EXPECT_EQ(g_queued[1].triangle, 1);
  EXPECT_NEAR(g_queued[0].depth, 40, 1e-4);  // first corner z 40, eye at z 0, heading north
  // Drawn back one by one in file order under the caller's states.
  dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  for (const Queued& q : g_queued) DrawTerrainTriangle(&dev_, q.entry, q.triangle, q.wet != 0);
  px = gl_.ReadBack();
  EXPECT_EQ(At(px, 45, 45), kRed);
  EXPECT_EQ(At(px, 85, 45), kRed);
  DrawTerrainTriangle(&dev_, 99, 0, false);  // stale entries draw nothing
  DrawTerrainTriangle(&dev_, 5, 7, false);
}

TEST_F(TerrainGl, WetEntriesScrollWithTheStageTransform) {
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28};
  for (uint32_t c : {kRed, kBlue})
    for (int k = 0; k < 4; ++k) tga.push_back(uint8_t(c >> (8 * k)));
  dir.Write("maps/g/stream.tga", tga);
  FixTexture s = Flat("stream.tga", 0, 0, 100, 60, 0, kTinWater | kTinWet);
  dir.Write("maps/g/map.t3d", WriteT3DText({s}));
  ASSERT_TRUE(LoadT3D("maps/g", "maps/g/map.t3d", false, 0));
  ASSERT_TRUE(CreateVertexBuffers(&dev_));
  ASSERT_TRUE(CreateIndexBuffers(&dev_));
  gfx::Matrix phase = gfx::Matrix::Identity();
  for (float offset : {0.0f, 0.5f}) {
    phase.m[2][0] = offset;
    dev_.SetTransform(gfx::kTransformTexture0, phase);
    Frame(gfx::kCullCcw);
    auto px = gl_.ReadBack();
    EXPECT_EQ(At(px, 10, 30), offset == 0 ? kRed : kBlue) << offset;
    EXPECT_EQ(At(px, 90, 30), offset == 0 ? kBlue : kRed) << offset;
  }
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssTextureTransformFlags), uint32_t(gfx::kTtfDisable));
}

TEST_F(TerrainGl, DetailTextureOnTheSecondStage) {
  dir.Write("maps/g/grass.tga", SolidTga(0xFF00C000u));
  dir.Write("maps/g/grey.tga", SolidTga(0xFF808080u));
  dir.Write("maps/g/holes.tga", SolidTga(0x00FF0000u));  // blend amount 0: the ground shows
  FixTexture a = Flat("grass.tga", 0, 0, 40, 40, 0), b = Flat("grass.tga", 50, 0, 90, 40, 0);
  a.detailPath = "grey.tga";
  b.detailPath = "holes.tga";
  b.detailMode = 1;
  dir.Write("maps/g/map.t3d", WriteT3DBinary({a, b}, 3));
  ASSERT_TRUE(LoadT3D("maps/g", "maps/g/map.t3d", false, 0));
  ASSERT_EQ(texList[0].detailPath, "maps/g/grey.tga");
  ASSERT_TRUE(CreateVertexBuffers(&dev_));
  ASSERT_TRUE(CreateIndexBuffers(&dev_));
  for (uint8_t detail : {0, 1}) {
    g_groundDetail = detail;
    Frame(gfx::kCullCcw);
    auto px = gl_.ReadBack();
    uint32_t g = (At(px, 20, 20) >> 8) & 0xFF;
    EXPECT_NEAR(int(g), detail ? 0x60 : 0xC0, 2) << int(detail);  // modulated by grey
    EXPECT_EQ(At(px, 70, 20) & 0xFFFFFF, 0x00C000u) << int(detail);
  }
  EXPECT_EQ(dev_.GetTextureStageState(1, gfx::kTssColorOp), uint32_t(gfx::kTopDisable));
}

}  // namespace
