/*
 * Checks the 2-D text and blit layer in two stages: vertex, rectangle and scaling arithmetic
 * without a device, then pixels read back from a real GL context. The drawing tests share a
 * fixture that writes small font sheets into a temporary folder and makes it the current one, so
 * the relative paths lead there. Start brings up the context, the device, the globals and the text
 * layer in that order, and Stop takes them down again. Colours are compared exactly, with the
 * background colour standing for "nothing was drawn here".
 */
#include "ui/text2d.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/app_globals.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"

namespace {

using gfx::ScreenVertex;

// ------------------------------------------------------------------- geometry, no drawing

TEST(Text2D, StringGeometry) {
  std::vector<ScreenVertex> v;
  // Two cells of 10 centred on 100 start at 90, and the second begins at 100. Each character takes
  // six vertices, so v[6] is the first of 'B'.
  BuildStringVertices("AB", 100, 50, 10, 12, 0xFFFFFFFFu, kAlignCentre, 0, &v);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 90);
  EXPECT_FLOAT_EQ(v[6].x, 100);
  // Top-left, top-right, bottom-left, bottom-left, top-right, bottom-right.
  const float corners[6][2] = {{90, 50}, {100, 50}, {90, 62}, {90, 62}, {100, 50}, {100, 62}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, corners[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, corners[i][1]);
    EXPECT_FLOAT_EQ(v[i].z, 0.5f);
    EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
  }
  // Glyph 65 ('A'): cell (1, 4), the cell's top pixel row left out.
  EXPECT_FLOAT_EQ(v[0].u, 1.0f / 16);
  EXPECT_FLOAT_EQ(v[5].u, 2.0f / 16);
  // The sheet has 16 x 16 cells of 32 pixels. Row 4 starts at 4 * 32 = 128, one more for the
  // skipped row gives 129, and it ends at 5 * 32 = 160.
  EXPECT_FLOAT_EQ(v[0].v, 129.0f / 512);
  EXPECT_FLOAT_EQ(v[5].v, 160.0f / 512);

  // The limit of 2 also counts for the alignment: 100 - 2 * 10 = 80, where three characters would
  // start at 70. The vector is reused, and each call replaces its contents.
  BuildStringVertices("abc", 100, 0, 10, 10, 0, kAlignRight, 2, &v);
  ASSERT_EQ(v.size(), 12u);  // two characters, aligned as two
  EXPECT_FLOAT_EQ(v[0].x, 80);
  BuildStringVertices("\n", 0, 0, 10, 10, 0, kAlignLeft, 0, &v);
  ASSERT_EQ(v.size(), 6u);  // a line feed draws its glyph
  // A line feed is 10, so its cell is column 10 and its right edge lies at 11 / 16.
  EXPECT_FLOAT_EQ(v[5].u, 11.0f / 16);
}

TEST(Text2D, ColourCodes) {
  std::vector<ScreenVertex> v;
  // A code is the byte 1 followed by alpha, red, green and blue, here ff ff 01 01. Black is
  // written with ones because a zero byte would end the string.
  BuildStringVertices("a\x01\xFF\xFF\x01\x01x", 0, 0, 10, 10, 0xFF000000u, kAlignLeft, 0, &v);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].argb, 0xFF000000u);
  EXPECT_EQ(v[6].argb, 0xFFFF0101u);
  EXPECT_FLOAT_EQ(v[6].x, 10);  // the code takes no cell
  EXPECT_FLOAT_EQ(v[6].u, float('x' & 15) / 16);
  BuildStringVertices("\x01\xFF", 0, 0, 10, 10, 0, kAlignLeft, 0, &v);  // a 0 inside the code ends the text
  EXPECT_TRUE(v.empty());
  // The blue byte is missing here, so the text ends inside the code, but 'a' and 'b' before it
  // keep their 12 vertices.
  BuildStringVertices("ab\x01\xFF\x20\x30", 0, 0, 10, 10, 0, kAlignLeft, 0, &v);
  EXPECT_EQ(v.size(), 12u);
}

