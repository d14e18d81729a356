// The map's runnable area: an outer boundary polygon and barrier polygons inside it, from
// maps/<map>/map.bar or the older map.bound, with the integer bounding rectangle of the
// boundary and the push that keeps runners inside the boundary and out of the barriers.
#pragma once
#include <cstdint>
#include <vector>

struct BoundaryPoint {
  float x, z;
};

struct BoundaryLine {
  int32_t pointCount = 0;
  std::vector<BoundaryPoint> points;
  // +1 when the polygon runs counter-clockwise on the map (x right, z up), -1 otherwise.
  int8_t winding = 1;
};

struct BoundaryRect {
  int32_t left, top, right, bottom;
};

// Polygon 0 is the outer boundary, the others barriers.
extern std::vector<BoundaryLine> g_boundaryLines;
extern int32_t g_boundaryLineCount;  // as declared by the file
extern int32_t g_boundaryLinesRead;  // as read: what the movement walks
extern BoundaryRect g_boundaryRect;

// Reads "<map folder>/map.bar" when it exists, else LoadBoundry. False (with a log line)
// on a file that cannot describe a boundary.
bool LoadBarriers(const char* mapFolder, int archiveSlot);
// Reads "<map folder>/map.bound" (section "boundry") into a single polygon.
bool LoadBoundry(const char* mapFolder, int archiveSlot);
void FreeBarriers();
const BoundaryRect* GetBoundaryRect();

// Even-odd rule on the ground plane.
bool PointInPolygon(float x, float z, const BoundaryPoint* points, int count);
// out = p moved back inside the boundary and out of any barrier it is in, along the
// nearest edge's normal, at most 31 steps.
void PushOutOfBarriers(float out[2], const float p[2], int depth);
