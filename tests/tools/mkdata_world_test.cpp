// The generated world (maps/intro, models, sky): repeatable output, model files that a tool
// nobody here wrote reads, and structural checks of the terrain, courses and map image.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image.h"
#include "services/hash.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "support/temp_dir.h"
#include "tools/world_data.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace fs = std::filesystem;
using worlddata::FreshTempDir;
using worlddata::RunMkdata;
using worlddata::WorldData;

namespace {

// Binary mode asks for the bytes unchanged, which the offset arithmetic of the binary readers
// relies on. A file that cannot be opened gives an empty string, so the size or content checks of
// the callers are what report it.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits on LF alone: a CR stays at the end of its line, inner blank lines are kept, and a final
// LF adds no extra line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream ss(text);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

// Key lookup in a one-section file of this game's section format (first line skipped).
std::map<std::string, std::string> Keys(const fs::path& p) {
  std::map<std::string, std::string> kv;
  auto lines = Lines(ReadFile(p));
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t eq = lines[i].find('=');
    if (eq == std::string::npos || eq == 0) continue;
    kv[lines[i].substr(0, eq)] = lines[i].substr(eq + 1);
  }
  return kv;
}

// memcpy lets these three readers take a value at any offset, aligned or not, in the machine's own
// byte order. The caller must know that the whole value lies inside the buffer.
int32_t I32(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
int16_t I16(const std::string& b, size_t at) {
  int16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
float F32(const std::string& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The files the world generator writes.
bool IsWorldFile(const fs::path& rel) {
  // The generic form has forward slashes, which the prefix tests below need; rfind with position 0
  // matches only at the start of the path.
  std::string s = rel.generic_string();
  // The misc folder is matched by name, not by prefix, because it also holds files outside this
  // set: misc/compass.tga, for one, is checked for existence further down but is not digested.
  static const std::set<std::string> misc = {
      "misc/waterrings.tga", "misc/plantsdark.tga", "misc/rain.tga",    "misc/snow.tga",     "misc/headlamp.tga",
      "misc/grounddetail.jpg", "misc/squirrel.md2", "misc/fish.md2",    "misc/bird.md2",     "misc/squirrel.jpg",
      "misc/chippy.jpg",     "misc/fish.jpg",       "misc/bird.jpg",    "misc/compass.3ds",  "misc/needle.3ds"};
  return s.rfind("maps/", 0) == 0 || s.rfind("models/", 0) == 0 || s.rfind("sky/", 0) == 0 || misc.count(s);
}

// Keys are paths relative to the root, so two trees in different folders compare equal, and the
// ordered map takes the directory iteration order out of the comparison.
std::map<std::string, uint32_t> Digests(const fs::path& root) {
  std::map<std::string, uint32_t> d;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), root);
    if (!IsWorldFile(rel)) continue;
    std::string bytes = ReadFile(e.path());
    d[rel.generic_string()] = Crc32(bytes.data(), bytes.size());
  }
  return d;
}

// ---- T3D ----

struct Pt {
  // y is the height, x and z span the ground. The text form stores the numbers as x, z, y and the
  // binary form as x, y, z; both readers end up with this order.
  float x, y, z, u, v;
  uint32_t colour;
};
// The five attributes are single bytes in the binary form and decimal numbers in the text form;
// widening them to int lets the two be compared directly. The binary reader fills this struct by
// position, so the field order matters.
struct Tri {
  int32_t i[3];
  int ug, kinds, dens, cls, flags;
};
struct Entry {
  // The low bits tell the surfaces apart: the tests look for 0x001 on the lake, 0x005 on the
  // stream and both bits clear on the ground.
  uint32_t flags;
  std::string path;
  std::vector<Pt> pts;
  std::vector<Tri> tris;
};

