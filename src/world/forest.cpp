/*
 * Plants the trees of a map once at loading and its undergrowth again around the viewer.
 * BuildForest makes the tree grid from the terrain bounds in texList, files the trees of map.trees
 * and then has GrowTriangleForest fill the triangles, so the terrain and the tree types have to be
 * loaded before it. ScatterNearPlants is separate: it empties the plants and calls
 * ScatterTrianglePlants for triangles near the viewer. Chance comes from Step, seeded by a
 * triangle's index for trees and by position for plants, so the same input gives the same result;
 * adding or reordering a draw changes what grows after it.
 */
#include "world/forest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "app/log.h"
#include "platform/gfx_math.h"
#include "services/zip_load.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"
#include "world/trees.h"
#include "world/undergrowth.h"

namespace {

constexpr float kAngleStep = 0.2094395f;  // 12 degrees
// Coordinates past this are not map positions; such a map.trees line is skipped.
constexpr float kMaxCoordinate = 1e7f;

ForestProgressFn g_progress = nullptr;

// The forest's own random sequence: 0 to 65535 per step.
uint32_t Step(uint32_t* s) {
  *s = LcgStep(*s);
  // The upper half is used because the low bits of a linear congruential sequence repeat after
  // short periods.
  return *s >> 16;
}

// A coordinate times a prime, truncated towards zero to 32 bits, for a spot's seed.
uint32_t SeedPart(float v, float k) {
  const float product = v * k;
  // The inverted test also catches NaN. Converting a value that int64_t cannot hold is undefined,
  // so such a product counts as 0. Negative ones wrap: -0.5 times 1003 truncates to -501 and
  // becomes 4294966795.
  if (!(std::fabs(product) < 9.2e18f)) return 0;
  return uint32_t(int64_t(product));
}

bool ParseTreeLine(const std::string& line, int* type, float p[3]) {
  char extra = 0;
  // Four values are enough; the fifth conversion only notices further text, which is accepted and
  // ignored.
  if (std::sscanf(line.c_str(), "%d %f %f %f %c", type, &p[0], &p[1], &p[2], &extra) < 4) return false;
  // Written as a negated comparison so that NaN fails it as well.
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(p[k]) < kMaxCoordinate)) return false;
  return true;
}

}  // namespace

void SetForestProgressHook(ForestProgressFn fn) { g_progress = fn; }

void LoadMapTrees(const char* mapFolder, int slot) {
  InitLog("loading trees\n");
  const std::string path = std::string(mapFolder ? mapFolder : "") + "/map.trees";
  std::vector<uint8_t> bytes;
  if (!ZipLoad::FileExists(slot, path.c_str(), 0) || !ZipLoad::LoadFile(slot, path.c_str(), 0, &bytes)) {
    InitLog("tree file [%s] not found\n", path.c_str());
    return;
  }
  const int types = GetTreeTypeCount();
  std::string line;
  // Handles the line collected so far. Empty lines and those starting with # are passed over; a
  // line that does not parse or names an unknown type is logged and skipped, and the rest of the
  // file still loads.
  auto take = [&]() {
    if (line.empty() || line[0] == '#') return;
    InitLog("loading tree: %s\n", line.c_str());
    int type = 0;
    float p[3];
    if (!ParseTreeLine(line, &type, p)) {
      InitLog("map.trees: not a tree line, skipped\n");
      return;
    }
    if (type < 0 || type >= types) {
      ErrorLog("ERROR: TreeType number %d in map.trees is invalid (treenum not that big in map.tree).  Skipping it.\n",
               type);
      return;
    }
    // A tree from the file gets the full tree distance, while forest trees draw theirs at random.
    AddTreeToGrid(p[0], p[1], p[2], float(g_treeDistance), type);
  };
  for (uint8_t b : bytes) {
    if (b == '\r') continue;
    if (b == '\n') {
      take();
      line.clear();
    } else {
      line.push_back(char(b));
    }
  }
  // The last line may lack its line feed and would otherwise be lost.
  take();
}

