// The generated world through the game's own loaders: boundary and barriers, stored runs,
// the compass meshes, the MD2 models with their normals files, and the sky boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "models/md2_model.h"
#include "models/model_3ds.h"
#include "platform/gfx_device.h"
#include "race/compass_mesh.h"
#include "race/route.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "world/boundary.h"
#include "tools/world_data.h"
#include "world/skybox.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const char* const kModels[] = {"models/male1.md2",   "models/male1_low.md2", "models/female1.md2",
                               "models/female1_low.md2", "models/male2.md2", "models/male2_low.md2",
                               "models/quorrin1.md2", "models/quorrin1_low.md2", "models/trailrunner.md2",
                               "models/trailrunner_low.md2", "misc/squirrel.md2", "misc/fish.md2",
                               "misc/bird.md2"};

}  // namespace

TEST(MkdataWorldInGame, BoundaryRoutesCompassAndNormalsReadBack) {
  testutil::ScopedCurrentDir cwd(worlddata::WorldData().string());

  // map.bar: the boundary and the fenced field, both counter-clockwise.
  ASSERT_TRUE(LoadBarriers("maps/intro", 0));
  ASSERT_EQ(g_boundaryLinesRead, 2);
  EXPECT_EQ(g_boundaryLines[0].winding, 1);
  EXPECT_EQ(g_boundaryLines[1].winding, 1);
  const BoundaryRect bar = *GetBoundaryRect();
  EXPECT_EQ(bar.left, 20);
  EXPECT_EQ(bar.top, 20);
  EXPECT_EQ(bar.right, 980);
  EXPECT_EQ(bar.bottom, 1480);
  // A runner pushed out of the field lands outside it.
  float out[2];
  const float inField[2] = {860, 200};
  PushOutOfBarriers(out, inField, 0);
  EXPECT_FALSE(PointInPolygon(out[0], out[1], g_boundaryLines[1].points.data(), g_boundaryLines[1].pointCount));
  // The older map.bound describes the same boundary.
  ASSERT_TRUE(LoadBoundry("maps/intro", 0));
  EXPECT_EQ(GetBoundaryRect()->left, bar.left);
  EXPECT_EQ(GetBoundaryRect()->bottom, bar.bottom);
  FreeBarriers();

  // Stored runs load with one split per control and the finish.
  int runs = 0;
  for (const auto& e : fs::directory_iterator("maps/intro/events/Intro/day1/results")) {
    Route r;
    ASSERT_TRUE(r.Load(e.path().string().c_str())) << e.path();
    EXPECT_GT(r.SampleCount(), 60);
    std::string course = e.path().filename().string().substr(0, 8);
    std::string text = Slurp(fs::path("maps/intro/events/Intro/day1") / (course + ".course"));
    int controls = std::atoi(text.c_str() + text.find("controlnum=") + 11);
    EXPECT_EQ(r.SplitCount(), controls + 3);  // 0, the controls, the finish and the end sample
    EXPECT_GT(r.CountLegsDone(), controls);
    ++runs;
  }
  EXPECT_EQ(runs, 6);

  // The compass and the needle.
  for (const char* rel : {"misc/compass.3ds", "misc/needle.3ds"}) {
    Model3ds model(rel, true);
    ASSERT_EQ(model.MeshCount(), 1) << rel;
    std::vector<MeshVertex> verts;
    ASSERT_TRUE(BuildMeshVertices(rel, &verts)) << rel;
    EXPECT_GT(verts.size(), 30u);
    for (const MeshVertex& v : verts) ASSERT_TRUE(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1);
  }

  // The normal bytes written into the models are the ones the game computes for them.
  for (const char* rel : kModels) {
    SCOPED_TRACE(rel);
    std::string b = Slurp(rel);
    int32_t h[17];
    std::memcpy(h, b.data(), sizeof h);
    const int frameSize = h[4], vertices = h[6], tris = h[8], frames = h[10];
    std::vector<Md2Triangle> triangles{size_t(tris)};
    std::memcpy(triangles.data(), b.data() + h[13], size_t(tris) * sizeof(Md2Triangle));
    std::vector<uint8_t> mine(b.begin() + h[14], b.begin() + h[14] + ptrdiff_t(frameSize) * frames), game = mine;
    ComputeMd2Normals(game.data(), frames, frameSize, vertices, triangles.data(), tris);
    size_t same = 0, total = 0;
    for (int f = 0; f < frames; ++f)
      for (int v = 0; v < vertices; ++v, ++total) {
        size_t at = size_t(f) * size_t(frameSize) + 40 + 4 * size_t(v) + 3;
        same += mine[at] == game[at];
      }
    EXPECT_EQ(same, total);
  }
}

