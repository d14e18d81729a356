// Rain and snow: the thousand particles seeded in their box, falling and blown per frame,
// wrapped back around a moving camera, the gusting winds, the rain sound, switching off, and
// the particles drawn in a real GL context.
#include "world/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/game_time.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/sound.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"
#include "support/wav_file.h"
#include "world/t3d_fixture.h"

namespace {

// Both particle images are filled with this one colour, so texture filtering cannot change it and
// a pixel can be compared exactly against the black background.
constexpr uint32_t kDrop = 0xFFC0D0FFu;

// Every test starts with a live GL context, a device, working sound and a temporary current
// directory holding both images and the rain sound. InitWeather is left to each test, because the
// kind of weather and the muting are what vary.
class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dummy driver lets SDL open audio on a machine without a sound card. The last argument 0
    // keeps a driver that the environment already names.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(gl_.Create(64, 64));
    ASSERT_TRUE(dev_.Init(64, 64));
    cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path());
    dir_.Write("misc/rain.tga", testutil::SolidTga(16, 64, kDrop));
    dir_.Write("misc/snow.tga", testutil::SolidTga(64, 64, kDrop));
    dir_.Write("sounds/rain.wav", testutil::SilentWav());
    ASSERT_TRUE(InitSound(nullptr));
    SetRandomState(7);
  }
  // The weather goes first, while the sound system and the device that its sound, buffer and
  // texture belong to still exist.
  void TearDown() override {
    UninitWeather();
    UninitSound();
    cwd_.reset();
    dev_.Shutdown();
  }
  // The reference points into the live array, so it shows each frame's changes. It must not be
  // used after UninitWeather, when GetWeatherParticles returns null.
  const WeatherParticle& P(int k) const { return GetWeatherParticles()[k]; }

  TempDataDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
};

TEST_F(WeatherTest, ParticlesAreSeededInTheBoxWithTheirWeathersFallAndSpin) {
  for (const uint8_t rain : {1, 0}) {
    // The generator is seeded twice with the same value: once to record the draws, then again so
    // that InitWeather consumes the very same numbers.
    SetRandomState(99);
    float r[9];
    for (float& v : r) v = RandFloat();
    SetRandomState(99);
    ASSERT_TRUE(InitWeather(&dev_, rain, 0));
    ASSERT_NE(GetWeatherParticles(), nullptr);
    // The first particle takes its draws in order: height first.
    EXPECT_FLOAT_EQ(P(0).pos[0], (r[1] - 0.5f) * 24);
    EXPECT_FLOAT_EQ(P(0).pos[1], (r[0] - 0.5f) * 24);
    // A draw of 0.5 gives rain a fall of 10 * 0.5 - 25 = -20 and snow one of -1.5 * 0.3 = -0.45.
    EXPECT_FLOAT_EQ(P(0).vel[1], rain ? 10 * r[3] - 25 : (-1 - r[3]) * 0.3f);
    // Snow's first spin comes from a later draw than rain's, so the index depends on the weather
    // as well as the formula.
    EXPECT_FLOAT_EQ(P(0).spin[0], rain ? (r[6] - 0.5f) * 12 : (r[7] - 0.5f) * 4);
    for (int k = 0; k < kWeatherParticleCount; ++k) {
      const WeatherParticle& p = P(k);
      for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::fabs(p.pos[i]), 12) << k;
        EXPECT_EQ(p.rot[i], 0) << k;
      }
      if (rain) {
        EXPECT_TRUE(p.vel[1] >= -25 && p.vel[1] <= -15) << k;
        EXPECT_LE(std::fabs(p.vel[0]), 0.025f) << k;
        EXPECT_EQ(p.spin[1], 0);
        EXPECT_EQ(p.spin[2], 0);
      } else {
        EXPECT_TRUE(p.vel[1] >= -0.6f && p.vel[1] <= -0.3f) << k;
        EXPECT_LE(std::fabs(p.vel[2]), 0.09f) << k;
        EXPECT_LE(std::fabs(p.spin[2]), 2) << k;
      }
    }
  }
}

