// The runner over terrain fixtures with a fixed frame time: speed on flat ground and on
// slopes, turning, jumps and landings, swimming, falling off the world, knock-downs and the
// push back inside the boundary and out of barriers.
#include "race/runner_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "app/game_time.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/world_loading.h"
#include "world/boundary.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"
#include "world/trees.h"
#include "platform/gfx_device.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/tga_file.h"

namespace {

// Fixed frame time for the stepped tests. One second is 100 updates, so the timing tolerances
// further down amount to a few frames each.
constexpr float kDt = 0.01f;
constexpr int kRunKey = 17, kBackKey = 31, kLeftKey = 30, kRightKey = 32, kJumpKey = 57, kMapKey = 50;

// Shared log of sounds in the order they were played. SetUp empties it and installs Hear as the
// hook; tests compare both its size and its contents.
std::vector<int> g_sounds;
void Hear(int s) { g_sounds.push_back(s); }

// Height 10 is repeated as a literal in the expectations on ground height, jump height and
// footing, so changing it here means changing those too.
float FlatY(float, float) { return 10; }

// Top speed on ground of the given gradient.
float SlopeTop(float gradient) {
  // u is zero at gradient -0.35, where the exponential peaks at 1. gy is the vertical part of the
  // unit normal, and its cube cuts the speed on tilted ground either way. On the flat u is 0.875,
  // the bracket is about 0.67, and the result is about 10.73.
  const float u = 2.5f * (gradient + 0.35f);
  const float gy = 1.0f / std::sqrt(1.0f + gradient * gradient);
  return 16.0f * (0.8f * std::exp2(-u * u) + 0.2f) * gy * gy * gy;
}

// y0 is the height along the whole x0 edge and y1 along the x1 edge, so the quad slopes in x
// alone, with gradient (y1 - y0) / (x1 - x0). From x 50 to 80 and height 10 to 100 that gives 3.
// Both triangles share the diagonal and wind the same way.
FixTexture Quad(const std::string& path, float x0, float z0, float x1, float z1, float y0, float y1,
                uint32_t flags = 0) {
  FixTexture t;
  t.path = path;
  t.flags = flags;
  t.points = {{x0, y0, z0, 0, 0, 0, 0, 0xffffffff},
              {x1, y1, z0, 1, 0, 0, 0, 0xffffffff},
              {x0, y0, z1, 0, 1, 0, 0, 0xffffffff},
              {x1, y1, z1, 1, 1, 0, 0, 0xffffffff}};
  t.tris = {{0, 1, 2, 0, 0, 0, 0, 0, 14}, {1, 3, 2, 0, 0, 0, 0, 0, 14}};
  return t;
}

// The motion code works on globals, so each test starts by resetting them and ends by releasing
// terrain, barriers and the sound hook. A test that loads a second terrain has to free the first
// one itself.
class Motion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file layer gets a pointer to the still empty map, and LoadTerrain adds entries later.
    // TearDown must switch back to disk files before files_ is destroyed with the fixture.
    UseMemoryFiles(&files_);
    FillOptionsDefaults(&g_options);
    g_options.mouseSensitivity = 0.5f;
    // Bindings are cleared first so that nothing left from an earlier test can share a key with
    // the actions bound below.
    for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
    g_keyBindings[ACTION_RUN] = {kRunKey, 0};
    g_keyBindings[ACTION_BACK] = {kBackKey, 0};
    g_keyBindings[ACTION_TURN_LEFT] = {kLeftKey, 0};
    g_keyBindings[ACTION_TURN_RIGHT] = {kRightKey, 0};
    g_keyBindings[ACTION_JUMP] = {kJumpKey, 0};
    g_keyBindings[ACTION_VIEW_MAP] = {kMapKey, 0};
    ResetInputState();
    std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
    g_raceState = kRaceRunning;
    g_sounds.clear();
    SetRaceSoundHook(Hear);
    // A fixed random state makes the spin direction, the bush sound and the idle delay repeat from
    // run to run.
    SetRandomState(1);
  }
  void TearDown() override {
    FreeBarriers();
    SetRaceSoundHook(nullptr);
    FreeTriQuadtree();
    ReleaseTexList();
    UseDiskFiles();
    ResetInputState();
  }
  // Goes through the real text format and loader, then builds the quadtree from the loaded
  // triangles. Place and the update functions ask for ground heights, so this has to come before
  // them.
  void LoadTerrain(const std::vector<FixTexture>& texs) {
    const std::string t = WriteT3DText(texs);
    files_["maps/t/map.t3d"].assign(t.begin(), t.end());
    ASSERT_TRUE(LoadT3D("maps/t", "maps/t/map.t3d", false, 0));
    BuildTriQuadtree();
  }
  // Puts the feet on the ground and moves the viewer to the same spot, since footstep sounds
  // depend on the distance to the viewer. Speed, state and timers keep their old values, and tests
  // that reuse the runner rely on that or set them by hand.
  void Place(float x, float z, float heading = 0) {
    RunnerMotion& m = g_playerMotion;
    m.x = x;
    m.z = z;
    m.y = GetGroundHeight(x, z, nullptr, nullptr);
    m.heading = heading;
    g_viewerPos[0] = x;
    g_viewerPos[1] = m.y;
    g_viewerPos[2] = z;
  }
  // Sets the held state alone, not the pressed and released edges. That is enough for running,
  // turning and jumping; the map key test needs the edges and has its own helper.
  void Hold(int key, bool down) { g_keyDown[key] = down ? 1 : 0; }
  // The frame count is rounded, because a float division that lands just under a whole number
  // would otherwise drop a frame.
  void Run(float seconds) {
    for (int i = 0; i < int(std::lround(seconds / kDt)); ++i) UpdatePlayer(kDt);
  }
  TempDataDir dir_;
  std::map<std::string, std::vector<uint8_t>> files_;
};

