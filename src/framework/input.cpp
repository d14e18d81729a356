/*
 * Turns the raw mouse and keyboard snapshot of a frame into shared tables of position, edges,
 * repeats and typed characters. ReadFrameInput takes the snapshot from the devices or an installed
 * source and hands it to UpdateInput, which passes it through the journal and compares it with the
 * privately held state of the previous frame. UpdateInput must run once per frame: a second call
 * with the same snapshot would clear the pressed and released edges.
 */
#include "framework/input.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/journal.h"
#include "app/log.h"
#include "platform/display.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"

int32_t g_mouseX = 0, g_mouseY = 0;
int32_t g_mouseDX = 0, g_mouseDY = 0;
int32_t g_mouseWheel = 0;
uint8_t g_mouseDown[8], g_mousePressed[8], g_mouseReleased[8], g_mouseDoubleClick[8];
uint8_t g_keyDown[256], g_keyPressed[256], g_keyReleased[256], g_keyRepeat[256];
uint8_t g_charTyped[256];
uint8_t g_mouseClamp = 1;
uint8_t g_mouseHidden = 0;

namespace {

constexpr float kNever = -1000.0f;
constexpr float kDoubleClickTime = 0.4f;
constexpr float kRepeatDelay = 0.3f;
constexpr float kRepeatInterval = 0.03f;
constexpr int kParked = -10000;

bool g_keyboardCreated = false;
bool g_mouseCreated = false;

// History for finding edges, double clicks and repeats. It is kept apart from the public tables,
// so code that clears a public entry does not cause a false press on the next frame.
uint8_t g_buttonHeld[8];
float g_buttonPressTime[8];
int32_t g_buttonPressX[8], g_buttonPressY[8];
uint8_t g_keyHeld[256];
float g_keyPressTime[256];
float g_keyRepeatTime[256];
int64_t g_wheelRemainder = 0;
int32_t g_savedMouseX = 0, g_savedMouseY = 0;
// Caps Lock is a toggle; it follows the presses in the journalled key table (off at start).
bool g_capsLock = false;

void (*g_rawSource)(plat::RawMouse*, uint8_t*) = nullptr;

int32_t ClampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// Windows-1252 printable, space included.
bool IsPrintable(int c) {
  if (c == ' ') return true;
  if (c > 32 && c < 127) return true;
  if (c >= 0xA0 && c <= 0xFF) return true;
  return false;
}

// A record is the mouse struct, a count byte, then one byte per held key: keys 30 and 42 give 2,
// 30, 42. Recording and playback must keep the same order, or the records that follow are misread.
void JournalRawInput(plat::RawMouse* mouse, uint8_t keys[256]) {
  if (!IsJournalActive()) return;
  JournalData(mouse, sizeof *mouse);
  if (IsJournalRecording()) {
    uint8_t codes[256];
    int n = 0;
    for (int k = 0; k < 256; ++k)
      if (keys[k] && n < 255) codes[n++] = uint8_t(k);
    // The count is one byte; more than 255 held keys cannot happen on a real keyboard, and
    // cutting at 255 keeps the record readable.
    uint8_t count = uint8_t(n);
    JournalData(&count, 1);
    for (int i = 0; i < n; ++i) JournalData(&codes[i], 1);
  } else if (IsJournalPlayback()) {
    uint8_t count = 0;
    JournalData(&count, 1);
    if (!IsJournalPlayback()) return;  // ran out: the live keys stay
    std::memset(keys, 0, 256);
    for (int i = 0; i < count && IsJournalPlayback(); ++i) {
      uint8_t code = 0;
      if (JournalPlaybackRead(&code, 1) == 1) keys[code] = 1;
    }
  }
}

// Runs on live input before the journal, so a recording holds the buttons already swapped and
// playback does not depend on the current left-handed setting.
void SwapButtonsForLeftHand(plat::RawMouse* mouse) {
  if (!g_leftHanded) return;
  uint8_t b = mouse->buttons[0];
  mouse->buttons[0] = mouse->buttons[1];
  mouse->buttons[1] = b;
}

}  // namespace

void ResetInputState() {
  g_mouseX = g_mouseY = g_mouseDX = g_mouseDY = g_mouseWheel = 0;
  std::memset(g_mouseDown, 0, 8);
  std::memset(g_mousePressed, 0, 8);
  std::memset(g_mouseReleased, 0, 8);
  std::memset(g_mouseDoubleClick, 0, 8);
  std::memset(g_keyDown, 0, 256);
  std::memset(g_keyPressed, 0, 256);
  std::memset(g_keyReleased, 0, 256);
  std::memset(g_keyRepeat, 0, 256);
  std::memset(g_charTyped, 0, 256);
  g_mouseClamp = 1;
  g_mouseHidden = 0;
  std::memset(g_buttonHeld, 0, sizeof g_buttonHeld);
  std::memset(g_keyHeld, 0, sizeof g_keyHeld);
  for (int i = 0; i < 8; ++i) {
    g_buttonPressTime[i] = kNever;
    g_buttonPressX[i] = g_buttonPressY[i] = 0;
  }
  for (int i = 0; i < 256; ++i) g_keyPressTime[i] = g_keyRepeatTime[i] = kNever;
  g_wheelRemainder = 0;
  g_savedMouseX = g_savedMouseY = 0;
  g_capsLock = false;
}

