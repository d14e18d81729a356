// Rings spreading on water where the runner wades or swims, where a fish jumps, and by
// themselves at a map's spots while the runner is near: flat textured squares that grow and
// fade over five seconds, drawn far to near among the trees through the visible-tree list.
#pragma once
#include <cstdint>

namespace gfx {
class Device;
}

constexpr int kWaterRingCount = 50;
constexpr int kMaxRingSpots = 10;

struct WaterRing {
  float x = 0, y = 0, z = 0;
  float age = 0;
  float rate = 0;  // 1 while alive, 0 when off
  uint8_t fresh = 0;  // not yet offered to the visible-tree list
};

bool InitWaterRings(gfx::Device* device, const char* ringsPath, int slot);
void UninitWaterRings();
void AddWaterRing(float x, float y, float z);
void SpawnWaterRings(float dt, float x, float z);
void UpdateWaterRings(float dt, const float viewer[3], const float direction[2], uint8_t listRebuilt);
void DrawWaterRing(gfx::Device* device, int ring);

// For tests: the pool and the spots read from map.rings.
const WaterRing& GetWaterRing(int i);
int GetRingSpotCount();
