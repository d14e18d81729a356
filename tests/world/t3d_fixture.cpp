/*
 * Writes terrains in the text, binary and region forms the loader reads, and sets where the loader
 * gets its files from. MakeGrid builds a FixTexture, a writer turns it into text or bytes, and
 * TempDataDir::Write puts those under a temporary g_baseDir. File reading and texture loading go
 * through replaceable hooks: TempDataDir installs the disk versions and clears them in its
 * destructor, while UseMemoryFiles switches to a map held by the caller.
 */
#include "world/t3d_fixture.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_globals.h"
#include "app/log.h"
#include "services/zip_load.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"

namespace {

// Lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>* out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(out, u);
}
// Text longer than the field is cut, and then no zero ends it; shorter text is padded with zeros.
void PutText(std::vector<uint8_t>* out, const std::string& s, size_t field) {
  for (size_t i = 0; i < field; ++i) out->push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

std::string Num(float f) {
  char b[32];
  // Nine significant digits bring a float back unchanged, which lets tests compare text and binary
  // loads for equality.
  std::snprintf(b, sizeof b, "%.9g", double(f));
  return b;
}

// Borrowed from the caller of UseMemoryFiles, who must keep the map alive while MemRead is
// installed.
std::map<std::string, std::vector<uint8_t>>* g_memFiles = nullptr;

bool MemRead(int, const char* path, std::vector<uint8_t>* out) {
  auto it = g_memFiles->find(path);
  if (it == g_memFiles->end()) return false;
  *out = it->second;
  return true;
}
bool AnyTexture(const char*, uint32_t, int, int, int) { return true; }

bool TextureFileExists(const char* path, uint32_t, int slot, int, int) {
  if (ZipLoad::FileExists(slot, path, 0)) return true;
  InitLog("Error: texture load failed on %s\n", path);
  return false;
}

}  // namespace

std::string WriteT3DText(const std::vector<FixTexture>& texs) {
  std::ostringstream o;
  o << "num_textures=" << texs.size() << "\n";
  for (const FixTexture& t : texs) {
    o << t.flags << " " << t.path << "\n";
    o << "num_points=" << t.points.size() << "\n";
    o << "num_tris=" << t.tris.size() << "\n";
    for (const FixPoint& p : t.points) {
      char col[16];
      std::snprintf(col, sizeof col, "%08x", p.colour);
      // Height goes third, after x and z, unlike the binary form's x, y, z.
      o << "p " << Num(p.x) << " " << Num(p.z) << " " << Num(p.y) << " " << Num(p.u) << " " << Num(p.v) << " "
        << col << "\n";
    }
    for (const FixTri& r : t.tris)
      o << "t " << r.i0 << " " << r.i1 << " " << r.i2 << " " << int(r.undergrowth) << " " << int(r.kinds) << " "
        << int(r.density) << " " << int(r.cls) << " " << int(r.flags) << "\n";
  }
  return o.str();
}

