/*
 * Feeds made-up mouse and key states through the input code frame by frame and checks the global
 * tables it fills. Each Step() is one frame: it moves the game time and then hands over the raw
 * state. Presses and releases come from the difference between two frames, so the tests put empty
 * frames between clicks. Double clicks and repeats depend on the time the steps add up to. The
 * tables are global, so the fixture resets them before each test.
 */
#include "framework/input.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "framework/key_bindings.h"
#include "services/strings.h"
#include "test_support.h"

namespace {

// Starts with nothing held and nothing moved. The setters return the object itself, so that a
// frame can be built in one expression.
struct RawFrame {
  plat::RawMouse mouse{};
  uint8_t keys[256]{};
  RawFrame& Keys(std::initializer_list<int> codes) {
    // The high bit marks a key as down, as in DirectInput's state tables. The codes index the
    // table directly and must lie within 0 to 255.
    for (int c : codes) keys[c] = 0x80;
    return *this;
  }
  RawFrame& Buttons(std::initializer_list<int> buttons) {
    for (int b : buttons) mouse.buttons[b] = 0x80;
    return *this;
  }
  RawFrame& Move(int dx, int dy, int dz = 0) {
    mouse.dx = dx;
    mouse.dy = dy;
    mouse.dz = dz;
    return *this;
  }
};

// The frame is taken by value, so a frame kept by a test, such as a held key, can be passed again
// and again.
void Step(float dt, RawFrame f = {}) {
  AdvanceGameTime(dt);
  UpdateInput(&f.mouse, f.keys);
}

// Collects the characters by their code and not in the order typed, and a character typed twice in
// a frame appears once.
std::string Typed() {
  std::string s;
  for (int c = 0; c < 256; ++c)
    if (g_charTyped[c]) s += char(c);
  return s;
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInputState();
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_leftHanded = 0;
  }
  void TearDown() override {
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_leftHanded = 0;
    // The source is removed so that a test's own reader is not called after that test.
    SetRawInputSource(nullptr);
  }
};

}  // namespace

// The counts are scaled by the screen size over 800 x 600 and cut toward zero. At 1024 x 768 the
// factor is 1.28, so 10 gives 12.8 and moves 12, and -10 moves -12. The delta stays unscaled.
TEST_F(Input, MouseMovesByTheBackBufferScale) {
  struct Case {
    int width, height, dx, dy, wantDX, wantDY;
  };
  const Case cases[] = {
      {1600, 1200, 1, 1, 2, 2},
      {400, 300, 1, 1, 0, 0},  // the fraction is lost each frame
      {800, 600, -7, 5, -7, 5},
      {1024, 768, 10, -10, 12, -12},
  };
  for (const Case& c : cases) {
    ResetInputState();
    g_screenWidth = c.width;
    g_screenHeight = c.height;
    g_mouseX = 100;
    g_mouseY = 100;
    Step(0.015625f, RawFrame().Move(c.dx, c.dy));
    EXPECT_EQ(g_mouseX - 100, c.wantDX) << c.width;
    EXPECT_EQ(g_mouseY - 100, c.wantDY) << c.width;
    EXPECT_EQ(g_mouseDX, c.dx);
  }
}

TEST_F(Input, ClampReachesTheEdgesAndHugeCountsDoNotOverflow) {
  g_screenWidth = 16384;
  g_screenHeight = 16384;
  // The factor is 16384 / 800 = 20.48, so the scaled movement is far beyond the range of an int.
  Step(0.015625f, RawFrame().Move(INT_MAX, INT_MIN));
  EXPECT_EQ(g_mouseX, 16384);  // one pixel beyond the last column
  EXPECT_EQ(g_mouseY, 0);
  SetMouseClamp(false);
  Step(0.015625f, RawFrame().Move(INT_MAX, INT_MIN));
  EXPECT_GT(g_mouseX, 16384);
  EXPECT_LT(g_mouseY, 0);
}

