/*
 * Presents SDL's keyboard and mouse as polled snapshots in DirectInput key codes, where 0x80 marks
 * a key or button as held. A device must be acquired first, which needs keyboard focus.
 * InputHandleEvent then gathers presses and wheel turns between reads, and ReadKeyboard and
 * ReadMouse merge them with SDL's current state and clear them. A read that finds the focus gone
 * drops the acquisition, and the caller has to acquire again. The gathered state lives in plain
 * globals without a lock, so events and reads belong on one thread. TranslateChar and KeyName work
 * from key codes and tables alone.
 */
#include "platform/input.h"

#include <SDL.h>

#include <cstring>
#include <limits>

namespace plat {

namespace {

struct ScanPair {
  SDL_Scancode scancode;
  uint8_t dik;
};

// SDL scan code -> DirectInput key code. The codes end up in options files, so every entry
// is the exact PC set-1 code (extended keys + 128).
const ScanPair kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},           {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_5, 6},           {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},          {SDL_SCANCODE_8, 9},           {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},      {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},         {SDL_SCANCODE_W, 17},          {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},         {SDL_SCANCODE_T, 20},          {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},         {SDL_SCANCODE_I, 23},          {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_S, 31},          {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},         {SDL_SCANCODE_G, 34},          {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},         {SDL_SCANCODE_K, 37},          {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_BACKSLASH, 43},  {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},          {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_B, 48},          {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},      {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_RSHIFT, 54},     {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_SPACE, 57},      {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F2, 60},         {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},        {SDL_SCANCODE_F5, 63},         {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},        {SDL_SCANCODE_F8, 66},         {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_8, 72},       {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_KP_4, 75},       {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_PLUS, 78},    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_3, 81},       {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},       {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},     {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184},   {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_UP, 200},        {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},     {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},     {SDL_SCANCODE_PAGEDOWN, 209},  {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_LGUI, 219},      {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// Both directions of kScanTable, with 0 for no counterpart. Where two scan codes share a key code
// the earlier entry wins the way back, so the order of kScanTable matters: code 43 leads back to
// SDL_SCANCODE_BACKSLASH.
struct Tables {
  uint8_t dikOfScan[SDL_NUM_SCANCODES] = {};
  int16_t scanOfDik[256] = {};
  Tables() {
    for (const ScanPair& p : kScanTable) {
      dikOfScan[p.scancode] = p.dik;
      // The ANSI backslash is the key's own scan code; the ISO '#' shares it.
      if (scanOfDik[p.dik] == 0) scanOfDik[p.dik] = int16_t(p.scancode);
    }
  }
};
// Built once, on the first call, and read-only afterwards.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// US layout by key code: unshifted and shifted characters; letters follow Caps Lock.
struct CharKey {
  uint8_t dik;
  // A shifted value of 0 means that the key gives no character with Shift.
  char plain, shifted;
};
// The keypad's * - + / are listed here and not in kKeypad, because Shift leaves them unchanged.
const CharKey kCharTable[] = {
    {2, '1', '!'},   {3, '2', '@'},  {4, '3', '#'},   {5, '4', '$'},  {6, '5', '%'},
    {7, '6', '^'},   {8, '7', '&'},  {9, '8', '*'},   {10, '9', '('}, {11, '0', ')'},
    {12, '-', '_'},  {13, '=', '+'}, {26, '[', '{'},  {27, ']', '}'}, {39, ';', ':'},
    {40, '\'', '"'}, {41, '`', '~'}, {43, '\\', '|'}, {51, ',', '<'}, {52, '.', '>'},
    {53, '/', '?'},  {57, ' ', ' '}, {86, '\\', '|'}, {55, '*', '*'}, {74, '-', '-'},
    {78, '+', '+'},  {181, '/', '/'},
};
const char kLetterRow1[] = "qwertyuiop";  // 16..25
const char kLetterRow2[] = "asdfghjkl";   // 30..38
const char kLetterRow3[] = "zxcvbnm";     // 44..50
// Keypad digits give characters only without Shift (with it they are cursor keys).
const CharKey kKeypad[] = {{71, '7', 0}, {72, '8', 0}, {73, '9', 0}, {75, '4', 0}, {76, '5', 0},
                           {77, '6', 0}, {79, '1', 0}, {80, '2', 0}, {81, '3', 0}, {82, '0', 0},
                           {83, '.', 0}};

// Indexed directly by key code. The list ends at 88, so later elements are null and KeyName goes
// on to kExtendedNames for them.
const char* const kKeyNames[256] = {
    "",           "Esc",        "1",         "2",        "3",         "4",        "5",
    "6",          "7",          "8",         "9",        "0",         "-",        "=",
    "Backspace",  "Tab",        "Q",         "W",        "E",         "R",        "T",
    "Y",          "U",          "I",         "O",        "P",         "[",        "]",
    "Enter",      "Ctrl",       "A",         "S",        "D",         "F",        "G",
    "H",          "J",          "K",         "L",        ";",         "'",        "`",
    "Shift",      "\\",         "Z",         "X",        "C",         "V",        "B",
    "N",          "M",          ",",         ".",        "/",         "Right Shift", "Num *",
    "Alt",        "Space",      "Caps Lock", "F1",       "F2",        "F3",       "F4",
    "F5",         "F6",         "F7",        "F8",       "F9",        "F10",      "Num Lock",
    "Scroll Lock", "Num 7",     "Num 8",     "Num 9",    "Num -",     "Num 4",    "Num 5",
    "Num 6",      "Num +",      "Num 1",     "Num 2",    "Num 3",     "Num 0",    "Num Del",
    "",           "",           "\\",        "F11",      "F12",
};

struct ExtendedName {
  uint8_t dik;
  const char* name;
};
const ExtendedName kExtendedNames[] = {
    {156, "Num Enter"}, {157, "Right Ctrl"}, {181, "Num /"},     {183, "Prnt Scrn"},
    {184, "Right Alt"}, {197, "Pause"},      {199, "Home"},      {200, "Up"},
    {201, "Page Up"},   {203, "Left"},       {205, "Right"},     {207, "End"},
    {208, "Down"},      {209, "Page Down"},  {210, "Insert"},    {211, "Delete"},
    {219, "Left Win"},  {220, "Right Win"},  {221, "Application"},
};

bool g_keyboardAcquired = false;
bool g_mouseAcquired = false;
// Wheel movement since the last read, 120 for each notch.
int64_t g_wheel = 0;
// Presses seen as events since the last read. SDL's state only tells what is held when we
// look, so a click or a key tap that goes down and up between two frames would never show;
// a latched press reads as held once, and the next read gives its release.
uint8_t g_buttonLatch[5];
// Indexed by SDL scan code, not by key code; ReadKeyboard translates it together with SDL's state.
uint8_t g_keyLatch[SDL_NUM_SCANCODES];

// SDL numbers left, middle, right, X1, X2; the game's order is left, right, middle, X1, X2.
const int kSdlButtons[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};

// Gives the button's place in the game's order, or -1 for one beyond the five, which the caller
// must not use as an index.
int ButtonIndex(int sdlButton) {
  for (int b = 0; b < 5; ++b)
    if (kSdlButtons[b] == sdlButton) return b;
  return -1;
}

// The SDL_WasInit test makes this answer false when video is not running, so the focus query is
// made only with video up. The mouse functions rely on keyboard focus too.
bool HasFocus() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr; }

}  // namespace

