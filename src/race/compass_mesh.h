// The compass and its needle: 3DS models turned into vertex buffers of shaded, textured
// triangles for the map in hand.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx_device.h"

// Position, baked grey, one texture coordinate pair.
struct MeshVertex {
  float x, y, z;
  uint32_t argb;
  float u, v;
};
static_assert(sizeof(MeshVertex) == 24, "mesh vertices are 24 bytes");
constexpr uint32_t kMeshVertexFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

// The vertices of a z-up 3DS file, three per triangle; false without a mesh.
bool BuildMeshVertices(const char* path, std::vector<MeshVertex>* vertices);
// Reads the file into a new buffer (the old one released first); false, with no buffer
// and a count of 0, without a mesh or when the buffer cannot be made.
bool LoadMeshVertexBuffer(gfx::Device* device, gfx::VertexBuffer** buffer, int* vertexCount, const char* path);
// Draws the buffer as a triangle list with the device's current states and transforms;
// nothing without a buffer.
gfx::Result DrawMeshBuffer(gfx::Device* device, gfx::VertexBuffer* buffer, int vertexCount);
