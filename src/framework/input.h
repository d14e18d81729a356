// Keyboard and mouse, read once per frame into tables that the widgets, the screens, the
// key bindings and the race read. The tables are built only from the raw snapshot that
// passed through the journal, so a recorded run replays its input exactly.
#pragma once
#include <cstdint>
#include <string>

#include "platform/input.h"
#include "ui/text2d.h"

// Per-frame tables.
extern int32_t g_mouseX, g_mouseY;    // back-buffer pixels
extern int32_t g_mouseDX, g_mouseDY;  // raw movement of this frame
extern int32_t g_mouseWheel;          // wheel steps of this frame
extern uint8_t g_mouseDown[8], g_mousePressed[8], g_mouseReleased[8], g_mouseDoubleClick[8];
extern uint8_t g_keyDown[256], g_keyPressed[256], g_keyReleased[256], g_keyRepeat[256];
extern uint8_t g_charTyped[256];
extern uint8_t g_mouseClamp;   // keep the position inside 0..width and 0..height; initially 1
extern uint8_t g_mouseHidden;  // parked off the screen

// (Re)creates both devices and acquires them; true on success.
bool dinput_CreateDevice();
void dinput_FreeDI();
// Raw states; false (and an all-zero state) without a device. A lost device is acquired
// again, and the state stays zero for that frame.
bool dinput_GetKeyboardState(uint8_t keys[256]);
bool dinput_GetMouseState(plat::RawMouse* mouse);

// Journals the raw states (replaced by the recorded ones in playback) and rebuilds every
// table. Tests feed their synthetic frames here, the same way playback does.
void UpdateInput(plat::RawMouse* mouse, uint8_t keys[256]);

// The frame's input step: reads both devices (or the test source) and runs UpdateInput;
// keys gets this frame's raw keyboard state as the journal gave it.
void ReadFrameInput(uint8_t keys[256]);
// Tests: a source of raw frames that replaces the devices in ReadFrameInput; null ends it.
void SetRawInputSource(void (*source)(plat::RawMouse* mouse, uint8_t keys[256]));

// The mouse lies inside: left <= x < right and top <= y < bottom.
bool MouseInXYRect(float left, float top, float right, float bottom);
bool MouseInRect(const Rect2D& rect);
void SetMouseClamp(bool on);
void SetMouseHidden(bool hidden);
bool IsShiftDown();
bool IsCtrlDown();

// Display name of a binding code: a key name, or the translated mouse-button label and
// the button's number (at most 19 characters).
std::string GetKeyName(int code);

// The cursor's rectangle for an image of width x height design units with its hot spot, at
// the mouse (the hot spot's y is scaled like x); and the cursor drawn there, in the common
// mouse pointer when no texture is given.
ScreenRect MouseCursorRect(int width, int height, int hotX, int hotY);
void DrawMouseCursor(gfx::Texture* texture, int width, int height, int hotX, int hotY, uint32_t colour,
                     const ScreenRect* clip);

// Tests and start-up: every table, the private history and the Caps Lock toggle cleared.
void ResetInputState();
