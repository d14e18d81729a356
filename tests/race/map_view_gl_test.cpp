// The map view drawn in a real GL context: the map images, the course and the description
// sheet land at the pixels their map coordinates give, the fade follows the options, the
// map in hand shows only on its paper, and a lost screen vertex buffer draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "app/options.h"
#include "race/map_in_hand.h"
#include "race/map_view.h"
#include "race/map_view_fixture.h"
#include "race/route.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "test_support.h"
#include "ui/text2d.h"

namespace {

constexpr float kPi = 3.14159265f;
// The fixed pixel probes below and the centre (360, 300) used in Screen are worked out for this
// size: 360 is half of 0.9 * 800. Changing it means working them out again.
constexpr int kW = 800, kH = 600;

int Channel(uint32_t c, int shift) { return int((c >> shift) & 255); }

// Alpha is not compared, so an expected colour stands for what is seen and not for the whole word.
// The tolerance is per channel and takes up the rounding of filtering and blending.
bool Near(uint32_t a, uint32_t b, int tol = 3) {
  for (int s : {0, 8, 16})
    if (std::abs(Channel(a, s) - Channel(b, s)) > tol) return false;
  return true;
}

// What alpha blending leaves when colour c with alpha a goes over what was there.
uint32_t Over(uint32_t c, int alpha, uint32_t under) {
  // The alpha of c itself is ignored; only the alpha argument counts. Adding 127 rounds to the
  // nearest value: a channel of 0x44 at alpha 0x44 over 240 gives (68 * 68 + 240 * 187 + 127) /
  // 255 = 194. Calls can be nested to describe layers, the innermost being drawn first.
  uint32_t out = 0xFF000000u;
  for (int s : {0, 8, 16}) {
    int v = (Channel(c, s) * alpha + Channel(under, s) * (255 - alpha) + 127) / 255;
    out |= uint32_t(v) << s;
  }
  return out;
}

::testing::AssertionResult PixelIs(uint32_t got, uint32_t want, const char* what) {
  // Returning an AssertionResult lets EXPECT_TRUE print both colours in hex along with the name of
  // the probe.
  if (Near(got, want)) return ::testing::AssertionSuccess();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08X, expected %08X", got, want);
  return ::testing::AssertionFailure() << what << ": " << buf;
}

// Gives each test its own data folder, GL context and device, with the globals the map view reads
// set to match. A test loads the map, draws through DrawFull or a lambda of its own, and then
// probes image_, the frame read back last. The device is declared after the context, so it is
// destroyed before it.
class MapViewGl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The images must be on disk before the text and the map are loaded, and the device needs the
    // context to exist before Init.
    mapfix::WriteMapviewData(dir_.path());
    ASSERT_TRUE(gl_.Create(kW, kH));
    ASSERT_TRUE(dev_.Init(kW, kH));
    g_pd3dDevice = &dev_;
    g_screenWidth = kW;
    g_screenHeight = kH;
    g_textureSize = 0;
    FillOptionsDefaults(&g_options);
    // No fading by default, so that the course shows in its plain fixture colours. Tests of the
    // fade set both options themselves, and the next SetUp puts these back.
    g_options.mapFade = 0;
    g_options.mapWindow = 127;
    ASSERT_TRUE(initText2D(&dev_));
  }
  void TearDown() override {
    // The map and the text go while the device is still up. This also runs after tests that have
    // already unloaded the map, so it has to work with nothing loaded.
    UninitMapview();
    uninitText2D();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
  }

  // Not part of SetUp, because some tests write a map of their own first or expect the load to
  // fail.
  bool Load() { return InitMapview("maps/test/", 0, false); }

  // The full-screen map as the course review draws it.
  void DrawFull(float cx, float cz, float zoom, float heading, const Course* course, int current) {
    // Keeps the view so that Screen can repeat the transform. A zoom of 0.64 gives 2 * 0.64 * 800
    // / 1024 = 1 pixel a unit, and a heading of pi / 2 gives angle 0, north up.
    cx_ = cx, cz_ = cz, scale_ = 2 * zoom * kW / 1024.0f, angle_ = kPi / 2 - heading;
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    DrawMapview(&dev_, 0, 0, 0, true, cx, cz, zoom, heading, course, current, false, false, kW, kH, 0, 0, false);
    image_ = gl_.ReadBack();
  }

  // Where a world point should land: the contents are centred in 0.9 of the width.
  bool Screen(float x, float z, int* px, int* py) const {
    // Turns the offset from the view centre, scales it and flips z, since north is up while pixel
    // rows count downwards. With the centre at (200, 200), one pixel a unit and angle 0, the point
    // (30, 370) lands at 360 - 170 = 190 and 300 - 170 = 130. At heading 0 the angle is pi / 2 and
    // east points up.
    const float dx = x - cx_, dz = z - cz_, c = std::cos(angle_), s = std::sin(angle_);
    const float sx = 360 + (dx * c - dz * s) * scale_, sy = 300 - (dx * s + dz * c) * scale_;
    *px = int(std::lround(sx));
    *py = int(std::lround(sy));
    // The pixel is written even when it is off the screen; only a true result makes it fit for
    // indexing the image.
    return *px >= 0 && *px < kW && *py >= 0 && *py < kH;
  }
  uint32_t AtWorld(float x, float z) const {
    int px, py;
    // A point off the screen reads as 0. Near ignores alpha, so that counts as black and fails a
    // probe that expects another colour.
    if (!Screen(x, z, &px, &py)) return 0;
    return gl_.Pixel(image_, px, py);
  }
  uint32_t AtPixel(int x, int y) const { return gl_.Pixel(image_, x, y); }

  test::TempDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
  std::vector<uint32_t> image_;
  // The view of the last DrawFull. Tests that call DrawMapview directly must set these to the same
  // view, or AtWorld and Screen look in the wrong place.
  float cx_ = 0, cz_ = 0, scale_ = 1, angle_ = 0;
};

