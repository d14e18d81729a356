/*
 * Draws a sky of six single-coloured faces through a real GL context and tells from the centre
 * pixel which face lies in a given direction. The fixture owns the context, the device and a
 * temporary current directory; a test writes the face files, calls InitSkybox and then samples
 * with Look. The face files and the load log are found relative to that directory, so it has to be
 * entered before the sky is loaded. Further checks cover render states, missing faces, path
 * rewriting, texture sizes and release.
 */
#include "world/skybox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"

namespace {

// Indexed by face number, like kColour and kDirections: the three tables must keep the same order,
// or a correct sky would fail.
const char* const kSuffix[kSkyFaceCount] = {"up", "ft", "bk", "lf", "rt", "dn"};
const uint32_t kColour[kSkyFaceCount] = {0xFF2080FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF804020u};
constexpr uint32_t kClear = 0xFF000000u;

// The hook is given a plain function, so its values go to a global that SetUp clears before each
// test.
std::vector<float> g_progress;
void RecordProgress(float f) { g_progress.push_back(f); }

class SkyboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(64, 64));
    ASSERT_TRUE(dev_.Init(64, 64));
    g_pd3dDevice = &dev_;
    cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path());
    g_progress.clear();
    SetSkyboxProgressHook(RecordProgress);
  }
  // The sky goes while the device is still up, since its textures and buffers live there; the hook
  // and the globals are reset so that they do not reach the next test.
  void TearDown() override {
    UninitSkybox();
    SetSkyboxProgressHook(nullptr);
    g_textureSize = 0;
    cwd_.reset();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
  }
  void WriteFaces(const std::string& base, bool withDown) {
    for (int f = 0; f < kSkyFaceCount; ++f) {
      if (f == kSkyDown && !withDown) continue;
      ASSERT_TRUE(testutil::WriteFile(dir_ / (base + "_" + kSuffix[f] + ".tga"), testutil::SolidTga(8, 8, kColour[f])));
    }
  }
  // The centre pixel looking from the camera along a direction.
  uint32_t Look(const gfx::Vec3& dir, bool mirror) {
    // With the eye off the origin, a sky that fails to follow the camera shows up as well.
    const gfx::Vec3 eye{10, 5, -3};
    // A look-at matrix breaks down when up is parallel to the view direction, so vertical looks
    // take +z as up.
    const gfx::Vec3 up = std::fabs(dir.y) > 0.5f ? gfx::Vec3{0, 0, 1} : gfx::Vec3{0, 1, 0};
    dev_.SetTransform(gfx::kTransformView, gfx::MatrixLookAtLH(eye, {eye.x + dir.x, eye.y + dir.y, eye.z + dir.z}, up));
    dev_.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(float(M_PI / 2), 1, 0.1f, 100));
    // Nothing would pass a depth test against a depth of 0: the sky must not test.
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, kClear, 0.0f, 0);
    const float camera[3] = {eye.x, eye.y, eye.z};
    DrawSkybox(&dev_, camera, mirror);
    auto px = gl_.ReadBack();
    return gl_.Pixel(px, 32, 32);
  }

  testgl::GlContext gl_;
  gfx::Device dev_;
  testutil::TempDir dir_;
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
};

const gfx::Vec3 kDirections[kSkyFaceCount] = {{0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}};

TEST_F(SkyboxTest, EveryFaceSurroundsTheCameraUnderCounterClockwiseCulling) {
  WriteFaces("sky/day", true);
  ASSERT_TRUE(InitSkybox(&dev_, "sky/day", "tga", 0, 0));
  // Culling has to be on here: without it a face wound the wrong way round would show its colour
  // too.
  ASSERT_EQ(dev_.GetRenderState(gfx::kRsCullMode), uint32_t(gfx::kCullCcw));
  for (int f = 0; f < kSkyFaceCount; ++f) EXPECT_EQ(Look(kDirections[f], false), kColour[f]) << kSuffix[f];
  // Depth and wrapping come back for the rest of the scene.
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsZEnable), 1u);
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsZWriteEnable), 1u);
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssAddressU), uint32_t(gfx::kAddressWrap));
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssAddressV), uint32_t(gfx::kAddressWrap));

  // Mirrored in the horizontal plane (the reflection pass culls clockwise): up and down
  // swap, the sides stay.
  dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
  EXPECT_EQ(Look({0, -1, 0}, true), kColour[kSkyUp]);
  EXPECT_EQ(Look({0, 1, 0}, true), kColour[kSkyDown]);
  EXPECT_EQ(Look({0, 0, 1}, true), kColour[kSkyBack]);
  EXPECT_EQ(Look({-1, 0, 0}, true), kColour[kSkyLeft]);
}

TEST_F(SkyboxTest, DownFaceIsOptionalAndTheOthersAreNot) {
  WriteFaces("sky/night", false);
  ASSERT_TRUE(InitSkybox(&dev_, "sky/night", "tga", 0, 0));
  EXPECT_EQ(GetSkyboxTexture(kSkyDown), nullptr);
  EXPECT_EQ(Look({0, -1, 0}, false), kClear);  // the ground hides it
  EXPECT_EQ(Look({0, 1, 0}, false), kColour[kSkyUp]);
  const std::vector<float> want = {1 / 6.f, 2 / 6.f, 3 / 6.f, 4 / 6.f, 5 / 6.f, 1};
  // Progress still counts six steps with the down face missing, so it ends at 1.
  ASSERT_EQ(g_progress.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(g_progress[i], want[i]);

  // A later sky replaces this one; a missing required face fails and leaves it absent.
  WriteFaces("sky/rain", true);
  ASSERT_EQ(std::remove((dir_ / "sky/rain_rt.tga").c_str()), 0);
  EXPECT_FALSE(InitSkybox(&dev_, "sky/rain", "tga", 0, 0));
  EXPECT_NE(GetSkyboxTexture(kSkyLeft), nullptr);
  // The down face's file was written, so its null texture below shows that loading stops at the
  // right face, after the left one was loaded.
  EXPECT_EQ(GetSkyboxTexture(kSkyRight), nullptr);
  EXPECT_EQ(GetSkyboxTexture(kSkyDown), nullptr);
  EXPECT_NE(testutil::ReadText(dir_ / "initlog.txt").find("File not found: [sky/rain_rt.tga]"), std::string::npos);
}

TEST_F(SkyboxTest, CompsPathsAndTheForcedSize) {
  WriteFaces("maps/x/sky", true);
  g_textureSize = 128;
  // The files lie under maps/x, so success depends on Comps being mapped to maps; the explicit 64
  // wins over the setting of 128.
  ASSERT_TRUE(InitSkybox(&dev_, "Comps/x/sky", "tga", 64, 0));
  for (int f = 0; f < kSkyFaceCount; ++f) {
    ASSERT_NE(GetSkyboxTexture(f), nullptr) << kSuffix[f];
    EXPECT_EQ(GetSkyboxTexture(f)->Width(), 64);
    EXPECT_EQ(GetSkyboxTexture(f)->Height(), 64);
  }
  // Without a size of its own the sky takes the texture detail setting.
  ASSERT_TRUE(InitSkybox(&dev_, "maps/x/sky", "tga", 0, 0));
  EXPECT_EQ(GetSkyboxTexture(kSkyUp)->Width(), 128);
  UninitSkybox();
  EXPECT_EQ(GetSkyboxTexture(kSkyUp), nullptr);
  EXPECT_EQ(dev_.LiveTextureCount(), 0);
  EXPECT_EQ(dev_.LiveBufferCount(), 0);
}

}  // namespace
