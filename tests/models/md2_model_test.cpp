/*
 * Checks the MD2 code from file bytes to drawn pixels. Most tests that need a file encode a cube,
 * write it to a temporary data folder, load it through the shared fixture and then look at the
 * model's fields, the log, the normals file or the picture read back from GL. The normal, light,
 * animation and edge tests call their functions directly, without a GL context. Light table,
 * extrusion and silhouette edges live in globals, so a test that depends on them sets the light or
 * clears the edge count first. Drawing with the shadow flag has to come before the shadow volume
 * is drawn.
 */
#include "models/md2_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/app_globals.h"
#include "app/log.h"
#include "models/md2_fixture.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"

namespace {

using md2test::Cube;
using md2test::Encode;

// A GL context, the device as the models' global device, and a data folder with a skin.
class Md2Test : public ::testing::Test {
 protected:
  // The GL context has to exist before the device is initialised on it, and the global device
  // before a model is loaded. The working directory moves to the temporary folder because the
  // tests load by relative names such as models/test.md2.
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(160, 120));
    ASSERT_TRUE(dev_.Init(160, 120));
    g_pd3dDevice = &dev_;
    cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path());
    ASSERT_TRUE(testutil::WriteFile(dir_ / "models/skin.tga", testutil::SolidTga(4, 4, 0xFFFFFFFFu)));
  }
  // The model goes first, while the device its buffers came from is still running. The working
  // directory is left before dir_ is destroyed along with the fixture.
  void TearDown() override {
    model_.Release();
    cwd_.reset();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
  }
  bool Write(const std::vector<uint8_t>& bytes, const char* name = "models/test.md2") {
    return testutil::WriteFile(dir_ / name, bytes);
  }
  // Tests call this repeatedly on the same model_ with no Release in between, so a load has to
  // cope with whatever the previous one left behind.
  bool LoadTest(bool standard = false) {
    return model_.Load("models/test.md2", "models/skin.tga", 1.0f, 0, 0, 0, standard, 0);
  }
  std::string Log() { return testutil::ReadText(dir_ / "initlog.txt"); }
  // A frame starts with 40 bytes (scale 12, translate 12, name 16), followed by 4 bytes per vertex
  // with the normal index last. With 9 vertices a frame is 76 bytes, so frame 1, vertex 1 is at 76
  // + 40 + 4 + 3 = 123.
  uint8_t NormalByte(int frame, int vertex) const {
    return model_.frames[size_t(frame) * size_t(model_.frameSize) + 40 + 4 * size_t(vertex) + 3];
  }

  testgl::GlContext gl_;
  gfx::Device dev_;
  testutil::TempDir dir_;
  // A pointer, so that the folder can be entered in SetUp and left in TearDown instead of
  // following the fixture's own lifetime.
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
  MD2Model model_;
};

