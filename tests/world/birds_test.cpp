// The flock over small terrains held in memory, with the game's generator seeded: placement
// over the whole area, the steer slots, landing (on water too, and where there is no ground),
// perching and taking off near the runner, the speed limit and wing beat, the sound timer and
// the near flag of the drawing.
#include "world/birds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "world/animals.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"

namespace {

float Flat10(float, float) { return 10; }
float Flat0(float, float) { return 0; }
float LakeLevel(float, float) { return 5; }

int g_birdSounds = 0;
void CountSound(AnimalSound s) { g_birdSounds += s == kAnimalSoundBirds; }

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

class BirdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMemoryFiles(&files_);
    ReleaseTexList();
    ForgetBirdArea();
    for (int i = 0; i < kBirdCount; ++i) Bird(i) = BirdState();
    SetViewer(0, 0);
    g_birdSounds = 0;
    SetAnimalSoundPlayer(CountSound);
    SetRandomState(11);
  }
  void TearDown() override {
    SetAnimalSoundPlayer(nullptr);
    ReleaseTexList();
    ForgetBirdArea();
    UseDiskFiles();
  }
  void Load(const std::vector<FixTexture>& texs) {
    ReleaseTexList();
    const std::string text = WriteT3DText(texs);
    files_["maps/b/map.t3d"] = std::vector<uint8_t>(text.begin(), text.end());
    ASSERT_TRUE(LoadT3D("maps/b", "maps/b/map.t3d", false, 0));
  }
  // Ground over [-200, 200] on both axes.
  void LoadGround(float (*ground)(float, float)) { Load({MakeGrid("grass.jpg", 8, 50, -200, -200, ground)}); }
  static BirdState& Bird(int i) { return GetBirdStates()[i]; }
  static void SetViewer(float x, float z) {
    g_viewerPos[0] = x;
    g_viewerPos[1] = 0;
    g_viewerPos[2] = z;
  }
  // The bird that steers in the next update, and one that does not.
  static int NextSteerer() { return (GetBirdSteerSlot() + 1) % kBirdSteerSlots; }
  static int NotNextSteerer() { return (GetBirdSteerSlot() + 2) % kBirdSteerSlots; }
  static void Fly(int i, float x, float y, float z) {
    BirdState& b = Bird(i);
    b.active = b.flying = 1;
    b.x = x, b.y = y, b.z = z;
  }
  // Every bird in the air, 25 above flat ground 10 and 120 or more from (0, 0) on both axes.
  static void ScatterFar() {
    for (int i = 0; i < kBirdCount; ++i) Fly(i, 120 + 20.0f * float(i % 5), 35, -120 - 20.0f * float(i / 5));
  }

  TempDataDir dir_;  // the logs land there
  std::map<std::string, std::vector<uint8_t>> files_;
};

TEST_F(BirdsTest, TheFirstUpdatePlacesAllTwentyFortyAboveTheGroundAndOnlyOneSlotSteers) {
  LoadGround(Flat10);
  UpdateBirds(0.05f);
  const BirdBox& box = GetBirdBox();
  EXPECT_EQ(box.minX, -200.0f);
  EXPECT_EQ(box.minZ, -200.0f);
  EXPECT_EQ(box.maxX, 200.0f);
  EXPECT_EQ(box.maxZ, 200.0f);
  for (int i = 0; i < kBirdCount; ++i) {
    const BirdState& b = Bird(i);
    ASSERT_TRUE(b.active && b.flying) << i;
    EXPECT_EQ(b.y, 50.0f);
    EXPECT_GE(b.x, -200.0f);
    EXPECT_LE(b.x, 200.0f);
    EXPECT_GE(b.z, -200.0f);
    EXPECT_LE(b.z, 200.0f);
    EXPECT_LE(std::fabs(b.velocity[0]), 5.0f);
    EXPECT_LE(std::fabs(b.velocity[2]), 5.0f);
    const bool steered = i % kBirdSteerSlots == GetBirdSteerSlot();
    EXPECT_EQ(b.steerTimer, steered ? 0.0f : 0.05f) << i;
    EXPECT_EQ(Length(b.targetVelocity) > 0, steered) << i;
  }
  // The area stays while the world is loaded, and is taken again for the next one.
  Load({MakeGrid("grass.jpg", 1, 10, 0, 0, Flat10)});
  UpdateBirds(0.05f);
  EXPECT_EQ(GetBirdBox().minX, -200.0f);
  ForgetBirdArea();
  UpdateBirds(0.05f);
  EXPECT_EQ(GetBirdBox().minX, 0.0f);
  EXPECT_EQ(GetBirdBox().maxZ, 10.0f);
}

