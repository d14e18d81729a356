// The map in hand: the glyph atlas and description codes, the needle's lag and the sway,
// and map and compass drawn in a real GL context for each hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/app_globals.h"
#include "app/options.h"
#include "race/map_in_hand.h"
#include "race/map_view.h"
#include "race/map_view_fixture.h"
#include "services/texture_cache.h"
#include "support/chunk_3ds.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "test_support.h"
#include "ui/text2d.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(GlyphAtlas, LettersDigitsAndPunctuationHaveTheirPlaces) {
  struct Case {
    char c;
    int left, top, width;
  } cases[] = {
      {'A', 2, 2, 22},     {'J', 218, 2, 22},    {'K', 2, 34, 22},    {'Z', 122, 66, 22},  {'a', 146, 66, 22},
      {'z', 26, 162, 22},   {'0', 50, 162, 22},   {'7', 218, 162, 22}, {'9', 26, 194, 22},  {'!', 242, 2, 14},
      {'"', 242, 34, 14},  {'\'', 242, 66, 14},  {')', 242, 130, 14}, {'*', 242, 162, 14}, {'#', 50, 194, 22},
      {'&', 122, 194, 22}, {'+', 146, 194, 22},  {'-', 170, 194, 14}, {'/', 194, 194, 22}, {',', 2, 226, 14},
      {'.', 18, 226, 14},
  };
  for (const Case& c : cases) {
    TexRect r;
    ASSERT_TRUE(GlyphTexRect(c.c, &r)) << c.c;
    // Bottom-left first, so a quad drawn upwards shows the glyph upright.
    EXPECT_FLOAT_EQ(r.ua * 256, float(c.left)) << c.c;
    EXPECT_FLOAT_EQ(r.vb * 256, float(c.top)) << c.c;
    EXPECT_FLOAT_EQ((r.ub - r.ua) * 256, float(c.width)) << c.c;
    EXPECT_FLOAT_EQ((r.va - r.vb) * 256, 30.0f) << c.c;
  }
  for (char c : {' ', ':', '@', '_', '\0', char(0xE9)}) {
    TexRect r{1, 2, 3, 4};
    EXPECT_FALSE(GlyphTexRect(c, &r)) << int(c);
    EXPECT_EQ(r.ua, 1) << "left unchanged";
    EXPECT_EQ(r.vb, 4);
  }
}

TEST(DescriptionCodes, DimensionsAndCells) {
  struct Dim {
    int code;
    const char* text;
  } dims[] = {{100, "0"}, {125, "2.5"}, {120, "2"}, {101, "0.1"}, {127, "2.7"}, {99, ""}, {-1, ""}, {0, ""}};
  for (const Dim& d : dims) {
    char out[8];
    DimensionText(int8_t(d.code), out);
    EXPECT_STREQ(out, d.text) << d.code;
  }
  struct Cell {
    int code, cells, want;
  } cells[] = {{0, 12, 0}, {11, 12, 11}, {12, 12, -1}, {-1, 12, -1}, {-7, 64, -1}, {63, 64, 63}, {99, 64, -1}};
  for (const Cell& c : cells) EXPECT_EQ(DescriptionCell(c.code, c.cells), c.want) << c.code << " of " << c.cells;
}

TEST(HandPose, NeedleLagsBehindTurnsAndIgnoresTheYawWrap) {
  HandPose p;
  StepHandPose(&p, 0.0f, 0);
  EXPECT_FLOAT_EQ(p.needleLag, 0);
  // A turn of 0.4: the needle is left 0.4 behind, then catches up by a quarter each call.
  StepHandPose(&p, 0.4f, 0);
  EXPECT_NEAR(p.needleLag, -0.4f, 1e-6);
  StepHandPose(&p, 0.4f, 0);
  EXPECT_NEAR(p.needleLag, -0.3f, 1e-6);
  StepHandPose(&p, 0.4f, 0);
  EXPECT_NEAR(p.needleLag, -0.225f, 1e-6);
  // From just under +pi to just over -pi is a small turn that wraps: no jump of the needle.
  HandPose w;
  StepHandPose(&w, 3.1f, 0);
  const float before = w.needleLag;
  StepHandPose(&w, -3.1f, 0);
  EXPECT_NEAR(w.needleLag, before * 0.75f, 1e-6);
  EXPECT_FLOAT_EQ(w.previousHeading, 3.1f);
}

