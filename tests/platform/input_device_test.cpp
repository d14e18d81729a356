// Devices against a real SDL window under Xvfb: acquisition, the wheel from events, and the
// re-acquisition after the focus was lost.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/log.h"
#include "framework/input.h"
#include "platform/input.h"
#include "private_x.h"

namespace {

SDL_Window* OpenFocusedWindow() {
  SDL_Window* w = SDL_CreateWindow("input test", 0, 0, 320, 200, SDL_WINDOW_SHOWN);
  if (!w) return nullptr;
  SDL_RaiseWindow(w);
  for (int i = 0; i < 200 && !SDL_GetKeyboardFocus(); ++i) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) plat::InputHandleEvent(&e);
    SDL_Delay(5);
  }
  return w;
}

void Pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) plat::InputHandleEvent(&e);
}

void PushWheel(int y, bool flipped) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

}  // namespace

TEST(InputDevices, AcquireReadWheelAndReacquire) {
  // Without a window nothing can be acquired and every read is all zero.
  uint8_t keys[256];
  std::memset(keys, 0xFF, sizeof keys);
  EXPECT_FALSE(plat::AcquireKeyboard());
  EXPECT_FALSE(plat::ReadKeyboard(keys));
  EXPECT_EQ(keys[0] | keys[255], 0);
  plat::RawMouse m;
  EXPECT_FALSE(plat::ReadMouse(&m));
  EXPECT_FALSE(dinput_GetKeyboardState(keys));  // no device yet

  // Our own X server: windows of other tests cannot take the focus from ours.
  if (!PrivateX::Available()) GTEST_SKIP() << "needs Xvfb";
  PrivateX x;
  ASSERT_TRUE(x.Start());
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string restore = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", x.display().c_str(), 1);
  struct RestoreDisplay {
    std::string value;
    ~RestoreDisplay() {
      if (value.empty())
        unsetenv("DISPLAY");
      else
        setenv("DISPLAY", value.c_str(), 1);
    }
  } restoreDisplay{restore};
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = OpenFocusedWindow();
  ASSERT_NE(w, nullptr);
  if (!SDL_GetKeyboardFocus()) {
    SDL_Quit();
    GTEST_SKIP() << "the window got no keyboard focus";
  }

  ASSERT_TRUE(dinput_CreateDevice());
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: dInput mouse sucessfully acquired");
  EXPECT_TRUE(plat::KeyboardAcquired());
  EXPECT_TRUE(plat::MouseAcquired());
  EXPECT_TRUE(dinput_GetKeyboardState(keys));

  PushWheel(2, false);
  Pump();
  ASSERT_TRUE(dinput_GetMouseState(&m));
  EXPECT_EQ(m.dz, 240);
  PushWheel(1, true);
  Pump();
  ASSERT_TRUE(dinput_GetMouseState(&m));
  EXPECT_EQ(m.dz, -120);
  ASSERT_TRUE(dinput_GetMouseState(&m));
  EXPECT_EQ(m.dz, 0);  // counted since the last read

  // The window goes: the devices are lost and read all zero, still as existing devices.
  SDL_DestroyWindow(w);
  Pump();
  SetTitleStatus("idle");
  EXPECT_TRUE(dinput_GetKeyboardState(keys));
  EXPECT_TRUE(dinput_GetMouseState(&m));
  EXPECT_FALSE(plat::KeyboardAcquired());
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: idle");
  PushWheel(3, false);  // not acquired: not counted
  Pump();

  // A focused window again: the next reads acquire anew, the frame itself stays zero.
  w = OpenFocusedWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(dinput_GetKeyboardState(keys));
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: dinput kbd reacquired");
  EXPECT_TRUE(dinput_GetMouseState(&m));
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: dinput mouse reacquired");
  EXPECT_EQ(m.dz, 0);
  EXPECT_TRUE(dinput_GetMouseState(&m));
  EXPECT_EQ(m.dz, 0);

  dinput_FreeDI();
  EXPECT_FALSE(plat::MouseAcquired());
  EXPECT_FALSE(dinput_GetMouseState(&m));
  SDL_DestroyWindow(w);
  SDL_Quit();
}

