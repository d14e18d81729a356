/*
 * Turns the bytes of a .3ds file into meshes and materials by walking its nested chunks. The
 * constructor loads the file, and ParseMain hands the range of each chunk body down through
 * ParseEditor to the object and material parsers, with WalkChunks doing the stepping at every
 * level. Handlers share one read position, pos_, which they set to their own begin before reading,
 * and they store results through mesh_ or material_, set only while such an item is being filled.
 * A mesh joins the model after its indices have been checked and its normals smoothed, in that
 * order, because smoothing indexes without tests.
 */
#include "models/model_3ds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "app/log.h"
#include "platform/files.h"

namespace {

// The ids the parsers act on. A chunk with another id is stepped over together with everything
// inside it.
enum : uint16_t {
  kChunkMain = 0x4D4D,
  kChunkEditor = 0x3D3D,
  kChunkObject = 0x4000,
  kChunkTriMesh = 0x4100,
  kChunkVertices = 0x4110,
  kChunkFaces = 0x4120,
  kChunkFaceMaterial = 0x4130,
  kChunkTexCoords = 0x4140,
  kChunkLocalMatrix = 0x4160,
  kChunkMaterial = 0xAFFF,
  kChunkMaterialName = 0xA000,
  kChunkAmbient = 0xA010,
  kChunkDiffuse = 0xA020,
  kChunkSpecular = 0xA030,
  kChunkShininess = 0xA040,
  kChunkShininessStrength = 0xA041,
  kChunkTransparency = 0xA050,
  kChunkTwoSided = 0xA081,
  kChunkTextureMap = 0xA200,
  kChunkTextureFile = 0xA300,
  kChunkColour24 = 0x0011,
  kChunkIntPercent = 0x0030,
  kChunkFloatPercent = 0x0031,
};

// ReadName writes a terminator after the kept characters, so 98 needs 99 bytes and fits the
// 100-byte name arrays.
constexpr size_t kNameKeep = 98;
// With the terminator this fills the 298 bytes of Material3ds::textureFile exactly.
constexpr size_t kTextureNameKeep = 297;
// Two vertices count as one point when they differ by less than this on each axis.
constexpr float kSamePosition = 0.01f;

// A zero vector, or one holding a NaN, fails the length test and becomes zero instead of being
// divided.
void Normalise(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  } else {
    v[0] = v[1] = v[2] = 0;
  }
}

// (a - b) x (a - c), normalised.
void FaceNormal(const float* a, const float* b, const float* c, float out[3]) {
  // For a = (0,0,0), b = (1,0,0), c = (0,1,0) this gives u = (-1,0,0), w = (0,-1,0) and the normal
  // (0,0,1). Two equal corners give the zero vector.
  float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  float w[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
  out[0] = u[1] * w[2] - u[2] * w[1];
  out[1] = u[2] * w[0] - u[0] * w[2];
  out[2] = u[0] * w[1] - u[1] * w[0];
  Normalise(out);
}

}  // namespace

void CopyTriangle3ds(Triangle3ds* dest, const Triangle3ds& src) { *dest = src; }

// Gathers one triangle into a self-contained copy. An index out of range gives a triangle of
// zeros.
Triangle3ds Mesh3ds::GetTriangle(int index) const {
  Triangle3ds t{};
  if (index < 0 || index >= TriangleCount()) return t;
  for (int c = 0; c < 3; ++c) {
    // The three arrays can differ in length, so each is tested on its own and a corner without an
    // entry keeps zeros there. Texture coordinates are the usual case, since their count is not
    // compared with the vertex count.
    int v = triangles[size_t(index) * 3 + size_t(c)];
    if (v >= 0 && v < PositionCount()) std::memcpy(t.pos[c], &positions[size_t(v) * 3], sizeof t.pos[c]);
    if (v >= 0 && v < NormalCount()) std::memcpy(t.normal[c], &normals[size_t(v) * 3], sizeof t.normal[c]);
    if (v >= 0 && v < TexCoordCount()) std::memcpy(t.uv[c], &texCoords[size_t(v) * 2], sizeof t.uv[c]);
  }
  // Starting from corner 1 only rotates the order, so the normal points the same way as for
  // corners 0, 1, 2 in SmoothNormals.
  FaceNormal(t.pos[1], t.pos[2], t.pos[0], t.faceNormal);
  return t;
}

