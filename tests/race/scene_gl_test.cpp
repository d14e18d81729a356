// The race scene drawn in a real GL context on the generated intro map: the runner's model
// covers the pixels where it stands (and not in first person), the sky box closes round
// the eye in every direction, and night fog darkens far terrain.
#include "race/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/app_globals.h"
#include "app/options.h"
#include "app/screenshot.h"
#include "platform/gfx_math.h"
#include "race/ai_guys.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "test_support.h"
#include "tools/world_data.h"
#include "ui/text2d.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr uint32_t kMarker = 0xFFFF00FFu;
const char* const kEvent = "maps/intro/events/Intro";

void NoPresent() {}

class SceneGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    haveData_ = worlddata::CopyAllData(dir_->path()) &&
                std::filesystem::exists(dir_->File("maps/intro/events/Intro/day1/Course01.course"));
    gl_ = new testgl::GlContext();
    if (!gl_->Create(kW, kH)) return;
    dev_ = new gfx::Device();
    dev_->Init(kW, kH);
    g_pd3dDevice = dev_;
    g_screenWidth = kW;
    g_screenHeight = kH;
    InitTextureCache(dev_);
    initText2D(dev_);
    SetLoadingScreenPresent(NoPresent);
    SetT3DFileReader(nullptr);
    SetTerrainTextureLoader(nullptr);
  }
  static void TearDownTestSuite() {
    InGame::Uninit();
    SetLoadingScreenPresent(nullptr);
    if (dev_) {
      uninitText2D();
      UninitTextureCache();
      dev_->Shutdown();
    }
    g_pd3dDevice = nullptr;
    delete dev_;
    delete gl_;
    delete dir_;
    dev_ = nullptr;
    gl_ = nullptr;
    dir_ = nullptr;
    loadedFlags_ = ~0u;
  }
  void SetUp() override {
    if (!haveData_) GTEST_SKIP() << "no generated intro map";
    ASSERT_NE(dev_, nullptr);
  }
  void TearDown() override {
    g_options.flags &= ~uint32_t(OPTION_FIRST_PERSON | OPTION_SHADOWS | OPTION_WATER_REFLECTIONS);
    g_doShadows = 0;
  }
  // The race of Course01, loaded again only when the flags change.
  void Load(uint32_t flags) {
    if (loadedFlags_ == flags && IsTin3DReady()) return;
    InGame::Uninit();
    FillOptionsDefaults(&g_options);
    g_textureSize = 0;
    g_weather = 0;
    ASSERT_TRUE(InGame::Init("", 0, kEvent, "day1", "Course01", nullptr, flags)) << test::ReadText(dir_->File("initlog.txt"));
    loadedFlags_ = flags;
  }
  std::vector<uint32_t> Frame(bool noPlayer = false) {
    dev_->Clear(gfx::kClearTarget, kMarker, 1, 0);
    RenderTin3D(kW, kH, 0, false, noPlayer, false);
    return gl_->ReadBack();
  }
  // Where a world point lands on the screen.
  static void Project(float x, float y, float z, int* sx, int* sy) {
    const gfx::Matrix vp = gfx::Multiply(dev_->GetTransform(gfx::kTransformView), dev_->GetTransform(gfx::kTransformProjection));
    const gfx::Vec3 c = gfx::TransformCoord(gfx::Vec3{x, y, z}, vp);
    *sx = int((c.x + 1) * 0.5f * kW);
    *sy = int((1 - c.y) * 0.5f * kH);
  }
  static float Brightness(uint32_t argb) { return float(((argb >> 16) & 255) + ((argb >> 8) & 255) + (argb & 255)) / 3; }

  static test::TempDir* dir_;
  static testgl::GlContext* gl_;
  static gfx::Device* dev_;
  static bool haveData_;
  static uint32_t loadedFlags_;
};
test::TempDir* SceneGl::dir_ = nullptr;
testgl::GlContext* SceneGl::gl_ = nullptr;
gfx::Device* SceneGl::dev_ = nullptr;
bool SceneGl::haveData_ = false;
uint32_t SceneGl::loadedFlags_ = ~0u;

