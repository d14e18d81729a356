// The record of every user setting, stored as a raw 1672-byte copy in misc/options.cfg.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/key_bindings.h"

enum OptionFlags : uint8_t {
  OPTION_WINDOWED = 0x01,
  OPTION_WATER_REFLECTIONS = 0x02,
  OPTION_ANIMALS = 0x04,
  OPTION_SHADOWS = 0x08,  // shadows by day, headlamp at night; needs a stencil buffer
  OPTION_FIRST_PERSON = 0x10,
  OPTION_HELP_TIPS = 0x20,
};

struct Options {
  float volume;
  float viewRange;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t textureSize;
  float gamma;
  uint8_t flags;
  char playerName[50];
  uint8_t reserved79[33];
  int32_t reserved112;
  KeyBinding keyBindings[ACTION_COUNT];
  uint8_t invertMouse;
  uint8_t padding189[3];
  float mouseSensitivity;
  uint8_t mapKeyToggle;
  char language[50];
  uint8_t mapFade;
  uint8_t mapWindow;
  uint8_t padding249[3];
  float reviewSplitX;
  float reviewSplitY1;
  float reviewSplitY2;
  uint32_t reviewFlags;
  uint8_t reserved268[400];
  uint32_t crc;
  uint8_t reserved672[40];
  uint8_t reserved712;
  uint8_t reserved713;
  uint8_t reserved714[958];
};

constexpr size_t kOptionsFileSize = 1672;
static_assert(sizeof(Options) == kOptionsFileSize, "the file is the record as it lies in memory");
static_assert(offsetof(Options, volume) == 0);
static_assert(offsetof(Options, viewRange) == 4);
static_assert(offsetof(Options, width) == 8);
static_assert(offsetof(Options, height) == 12);
static_assert(offsetof(Options, depth) == 16);
static_assert(offsetof(Options, textureSize) == 20);
static_assert(offsetof(Options, gamma) == 24);
static_assert(offsetof(Options, flags) == 28);
static_assert(offsetof(Options, playerName) == 29);
static_assert(offsetof(Options, reserved79) == 79);
static_assert(offsetof(Options, reserved112) == 112);
static_assert(offsetof(Options, keyBindings) == 116);
static_assert(offsetof(Options, invertMouse) == 188);
static_assert(offsetof(Options, padding189) == 189);
static_assert(offsetof(Options, mouseSensitivity) == 192);
static_assert(offsetof(Options, mapKeyToggle) == 196);
static_assert(offsetof(Options, language) == 197);
static_assert(offsetof(Options, mapFade) == 247);
static_assert(offsetof(Options, mapWindow) == 248);
static_assert(offsetof(Options, padding249) == 249);
static_assert(offsetof(Options, reviewSplitX) == 252);
static_assert(offsetof(Options, reviewSplitY1) == 256);
static_assert(offsetof(Options, reviewSplitY2) == 260);
static_assert(offsetof(Options, reviewFlags) == 264);
static_assert(offsetof(Options, reserved268) == 268);
static_assert(offsetof(Options, crc) == 668);
static_assert(offsetof(Options, reserved672) == 672);
static_assert(offsetof(Options, reserved712) == 712);
static_assert(offsetof(Options, reserved713) == 713);
static_assert(offsetof(Options, reserved714) == 714);

extern Options g_options;

constexpr const char* kOptionsFileName = "misc/options.cfg";

// The defaults (the bindings stay zero); g_options gets them before the program starts.
void FillOptionsDefaults(Options* options);
void InitOptionsDefaults();

// The change-detection value: CRC-32 of the record taken while its crc field is 0.
uint32_t OptionsChangeValue(const Options& options);
bool OptionsChanged();

// Start-up: reads misc/options.cfg when it is exactly 1672 bytes (any other size keeps the
// defaults with layout 1 bindings), makes its bindings the live ones, checks every value
// once and stores the change value. Nothing happens when the file does not open.
void LoadOptionsFile();
// Copies the live bindings in, writes the record and stores the change value; false (and
// nothing written) when the file cannot be created.
bool SaveOptionsFile();
// Shut-down: saves only when the record changed since it was loaded or saved.
bool SaveOptionsIfChanged();

// The once-after-load check: binding codes outside the key and button ranges become 0, the
// texts are terminated, language and player name must be safe file-name stems, numbers are
// clamped and NaN takes the default.
void ValidateOptions(Options* options);
// A name that may become a file-name stem under the base folder.
bool IsSafeFileStem(const char* name);
