// The player's 18 actions, each bound to up to two inputs: a key (DirectInput key code,
// 1..255) or a mouse button (-1 left, -2 right, down to -8); 0 is unbound.
#pragma once
#include <cstdint>

enum KeyAction {
  ACTION_RUN = 0,
  ACTION_BACK = 1,
  ACTION_TURN_LEFT = 2,
  ACTION_TURN_RIGHT = 3,
  ACTION_JUMP = 4,
  ACTION_VIEW_MAP = 5,
  ACTION_MOVE_MAP = 6,
  ACTION_MAP_FORWARD = 7,
  ACTION_MAP_BACK = 8,
  ACTION_MAP_LEFT = 9,
  ACTION_MAP_RIGHT = 10,
  ACTION_MAP_ZOOM_IN = 11,
  ACTION_MAP_ZOOM_OUT = 12,
  ACTION_MAP_ROTATE_A = 13,
  ACTION_MAP_ROTATE_B = 14,
  ACTION_MAP_NEXT = 15,
  ACTION_MAP_AFTER_NEXT = 16,
  ACTION_CHAT = 17,
  ACTION_COUNT = 18
};

// Codes that name a real key or button; anything else reads as unbound.
inline bool IsValidBindingCode(int code) { return (code >= 1 && code <= 255) || (code >= -8 && code <= -1); }

struct KeyBinding {
  int16_t primary;
  int16_t secondary;

  bool IsPressed() const;
  bool IsDown() const;
  bool IsReleased() const;
  // Binds a code: a code already bound stays as it is; otherwise the primary moves to the
  // secondary (dropping the old secondary) and the code becomes the primary.
  void Assign(int code);
  void Clear();
};
static_assert(sizeof(KeyBinding) == 4, "two 16-bit codes, stored in the options file");

extern KeyBinding g_keyBindings[ACTION_COUNT];
extern KeyBinding g_savedKeyBindings[ACTION_COUNT];

// Layout 1: arrows and letters for the map; any other value: W/S/A/D and the keypad.
void LoadDefaultBindings(int layout);
void BackupBindings();
void RestoreBindings();
