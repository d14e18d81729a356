// Terrain drawing: the view wedge that the world's culling shares, per-entry culling, and
// the vertex and index layouts of the terrain buffers.
#pragma once
#include <cstdint>

#include "world/terrain.h"

// The view wedge, set by the scene each frame before any world drawing.
extern float g_viewerPos[3];
extern float g_viewDir[2];            // cosine and sine of the view heading
extern float g_viewSideNormals[2][2];  // ground-plane normals into the wedge, heading -30 and +30 degrees
extern float g_viewApexOffset[2];     // -0.1 x plant distance along the view direction

extern int32_t g_terrainDistance;
extern uint8_t g_groundDetail;
extern uint8_t g_treeListRebuilt;

// Sets the wedge globals for an eye, a view heading (radians) and the plant distance.
void SetViewWedge(const float eye[3], float heading, float plantDistance);

// Depth along the view direction from the wedge apex when (x, z) lies inside the wedge,
// else 0.
float GetViewDepth(float x, float z);
bool TriangleOutsideView(const TinPoint* points, int i0, int i1, int i2, float distance);
bool QuadOutsideView(float x0, float z0, float x1, float z1, float x2, float z2, float x3, float z3, float distance);

// Sets or clears the culled bit of every entry.
void CullTextureChunks();

// The vertex of every terrain buffer: position, colour, two texture sets.
struct TerrainVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
  float detailU, detailV;
};
static_assert(sizeof(TerrainVertex) == 32, "terrain vertices are 32 bytes");

// One managed vertex buffer per entry with points, one index buffer per entry with
// triangles; false when the device refuses one (a device of none means g_pd3dDevice).
bool CreateVertexBuffers(gfx::Device* device = nullptr);
bool CreateIndexBuffers(gfx::Device* device = nullptr);

// Culls, then draws every visible mesh entry with the states its flags choose; entries
// drawn in depth order are queued instead, in frames that rebuilt the visible-tree list.
void DrawTerrain(gfx::Device* device, uint32_t cullMode);
// One queued triangle in file order, or water ring number triangle when entry is -1.
void DrawTerrainTriangle(gfx::Device* device, int entry, int triangle, bool wet);

// Where depth-sorted triangles go: the visible-tree list's AddSortedTriangle, with the
// tree distance as the fade distance and the wet flag as the kind.
using SortedTriangleFn = void (*)(int entry, int triangle, float depth, uint8_t wet);
void SetSortedTriangleSink(SortedTriangleFn fn);
// The water rings' drawing for queued ring entries.
using WaterRingDrawFn = void (*)(gfx::Device* device, int ring);
void SetWaterRingDrawer(WaterRingDrawFn fn);

// 32-bit indices past 64000 indices, or when a 16-bit index cannot reach every point.
bool TerrainNeedsWideIndices(int32_t pointCount, int32_t triangleCount);
void FillTerrainVertices(const TinTexture& t, TerrainVertex* out);
// Writes i0, i2, i1 per triangle (the mesh winding is the reverse of the file's) as
// 16-bit or 32-bit indices.
void FillTerrainIndices(const TinTexture& t, void* out, bool wide);
