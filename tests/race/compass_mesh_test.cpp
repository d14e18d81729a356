#include "race/compass_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/chunk_3ds.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"

namespace {

using namespace test3ds;

// One triangle on the ground of the file (z = 0), counter-clockwise seen from above, and
// one facing down below it.
Bytes GroundTriangles(bool withDown) {
  std::vector<Vec> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, -1}, {1, 1, -1}, {1, 0, -1}};
  std::vector<std::vector<unsigned>> f = {{0, 1, 2}};
  if (withDown) f.push_back({3, 4, 5});
  return File({Object("needle", {Vertices(v), Faces(f),
                                 TexCoords({{0, 0}, {1, 0}, {1, 0.25f}, {0, 0}, {0, 0}, {0, 0}})})});
}

// Row-vector matrices as the game builds them.
gfx::Matrix LookAtLH(const float eye[3], const float at[3], const float up[3]) {
  auto norm = [](float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  auto cross = [](const float a[3], const float b[3], float o[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
  };
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  norm(z);
  float x[3];
  cross(up, z, x);
  norm(x);
  float y[3];
  cross(z, x, y);
  gfx::Matrix m = gfx::Matrix::Identity();
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
  }
  m.m[3][0] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
  m.m[3][1] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
  m.m[3][2] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
  return m;
}

gfx::Matrix OrthoLH(float w, float h, float zn, float zf) {
  gfx::Matrix m = gfx::Matrix::Identity();
  m.m[0][0] = 2 / w;
  m.m[1][1] = 2 / h;
  m.m[2][2] = 1 / (zf - zn);
  m.m[3][2] = zn / (zn - zf);
  return m;
}

TEST(CompassMesh, TrianglesBecomeShadedVerticesInDrawingOrder) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "needle.3ds", GroundTriangles(true));
  std::vector<MeshVertex> v;
  ASSERT_TRUE(BuildMeshVertices((dir / "needle.3ds").c_str(), &v));
  ASSERT_EQ(v.size(), 6u);
  // File face (0, 1, 2) read as (1, 0, 2), written first, third, second: 1, 2, 0.
  const float want[3][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 0}};  // y and z swapped
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v[size_t(i)].x, want[i][0]) << i;
    EXPECT_EQ(v[size_t(i)].y, want[i][1]) << i;
    EXPECT_EQ(v[size_t(i)].z, want[i][2]) << i;
    EXPECT_EQ(v[size_t(i)].argb, 0xFFFFFFFFu) << i;  // facing straight up
  }
  EXPECT_EQ(v[1].u, 1.0f);
  EXPECT_EQ(v[1].v, 0.25f);  // the file's v again
  EXPECT_EQ(v[3].argb, 0xFF404040u);  // facing down: the darkest grey

  EXPECT_FALSE(BuildMeshVertices((dir / "missing.3ds").c_str(), &v));
  EXPECT_TRUE(v.empty());
  gfx::VertexBuffer* buffer = nullptr;
  int count = 5;
  EXPECT_FALSE(LoadMeshVertexBuffer(nullptr, &buffer, &count, (dir / "missing.3ds").c_str()));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DrawMeshBuffer(nullptr, nullptr, 0), gfx::kOk);
}

// Drawn through the device from above, as the map in hand looks at the compass, the
// triangle lands where its file coordinates say and faces the viewer with clockwise
// culling, the mode the compass is drawn in.
TEST(CompassMesh, DrawsThroughTheDeviceTransforms) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "needle.3ds", GroundTriangles(false));
  testgl::GlContext gl;
  ASSERT_TRUE(gl.Create(100, 100));
  gfx::Device dev;
  ASSERT_TRUE(dev.Init(100, 100));
  gfx::VertexBuffer* buffer = nullptr;
  int count = 0;
  ASSERT_TRUE(LoadMeshVertexBuffer(&dev, &buffer, &count, (dir / "needle.3ds").c_str()));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(count, 3);
  const float eye[3] = {0.5f, 10, 0.5f}, at[3] = {0.5f, 0, 0.5f}, up[3] = {0, 0, 1};
  dev.SetTransform(gfx::kTransformView, LookAtLH(eye, at, up));
  dev.SetTransform(gfx::kTransformProjection, OrthoLH(2, 2, 1, 20));
  dev.SetRenderState(gfx::kRsZEnable, 1);

  auto draw = [&](uint32_t cull) {
    dev.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000080u, 1.0f, 0);
    dev.SetRenderState(gfx::kRsCullMode, cull);
    EXPECT_EQ(DrawMeshBuffer(&dev, buffer, count), gfx::kOk);
    return gl.ReadBack();
  };
  auto px = draw(gfx::kCullCw);
  // File x runs right and file y up the screen: the triangle fills the lower right half of
  // the unit square, pixels 25..75.
  EXPECT_EQ(gl.Pixel(px, 65, 65), 0xFFFFFFFFu);
  EXPECT_EQ(gl.Pixel(px, 72, 40), 0xFFFFFFFFu);
  EXPECT_EQ(gl.Pixel(px, 30, 60), 0xFF000080u);
  EXPECT_EQ(gl.Pixel(px, 10, 10), 0xFF000080u);
  EXPECT_EQ(gl.Pixel(px, 90, 50), 0xFF000080u);
  px = draw(gfx::kCullCcw);
  EXPECT_EQ(gl.Pixel(px, 65, 65), 0xFF000080u);
  // Loading again replaces the buffer.
  ASSERT_TRUE(LoadMeshVertexBuffer(&dev, &buffer, &count, (dir / "needle.3ds").c_str()));
  EXPECT_EQ(dev.LiveBufferCount(), 1);
  buffer->Release();
  dev.Shutdown();
}

}  // namespace