TEST_F(Motion, RunsAtTheRunnabilitySpeedOnFlatGround) {
  LoadTerrain({MakeGrid("grass.jpg", 10, 50, 0, 0, FlatY)});
  Place(20, 250);
  Hold(kRunKey, true);
  Run(5);
  const RunnerMotion& m = g_playerMotion;
  // The runnability factor is 7/15 + 0.5, about 0.967, so the runner settles near 10.37 while
  // maxSpeed stays at the slope's own 10.73.
  const float top = (7 * 0.06666667f + 0.5f) * SlopeTop(0);  // runnability 7 of the fixture
  EXPECT_NEAR(m.maxSpeed, 10.73f, 0.01f);
  EXPECT_NEAR(m.speed, top, 0.01f * top);
  EXPECT_FLOAT_EQ(m.y, 10);
  // Heading 0 points along +x, so a change in z here could come only from unwanted turning.
  EXPECT_NEAR(m.z, 250, 1e-3f) << "straight east, no drift on flat ground";
  EXPECT_NEAR(m.velocity[0], m.speed, 0.02f * top);
  EXPECT_GT(m.x, 20 + 4 * top) << "about five seconds at close to top speed";
  EXPECT_EQ(m.state, kFootGround);
  EXPECT_FALSE(std::isnan(m.heading) || std::isnan(m.x) || std::isnan(m.z));
}

