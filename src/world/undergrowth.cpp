/*
 * Grows small plants as points and triangles in two fixed-size arrays and draws them all with one
 * indexed call. A scatter starts with ResetPlants, after which the Add functions append shapes,
 * testing for room as they go. Their variation comes from g_plantSeed, so the same seed and the
 * same order of draws repeat a shape, apart from the grass base. The first DrawPlants after a
 * reset copies the arrays into the vertex and index buffers; points added after that copy do not
 * reach the buffers until the next reset or restore.
 */
#include "world/undergrowth.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/gfx_device.h"
#include "services/texture_cache.h"

// Every PlantRand call advances this one state, so setting it before a plant fixes the draws that
// follow.
uint32_t g_plantSeed = 0;

namespace {

constexpr uint32_t kColourKey = 0xFF00FF00u;
constexpr const char* kPlantTexture = "misc/plantsdark.tga";
constexpr float kPi = 3.14159265358979f;
constexpr float kUnit = 1.5259022e-5f;  // 1 / 65535

// Matches kPlantFvf, with the colour ahead of the texture coordinates; PlantPoint is filled in
// another order, so FillBuffers copies field by field.
struct PlantVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PlantVertex) == 24, "plant vertices are 24 bytes");
constexpr uint32_t kPlantFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

std::vector<PlantPoint> g_points;
std::vector<PlantTriangle> g_triangles;
// The counts are also the next free indices. The arrays have their full size from InitPlants on
// and do not grow, so pointers into them hold until UninitPlants.
int g_pointCount = 0, g_triangleCount = 0;
int g_pointCapacity = 0, g_triangleCapacity = 0;
gfx::VertexBuffer* g_vertexBuffer = nullptr;
gfx::IndexBuffer* g_indexBuffer = nullptr;
gfx::Texture* g_texture = nullptr;
bool g_buffersFilled = false;
bool g_loaded = false;

