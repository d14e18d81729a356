// Ground animals and fish over small terrains held in memory: placement near the viewer and
// removal far from it, hops that keep to the ground, the chipmunk's chirp, fish that keep to
// deep water, flee, come up to a runner who stands still, stop at the bottom and raise a
// ring when they break the surface; and a fish drawn in a real GL context.
#include "world/animals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "models/md2_fixture.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"
#include "world/birds.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/water_rings.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float Flat(float, float) { return 0; }
float Slope(float x, float z) { return 0.2f * x + 0.1f * z; }
float LakeLevel(float, float) { return 5; }
float Puddle(float, float) { return 1.5f; }

std::vector<AnimalSound> g_played;
void RecordSound(AnimalSound s) { g_played.push_back(s); }
std::vector<float> g_progress;

// The difference of two angles in -pi..pi.
float AngleBetween(float a, float b) { return std::remainder(a - b, 2 * kPi); }

class AnimalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMemoryFiles(&files_);
    ReleaseTexList();
    for (int i = 0; i < kSquirrelCount; ++i) GetSquirrelStates()[i] = SquirrelState();
    for (int i = 0; i < kFishCount; ++i) GetFishStates()[i] = FishState();
    g_viewerPos[0] = g_viewerPos[1] = g_viewerPos[2] = 0;
    g_played.clear();
    SetAnimalSoundPlayer(RecordSound);
    SetRandomState(7);
  }
  void TearDown() override {
    SetAnimalSoundPlayer(nullptr);
    ReleaseTexList();
    UseDiskFiles();
  }
  // Ground over [-200, 200] on both axes, with water at the level over all of it.
  void Load(float (*ground)(float, float), float (*water)(float, float) = nullptr) {
    std::vector<FixTexture> texs = {MakeGrid("grass.jpg", 8, 50, -200, -200, ground)};
    if (water) texs.push_back(MakeGrid("lake.png", 1, 400, -200, -200, water, kTinWater));
    const std::string text = WriteT3DText(texs);
    files_["maps/a/map.t3d"] = std::vector<uint8_t>(text.begin(), text.end());
    ASSERT_TRUE(LoadT3D("maps/a", "maps/a/map.t3d", false, 0));
  }
  void MoveViewer(float x, float z) {
    g_viewerPos[0] = x;
    g_viewerPos[2] = z;
  }
  // An active fish in the lake, slow, with nothing left on its timer.
  FishState& PutFish(float x, float y, float z, float heading) {
    FishState& f = GetFishStates()[0];
    f = FishState();
    f.active = 1;
    f.x = f.smoothX = x;
    f.y = f.smoothY = y;
    f.z = f.smoothZ = z;
    f.heading = f.smoothHeading = heading;
    f.timer = 100;
    return f;
  }

  TempDataDir dir_;  // the logs land there
  std::map<std::string, std::vector<uint8_t>> files_;
};

TEST_F(AnimalsTest, GroundAnimalsAppearAroundTheViewerAndGoWhenLeftMoreThanFiftyBehind) {
  Load(Flat);
  UpdateSquirrels(0.05f);
  int kinds[2] = {0, 0};
  for (int i = 0; i < kSquirrelCount; ++i) {
    const SquirrelState& s = GetSquirrelStates()[i];
    ASSERT_TRUE(s.active) << i;
    EXPECT_GE(s.x * s.x + s.z * s.z, 625.0f);
    EXPECT_LE(std::fabs(s.x), 60.0f);
    EXPECT_LE(std::fabs(s.z), 60.0f);
    EXPECT_EQ(s.y, 0.0f);
    ++kinds[s.kind];
  }
  EXPECT_EQ(kinds[0] + kinds[1], kSquirrelCount);

  // Each is removed once the viewer is more than 50 away on one axis, and placed again
  // around the viewer on the next frame.
  const float oldX[kSquirrelCount] = {GetSquirrelStates()[0].x, GetSquirrelStates()[1].x, GetSquirrelStates()[2].x,
                                      GetSquirrelStates()[3].x};
  MoveViewer(0, 150);
  UpdateSquirrels(0.05f);
  for (int i = 0; i < kSquirrelCount; ++i) EXPECT_FALSE(GetSquirrelStates()[i].active) << i;
  UpdateSquirrels(0.05f);
  for (int i = 0; i < kSquirrelCount; ++i) {
    const SquirrelState& s = GetSquirrelStates()[i];
    EXPECT_TRUE(s.active);
    EXPECT_NE(s.x, oldX[i]);
    EXPECT_LE(std::fabs(s.z - 150), 60.0f);
  }
}