std::vector<uint8_t> WriteT3DBinary(const std::vector<FixTexture>& texs, int version, bool minusOneHeader) {
  std::vector<uint8_t> b;
  if (version == 1 && !minusOneHeader) {
    Put32(&b, uint32_t(texs.size()));
  } else {
    Put32(&b, 0xFFFFFFFFu);
    Put32(&b, uint32_t(version));
    Put32(&b, uint32_t(texs.size()));
  }
  // The record layout is clamped to 1 to 4 while the header keeps the version as given, so 0 is
  // written with layout 1 and 9 with layout 4.
  int layout = version < 2 ? 1 : (version > 4 ? 4 : version);
  for (const FixTexture& t : texs) {
    Put32(&b, t.flags);
    PutText(&b, t.path, 128);
    if (layout >= 2) {
      Put32(&b, t.detailMode);
      PutText(&b, t.detailPath, 128);
    }
    Put32(&b, uint32_t(t.points.size()));
    Put32(&b, uint32_t(t.tris.size()));
    for (const FixPoint& p : t.points) {
      PutF(&b, p.x);
      PutF(&b, p.y);
      PutF(&b, p.z);
      PutF(&b, p.u);
      PutF(&b, p.v);
      if (layout >= 3) {
        PutF(&b, p.du);
        PutF(&b, p.dv);
      }
      Put32(&b, p.colour);
    }
    for (const FixTri& r : t.tris) {
      Put32(&b, uint32_t(r.i0));
      Put32(&b, uint32_t(r.i1));
      Put32(&b, uint32_t(r.i2));
      b.push_back(r.undergrowth);
      b.push_back(r.kinds);
      b.push_back(r.density);
      b.push_back(r.cls);
      if (layout >= 4) {
        b.push_back(r.angle);
        b.push_back(r.flags);
      } else {
        b.push_back(r.flags);
        b.push_back(0xEE);  // ignored
      }
      // Nonzero filler, so a loader that took these bytes for data would give visibly wrong
      // fields. The triangle record comes to 20 bytes in every layout.
      b.push_back(0xAB);
      b.push_back(0xCD);
    }
  }
  return b;
}

// No count of entries is written, so the file's end is the only mark after the last one.
std::vector<uint8_t> WriteRegionFile(const std::vector<std::vector<std::vector<int32_t>>>& entries) {
  std::vector<uint8_t> b;
  for (const auto& regions : entries) {
    Put32(&b, uint32_t(regions.size()));
    for (const auto& list : regions) {
      Put32(&b, uint32_t(list.size()));
      for (int32_t i : list) Put32(&b, uint32_t(i));
    }
  }
  return b;
}

FixTexture MakeGrid(const std::string& path, int cells, float step, float x0, float z0, float (*height)(float, float),
                    uint32_t flags) {
  FixTexture t;
  t.path = path;
  t.flags = flags;
  int n = cells + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float x = x0 + float(i) * step, z = z0 + float(j) * step;
      t.points.push_back({x, height(x, z), z, float(i), float(j), 0, 0, 0xff808080u});
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // Corners of the cell, in rows of n points: with 2 cells a side, cell 0 has a = 0, b = 1, c
      // = 3, d = 4 and gives the triangles 0 1 3 and 1 4 3.
      int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      t.tris.push_back({a, b, c, 2, 0x1f, 8, 1, 0, 14});
      t.tris.push_back({b, d, c, 2, 0x1f, 8, 1, 0, 14});
    }
  return t;
}

TempDataDir::TempDataDir() {
  char tmpl[] = "/tmp/rm_t3d_XXXXXX";
  path_ = mkdtemp(tmpl);
  oldBase_ = g_baseDir;
  CopyText(g_baseDir, sizeof g_baseDir, path_.c_str());
  UseDiskFiles();
}

// The hooks and g_baseDir are process-wide, so they are put back here; the error_code form of
// remove_all reports a failure without throwing from the destructor.
TempDataDir::~TempDataDir() {
  ReleaseTexList();
  SetT3DFileReader(nullptr);
  SetTerrainTextureLoader(nullptr);
  CopyText(g_baseDir, sizeof g_baseDir, oldBase_.c_str());
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDataDir::Write(const std::string& rel, const std::string& text) const {
  Write(rel, std::vector<uint8_t>(text.begin(), text.end()));
}

void TempDataDir::Write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / rel;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode keeps line ends as given, so a test can mix CR LF and LF.
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A log that does not exist reads as an empty string.
std::string TempDataDir::ReadLog(const char* stem) const {
  std::ifstream f(path_ + "/" + stem + ".txt");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void UseMemoryFiles(std::map<std::string, std::vector<uint8_t>>* files) {
  g_memFiles = files;
  SetT3DFileReader(MemRead);
  SetTerrainTextureLoader(AnyTexture);
}

void UseDiskFiles() {
  g_memFiles = nullptr;
  SetT3DFileReader(nullptr);
  SetTerrainTextureLoader(TextureFileExists);
}
