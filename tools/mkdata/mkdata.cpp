/*
 * Makes the misc folder, then runs the three writers in turn and stops at the first failure,
 * without removing what earlier steps wrote.
 */
#include "mkdata.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "interface_data.h"
#include "options_file.h"
#include "world.h"

namespace mkdata {

bool Generate(const std::string& outDir) {
  std::error_code ec;
  std::filesystem::create_directories(outDir + "/misc", ec);
  // A folder that already exists sets no error, so repeat runs pass.
  if (ec) {
    std::fprintf(stderr, "ravelmoor-mkdata: cannot create %s/misc\n", outDir.c_str());
    return false;
  }
  if (!GenerateInterface(outDir)) return false;
  if (!GenerateWorld(outDir)) return false;
  if (!WriteOptionsFile(outDir)) {
    std::fprintf(stderr, "ravelmoor-mkdata: cannot write misc/options.cfg\n");
    return false;
  }
  return true;
}

}  // namespace mkdata