TEST_F(AnimalsTest, GroundAnimalsAreNeverPlacedInWaterAndOneStandingInItStaysPut) {
  Load(Flat, LakeLevel);
  for (int frame = 0; frame < 50; ++frame) UpdateSquirrels(0.05f);
  for (int i = 0; i < kSquirrelCount; ++i) EXPECT_FALSE(GetSquirrelStates()[i].active) << i;

  // Every target's ground lies below the water around it: it tries a new way every frame.
  SquirrelState& s = GetSquirrelStates()[0];
  s.active = 1;
  s.x = 10, s.z = 20;
  s.waitTime = -1;
  for (int frame = 0; frame < 20; ++frame) {
    const float heading = s.heading;
    UpdateSquirrels(0.05f);
    EXPECT_FALSE(s.hopping);
    EXPECT_NE(s.heading, heading);
  }
  EXPECT_EQ(s.x, 10.0f);
  EXPECT_EQ(s.z, 20.0f);
}

TEST_F(AnimalsTest, AHopKeepsToTheSlopeAndEndsInTheRestingLoop) {
  Load(Slope);
  for (int kind = 0; kind < 2; ++kind) {
    SquirrelState& s = GetSquirrelStates()[0];
    s = SquirrelState();
    s.active = 1;
    s.kind = uint8_t(kind);
    s.x = 10;
    s.z = 5;
    s.y = Slope(s.x, s.z);
    s.waitTime = -1;
    MoveViewer(40, 40);  // far enough that the chipmunk does not chirp
    const float startX = s.x, startZ = s.z;
    bool hopped = false;
    // A frame time that adds up exactly to the hop's time.
    constexpr float dt = 0.0625f;
    for (int frame = 0; frame < 40 && !(hopped && !s.hopping); ++frame) {
      UpdateSquirrels(dt);
      ASSERT_TRUE(s.active);
      hopped |= s.hopping != 0;
      if (s.hopping) {
        EXPECT_EQ(s.anim.loopStart, 10);
        EXPECT_EQ(s.anim.loop, 0);
      }
      EXPECT_NEAR(s.y, Slope(s.x, s.z), 1e-3f) << "kind " << kind << " frame " << frame;
    }
    ASSERT_TRUE(hopped);
    EXPECT_FALSE(s.hopping);
    EXPECT_EQ(s.anim.loopStart, 0);
    EXPECT_EQ(s.anim.endFrame, 9);
    EXPECT_EQ(s.anim.loop, 1);
    // A hop covers its length plus the one frame that its timer starts ahead.
    const float length = kind == 0 ? 1.5f : 3.0f, time = kind == 0 ? 0.25f : 0.5f;
    EXPECT_NEAR(std::hypot(s.x - startX, s.z - startZ), length * (time + dt) / time, 1e-3f);
  }
}

TEST_F(AnimalsTest, AChipmunkAtTheRunnersFeetChirpsAtMostOnceEveryThirtySeconds) {
  Load(Flat);
  SquirrelState& s = GetSquirrelStates()[0];
  s.active = 1;
  s.kind = 0;
  s.x = 100;
  s.z = 100;
  std::vector<float> chirps;
  for (int frame = 0; frame < 2000; ++frame) {
    MoveViewer(s.x + 1, s.z);  // the runner keeps beside it
    AdvanceGameTime(0.05f);
    const size_t before = g_played.size();
    UpdateSquirrels(0.05f);
    if (g_played.size() > before) chirps.push_back(GetGameTime());
  }
  ASSERT_GE(chirps.size(), 2u);
  for (size_t i = 1; i < chirps.size(); ++i) EXPECT_GT(chirps[i] - chirps[i - 1], 30.0f);
  for (AnimalSound played : g_played) EXPECT_EQ(played, kAnimalSoundChippy);
}

