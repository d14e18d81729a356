// Small T3D terrains written by hand in the text and binary forms, a temporary data
// folder for them, and in-memory files for the loaders.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct FixPoint {
  float x, y, z, u, v, du, dv;
  uint32_t colour;
};

struct FixTri {
  int32_t i0, i1, i2;
  uint8_t undergrowth, kinds, density, cls, angle, flags;
};

struct FixTexture {
  uint32_t flags = 0;
  std::string path;
  uint32_t detailMode = 0;
  std::string detailPath;
  std::vector<FixPoint> points;
  std::vector<FixTri> tris;
};

// Text form. Colours as 8 lower-case hex digits; detail coordinates are not written.
std::string WriteT3DText(const std::vector<FixTexture>& texs);
// Binary form of a version; header "count" for version 1 unless minusOneHeader.
std::vector<uint8_t> WriteT3DBinary(const std::vector<FixTexture>& texs, int version, bool minusOneHeader = true);
// Region file: per entry, its regions' triangle lists.
std::vector<uint8_t> WriteRegionFile(const std::vector<std::vector<std::vector<int32_t>>>& entries);

// A heightfield grid of (cells + 1)^2 points over [x0, x0 + cells * step] on both axes,
// two triangles per cell, counter-clockwise seen from above (x right, z up).
FixTexture MakeGrid(const std::string& path, int cells, float step, float x0, float z0, float (*height)(float, float),
                    uint32_t flags = 0);

// A temporary data folder that becomes g_baseDir; logs land there too.
class TempDataDir {
 public:
  TempDataDir();
  ~TempDataDir();
  const std::string& path() const { return path_; }
  void Write(const std::string& rel, const std::string& text) const;
  void Write(const std::string& rel, const std::vector<uint8_t>& bytes) const;
  void Touch(const std::string& rel) const { Write(rel, std::string("x")); }
  std::string ReadLog(const char* stem = "initlog") const;

 private:
  std::string path_;
  std::string oldBase_;
};

// Files served from memory through the loader's file hook; every texture loads.
void UseMemoryFiles(std::map<std::string, std::vector<uint8_t>>* files);
// Files from the data folder; a texture loads when its file exists there (no device).
void UseDiskFiles();