// Walks the file with a single line cursor: the entry count, then for each entry a head line, the
// point count, the triangle count, the points and the triangles. Each read moves the cursor on by
// one line, so the order of the reads is the format.
std::vector<Entry> ReadT3DText(const fs::path& p, size_t* longestLine) {
  std::vector<Entry> out;
  auto lines = Lines(ReadFile(p));
  *longestLine = 0;
  for (const auto& l : lines) *longestLine = std::max(*longestLine, l.size());
  size_t at = 0;
  // Anything that does not open with the count line gives no entries, which the callers' own
  // checks then turn into a failure.
  if (lines.empty() || lines[0].rfind("num_t", 0) != 0) return out;
  int n = std::atoi(lines[at++].substr(lines[0].find('=') + 1).c_str());
  for (int t = 0; t < n; ++t) {
    Entry e;
    const std::string& head = lines[at++];
    // The head line is the decimal flags, a space and the path: "1 textures/a.png" gives flags 1
    // and "textures/a.png". Only the first space splits, so a path may hold spaces.
    e.flags = uint32_t(std::strtoul(head.c_str(), nullptr, 10));
    e.path = head.substr(head.find(' ') + 1);
    auto count = [&]() {
      const std::string& l = lines[at++];
      return std::atoi(l.substr(l.find('=') + 1).c_str());
    };
    // Two statements on purpose: count() moves the cursor, so the points' count must be fetched
    // before the triangles' count.
    int np = count();
    int nt = count();
    for (int k = 0; k < np; ++k) {
      Pt pt;
      char hex[16] = {0};
      // The + 2 steps over the first two characters of the line. The second number goes to z and
      // the third to y, and %15s leaves room in hex for the closing zero.
      std::sscanf(lines[at++].c_str() + 2, "%f %f %f %f %f %15s", &pt.x, &pt.z, &pt.y, &pt.u, &pt.v, hex);
      pt.colour = uint32_t(std::strtoul(hex, nullptr, 16));
      e.pts.push_back(pt);
    }
    for (int k = 0; k < nt; ++k) {
      Tri tr;
      std::sscanf(lines[at++].c_str() + 2, "%d %d %d %d %d %d %d %d", &tr.i[0], &tr.i[1], &tr.i[2], &tr.ug, &tr.kinds, &tr.dens,
                  &tr.cls, &tr.flags);
      e.tris.push_back(tr);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<Entry> ReadT3DBinary(const fs::path& p) {
  std::vector<Entry> out;
  std::string b = ReadFile(p);
  // The binary form opens with the int32 values -1 and 4, with the entry count at byte 8. The size
  // test comes first so that none of these reads leaves the buffer.
  if (b.size() < 12 || I32(b, 0) != -1 || I32(b, 4) != 4) return out;
  int n = I32(b, 8);
  size_t at = 12;
  for (int t = 0; t < n; ++t) {
    Entry e;
    e.flags = uint32_t(I32(b, at));
    // strnlen stops at the field's 128 bytes, so a path that fills the field without a closing
    // zero is still read correctly.
    e.path = std::string(b.data() + at + 4, strnlen(b.data() + at + 4, 128));
    // The entry head takes 264 bytes: the flags, the 128-byte path, then four bytes and another
    // 128-byte field that this reader steps over.
    at += 4 + 128 + 4 + 128;
    int np = I32(b, at), nt = I32(b, at + 4);
    at += 8;
    for (int k = 0; k < np; ++k, at += 32) {
      Pt pt{F32(b, at), F32(b, at + 4), F32(b, at + 8), F32(b, at + 12), F32(b, at + 16), uint32_t(I32(b, at + 28))};
      // The float at byte 20 repeats x every 512 units at a quarter of the scale: x = 600 leaves
      // 88, which gives 22. Both steps are exact in float, so plain equality is enough.
      EXPECT_EQ(F32(b, at + 20), std::fmod(pt.x, 512.0f) * 0.25f);
      e.pts.push_back(pt);
    }
    // Triangles take 20 bytes: three int32 corners, then single bytes. The casts to uint8_t matter
    // where char is signed, as 200 would otherwise arrive as -56 and differ from the text form.
    for (int k = 0; k < nt; ++k, at += 20) {
      Tri tr{{I32(b, at), I32(b, at + 4), I32(b, at + 8)},
             uint8_t(b[at + 12]), uint8_t(b[at + 13]), uint8_t(b[at + 14]), uint8_t(b[at + 15]), uint8_t(b[at + 17])};
      EXPECT_EQ(uint8_t(b[at + 16]), 0);  // no forest angles
      e.tris.push_back(tr);
    }
    out.push_back(std::move(e));
  }
  // The cursor has to land on the last byte. A wrong count, a wrong record size or trailing data
  // would each show up here.
  EXPECT_EQ(at, b.size());
  return out;
}

// Heights of the terrain entries whose water and wet flags equal 'surface' (0 for the ground
// a runner stands on, 1 for deep water), bucketed.
class Ground {
 public:
  // Only a reference to the entries is kept, so they must outlive this object and stay unchanged
  // while it is used.
  explicit Ground(const std::vector<Entry>& es, uint32_t surface = 0) : es_(es) {
    for (size_t e = 0; e < es.size(); ++e) {
      // Looks at bits 0x001 and 0x004 together: surface 0 needs both clear, surface 1 needs the
      // first set and the second clear. An entry with 0x005 therefore belongs to neither.
      if ((es[e].flags & 0x005) != surface) continue;
      for (size_t t = 0; t < es[e].tris.size(); ++t) {
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (int k = 0; k < 3; ++k) {
          const Pt& p = es[e].pts[size_t(es[e].tris[t].i[k])];
          x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        }
        // Enters the triangle in each 10-unit cell its bounding box touches, so that a lookup
        // needs to open just one cell. A triangle from x = 8 to x = 23 goes into columns 0, 1 and
        // 2. Some of these cells may miss the triangle itself; Height does the exact test.
        for (int bz = Cell(z0); bz <= Cell(z1); ++bz)
          for (int bx = Cell(x0); bx <= Cell(x1); ++bx) cells_[{bx, bz}].push_back({e, t});
      }
    }
  }
  // Highest ground at (x, z), or -1000.
  double Height(double x, double z) const {
    auto it = cells_.find({Cell(float(x)), Cell(float(z))});
    double best = -1000;
    if (it == cells_.end()) return best;
    for (auto [e, t] : it->second) {
      const Tri& tr = es_[e].tris[t];
      const Pt &a = es_[e].pts[size_t(tr.i[0])], &b = es_[e].pts[size_t(tr.i[1])], &c = es_[e].pts[size_t(tr.i[2])];
      // d is twice the triangle's signed ground area, and w1 and w2 are the weights of corners b
      // and c, with the rest on a. For a (0,0), b (10,0), c (0,10) and the point (2,3), d is 100,
      // w1 is 0.2 and w2 is 0.3.
      double d = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
      double w1 = ((x - a.x) * (c.z - a.z) - (z - a.z) * (c.x - a.x)) / d;
      double w2 = ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x)) / d;
      // The small tolerance keeps a point on an edge shared by two triangles from being rounded
      // out of both, which would look like a hole in the ground.
      if (w1 < -1e-6 || w2 < -1e-6 || w1 + w2 > 1 + 1e-6) continue;
      best = std::max(best, a.y + w1 * (b.y - a.y) + w2 * (c.y - a.y));
    }
    return best;
  }

 private:
  // floor instead of a plain cast: -3 belongs to cell -1, while truncation would put it in cell 0
  // together with 3.
  static int Cell(float v) { return int(std::floor(v / 10.0f)); }
  const std::vector<Entry>& es_;
  // From a cell (x, z) to pairs of entry index and triangle index into es_.
  std::map<std::pair<int, int>, std::vector<std::pair<size_t, size_t>>> cells_;
};

struct Poly {
  std::vector<std::array<double, 2>> pts;
  // Even-odd rule: each edge crossed by a ray towards +x flips the answer. j starts at the last
  // point, which closes the outline.
  bool Inside(double x, double z) const {
    bool in = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto &a = pts[i], &b = pts[j];
      // One end must lie above z and the other at or below it. A corner exactly at z is thus
      // counted consistently, and a level edge is skipped before its zero height difference can be
      // used as a divisor.
      if ((a[1] > z) != (b[1] > z) && x < (b[0] - a[0]) * (z - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
    }
    return in;
  }
  // Shoelace sum, positive when the outline runs counter-clockwise with x to the right and z up.
  // The square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1; reversed it gives -1.
  double Area() const {
    double s = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto &a = pts[i], &b = pts[(i + 1) % pts.size()];
      s += a[0] * b[1] - b[0] * a[1];
    }
    return s / 2;
  }
};

std::vector<Poly> ReadBar(const fs::path& p) {
  auto l = Lines(ReadFile(p));
  std::vector<Poly> out;
  // Two lines come before the polygon count. Then each polygon is a point count followed by that
  // many "x, z" lines; at() makes a file that ends early throw instead of reading past the lines.
  size_t at = 2;
  int n = std::atoi(l.at(at++).c_str());
  for (int k = 0; k < n; ++k) {
    Poly poly;
    int m = std::atoi(l.at(at++).c_str());
    for (int j = 0; j < m; ++j) {
      double x = 0, z = 0;
      std::sscanf(l.at(at++).c_str(), "%lf, %lf", &x, &z);
      poly.pts.push_back({x, z});
    }
    out.push_back(poly);
  }
  return out;
}

// ---- MD2 ----

struct Md2 {
  // nv, nuv, nt and nf are the numbers of vertices, texture coordinates, triangles and frames. The
  // offsets count bytes from the start of the file, which is kept whole in bytes so that vertices
  // and triangles can be read from it on demand.
  int skinW, skinH, frameSize, nv, nuv, nt, nf, offUv, offTri, offFrames, offEnd;
  std::string bytes;
};

bool ReadMd2(const fs::path& p, Md2* m) {
  m->bytes = ReadFile(p);
  const std::string& b = m->bytes;
  // The header is 17 int32 values, 68 bytes, so once this passes the field reads below are in
  // range. It says nothing about the offsets themselves; the tests check those against the file
  // size.
  if (b.size() < 68 || b.compare(0, 4, "IDP2") != 0 || I32(b, 4) != 8) return false;
  m->skinW = I32(b, 8), m->skinH = I32(b, 12), m->frameSize = I32(b, 16), m->nv = I32(b, 24), m->nuv = I32(b, 28);
  m->nt = I32(b, 32), m->nf = I32(b, 40), m->offUv = I32(b, 48), m->offTri = I32(b, 52), m->offFrames = I32(b, 56);
  m->offEnd = I32(b, 64);
  return true;
}

// Vertex of frame f in the game's render axes (x, z, y).
std::array<double, 3> Md2Vertex(const Md2& m, int f, int v) {
  // A frame starts with 40 bytes: three scale floats, three translation floats and a 16-byte name.
  // After them come four bytes per vertex, three for the position and one for the normal.
  size_t fo = size_t(m.offFrames) + size_t(f) * size_t(m.frameSize);
  const std::string& b = m.bytes;
  double p[3];
  // Positions are stored as bytes and unpacked with the frame's own scale and translation: byte
  // 100 with scale 0.5 and translation -10 gives 40.
  for (int k = 0; k < 3; ++k) p[k] = uint8_t(b[fo + 40 + size_t(v) * 4 + size_t(k)]) * F32(b, fo + size_t(k) * 4) + F32(b, fo + 12 + size_t(k) * 4);
  // The file keeps height third. Swapping the last two makes index 1 the height, which the checks
  // of standing height rely on.
  return {p[0], p[2], p[1]};
}

std::string RunAssimpInfo(const fs::path& file) {
  // The quotes keep a path with spaces in one piece, and 2>&1 brings error output into the
  // returned text, where the tests search for "ERROR".
  std::string cmd = "assimp info \"" + file.string() + "\" -r 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  pclose(pipe);
  return out;
}

// Takes the first place the label occurs, and strtol skips the padding after it: "Faces:   128"
// gives 128. A missing label gives -1, which no real count can equal, so empty tool output fails
// the comparison too.
long AssimpCount(const std::string& info, const char* label) {
  size_t at = info.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(info.c_str() + at + std::strlen(label), nullptr, 10);
}

// ---- JPEG ----

bool DecodeJpeg(const fs::path& p, int* w, int* h, std::vector<uint8_t>* rgb) {
  std::string b = ReadFile(p);
  if (b.empty()) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error handler has to be set before the decompressor is created, since creation already
  // reports its errors through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from b's memory, so b must stay alive and unchanged until decoding is
  // finished.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned long>(b.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Reading the header picks a default output colour space, so this must come after it and before
  // the start. The three bytes per pixel assumed below depend on it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *w = int(cinfo.output_width);
  *h = int(cinfo.output_height);
  // The output size is settled by jpeg_start_decompress, so the buffer can only be sized after
  // that call.
  rgb->resize(size_t(*w) * size_t(*h) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Rows are packed without padding, top row first, which is the layout the map colour lookup
    // indexes.
    JSAMPROW row = rgb->data() + size_t(cinfo.output_scanline) * size_t(*w) * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

const fs::path kMap = "maps/intro";

}  // namespace

TEST(MkdataWorld, TwoRunsGiveIdenticalFiles) {
  fs::path fresh = FreshTempDir("det");
  ASSERT_TRUE(RunMkdata(fresh));
  // Both digests must be taken before the fresh folder is removed.
  auto a = Digests(WorldData()), b = Digests(fresh);
  fs::remove_all(fresh);
  // Guards the comparison below: two empty or nearly empty trees would also be equal.
  EXPECT_GT(a.size(), 150u);
  EXPECT_EQ(a, b);
}

TEST(MkdataWorld, AssimpReadsEveryModelWithItsCounts) {
  // Stops here when the tool cannot be run. Otherwise each count below would come back as -1 and
  // hide the cause.
  ASSERT_EQ(std::system("assimp version > /dev/null 2>&1"), 0) << "assimp-utils is missing (scripts/deps installs it)";
  const fs::path root = WorldData();
  // Frame counts the game's animation layouts use.
  const std::map<std::string, int> frames = {
      {"models/male1.md2", 67},     {"models/male1_low.md2", 67},       {"models/female1.md2", 67},
      {"models/female1_low.md2", 67}, {"models/male2.md2", 67},         {"models/male2_low.md2", 67},
      {"models/quorrin1.md2", 67},  {"models/quorrin1_low.md2", 67},    {"models/trailrunner.md2", 184},
      {"models/trailrunner_low.md2", 184}, {"misc/squirrel.md2", 20},   {"misc/fish.md2", 32},
      {"misc/bird.md2", 21}};
  for (const auto& [rel, count] : frames) {
    SCOPED_TRACE(rel);
    Md2 m;
    ASSERT_TRUE(ReadMd2(root / rel, &m));
    EXPECT_EQ(m.nf, count);
    std::string info = RunAssimpInfo(root / rel);
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    // A raw import keeps one vertex per triangle corner.
    EXPECT_EQ(AssimpCount(info, "Faces:"), m.nt);
    // A model of 200 triangles has to report 600 vertices, however many of them the MD2 file
    // itself shares between triangles.
    EXPECT_EQ(AssimpCount(info, "Vertices:"), 3L * m.nt);
  }
  for (const char* rel : {"misc/compass.3ds", "misc/needle.3ds"}) {
    SCOPED_TRACE(rel);
    std::string b = ReadFile(root / rel);
    // Main 0x4D4D > 0x3D3D > 0x4000 > 0x4100 > 0x4120: the face count follows the vertex list.
    size_t v = b.find(std::string("\x10\x41", 2)), f = b.find(std::string("\x20\x41", 2), v);
    // Chunk ids are stored low byte first, so 0x4110 is searched for as the bytes 10 41. The face
    // list is looked for from the vertex list onwards.
    ASSERT_NE(v, std::string::npos);
    ASSERT_NE(f, std::string::npos);
    // The count follows the chunk's two-byte id and four-byte length, hence + 6. The uint16_t cast
    // keeps a count above 32767 from turning negative.
    int nv = uint16_t(I16(b, v + 6)), nf = uint16_t(I16(b, f + 6));
    std::string info = RunAssimpInfo(root / rel);
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    EXPECT_EQ(AssimpCount(info, "Faces:"), nf);
    EXPECT_EQ(AssimpCount(info, "Vertices:"), 3L * nf);
    EXPECT_GT(nv, 3);
  }
}

TEST(MkdataWorld, Md2FilesAreSoundForTheGame) {
  const fs::path root = WorldData();
  for (const auto& e : fs::directory_iterator(root / "models")) {
    if (e.path().extension() != ".md2") continue;
    SCOPED_TRACE(e.path().filename().string());
    Md2 m;
    ASSERT_TRUE(ReadMd2(e.path(), &m));
    // With 100 vertices a frame takes 440 bytes. Md2Vertex steps from frame to frame by this size,
    // so a mismatch would shift the positions of all frames after the first.
    EXPECT_EQ(m.frameSize, 40 + 4 * m.nv);
    EXPECT_EQ(size_t(m.offEnd), m.bytes.size());
    EXPECT_LE(size_t(m.offFrames) + size_t(m.nf) * size_t(m.frameSize), m.bytes.size());
    EXPECT_LE(m.nt, 4096);  // the shared silhouette edge list
    EXPECT_GT(m.skinW, 0);
    EXPECT_GT(m.skinH, 0);
    for (int t = 0; t < m.nt; ++t)
      for (int k = 0; k < 3; ++k) {
        // A triangle takes 12 bytes: three int16 vertex indices, then three int16 texture
        // coordinate indices.
        int vi = I16(m.bytes, size_t(m.offTri) + size_t(t) * 12 + size_t(k) * 2);
        int ti = I16(m.bytes, size_t(m.offTri) + size_t(t) * 12 + 6 + size_t(k) * 2);
        ASSERT_TRUE(vi >= 0 && vi < m.nv && ti >= 0 && ti < m.nuv);
      }
    // Closed meshes wound so the game's face normal (p0 - p1) x (p0 - p2) in render axes
    // points outwards: the signed volume is positive in every frame.
    for (int f = 0; f < m.nf; f += 11) {
      // Adds up p0 . (p1 x p2), six times the signed volume between each triangle and the origin.
      // For a closed mesh the parts outside cancel, so the sign shows the winding wherever the
      // origin lies. The loop samples each eleventh frame: 0, 11 and so on to 66 in a 67-frame
      // model.
      double vol = 0;
      for (int t = 0; t < m.nt; ++t) {
        std::array<double, 3> p[3];
        for (int k = 0; k < 3; ++k) p[k] = Md2Vertex(m, f, I16(m.bytes, size_t(m.offTri) + size_t(t) * 12 + size_t(k) * 2));
        vol += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
      }
      EXPECT_GT(vol, 0) << "frame " << f;
    }
    // Feet on the ground: built-in runners stand from y 0 (render axes), standard-layout ones from -27.
    std::string name = e.path().stem().string();
    bool standard = name.rfind("trailrunner", 0) == 0;
    double lowest = 1e9, highest = -1e9;
    // Frame 0 alone is measured, and index 1 is the height after Md2Vertex has reordered the axes.
    for (int v = 0; v < m.nv; ++v) {
      lowest = std::min(lowest, Md2Vertex(m, 0, v)[1]);
      highest = std::max(highest, Md2Vertex(m, 0, v)[1]);
    }
    // The two layouts differ in scale, so the tolerances do as well: about 53 units tall from -27
    // for the standard one, about 300 from 0 for the others.
    EXPECT_NEAR(lowest, standard ? -27.0 : 0.0, standard ? 0.5 : 2.0);
    EXPECT_NEAR(highest - lowest, standard ? 53.0 : 300.0, standard ? 2.0 : 10.0);
    // Every model has its default skin.
    std::string base = name.size() > 4 && name.substr(name.size() - 4) == "_low" ? name.substr(0, name.size() - 4) : name;
    // A "_low" model uses the skin of its full version: male1_low.md2 needs male1.jpg.
    EXPECT_TRUE(fs::exists(root / "models" / (base + ".jpg")));
  }
  Md2 hi, lo;
  ASSERT_TRUE(ReadMd2(root / "models/male1.md2", &hi));
  ASSERT_TRUE(ReadMd2(root / "models/male1_low.md2", &lo));
  // Integer arithmetic: with 900 triangles in the full model the low one must stay below 600.
  EXPECT_LT(lo.nt, hi.nt * 2 / 3);
  EXPECT_TRUE(fs::exists(root / "models/male1_red.jpg"));  // a second skin for the computer runners to pick
}

TEST(MkdataWorld, CompassAndNeedleAsTheMapInHandDrawsThem) {
  const fs::path root = WorldData();
  for (const char* rel : {"misc/compass.3ds", "misc/needle.3ds"}) {
    SCOPED_TRACE(rel);
    std::string b = ReadFile(root / rel);
    ASSERT_GT(b.size(), 7u);
    EXPECT_EQ(I16(b, 0), 0x4D4D);
    // The reader never reads the last byte of a file into a value, so one byte pads the main chunk.
    EXPECT_EQ(size_t(I32(b, 2)) + 1, b.size());
    // Each search begins where the last one ended, so the vertex, face and texture coordinate
    // lists must come in this order. A failed search passes npos on to the next, so the single
    // assertion on uv covers all three.
    size_t v = b.find(std::string("\x10\x41", 2)), f = b.find(std::string("\x20\x41", 2), v);
    size_t uv = b.find(std::string("\x40\x41", 2), f);
    ASSERT_NE(uv, std::string::npos);
    int nv = uint16_t(I16(b, v + 6)), nf = uint16_t(I16(b, f + 6));
    EXPECT_EQ(uint16_t(I16(b, uv + 6)), nv);  // one texture coordinate per vertex
    std::vector<std::array<double, 3>> pos;
    // Vertices start 8 bytes into the chunk, after its six-byte head and the two-byte count, and
    // take three floats each.
    for (int k = 0; k < nv; ++k) pos.push_back({F32(b, v + 8 + size_t(k) * 12), F32(b, v + 12 + size_t(k) * 12), F32(b, v + 16 + size_t(k) * 12)});
    // Lying on the file's ground plane, face up: the open compass shows more surface along +z;
    // the closed needle is wound outwards (positive volume).
    double facing = 0, volume = 0;
    for (int k = 0; k < nf; ++k) {
      // A face takes 8 bytes: three unsigned 16-bit corners and a fourth value that is not read
      // here.
      int a = uint16_t(I16(b, f + 8 + size_t(k) * 8)), c1 = uint16_t(I16(b, f + 10 + size_t(k) * 8)), c2 = uint16_t(I16(b, f + 12 + size_t(k) * 8));
      ASSERT_TRUE(a < nv && c1 < nv && c2 < nv);
      double ux = pos[size_t(c1)][0] - pos[size_t(a)][0], uy = pos[size_t(c1)][1] - pos[size_t(a)][1];
      double wx = pos[size_t(c2)][0] - pos[size_t(a)][0], wy = pos[size_t(c2)][1] - pos[size_t(a)][1];
      facing += ux * wy - uy * wx;  // z of the face's cross product
      const auto &p = pos[size_t(a)], &q = pos[size_t(c1)], &r = pos[size_t(c2)];
      volume += p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) + p[2] * (q[0] * r[1] - q[1] * r[0]);
    }
    // Each mesh is judged by the sum that means something for it. On a closed mesh the upward and
    // downward faces cancel in facing, and on an open one the volume depends on where the origin
    // lies.
    if (std::string(rel) == "misc/compass.3ds")
      EXPECT_GT(facing, 0);
    else
      EXPECT_GT(volume, 0);
  }
}

TEST(MkdataWorld, TerrainTextAndBinaryFormsHoldTheSameMap) {
  const fs::path root = WorldData();
  size_t longest = 0;
  auto text = ReadT3DText(root / kMap / "map.t3d", &longest);
  auto bin = ReadT3DBinary(root / kMap / "map_bin.t3d");
  ASSERT_GE(text.size(), 8u);
  ASSERT_EQ(text.size(), bin.size());
  EXPECT_LT(longest, 299u);
  std::string region = ReadFile(root / kMap / "map.region");
  // One set of regions serves both forms, since they list triangles by index and the two forms
  // must keep the triangles in the same order.
  EXPECT_EQ(region, ReadFile(root / kMap / "map_bin.region"));
  auto tree = Lines(ReadFile(root / kMap / "map.tree"));
  int classes = 0;
  // The 11 is the length of "numclasses=". The value found bounds the class of each triangle
  // below.
  for (const auto& l : tree)
    if (l.rfind("numclasses=", 0) == 0) classes = std::atoi(l.c_str() + 11);
  ASSERT_GT(classes, 0);
  std::set<std::string> names;
  // rat is the read position in map.region. It carries over from one entry to the next because the
  // file holds their regions back to back, in the order of the entries.
  size_t rat = 0, bigEntries = 0;
  int water = 0, wetWater = 0;
  for (size_t e = 0; e < text.size(); ++e) {
    const Entry &a = text[e], &b = bin[e];
    SCOPED_TRACE(a.path);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_TRUE(fs::exists(root / kMap / a.path));
    // The texture cache keys on the file name alone: every name is distinct.
    EXPECT_TRUE(names.insert(fs::path(a.path).filename().string()).second);
    water += a.flags == 0x001;
    wetWater += a.flags == 0x005;
    ASSERT_EQ(a.pts.size(), b.pts.size());
    ASSERT_EQ(a.tris.size(), b.tris.size());
    for (size_t k = 0; k < a.pts.size(); ++k) {
      const Pt &p = a.pts[k], &q = b.pts[k];
      // Compared without tolerance: the text form must carry enough digits to parse back to the
      // very float stored in the binary form.
      ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && p.u == q.u && p.v == q.v && p.colour == q.colour) << k;
      ASSERT_TRUE(p.x >= 0 && p.x <= 1000 && p.z >= 0 && p.z <= 1500 && p.y >= 0);
      ASSERT_EQ(p.colour >> 24, 0xFFu);
    }
    for (size_t k = 0; k < a.tris.size(); ++k) {
      const Tri &s = a.tris[k], &t = b.tris[k];
      ASSERT_TRUE(std::equal(s.i, s.i + 3, t.i) && s.ug == t.ug && s.kinds == t.kinds && s.dens == t.dens &&
                  s.cls == t.cls && s.flags == t.flags);
      for (int i : s.i) ASSERT_TRUE(i >= 0 && size_t(i) < a.pts.size());
      // Counter-clockwise seen from above, so the ground faces up under the game's culling.
      const Pt &p0 = a.pts[size_t(s.i[0])], &p1 = a.pts[size_t(s.i[1])], &p2 = a.pts[size_t(s.i[2])];
      // Strictly greater, so a triangle without ground area is refused along with one wound the
      // other way.
      ASSERT_GT((p1.x - p0.x) * (p2.z - p0.z) - (p1.z - p0.z) * (p2.x - p0.x), 0) << k;
      ASSERT_LE(s.ug, 10);
      ASSERT_LT(s.cls, classes);
      ASSERT_EQ(s.flags & 1, 0);
    }
    // The region file lists each triangle of the entry exactly once.
    ASSERT_LE(rat + 4, region.size());
    // An entry's part is its number of regions, then for each region a triangle count and that
    // many indices. Two regions of 3 and 5 triangles take 4 + 16 + 24 = 44 bytes.
    int regions = I32(region, rat);
    rat += 4;
    // Counters instead of marks, so that a triangle listed twice shows as 2 and a forgotten one as
    // 0.
    std::vector<int> seen(a.tris.size(), 0);
    for (int r = 0; r < regions; ++r) {
      int n = I32(region, rat);
      rat += 4;
      for (int k = 0; k < n; ++k, rat += 4) {
        int t = I32(region, rat);
        ASSERT_TRUE(t >= 0 && size_t(t) < a.tris.size());
        ++seen[size_t(t)];
      }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; }));
    if (a.pts.size() > 10000 && a.tris.size() > 10000) ++bigEntries;
  }
  // The entries together must use up the file: bytes left over would mean regions that belong to
  // no entry.
  EXPECT_EQ(rat, region.size());
  EXPECT_EQ(water, 1);      // the lake
  EXPECT_EQ(wetWater, 1);   // the stream
  EXPECT_GE(bigEntries, 1u);  // a mesh large enough to be split into pieces by its regions
}