TEST_F(AnimalsTest, FishArePlacedOnlyWhereTheWaterIsTwoDeepAwayFromTheViewer) {
  Load(Flat, Puddle);
  const float still[4] = {0, 0, 0, 0};
  for (int frame = 0; frame < 50; ++frame) UpdateFish(0.05f, still);
  for (int i = 0; i < kFishCount; ++i) EXPECT_FALSE(GetFishStates()[i].active) << i;

  ReleaseTexList();
  Load(Flat, LakeLevel);
  UpdateFish(0.05f, still);
  for (int i = 0; i < kFishCount; ++i) {
    const FishState& f = GetFishStates()[i];
    ASSERT_TRUE(f.active) << i;
    EXPECT_GE(std::fabs(f.x), 25.0f);
    EXPECT_GE(std::fabs(f.z), 25.0f);
    EXPECT_GE(f.y, 1.0f);
    EXPECT_LE(f.y, 4.0f);
    EXPECT_EQ(f.smoothY, f.y);
  }
  // The viewer walks off: the fish go, and come back around it.
  MoveViewer(120, 0);
  UpdateFish(0.05f, still);
  for (int i = 0; i < kFishCount; ++i) EXPECT_FALSE(GetFishStates()[i].active) << i;
  UpdateFish(0.05f, still);
  for (int i = 0; i < kFishCount; ++i) EXPECT_GE(GetFishStates()[i].x, 70.0f);
}

TEST_F(AnimalsTest, AFishFleesFromARunnerWhoMovesWithinTen) {
  Load(Flat, LakeLevel);
  FishState& f = PutFish(6, 2.5f, 3, kPi);  // heading straight at the runner
  float runner[4] = {0, 0, 0, 0};
  for (int frame = 0; frame < 20; ++frame) {
    runner[0] += 0.01f;  // moving keeps the still timer up
    UpdateFish(0.05f, runner);
    EXPECT_EQ(GetPlayerStillTimer(), 3.0f);
    const float away = std::atan2(f.z - runner[2], f.x - runner[0]);
    EXPECT_LE(std::fabs(AngleBetween(f.heading, away)), kPi / 8 + 0.05f) << frame;
  }
  EXPECT_GT(std::hypot(f.x, f.z), std::hypot(6.0f, 3.0f));
}

TEST_F(AnimalsTest, AFishComesUpOnlyToARunnerStillForMoreThanThirteenSeconds) {
  Load(Flat, LakeLevel);
  const float walking[4] = {1, 0, 0, 0.5f}, runner[4] = {0, 0, 0, 0.5f};
  UpdateFish(0.05f, walking);
  UpdateFish(0.05f, runner);  // a new pose: the still timer starts at 3
  FishState& f = PutFish(20, 2.5f, 0, 0);  // heading away from the runner
  auto turnedToRunner = [&] { return std::fabs(AngleBetween(f.heading, kPi)) < kPi / 8 + 1e-3f; };
  // Still for 12.5 s: the fish wander.
  for (int frame = 0; frame < 250; ++frame) {
    UpdateFish(0.05f, runner);
    f.timer = 100;
    ASSERT_FALSE(turnedToRunner()) << frame;
    f.heading = 0;
  }
  EXPECT_NEAR(GetPlayerStillTimer(), -9.5f, 1e-3f);
  // After 13 s the odd frame turns the fish towards him.
  bool turned = false;
  for (int frame = 0; frame < 400 && !turned; ++frame) {
    f.heading = 0;
    UpdateFish(0.05f, runner);
    f.timer = 100;
    turned = turnedToRunner();
  }
  EXPECT_TRUE(turned);
  EXPECT_LT(GetPlayerStillTimer(), -10.0f);
}

TEST_F(AnimalsTest, AFishDrivenIntoTheBottomStaysWhereItWas) {
  Load(Flat, LakeLevel);
  FishState& f = PutFish(30, 0.501f, 30, 0);
  f.drive = -1;
  const float still[4] = {0, 0, 0, 0};
  UpdateFish(0.05f, still);
  EXPECT_EQ(f.x, 30.0f);
  EXPECT_EQ(f.y, 0.501f);
  EXPECT_EQ(f.z, 30.0f);
  EXPECT_EQ(f.drive, 0.0f);
}

TEST_F(AnimalsTest, AFishBreakingTheSurfaceRaisesARingAndDivesFast) {
  Load(Flat, LakeLevel);
  FishState& f = PutFish(30, 4.76f, 30, 0);
  f.drive = 1;
  const float still[4] = {0, 0, 0, 0};
  UpdateFish(0.05f, still);
  EXPECT_EQ(f.drive, -0.5f);
  EXPECT_TRUE(f.fast);
  EXPECT_LE(f.timer, 2.0f);
  EXPECT_GT(f.x, 30.0f);  // it still moves
  bool ring = false;
  for (int i = 0; i < kWaterRingCount; ++i) {
    const WaterRing& w = GetWaterRing(i);
    ring |= w.rate == 1 && w.fresh && w.x == f.x && w.z == f.z && w.y == 5.01f;
  }
  EXPECT_TRUE(ring);
}