// 0 stands for both an out-of-range scan code and a key without a code; SDL_SCANCODE_UP gives 200.
int DikFromScancode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return GetTables().dikOfScan[scancode];
}

int ScancodeFromDik(int dik) {
  if (dik < 0 || dik > 255) return 0;
  return GetTables().scanOfDik[dik];
}

// Latches are cleared even when there is no focus, so presses from before the call do not show up
// later. Keys still held down are seen through SDL's state.
bool AcquireKeyboard() {
  std::memset(g_keyLatch, 0, sizeof g_keyLatch);
  g_keyboardAcquired = HasFocus();
  return g_keyboardAcquired;
}

bool AcquireMouse() {
  if (!HasFocus()) {
    g_mouseAcquired = false;
    return false;
  }
  // Relative mode hides the desktop cursor; the game draws its own. Where the video driver
  // cannot confine the pointer, SDL still reports the motion, which is all we read.
  SDL_SetRelativeMouseMode(SDL_TRUE);
  // SDL returns the motion since the previous call, so this reading is thrown away to keep earlier
  // movement out of the first ReadMouse.
  int ignoredX, ignoredY;
  SDL_GetRelativeMouseState(&ignoredX, &ignoredY);
  g_wheel = 0;
  std::memset(g_buttonLatch, 0, sizeof g_buttonLatch);
  g_mouseAcquired = true;
  return true;
}

void UnacquireKeyboard() { g_keyboardAcquired = false; }