namespace {
// Runs the reset during static initialisation, because press times of zero would not do: a press
// at time 0.2 with the mouse at (0, 0) would pass the double-click test, since 0.2 - 0.4 is below
// 0.
struct InputStateInit {
  InputStateInit() { ResetInputState(); }
} g_inputStateInit;
}  // namespace

bool dinput_CreateDevice() {
  dinput_FreeDI();
  plat::AddEventListener(plat::InputHandleEvent);  // the wheel comes as events
  g_keyboardCreated = true;
  plat::AcquireKeyboard();
  SetTitleStatus("dInput keyboard successfully acquired");
  g_mouseCreated = true;
  plat::AcquireMouse();
  SetTitleStatus("dInput mouse sucessfully acquired");
  return true;
}

void dinput_FreeDI() {
  if (g_mouseCreated) plat::UnacquireMouse();
  if (g_keyboardCreated) plat::UnacquireKeyboard();
  g_mouseCreated = g_keyboardCreated = false;
}

bool dinput_GetKeyboardState(uint8_t keys[256]) {
  std::memset(keys, 0, 256);
  if (!g_keyboardCreated) return false;
  // After a failed read the keys stay zero for this frame, so held keys count as released and,
  // once reading works again, as newly pressed.
  if (!plat::ReadKeyboard(keys)) {
    std::memset(keys, 0, 256);
    if (plat::AcquireKeyboard()) SetTitleStatus("dinput kbd reacquired");
  }
  return true;
}

bool dinput_GetMouseState(plat::RawMouse* mouse) {
  std::memset(mouse, 0, sizeof *mouse);
  if (!g_mouseCreated) return false;
  if (!plat::ReadMouse(mouse)) {
    std::memset(mouse, 0, sizeof *mouse);
    if (plat::AcquireMouse()) SetTitleStatus("dinput mouse reacquired");
    return true;
  }
  SwapButtonsForLeftHand(mouse);
  return true;
}

// The order matters: the journal goes first because it may replace the snapshot, the position
// moves before the buttons because presses store it, and the whole down table is filled before
// characters are translated from it.
void UpdateInput(plat::RawMouse* mouse, uint8_t keys[256]) {
  JournalRawInput(mouse, keys);
  const float t = GetGameTime();
  const int64_t width = g_screenWidth, height = g_screenHeight;

  // A hidden mouse is skipped, as clamping would pull its parked position back to the screen edge.
  if (!g_mouseHidden) {
    g_mouseDX = mouse->dx;
    g_mouseDY = mouse->dy;
    // 64-bit products: recorded or runaway counts cannot overflow.
    int64_t x = int64_t(g_mouseX) + width * int64_t(mouse->dx) / 800;
    // Movement is scaled from an 800 x 600 screen: at 1600 x 1200, 10 counts move the mouse 20
    // pixels.
    int64_t y = int64_t(g_mouseY) + height * int64_t(mouse->dy) / 600;
    if (g_mouseClamp) {
      x = x < 0 ? 0 : (x > width ? width : x);
      y = y < 0 ? 0 : (y > height ? height : y);
    }
    g_mouseX = ClampToInt32(x);
    g_mouseY = ClampToInt32(y);
  }

  // The unused part of a step is carried over: a remainder of 100 plus a movement of 50 gives one
  // step and leaves 30. The sign is kept, so -150 gives -1 and leaves -30.
  g_wheelRemainder += mouse->dz;
  int64_t steps = g_wheelRemainder / 120;  // truncates toward zero, as the stepping does
  g_wheelRemainder -= steps * 120;
  g_mouseWheel = ClampToInt32(steps);

  for (int b = 0; b < 8; ++b) {
    bool down = mouse->buttons[b] != 0;
    bool pressed = down && !g_buttonHeld[b];
    g_mouseDown[b] = down;
    g_mousePressed[b] = pressed;
    g_mouseReleased[b] = !down && g_buttonHeld[b];
    // The second press must come within 0.4 s on exactly the same pixel: after a press at 5.0, one
    // at 5.3 counts (4.9 < 5.0) and one at 5.5 does not.
    bool dbl = pressed && t - kDoubleClickTime < g_buttonPressTime[b] && g_mouseX == g_buttonPressX[b] &&
               g_mouseY == g_buttonPressY[b];
    g_mouseDoubleClick[b] = dbl;
    if (pressed) {
      // After a double click a third click starts afresh.
      g_buttonPressTime[b] = dbl ? 0.0f : t;
      g_buttonPressX[b] = g_mouseX;
      g_buttonPressY[b] = g_mouseY;
    }
    g_buttonHeld[b] = down;
  }

  for (int k = 0; k < 256; ++k) {
    bool down = keys[k] != 0;
    bool pressed = down && !g_keyHeld[k];
    g_keyDown[k] = down;
    g_keyPressed[k] = pressed;
    g_keyReleased[k] = !down && g_keyHeld[k];
    if (pressed) g_keyPressTime[k] = t;
    // A press at 1.0 starts repeating after 1.3, then on the first frame more than 0.03 s after
    // the last repeat. Pressed and repeat are never set together, because a press has just moved
    // its time to now.
    bool repeat = down && t > g_keyPressTime[k] + kRepeatDelay && t > g_keyRepeatTime[k] + kRepeatInterval;
    g_keyRepeat[k] = repeat;
    if (repeat) g_keyRepeatTime[k] = t;
    g_keyHeld[k] = down;
  }

  // Toggled before the translation, so letters pressed in the same frame already follow it.
  if (g_keyPressed[58]) g_capsLock = !g_capsLock;
  std::memset(g_charTyped, 0, 256);
  for (int k = 1; k < 256; ++k) {
    if (!g_keyPressed[k] && !g_keyRepeat[k]) continue;
    int c = plat::TranslateChar(k, g_keyDown, g_capsLock);
    if (c > 0 && c < 256 && IsPrintable(c)) g_charTyped[c] = 1;
  }

  bool shift = g_keyDown[42] || g_keyDown[54];
  bool ctrl = g_keyDown[29] || g_keyDown[157];
  bool alt = g_keyDown[56] || g_keyDown[184];
  if (shift && ctrl && alt && width > 0 && height > 0)
    SetTitleStatus("mouse (%d, %d), unscaled (%d, %d)", g_mouseX, g_mouseY, int(g_mouseX * 800 / width),
                   int(g_mouseY * 600 / height));
}