TEST_F(MapViewGl, FullScreenMapAndCourseLandWhereTheirCoordinatesSay) {
  ASSERT_TRUE(Load());
  ASSERT_EQ(GetMapChunkCount(), 1);
  const Course course = mapfix::FixtureCourse();
  struct View {
    float cx, cz, zoom, heading;
    const char* what;
  } views[] = {
      {200, 200, 0.64f, kPi / 2, "north up, one pixel a unit"},
      {200, 200, 0.64f, 0, "east up"},
      {150, 250, 1.28f, kPi / 2 + 0.5f, "turned, two pixels a unit"},
      {-104, 200, 0.64f, kPi / 2, "a tile wholly in the right tenth of the screen"},
  };
  // The control numbers stand 35 units out on the diagonal, about 24.7 along each axis. The course
  // reaches control 1 from the west and leaves north, so the outside of the bend is south-east; at
  // control 2 it turns from north to west, so the outside is north-east.
  const float r = std::sqrt(0.5f) * 35;
  struct Probe {
    float x, z;
    uint32_t want;
    const char* what;
  } probes[] = {
      {30, 370, mapfix::kQuarterNW, "map, north-west quarter"},
      {380, 380, mapfix::kQuarterNE, "map, north-east quarter"},
      {30, 30, mapfix::kQuarterSW, "map, south-west quarter"},
      {370, 30, mapfix::kQuarterSE, "map, south-east quarter"},
      {320, 30, mapfix::kQuarterSE, "map, south-east, east of control 1"},
      {320, 370, mapfix::kQuarterNE, "map, north-east, east of control 2"},
      {-40, 200, 0xFFFFFFFFu, "outside the map: white"},
      {110, 100, mapfix::kStartTop, "start: the image's top towards control 1"},
      {90, 100, mapfix::kStartBottom, "start: the image's bottom away from it"},
      {300, 100, mapfix::kCircle, "control 1"},
      {200, 100, mapfix::kLine, "leg start - 1"},
      {300, 200, mapfix::kLine, "leg 1 - 2"},
      {225, 300, mapfix::kLine, "leg 2 - finish"},
      {150, 300, mapfix::kFinish, "finish"},
      {300 + r, 100 - r, 0xFFFF00FFu, "number 1, outside the bend"},
      {300 + r, 300 + r, 0xFFFF00FFu, "number 2, outside the bend"},
      {300 - r, 100 + r, mapfix::kQuarterSE, "nothing inside the bend"},
  };
  for (const View& v : views) {
    DrawFull(v.cx, v.cz, v.zoom, v.heading, &course, 1);
    int checked = 0;
    for (const Probe& p : probes) {
      int px, py;
      // Each view shows another part of the world, so probes that miss the screen are passed over.
      // The count after the loop keeps a view from passing with hardly a probe on the screen.
      if (!Screen(p.x, p.z, &px, &py)) continue;
      ++checked;
      EXPECT_TRUE(PixelIs(AtPixel(px, py), p.want, p.what)) << v.what << " at pixel " << px << "," << py;
    }
    EXPECT_GE(checked, 6) << v.what;
  }
}

