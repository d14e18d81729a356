// libFuzzer entry for the T3D readers: the first byte picks the map-object flag and
// whether the rest is the T3D file or its region file (beside a small valid terrain).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

const char kTerrain[] =
    "num_textures=1\n0 grass.jpg\nnum_points=4\nnum_tris=2\n"
    "p 0 0 10 0 0 ffffffff\np 64 0 10 8 0 ffffffff\np 0 64 12 0 8 ffffffff\np 64 64 12 8 8 ffffffff\n"
    "t 0 1 2 4 31 8 0 14\nt 1 3 2 4 31 8 0 14\n";

std::vector<uint8_t> g_t3d, g_region;
bool g_hasRegion = false;

// The region name is refused unless this input supplied one, so an earlier input's region cannot
// leak in.
bool Read(int, const char* path, std::vector<uint8_t>* out) {
  std::string p = path;
  if (p == "maps/f/map.t3d") {
    *out = g_t3d;
    return true;
  }
  if (p == "maps/f/map.region" && g_hasRegion) {
    *out = g_region;
    return true;
  }
  return false;
}

bool AnyTexture(const char*, uint32_t, int, int, int) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SetT3DFileReader(Read);
  SetTerrainTextureLoader(AnyTexture);
  uint8_t mode = data[0];
  std::vector<uint8_t> body(data + 1, data + size);
  // Mode 3 loads the input as a region beside kTerrain with the flag set; mode 0 loads it as the
  // terrain with the flag clear.
  if (mode & 2) {
    // The last byte of the literal is its terminator, which is not part of the file.
    g_t3d.assign(kTerrain, kTerrain + sizeof kTerrain - 1);
    g_region = body;
    g_hasRegion = true;
  } else {
    g_t3d = body;
    g_hasRegion = false;
  }
  if (LoadT3D("maps/f", "maps/f/map.t3d", (mode & 1) != 0, 0)) {
    BuildTriQuadtree();
    // Twelve probes run from (-5, 65) to (66.5, -6.5), so on kTerrain's 64 by 64 square they start
    // and end outside it.
    for (float x = -5; x < 70; x += 6.5f) {
      GetGroundHeight(x, 60 - x, nullptr, nullptr);
      const float from[3] = {x, 40, 3};
      float to[3] = {x + 5, -5, 45};
      SegmentHitsTerrain(from, to);
    }
  }
  // Runs after a failed load too, so that nothing half read reaches the next input.
  ReleaseTexList();
  return 0;
}