TEST_F(WeatherTest, AFrameMovesEveryParticleByItsFallAndTheWindOfItsChannel) {
  ASSERT_TRUE(InitWeather(&dev_, 0, 0));
  // The gust's end is set relative to this time. One second in the past makes channel A blow with
  // its target, and the start of 5 on each axis would show up at once if it were still blended in.
  const float now = GetGameTime();
  // Channel A (odd particles) has finished its gust and blows with its target; B is still.
  WindChannel* a = GetWindChannel(0);
  *a = WindChannel{{5, 5, 5}, {1, 0, -0.5f}, now - 1};
  *GetWindChannel(1) = WindChannel{};
  // DrawWeather moves the particles in place, so the expected positions need a copy taken
  // beforehand.
  WeatherParticle before[kWeatherParticleCount];
  std::copy(GetWeatherParticles(), GetWeatherParticles() + kWeatherParticleCount, before);

  // The camera's box holds most of the seeded cloud; those left outside are wrapped.
  const float camera[3] = {0, 0, 0};
  const float dt = 0.5f;
  const uint64_t draws = dev_.DrawCallCount();
  DrawWeather(&dev_, camera, dt);
  EXPECT_EQ(dev_.DrawCallCount(), draws + kWeatherParticleCount);  // one draw a particle
  int checked = 0;
  for (int k = 0; k < kWeatherParticleCount; ++k) {
    const WeatherParticle& b = before[k];
    const float wind[3] = {k % 2 ? 1.0f : 0.0f, 0, k % 2 ? -0.5f : 0.0f};
    const float y = b.pos[1] + dt * b.vel[1];
    // Particles that may have been wrapped are skipped. The sideways limit is 11 rather than 12
    // because half a second of wind at speed 1 carries a particle about 0.5 units, which keeps it
    // inside the box.
    if (y < -6 || y > 12 || std::fabs(b.pos[0]) > 11 || std::fabs(b.pos[2]) > 11) continue;
    ++checked;
    EXPECT_FLOAT_EQ(P(k).pos[0], b.pos[0] + dt * (wind[0] + b.vel[0])) << k;
    EXPECT_FLOAT_EQ(P(k).pos[1], y) << k;
    EXPECT_FLOAT_EQ(P(k).pos[2], b.pos[2] + dt * (wind[2] + b.vel[2])) << k;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(P(k).rot[i], dt * b.spin[i]) << k;
  }
  // Seeding reaches from -12 to 12 in height but the box ends at -6, so roughly 620 of the
  // thousand should pass the filter. The bound keeps the loop from succeeding by skipping nearly
  // everything.
  EXPECT_GT(checked, 500);
}

TEST_F(WeatherTest, ACameraMovingFarInOneFrameFindsTheWholeCloudAroundItAgain) {
  ASSERT_TRUE(InitWeather(&dev_, 1, 0));
  // The jumps span many boxes, the last one 975 units in z against a width of 24, so shifting a
  // particle by a single box width would not bring it back.
  const float cameras[][3] = {{30, 0, 0}, {30, 100, -75}, {-400, -20, 900}};
  for (const auto& c : cameras) {
    DrawWeather(&dev_, c, 0.02f);
    for (int k = 0; k < kWeatherParticleCount; ++k) {
      const WeatherParticle& p = P(k);
      EXPECT_TRUE(p.pos[0] >= c[0] - 12 && p.pos[0] <= c[0] + 12) << k << " x " << p.pos[0];
      // The box is not centred vertically: it reaches 6 below the camera and 12 above.
      EXPECT_TRUE(p.pos[1] >= c[1] - 6 && p.pos[1] <= c[1] + 12) << k << " y " << p.pos[1];
      EXPECT_TRUE(p.pos[2] >= c[2] - 12 && p.pos[2] <= c[2] + 12) << k << " z " << p.pos[2];
    }
  }
}

TEST_F(WeatherTest, AGustTurnsTheWindFromItsStartToANewTargetOverThreeSeconds) {
  const WindChannel c{{2, 0, 2}, {0, 0.2f, -1}, 10};
  struct Row {
    float now, x, y;
  } rows[] = {{7, 2, 0}, {8.5f, 1, 0.1f}, {10, 0, 0.2f}, {50, 0, 0.2f}};
  for (const Row& r : rows) {
    float w[3];
    WindAt(c, r.now, w);
    EXPECT_NEAR(w[0], r.x, 1e-5f) << r.now;
    EXPECT_NEAR(w[1], r.y, 1e-5f) << r.now;
  }

  // Find a generator state whose next draw starts a gust on channel A.
  ASSERT_TRUE(InitWeather(&dev_, 0, 0));
  uint32_t state = 1;
  for (;; ++state) {
    SetRandomState(state);
    if (Rand() % 100 == 4) break;
  }
  // The search consumed the matching draw, so the state is set back for DrawWeather to make it
  // again. InitWeather has to come before this, since seeding the particles draws from the same
  // generator.
  SetRandomState(state);
  const float now = GetGameTime();
  const float camera[3] = {0, 0, 0};
  DrawWeather(&dev_, camera, 0.01f);
  const WindChannel* a = GetWindChannel(0);
  EXPECT_FLOAT_EQ(a->end, now + 3);
  EXPECT_EQ(a->start[0], 0);  // the calm it started from
  EXPECT_LE(std::fabs(a->target[0]), 1);
  EXPECT_TRUE(a->target[1] >= 0 && a->target[1] <= 0.2f);
  EXPECT_LE(std::fabs(a->target[2]), 1);
}