namespace {

// Runs xdotool against our own server and pumps until `doneType` came for the window; false
// when it never came.
bool XdotoolAndPump(const std::string& display, const char* args, uint32_t doneType) {
  std::string cmd = "DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  for (int i = 0; i < 400; ++i) {
    SDL_Event e;
    bool done = false;
    while (SDL_PollEvent(&e)) {
      plat::InputHandleEvent(&e);
      if (e.type == doneType) done = true;
    }
    if (done) return true;
    SDL_Delay(5);
  }
  return false;
}

}  // namespace

// xdotool's click and key tap send press and release a few milliseconds apart, so both reach
// us before the next frame reads the devices. The press must still show for one frame.
TEST(InputDevices, PressAndReleaseBetweenTwoFramesShowAsOneFramePress) {
  if (!PrivateX::Available() || std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs Xvfb and xdotool";
  PrivateX x;
  ASSERT_TRUE(x.Start());
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string restore = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", x.display().c_str(), 1);
  struct RestoreDisplay {
    std::string value;
    ~RestoreDisplay() {
      if (value.empty())
        unsetenv("DISPLAY");
      else
        setenv("DISPLAY", value.c_str(), 1);
    }
  } restoreDisplay{restore};
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = OpenFocusedWindow();
  ASSERT_NE(w, nullptr);
  if (!SDL_GetKeyboardFocus()) {
    SDL_Quit();
    GTEST_SKIP() << "the window got no keyboard focus";
  }
  ResetInputState();
  ASSERT_TRUE(dinput_CreateDevice());
  uint8_t keys[256];
  ReadFrameInput(keys);  // the frame of the acquisition

  const int kA = 30;
  struct Case {
    const char* tap;
    uint32_t upEvent;
    const uint8_t* down;
    const uint8_t* pressed;
    const uint8_t* released;
    const char* what;
  } cases[] = {
      {"mousemove 160 100 click 1", SDL_MOUSEBUTTONUP, &g_mouseDown[0], &g_mousePressed[0], &g_mouseReleased[0],
       "left click"},
      {"click 3", SDL_MOUSEBUTTONUP, &g_mouseDown[1], &g_mousePressed[1], &g_mouseReleased[1], "right click"},
      {"click 1", SDL_MOUSEBUTTONUP, &g_mouseDown[0], &g_mousePressed[0], &g_mouseReleased[0], "second click"},
      {"key a", SDL_KEYUP, &g_keyDown[kA], &g_keyPressed[kA], &g_keyReleased[kA], "key tap"},
      {"key a", SDL_KEYUP, &g_keyDown[kA], &g_keyPressed[kA], &g_keyReleased[kA], "second key tap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(XdotoolAndPump(x.display(), c.tap, c.upEvent));
    ReadFrameInput(keys);
    EXPECT_TRUE(*c.down);
    EXPECT_TRUE(*c.pressed);
    EXPECT_FALSE(*c.released);
    ReadFrameInput(keys);
    EXPECT_FALSE(*c.down);
    EXPECT_FALSE(*c.pressed);
    EXPECT_TRUE(*c.released);
    ReadFrameInput(keys);
    EXPECT_FALSE(*c.down || *c.pressed || *c.released);
  }

  // A button held over several frames stays down until it is let go.
  ASSERT_TRUE(XdotoolAndPump(x.display(), "mousedown 1", SDL_MOUSEBUTTONDOWN));
  ReadFrameInput(keys);
  EXPECT_TRUE(g_mousePressed[0]);
  ReadFrameInput(keys);
  EXPECT_TRUE(g_mouseDown[0]);
  EXPECT_FALSE(g_mousePressed[0]);
  ASSERT_TRUE(XdotoolAndPump(x.display(), "mouseup 1", SDL_MOUSEBUTTONUP));
  ReadFrameInput(keys);
  EXPECT_TRUE(g_mouseReleased[0]);

  dinput_FreeDI();
  SDL_DestroyWindow(w);
  SDL_Quit();
}
