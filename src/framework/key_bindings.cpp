/*
 * Tells whether an action was pressed, is down or was released, treating its two code slots as one
 * button. Codes 1 to 255 index the key tables, -1 to -8 the mouse tables, and other values, 0
 * included, read as inactive. The answers come from the tables UpdateInput rebuilds, so it has to
 * run first in a frame.
 */
#include "framework/key_bindings.h"

#include <cstring>

#include "framework/input.h"

KeyBinding g_keyBindings[ACTION_COUNT];
KeyBinding g_savedKeyBindings[ACTION_COUNT];

namespace {

const KeyBinding kLayout1[ACTION_COUNT] = {
    {200, -1}, {208, -2}, {203, 0}, {205, 0}, {56, 0}, {57, 0}, {50, 0}, {17, 0}, {31, 0},
    {30, 0},   {32, 0},   {2, 0},   {3, 0},   {16, 0}, {18, 0}, {19, 0}, {33, 0}, {20, 0},
};
const KeyBinding kLayout2[ACTION_COUNT] = {
    {17, -1}, {31, -2}, {30, 0}, {32, 0}, {56, 0}, {57, 0}, {50, 0}, {72, 0}, {80, 0},
    {75, 0},  {77, 0},  {78, 0}, {74, 0}, {71, 0}, {73, 0}, {76, 0}, {0, 0},  {20, 0},
};

bool CodePressed(int c) {
  if (c >= 1 && c <= 255) return g_keyPressed[c] != 0;
  if (c >= -8 && c <= -1) return g_mousePressed[-c - 1] != 0;
  return false;
}
bool CodeDown(int c) {
  if (c >= 1 && c <= 255) return g_keyDown[c] != 0;
  if (c >= -8 && c <= -1) return g_mouseDown[-c - 1] != 0;
  return false;
}
bool CodeReleased(int c) {
  if (c >= 1 && c <= 255) return g_keyReleased[c] != 0;
  if (c >= -8 && c <= -1) return g_mouseReleased[-c - 1] != 0;
  return false;
}

}  // namespace

// True when the pair goes from up to down: pressing the primary while the secondary is already
// held gives false, but pressing both in one frame gives true.
bool KeyBinding::IsPressed() const {
  bool p1 = CodePressed(primary), p2 = CodePressed(secondary);
  bool d1 = CodeDown(primary), d2 = CodeDown(secondary);
  return (p1 && (!d2 || p2)) || (!p1 && p2 && !d1);
}

bool KeyBinding::IsDown() const { return CodeDown(primary) || CodeDown(secondary); }

bool KeyBinding::IsReleased() const {
  return (CodeReleased(primary) && !CodeDown(secondary)) || (CodeReleased(secondary) && !CodeDown(primary));
}

// The new code goes first and the old primary replaces the secondary: {200, -1} assigned 17
// becomes {17, 200}. With an empty primary the secondary is kept.
void KeyBinding::Assign(int code) {
  if (!IsValidBindingCode(code)) return;
  if (code == primary || code == secondary) return;
  if (primary != 0) secondary = primary;
  primary = int16_t(code);
}

void KeyBinding::Clear() { primary = secondary = 0; }

// Any layout other than 1 loads the second table.
void LoadDefaultBindings(int layout) {
  std::memcpy(g_keyBindings, layout == 1 ? kLayout1 : kLayout2, sizeof g_keyBindings);
}

void BackupBindings() { std::memcpy(g_savedKeyBindings, g_keyBindings, sizeof g_keyBindings); }
void RestoreBindings() { std::memcpy(g_keyBindings, g_savedKeyBindings, sizeof g_keyBindings); }