TEST_F(Motion, SlopesSetTheTopSpeed) {
  struct Case {
    float gradient;
    float want;  // -1: computed from the curve
  };
  // The curve still holds at 1.9, where it gives about 0.32, and then drops straight to 0 at
  // gradient 2. The two cases on either side pin that edge.
  const Case cases[] = {{0, -1}, {-0.35f, -1}, {0.3f, -1}, {1.0f, -1}, {1.9f, -1}, {2.0f, 0}, {3.5f, 0}};
  // Static, so the lambda can read it without a capture. It must be set before LoadTerrain, since
  // the heights are computed while the grid is made.
  static float g;
  for (const Case& k : cases) {
    g = k.gradient;
    LoadTerrain({MakeGrid("ramp.jpg", 4, 25, 0, 0, [](float x, float) { return 200 + g * x; })});
    Place(50, 50);
    RunnerMotion& m = g_playerMotion;
    float n[3] = {0, 1, 0};
    int32_t flags = 0;
    const float hg = GetGroundHeight(m.x, m.z, n, &flags);
    // The height and normal just looked up are handed in here. The later calls pass null and still
    // get the right slope, so both ways of calling are covered.
    SlopeSpeed(&m, &hg, nullptr, n);
    EXPECT_NEAR(m.slope, k.gradient, 0.01f) << k.gradient;
    EXPECT_NEAR(m.maxSpeed, k.want < 0 ? SlopeTop(k.gradient) : k.want, 0.02f) << k.gradient;
    // The next case loads another ramp over the same area, so this one has to go first.
    FreeTriQuadtree();
    ReleaseTexList();
  }
  // Steeply downhill the last top speed stays.
  g = -3;
  LoadTerrain({MakeGrid("ramp.jpg", 4, 25, 0, 0, [](float x, float) { return 400 + g * x; })});
  Place(50, 50);
  // The curve would give about 0.1 at gradient -3, so 7.5 can survive only if the top speed is
  // left untouched.
  g_playerMotion.maxSpeed = 7.5f;
  SlopeSpeed(&g_playerMotion, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(g_playerMotion.maxSpeed, 7.5f);
  EXPECT_NEAR(g_playerMotion.slope, -3, 0.01f);
  // The fastest ground is a gentle down slope.
  EXPECT_GT(SlopeTop(-0.35f), SlopeTop(0));
  // By the curve the three speeds are about 13.5 at -0.35, 10.7 on the flat and 5.9 at -0.7.
  EXPECT_GT(SlopeTop(-0.35f), SlopeTop(-0.7f));
}

TEST_F(Motion, AStepOrASteepBankStopsTheRunner) {
  // Flat ground to x = 50, then a bank of gradient 3 up to x = 80.
  LoadTerrain({Quad("low.jpg", 0, 0, 50, 100, 10, 10), Quad("bank.jpg", 50, 0, 80, 100, 10, 100),
               Quad("high.jpg", 80, 0, 120, 100, 100, 100)});
  // Ten units of run-up bring it to the bank at speed. There the top speed is 0, so it is momentum
  // that carries it a little way up.
  Place(40, 50);
  Hold(kRunKey, true);
  Run(4);
  RunnerMotion& m = g_playerMotion;
  EXPECT_GT(m.x, 50) << "it ran onto the bank";
  EXPECT_LT(m.x, 60) << "and stopped low on it";
  EXPECT_LT(m.speed, 0.1f);
  EXPECT_FLOAT_EQ(m.maxSpeed, 0);
  FreeTriQuadtree();
  ReleaseTexList();

  // A step of more than 2 units just ahead is a wall; the slope keeps its last value.
  LoadTerrain({Quad("low.jpg", 0, 0, 50, 100, 10, 10), Quad("step.jpg", 50, 0, 50.01f, 100, 10, 12.5f),
               Quad("high.jpg", 50.01f, 0, 100, 100, 12.5f, 12.5f)});
  // The step begins 0.05 ahead and rises 2.5 within 0.01. The speed 9 and slope 0.25 are set by
  // hand so that a changed value and a kept one can be told apart.
  Place(49.95f, 50);
  m.maxSpeed = 9;
  m.slope = 0.25f;
  SlopeSpeed(&m, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(m.maxSpeed, 0);
  EXPECT_FLOAT_EQ(m.slope, 0.25f);
}

TEST_F(Motion, ReleasingStopsOrSlowsAndBackingUpIsSlow) {
  LoadTerrain({MakeGrid("grass.jpg", 4, 50, 0, 0, FlatY)});
  Place(100, 100);
  RunnerMotion& m = g_playerMotion;
  m.maxSpeed = 10;
  m.speed = 0.9f;
  AccelerateRunner(kDt, &m, false, false, 14);
  EXPECT_EQ(m.speed, 0) << "below 1 with no key held: at once";
  m.speed = 3;
  AccelerateRunner(kDt, &m, false, false, 14);
  // Slowing takes off twice the current speed per second: 3 x 0.01 x 2 is 0.06, leaving 2.94 after
  // one frame.
  EXPECT_NEAR(m.speed, 3 - 3 * kDt * 2, 1e-5f) << "smoothly from 3";
  m.speed = 0.5f;
  g_raceState = kRaceFinished;
  AccelerateRunner(kDt, &m, true, false, 14);
  EXPECT_EQ(m.speed, 0) << "after the finish even with the key held";
  g_raceState = kRaceRunning;

  m.speed = 0;
  Hold(kBackKey, true);
  // Backward speed is negative, so the fastest backing is the minimum. At -0.5 the five seconds
  // cover at most 2.5 units, and the test asks for more than 1.5.
  float slowest = 0;
  for (int i = 0; i < 500; ++i) {
    UpdatePlayer(kDt);
    slowest = std::fmin(slowest, m.speed);
  }
  EXPECT_FLOAT_EQ(slowest, -0.5f);
  EXPECT_LT(m.x, 100 - 1.5f) << "it backed away";
  // Forward wins over backward.
  Hold(kRunKey, true);
  Run(1);
  EXPECT_GT(m.speed, 5);
}

TEST_F(Motion, TurningByKeysAndMouse) {
  LoadTerrain({MakeGrid("grass.jpg", 4, 50, 0, 0, FlatY)});
  Place(100, 100, 0.5f);
  RunnerMotion& m = g_playerMotion;
  Hold(kLeftKey, true);
  Run(1);
  // Keys turn 1.2566371 radians per second, a fifth of a full circle, and left adds to the
  // heading. Two seconds to the right then take off twice that, which leaves a negative heading:
  // values below zero are not wrapped up.
  EXPECT_NEAR(m.heading, 0.5f + 1.2566371f, 1e-4f);
  Hold(kLeftKey, false);
  Hold(kRightKey, true);
  Run(2);
  EXPECT_NEAR(m.heading, 0.5f - 1.2566371f, 1e-4f);
  Hold(kRightKey, false);

  // Radians per mouse count at the sensitivity of 0.5 from SetUp: the divisor is 0.5 x 350 + 12 =
  // 187, so 40 counts turn about 0.214. The frame time plays no part in it.
  const float k = 1.0f / ((1 - 0.5f) * 350 + 12);
  const float flat[3] = {0, 1, 0};
  m.heading = 1;
  TurnRunner(kDt, &m, false, false, 40, 0, flat);
  EXPECT_NEAR(m.heading, 1 - 40 * k, 1e-6f) << "mouse right turns right";
  m.heading = 6.2f;
  // A whole second in one call: 6.2 + 1.2566 is about 7.457, past a full circle, so 6.2832 comes
  // off and about 1.173 remains.
  TurnRunner(1, &m, true, false, 0, 0, flat);
  EXPECT_NEAR(m.heading, 6.2f + 1.2566371f - 6.2831855f, 1e-5f) << "kept within 2 pi";
  // At this size neighbouring floats are 2 apart, so no meaningful angle is left to wrap, and the
  // heading is expected to restart at 0.
  m.heading = 2e7f;
  TurnRunner(kDt, &m, false, false, 0, 0, flat);
  EXPECT_EQ(m.heading, 0);

  // The look movement is far larger than the range, so the pitch must end exactly on a limit.
  // First person has its own lower limit.
  m.pitch = 0;
  TurnRunner(kDt, &m, false, false, 0, -1e5f, flat);
  EXPECT_FLOAT_EQ(m.pitch, kPitchMin);
  g_options.flags |= OPTION_FIRST_PERSON;
  TurnRunner(kDt, &m, false, false, 0, -1e5f, flat);
  EXPECT_FLOAT_EQ(m.pitch, kPitchMinFirstPerson);
  TurnRunner(kDt, &m, false, false, 0, 1e5f, flat);
  EXPECT_FLOAT_EQ(m.pitch, kPitchMax);

  // A side slope turns a running runner; flat ground leaves no NaN.
  const float side[3] = {0.3f, 0.95f, 0};
  // A quarter turn makes the runner travel along z, while the normal leans along x, straight
  // across its path.
  m.heading = 1.5707964f;
  m.speed = 10;
  TurnRunner(kDt, &m, false, false, 0, 0, side);
  EXPECT_NE(m.heading, 1.5707964f);
  // A normal of zero length gives no downhill direction at all, and the heading must still come
  // out as a number.
  const float none[3] = {0, 0, 0};
  TurnRunner(kDt, &m, false, false, 0, 0, none);
  EXPECT_FALSE(std::isnan(m.heading));
}

TEST_F(Motion, JumpsLandAndWaitBeforeTheNextJump) {
  LoadTerrain({MakeGrid("grass.jpg", 10, 50, 0, 0, FlatY)});
  Place(20, 250);
  RunnerMotion& m = g_playerMotion;
  Hold(kRunKey, true);
  Run(3);
  const float speed = m.speed;
  // Above 6 the lower limit on take-off speed does not apply, so the upward speed can be compared
  // with the running speed directly.
  ASSERT_GT(speed, 6);
  Hold(kJumpKey, true);
  UpdatePlayer(kDt);
  EXPECT_EQ(m.state, kFootAir);
  EXPECT_NEAR(m.vy, speed, 0.01f) << "the speed, between 6 and 12";
  // The key is released so that the landing is not followed by another jump and the flight can be
  // timed.
  Hold(kJumpKey, false);
  float top = 0, airborne = 0;
  // The time limit ends the loop if the runner never lands. The results are checked against the
  // usual throw formulas, 2v/g for the time and v²/2g for the height.
  while (m.state == kFootAir && airborne < 3) {
    UpdatePlayer(kDt);
    top = std::fmax(top, m.y);
    airborne += kDt;
  }
  EXPECT_EQ(m.state, kFootGround) << "landed";
  EXPECT_NEAR(airborne, 2 * speed / kGravity, 0.05f);
  EXPECT_NEAR(top - 10, speed * speed / (2 * kGravity), 0.15f);
  EXPECT_FLOAT_EQ(m.y, 10);

  // The next jump waits half a second after landing.
  Hold(kJumpKey, true);
  UpdatePlayer(kDt);
  EXPECT_EQ(m.state, kFootGround);
  // With the single frame before it this makes 0.51 seconds of holding the key, just past the wait
  // and too short to land again.
  Run(0.5f);
  EXPECT_EQ(m.state, kFootAir);
}

TEST_F(Motion, AFastJumpSpinsAndTheSpinWindsDown) {
  LoadTerrain({MakeGrid("grass.jpg", 4, 50, 0, 0, FlatY)});
  Place(100, 100);
  RunnerMotion& m = g_playerMotion;
  m.speed = 20;
  // A negative airTimer lets the jump start at once. Speed 20 is over the limit, so the upward
  // speed is held at 12.
  m.airTimer = -1;
  UpdateRunnerAnimState(true, kDt, &m, nullptr, nullptr, 0, kNoHeight, 10, true);
  EXPECT_EQ(m.state, kFootAir);
  EXPECT_FLOAT_EQ(m.vy, 12);
  ASSERT_NE(m.spinRate, 0);
  EXPECT_FLOAT_EQ(std::fabs(m.spinAngle), 6.28f);
  EXPECT_FLOAT_EQ(m.spinRate, m.spinAngle > 0 ? -12.0f : 12.0f);
  const float flat[3] = {0, 1, 0};
  float t = 0;
  // The rate has the opposite sign to the angle, so the angle runs towards zero. 6.28 at 12 per
  // second takes about 0.52 seconds, and both values end at exactly 0.
  while (m.spinRate != 0 && t < 2) {
    TurnRunner(kDt, &m, false, false, 0, 0, flat);
    t += kDt;
  }
  EXPECT_NEAR(t, 6.28f / 12, 0.02f);
  EXPECT_EQ(m.spinAngle, 0);
  // Both signs come up.
  int signs[2] = {0, 0};
  for (int i = 0; i < 40; ++i) {
    RunnerMotion r{};
    r.speed = 20;
    r.airTimer = -1;
    UpdateRunnerAnimState(false, kDt, &r, nullptr, nullptr, 0, kNoHeight, 0, true);
    // The comparison serves as the index: 0 counts negative spins and 1 counts positive ones.
    signs[r.spinAngle > 0]++;
  }
  EXPECT_GT(signs[0], 0);
  EXPECT_GT(signs[1], 0);
}

TEST_F(Motion, SwimsInDeepWaterAndWalksOutOfShallowWater) {
  // The lake bed slopes up from 0 at x = 0 to 6 at x = 100; the surface lies at 3.
  LoadTerrain({MakeGrid("bed.jpg", 4, 25, 0, 0, [](float x, float) { return 0.06f * x; }),
               Quad("water.png", 0, 0, 100, 100, 3, 3, kTinWater)});
  // The bed here is at 0.6 and the surface at 3, so the water is 2.4 deep.
  Place(10, 50);
  RunnerMotion& m = g_playerMotion;
  UpdatePlayer(kDt);
  ASSERT_EQ(m.state, kFootSwimming);
  Hold(kRunKey, true);
  float fastest = 0, lowestVy = 0;
  int strokes = 0;
  for (int i = 0; i < 400 && m.state == kFootSwimming; ++i) {
    UpdatePlayer(kDt);
    fastest = std::fmax(fastest, m.speed);
    lowestVy = std::fmin(lowestVy, m.vy);
    // A stroke sets the speed to exactly 2 and it falls off afterwards, so equality picks out the
    // frame of the stroke. It may exceed the swimming top speed of 0.5, which is checked on the
    // next line.
    if (m.speed == 2) ++strokes;
    EXPECT_FLOAT_EQ(m.maxSpeed, 0.5f);
  }
  EXPECT_GE(strokes, 2) << "strokes about every 1.25 s";
  EXPECT_LE(fastest, 2.0f);
  EXPECT_GE(lowestVy, -4.0f);
  EXPECT_GE(std::count(g_sounds.begin(), g_sounds.end(), int(kSoundSwim)), 2);

  // Jump held strokes sooner.
  RunnerMotion fast = m;
  fast.state = kFootSwimming;
  fast.stateTimer = 0.7f;
  fast.speed = 0.4f;
  UpdateRunnerAnimState(true, kDt, &fast, nullptr, nullptr, 0, 3, 0, true);
  EXPECT_EQ(fast.speed, 2);

  // Out where the water is shallow the runner walks again.
  Place(70, 50);
  // The bed at x = 70 is at 4.2, above the surface. Swimming is forced so that the update itself
  // has to make the change back to walking.
  m.state = kFootSwimming;
  UpdatePlayer(kDt);
  EXPECT_EQ(m.state, kFootGround);
}

TEST_F(Motion, FallingOffTheWorldReturnsToTheLastSafeFooting) {
  LoadTerrain({MakeGrid("grass.jpg", 2, 50, 0, 0, FlatY)});
  Place(50, 50);
  RunnerMotion& m = g_playerMotion;
  UpdatePlayer(kDt);
  EXPECT_FLOAT_EQ(m.footing[0], 50);
  // The footing is stored 0.1 above the ground, and the runner is put back at that height, as the
  // check after the fall shows.
  EXPECT_FLOAT_EQ(m.footing[1], 10.1f);
  m.x = 500;  // nothing below
  // The footing is copied back unchanged, so comparing x with exactly 50 is enough to notice the
  // return. The limit of 1000 frames allows ten seconds of falling.
  for (int i = 0; i < 1000 && m.x != 50; ++i) UpdatePlayer(kDt);
  EXPECT_FLOAT_EQ(m.x, 50);
  EXPECT_FLOAT_EQ(m.y, 10.1f);
  EXPECT_EQ(m.speed, 0);
  EXPECT_EQ(m.vy, 0);
}

TEST_F(Motion, AKnockDownLastsFourSecondsAndHoldsTurningAndLook) {
  LoadTerrain({MakeGrid("grass.jpg", 2, 50, 0, 0, FlatY)});
  Place(50, 50, 1);
  RunnerMotion& m = g_playerMotion;
  // The 2 is the collision result for a knock-down, the same value CollideRunnerWithTrees returns
  // for a fast run into a trunk.
  UpdateRunnerAnimState(true, kDt, &m, nullptr, nullptr, 2, kNoHeight, 10, false);
  ASSERT_EQ(m.state, kFootKnockedDown);
  // Run, turn and a huge look movement are all applied while the runner is down, so that a control
  // that still worked would show up in speed, heading or pitch.
  Hold(kRunKey, true);
  Hold(kLeftKey, true);
  g_mouseDY = 100000;
  float down = 0;
  while (m.state == kFootKnockedDown && down < 10) {
    UpdatePlayer(kDt);
    down += kDt;
    EXPECT_LE(m.pitch, kPitchMax);
    EXPECT_EQ(m.speed, 0);
  }
  EXPECT_NEAR(down, 4, 0.05f);
  EXPECT_FLOAT_EQ(m.heading, 1) << "no turning while down";
}

TEST_F(Motion, TheMapKeyRaisesLowersAndToggles) {
  LoadTerrain({MakeGrid("grass.jpg", 2, 50, 0, 0, FlatY)});
  Place(50, 50);
  // Both edges are worked out from the old held state, so g_keyDown has to be written last.
  // Calling it again with the key already down clears the pressed edge, as happens on the second
  // frame of a real hold.
  auto press = [](bool down) {
    g_keyPressed[kMapKey] = down && !g_keyDown[kMapKey];
    g_keyReleased[kMapKey] = !down && g_keyDown[kMapKey];
    g_keyDown[kMapKey] = down;
  };
  // SetUp does not reset these two, so the test sets its own starting point.
  g_mapInHand = g_mapMode = 0;
  press(true);
  UpdatePlayer(kDt);
  EXPECT_EQ(g_mapInHand, 1);
  press(true);
  // Half a second of holding, against two frames for the tap below. The length of the hold decides
  // whether the release lowers the map.
  for (int i = 0; i < 50; ++i) UpdatePlayer(kDt);
  press(false);
  UpdatePlayer(kDt);
  EXPECT_EQ(g_mapInHand, 0) << "a long hold lowers the map on release";
  EXPECT_EQ(g_mapMode, 0);

  g_options.mapKeyToggle = 1;
  press(true);
  UpdatePlayer(kDt);
  press(true);
  UpdatePlayer(kDt);
  press(false);
  UpdatePlayer(kDt);
  EXPECT_EQ(g_mapInHand, 1) << "a tap with the toggle option keeps it up";
  EXPECT_EQ(g_mapMode, 1);
}

TEST_F(Motion, TheBoundaryAndBarriersHoldTheRunnerBack) {
  LoadTerrain({MakeGrid("grass.jpg", 4, 50, 0, 0, FlatY)});
  // The boundary round 0..200, a barrier over 100..120 x 40..60 wound the other way.
  dir_.Write("maps/t/map.bar",
             "barriers\n0\n2\n4\n0, 0\n200, 0\n200, 200\n0, 200\n4\n100, 40\n100, 60\n120, 60\n120, 40\n");
  // The file holds two polygons, each led by its point count of 4. Their opposite winding makes
  // the first keep the runner in and the second keep it out.
  ASSERT_TRUE(LoadBarriers("maps/t", 0));
  RunnerMotion& m = g_playerMotion;
  Hold(kRunKey, true);
  // The barrier is 10 units ahead and three seconds of running would carry the runner well past
  // it, so ending between 99 and 100 means it was held there.
  Place(90, 50, 0);
  Run(3);
  EXPECT_LT(m.x, 100.0f) << "stopped at the barrier's west side";
  EXPECT_GT(m.x, 99.0f);
  EXPECT_NEAR(m.z, 50, 0.01f);
  // Half a turn points the runner west, with the boundary at x = 0 ten units away.
  Place(10, 150, 3.1415927f);
  Run(3);
  EXPECT_GE(m.x, 0.0f) << "kept inside the boundary";
  EXPECT_LT(m.x, 1.0f);
  EXPECT_FALSE(std::isnan(m.x) || std::isnan(m.z));
}

TEST_F(Motion, AnimationsAndFootstepsFollowTheFooting) {
  LoadTerrain({MakeGrid("grass.jpg", 4, 50, 0, 0, FlatY), Quad("pool.png", 150, 150, 200, 200, 10.2f, 10.2f, kTinWater)});
  MD2Model model;  // the built-in runner layout; no frames are needed to animate
  AnimState anim;
  RunnerMotion& m = g_playerMotion;
  Place(50, 50);
  // The footstep window has to be filled in before the first update. Each footstep then moves it
  // on to the next one in the stride, which is why repeating frame 5 stays silent.
  model.NextFootstepFrame(&m.stepFrom, &m.stepTo);
  m.speed = 5;
  m.airTimer = 1;
  anim.currentFrame = 5;
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, kNoHeight, 10, false);
  EXPECT_EQ(anim.action, kActionRun);
  ASSERT_EQ(g_sounds, std::vector<int>{kSoundFootstep});
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, kNoHeight, 10, false);
  EXPECT_EQ(g_sounds.size(), 1u) << "one footstep per window";
  anim.currentFrame = 15;
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, kNoHeight, 10, false);
  EXPECT_EQ(g_sounds.size(), 2u) << "the second footstep of the stride";
  // The pool lies 0.2 above the ground, too shallow to swim in, so the runner keeps running and
  // just the footstep sound changes.
  Place(175, 175);
  anim.currentFrame = 5;
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, 10.2f, 10, false);
  EXPECT_EQ(g_sounds.back(), kSoundFootstepWater) << "in shallow water";
  // The viewer is now 325 units from the runner. The count stays at 3: two dry footsteps and one
  // in water.
  g_viewerPos[0] = 500;
  anim.currentFrame = 15;
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, kNoHeight, 10, false);
  EXPECT_EQ(g_sounds.size(), 3u) << "too far from the camera to hear";

  // Standing: the idle variation once the stand action has played out.
  Place(50, 50);
  m.speed = 0;
  m.stateTimer = 0;
  anim.currentFrame = model.GetAnimEndFrame(false);
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, kNoHeight, 10, false);
  EXPECT_EQ(anim.action, kActionIdle);
  // The timer is parked at 1000 during the idle action, so it is the last frame that ends it.
  // Going back to standing draws a new delay between 2 and 10.
  EXPECT_FLOAT_EQ(m.stateTimer, 1000);
  anim.currentFrame = model.GetAnimEndFrame(true);
  UpdateRunnerAnimState(true, kDt, &m, &model, &anim, 0, kNoHeight, 10, false);
  EXPECT_EQ(anim.action, kActionStand);
  EXPECT_EQ(anim.currentFrame, 21);
  EXPECT_GE(m.stateTimer, 2);
  EXPECT_LE(m.stateTimer, 10);

  struct Case {
    uint8_t state;
    int collision;
    float hw, y;
    int action;
  };
  // Every case starts in the ground state, so the action must follow from the inputs: feet 2 above
  // the ground, a knock-down collision, or water 4 above the feet.
  const Case cases[] = {{kFootGround, 0, kNoHeight, 12, kActionAir},
                        {kFootGround, 2, kNoHeight, 10, kActionKnockedDown},
                        {kFootGround, 0, 14, 10, kActionSwim}};
  for (const Case& k : cases) {
    RunnerMotion r{};
    r.state = k.state;
    r.y = k.y;
    AnimState a;
    UpdateRunnerAnimState(false, kDt, &r, &model, &a, k.collision, k.hw, 10, false);
    EXPECT_EQ(a.action, k.action) << k.action;
  }
}