TEST_F(MapViewGl, FadeFollowsMapFadeAndMapWindow) {
  ASSERT_TRUE(Load());
  const Course course = mapfix::FixtureCourse();
  // The alpha of a faded overprint, 79 of 255, so a little under a third of its colour is left.
  const int kFaded = 0x4F;
  struct Case {
    int fade, window, current;
    bool start, c1, c2, finish, leg0, leg1, leg2;  // drawn at full strength
  } cases[] = {
      {0, 0, 1, true, true, true, true, true, true, true},        // no fading whatever the window
      {1, 0, 1, false, true, false, false, true, false, false},   // only the leg and control being run
      {1, 1, 1, false, true, true, false, true, true, false},
      {1, 127, 3, false, false, true, true, false, false, true},  // all: only those before c - 1 fade
      {1, 1, 0, false, true, false, false, true, false, false},   // countdown: the first leg
      {1, -2, 2, false, false, false, false, false, false, false} // a negative window fades even the next
  };
  // In the row with window 1 at control 1, controls 1 and 2 stay full with the legs 0 and 1 that
  // lead to them, while the start, leg 2 and the finish fade.
  for (const Case& c : cases) {
    g_options.mapFade = uint8_t(c.fade);
    // The option is an unsigned byte, so -2 is stored as 0xFE. The last row of the table expects
    // it to act as a negative window and not as 254.
    g_options.mapWindow = uint8_t(int8_t(c.window));
    DrawFull(200, 200, 0.64f, kPi / 2, &course, c.current);
    // A faded item lets the map show through, so the expected colour depends on the quarter below
    // it. A faded leg over the south-west quarter is 0xFF10A010 at alpha 79 over 0xFF3050D0, which
    // makes 0xFF266995.
    auto want = [&](bool full, uint32_t colour, uint32_t under) { return full ? colour : Over(colour, kFaded, under); };
    std::string what = "fade " + std::to_string(c.fade) + " window " + std::to_string(c.window) + " at control " +
                       std::to_string(c.current);
    // Each probe lies on one item only and well inside one quarter. Moving one across x 200 or z
    // 200 changes the colour that has to be passed as under.
    EXPECT_TRUE(PixelIs(AtWorld(90, 100), want(c.start, mapfix::kStartBottom, mapfix::kQuarterSW), "start")) << what;
    EXPECT_TRUE(PixelIs(AtWorld(300, 100), want(c.c1, mapfix::kCircle, mapfix::kQuarterSE), "control 1")) << what;
    EXPECT_TRUE(PixelIs(AtWorld(300, 300), want(c.c2, mapfix::kCircle, mapfix::kQuarterNE), "control 2")) << what;
    EXPECT_TRUE(PixelIs(AtWorld(150, 300), want(c.finish, mapfix::kFinish, mapfix::kQuarterNW), "finish")) << what;
    EXPECT_TRUE(PixelIs(AtWorld(150, 100), want(c.leg0, mapfix::kLine, mapfix::kQuarterSW), "leg 0")) << what;
    EXPECT_TRUE(PixelIs(AtWorld(300, 250), want(c.leg1, mapfix::kLine, mapfix::kQuarterNE), "leg 1")) << what;
    EXPECT_TRUE(PixelIs(AtWorld(250, 300), want(c.leg2, mapfix::kLine, mapfix::kQuarterNE), "leg 2")) << what;
  }
}

TEST_F(MapViewGl, BendPointsMakeTheLegAPolyline) {
  ASSERT_TRUE(Load());
  Course course = mapfix::FixtureCourse();
  course.bends = std::make_unique<BendPoints>();
  // Leg 0 runs start - (100, 250) - (250, 250) - control 1; a point with x 0 ends the list.
  float(&leg0)[kBendPointsPerLeg][2] = course.bends->p[0];
  // Index 2 is left alone and ends the list with its x of 0. The point at index 3 lies behind that
  // end as a decoy: (75, 75) is on the straight line to it both from the start and from the second
  // bend, so the probe there would catch either.
  leg0[0][0] = 100, leg0[0][1] = 250, leg0[1][0] = 250, leg0[1][1] = 250, leg0[3][0] = 50, leg0[3][1] = 50;
  DrawFull(200, 200, 0.64f, kPi / 2, &course, 1);
  EXPECT_TRUE(PixelIs(AtWorld(100, 180), mapfix::kLine, "first segment, north from the start"));
  EXPECT_TRUE(PixelIs(AtWorld(100, 248), mapfix::kLine, "bend point, not cut"));
  EXPECT_TRUE(PixelIs(AtWorld(180, 250), mapfix::kLine, "middle segment"));
  // The last segment goes from (250, 250) to (300, 100) and is at x 276.7 when z is 170; the probe
  // is about 3 units off its middle, still within the line's width.
  EXPECT_TRUE(PixelIs(AtWorld(280, 170), mapfix::kLine, "last segment"));
  EXPECT_TRUE(PixelIs(AtWorld(160, 100), mapfix::kQuarterSW, "no straight leg any more"));
  EXPECT_TRUE(PixelIs(AtWorld(75, 75), mapfix::kQuarterSW, "nothing towards the point after the end"));
  // This also shows which way the start is turned. The point is west of the centre but north of
  // it, so it is in the bottom half only while the triangle points east to control 1 and not north
  // to the first bend.
  EXPECT_TRUE(PixelIs(AtWorld(92, 112), mapfix::kStartBottom, "the leg's cut leaves the start clear"));
}

