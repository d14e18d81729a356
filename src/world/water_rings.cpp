/*
 * Keeps a fixed pool of rings, ages them each frame and draws each live one as a scaled, fading
 * square. InitWaterRings builds the shared square and texture and reads the map's spots.
 * AddWaterRing then starts a ring, called directly or by SpawnWaterRings for spots near the given
 * position. UpdateWaterRings ages the pool and enters rings in the sorted list under their pool
 * index, the number DrawWaterRing takes.
 */
#include "world/water_rings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "world/tree_grid.h"

namespace {

constexpr uint32_t kColourKey = 0xff00ff00u;
// Seconds a ring lives. Its age is also its scale, so this is the half-width of the square at the
// end as well.
constexpr float kRingLife = 5;
constexpr float kSpotReach = 20;

struct RingVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The struct must match kRingFvf byte for byte: 12 for the position, 4 for the colour, 8 for one
// texture pair.
static_assert(sizeof(RingVertex) == 24);
constexpr uint32_t kRingFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

WaterRing g_rings[kWaterRingCount];
// The slot the next ring takes. Slots are filled in turn, so when the pool is full this is the
// oldest ring, which is overwritten.
int g_nextRing = 0;
float g_spots[kMaxRingSpots][3];
int g_spotCount = 0;
float g_spawnTimer = 0;
gfx::VertexBuffer* g_square = nullptr;
gfx::Texture* g_ringTexture = nullptr;

// The value after the n-th comma of a line (n = 0: the line's start).
float Field(const char* line, int n) {
  const char* p = line;
  for (int i = 0; i < n && p; ++i) {
    // A missing comma leaves p null, which ends the loop and makes the field 0: in "3,4" field 2
    // reads as 0.
    p = std::strchr(p, ',');
    if (p) ++p;
  }
  return p ? std::strtof(p, nullptr) : 0.0f;
}

void ReadSpots(const char* path, int slot) {
  g_spotCount = 0;
  const uint32_t flags = slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk;
  if (!path || !ZipLoad::FileExists(slot, path, flags)) return;
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, path, flags);
  if (!f) return;
  char line[128];
  if (!f->GetLine(0, line, sizeof line)) return;
  const int listed = std::atoi(line);
  for (int i = 0; i < listed && g_spotCount < kMaxRingSpots; ++i) {
    if (!f->GetLine(i + 1, line, sizeof line)) break;
    for (int k = 0; k < 3; ++k) g_spots[g_spotCount][k] = Field(line, k);
    // x and z are compared with the viewer's position later, so a line where either is not finite
    // is not counted and the next line overwrites its slot.
    if (std::isfinite(g_spots[g_spotCount][0]) && std::isfinite(g_spots[g_spotCount][2])) ++g_spotCount;
  }
}

}  // namespace

// Wraps an index from either side into the pool: -1 gives (-1 + 50) % 50 = 49.
const WaterRing& GetWaterRing(int i) { return g_rings[(i % kWaterRingCount + kWaterRingCount) % kWaterRingCount]; }
int GetRingSpotCount() { return g_spotCount; }

bool InitWaterRings(gfx::Device* device, const char* ringsPath, int slot) {
  // 1.
  UninitWaterRings();
  g_nextRing = 0;
  g_spotCount = 0;
  g_spawnTimer = 0;  // each world starts the spots' rhythm afresh
  if (!device || gfx::Failed(device->CreateVertexBuffer(4 * sizeof(RingVertex), &g_square))) {
    g_square = nullptr;
    return false;
  }
  void* data = nullptr;
  if (gfx::Failed(g_square->Lock(&data))) return false;
  const RingVertex square[4] = {{-1, 0, 1, 0xffffffffu, 0, 0},
                                {1, 0, 1, 0xffffffffu, 1, 0},
                                {-1, 0, -1, 0xffffffffu, 0, 1},
                                {1, 0, -1, 0xffffffffu, 1, 1}};
  std::memcpy(data, square, sizeof square);
  if (gfx::Failed(g_square->Unlock())) return false;
  // 2.
  const char* file = g_placeholderTextures ? "misc/disk.tga" : "misc/waterrings.tga";
  const gfx::Result r = device->CreateTextureFromFile(file, 0, 0, kColourKey, &g_ringTexture);
  if (gfx::Failed(r)) {
    g_ringTexture = nullptr;
    ErrorLog("[%s] %s\n", "misc/waterrings.tga", gfx::ResultName(r));
    return false;
  }
  // 3.
  for (WaterRing& w : g_rings) w.rate = 0;
  // 4.
  ReadSpots(ringsPath, slot);
  return true;
}