TEST_F(SceneGl, TheRunnerCoversThePixelsWhereItStands) {
  Load(0);
  ASSERT_NE(g_playerModel, nullptr);
  ASSERT_GT(g_playerModel->frameCount, 0);
  const RunnerMotion& r = g_playerMotion;
  ResetCamera();  // the chase camera 3 behind, looking at the head
  const std::vector<uint32_t> with = Frame();
  const std::vector<uint32_t> without = Frame(true);
  int sx = 0, sy = 0;
  Project(r.x, r.y + 0.9f, r.z, &sx, &sy);
  ASSERT_TRUE(sx > 0 && sx < kW && sy > 0 && sy < kH) << sx << "," << sy;
  // The body covers a column about its middle; away from it the scene is the same.
  int covered = 0;
  for (int dy = -10; dy <= 10; ++dy)
    for (int dx = -6; dx <= 6; ++dx) covered += gl_->Pixel(with, sx + dx, sy + dy) != gl_->Pixel(without, sx + dx, sy + dy);
  EXPECT_GE(covered, 80) << "at " << sx << "," << sy;
  int changedFar = 0;
  for (int y = 0; y < kH / 3; ++y)
    for (int x = 0; x < kW; x += 4) changedFar += gl_->Pixel(with, x, y) != gl_->Pixel(without, x, y);
  EXPECT_EQ(changedFar, 0) << "the sky above the runner is untouched";
  for (uint32_t p : with) ASSERT_NE(p, kMarker) << "every pixel drawn";

  // In first person the runner's own model is not drawn.
  g_options.flags |= OPTION_FIRST_PERSON;
  const std::vector<uint32_t> first = Frame();
  int differ = 0;
  for (int dy = -10; dy <= 10; ++dy)
    for (int dx = -6; dx <= 6; ++dx) differ += gl_->Pixel(first, sx + dx, sy + dy) != gl_->Pixel(without, sx + dx, sy + dy);
  EXPECT_EQ(differ, 0);
  // Unless it is knocked down.
  g_playerMotion.state = kFootKnockedDown;
  const std::vector<uint32_t> down = Frame();
  g_playerMotion.state = kFootGround;
  differ = 0;
  for (int dy = -10; dy <= 10; ++dy)
    for (int dx = -6; dx <= 6; ++dx) differ += gl_->Pixel(down, sx + dx, sy + dy) != gl_->Pixel(without, sx + dx, sy + dy);
  EXPECT_GT(differ, 0);
}

TEST_F(SceneGl, AStillEyeDoesNotRefreshTheTreeList) {
  Load(0);
  ResetCamera();
  g_viewHeading += 1;  // far from the last refresh
  Frame(true);
  EXPECT_EQ(g_treeListRebuilt, 1);
  Frame(true);
  EXPECT_EQ(g_treeListRebuilt, 0) << "the eye stood still";
  g_viewerPos[0] += float(g_treeDistance) / 30 * 0.9f;
  Frame(true);
  EXPECT_EQ(g_treeListRebuilt, 0) << "moved less than a thirtieth of the tree distance";
  g_viewHeading += 0.4f;  // more than pi / 8
  Frame(true);
  EXPECT_EQ(g_treeListRebuilt, 1);
}

// The orange and white flag of control 1 and the single tree beside it: drawn only through
// the visible-tree list, which the terrain fills with the marker's triangles when it is rebuilt.
TEST_F(SceneGl, TheControlFlagAndTheTreesComeFromTheVisibleTreeList) {
  Load(0);
  ASSERT_NE(g_course, nullptr);
  const CourseControl& c = g_course->GetControl(1);
  // A few units short of the control, looking past it so that the runner does not hide it.
  g_playerMotion.x = c.x - 4;
  g_playerMotion.z = c.z - 7;
  g_playerMotion.y = GetGroundHeight(g_playerMotion.x, g_playerMotion.z, nullptr, nullptr);
  g_playerMotion.heading = 1.3f;
  ResetCamera();
  const std::vector<uint32_t> with = Frame(true);
  ASSERT_EQ(g_treeListRebuilt, 1);
  EXPECT_GT(GetTreeListCount(), 20);
  auto orange = [](uint32_t p) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return r > 180 && g > 50 && g < 170 && b < 90;
  };
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Project(c.x, c.height, c.z, &x0, &y0);
  Project(c.x, c.height + 1.5f, c.z, &x1, &y1);
  auto flagPixels = [&](const std::vector<uint32_t>& px) {
    int n = 0;
    for (int y = std::max(0, y1 - 4); y <= std::min(kH - 1, y0 + 4); ++y)
      for (int x = std::max(0, x0 - 8); x <= std::min(kW - 1, x0 + 8); ++x) n += orange(gl_->Pixel(px, x, y));
    return n;
  };
  EXPECT_GE(flagPixels(with), 4) << "the flag about " << x0 << "," << y0;

  // The eye stands still, so the list is not rebuilt: emptied, it draws neither flag nor tree.
  ClearTreeList();
  const std::vector<uint32_t> without = Frame(true);
  EXPECT_EQ(g_treeListRebuilt, 0);
  EXPECT_EQ(flagPixels(without), 0);
  int differ = 0;
  for (size_t k = 0; k < with.size(); ++k) differ += with[k] != without[k];
  EXPECT_GT(differ, 300) << "the tree beside the control and the forest beyond";
}

