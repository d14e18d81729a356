// Writers for the image formats of the data folder. Output depends only on the pixels:
// no time stamps, no text chunks, fixed encoder settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace mkdata {

// Creates the folders above path.
bool EnsureParentDir(const std::string& path);
bool WriteBytes(const std::string& path, const void* data, size_t size);
bool WriteText(const std::string& path, const std::string& text);

// Uncompressed TGA with the top row first: 32-bit BGRA with alpha, or 24-bit BGR.
bool WriteTga(const std::string& path, const Canvas& image, bool withAlpha);
bool WritePng(const std::string& path, const Canvas& image, bool withAlpha);
// Baseline JPEG; the image is taken as opaque.
bool WriteJpeg(const std::string& path, const Canvas& image, int quality = 92);

// Writes by the path's extension (.tga always with alpha, .png with alpha when the image
// has transparency, .jpg opaque).
bool WriteImage(const std::string& path, Canvas image);

}  // namespace mkdata