// Loads the same model three times: with no normals file, with an edited one, and with one of the
// wrong size. The edited bytes tell a read cache from a fresh calculation, which would give the
// same result as the first load.
TEST_F(Md2Test, NormalsAreComputedWrittenAndReadBack) {
  ASSERT_TRUE(Write(Encode(Cube(3))));
  ASSERT_TRUE(LoadTest());
  EXPECT_EQ(model_.triangleCount, 12);
  EXPECT_EQ(model_.vertexCount, 9);
  EXPECT_EQ(model_.frameCount, 3);
  EXPECT_EQ(model_.frameSize, 40 + 4 * 9);
  EXPECT_NE(model_.shadowBuffer, nullptr);
  EXPECT_EQ(std::string(GetTitleText()), "Ravelmoor: Loaded models/test.md2 correctly");

  // One byte per vertex and frame, frame-major.
  std::vector<uint8_t> mdn = testutil::ReadFile(dir_ / "models/test.md2.mdn");
  // Only the normal bytes are stored, with no header: 3 frames of 9 vertices make 27 bytes.
  ASSERT_EQ(mdn.size(), 3u * 9u);
  for (int f = 0; f < 3; ++f)
    for (int v = 0; v < 9; ++v) EXPECT_EQ(mdn[size_t(f * 9 + v)], NormalByte(f, v));
  // Corners get a table entry close to their outward diagonal (in drawn axes; faces count
  // once per triangle, so the average leans towards faces with two triangles there).
  for (int v = 0; v < 8; ++v) {
    const float* n = kMd2Normals[NormalByte(0, v)];
    // Corner bit 2 is the height, which is y when drawn, and bit 1 becomes z. Corner 4 thus points
    // to (-1, 1, -1). Dividing by the square root of 3, the length of d, turns the dot product
    // into a cosine; 0.9 allows about 26 degrees.
    const float d[3] = {(v & 1) ? 1.f : -1.f, (v & 4) ? 1.f : -1.f, (v & 2) ? 1.f : -1.f};
    EXPECT_GT((n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / std::sqrt(3.0f), 0.9f) << "corner " << v;
  }
  EXPECT_EQ(NormalByte(0, 8), 77);  // used by no triangle: the file's byte stays

  // The next load reads the file instead of computing.
  mdn[0] = 5;
  // Index 9 + 1 is frame 1, vertex 1. Changing a byte outside frame 0 also shows that the file is
  // read back frame by frame in the order it was written.
  mdn[9 + 1] = 6;
  ASSERT_TRUE(testutil::WriteFile(dir_ / "models/test.md2.mdn", mdn));
  ASSERT_TRUE(LoadTest());
  EXPECT_EQ(NormalByte(0, 0), 5);
  EXPECT_EQ(NormalByte(1, 1), 6);
  EXPECT_EQ(Log().find("calculating"), std::string::npos);

  // A cache that cannot belong to this model is made again.
  mdn.pop_back();
  // One byte short, 26 instead of 27, is enough for the file to be turned down and written again
  // at full size.
  ASSERT_TRUE(testutil::WriteFile(dir_ / "models/test.md2.mdn", mdn));
  ASSERT_TRUE(LoadTest());
  EXPECT_NE(Log().find("models/test.md2.mdn does not match the model"), std::string::npos);
  EXPECT_EQ(testutil::ReadFile(dir_ / "models/test.md2.mdn").size(), 27u);
  // The 5 planted above is gone, so the normals really were calculated again and not patched up
  // from the short file.
  EXPECT_NE(NormalByte(0, 0), 5);
}

// Every case damages a fresh copy of one good file in a single place, so the log line can be tied
// to that damage. After the table come failures by name, by skin and by an unwritable normals
// file, each reaching a later stage of the load.
TEST_F(Md2Test, BadFilesFailTheirLoadWithALogLine) {
  const std::vector<uint8_t> good = Encode(Cube(2));
  using Edit = void (*)(std::vector<uint8_t>&);
  // The edits capture nothing, which lets the lambdas convert to plain function pointers.
  struct Case {
    const char* what;
    Edit edit;
    const char* logLine;
  };
  using namespace md2test;
  // Header fields are int32, so a Field value times 4 is its byte offset. The good file has 376
  // bytes: header up to 68, texture coordinates at 68, triangles at 80, and two 76-byte frames
  // from 224. Cutting 3 bytes leaves 373 and a short last frame; cutting at 80 + 5 leaves 85,
  // inside the first triangle. A frame size of 40 has no room for the 9 vertices, which need 76.
  const Case cases[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[3] = '3'; }, "models/test.md2 is not a valid .md2"},
      {"version 7", [](std::vector<uint8_t>& b) { PutI32(b, 4, 7); }, "models/test.md2 is not a valid .md2"},
      {"version 9", [](std::vector<uint8_t>& b) { PutI32(b, 4, 9); }, "models/test.md2 is not a valid .md2"},
      {"short header", [](std::vector<uint8_t>& b) { b.resize(40); }, "models/test.md2 is not a valid .md2"},
      {"cut in the frames", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, "bad frame offset"},
      {"cut before the triangles",
       [](std::vector<uint8_t>& b) { b.resize(size_t(GetI32(b, 4 * kOffTris)) + 5); }, "bad triangle offset"},
      {"frame count lies", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kFrames, 1000000); }, "bad frame offset"},
      {"huge triangle count", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kTris, 0x7FFFFFFF); }, "bad triangle count"},
      {"4097 triangles", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kTris, 4097); }, "bad triangle count"},
      {"negative vertices", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kVertices, -1); }, "bad vertex count"},
      {"frame smaller than its vertices", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kFrameSize, 40); },
       "bad frame size"},
      {"offset inside the header", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kOffTexCoords, 8); },
       "bad texture-coordinate offset"},
      {"negative offset", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kOffFrames, -4); }, "bad frame offset"},
      {"zero skin width", [](std::vector<uint8_t>& b) { PutI32(b, 4 * kSkinW, 0); }, "bad skin size"},
      {"vertex index past the count",
       [](std::vector<uint8_t>& b) {
         // The cube has vertices 0 to 8, so 9 is the first bad index. Offset 2 is the second
         // vertex index of the first triangle.
         int16_t big = 9;
         std::memcpy(b.data() + GetI32(b, 4 * kOffTris) + 2, &big, 2);
       },
       "bad triangle index"},
      {"texture index past the count",
       [](std::vector<uint8_t>& b) {
         // There are three texture coordinates, so 3 is the first bad index. A triangle holds
         // three int16 vertex indices and then three texture indices, which puts offset 8 at the
         // second texture index.
         int16_t big = 3;
         std::memcpy(b.data() + GetI32(b, 4 * kOffTris) + 8, &big, 2);
       },
       "bad triangle index"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    ASSERT_TRUE(Write(bytes));
    EXPECT_FALSE(LoadTest()) << c.what;
    EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.what;
    // A refused file must leave no frame data behind in the model.
    EXPECT_TRUE(model_.frames.empty()) << c.what;
  }
  EXPECT_FALSE(model_.Load("models/missing.md2", "models/skin.tga", 1, 0, 0, 0, false, 0));
  EXPECT_NE(Log().find("Could not load models/missing.md2 correctly"), std::string::npos);
  EXPECT_FALSE(model_.Load("", "models/skin.tga", 1, 0, 0, 0, false, 0));
  EXPECT_NE(Log().find("errorrrrrrrr"), std::string::npos);
  // Model names can come from other players: nothing outside the data folder is opened.
  EXPECT_FALSE(model_.Load("../test.md2", "models/skin.tga", 1, 0, 0, 0, false, 0));
  EXPECT_NE(Log().find("refused path outside the base folder: [../test.md2]"), std::string::npos);
  // A model without its skin fails after the geometry.
  ASSERT_TRUE(Write(good));
  EXPECT_FALSE(model_.Load("models/test.md2", "models/noskin.tga", 1, 0, 0, 0, false, 0));
  EXPECT_NE(Log().find("error loading md2 texture"), std::string::npos);
  // A normals file that cannot be written fails the load, without a shadow buffer.
  std::filesystem::create_directories(dir_ / "models/test.md2.mdn");
  EXPECT_FALSE(LoadTest());
  EXPECT_NE(Log().find("Could not write models/test.md2.mdn"), std::string::npos);
  // The vertex buffer is made before the normals are stored and the shadow buffer after, so a load
  // that returns false can still leave buffers in the model. TearDown calls Release for this case
  // too.
  EXPECT_NE(model_.vertexBuffer, nullptr);
  EXPECT_EQ(model_.shadowBuffer, nullptr);
}

