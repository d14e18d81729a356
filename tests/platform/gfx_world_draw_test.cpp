// World drawing through vertex buffers: the checks on a draw and the vertex colour order.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "support/gl_context.h"

namespace {

struct ColourVertex {
  float x, y, z;
  uint32_t argb;
};

TEST(GfxWorldDraw, DrawsAreCheckedAgainstTheBufferAndColoursAreArgb) {
  testgl::GlContext gl;
  ASSERT_TRUE(gl.Create(32, 32));
  gfx::Device dev;
  ASSERT_TRUE(dev.Init(32, 32));
  gfx::VertexBuffer* vb = nullptr;
  const uint32_t format = gfx::kFvfXyz | gfx::kFvfDiffuse;
  EXPECT_EQ(dev.CreateVertexBuffer(0, format, &vb), gfx::kErrInvalidCall);
  ASSERT_EQ(dev.CreateVertexBuffer(4 * sizeof(ColourVertex), format, &vb), gfx::kOk);
  EXPECT_EQ(gfx::VertexSize(format), 16u);
  EXPECT_EQ(gfx::VertexSize(gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2), 32u);

  // A square filling clip space, clockwise on screen, in one colour per corner pair.
  const ColourVertex quad[4] = {{-1, 1, 0.5f, 0xFF102030u}, {1, 1, 0.5f, 0xFF102030u},
                                {-1, -1, 0.5f, 0xFF102030u}, {1, -1, 0.5f, 0xFF102030u}};
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(&p), gfx::kOk);
  std::memcpy(p, quad, sizeof quad);
  dev.SetStreamSource(vb, sizeof(ColourVertex));
  dev.SetVertexFormat(format);
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2), gfx::kErrInvalidCall);  // still locked
  vb->Unlock();
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleStrip, 1, 2), gfx::kErrInvalidCall);  // past the end
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleList, 0, 2), gfx::kErrInvalidCall);
  dev.SetVertexFormat(gfx::kFvfDiffuse);
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2), gfx::kErrInvalidCall);  // no position
  dev.SetVertexFormat(format);
  dev.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2), gfx::kOk);
  auto px = gl.ReadBack();
  EXPECT_EQ(gl.Pixel(px, 16, 16), 0xFF102030u);

  // A vertex format without colour draws white.
  dev.SetVertexFormat(gfx::kFvfXyz);
  dev.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2), gfx::kOk);
  px = gl.ReadBack();
  EXPECT_EQ(gl.Pixel(px, 5, 5), 0xFFFFFFFFu);

  EXPECT_EQ(dev.LiveVertexBufferCount(), 1);
  vb->Release();
  EXPECT_EQ(dev.LiveVertexBufferCount(), 0);
  EXPECT_EQ(dev.DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2), gfx::kErrInvalidCall);  // stream cleared
  dev.Shutdown();
}

}  // namespace