TEST_F(BirdsTest, ABirdPlacedWhereThereIsNoGroundStartsAtMinus960AndLandsAtMinus1000) {
  // Two patches of ground at opposite corners of a wide area.
  Load({MakeGrid("a.jpg", 1, 10, 0, 0, Flat10), MakeGrid("b.jpg", 1, 10, 990, 990, Flat10)});
  SetViewer(500, 500);
  UpdateBirds(0.05f);
  float startY[kBirdCount];
  int overNothing = 0;
  for (int i = 0; i < kBirdCount; ++i) {
    startY[i] = Bird(i).y;
    overNothing += startY[i] == -960.0f;
  }
  ASSERT_GT(overNothing, 0);
  for (int k = 0; k < kBirdSteerSlots; ++k) {
    if (k > 0) UpdateBirds(0.05f);
    for (int i = GetBirdSteerSlot(); i < kBirdCount; i += kBirdSteerSlots) {
      if (startY[i] != -960.0f) continue;
      EXPECT_EQ(Bird(i).y, -1000.0f) << i;
      EXPECT_FALSE(Bird(i).flying) << i;
    }
  }
}

TEST_F(BirdsTest, APerchedBirdWaitsForTheRunnerWithinThirtyAndTakesOffWithItsOldTargetVelocity) {
  LoadGround(Flat10);
  UpdateBirds(0.05f);
  ScatterFar();
  const int i = NotNextSteerer();
  BirdState& b = Bird(i);
  b.flying = 0;
  b.x = 100, b.y = 10, b.z = 100;
  b.targetVelocity[0] = 1, b.targetVelocity[1] = 2, b.targetVelocity[2] = 3;
  b.tiredness = 7;
  for (int k = 0; k < 30; ++k) {
    UpdateBirds(0.05f);
    MoveBirds(0.05f);
    ASSERT_FALSE(b.flying) << k;
    EXPECT_EQ(b.x, 100.0f);
    EXPECT_EQ(b.y, 10.0f);
    EXPECT_EQ(b.flap, 0.5f);
  }
  // Within 30 on one axis alone is enough.
  while (NotNextSteerer() != i % kBirdSteerSlots) {
    UpdateBirds(0.05f);
    MoveBirds(0.05f);
  }
  SetViewer(75, -100);
  UpdateBirds(0.05f);
  ASSERT_TRUE(b.flying);
  EXPECT_EQ(b.velocity[1], 10.0f);
  EXPECT_EQ(b.tiredness, -3.0f);  // the take-off freshens itself too
  EXPECT_EQ(b.anim.loopStart, 0);
  EXPECT_EQ(b.anim.endFrame, 12);
  EXPECT_EQ(b.anim.loop, 1);
  MoveBirds(0.05f);
  EXPECT_EQ(b.velocity[0], 1.0f);
  EXPECT_EQ(b.velocity[1], 2.0f);
  EXPECT_EQ(b.velocity[2], 3.0f);
  EXPECT_FLOAT_EQ(b.y, 10.1f);
}

TEST_F(BirdsTest, APerchedBirdMoreThan250AwayIsPlacedAgainInTheAir) {
  LoadGround(Flat10);
  UpdateBirds(0.05f);
  ScatterFar();
  BirdState& b = Bird(NotNextSteerer());
  b.flying = 0;
  b.x = 150, b.y = 10, b.z = 0;
  SetViewer(-101, 0);  // 251 away in x
  UpdateBirds(0.05f);
  EXPECT_FALSE(b.active);
  UpdateBirds(0.05f);
  EXPECT_TRUE(b.active && b.flying);
  EXPECT_EQ(b.y, 50.0f);
}

TEST_F(BirdsTest, ABirdBelowTheWaterSurfaceLandsOnItAndTiresTheBirdsAroundIt) {
  Load({MakeGrid("grass.jpg", 8, 50, -200, -200, Flat0), MakeGrid("lake.png", 1, 400, -200, -200, LakeLevel, kTinWater)});
  UpdateBirds(0.05f);
  ScatterFar();
  const int i = NextSteerer(), inside = NotNextSteerer(), outside = NotNextSteerer() + kBirdSteerSlots;
  Fly(i, 0, 3, 0);
  Bird(i).steerTimer = 0;
  Fly(inside, 0, 20, 10);   // squared distance 389
  Fly(outside, 0, 20, 30);  // 17 up and 30 along: squared distance 1189
  Bird(inside).tiredness = Bird(outside).tiredness = 1;
  UpdateBirds(0.05f);
  EXPECT_FALSE(Bird(i).flying);
  EXPECT_EQ(Bird(i).y, 5.0f);
  EXPECT_NEAR(Bird(i).tiredness, 0.0f, 0.05f);  // the rest of its steer still adds a little
  EXPECT_EQ(Bird(inside).tiredness, 4.0f);
  EXPECT_EQ(Bird(outside).tiredness, 1.0f);
}