gfx::Vec3 operator+(const gfx::Vec3& a, const gfx::Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
gfx::Vec3 operator-(const gfx::Vec3& a, const gfx::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
gfx::Vec3 operator-(const gfx::Vec3& a) { return {-a.x, -a.y, -a.z}; }
gfx::Vec3 operator*(float k, const gfx::Vec3& a) { return {k * a.x, k * a.y, k * a.z}; }

// The 16 bits of one more step, and that step as 0 to 1.
uint32_t Bits() { return PlantRand(); }
float Unit() { return float(PlantRand()) * kUnit; }

// Does not test for room; the caller must have done so. The returned index is what AddTriangle
// takes.
int AddPoint(const gfx::Vec3& p, float u, float v, uint32_t colour) {
  g_points[size_t(g_pointCount)] = PlantPoint{p.x, p.y, p.z, u, v, colour};
  return g_pointCount++;
}

void AddTriangle(int i0, int i1, int i2) { g_triangles[size_t(g_triangleCount++)] = PlantTriangle{i0, i1, i2}; }

// The index buffer is 32-bit: the point store is larger than 16-bit indices can reach.
bool CreateBuffers(gfx::Device* device) {
  if (!device) return false;
  // Sized for the full stores, so a new scatter refills the same buffers. If the index buffer
  // fails, the vertex buffer stays allocated until ReleaseBuffers.
  if (gfx::Failed(device->CreateVertexBuffer(size_t(kPlantPointCapacity) * sizeof(PlantVertex), &g_vertexBuffer))) {
    g_vertexBuffer = nullptr;
    return false;
  }
  if (gfx::Failed(device->CreateIndexBuffer(size_t(kPlantIndexCapacity) * sizeof(uint32_t), true, &g_indexBuffer))) {
    g_indexBuffer = nullptr;
    return false;
  }
  return true;
}

void ReleaseBuffers() {
  if (g_vertexBuffer) g_vertexBuffer->Release();
  g_vertexBuffer = nullptr;
  if (g_indexBuffer) g_indexBuffer->Release();
  g_indexBuffer = nullptr;
}

bool FillBuffers() {
  void* data = nullptr;
  if (gfx::Failed(g_vertexBuffer->Lock(&data))) return false;
  auto* v = static_cast<PlantVertex*>(data);
  for (int i = 0; i < g_pointCount; ++i) {
    const PlantPoint& p = g_points[size_t(i)];
    v[i] = PlantVertex{p.x, p.y, p.z, p.colour, p.u, p.v};
  }
  g_vertexBuffer->Unlock();
  if (gfx::Failed(g_indexBuffer->Lock(&data))) return false;
  auto* idx = static_cast<uint32_t*>(data);
  // The second and third corners are swapped on the way into the buffer, which reverses the
  // winding. DrawPlants turns culling off, so both sides show either way.
  for (int i = 0; i < g_triangleCount; ++i) {
    const PlantTriangle& t = g_triangles[size_t(i)];
    *idx++ = uint32_t(t.i0);
    *idx++ = uint32_t(t.i2);
    *idx++ = uint32_t(t.i1);
  }
  g_indexBuffer->Unlock();
  return true;
}

}  // namespace

uint32_t PlantRand() {
  g_plantSeed = LcgStep(g_plantSeed);
  // The upper half of the state gives 0 to 65535; callers mask or scale it from there.
  return g_plantSeed >> 16;
}

bool InitPlants(gfx::Device* device) {
  // Releasing first makes a repeated call start afresh instead of leaking the earlier buffers and
  // texture.
  UninitPlants();
  g_pointCapacity = kPlantPointCapacity;
  g_triangleCapacity = kPlantTriangleCapacity;
  g_pointCount = g_triangleCount = 0;
  g_buffersFilled = false;
  if (!CreateBuffers(device)) return false;
  const char* file = g_placeholderTextures ? "misc/disk.tga" : kPlantTexture;
  const gfx::Result r = device->CreateTextureFromFile(file, g_textureSize, g_textureSize, kColourKey, &g_texture);
  if (gfx::Failed(r)) {
    g_texture = nullptr;
    ErrorLog("[%s] %s\n", kPlantTexture, gfx::ResultName(r));
    return false;
  }
  g_points.assign(size_t(g_pointCapacity), PlantPoint{});
  g_triangles.assign(size_t(g_triangleCapacity), PlantTriangle{});
  // Set last, so after a failure above DrawPlants and RestorePlants do nothing.
  g_loaded = true;
  return true;
}

void UninitPlants() {
  g_loaded = false;
  ReleaseBuffers();
  if (g_texture) g_texture->Release();
  g_texture = nullptr;
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<PlantPoint>().swap(g_points);
  std::vector<PlantTriangle>().swap(g_triangles);
  g_pointCount = g_triangleCount = 0;
  // With capacities of 0 the room tests turn away every Add function, so none of them writes into
  // the emptied arrays.
  g_pointCapacity = g_triangleCapacity = 0;
  g_buffersFilled = false;
}

// The points and triangles stay in memory. DrawPlants returns early while the buffers are null,
// and RestorePlants can rebuild them without a new scatter.
void InvalidatePlants() { ReleaseBuffers(); }

bool RestorePlants(gfx::Device* device) {
  ReleaseBuffers();
  // Makes the next DrawPlants copy the kept points into the new, empty buffers.
  g_buffersFilled = false;
  // Having nothing loaded counts as success, since there is nothing to bring back.
  if (!g_loaded) return true;
  if (CreateBuffers(device)) return true;
  ReleaseBuffers();
  return false;
}

void ResetPlants() {
  g_pointCount = g_triangleCount = 0;
  g_buffersFilled = false;
}

bool PlantsLoaded() { return g_loaded; }
int GetPlantPointCount() { return g_pointCount; }
int GetPlantTriangleCount() { return g_triangleCount; }
const PlantPoint* GetPlantPoints() { return g_points.data(); }
const PlantTriangle* GetPlantTriangles() { return g_triangles.data(); }
bool PlantBuffersFilled() { return g_buffersFilled; }

void AddLeafQuad(const gfx::Vec3& base, const gfx::Vec3& direction, const gfx::Vec3& side, uint32_t colour) {
  // Tests both stores before adding anything, so a leaf is complete or absent. The test is strict:
  // with exactly 4 points free the leaf is still refused.
  if (g_pointCount >= g_pointCapacity - 4 || g_triangleCount >= g_triangleCapacity - 2) return;
  const int b = AddPoint(base, 0.33f, 0, colour);
  // The tip lies four directions out and the two side points one direction out, so the leaf is
  // widest a quarter of the way along. Its halves share the edge from base to tip.
  const int tip = AddPoint(base + 4 * direction, 1, 0, colour);
  const int left = AddPoint(base + direction + side, 0.66f, 1, colour);
  const int right = AddPoint(base + direction - side, 0.66f, 1, colour);
  AddTriangle(b, tip, left);
  AddTriangle(b, tip, right);
}

void AddFern(const gfx::Vec3& at, uint32_t colour) {
  // 1.
  const int fronds = int(PlantRand() & 3) + 4;
  const int k = int(PlantRand() & 7);
  const gfx::Vec3 stem{0, 1.0f / float(k + 5), 0};
  // 2.
  const float y = float(PlantRand());
  // The offset keeps x and z at or above 65535 while y stays at or below it, so the frond spreads
  // more sideways than up and the vector cannot be zero. The two coin flips below then choose the
  // quadrant.
  const float x = float(PlantRand()) + 65535;
  const float z = float(PlantRand()) + 65535;
  gfx::Vec3 out = gfx::Normalize({x, y, z});
  if (Bits() & 1) out.x = -out.x;
  if (Bits() & 1) out.z = -out.z;
  const gfx::Vec3 frond = (1.0f / float((Bits() & 7) + 2)) * out;
  // 3.
  const gfx::Vec3 side =
      (1.0f / float(PlantRand() % uint32_t(11 - fronds) + 2)) * gfx::Normalize(gfx::Cross(stem, frond));
  // 4.
  gfx::Vec3 base = at;
  // Each leaf starts where the last step ended, and its direction bends from the upright stem
  // towards the frond while it shrinks. With 4 leaves t is 0, 0.25, 0.5, 0.75, the leaves have 1,
  // 0.75, 0.5, 0.25 of full size and the base moves on by 1, 0.875, 0.75, 0.625 of q.
  for (int i = 0; i < fronds; ++i) {
    const float t = float(i) / float(fronds);
    const gfx::Vec3 q = stem + t * (frond - stem);
    AddLeafQuad(base, (1 - t) * q, (1 - t) * side, colour);
    base = base + (1 - t / 2) * q;
  }
}

void AddGrassTuft(const gfx::Vec3& at, uint32_t colour, float height) {
  // 1. The base's orientation comes from the game's generator, not the spot's seed.
  const float r1 = float(int(Rand()) - 32767), r2 = float(int(Rand()) - 32767);
  const gfx::Vec3 w = (1.0f / 30) * gfx::Normalize({r2, 0, r1});
  // 2.
  if (g_pointCount >= g_pointCapacity - 3) {
    SetTitleStatus("out of points");
    return;
  }
  const int first = AddPoint(at + w, 0, 1, colour);
  const int second = AddPoint(at - w, 0.66f, 1, colour);
  int tips = 1;
  // The first draw gives a single blade one time in four; otherwise a second draw gives 0 to 3.
  // With 0 the tuft is just its two base points, which draw nothing.
  if (Bits() & 3) tips = int(Bits() & 3);
  // 3.
  if (g_pointCount >= g_pointCapacity - tips) {
    SetTitleStatus("out of points");
    return;
  }
  if (g_triangleCount >= g_triangleCapacity - tips) {
    SetTitleStatus("out of tris");
    return;
  }
  for (int i = 0; i < tips; ++i) {
    const float u1 = Unit(), u2 = Unit(), u3 = Unit();
    // Each tip lies within 1/6 of the spot in x and z and between half and full height above it: a
    // height of 0.6 gives 0.3 to 0.6.
    const gfx::Vec3 tip{at.x + (u1 - 0.5f) / 3, at.y + (u2 + 1) * 0.5f * height, at.z + (u3 - 0.5f) / 3};
    AddTriangle(first, second, AddPoint(tip, 0.33f, 0, colour));
  }
}

void AddRosette(const gfx::Vec3& at, const gfx::Vec3& groundNormal, uint32_t colour) {
  // Turned to point upwards, so the raised centre does not end up below the ground.
  const gfx::Vec3 n = groundNormal.y < 0 ? -groundNormal : groundNormal;
  // A divisor from 3 to 10 rather than a length: larger values give shorter leaves and a flatter
  // centre.
  const float leafLength = float(Bits() & 7) + 3;
  int centre = -1;
  if (g_pointCount < g_pointCapacity)
    centre = AddPoint(at + (0.5f / leafLength) * n, 0.01f, 0.85f, (colour & 0xFF000000u) + 0x444444u);
  const int rim = (Bits() & 3) <= 1 ? 4 : 6;
  // The whole rim must fit before it is begun, because each triangle names the following rim point
  // before that point is added.
  if (centre < 0 || g_pointCount >= g_pointCapacity - rim || g_triangleCount >= g_triangleCapacity - rim) return;
  const int first = g_pointCount;
  for (int i = 0; i < rim; ++i) {
    const float u1 = Unit(), u2 = Unit();
    const float phi = 2 * kPi * float(i) / float(rim);
    const float c = std::cos(phi) + u2 / 3, s = std::sin(phi) + u1 / 3;
    // The cross product of (c, 0, s) with the normal, so the rim lies in the plane of the ground,
    // on slopes too.
    const gfx::Vec3 v = gfx::Normalize({-s * n.y, s * n.x - c * n.z, c * n.y});
    // A leafLength of 3 gives a radius of 0.4 to 0.5, one of 10 gives about 0.105 to 0.111.
    const float r = 1 / (0.5f * Unit() + leafLength - 1);
    const bool even = i % 2 == 0;
    AddPoint(at + r * v, even ? 0.27f : 0.01f, even ? 0 : 0.01f, colour | 0xFFFFFFu);
    // The remainder closes the ring: with 6 rim points the last triangle joins first + 5 to first.
    AddTriangle(centre, first + i, first + (i + 1) % rim);
  }
}

void AddBranchPlant(const gfx::Vec3& at, const gfx::Vec3& groundNormal, uint32_t colour) {
  // The value is dropped but the step counts: without it all later draws from the same seed would
  // shift and change the plant.
  Bits();
  const float e = float(int(Bits()) - 32767);
  const gfx::Vec3& n = groundNormal;
  // At right angles to the ground normal, so the branch lies along the slope. Normalizing leaves
  // just the sign of e, which picks one of two opposite ways.
  const gfx::Vec3 v = gfx::Normalize({-e * n.y, e * n.x - e * n.z, e * n.y});
  // Scales 0 to 65535 to a size of 0 to 1.5.
  const float size = float(Bits()) * 2.2888533e-5f;
  AddBranch(at, v, size, colour);
}

void AddBranch(const gfx::Vec3& start, const gfx::Vec3& direction, float size, uint32_t colour) {
  // 1.
  const gfx::Vec3 w = (size / 20) * gfx::Normalize({direction.z, 0, -direction.x});
  const gfx::Vec3 up{0, size / 20, 0};
  const gfx::Vec3 d = size * direction;
  // 2.
  if (g_pointCount >= g_pointCapacity - 6) return;
  const uint32_t bark = (colour & 0xFF000000u) | 0xFF8800u;
  // Three points at the start, n to n + 2, and the same three moved by d, n + 3 to n + 5. They
  // make a ridge with two sloping sides of two triangles each, open underneath.
  const int n = AddPoint(start + w, 0, 0, bark);
  AddPoint(start + up, 0.125f, 0, bark);
  AddPoint(start - w, 0, 0, bark);
  AddPoint(start + w + d, 0, 0.5f, bark);
  AddPoint(start + up + d, 0.125f, 0.5f, bark);
  AddPoint(start - w + d, 0, 0.5f, bark);
  // 3.
  if (g_triangleCount >= g_triangleCapacity - 4) return;
  AddTriangle(n + 2, n + 4, n + 5);
  AddTriangle(n + 2, n + 1, n + 4);
  AddTriangle(n + 1, n, n + 3);
  AddTriangle(n + 1, n + 3, n + 4);
  // 4.
  if (size > 0.7f) {
    Bits();
    const float e = float(int(Bits()) - 32767);
    const gfx::Vec3 side = (0.9f * size) * gfx::Normalize({e, 0, e});
    AddBranch(start + 0.6f * d, 0.4f * d + side, 0.6f * size, colour);
  }
}

void AddBush(const gfx::Vec3& at, uint32_t colour) {
  // 1.
  Bits();
  const float e = float(int(Bits()) - 32767);
  const gfx::Vec3 w = (1.0f / 30) * gfx::Normalize({e, 0, e});
  // 2.
  if (g_pointCount >= g_pointCapacity - 3) return;
  const int a = AddPoint(at + w, 0, 1, colour);
  const int b = AddPoint(at - w, 0.66f, 1, colour);
  Bits();
  const float f = (Unit() - 0.5f) / 3;
  const float g = Unit() / 2 + 0.5f;
  // The stalk's top is 0.25 to 0.5 high and leans by the same amount in x and z.
  const gfx::Vec3 top{g * f, g / 2, g * f};
  const int c = AddPoint(at + top, 0.33f, 0, colour);
  // 3.
  if (g_triangleCount >= g_triangleCapacity) return;
  AddTriangle(a, b, c);
  // The leaves, and any bush stacked on top, start 70 % of the way up the stalk.
  const gfx::Vec3 t = 0.7f * top;
  // Scales 0 to 65535 to a full turn of 2 pi, so the ring of 1 to 4 leaves starts at a random
  // angle.
  const float turn = float(Bits()) * 9.5875264e-5f;
  const int leaves = int(Bits() & 3) + 1;
  const gfx::Vec3 mid = at + t;
  for (int i = 0; i < leaves; ++i) {
    const float theta = 2 * kPi * float(i) / float(leaves) + turn;
    const float lc = 0.4f * std::cos(theta), ls = 0.4f * std::sin(theta);
    // Half the leaf's width, 0.2 long and at right angles to both the stalk and the leaf's outward
    // direction (lc, 0, ls).
    const gfx::Vec3 v = 0.2f * gfx::Normalize({-ls * t.y, ls * t.x - lc * t.z, lc * t.y});
    // Tested for each leaf, so a nearly full store gives a bush with fewer leaves; the return also
    // skips the stacked bush.
    if (g_pointCount >= g_pointCapacity - 3) return;
    const int l0 = AddPoint(mid + v, 0, 1, colour);
    const int l1 = AddPoint(mid - v, 0.66f, 1, colour);
    const int l2 = AddPoint(mid + gfx::Vec3{lc, 0, ls}, 0.33f, 0, colour);
    if (g_triangleCount >= g_triangleCapacity) return;
    AddTriangle(l0, l1, l2);
  }
  // 4. One bush in five grows another on top of it.
  if (Bits() < 13107) AddBush(mid, colour);
}

void DrawPlants(gfx::Device* device) {
  // Covers the time between InvalidatePlants and RestorePlants, when the plants are loaded but
  // have no buffers.
  if (!device || !g_loaded || !g_vertexBuffer || !g_indexBuffer) return;
  // 1.
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  device->SetRenderState(gfx::kRsAlphaTestEnable, 1);
  device->SetRenderState(gfx::kRsAlphaRef, 1);
  device->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
  // 2. A failed lock keeps the old contents until the next scatter.
  bool draw = true;
  if (!g_buffersFilled) {
    g_buffersFilled = true;
    draw = FillBuffers();
  }
  // 3.
  if (draw) {
    device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    device->SetTexture(0, g_texture);
    // Texture alpha times vertex alpha, so the alpha of the colour given to an Add function fades
    // that plant.
    device->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    device->SetVertexFormat(kPlantFvf);
    device->SetStreamSource(g_vertexBuffer, int(sizeof(PlantVertex)));
    device->SetIndices(g_indexBuffer);
    if (g_pointCount > 0 && g_triangleCount > 0)
      device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, g_pointCount, 0, g_triangleCount);
  }
  // 4.
  device->SetRenderState(gfx::kRsAlphaTestEnable, 0);
  // Culling and the alpha test go back to the values RenderTrees also leaves behind; alpha
  // blending stays on if the plants were drawn.
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
}
