// Small uncompressed 32-bit TGA files for tests that load textures from disk.
#pragma once
#include <cstdint>
#include <vector>

namespace testutil {

inline std::vector<uint8_t> SolidTga(int width, int height, uint32_t argb) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = uint8_t(width), out[13] = uint8_t(width >> 8);
  out[14] = uint8_t(height), out[15] = uint8_t(height >> 8);
  out[16] = 32;
  out[17] = 0x28;  // 8 alpha bits, rows from the top
  for (int i = 0; i < width * height; ++i)
    out.insert(out.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
  return out;
}

}  // namespace testutil