// Runs the calculation on bytes in memory with a table of four entries, two of them equal, so the
// winner depends only on the order of the search.
TEST(Md2Normals, TiesGoToTheLowerIndex) {
  // One triangle in the drawn x-y plane, facing -z.
  md2test::Model m;
  md2test::Frame f;
  // Vertices are in model axes with z up, so the second is (0, 1, 0) when drawn and the third (1,
  // 0, 0). Their cross product is (0, 0, -1), the facing named above. The fourth vertex is in no
  // triangle.
  f.vertices = {{0, 0, 0, 9}, {0, 0, 1, 9}, {1, 0, 0, 9}, {5, 5, 5, 9}};
  m.frames = {f};
  m.triangles = {{{0, 1, 2}, {0, 0, 0}}};
  std::vector<uint8_t> bytes = md2test::Encode(m);
  // Encode puts the frames last, so everything from their offset on is the single frame of 40 + 16
  // bytes.
  std::vector<uint8_t> frames(bytes.begin() + md2test::GetI32(bytes, 4 * md2test::kOffFrames), bytes.end());
  const float table[4][3] = {{1, 0, 0}, {0, 0, -1}, {0, 0, -1}, {0, 1, 0}};
  ComputeMd2Normals(frames.data(), 1, 40 + 16, 4, m.triangles.data(), 1, table, 4);
  // Table entries 1 and 2 both match exactly, and 1 wins. Bytes 43, 47 and 55 are the normals of
  // vertices 0, 1 and 3.
  EXPECT_EQ(frames[40 + 3], 1);
  EXPECT_EQ(frames[40 + 7], 1);
  EXPECT_EQ(frames[40 + 15], 9);  // unused
  // Entry 1 now points the opposite way, so the first match is 2. This also shows that the sign
  // counts, and that the result of the previous call is overwritten.
  const float flipped[4][3] = {{1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, -1}};
  ComputeMd2Normals(frames.data(), 1, 40 + 16, 4, m.triangles.data(), 1, flipped, 4);
  EXPECT_EQ(frames[40 + 3], 2);
}

