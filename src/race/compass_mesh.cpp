/*
 * Flattens the meshes of a 3DS model into one list of baked-grey triangles, keeps that list in a
 * vertex buffer and draws it. LoadMeshVertexBuffer builds the vertices in memory first and asks
 * for the buffer only when there is something to copy. The caller owns the buffer and passes it
 * with its vertex count to DrawMeshBuffer.
 */
#include "race/compass_mesh.h"

#include <algorithm>
#include <cstring>

#include "app/log.h"
#include "models/model_3ds.h"

bool BuildMeshVertices(const char* path, std::vector<MeshVertex>* vertices) {
  vertices->clear();
  Model3ds model(path, true);
  if (model.MeshCount() == 0) return false;
  size_t triangles = 0;
  for (int m = 0; m < model.MeshCount(); ++m) triangles += size_t(model.GetMesh(m)->TriangleCount());
  vertices->reserve(triangles * 3);
  for (int m = 0; m < model.MeshCount(); ++m) {
    const Mesh3ds* mesh = model.GetMesh(m);
    for (int i = 0; i < mesh->TriangleCount(); ++i) {
      Triangle3ds t = mesh->GetTriangle(i);
      // First, third, second: the reader's order turned to the device's front face.
      for (int c : {0, 2, 1}) {
        // Light from above, baked in: grey by how far the normal points up, never too dark.
        float up = std::clamp(t.normal[c][1], 0.0f, 1.0f);
        // A NaN normal passes through the clamp as NaN; it becomes 0 here because turning NaN into
        // an integer is undefined.
        if (!(up == up)) up = 0;
        // An up of 0.5 gives 127, so the colour is 0xFF7F7F7F; below about 0.25 the floor of 64
        // takes over.
        uint32_t g = std::max<uint32_t>(64, uint32_t(255 * up));
        vertices->push_back(MeshVertex{t.pos[c][0], t.pos[c][1], t.pos[c][2], 0xFF000000u | g * 0x010101u,
                                       t.uv[c][0], 1.0f - t.uv[c][1]});
      }
    }
  }
  return true;
}

bool LoadMeshVertexBuffer(gfx::Device* device, gfx::VertexBuffer** buffer, int* vertexCount, const char* path) {
  if (*buffer) (*buffer)->Release();
  *buffer = nullptr;
  *vertexCount = 0;
  std::vector<MeshVertex> v;
  if (!BuildMeshVertices(path, &v)) return false;
  if (v.empty()) return true;  // a mesh without faces draws nothing
  if (!device) return false;
  gfx::Result r = device->CreateVertexBuffer(v.size() * sizeof(MeshVertex), buffer);
  void* data = nullptr;
  // Lock is tried only after a successful creation, so a null buffer is not touched.
  if (gfx::Failed(r) || gfx::Failed((*buffer)->Lock(&data))) {
    InitLog("mesh buffer for %s failed: %s\n", path, gfx::ResultName(r));
    if (*buffer) (*buffer)->Release();
    *buffer = nullptr;
    return false;
  }
  std::memcpy(data, v.data(), v.size() * sizeof(MeshVertex));
  (*buffer)->Unlock();
  *vertexCount = int(v.size());
  return true;
}

gfx::Result DrawMeshBuffer(gfx::Device* device, gfx::VertexBuffer* buffer, int vertexCount) {
  if (!device || !buffer || vertexCount < 3) return gfx::kOk;
  device->SetVertexFormat(kMeshVertexFormat);
  device->SetStreamSource(buffer, int(sizeof(MeshVertex)));
  return device->DrawPrimitive(gfx::Primitive::TriangleList, 0, vertexCount / 3);
}
