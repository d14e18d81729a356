#include "tools/world_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace worlddata {

bool RunMkdata(const fs::path& dir) {
  std::string cmd = std::string("\"") + RAVELMOOR_MKDATA + "\" \"" + dir.string() + "\" > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

fs::path FreshTempDir(const char* tag, const fs::path& parent) {
  std::random_device rd;
  fs::path p = parent / (std::string("ravelmoor-") + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  fs::remove_all(p);
  return p;
}

// One generated folder shared by the tests of a build: made once next to the generator and
// kept while the generator binary stays the same.
const fs::path& WorldData() {
  static fs::path dir;
  if (!dir.empty()) return dir;
  fs::path exe(RAVELMOOR_MKDATA);
  fs::path cache = exe.parent_path() / "mkdata-world-cache";
  std::error_code ec;
  std::string stamp = std::to_string(fs::file_size(exe, ec)) + ":" +
                      std::to_string(fs::last_write_time(exe, ec).time_since_epoch().count());
  auto stampOf = [](const fs::path& d) {
    std::ifstream in(d / "stamp.txt");
    std::string s;
    std::getline(in, s);
    return s;
  };
  if (stampOf(cache) == stamp) return dir = cache;
  // Made beside the cache, so it can be renamed into place.
  fs::path tmp = FreshTempDir("world", cache.parent_path());
  if (!RunMkdata(tmp)) {
    ADD_FAILURE() << "ravelmoor-mkdata failed";
    return dir = tmp;
  }
  std::ofstream(tmp / "stamp.txt") << stamp << "\n";
  // Other test processes may be doing the same: a cache with this build's stamp is never
  // removed, a stale one is moved aside before ours takes its place.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (stampOf(cache) == stamp) {
      fs::remove_all(tmp, ec);
      return dir = cache;
    }
    if (fs::exists(cache)) {
      fs::path aside = FreshTempDir("stale", cache.parent_path());
      fs::rename(cache, aside, ec);
      fs::remove_all(aside, ec);
    }
    fs::rename(tmp, cache, ec);
    if (!ec) return dir = cache;
  }
  return dir = tmp;
}

void CopyWorldParts(const fs::path& dest, std::initializer_list<const char*> parts) {
  for (const char* p : parts) {
    fs::create_directories((dest / p).parent_path());
    fs::copy(WorldData() / p, dest / p, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

bool CopyAllData(const fs::path& dest) {
  std::error_code ec;
  fs::create_directories(dest, ec);
  fs::copy(WorldData(), dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  fs::remove(dest / kStampFile, ec);
  return fs::exists(dest / "misc/mousepointer.tga");
}

}  // namespace worlddata

// Run once by CTest before every other test (see CMakeLists.txt), so that parallel test
// processes find the shared folder made instead of all making it at once.
TEST(SharedData, DISABLED_Generate) { ASSERT_TRUE(std::filesystem::exists(worlddata::WorldData() / "misc/mousepointer.tga")); }
