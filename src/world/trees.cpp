/*
 * Reads a tree file into two tables, then draws and collides the visible-tree list against them.
 * initforest fills the types first and the forest classes second, because a class stores indices
 * into the type table and checks them against its size. The list itself belongs to the tree grid
 * code; the caller must update its depths and sort it before RenderTrees, which blends the entries
 * in list order. The two run-time paths meet in an entry's shake: CollideWithTrees starts it and
 * RenderTrees plays it out and lowers it.
 */
#include "world/trees.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/game_time.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/section_file.h"
#include "services/texture_cache.h"
#include "services/zip_load.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/tree_grid.h"

namespace {

// The field order has to follow kBillboardFvf: position, diffuse colour, one texture coordinate
// pair. The size doubles as the stream stride, 12 + 4 + 8 = 24 bytes.
struct BillboardVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(BillboardVertex) == 24, "billboard vertices are 24 bytes");

constexpr uint32_t kBillboardFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kBillboardColour = 0xFFCCCCCCu;
constexpr int kLineSize = 1024;

std::vector<TreeType> g_types;
std::vector<ForestClass> g_classes;
TreeProgressFn g_progress = nullptr;

// Both tables go together, since the class entries are indices into g_types and would point at
// nothing without it.
void ReleaseTypes() {
  for (TreeType& t : g_types) {
    if (t.texture) t.texture->Release();
    if (t.vertexBuffer) t.vertexBuffer->Release();
    t.texture = nullptr;
    t.vertexBuffer = nullptr;
  }
  g_types.clear();
  g_classes.clear();
}

// Numbers of a line, in order, until the first that does not read.
std::vector<double> Numbers(const char* line) {
  std::vector<double> out;
  const char* p = line;
  for (;;) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(p, &end);
    // strtod leaves end at p when nothing converts, so the first word or comma ends the list: "1 2
    // x 3" gives 1 and 2. It also accepts "nan" and "inf", so callers must range-check before
    // converting to an integer.
    if (end == p) break;
    out.push_back(v);
    p = end;
  }
  return out;
}

// The count after the first '=' of a header line (searched within `limit` characters);
// false when the line has none or the count is outside 0 to 255.
bool HeaderCount(const char* line, size_t limit, int* count) {
  const size_t n = strnlen(line, limit);
  const char* eq = static_cast<const char*>(std::memchr(line, '=', n));
  if (!eq) return false;
  char* end = nullptr;
  const long v = std::strtol(eq + 1, &end, 10);
  if (end == eq + 1 || v < 0 || v > 255) return false;
  *count = int(v);
  return true;
}

// Keeps the separator, so a file name can be appended directly: "maps/a/t.txt" gives "maps/a/". A
// bare file name gives an empty folder.
std::string FolderOf(const char* path) {
  const std::string p = path;
  const size_t sep = p.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
}

// The path test comes first, so a path it refuses does not reach the archive lookup.
bool TextureExists(const std::string& path, int slot) {
  return plat::IsSafeRelativePath(path) && ZipLoad::FileExists(slot, path.c_str(), 0);
}

// Looks in the map folder's trees/ subfolder, then the map folder, then the shared trees/ folder.
// The last candidate is taken without an existence test; if it is missing, the load below reports
// the failure.
bool LoadTypeTexture(gfx::Device* device, const std::string& folder, const std::string& name, int slot,
                     gfx::Texture** out) {
  std::string path = folder + "trees/" + name;
  if (!TextureExists(path, slot)) {
    path = folder + name;
    if (!TextureExists(path, slot)) path = "trees/" + name;
  }
  // Still needed after the search, because the shared-folder path has not been through
  // TextureExists.
  if (!plat::IsSafeRelativePath(path)) {
    InitLog("tree texture refused, outside the base folder: [%s]\n", path.c_str());
    return false;
  }
  if (ZipLoad::LoadTextureAnyArchive(path.c_str(), device, out, g_textureSize, g_textureSize)) return true;
  return ZipLoad::LoadTexture(slot, path.c_str(), 0, device, out, g_textureSize, g_textureSize);
}

