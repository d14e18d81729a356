// The headlamp cone: its buffer's life, and in a real GL context the stencil it leaves on a
// ground seen from above, lit inside the beam and nowhere else.
#include "world/headlamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "support/gl_context.h"
#include "world/t3d_fixture.h"

namespace {

constexpr int kSize = 128;
constexpr uint32_t kGround = 0xFF404040u, kLit = 0xFFFFFFFFu;

struct GroundVertex {
  float x, y, z;
  uint32_t colour;
};

class HeadlampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(kSize, kSize));
    ASSERT_TRUE(dev_.Init(kSize, kSize));
  }
  void TearDown() override {
    UninitHeadlamps();
    dev_.Shutdown();
  }

  // Looking straight down on the ground (y = 0) from 30 up over (10, 0, 0): +x to the right,
  // +z up the screen, 60 units across.
  void Camera() {
    view_ = gfx::MatrixLookAtLH({10, 30, 0}, {10, 0, 0}, {0, 0, 1});
    proj_ = gfx::MatrixPerspectiveFovLH(float(M_PI / 2), 1, 0.5f, 100);
    dev_.SetTransform(gfx::kTransformView, view_);
    dev_.SetTransform(gfx::kTransformProjection, proj_);
  }
  uint32_t At(const std::vector<uint32_t>& px, float x, float z) const {
    const gfx::Vec3 p = gfx::TransformCoord(gfx::TransformCoord({x, 0, z}, view_), proj_);
    return gl_.Pixel(px, int((p.x + 1) * 0.5f * kSize), int((1 - p.y) * 0.5f * kSize));
  }

  // The ground, the lamp counted into the stencil as the race scene does, then white where
  // the stencil is exactly 1 (a cone wound inside out would leave 255).
  std::vector<uint32_t> Draw(float x, float y, float z, float yaw, float pitch, float roll) {
    dev_.SetRenderState(gfx::kRsLighting, 0);
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF000000u, 1, 0);
    dev_.SetTexture(0, nullptr);
    dev_.SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    dev_.SetVertexFormat(gfx::kFvfXyz | gfx::kFvfDiffuse);
    const GroundVertex ground[4] = {
        {-50, 0, -50, kGround}, {-50, 0, 50, kGround}, {50, 0, -50, kGround}, {50, 0, 50, kGround}};
    dev_.DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, ground, sizeof(GroundVertex));

    dev_.SetRenderState(gfx::kRsZWriteEnable, 0);
    dev_.SetRenderState(gfx::kRsStencilEnable, 1);
    dev_.SetRenderState(gfx::kRsStencilFunc, gfx::kCmpAlways);
    dev_.SetRenderState(gfx::kRsStencilFail, gfx::kStencilKeep);
    dev_.SetRenderState(gfx::kRsStencilZFail, gfx::kStencilKeep);
    dev_.SetRenderState(gfx::kRsStencilRef, 1);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
    RenderHeadlamp(&dev_, x, y, z, yaw, pitch, roll);

    dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    dev_.SetRenderState(gfx::kRsZWriteEnable, 1);
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsStencilFunc, gfx::kCmpEqual);
    dev_.SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    const float s = kSize;
    const gfx::ScreenVertex quad[4] = {
        {0, 0, 0, 1, kLit, 0, 0}, {s, 0, 0, 1, kLit, 0, 0}, {0, s, 0, 1, kLit, 0, 0}, {s, s, 0, 1, kLit, 0, 0}};
    dev_.DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, quad);
    dev_.SetRenderState(gfx::kRsZEnable, 1);
    dev_.SetRenderState(gfx::kRsStencilEnable, 0);
    return gl_.ReadBack();
  }

  TempDataDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
  gfx::Matrix view_{}, proj_{};
};

TEST_F(HeadlampTest, TheConeLivesFromInitToUninitAndWithoutItNothingIsDrawn) {
  const int before = dev_.LiveBufferCount();
  uint64_t draws = dev_.DrawCallCount();
  RenderHeadlamp(&dev_, 0, 0, 0, 0, 0, 0);  // a day course: no cone
  EXPECT_EQ(dev_.DrawCallCount(), draws);

  ASSERT_TRUE(InitHeadlamp(&dev_));
  EXPECT_TRUE(HeadlampReady());
  EXPECT_EQ(dev_.LiveBufferCount(), before + 1);
  ASSERT_TRUE(InitHeadlamp(&dev_));  // a second race replaces the buffer
  EXPECT_EQ(dev_.LiveBufferCount(), before + 1);
  EXPECT_TRUE(InvalidateHeadlamp());
  EXPECT_TRUE(HeadlampReady());  // managed: kept over a lost device
  const std::string log = dir_.ReadLog();
  for (const char* line : {"____________________\n", "entering InitHeadlamp\n", "done InitHeadlamp\n", "^^^^^^^^^^^^^^^^\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_NE(log.find("enter InvalidateHeadlamp()\n"), std::string::npos);

  draws = dev_.DrawCallCount();
  RenderHeadlamp(&dev_, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(dev_.DrawCallCount(), draws + 2);  // front faces up, back faces down

  UninitHeadlamps();
  EXPECT_FALSE(HeadlampReady());
  EXPECT_EQ(dev_.LiveBufferCount(), before);
  EXPECT_FALSE(InitHeadlamp(nullptr));
}

TEST_F(HeadlampTest, TheBeamLightsTheGroundInsideTheConeOnly) {
  ASSERT_TRUE(InitHeadlamp(&dev_));
  Camera();
  struct Point {
    float x, z;
    bool lit;
  };
  const struct Case {
    const char* what;
    float yaw, roll;
    std::vector<Point> points;
  } cases[] = {
      // Along +x from 0.5 to 20, widening to 8 off the axis at the far end.
      {"ahead", 0, 0, {{2, 0, true}, {15, 0, true}, {19, 5, true}, {15, 7, false}, {-2, 0, false}, {23, 0, false}}},
      // Turned a quarter to +z (yaw -pi/2: a runner heading along +z).
      {"turned", float(-M_PI / 2), 0, {{0, 15, true}, {15, 0, false}, {0, -15, false}}},
      // Tilted up a quarter: the beam points at the sky and leaves the ground dark.
      {"up", 0, float(M_PI / 2), {{2, 0, false}, {15, 0, false}}},
  };
  for (const Case& c : cases) {
    const auto px = Draw(0, 0, 0, c.yaw, 0, c.roll);
    for (const Point& p : c.points)
      EXPECT_EQ(At(px, p.x, p.z), p.lit ? kLit : kGround) << c.what << " at " << p.x << ", " << p.z;
  }
}

}  // namespace
