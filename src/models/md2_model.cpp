/*
 * Reads an MD2 file once, checks it, and turns two of its key frames into a lit vertex buffer at
 * every draw. Load keeps the frames in packed form and fixes their normal bytes; SetAnimation and
 * Animate choose the frame pair, and DrawInterpolatedFrame unpacks, blends, lights and draws it.
 * When asked to collect, that draw also toggles triangle edges into a list shared by all models
 * and builds the shadow walls from it, which DrawShadowVolume later puts into the stencil buffer.
 * Light direction, light table and shadow length are globals too, so the light must be set before
 * a draw, and the collecting draw must come before the shadow draw.
 */
#include "models/md2_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"

float g_modelLightDir[3] = {0, 1, 0};
float g_shadowExtrusion = -10;
// Starts as zeros, so models draw black until SetModelLightDir has filled it.
int32_t g_modelLightTable[kMd2NormalCount] = {};
// Only the first g_shadowEdgeCount entries mean anything. The next collecting draw of any model
// overwrites them, so BuildShadowVolume copies what it needs into the model's own buffer straight
// away.
ShadowEdge g_shadowEdges[kMaxShadowEdges];
int32_t g_shadowEdgeCount = 0;

namespace {

// 17 values of 4 bytes, the same count that Load reads into its header array.
constexpr int kHeaderSize = 68;
constexpr int kFrameHeaderSize = 40;  // scale, translate, name
constexpr uint32_t kSkinColourKey = 0xFF00FF00u;
// Larger files are refused rather than read.
constexpr size_t kMaxModelFileSize = size_t(64) << 20;
// Vertex indices are 16-bit: a larger count could never be drawn.
constexpr int kMaxModelVertices = 32768;

// The field order has to follow kModelFormat: position, diffuse colour, then one pair of texture
// coordinates.
struct ModelVertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
// Load reserves 72 bytes per triangle, which is three of these; a change of size must be carried
// over there.
static_assert(sizeof(ModelVertex) == 24, "model vertices are 24 bytes");

struct ShadowVertex {
  float x, y, z;
  uint32_t diffuse;
};
// Load's 288 bytes per triangle come from this: 3 edges x 6 vertices x 16 bytes.
static_assert(sizeof(ShadowVertex) == 16, "shadow vertices are 16 bytes");

constexpr uint32_t kModelFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kShadowFormat = gfx::kFvfXyz | gfx::kFvfDiffuse;

// Copies instead of casting the pointer, because header offsets need not be aligned. The bytes are
// taken in the processor's own order.
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

float ReadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// A model path from data or a peer: relative to the data folder and inside it.
bool DiskPath(const char* path, std::string* out) {
  if (!plat::IsSafeRelativePath(path)) {
    InitLog("refused path outside the base folder: [%s]\n", path);
    return false;
  }
  // An empty g_baseDir means the current folder.
  std::string base = g_baseDir[0] ? g_baseDir : ".";
  *out = base + "/" + plat::NormalizeSeparators(path);
  return true;
}

// Every count and offset of the header against the file before anything is read.
const char* CheckHeader(const int32_t* h, size_t fileSize) {
  // Entries 0 and 1, the magic and the version, are compared by Load itself.
  const int32_t skinW = h[2], skinH = h[3], frameSize = h[4], vertices = h[6], texCoords = h[7], tris = h[8],
                frames = h[10], texOffset = h[12], triOffset = h[13], frameOffset = h[14];
  if (skinW <= 0 || skinH <= 0) return "skin size";
  if (vertices <= 0 || vertices > kMaxModelVertices) return "vertex count";
  if (tris <= 0 || tris > kMaxModelTriangles) return "triangle count";
  if (texCoords <= 0) return "texture-coordinate count";
  if (frames <= 0) return "frame count";
  // Computed in 64 bits so that a large count cannot wrap. With 100 vertices a frame needs at
  // least 40 + 400 = 440 bytes; more is accepted, since every reader steps by frameSize.
  if (int64_t(frameSize) < kFrameHeaderSize + 4 * int64_t(vertices)) return "frame size";
  auto fits = [fileSize](int32_t offset, int64_t bytes) {
    // The lower bound turns away negative offsets and data overlapping the header. The sum is made
    // in 64 bits, so an offset near the 32-bit limit cannot wrap round to a small value.
    return offset >= kHeaderSize && uint64_t(offset) + uint64_t(bytes) <= fileSize;
  };
  if (!fits(texOffset, int64_t(texCoords) * 4)) return "texture-coordinate offset";
  if (!fits(triOffset, int64_t(tris) * 12)) return "triangle offset";
  if (!fits(frameOffset, int64_t(frames) * int64_t(frameSize))) return "frame offset";
  return nullptr;
}

// ---- silhouette edge list ----
// Edges are found through a small hash keyed by the unordered vertex pair, so that
// collecting a silhouette stays linear. The list itself behaves exactly as a linear
// search over it would: a found edge is replaced by the last one.

constexpr int kEdgeHashSize = 32768;
// Marks a slot whose edge was removed. It equals a real key only if both vertex indices were
// 65535, and Load accepts none above 32767.
constexpr uint32_t kTombstone = 0xFFFFFFFFu;

// A slot is in use only while its stamp equals g_edgeStamp; index is the edge's place in
// g_shadowEdges.
struct EdgeSlot {
  uint32_t key;
  int32_t index;
  uint32_t stamp;
};

EdgeSlot g_edgeHash[kEdgeHashSize];
uint32_t g_edgeStamp = 0;
// Slots taken since the last reset, including those since turned into tombstones.
int g_edgeInserts = 0;

// Neighbouring triangles may run along a shared edge in opposite directions, so the smaller index
// goes first: (3, 7) and (7, 3) both give 0x00030007.
uint32_t EdgeKey(int a, int b) {
  uint32_t lo = uint16_t(std::min(a, b)), hi = uint16_t(std::max(a, b));
  return (lo << 16) | hi;
}

// Multiplicative hash. The shift by 17 leaves the top 15 bits, 0 to 32767, so it must change
// together with kEdgeHashSize.
uint32_t EdgeHome(uint32_t key) { return (key * 2654435761u) >> 17; }

// Raising the stamp empties the whole table at once without touching it. When the stamp wraps to
// 0, old slots could look current again, so the table is really cleared and counting restarts at
// 1.
void ResetEdgeHash() {
  if (++g_edgeStamp == 0) {
    std::memset(g_edgeHash, 0, sizeof g_edgeHash);
    g_edgeStamp = 1;
  }
  g_edgeInserts = 0;
}

// The slot of the listed edge with this key (at this list index when index >= 0), or -1.
int FindEdgeSlot(uint32_t key, int index) {
  for (uint32_t h = EdgeHome(key), n = 0; n < kEdgeHashSize; h = (h + 1) & (kEdgeHashSize - 1), ++n) {
    const EdgeSlot& s = g_edgeHash[h];
    // A slot not used since the reset ends the probe chain, because InsertEdgeSlot would have
    // taken it before going further.
    if (s.stamp != g_edgeStamp) return -1;
    // Tombstones fail the key comparison and are stepped over. They must not end the search, as
    // edges inserted after them may lie further along the chain.
    if (s.key != key || s.index < 0 || s.index >= g_shadowEdgeCount) continue;
    if (index >= 0 && s.index != index) continue;
    const ShadowEdge& e = g_shadowEdges[s.index];
    if (EdgeKey(e.a, e.b) == key) return int(h);
  }
  return -1;
}

// Takes the first slot not used since the reset and leaves tombstones alone. The loop has no other
// exit, so it depends on the table never filling up; the rebuild in ToggleSilhouetteEdge sees to
// that.
void InsertEdgeSlot(uint32_t key, int index) {
  for (uint32_t h = EdgeHome(key);; h = (h + 1) & (kEdgeHashSize - 1)) {
    EdgeSlot& s = g_edgeHash[h];
    if (s.stamp == g_edgeStamp) continue;
    s = EdgeSlot{key, index, g_edgeStamp};
    ++g_edgeInserts;
    return;
  }
}

// Re-enters just the listed edges, which drops the tombstones. The list holds at most 12288 edges,
// so the insert count falls back below the rebuild threshold of 16384.
void RebuildEdgeHash() {
  ResetEdgeHash();
  for (int i = 0; i < g_shadowEdgeCount; ++i) InsertEdgeSlot(EdgeKey(g_shadowEdges[i].a, g_shadowEdges[i].b), i);
}

// Segment from p along d (0 <= t <= 1) against a triangle, from either side.
bool SegmentHitsTriangle(const gfx::Vec3& p, const gfx::Vec3& d, const float* tri) {
  const gfx::Vec3 v0{tri[0], tri[1], tri[2]}, v1{tri[3], tri[4], tri[5]}, v2{tri[6], tri[7], tri[8]};
  const gfx::Vec3 e1{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z}, e2{v2.x - v0.x, v2.y - v0.y, v2.z - v0.z};
  const gfx::Vec3 q = gfx::Cross(d, e2);
  const float det = gfx::Dot(e1, q);
  // A determinant near zero means the segment runs parallel to the triangle or the triangle has no
  // area. Its sign is not tested, which is what lets hits from both sides count.
  if (std::fabs(det) < 1e-12f) return false;
  const float inv = 1.0f / det;
  const gfx::Vec3 s{p.x - v0.x, p.y - v0.y, p.z - v0.z};
  // u and v are the hit point's weights along the two edges from v0; the point is inside when
  // neither is negative and their sum is at most 1.
  const float u = gfx::Dot(s, q) * inv;
  if (u < 0 || u > 1) return false;
  const gfx::Vec3 r = gfx::Cross(s, e1);
  const float v = gfx::Dot(d, r) * inv;
  if (v < 0 || u + v > 1) return false;
  const float t = gfx::Dot(e2, r) * inv;
  return t >= 0 && t <= 1;
}

// The model draw and the shadow draw both use this matrix and the eye test inverts it, so the
// three must keep sharing it or shadows drift from their models.
gfx::Matrix PlacementMatrix(const MD2Model& m) {
  return gfx::Multiply(gfx::MatrixRotationYawPitchRoll(m.yaw, m.pitch, m.roll), gfx::MatrixTranslation(m.x, m.y, m.z));
}

}  // namespace

