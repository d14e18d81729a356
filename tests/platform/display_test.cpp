// Runs against the real SDL window and GL context (the tests run under Xvfb).
#include "platform/display.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/screenshot.h"
#include "app/startup.h"

namespace {

int g_heard = 0;
void Listener(const void*) { ++g_heard; }

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!d.Init() || !d.CreateWindow(64, 32, 0, 0, true)) GTEST_SKIP() << "no display";
  }
  void TearDown() override { d.Shutdown(); }

  // The back buffer's pixel at (x, y), y counted from the top.
  std::vector<uint8_t> Pixel(int x, int y) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    EXPECT_TRUE(d.ReadBackBuffer(&rgb, &w, &h));
    size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }

  plat::Display& d = plat::SdlDisplay();
};

TEST_F(DisplayTest, ContextHasDepthAndStencil) {
  EXPECT_GE(d.DepthBits(), 16);
  EXPECT_GE(d.StencilBits(), 8);
  int w = 0, h = 0;
  d.GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_FALSE(d.RendererName().empty());
  EXPECT_FALSE(d.SystemModes().empty());
}

TEST_F(DisplayTest, ClearAndReadBackTopRowFirst) {
  d.Clear(0xFF102030u);
  // The top half another colour, drawn straight through GL.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 16, 64, 16);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(Pixel(5, 2), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(Pixel(5, 30), (std::vector<uint8_t>{0x10, 0x20, 0x30}));

  // Our clear ignores the scissor and masks the device left set.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  d.Clear(0xFF000000u);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0]);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(Pixel(40, 2), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(DisplayTest, GammaPassChangesOnlyOurBackBufferAndRestoresState) {
  uint16_t ramp[256];
  ComputeGammaRamp(1.0f, ramp);  // doubles every level, top at 128
  d.SetGammaRamp(ramp, ramp, ramp);
  d.Clear(0xFF2060C0u);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  d.ApplyGammaPass();
  std::vector<uint8_t> p = Pixel(10, 10);
  EXPECT_NEAR(p[0], 0x40, 1);
  EXPECT_NEAR(p[1], 0xC0, 1);
  EXPECT_EQ(p[2], 0xFF);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_ONE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // The default gamma changes nothing.
  ComputeGammaRamp(0.5f, ramp);
  d.SetGammaRamp(ramp, ramp, ramp);
  d.Clear(0xFF2060C0u);
  d.ApplyGammaPass();
  EXPECT_EQ(Pixel(10, 10), (std::vector<uint8_t>{0x20, 0x60, 0xC0}));
}

TEST_F(DisplayTest, ScreenshotFileHoldsTheBackBuffer) {
  d.Clear(0xFF0000FFu);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 31, 1, 1);  // the top-left pixel
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(d.ReadBackBuffer(&rgb, &w, &h));
  std::vector<uint8_t> bmp = EncodeBmp24(w, h, rgb.data());
  ASSERT_EQ(bmp.size(), 54u + 64 * 3 * 32);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[28], 24);
  // Bottom-up, BGR: the last row is the top one, its first pixel green.
  const uint8_t* top = bmp.data() + 54 + 31 * 64 * 3;
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[1], 255);
  EXPECT_EQ(top[2], 0);
  EXPECT_EQ(bmp[54], 255);  // blue pixel of the bottom row
  EXPECT_TRUE(d.Present());
}

TEST_F(DisplayTest, PostedCloseComesBackThroughTheListeners) {
  plat::AddEventListener(Listener);
  plat::WindowEvent e;
  while (d.PollEvent(&e)) {
  }
  g_heard = 0;
  d.PostClose();
  bool closed = false;
  while (d.PollEvent(&e))
    if (e.type == plat::EventType::Close) closed = true;
  plat::RemoveEventListener(Listener);
  EXPECT_TRUE(closed);
  EXPECT_GE(g_heard, 1);
}

TEST_F(DisplayTest, FullScreenAndBack) {
  // Xvfb lists only its own size, so 800 x 600 falls back to the desktop's mode.
  plat::DisplayMode desk = d.DesktopMode();
  ASSERT_TRUE(d.SetFullscreen(800, 600));
  EXPECT_TRUE(d.IsFullscreen());
  int w = 0, h = 0;
  d.GetBackBufferSize(&w, &h);
  EXPECT_TRUE((w == 800 && h == 600) || (w == desk.width && h == desk.height)) << w << "x" << h;
  ASSERT_TRUE(d.SetWindowed(64, 32));
  EXPECT_FALSE(d.IsFullscreen());
  d.GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(d.TestCooperativeLevel(), plat::DeviceStatus::Ok);
}

TEST(Bmp, RowsArePadded) {
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // 3 x 2
  std::vector<uint8_t> b = EncodeBmp24(3, 2, rgb);
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(b[2] | (b[3] << 8), int(b.size()));
  EXPECT_EQ(b[18], 3);
  EXPECT_EQ(b[22], 2);
  // First stored row is the bottom one (pixels 10..18), BGR.
  EXPECT_EQ(b[54], 12);
  EXPECT_EQ(b[56], 10);
  EXPECT_EQ(b[54 + 12], 3);
  EXPECT_TRUE(EncodeBmp24(0, 5, rgb).empty());
}

}  // namespace
