/*
 * Maintains the view wedge that culling tests against, fills device buffers for the entries of
 * texList and draws them. SetViewWedge has to run before culling or drawing, since GetViewDepth,
 * the two outside tests and CullTextureChunks read the globals it writes. An entry needs both its
 * vertex and its index buffer before DrawTerrain draws it as a mesh. DrawTerrain passes the
 * triangles of depth-sorted entries to a registered sink instead, and DrawTerrainTriangle draws
 * one such triangle from the points held in memory.
 */
#include "world/terrain_draw.h"

#include <cmath>

#include "app/log.h"
#include "services/hash.h"
#include "services/texture_cache.h"

float g_viewerPos[3] = {0, 0, 0};
float g_viewDir[2] = {1, 0};
float g_viewSideNormals[2][2] = {{1, 0}, {1, 0}};
float g_viewApexOffset[2] = {0, 0};
int32_t g_terrainDistance = 2000;
uint8_t g_groundDetail = 0;
uint8_t g_treeListRebuilt = 0;

namespace {

// The angle from the heading to each side normal, not to the wedge's edge. An edge is at right
// angles to its normal, so the normal at +30 degrees bounds the wedge at -60 and the one at -30
// bounds it at +60, an opening of 120 degrees.
constexpr float kHalfWedge = 3.14159265358979f / 6;  // 30 degrees
constexpr uint32_t kTerrainFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2;

SortedTriangleFn g_sortedSink = nullptr;
WaterRingDrawFn g_ringDrawer = nullptr;

gfx::Device* Dev(gfx::Device* d) { return d ? d : g_pd3dDevice; }

// Stage-0 addressing, shared by meshes and queued triangles.
void SetAddressing(gfx::Device* dev, const TinTexture& t) {
  uint32_t mode = (t.flags & kTinClamp) ? gfx::kAddressClamp : gfx::kAddressWrap;
  dev->SetTextureStageState(0, gfx::kTssAddressU, mode);
  dev->SetTextureStageState(0, gfx::kTssAddressV, mode);
}

// The detail texture on stage 1; false when the stage stays off.
bool SetDetailStage(gfx::Device* dev, const TinTexture& t) {
  // A false return leaves stage 1 as it was, so DrawTerrain has to disable it explicitly for
  // entries without detail.
  if (!g_groundDetail || t.detailPath.empty()) return false;
  dev->SetTexture(1, GetCachedTexture(HashString(t.detailPath.c_str()), g_worldTextureGroup));
  dev->SetTextureStageState(1, gfx::kTssColorOp,
                            (t.detailMode & 1) ? gfx::kTopBlendTextureAlpha : gfx::kTopModulate);
  return true;
}

}  // namespace

void SetSortedTriangleSink(SortedTriangleFn fn) { g_sortedSink = fn; }
void SetWaterRingDrawer(WaterRingDrawFn fn) { g_ringDrawer = fn; }

bool CreateVertexBuffers(gfx::Device* device) {
  InitLog("CreateVertexBuffers()\n");
  gfx::Device* dev = Dev(device);
  if (!dev) return false;
  for (TinTexture& t : texList) {
    if (t.points.empty()) continue;
    t.bufferPointCount = t.pointCount();
    t.vertexBuffer.reset();
    gfx::VertexBuffer* vb = nullptr;
    if (gfx::Failed(dev->CreateVertexBuffer(t.points.size() * sizeof(TerrainVertex), &vb))) return false;
    // The entry takes ownership before Lock, so the early returns below do not leak the buffer.
    t.vertexBuffer.reset(vb);
    void* data = nullptr;
    if (gfx::Failed(vb->Lock(&data))) return false;
    FillTerrainVertices(t, static_cast<TerrainVertex*>(data));
    t.vertexCount = t.pointCount();
    if (gfx::Failed(vb->Unlock())) return false;
  }
  return true;
}