void Md2VertexPosition(const uint8_t* frame, int vertex, float out[3]) {
  const uint8_t* v = frame + kFrameHeaderSize + 4 * vertex;
  for (int k = 0; k < 3; ++k) out[k] = float(v[k]) * ReadF32(frame + 4 * k) + ReadF32(frame + 12 + 4 * k);
}

void ComputeMd2Normals(uint8_t* frames, int frameCount, int frameSize, int vertexCount, const Md2Triangle* triangles,
                       int triangleCount, const float (*table)[3], int tableSize) {
  // Sized once and refilled for each frame. Triangle indices are used unchecked, so they must
  // already lie below vertexCount, as Load makes sure.
  std::vector<gfx::Vec3> sum(static_cast<size_t>(vertexCount));
  std::vector<int> count(static_cast<size_t>(vertexCount));
  for (int f = 0; f < frameCount; ++f) {
    uint8_t* frame = frames + size_t(f) * size_t(frameSize);
    float scale[3];
    for (int k = 0; k < 3; ++k) scale[k] = ReadF32(frame + 4 * k);
    // The translate cancels in the differences; render axes are (x, z, y).
    auto at = [&](int i) {
      const uint8_t* v = frame + kFrameHeaderSize + 4 * i;
      return gfx::Vec3{float(v[0]) * scale[0], float(v[2]) * scale[2], float(v[1]) * scale[1]};
    };
    std::fill(sum.begin(), sum.end(), gfx::Vec3{0, 0, 0});
    std::fill(count.begin(), count.end(), 0);
    for (int t = 0; t < triangleCount; ++t) {
      const int16_t* idx = triangles[t].vertex;
      const gfx::Vec3 p0 = at(idx[0]), p1 = at(idx[1]), p2 = at(idx[2]);
      // Each face normal is brought to unit length before it is added, so small and large faces
      // weigh the same in a vertex's average.
      const gfx::Vec3 n = gfx::Normalize(
          gfx::Cross(gfx::Vec3{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z}, gfx::Vec3{p0.x - p2.x, p0.y - p2.y, p0.z - p2.z}));
      for (int k = 0; k < 3; ++k) {
        gfx::Vec3& s = sum[size_t(idx[k])];
        s.x += n.x, s.y += n.y, s.z += n.z;
        ++count[size_t(idx[k])];
      }
    }
    for (int i = 0; i < vertexCount; ++i) {
      if (count[size_t(i)] == 0) continue;  // unused: keeps the file's byte
      const float c = float(count[size_t(i)]);
      // The average is not normalised again: its length scales all the dot products below alike
      // and so cannot change which table entry wins.
      const gfx::Vec3 avg{sum[size_t(i)].x / c, sum[size_t(i)].y / c, sum[size_t(i)].z / c};
      float best = -9999999.0f;
      int bestIndex = 0;
      for (int j = 0; j < tableSize; ++j) {
        float d = avg.x * table[j][0] + avg.y * table[j][1] + avg.z * table[j][2];
        if (d > best) {
          best = d;
          bestIndex = j;
        }
      }
      // The index is stored in one byte, so tableSize must not exceed 256.
      frame[kFrameHeaderSize + 4 * i + 3] = uint8_t(bestIndex);
    }
  }
}

