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

// Our own X server, where windows of other tests cannot take the focus from ours, with a
// focused window on it; DISPLAY is put back and SDL shut down at the end.
struct OwnServer {
  PrivateX x;
  std::string oldDisplay;
  bool hadDisplay = false;
  bool sdl = false;
  SDL_Window* window = nullptr;

  // Empty when the window has the focus, else why the test cannot run.
  std::string Open() {
    if (!PrivateX::Available()) return "needs Xvfb";
    if (!x.Start()) return "no X server could start";
    const char* old = std::getenv("DISPLAY");
    hadDisplay = old != nullptr;
    oldDisplay = old ? old : "";
    setenv("DISPLAY", x.display().c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("SDL: ") + SDL_GetError();
    sdl = true;
    window = OpenFocusedWindow();
    if (!window || !SDL_GetKeyboardFocus()) return "the window got no keyboard focus";
    return "";
  }
  ~OwnServer() {
    if (sdl) SDL_Quit();
    if (hadDisplay)
      setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
};

// Runs xdotool against our own server and pumps until `doneType` came; false when it never came.
bool XdotoolAndPump(const std::string& display, const std::string& args, uint32_t doneType) {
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

// A press and its release as events, the way a tap reaches the pump between two frames.
void PushTap(bool key, int code) {
  for (uint32_t type : {key ? SDL_KEYDOWN : SDL_MOUSEBUTTONDOWN, key ? SDL_KEYUP : SDL_MOUSEBUTTONUP}) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (key)
      e.key.keysym.scancode = SDL_Scancode(code);
    else
      e.button.button = uint8_t(code);
    SDL_PushEvent(&e);
  }
  Pump();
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

  OwnServer server;
  const std::string why = server.Open();
  if (!why.empty()) GTEST_SKIP() << why;
  SDL_Window* w = server.window;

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
  server.window = nullptr;
}

// A click or key tap whose press and release both reach the pump before the next frame reads
// the devices (xdotool sends them a few milliseconds apart, a touchpad tap is short too) must
// still show: down and pressed in that frame, released in the next.
TEST(InputDevices, PressAndReleaseBetweenTwoFramesShowAsOneFramePress) {
  OwnServer server;
  const std::string why = server.Open();
  if (!why.empty()) GTEST_SKIP() << why;
  const bool xdotool = std::system("command -v xdotool >/dev/null 2>&1") == 0;
  ResetInputState();
  ASSERT_TRUE(dinput_CreateDevice());
  uint8_t keys[256];
  ReadFrameInput(keys);  // the frame of the acquisition

  const int kA = 30, kEnter = 28;
  struct Case {
    const char* what;
    const char* xdotool;  // null: pushed as SDL events
    bool key;
    int code;  // pushed: SDL button or scan code
    int index;  // in the game's tables
  } cases[] = {
      {"pushed left click", nullptr, false, SDL_BUTTON_LEFT, 0},
      {"pushed middle click", nullptr, false, SDL_BUTTON_MIDDLE, 2},
      {"pushed Enter tap", nullptr, true, SDL_SCANCODE_RETURN, kEnter},
      {"left click", "mousemove 160 100 click 1", false, 0, 0},
      {"right click", "click 3", false, 0, 1},
      {"second left click", "click 1", false, 0, 0},
      {"key tap", "key a", true, 0, kA},
      {"second key tap", "key a", true, 0, kA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.xdotool && !xdotool) continue;
    if (c.xdotool)
      ASSERT_TRUE(XdotoolAndPump(server.x.display(), c.xdotool, c.key ? SDL_KEYUP : SDL_MOUSEBUTTONUP));
    else
      PushTap(c.key, c.code);
    const uint8_t* down = c.key ? &g_keyDown[c.index] : &g_mouseDown[c.index];
    const uint8_t* pressed = c.key ? &g_keyPressed[c.index] : &g_mousePressed[c.index];
    const uint8_t* released = c.key ? &g_keyReleased[c.index] : &g_mouseReleased[c.index];
    ReadFrameInput(keys);
    EXPECT_TRUE(*down && *pressed && !*released);
    ReadFrameInput(keys);
    EXPECT_TRUE(!*down && !*pressed && *released);
    ReadFrameInput(keys);
    EXPECT_FALSE(*down || *pressed || *released);
  }

  if (xdotool) {
    // A button held over several frames stays down until it is let go.
    ASSERT_TRUE(XdotoolAndPump(server.x.display(), "mousedown 1", SDL_MOUSEBUTTONDOWN));
    ReadFrameInput(keys);
    EXPECT_TRUE(g_mousePressed[0]);
    ReadFrameInput(keys);
    EXPECT_TRUE(g_mouseDown[0] && !g_mousePressed[0]);
    ASSERT_TRUE(XdotoolAndPump(server.x.display(), "mouseup 1", SDL_MOUSEBUTTONUP));
    ReadFrameInput(keys);
    EXPECT_TRUE(g_mouseReleased[0]);
  }

  // A press that came while the devices were released is not kept for later.
  dinput_FreeDI();
  PushTap(false, SDL_BUTTON_LEFT);
  ASSERT_TRUE(dinput_CreateDevice());
  ReadFrameInput(keys);
  EXPECT_FALSE(g_mouseDown[0]);
  dinput_FreeDI();
}