TEST_F(MapViewGl, DescriptionSheetCellsLandInTheirColumns) {
  ASSERT_TRUE(Load());
  // The sheet off the map to the west, on white: x -300 .. -44, rows from z 380 down.
  const float L = -300, T = 380;
  Course course = mapfix::FixtureCourse(int(L), int(T));
  // At one pixel a unit around (-100, 250) the sheet's corner lands at pixel (160, 170), and its
  // right edge at 416 stays clear of the map, which begins at pixel 460.
  DrawFull(-100, 250, 0.64f, kPi / 2, &course, 2);
  const uint32_t ink = 0xFF444444u, paper = mapfix::kPaper;
  // The current row's highlight: the row image tinted magenta, a quarter strong.
  const uint32_t tint = paper & 0xFFFF00FFu;
  auto highlight = [&](uint32_t under) { return Over(tint, 0x3F, under); };
  const uint32_t lit = highlight(paper);
  // Dimension digits are blended at alpha 0x44, while the names, numbers and finish distance of
  // the sheet are opaque ink.
  auto dimInk = [](uint32_t under) { return Over(0xFF444444u, 0x44, under); };
  // Rows are 32 units high: the header from 0, control 1 from 32, control 2 from 64 and the finish
  // from 96. Columns C to G are 32 wide from x 64, so code[k] is probed at 80 + 32 * k. In the lit
  // row the highlight goes over the finished cells and digits, hence highlight on the outside.
  struct Probe {
    float x, z;  // from the sheet's top-left corner, z downwards
    uint32_t want;
    const char* what;
  } probes[] = {
      {240, 16, mapfix::kHead, "header"},
      {37, 19, ink, "course name, first letter ends 60 before x 92"},
      {77, 19, mapfix::kHead, "the space of \"Test A\" is an empty cell"},
      {87, 19, ink, "course name, last letter"},
      {130, 19, ink, "length text \"2.5\", the 2"},
      {150, 19, ink, "length text, the 5 ends at x 155"},
      {45, 48, paper, "row 1 paper"},
      {18, 50, ink, "row 1 number"},
      {80, 48, mapfix::AtlasCell(0, 5), "row 1, column C: cell 5"},
      {112, 48, mapfix::AtlasCell(1, 13), "row 1, column D: cell 13"},
      {144, 48, mapfix::AtlasCell(2, 7), "row 1, column E: cell 7"},
      {176, 48, mapfix::AtlasCell(1, 40), "row 1, column F: symbol 40"},
      {208, 48, mapfix::AtlasCell(3, 30), "row 1, column G: cell 30"},
      {240, 48, paper, "row 1 after the last column"},
      {45, 80, lit, "row 2 is the current one"},
      {80, 80, highlight(mapfix::AtlasCell(0, 1)), "row 2, column C under the highlight"},
      {112, 80, lit, "row 2, column D -1: empty"},
      {165, 78, highlight(dimInk(paper)), "row 2, F 125: the 2 of 2.5"},
      {185, 78, highlight(dimInk(paper)), "row 2, F 125: the 5"},
      {164, 65, lit, "row 2, F: nothing above the digits"},
      {200, 112, mapfix::kTailBands[2], "finish row, band 2"},
      {102, 114, ink, "finish distance 120, its 1"},
      {126, 114, ink, "finish distance 120, its 0 ends at x 132"},
      {90, 114, mapfix::kTailBands[2], "finish distance starts at x 96"},
      {200, 140, 0xFFFFFFFFu, "nothing below the finish row"},
  };
  // The sheet runs south from its top edge, so a depth of z on the sheet is T - z in the world.
  for (const Probe& p : probes) EXPECT_TRUE(PixelIs(AtWorld(L + p.x, T - p.z), p.want, p.what));

  // A whole dimension is one glyph in the middle of the column.
  course.controls[2].code[3] = 120;
  // With current 0 the row of control 2 is no longer lit, so the next probes expect colours
  // without the highlight.
  DrawFull(-100, 250, 0.64f, kPi / 2, &course, 0);
  EXPECT_TRUE(PixelIs(AtWorld(L + 176, T - 78), dimInk(paper), "F 120: one glyph at 168..184"));
  EXPECT_TRUE(PixelIs(AtWorld(L + 164, T - 78), paper, "F 120: nothing at 161..168"));
  EXPECT_TRUE(PixelIs(AtWorld(L + 45, T - 80), paper, "before the start no row is highlighted"));

  // A quick leg prints no sheet.
  dev_.Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1, 0);
  // Called directly because DrawFull passes false for the quick leg. The centre, zoom and heading
  // are those of the last DrawFull, so AtWorld still fits once image_ has been read again.
  DrawMapview(&dev_, 0, 0, 0, true, -100, 250, 0.64f, kPi / 2, &course, 1, false, true, kW, kH, 0, 0, false);
  image_ = gl_.ReadBack();
  EXPECT_TRUE(PixelIs(AtWorld(L + 240, T - 16), 0xFFFFFFFFu, "quick leg: no header"));
}

