// The select screens in a real GL context at 800 x 600 with the generated interface data
// (desktops, widgets, fonts) and a small catalogue of the test's own, written before the
// common resources scan it; input comes as faked frames.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "framework/input.h"
#include "platform/gfx_device.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "tools/world_data.h"
#include "ui/common.h"
#include "ui/widget.h"
#include "../ui/widget_test_frames.h"

namespace screentest {

constexpr int kEscape = 1;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    worlddata::CopyWorldParts(dir_.path(), {"misc"});
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_placeholderTextures = 0;
    ResetInputState();
    ClearFocusAndCapture();
    click_ = std::make_unique<widgettest::ClickSound>();
  }
  // Call once the test's data is written.
  void StartCommon() {
    InitTextureCache(&dev_);
    ASSERT_TRUE(Common::Init(&dev_));
    LoadLanguage("English");
    click_->Reset();
  }
  void TearDown() override {
    ClearFocusAndCapture();
    UnloadLanguage();
    Common::Uninit();
    UninitTextureCache();
    click_.reset();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
    ResetInputState();
  }
  void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(testutil::WriteText(dir_ / path, text)); }
  std::string Log() const { return testutil::ReadText(dir_ / "initlog.txt"); }
  // A press at a point in design units (1:1 at 800 x 600); fresh presses wait long enough
  // not to make a double click of the last one.
  void Press(int x, int y, bool fresh = true) {
    if (fresh) in_.Step(0.5f);
    in_.At(x, y).Down().Step();
  }
  void Release() { in_.Up().Step(); }
  void Key(int key) { in_.KeyDown(key).Step(); }
  void KeyUp(int key) { in_.KeyUp(key).Step(); }
  int Clicks() const { return click_->Playing(); }
  void ResetClicks() { click_->Reset(); }

  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
  widgettest::Frames in_;
  std::unique_ptr<widgettest::ClickSound> click_;
};

inline int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }
// Dark pixels (text) in a rectangle of the read-back image.
inline int Ink(const testgl::GlContext& gl, const std::vector<uint32_t>& px, int l, int t, int r, int b) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const uint32_t p = gl.Pixel(px, x, y);
      n += Channel(p, 0) < 0x50 && Channel(p, 8) < 0x50 && Channel(p, 16) < 0x50;
    }
  return n;
}

}  // namespace screentest
