// World-space drawing: buffers, vertex formats, the second texture stage, texture
// transforms and culling through left-handed matrices.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx_device.h"
#include "platform/image.h"
#include "support/gl_context.h"

namespace {

// The field order must match the format set in SetUp: position, diffuse, then two coordinate sets.
// Its 32 bytes are also the stride passed to the draws.
struct V2 {  // position, colour, two texture sets
  float x, y, z;
  uint32_t argb;
  float u0, v0, u1, v1;
};

// Left-handed orthographic projection of a w x h window of the x-y plane, depth 0..1 over
// z from 0 to 100, with an identity view: x right and y up on screen, +z into it.
gfx::Matrix OrthoLH(float w, float h) {
  // With w = 200, x from -100 to 100 maps to -1 to 1. Depth is z / 100, so the z = 10 used by
  // these tests lands at 0.1. The last column stays that of the identity, so w remains 1 and there
  // is no perspective.
  gfx::Matrix m = gfx::Matrix::Identity();
  m.m[0][0] = 2 / w;
  m.m[1][1] = 2 / h;
  m.m[2][2] = 1.0f / 100;
  return m;
}

// Sets up a context and device whose projection makes one world unit one pixel, with the origin in
// the middle of the window. Tests can therefore name world points and find them again with At.
class WorldDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(200, 150));
    ASSERT_TRUE(dev_.Init(200, 150));
    // V2 carries no normal to light by; with lighting off the vertex colour is used as it stands.
    dev_.SetRenderState(gfx::kRsLighting, 0);
    dev_.SetTransform(gfx::kTransformProjection, OrthoLH(200, 150));
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    dev_.SetVertexFormat(gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2);
  }
  void TearDown() override { dev_.Shutdown(); }

  gfx::Texture* MakeTexture(int w, int h, const std::vector<uint32_t>& argb) {
    gfx::Texture* t = testgl::MakeTexture(&dev_, w, h, argb);
    EXPECT_NE(t, nullptr);
    return t;
  }
  // Pixel of world point (x, y) in the readback.
  uint32_t At(const std::vector<uint32_t>& px, float x, float y) const {
    // The window is 200 x 150, so its centre is pixel (100, 75), and y flips because readback rows
    // count downwards. World (-45, 45) becomes pixel (55, 30).
    return gl_.Pixel(px, int(x + 100), int(75 - y));
  }
  // A quad from (l, b) to (r, t) at depth z, as two triangles clockwise on screen.
  std::vector<V2> Quad(float l, float b, float r, float t, float z, uint32_t argb) {
    // Both coordinate sets start out the same, u to the right and v downwards; a test that needs
    // them to differ changes one afterwards.
    V2 lt = {l, t, z, argb, 0, 0, 0, 0}, rt = {r, t, z, argb, 1, 0, 1, 0};
    V2 lb = {l, b, z, argb, 0, 1, 0, 1}, rb = {r, b, z, argb, 1, 1, 1, 1};
    // Clockwise order matters: the default cull mode drops counter-clockwise triangles, and the
    // texture tests leave it unchanged.
    return {lt, rt, lb, lb, rt, rb};
  }

  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(WorldDraw, CullingKeepsItsOnScreenMeaningInTheWorld) {
  gfx::Texture* white = MakeTexture(1, 1, {0xFFFFFFFFu});
  dev_.SetTexture(0, white);
  struct Case {
    uint32_t cull;
    bool clockwise, counterClockwise;
  };
  for (Case c : {Case{gfx::kCullCcw, true, false}, Case{gfx::kCullCw, false, true}, Case{gfx::kCullNone, true, true}}) {
    // Depth is cleared along with colour, so a triangle from the previous case can neither show
    // nor hide this one.
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    dev_.SetRenderState(gfx::kRsCullMode, c.cull);
    // Seen from the eye: top-left, top-right, bottom-left turns clockwise.
    V2 cw[3] = {{-50, 50, 10, 0xFFFFFFFFu, 0, 0, 0, 0},
                {-10, 50, 10, 0xFFFFFFFFu, 0, 0, 0, 0},
                {-50, 10, 10, 0xFFFFFFFFu, 0, 0, 0, 0}};
    // Swapping the last two corners reverses the winding. The shift of 80 then puts the triangle
    // at x 30 to 70, clear of the first, so one readback serves both.
    V2 ccw[3] = {cw[0], cw[2], cw[1]};
    for (V2& v : ccw) v.x += 80;
    EXPECT_EQ(dev_.DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, cw, sizeof(V2)), gfx::kOk);
    EXPECT_EQ(dev_.DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, ccw, sizeof(V2)), gfx::kOk);
    auto px = gl_.ReadBack();
    EXPECT_EQ(At(px, -45, 45) == 0xFFFFFFFFu, c.clockwise) << c.cull;
    EXPECT_EQ(At(px, 35, 45) == 0xFFFFFFFFu, c.counterClockwise) << c.cull;
  }
  white->Release();
}