TEST(Md2Light, TableIsFlooredAndFollowsTheHeading) {
  const float up[3] = {0, 1, 0};
  SetModelLightDir(0, 5, up);
  // The extrusion is the height argument negated: the shadow volume runs downwards.
  EXPECT_FLOAT_EQ(g_shadowExtrusion, -5);
  EXPECT_EQ(g_modelLightTable[32], 255);   // (0, 1, 0)
  EXPECT_EQ(g_modelLightTable[104], 102);  // (0, -1, 0): the floor, never darker
  EXPECT_EQ(g_modelLightTable[52], 102);   // edge-on
  for (int32_t g : g_modelLightTable) {
    EXPECT_GE(g, 102);
    EXPECT_LE(g, 255);
  }
  // The fixed world light (-1, 1, -1) turned by a quarter turn into the model's frame.
  SetModelLight(float(M_PI / 2), 10);
  // The turn is about the y axis, so y keeps its sign while x goes from -1 to 1 and z stays at -1.
  // Each part is then 1 / sqrt(3), since the direction is scaled to unit length.
  const float k = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(g_modelLightDir[0], k, 1e-5);
  EXPECT_NEAR(g_modelLightDir[1], k, 1e-5);
  EXPECT_NEAR(g_modelLightDir[2], -k, 1e-5);
  EXPECT_FLOAT_EQ(g_shadowExtrusion, -10);
}

TEST(Md2Anim, ActionTableOfBothLayouts) {
  struct Row {
    bool standard;
    int action, next, loopStart, end, loop;
    float speed;
  };
  const Row rows[] = {
      {false, 0, 2, 1, 20, 1, 30},     {false, 1, 22, 21, 26, 1, 2},    {false, 2, 7, 3, 36, 0, 3},
      {false, 3, 37, 37, 40, 0, 20},   {false, 4, 41, 41, 49, 0, 30},   {false, 5, 50, 50, 62, 0, 20},
      {false, 6, 63, 63, 66, 1, 2},    {true, 0, 40, 40, 45, 1, 10},    {true, 1, 0, 0, 39, 1, 10},
      {true, 2, 95, 95, 111, 0, 10},   {true, 3, 66, 66, 71, 0, 10},    {true, 4, 178, 178, 183, 0, 10},
      {true, 5, 66, 66, 71, 0, 10},    {true, 6, 0, 0, 39, 1, 10},
  };
  for (const Row& r : rows) {
    MD2Model m;
    m.standardLayout = r.standard;
    AnimState s;
    // Row {false, 2} expects next frame 7 and loop start 3, exactly the values set here: that
    // action keeps both and only moves the end to 36, with its own speed and loop flag. The other
    // rows replace them.
    s.currentFrame = 5, s.nextFrame = 7, s.loopStart = 3, s.fraction = 0.25f;
    m.SetAnimation(&s, r.action, false);
    const std::string what = (r.standard ? "standard " : "built-in ") + std::to_string(r.action);
    EXPECT_EQ(s.action, r.action) << what;
    EXPECT_EQ(s.nextFrame, r.next) << what;
    EXPECT_EQ(s.loopStart, r.loopStart) << what;
    EXPECT_EQ(s.endFrame, r.end) << what;
    EXPECT_EQ(s.loop, r.loop) << what;
    EXPECT_FLOAT_EQ(s.speed, r.speed) << what;
    EXPECT_EQ(s.currentFrame, 5) << what;  // blends from where it is
    EXPECT_FLOAT_EQ(s.fraction, 0.25f) << what;
  }
  MD2Model builtIn, standard;
  standard.standardLayout = 1;
  // The argument picks between the ends of actions 1 and 2 in the table above: 26 or 36 built in,
  // 39 or 111 in the standard layout.
  EXPECT_EQ(builtIn.GetAnimEndFrame(false), 26);
  EXPECT_EQ(builtIn.GetAnimEndFrame(true), 36);
  EXPECT_EQ(standard.GetAnimEndFrame(false), 39);
  EXPECT_EQ(standard.GetAnimEndFrame(true), 111);

  // The same action again changes nothing unless forced.
  AnimState s;
  // A fresh AnimState must not already count as action 0, or this unforced call would be skipped.
  builtIn.SetAnimation(&s, 0, false);
  s.nextFrame = 9, s.speed = 1;
  builtIn.SetAnimation(&s, 0, false);
  EXPECT_EQ(s.nextFrame, 9);
  EXPECT_FLOAT_EQ(s.speed, 1);
  builtIn.SetAnimation(&s, 0, true);
  EXPECT_EQ(s.nextFrame, 2);
  EXPECT_FLOAT_EQ(s.speed, 30);
  builtIn.SetAnimation(&s, 9, false);  // not an action: only remembered
  EXPECT_EQ(s.action, 9);
  EXPECT_EQ(s.nextFrame, 2);
}

