/*
 * Answers height and segment questions about the triangles in texList. BuildTriQuadtree files each
 * triangle by its lower corner into one cell of one level, and QueryTriQuadtree walks the cells a
 * rectangle can touch, finest level first, calling a visitor for overlapping triangles. Height
 * functions carry a HeightQuery through that walk and keep the highest surface, or scan texList
 * while there is no tree; SegmentHitsTerrain needs the tree. The tree holds pointers into the
 * triangle vectors, so it must be rebuilt whenever they change.
 */
#include "world/terrain_query.h"

#include <cfloat>
#include <cmath>
#include <vector>

// Points into an entry's triangle vector and is unchanged by a query that finds nothing, so it may
// belong to an earlier query.
TinTriangle* g_lastHeightTriangle = nullptr;

namespace {

constexpr float kTol = 0.000001f;
constexpr float kMinCell = 32.0f;
// A cap on the depth so that absurd coordinates cannot ask for billions of cells; maps
// up to 32 x 2^11 units wide are unaffected.
constexpr int kMaxLevels = 12;

// Every cell's triangles lie in one contiguous run of g_cellTris, cells of all levels in
// order (level 0 first, rows z major); a run keeps the order in which triangles were filed.
bool g_built = false;
int g_levels = 0;
QuadRect g_bounds = {0, 0, 0, 0};
float g_width = 0, g_depth = 0;
// Has one element more than there are cells: cell c owns the triangles from g_cellStart[c] up to,
// not including, g_cellStart[c + 1].
std::vector<uint32_t> g_cellStart;
std::vector<TinTriangle*> g_cellTris;

// Cell coordinate of an offset: below 1 cell (or not a number) gives 0, at most n - 1.
int CellCoord(float offset, float size, int n) {
  // A map of zero width makes size 0, and the division then gives NaN or infinity; both end in
  // cell 0, as such a tree has one level.
  float f = offset / size;
  if (!(f >= 1.0f)) return 0;
  if (f >= float(n - 1)) return n - 1;
  return int(f);
}

// Number of cells in all coarser levels, (4^level - 1) / 3: 0, 1, 5, 21 for levels 0 to 3. Given
// the level count, it is the total number of cells.
int LevelBase(int level) { return int(((uint64_t(1) << (2 * level)) - 1) / 3); }

bool Overlaps(const TinTriangle& t, const QuadRect& r) {
  return !(t.maxX + kTol < r.minX || t.minX - kTol > r.maxX || t.maxZ + kTol < r.minZ || t.minZ - kTol > r.maxZ);
}

// The owner index is written by BuildTriQuadtree, so the visitors rely on it while
// TerrainHeightScan, which may run earlier, does not.
const TinTexture* OwnerOf(const TinTriangle* tri) {
  if (tri->owner < 0 || size_t(tri->owner) >= texList.size()) return nullptr;
  return &texList[size_t(tri->owner)];
}

// The surface filter without the bounds test, then the height.
void TestTriangle(const TinTexture& e, TinTriangle* tri, HeightQuery* q) {
  if (e.skipInHeight) return;
  // Water and wet must match the query exactly. The ground flag only matters for entries that are
  // not water, so a query with neither ground nor water accepts nothing.
  if (((e.flags & kTinWater) != 0) != (q->water != 0)) return;
  if (((e.flags & kTinWet) != 0) != (q->wet != 0)) return;
  if (!q->ground && !(e.flags & kTinWater)) return;
  if (tri->flags & kTriNotWalkable) return;
  const TinPoint& p0 = e.points[size_t(tri->i0)];
  const TinPoint& p1 = e.points[size_t(tri->i1)];
  const TinPoint& p2 = e.points[size_t(tri->i2)];
  if (!PointInTriangle2D(q->x, q->z, p0.x, p0.z, p1.x, p1.z, p2.x, p2.z)) return;
  // The stored plane is a*x + y + c*z + d = 0, with a y factor of 1, so no division is needed.
  float h = -(tri->a * q->x + tri->c * q->z + tri->d);
  // Strictly higher, so of equal heights the first one visited wins. The outputs are written only
  // here and keep the caller's values when nothing is found.
  if (h > q->height) {
    q->height = h;
    if (q->flagsOut) *q->flagsOut = tri->flags;
    if (q->normalOut) {
      q->normalOut[0] = tri->normal[0];
      q->normalOut[1] = tri->normal[1];
      q->normalOut[2] = tri->normal[2];
    }
    g_lastHeightTriangle = tri;
  }
}

struct SegmentQuery {
  float from[3];
  float* to;
  bool hit;
};

// Tests one triangle and, on a hit, moves the caller's end point. It returns 0 even then, so the
// walk goes on and later triangles are tested against the moved end.
int SegmentHitVisit(TinTriangle* tri, void* user) {
  SegmentQuery* s = static_cast<SegmentQuery*>(user);
  const TinTexture* e = OwnerOf(tri);
  if (!e || e->skipInHeight) return 0;
  const TinPoint& p0 = e->points[size_t(tri->i0)];
  const TinPoint& p1 = e->points[size_t(tri->i1)];
  const TinPoint& p2 = e->points[size_t(tri->i2)];
  // Plane through the three corners.
  float ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
  float vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
  float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A triangle without area keeps a zero normal, which makes denom 0 below and drops it, as for a
  // segment parallel to the plane.
  if (len > 0) {
    nx /= len;
    ny /= len;
    nz /= len;
  }
  float pd = -(nx * p0.x + ny * p0.y + nz * p0.z);
  const float* f = s->from;
  float* to = s->to;
  float dx = to[0] - f[0], dy = to[1] - f[1], dz = to[2] - f[2];
  float denom = nx * dx + ny * dy + nz * dz;
  if (denom == 0) return 0;
  float k = -(nx * f[0] + ny * f[1] + nz * f[2] + pd) / denom;
  float ix = f[0] + k * dx, iy = f[1] + k * dy, iz = f[2] + k * dz;
  float t;
  // The fraction is taken along an axis on which the segment really moves, which avoids dividing
  // by zero.
  if (to[0] != f[0]) t = (ix - f[0]) / (to[0] - f[0]);
  else if (to[2] != f[2]) t = (iz - f[2]) / (to[2] - f[2]);
  else t = (iy - f[1]) / (to[1] - f[1]);  // vertical: the fraction along y (denom != 0 here)
  if (!(t >= 0 && t <= 1)) return 0;
  float ymin = std::fmin(p0.y, std::fmin(p1.y, p2.y));
  float ymax = std::fmax(p0.y, std::fmax(p1.y, p2.y));
  float yr = ymax - ymin, xr = tri->maxX - tri->minX, zr = tri->maxZ - tri->minZ;
  bool inside;
  // The inside test is done in two dimensions by dropping the axis on which the triangle extends
  // least. A wall running along x has almost no z extent and is tested in x and y, where it does
  // not shrink to a line.
  if (yr < xr && yr < zr) inside = PointInTriangle2D(ix, iz, p0.x, p0.z, p1.x, p1.z, p2.x, p2.z);
  else if (xr <= yr && xr < zr) inside = PointInTriangle2D(iz, iy, p0.z, p0.y, p1.z, p1.y, p2.z, p2.y);
  else inside = PointInTriangle2D(ix, iy, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y);
  if (!inside) return 0;
  float m = t - 0.1f;
  to[0] = f[0] + m * (ix - f[0]);
  to[1] = f[1] + m * (iy + 0.5f - f[1]);
  to[2] = f[2] + m * (iz - f[2]);
  s->hit = true;
  return 0;
}

}  // namespace