TEST_F(AnimalsTest, FishTurnFastAndSlowInTurnWithTheirSwimmingLoops) {
  Load(Flat, LakeLevel);
  FishState& f = PutFish(30, 2.5f, 30, 0);
  struct Phase {
    bool fast;
    int loopStart, endFrame;
    float minTimer, maxTimer;
  };
  const Phase phases[] = {{true, 16, 31, 1, 6}, {false, 0, 9, 9, 34}, {true, 16, 31, 1, 6}};
  float runner[4] = {-1, 0, 0, 0};
  for (const Phase& p : phases) {
    f.timer = 0.01f;
    runner[0] += 1;  // a runner on the move: no fish turns to him and resets its timer
    UpdateFish(0.05f, runner);
    EXPECT_EQ(bool(f.fast), p.fast);
    EXPECT_EQ(f.anim.nextFrame, p.loopStart);
    EXPECT_EQ(f.anim.loopStart, p.loopStart);
    EXPECT_EQ(f.anim.endFrame, p.endFrame);
    EXPECT_EQ(f.anim.loop, 1);
    EXPECT_GE(f.timer, p.minTimer);
    EXPECT_LE(f.timer, p.maxTimer);
  }
}

// A fish model drawn at its smoothed position, and every model freed by UninitAnimals.
TEST_F(AnimalsTest, AFishIsDrawnWhereItSwimsAndUninitFreesEveryModel) {
  testgl::GlContext gl;
  gfx::Device dev;
  ASSERT_TRUE(gl.Create(64, 64));
  ASSERT_TRUE(dev.Init(64, 64));
  testutil::ScopedCurrentDir cwd(dir_.path());
  // A cube 2 units a side at scale 0.5 (one unit wide), drawn about the model's origin.
  md2test::Model cube = md2test::Cube(32);
  for (md2test::Frame& fr : cube.frames)
    for (float& t : fr.translate) t = -1;
  dir_.Write("misc/fish.md2", md2test::Encode(cube));
  dir_.Write("misc/squirrel.md2", md2test::Encode(cube));
  dir_.Write("misc/bird.md2", md2test::Encode(cube));
  for (const char* skin : {"misc/fish.jpg", "misc/chippy.jpg", "misc/squirrel.jpg", "misc/bird.jpg"})
    dir_.Write(skin, testutil::SolidTga(8, 8, 0xFFE08020u));
  gfx::Device* old = g_pd3dDevice;
  g_pd3dDevice = &dev;
  g_progress.clear();
  LoadAnimalModels([](float f) { g_progress.push_back(f); });
  ASSERT_EQ(g_progress.size(), 26u);
  EXPECT_FLOAT_EQ(g_progress.front(), 2.0f / 27);
  EXPECT_FLOAT_EQ(g_progress.back(), 1.0f);

  FishState& f = GetFishStates()[0];
  ASSERT_NE(f.model, nullptr);
  f.model->scale = 0.5f;
  f.active = 1;
  f.smoothX = 3;
  dev.SetTransform(gfx::kTransformView, gfx::MatrixLookAtLH({0, 10, 0}, {0, 0, 0}, {0, 0, 1}));
  dev.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(kPi / 2, 1, 0.1f, 100));
  dev.SetRenderState(gfx::kRsLighting, 0);
  dev.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  dev.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
  DrawFish(&dev, 0, false);
  const auto px = gl.ReadBack();
  // 20 units across 64 pixels: x = 3 lies 9.6 pixels right of the middle.
  EXPECT_NE(gl.Pixel(px, 32 + 10, 32), 0xFF000000u);
  EXPECT_EQ(gl.Pixel(px, 32, 32), 0xFF000000u);
  EXPECT_EQ(dev.GetTransform(gfx::kTransformWorld).m[3][0], 0.0f);

  UninitAnimals();
  for (int i = 0; i < kFishCount; ++i) EXPECT_EQ(GetFishStates()[i].model, nullptr);
  for (int i = 0; i < kBirdCount; ++i) EXPECT_EQ(GetBirdStates()[i].model, nullptr);
  EXPECT_EQ(GetSquirrelModel(0), nullptr);
  EXPECT_EQ(GetSquirrelModel(1), nullptr);
  g_pd3dDevice = old;
  dev.Shutdown();
}

}  // namespace