MD2Model::~MD2Model() { Release(); }

// Can be called repeatedly, as each pointer is nulled once released. The counts keep their old
// values; it is the null vertexBuffer that stops DrawInterpolatedFrame from reading the emptied
// arrays.
void MD2Model::Release() {
  frames.clear();
  frames.shrink_to_fit();
  triangles.clear();
  triangles.shrink_to_fit();
  texCoords.clear();
  texCoords.shrink_to_fit();
  m_awayTriangles.clear();
  m_awayTriangles.shrink_to_fit();
  m_awayCount = 0;
  if (vertexBuffer) vertexBuffer->Release();
  vertexBuffer = nullptr;
  if (texture) texture->Release();
  texture = nullptr;
  if (shadowBuffer) shadowBuffer->Release();
  shadowBuffer = nullptr;
  shadowTriangleCount = 0;
}

bool MD2Model::Load(const char* path, const char* texPath, float modelScale, float offsetX, float offsetY,
                    float offsetZ, bool standard, int textureSize) {
  standardLayout = standard ? 1 : 0;
  CopyText(modelPath, sizeof modelPath, path ? path : "");
  CopyText(texturePath, sizeof texturePath, texPath ? texPath : "");
  offset[0] = offsetX;
  offset[1] = offsetY;
  offset[2] = offsetZ;
  scale = modelScale;
  // Null paths became empty strings above, so this catches both cases.
  if (!modelPath[0] || !texturePath[0]) {
    InitLog("errorrrrrrrr\n");
    return false;
  }
  frames.clear();
  triangles.clear();
  texCoords.clear();
  m_awayCount = 0;

  std::string full;
  std::vector<uint8_t> bytes;
  if (!DiskPath(modelPath, &full) || !plat::ReadWholeFile(full, &bytes, kMaxModelFileSize)) {
    InitLog("Could not load %s correctly\n", modelPath);
    return false;
  }
  int32_t h[17] = {};
  // The length is tested first because the two comparisons after it read the first eight bytes.
  if (bytes.size() < size_t(kHeaderSize) || std::memcmp(bytes.data(), "IDP2", 4) != 0 ||
      ReadI32(bytes.data() + 4) != 8) {
    InitLog("%s is not a valid .md2\n", modelPath);
    return false;
  }
  for (int i = 0; i < 17; ++i) h[i] = ReadI32(bytes.data() + 4 * i);
  if (const char* bad = CheckHeader(h, bytes.size())) {
    InitLog("%s is damaged: bad %s\n", modelPath, bad);
    return false;
  }
  const int32_t fSize = h[4], vCount = h[6], tcCount = h[7], tCount = h[8], fCount = h[10];

  // Whole frames are copied, padding included, so frame f begins at f x frameSize. CheckHeader has
  // already shown that the range lies inside the file.
  frames.assign(bytes.begin() + h[14], bytes.begin() + h[14] + int64_t(fCount) * fSize);
  triangles.resize(size_t(tCount));
  std::memcpy(triangles.data(), bytes.data() + h[13], size_t(tCount) * 12);
  // The draw and ComputeMd2Normals index with these values unchecked, so one bad index rejects the
  // model. With 200 vertices the highest accepted index is 199.
  for (const Md2Triangle& t : triangles)
    for (int k = 0; k < 3; ++k)
      if (t.vertex[k] < 0 || t.vertex[k] >= vCount || t.texCoord[k] < 0 || t.texCoord[k] >= tcCount) {
        InitLog("%s is damaged: bad %s\n", modelPath, "triangle index");
        frames.clear();
        triangles.clear();
        return false;
      }
  SetTitleStatus("Loaded %d triangles", int(tCount));
  texCoords.resize(size_t(tcCount));
  std::memcpy(texCoords.data(), bytes.data() + h[12], size_t(tcCount) * 4);
  SetTitleStatus("Loaded %d texCoords", int(tcCount));
  triangleCount = tCount;
  vertexCount = vCount;
  frameSize = fSize;
  frameCount = fCount;
  skinWidth = h[2];
  skinHeight = h[3];
  // Nine floats for every triangle, because all of them may face away from the light and the draw
  // appends without a bounds check.
  m_awayTriangles.assign(size_t(tCount) * 9, 0.0f);
  bytes.clear();
  bytes.shrink_to_fit();

  gfx::Device* device = g_pd3dDevice;
  if (vertexBuffer) vertexBuffer->Release();
  vertexBuffer = nullptr;
  // The old shadow buffer fits the old model only; a load that stops early leaves none.
  if (shadowBuffer) shadowBuffer->Release();
  shadowBuffer = nullptr;
  shadowTriangleCount = 0;
  // Three vertices of 24 bytes per triangle: corners are not shared, since one vertex can have
  // different texture coordinates in different triangles.
  if (!device || gfx::Failed(device->CreateVertexBuffer(size_t(tCount) * 72, &vertexBuffer))) {
    InitLog("Could not create the vertex buffer of %s\n", modelPath);
    return false;
  }

  if (texture) texture->Release();
  texture = nullptr;
  const int size = textureSize ? textureSize : g_textureSize;
  std::string skin;
  if (!DiskPath(g_placeholderTextures ? "misc/disk.tga" : texturePath, &skin) ||
      gfx::Failed(device->CreateTextureFromFile(skin, size, size, kSkinColourKey, &texture))) {
    InitLog("error loading md2 texture\n");
    return false;
  }

  // Our own normals, cached beside the model. A cache that does not fit this model (wrong
  // size or an index past the table) is made again.
  const std::string normalsPath = full + ".mdn";
  // One byte per vertex per frame, frame after frame: 10 frames of 300 vertices make 3000 bytes.
  const size_t normalBytes = size_t(fCount) * size_t(vCount);
  std::vector<uint8_t> cached;
  bool haveCache = false;
  if (plat::FileExists(normalsPath)) {
    // Size and index range are what is compared, not the geometry itself.
    haveCache = plat::ReadWholeFile(normalsPath, &cached, normalBytes) && cached.size() == normalBytes &&
                std::none_of(cached.begin(), cached.end(), [](uint8_t n) { return n >= kMd2NormalCount; });
    if (!haveCache) InitLog("%s.mdn does not match the model, calculating new normals...\n", modelPath);
  }
  if (haveCache) {
    // Byte i belongs to frame i / vCount and vertex i % vCount. With 300 vertices, byte 705 is
    // vertex 105 of frame 2 and lands at 2 x fSize + 40 + 420 + 3.
    for (size_t i = 0; i < normalBytes; ++i)
      frames[(i / size_t(vCount)) * size_t(fSize) + kFrameHeaderSize + 4 * (i % size_t(vCount)) + 3] = cached[i];
  } else {
    SetTitleStatus("Vertex normal file not found, calculating new normals...");
    ComputeMd2Normals(frames.data(), fCount, fSize, vCount, triangles.data(), tCount);
    std::vector<uint8_t> out(normalBytes);
    for (size_t i = 0; i < normalBytes; ++i)
      out[i] = frames[(i / size_t(vCount)) * size_t(fSize) + kFrameHeaderSize + 4 * (i % size_t(vCount)) + 3];
    // A cache that cannot be written fails the whole load, before the shadow buffer is created.
    if (!plat::WriteWholeFile(normalsPath, out.data(), out.size())) {
      InitLog("Could not write %s.mdn\n", modelPath);
      return false;
    }
  }

  // Room for all three edges of every triangle, six vertices of 16 bytes each, so even a
  // silhouette in which no edge cancels fits.
  if (gfx::Failed(device->CreateVertexBuffer(size_t(tCount) * 288, &shadowBuffer))) {
    InitLog("Could not create the shadow buffer of %s\n", modelPath);
    return false;
  }
  SetTitleStatus("Loaded %s correctly", modelPath);
  return true;
}