TEST_F(SceneGl, TheSkyClosesRoundTheEyeInEveryDirection) {
  Load(0);
  const float up = g_playerMotion.y + 40;  // above the hills: sky in all four sides
  const struct {
    float heading, pitch;
  } looks[] = {{0, 0}, {1.5707964f, 0}, {3.1415927f, 0}, {4.712389f, 0}, {0.3f, 1.5f}, {0.3f, -1.5f}};
  for (const auto& l : looks) {
    g_viewerPos[0] = g_playerMotion.x;
    g_viewerPos[1] = up;
    g_viewerPos[2] = g_playerMotion.z;
    g_viewHeading = l.heading;
    g_viewPitch = l.pitch;
    const std::vector<uint32_t> img = Frame(true);
    int marker = 0;
    for (uint32_t p : img) marker += p == kMarker;
    EXPECT_EQ(marker, 0) << "heading " << l.heading << " pitch " << l.pitch;
    // The upper half shows sky, not black.
    if (l.pitch >= 0) {
      EXPECT_GT(Brightness(gl_->Pixel(img, kW / 2, kH / 8)), 60) << l.heading;
    }
  }
}

TEST_F(SceneGl, TheRunnersShadowDarkensTheGroundOnlyInsideItsVolume) {
  Load(0);
  ResetCamera();
  g_options.flags |= OPTION_SHADOWS;
  g_doShadows = 1;
  const std::vector<uint32_t> shadowed = Frame();
  g_doShadows = 0;
  g_options.flags &= ~uint32_t(OPTION_SHADOWS);
  const std::vector<uint32_t> plain = Frame();
  int darker = 0, lighter = 0, changedSky = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float a = Brightness(gl_->Pixel(shadowed, x, y)), b = Brightness(gl_->Pixel(plain, x, y));
      darker += a < b - 4;
      lighter += a > b + 1;
      if (y < kH / 3) changedSky += a != b;
    }
  EXPECT_GT(darker, 100) << "a shadow on the ground";
  EXPECT_LT(darker, kW * kH / 4) << "only inside the volume";
  EXPECT_EQ(lighter, 0);
  EXPECT_EQ(changedSky, 0);
}

