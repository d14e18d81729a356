#include "world/forest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/log.h"
#include "services/zip_load.h"
#include "world/terrain.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"
#include "world/trees.h"

namespace {

constexpr float kAngleStep = 0.2094395f;  // 12 degrees
// Coordinates past this are not map positions; such a map.trees line is skipped.
constexpr float kMaxCoordinate = 1e7f;

ForestProgressFn g_progress = nullptr;

// The forest's own random sequence: 0 to 65535 per step.
uint32_t Step(uint32_t* s) {
  *s = *s * 1103515245u + 12345u;
  return *s >> 16;
}

bool ParseTreeLine(const std::string& line, int* type, float p[3]) {
  char extra = 0;
  if (std::sscanf(line.c_str(), "%d %f %f %f %c", type, &p[0], &p[1], &p[2], &extra) < 4) return false;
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
  take();
}

void GrowTriangleForest(const TinTriangle* triangles, const TinPoint* points, int index) {
  const TinTriangle& tri = triangles[index];
  const TinPoint* corners[3] = {&points[tri.i0], &points[tri.i1], &points[tri.i2]};
  const int density0 = tri.forestDensity & 15;
  const int class0 = tri.forestClass & 15;
  uint32_t s = uint32_t(index);
  for (int layer = 0; layer < 2; ++layer) {
    const int shift = 4 * layer;
    const int density = (tri.forestDensity >> shift) & 15;
    const int forestClass = (tri.forestClass >> shift) & 15;
    const int angle = (tri.forestAngle >> shift) & 15;
    if (density == 0) continue;
    const float a = (float(angle) + 0.5f) * kAngleStep;
    const float ca = std::cos(a), sa = std::sin(a);
    float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f;
    for (const TinPoint* c : corners) {
      const float gu = ca * c->z + sa * c->x, gv = sa * c->z - ca * c->x;
      minU = std::min(minU, gu), maxU = std::max(maxU, gu);
      minV = std::min(minV, gv), maxV = std::max(maxV, gv);
    }
    float spacing[2], jitter[2];
    GetForestSpacing(forestClass, spacing, jitter);
    const float su = spacing[0], sv = spacing[1];
    if (!(su > 0) || !(sv > 0)) continue;
    const float endU = std::floor(maxU / su) * su, endV = std::floor(maxV / sv) * sv;
    for (float gu = std::ceil(minU / su) * su; gu <= endU; gu += su)
      for (float gv = std::ceil(minV / sv) * sv; gv <= endV; gv += sv) {
        if (int(Step(&s) & 15) >= density0) continue;
        float x = sa * gu - ca * gv, z = ca * gu + sa * gv;
        if (!PointInTriangle2D(x, z, corners[0]->x, corners[0]->z, corners[1]->x, corners[1]->z, corners[2]->x,
                               corners[2]->z))
          continue;
        const float r1 = float(Step(&s)), r2 = float(Step(&s));
        const float du = jitter[0] * (r1 * 2 / 65535 - 1), dv = jitter[1] * (r2 * 2 / 65535 - 1);
        x += sa * du - ca * dv;
        z += ca * du + sa * dv;
        // A triangle found by an earlier query says nothing about this spot.
        g_lastHeightTriangle = nullptr;
        const float h = GetTerrainHeightEx(x, z, nullptr, nullptr, 1, 0, 0);
        const TinTriangle* under = g_lastHeightTriangle;
        // No ground to stand on, or ground of another forest class: no tree here.
        if (!under || (under->forestClass & 15) != class0 || (under->forestDensity & 15) == 0) continue;
        const float r3 = float(Step(&s)), r4 = float(Step(&s));
        const float td = float(g_treeDistance);
        float viewDistance = std::sqrt(td * td * (r3 * 2 / 65535 + 1) * 0.33333334f);
        const int type = PickForestTreeType(forestClass, int(r4));
        if (type == -1) continue;
        if (IsTreePassable(type)) viewDistance *= 0.5f;
        AddTreeToGrid(x, h, z, viewDistance, type);
      }
  }
}

void BuildForest(const char* mapFolder, int slot) {
  float minX = 1e11f, minZ = 1e11f, maxX = -1e11f, maxZ = -1e11f;
  for (const TinTexture& t : texList) {
    minX = std::min(minX, t.minX), minZ = std::min(minZ, t.minZ);
    maxX = std::max(maxX, t.maxX), maxZ = std::max(maxZ, t.maxZ);
  }
  InitTreeGrid(minX, minZ, maxX, maxZ);
  SetTitleStatus("adding trees from file");
  LoadMapTrees(mapFolder, slot);
  SetTitleStatus("adding trees to list");
  const size_t count = texList.size();
  for (size_t i = 0; i < count; ++i) {
    const TinTexture& t = texList[i];
    for (int k = 0; k < t.triangleCount(); ++k) GrowTriangleForest(t.triangles.data(), t.points.data(), k);
    if (g_progress) g_progress(float(i) / float(count));
  }
  InitLog("forest: %d trees\n", CountGridTrees());
}
