// The terrain store: one textured triangle mesh per ground texture, filled by the T3D
// loader and read by the height queries, the drawing and the forest placement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx_device.h"

// Flags of a TinTexture.
constexpr uint32_t kTinWater = 0x001;
constexpr uint32_t kTinDepthSorted = 0x002;
constexpr uint32_t kTinWet = 0x004;
constexpr uint32_t kTinClamp = 0x010;
constexpr uint32_t kTinNear = 0x020;
constexpr uint32_t kTinFar = 0x040;
constexpr uint32_t kTinTwoSided = 0x080;
constexpr uint32_t kTinLowAlphaRef = 0x100;
constexpr uint32_t kTinCulled = 0x200;
constexpr uint32_t kTinControlMarker = 0x400;

// Triangle flags byte: bit 0 not walkable, bits 1-4 runnability.
constexpr uint8_t kTriNotWalkable = 0x01;

struct TinPoint {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
  float detailU = 0, detailV = 0;
  uint32_t colour = 0;  // ARGB
  int32_t scratch = 0;
};

struct TinTriangle {
  int32_t i0 = 0, i1 = 0, i2 = 0;
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  uint8_t undergrowthKinds = 0;
  uint8_t undergrowth = 0;
  uint8_t forestDensity = 0;  // low nibble layer 0, high nibble layer 1
  uint8_t forestClass = 0;
  uint8_t forestAngle = 0;
  uint8_t flags = 0;
  float a = 0, c = 0, d = 0;  // height at (x, z) = -(a x + c z + d)
  float normal[3] = {0, 0, 0};
  // The entry holding the triangle, as its texList index (an index survives appends to
  // texList, a pointer would not); set when the triangle quadtree is built.
  int32_t owner = -1;
};

struct TinRegion {
  float minX = 100000, minZ = 100000, maxX = -100000, maxZ = -100000;
  std::vector<int32_t> triangles;
};

struct TinRegionGrid {
  std::vector<TinRegion> regions;
};

// A device buffer owned by one entry. A copy starts without one, so a cloned entry has no
// buffers and no buffer is released twice.
template <class T>
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  OwnedBuffer(const OwnedBuffer&) {}
  OwnedBuffer& operator=(const OwnedBuffer& o) {
    if (this != &o) reset();
    return *this;
  }
  OwnedBuffer(OwnedBuffer&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  OwnedBuffer& operator=(OwnedBuffer&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~OwnedBuffer() { reset(); }
  T* get() const { return p_; }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

struct TinTexture {
  uint8_t drawable = 0;
  std::string name;  // file name without folder; the texture's cache key is its hash
  uint32_t flags = 0;
  std::string detailPath;
  uint32_t detailMode = 0;
  uint8_t disabled = 0;
  uint8_t skipInHeight = 0;
  uint8_t wideIndices = 0;
  OwnedBuffer<gfx::IndexBuffer> indexBuffer;
  int32_t indexCount = 0;
  int32_t bufferTriangleCount = 0;
  OwnedBuffer<gfx::VertexBuffer> vertexBuffer;
  int32_t bufferPointCount = 0;
  int32_t vertexCount = 0;
  std::vector<TinPoint> points;
  std::vector<TinTriangle> triangles;
  uint8_t mapObject = 0;
  float minX = 10000, minZ = 10000, maxX = -10000, maxZ = -10000;
  TinRegionGrid regionGrid;

  int32_t pointCount() const { return int32_t(points.size()); }
  int32_t triangleCount() const { return int32_t(triangles.size()); }
};

extern std::vector<TinTexture> texList;

// The texture-cache group of the world's textures; the race's world loading creates it
// before the terrain loads and releases it with the world (-1 when there is none).
extern int32_t g_worldTextureGroup;

// Loads a world texture into the texture cache (GetZipTexture into g_worldTextureGroup)
// under key; width and height 0 keep the image's own size. Tests replace the loader.
using TerrainTextureLoadFn = bool (*)(const char* path, uint32_t key, int slot, int width, int height);
void SetTerrainTextureLoader(TerrainTextureLoadFn fn);
bool LoadTerrainTexture(const char* path, uint32_t key, int slot, int width, int height);

// Appends an entry for the texture and loads it; the new index, or -1 when the texture
// cannot be loaded (the entry then stays, not drawable, until the store is released).
int AddTinTexture(const char* path, int slot);
// A new entry copying the one given, without buffers, points, triangles or regions.
int CloneTinTexture(int index);
void ComputeTrianglePlane(TinTriangle* tri, const TinPoint* points);
void ComputeTinTextureBounds();
// True when the entry exists and is depth-sorted or two-sided.
bool TestTinTextureFlags(int index);
// Frees every entry (and the triangle quadtree that points into them).
void ReleaseTexList();

// Case-insensitive compare of ASCII names.
bool SameNameNoCase(const std::string& a, const char* b);