// The point is inside when it lies on the same side of each edge line as the centroid, so either
// winding works. For corners (0,0), (4,0), (0,4), point (3,3) fails the slanted edge: the line is
// at z 1 for x 3, below the point, but above the centroid at 1.33.
bool PointInTriangle2D(float px, float pz, float x0, float z0, float x1, float z1, float x2, float z2) {
  const float xs[3] = {x0, x1, x2};
  const float zs[3] = {z0, z1, z2};
  for (int e = 0; e < 3; ++e) {
    int a = e, b = (e + 1) % 3;
    // Two corners that coincide leave an edge with no usable direction, so such a triangle
    // contains nothing.
    if (std::fabs(xs[a] - xs[b]) < 0.001f && std::fabs(zs[a] - zs[b]) < 0.001f) return false;
  }
  float cx = (x2 + (x0 + x1)) * 0.33333334f;
  float cz = (z2 + (z0 + z1)) * 0.33333334f;
  for (int e = 0; e < 3; ++e) {
    float xa = xs[e], za = zs[e];
    float xb = xs[(e + 1) % 3], zb = zs[(e + 1) % 3];
    bool pass;
    if (xa == xb) {
      // A point exactly on a vertical edge passes, so that neighbours sharing the edge
      // leave no gap between them.
      pass = px == xa || (px - xa > 0) == (cx - xa > 0);
    } else {
      float lp = zb + (za - zb) * (px - xb) / (xa - xb);
      float lc = zb + (za - zb) * (cx - xb) / (xa - xb);
      // A point exactly on a sloping edge counts as below the line, so it goes to the neighbour on
      // the lower z side.
      pass = (lp - pz >= 0) == (lc - cz >= 0);
    }
    if (!pass) return false;
  }
  return true;
}

