// The compass and its needle: 3DS models turned into lists of shaded, textured triangles
// for the map in hand.
#pragma once
#include <vector>

#include "platform/gfx_device.h"

struct MeshBuffer {
  std::vector<gfx::MeshVertex> vertices;  // three per triangle
  int VertexCount() const { return int(vertices.size()); }
};

// Reads a z-up 3DS file into the buffer; false (and an empty buffer) without a mesh.
bool LoadMeshVertexBuffer(MeshBuffer* buffer, const char* path);
// Draws the buffer as a triangle list with the device's current states and transforms;
// an empty buffer draws nothing.
gfx::Result DrawMeshBuffer(gfx::Device* device, const MeshBuffer& buffer);
