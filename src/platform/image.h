// Image files decoded into 8-bit RGBA: TGA, BMP and DDS by our own readers, JPEG through
// libjpeg and PNG through libpng. Every header is checked against our limits and the real
// length of the data before anything is allocated; a bad file is an error, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Rows from the top, pixels from the left, bytes R, G, B, A.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  uint32_t Argb(int x, int y) const;  // the pixel as an ARGB word
};

constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// Detects the format from the content (BMP, DDS, PNG and JPEG by their signatures,
// anything else is tried as TGA). On failure the error text says why.
bool DecodeImage(const uint8_t* data, size_t size, Image* out, std::string* error);

bool DecodeTga(const uint8_t* data, size_t size, Image* out, std::string* error);
bool DecodeBmp(const uint8_t* data, size_t size, Image* out, std::string* error);
bool DecodeDds(const uint8_t* data, size_t size, Image* out, std::string* error);
bool DecodePng(const uint8_t* data, size_t size, Image* out, std::string* error);
bool DecodeJpeg(const uint8_t* data, size_t size, Image* out, std::string* error);

// Pixels that equal the ARGB key exactly become transparent black (0x00000000).
void ApplyColourKey(Image* image, uint32_t argbKey);

// Scales to width x height: averaging the covered source area when shrinking, bilinear
// when growing. Returns a copy when the size is already right.
Image ResizeImage(const Image& image, int width, int height);

}  // namespace plat