void SetRawInputSource(void (*source)(plat::RawMouse*, uint8_t*)) { g_rawSource = source; }

// The results of the state readers are not needed: without a device the state is all zero, and
// UpdateInput still has to run to keep the journal in step.
void ReadFrameInput(uint8_t keys[256]) {
  plat::RawMouse mouse;
  if (g_rawSource) {
    std::memset(&mouse, 0, sizeof mouse);
    std::memset(keys, 0, 256);
    g_rawSource(&mouse, keys);
    SwapButtonsForLeftHand(&mouse);  // the source stands for the devices
  } else {
    dinput_GetMouseState(&mouse);
    dinput_GetKeyboardState(keys);
  }
  UpdateInput(&mouse, keys);
}

// The half-open edges let adjoining rectangles share a border without both containing the mouse.
bool MouseInXYRect(float left, float top, float right, float bottom) {
  float x = float(g_mouseX), y = float(g_mouseY);
  return left <= x && x < right && top <= y && y < bottom;
}

bool MouseInRect(const Rect2D& r) { return MouseInXYRect(r.left, r.top, r.right, r.bottom); }

void SetMouseClamp(bool on) { g_mouseClamp = on ? 1 : 0; }

// Asking for the current state does nothing; a second hide would otherwise save the parked -10000
// as the position to restore.
void SetMouseHidden(bool hidden) {
  if (hidden == (g_mouseHidden != 0)) return;
  if (hidden) {
    g_savedMouseX = g_mouseX;
    g_savedMouseY = g_mouseY;
    g_mouseX = g_mouseY = kParked;
  } else {
    g_mouseX = g_savedMouseX;
    g_mouseY = g_savedMouseY;
  }
  g_mouseHidden = hidden ? 1 : 0;
}

bool IsShiftDown() { return g_keyDown[42] || g_keyDown[54]; }
bool IsCtrlDown() { return g_keyDown[29] || g_keyDown[157]; }

// Negative codes are mouse buttons counted from 1, so -1 is index 0 of the button tables.
std::string GetKeyName(int code) {
  if (code < 0) {
    const char* label = GetLangString(kStrMouseButton);
    char text[20];
    std::snprintf(text, sizeof text, "%s %d", label ? label : "", -code);
    return text;
  }
  return plat::KeyName(code);
}

ScreenRect MouseCursorRect(int width, int height, int hotX, int hotY) {
  ScreenRect r;
  r.left = g_mouseX - ScaleX(hotX);
  r.top = g_mouseY - ScaleX(hotY);
  r.right = r.left + ScaleX(width);
  r.bottom = r.top + ScaleY(height);
  return r;
}

void DrawMouseCursor(gfx::Texture* texture, int width, int height, int hotX, int hotY, uint32_t colour,
                     const ScreenRect* clip) {
  blit2DTextureFull(nullptr, texture ? texture : g_commonTextures[kTexMousePointer],
                    MouseCursorRect(width, height, hotX, hotY), colour, 0.0f, clip);
}
