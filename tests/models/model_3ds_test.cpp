#include "models/model_3ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/chunk_3ds.h"
#include "support/temp_dir.h"

namespace {

using namespace test3ds;

// A box 1 x 2 x 3 (file axes, z up) whose faces run counter-clockwise seen from outside,
// with its material and a second material, as the format describes them.
Bytes BoxFile() {
  std::vector<Vec> v = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
  std::vector<std::vector<unsigned>> f = {
      {0, 2, 1}, {0, 3, 2},  // bottom
      {4, 5, 6}, {4, 6, 7},  // top
      {0, 1, 5}, {0, 5, 4},  // front (y = 0)
      {1, 2, 6}, {1, 6, 5},  // right
      {2, 3, 7}, {2, 7, 6},  // back
      {3, 0, 4}, {3, 4, 7},  // left
  };
  std::vector<std::pair<float, float>> uv = {{0.25f, 0.25f}, {1, 0}, {1, 1}, {0, 1},
                                             {0, 0},         {1, 0}, {1, 1}, {0, 1}};
  Bytes matName, rgb, tex, name2, pct;
  Name(&matName, "brass");
  rgb = {0x10, 0x20, 0x30};
  Name(&tex, "compass.tga");
  Name(&name2, "glass");
  U16(&pct, 50);
  Bytes localMatrix;
  for (int i = 0; i < 12; ++i) F32(&localMatrix, float(i + 2));
  return File({
      Chunk(0xAFFF, {},
            {Chunk(0xA000, matName), Chunk(0xA020, {}, {Chunk(0x0011, rgb)}), Chunk(0xA050, {}),
             Chunk(0xA081, {}), Chunk(0xA200, {}, {Chunk(0xA300, tex)}), Chunk(0x1234, {1, 2, 3})}),
      Chunk(0xAFFF, {}, {Chunk(0xA000, name2), Chunk(0xA050, {}, {Chunk(0x0030, pct)})}),
      Object("box", {Vertices(v), Faces(f, "brass"), TexCoords(uv), Chunk(0x4160, localMatrix)}),
  });
}

class Model3dsTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& b) {
    testutil::WriteFile(dir_ / name, b);
    return dir_ / name;
  }
  testutil::TempDir dir_;
};

TEST_F(Model3dsTest, ReadsMeshesAndMaterialsOfABox) {
  Model3ds m(Write("box.3ds", BoxFile()).c_str(), true);
  ASSERT_EQ(m.MeshCount(), 1);
  const Mesh3ds& box = *m.GetMesh(0);
  EXPECT_STREQ(box.name, "box");
  EXPECT_EQ(box.PositionCount(), 8);
  EXPECT_EQ(box.TriangleCount(), 12);
  EXPECT_EQ(box.TexCoordCount(), 8);
  EXPECT_EQ(box.NormalCount(), 8);
  // (1, 2, 3) with y and z swapped; face (0, 2, 1) kept as (2, 0, 1); uv v turned over.
  EXPECT_EQ(box.positions[18], 1.0f);
  EXPECT_EQ(box.positions[19], 3.0f);
  EXPECT_EQ(box.positions[20], 2.0f);
  EXPECT_EQ(box.triangles[0], 2);
  EXPECT_EQ(box.triangles[1], 0);
  EXPECT_EQ(box.triangles[2], 1);
  EXPECT_EQ(box.texCoords[0], 0.25f);
  EXPECT_EQ(box.texCoords[1], 0.75f);
  EXPECT_EQ(box.matrix[3][0], 0.0f);  // the local matrix is not kept
  EXPECT_EQ(box.matrix[3][3], 1.0f);
  ASSERT_EQ(box.faceGroups.size(), 1u);
  EXPECT_STREQ(box.faceGroups[0].materialName, "brass");
  EXPECT_EQ(box.faceGroups[0].faces.size(), 12u);

  // Every corner's smoothed normal leans out of the box, away from its centre.
  const float centre[3] = {0.5f, 1.5f, 1.0f};  // in swapped axes
  for (int i = 0; i < 8; ++i) {
    const float* p = &box.positions[size_t(i) * 3];
    const float* n = &box.normals[size_t(i) * 3];
    float dot = 0, len = 0;
    for (int k = 0; k < 3; ++k) {
      dot += n[k] * (p[k] - centre[k]);
      len += n[k] * n[k];
    }
    EXPECT_GT(dot, 0) << i;
    EXPECT_NEAR(len, 1.0f, 1e-5) << i;
  }
  Triangle3ds top = box.GetTriangle(2);  // the top, z = 3 in the file: y up here
  EXPECT_NEAR(top.faceNormal[1], 1.0f, 1e-6);
  EXPECT_EQ(top.pos[0][1], 3.0f);
  Triangle3ds copy;
  CopyTriangle3ds(&copy, top);
  EXPECT_EQ(std::memcmp(&copy, &top, sizeof top), 0);

  ASSERT_EQ(m.MaterialCount(), 2);
  const Material3ds& brass = *m.GetMaterial(0);
  EXPECT_STREQ(brass.name, "brass");
  EXPECT_EQ(brass.diffuse, 0xFF102030u);
  EXPECT_EQ(brass.ambient, 0u);
  EXPECT_EQ(brass.transparency, 1.0f);  // the chunk without its percentage
  EXPECT_EQ(brass.twoSided, 1);
  EXPECT_STREQ(brass.textureFile, "compass.tga");
  const Material3ds& glass = *m.GetMaterial(1);
  EXPECT_FLOAT_EQ(glass.transparency, 0.5f);
  EXPECT_EQ(glass.twoSided, 0);

  Model3ds plain(Write("box.3ds", BoxFile()).c_str(), false);
  EXPECT_EQ(plain.GetMesh(0)->positions[19], 2.0f);
}