TEST_F(Input, WheelSteps) {
  Step(0.015625f, RawFrame().Move(0, 0, 60));
  EXPECT_EQ(g_mouseWheel, 0);
  Step(0.015625f, RawFrame().Move(0, 0, 60));
  // A step takes 120 counts, and the rest is carried over: 60 and 60 from two frames make one
  // step. The step count itself holds for one frame only.
  EXPECT_EQ(g_mouseWheel, 1);
  Step(0.015625f, RawFrame().Move(0, 0, -240));
  EXPECT_EQ(g_mouseWheel, -2);
  Step(0.015625f);
  EXPECT_EQ(g_mouseWheel, 0);
  Step(0.015625f, RawFrame().Move(0, 0, INT_MIN));
  EXPECT_EQ(g_mouseWheel, INT_MIN / 120);
}

TEST_F(Input, ButtonEdgesAndDoubleClicks) {
  Step(0.1f, RawFrame().Buttons({0}));
  EXPECT_TRUE(g_mousePressed[0] && g_mouseDown[0]);
  EXPECT_FALSE(g_mouseDoubleClick[0]);
  Step(0.1f);
  EXPECT_TRUE(g_mouseReleased[0]);
  EXPECT_FALSE(g_mouseDown[0]);
  Step(0.29f, RawFrame().Buttons({0}));  // 0.39 s after the first press
  EXPECT_TRUE(g_mouseDoubleClick[0]);
  Step(0.1f);
  // This press comes 0.2 s after the last one, close enough for a pair, but that one already
  // completed a double click.
  Step(0.1f, RawFrame().Buttons({0}));  // a third click starts afresh
  EXPECT_TRUE(g_mousePressed[0]);
  EXPECT_FALSE(g_mouseDoubleClick[0]);

  // 0.41 s apart: two single clicks.
  Step(1.0f);
  Step(0.1f, RawFrame().Buttons({1}));
  Step(0.1f);
  Step(0.31f, RawFrame().Buttons({1}));
  EXPECT_TRUE(g_mousePressed[1]);
  EXPECT_FALSE(g_mouseDoubleClick[1]);

  // One pixel apart: no double click.
  Step(1.0f);
  Step(0.1f, RawFrame().Buttons({2}));
  Step(0.1f, RawFrame().Move(1, 0));
  Step(0.1f, RawFrame().Buttons({2}));
  EXPECT_TRUE(g_mousePressed[2]);
  EXPECT_FALSE(g_mouseDoubleClick[2]);
}

TEST_F(Input, HeldKeysRepeat) {
  // 1/64 s is exact in binary, which keeps the count below sharp: 19 frames make 0.296875 s and 20
  // make 0.3125 s, either side of the 0.3 s delay.
  const float frame = 1.0f / 64;
  RawFrame held = RawFrame().Keys({30});
  Step(frame, held);
  EXPECT_TRUE(g_keyPressed[30]);
  EXPECT_FALSE(g_keyRepeat[30]);
  int firstRepeat = -1, repeats = 0;
  for (int i = 1; i <= 40; ++i) {
    Step(frame, held);
    EXPECT_FALSE(g_keyPressed[30]);
    if (g_keyRepeat[30]) {
      if (firstRepeat < 0) firstRepeat = i;
      ++repeats;
    }
  }
  EXPECT_EQ(firstRepeat, 20);  // the first frame more than 0.3 s after the press
  // The repeats fall on frames 20, 22 and so on up to 40, which makes 11.
  EXPECT_EQ(repeats, 11);      // then every second frame: at most one per 0.03 s
  // Long frames repeat once per frame.
  Step(0.125f, held);
  EXPECT_TRUE(g_keyRepeat[30]);
  Step(0.125f, held);
  EXPECT_TRUE(g_keyRepeat[30]);
  Step(frame);
  EXPECT_TRUE(g_keyReleased[30]);
  EXPECT_FALSE(g_keyRepeat[30]);
}