// Repeating the current action does nothing, so it can be requested every frame without
// restarting; force overrides that. The current frame and fraction are left alone, so the old pose
// blends into the first frame of the new action.
void MD2Model::SetAnimation(AnimState* s, int action, bool force) const {
  if (!s || (action == s->action && !force)) return;
  s->action = action;
  // An action outside the table is still recorded, but the frames go on as before.
  if (action < 0 || action > 6) return;
  struct Row {
    int next, loopStart, end, loop;
    float speed;
  };
  // Next frame -1: unchanged (the idle variation carries on from the standing frames).
  static const Row kBuiltIn[7] = {{2, 1, 20, 1, 30},    {22, 21, 26, 1, 2},  {-1, -1, 36, 0, 3}, {37, 37, 40, 0, 20},
                                  {41, 41, 49, 0, 30}, {50, 50, 62, 0, 20}, {63, 63, 66, 1, 2}};
  static const Row kStandard[7] = {{40, 40, 45, 1, 10},   {0, 0, 39, 1, 10},   {95, 95, 111, 0, 10},
                                   {66, 66, 71, 0, 10},   {178, 178, 183, 0, 10}, {66, 66, 71, 0, 10},
                                   {0, 0, 39, 1, 10}};
  const Row& r = (standardLayout ? kStandard : kBuiltIn)[action];
  // The built-in idle row relies on this: standing loops over 21 to 26, and with nextFrame kept
  // the animation simply runs on to 36 and holds there.
  if (r.next >= 0) {
    s->nextFrame = r.next;
    s->loopStart = r.loopStart;
  }
  s->endFrame = r.end;
  s->loop = r.loop;
  // Animate does not read this; it advances by the rate it is given.
  s->speed = r.speed;
}