TEST_F(WeatherTest, OnlyUnmutedRainHasASoundAndSwitchingOffDrawsNothing) {
  struct Row {
    uint8_t rain, mute;
    bool sound;
  } rows[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const Row& r : rows) {
    // Each row initialises over the previous weather without an UninitWeather between, so the rain
    // sound of the first row must not survive into the muted and snow rows.
    ASSERT_TRUE(InitWeather(&dev_, r.rain, r.mute));
    EXPECT_EQ(WeatherHasSound(), r.sound) << int(r.rain) << int(r.mute);
  }
  ASSERT_TRUE(InitWeather(&dev_, 1, 0));
  const float camera[3] = {0, 0, 0};
  DrawWeather(&dev_, camera, 0.01f);
  StopWeatherSound();
  // Stopping silences the sound but keeps it loaded; UninitWeather below is what releases it.
  EXPECT_TRUE(WeatherHasSound());

  // The counts are compared as differences, so whatever else the device holds does not matter:
  // exactly one buffer and one texture must go.
  const int buffers = dev_.LiveBufferCount(), textures = dev_.LiveTextureCount();
  UninitWeather();
  EXPECT_EQ(GetWeatherParticles(), nullptr);
  EXPECT_FALSE(WeatherHasSound());
  EXPECT_EQ(dev_.LiveBufferCount(), buffers - 1);
  EXPECT_EQ(dev_.LiveTextureCount(), textures - 1);
  const uint64_t draws = dev_.DrawCallCount();
  DrawWeather(&dev_, camera, 0.01f);
  EXPECT_EQ(dev_.DrawCallCount(), draws);
}

TEST_F(WeatherTest, AMissingParticleImageFailsAndIsLogged) {
  // Rain is loaded first so that the failing snow load has earlier particles to discard.
  ASSERT_TRUE(InitWeather(&dev_, 1, 0));
  std::remove((dir_.path() + "/misc/snow.tga").c_str());
  EXPECT_FALSE(InitWeather(&dev_, 0, 0));
  EXPECT_EQ(GetWeatherParticles(), nullptr);  // the old rain is not drawn on
  EXPECT_NE(dir_.ReadLog("errors").find("[misc/snow.tga] "), std::string::npos) << dir_.ReadLog("errors");
  EXPECT_TRUE(InitWeather(&dev_, 1, 0));  // rain has its own image
}

TEST_F(WeatherTest, FallingParticlesAreDrawnWithTheirTextureAroundTheCamera) {
  ASSERT_TRUE(InitWeather(&dev_, 0, 1));
  // Looking down into the box from just over its top.
  dev_.SetTransform(gfx::kTransformView, gfx::MatrixLookAtLH({0, 13, 0}, {0, 0, 0}, {0, 0, 1}));
  // From 13 units up, a 45 degree view covers about 10.8 units at height 0, so only the middle of
  // the 24 unit box is on screen.
  dev_.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(float(M_PI / 4), 1, 0.1f, 100));
  dev_.SetRenderState(gfx::kRsLighting, 0);
  // The particles spin and can turn either face to the camera, so culling would hide some of them.
  dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  dev_.SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
  const float camera[3] = {0, 0, 0};
  DrawWeather(&dev_, camera, 0.01f);
  auto px = gl_.ReadBack();
  int drops = 0, other = 0;
  for (uint32_t c : px) {
    if (c == kDrop) ++drops;
    else if (c != 0xFF000000u) ++other;
  }
  EXPECT_GT(drops, 10);
  // Any third colour would mean that a particle was tinted, lit or drawn without its texture.
  EXPECT_EQ(other, 0);

  UninitWeather();
  // The old picture is cleared first, so a coloured pixel could only come from a draw made after
  // the weather was released.
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
  DrawWeather(&dev_, camera, 0.01f);
  px = gl_.ReadBack();
  for (uint32_t c : px) ASSERT_EQ(c, 0xFF000000u);
}

}  // namespace