// First sums face normals per vertex, then adds up the sums of vertices that share a position, so
// seams between duplicated vertices shade smoothly. The triangle indices must already lie below
// PositionCount(); they are not tested here.
void Mesh3ds::SmoothNormals() {
  int n = PositionCount();
  if (n < 1) return;
  // What every vertex's own triangles add: each triangle once per distinct vertex it uses.
  std::vector<float> own(size_t(n) * 3, 0.0f);
  for (int t = 0; t < TriangleCount(); ++t) {
    const int32_t* idx = &triangles[size_t(t) * 3];
    float f[3];
    // The face normal has unit length, so a large and a small triangle weigh the same.
    FaceNormal(&positions[size_t(idx[0]) * 3], &positions[size_t(idx[1]) * 3], &positions[size_t(idx[2]) * 3], f);
    for (int c = 0; c < 3; ++c) {
      if ((c > 0 && idx[c] == idx[0]) || (c > 1 && idx[c] == idx[1])) continue;
      for (int k = 0; k < 3; ++k) own[size_t(idx[c]) * 3 + size_t(k)] += f[k];
    }
  }
  // A vertex takes the sums of every vertex at (almost) its position; sorting by x keeps
  // the search to a narrow window.
  std::vector<int> byX(static_cast<size_t>(n));
  std::iota(byX.begin(), byX.end(), 0);
  auto px = [&](int i) { return positions[size_t(i) * 3]; };
  // A damaged file may hold values that are not numbers; they sort first and match nothing.
  auto key = [&](int i) { float x = px(i); return x == x ? x : -INFINITY; };
  // Comparing NaN directly would break the strict weak ordering std::sort requires, hence the key.
  std::sort(byX.begin(), byX.end(), [&](int a, int b) { return key(a) < key(b); });
  normals.assign(size_t(n) * 3, 0.0f);
  for (size_t a = 0; a < byX.size(); ++a) {
    int j = byX[a];
    const float* pj = &positions[size_t(j) * 3];
    float sum[3] = {0, 0, 0};
    // The window opens to the left here and to the right in the next loop. With x at 1.000, 1.006
    // and 1.013 and equal y and z, the middle vertex gathers all three sums but each outer one
    // only two, as closeness does not chain.
    size_t lo = a;
    while (lo > 0 && pj[0] - px(byX[lo - 1]) < kSamePosition) --lo;
    for (size_t b = lo; b < byX.size(); ++b) {
      int k = byX[b];
      const float* pk = &positions[size_t(k) * 3];
      if (pk[0] - pj[0] >= kSamePosition) break;
      if (std::fabs(pk[0] - pj[0]) < kSamePosition && std::fabs(pk[1] - pj[1]) < kSamePosition &&
          std::fabs(pk[2] - pj[2]) < kSamePosition)
        for (int c = 0; c < 3; ++c) sum[c] += own[size_t(k) * 3 + size_t(c)];
    }
    // A vertex with a NaN coordinate does not match even itself, so its sum and its normal stay
    // zero.
    Normalise(sum);
    std::memcpy(&normals[size_t(j) * 3], sum, sizeof sum);
  }
}

// Empties the geometry but leaves the name and the matrix. The counts drop to 0, after which
// GetTriangle returns zeros.
void Mesh3ds::Free() {
  positions.clear();
  normals.clear();
  texCoords.clear();
  triangles.clear();
  faceGroups.clear();
}

// --- reading ---