void GrowTriangleForest(const TinTriangle* triangles, const TinPoint* points, int index) {
  const TinTriangle& tri = triangles[index];
  const TinPoint* corners[3] = {&points[tri.i0], &points[tri.i1], &points[tri.i2]};
  const int density0 = tri.forestDensity & 15;
  const int class0 = tri.forestClass & 15;
  // Both layers draw from this one sequence, so what layer 0 consumes shifts the draws of layer 1.
  uint32_t s = uint32_t(index);
  for (int layer = 0; layer < 2; ++layer) {
    const int shift = 4 * layer;
    const int density = (tri.forestDensity >> shift) & 15;
    const int forestClass = (tri.forestClass >> shift) & 15;
    const int angle = (tri.forestAngle >> shift) & 15;
    if (density == 0) continue;
    // The 16 angle values turn the grid by 6, 18, 30 and so on up to 186 degrees.
    const float a = (float(angle) + 0.5f) * kAngleStep;
    const float ca = std::cos(a), sa = std::sin(a);
    float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f;
    for (const TinPoint* c : corners) {
      // Turns the corner into the grid's axes. The expressions for x and z in the loop below are
      // the exact inverse, so the two have to change together.
      const float gu = ca * c->z + sa * c->x, gv = sa * c->z - ca * c->x;
      minU = std::min(minU, gu), maxU = std::max(maxU, gu);
      minV = std::min(minV, gv), maxV = std::max(maxV, gv);
    }
    float spacing[2], jitter[2];
    GetForestSpacing(forestClass, spacing, jitter);
    const float su = spacing[0], sv = spacing[1];
    // A spacing of zero, below zero or NaN would keep the loops below from advancing.
    if (!(su > 0) || !(sv > 0)) continue;
    const float endU = std::floor(maxU / su) * su, endV = std::floor(maxV / sv) * sv;
    // Grid lines are multiples of the spacing counted from the origin, not from the triangle, so
    // neighbours with equal angle and spacing continue one grid. With a spacing of 8 and a range
    // of 13 to 30, the lines are 16 and 24.
    for (float gu = std::ceil(minU / su) * su; gu <= endU; gu += su)
      for (float gv = std::ceil(minV / sv) * sv; gv <= endV; gv += sv) {
        // Drawn before the triangle test, so spots outside the triangle advance the sequence too.
        // With density0 at 4, four of the 16 possible values pass, about a quarter of the spots.
        if (int(Step(&s) & 15) >= density0) continue;
        float x = sa * gu - ca * gv, z = ca * gu + sa * gv;
        if (!PointInTriangle2D(x, z, corners[0]->x, corners[0]->z, corners[1]->x, corners[1]->z, corners[2]->x,
                               corners[2]->z))
          continue;
        const float r1 = float(Step(&s)), r2 = float(Step(&s));
        // Maps 0..65535 to -1..1, so the spot moves by at most jitter[0] and jitter[1] along the
        // grid's own axes.
        const float du = jitter[0] * (r1 * 2 / 65535 - 1), dv = jitter[1] * (r2 * 2 / 65535 - 1);
        x += sa * du - ca * dv;
        z += ca * du + sa * dv;
        // A triangle found by an earlier query says nothing about this spot.
        g_lastHeightTriangle = nullptr;
        // The jitter can carry the spot over the triangle's edge, so height and ground are taken
        // from whatever triangle is found there.
        const float h = GetTerrainHeightEx(x, z, nullptr, nullptr, 1, 0, 0);
        const TinTriangle* under = g_lastHeightTriangle;
        // No ground to stand on, or ground of another forest class: no tree here.
        if (!under || (under->forestClass & 15) != class0 || (under->forestDensity & 15) == 0) continue;
        const float r3 = float(Step(&s)), r4 = float(Step(&s));
        const float td = float(g_treeDistance);
        // The factor runs from 1/3 to 1 and applies to the squared distance. With a tree distance
        // of 300 the result lies between about 173 and 300, so a wood thins out gradually instead
        // of ending at one line.
        float viewDistance = std::sqrt(td * td * (r3 * 2 / 65535 + 1) * 0.33333334f);
        const int type = PickForestTreeType(forestClass, int(r4));
        if (type == -1) continue;
        if (IsTreePassable(type)) viewDistance *= 0.5f;
        AddTreeToGrid(x, h, z, viewDistance, type);
      }
  }
}

