/*
 * Packs ARGB words into an in-memory TGA, then writes it in one go, so rejected input never
 * creates or truncates a file.
 */
#include "tga_writer.h"

#include <cstdio>

namespace mkdata {

std::vector<uint8_t> EncodeTga32(int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out;
  // Header sizes are 16-bit; widening before multiplying keeps the product from overflowing int.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
      pixels.size() != size_t(width) * size_t(height))
    return out;
  out.resize(18 + pixels.size() * 4, 0);
  out[2] = 2;  // uncompressed true colour
  // Low byte first: 300 (0x012C) is stored as 0x2C, 0x01.
  out[12] = uint8_t(width);
  out[13] = uint8_t(width >> 8);
  out[14] = uint8_t(height);
  out[15] = uint8_t(height >> 8);
  out[16] = 32;
  out[17] = 0x28;  // 8 alpha bits, top-left origin
  uint8_t* p = out.data() + 18;
  for (uint32_t argb : pixels) {
    *p++ = uint8_t(argb);        // blue
    *p++ = uint8_t(argb >> 8);   // green
    *p++ = uint8_t(argb >> 16);  // red
    *p++ = uint8_t(argb >> 24);  // alpha
  }
  return out;
}

bool WriteTga32(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bytes = EncodeTga32(width, height, pixels);
  if (bytes.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands left of && so it runs even after a short write; it also reports failed flushes.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace mkdata