TEST(Md2Anim, AnimateStepsLoopsAndHolds) {
  MD2Model m;
  AnimState s;
  m.SetAnimation(&s, kActionRun, false);  // 2 / 1, end 20, looping
  // Rate times time is the advance in frames, 1 * 3.5 here; the state's own speed of 30 is not
  // used. Three whole steps take the current frame through 2, 3 and 4, and 0.5 remains as the
  // fraction.
  m.Animate(&s, 1, 3.5f, true, false, nullptr);
  EXPECT_EQ(s.currentFrame, 4);
  EXPECT_EQ(s.nextFrame, 5);
  EXPECT_FLOAT_EQ(s.fraction, 0.5f);
  // Every whole frame passes through the end test: 19 -> 20 (end, next = loop start) -> 1.
  s.currentFrame = 18, s.nextFrame = 19, s.fraction = 0;
  m.Animate(&s, 30, 0.1f, true, false, nullptr);
  EXPECT_EQ(s.currentFrame, 1);
  EXPECT_EQ(s.nextFrame, 2);
  // A non-looping action holds its end frame.
  m.SetAnimation(&s, kActionAir, false);  // 37 / 37, end 40
  m.Animate(&s, 1, 10.0f, true, false, nullptr);
  EXPECT_EQ(s.currentFrame, 40);
  EXPECT_EQ(s.nextFrame, 40);
  // The idle variation carries on from the standing frames.
  m.SetAnimation(&s, kActionStand, false);
  // Five steps run from 22 to 26, the end of standing, so the next frame is 21, the loop start.
  // The idle action keeps that 21, reaches 36 after 16 of its 20 steps and holds there.
  m.Animate(&s, 1, 5.0f, true, false, nullptr);
  m.SetAnimation(&s, kActionIdle, false);
  m.Animate(&s, 1, 20.0f, true, false, nullptr);
  EXPECT_EQ(s.currentFrame, 36);
  EXPECT_EQ(s.nextFrame, 36);
  // A rate that is not a number must not stall the frame.
  m.Animate(&s, NAN, 0.1f, true, false, nullptr);
  EXPECT_EQ(s.fraction, 0);
}

// The caller's own two floats hold the state. From 0, 0 comes the first window, then one from its
// end up to a huge bound that acts as open, then the first again.
TEST(Md2Anim, FootstepWindowsAlternate) {
  for (bool standard : {false, true}) {
    MD2Model m;
    m.standardLayout = standard;
    const float a = standard ? 41 : 1, b = standard ? 44 : 11;
    float from = 0, to = 0;
    m.NextFootstepFrame(&from, &to);
    EXPECT_EQ(from, a);
    EXPECT_EQ(to, b);
    m.NextFootstepFrame(&from, &to);
    EXPECT_EQ(from, b);
    EXPECT_EQ(to, 1e11f);
    m.NextFootstepFrame(&from, &to);
    EXPECT_EQ(from, a);
    EXPECT_EQ(to, b);
  }
  EXPECT_FALSE(IsCustomModel("Male1"));
  EXPECT_FALSE(IsCustomModel("QUORRIN1"));
  // The whole name is compared: male10 is custom although Male1 is not.
  EXPECT_TRUE(IsCustomModel("male10"));
  EXPECT_TRUE(IsCustomModel("ogre"));
}