// Builds a picture one unit wide and high with its foot at the origin, so scaling and leaning work
// from the ground up. e is the texture row where the crown ends: with e = 0.75 the crown fills
// heights 0.25 to 1 and the trunk the rest. a and b are the trunk's left and right texture columns
// at the ground, c and d at the split; subtracting 0.5 turns a column into an x position, which
// keeps the picture undistorted while trimming empty space beside the trunk.
void FillBillboard(BillboardVertex* v, float a, float b, float c, float d, float e) {
  const float top = 1 - e;
  const float tri[12][4] = {
      // crown
      {-0.5f, top, 0, e}, {0.5f, 1, 1, 0}, {-0.5f, 1, 0, 0},
      {0.5f, 1, 1, 0}, {0.5f, top, 1, e}, {-0.5f, top, 0, e},
      // trunk
      {a - 0.5f, 0, a, 1}, {c - 0.5f, top, c, e}, {d - 0.5f, top, d, e},
      {d - 0.5f, top, d, e}, {b - 0.5f, 0, b, 1}, {a - 0.5f, 0, a, 1},
  };
  for (int k = 0; k < 12; ++k) v[k] = {tri[k][0], tri[k][1], 0, kBillboardColour, tri[k][2], tri[k][3]};
}

// Takes two lines per type, the texture name and then its numbers, and advances *line so that
// ReadClasses carries on right behind. On failure the types read so far stay in g_types until
// ReleaseTypes runs.
bool ReadTypes(gfx::Device* device, const SectionFile& f, const std::string& folder, int slot, int* line) {
  char text[kLineSize];
  int count = 0;
  if (!f.GetLine((*line)++, text, sizeof text) || !HeaderCount(text, sizeof text, &count)) {
    InitLog("tree file: no tree-type count\n");
    return false;
  }
  g_types.assign(size_t(count), TreeType());
  for (int i = 0; i < count; ++i) {
    if (g_progress) g_progress(float(i + 1) / float(count));
    TreeType& t = g_types[size_t(i)];
    if (!f.GetLine((*line)++, text, sizeof text)) return false;
    t.textureName = text;
    if (!LoadTypeTexture(device, folder, t.textureName, slot, &t.texture)) {
      InitLog("tree file: texture [%s] not loaded\n", t.textureName.c_str());
      return false;
    }
    if (!f.GetLine((*line)++, text, sizeof text)) return false;
    const std::vector<double> n = Numbers(text);
    // Five numbers shape the billboard, then come width, height and the solid flag. The ninth, the
    // size variation, may be absent and then counts as 0.
    if (n.size() < 8) {
      InitLog("tree file: type %d needs 8 numbers: [%s]\n", i, text);
      return false;
    }
    t.width = float(n[5]);
    t.height = float(n[6]);
    // Exactly 1 means solid; any other number makes a passable tree.
    t.solid = n[7] == 1 ? 1 : 0;
    t.sizeVariation = n.size() > 8 ? float(n[8]) : 0.0f;
    if (t.vertexBuffer) t.vertexBuffer->Release();
    t.vertexBuffer = nullptr;
    if (!device || gfx::Failed(device->CreateVertexBuffer(12 * sizeof(BillboardVertex), &t.vertexBuffer))) {
      t.vertexBuffer = nullptr;
      return false;
    }
    void* locked = nullptr;
    if (gfx::Failed(t.vertexBuffer->Lock(&locked))) return false;
    FillBillboard(static_cast<BillboardVertex*>(locked), float(n[0]), float(n[1]), float(n[2]), float(n[3]),
                  float(n[4]));
    if (gfx::Failed(t.vertexBuffer->Unlock())) return false;
  }
  return true;
}

