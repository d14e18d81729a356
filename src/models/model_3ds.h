// 3D Studio (.3ds) models: triangle meshes with texture coordinates, face material groups
// and smoothed vertex normals, and their materials. The whole file is read at
// construction; the model is then read-only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One triangle with its corner data copied out, so it stays valid after the mesh is gone.
struct Triangle3ds {
  float pos[3][3];
  float normal[3][3];
  float uv[3][2];
  float faceNormal[3];
};
void CopyTriangle3ds(Triangle3ds* dest, const Triangle3ds& src);

// Ties triangles to a material by name, so materials may stand before or after the meshes in the
// file. The faces are triangle numbers, not vertex indices.
struct FaceGroup3ds {
  char materialName[100] = {};
  std::vector<uint16_t> faces;
};

struct Mesh3ds {
  char name[100] = {};
  // Identity in every mesh of a loaded model, whatever matrix the file holds.
  float matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::vector<float> positions;  // 3 per vertex
  // Filled by SmoothNormals, one for each position.
  std::vector<float> normals;    // 3 per vertex
  // May hold fewer or more entries than there are positions; GetTriangle gives 0, 0 where one is
  // missing.
  std::vector<float> texCoords;  // 2 per vertex
  std::vector<int32_t> triangles;  // 3 vertex indices per triangle
  std::vector<FaceGroup3ds> faceGroups;  // the last one read first

  int PositionCount() const { return int(positions.size() / 3); }
  int NormalCount() const { return int(normals.size() / 3); }
  int TexCoordCount() const { return int(texCoords.size() / 2); }
  int TriangleCount() const { return int(triangles.size() / 3); }
  Triangle3ds GetTriangle(int index) const;
  void SmoothNormals();
  void Free();
};

struct Material3ds {
  char name[100] = {};
  // 0xAARRGGBB, where 0 means that the file gave no usable colour.
  uint32_t ambient = 0, diffuse = 0, specular = 0;
  // Fractions, so 1 stands for 100 percent.
  float shininess = 0, shininessStrength = 0, transparency = 0;
  uint8_t twoSided = 0;
  char textureFile[298] = {};
};

class Model3ds {
 public:
  static constexpr int kMaxMeshes = 64;
  static constexpr int kMaxMaterials = 32;
  // Larger files are not models of this game.
  static constexpr size_t kMaxFileSize = size_t(16) << 20;

  // A file that cannot be read, is not a 3DS file or is cut short gives an empty model.
  Model3ds(const char* path, bool swapYZ);
  ~Model3ds();
  Model3ds(const Model3ds&) = delete;
  Model3ds& operator=(const Model3ds&) = delete;

  int MeshCount() const { return int(meshes_.size()); }
  // The model keeps ownership, so the pointer is good only as long as the model lives. An index
  // out of range gives null.
  const Mesh3ds* GetMesh(int i) const { return (i >= 0 && i < MeshCount()) ? meshes_[size_t(i)].get() : nullptr; }
  int MaterialCount() const { return int(materials_.size()); }
  const Material3ds* GetMaterial(int i) const {
    return (i >= 0 && i < MaterialCount()) ? materials_[size_t(i)].get() : nullptr;
  }

 private:
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  float ReadFloat();
  // Subtracting after the first test avoids the overflow that pos_ + n could have.
  bool Has(size_t n) const { return pos_ <= size_ && n <= size_ - pos_; }
  void ReadName(char* out, size_t keep, size_t end);

  template <typename F>
  void WalkChunks(size_t begin, size_t end, F&& dispatch);
  void ParseMain();
  void ParseEditor(size_t begin, size_t end);
  void ParseObject(size_t begin, size_t end);
  void ParseTriMesh(size_t begin, size_t end);
  void ReadVertices(size_t begin, size_t end);
  void ReadFaces(size_t begin, size_t end);
  void ReadFaceMaterial(size_t begin, size_t end);
  void ReadTexCoords(size_t begin, size_t end);
  void ReadLocalMatrix(size_t begin, size_t end);
  void ParseMaterial(size_t begin, size_t end);
  void ReadMaterialName(size_t begin, size_t end);
  void ReadAmbient(size_t begin, size_t end);
  void ReadDiffuse(size_t begin, size_t end);
  void ReadSpecular(size_t begin, size_t end);
  void ReadShininess(size_t begin, size_t end);
  void ReadShininessStrength(size_t begin, size_t end);
  void ReadTransparency(size_t begin, size_t end);
  void ReadTwoSided(size_t begin, size_t end);
  void ReadTextureMap(size_t begin, size_t end);
  void ReadTextureFile(size_t begin, size_t end);
  uint32_t ReadColourChunk(size_t begin, size_t end);
  bool ReadFloatPercent(size_t begin, size_t end, float* value);
  bool ReadIntPercent(size_t begin, size_t end, float* value);
  float ReadPercent(size_t begin, size_t end, float absent);

  std::string path_;
  bool swap_ = false;
  // Name of the object being parsed, copied into each mesh found inside it.
  char objectName_[100] = {};
  std::vector<std::unique_ptr<Mesh3ds>> meshes_;
  // Set only while ParseTriMesh walks its sub-chunks. The mesh readers use it without a null test,
  // so they must not be called from elsewhere.
  Mesh3ds* mesh_ = nullptr;
  std::vector<std::unique_ptr<Material3ds>> materials_;
  // Likewise set only during ParseMaterial. It stays valid when materials_ grows, because the
  // vector moves the owning pointers and not the materials.
  Material3ds* material_ = nullptr;
  std::vector<uint8_t> data_;
  size_t size_ = 0;
  size_t pos_ = 0;
  // Keep each limit message to one per file.
  bool warnedMeshes_ = false, warnedMaterials_ = false;
};