void FreeTriQuadtree() {
  g_built = false;
  g_levels = 0;
  g_cellStart.clear();
  g_cellStart.shrink_to_fit();
  g_cellTris.clear();
  g_cellTris.shrink_to_fit();
}

bool HasTriQuadtree() { return g_built; }
int TriQuadtreeLevels() { return g_levels; }
QuadRect TriQuadtreeBounds() { return g_bounds; }

// Descends while a cell is more than twice the triangle's size, so the chosen cell is still larger
// than the triangle and it reaches at most one cell further. On a 100 x 100 map with 3 levels, a
// 10-unit triangle at (60, 30) ends at level 2 with 25-unit cells: 5 + 1 * 4 + 2 = 11.
int QuadtreeCellIndex(const TinTriangle& tri) {
  float w = g_width, d = g_depth;
  int n = 1, base = 0;
  float ex = ((tri.maxX + kTol) - (tri.minX - kTol)) * 2;
  float ez = ((tri.maxZ + kTol) - (tri.minZ - kTol)) * 2;
  for (int level = 0; w > ex && d > ez && level + 1 < g_levels; ++level) {
    w *= 0.5f;
    d *= 0.5f;
    base += n * n;
    n *= 2;
  }
  int col = CellCoord(tri.minX - kTol - g_bounds.minX, w, n);
  int row = CellCoord(tri.minZ - kTol - g_bounds.minZ, d, n);
  return base + row * n + col;
}

void BuildTriQuadtree() {
  FreeTriQuadtree();
  QuadRect b = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  size_t total = 0;
  for (const TinTexture& e : texList) {
    for (const TinTriangle& t : e.triangles) {
      b.minX = std::fmin(b.minX, t.minX);
      b.minZ = std::fmin(b.minZ, t.minZ);
      b.maxX = std::fmax(b.maxX, t.maxX);
      b.maxZ = std::fmax(b.maxZ, t.maxZ);
    }
    total += e.triangles.size();
  }
  // Bounds, size and level count have to be set before the passes below, because QuadtreeCellIndex
  // reads them.
  g_bounds = b;
  g_width = total ? b.maxX - b.minX : 0;
  g_depth = total ? b.maxZ - b.minZ : 0;
  g_levels = 1;
  // Halves until either side is at most 32: 100 x 100 goes 100, 50, 25 and gives 3 levels with 21
  // cells.
  for (float w = g_width, d = g_depth; w > kMinCell && d > kMinCell && g_levels < kMaxLevels; w *= 0.5f, d *= 0.5f)
    ++g_levels;
  size_t cells = size_t(LevelBase(g_levels));
  // Two passes: count per cell, then place, keeping texList order within each cell.
  std::vector<uint32_t> cellOf(total);
  g_cellStart.assign(cells + 1, 0);
  size_t k = 0;
  for (size_t ei = 0; ei < texList.size(); ++ei) {
    for (TinTriangle& t : texList[ei].triangles) {
      t.owner = int32_t(ei);
      uint32_t c = uint32_t(QuadtreeCellIndex(t));
      cellOf[k++] = c;
      // Counts are kept one place ahead, so the running sum turns them into start positions:
      // counts 2, 0, 3 become 0, 2, 2, 5.
      ++g_cellStart[c + 1];
    }
  }
  for (size_t c = 0; c < cells; ++c) g_cellStart[c + 1] += g_cellStart[c];
  g_cellTris.assign(total, nullptr);
  std::vector<uint32_t> fill(g_cellStart.begin(), g_cellStart.end() - 1);
  k = 0;
  for (TinTexture& e : texList)
    for (TinTriangle& t : e.triangles) g_cellTris[fill[cellOf[k++]]++] = &t;
  g_built = true;
}

void QueryTriQuadtree(const QuadRect& rect, TriangleVisitor visitor, void* user) {
  if (!g_built || g_cellTris.empty()) return;
  int level = g_levels - 1;
  int n = 1 << level;
  float w = g_width / float(n), d = g_depth / float(n);
  int base = LevelBase(level);
  // Only the cell ranges are clamped to the tree; triangles are tested against the
  // rectangle as asked, so the last unit before the maximum edges is not lost.
  int c0 = CellCoord(rect.minX - g_bounds.minX, w, n);
  int c1 = CellCoord(rect.maxX - g_bounds.minX, w, n);
  int r0 = CellCoord(rect.minZ - g_bounds.minZ, d, n);
  int r1 = CellCoord(rect.maxZ - g_bounds.minZ, d, n);
  for (;;) {
    // Triangles are filed by their lower corner, so one that starts in the previous row or column
    // can still reach into the rectangle.
    for (int r = r0 > 0 ? r0 - 1 : 0; r <= r1; ++r) {
      for (int c = c0 > 0 ? c0 - 1 : 0; c <= c1; ++c) {
        size_t cell = size_t(base + r * n + c);
        for (uint32_t i = g_cellStart[cell], end = g_cellStart[cell + 1]; i < end; ++i) {
          TinTriangle* t = g_cellTris[i];
          if (Overlaps(*t, rect) && visitor(t, user) == 1) return;
        }
      }
    }
    if (level == 0) break;
    --level;
    n >>= 1;
    // n is already the coarser level's size here, so base steps from 5 to 1 to 0. Cells double
    // exactly, so halving the ranges keeps them correct.
    base -= n * n;
    c0 >>= 1;
    c1 >>= 1;
    r0 >>= 1;
    r1 >>= 1;
  }
}

