/*
 * Draws small shapes in screen coordinates through gfx::Device into a 200 x 150 GL context and
 * compares single pixels of the readback with exact colours. The fixture creates the context
 * before the device and turns depth off; a test then binds a texture, sets states, draws with Quad
 * or DrawScreenPrimitive and reads back. States stay set on the device between draws, so the order
 * of calls within a test matters. The last test needs no context and checks the projection
 * conversion by arithmetic.
 */
#include "platform/gfx_device.h"

#include <gtest/gtest.h>

#include "platform/image.h"
#include "support/gl_context.h"

namespace {

using gfx::ScreenVertex;

class GfxDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context must exist before the device is set up on it.
    ASSERT_TRUE(gl_.Create(200, 150));
    ASSERT_TRUE(dev_.Init(200, 150));
    // What a 2-D screen sets before it draws.
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsZWriteEnable, 0);
  }
  void TearDown() override { dev_.Shutdown(); }

  // Texels are given row by row from the top. The test that asks for the texture releases it.
  gfx::Texture* MakeTexture(int w, int h, const std::vector<uint32_t>& argb) {
    gfx::Texture* t = testgl::MakeTexture(&dev_, w, h, argb);
    EXPECT_NE(t, nullptr);
    return t;
  }

  // A rectangle as a two-triangle strip: left-top, right-top, left-bottom, right-bottom.
  void Quad(float l, float t, float r, float b, uint32_t argb, float u1 = 1, float v1 = 1) {
    // A strip shares its middle two corners between both triangles, so this order fills the
    // rectangle. With u1 or v1 above 1 the coordinates run past the texture's edge, which the
    // addressing test uses.
    ScreenVertex v[4] = {{l, t, 0.5f, 1, argb, 0, 0},
                         {r, t, 0.5f, 1, argb, u1, 0},
                         {l, b, 0.5f, 1, argb, 0, v1},
                         {r, b, 0.5f, 1, argb, u1, v1}};
    EXPECT_EQ(dev_.DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, v), gfx::kOk);
  }

  // Declared before dev_, so it is destroyed after it and the context outlives the device.
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(GfxDevice, TexelsLandOnPixelsAndColoursAreArgb) {
  dev_.Clear(gfx::kClearTarget, 0xFF102030u, 1.0f, 0);
  gfx::Texture* t = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 2);
  dev_.SetTexture(0, t);
  Quad(10, 20, 12, 22, 0xFFFFFFFFu);  // one texel per pixel with point sampling
  auto px = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(px, 10, 20), 0xFFFF0000u);
  EXPECT_EQ(gl_.Pixel(px, 11, 20), 0xFF00FF00u);
  EXPECT_EQ(gl_.Pixel(px, 10, 21), 0xFF0000FFu);
  EXPECT_EQ(gl_.Pixel(px, 11, 21), 0xFFFFFFFFu);
  EXPECT_EQ(gl_.Pixel(px, 12, 20), 0xFF102030u);  // right and bottom edges are not covered
  EXPECT_EQ(gl_.Pixel(px, 10, 22), 0xFF102030u);
  EXPECT_EQ(gl_.Pixel(px, 9, 19), 0xFF102030u);
  t->Release();
  // The texture was still bound when released, so this also shows that a release clears the stage:
  // GetTexture returns null rather than a dangling pointer.
  EXPECT_EQ(dev_.LiveTextureCount(), 0);
  EXPECT_EQ(dev_.GetTexture(0), nullptr);
}

TEST_F(GfxDevice, StageZeroModulatesAndBlendsWithAlpha) {
  dev_.Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
  gfx::Texture* white = MakeTexture(1, 1, {0xFFFFFFFFu});
  dev_.SetTexture(0, white);
  // Colour is texture x diffuse by default; alpha takes the texture's alone.
  Quad(0, 0, 10, 10, 0x80FF8000u);
  // From here the source alpha counts. The first quad was drawn with blending off, so its 0x80
  // diffuse alpha left no trace and its pixel reads back with alpha 0xFF.
  dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  // Both lines are needed: modulate multiplies its two arguments, and the second must be the
  // diffuse colour. Texture alpha 1 times 0x80 gives about one half.
  dev_.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  dev_.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  Quad(20, 0, 30, 10, 0x80FFFFFFu);
  auto px = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(px, 5, 5), 0xFFFF8000u);
  uint32_t blended = gl_.Pixel(px, 25, 5);
  // White at alpha 128/255 over black gives 255 x 128/255 = 128; the margin of 2 allows for
  // rounding.
  EXPECT_NEAR(int((blended >> 16) & 255), 128, 2);
  EXPECT_NEAR(int(blended & 255), 128, 2);
  white->Release();
}