// A class line holds a type count followed by type indices; a spacing line holds a class index,
// two spacings and two jitters. Must run after ReadTypes, whose table size decides which indices
// are accepted.
bool ReadClasses(const SectionFile& f, int* line) {
  char text[kLineSize];
  int count = 0;
  if (!f.GetLine((*line)++, text, sizeof text) || !HeaderCount(text, sizeof text, &count)) {
    InitLog("tree file: no forest-class count\n");
    return false;
  }
  g_classes.assign(size_t(count), ForestClass());
  const int typeCount = int(g_types.size());
  for (int c = 0; c < count; ++c) {
    if (!f.GetLine((*line)++, text, sizeof text)) return false;
    const std::vector<double> n = Numbers(text);
    ForestClass& fc = g_classes[size_t(c)];
    // Limited while still a double, so a huge count cannot overflow the int or the types array:
    // 500 becomes kMaxClassTypes. A count that is not a number fails the comparison and gives 0.
    const int listed = n.empty() || !(n[0] > 0) ? 0 : int(std::min(n[0], double(kMaxClassTypes)));
    // The line may hold fewer indices than it announces: "3 0 2" stores two types.
    for (int k = 0; k < listed && size_t(k + 1) < n.size(); ++k) {
      const double type = n[size_t(k + 1)];
      // A class naming a type the file does not have would grow trees of no type.
      if (!(type >= 0 && type < typeCount)) {
        InitLog("tree file: class %d lists tree type %g, which does not exist; left out\n", c, type);
        continue;
      }
      // typeCount grows on accepted entries alone, so the array has no gaps. With three types in
      // the file, "4 0 9 1 2" stores 0, 1, 2 and a typeCount of 3. Repeated types are kept and so
      // weigh more in PickForestTreeType.
      fc.types[fc.typeCount++] = int32_t(type);
    }
  }
  // The spacing section is optional: a missing header, a count below 1 or the end of the
  // file ends it.
  int spacing = 0;
  if (!f.GetLine((*line)++, text, sizeof text) || !HeaderCount(text, 300, &spacing) || spacing < 1) return true;
  for (int k = 0; k < spacing; ++k) {
    if (!f.GetLine((*line)++, text, sizeof text)) break;
    const std::vector<double> n = Numbers(text);
    // A short line is skipped but still uses up one of the announced spacing lines.
    if (n.size() < 5) continue;
    if (!(n[0] >= 0 && n[0] < count)) {
      InitLog("tree file: spacing for class %g, which does not exist; ignored\n", n[0]);
      continue;
    }
    ForestClass& fc = g_classes[size_t(n[0])];
    // (Written so that a value that is not a number takes the limit too.)
    fc.spacing[0] = n[1] >= 1 ? float(n[1]) : 1.0f;
    fc.spacing[1] = n[2] >= 1 ? float(n[2]) : 1.0f;
    fc.jitter[0] = n[3] >= 0 ? float(n[3]) : 0.0f;
    fc.jitter[1] = n[4] >= 0 ? float(n[4]) : 0.0f;
    fc.spacingSet = 1;
  }
  return true;
}

// Needs a non-empty type table: with none the upper bound would be -1, below the lower one, which
// std::clamp does not allow. Both callers test g_types.empty() first.
int ClampType(int type) { return std::clamp(type, 0, int(g_types.size()) - 1); }

// Truncation towards zero that stays defined for any float.
int32_t Trunc(float v) {
  // 2147483520 is the largest float below 2^31; casting a float outside the int range is
  // undefined. A value that is not a number fails this comparison too, and v != v then picks it
  // out and gives 0.
  if (!(v > -2147483520.0f)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483520.0f)) return INT32_MAX;
  return int32_t(v);
}

uint32_t TextureFactor(int alpha, float multiplier) {
  const int a = std::clamp(int(Trunc(float(alpha) * multiplier)), 0, 255);
  return (uint32_t(a) << 24) + 0x010101u;
}

}  // namespace

void SetTreeProgressHook(TreeProgressFn fn) { g_progress = fn; }

// The old list and tables are dropped before the file is looked up, so a missing file leaves no
// types and no classes. A null device falls back to g_pd3dDevice.
bool initforest(gfx::Device* device, const char* treeFilePath, int slot) {
  FreeTreeList();
  ReleaseTypes();
  const char* path = treeFilePath ? treeFilePath : "";
  InitLog("loading tree file [%s]...\n", path);
  SetTitleStatus("Loading tree file [%s]...", path);
  if (!device) device = g_pd3dDevice;
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, path, 0);
  if (!f) {
    InitLog("tree file [%s] not found\n", path);
    return false;
  }
  int line = 0;
  const std::string folder = FolderOf(path);
  return ReadTypes(device, *f, folder, slot, &line) && ReadClasses(*f, &line);
}

bool FreeTrees() {
  ReleaseTypes();
  FreeTreeList();
  return true;
}

int GetTreeTypeCount() { return int(g_types.size()); }
int GetForestClassCount() { return int(g_classes.size()); }

const TreeType* GetTreeType(int type) {
  return type >= 0 && type < int(g_types.size()) ? &g_types[size_t(type)] : nullptr;
}

const ForestClass* GetForestClass(int forestClass) {
  return forestClass >= 0 && forestClass < int(g_classes.size()) ? &g_classes[size_t(forestClass)] : nullptr;
}

bool IsTreePassable(int type) {
  // Without types there is no solid flag to read, so nothing blocks the runner.
  if (g_types.empty()) return true;
  return !g_types[size_t(ClampType(type))].solid;
}