// The edge list must be exactly what a plain search over the list gives, order included.
TEST(Md2Edges, ToggleMatchesALinearSearch) {
  std::vector<ShadowEdge> ref;
  // An edge shared by two triangles turned the same way is toggled twice and drops out, whichever
  // direction each gave it. What remains is the outline.
  auto refToggle = [&](int a, int b, float p) {
    for (size_t i = 0; i < ref.size(); ++i)
      if ((ref[i].a == a && ref[i].b == b) || (ref[i].a == b && ref[i].b == a)) {
        // The last edge fills the gap, so removal changes the order; the code under test must move
        // the same edge.
        ref[i] = ref.back();
        ref.pop_back();
        return;
      }
    ref.push_back(ShadowEdge{int16_t(a), int16_t(b), {p, 0, 0}, {0, p, 0}});
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    // Resetting the count is all it takes to start a new list, so nothing remembered from the
    // previous round may match an edge in this one.
    g_shadowEdgeCount = 0;
    ref.clear();
    // Six vertices give only 21 different pairs, counting a vertex with itself, so most toggles
    // soon hit an existing edge. 200 vertices give 20100 pairs and let the list grow long.
    const int range = round == 0 ? 6 : round == 1 ? 40 : 200;
    for (int i = 0; i < (round == 3 ? 60000 : 20000); ++i) {
      int a = int(rng() % unsigned(range)), b = int(rng() % unsigned(range));
      float p = float(i);
      const float pa[3] = {p, 0, 0}, pb[3] = {0, p, 0};
      // Stops before the list is full, since the reference has no upper limit to compare with.
      if (ref.size() >= size_t(kMaxShadowEdges)) break;
      ToggleSilhouetteEdge(a, b, pa, pb);
      refToggle(a, b, p);
    }
    ASSERT_EQ(size_t(g_shadowEdgeCount), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      ASSERT_EQ(g_shadowEdges[i].a, ref[i].a) << i;
      ASSERT_EQ(g_shadowEdges[i].b, ref[i].b) << i;
      // The position holds the step number at which the edge was added, so this tells apart two
      // additions of the same pair.
      ASSERT_EQ(g_shadowEdges[i].pa[0], ref[i].pa[0]) << i;
    }
  }
  g_shadowEdgeCount = 0;
  const float p[3] = {0, 0, 0};
  ToggleSilhouetteEdge(1, 2, p, p);
  ToggleSilhouetteEdge(2, 1, p, p);
  EXPECT_EQ(g_shadowEdgeCount, 0);
}

TEST_F(Md2Test, ClosedCubeGivesAClosedSilhouetteLoop) {
  ASSERT_TRUE(Write(Encode(Cube(1))));
  ASSERT_TRUE(LoadTest());
  const float light[3] = {0.3f, 1.0f, 0.2f};
  SetModelLightDir(0, 4, light);
  // The shadow flag makes the draw collect the silhouette edges and fill the shadow buffer for the
  // current light.
  model_.DrawInterpolatedFrame(0, 0, 0, &dev_, true, nullptr);
  // Turned away from this light: the bottom, -x and -z faces; their rim is six edges.
  ASSERT_EQ(g_shadowEdgeCount, 6);
  int asA[9] = {}, asB[9] = {};
  for (int i = 0; i < g_shadowEdgeCount; ++i) {
    ++asA[g_shadowEdges[i].a];
    ++asB[g_shadowEdges[i].b];
  }
  for (int v = 0; v < 8; ++v) EXPECT_EQ(asA[v], asB[v]) << v;  // a directed loop
  EXPECT_EQ(asA[7], 0);                                         // the far corner is not on it
  EXPECT_EQ(asA[0], 0);                                         // nor the near one
  // Each of the six edges becomes a quad of two triangles.
  EXPECT_EQ(model_.shadowTriangleCount, 12);
}

// Drawing: a camera at the origin looking down +z with a quarter-turn field of view.
class Md2DrawTest : public Md2Test {
 protected:
  void Camera(const gfx::Vec3& eye, const gfx::Vec3& at, const gfx::Vec3& up = {0, 1, 0}) {
    view_ = gfx::MatrixLookAtLH(eye, at, up);
    proj_ = gfx::MatrixPerspectiveFovLH(float(M_PI / 2), 160.0f / 120.0f, 0.1f, 100.0f);
    dev_.SetTransform(gfx::kTransformView, view_);
    dev_.SetTransform(gfx::kTransformProjection, proj_);
    dev_.SetRenderState(gfx::kRsLighting, 0);
  }
  // The pixel where a world point lands.
  std::pair<int, int> Project(const gfx::Vec3& p) {
    // The projected x and y run from -1 to 1 and are stretched to 160 by 120 pixels, with y turned
    // over because rows count downwards. A point straight ahead lands at (80, 60).
    gfx::Vec3 c = gfx::TransformCoord(p, gfx::Multiply(view_, proj_));
    return {int((c.x + 1) * 80), int((1 - c.y) * 60)};
  }
  uint32_t At(const std::vector<uint32_t>& px, const gfx::Vec3& p) {
    auto [x, y] = Project(p);
    // Clamping keeps the read inside the picture; a point out of view gives the nearest border
    // pixel.
    return gl_.Pixel(px, std::clamp(x, 0, 159), std::clamp(y, 0, 119));
  }
  gfx::Matrix view_, proj_;
};

