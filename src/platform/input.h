// Keyboard and mouse. Keys come as DirectInput key codes (PC set-1 scan codes, extended
// keys + 128), because the options file stores those codes; the mouse is relative.
#pragma once
#include <cstdint>

namespace plat {

// One read of the mouse: movement since the last read, wheel in 120ths of a notch, and
// buttons 0 left, 1 right, 2 middle, 3 and 4 the extra buttons.
struct RawMouse {
  int32_t dx, dy, dz;
  uint8_t buttons[8];
};
static_assert(sizeof(RawMouse) == 20, "the journal stores the 20 bytes as they are");

// Acquiring needs a window with the input focus. The mouse is put in relative mode.
bool AcquireKeyboard();
bool AcquireMouse();
void UnacquireKeyboard();
void UnacquireMouse();
bool KeyboardAcquired();
bool MouseAcquired();

// False with an all-zero state when not acquired or when the window lost the focus (the
// device is then lost and must be acquired again).
bool ReadKeyboard(uint8_t keys[256]);
bool ReadMouse(RawMouse* mouse);

// The event pump hands every event here: the wheel is counted from it, and a button or key
// press is kept until the next read, so that a press released before that read still shows.
void InputHandleEvent(const void* sdlEvent);

// The key code of an SDL scan code, 0 when the key has none; and back.
int DikFromScancode(int scancode);
int ScancodeFromDik(int dik);

// The character a key gives on our US layout with the Shift keys of `keys` and the Caps
// Lock toggle; 0 when it gives none (Ctrl held, or not a character key).
int TranslateChar(int dik, const uint8_t keys[256], bool capsLock);

// English display name of a key, at most 12 characters; empty when the code has none.
const char* KeyName(int dik);

}  // namespace plat