Model3ds::Model3ds(const char* path, bool swapYZ) : path_(path ? path : ""), swap_(swapYZ) {
  if (!plat::ReadWholeFile(path_, &data_, kMaxFileSize)) return;
  size_ = data_.size();
  ParseMain();
  // Parsing copies what it keeps, so the file bytes can go. Clearing alone would keep the memory
  // allocated.
  data_.clear();
  data_.shrink_to_fit();
  size_ = pos_ = 0;
  mesh_ = nullptr;
  material_ = nullptr;
}

Model3ds::~Model3ds() {
  for (auto& m : meshes_) m->Free();
}

// A value is read only when all its bytes are in the file; otherwise 0 and the position
// stays.
uint8_t Model3ds::ReadU8() {
  if (!Has(1)) return 0;
  return data_[pos_++];
}

uint16_t Model3ds::ReadU16() {
  if (!Has(2)) return 0;
  // Low byte first: the bytes 10 41 give 0x4110.
  uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
  pos_ += 2;
  return v;
}

uint32_t Model3ds::ReadU32() {
  if (!Has(4)) return 0;
  // Each byte is widened before its shift, because shifting a byte promoted to int by 24 could
  // reach the sign bit.
  uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
               uint32_t(data_[pos_ + 3]) << 24;
  pos_ += 4;
  return v;
}

