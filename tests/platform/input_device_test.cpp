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