TEST(MkdataWorld, CoursesStandOnTheTerrainInsideTheBoundary) {
  const fs::path root = WorldData();
  size_t longest = 0;
  auto terrain = ReadT3DText(root / kMap / "map.t3d", &longest);
  Ground ground(terrain);
  auto polys = ReadBar(root / kMap / "map.bar");
  ASSERT_EQ(polys.size(), 2u);
  for (const Poly& p : polys) EXPECT_GT(p.Area(), 0);  // counter-clockwise: the push-out normals point right
  Ground water(terrain, 0x001);
  auto onGoodGround = [&](double x, double z, const std::string& what) {
    // Height gives -1000 where there is no surface. For the ground that fails the first check; for
    // the lake it means dry land and passes the last one. Ground at 5.0 under a lake surface at
    // 5.2 still passes, at 5.4 it does not.
    double h = ground.Height(x, z);
    EXPECT_GT(h, 0) << what << " (" << x << ", " << z << ") is off the terrain";
    EXPECT_TRUE(polys[0].Inside(x, z)) << what << " is outside the boundary";
    EXPECT_FALSE(polys[1].Inside(x, z)) << what << " is in the fenced field";
    EXPECT_LT(water.Height(x, z), h + 0.3) << what << " is in the lake";
  };
  int courses = 0;
  for (const auto& ev : fs::directory_iterator(root / kMap / "events")) {
    if (ev.path().extension() != ".event") continue;
    auto ek = Keys(ev.path());
    // A missing key reads as an empty string and turns into 0, which the assertion below catches.
    int days = std::atoi(ek["days"].c_str());
    ASSERT_GT(days, 0);
    for (int d = 1; d <= days; ++d) {
      // The event file and its folder share a name: events/Intro.event has its days in
      // events/Intro/day1 and so on.
      fs::path day = ev.path().parent_path() / ev.path().stem() / ("day" + std::to_string(d));
      SCOPED_TRACE(day.string());
      auto info = Keys(day / "info.txt");
      EXPECT_EQ(info["mapname"], "intro");
      EXPECT_TRUE(fs::exists(day / "splash.jpg"));
      EXPECT_TRUE(fs::exists(day / "controls.t3o"));
      bool relay = info["relay"] == "1";
      std::vector<std::map<std::string, std::string>> legs;
      for (const auto& cf : fs::directory_iterator(day)) {
        if (cf.path().extension() != ".course") continue;
        SCOPED_TRACE(cf.path().filename().string());
        ++courses;
        auto k = Keys(cf.path());
        // count() looks without adding the key, as [] would. Without this check a missing count
        // would read as 0 and pass for a course with no controls.
        ASSERT_TRUE(k.count("controlnum"));
        int n = std::atoi(k["controlnum"].c_str());
        // The start, then the controls, then the finish: n controls give n + 2 points and n + 1
        // legs. The file's y is the world's z.
        std::vector<std::array<double, 2>> pts = {{std::atof(k["sx"].c_str()), std::atof(k["sy"].c_str())}};
        for (int i = 0; i < n; ++i) {
          char kx[16], ky[16], kc[16];
          std::snprintf(kx, sizeof kx, "x%02d", i);
          std::snprintf(ky, sizeof ky, "y%02d", i);
          std::snprintf(kc, sizeof kc, "c%02d", i);
          ASSERT_TRUE(k.count(kx) && k.count(ky) && k.count(kc));
          pts.push_back({std::atof(k[kx].c_str()), std::atof(k[ky].c_str())});
        }
        pts.push_back({std::atof(k["fx"].c_str()), std::atof(k["fy"].c_str())});
        for (size_t i = 0; i < pts.size(); ++i) onGoodGround(pts[i][0], pts[i][1], "point " + std::to_string(i));
        EXPECT_GT(std::atoi(k["rankpts"].c_str()), 0);
        EXPECT_GE(std::atoi(k["wintime"].c_str()), 36);
        // The computer runners' routes: one set per leg, each from control to control.
        std::string path = ReadFile(fs::path(cf.path()).replace_extension(".path"));
        ASSERT_GE(path.size(), 4u);
        // The file holds the number of routes per leg, then for each leg that many routes, each a
        // point count followed by pairs of floats. The number of legs is not stored; it has to
        // come from the course.
        int routes = I32(path, 0);
        ASSERT_GE(routes, 1);
        size_t at = 4;
        for (size_t leg = 0; leg + 1 < pts.size(); ++leg)
          for (int r = 0; r < routes; ++r) {
            // The length checks stand before the reads they cover, and at least two points are
            // needed for a route to have both a start and an end.
            ASSERT_LE(at + 4, path.size());
            int m = I32(path, at);
            ASSERT_GE(m, 2);
            ASSERT_LE(at + 4 + size_t(m) * 8, path.size());
            EXPECT_NEAR(F32(path, at + 4), pts[leg][0], 0.01);
            EXPECT_NEAR(F32(path, at + 8), pts[leg][1], 0.01);
            // The last point lies (m - 1) * 8 bytes after the first: with m = 3 its x is at at +
            // 20.
            EXPECT_NEAR(F32(path, at + 4 + size_t(m - 1) * 8), pts[leg + 1][0], 0.01);
            EXPECT_NEAR(F32(path, at + 8 + size_t(m - 1) * 8), pts[leg + 1][1], 0.01);
            for (int j = 0; j < m; ++j)
              EXPECT_FALSE(polys[1].Inside(F32(path, at + 4 + size_t(j) * 8), F32(path, at + 8 + size_t(j) * 8)));
            // Close points: a runner goes on from the control once it nears the last but one.
            float gap = 0;
            for (int j = 1; j < m; ++j)
              gap = std::max(gap, std::hypot(F32(path, at + 4 + size_t(j) * 8) - F32(path, at + 4 + size_t(j - 1) * 8),
                                             F32(path, at + 8 + size_t(j) * 8) - F32(path, at + 8 + size_t(j - 1) * 8)));
            // Neighbouring points may be one unit apart; the extra 0.01 allows for rounding in the
            // stored floats.
            EXPECT_LE(gap, 1.01f) << "leg " << leg;
            at += 4 + size_t(m) * 8;
          }
        // Ends at the file's last byte only if the routes per leg and the number of legs both
        // agree with the course.
        EXPECT_EQ(at, path.size());
        if (cf.path().stem() == "Course00") {
          // The scripted start: the finish is within the finish radius of the start.
          EXPECT_EQ(n, 0);
          EXPECT_LT(std::hypot(pts[1][0] - pts[0][0], pts[1][1] - pts[0][1]), 2.0);
          EXPECT_NEAR(ground.Height(pts[0][0], pts[0][1]), ground.Height(pts[1][0], pts[1][1]), 0.2);
        }
        legs.push_back(k);
      }
      if (relay) {
        // Forked legs share the start, finish, sheet and count; forks are marked in every file.
        ASSERT_GE(legs.size(), 2u);
        for (const auto& k : legs)
          for (const char* key : {"controlnum", "sx", "sy", "fx", "fy", "cluex", "cluey", "r00"}) EXPECT_EQ(k.at(key), legs[0].at(key)) << key;
        // Each leg must send its runner to a different second control: three course files need
        // three distinct pairs here.
        std::set<std::string> seconds;
        for (const auto& k : legs) seconds.insert(k.at("x01") + "," + k.at("y01"));
        EXPECT_EQ(seconds.size(), legs.size());
      }
    }
  }
  EXPECT_GE(courses, 10);
  // The quick-leg pool.
  auto pool = Lines(ReadFile(root / kMap / "events/Intro/day1/controllist.txt"));
  ASSERT_FALSE(pool.empty());
  int n = std::atoi(pool[0].c_str());
  ASSERT_EQ(pool.size(), size_t(1 + 3 * n));
  for (int i = 0; i < n; ++i) {
    onGoodGround(std::atof(pool[size_t(1 + 3 * i)].c_str()), std::atof(pool[size_t(2 + 3 * i)].c_str()), "pool entry");
    EXPECT_LE(pool[size_t(3 + 3 * i)].size(), 19u);
  }
}