TEST(Text2D, RectanglesAndScale) {
  Rect2D r{10, 20, 30, 40};
  EXPECT_TRUE(r.Contains(30 + 1e-7f, 40));  // inclusive, with the tolerance
  EXPECT_TRUE(r.Contains(10, 20));
  EXPECT_FALSE(r.Contains(30.01f, 30));
  // Touching in a single corner point already counts as overlapping.
  EXPECT_TRUE(r.Overlaps(Rect2D{30, 40, 50, 60}));
  EXPECT_FALSE(r.Overlaps(Rect2D{30.01f, 0, 50, 60}));
  // The copy goes from {10, 20, 30, 40} to {5, 20, 30, 50} with the point, to {5, 25, 30, 45}
  // after the intersection, and to {-1, 0, 30, 45} after the union.
  Rect2D g = r;
  g.AddPoint(5, 50);
  EXPECT_EQ(g.left, 5);
  EXPECT_EQ(g.bottom, 50);
  g.Intersect(Rect2D{0, 25, 100, 45});
  EXPECT_EQ(g.top, 25);
  EXPECT_EQ(g.bottom, 45);
  g.Union(Rect2D{-1, 0, 0, 0});
  EXPECT_EQ(g.left, -1);
  EXPECT_EQ(g.top, 0);

  ScreenRect s{10, 20, 30, 40};
  EXPECT_TRUE(s.Contains(10, 20));
  EXPECT_FALSE(s.Contains(30, 25));  // half-open in pixels
  EXPECT_FALSE(s.Contains(15, 40));

  // No fixture restores the globals in this test, so it saves them and puts them back itself.
  const int oldW = g_screenWidth, oldH = g_screenHeight;
  g_screenWidth = 1024;
  g_screenHeight = 768;
  // 799 * 1024 / 800 = 1022.72 and 599 * 768 / 600 = 766.72; the fraction is dropped, not rounded.
  EXPECT_EQ(ScaleX(799), 1022);
  EXPECT_EQ(ScaleY(599), 766);
  EXPECT_EQ(ScaleX(-799), -1022);  // toward zero
  EXPECT_FLOAT_EQ(ScaleXf(400), 512);
  ScreenRect sr;
  ScaleRect(&sr, 1, 1, 800, 600);
  EXPECT_EQ(sr.left, 1);
  EXPECT_EQ(sr.top, 1);
  EXPECT_EQ(sr.right, 1024);
  EXPECT_EQ(sr.bottom, 768);
  g_screenWidth = oldW;
  g_screenHeight = oldH;
}

// ------------------------------------------------------------------------------ drawing

// A 32-bit TGA stored from the top, from ARGB pixels.
std::vector<uint8_t> Tga(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  // Sizes are stored low byte first. 0x28 means 8 alpha bits and a top-left origin, so the row
  // written first is the top one.
  std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                            32, 0x28};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      // Low byte first puts the pixel in the file as blue, green, red, alpha.
      f.insert(f.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    }
  return f;
}

constexpr uint32_t kGreen = 0xFF00FF00u;  // the colour key
// No texture in these tests has this grey, so finding it means that the pixel was left alone.
constexpr uint32_t kBack = 0xFF202020u;

// A font sheet: green (transparent) everywhere but the cell of 'A', white below a blue
// top row that the text never shows.
std::vector<uint8_t> FontSheet(uint32_t glyphColour) {
  return Tga(512, 512, [&](int x, int y) {
    // 'A' is 65 = 4 * 16 + 1, so its cell is column 1, row 4.
    if (x / 32 != ('A' & 15) || y / 32 != ('A' >> 4)) return kGreen;
    return y % 32 == 0 ? 0xFF0000FFu : glyphColour;
  });
}