// These repeat the end frames of actions 1 and 2 in SetAnimation's tables and must change with
// them.
int MD2Model::GetAnimEndFrame(bool idle) const {
  if (standardLayout) return idle ? 111 : 39;
  return idle ? 36 : 26;
}

void MD2Model::Animate(AnimState* s, float rate, float dt, bool noDraw, bool collectEdges, gfx::Texture* tex) {
  if (!s) return;
  s->fraction += rate * dt;
  if (!std::isfinite(s->fraction)) s->fraction = 0;  // a bad rate must not stall the frame
  // Steps over as many whole frames as the time covers: fraction 0.75 plus rate 30 x 0.05 s is
  // 2.25, so two steps are taken and 0.25 remains.
  while (s->fraction >= 1) {
    s->fraction -= 1;
    s->currentFrame = s->nextFrame;
    s->nextFrame = s->nextFrame + 1;
    // At the end frame a looping action goes back to loopStart. Otherwise nextFrame stays on the
    // end frame, so both blended frames are the same and the pose holds. The built-in run goes 19,
    // 20, 1, 2.
    if (s->currentFrame == s->endFrame) s->nextFrame = s->loop ? s->loopStart : s->endFrame;
  }
  if (!noDraw) DrawInterpolatedFrame(s->currentFrame, s->nextFrame, s->fraction, g_pd3dDevice, collectEdges, tex);
}

