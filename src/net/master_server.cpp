#include "net/master_server.h"

#include <array>
#include <cstdint>

#include "app/journal.h"
#include "services/section_file.h"
#include "services/zip_load.h"

namespace {

constexpr uint8_t kTextKey = 0x5d;
constexpr const char* kSettingsPath = "misc/master.cfg";
constexpr const char* kSection = "master";

template <size_t N>
consteval std::array<uint8_t, N> Scramble(const char (&text)[N]) {
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = uint8_t(uint8_t(text[i]) ^ kTextKey);
  return out;
}

constexpr auto kDefaultHost = Scramble("master.ravelmoor.org");
constexpr auto kDefaultListPath = Scramble("/games/list.txt");
constexpr auto kDefaultUpdatePath = Scramble("/games/register");

template <size_t N>
void Setting(const SectionFile& file, const char* key, const std::array<uint8_t, N>& def, char* out, size_t size) {
  char value[128];
  if (file.GetString(kSection, key, value, sizeof value) && value[0]) {
    size_t i = 0;
    for (; value[i] && i + 1 < size; ++i) out[i] = value[i];
    out[i] = 0;
  } else {
    UnscrambleString(out, size, def.data(), def.size(), kTextKey);
  }
}

}  // namespace

MasterServerSettings LoadMasterServerSettings() {
  SectionFile file;
  file.Load(kSettingsPath);
  JournalSectionFile(&file);
  MasterServerSettings s;
  Setting(file, "host", kDefaultHost, s.host, sizeof s.host);
  Setting(file, "listpath", kDefaultListPath, s.listPath, sizeof s.listPath);
  Setting(file, "updatepath", kDefaultUpdatePath, s.updatePath, sizeof s.updatePath);
  return s;
}
