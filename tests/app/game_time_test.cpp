/*
 * Checks the random number generator, the stopwatch and the game clock. Random state can be set
 * and read directly, so results are compared with exact values, and the stopwatch runs on a
 * hand-set tick counter. This state is global, so the fixture drops the injected counter after
 * each test.
 */
#include "app/game_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint64_t g_ticks = 0;
uint64_t Ticks() { return g_ticks; }

class TimeTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTimeSourceForTest(nullptr, 0); }
};

TEST_F(TimeTest, RandSequenceFromStateZero) {
  SetRandomState(0);
  EXPECT_EQ(Rand(), 0u);
  EXPECT_EQ(GetRandomState(), 12345u);
  // State 12345 steps to 12345 * 1103515245 + 12345 modulo 2^32 = 3554416254, and the result is
  // its upper half, 3554416254 >> 16 = 54236.
  EXPECT_EQ(Rand(), 54236u);
  EXPECT_EQ(GetRandomState(), 3554416254u);
}

TEST_F(TimeTest, SameSeedSameMixedSequence) {
  auto draw = [] {
    std::vector<float> v;
    for (int i = 0; i < 50; ++i) v.push_back(i % 3 ? float(Rand()) : RandFloat());
    return v;
  };
  SetRandomState(0xDEADBEEF);
  std::vector<float> first = draw();
  SetRandomState(0xDEADBEEF);
  EXPECT_EQ(draw(), first);
}

TEST_F(TimeTest, RandFloatReachesOne) {
  // The state before one whose upper half is 0xFFFF: invert the step with the
  // multiplier's inverse modulo 2^32.
  uint32_t inv = 1;
  // Each pass doubles the correct low bits. The start value 1 is right in the lowest bit for an
  // odd multiplier, so five passes reach 32.
  for (int i = 0; i < 5; ++i) inv *= 2 - 1103515245u * inv;
  ASSERT_EQ(inv * 1103515245u, 1u);
  SetRandomState((0xFFFF1234u - 12345u) * inv);
  EXPECT_EQ(RandFloat(), 1.0f);
  SetRandomState((0x00001234u - 12345u) * inv);
  EXPECT_EQ(RandFloat(), 0.0f);
}

TEST_F(TimeTest, ElapsedTimeFromTheInjectedClock) {
  SetTimeSourceForTest(Ticks, 1000000);  // microseconds
  g_ticks = 5000;
  ResetTime();
  g_ticks = 5000 + 1500;
  EXPECT_FLOAT_EQ(GetElapsedTime(), 0.0015f);
  EXPECT_EQ(GetElapsedMs(), 1u);  // truncated, not rounded
  g_ticks = 5000 + 2999999;
  EXPECT_EQ(GetElapsedMs(), 2999u);
  InitTime();  // clears the stopwatch, keeps the injected clock's frequency
  EXPECT_EQ(GetElapsedMs(), 0u);
  ResetTime();
  g_ticks += 250000;
  EXPECT_EQ(GetElapsedMs(), 250u);
}

TEST_F(TimeTest, GameClockAddsFrameTimes) {
  // The game clock is not reset here, so only the difference from this value is checked.
  float start = GetGameTime();
  AdvanceGameTime(0.25f);
  AdvanceGameTime(0.5f);
  EXPECT_FLOAT_EQ(GetGameTime() - start, 0.75f);
}

}  // namespace