TEST_F(MapViewGl, ScreenRowShowsTheControlBeingSought) {
  ASSERT_TRUE(Load());
  const Course course = mapfix::FixtureCourse();
  const uint32_t paper = mapfix::kPaper, dim = Over(0xFF444444u, 0x44, paper);
  // DrawClueRow is called here without a DrawMapview before it, so the lambda sets the blending
  // and first-stage states itself. Without source-alpha blending the digits would not mix with the
  // paper as dim expects. The black clear makes the end of the row visible.
  auto draw = [&](bool quickLeg, int current) {
    dev_.Clear(gfx::kClearTarget, 0xFF000000u, 1, 0);
    dev_.SetRenderState(gfx::kRsZEnable, 1);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    // As the map contents leave the first stage: texture times vertex colour, alpha too.
    dev_.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    DrawClueRow(quickLeg, &course, current);
    image_ = gl_.ReadBack();
  };
  draw(false, 1);
  EXPECT_TRUE(PixelIs(AtPixel(45, 16), paper, "paper"));
  EXPECT_TRUE(PixelIs(AtPixel(23, 16), dim, "a single digit sits at 16..31"));
  EXPECT_TRUE(PixelIs(AtPixel(8, 16), paper, "and not centred"));
  EXPECT_TRUE(PixelIs(AtPixel(80, 16), mapfix::AtlasCell(0, 5), "C"));
  EXPECT_TRUE(PixelIs(AtPixel(112, 16), mapfix::AtlasCell(1, 13), "D"));
  EXPECT_TRUE(PixelIs(AtPixel(144, 16), mapfix::AtlasCell(2, 7), "E"));
  EXPECT_TRUE(PixelIs(AtPixel(176, 16), mapfix::AtlasCell(1, 40), "F symbol"));
  EXPECT_TRUE(PixelIs(AtPixel(208, 16), mapfix::AtlasCell(3, 30), "G"));
  EXPECT_TRUE(PixelIs(AtPixel(300, 16), 0xFF000000u, "nothing past the row"));
  draw(false, 2);
  EXPECT_TRUE(PixelIs(AtPixel(165, 10), dim, "F 2.5: the 2"));
  EXPECT_TRUE(PixelIs(AtPixel(185, 10), dim, "F 2.5: the 5"));
  // The decimal point's cell overlaps the digit's, so this pixel is blended twice: green goes from
  // 240 to 194 and then to 160. A single layer would read as dim.
  EXPECT_TRUE(PixelIs(AtPixel(175, 25), Over(0xFF444444u, 0x44, dim), "F 2.5: the point over the digit"));
  EXPECT_TRUE(PixelIs(AtPixel(112, 16), paper, "D -1: empty"));
  draw(false, 3);
  EXPECT_TRUE(PixelIs(AtPixel(200, 16), mapfix::kTailBands[2], "the finish band"));
  EXPECT_TRUE(PixelIs(AtPixel(100, 18), Over(0xFF444444u, 0x44, mapfix::kTailBands[2]), "the distance at 96"));
  EXPECT_TRUE(PixelIs(AtPixel(90, 18), mapfix::kTailBands[2], "nothing before it"));
  draw(true, 3);
  EXPECT_TRUE(PixelIs(AtPixel(45, 16), paper, "quick leg: a control row also for the finish"));
  EXPECT_TRUE(PixelIs(AtPixel(23, 16), dim, "with the number"));
}

TEST_F(MapViewGl, MapInHandShowsOnlyOnItsPaper) {
  ASSERT_TRUE(Load());
  const Course course = mapfix::FixtureCourse();
  // Zoomed in so the map covers the whole screen; only the paper shows it.
  auto draw = [&](int hand) {
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1, 0);
    dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // By the formula in DrawFull a zoom of 2 is 3.125 pixels a unit, which makes the 400-unit
    // chunk 1250 pixels wide. Black in the frame is therefore the paper's limit and not the map's.
    DrawMapview(&dev_, 0, 0, 0, false, 200, 200, 2.0f, kPi / 2, &course, 1, false, false, kW, kH, 0, hand, false);
    image_ = gl_.ReadBack();
  };
  // A probe may land on a leg or a control circle as well as on bare map, so those colours count
  // too. Black from the clear and the white around a map do not.
  auto onMap = [](uint32_t c) {
    return Near(c, mapfix::kQuarterNW) || Near(c, mapfix::kQuarterNE) || Near(c, mapfix::kQuarterSW) ||
           Near(c, mapfix::kQuarterSE) || Near(c, mapfix::kLine) || Near(c, mapfix::kCircle);
  };
  draw(0);
  EXPECT_TRUE(onMap(AtPixel(300, 200)));
  EXPECT_TRUE(onMap(AtPixel(120, 200))) << "left hand: the paper reaches x 120";
  EXPECT_TRUE(PixelIs(AtPixel(20, 200), 0xFF000000u, "left of the paper"));
  EXPECT_TRUE(PixelIs(AtPixel(680, 200), 0xFF000000u, "right of the paper"));
  EXPECT_TRUE(PixelIs(AtPixel(300, 5), 0xFF000000u, "above the paper"));
  draw(1);
  EXPECT_TRUE(onMap(AtPixel(440, 200)));
  EXPECT_TRUE(onMap(AtPixel(680, 200))) << "right hand: the paper moves right";
  EXPECT_TRUE(PixelIs(AtPixel(120, 200), 0xFF000000u, "and leaves the left"));
  // The paper tilts the other way: its top edge rises to the right for the left hand.
  auto topEdge = [&](int x) {
    // The first row from the top that is no longer the black clear; a column without paper gives
    // kH.
    for (int y = 0; y < kH; ++y)
      if (!Near(AtPixel(x, y), 0xFF000000u)) return y;
    return kH;
  };
  draw(0);
  // Rows count downwards, so a negative difference means that the edge rises to the right. The
  // right hand is measured 100 pixels further right because its paper has moved that way.
  const int leftHandSlope = topEdge(500) - topEdge(250);
  draw(1);
  const int rightHandSlope = topEdge(600) - topEdge(350);
  EXPECT_LT(leftHandSlope, -10);
  EXPECT_GT(rightHandSlope, 10);
}