float Model3ds::ReadFloat() {
  uint32_t bits = ReadU32();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Up to the terminator (or the chunk's end); the first `keep` characters are kept.
void Model3ds::ReadName(char* out, size_t keep, size_t end) {
  // Characters beyond keep are still consumed, so the position ends after the terminator, where
  // the next field starts. With keep at 98, a 120-character name advances 121 bytes. The buffer
  // needs keep + 1 bytes.
  size_t n = 0;
  while (pos_ < end && pos_ < size_) {
    char c = char(data_[pos_++]);
    if (!c) break;
    if (n < keep) out[n++] = c;
  }
  out[n] = 0;
}

// Sub-chunks of [begin, end). A sub-chunk shorter than its header or reaching past its
// parent ends the walk, so damaged data can neither loop nor read outside the parent.
template <typename F>
void Model3ds::WalkChunks(size_t begin, size_t end, F&& dispatch) {
  size_t pos = begin;
  // Six bytes are a header: a 16-bit id and a 32-bit length that counts the header too. A chunk at
  // 6 with length 20 has its body at [12, 26) and its successor at 26. Fewer than six bytes left
  // over are ignored.
  while (pos < end && end - pos >= 6) {
    pos_ = pos;
    uint16_t id = ReadU16();
    uint32_t length = ReadU32();
    if (length < 6 || length > end - pos) {
      InitLog("3ds file %s: chunk %04x at %zu has a bad length %u\n", path_.c_str(), id, pos, length);
      return;
    }
    size_t subEnd = pos + length;
    pos_ = pos + 6;
    dispatch(id, pos + 6, subEnd);
    // The next chunk is found from the length and not from pos_, so a handler may read as little
    // of its body as it likes.
    pos = subEnd;
  }
}

void Model3ds::ParseMain() {
  pos_ = 0;
  if (ReadU16() != kChunkMain) return;
  uint32_t length = ReadU32();
  // All nested ranges are cut from this length, so holding it to the file size keeps them within
  // the data. Bytes after the main chunk are ignored.
  if (length < 6 || length > size_) {
    InitLog("3ds file %s is damaged or cut short (%u bytes of %zu)\n", path_.c_str(), length, size_);
    return;
  }
  WalkChunks(6, length, [this](uint16_t id, size_t b, size_t e) {
    if (id == kChunkEditor) ParseEditor(b, e);
  });
}

void Model3ds::ParseEditor(size_t begin, size_t end) {
  WalkChunks(begin, end, [this](uint16_t id, size_t b, size_t e) {
    if (id == kChunkObject) ParseObject(b, e);
    else if (id == kChunkMaterial) ParseMaterial(b, e);
  });
}

void Model3ds::ParseObject(size_t begin, size_t end) {
  pos_ = begin;
  // The object's name precedes its sub-chunks, so the walk has to start where ReadName stopped.
  ReadName(objectName_, kNameKeep, end);
  WalkChunks(pos_, end, [this](uint16_t id, size_t b, size_t e) {
    if (id == kChunkTriMesh) ParseTriMesh(b, e);
  });
}

// Builds the mesh in a local owner and appends it at the very end, so an early return drops it
// whole.
void Model3ds::ParseTriMesh(size_t begin, size_t end) {
  if (MeshCount() >= kMaxMeshes) {
    if (!warnedMeshes_) InitLog("3ds file %s: meshes past %d ignored\n", path_.c_str(), kMaxMeshes);
    warnedMeshes_ = true;
    return;
  }
  auto mesh = std::make_unique<Mesh3ds>();
  std::memcpy(mesh->name, objectName_, sizeof mesh->name);
  mesh_ = mesh.get();
  WalkChunks(begin, end, [this](uint16_t id, size_t b, size_t e) {
    switch (id) {
      case kChunkVertices: ReadVertices(b, e); break;
      case kChunkFaces: ReadFaces(b, e); break;
      case kChunkTexCoords: ReadTexCoords(b, e); break;
      case kChunkLocalMatrix: ReadLocalMatrix(b, e); break;
      default: break;
    }
  });
  mesh_ = nullptr;
  // The mesh is drawn in file space: the local matrix is not applied.
  Mesh3ds identity;
  std::memcpy(mesh->matrix, identity.matrix, sizeof mesh->matrix);
  // The checks wait for the end of the walk because the face chunk may come before the vertex
  // chunk. Indices come from unsigned 16-bit values, so only the upper bound needs a test.
  int vertices = mesh->PositionCount();
  for (int32_t v : mesh->triangles)
    if (v >= vertices) {
      InitLog("3ds file %s: mesh %s uses vertex %d of %d; mesh dropped\n", path_.c_str(), mesh->name, v, vertices);
      return;
    }
  int faces = mesh->TriangleCount();
  auto bad = [faces](const FaceGroup3ds& g) {
    return std::any_of(g.faces.begin(), g.faces.end(), [faces](uint16_t f) { return f >= faces; });
  };
  size_t groups = mesh->faceGroups.size();
  // A bad group costs only itself: with 12 faces, a group naming face 12 goes, while the mesh and
  // the order of the other groups stay.
  mesh->faceGroups.erase(std::remove_if(mesh->faceGroups.begin(), mesh->faceGroups.end(), bad),
                         mesh->faceGroups.end());
  if (mesh->faceGroups.size() != groups)
    InitLog("3ds file %s: face groups naming missing faces dropped in %s\n", path_.c_str(), mesh->name);
  mesh->SmoothNormals();
  meshes_.push_back(std::move(mesh));
}

void Model3ds::ReadVertices(size_t begin, size_t end) {
  pos_ = begin;
  size_t n = ReadU16();
  // A vertex is three 4-byte floats, so 100 of them need 1200 bytes. The test precedes the resize,
  // so a refused count allocates nothing.
  if (n * 12 > end - pos_) {
    InitLog("3ds file %s: %zu vertices do not fit their chunk\n", path_.c_str(), n);
    return;
  }
  std::vector<float>& p = mesh_->positions;
  p.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    // Separate declarators are evaluated left to right, which keeps the three reads in file order.
    // With swap_ set, (1, 2, 3) is stored as (1, 3, 2).
    float x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
    p[i * 3] = x;
    p[i * 3 + 1] = swap_ ? z : y;
    p[i * 3 + 2] = swap_ ? y : z;
  }
}

void Model3ds::ReadFaces(size_t begin, size_t end) {
  pos_ = begin;
  size_t n = ReadU16();
  if (n * 8 > end - pos_) {
    InitLog("3ds file %s: %zu faces do not fit their chunk\n", path_.c_str(), n);
    return;
  }
  std::vector<int32_t>& t = mesh_->triangles;
  t.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    int32_t a = ReadU16(), b = ReadU16(), c = ReadU16();
    ReadU16();  // edge flags
    // Exchanging the first two corners reverses the winding: the file's 0, 1, 2 becomes 1, 0, 2.
    // Swapping y and z mirrors the mesh and reverses it as well, so with swap_ set the two cancel
    // out.
    t[i * 3] = b;
    t[i * 3 + 1] = a;
    t[i * 3 + 2] = c;
  }
  // The sub-chunks, among them the material groups, follow straight after the face records.
  WalkChunks(pos_, end, [this](uint16_t id, size_t b, size_t e) {
    if (id == kChunkFaceMaterial) ReadFaceMaterial(b, e);
  });
}

