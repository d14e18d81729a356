// Writers for the T3D terrain formats (text, binary version 4) and the region file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkdata::world {

struct T3DPoint {
  float x, y, z, u, v;
  uint32_t colour;  // ARGB
};

struct T3DTriangle {
  int32_t i0, i1, i2;
  uint8_t undergrowth, kinds, density, forestClass, flags;
};

struct T3DEntry {
  std::string path;  // texture, relative to the map folder
  uint32_t flags = 0;
  std::vector<T3DPoint> points;
  std::vector<T3DTriangle> triangles;
  // Regions: lists of triangle indices, each triangle in exactly one (may be empty).
  std::vector<std::vector<int32_t>> regions;
};

// Text form: "num_textures=", then per texture its flags and path, the counts, the point
// lines (x z y u v colour) and the triangle lines.
std::string EncodeT3DText(const std::vector<T3DEntry>& entries);
// Binary version 4 with empty detail textures; detail coordinates as the text form computes them.
std::string EncodeT3DBinary(const std::vector<T3DEntry>& entries);
std::string EncodeRegionFile(const std::vector<T3DEntry>& entries);

// Triangle runnability in bits 1-4 of the flags byte.
inline uint8_t RunFlags(int runnability) { return uint8_t((runnability & 15) << 1); }

}  // namespace mkdata::world