void MD2Model::DrawInterpolatedFrame(int a, int b, float f, gfx::Device* device, bool collect, gfx::Texture* tex) {
  if (!vertexBuffer || !device || frameCount <= 0) return;
  // Emptying the list here also makes the first ToggleSilhouetteEdge call reset the hash.
  if (collect) g_shadowEdgeCount = 0;
  // Actions may name frames the model lacks: hold its last frame.
  a = std::clamp(a, 0, frameCount - 1);
  b = std::clamp(b, 0, frameCount - 1);
  // A texture passed in replaces the model's own for this draw only.
  device->SetTexture(0, tex ? tex : texture);
  device->SetTransform(gfx::kTransformWorld, PlacementMatrix(*this));
  device->SetStreamSource(vertexBuffer, sizeof(ModelVertex));
  device->SetVertexFormat(kModelFormat);
  void* locked = nullptr;
  if (gfx::Failed(vertexBuffer->Lock(&locked))) return;
  ModelVertex* out = static_cast<ModelVertex*>(locked);

  const uint8_t* fa = frames.data() + size_t(a) * size_t(frameSize);
  const uint8_t* fb = frames.data() + size_t(b) * size_t(frameSize);
  float sa[3], ta[3], sb[3], tb[3];
  for (int k = 0; k < 3; ++k) {
    sa[k] = ReadF32(fa + 4 * k), ta[k] = ReadF32(fa + 12 + 4 * k);
    sb[k] = ReadF32(fb + 4 * k), tb[k] = ReadF32(fb + 12 + 4 * k);
  }
  // f = 0 shows frame a alone, f = 1 frame b alone.
  const float g = 1 - f;
  const float invW = 1.0f / float(skinWidth), invH = 1.0f / float(skinHeight);
  if (collect) m_awayCount = 0;
  for (int t = 0; t < triangleCount; ++t) {
    const Md2Triangle& tri = triangles[size_t(t)];
    ModelVertex* c = out + 3 * t;
    for (int k = 0; k < 3; ++k) {
      const int vi = tri.vertex[k];
      const uint8_t* va = fa + kFrameHeaderSize + 4 * vi;
      const uint8_t* vb = fb + kFrameHeaderSize + 4 * vi;
      float m[3];
      // Each frame has its own scale and translate, so the bytes must be unpacked before blending;
      // mixing raw bytes would distort the pose.
      for (int j = 0; j < 3; ++j) m[j] = f * (float(vb[j]) * sb[j] + tb[j]) + g * (float(va[j]) * sa[j] + ta[j]);
      // File axes (x, y, z) become render axes (x, z, y). The offset is in render axes and is
      // added before scaling: with no offset and scale 2, (1, 2, 3) becomes (2, 6, 4).
      c[k].x = (m[0] + offset[0]) * scale;
      c[k].y = (m[2] + offset[1]) * scale;
      c[k].z = (m[1] + offset[2]) * scale;
      // Keeps the light table lookup in range whatever the normal byte holds.
      const int na = std::min<int>(va[3], kMd2NormalCount - 1), nb = std::min<int>(vb[3], kMd2NormalCount - 1);
      // The two frames' light levels are blended, not their normals, which costs two lookups per
      // corner.
      const float level = f * float(g_modelLightTable[nb]) + g * float(g_modelLightTable[na]);
      const uint32_t grey = uint32_t(std::clamp(level, 0.0f, 255.0f));
      // Multiplying copies the grey into red, green and blue: 0x66 gives 0xFF666666. The clamp to
      // 255 above keeps one channel from carrying into the next.
      c[k].diffuse = 0xFF000000u + grey * 0x010101u;
      const Md2TexCoord& tc = texCoords[size_t(tri.texCoord[k])];
      // Texture coordinates are stored in skin pixels. Dividing by the skin size brings them to
      // 0..1, and v is flipped: t = 64 on a skin 256 high gives 0.75.
      c[k].u = float(tc.s) * invW;
      c[k].v = 1 - float(tc.t) * invH;
    }
    if (collect) {
      const gfx::Vec3 p0{c[0].x, c[0].y, c[0].z}, p1{c[1].x, c[1].y, c[1].z}, p2{c[2].x, c[2].y, c[2].z};
      const gfx::Vec3 n = gfx::Cross(gfx::Vec3{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z},
                                     gfx::Vec3{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z});
      // This cross product points opposite to the face normal of ComputeMd2Normals, so a result of
      // zero or more means the face is turned away from the light or edge-on to it.
      if (n.x * g_modelLightDir[0] + n.y * g_modelLightDir[1] + n.z * g_modelLightDir[2] >= 0) {
        const float q0[3] = {p0.x, p0.y, p0.z}, q1[3] = {p1.x, p1.y, p1.z}, q2[3] = {p2.x, p2.y, p2.z};
        // An edge shared by two such triangles is toggled twice and disappears; what remains is
        // the outline between lit and unlit faces.
        ToggleSilhouetteEdge(tri.vertex[0], tri.vertex[1], q0, q1);
        ToggleSilhouetteEdge(tri.vertex[1], tri.vertex[2], q1, q2);
        ToggleSilhouetteEdge(tri.vertex[2], tri.vertex[0], q2, q0);
        float* keep = m_awayTriangles.data() + 9 * m_awayCount++;
        std::memcpy(keep, q0, sizeof q0);
        std::memcpy(keep + 3, q1, sizeof q1);
        std::memcpy(keep + 6, q2, sizeof q2);
      }
    }
  }
  vertexBuffer->Unlock();
  device->DrawPrimitive(gfx::Primitive::TriangleList, 0, triangleCount);
  // Must follow the loop, as it consumes the edge list that the loop has just completed.
  if (collect) BuildShadowVolume();
}

