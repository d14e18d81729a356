// The writers of the world's parts, called in order by GenerateWorld.
#pragma once
#include <string>
#include <vector>

#include "world_t3d.h"
#include "world_terrain.h"

namespace mkdata::world {

inline const char* kMapFolder = "maps/intro";

// Terrain entries of maps/intro/map.t3d, in file order.
std::vector<T3DEntry> BuildTerrainEntries(const World& w);

bool WriteTerrainFiles(const World& w, const std::string& outDir);  // world_terrain_files.cpp
bool WriteMapImage(const World& w, const std::string& outDir);      // world_map_image.cpp
bool WriteEvents(const World& w, const std::string& outDir);        // world_courses.cpp
bool WriteModels(const std::string& outDir);                        // world_models.cpp
bool WriteSkies(const std::string& outDir);                         // world_sky.cpp

}  // namespace mkdata::world

namespace mkdata::world {

// The orienteering map at 2 pixels per unit over x 0..1024, z 0..1536 (top = north).
constexpr double kMapPixelsPerUnit = 2.0;
constexpr int kMapImageWidth = 2048, kMapImageHeight = 3072;
inline double MapPixelX(double x) { return x * kMapPixelsPerUnit; }
inline double MapPixelY(double z) { return kMapImageHeight - z * kMapPixelsPerUnit; }
class Image;
const Image& GetMapImage(const World& w);  // built once

}  // namespace mkdata::world

namespace mkdata::world {

enum SplashStyle { kSplashDay, kSplashRelay, kSplashNight, kSplashMoor };
Image PaintSplash(SplashStyle style);  // world_sky.cpp, 800 x 600

}  // namespace mkdata::world
