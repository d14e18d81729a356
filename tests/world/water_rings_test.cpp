// Rings on water: the pool of fifty reused round robin, the spots of map.rings and the rings
// they raise near the runner, ageing and queuing into the far-to-near list, and a ring drawn
// in a real GL context.
#include "world/water_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"
#include "world/t3d_fixture.h"
#include "world/tree_grid.h"

namespace {

constexpr uint32_t kRingColour = 0xFF3060C0u;

class WaterRingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(64, 64));
    ASSERT_TRUE(dev_.Init(64, 64));
    cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path());
    dir_.Write("misc/waterrings.tga", testutil::SolidTga(8, 8, kRingColour));
    ClearTreeList();
    SetRandomState(1);
  }
  void TearDown() override {
    UninitWaterRings();
    FreeTreeList();
    cwd_.reset();
    dev_.Shutdown();
  }
  bool Init(const std::string& rings) {
    if (!rings.empty()) dir_.Write("maps/m/map.rings", rings);
    return InitWaterRings(&dev_, "maps/m/map.rings", 0);
  }
  int LiveRings() const {
    int n = 0;
    for (int i = 0; i < kWaterRingCount; ++i) n += GetWaterRing(i).rate != 0;
    return n;
  }

  TempDataDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
};

TEST_F(WaterRingsTest, TheFiftyFirstRingTakesTheFirstSlotAndRingsDieAfterFiveSeconds) {
  ASSERT_TRUE(Init(""));
  EXPECT_EQ(GetRingSpotCount(), 0);
  for (int i = 0; i <= kWaterRingCount; ++i) AddWaterRing(float(i), 1, 2);
  EXPECT_EQ(GetWaterRing(0).x, float(kWaterRingCount));
  EXPECT_EQ(GetWaterRing(1).x, 1.0f);
  EXPECT_EQ(LiveRings(), kWaterRingCount);

  const float viewer[3] = {0, 0, 0}, ahead[2] = {1, 0};
  UpdateWaterRings(4.9f, viewer, ahead, 0);
  EXPECT_EQ(LiveRings(), kWaterRingCount);
  UpdateWaterRings(0.2f, viewer, ahead, 0);
  EXPECT_EQ(LiveRings(), 0);
}

TEST_F(WaterRingsTest, OnlyTenSpotsAreReadAndOnlyThoseCloserThanTwentyRaiseRings) {
  std::string rings = "/ springs by the lake\n12\n";
  for (int i = 0; i < 12; ++i) rings += std::to_string(100 + i * 40) + ", 3.5, " + std::to_string(50) + "\n";
  ASSERT_TRUE(Init(rings));
  EXPECT_EQ(GetRingSpotCount(), kMaxRingSpots);

  // The runner 19.9 from the first spot in x raises a ring there; 20 away it does not.
  SpawnWaterRings(0.01f, 119.9f, 50);
  ASSERT_EQ(LiveRings(), 1);
  EXPECT_EQ(GetWaterRing(0).x, 100.0f);
  EXPECT_EQ(GetWaterRing(0).y, 3.5f);
  SpawnWaterRings(0.01f, 120, 50);  // the timer has not run out yet
  EXPECT_EQ(LiveRings(), 1);
  SpawnWaterRings(1, 120, 70);  // 20 from spot 0 and spot 1 in each direction
  EXPECT_EQ(LiveRings(), 1);
  SpawnWaterRings(1, 140, 50);  // on spot 1
  EXPECT_EQ(LiveRings(), 2);
  EXPECT_EQ(GetWaterRing(1).x, 140.0f);
}

TEST_F(WaterRingsTest, NewRingsAreQueuedOnceAndAllOfThemWhenTheListIsRebuiltButNotFarBehind) {
  ASSERT_TRUE(Init(""));
  const float viewer[3] = {0, 0, 0}, ahead[2] = {1, 0};
  AddWaterRing(10, 0, 0);    // ahead
  AddWaterRing(-4.9f, 0, 0);  // just behind
  AddWaterRing(-5, 0, 0);     // too far behind
  UpdateWaterRings(0.1f, viewer, ahead, 0);
  ASSERT_EQ(GetTreeListCount(), 2);
  EXPECT_EQ(GetTreeList()[0].entry, -1);
  EXPECT_EQ(GetTreeList()[0].triangle, 0);
  EXPECT_FLOAT_EQ(GetTreeList()[0].depth, 10);
  EXPECT_EQ(GetTreeList()[1].triangle, 1);

  UpdateWaterRings(0.1f, viewer, ahead, 0);  // nothing new, list kept
  EXPECT_EQ(GetTreeListCount(), 2);
  ClearTreeList();
  UpdateWaterRings(0.1f, viewer, ahead, 1);  // list rebuilt
  EXPECT_EQ(GetTreeListCount(), 2);
}

TEST_F(WaterRingsTest, ARingIsDrawnAsATexturedSquareThatGrowsWithItsAge) {
  ASSERT_TRUE(Init(""));
  AddWaterRing(0, 0, 0);
  const float viewer[3] = {0, 10, 0}, ahead[2] = {1, 0};
  UpdateWaterRings(2, viewer, ahead, 0);  // two units across each way

  // Looking straight down from 10 units up with a 90 degree view: the screen spans 20 units.
  dev_.SetTransform(gfx::kTransformView, gfx::MatrixLookAtLH({0, 10, 0}, {0, 0, 0}, {0, 0, 1}));
  dev_.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(float(M_PI / 2), 1, 0.1f, 100));
  dev_.SetRenderState(gfx::kRsLighting, 0);
  dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  dev_.SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
  DrawWaterRing(&dev_, 0);
  DrawWaterRing(&dev_, 7);  // off: draws nothing
  DrawWaterRing(&dev_, -1);
  const auto px = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(px, 32, 32), kRingColour);
  EXPECT_EQ(gl_.Pixel(px, 32 + 5, 32 - 5), kRingColour);  // 1.5 units out, inside
  EXPECT_EQ(gl_.Pixel(px, 32 + 10, 32), 0xFF000000u);  // 3 units out, outside
}

TEST_F(WaterRingsTest, AMissingRingImageFailsTheLoad) {
  std::remove((dir_.path() + "/misc/waterrings.tga").c_str());
  EXPECT_FALSE(Init(""));
}

}  // namespace