// Computer runners of the generated data, put in front of the eye: drawn with the high
// model near and the low one far, with a shadow, and gone when behind the eye.
TEST_F(SceneGl, ComputerRunnersAreDrawnWithTheirShadowsInFrontOfTheEye) {
  Load(0);
  ASSERT_EQ(AIGuyCount(), 15);
  // From the start, where the world loading puts the runner (other tests move it).
  const CourseControl& start = g_course->GetControl(0);
  g_playerMotion.x = start.x;
  g_playerMotion.z = start.z;
  g_playerMotion.y = GetGroundHeight(start.x, start.z, nullptr, nullptr);
  g_playerMotion.heading = g_course->startHeading;
  const float h = g_playerMotion.heading, px = g_playerMotion.x, pz = g_playerMotion.z;
  auto place = [&](AIGuy* g, float along) {
    g->motion.x = px + along * std::cos(h);
    g->motion.z = pz + along * std::sin(h);
    g->motion.y = GetGroundHeight(g->motion.x, g->motion.z, nullptr, nullptr);
    g->motion.heading = h + 1.5707964f;  // side on
  };
  for (int i = 0; i < AIGuyCount(); ++i) place(GetAIGuy(i), -200);  // behind the eye
  AIGuy* g = GetAIGuy(0);
  ASSERT_GT(g->highModel->frameCount, 0) << "the runner models load";
  ASSERT_GT(g->lowModel->frameCount, 0);
  // An eye over the start, or further back, looking a little down along the start heading.
  g_viewHeading = h;
  g_viewPitch = -0.15f;
  // The runner 8 ahead of the start, seen from the start and from 30 further back.
  const struct {
    float back;
    bool low;
    int covered, shadow;
  } cases[] = {{0, false, 15, 5}, {30, true, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.back);
    g_viewerPos[0] = px - c.back * std::cos(h);
    g_viewerPos[1] = g_playerMotion.y + 3 + 0.1f * c.back;
    g_viewerPos[2] = pz - c.back * std::sin(h);
    place(g, -200);
    const std::vector<uint32_t> empty = Frame(true);
    place(g, 8);
    const std::vector<uint32_t> runner = Frame(true);
    EXPECT_TRUE(g->visible);
    EXPECT_EQ(g->lowDetail, c.low);
    int sx = 0, sy = 0;
    Project(g->motion.x, g->motion.y + 0.75f, g->motion.z, &sx, &sy);
    int covered = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) covered += gl_->Pixel(runner, sx + dx, sy + dy) != gl_->Pixel(empty, sx + dx, sy + dy);
    EXPECT_GE(covered, c.covered) << "at " << sx << "," << sy;

    // By day with shadows on, the ground by it darkens; the sky does not.
    g_options.flags |= OPTION_SHADOWS;
    g_doShadows = 1;
    const std::vector<uint32_t> shadowed = Frame(true);
    g_doShadows = 0;
    g_options.flags &= ~uint32_t(OPTION_SHADOWS);
    int darker = 0, sky = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool d = Brightness(gl_->Pixel(shadowed, x, y)) < Brightness(gl_->Pixel(runner, x, y)) - 4;
        darker += d;
        if (y < kH / 4) sky += d;
      }
    EXPECT_GE(darker, c.shadow) << "its shadow";
    EXPECT_LT(darker, kW * kH / 20);
    EXPECT_EQ(sky, 0);
  }
  place(g, -200);
  Frame(true);
  EXPECT_FALSE(g->visible);
}

TEST_F(SceneGl, WaterMirrorsTheWorldOnlyInsideTheWater) {
  Load(0);
  // A spot of open water: a water triangle whose middle lies above the ground under it.
  float x = 0, z = 0, hw = -1000;
  for (const TinTexture& t : texList) {
    if (!(t.flags & kTinWater) || !t.drawable || hw > -1000) continue;
    for (const TinTriangle& tri : t.triangles) {
      const TinPoint &a = t.points[size_t(tri.i0)], &b = t.points[size_t(tri.i1)], &c = t.points[size_t(tri.i2)];
      const float cx = (a.x + b.x + c.x) / 3, cz = (a.z + b.z + c.z) / 3, cy = (a.y + b.y + c.y) / 3;
      if (GetGroundHeight(cx, cz, nullptr, nullptr) < cy - 0.5f && tri.maxX - tri.minX > 4) {
        x = cx, z = cz, hw = cy;
        break;
      }
    }
  }
  if (hw <= -1000) GTEST_SKIP() << "the generated map has no open water";
  g_viewerPos[0] = x;
  g_viewerPos[1] = hw + 6;
  g_viewerPos[2] = z;
  g_viewHeading = 0.7f;
  g_viewPitch = -0.35f;
  g_options.flags |= OPTION_WATER_REFLECTIONS;
  const std::vector<uint32_t> mirrored = Frame(true);
  g_options.flags &= ~uint32_t(OPTION_WATER_REFLECTIONS);
  const std::vector<uint32_t> plain = Frame(true);
  int differ = 0, marker = 0;
  for (size_t i = 0; i < mirrored.size(); ++i) {
    differ += mirrored[i] != plain[i];
    marker += mirrored[i] == kMarker;
  }
  if (std::getenv("SCENE_DUMP")) {
    std::vector<uint8_t> rgb;
    for (uint32_t p : mirrored) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    WriteBmp24("/tmp/l_water.bmp", kW, kH, rgb.data());
  }
  EXPECT_EQ(marker, 0);
  EXPECT_GT(differ, kW * kH / 20) << "the reflection shows in the water";
  // The sky above the horizon is outside the water: untouched by the mirror.
  int skyChanged = 0;
  for (int y = 0; y < kH / 6; ++y)
    for (int x2 = 0; x2 < kW; ++x2) skyChanged += gl_->Pixel(mirrored, x2, y) != gl_->Pixel(plain, x2, y);
  EXPECT_EQ(skyChanged, 0);
}

