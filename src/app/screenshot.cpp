/*
 * Builds a complete BMP file in memory, a 54-byte header followed by padded pixel rows, and hands
 * it to the platform layer to write. A size of zero or less gives an empty result, which the
 * writer reports as false.
 */
#include "app/screenshot.h"

#include "platform/files.h"

namespace {
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> EncodeBmp24(int width, int height, const uint8_t* rgb) {
  if (width <= 0 || height <= 0) return {};
  // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
  const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
  const size_t pixels = row * size_t(height);
  std::vector<uint8_t> b(54 + pixels, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(height));  // positive: bottom row first
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, uint32_t(pixels));
  Put32(b, 38, 2835);  // 72 dpi
  Put32(b, 42, 2835);
  for (int y = 0; y < height; ++y) {
    // Output row 0 takes the last source row, and each pixel is turned from RGB to BGR.
    const uint8_t* src = rgb + size_t(height - 1 - y) * size_t(width) * 3;
    uint8_t* dst = b.data() + 54 + size_t(y) * row;
    for (int x = 0; x < width; ++x) {
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
  return b;
}

bool WriteBmp24(const std::string& path, int width, int height, const uint8_t* rgb) {
  std::vector<uint8_t> b = EncodeBmp24(width, height, rgb);
  return !b.empty() && plat::WriteWholeFile(path, b.data(), b.size());
}