int PickForestTreeType(int forestClass, int n) {
  const ForestClass* fc = GetForestClass(forestClass);
  if (!fc || fc->typeCount <= 0) return -1;
  // The unsigned remainder keeps the index in range for a negative n, where a signed one could be
  // negative. In a class of 5, n = 7 picks types[2].
  const int k = int(uint32_t(n) % uint32_t(fc->typeCount));
  return fc->types[k];
}

void GetForestSpacing(int forestClass, float spacing[2], float jitter[2]) {
  const ForestClass* fc = GetForestClass(forestClass);
  // spacingSet is a flag of its own because a jitter of 0 is a valid setting and cannot stand for
  // "not given".
  if (fc && fc->spacingSet) {
    spacing[0] = fc->spacing[0];
    spacing[1] = fc->spacing[1];
    jitter[0] = fc->jitter[0];
    jitter[1] = fc->jitter[1];
    return;
  }
  spacing[0] = spacing[1] = 3;
  jitter[0] = jitter[1] = 1.5f;
}

int TreeFadeAlpha(float fadeDistance, float depth) {
  if (!(fadeDistance > 0)) return 0;
  // The factor 512 brings the fade to full strength at half the distance. With a fade distance of
  // 200, depth 150 gives 128, depth 100 gives 256, cut to 255, and depth 200 gives 0.
  const float a = (fadeDistance - depth) / fadeDistance * 512;
  if (!(a > 0)) return 0;
  return a > 255 ? 255 : int(a);
}

// Hashes the position to a number from 0 to 99, so a tree keeps its size from frame to frame with
// nothing stored. A hash of 50 with variation 0.4 gives 1 - 50 * 0.4 * 0.01 = 0.8. The unsigned
// arithmetic may wrap without harm.
float TreeSizeScale(float x, float y, float z, float sizeVariation) {
  const uint32_t seed = uint32_t(Trunc(100 * (x + y + z)));
  const uint32_t h = ((seed * 1103515245u + 12345u) >> 16) % 100;
  return 1 - float(h) * sizeVariation * 0.01f;
}

void RenderTrees(gfx::Device* device, const float d[2], float dt, float m) {
  if (!device) device = g_pd3dDevice;
  if (!device) return;
  const float t = GetGameTime();
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  device->SetRenderState(gfx::kRsAlphaTestEnable, 1);
  device->SetRenderState(gfx::kRsAlphaRef, 1);
  device->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  // Alpha becomes texture alpha times texture factor alpha, so one render state fades a whole tree
  // without touching its vertices.
  device->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaTFactor);
  device->SetVertexFormat(kBillboardFvf);
  // One rotation serves all trees: they stand square to the view direction rather than turning
  // towards the viewer's position. For the direction (0, 1) the angle is 0 and the billboard stays
  // in its x-y plane.
  const gfx::Matrix turn = gfx::MatrixRotationY(1.5707964f - std::atan2(d[1], d[0]));
  const int shakeDrop = int(dt * 200);
  TreeInstance* list = GetTreeList();
  const int count = GetTreeListCount();
  for (int i = 0; i < count; ++i) {
    TreeInstance& e = list[i];
    // Entries deeper than 100 write no depth and depend on the list order alone to cover one
    // another.
    device->SetRenderState(gfx::kRsZWriteEnable, e.depth <= 100 ? 1 : 0);
    if (e.viewDistance >= 0) {
      if (g_types.empty()) continue;
      const TreeType& type = g_types[size_t(ClampType(e.type))];
      if (!type.vertexBuffer) continue;
      device->SetStreamSource(type.vertexBuffer, int(sizeof(BillboardVertex)));
      device->SetTexture(0, type.texture);
      const int alpha = TreeFadeAlpha(e.viewDistance, e.depth);
      device->SetRenderState(gfx::kRsTextureFactor, TextureFactor(alpha, m));
      const float sum = e.x + e.y + e.z;
      // A phase taken from the position, so neighbouring trees do not lean in step. The remainder
      // stays within 629 either side of 0, and times 0.01 that spans about one full sine period.
      const int k = Trunc(10 * sum) % 630;
      float lean = 0.005f * std::sin(0.01f * float(k) + 0.001f * t);
      if (e.shake > 0) {
        // Worked out as int and held at 0 before narrowing: 5 minus a drop of 10 would otherwise
        // wrap to 251 and start the shake again.
        e.shake = uint8_t(std::max(int(e.shake) - shakeDrop, 0));
        const float s = 0.01f * float(k) > 3.14f ? 1.0f : -1.0f;
        // 255 * 0.024691358 is about 2 pi, so a shake running from 255 to 0 makes one full swing
        // to both sides. Its strength falls with the shake and stays below 255 / 2048, about 0.12
        // radians; the phase decides which side comes first.
        lean += s * std::sin(float(e.shake) * 0.024691358f) * float(e.shake) / 2048;
      }
      const float scale = TreeSizeScale(e.x, e.y, e.z, type.sizeVariation);
      // Scale, lean, turn, move, in that order: the lean has to act while the foot is at the
      // origin and the picture is unturned, or the tree would swing about another point or out of
      // its own plane.
      gfx::Matrix world = gfx::MatrixScaling(scale * type.width, scale * type.height, 1);
      world = gfx::Multiply(world, gfx::MatrixRotationZ(lean));
      world = gfx::Multiply(world, turn);
      world = gfx::Multiply(world, gfx::MatrixTranslation(e.x, e.y, e.z));
      device->SetTransform(gfx::kTransformWorld, world);
      device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
      device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
      device->DrawPrimitive(gfx::Primitive::TriangleList, 0, 4);
      continue;
    }
    // Terrain triangles are placed in world space, so the matrix left by the previous tree has to
    // go.
    device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    // The minus sign marks a queued entry, so it is taken off again to get the fade distance.
    const int alpha = TreeFadeAlpha(-e.viewDistance, e.depth);
    if (alpha <= 0) continue;
    const bool cull = !TestTinTextureFlags(e.entry);
    // Culling is off for the billboards, so it is switched on for this one draw and off again
    // before the next entry.
    if (cull) device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    device->SetRenderState(gfx::kRsTextureFactor, TextureFactor(alpha, m));
    DrawTerrainTriangle(device, e.entry, e.triangle, e.type != 0);
    if (cull) device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // The terrain's triangle format replaced the billboards'.
    device->SetVertexFormat(kBillboardFvf);
  }
  device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  // Puts back the states the loop changed; depth writing may have been left off by the last entry.
  // Alpha blending stays enabled on return.
  device->SetRenderState(gfx::kRsAlphaTestEnable, 0);
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
}

