/*
 * Builds an options record in memory and writes its raw bytes, so the file has the same layout as
 * the struct.
 */
#include "options_file.h"

#include <cstring>

#include "app/options.h"
#include "framework/key_bindings.h"
#include "platform/files.h"
#include "services/hash.h"

namespace mkdata {

bool WriteOptionsFile(const std::string& outDir) {
  Options o;
  FillOptionsDefaults(&o);
  o.flags |= OPTION_WINDOWED;
  // Layout 1 is read through the global binding table, so its contents are saved and put back.
  KeyBinding saved[ACTION_COUNT];
  std::memcpy(saved, g_keyBindings, sizeof saved);
  LoadDefaultBindings(1);
  std::memcpy(o.keyBindings, g_keyBindings, sizeof o.keyBindings);
  std::memcpy(g_keyBindings, saved, sizeof saved);
  // The checksum covers its own field, which must therefore be zero while it is computed.
  o.crc = 0;
  o.crc = Crc32(&o, sizeof o);
  if (!plat::MakeDir(outDir + "/misc")) return false;
  return plat::WriteWholeFile(outDir + "/misc/options.cfg", &o, sizeof o);
}

}  // namespace mkdata