// Adds the edge if it is not listed and removes it if it is, in either direction.
void ToggleSilhouetteEdge(int a, int b, const float pa[3], const float pb[3]) {
  if (g_shadowEdgeCount <= 0) {
    g_shadowEdgeCount = 0;
    ResetEdgeHash();
  }
  const uint32_t key = EdgeKey(a, b);
  const int slot = FindEdgeSlot(key, -1);
  if (slot >= 0) {
    const int index = g_edgeHash[slot].index;
    // The slot becomes a tombstone instead of being emptied, so that probe chains running through
    // it stay whole.
    g_edgeHash[slot].key = kTombstone;
    const int last = g_shadowEdgeCount - 1;
    if (index != last) {
      const ShadowEdge& moved = g_shadowEdges[last];
      // The last edge fills the gap: removing index 1 of 5 moves entry 4 to 1. Its slot is looked
      // up while the count is still 5, because FindEdgeSlot ignores indices at or beyond the
      // count.
      const int movedSlot = FindEdgeSlot(EdgeKey(moved.a, moved.b), last);
      g_shadowEdges[index] = moved;
      if (movedSlot >= 0) g_edgeHash[movedSlot].index = index;
      else InsertEdgeSlot(EdgeKey(moved.a, moved.b), index);
    }
    --g_shadowEdgeCount;
    return;
  }
  // A full list drops the edge. One model cannot exceed it, since Load allows 4096 triangles and
  // the list has room for three edges of each.
  if (g_shadowEdgeCount >= kMaxShadowEdges) return;
  ShadowEdge& e = g_shadowEdges[g_shadowEdgeCount];
  e.a = int16_t(a);
  e.b = int16_t(b);
  std::memcpy(e.pa, pa, sizeof e.pa);
  std::memcpy(e.pb, pb, sizeof e.pb);
  InsertEdgeSlot(key, g_shadowEdgeCount);
  ++g_shadowEdgeCount;
  // Removed edges keep their slots, so long toggling would use up the table even with a short
  // list. Rebuilding at half full keeps probing short and guarantees InsertEdgeSlot a free slot.
  if (g_edgeInserts > kEdgeHashSize / 2) RebuildEdgeHash();
}

void MD2Model::BuildShadowVolume() {
  if (!shadowBuffer) return;
  // The extrusion is negative and the direction points towards the light, so e leads away from it:
  // -10 with light (0, 1, 0) gives (0, -10, 0).
  const float e[3] = {g_shadowExtrusion * g_modelLightDir[0], g_shadowExtrusion * g_modelLightDir[1],
                      g_shadowExtrusion * g_modelLightDir[2]};
  void* locked = nullptr;
  if (gfx::Failed(shadowBuffer->Lock(&locked))) return;
  ShadowVertex* out = static_cast<ShadowVertex*>(locked);
  shadowTriangleCount = 0;
  // Never writes past the buffer: at 96 bytes per edge, a buffer for T triangles takes 3 x T
  // edges.
  const int edges = std::min<int>(g_shadowEdgeCount, int(shadowBuffer->Size() / (6 * sizeof(ShadowVertex))));
  for (int i = 0; i < edges; ++i) {
    const ShadowEdge& s = g_shadowEdges[i];
    // pa, pb, pa + e, pb, pb + e, pa + e
    const float* base[6] = {s.pa, s.pb, s.pa, s.pb, s.pb, s.pa};
    // Each edge becomes a wall of two triangles between itself and its copy moved by e.
    const bool extruded[6] = {false, false, true, false, true, true};
    for (int k = 0; k < 6; ++k) {
      ShadowVertex& v = out[6 * i + k];
      v.x = base[k][0] + (extruded[k] ? e[0] : 0);
      v.y = base[k][1] + (extruded[k] ? e[1] : 0);
      v.z = base[k][2] + (extruded[k] ? e[2] : 0);
      v.diffuse = 0xFFFFFFFFu;
    }
    shadowTriangleCount += 2;
  }
  shadowBuffer->Unlock();
}

// How many of this model's shadow prisms hold the eye: the stencil count along every ray
// from inside starts that many short, so the volume adds them back over the whole screen.
int MD2Model::ShadowPrismsAroundEye(gfx::Device* device) const {
  // The collected triangles are in model space, so the eye is taken from view space to world space
  // and then into the model's. If either matrix has no inverse, no prism is counted.
  gfx::Matrix viewInverse, worldInverse;
  if (!gfx::MatrixInverse(device->GetTransform(gfx::kTransformView), &viewInverse) ||
      !gfx::MatrixInverse(PlacementMatrix(*this), &worldInverse))
    return 0;
  const gfx::Vec3 eyeWorld = gfx::TransformCoord(gfx::Vec3{0, 0, 0}, viewInverse);
  const gfx::Vec3 eye = gfx::TransformCoord(eyeWorld, worldInverse);
  // A prism is a collected triangle swept along the extrusion, so it holds the eye when
  // the segment from the eye back towards the light crosses that triangle.
  const gfx::Vec3 back{-g_shadowExtrusion * g_modelLightDir[0], -g_shadowExtrusion * g_modelLightDir[1],
                       -g_shadowExtrusion * g_modelLightDir[2]};
  int inside = 0;
  for (int i = 0; i < m_awayCount; ++i)
    if (SegmentHitsTriangle(eye, back, m_awayTriangles.data() + 9 * i)) ++inside;
  return inside;
}

