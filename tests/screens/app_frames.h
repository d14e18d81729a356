// Driving a screen: clicks and key taps followed by the screen's frame step; the state
// machine around a screen, an application without a window whose back buffer reads
// 800 x 600, fed with raw input frames through the input module's test source; and the
// screen's picture saved for a look by eye.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/screenshot.h"
#include "framework/input.h"
#include "screen_fixture.h"
#include "support/gl_context.h"

namespace screentest {

class FramedScreenTest : public ScreenTest {
 protected:
  // One frame step of the screen under test with the input built so far.
  virtual int Frame() = 0;
  // A left click: the first non-zero result of the press and the release frames.
  int ClickAt(int x, int y, bool fresh = true) {
    Press(x, y, fresh);
    const int r = Frame();
    Release();
    return r ? r : Frame();
  }
  // A key down for one frame (whose result is returned), then up for one.
  int Tap(int key) {
    Key(key);
    const int r = Frame();
    KeyUp(key);
    Frame();
    return r;
  }
};

class FramedApp : public CGameApplication {
 public:
  FramedApp() {
    m_backBufferWidth = 800;
    m_backBufferHeight = 600;
    g_frameSleep = [](int) {};
    SetRawInputSource(ReadRaw);
  }
  ~FramedApp() override { SetRawInputSource(nullptr); }

  // One frame with the mouse at (x, y), the left button and one key as given.
  HRESULT Step(int x, int y, bool button, int key = 0) {
    raw() = Raw{x, y, button, key};
    return FrameMove(1.0f / 64);
  }
  void Click(int x, int y) {
    Step(x, y, false);
    Step(x, y, true);
    Step(x, y, false);
  }

 private:
  struct Raw {
    int x = 0, y = 0;
    bool button = false;
    int key = 0;
  };
  static Raw& raw() {
    static Raw r;
    return r;
  }
  static void ReadRaw(plat::RawMouse* m, uint8_t keys[256]) {
    *m = plat::RawMouse{};
    m->dx = raw().x - g_mouseX;
    m->dy = raw().y - g_mouseY;
    m->buttons[0] = raw().button ? 0x80 : 0;
    std::memset(keys, 0, 256);
    if (raw().key > 0 && raw().key < 256) keys[raw().key] = 0x80;
  }
};

// Writes the back buffer as a BMP file into the folder that RAVELMOOR_SHOTS names, if any.
inline void SaveShotIfAsked(const testgl::GlContext& gl, const char* name) {
  const char* dir = std::getenv("RAVELMOOR_SHOTS");
  if (!dir) return;
  std::vector<uint8_t> rgb;
  for (uint32_t p : gl.ReadBack()) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  WriteBmp24(std::string(dir) + "/" + name, gl.Width(), gl.Height(), rgb.data());
}

}  // namespace screentest
