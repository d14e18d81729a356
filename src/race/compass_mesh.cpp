#include "race/compass_mesh.h"

#include <algorithm>

#include "models/model_3ds.h"

bool LoadMeshVertexBuffer(MeshBuffer* buffer, const char* path) {
  buffer->vertices.clear();
  Model3ds model(path, true);
  if (model.MeshCount() == 0) return false;
  size_t triangles = 0;
  for (int m = 0; m < model.MeshCount(); ++m) triangles += size_t(model.GetMesh(m)->TriangleCount());
  buffer->vertices.reserve(triangles * 3);
  for (int m = 0; m < model.MeshCount(); ++m) {
    const Mesh3ds* mesh = model.GetMesh(m);
    for (int i = 0; i < mesh->TriangleCount(); ++i) {
      Triangle3ds t = mesh->GetTriangle(i);
      // First, third, second: the reader's order turned to the device's front face.
      for (int c : {0, 2, 1}) {
        // Light from above, baked in: grey by how far the normal points up, never too dark.
        float up = std::clamp(t.normal[c][1], 0.0f, 1.0f);
        if (!(up == up)) up = 0;
        uint32_t g = std::max<uint32_t>(64, uint32_t(255 * up));
        gfx::MeshVertex v{t.pos[c][0], t.pos[c][1], t.pos[c][2], 0xFF000000u | g * 0x010101u, t.uv[c][0],
                          1.0f - t.uv[c][1]};
        buffer->vertices.push_back(v);
      }
    }
  }
  return true;
}

gfx::Result DrawMeshBuffer(gfx::Device* device, const MeshBuffer& buffer) {
  if (!device || buffer.VertexCount() < 3) return gfx::kOk;
  return device->DrawPrimitive(gfx::Primitive::TriangleList, buffer.VertexCount() / 3, buffer.vertices.data());
}