// Draws the walls twice, adding for one facing and subtracting for the other, so a volume that is
// both entered and left in front of a surface cancels out. On return the cull mode is kCullCw and
// the stencil operation kStencilDecr, with or without the correction below.
void MD2Model::DrawShadowVolume(gfx::Device* device) {
  if (!shadowBuffer || !device) return;
  device->SetTransform(gfx::kTransformWorld, PlacementMatrix(*this));
  device->SetStreamSource(shadowBuffer, sizeof(ShadowVertex));
  device->SetVertexFormat(kShadowFormat);
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  device->SetRenderState(gfx::kRsStencilPass, gfx::kStencilIncr);
  if (shadowTriangleCount > 0) device->DrawPrimitive(gfx::Primitive::TriangleList, 0, shadowTriangleCount);
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
  device->SetRenderState(gfx::kRsStencilPass, gfx::kStencilDecr);
  if (shadowTriangleCount > 0) device->DrawPrimitive(gfx::Primitive::TriangleList, 0, shadowTriangleCount);

  // Counting crossings from the eye misses the volumes the eye is already in: with the
  // wrapping operations a full-screen increment per such volume puts every count right.
  const int around = shadowTriangleCount > 0 ? ShadowPrismsAroundEye(device) : 0;
  if (around > 0) {
    const uint32_t blend = device->GetRenderState(gfx::kRsAlphaBlendEnable);
    const uint32_t src = device->GetRenderState(gfx::kRsSrcBlend), dst = device->GetRenderState(gfx::kRsDestBlend);
    device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device->SetRenderState(gfx::kRsStencilPass, gfx::kStencilIncr);
    device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    // Source times zero plus destination times one leaves the picture unchanged, so the quad
    // alters the stencil alone.
    device->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
    device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
    const float w = float(device->BackBufferWidth()), h = float(device->BackBufferHeight());
    const gfx::ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                       {w, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                       {0, h, 0, 1, 0xFFFFFFFFu, 0, 0},
                                       {w, h, 0, 1, 0xFFFFFFFFu, 0, 0}};
    // One full-screen pass per enclosing prism: with two around the eye, every count rises by 2.
    for (int i = 0; i < around; ++i) device->DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, quad);
    device->SetRenderState(gfx::kRsAlphaBlendEnable, blend);
    device->SetRenderState(gfx::kRsSrcBlend, src);
    device->SetRenderState(gfx::kRsDestBlend, dst);
    device->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
    device->SetRenderState(gfx::kRsStencilPass, gfx::kStencilDecr);
  }
}

void MD2Model::NextFootstepFrame(float* frame, float* windowEnd) const {
  if (!frame || !windowEnd) return;
  const float first = standardLayout ? 41.0f : 1.0f, second = standardLayout ? 44.0f : 11.0f;
  // Exact comparison works because windowEnd holds a value assigned here. For built-in models the
  // windows alternate between 1..11 and 11..1e11; any other starting value begins with the first.
  if (*windowEnd == second) {
    *frame = second;
    *windowEnd = 1e11f;
  } else {
    *frame = first;
    *windowEnd = second;
  }
}

// Turns v about the vertical axis by angle, then works out the light for every table normal once,
// so that drawing a vertex needs only lookups.
void SetModelLightDir(float angle, float shadowLength, const float v[3]) {
  g_shadowExtrusion = -shadowLength;
  const float c = std::cos(angle), s = std::sin(angle);
  const gfx::Vec3 l = gfx::Normalize(gfx::Vec3{v[0] * c - v[2] * s, v[1], v[0] * s + v[2] * c});
  g_modelLightDir[0] = l.x;
  g_modelLightDir[1] = l.y;
  g_modelLightDir[2] = l.z;
  for (int i = 0; i < kMd2NormalCount; ++i) {
    const float d = kMd2Normals[i][0] * l.x + kMd2Normals[i][1] * l.y + kMd2Normals[i][2] * l.z;
    // The floor of 0.4 keeps faces turned from the light at 102 instead of black. A normal
    // pointing straight at the light gets about 255, and 0.5 gives 127 because the fraction is cut
    // off.
    g_modelLightTable[i] = int32_t(std::max(d, 0.4f) * 255.0f);
  }
}

void SetModelLight(float heading, float shadowLength) {
  // With heading 0 the light comes from (-1, 1, -1) before normalising; a quarter turn makes it
  // (1, 1, -1).
  const float v[3] = {-1, 1, -1};
  SetModelLightDir(heading, shadowLength, v);
}

bool IsCustomModel(const char* name) {
  if (!name) return true;
  // Lowers ASCII letters only, so the result does not depend on the locale.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (const char* builtIn : {"female1", "male1", "male2", "quorrin1"}) {
    size_t i = 0;
    while (name[i] && builtIn[i] && lower(name[i]) == builtIn[i]) ++i;
    // Both names must end together: "Male1" matches a built-in model, while "male12" and a null
    // name count as custom.
    if (!name[i] && !builtIn[i]) return false;
  }
  return true;
}