TEST(MkdataWorld, EventsAndStoredRunsFollowTheirFormats) {
  const fs::path root = WorldData();
  const fs::path ev = root / kMap / "events";
  auto intro = Keys(ev / "Intro.event"), challenge = Keys(ev / "Challenge.event");
  EXPECT_EQ(intro["credits"], "0");
  EXPECT_GT(std::atoi(challenge["credits"].c_str()), 0);  // locked until the player earns credits
  EXPECT_TRUE(fs::exists(ev / intro["image"]));
  EXPECT_EQ(Keys(ev / "Intro/day3/Night.course")["night"], "1");
  EXPECT_EQ(Keys(ev / "Intro/day2/info.txt")["relay"], "1");
  // Every section file begins with a line that lookups never read.
  for (const auto& e : fs::recursive_directory_iterator(root / kMap)) {
    std::string ext = e.path().extension().string();
    if (ext == ".event" || ext == ".course" || ext == ".ten" || e.path().filename() == "info.txt" ||
        e.path().filename() == "map.txt" || ext == ".env" || ext == ".bound") {
      EXPECT_EQ(ReadFile(e.path()).substr(0, 1), "\n") << e.path();
    }
  }
  auto ten = Keys(ev / "Intro/day1/Course02.ten");
  int last = 0;
  for (int k = 0; k < 10; ++k) {
    int t = std::atoi(ten["t" + std::to_string(k)].c_str());
    // Times may be equal but must never fall, as the list runs from the best time to the worst.
    EXPECT_GE(t, last);
    last = t;
    EXPECT_FALSE(ten["n" + std::to_string(k)].empty());
  }
  // Stored runs: CR LF header lines, then E samples of three int16.
  int runs = 0;
  for (const auto& e : fs::directory_iterator(ev / "Intro/day1/results")) {
    SCOPED_TRACE(e.path().filename().string());
    ++runs;
    std::string b = ReadFile(e.path());
    std::vector<std::string> lines;
    size_t at = 0;
    // The limit keeps a file without the "sd" line from being searched on and on through its
    // binary part; the checks after the loop then fail.
    while (lines.size() < 200) {
      size_t nl = b.find("\r\n", at);
      ASSERT_NE(nl, std::string::npos);
      lines.push_back(b.substr(at, nl - at));
      // When the loop stops at "sd", this has moved at to the first byte of the binary part, where
      // the later checks start.
      at = nl + 2;
      if (lines.back() == "sd") break;
    }
    ASSERT_EQ(lines[0], "2");
    int end = std::atoi(lines[6].c_str()), splits = std::atoi(lines[8].c_str());
    ASSERT_EQ(lines.size(), size_t(10 + splits));
    int prev = 0;
    // Stops before the last split, which is compared with the end value below. The others must
    // rise strictly, beginning above 0.
    for (int s = 0; s + 1 < splits; ++s) {
      int v = std::atoi(lines[size_t(9 + s)].c_str());
      EXPECT_GT(v, prev);
      prev = v;
    }
    EXPECT_EQ(std::atoi(lines[size_t(8 + splits)].c_str()), end);
    // The end value is repeated as an int16 in front of the samples, which take 6 bytes each: an
    // end of 100 needs 602 bytes from here.
    ASSERT_EQ(I16(b, at), end);
    EXPECT_EQ(b.size(), at + 2 + size_t(end) * 6);
    // The first eight characters of a result's file name are its course: a name that starts with
    // "Course02" belongs to Course02.course.
    auto course = Keys(ev / "Intro/day1" / (e.path().filename().string().substr(0, 8) + ".course"));
    // Two more than the controls, the last of them being the end value checked above.
    EXPECT_EQ(splits, std::atoi(course["controlnum"].c_str()) + 2);
    EXPECT_NE(e.path().filename().string().find('_'), std::string::npos);
  }
  EXPECT_GE(runs, 3);
}

