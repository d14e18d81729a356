// Procedural textures of the world: ground, water, tree billboards, the control flag and the
// small world textures under misc/ (water rings, undergrowth atlas, rain, snow, headlamp).
#pragma once
#include "world_image.h"
#include "world_terrain.h"

namespace mkdata::world {

enum GroundTexture : int {
  kGroundForest, kGroundUndergrowth, kGroundMeadow, kGroundHeath, kGroundMarsh, kGroundLakebed,
  kGroundField, kGroundPath, kGroundTextureCount
};

// Tileable noise on [0, 1) x [0, 1) with the given number of lattice cells per side.
double TileFbm(double u, double v, int cells, int octaves, uint32_t seed);

Image PaintGround(GroundTexture kind);  // 256 x 256, tiles seamlessly
Image PaintLakeWater();                  // 256 x 256 with alpha
Image PaintStreamWater();                // 128 x 128 with alpha
Image PaintTree(TreeType type);          // billboard with alpha
Image PaintControlFlag();                // the orange and white control flag, with a stake strip
Image PaintWaterRings();                 // colour-keyed ring
Image PaintPlantAtlas();                 // colour-keyed undergrowth atlas
Image PaintRain();
Image PaintSnow();
Image PaintHeadlampVignette();
Image PaintGroundDetail();

// Writes every texture above to its file; false on a write error.
bool WriteWorldTextures(const std::string& outDir);

}  // namespace mkdata::world