TEST_F(WorldDraw, IndexedBuffersInBothWidths) {
  std::vector<V2> verts = {{-60, 40, 10, 0xFF00FF00u, 0, 0, 0, 0},
                           {60, 40, 10, 0xFF00FF00u, 0, 0, 0, 0},
                           {-60, -40, 10, 0xFF00FF00u, 0, 0, 0, 0},
                           {60, -40, 10, 0xFF00FF00u, 0, 0, 0, 0}};
  gfx::VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev_.CreateVertexBuffer(verts.size() * sizeof(V2), &vb), gfx::kOk);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(&p), gfx::kOk);
  std::memcpy(p, verts.data(), verts.size() * sizeof(V2));
  ASSERT_EQ(vb->Unlock(), gfx::kOk);
  // Lock and Unlock come in pairs, so an Unlock without a lock is an error.
  EXPECT_EQ(vb->Unlock(), gfx::kErrInvalidCall);
  // The four corners are stored in strip order; these indices turn them into two clockwise list
  // triangles that share the edge from 1 to 2.
  const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    gfx::IndexBuffer* ib = nullptr;
    // The size is in bytes: six indices take 12 bytes at 16 bits and 24 at 32 bits.
    ASSERT_EQ(dev_.CreateIndexBuffer(6 * (wide ? 4 : 2), wide, &ib), gfx::kOk);
    ASSERT_EQ(ib->Lock(&p), gfx::kOk);
    for (int i = 0; i < 6; ++i) {
      if (wide) static_cast<uint32_t*>(p)[i] = order[i];
      else static_cast<uint16_t*>(p)[i] = uint16_t(order[i]);
    }
    ASSERT_EQ(ib->Unlock(), gfx::kOk);
    dev_.SetStreamSource(vb, sizeof(V2));
    dev_.SetIndices(ib);
    // No texture: the stage passes the vertex colour.
    EXPECT_EQ(dev_.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 4, 0, 2), gfx::kOk);
    // Two triangles need six indices; starting at index 3 would read up to index 8 of a buffer
    // that ends at 5.
    EXPECT_EQ(dev_.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 4, 3, 2), gfx::kErrInvalidCall);
    // Claims five vertices where the buffer holds four. Refused draws must leave the picture
    // alone, as the pixels below come from the valid draw.
    EXPECT_EQ(dev_.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 5, 0, 2), gfx::kErrInvalidCall);
    auto px = gl_.ReadBack();
    // One probe lies in each triangle, so a wrong index width or a lost second triangle shows up.
    EXPECT_EQ(At(px, -55, 35), 0xFF00FF00u);
    EXPECT_EQ(At(px, 55, -35), 0xFF00FF00u);
    EXPECT_EQ(At(px, 70, 0), 0xFF000000u);
    ib->Release();
  }
  // The index buffers were released inside the loop, which leaves the vertex buffer.
  EXPECT_EQ(dev_.LiveBufferCount(), 1);
  vb->Release();
  EXPECT_EQ(dev_.LiveBufferCount(), 0);
  // The released buffers must no longer be bound, so the draw is refused instead of reading freed
  // memory.
  EXPECT_EQ(dev_.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 4, 0, 2), gfx::kErrInvalidCall);
}

TEST_F(WorldDraw, SecondStageUsesTheSecondCoordinateSet) {
  gfx::Texture* white = MakeTexture(1, 1, {0xFFFFFFFFu});
  gfx::Texture* redBlue = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  dev_.SetTexture(0, white);
  dev_.SetTexture(1, redBlue);
  dev_.SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopModulate);
  std::vector<V2> q = Quad(-80, -40, 80, 40, 10, 0xFFFFFFFFu);
  // If stage 1 wrongly used set 0, the probe at x = -70 would have u = 10/160 = 0.06 and come out
  // red.
  for (V2& v : q) v.u1 = 0.75f;  // set 1 stays on the blue texel; set 0 spans both
  EXPECT_EQ(dev_.DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, q.data(), sizeof(V2)), gfx::kOk);
  auto px = gl_.ReadBack();
  EXPECT_EQ(At(px, -70, 0), 0xFF0000FFu);
  EXPECT_EQ(At(px, 70, 0), 0xFF0000FFu);
  // Blending by the detail texture's alpha: alpha 0 keeps stage 0's colour.
  gfx::Texture* clear = MakeTexture(1, 1, {0x00FF0000u});
  dev_.SetTexture(1, clear);
  dev_.SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopBlendTextureAlpha);
  // Drawn over the first quad at the same depth with no clear between, so this relies on equal
  // depth passing the test.
  EXPECT_EQ(dev_.DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, q.data(), sizeof(V2)), gfx::kOk);
  px = gl_.ReadBack();
  EXPECT_EQ(At(px, 0, 0), 0xFFFFFFFFu);
  white->Release();
  redBlue->Release();
  clear->Release();
}

TEST_F(WorldDraw, TextureTransformMovesTwoCoordinateSets) {
  gfx::Texture* redBlue = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  dev_.SetTexture(0, redBlue);
  std::vector<V2> q = Quad(-80, -40, 80, 40, 10, 0xFFFFFFFFu);
  gfx::Matrix shift = gfx::Matrix::Identity();
  // Two coordinates enter the matrix as (u, v, 1), so the third row is the one added as an offset;
  // the fourth row would have no effect.
  shift.m[2][0] = 0.5f;  // the u offset of a two-coordinate transform
  dev_.SetTransform(gfx::kTransformTexture0, shift);
  for (bool on : {false, true}) {
    dev_.SetTextureStageState(0, gfx::kTssTextureTransformFlags, on ? gfx::kTtfCount2 : gfx::kTtfDisable);
    EXPECT_EQ(dev_.DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, q.data(), sizeof(V2)), gfx::kOk);
    auto px = gl_.ReadBack();
    // At x = -70 u is 0.06, red, and the shift makes it 0.56, blue. At x = 70 it goes from 0.94,
    // blue, to 1.44, which wraps to 0.44, red.
    EXPECT_EQ(At(px, -70, 0), on ? 0xFF0000FFu : 0xFFFF0000u) << on;
    EXPECT_EQ(At(px, 70, 0), on ? 0xFFFF0000u : 0xFF0000FFu) << on;
  }
  redBlue->Release();
}

}  // namespace