TEST_F(Input, TypedCharactersFollowShiftAndCapsLock) {
  struct Case {
    std::initializer_list<int> held;
    int key;
    const char* want;
  };
  // The modifiers go down one frame before the key, so that only the key is newly pressed when the
  // text is read. The last empty frame releases everything, ready for the next call.
  auto type = [](std::initializer_list<int> held, int key) {
    Step(0.015625f, RawFrame().Keys(held));
    RawFrame f = RawFrame().Keys(held);
    f.keys[key] = 0x80;
    Step(0.015625f, f);
    std::string s = Typed();
    Step(0.015625f);
    return s;
  };
  EXPECT_EQ(type({}, 30), "a");
  EXPECT_EQ(type({42}, 30), "A");
  EXPECT_EQ(type({54}, 2), "!");
  EXPECT_EQ(type({}, 57), " ");
  EXPECT_EQ(type({}, 28), "");  // Enter types nothing
  EXPECT_EQ(type({29}, 30), "");  // nor does Ctrl with a letter
  EXPECT_EQ(type({}, 53), "/");
  EXPECT_EQ(type({42}, 40), "\"");
  EXPECT_EQ(type({}, 181), "/");
  EXPECT_EQ(type({}, 79), "1");
  Step(0.015625f, RawFrame().Keys({58}));  // Caps Lock on
  Step(0.015625f);
  EXPECT_EQ(type({}, 44), "Z");
  // Shift and Caps Lock cancel each other out for letters.
  EXPECT_EQ(type({42}, 44), "z");
  EXPECT_EQ(type({}, 3), "2");  // digits ignore Caps Lock
  Step(0.015625f, RawFrame().Keys({58}));  // and off again
  Step(0.015625f);
  EXPECT_EQ(type({}, 44), "z");

  // Two keys pressed in one frame both type; a repeat types again.
  Step(0.015625f, RawFrame().Keys({16, 17}));
  EXPECT_EQ(Typed(), "qw");
  // After 0.5 s the held key is past the repeat delay, so it types again, while the released one
  // adds nothing.
  Step(0.5f, RawFrame().Keys({16}));
  EXPECT_EQ(Typed(), "q");
}

TEST_F(Input, LeftHandedSwapsTheFirstTwoButtons) {
  // The counter is static because a lambda used as a plain function pointer cannot capture. It is
  // set to zero in case the test runs twice in one process.
  static int calls;
  calls = 0;
  SetRawInputSource([](plat::RawMouse* m, uint8_t*) {
    ++calls;
    m->buttons[0] = 0x80;
    m->buttons[2] = 0x80;
  });
  uint8_t keys[256];
  ReadFrameInput(keys);
  EXPECT_TRUE(g_mouseDown[0]);
  EXPECT_FALSE(g_mouseDown[1]);
  ResetInputState();
  g_leftHanded = 1;
  ReadFrameInput(keys);
  EXPECT_FALSE(g_mouseDown[0]);
  EXPECT_TRUE(g_mouseDown[1]);
  EXPECT_TRUE(g_mouseDown[2]);
  EXPECT_EQ(calls, 2);
}

TEST_F(Input, HidingParksTheMouseAndShowingRestoresTheFirstSavedPosition) {
  g_mouseX = 120;
  g_mouseY = 80;
  SetMouseHidden(true);
  EXPECT_EQ(g_mouseX, -10000);
  EXPECT_FALSE(MouseInXYRect(0, 0, 800, 600));
  Step(0.015625f, RawFrame().Move(50, 50));  // the position stays parked
  EXPECT_EQ(g_mouseX, -10000);
  // Hiding twice must not save the parked -10000 over the position from the first call.
  SetMouseHidden(true);
  SetMouseHidden(false);
  EXPECT_EQ(g_mouseX, 120);
  EXPECT_EQ(g_mouseY, 80);
  EXPECT_TRUE(MouseInXYRect(120, 80, 121, 81));
  // The right and bottom edges are outside: a mouse at 120, 80 is in the rectangle starting there
  // and not in the one ending there.
  EXPECT_FALSE(MouseInXYRect(0, 0, 120, 80));
  EXPECT_TRUE(MouseInRect(Rect2D{119.5f, 79.5f, 120.5f, 80.5f}));
  EXPECT_FALSE(MouseInRect(Rect2D{100, 60, 120, 80}));
}