TEST_F(MapViewGl, LostVertexBufferDrawsNothingUntilRestored) {
  ASSERT_TRUE(Load());
  const Course course = mapfix::FixtureCourse();
  EXPECT_TRUE(HasMapviewVertexBuffer());
  // Only the vertex buffer goes; the map stays loaded, so RestoreMapview is enough to draw again
  // without another Load. The white probed in between comes from DrawMapview, as nothing here
  // clears the target.
  InvalidateMapview();
  EXPECT_FALSE(HasMapviewVertexBuffer());
  DrawFull(200, 200, 0.64f, kPi / 2, &course, 1);
  EXPECT_TRUE(PixelIs(AtWorld(30, 370), 0xFFFFFFFFu, "only the white clear"));
  EXPECT_TRUE(PixelIs(AtWorld(300, 100), 0xFFFFFFFFu, "no control"));
  EXPECT_TRUE(RestoreMapview(&dev_));
  DrawFull(200, 200, 0.64f, kPi / 2, &course, 1);
  EXPECT_TRUE(PixelIs(AtWorld(30, 370), mapfix::kQuarterNW, "map again"));
  EXPECT_TRUE(PixelIs(AtWorld(300, 100), mapfix::kCircle, "course again"));
}


// A route of the route table with one sample per point, heading east.
void PutRoute(int slot, const std::vector<glm::vec3>& points, uint32_t colour) {
  // A failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(NewRoute(slot), slot);
  Route* r = GetRoute(slot);
  std::vector<uint8_t> headings(points.size(), 0);
  r->SetSamples(int(points.size()), points.data(), headings.data());
  r->replayTime = 100000;
  SetRouteColour(slot, colour);
  SetRouteInfo(slot, "Ann", 1, "", "", 0);
}

bool RowHas(const std::vector<uint32_t>& img, int x, int y, uint32_t colour) {
  // A thin level trail may be rasterised one row up or down, so three rows are accepted. The index
  // is not checked: x must be on the screen and y between 1 and kH - 2.
  for (int dy = -1; dy <= 1; ++dy)
    if (Near(img[size_t(y + dy) * kW + size_t(x)], colour)) return true;
  return false;
}

TEST_F(MapViewGl, RoutesDrawTrailsUpToTheirTimeWithArrows) {
  ASSERT_TRUE(Load());
  InitRoutes();
  const Course course = mapfix::FixtureCourse();
  constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
  // Route 0 runs east along z 50 from x 20, a unit a second.
  std::vector<glm::vec3> east;
  // Sample i is at x 20 + i, so at time 200 the arrow is at x 220 and the trail should end there,
  // though the samples run on to x 380.
  for (int i = 0; i <= 360; ++i) east.push_back({20.0f + float(i), 0, 50});
  PutRoute(0, east, kRed);
  // Route 1 leaves the screen far to the east and comes back further north; the trail takes
  // every sixth sample at one pixel a unit, so each place is held for six seconds.
  std::vector<glm::vec3> away;
  // Taking every sixth of these 24 samples picks 0, 6, 12 and 18, one for each place. The route is
  // over long before time 200, so its arrow rests at the last place, (250, 380).
  for (glm::vec3 p : {glm::vec3{20, 0, 350}, glm::vec3{5000, 0, 350}, glm::vec3{380, 0, 380}, glm::vec3{250, 0, 380}})
    for (int k = 0; k < 6; ++k) away.push_back(p);
  PutRoute(1, away, kGreen);

  const float time = 200;
  // Set by hand to match the DrawMapview call in the lambda, which is needed because DrawFull
  // draws at time 0.
  cx_ = 200, cz_ = 200, scale_ = 1, angle_ = 0;
  auto draw = [&] {
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    DrawMapview(&dev_, 0, 0, 0, true, 200, 200, 0.64f, kPi / 2, &course, 1, false, false, kW, kH, time, 0, false);
    image_ = gl_.ReadBack();
  };
  draw();
  int px, py;
  ASSERT_TRUE(Screen(120, 50, &px, &py));
  EXPECT_TRUE(RowHas(image_, px, py, kRed)) << "trail before the route's time";
  ASSERT_TRUE(Screen(300, 50, &px, &py));
  EXPECT_FALSE(RowHas(image_, px, py, kRed)) << "no trail past it";
  EXPECT_TRUE(PixelIs(AtWorld(220, 50), kRed, "arrow at sample 200"));
  EXPECT_TRUE(PixelIs(AtWorld(224, 50), kRed, "arrow, 5 units either side"));
  EXPECT_TRUE(PixelIs(AtWorld(227, 53), mapfix::kQuarterSE, "and no more"));
  // On the line from the first place to the one at x 5000, so a trail that was clipped and not
  // broken would show here.
  ASSERT_TRUE(Screen(100, 350, &px, &py));
  EXPECT_FALSE(RowHas(image_, px, py, kGreen)) << "a trail that leaves the screen breaks there";
  ASSERT_TRUE(Screen(320, 380, &px, &py));
  EXPECT_TRUE(RowHas(image_, px, py, kGreen)) << "and starts again when it comes back";
  EXPECT_TRUE(PixelIs(AtWorld(250, 380), kGreen, "arrow at its last sample"));

  // Selected runners get a black-bordered arrow on top; names go below the arrows.
  SetRouteSelected(0, true);
  SetMapviewShowNames(true);
  draw();
  EXPECT_TRUE(PixelIs(AtWorld(225, 50), 0xFF000000u, "black border of the selected runner"));
  EXPECT_TRUE(PixelIs(AtWorld(220, 50), kRed, "its arrow inside"));
  // q = 4 + (1 - 4) / 2: the name 15 pixels down in cells of 7.5 x 10.
  ASSERT_TRUE(Screen(220, 50, &px, &py));
  // The name covers 15 to 25 pixels below the arrow, so 20 is the middle of it. "Ann" takes three
  // cells, 22.5 pixels or 11.25 to either side, which leaves the next probe at 14 just outside.
  EXPECT_TRUE(PixelIs(AtPixel(px, py + 20), kRed, "the runner's name"));
  EXPECT_TRUE(PixelIs(AtPixel(px + 14, py + 20), mapfix::kQuarterSE, "three cells wide, centred"));
  SetMapviewShowNames(false);
  SetRouteSelected(0, false);

  // A shown range that ends at 0 draws no trail but still the arrow.
  SetRouteShowRange(0, 0, 0);
  draw();
  ASSERT_TRUE(Screen(120, 50, &px, &py));
  EXPECT_FALSE(RowHas(image_, px, py, kRed));
  EXPECT_TRUE(PixelIs(AtWorld(220, 50), kRed, "arrow"));
  // Dimmed in the review once the shown part has ended.
  SetMapviewDimFinished(true);
  draw();
  EXPECT_TRUE(PixelIs(AtWorld(220, 50), Over(kRed, 0x4F, mapfix::kQuarterSE), "dimmed arrow"));
  SetMapviewDimFinished(false);
  // A colour of 0 hides a route; a gate hides them all.
  SetRouteColour(0, 0);
  // The probe is on route 1, whose colour is still green, so only the gate can hide it. The gate
  // is taken away again before the next test draws.
  SetMapviewRouteGate([] { return true; });
  draw();
  SetMapviewRouteGate(nullptr);
  EXPECT_TRUE(PixelIs(AtWorld(250, 380), mapfix::kQuarterNE, "hidden while the gate says so"));
  UninitRoutes();
}

