/*
 * Fills and maintains texList, the shared list of textured terrain meshes. An entry starts in
 * AddTinTexture, which sets its name-based switches and loads its image, or in CloneTinTexture,
 * which copies the settings of an existing one. Once an entry has points and triangles,
 * ComputeTrianglePlane derives each triangle's bounds, height plane and normal, and
 * ComputeTinTextureBounds then merges the triangle bounds per entry, so it has to run second.
 * ReleaseTexList ends the life of all entries together with the quadtree that points into them.
 */
#include "world/terrain.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "services/hash.h"
#include "services/texture_cache.h"
#include "world/terrain_query.h"

std::vector<TinTexture> texList;
int32_t g_worldTextureGroup = -1;

// Appends move entries, so the triangle arrays (and the quadtree's pointers into them)
// stay where they are.
static_assert(std::is_nothrow_move_constructible_v<TinTexture>);

namespace {

TerrainTextureLoadFn g_terrainTextureLoader = nullptr;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool SameNameNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void SetTerrainTextureLoader(TerrainTextureLoadFn fn) { g_terrainTextureLoader = fn; }

bool LoadTerrainTexture(const char* path, uint32_t key, int slot, int width, int height) {
  if (g_terrainTextureLoader) return g_terrainTextureLoader(path, key, slot, width, height);
  return GetZipTexture(path, key, g_worldTextureGroup, slot, width, height) != nullptr;
}

int AddTinTexture(const char* path, int slot) {
  TinTexture& t = texList.emplace_back();
  int index = int(texList.size()) - 1;
  t.drawable = 1;
  t.name = LastComponent(path);
  if (SameNameNoCase(t.name, "clip_me.tga")) t.disabled = 1;
  // The name is the last component, so "../control.jpg" reduces to this test.
  if (SameNameNoCase(t.name, "control.jpg")) t.skipInHeight = 1;
  // With g_textureSize at 0 the image keeps its own size; any other value asks for 256 by 256.
  int size = g_textureSize != 0 ? 256 : 0;
  if (!LoadTerrainTexture(path, HashString(t.name.c_str()), slot, size, size)) {
    texList[size_t(index)].drawable = 0;
    return -1;
  }
  return index;
}

int CloneTinTexture(int index) {
  if (index < 0 || index >= int(texList.size())) return -1;
  // The copy is built apart from the list and appended last, because push_back may reallocate
  // texList and leave src dangling.
  TinTexture copy;
  const TinTexture& src = texList[size_t(index)];
  copy.drawable = src.drawable;
  copy.name = src.name;
  copy.flags = src.flags;
  copy.detailPath = src.detailPath;
  copy.detailMode = src.detailMode;
  copy.disabled = src.disabled;
  copy.skipInHeight = src.skipInHeight;
  copy.mapObject = src.mapObject;
  copy.minX = src.minX;
  copy.minZ = src.minZ;
  copy.maxX = src.maxX;
  copy.maxZ = src.maxZ;
  texList.push_back(std::move(copy));
  return int(texList.size()) - 1;
}

// The indices must be valid in points. B is twice the signed area of the triangle seen from above,
// so it is 0 when the triangle is vertical or degenerate. Example: (0,5,0), (1,6,0), (0,5,1) give
// A = -1, B = 1, C = 0, hence a = -1, c = 0, d = -5, and the height at x = 1 is -(-1 - 5) = 6.
void ComputeTrianglePlane(TinTriangle* tri, const TinPoint* points) {
  const TinPoint& p0 = points[tri->i0];
  const TinPoint& p1 = points[tri->i1];
  const TinPoint& p2 = points[tri->i2];
  tri->minX = std::fmin(p0.x, std::fmin(p1.x, p2.x));
  tri->maxX = std::fmax(p0.x, std::fmax(p1.x, p2.x));
  tri->minZ = std::fmin(p0.z, std::fmin(p1.z, p2.z));
  tri->maxZ = std::fmax(p0.z, std::fmax(p1.z, p2.z));
  float A = (p1.y - p2.y) * p0.z + (p2.y - p0.y) * p1.z + (p0.y - p1.y) * p2.z;
  float B = (p1.z - p2.z) * p0.x + (p2.z - p0.z) * p1.x + (p0.z - p1.z) * p2.x;
  float C = p0.y * (p1.x - p2.x) + p1.y * (p2.x - p0.x) + p2.y * (p0.x - p1.x);
  if (B != 0) {
    tri->a = A / B;
    tri->c = C / B;
    tri->d = (-(A * p0.x) - C * p0.z - B * p0.y) / B;
  } else {
    // A vertical triangle has no height; this plane answers -1000, which never wins.
    tri->a = 0;
    tri->c = 0;
    tri->d = 1000;
  }
  // (P0 - P1) x (P0 - P2): for the file's winding (counter-clockwise seen from above)
  // this points down.
  float ux = p0.x - p1.x, uy = p0.y - p1.y, uz = p0.z - p1.z;
  float vx = p0.x - p2.x, vy = p0.y - p2.y, vz = p0.z - p2.z;
  float nx = uy * vz - uz * vy;
  float ny = uz * vx - ux * vz;
  float nz = ux * vy - uy * vx;
  float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A triangle without area has a zero cross product; it gets a zero normal instead of a division
  // by zero.
  if (len > 0) {
    tri->normal[0] = nx / len;
    tri->normal[1] = ny / len;
    tri->normal[2] = nz / len;
  } else {
    tri->normal[0] = tri->normal[1] = tri->normal[2] = 0;
  }
}

void ComputeTinTextureBounds() {
  for (TinTexture& t : texList) {
    // The limits start inverted, so an entry without triangles ends with min above max, an empty
    // box.
    t.minX = t.minZ = 10000;
    t.maxX = t.maxZ = -10000;
    for (const TinTriangle& tri : t.triangles) {
      t.minX = std::fmin(t.minX, tri.minX);
      t.minZ = std::fmin(t.minZ, tri.minZ);
      t.maxX = std::fmax(t.maxX, tri.maxX);
      t.maxZ = std::fmax(t.maxZ, tri.maxZ);
    }
  }
}

bool TestTinTextureFlags(int index) {
  if (index < 0 || index >= int(texList.size())) return false;
  return (texList[size_t(index)].flags & (kTinDepthSorted | kTinTwoSided)) != 0;
}

void ReleaseTexList() {
  // The quadtree and the remembered triangle point into the entries' triangle arrays, so both go
  // before the arrays are freed.
  FreeTriQuadtree();
  g_lastHeightTriangle = nullptr;
  texList.clear();
  texList.shrink_to_fit();
}