TEST_F(SceneGl, NightFogDarkensFarTerrain) {
  Load(RACE_NIGHT);
  ASSERT_EQ(g_fogOn, 1);
  ResetCamera();
  g_viewPitch = -0.2f;  // near ground at the bottom, far ground towards the horizon
  const std::vector<uint32_t> fogged = Frame(true);
  g_fogOn = 0;
  dev_->SetRenderState(gfx::kRsFogEnable, 0);
  const std::vector<uint32_t> clear = Frame(true);
  g_fogOn = 1;
  // Rows of ground 4 and 80 units ahead of the eye: fog ends at 50.
  auto rowAhead = [&](float d) {
    const float x = g_viewerPos[0] + d * std::cos(g_viewHeading), z = g_viewerPos[2] + d * std::sin(g_viewHeading);
    int sx = 0, sy = 0;
    Project(x, GetGroundHeight(x, z, nullptr, nullptr), z, &sx, &sy);
    return std::clamp(sy, 0, kH - 1);
  };
  auto row = [&](const std::vector<uint32_t>& img, int y) {
    float s = 0;
    for (int x = 0; x < kW; ++x) s += Brightness(gl_->Pixel(img, x, y));
    return s / kW;
  };
  const int farRow = rowAhead(80), nearRow = rowAhead(4);
  ASSERT_LT(farRow, nearRow);
  EXPECT_GT(row(clear, farRow), 5);
  EXPECT_LT(row(fogged, farRow), 0.2f * row(clear, farRow)) << "far ground fades into the black";
  EXPECT_GT(row(fogged, nearRow), 0.7f * row(clear, nearRow)) << "near ground keeps most of its light";
}

// The mirror pass's clip plane compares world positions, also through a mirrored view.
TEST_F(SceneGl, ClipPlaneKeepsTheWorldAboveTheWaterThroughTheMirror) {
  const gfx::Matrix view = gfx::MatrixLookAtLH(gfx::Vec3{0, 0, -5}, gfx::Vec3{0, 0, 0}, gfx::Vec3{0, 1, 0});
  const float plane[4] = {0, 1, 0, 0};
  struct V {
    float x, y, z;
    uint32_t c;
  };
  const V quad[4] = {{-1, 1, 0, 0xFFFFFFFFu}, {1, 1, 0, 0xFFFFFFFFu}, {-1, -1, 0, 0xFFFFFFFFu}, {1, -1, 0, 0xFFFFFFFFu}};
  auto draw = [&](bool mirrored) {
    dev_->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
    dev_->SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(1.0f, float(kW) / kH, 0.2f, 100));
    dev_->SetTransform(gfx::kTransformView, mirrored ? gfx::Multiply(gfx::MatrixReflect(plane), view) : view);
    dev_->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    dev_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    dev_->SetRenderState(gfx::kRsFogEnable, 0);
    dev_->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    dev_->SetTexture(0, nullptr);
    dev_->SetClipPlane(0, plane);
    dev_->SetRenderState(gfx::kRsClipPlaneEnable, 1);
    dev_->SetVertexFormat(gfx::kFvfXyz | gfx::kFvfDiffuse);
    dev_->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, quad, sizeof(V));
    dev_->SetRenderState(gfx::kRsClipPlaneEnable, 0);
    dev_->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    return gl_->ReadBack();
  };
  auto lit = [&](const std::vector<uint32_t>& img, int y) { return (gl_->Pixel(img, kW / 2, y) & 0xFFFFFF) == 0xFFFFFF; };
  const int above = kH / 2 - 20, below = kH / 2 + 20;
  const std::vector<uint32_t> straight = draw(false);
  EXPECT_TRUE(lit(straight, above));
  EXPECT_FALSE(lit(straight, below)) << "the world below the plane is cut";
  const std::vector<uint32_t> mirror = draw(true);
  EXPECT_FALSE(lit(mirror, above));
  EXPECT_TRUE(lit(mirror, below)) << "the kept upper half shows mirrored below";
}

}  // namespace