// Tests the x-z box around the move, widened by 0.25 on each side; height plays no part. The
// search ends at the first match in list order, not at the nearest tree. q is changed for a solid
// tree and left alone for a passable one.
int CollideWithTrees(const float p[3], float q[3], float depth) {
  const float minX = std::min(p[0], q[0]) - 0.25f, maxX = std::max(p[0], q[0]) + 0.25f;
  const float minZ = std::min(p[2], q[2]) - 0.25f, maxZ = std::max(p[2], q[2]) + 0.25f;
  TreeInstance* list = GetTreeList();
  const int count = GetTreeListCount();
  TreeInstance* hit = nullptr;
  for (int i = 0; i < count && !hit; ++i) {
    TreeInstance& e = list[i];
    if (e.viewDistance < 0 || !(std::fabs(e.depth - depth) < 5)) continue;
    if (e.x > minX && e.x < maxX && e.z > minZ && e.z < maxZ) hit = &e;
  }
  if (!hit) return 0;
  if (IsTreePassable(hit->type)) {
    // A shake already under way is not restarted, so standing in a tree does not hold it at full
    // swing.
    if (hit->shake == 0) hit->shake = 255;
    return 2;
  }
  auto unit = [](float x, float z, float* ox, float* oz) {
    float len = std::sqrt(x * x + z * z);
    // A zero-length vector stays zero instead of dividing by zero, which then gives along = 0 and
    // leaves the runner at p.
    if (len == 0) len = 1;
    *ox = x / len;
    *oz = z / len;
  };
  float ux, uz, ex, ez;
  unit(q[0] - p[0], q[2] - p[2], &ux, &uz);
  unit(hit->x - p[0], hit->z - p[2], &ex, &ez);
  // (tx, tz) is at right angles to the line from the runner to the trunk, and along is the part of
  // the move's direction that follows it. From (0, 0) with the tree at (0, 1), a move to (0.6,
  // 0.8) becomes (0.6, 0); a move straight at the trunk becomes no move.
  const float tx = ez, tz = -ex;
  const float along = ux * tx + uz * tz;
  q[0] = p[0] + along * tx;
  q[2] = p[2] + along * tz;
  const float dx = q[0] - hit->x, dz = q[2] - hit->z;
  // 0.0625 is 0.25 squared: a target still that close to the trunk is given up and the runner
  // stays at p.
  if (dx * dx + dz * dz < 0.0625f) {
    q[0] = p[0];
    q[2] = p[2];
  }
  return 1;
}