TEST_F(Md2DrawTest, InterpolatedModelCoversItsPlaceWithFrontFacesLit) {
  md2test::Model m = Cube(2);
  // Frame 0 spans x in [-3, -1], frame 1 x in [1, 3]: halfway the cube is centred.
  m.frames[0].translate[0] = -3;
  m.frames[1].translate[0] = 1;
  for (auto& f : m.frames) f.translate[1] = -1, f.translate[2] = -1;
  ASSERT_TRUE(Write(Encode(m)));
  ASSERT_TRUE(LoadTest());
  Camera({0, 0, 0}, {0, 0, 1});
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000080u, 1, 0);
  // The light from the camera: faces towards it are white, faces away at the floor.
  const float light[3] = {0, 0, -1};
  SetModelLightDir(0, 10, light);
  model_.x = 0, model_.y = 0, model_.z = 6;
  // Halfway between the translations -3 and 1 is -1, so x spans [-1, 1]. With the model at z = 6
  // the near face lies at z = 5, where the points below are taken.
  model_.DrawInterpolatedFrame(0, 1, 0.5f, &dev_, false, nullptr);
  auto px = gl_.ReadBack();
  // The near face (culling counter-clockwise): its corners lean towards the light.
  for (gfx::Vec3 p : {gfx::Vec3{0, 0, 5}, gfx::Vec3{0.9f, 0.9f, 5}, gfx::Vec3{-0.9f, -0.9f, 5}}) {
    uint32_t c = At(px, p);
    EXPECT_GT(c & 0xFF, 0x80u) << std::hex << c;
    EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
  }
  EXPECT_EQ(At(px, {1.3f, 0, 5}), 0xFF000080u);     // beyond its side
  EXPECT_EQ(At(px, {-2.0f, 0, 5}), 0xFF000080u);    // where frame 0 alone would be
  EXPECT_EQ(At(px, {0, 1.3f, 5}), 0xFF000080u);

  // With clockwise culling only the far face shows, at the light's floor.
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000080u, 1, 0);
  dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
  model_.DrawInterpolatedFrame(0, 1, 0.5f, &dev_, false, nullptr);
  px = gl_.ReadBack();
  // 0x66 is 102, the lowest value in the light table. The far face is sampled along the same line
  // of sight.
  EXPECT_EQ(At(px, {0, 0, 5}), 0xFF666666u);
}