TEST(MkdataWorld, MapImageTilesTheTerrainAndShowsItsWater) {
  const fs::path root = WorldData();
  auto k = Keys(root / kMap / "map.txt");
  int n = std::atoi(k["numsections"].c_str());
  ASSERT_GT(n, 1);
  double minX = 1e9, minZ = 1e9, maxX = -1e9, maxZ = -1e9, area = 0;
  // Map colours at world points: find the chunk and read its pixel.
  std::vector<std::array<double, 4>> dims;
  std::vector<std::string> files;
  for (int i = 0; i < n; ++i) {
    char sk[16], dk[16];
    std::snprintf(sk, sizeof sk, "sec%02d", i);
    std::snprintf(dk, sizeof dk, "dim%02d", i);
    std::array<double, 4> d{};
    // Requires all four numbers: the low x and z corner, then the high x and z corner of the
    // section.
    ASSERT_EQ(std::sscanf(k[dk].c_str(), "%lf %lf %lf %lf", &d[0], &d[1], &d[2], &d[3]), 4);
    dims.push_back(d);
    files.push_back(k[sk]);
    minX = std::min(minX, d[0]), minZ = std::min(minZ, d[1]), maxX = std::max(maxX, d[2]), maxZ = std::max(maxZ, d[3]);
    area += (d[2] - d[0]) * (d[3] - d[1]);
  }
  EXPECT_LE(minX, 0);
  EXPECT_LE(minZ, 0);
  EXPECT_GE(maxX, 1000);
  EXPECT_GE(maxZ, 1500);
  // Overlaps push the sum above the area of the enclosing rectangle and gaps pull it below. Two
  // sections of 500 by 1500 side by side give 1,500,000 both ways.
  EXPECT_DOUBLE_EQ(area, (maxX - minX) * (maxZ - minZ));  // no gaps, no overlaps
  auto colourAt = [&](double x, double z) {
    for (size_t i = 0; i < dims.size(); ++i) {
      const auto& d = dims[i];
      // The low edges belong to a section and the high ones do not, so a point on a shared border
      // is found in just one of them.
      if (x < d[0] || x >= d[2] || z < d[1] || z >= d[3]) continue;
      int w = 0, h = 0;
      std::vector<uint8_t> rgb;
      // The section is decoded again on each call, so the cost grows with the number of points
      // asked for.
      EXPECT_TRUE(DecodeJpeg(root / kMap / files[i], &w, &h, &rgb));
      EXPECT_TRUE(w <= 512 && h <= 512);
      // The top-left pixel lies at (x0, z1).
      int px = int((x - d[0]) / (d[2] - d[0]) * w), py = int((d[3] - z) / (d[3] - d[1]) * h);
      const uint8_t* p = &rgb[(size_t(py) * size_t(w) + size_t(px)) * 3];
      return std::array<int, 3>{p[0], p[1], p[2]};
    }
    // A point outside the sections gets a colour that passes neither the blue test nor the yellow
    // one.
    return std::array<int, 3>{-1, -1, -1};
  };
  // Where the terrain holds water the map is blue; on the open fields it is yellow.
  size_t longest = 0;
  auto terrain = ReadT3DText(root / kMap / "map.t3d", &longest);
  const Entry* lake = nullptr;
  // Exact equality leaves out the stream, whose flags are 0x005.
  for (const Entry& e : terrain)
    if (e.flags == 0x001) lake = &e;
  ASSERT_NE(lake, nullptr);
  Ground ground(terrain);
  int blue = 0, checked = 0;
  // Each 97th triangle is enough to spread the samples over the lake without decoding a section
  // for all of them.
  for (size_t t = 0; t < lake->tris.size(); t += 97) {
    const Tri& tr = lake->tris[t];
    double x = 0, z = 0;
    // The middle of the triangle, adding a third of each corner.
    for (int i : tr.i) x += lake->pts[size_t(i)].x / 3, z += lake->pts[size_t(i)].z / 3;
    // ground leaves water entries out, so this is the lake bed. A bed less than 1 unit under the
    // surface is taken as shore, where the map may show another colour.
    if (ground.Height(x, z) > lake->pts[0].y - 1.0) continue;  // only well inside the water
    auto c = colourAt(x, z);
    ++checked;
    blue += c[2] > 200 && c[0] < 170;
  }
  EXPECT_GT(checked, 10);
  // Nine in ten, rounded down: of 15 samples 13 must be blue. The check above makes sure that
  // enough samples were taken.
  EXPECT_GE(blue, checked * 9 / 10);
  auto field = colourAt(650, 150);
  EXPECT_TRUE(field[0] > 220 && field[1] > 150 && field[1] < 215 && field[2] < 120) << field[0] << "," << field[1] << "," << field[2];
  EXPECT_TRUE(fs::exists(root / kMap / "map0000.jpg"));
  auto params = Lines(ReadFile(root / kMap / "params.txt"));
  ASSERT_GE(params.size(), 3u);
  EXPECT_EQ(params[1], "1024");  // 1 km in 1/1024 km
  EXPECT_EQ(params[2], "1536");
}