// SetUp only writes the files. The context waits for Start, so that a test can pick its size or
// take a font away first.
class Text2DDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteFile(dir_ / "misc/text.tga", FontSheet(0xFFFFFFFFu));
    testutil::WriteFile(dir_ / "misc/text2.tga", FontSheet(0xFFFFFFFFu));
    // Grey instead of white, so a pixel tells which sheet it came from.
    testutil::WriteFile(dir_ / "misc/text_cyr.tga", FontSheet(0xFF808080u));
  }
  // Stop may already have run inside the test, and uninitText2D too, so both have to bear a second
  // call.
  void TearDown() override { Stop(); }

  // A failed ASSERT here returns from Start only; the calling test carries on.
  void Start(int w, int h) {
    ASSERT_TRUE(gl_.Create(w, h));
    ASSERT_TRUE(dev_.Init(w, h));
    g_pd3dDevice = &dev_;
    g_screenWidth = w;
    g_screenHeight = h;
    ASSERT_TRUE(initText2D(&dev_));
    // What a menu screen sets before drawing.
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsZWriteEnable, 0);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    // Texture alpha times vertex alpha: a keyed-out texel gets alpha 0, and the blend above then
    // leaves the background as it was.
    dev_.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    dev_.Clear(gfx::kClearTarget, kBack, 1.0f, 0);
  }
  void Stop() {
    uninitText2D();
    // The font choice outlives a test, so it is set back here for the next one.
    SetCyrillicFont(false);
    dev_.Shutdown();
    gl_.Destroy();
    g_pd3dDevice = nullptr;
    g_screenWidth = 800;
    g_screenHeight = 600;
  }
  // The caller owns the texture and releases it while the device is still up, before Stop.
  gfx::Texture* Texture(int w, int h, const std::function<uint32_t(int, int)>& pixel, bool keyed) {
    std::vector<uint8_t> f = Tga(w, h, pixel);
    gfx::Texture* t = nullptr;
    EXPECT_EQ(dev_.CreateTextureFromFileInMemory(f.data(), f.size(), 0, 0, keyed ? kGreen : 0, &t), gfx::kOk);
    return t;
  }

  // cwd_ is built from dir_, so it has to be declared after it; it is also destroyed first.
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(Text2DDrawing, TextAndBlitsLandOnScaledPixels) {
  for (auto size : {std::pair{800, 600}, std::pair{1024, 768}}) {
    Start(size.first, size.second);
    // "xA": the x cell is all colour key, so only the A's cell shows.
    drawString(nullptr, "xA", float(ScaleX(100)), float(ScaleY(100)), float(ScaleX(20)), float(ScaleY(20)), 0xFFFF8000u);
    // Position and cell size are scaled separately. At 1024 x 768 the A starts at 128 + 25 = 153
    // and ends at 178, whereas ScaleX(140) would give 179.
    const int gx0 = ScaleX(100) + ScaleX(20), gy0 = ScaleY(100), gx1 = gx0 + ScaleX(20), gy1 = gy0 + ScaleY(20);
    // A keyed texture: red border around a green (transparent) middle.
    gfx::Texture* ring = Texture(4, 4, [](int x, int y) { return (x % 3 && y % 3) ? kGreen : 0xFFFF0000u; }, true);
    ScreenRect br;
    ScaleRect(&br, 200, 100, 240, 140);
    blit2DTextureFull(nullptr, ring, br, 0xFFFFFFFFu, 0.0f, nullptr);

    auto px = gl_.ReadBack();
    auto at = [&](int x, int y) { return gl_.Pixel(px, x, y); };
    SCOPED_TRACE(size.first);
    EXPECT_EQ(at(gx0, gy0), 0xFFFF8000u);  // white glyph times the text colour
    EXPECT_EQ(at(gx1 - 1, gy1 - 1), 0xFFFF8000u);
    EXPECT_EQ(at(gx0 - 1, gy0), kBack);  // the x cell: keyed out
    EXPECT_EQ(at(gx1, gy0), kBack);
    EXPECT_EQ(at(gx0, gy0 - 1), kBack);
    EXPECT_EQ(at(gx0, gy1), kBack);
    for (int y = gy0; y < gy1; ++y)
      for (int x = gx0; x < gx1; ++x) ASSERT_EQ(at(x, y), 0xFFFF8000u) << x << "," << y;  // no top-row blue
    EXPECT_EQ(at(br.left, br.top), 0xFFFF0000u);
    EXPECT_EQ(at(br.right - 1, br.bottom - 1), 0xFFFF0000u);
    EXPECT_EQ(at((br.left + br.right) / 2, (br.top + br.bottom) / 2), kBack);  // the key is transparent
    EXPECT_EQ(at(br.right, br.top), kBack);
    ring->Release();
    // The next pass needs a context of another size, so everything is taken down inside the loop.
    Stop();
  }
}