TEST_F(MapViewGl, LongTrailsAreDrawnInPiecesOfTheBuffer) {
  ASSERT_TRUE(Load());
  cx_ = 200, cz_ = 200, scale_ = 1, angle_ = 0;
  dev_.Clear(gfx::kClearTarget, 0xFF000000u, 1, 0);
  dev_.SetRenderState(gfx::kRsZEnable, 0);
  // The same view as the fields above: 720 is the 0.9 of the width that the contents are centred
  // in, which is where the 360 in Screen comes from.
  const MapTransform t{200, 200, 1, 0, 720, kH};
  // 5000 points, more than twice what the buffer holds, along z 100 from x 0 to 500.
  BeginTrail();
  // Point i is at x i / 10, so the probes sit at points 100, 1500, 3000 and 4800. Spread like this
  // they show that the trail goes on after a full buffer has been drawn and refilled.
  for (int i = 0; i < 5000; ++i) AddTrailPoint(&dev_, nullptr, float(i) * 0.1f, 100, 0xFFFFFFFFu, t);
  EndTrail(&dev_);
  AddTrailPoint(&dev_, nullptr, 0, 0, 0xFFFFFFFFu, t);  // after the end: ignored
  image_ = gl_.ReadBack();
  int px, py;
  for (float x : {10.0f, 150.0f, 300.0f, 480.0f}) {
    ASSERT_TRUE(Screen(x, 100, &px, &py));
    EXPECT_TRUE(RowHas(image_, px, py, 0xFFFFFFFFu)) << "trail at x " << x;
  }
}

TEST_F(MapViewGl, OnlyTilesThatCanShowAreVisited) {
  // Zoomed in until the chunk is three million pixels wide: only the few tiles under the
  // screen are drawn, and the screen shows the quarter it looks at.
  ASSERT_TRUE(Load());
  // The scale is 7812.5 pixels a unit, so the whole screen spans about a tenth of a unit around
  // (100, 300), the middle of the north-west quarter. Opposite corners must then both show that
  // quarter, even in a turned view.
  DrawFull(100, 300, 5000, kPi / 2 + 0.3f, nullptr, 0);
  EXPECT_TRUE(PixelIs(AtPixel(10, 10), mapfix::kQuarterNW, "top left"));
  EXPECT_TRUE(PixelIs(AtPixel(790, 590), mapfix::kQuarterNW, "bottom right"));
  // Empty, inside-out and absurd chunks draw nothing, and draw it at once.
  testutil::WriteText(dir_.File("maps/test/map.txt"),
                      "\n=map=\nnumsections=4\nsec00=chunk00.tga\ndim00=100 100 100 300\n"
                      "sec01=chunk00.tga\ndim01=300 300 100 100\nsec02=chunk00.tga\ndim02=-1e30 -1e30 1e30 1e30\n"
                      "sec03=chunk00.tga\ndim03=0 0 nan 400\n");
  // The load itself succeeds with a chunk of no width, one with swapped corners, one 2e30 units
  // wide and one with a NaN corner. Leaving them out is the job of the drawing.
  ASSERT_TRUE(Load());
  DrawFull(200, 200, 0.64f, kPi / 2, nullptr, 0);
  // ASSERT stops at the first wrong pixel; otherwise one stray chunk could report up to 192 of
  // them.
  for (int y = 0; y < kH; y += 50)
    for (int x = 0; x < kW; x += 50) ASSERT_TRUE(PixelIs(AtPixel(x, y), 0xFFFFFFFFu, "white")) << x << "," << y;
}

