#include "net/master_server.h"

#include "app/journal.h"
#include "services/section_file.h"
#include "services/zip_load.h"

namespace {

constexpr const char* kSettingsPath = "misc/master.cfg";
constexpr const char* kSection = "master";

// The master server lies outside this program: no host is built in. Until misc/master.cfg
// names one, games are found on the LAN only and hosted games are not registered.
constexpr const char* kDefaultListPath = "/games/list.txt";
constexpr const char* kDefaultUpdatePath = "/games/register";

void Setting(const SectionFile& file, const char* key, const char* def, char* out, size_t size) {
  char value[128];
  const char* from = file.GetString(kSection, key, value, sizeof value) && value[0] ? value : def;
  size_t i = 0;
  for (; from[i] && i + 1 < size; ++i) out[i] = from[i];
  out[i] = 0;
}

}  // namespace

MasterServerSettings LoadMasterServerSettings() {
  SectionFile file;
  file.Load(kSettingsPath);
  JournalSectionFile(&file);
  MasterServerSettings s;
  Setting(file, "host", "", s.host, sizeof s.host);
  Setting(file, "listpath", kDefaultListPath, s.listPath, sizeof s.listPath);
  Setting(file, "updatepath", kDefaultUpdatePath, s.updatePath, sizeof s.updatePath);
  return s;
}
