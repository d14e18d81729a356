#include "world/terrain_draw.h"

#include <cmath>

float g_viewerPos[3] = {0, 0, 0};
float g_viewDir[2] = {1, 0};
float g_viewSideNormals[2][2] = {{1, 0}, {1, 0}};
float g_viewApexOffset[2] = {0, 0};
int32_t g_terrainDistance = 2000;
uint8_t g_groundDetail = 0;
uint8_t g_treeListRebuilt = 0;

namespace {

constexpr float kHalfWedge = 3.14159265358979f / 6;  // 30 degrees

}  // namespace

void SetViewWedge(const float eye[3], float heading, float plantDistance) {
  g_viewerPos[0] = eye[0];
  g_viewerPos[1] = eye[1];
  g_viewerPos[2] = eye[2];
  g_viewDir[0] = std::cos(heading);
  g_viewDir[1] = std::sin(heading);
  g_viewSideNormals[0][0] = std::cos(heading - kHalfWedge);
  g_viewSideNormals[0][1] = std::sin(heading - kHalfWedge);
  g_viewSideNormals[1][0] = std::cos(heading + kHalfWedge);
  g_viewSideNormals[1][1] = std::sin(heading + kHalfWedge);
  g_viewApexOffset[0] = -0.1f * plantDistance * g_viewDir[0];
  g_viewApexOffset[1] = -0.1f * plantDistance * g_viewDir[1];
}

float GetViewDepth(float x, float z) {
  float dx = x - (g_viewerPos[0] + g_viewApexOffset[0]);
  float dz = z - (g_viewerPos[2] + g_viewApexOffset[1]);
  for (const float* n : g_viewSideNormals)
    if (!(dx * n[0] + dz * n[1] > 0)) return 0;
  return dx * g_viewDir[0] + dz * g_viewDir[1];
}

bool TriangleOutsideView(const TinPoint* points, int i0, int i1, int i2, float distance) {
  float ax = g_viewerPos[0] - distance * g_viewDir[0];
  float az = g_viewerPos[2] - distance * g_viewDir[1];
  for (const float* n : g_viewSideNormals) {
    bool allOut = true;
    for (int i : {i0, i1, i2}) {
      const TinPoint& p = points[i];
      if (!((p.x - ax) * n[0] + (p.z - az) * n[1] < 0)) allOut = false;
    }
    if (allOut) return true;
  }
  return false;
}

bool QuadOutsideView(float x0, float z0, float x1, float z1, float x2, float z2, float x3, float z3, float distance) {
  const float xs[4] = {x0 - g_viewerPos[0], x1 - g_viewerPos[0], x2 - g_viewerPos[0], x3 - g_viewerPos[0]};
  const float zs[4] = {z0 - g_viewerPos[2], z1 - g_viewerPos[2], z2 - g_viewerPos[2], z3 - g_viewerPos[2]};
  for (const float* n : g_viewSideNormals) {
    int out = 0;
    for (int i = 0; i < 4; ++i) out += xs[i] * n[0] + zs[i] * n[1] < 0;
    if (out == 4) return true;
  }
  int beyond = 0, behind = 0;
  for (int i = 0; i < 4; ++i) {
    float depth = xs[i] * g_viewDir[0] + zs[i] * g_viewDir[1];
    beyond += depth > distance;
    behind += depth < 0;
  }
  return beyond == 4 || behind == 4;
}

void CullTextureChunks() {
  const float vx = g_viewerPos[0], vz = g_viewerPos[2];
  for (TinTexture& t : texList) {
    t.flags |= kTinCulled;
    if (t.disabled) continue;
    int32_t distance = g_terrainDistance;
    if (t.flags & kTinFar) distance *= 2;
    if (t.flags & kTinNear) distance /= 3;
    float d = float(distance);
    if (vx >= t.minX - d && vx <= t.maxX + d && vz >= t.minZ - d && vz <= t.maxZ + d &&
        !QuadOutsideView(t.minX, t.minZ, t.maxX, t.minZ, t.minX, t.maxZ, t.maxX, t.maxZ, d))
      t.flags &= ~kTinCulled;
  }
}

bool TerrainNeedsWideIndices(int32_t pointCount, int32_t triangleCount) {
  return int64_t(triangleCount) * 3 > 64000 || pointCount > 65535;
}

void FillTerrainVertices(const TinTexture& t, TerrainVertex* out) {
  for (const TinPoint& p : t.points) *out++ = {p.x, p.y, p.z, p.colour, p.u, p.v, p.detailU, p.detailV};
}

void FillTerrainIndices(const TinTexture& t, void* out, bool wide) {
  if (wide) {
    uint32_t* o = static_cast<uint32_t*>(out);
    for (const TinTriangle& tri : t.triangles) {
      *o++ = uint32_t(tri.i0);
      *o++ = uint32_t(tri.i2);
      *o++ = uint32_t(tri.i1);
    }
  } else {
    uint16_t* o = static_cast<uint16_t*>(out);
    for (const TinTriangle& tri : t.triangles) {
      *o++ = uint16_t(tri.i0);
      *o++ = uint16_t(tri.i2);
      *o++ = uint16_t(tri.i1);
    }
  }
}
