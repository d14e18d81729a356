// Runner and animal models (MD2) made from simple parts, their skins, and the compass and
// needle (3DS) with their textures.
#pragma once

namespace mkdata::world {

// The standard MD2 vertex-normal table.
extern const float kMd2Normals[162][3];

}  // namespace mkdata::world