TEST_F(Model3dsTest, NearlyEqualPositionsShareANormal) {
  auto twoFaces = [](float gap) {
    // A floor triangle and a wall triangle whose first corners are `gap` apart.
    return File({Object("t", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {gap, 0, 0}, {0, 0, 1}, {0, 1, 0}}),
                              Faces({{0, 1, 2}, {3, 5, 4}})})});
  };
  Model3ds near(Write("near.3ds", twoFaces(0.005f)).c_str(), false);
  Model3ds far(Write("far.3ds", twoFaces(0.02f)).c_str(), false);
  const Mesh3ds& a = *near.GetMesh(0);
  const Mesh3ds& b = *far.GetMesh(0);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(a.normals[size_t(k)], a.normals[size_t(9 + k)]);
  EXPECT_NEAR(std::fabs(a.normals[0]), 0.7071f, 0.01);  // between the floor and the wall
  EXPECT_NEAR(std::fabs(b.normals[2]), 1.0f, 1e-6);     // the floor's alone
  EXPECT_NEAR(b.normals[0], 0.0f, 1e-6);
}

// Damaged files give empty models or drop the damaged part, and never hang.
TEST_F(Model3dsTest, DamagedFilesAreRefused) {
  Bytes box = BoxFile();
  Bytes cut(box.begin(), box.begin() + long(box.size() / 2));
  Bytes zeroLength = File({Object("z", {Chunk(0x4110, {}), Vertices({{0, 0, 0}})})});
  zeroLength[6 + 6 + 6 + 2 + 6 + 2] = 0;  // the first sub-chunk of the mesh claims length 0
  zeroLength[6 + 6 + 6 + 2 + 6 + 3] = 0;
  zeroLength[6 + 6 + 6 + 2 + 6 + 4] = 0;
  zeroLength[6 + 6 + 6 + 2 + 6 + 5] = 0;
  Bytes overlong = File({Object("o", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}})})});
  overlong[6 + 6 + 6 + 2 + 6 + 6] = 200;  // a vertex count that does not fit its chunk
  Bytes badIndex = File({Object("i", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 9}})})});
  const struct {
    const char* what;
    Bytes bytes;
    int meshes;
  } cases[] = {
      {"four bytes", {0x4D, 0x4D, 0x06, 0x00}, 0},
      {"not a 3ds file", Chunk(0x1234, {1, 2, 3}), 0},
      {"cut in half", cut, 0},
      {"zero-length chunk", zeroLength, 1},  // the walk of that mesh stops; the mesh is empty
      {"vertex count beyond the chunk", overlong, 0},
      {"face naming a missing vertex", badIndex, 0},
  };
  for (const auto& c : cases) {
    Model3ds m(Write("bad.3ds", c.bytes).c_str(), true);
    EXPECT_EQ(m.MeshCount(), c.meshes) << c.what;
    if (m.MeshCount()) {
      EXPECT_EQ(m.GetMesh(0)->TriangleCount(), 0) << c.what;
    }
  }
  Model3ds missing((dir_ / "missing.3ds").c_str(), true);
  EXPECT_EQ(missing.MeshCount(), 0);

  std::vector<Bytes> many;
  for (int i = 0; i < 70; ++i) many.push_back(Object("m", {Vertices({{0, 0, 0}})}));
  Model3ds crowded(Write("many.3ds", File(many)).c_str(), true);
  EXPECT_EQ(crowded.MeshCount(), Model3ds::kMaxMeshes);
}

