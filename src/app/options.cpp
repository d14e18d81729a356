/*
 * Keeps the user settings in one global record and moves it to and from disk as raw bytes.
 * Defaults fill the record before main runs; loading may replace it, then checks it, copies its
 * key bindings to the live table and stores a checksum. Saving copies the live bindings back
 * first. A later checksum that differs from the stored one means there is something to save.
 */
#include "app/options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/log.h"
#include "platform/files.h"
#include "services/hash.h"

Options g_options;

namespace {

struct OptionsDefaultsAtStart {
  OptionsDefaultsAtStart() { InitOptionsDefaults(); }
} g_optionsDefaultsAtStart;

float CheckedFraction(float v, float def) {
  // NaN has to be caught first: it fails both comparisons below and would be returned unchanged.
  if (std::isnan(v)) return def;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void TerminateText(char* field, size_t size, const char* def) {
  // Terminating before the check keeps the name scan inside the field. A refused name is wiped in
  // full, so no old bytes stay behind the default in the saved record.
  field[size - 1] = 0;
  if (!IsSafeFileStem(field)) {
    std::memset(field, 0, size);
    std::snprintf(field, size, "%s", def);
  }
}

}  // namespace

void FillOptionsDefaults(Options* o) {
  // Zeroing first also settles the reserved and padding bytes, which count in the checksum, and
  // terminates the two texts copied without their terminators.
  std::memset(o, 0, sizeof *o);
  o->volume = 1.0f;
  o->viewRange = 0.1f;
  o->width = 800;
  o->height = 600;
  o->depth = 16;
  o->textureSize = 128;
  o->gamma = 0.5f;
  o->flags = OPTION_ANIMALS | OPTION_HELP_TIPS;
  std::memcpy(o->playerName, "Tamsel", 6);
  o->mouseSensitivity = 0.5f;
  o->mapKeyToggle = 1;
  std::memcpy(o->language, "English", 7);
  o->mapWindow = 3;
  o->reviewSplitX = 0.65f;
  o->reviewSplitY1 = 0.5f;
  o->reviewSplitY2 = 0.7f;
  o->reviewFlags = 0xA003;
}

void InitOptionsDefaults() { FillOptionsDefaults(&g_options); }

uint32_t OptionsChangeValue(const Options& options) {
  Options copy = options;
  copy.crc = 0;
  return Crc32(&copy, sizeof copy);
}

bool OptionsChanged() { return OptionsChangeValue(g_options) != g_options.crc; }

bool IsSafeFileStem(const char* name) {
  if (!name[0] || name[0] == '.') return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) return false;
    if (std::strchr("/\\:*?\"<>|", c)) return false;
    // A single dot inside a name passes, so a.b is accepted while a..b and .a are refused.
    if (c == '.' && p[1] == '.') return false;
  }
  return true;
}

void ValidateOptions(Options* o) {
  Options def;
  FillOptionsDefaults(&def);
  for (KeyBinding& b : o->keyBindings) {
    if (!IsValidBindingCode(b.primary)) b.primary = 0;
    if (!IsValidBindingCode(b.secondary)) b.secondary = 0;
  }
  TerminateText(o->playerName, sizeof o->playerName, def.playerName);
  TerminateText(o->language, sizeof o->language, def.language);
  o->volume = CheckedFraction(o->volume, def.volume);
  o->viewRange = CheckedFraction(o->viewRange, def.viewRange);
  o->gamma = CheckedFraction(o->gamma, def.gamma);
  o->mouseSensitivity = CheckedFraction(o->mouseSensitivity, def.mouseSensitivity);
  o->reviewSplitX = CheckedFraction(o->reviewSplitX, def.reviewSplitX);
  o->reviewSplitY1 = CheckedFraction(o->reviewSplitY1, def.reviewSplitY1);
  o->reviewSplitY2 = CheckedFraction(o->reviewSplitY2, def.reviewSplitY2);
  // The window needs a usable size; the mouse scale divides by it.
  o->width = Clamp(o->width, 320, 16384);
  o->height = Clamp(o->height, 200, 16384);
  // Other depths go to the nearer side of 16: 24 becomes 32 and 8 becomes 16.
  if (o->depth != 16 && o->depth != 32) o->depth = o->depth > 16 ? 32 : 16;
  if (o->textureSize != 0 && o->textureSize != 64 && o->textureSize != 128) o->textureSize = def.textureSize;
}

void LoadOptionsFile() {
  FILE* f = plat::OpenFile(kOptionsFileName, "rb");
  if (!f) return;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  bool read = false;
  if (size == long(kOptionsFileSize) && std::fseek(f, 0, SEEK_SET) == 0) {
    // Reading into a temporary leaves the current settings whole when the read comes up short.
    Options loaded;
    if (std::fread(&loaded, 1, sizeof loaded, f) == sizeof loaded) {
      g_options = loaded;
      read = true;
    }
  }
  if (!read) {
    LoadDefaultBindings(1);
    std::memcpy(g_options.keyBindings, g_keyBindings, sizeof g_keyBindings);
  }
  std::fclose(f);
  ValidateOptions(&g_options);
  std::memcpy(g_keyBindings, g_options.keyBindings, sizeof g_keyBindings);
  InitLog("options loaded\n");
  // The checksum is taken after validation, so corrections made there do not count as a user's
  // change. The field must be 0 while summing, as in OptionsChangeValue.
  g_options.crc = 0;
  g_options.crc = Crc32(&g_options, sizeof g_options);
}

bool SaveOptionsFile() {
  FILE* f = plat::OpenFile(kOptionsFileName, "wb");
  if (!f) return false;
  std::memcpy(g_options.keyBindings, g_keyBindings, sizeof g_keyBindings);
  bool ok = std::fwrite(&g_options, 1, sizeof g_options, f) == sizeof g_options;
  // Closing flushes buffered bytes and can fail by itself, so its result counts too; it stands
  // first so that the file is closed even after a short write.
  ok = std::fclose(f) == 0 && ok;
  // A failed write keeps the old change value, so the next change test tries again.
  if (ok) {
    g_options.crc = 0;
    g_options.crc = Crc32(&g_options, sizeof g_options);
  }
  return ok;
}

bool SaveOptionsIfChanged() {
  if (!OptionsChanged()) return false;
  return SaveOptionsFile();
}