// The scene's shadow pass: count into the stencil, then darken where it is 1 or more.
class Md2ShadowTest : public Md2DrawTest {
 protected:
  void SetUp() override {
    Md2DrawTest::SetUp();
    // A cube spanning [-1, 1] across and [1, 3] up, high above a white ground.
    md2test::Model m = Cube(1);
    // The third translation is model z, the height when drawn, which lifts the cube to [1, 3].
    m.frames[0].translate[0] = -1, m.frames[0].translate[1] = -1, m.frames[0].translate[2] = 1;
    ASSERT_TRUE(Write(Encode(m)));
    ASSERT_TRUE(LoadTest());
    gfx::VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_.CreateVertexBuffer(4 * 16, &vb), gfx::kOk);
    // Stored before the buffer is locked, so TearDown releases it even if SetUp stops at the next
    // check.
    ground_ = vb;
    struct V {
      float x, y, z;
      uint32_t c;
    };
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(&p), gfx::kOk);
    // Clockwise from above.
    const V quad[4] = {{-50, 0, 50, 0xFFFFFFFFu}, {50, 0, 50, 0xFFFFFFFFu}, {-50, 0, -50, 0xFFFFFFFFu},
                       {50, 0, -50, 0xFFFFFFFFu}};
    std::memcpy(p, quad, sizeof quad);
    vb->Unlock();
  }
  void TearDown() override {
    // Released before the base class shuts the device down; null if SetUp ended early.
    if (ground_) ground_->Release();
    Md2DrawTest::TearDown();
  }
  // The order matters: ground and model fill the depth buffer, and drawing the model builds the
  // volume. The volume is then counted into the stencil against those depths, and one dark quad is
  // blended over the counted pixels.
  std::vector<uint32_t> DrawScene() {
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF000000u, 1, 0);
    dev_.SetTexture(0, nullptr);
    dev_.SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    dev_.SetStreamSource(ground_, 16);
    dev_.SetVertexFormat(gfx::kFvfXyz | gfx::kFvfDiffuse);
    EXPECT_EQ(dev_.DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2), gfx::kOk);
    const float light[3] = {0.1f, 1.0f, 0.05f};
    SetModelLightDir(0, 10, light);
    model_.DrawInterpolatedFrame(0, 0, 0, &dev_, true, nullptr);
    // The volume must be tested against the scene's depth without adding its own, or its sides
    // would hide one another.
    dev_.SetRenderState(gfx::kRsZWriteEnable, 0);
    dev_.SetRenderState(gfx::kRsStencilEnable, 1);
    dev_.SetTexture(0, nullptr);
    dev_.SetRenderState(gfx::kRsStencilFunc, gfx::kCmpAlways);
    dev_.SetRenderState(gfx::kRsStencilFail, gfx::kStencilKeep);
    dev_.SetRenderState(gfx::kRsStencilZFail, gfx::kStencilKeep);
    dev_.SetRenderState(gfx::kRsStencilRef, 1);
    dev_.SetRenderState(gfx::kRsStencilPass, gfx::kStencilIncr);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    // Zero times the source plus one times the target leaves the colours alone, so the volume
    // shows up only in the stencil.
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
    model_.DrawShadowVolume(&dev_);
    dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    dev_.SetRenderState(gfx::kRsZWriteEnable, 1);
    // The quad has to reach every pixel whatever its depth; the stencil alone decides.
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    // The reference is on the left: 1 <= count passes. A pixel counted twice is darkened no more
    // than one counted once.
    dev_.SetRenderState(gfx::kRsStencilFunc, gfx::kCmpLessEqual);
    dev_.SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    const gfx::ScreenVertex dark[4] = {{0, 0, 0, 1, 0x7F000000u, 0, 0},
                                       {160, 0, 0, 1, 0x7F000000u, 0, 0},
                                       {0, 120, 0, 1, 0x7F000000u, 0, 0},
                                       {160, 120, 0, 1, 0x7F000000u, 0, 0}};
    dev_.DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, dark);
    dev_.SetRenderState(gfx::kRsZEnable, 1);
    dev_.SetRenderState(gfx::kRsStencilEnable, 0);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    return gl_.ReadBack();
  }
  gfx::VertexBuffer* ground_ = nullptr;
};

// The quad's alpha of 0x7F leaves about half of the white ground, 255 * 128 / 255 = 128 or 0x80.
// The bounds leave room for rounding.
bool IsShadowed(uint32_t c) { return (c & 0xFF) > 0x70 && (c & 0xFF) < 0x90; }
bool IsLit(uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

// The light leans by 0.1 in x and 0.05 in z per unit of height, so the cube's shadow covers about
// x from -1.3 to 0.9 and z from -1.15 to 0.95. The first point is inside, the other two well
// outside.
TEST_F(Md2ShadowTest, ShadowDarkensTheGroundUnderTheModel) {
  Camera({0, 8, -12}, {0, 0, 0});
  auto px = DrawScene();
  EXPECT_TRUE(IsShadowed(At(px, {0, 0, -0.5f}))) << std::hex << At(px, {0, 0, -0.5f});
  EXPECT_TRUE(IsLit(At(px, {0, 0, -3}))) << std::hex << At(px, {0, 0, -3});
  EXPECT_TRUE(IsLit(At(px, {3, 0, 0}))) << std::hex << At(px, {3, 0, 0});
}

// With the eye inside, the sides it would have entered through lie behind it. Counting only the
// sides in front of the ground would give 0 for the near point and leave it lit.
TEST_F(Md2ShadowTest, ShadowHoldsWithTheCameraInsideTheVolume) {
  // Between the cube and the ground, looking down and ahead: near ground in the shadow,
  // far ground in the sun.
  Camera({0, 0.6f, -0.3f}, {0, 0, 2.5f});
  auto px = DrawScene();
  EXPECT_TRUE(IsShadowed(At(px, {0, 0, 0.4f}))) << std::hex << At(px, {0, 0, 0.4f});
  EXPECT_TRUE(IsLit(At(px, {0, 0, 4}))) << std::hex << At(px, {0, 0, 4});
  EXPECT_TRUE(IsLit(At(px, {-3, 0, 6}))) << std::hex << At(px, {-3, 0, 6});
}

}  // namespace