TEST(MkdataWorld, WorldFilesTheRaceLoadsAreComplete) {
  const fs::path root = WorldData();
  // Tree types: textures with their own alpha, class lists within the types.
  auto tree = Lines(ReadFile(root / kMap / "map.tree"));
  // Drops the lines that begin with a slash but keeps blank ones, because the types and classes
  // below are found by their position.
  std::vector<std::string> counted;
  for (const auto& l : tree)
    if (l.empty() || l[0] != '/') counted.push_back(l);
  int types = std::atoi(counted.at(0).substr(counted[0].find('=') + 1).c_str());
  ASSERT_GT(types, 0);
  for (int t = 0; t < types; ++t) {
    // Each type takes two lines with the image name on the first. Three types have their images at
    // positions 1, 3 and 5, and the class count follows at 7.
    std::string tga = ReadFile(root / kMap / "trees" / counted.at(size_t(1 + 2 * t)));
    ASSERT_GT(tga.size(), 18u) << counted[size_t(1 + 2 * t)];
    // In the 18-byte TGA header byte 16 is the bits per pixel, and the low four bits of byte 17
    // are the number of alpha bits.
    EXPECT_EQ(uint8_t(tga[16]), 32);
    EXPECT_EQ(uint8_t(tga[17]) & 0x0F, 8);
  }
  size_t at = size_t(1 + 2 * types);
  int classes = std::atoi(counted.at(at).substr(counted[at].find('=') + 1).c_str());
  for (int c = 0; c < classes; ++c) {
    // A class line is a count followed by that many type numbers, each of which must name one of
    // the types above.
    std::istringstream ss(counted.at(at + 1 + size_t(c)));
    int n = 0, ty = 0;
    ss >> n;
    for (int i = 0; i < n; ++i) {
      ss >> ty;
      EXPECT_TRUE(ty >= 0 && ty < types);
    }
  }
  for (const auto& l : Lines(ReadFile(root / kMap / "map.trees"))) {
    if (l.empty() || l[0] == '#') continue;
    // The type is the first number on the line; atoi stops at whatever follows it.
    int ty = std::atoi(l.c_str());
    EXPECT_TRUE(ty >= 0 && ty < types) << l;
  }
  auto rings = Lines(ReadFile(root / kMap / "map.rings"));
  std::vector<std::string> ringLines;
  for (const auto& l : rings)
    if (l.empty() || l[0] != '/') ringLines.push_back(l);
  int spots = std::atoi(ringLines.at(0).c_str());
  EXPECT_TRUE(spots > 0 && spots <= 10);
  EXPECT_EQ(ringLines.size(), size_t(1 + spots));
  EXPECT_EQ(Keys(root / kMap / "map.bound")["linenum"], "4");
  // Sky boxes named by map.env, all six faces square.
  auto env = Keys(root / kMap / "map.env");
  for (const char* key : {"daysun_pre", "dayrain_pre", "nightsun_pre"})
    for (const char* face : {"_up", "_ft", "_bk", "_lf", "_rt", "_dn"}) {
      int w = 0, h = 0;
      std::vector<uint8_t> rgb;
      // The extension is read from daysun_ext for the rain and night boxes too.
      fs::path p = root / (env[key] + face + "." + env["daysun_ext"]);
      ASSERT_TRUE(DecodeJpeg(p, &w, &h, &rgb)) << p;
      EXPECT_EQ(w, h);
    }
  for (const char* rel : {"misc/waterrings.tga", "misc/plantsdark.tga", "misc/headlamp.tga", "misc/rain.tga",
                          "misc/snow.tga", "misc/compass.tga", "misc/needle.tga", "maps/intro/control.jpg"})
    EXPECT_TRUE(fs::exists(root / rel)) << rel;
  // Control markers: a text T3D of two-sided flags on the control texture.
  for (const char* day : {"Intro/day1", "Intro/day2", "Intro/day3", "Challenge/day1"}) {
    size_t longest = 0;
    auto markers = ReadT3DText(root / kMap / "events" / day / "controls.t3o", &longest);
    ASSERT_EQ(markers.size(), 1u) << day;
    EXPECT_EQ(markers[0].path, "control.jpg");
    EXPECT_EQ(markers[0].flags, 0x080u);
    for (const Tri& t : markers[0].tris) {
      // No triangle stands exactly upright: its plane needs a non-zero ground-plane area.
      const Pt &a = markers[0].pts[size_t(t.i[0])], &b = markers[0].pts[size_t(t.i[1])], &c = markers[0].pts[size_t(t.i[2])];
      EXPECT_GT(std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)), 1e-4);
    }
  }
}

