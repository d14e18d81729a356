// maps/intro: the terrain in both T3D forms with its region file, the ground and tree
// textures, the boundary and barrier, water-ring spots, tree types, single trees, map.env and
// params.txt.
#include <algorithm>
#include <cmath>

#include "world_files.h"
#include "world_textures.h"

namespace mkdata::world {

namespace {

// undergrowth, kinds, density and forestClass are cast to uint8_t in BuildTerrainEntries, so they
// have to stay within 0 to 255.
struct CoverLook {
  GroundTexture texture;
  int undergrowth, kinds, density, forestClass, runnability;
  double canopy;  // vertex light under the trees
};

// Per cover: the ground texture and the triangle bytes the forest and undergrowth grow from.
const CoverLook kLooks[kCoverCount] = {
    {kGroundForest, 5, 0x0D, 11, 0, 9, 0.86},      // forest: grass, ferns, rosettes
    {kGroundUndergrowth, 7, 0x07, 10, 1, 6, 0.84},  // slow: grass, bushes, ferns
    {kGroundUndergrowth, 9, 0x17, 15, 1, 3, 0.8},   // difficult: and branching plants
    {kGroundMeadow, 4, 0x09, 0, 0, 13, 1.0},        // open land
    {kGroundHeath, 5, 0x13, 2, 3, 11, 0.97},        // rough open: scattered bushes and birches
    {kGroundMarsh, 5, 0x19, 3, 2, 4, 0.95},
    {kGroundLakebed, 0, 0, 0, 0, 4, 1.0},
    {kGroundField, 2, 0x01, 0, 0, 8, 1.0},
};

// Indexed by GroundTexture, so the order must follow that enum. The same string becomes the
// entry's path in the terrain and the name WriteTerrainFiles saves the picture under, which keeps
// the two in step.
const char* const kGroundFiles[kGroundTextureCount] = {
    "textures/intro_forest.jpg", "textures/intro_undergrowth.jpg", "textures/intro_meadow.jpg",
    "textures/intro_heath.jpg",  "textures/intro_marsh.jpg",       "textures/intro_lakebed.jpg",
    "textures/intro_field.jpg",  "textures/intro_path.jpg"};
const char* const kLakeFile = "textures/intro_lake.png";
const char* const kStreamFile = "textures/intro_stream.png";

constexpr uint32_t kFlagWater = 0x001, kFlagWet = 0x004;
constexpr double kRegionSize = 40;

// Alpha goes into the top byte and one grey level into the three below it, so k = 0.5 gives 128
// and the colour 0xFF808080.
uint32_t Grey(double k, int alpha = 255) {
  int g = int(std::lround(Clamp(k, 0, 1) * 255));
  return uint32_t(alpha) << 24 | uint32_t(g) << 16 | uint32_t(g) << 8 | uint32_t(g);
}

// Fixed sunlight baked into the vertices: a level spot with the normal (0, 1, 0) gets 0.6 + 0.42 *
// 0.78 = 0.93. The lower clamp holds slopes facing away from the sun at 0.45.
double Shade(const World& w, int i, int j) {
  static const Vec3 sun = Normalized({-0.5, 0.8, -0.4});
  return Clamp(0.6 + 0.42 * Dot(w.GridNormal(i, j), sun), 0.45, 1.0);
}

// Interleaves the bits, x in the even places and z in the odd ones: x = 3 and z = 1 give binary
// 111, which is 7.
uint32_t Morton(uint32_t x, uint32_t z) {
  uint32_t m = 0;
  for (int b = 0; b < 16; ++b) m |= ((x >> b) & 1u) << (2 * b) | ((z >> b) & 1u) << (2 * b + 1);
  return m;
}

// Orders the triangles by their 40-unit region (Morton order, so pieces are compact) and fills
// the region lists.
void SortIntoRegions(T3DEntry* e) {
  size_t n = e->triangles.size();
  std::vector<std::pair<uint32_t, size_t>> keys(n);
  for (size_t k = 0; k < n; ++k) {
    const T3DTriangle& t = e->triangles[k];
    const T3DPoint &a = e->points[t.i0], &b = e->points[t.i1], &c = e->points[t.i2];
    // The centroid puts a triangle in exactly one region even when it straddles a border. A
    // centroid at (85, 45) gives rx = 2, rz = 1 and the key 6.
    double cx = (a.x + b.x + c.x) / 3, cz = (a.z + b.z + c.z) / 3;
    // Clamped before the cast, because converting a negative double to uint32_t is undefined. The
    // 1000 x 1500 map needs 25 columns and 38 rows, far below the upper limit.
    uint32_t rx = uint32_t(Clamp(std::floor(cx / kRegionSize), 0, 1023));
    uint32_t rz = uint32_t(Clamp(std::floor(cz / kRegionSize), 0, 1023));
    keys[k] = {Morton(rx, rz), k};
  }
  // A stable sort keeps the triangles of one region in the order they were added, so the output is
  // repeatable.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<T3DTriangle> sorted(n);
  e->regions.clear();
  // The keys have at most 20 bits, so this start value matches none of them and the first triangle
  // opens a region.
  uint32_t current = 0xFFFFFFFFu;
  for (size_t k = 0; k < n; ++k) {
    sorted[k] = e->triangles[keys[k].second];
    if (keys[k].first != current) {
      e->regions.emplace_back();
      current = keys[k].first;
    }
    // The lists hold positions in the sorted order, so they are right only together with the swap
    // below. A region without triangles gets no list.
    e->regions.back().push_back(int32_t(k));
  }
  e->triangles.swap(sorted);
}

// Makes the triangle counter-clockwise seen from above (x right, z up).
void AddTriangle(T3DEntry* e, int32_t a, int32_t b, int32_t c, const T3DTriangle& attrs) {
  // The sign of the cross product gives the winding: (0, 0), (5, 0), (5, 5) yields 25 and stays as
  // it is, while a negative result swaps the last two corners. The three indices must already be
  // valid in e->points.
  const T3DPoint &p = e->points[a], &q = e->points[b], &r = e->points[c];
  double cross = double(q.x - p.x) * (r.z - p.z) - double(q.z - p.z) * (r.x - p.x);
  if (std::fabs(cross) < 1e-6) return;
  T3DTriangle t = attrs;
  t.i0 = a;
  t.i1 = cross > 0 ? b : c;
  t.i2 = cross > 0 ? c : b;
  e->triangles.push_back(t);
}

// A strip of constant width along a polyline; height(k, x, z) gives each vertex's height.
template <typename HeightFn, typename ColourFn>
void AddRibbon(T3DEntry* e, const std::vector<Vec2>& line, double width, double vScale, HeightFn height,
               ColourFn colour, const T3DTriangle& attrs) {
  int32_t prevL = -1, prevR = -1;
  double along = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    Vec2 p = line[k];
    if (k) along += Length(p - line[k - 1]);
    // Samples within 1 unit of the map edge break the strip. Resetting the previous pair stops a
    // long quad from bridging the gap.
    bool inside = p.x > 1 && p.z > 1 && p.x < World::kWidth - 1 && p.z < World::kDepth - 1;
    if (!inside) {
      prevL = prevR = -1;
      continue;
    }
    Vec2 d = line[std::min(k + 1, line.size() - 1)] - line[k ? k - 1 : 0];
    double len = Length(d);
    // Coinciding neighbours give no direction, and dividing by len would produce NaN. The previous
    // pair is kept, so the next usable sample joins straight to it.
    if (len <= 0) continue;
    Vec2 n{-d.z / len, d.x / len};
    Vec2 l = p + n * (width / 2), r = p - n * (width / 2);
    auto add = [&](Vec2 q, double u) {
      // Rounding to 1/64 gives values a float holds exactly at this map size. The height is asked
      // for at the rounded position, so the vertex fits the ground where it is really stored.
      float qx = float(std::round(q.x * 64) / 64), qz = float(std::round(q.z * 64) / 64);
      float y = float(std::round(height(k, double(qx), double(qz)) * 256) / 256);
      e->points.push_back({qx, y, qz, float(u), float(std::round(along / vScale * 64) / 64), colour(k, q)});
      return int32_t(e->points.size() - 1);
    };
    int32_t li = add(l, 0), ri = add(r, 1);
    if (prevL >= 0) {
      AddTriangle(e, prevR, ri, li, attrs);
      AddTriangle(e, prevR, li, prevL, attrs);
    }
    prevL = li;
    prevR = ri;
  }
}

}  // namespace