void Model3ds::ReadFaceMaterial(size_t begin, size_t end) {
  pos_ = begin;
  FaceGroup3ds g;
  ReadName(g.materialName, kNameKeep, end);
  // The name can run up to the chunk's end and leave no room for the count; the group is then not
  // added.
  if (end - pos_ < 2) return;
  size_t n = ReadU16();
  if (n * 2 > end - pos_) {
    InitLog("3ds file %s: %zu face numbers do not fit their chunk\n", path_.c_str(), n);
    return;
  }
  g.faces.resize(n);
  for (size_t i = 0; i < n; ++i) g.faces[i] = ReadU16();
  // Inserting at the front keeps the last group read first. The face numbers are checked later, in
  // ParseTriMesh.
  mesh_->faceGroups.insert(mesh_->faceGroups.begin(), std::move(g));
}

void Model3ds::ReadTexCoords(size_t begin, size_t end) {
  pos_ = begin;
  size_t n = ReadU16();
  if (n * 8 > end - pos_) {
    InitLog("3ds file %s: %zu texture coordinates do not fit their chunk\n", path_.c_str(), n);
    return;
  }
  std::vector<float>& uv = mesh_->texCoords;
  uv.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    uv[i * 2] = ReadFloat();
    // The vertical coordinate is flipped: 0.25 in the file becomes 0.75.
    uv[i * 2 + 1] = 1.0f - ReadFloat();
  }
}

void Model3ds::ReadLocalMatrix(size_t begin, size_t end) {
  pos_ = begin;
  if (end - pos_ < 48) return;
  for (int row = 0; row < 4; ++row) {
    float x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
    mesh_->matrix[row][0] = x;
    mesh_->matrix[row][1] = swap_ ? z : y;
    mesh_->matrix[row][2] = swap_ ? y : z;
    mesh_->matrix[row][3] = row == 3 ? 1.0f : 0.0f;
  }
}

void Model3ds::ParseMaterial(size_t begin, size_t end) {
  if (MaterialCount() >= kMaxMaterials) {
    if (!warnedMaterials_) InitLog("3ds file %s: materials past %d ignored\n", path_.c_str(), kMaxMaterials);
    warnedMaterials_ = true;
    return;
  }
  // Unlike a mesh, a material is added before it is read, so one with damaged sub-chunks stays
  // with whatever was read up to there.
  materials_.push_back(std::make_unique<Material3ds>());
  material_ = materials_.back().get();
  WalkChunks(begin, end, [this](uint16_t id, size_t b, size_t e) {
    switch (id) {
      case kChunkMaterialName: ReadMaterialName(b, e); break;
      case kChunkAmbient: ReadAmbient(b, e); break;
      case kChunkDiffuse: ReadDiffuse(b, e); break;
      case kChunkSpecular: ReadSpecular(b, e); break;
      case kChunkShininess: ReadShininess(b, e); break;
      case kChunkShininessStrength: ReadShininessStrength(b, e); break;
      case kChunkTransparency: ReadTransparency(b, e); break;
      case kChunkTwoSided: ReadTwoSided(b, e); break;
      case kChunkTextureMap: ReadTextureMap(b, e); break;
      default: break;
    }
  });
  material_ = nullptr;
}