namespace {

// Textures count as loaded when their file is in the data folder; nothing is drawn here.
bool WorldTextureExists(const char* path, uint32_t, int slot, int, int) { return ZipLoad::FileExists(slot, path, 0); }

// Parallel lists: one index picks the name, flags, points and triangles of the same texList entry.
struct TerrainSnapshot {
  std::vector<std::string> names;
  std::vector<uint32_t> flags;
  std::vector<std::vector<TinPoint>> points;
  std::vector<std::vector<TinTriangle>> triangles;
};

TerrainSnapshot Snapshot() {
  TerrainSnapshot s;
  // Copies the data instead of pointing to it, since the list is released before the second form
  // is loaded.
  for (const TinTexture& t : texList) {
    s.names.push_back(t.name);
    s.flags.push_back(t.flags);
    s.points.push_back(t.points);
    s.triangles.push_back(t.triangles);
  }
  return s;
}

}  // namespace

TEST(MkdataWorld, TheGamesTerrainLoaderReadsBothFormsAlike) {
  testutil::ScopedCurrentDir cwd(WorldData().string());
  // The loader reports success for textures without making any, so the terrain loads without a
  // graphics device. It is global and is taken out again at the end of the test.
  SetTerrainTextureLoader(WorldTextureExists);
  ASSERT_TRUE(LoadT3D("maps/intro", "maps/intro/map.t3d", false, 0));
  TerrainSnapshot text = Snapshot();
  ReleaseTexList();
  ASSERT_TRUE(LoadT3D("maps/intro", "maps/intro/map_bin.t3d", false, 0));
  // The binary form stays loaded after this; the quadtree and the height queries below work on it.
  TerrainSnapshot bin = Snapshot();
  // Fatal, unlike the check of the flags, because the loop below indexes both snapshots by the
  // number of names in the first.
  ASSERT_EQ(text.names, bin.names);
  EXPECT_EQ(text.flags, bin.flags);
  for (size_t e = 0; e < text.names.size(); ++e) {
    SCOPED_TRACE(text.names[e]);
    ASSERT_EQ(text.points[e].size(), bin.points[e].size());
    ASSERT_EQ(text.triangles[e].size(), bin.triangles[e].size());
    for (size_t k = 0; k < text.points[e].size(); ++k) {
      const TinPoint &a = text.points[e][k], &b = bin.points[e][k];
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v && a.detailU == b.detailU &&
                  a.detailV == b.detailV && a.colour == b.colour);
    }
    for (size_t k = 0; k < text.triangles[e].size(); ++k) {
      const TinTriangle &a = text.triangles[e][k], &b = bin.triangles[e][k];
      ASSERT_TRUE(a.i0 == b.i0 && a.i1 == b.i1 && a.i2 == b.i2 && a.a == b.a && a.c == b.c && a.d == b.d &&
                  a.flags == b.flags && a.forestDensity == b.forestDensity && a.forestClass == b.forestClass &&
                  a.undergrowth == b.undergrowth && a.undergrowthKinds == b.undergrowthKinds);
      // The ground faces up: the plane's height formula is finite everywhere.
      ASSERT_TRUE(std::isfinite(a.a) && std::isfinite(a.c) && std::isfinite(a.d));
    }
    // Large meshes came apart into pieces that fit 16-bit indices.
    EXPECT_LE(text.points[e].size(), size_t(kSplitLimit));
  }
  EXPECT_GT(text.names.size(), 10u);  // the split left pieces beside the ten textures

  // Heights the race will ask for: on the ground at every control, the lake's surface over it.
  BuildTriQuadtree();
  for (const auto& ev : {"Intro/day1", "Intro/day2", "Intro/day3", "Challenge/day1"})
    for (const auto& cf : fs::directory_iterator(fs::path("maps/intro/events") / ev)) {
      if (cf.path().extension() != ".course") continue;
      SectionFile course(cf.path().string().c_str());
      int n = course.GetInt("course", "controlnum");
      // A count of 0 passes, since Course00 has no controls; a negative one does not.
      ASSERT_GT(n + 1, 0) << cf.path();
      for (int i = 0; i < n; ++i) {
        char kx[16], ky[16];
        std::snprintf(kx, sizeof kx, "x%02d", i);
        std::snprintf(ky, sizeof ky, "y%02d", i);
        float x = course.GetFloat("course", kx), z = course.GetFloat("course", ky);
        EXPECT_GT(GetGroundHeight(x, z, nullptr, nullptr), 0) << cf.path() << " " << kx;
        EXPECT_LT(GetWaterHeight(x, z), GetGroundHeight(x, z, nullptr, nullptr) + 0.3f) << cf.path() << " " << kx;
      }
    }
  float lake = GetWaterHeight(310, 900);
  EXPECT_GT(lake, 0);
  EXPECT_LT(GetGroundHeight(310, 900, nullptr, nullptr), lake - 2);  // deep enough for fish
  // The quadtree answers exactly what a look at every triangle answers, on the real map.
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> ux(-20, 1020), uz(-20, 1520);
  int grounded = 0;
  for (int i = 0; i < 1500; ++i) {
    const float x = ux(rng), z = uz(rng);
    // Each point is asked twice, for the ground alone and for water alone.
    for (auto [ground, water] : {std::pair<uint8_t, uint8_t>{1, 0}, {0, 1}}) {
      HeightQuery q;
      q.x = x;
      q.z = z;
      q.ground = ground;
      q.water = water;
      q.wet = 0;
      for (TinTexture& e : texList)
        for (TinTriangle& t : e.triangles) TerrainHeightVisit(&t, &q);
      ASSERT_EQ(GetTerrainHeightEx(x, z, nullptr, nullptr, ground, water, 0), q.height) << x << "," << z;
      if (ground && q.height > -1000) ++grounded;
    }
  }
  // The map covers 1000 x 1500 of the 1040 x 1540 units sampled, about 94 percent, so some 1400 of
  // the 1500 points should find ground.
  EXPECT_GT(grounded, 1300);  // nearly every point inside the map finds ground
  // The control markers: a map-object file whose flags never answer a height query.
  size_t before = texList.size();
  ASSERT_TRUE(LoadT3D("maps/intro", "maps/intro/events/Intro/day1/controls.t3o", true, 0));
  // The markers are added behind the loaded terrain, which is why back() finds them below.
  ASSERT_EQ(texList.size(), before + 1);
  EXPECT_EQ(texList.back().flags, uint32_t(kTinTwoSided | kTinControlMarker));
  EXPECT_EQ(texList.back().skipInHeight, 1);
  // The quadtree goes before the list it was built from. All three are global, so anything left
  // would reach the tests that run after this one.
  FreeTriQuadtree();
  ReleaseTexList();
  SetTerrainTextureLoader(nullptr);
}

