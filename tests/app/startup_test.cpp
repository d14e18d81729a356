/*
 * Pins startup helpers to exact results at their edges: gamma levels written into a caller's
 * 256-entry array, a draw mapped to a weather number, and registry strings copied into a bounded
 * buffer.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/fake_display.h"

namespace {

TEST(Gamma, RampValues) {
  uint16_t r[256];
  ComputeGammaRamp(0.5f, r);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r[i], uint16_t(i * 65535 / 256)) << i;
  ComputeGammaRamp(1.0f, r);
  // 64 * 65535 / 128 is 32767.5; the fraction is dropped, not rounded.
  EXPECT_EQ(r[64], 32767);
  EXPECT_EQ(r[127], uint16_t(127 * 65535 / 128));
  EXPECT_EQ(r[128], 65535);  // the top is reached at level 128
  EXPECT_EQ(r[255], 65535);
  ComputeGammaRamp(0.0f, r);
  EXPECT_EQ(r[255], 0);
  // Converting NaN or a negative float to uint16_t is undefined in C++, so both inputs must be
  // turned to zero beforehand.
  ComputeGammaRamp(std::numeric_limits<float>::quiet_NaN(), r);
  EXPECT_EQ(r[200], 0);
  ComputeGammaRamp(-1.0f, r);
  EXPECT_EQ(r[200], 0);
}

TEST(Gamma, ApplyGammaSetsTheDisplayRamp) {
  test::FakeDisplay d;
  ApplyGamma(&d, 0.75f);
  ASSERT_TRUE(d.rampSet);
  uint16_t want[256];
  ComputeGammaRamp(0.75f, want);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(d.ramp[i], want[i]);
}

TEST(Gamma, DefaultRampCountsAsIdentity) {
  uint16_t r[256];
  ComputeGammaRamp(0.5f, r);
  EXPECT_TRUE(plat::IsIdentityRamp(r, r, r));  // every level within one step
  // Level 255 is now about 58751, some 6800 below full scale, where one step is about 256.
  ComputeGammaRamp(0.45f, r);
  EXPECT_FALSE(plat::IsIdentityRamp(r, r, r));
  ComputeGammaRamp(1.0f, r);
  EXPECT_FALSE(plat::IsIdentityRamp(r, r, r));
}

TEST(Weather, Mapping) {
  struct Row {
    int r, want;
  };
  // The rows straddle each change of result: 13/14, 15/16 and 43/44.
  const Row rows[] = {{0, 0}, {13, 0}, {14, 2}, {15, 2}, {16, 0}, {43, 0}, {44, 1}, {49, 1}};
  for (const Row& row : rows) EXPECT_EQ(WeatherForDraw(row.r), row.want) << row.r;
}

TEST(Registry, MouseButtonSwap) {
  char buf[20];
  EXPECT_TRUE(RegReadString("Control Panel\\Mouse", "SwapMouseButtons", buf, sizeof buf, "fail"));
  EXPECT_STREQ(buf, "0");  // the desktop swaps the buttons itself
  EXPECT_FALSE(RegReadString("Control Panel\\Mouse", "DoubleClickSpeed", buf, sizeof buf, "fail"));
  EXPECT_STREQ(buf, "fail");
  // Three bytes hold two characters and the terminator, so the fallback is cut.
  char small[3];
  RegReadString("x", "y", small, sizeof small, "fail");
  EXPECT_STREQ(small, "fa");
}

}  // namespace