void Model3ds::ReadMaterialName(size_t begin, size_t end) {
  pos_ = begin;
  ReadName(material_->name, kNameKeep, end);
}

// Packs the colour as 0xAARRGGBB with full alpha: 12 34 56 gives 0xFF123456. Without a usable
// 24-bit sub-chunk the result is 0, and with several the last one counts.
uint32_t Model3ds::ReadColourChunk(size_t begin, size_t end) {
  uint32_t colour = 0;
  WalkChunks(begin, end, [this, &colour](uint16_t id, size_t b, size_t e) {
    if (id != kChunkColour24 || e - b < 3) return;
    pos_ = b;
    uint32_t r = ReadU8(), g = ReadU8(), bl = ReadU8();
    colour = 0xFF000000u | r << 16 | g << 8 | bl;
  });
  return colour;
}

void Model3ds::ReadAmbient(size_t begin, size_t end) { material_->ambient = ReadColourChunk(begin, end); }
void Model3ds::ReadDiffuse(size_t begin, size_t end) { material_->diffuse = ReadColourChunk(begin, end); }
void Model3ds::ReadSpecular(size_t begin, size_t end) { material_->specular = ReadColourChunk(begin, end); }

// Reads a signed whole percentage, so 50 gives 0.5. A body that is too short leaves *value alone,
// which is how the caller's default survives.
bool Model3ds::ReadIntPercent(size_t begin, size_t end, float* value) {
  pos_ = begin;
  if (end - begin < 2) return false;
  *value = float(int16_t(ReadU16())) * 0.01f;
  return true;
}

bool Model3ds::ReadFloatPercent(size_t begin, size_t end, float* value) {
  pos_ = begin;
  if (end - begin < 4) return false;
  *value = ReadFloat() * 0.01f;
  return true;
}

// A percentage sub-chunk as a fraction; `absent` when there is none.
float Model3ds::ReadPercent(size_t begin, size_t end, float absent) {
  float value = absent;
  WalkChunks(begin, end, [this, &value](uint16_t id, size_t b, size_t e) {
    if (id == kChunkIntPercent) ReadIntPercent(b, e, &value);
    else if (id == kChunkFloatPercent) ReadFloatPercent(b, e, &value);
  });
  return value;
}

void Model3ds::ReadShininess(size_t begin, size_t end) { material_->shininess = ReadPercent(begin, end, 0); }
void Model3ds::ReadShininessStrength(size_t begin, size_t end) {
  material_->shininessStrength = ReadPercent(begin, end, 0);
}

void Model3ds::ReadTransparency(size_t begin, size_t end) {
  // Only whole percentages are accepted here. A stored 30 gives 0.3, a chunk without one gives 1,
  // and a material with no transparency chunk keeps its initial 0.
  float value = 1.0f;  // a transparency chunk without its percentage
  WalkChunks(begin, end, [this, &value](uint16_t id, size_t b, size_t e) {
    if (id == kChunkIntPercent) ReadIntPercent(b, e, &value);
  });
  material_->transparency = value;
}

// The chunk's presence is the flag, so its body is not read.
void Model3ds::ReadTwoSided(size_t, size_t) { material_->twoSided = 1; }

void Model3ds::ReadTextureMap(size_t begin, size_t end) {
  WalkChunks(begin, end, [this](uint16_t id, size_t b, size_t e) {
    if (id == kChunkTextureFile) ReadTextureFile(b, e);
  });
}

void Model3ds::ReadTextureFile(size_t begin, size_t end) {
  pos_ = begin;
  ReadName(material_->textureFile, kTextureNameKeep, end);
}