TEST_F(MapViewGl, LoadingLogsItsSteps) {
  ASSERT_TRUE(Load());
  const auto log = test::LogMessages(dir_.File("initlog.txt"));
  for (const char* line : {"entering InitMapview", "loading models", "loading textures", "init map", "creating 2d vb",
                           "loading map chunks", "done InitMapview"})
    EXPECT_TRUE(test::Contains(log, line)) << line;
  // Every texture slot must be filled after a load, including images that are not drawn; after
  // UninitMapview the slot probed below is null again.
  for (int i = 0; i < kMapTexCount; ++i) EXPECT_NE(GetMapviewTexture(i), nullptr) << i;
  UninitMapview();
  UninitMapview();  // twice is safe
  EXPECT_EQ(GetMapChunkCount(), 0);
  EXPECT_EQ(GetMapviewTexture(kMapTexText), nullptr);
}

TEST_F(MapViewGl, ChunkSizesFollowTextureDetailAndTheSizeCheck) {
  const std::string m = dir_.File("maps/big/");
  mapfix::WriteTga(m + "a.tga", 512, 512, [](int, int) { return 0xFF808080u; });
  mapfix::WriteTga(m + "b.tga", 300, 200, [](int, int) { return 0xFF808080u; });
  mapfix::WriteTga(m + "c.tga", 1024, 64, [](int, int) { return 0xFF808080u; });
  testutil::WriteText(m + "map.txt",
                      "\n=map=\nnumsections=2\nsec00=a.tga\ndim00=0 0 512 512\nsec01=b.tga\ndim01=512 0 812 200\n");
  struct Case {
    int detail;
    int w0, w1;
  } cases[] = {{0, 512, 300}, {128, 512, 300}, {64, 256, 300}};
  // Detail 64 halves the 512-pixel image to 256 and leaves the 300 by 200 one as it is, while 0
  // and 128 change neither. The size check is on, so exactly 512 still passes.
  for (const Case& c : cases) {
    g_textureSize = c.detail;
    ASSERT_TRUE(InitMapview("maps/big/", 0, true)) << c.detail;
    ASSERT_EQ(GetMapChunkCount(), 2);
    EXPECT_EQ(GetMapChunk(0)->texture->Width(), c.w0) << c.detail;
    EXPECT_EQ(GetMapChunk(0)->texture->Height(), c.w0) << c.detail;
    EXPECT_EQ(GetMapChunk(1)->texture->Width(), c.w1) << c.detail;
    // The extent comes from map.txt, 512 + 300, and does not follow the texture's size.
    EXPECT_FLOAT_EQ(GetMapChunk(1)->x1, 812);
  }
  // Back to full detail, so the wide chunk is judged without the reduction of the last case.
  g_textureSize = 0;
  testutil::WriteText(m + "map.txt", "\n=map=\nnumsections=1\nsec00=c.tga\ndim00=0 0 1024 64\n");
  EXPECT_TRUE(InitMapview("maps/big/", 0, false)) << "without the check a wide chunk loads";
  // The same file as on the line before, now with the check: 1024 pixels is over the limit, and
  // the load fails as a whole with the image's path in the error log.
  EXPECT_FALSE(InitMapview("maps/big/", 0, true));
  const std::string errors = test::ReadText(dir_.File("errors.txt"));
  EXPECT_NE(errors.find("ERROR: map chunk size greater than 512 pixels (maps/big/c.tga) - some people will not be "
                        "able to see map."),
            std::string::npos);
  EXPECT_NE(errors.find("InitMapview failed"), std::string::npos);
}

TEST_F(MapViewGl, MissingFilesFailTheLoad) {
  EXPECT_FALSE(InitMapview("maps/none/", 0, false));
  EXPECT_NE(test::ReadText(dir_.File("errors.txt")).find("ERROR: couldn't open file map.txt file [maps/none/map.txt]"),
            std::string::npos);
  testutil::WriteText(dir_.File("maps/test/map.txt"), "\n=map=\nnumsections=1\nsec00=gone.tga\ndim00=0 0 1 1\n");
  EXPECT_FALSE(Load()) << "a chunk image that is not there";
  // Puts the good map.txt back, so that the next failure can only come from the image removed
  // after it.
  mapfix::WriteMapviewData(dir_.path());
  std::filesystem::remove(dir_.File("misc/mapdot.tga"));
  EXPECT_FALSE(Load()) << "an overprint image, though never drawn";
  // Unloading has to work after a failed load too, when only part of the data may be there.
  UninitMapview();
}

}  // namespace