bool CreateIndexBuffers(gfx::Device* device) {
  InitLog("CreateIndexBuffers()\n");
  gfx::Device* dev = Dev(device);
  if (!dev) return false;
  for (TinTexture& t : texList) {
    if (t.triangles.empty()) continue;
    t.indexCount = 3 * t.triangleCount();
    // Kept on the entry because the buffer size, its format and the fill must agree. 100 triangles
    // make 300 indices: 600 bytes narrow, 1200 wide.
    t.wideIndices = TerrainNeedsWideIndices(t.pointCount(), t.triangleCount()) ? 1 : 0;
    t.indexBuffer.reset();
    gfx::IndexBuffer* ib = nullptr;
    size_t bytes = size_t(t.indexCount) * (t.wideIndices ? 4 : 2);
    if (gfx::Failed(dev->CreateIndexBuffer(bytes, t.wideIndices != 0, &ib))) return false;
    t.indexBuffer.reset(ib);
    void* data = nullptr;
    if (gfx::Failed(ib->Lock(&data))) return false;
    FillTerrainIndices(t, data, t.wideIndices != 0);
    // DrawTerrain skips entries where this is not positive and draws this many triangles, so it
    // describes the buffer's contents rather than the current vector.
    t.bufferTriangleCount = t.triangleCount();
    if (gfx::Failed(ib->Unlock())) return false;
  }
  return true;
}

void DrawTerrain(gfx::Device* device, uint32_t cullMode) {
  gfx::Device* dev = Dev(device);
  // Culling comes before the device check, so the culled bits are updated even with no device.
  CullTextureChunks();
  if (!dev) return;
  for (size_t e = 0; e < texList.size(); ++e) {
    TinTexture& t = texList[e];
    if (t.disabled || (t.flags & kTinCulled) || !t.drawable) continue;
    if (t.flags & (kTinDepthSorted | kTinControlMarker)) {
      // Without a rebuilt list or a sink these entries are skipped for the frame; they never reach
      // the mesh path below.
      if (!g_treeListRebuilt || !g_sortedSink) continue;
      for (size_t k = 0; k < t.triangles.size(); ++k) {
        const TinPoint& p = t.points[size_t(t.triangles[k].i0)];
        // Ground-plane depth of the first corner from the eye, not from the wedge apex.
        // UpdateTreeDepths uses the same formula, so trees and triangles sort together.
        float depth = (p.x - g_viewerPos[0]) * g_viewDir[0] + (p.z - g_viewerPos[2]) * g_viewDir[1];
        g_sortedSink(int(e), int(k), depth, (t.flags & kTinWet) ? 1 : 0);
      }
      continue;
    }
    if (t.bufferTriangleCount <= 0 || !t.vertexBuffer.get() || !t.indexBuffer.get()) continue;
    if (!SetDetailStage(dev, t)) dev->SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopDisable);
    dev->SetRenderState(gfx::kRsAlphaTestEnable, 1);
    // The comparison is strictly greater: 240 keeps only alpha 241 and up, while 1 keeps the
    // translucent texels that water needs.
    dev->SetRenderState(gfx::kRsAlphaRef, (t.flags & (kTinWater | kTinLowAlphaRef)) ? 1 : 240);
    dev->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
    dev->SetTextureStageState(0, gfx::kTssTextureTransformFlags, (t.flags & kTinWet) ? gfx::kTtfCount2 : gfx::kTtfDisable);
    SetAddressing(dev, t);
    // Water leaves the depth buffer alone, so things drawn later beneath its surface are not
    // rejected by it.
    dev->SetRenderState(gfx::kRsZWriteEnable, (t.flags & kTinWater) ? 0 : 1);
    dev->SetRenderState(gfx::kRsCullMode, (t.flags & kTinTwoSided) ? uint32_t(gfx::kCullNone) : cullMode);
    dev->SetTexture(0, GetCachedTexture(HashString(t.name.c_str()), g_worldTextureGroup));
    dev->SetIndices(t.indexBuffer.get());
    dev->SetVertexFormat(kTerrainFvf);
    dev->SetStreamSource(t.vertexBuffer.get(), int(sizeof(TerrainVertex)));
    dev->DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, t.vertexCount, 0, t.bufferTriangleCount);
  }
  // Later drawing shares the device, so these states are put back. The alpha reference and
  // function and the stage-0 addressing stay as last set.
  dev->SetTextureStageState(0, gfx::kTssTextureTransformFlags, gfx::kTtfDisable);
  dev->SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopDisable);
  dev->SetRenderState(gfx::kRsZWriteEnable, 1);
  dev->SetRenderState(gfx::kRsAlphaTestEnable, 0);
  dev->SetRenderState(gfx::kRsCullMode, cullMode);
}

