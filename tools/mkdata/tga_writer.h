// Writes uncompressed 32-bit TGA images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

// pixels: width x height ARGB words, top row first. Stored top-left first with 8 alpha bits.
std::vector<uint8_t> EncodeTga32(int width, int height, const std::vector<uint32_t>& pixels);
bool WriteTga32(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace mkdata