TEST_F(Input, KeyNames) {
  test::TempDir dir;
  std::filesystem::create_directory("misc");
  // The stream is a temporary, so the file is written and closed at the end of the statement,
  // before it is loaded.
  std::ofstream("misc/English.txt") << "input.mouse=Mouse\n";
  std::ofstream("misc/Long.txt") << "input.mouse=A very long translated mouse label\n";
  LoadLanguage("English");
  EXPECT_EQ(GetKeyName(1), "Esc");
  EXPECT_EQ(GetKeyName(57), "Space");
  EXPECT_EQ(GetKeyName(200), "Up");
  EXPECT_EQ(GetKeyName(156), "Num Enter");
  EXPECT_EQ(GetKeyName(0), "");
  EXPECT_EQ(GetKeyName(-1), "Mouse 1");
  EXPECT_EQ(GetKeyName(-2), "Mouse 2");
  for (int c = 1; c < 256; ++c) EXPECT_LE(GetKeyName(c).size(), 12u) << c;
  // Two names in one expression stay two names.
  EXPECT_EQ(GetKeyName(200) + "/" + GetKeyName(-1), "Up/Mouse 1");
  LoadLanguage("Long");
  // The name is cut to 19 characters, which here loses the button number as well.
  EXPECT_EQ(GetKeyName(-3), "A very long transla");
  UnloadLanguage();
}

TEST_F(Input, ShiftCtrlAltShowsTheMousePosition) {
  g_screenWidth = 1600;
  g_screenHeight = 1200;
  g_mouseX = 400;
  g_mouseY = 300;
  Step(0.015625f, RawFrame().Keys({42, 157, 56}));
  // The unscaled position divides by the factor 1600 / 800 = 2.
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: mouse (400, 300), unscaled (200, 150)");
}

TEST_F(Input, CursorRectangle) {
  g_screenWidth = 1600;
  g_screenHeight = 1200;
  g_mouseX = 500;
  g_mouseY = 400;
  // At factor 2 the hot spot moves the corner to 500 - 8 = 492 and 400 - 16 = 384, and the 32
  // pixel cursor becomes 64 wide and high.
  ScreenRect r = MouseCursorRect(32, 32, 4, 8);
  EXPECT_EQ(r.left, 492);
  EXPECT_EQ(r.top, 384);  // the vertical hot spot is scaled by the horizontal factor
  EXPECT_EQ(r.right, 556);
  EXPECT_EQ(r.bottom, 448);
}

TEST_F(Input, KeyBindingsReadTheTables) {
  // A negative code names a mouse button, -1 being button 0. The two codes act as one control: it
  // is pressed when the first goes down and released when the last comes up.
  KeyBinding run = {200, -1};
  Step(0.015625f, RawFrame().Keys({200}).Buttons({0}));  // both in one frame: one press
  EXPECT_TRUE(run.IsPressed());
  EXPECT_TRUE(run.IsDown());
  Step(0.015625f, RawFrame().Buttons({0}));  // primary up while the button is held
  EXPECT_FALSE(run.IsReleased());
  EXPECT_TRUE(run.IsDown());
  Step(0.015625f);
  EXPECT_TRUE(run.IsReleased());

  Step(0.015625f, RawFrame().Keys({200}));
  Step(0.015625f, RawFrame().Keys({200}).Buttons({0}));  // primary held, secondary pressed
  EXPECT_FALSE(run.IsPressed());
  Step(0.015625f);

  Step(0.015625f, RawFrame().Buttons({0}));  // the secondary alone
  EXPECT_TRUE(run.IsPressed());
  Step(0.015625f);

  // Codes outside the tables are unbound, whatever is held.
  RawFrame all;
  std::memset(all.keys, 0x80, sizeof all.keys);
  std::memset(all.mouse.buttons, 0x80, sizeof all.mouse.buttons);
  Step(0.015625f, all);
  for (KeyBinding b : {KeyBinding{300, -100}, KeyBinding{0, -9}, KeyBinding{-32768, 256}}) {
    EXPECT_FALSE(b.IsDown());
    EXPECT_FALSE(b.IsPressed());
  }
  // 255 and -8 are the last codes inside the tables; 256 and -9 above are the first outside.
  EXPECT_TRUE((KeyBinding{255, 0}).IsDown());
  EXPECT_TRUE((KeyBinding{0, -8}).IsPressed());
}