void QueryTriQuadtreePoint(float x, float z, TriangleVisitor visitor, void* user) {
  QuadRect r = {x - kTol, z - kTol, x + kTol, z + kTol};
  QueryTriQuadtree(r, visitor, user);
}

int TerrainHeightVisit(TinTriangle* tri, void* user) {
  HeightQuery* q = static_cast<HeightQuery*>(user);
  const TinTexture* e = OwnerOf(tri);
  if (!e) return 0;
  if (q->x < tri->minX - kTol || q->x > tri->maxX + kTol || q->z < tri->minZ - kTol || q->z > tri->maxZ + kTol)
    return 0;
  TestTriangle(*e, tri, q);
  return 0;
}

static HeightQuery MakeHeightQuery(float x, float z, float* normalOut, int32_t* flagsOut, uint8_t ground, uint8_t water,
                                   uint8_t wet) {
  HeightQuery q;
  q.x = x;
  q.z = z;
  q.normalOut = normalOut;
  q.flagsOut = flagsOut;
  q.ground = ground;
  q.water = water;
  q.wet = wet;
  return q;
}

// Works without the tree. Bounds are open here, whereas the tree path accepts points on a
// triangle's box edge. A triangle listed in several regions is harmless, since an equal height
// changes nothing.
float TerrainHeightScan(float x, float z, float* normalOut, int32_t* flagsOut, uint8_t ground, uint8_t water,
                        uint8_t wet) {
  HeightQuery q = MakeHeightQuery(x, z, normalOut, flagsOut, ground, water, wet);
  auto strictlyIn = [x, z](const TinTriangle& t) { return t.minX < x && x < t.maxX && t.minZ < z && z < t.maxZ; };
  for (TinTexture& e : texList) {
    if (x < e.minX || x > e.maxX || z < e.minZ || z > e.maxZ) continue;
    if (!e.regionGrid.regions.empty()) {
      for (const TinRegion& r : e.regionGrid.regions) {
        if (!(r.minX < x && x < r.maxX && r.minZ < z && z < r.maxZ)) continue;
        for (int32_t ti : r.triangles) {
          TinTriangle& t = e.triangles[size_t(ti)];
          if (strictlyIn(t)) TestTriangle(e, &t, &q);
        }
      }
    } else {
      for (TinTriangle& t : e.triangles)
        if (strictlyIn(t)) TestTriangle(e, &t, &q);
    }
  }
  return q.height;
}

float GetTerrainHeightEx(float x, float z, float* normalOut, int32_t* flagsOut, uint8_t ground, uint8_t water,
                         uint8_t wet) {
  if (!g_built) return TerrainHeightScan(x, z, normalOut, flagsOut, ground, water, wet);
  HeightQuery q = MakeHeightQuery(x, z, normalOut, flagsOut, ground, water, wet);
  QueryTriQuadtreePoint(x, z, TerrainHeightVisit, &q);
  return q.height;
}

float GetGroundHeight(float x, float z, float* normalOut, int32_t* flagsOut) {
  return GetTerrainHeightEx(x, z, normalOut, flagsOut, 1, 0, 0);
}

float GetTerrainHeight(float x, float z, uint8_t water, uint8_t wet) {
  return GetTerrainHeightEx(x, z, nullptr, nullptr, 1, water, wet);
}

// With ground off and water on, only water entries that are not wet can answer; kNoHeight means
// there are none here.
float GetWaterHeight(float x, float z) { return GetTerrainHeightEx(x, z, nullptr, nullptr, 0, 1, 0); }

bool SegmentHitsTerrain(const float from[3], float to[3]) {
  if (!g_built) return false;
  SegmentQuery s;
  s.from[0] = from[0];
  s.from[1] = from[1];
  s.from[2] = from[2];
  s.to = to;
  s.hit = false;
  // The rectangle is fixed from the original end points, before the visitor moves the end.
  QuadRect r = {std::fmin(from[0], to[0]), std::fmin(from[2], to[2]), std::fmax(from[0], to[0]),
                std::fmax(from[2], to[2])};
  QueryTriQuadtree(r, SegmentHitVisit, &s);
  return s.hit;
}