TEST(MkdataWorld, TheGamesImageDecodersReadEveryWorldImage) {
  const fs::path root = WorldData();
  int images = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    fs::path rel = fs::relative(e.path(), root);
    std::string ext = rel.extension().string();
    if (!e.is_regular_file() || !IsWorldFile(rel) || (ext != ".jpg" && ext != ".png" && ext != ".tga")) continue;
    SCOPED_TRACE(rel.string());
    ++images;
    std::string b = ReadFile(e.path());
    plat::Image img;
    std::string err;
    ASSERT_TRUE(plat::DecodeImage(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &img, &err)) << err;
    bool keyed = false, transparent = false;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      // Packs the pixel as alpha, red, green, blue, so that one comparison finds opaque pure
      // green. Green with a lower alpha does not count as the key.
      uint32_t argb = uint32_t(img.rgba[i + 3]) << 24 | uint32_t(img.rgba[i]) << 16 | uint32_t(img.rgba[i + 1]) << 8 | img.rgba[i + 2];
      keyed |= argb == 0xFF00FF00u;
      transparent |= img.rgba[i + 3] < 255;
    }
    std::string s = rel.generic_string();
    bool colourKeyed = s == "misc/waterrings.tga" || s == "misc/plantsdark.tga";
    // Keyed images mark their holes in pure green; everything else must not hold it, or
    // the colour key of model skins would punch holes.
    EXPECT_EQ(keyed, colourKeyed);
    if (s.find("/trees/") != std::string::npos || s == "misc/headlamp.tga" || s == "misc/rain.tga" || s == "misc/snow.tga" ||
        s.find("intro_lake.png") != std::string::npos ||
        s.find("intro_stream.png") != std::string::npos) {
      EXPECT_TRUE(transparent);
    }
    if (s.rfind("maps/intro/textures/", 0) == 0 || s.rfind("sky/", 0) == 0) {
      EXPECT_EQ(img.width, img.height);  // tiles and cube faces are square
      // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299 is
      // 296.
      EXPECT_EQ(img.width & (img.width - 1), 0);
    }
    if (s.find("/mapimage/") != std::string::npos) {
      EXPECT_TRUE(img.width <= 512 && img.height <= 512);
    }
  }
  // Without a minimum the test would pass on a folder in which the filter above matched nothing.
  EXPECT_GT(images, 60);
}