// Every cut and every overwritten byte of a good file reads without leaving the file or
// hanging (the sanitizer builds watch the reads).
TEST_F(Model3dsTest, EveryCutAndDamagedByteIsSurvived) {
  const Bytes box = BoxFile();
  for (size_t i = 0; i < box.size(); ++i) {
    Model3ds cut(Write("m.3ds", Bytes(box.begin(), box.begin() + long(i))).c_str(), true);
    EXPECT_EQ(cut.MeshCount(), 0) << i;
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
      Bytes b = box;
      b[i] = value;
      Model3ds m(Write("m.3ds", b).c_str(), true);
      for (int k = 0; k < m.MeshCount(); ++k) {
        const Mesh3ds& mesh = *m.GetMesh(k);
        for (int32_t v : mesh.triangles) ASSERT_LT(v, mesh.PositionCount());
      }
    }
  }
}

// A model made by a tool nobody here wrote: assimp exports the OBJ below as 3DS.
TEST_F(Model3dsTest, ReadsAFileExportedByAssimp) {
  if (testutil::Run("command -v assimp > /dev/null 2>&1") != 0) GTEST_SKIP() << "assimp is not installed";
  testutil::WriteText(dir_ / "needle.obj",
                      "mtllib needle.mtl\no needle\n"
                      "v 0 0 0\nv 2 0 0\nv 2 1 0.5\nv 0 1 0.5\n"
                      "vt 0 0\nvt 1 0\nvt 1 0.25\nvt 0 1\n"
                      "usemtl red\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
  testutil::WriteText(dir_ / "needle.mtl", "newmtl red\nKd 1 0 0\nmap_Kd needle.tga\n");
  ASSERT_EQ(testutil::Run("cd " + dir_.path() + " && assimp export needle.obj needle.3ds > /dev/null 2>&1"), 0);
  Model3ds m((dir_ / "needle.3ds").c_str(), true);
  ASSERT_EQ(m.MeshCount(), 1);
  const Mesh3ds& n = *m.GetMesh(0);
  ASSERT_EQ(n.TriangleCount(), 2);
  ASSERT_EQ(n.TexCoordCount(), n.PositionCount());
  // Every triangle corner is one of the OBJ's points, y and z swapped, with its uv turned.
  const float obj[4][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 1, 0.5f, 1, 0.25f}, {0, 1, 0.5f, 0, 1}};
  int matched = 0;
  for (int t = 0; t < n.TriangleCount(); ++t) {
    Triangle3ds tri = n.GetTriangle(t);
    for (int c = 0; c < 3; ++c)
      for (const auto& p : obj)
        if (tri.pos[c][0] == p[0] && tri.pos[c][1] == p[2] && tri.pos[c][2] == p[1]) {
          EXPECT_FLOAT_EQ(tri.uv[c][0], p[3]);
          EXPECT_FLOAT_EQ(tri.uv[c][1], 1 - p[4]);
          ++matched;
        }
    // The OBJ's faces turn counter-clockwise seen from above (+z there): their normals
    // point up (+y here).
    EXPECT_GT(tri.faceNormal[1], 0) << t;
  }
  EXPECT_EQ(matched, 6);
  ASSERT_GE(m.MaterialCount(), 1);
  bool texture = false;
  for (int i = 0; i < m.MaterialCount(); ++i) texture |= std::string(m.GetMaterial(i)->textureFile) == "needle.tga";
  EXPECT_TRUE(texture);
}

}  // namespace