// Entries are found by index: the ground textures in enum order, then the lake, then the stream.
// No cover uses kGroundPath, so that entry receives path strips alone. All triangles must be in
// place before SortIntoRegions runs at the end, because it moves them and numbers them by their
// final places.
std::vector<T3DEntry> BuildTerrainEntries(const World& w) {
  const int nx = World::kNx, nz = World::kNz;
  std::vector<T3DEntry> entries(kGroundTextureCount + 2);
  for (int k = 0; k < kGroundTextureCount; ++k) entries[k].path = kGroundFiles[k];
  entries[kGroundTextureCount].path = kLakeFile;
  entries[kGroundTextureCount].flags = kFlagWater;
  entries[kGroundTextureCount + 1].path = kStreamFile;
  entries[kGroundTextureCount + 1].flags = kFlagWater | kFlagWet;

  // Ground: every grid cell gives two triangles to the entry of its cover.
  std::vector<std::vector<int32_t>> localIndex(kGroundTextureCount, std::vector<int32_t>(size_t(nx) * nz, -1));
  // Makes one vertex per texture and grid point and hands out its index again to later triangles.
  // Where two textures meet, each entry gets its own copy. The first triangle to ask settles the
  // light; canopy from later calls for the same vertex has no effect.
  auto groundPoint = [&](int tex, int i, int j, double canopy, bool lakebed) {
    int32_t& li = localIndex[tex][size_t(j) * nx + i];
    if (li < 0) {
      float x = float(i * World::kCell), z = float(j * World::kCell), y = float(w.GridHeight(i, j));
      double light = Shade(w, i, j) * canopy;
      // Deeper bed is darker: 2.5 units below the surface the factor is 0.775, and from 5 units
      // down it stays at 0.55.
      if (lakebed) light *= Lerp(1.0, 0.55, Clamp((w.lakeLevel - y) / 5.0, 0, 1));
      entries[tex].points.push_back({x, y, z, x / 8.0f, z / 8.0f, Grey(light)});
      li = int32_t(entries[tex].points.size() - 1);
    }
    return li;
  };
  for (int j = 0; j + 1 < nz; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      // The split has to follow MainDiagonal, since World::Height describes that same
      // triangulation. With the other diagonal the drawn ground could rise above path strips that
      // sit a mere 0.12 over Height.
      int corners[2][3][2];
      if (World::MainDiagonal(i, j)) {
        int a[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
        std::copy(&a[0][0][0], &a[0][0][0] + 12, &corners[0][0][0]);
      } else {
        int a[2][3][2] = {{{i, j}, {i + 1, j}, {i, j + 1}}, {{i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
        std::copy(&a[0][0][0], &a[0][0][0] + 12, &corners[0][0][0]);
      }
      for (auto& tri : corners) {
        double cx = 0, cz = 0, minH = 1e9;
        for (auto& c : tri) {
          cx += c[0] * World::kCell / 3;
          cz += c[1] * World::kCell / 3;
          minH = std::min(minH, w.GridHeight(c[0], c[1]));
        }
        Cover cover = w.CoverAt(cx, cz);
        const CoverLook& look = kLooks[cover];
        T3DTriangle t{};
        t.undergrowth = uint8_t(look.undergrowth);
        t.kinds = uint8_t(look.kinds);
        // No trees where the ground dips into the water.
        t.density = uint8_t(minH < w.lakeLevel + 0.3 ? 0 : look.density);
        t.forestClass = uint8_t(look.forestClass);
        t.flags = RunFlags(look.runnability);
        int tex = look.texture;
        int32_t a = groundPoint(tex, tri[0][0], tri[0][1], look.canopy, cover == kCoverLake);
        int32_t b = groundPoint(tex, tri[1][0], tri[1][1], look.canopy, cover == kCoverLake);
        int32_t c = groundPoint(tex, tri[2][0], tri[2][1], look.canopy, cover == kCoverLake);
        AddTriangle(&entries[tex], a, b, c, t);
      }
    }

  // Paths: strips of packed earth just above the ground, quick to run on and free of trees.
  T3DTriangle pathAttrs{};
  pathAttrs.flags = RunFlags(15);
  for (size_t k = 0; k < w.paths.size(); ++k) {
    const PathLine& pl = w.paths[k];
    // Each narrow path has its own lift, for example 0.18 for k = 3, and tracks lie lower at 0.12.
    // Where strips cross, surfaces at equal height would flicker.
    double lift = pl.track ? 0.12 : 0.15 + 0.01 * double(k);
    AddRibbon(&entries[kGroundPath], pl.pts, pl.track ? 3.0 : 1.8, 4.0,
              [&](size_t, double x, double z) { return w.Height(x, z) + lift; },
              [&](size_t, Vec2 q) {
                // Takes the shade of the nearest grid point, so x = 12.4 reads column 2. No canopy
                // factor is applied here.
                int i = int(Clamp(std::lround(q.x / World::kCell), 0, nx - 1));
                int j = int(Clamp(std::lround(q.z / World::kCell), 0, nz - 1));
                return Grey(Shade(w, i, j));
              },
              pathAttrs);
  }

  // The lake surface over every cell whose ground dips below it.
  {
    T3DEntry& lake = entries[kGroundTextureCount];
    std::vector<int32_t> idx(size_t(nx) * nz, -1);
    T3DTriangle attrs{};
    attrs.flags = RunFlags(2);
    // Grid points are shared between lake cells and all lie at lakeLevel, so the surface is flat
    // and either diagonal would do.
    auto pt = [&](int i, int j) {
      int32_t& li = idx[size_t(j) * nx + i];
      if (li < 0) {
        float x = float(i * World::kCell), z = float(j * World::kCell);
        lake.points.push_back({x, float(w.lakeLevel), z, x / 20.0f, z / 20.0f, 0xFFFFFFFFu});
        li = int32_t(lake.points.size() - 1);
      }
      return li;
    };
    for (int j = 0; j + 1 < nz; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        if (!w.LakeCell(i, j)) continue;
        int32_t a = pt(i, j), b = pt(i + 1, j), c = pt(i + 1, j + 1), d = pt(i, j + 1);
        AddTriangle(&lake, a, b, c, attrs);
        AddTriangle(&lake, a, c, d, attrs);
      }
  }

  // The stream: wet water, so it splashes underfoot but is never deep enough to swim.
  {
    T3DTriangle attrs{};
    attrs.flags = RunFlags(7);
    // The height comes from streamSurface by sample number, so both edges of the strip are level
    // with each other. That list needs an element for every point of w.stream.
    AddRibbon(&entries[kGroundTextureCount + 1], w.stream, 2.4, 6.0,
              [&](size_t k, double, double) { return w.streamSurface[k]; },
              [](size_t, Vec2) { return 0xFFFFFFFFu; }, attrs);
  }

  for (T3DEntry& e : entries) SortIntoRegions(&e);
  return entries;
}

namespace {

struct TreeLook {
  const char* file;
  double a, b, c, d, e, width, height;
  int solid;
  double variation;
};

// In TreeType order: the position here is the type number used in the class lists and in
// map.trees, and it also selects the picture PaintTree makes for the file.
const TreeLook kTreeLooks[kTreeTypeCount] = {
    {"pine.tga", 0.45, 0.55, 0.47, 0.53, 0.46, 5.5, 16, 1, 0.3},
    {"spruce.tga", 0.44, 0.56, 0.47, 0.53, 0.9, 6, 14, 1, 0.35},
    {"birch.tga", 0.45, 0.55, 0.47, 0.53, 0.62, 5, 12, 1, 0.3},
    {"sapling.tga", 0.44, 0.56, 0.47, 0.53, 0.88, 2.2, 3.4, 0, 0.4},
    {"bush.tga", 0.4, 0.6, 0.4, 0.6, 1.0, 2.6, 1.9, 0, 0.4},
    {"boulder.tga", 0.4, 0.6, 0.4, 0.6, 1.0, 2.4, 1.8, 1, 0.0},
    {"post.tga", 0.4, 0.6, 0.4, 0.6, 1.0, 0.22, 1.3, 1, 0.0},
};

std::string TreeFile() {
  std::string s = "// Tree types of the map intro: texture, then A B C D E (trunk and crown texture\n"
                  "// coordinates), width, height, solid and size variation.\n";
  s += Fmt("numtypes=%d\n", int(kTreeTypeCount));
  for (const TreeLook& t : kTreeLooks) {
    s += Fmt("%s\n", t.file);
    s += Fmt("%.2f %.2f %.2f %.2f %.2f %.2f %.2f %d", t.a, t.b, t.c, t.d, t.e, t.width, t.height, t.solid);
    if (t.variation > 0) s += Fmt(" %.2f", t.variation);
    s += "\n";
  }
  // Forest classes: 0 mature mixed forest, 1 young dense spruce, 2 marsh scrub, 3 heath.
  s += "numclasses=4\n";
  // The leading number counts the types that follow and has to change with them. The line's
  // position is the class that forestClass in kLooks refers to.
  s += Fmt("5 %d %d %d %d %d\n", kTreePine, kTreePine, kTreeSpruce, kTreeBirch, kTreeSapling);
  s += Fmt("6 %d %d %d %d %d %d\n", kTreeSpruce, kTreeSapling, kTreeSapling, kTreeBush, kTreeSpruce, kTreeSapling);
  s += Fmt("4 %d %d %d %d\n", kTreeBirch, kTreeBush, kTreeBush, kTreeSapling);
  s += Fmt("4 %d %d %d %d\n", kTreeBush, kTreeBirch, kTreeBush, kTreePine);
  s += "numspacing=4\n";
  s += "0 7 7 3 3\n";
  s += "1 4.5 4.5 2 2\n";
  s += "2 6 6 2.5 2.5\n";
  s += "3 13 13 6 6\n";
  return s;
}

std::string TreesFile(const World& w) {
  std::string s = "# Single trees, boulders and fence posts: type x y z\n";
  for (const PlacedTree& t : w.placedTrees)
    s += Fmt("%d %.2f %.2f %.2f\n", t.type, t.p.x, t.p.y, t.p.z);
  return s;
}

// The polygon count of 2 has to match the loop. The order matters too, as the boundary and the
// fence are told apart by position alone; each starts with its number of points.
std::string BarFile(const World& w) {
  std::string s = "Ravelmoor barrier file: boundary, then barriers, counter-clockwise\n0\n";
  s += Fmt("%d\n", 2);
  for (const auto* poly : {&w.boundary, &w.fence}) {
    s += Fmt("%zu\n", poly->size());
    for (const Vec2& p : *poly) s += Fmt("%f, %f\n", p.x, p.z);
  }
  return s;
}

// Indices have at least two digits, so point 3 becomes x03 and y03. The y keys hold the ground
// coordinate z.
std::string BoundFile(const World& w) {
  std::string s = "\n=boundry=\n";
  s += Fmt("linenum=%zu\n", w.boundary.size());
  for (size_t i = 0; i < w.boundary.size(); ++i)
    s += Fmt("x%02zu=%g\ny%02zu=%g\n", i, w.boundary[i].x, i, w.boundary[i].z);
  return s;
}

std::string RingsFile(const World& w) {
  std::string s = "// Water-ring spots: count, then x,y,z\n";
  s += Fmt("%zu\n", w.ringSpots.size());
  for (const Vec3& p : w.ringSpots) s += Fmt("%.2f,%.3f,%.2f\n", p.x, p.y, p.z);
  return s;
}

std::string EnvFile() {
  return "\n"
         "=weather=\n"
         "nosun=0\n"
         "norain=0\n"
         "nosnow=1\n"
         "=skybox=\n"
         "daysun_pre=sky/blue\n"
         "dayrain_pre=sky/rain\n"
         "daysnow_pre=sky/rain\n"
         "nightsun_pre=sky/black\n"
         "nightrain_pre=sky/black\n"
         "nightsnow_pre=sky/black\n"
         "daysun_ext=jpg\n"
         "dayrain_ext=jpg\n"
         "daysnow_ext=jpg\n"
         "nightsun_ext=jpg\n"
         "nightrain_ext=jpg\n"
         "nightsnow_ext=jpg\n";
}

}  // namespace

// Uses &= rather than &&, so a failed write does not stop the later ones, and the result is true
// when all succeeded. Both terrain forms come from one entry list, so the same region data fits
// both.
bool WriteTerrainFiles(const World& w, const std::string& out) {
  const std::string m = kMapFolder;
  bool ok = true;
  std::vector<T3DEntry> entries = BuildTerrainEntries(w);
  std::string region = EncodeRegionFile(entries);
  ok &= WriteOut(out, m + "/map.t3d", EncodeT3DText(entries));
  ok &= WriteOut(out, m + "/map.region", region);
  ok &= WriteOut(out, m + "/map_bin.t3d", EncodeT3DBinary(entries));
  ok &= WriteOut(out, m + "/map_bin.region", region);
  for (int k = 0; k < kGroundTextureCount; ++k)
    ok &= WriteJpeg(out, m + "/" + kGroundFiles[k], PaintGround(GroundTexture(k)), 88);
  ok &= WritePng(out, m + "/" + kLakeFile, PaintLakeWater(), true);
  ok &= WritePng(out, m + "/" + kStreamFile, PaintStreamWater(), true);
  for (int t = 0; t < kTreeTypeCount; ++t)
    ok &= WriteTga(out, m + "/trees/" + kTreeLooks[t].file, PaintTree(TreeType(t)));
  ok &= WriteOut(out, m + "/map.tree", TreeFile());
  ok &= WriteOut(out, m + "/map.trees", TreesFile(w));
  ok &= WriteOut(out, m + "/map.bar", BarFile(w));
  ok &= WriteOut(out, m + "/map.bound", BoundFile(w));
  ok &= WriteOut(out, m + "/map.rings", RingsFile(w));
  ok &= WriteOut(out, m + "/map.env", EnvFile());
  // Width and height in 1/1024 km.
  ok &= WriteOut(out, m + "/params.txt",
                 Fmt("intro\n%d\n%d\n", int(std::lround(World::kWidth * 1.024)), int(std::lround(World::kDepth * 1.024))));
  ok &= WriteWorldTextures(out);
  return ok;
}

}  // namespace mkdata::world