TEST_F(Text2DDrawing, ClippingRoundBoxesAndTheCyrillicFont) {
  Start(800, 600);
  gfx::Texture* halves = Texture(2, 1, [](int x, int) { return x ? 0xFF0000FFu : 0xFFFF0000u; }, false);
  // The clip cuts the 40-pixel blit at its middle. If the texture coordinate did not move along
  // with the edge, x = 320 would show the red half.
  ScreenRect clip{320, 0, 800, 600};
  blit2DTextureFull(&dev_, halves, {300, 100, 340, 110}, 0xFFFFFFFFu, 0.0f, &clip);
  ScreenRect outside{0, 0, 10, 10};
  blit2DTextureFull(&dev_, halves, {300, 200, 340, 210}, 0xFFFFFFFFu, 0.0f, &outside);  // nothing inside it
  blit2DTextureFull(&dev_, halves, {300, 220, 300, 230}, 0xFFFFFFFFu, 0.0f, &clip);     // no width

  // Quadrants red, green, blue, white; radius 40 on 50 x 30 gives corners of 15.
  gfx::Texture* quads = Texture(2, 2, [](int x, int y) {
    const uint32_t c[4] = {0xFFFF0000u, 0xFF00FF01u, 0xFF0000FFu, 0xFFFFFFFFu};
    return c[y * 2 + x];
  }, false);
  // The radius is held to half the shorter side, 30 / 2 = 15, so the left corners cover x = 100 to
  // 114 and the right ones start at 135.
  drawRoundBox(&dev_, quads, {100, 300, 150, 330}, 40, 0xFFFFFFFFu);

  // Switched after initText2D, with no second init: the init has already loaded all the sheets.
  SetCyrillicFont(true);
  drawString(&dev_, "A", 500, 500, 10, 10, 0xFFFFFFFFu);

  auto px = gl_.ReadBack();
  auto at = [&](int x, int y) { return gl_.Pixel(px, x, y); };
  EXPECT_EQ(at(319, 105), kBack);
  EXPECT_EQ(at(320, 105), 0xFF0000FFu);  // the cut side's texture moved with it: the right half
  EXPECT_EQ(at(339, 105), 0xFF0000FFu);
  EXPECT_EQ(at(320, 205), kBack);
  EXPECT_EQ(at(300, 225), kBack);
  EXPECT_EQ(at(100, 300), 0xFFFF0000u);
  EXPECT_EQ(at(114, 300), 0xFFFF0000u);  // still the corner
  EXPECT_EQ(at(149, 300), 0xFF00FF01u);
  EXPECT_EQ(at(100, 329), 0xFF0000FFu);
  EXPECT_EQ(at(149, 329), 0xFFFFFFFFu);
  EXPECT_EQ(at(125, 315), 0xFFFFFFFFu);  // the centre samples the middle
  EXPECT_EQ(at(505, 505), 0xFF808080u);
  halves->Release();
  quads->Release();
}

TEST_F(Text2DDrawing, BatchesFlushWhenFullAndDrawingNeedsInit) {
  Start(800, 600);
  std::string many(700, 'A');  // more than one batch of 4096 vertices
  beginText2DBatch(&dev_);
  // One pixel per character puts the last of the 700 at x = 699. They need 700 * 6 = 4200
  // vertices, while 4096 hold at most 682 whole characters, so the tail waits for endText2DBatch.
  drawString(&dev_, many.c_str(), 0, 400, 1, 2, 0xFFFFFFFFu);
  // This joins the open batch: the 'A' covers x = 0 to 9 and the '7' covers 10 to 19.
  drawStringf(0, 450, 10, 10, 0xFFFFFFFFu, "%c%d", 'A', 7);
  auto before = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(before, 0, 400), 0xFFFFFFFFu);  // the first full batch went out already
  EXPECT_EQ(gl_.Pixel(before, 699, 400), kBack);
  endText2DBatch(&dev_);
  auto px = gl_.ReadBack();
  EXPECT_EQ(gl_.Pixel(px, 699, 400), 0xFFFFFFFFu);
  EXPECT_EQ(gl_.Pixel(px, 5, 455), 0xFFFFFFFFu);
  EXPECT_EQ(gl_.Pixel(px, 15, 455), kBack);  // the '7' cell is keyed out

  // Taken down early on purpose: the two calls after it must log an error instead of drawing.
  uninitText2D();
  drawString(&dev_, "A", 0, 0, 10, 10, 0xFFFFFFFFu);
  blit2DTextureFull(&dev_, nullptr, {0, 0, 10, 10}, 0xFFFFFFFFu, 0, nullptr);
  std::string log = testutil::ReadText(dir_ / "initlog.txt");
  EXPECT_NE(log.find("ERROR: !!!!!!! drawString called without initText2D()\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR: !!!!!!! blit2DTexture called without initText2D()\n"), std::string::npos);
}

TEST_F(Text2DDrawing, AMissingFontFailsInitWithItsLine) {
  // Start is not used here because it asserts that initText2D succeeds.
  std::filesystem::remove(dir_ / "misc/text_cyr.tga");
  ASSERT_TRUE(gl_.Create(64, 64));
  ASSERT_TRUE(dev_.Init(64, 64));
  EXPECT_FALSE(initText2D(&dev_));
  EXPECT_NE(testutil::ReadText(dir_ / "errors.txt").find("[misc/text_cyr.tga] ERR_NOT_FOUND\n"), std::string::npos);
}

}  // namespace