TEST(HandPose, StridePhaseSumsBobStepsAndStopsWithThem) {
  HandPose p;
  StepHandPose(&p, 0, 0.5f);
  StepHandPose(&p, 0, 0.25f);
  EXPECT_FLOAT_EQ(p.stridePhase, 0.75f);
  StepHandPose(&p, 0, 0);
  EXPECT_FLOAT_EQ(p.stridePhase, 0);
  // Looking straight down (P = 0) at rest: offsets of a still hand.
  float x, y, z;
  HandOffsets(0, 0, &x, &y, &z);
  EXPECT_NEAR(x, 10 * std::cos(2.0f), 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
  EXPECT_NEAR(z, 15 + 30 * std::cos(4.0f), 1e-5);
  // Looking ahead lowers the map out of view: both offsets fall by 100 / pi a radian.
  float x2, y2, z2;
  HandOffsets(kPi / 2, 0, &x2, &y2, &z2);
  EXPECT_NEAR(x2 - x, -50, 1e-4);
  EXPECT_NEAR(y2 - y, -50, 1e-4);
  EXPECT_FLOAT_EQ(z2, z);
}

// A flat square on the ground of a z-up 3DS file, counter-clockwise seen from above.
test3ds::Bytes Square3ds(float h) {
  using namespace test3ds;
  return File({Object("compass", {Vertices({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}}),
                                  Faces({{0, 1, 2}, {0, 2, 3}}), TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}})})});
}

class MapInHandGl : public ::testing::Test {
 protected:
  void SetUp() override {
    mapfix::WriteMapviewData(dir_.path());
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_textureSize = 0;
    FillOptionsDefaults(&g_options);
    ASSERT_TRUE(initText2D(&dev_));
    ASSERT_TRUE(InitMapview("maps/test/", 0, false));
    // The race's projection: 60 degrees, aspect 1.33, near 0.2, far 2000 (left-handed).
    gfx::Matrix p = {};
    const float ys = 1.0f / std::tan(kPi / 6), xs = ys / 1.33f, zf = 2000, zn = 0.2f;
    p.m[0][0] = xs;
    p.m[1][1] = ys;
    p.m[2][2] = zf / (zf - zn);
    p.m[2][3] = 1;
    p.m[3][2] = -zn * zf / (zf - zn);
    dev_.SetTransform(gfx::kTransformProjection, p);
  }
  void TearDown() override {
    UninitMapview();
    uninitText2D();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
  }
  void Draw(int hand) {
    ResetHandPose();
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
    // Looking straight down at the map (pitch term 0), standing still.
    DrawMapInHand(&dev_, 0.02f, 0, 0, 0, 200, 200, 0.5f, kPi / 2, &course_, 1, false, false, 800, 600, 0, hand,
                  false);
    image_ = gl_.ReadBack();
  }
  // The columns of the screen where the compass body shows.
  std::pair<int, int> CompassSpan() const {
    int lo = 800, hi = -1;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        uint32_t c = gl_.Pixel(image_, x, y);
        if (((c >> 16) & 255) < 0x40 && ((c >> 8) & 255) > 0xA0 && (c & 255) > 0xA0) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    return {lo, hi};
  }

  test::TempDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
  Course course_ = mapfix::FixtureCourse();
  std::vector<uint32_t> image_;
};

TEST_F(MapInHandGl, CompassSitsInItsHandAndSurvivesTheMirror) {
  EXPECT_EQ(GetCompassMeshVertexCount(0), 0) << "no compass model in the fixture: nothing to draw";
  Draw(0);
  EXPECT_EQ(CompassSpan().second, -1);
  testutil::WriteFile(dir_.File("misc/compass.3ds"), Square3ds(30));
  ASSERT_TRUE(InitMapview("maps/test/", 0, false));
  ASSERT_EQ(GetCompassMeshVertexCount(0), 6);
  EXPECT_EQ(GetCompassMeshVertexCount(1), 0) << "no needle model";

  Draw(0);
  const auto left = CompassSpan();
  ASSERT_GE(left.second, 0) << "left hand: the compass body shows";
  EXPECT_LT((left.first + left.second) / 2, 400) << "in the left of the screen";

  Draw(1);
  const auto right = CompassSpan();
  ASSERT_GE(right.second, 0) << "mirrored and culled the other way, it still shows";
  EXPECT_GT((right.first + right.second) / 2, 400) << "in the right of the screen";

  Draw(2);
  EXPECT_EQ(CompassSpan().second, -1) << "no compass";
  // The map is drawn in every case.
  EXPECT_NE(gl_.Pixel(image_, 360, 300), 0xFF000000u);
}

}  // namespace