void UninitWaterRings() {
  if (g_ringTexture) g_ringTexture->Release();
  g_ringTexture = nullptr;
  if (g_square) g_square->Release();
  g_square = nullptr;
}

void AddWaterRing(float x, float y, float z) {
  WaterRing& w = g_rings[g_nextRing];
  w.x = x;
  w.y = y;
  w.z = z;
  w.age = 0;
  w.rate = 1;
  w.fresh = 1;
  g_nextRing = (g_nextRing + 1) % kWaterRingCount;
}

void SpawnWaterRings(float dt, float x, float z) {
  g_spawnTimer -= dt;
  if (g_spawnTimer >= 0) return;
  // The reach is a square, not a circle: x and z are each tested alone, and height does not count.
  for (int i = 0; i < g_spotCount; ++i)
    if (std::fabs(g_spots[i][0] - x) < kSpotReach && std::fabs(g_spots[i][2] - z) < kSpotReach)
      AddWaterRing(g_spots[i][0], g_spots[i][1], g_spots[i][2]);
  // Rand() % 500 is 0 to 499, so the next wait is 0.1 to 0.599 seconds, shared by all spots.
  g_spawnTimer = float(Rand() % 500) * 0.001f + 0.1f;
}

void UpdateWaterRings(float dt, const float viewer[3], const float direction[2], uint8_t listRebuilt) {
  for (int i = 0; i < kWaterRingCount; ++i) {
    WaterRing& w = g_rings[i];
    if (w.rate == 0) continue;
    w.age += dt * w.rate;
    if (w.age > kRingLife) {
      w.rate = 0;
      continue;
    }
    // Distance along the view direction, negative behind the viewer. The square reaches up to 5
    // units from its centre along each axis, so rings centred up to 5 behind are still listed.
    const float depth = (w.x - viewer[0]) * direction[0] + (w.z - viewer[2]) * direction[1];
    if ((listRebuilt || w.fresh) && depth > -5) AddSortedTriangle(-1, i, depth, 100, 0);
    // Cleared even if the ring was too far behind to be listed; it then waits for the next
    // rebuild. Left set, the ring would be entered again on every frame.
    w.fresh = 0;
  }
}

void DrawWaterRing(gfx::Device* device, int ring) {
  if (!device || ring < 0 || ring >= kWaterRingCount || !g_square) return;
  const WaterRing& w = g_rings[ring];
  // A list entry can outlast its ring when the list is not rebuilt, so dead rings are skipped
  // here.
  if (w.rate == 0) return;
  // 1.
  device->SetTexture(0, g_ringTexture);
  device->SetVertexFormat(kRingFvf);
  device->SetStreamSource(g_square, int(sizeof(RingVertex)));
  // 2.
  const int alpha = std::max(0, std::min(255, int((6 - w.age) * 6.375f)));
  // Alpha falls from 38 at age 0 to 6 at age 5, so a ring is already faint when it vanishes.
  device->SetRenderState(gfx::kRsTextureFactor, (uint32_t(alpha) << 24) | 0x00ffffffu);
  // 3.
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
  // Scaling comes before the move, so the ring grows about its own centre.
  device->SetTransform(gfx::kTransformWorld,
                       gfx::Multiply(gfx::MatrixScaling(w.age, 1, w.age), gfx::MatrixTranslation(w.x, w.y, w.z)));
  device->DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
}