TEST(MkdataWorldInGame, ModelsAndSkiesLoadOnTheDevice) {
  // Loading a model writes its normals file beside it: the models go to a folder of our own.
  testutil::TempDir dir;
  worlddata::CopyWorldParts(dir.path(), {"models", "misc/squirrel.md2", "misc/chippy.jpg", "misc/fish.md2", "misc/fish.jpg",
                                         "misc/bird.md2", "misc/bird.jpg", "sky"});
  testutil::ScopedCurrentDir cwd(dir.path());
  const int oldTextureSize = g_textureSize;
  testgl::GlContext gl;
  ASSERT_TRUE(gl.Create(320, 240));
  gfx::Device device;
  ASSERT_TRUE(device.Init(320, 240));
  g_pd3dDevice = &device;
  InitTextureCache(&device);
  g_textureSize = 0;

  for (const char* base : {"sky/blue", "sky/rain", "sky/black"}) {
    EXPECT_TRUE(InitSkybox(&device, base, "jpg", 0, 0)) << base;
    EXPECT_NE(GetSkyboxTexture(kSkyDown), nullptr) << base;
  }
  UninitSkybox();

  struct Use {
    const char* model;
    const char* skin;
    int frames;
    bool standard;
  };
  const Use uses[] = {{"models/male1.md2", "models/male1.jpg", 67, false},
                      {"models/male1_low.md2", "models/male1_red.jpg", 67, false},
                      {"models/female1.md2", "models/female1_green.jpg", 67, false},
                      {"models/male2.md2", "models/male2.jpg", 67, false},
                      {"models/quorrin1.md2", "models/quorrin1.jpg", 67, false},
                      {"models/trailrunner.md2", "models/trailrunner_dusk.jpg", 184, true},
                      {"misc/squirrel.md2", "misc/chippy.jpg", 20, false},
                      {"misc/fish.md2", "misc/fish.jpg", 32, false},
                      {"misc/bird.md2", "misc/bird.jpg", 21, false}};
  for (const Use& u : uses) {
    SCOPED_TRACE(u.model);
    for (int pass = 0; pass < 2; ++pass) {  // the first load writes the normals file, the second reads it
      MD2Model m;
      ASSERT_TRUE(m.Load(u.model, u.skin, 0.005f, 0, 0, 0, u.standard, 0));
      EXPECT_EQ(m.frameCount, u.frames);
      EXPECT_EQ(fs::file_size(std::string(u.model) + ".mdn"), size_t(m.frameCount) * size_t(m.vertexCount));
      AnimState s;
      m.SetAnimation(&s, kActionRun, false);
      SetModelLight(0.3f, 10);
      for (int k = 0; k < 12; ++k) m.Animate(&s, s.speed, 0.05f, false, true, nullptr);
      EXPECT_GT(g_shadowEdgeCount, 0);  // lit from one side, the closed mesh has a silhouette
      m.Release();
    }
  }
  UninitTextureCache();
  g_pd3dDevice = nullptr;
  g_textureSize = oldTextureSize;
  device.Shutdown();
}
