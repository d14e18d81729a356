/*
 * Runs each writer in turn over one shared world; a failure lowers the result without skipping
 * later writers.
 */
#include "world.h"

#include "world_files.h"

namespace mkdata {

bool GenerateWorld(const std::string& outDir) {
  using namespace world;
  const World& w = GetWorld();
  bool ok = WriteTerrainFiles(w, outDir);
  ok = WriteMapImage(w, outDir) && ok;
  ok = WriteEvents(w, outDir) && ok;
  ok = WriteModels(outDir) && ok;
  ok = WriteSkies(outDir) && ok;
  return ok;
}

}  // namespace mkdata
