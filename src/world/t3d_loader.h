// Reading T3D terrain files (text form and binary versions 1 to 4) and their region files
// into the terrain store, with the splitting of large meshes into pieces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Whole-file reads (archive slot, path relative to the data folder); ZipLoad::LoadFile
// unless a test replaces it.
using T3DReadFileFn = bool (*)(int slot, const char* path, std::vector<uint8_t>* out);
void SetT3DFileReader(T3DReadFileFn fn);

// The loading screen: fraction 0..1 of the current file. Also called only to keep the
// screen alive during long steps.
using T3DProgressFn = void (*)(float fraction);
void SetT3DProgressHook(T3DProgressFn fn);

// Appends the file's textures to texList. mapFolder is the folder that texture paths in
// the file are relative to. False (with a log line) on a missing or bad file or a texture
// that cannot be loaded; the entries appended so far then stay until the store is released.
bool LoadT3D(const char* mapFolder, const char* path, bool mapObjects, int slot);

// Joins the map folder and a path from a file, normalises it and maps a "../comps" path to
// "maps". False when the result would leave the data folder.
bool ResolveTerrainPath(const std::string& mapFolder, const std::string& fromFile, std::string* out);

// Reads <path without its last 4 characters>.region and splits; false on a bad region file.
bool LoadRegionFile(const char* t3dPath, bool mapObjects, int slot);
bool SplitRegions();

// Largest entry a split keeps together.
constexpr int kSplitLimit = 10000;
