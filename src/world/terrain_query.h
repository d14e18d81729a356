// Height and segment queries over the terrain store, through a uniform multi-level
// quadtree of all triangles (or a scan of texList before the quadtree exists).
#pragma once
#include <cstdint>

#include "world/terrain.h"

constexpr float kNoHeight = -1000.0f;

struct QuadRect {
  float minX, minZ, maxX, maxZ;
};

struct HeightQuery {
  float x = 0, z = 0;
  float height = kNoHeight;
  float* normalOut = nullptr;  // three floats
  int32_t* flagsOut = nullptr;
  uint8_t water = 0;
  uint8_t wet = 0;
  uint8_t ground = 0;
};

// Returns 1 to stop the walk.
using TriangleVisitor = int (*)(TinTriangle* tri, void* user);

// The last triangle that raised the answer of any height query.
extern TinTriangle* g_lastHeightTriangle;

void BuildTriQuadtree();
void FreeTriQuadtree();
bool HasTriQuadtree();
int TriQuadtreeLevels();
QuadRect TriQuadtreeBounds();
// The cell a triangle is filed in (index over all levels, level 0 first).
int QuadtreeCellIndex(const TinTriangle& tri);

void QueryTriQuadtree(const QuadRect& rect, TriangleVisitor visitor, void* user);
void QueryTriQuadtreePoint(float x, float z, TriangleVisitor visitor, void* user);

// The height visitor (user is a HeightQuery); never stops the walk.
int TerrainHeightVisit(TinTriangle* tri, void* query);
float TerrainHeightScan(float x, float z, float* normalOut, int32_t* flagsOut, uint8_t ground, uint8_t water,
                        uint8_t wet);
float GetTerrainHeightEx(float x, float z, float* normalOut, int32_t* flagsOut, uint8_t ground, uint8_t water,
                         uint8_t wet);
float GetGroundHeight(float x, float z, float* normalOut, int32_t* flagsOut);
float GetTerrainHeight(float x, float z, uint8_t water, uint8_t wet);
float GetWaterHeight(float x, float z);

// True when the segment meets the terrain; to is then pulled back before the hit.
bool SegmentHitsTerrain(const float from[3], float to[3]);

bool PointInTriangle2D(float px, float pz, float x0, float z0, float x1, float z1, float x2, float z2);