// Relative mode is switched off only if AcquireMouse had switched it on and video is still
// running. Calling this twice does no harm.
void UnacquireMouse() {
  if (g_mouseAcquired && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
  g_mouseAcquired = false;
  g_wheel = 0;
  std::memset(g_buttonLatch, 0, sizeof g_buttonLatch);
}

bool KeyboardAcquired() { return g_keyboardAcquired; }
bool MouseAcquired() { return g_mouseAcquired; }

// keys is cleared before any test, so a false return also means that no key reads as held. After a
// loss of focus the result stays false until AcquireKeyboard succeeds, even if the focus comes
// back.
bool ReadKeyboard(uint8_t keys[256]) {
  std::memset(keys, 0, 256);
  if (!g_keyboardAcquired) return false;
  if (!HasFocus()) {
    g_keyboardAcquired = false;
    return false;
  }
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  const Tables& t = GetTables();
  // Several scan codes can set the same key code, and one held key is enough. Scan codes without a
  // key code are skipped, which keeps keys[0] at zero.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    if (((sc < count && state[sc]) || g_keyLatch[sc]) && t.dikOfScan[sc]) keys[t.dikOfScan[sc]] = 0x80;
  std::memset(g_keyLatch, 0, sizeof g_keyLatch);
  return true;
}

bool ReadMouse(RawMouse* mouse) {
  std::memset(mouse, 0, sizeof *mouse);
  if (!g_mouseAcquired) return false;
  if (!HasFocus()) {
    // Goes through UnacquireMouse rather than just clearing the flag, so that the desktop gets its
    // cursor back.
    UnacquireMouse();
    return false;
  }
  int x = 0, y = 0;
  // Each call resets SDL's motion count, so dx and dy cover the time since the last read. A second
  // caller elsewhere would take motion away from this one.
  Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
  mouse->dx = x;
  mouse->dy = y;
  int64_t dz = g_wheel;
  // g_wheel may hold up to 2^40, so it is limited to the 32-bit range before the narrowing cast.
  if (dz > std::numeric_limits<int32_t>::max()) dz = std::numeric_limits<int32_t>::max();
  if (dz < std::numeric_limits<int32_t>::min()) dz = std::numeric_limits<int32_t>::min();
  mouse->dz = int32_t(dz);
  g_wheel = 0;
  for (int b = 0; b < 5; ++b)
    mouse->buttons[b] = ((buttons & SDL_BUTTON(kSdlButtons[b])) || g_buttonLatch[b]) ? 0x80 : 0;
  std::memset(g_buttonLatch, 0, sizeof g_buttonLatch);
  return true;
}

// sdlEvent must point to an SDL_Event; null is ignored. Events for a device that is not acquired
// leave no trace.
void InputHandleEvent(const void* sdlEvent) {
  const SDL_Event* e = static_cast<const SDL_Event*>(sdlEvent);
  if (!e) return;
  if (e->type == SDL_MOUSEBUTTONDOWN) {
    int b = ButtonIndex(e->button.button);
    if (g_mouseAcquired && b >= 0) g_buttonLatch[b] = 1;
    return;
  }
  if (e->type == SDL_KEYDOWN) {
    int sc = e->key.keysym.scancode;
    // Automatic repeats are left out: one arriving just before the release would make the key read
    // as held once more after it was let go.
    if (g_keyboardAcquired && !e->key.repeat && sc >= 0 && sc < SDL_NUM_SCANCODES) g_keyLatch[sc] = 1;
    return;
  }
  if (e->type != SDL_MOUSEWHEEL || !g_mouseAcquired) return;
  int64_t notches = e->wheel.y;
  // With a flipped wheel SDL reports the opposite sign, so negating it restores the usual
  // direction.
  if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  int64_t next = g_wheel + notches * 120;
  // A stuck or runaway wheel cannot overflow the count.
  if (next > (int64_t(1) << 40)) next = int64_t(1) << 40;
  if (next < -(int64_t(1) << 40)) next = -(int64_t(1) << 40);
  g_wheel = next;
}

// Returns the character for a key in the state that keys describes, or 0 for none. keys has the
// layout ReadKeyboard fills; Num Lock plays no part.
int TranslateChar(int dik, const uint8_t keys[256], bool capsLock) {
  if (dik <= 0 || dik > 255) return 0;
  if (keys[29] || keys[157]) return 0;  // Ctrl gives control codes, never text
  bool shift = keys[42] || keys[54];
  // Codes within a letter row are consecutive, so the distance from the first one is the index: 18
  // - 16 = 2 gives 'e'. -1 means the key is not in this row.
  auto letter = [&](const char* row, int first) -> int {
    int i = dik - first;
    if (i < 0 || i >= int(std::strlen(row))) return -1;
    char c = row[i];
    // Shift and Caps Lock cancel each other: either one alone gives a capital, both together a
    // small letter. The tables below look at Shift only, so Caps Lock does not affect digits or
    // signs.
    return (shift != capsLock) ? c - 'a' + 'A' : c;
  };
  int c;
  if ((c = letter(kLetterRow1, 16)) >= 0) return c;
  if ((c = letter(kLetterRow2, 30)) >= 0) return c;
  if ((c = letter(kLetterRow3, 44)) >= 0) return c;
  for (const CharKey& k : kCharTable)
    if (k.dik == dik) return shift ? k.shifted : k.plain;
  for (const CharKey& k : kKeypad)
    if (k.dik == dik) return shift ? 0 : k.plain;
  return 0;
}

// The result is never null; an unknown or unnamed code gives an empty string. The pointer refers
// to constant text that the caller must not free.
const char* KeyName(int dik) {
  if (dik <= 0 || dik > 255) return "";
  if (dik < int(sizeof kKeyNames / sizeof kKeyNames[0]) && kKeyNames[dik]) return kKeyNames[dik];
  for (const ExtendedName& n : kExtendedNames)
    if (n.dik == dik) return n.name;
  return "";
}

}  // namespace plat