TEST(AnimRate, FromSpeedAndSlope) {
  struct Case {
    float speed, slope;
    uint8_t state;
    float want;
  };
  // The sign of the speed does not matter. From the 0.75 at speed 5, a slope of -1 doubles the
  // rate and a slope of 1 raises it by half, while swimming stays at 1.
  const Case cases[] = {
      {0, 0, kFootGround, 1},  {5, 0, kFootGround, 0.75f},     {10, 0, kFootGround, 1},
      {20, 0, kFootGround, 2}, {-5, 0, kFootGround, 0.75f},    {5, -1, kFootGround, 1.5f},
      {5, 1, kFootGround, 1.125f}, {5, 1, kFootSwimming, 1},
  };
  for (const Case& k : cases) {
    RunnerMotion m{};
    m.speed = k.speed;
    m.slope = k.slope;
    m.state = k.state;
    EXPECT_NEAR(GetRunnerAnimRate(m), k.want, 1e-5f) << k.speed << " " << k.slope;
  }
  EXPECT_NEAR(AnimRateFromSpeed(5), 0.75f, 1e-6f);
  RunnerMotion m{};
  m.speed = 20;  // rate 2: 32 in bits 2-7
  m.y = 0;
  UpdateRunnerAnimState(false, 0.01f, &m, nullptr, nullptr, 0, kNoHeight, 0, false);
  // The state sits in the low two bits and the rate, in sixteenths, in the six above. Six bits
  // hold up to 63, so a rate of 4 or more wraps: rate 8 is 128, which leaves 0.
  EXPECT_EQ(m.animByte, uint8_t(kFootGround | (32 << 2)));
  m.speed = 80;  // rate 8: 128 wraps to 0
  UpdateRunnerAnimState(false, 0.01f, &m, nullptr, nullptr, 0, kNoHeight, 0, false);
  EXPECT_EQ(m.animByte, uint8_t(kFootGround));
}

}  // namespace