void BuildForest(const char* mapFolder, int slot) {
  // Inside out at first, so that the first entry's bounds replace these values.
  float minX = 1e11f, minZ = 1e11f, maxX = -1e11f, maxZ = -1e11f;
  for (const TinTexture& t : texList) {
    minX = std::min(minX, t.minX), minZ = std::min(minZ, t.minZ);
    maxX = std::max(maxX, t.maxX), maxZ = std::max(maxZ, t.maxZ);
  }
  // Has to precede LoadMapTrees and the growing below, which both add to this grid.
  InitTreeGrid(minX, minZ, maxX, maxZ);
  SetTitleStatus("adding trees from file");
  LoadMapTrees(mapFolder, slot);
  SetTitleStatus("adding trees to list");
  const size_t count = texList.size();
  for (size_t i = 0; i < count; ++i) {
    const TinTexture& t = texList[i];
    for (int k = 0; k < t.triangleCount(); ++k) GrowTriangleForest(t.triangles.data(), t.points.data(), k);
    // Reports the share before this entry: with four entries 0, 0.25, 0.5 and 0.75, never 1.
    if (g_progress) g_progress(float(i) / float(count));
  }
  InitLog("forest: %d trees\n", CountGridTrees());
}

void ScatterTrianglePlants(const TinTriangle* triangles, const TinPoint* points, int index) {
  const TinTriangle& tri = triangles[index];
  // 1.
  if (tri.undergrowth == 0) return;
  // 2. The base is the corner opposite the longest edge; the axes run along the other two.
  const TinPoint &p0 = points[tri.i0], &p1 = points[tri.i1], &p2 = points[tri.i2];
  auto length = [](const TinPoint& a, const TinPoint& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  };
  const float l01 = length(p0, p1), l02 = length(p0, p2), l12 = length(p1, p2);
  const TinPoint *base, *toU, *toV;
  // For edges l01 = 3, l02 = 4 and l12 = 5 the second half holds and p0 becomes the base. The
  // comparisons are arranged so that equal lengths still select a corner.
  if ((l01 >= l02 && l01 < l12) || (l02 > l01 && l02 <= l12)) base = &p0, toU = &p1, toV = &p2;
  else if (l01 >= l02 && l01 >= l12) base = &p2, toU = &p0, toV = &p1;
  else base = &p1, toU = &p0, toV = &p2;
  const gfx::Vec3 b{base->x, base->y, base->z};
  const gfx::Vec3 du{toU->x - b.x, toU->y - b.y, toU->z - b.z}, dv{toV->x - b.x, toV->y - b.y, toV->z - b.z};
  const float lu = std::sqrt(gfx::Dot(du, du)), lv = std::sqrt(gfx::Dot(dv, dv));
  const gfx::Vec3 u = gfx::Normalize(du), v = gfx::Normalize(dv);
  const gfx::Vec3 normal = gfx::Cross(u, v);
  const uint8_t kinds = tri.undergrowthKinds;
  const float reach = float(g_plantDistance), reach2 = reach * reach;
  // Taken from the base corner's position, not from the triangle's index, so the order of the
  // triangles does not matter to the plants.
  const uint32_t baseSeed = SeedPart(b.x, 1003) ^ SeedPart(b.z, 1005) ^ SeedPart(b.y, 1001);
  // 3.
  const float step = 5.0f / float(tri.undergrowth);
  for (float a = 0; a < lu; a += step) {
    // Rows shorten evenly from the base towards the far corner: with lu = 10 and lv = 6, the row
    // at a = 5 is 3 long.
    const float width = (1 - a / lu) * lv;
    if (!(width > 0)) continue;
    for (float c = 0; c < width; c += step) {
      const gfx::Vec3 p{a * u.x + c * v.x, a * u.y + c * v.y, a * u.z + c * v.z};
      // 3.1
      if (!(std::fabs(b.x + p.x - g_viewerPos[0]) < reach) || !(std::fabs(b.z + p.z - g_viewerPos[2]) < reach))
        continue;
      // 3.2
      uint32_t s = baseSeed ^ SeedPart(p.y, 1004) ^ SeedPart(p.z, 1006) ^ SeedPart(p.x, 1002);
      // 3.3 Up to half a unit of jitter along each axis, on the triangle's plane.
      const float j1 = float(Step(&s)) / 65535 - 0.5f, j2 = float(Step(&s)) / 65535 - 0.5f;
      const gfx::Vec3 at{b.x + p.x + j1 * u.x + j2 * v.x, b.y + p.y + j1 * u.y + j2 * v.y,
                         b.z + p.z + j1 * u.z + j2 * v.z};
      // 3.4 Plants thin out towards the plant distance, each spot at its own range.
      const float depth = GetViewDepth(at.x, at.z);
      const float fade = float(Step(&s)) / 65535 * reach2;
      // Drops spots behind the viewer and those past their own range. It also excludes a fade of 0
      // before the division below.
      if (!(depth > 0) || !(depth * depth < fade)) continue;
      // Opaque close by, clear at the spot's range. With a reach of 40 and a draw of one half,
      // fade is 800; at depth 20 that gives 1 - 400/800, an alpha of 127.
      const uint32_t alpha = uint32_t(255 * (1 - depth * depth / fade));
      const uint32_t colour = (alpha << 24) | 0xFFFFFFu;
      // 3.5
      int kind = -1;
      // Draws again until the kind is one the triangle allows. Values 24 to 29 end the search
      // without a plant, which is also the way out when kinds has none of these bits. If only 0x01
      // is allowed, 16 values grow a plant and 6 stop, so about 73 percent of the spots get one.
      while (kind < 0) {
        const int k = int(Step(&s) % 30);
        if (k >= 24) break;
        const uint8_t need = k == 0 ? 0x08 : k == 1 ? 0x10 : k <= 3 ? 0x04 : k <= 7 ? 0x02 : 0x01;
        if (kinds & need) kind = need;
      }
      if (kind < 0) continue;
      // 3.6 The plant's shape continues the spot's sequence.
      g_plantSeed = s;
      switch (kind) {
        case 0x08: AddRosette(at, normal, colour); break;
        case 0x10: AddBranchPlant(at, normal, colour); break;
        case 0x04: AddFern(at, colour); break;
        case 0x02: AddBush(at, colour); break;
        default: AddGrassTuft(at, colour, 0.5f); break;
      }
    }
  }
}

void ScatterNearPlants() {
  // 1.
  ResetPlants();
  // 2.
  const float reach = float(g_plantDistance);
  const float vx = g_viewerPos[0], vz = g_viewerPos[2];
  for (const TinTexture& t : texList) {
    const TinTriangle* tris = t.triangles.data();
    for (int k = 0; k < t.triangleCount(); ++k) {
      const TinTriangle& tri = tris[k];
      // Four comparisons against the triangle's bounds widened by the plant distance come first,
      // so that the view test runs only for triangles in reach.
      if (vx > tri.minX - reach && vx < tri.maxX + reach && vz > tri.minZ - reach && vz < tri.maxZ + reach &&
          !TriangleOutsideView(t.points.data(), tri.i0, tri.i1, tri.i2, 0))
        ScatterTrianglePlants(tris, t.points.data(), k);
    }
  }
}