TEST_F(BirdsTest, ALowDescendingBirdGlidesAndBeatsItsWingsAgainHigherUp) {
  LoadGround(Flat10);
  UpdateBirds(0.05f);
  ScatterFar();
  struct Case {
    float y, vy;
    int loopStart;
    int wantStart, wantEnd, wantLoop;
  };
  const Case cases[] = {
      {14, -1, 0, 12, 20, 0},  // below 5 above the ground and sinking: glide, held
      {14, 1, 0, 0, 12, 1},    // rising: keeps beating
      {16, -1, 0, 0, 12, 1},   // high enough
      {16, -1, 12, 0, 12, 1},  // back up: beats again
      {14, 1, 12, 12, 20, 0},  // still low: keeps gliding
  };
  for (const Case& c : cases) {
    const int i = NextSteerer();
    BirdState& b = Bird(i);
    Fly(i, 3, c.y, 7);
    b.velocity[1] = c.vy;
    b.anim.loopStart = c.loopStart;
    b.anim.endFrame = c.loopStart == 12 ? 20 : 12;
    b.anim.loop = c.loopStart == 0;
    UpdateBirds(0.05f);
    EXPECT_EQ(b.anim.loopStart, c.wantStart) << c.y << " " << c.vy;
    EXPECT_EQ(b.anim.endFrame, c.wantEnd) << c.y << " " << c.vy;
    EXPECT_EQ(b.anim.loop, c.wantLoop) << c.y << " " << c.vy;
    Fly(i, 150, 35, -150);
  }
}

TEST_F(BirdsTest, TheFlockNeverExceedsSpeedTenAndFarBirdsBeatTheirWingsAtTheBaseRate) {
  LoadGround(Flat10);
  SetViewer(20, -30);
  int nearSteers = 0;
  for (int k = 0; k < 400; ++k) {
    bool wasFlying[kBirdCount];
    for (int i = 0; i < kBirdCount; ++i) wasFlying[i] = Bird(i).active && Bird(i).flying;
    UpdateBirds(0.05f);
    for (int i = GetBirdSteerSlot(); i < kBirdCount; i += kBirdSteerSlots) {
      const BirdState& b = Bird(i);
      if (!wasFlying[i] && !b.flying) continue;  // perched all through: did not steer
      EXPECT_LE(Length(b.targetVelocity), 10.0001f);
      if (std::fabs(b.x - 20) >= 100 || std::fabs(b.z + 30) >= 100) {
        EXPECT_EQ(b.flap, 1.0f);
      } else if (b.flying) {
        ++nearSteers;
        EXPECT_GE(b.flap, 0.0f);
        EXPECT_LE(b.flap, 1.0f);
      }
    }
    MoveBirds(0.05f);
  }
  EXPECT_GT(nearSteers, 0);
}

TEST_F(BirdsTest, TheSoundTimerRunsDownOnceForEachFlyingBirdNearTheViewer) {
  LoadGround(Flat10);
  UpdateBirds(0.05f);
  ScatterFar();
  Fly(0, 10, 35, 10);
  Fly(1, -29, 35, 29);
  Fly(2, 0, 35, -20);
  Fly(3, 5, 35, 40);  // near in x only: does not count
  // Run the timer out first: from at most 80 it takes no more than 27 seconds.
  int updates = 0;
  while (g_birdSounds == 0 && updates < 40) {
    UpdateBirds(1);
    ++updates;
  }
  ASSERT_EQ(g_birdSounds, 1);
  const float restart = GetBirdSoundTimer();
  EXPECT_GE(restart, 50.0f);
  EXPECT_LE(restart, 80.0f);
  UpdateBirds(0.5f);
  EXPECT_FLOAT_EQ(GetBirdSoundTimer(), restart - 1.5f);
  EXPECT_EQ(g_birdSounds, 1);
}

TEST_F(BirdsTest, OnlyBirdsInTheViewAreDrawnAndThoseCloserThanThirtyAreNear) {
  LoadGround(Flat10);
  UpdateBirds(0.05f);
  ScatterFar();
  const float eye[3] = {0, 12, 0};
  SetViewWedge(eye, 0, 60);  // looking along +x
  Fly(0, 20, 35, 0);
  Fly(1, 40, 35, 0);
  Fly(2, -20, 35, 0);
  Bird(0).near = 0;
  Bird(2).near = 1;
  DrawBirds(nullptr, 0, false);
  EXPECT_TRUE(Bird(0).near);
  EXPECT_FALSE(Bird(1).near);
  EXPECT_FALSE(Bird(2).near);
}

}  // namespace