void DrawTerrainTriangle(gfx::Device* device, int entry, int triangle, bool wet) {
  gfx::Device* dev = Dev(device);
  if (!dev) return;
  if (entry == -1) {
    if (g_ringDrawer) g_ringDrawer(dev, triangle);
    return;
  }
  // Queued triangles are plain numbers, so they are checked against texList as it stands now.
  if (entry < 0 || size_t(entry) >= texList.size()) return;
  const TinTexture& t = texList[size_t(entry)];
  if (!t.drawable || t.vertexCount == 0) return;
  if (triangle < 0 || triangle >= t.triangleCount()) return;
  SetAddressing(dev, t);
  if (wet) dev->SetTextureStageState(0, gfx::kTssTextureTransformFlags, gfx::kTtfCount2);
  bool detail = SetDetailStage(dev, t);
  dev->SetTexture(0, GetCachedTexture(HashString(t.name.c_str()), g_worldTextureGroup));
  dev->SetVertexFormat(kTerrainFvf);
  // This winding is the reverse of the index buffers'. Cull mode, alpha test and depth writes are
  // not set here, so the caller's states apply.
  const TinTriangle& tri = t.triangles[size_t(triangle)];
  TerrainVertex v[3];
  int k = 0;
  for (int i : {tri.i0, tri.i1, tri.i2}) {
    const TinPoint& p = t.points[size_t(i)];
    v[k++] = {p.x, p.y, p.z, p.colour, p.u, p.v, p.detailU, p.detailV};
  }
  dev->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, v, int(sizeof(TerrainVertex)));
  if (wet) dev->SetTextureStageState(0, gfx::kTssTextureTransformFlags, gfx::kTtfDisable);
  if (detail) dev->SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopDisable);
}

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
  // Moves the apex used by GetViewDepth behind the eye, which widens the wedge around the viewer.
  // Plant distance 100 at heading 0 gives (-10, 0).
  g_viewApexOffset[0] = -0.1f * plantDistance * g_viewDir[0];
  g_viewApexOffset[1] = -0.1f * plantDistance * g_viewDir[1];
}

// With the eye at the origin, heading 0 and plant distance 100, the apex is at x -10: point (40,
// 0) returns 50, while (0, 20) fails the first normal (8.66 - 10) and returns 0.
float GetViewDepth(float x, float z) {
  float dx = x - (g_viewerPos[0] + g_viewApexOffset[0]);
  float dz = z - (g_viewerPos[2] + g_viewApexOffset[1]);
  for (const float* n : g_viewSideNormals)
    if (!(dx * n[0] + dz * n[1] > 0)) return 0;
  return dx * g_viewDir[0] + dz * g_viewDir[1];
}

// Uses an apex a full distance behind the eye. True only when all three corners lie outside the
// same side, so a triangle that straddles the wedge's corner is kept. There is no far limit.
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

// The apex here is the eye itself. All four corners must fail the same test, so the order of the
// corners does not matter and a quad around the viewer is kept.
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
    // Entries start as culled and must earn visibility, so disabled ones keep the bit.
    t.flags |= kTinCulled;
    if (t.disabled) continue;
    int32_t distance = g_terrainDistance;
    // With the default 2000, far entries reach 4000, near ones 666 by integer division, and an
    // entry with both flags 1333.
    if (t.flags & kTinFar) distance *= 2;
    if (t.flags & kTinNear) distance /= 3;
    float d = float(distance);
    if (vx >= t.minX - d && vx <= t.maxX + d && vz >= t.minZ - d && vz <= t.maxZ + d &&
        !QuadOutsideView(t.minX, t.minZ, t.maxX, t.minZ, t.minX, t.maxZ, t.maxX, t.maxZ, d))
      t.flags &= ~kTinCulled;
  }
}

bool TerrainNeedsWideIndices(int32_t pointCount, int32_t triangleCount) {
  // Widened to 64 bits so the product cannot overflow. 21333 triangles give 63999 indices and stay
  // narrow; 21334 give 64002 and go wide.
  return int64_t(triangleCount) * 3 > 64000 || pointCount > 65535;
}

// Vertices keep the order of the points, so triangle indices address the buffer unchanged. The
// output needs room for every point.
void FillTerrainVertices(const TinTexture& t, TerrainVertex* out) {
  for (const TinPoint& p : t.points) *out++ = {p.x, p.y, p.z, p.colour, p.u, p.v, p.detailU, p.detailV};
}

// The wide argument must match the format the buffer was created with. Triangle 4, 5, 6 is written
// as 4, 6, 5.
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