namespace {

// A pine and a bush standing in the list where the runner goes, in a real GL context for the
// tree file's textures.
TEST_F(Motion, TrunksStopOrKnockDownAndBushesSlowTheRunner) {
  testgl::GlContext gl;
  gfx::Device dev;
  ASSERT_TRUE(gl.Create(32, 32));
  ASSERT_TRUE(dev.Init(32, 32));
  // The tree list and its texture are written to the temporary directory, so disk files are
  // switched on while the forest loads, and memory files come back for the terrain.
  UseDiskFiles();
  dir_.Write("maps/t/trees/t.tga", testutil::SolidTga(2, 2, 0xFF00FF00u));
  dir_.Write("maps/t/map.tree", "numtypes=2\nt.tga\n0 1 0 1 0.5 2 6 1\nt.tga\n0 1 0 1 0.5 2 2 2\nnumclasses=0\n");
  g_textureSize = 0;
  ASSERT_TRUE(initforest(&dev, "maps/t/map.tree", 0));
  UseMemoryFiles(&files_);
  LoadTerrain({MakeGrid("grass.jpg", 2, 50, 0, 0, FlatY)});
  // A sound of -1 means silence, and kSoundBush1 stands for any of the four bush sounds. The other
  // sounds must match exactly.
  struct Case {
    int type;
    float speed, bushTimer;
    int result;
    float speedAfter;
    int sound;
    const char* why;
  };
  const Case cases[] = {
      {1, 10, -0.1f, 1, 2, kSoundBush1, "a bush slows to a fifth"},
      {1, 10, 0.2f, 0, 10, -1, "the bush timer still runs"},
      {0, 12, 0, 2, 12, kSoundHit, "a trunk at speed above 11 knocks the runner down"},
      {0, 5, 0, 1, 0, -1, "a trunk at 5 stops the runner"},
  };
  for (const Case& c : cases) {
    Place(50, 50, 0);
    RunnerMotion& m = g_playerMotion;
    m.speed = c.speed;
    // The timer decides whether a bush acts. Below zero it slows the runner and restarts at 0.3;
    // at 0.2 the bush is passed without effect.
    m.bushTimer = c.bushTimer;
    g_mapInHand = 1;
    g_sounds.clear();
    ClearTreeList();
    AddTree(50.15f, m.y, 50.05f, 100, c.type);
    // No drawing pass runs here to fill in the depth, so it is computed by hand along the view
    // direction. Place has put the viewer at 50, 50, so it comes to 0.
    GetTreeList()[0].depth = (50 - g_viewerPos[0]) * g_viewDir[0] + (50 - g_viewerPos[2]) * g_viewDir[1];
    // The position the runner wants to move to, 0.2 ahead and just past the tree. The call may
    // change it, and the trunk cases check that it did.
    float pos[3] = {50.2f, m.y, 50};
    EXPECT_EQ(CollideRunnerWithTrees(true, kDt, &m, pos), c.result) << c.why;
    EXPECT_FLOAT_EQ(m.speed, c.speedAfter) << c.why;
    if (c.sound == kSoundBush1) {
      ASSERT_EQ(g_sounds.size(), 1u) << c.why;
      EXPECT_GE(g_sounds[0], kSoundBush1);
      EXPECT_LE(g_sounds[0], kSoundBush4);
      EXPECT_FLOAT_EQ(m.bushTimer, 0.3f);
    } else if (c.sound >= 0) {
      EXPECT_EQ(g_sounds, std::vector<int>{c.sound}) << c.why;
      EXPECT_EQ(g_mapInHand, 0) << "the map is knocked out of the hand";
    } else {
      EXPECT_TRUE(g_sounds.empty()) << c.why;
    }
    if (c.type == 0 && c.speed <= 11) {
      // Place set the heading to 0, so its size now is the turn made by the collision.
      EXPECT_LE(std::fabs(m.heading), 0.25f) << "turned by at most 100 x 5 x 0.0005";
      EXPECT_EQ(g_mapInHand, 1);
    }
    if (c.type == 0) {
      EXPECT_NE(pos[0], 50.2f) << "turned along the trunk";
    }
  }
  // The forest was loaded with the device, so it is freed before the device shuts down. The
  // texture size is a global and is set again for later tests.
  FreeTrees();
  g_textureSize = 128;
  dev.Shutdown();
}

}  // namespace
