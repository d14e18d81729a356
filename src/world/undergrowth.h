// Undergrowth: small procedural plants (grass tufts, bushes, ferns, rosettes, branching
// plants) grown around the viewer, kept in one point and triangle store and drawn with one
// texture in a single indexed call from dynamic buffers. Where each plant stands is the
// forest module's (ScatterNearPlants); the shapes and the drawing are here.
#pragma once
#include <cstdint>

#include "platform/gfx_math.h"

namespace gfx {
class Device;
}

// The plant view distance in world units, set by the race's world loading.
extern int32_t g_plantDistance;

struct PlantPoint {
  float x, y, z;
  float u, v;
  uint32_t colour;  // ARGB
};

struct PlantTriangle {
  int32_t i0, i1, i2;
};

constexpr int kPlantPointCapacity = 120000;
constexpr int kPlantIndexCapacity = 150000;
constexpr int kPlantTriangleCapacity = kPlantIndexCapacity / 3;

// The plant generator's state; the placement seeds it from each spot's position, so a spot
// always grows the same plant.
extern uint32_t g_plantSeed;
// One step of the generator: 0 to 65535.
uint32_t PlantRand();

// Creates the buffers, loads misc/plantsdark.tga and allocates both stores; false on any
// failure (the race then runs without undergrowth).
bool InitPlants(gfx::Device* device);
void UninitPlants();
// The dynamic buffers live only as long as the device is not lost or reset.
void InvalidatePlants();
bool RestorePlants(gfx::Device* device);
// Empties the stores; the next draw refills the buffers.
void ResetPlants();
// True between a successful InitPlants and UninitPlants.
bool PlantsLoaded();

// The generators, each at a ground position with an ARGB colour.
void AddGrassTuft(const gfx::Vec3& at, uint32_t colour, float height);
void AddBush(const gfx::Vec3& at, uint32_t colour);
void AddFern(const gfx::Vec3& at, uint32_t colour);
void AddRosette(const gfx::Vec3& at, const gfx::Vec3& groundNormal, uint32_t colour);
void AddBranchPlant(const gfx::Vec3& at, const gfx::Vec3& groundNormal, uint32_t colour);
// A leaf of two triangles from base along direction, as wide as side each way.
void AddLeafQuad(const gfx::Vec3& base, const gfx::Vec3& direction, const gfx::Vec3& side, uint32_t colour);
// A three-sided stem segment, with a shorter side branch when it is large enough.
void AddBranch(const gfx::Vec3& start, const gfx::Vec3& direction, float size, uint32_t colour);

void DrawPlants(gfx::Device* device);

// What the stores and buffers hold (tests and measurements).
int GetPlantPointCount();
int GetPlantTriangleCount();
const PlantPoint* GetPlantPoints();
const PlantTriangle* GetPlantTriangles();
bool PlantBuffersFilled();
