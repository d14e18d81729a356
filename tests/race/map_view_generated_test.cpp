// The generated intro map with a generated course, drawn full screen as the course review
// draws it: every chunk loads under the size check, the start triangle and the first
// control circle show where their coordinates say; then the same map held in the hand.
// With MAPVIEW_SHOT_DIR set the frames are saved there (map_intro.bmp, map_in_hand.bmp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "app/options.h"
#include "race/course.h"
#include "race/map_in_hand.h"
#include "race/map_view.h"
#include "race/map_view_fixture.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "test_support.h"
#include "tools/world_data.h"
#include "ui/text2d.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kW = 1024, kH = 768;

// Overprint purple as the generated images have it (0xC8299A), after filtering and blending.
bool Purple(uint32_t c) {
  const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
  return r > g + 60 && b > g + 40;
}

TEST(MapViewGenerated, IntroMapWithACourseFullScreen) {
  test::TempDir dir;
  const char* course = "maps/intro/events/Intro/day1/Course02.course";
  worlddata::CopyWorldParts(dir.path(), {"misc", "maps/intro/map.txt", "maps/intro/mapimage", course,
                                         "maps/intro/events/Intro/day1/info.txt"});
  testgl::GlContext gl;
  ASSERT_TRUE(gl.Create(kW, kH));
  gfx::Device dev;
  ASSERT_TRUE(dev.Init(kW, kH));
  g_pd3dDevice = &dev;
  g_screenWidth = kW;
  g_screenHeight = kH;
  g_textureSize = 0;
  FillOptionsDefaults(&g_options);
  g_options.mapFade = 1;  // the run so far full, the rest faded
  ASSERT_TRUE(initText2D(&dev));
  ASSERT_TRUE(InitMapview("maps/intro/", 0, true));
  EXPECT_EQ(GetMapChunkCount(), 24);
  EXPECT_GT(GetCompassMeshVertexCount(0), 0) << "the generated compass model";
  EXPECT_GT(GetCompassMeshVertexCount(1), 0) << "and its needle";

  ASSERT_TRUE(LoadCourse(course, 0));
  const Course& c = *g_course;
  ASSERT_GE(c.count, 3);
  dev.SetRenderState(gfx::kRsZEnable, 0);
  dev.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  // North up at 0.6 pixels a unit, the course and the sheet both in view, on the way to
  // control 3.
  DrawMapview(&dev, 0, 0, 0, true, 320, 880, 0.3f, kPi / 2, &c, 3, false, false, kW, kH, 0, 0, false);
  if (const char* shots = std::getenv("MAPVIEW_SHOT_DIR"))
    mapfix::SaveImage(std::string(shots) + "/map_intro.bmp", kW, kH, gl.ReadBack());

  // Closer, two pixels a unit, nothing faded, between the start and control 1.
  g_options.mapFade = 0;
  const CourseControl& s = c.controls[0];
  const CourseControl& k1 = c.controls[1];
  const float cx = (s.x + k1.x) / 2, cz = (s.z + k1.z) / 2, zoom = 1.0f, scale = 2 * zoom * kW / 1024.0f;
  DrawMapview(&dev, 0, 0, 0, true, cx, cz, zoom, kPi / 2, &c, 0, false, false, kW, kH, 0, 0, false);
  const std::vector<uint32_t> img = gl.ReadBack();

  auto pixel = [&](float x, float z) {
    const int px = int(std::lround(0.45f * kW + (x - cx) * scale));
    const int py = int(std::lround(0.5f * kH - (z - cz) * scale));
    return gl.Pixel(img, std::clamp(px, 0, kW - 1), std::clamp(py, 0, kH - 1));
  };
  // The first control's ring: radius 27.5 of the image's 32, so 15 units; its middle is map.
  int ring = 0;
  for (int a = 0; a < 16; ++a) {
    const float t = float(a) * kPi / 8;
    ring += Purple(pixel(k1.x + 15 * std::cos(t), k1.z + 15 * std::sin(t)));
  }
  EXPECT_GE(ring, 13) << "control 1's ring at its coordinates";
  EXPECT_FALSE(Purple(pixel(k1.x, k1.z))) << "a ring, not a disc";
  // The start triangle: apex towards control 1 (15.4 units out), base behind the centre.
  const float dx = k1.x - s.x, dz = k1.z - s.z, len = std::hypot(dx, dz);
  EXPECT_TRUE(Purple(pixel(s.x + dx / len * 14.5f, s.z + dz / len * 14.5f))) << "start apex";
  EXPECT_TRUE(Purple(pixel(s.x - dx / len * 8.9f, s.z - dz / len * 8.9f))) << "start base";
  EXPECT_FALSE(Purple(pixel(s.x, s.z))) << "an outline";

  // Held in the left hand, looking down at it, with the generated compass.
  dev.SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(kPi / 3, 1.33f, 0.2f, 2000));
  dev.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF406030u, 1, 0);
  DrawMapInHand(&dev, 0.02f, 0.6f, 0, 0, k1.x, k1.z, 0.5f, 0.6f, &c, 1, false, false, kW, kH, 0, 0, true);
  const std::vector<uint32_t> hand = gl.ReadBack();
  if (const char* shots = std::getenv("MAPVIEW_SHOT_DIR"))
    mapfix::SaveImage(std::string(shots) + "/map_in_hand.bmp", kW, kH, hand);
  EXPECT_NE(gl.Pixel(hand, 460, 384), 0xFF406030u) << "the paper with the map";
  EXPECT_EQ(gl.Pixel(hand, 1000, 384), 0xFF406030u) << "the scene beside it";
  const uint32_t row = gl.Pixel(hand, ScaleX(45), ScaleY(16));
  EXPECT_GT(int(row & 255), 0xE0) << "the sought control's row, top left";

  FreeCourse();
  UninitMapview();
  uninitText2D();
  g_pd3dDevice = nullptr;
  dev.Shutdown();
}

}  // namespace