TEST_F(GfxDevice, CullingKeepsItsOnScreenMeaning) {
  struct Case {
    uint32_t cull;
    bool clockwiseDrawn, counterClockwiseDrawn;
  };
  // The mode names the winding that is dropped, so kCullCcw keeps clockwise triangles.
  const Case cases[] = {{gfx::kCullCcw, true, false}, {gfx::kCullCw, false, true}, {gfx::kCullNone, true, true}};
  gfx::Texture* white = MakeTexture(1, 1, {0xFFFFFFFFu});
  dev_.SetTexture(0, white);
  for (const Case& c : cases) {
    dev_.Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
    dev_.SetRenderState(gfx::kRsCullMode, c.cull);
    // On screen (y down): top-left, top-right, bottom-left turns clockwise.
    ScreenVertex cw[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                          {50, 10, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                          {10, 50, 0.5f, 1, 0xFFFFFFFFu, 0, 0}};
    // The first triangle moved right by 100 with its last two corners swapped, which turns its
    // winding round.
    ScreenVertex ccw[3] = {{110, 10, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                           {110, 50, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                           {150, 10, 0.5f, 1, 0xFFFFFFFFu, 0, 0}};
    dev_.DrawScreenPrimitive(gfx::Primitive::TriangleList, 1, cw);
    dev_.DrawScreenPrimitive(gfx::Primitive::TriangleList, 1, ccw);
    auto px = gl_.ReadBack();
    // Both probes lie well inside their triangles, near the right-angled corner, so a miss means
    // the triangle was culled.
    EXPECT_EQ(gl_.Pixel(px, 15, 15) == 0xFFFFFFFFu, c.clockwiseDrawn) << c.cull;
    EXPECT_EQ(gl_.Pixel(px, 115, 15) == 0xFFFFFFFFu, c.counterClockwiseDrawn) << c.cull;
  }
  white->Release();
}

TEST_F(GfxDevice, AddressingIsPerStageAndViewportClips) {
  gfx::Texture* t = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  dev_.SetTexture(0, t);
  dev_.Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
  // Over 8 pixels u runs from 0 to 2, a quarter per pixel, so a texel covers two pixels. Pixel 4
  // starts at u = 1 and wraps to red; under clamp the same pixel stays blue.
  Quad(0, 0, 8, 1, 0xFFFFFFFFu, 2.0f, 1.0f);  // wrap: red, blue, red, blue in pairs
  dev_.SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  Quad(0, 2, 8, 3, 0xFFFFFFFFu, 2.0f, 1.0f);  // clamp: the last texel repeats
  auto px = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(px, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(gl_.Pixel(px, 2, 0), 0xFF0000FFu);
  EXPECT_EQ(gl_.Pixel(px, 4, 0), 0xFFFF0000u);
  EXPECT_EQ(gl_.Pixel(px, 6, 0), 0xFF0000FFu);
  EXPECT_EQ(gl_.Pixel(px, 4, 2), 0xFF0000FFu);
  EXPECT_EQ(gl_.Pixel(px, 7, 2), 0xFF0000FFu);

  // Covers x 50 to 69 and y 40 to 49; the probes sit just inside and just outside these edges.
  gfx::Viewport vp{50, 40, 20, 10, 0.0f, 1.0f};
  dev_.SetViewport(vp);
  // The clear must keep to the viewport too: the pixels beside it are still expected to be black,
  // not green.
  dev_.Clear(gfx::kClearTarget, 0xFF00FF00u, 1.0f, 0);
  // The tiny u range stays within the first texel, so the quad is red throughout.
  Quad(0, 0, 200, 150, 0xFFFFFFFFu, 0.01f, 0.01f);
  px = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(px, 49, 45), 0xFF000000u);
  EXPECT_EQ(gl_.Pixel(px, 50, 40), 0xFFFF0000u);
  EXPECT_EQ(gl_.Pixel(px, 69, 49), 0xFFFF0000u);
  EXPECT_EQ(gl_.Pixel(px, 70, 45), 0xFF000000u);
  t->Release();
}

TEST_F(GfxDevice, ResetRestoresDefaultsAndShutdownOrphansTextures) {
  dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  dev_.SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopModulate);
  dev_.Reset(200, 150);
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsCullMode), uint32_t(gfx::kCullCcw));
  // SetUp had set this to 0, so a 1 shows that Reset wrote the default back.
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsZEnable), 1u);
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssColorOp), uint32_t(gfx::kTopModulate));
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssAlphaOp), uint32_t(gfx::kTopSelectArg1));
  EXPECT_EQ(dev_.GetTextureStageState(1, gfx::kTssColorOp), uint32_t(gfx::kTopDisable));
  EXPECT_EQ(dev_.GetViewport().width, 200);
  gfx::Texture* t = MakeTexture(1, 1, {0xFFFFFFFFu});
  // TearDown calls Shutdown once more after this, so a second call has to be harmless.
  dev_.Shutdown();
  t->Release();  // after the device went: frees only the shell
}

TEST(GfxMatrix, ProjectionDepthRangeBecomesGls) {
  // A left-handed perspective with near 1 and far 100 maps depth to 0..1.
  const float n = 1.0f, f = 100.0f;
  // Vectors are rows multiplied from the left, so m[2][3] = 1 copies z into w and m[3][2] is the
  // depth offset.
  gfx::Matrix p{};
  p.m[0][0] = 1;
  p.m[1][1] = 1;
  p.m[2][2] = f / (f - n);
  p.m[2][3] = 1;
  p.m[3][2] = -n * f / (f - n);
  gfx::Matrix g = gfx::ToGlProjection(p);
  // Transforms (0, 0, z, 1) and divides by w. Before conversion z = 1 gives (1.0101 - 1.0101) / 1
  // = 0 and z = 100 gives 100 / 100 = 1; afterwards the same points must give -1 and 1, GL's own
  // range.
  auto ndcZ = [&](float z) {
    float v[4] = {0, 0, z, 1}, c[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) c[j] += v[i] * g.m[i][j];
    return c[2] / c[3];
  };
  EXPECT_NEAR(ndcZ(n), -1.0f, 1e-5f);
  EXPECT_NEAR(ndcZ(f), 1.0f, 1e-5f);
}

}  // namespace
