/*
 * Turns the bytes of an image file into the single Image layout, and offers two edits on decoded
 * pixels: keying out a colour and resizing. DecodeImage picks a reader by signature; each reader
 * checks its header, passes the dimensions through CheckSize, sizes the buffer with Allocate and
 * fills it with pixels converted to RGBA. Failures go through Fail, which stores the text and
 * yields false; the output may already have been resized by then, so its contents count only after
 * true. The two library-backed readers receive library errors by longjmp, at a setjmp in the
 * reader itself.
 */
#include "platform/image.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace plat {

// The caller keeps x in 0..width-1 and y in 0..height-1; no range is tested here. The stored byte
// order differs from the word's: bytes 12 34 56 FF come back as 0xFF123456.
uint32_t Image::Argb(int x, int y) const {
  const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

namespace {

// Le16 and Le32 assemble the value byte by byte, so the source needs no alignment and the result
// does not depend on the host's byte order.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The result is always false, so a reader can leave with a single return statement. The text is
// dropped when the caller passed no error string.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Size limits shared by every format, checked before the pixel buffer is allocated.
bool CheckSize(int64_t w, int64_t h, std::string* error) {
  // Zero is refused along with negative sizes, because later truncation checks divide by the width
  // or the row size.
  if (w <= 0 || h <= 0) return Fail(error, "image has no pixels");
  // The sides are tested before the product, so w * h is formed only from values up to 16384 and
  // cannot overflow. Both limits matter: 16384 x 4096 is exactly 2^26 pixels and passes, while
  // 16384 x 16384 has legal sides but 2^28 pixels and fails.
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels)
    return Fail(error, "image is too large");
  return true;
}

// Needs positive dimensions; the decoders run CheckSize first. assign overwrites whatever the
// image held, so a reused Image starts as transparent black.
void Allocate(Image* out, int w, int h) {
  out->width = w;
  out->height = h;
  out->rgba.assign(size_t(w) * size_t(h) * 4, 0);
}

inline void Put(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

// Repeats the top bits in the freed low bits so that both ends of the range map exactly: 31 gives
// 248 | 7 = 255, where a bare shift would stop at 248. A middle value, 16, gives 128 | 4 = 132.
inline uint8_t Expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }
// The same for six bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
inline uint8_t Expand6(unsigned v) { return uint8_t((v << 2) | (v >> 4)); }

// ---------------------------------------------------------------------------------- TGA

// One TGA pixel of bytesPer bytes (after colour-map lookup where needed) into RGBA.
struct TgaPixelReader {
  int bytesPer = 0;
  bool grey = false;
  // When false, stored alpha bits are ignored and the pixel is opaque, so a file that leaves those
  // bits at zero without declaring alpha does not turn invisible.
  bool useAlpha = false;

  // Needs bytesPer readable bytes at s and four writable ones at d. TGA stores colour as blue,
  // green, red, hence the descending indices into s.
  void Read(const uint8_t* s, uint8_t* d) const {
    if (grey) {
      uint8_t a = (bytesPer == 2 && useAlpha) ? s[1] : 255;
      Put(d, s[0], s[0], s[0], a);
      return;
    }
    switch (bytesPer) {
      case 2: {
        // Five bits a channel with red highest, and one alpha bit above them: 0xFC00 has the alpha
        // bit set and red at 31, so it becomes 255, 0, 0, 255.
        unsigned v = Le16(s);
        uint8_t a = useAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
        Put(d, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), a);
        break;
      }
      case 3:
        Put(d, s[2], s[1], s[0], 255);
        break;
      // Reached only with four bytes, since DecodeTga admits 15, 16, 24 and 32 bits here and
      // one-byte pixels are either grey or looked up in the palette.
      default:
        Put(d, s[2], s[1], s[0], useAlpha ? s[3] : 255);
        break;
    }
  }
};

}  // namespace

bool DecodeTga(const uint8_t* data, size_t size, Image* out, std::string* error) {
  if (size < 18) return Fail(error, "TGA header is truncated");
  const uint8_t idLength = data[0];
  const uint8_t mapType = data[1];
  const uint8_t type = data[2];
  const unsigned mapFirst = Le16(data + 3);
  const unsigned mapLength = Le16(data + 5);
  const unsigned mapEntryBits = data[7];
  const int width = Le16(data + 12);
  const int height = Le16(data + 14);
  const unsigned bits = data[16];
  const unsigned descriptor = data[17];
  const unsigned alphaBits = descriptor & 15;

  const bool rle = type == 9 || type == 10 || type == 11;
  // Run-length types are the plain ones plus 8, so 9, 10 and 11 reduce to 1 (colour-mapped), 2
  // (true colour) and 3 (grey). The rest of the reader tests only base and rle.
  const int base = rle ? type - 8 : type;
  if (base != 1 && base != 2 && base != 3) return Fail(error, "unsupported TGA image type");
  if (mapType > 1) return Fail(error, "bad TGA colour-map type");
  if (!CheckSize(width, height, error)) return false;

  size_t pos = 18 + size_t(idLength);
  std::vector<uint8_t> palette;  // RGBA entries
  if (mapType == 1) {
    if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
      return Fail(error, "unsupported TGA colour-map entry size");
    size_t entryBytes = (mapEntryBits + 7) / 8;
    size_t mapBytes = entryBytes * mapLength;
    if (pos + mapBytes > size) return Fail(error, "TGA colour map is truncated");
    // A file of another type may still carry a colour map; it is measured and stepped over but not
    // decoded.
    if (base == 1) {
      TgaPixelReader reader;
      reader.bytesPer = int(entryBytes);
      // A 15-bit entry takes two bytes like a 16-bit one, but its top bit is not used as alpha.
      // 32-bit entries use their fourth byte whatever the descriptor says, unlike 32-bit pixels
      // below, which need a nonzero alpha count.
      reader.useAlpha = (mapEntryBits == 32) || (mapEntryBits == 16 && alphaBits == 1);
      palette.resize(size_t(mapLength) * 4);
      for (unsigned i = 0; i < mapLength; ++i) reader.Read(data + pos + i * entryBytes, &palette[i * 4]);
    }
    pos += mapBytes;
  }
  // Without a colour map the ID field alone can reach past the end. Passing this test also keeps
  // size - pos below from wrapping around.
  if (pos > size) return Fail(error, "TGA data is truncated");

  TgaPixelReader reader;
  if (base == 1) {
    if (mapType != 1 || (bits != 8 && bits != 16)) return Fail(error, "bad TGA colour-mapped image");
  } else if (base == 2) {
    if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return Fail(error, "unsupported TGA pixel size");
    reader.useAlpha = (bits == 32 && alphaBits > 0) || (bits == 16 && alphaBits == 1);
  } else {
    if (bits != 8 && bits != 16) return Fail(error, "unsupported TGA grey pixel size");
    reader.grey = true;
    reader.useAlpha = bits == 16 && alphaBits > 0;
  }
  const size_t bytesPer = (bits + 7) / 8;
  reader.bytesPer = int(bytesPer);
  const size_t pixels = size_t(width) * size_t(height);
  // Uncompressed data must all be there; run-length data holds at most 128 pixels a packet.
  if (!rle && (size - pos) / bytesPer < pixels) return Fail(error, "TGA pixel data is truncated");
  // This is only a lower bound, so that a tiny file cannot cause a huge allocation: 1024 x 1024
  // pixels need at least 8192 bytes. The packet loop still checks the data before each read.
  if (rle && (size - pos) < pixels / 128) return Fail(error, "TGA pixel data is truncated");

  Allocate(out, width, height);
  // Pixels are collected in file order and moved to their final places at the end, because a
  // run-length packet may cross from one row into the next.
  std::vector<uint8_t> linear(pixels * 4);
  // Converts or looks up one pixel; false comes only from a colour index outside the map.
  auto decodeOne = [&](const uint8_t* s, uint8_t* d) -> bool {
    if (base != 1) {
      reader.Read(s, d);
      return true;
    }
    unsigned index = bytesPer == 2 ? Le16(s) : s[0];
    // File indices count from mapFirst, while palette begins with that entry: with mapFirst 16 and
    // mapLength 16, index 20 reads entry 4, and 15 or 32 is refused. The first test keeps the
    // unsigned subtraction from wrapping.
    if (index < mapFirst || index - mapFirst >= mapLength) return false;
    std::memcpy(d, &palette[(index - mapFirst) * 4], 4);
    return true;
  };

  if (!rle) {
    for (size_t i = 0; i < pixels; ++i)
      if (!decodeOne(data + pos + i * bytesPer, &linear[i * 4])) return Fail(error, "TGA colour index out of range");
  } else {
    size_t done = 0;
    while (done < pixels) {
      if (pos >= size) return Fail(error, "TGA run-length data is truncated");
      unsigned head = data[pos++];
      // The low seven bits hold the count less one: 0x83 repeats the next pixel 4 times, and 0x03
      // is followed by 4 separate pixels.
      size_t count = (head & 0x7F) + 1;
      // A last packet that runs past the image is cut to what is left, which keeps the writes to
      // linear in bounds.
      count = std::min(count, pixels - done);
      if (head & 0x80) {
        if (size - pos < bytesPer) return Fail(error, "TGA run-length data is truncated");
        uint8_t px[4];
        if (!decodeOne(data + pos, px)) return Fail(error, "TGA colour index out of range");
        pos += bytesPer;
        for (size_t k = 0; k < count; ++k) std::memcpy(&linear[(done + k) * 4], px, 4);
      } else {
        if ((size - pos) / bytesPer < count) return Fail(error, "TGA run-length data is truncated");
        for (size_t k = 0; k < count; ++k) {
          if (!decodeOne(data + pos, &linear[(done + k) * 4])) return Fail(error, "TGA colour index out of range");
          pos += bytesPer;
        }
      }
      done += count;
    }
  }

  // Bit 5 set: rows are stored from the top; bit 4 set: pixels from the right.
  const bool fromTop = (descriptor & 0x20) != 0;
  const bool fromRight = (descriptor & 0x10) != 0;
  for (int y = 0; y < height; ++y) {
    // An Image starts with its top row, so a bottom-up file of 4 rows fills y = 0 from stored row
    // 3.
    int srcRow = fromTop ? y : height - 1 - y;
    const uint8_t* s = &linear[size_t(srcRow) * size_t(width) * 4];
    uint8_t* d = &out->rgba[size_t(y) * size_t(width) * 4];
    if (!fromRight) {
      std::memcpy(d, s, size_t(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) std::memcpy(d + size_t(x) * 4, s + size_t(width - 1 - x) * 4, 4);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------- BMP

namespace {

// A channel described by a bit mask, scaled to 8 bits.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Finds the lowest set bit and the length of the run of ones from there: 0x03E0 gives shift 5
  // and bits 5. A zero mask returns early because the first loop would find no bit to stop at; the
  // limit 32 - shift prevents a shift by 32 when the mask reaches bit 31.
  explicit MaskChannel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits < 32 - shift && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // none is the answer for a channel the file lacks; the readers pass 0 for colours and 255 for
  // alpha.
  uint8_t Get(uint32_t v, uint8_t none) const {
    if (!mask) return none;
    uint32_t x = (v & mask) >> shift;
    // Wide channels keep their top eight bits, so a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return uint8_t(x >> (bits - 8));
    // Narrower channels are scaled with rounding: for 5 bits maxv is 31, and 16 becomes (4080 +
    // 15) / 31 = 132.
    uint32_t maxv = (1u << bits) - 1;
    return uint8_t((x * 255 + maxv / 2) / maxv);
  }
};

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Image* out, std::string* error) {
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
  const uint32_t offBits = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  if (headerSize < 12 || 14 + size_t(headerSize) > size) return Fail(error, "BMP header is truncated");
  const uint8_t* h = data + 14;
  int64_t width, height;
  unsigned bitCount, compression = 0, colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t paletteEntry = 4;
  if (headerSize == 12) {  // the old OS/2 core header
    // This header has 16-bit dimensions and three-byte palette entries. It holds no compression or
    // colour count, so both keep their zero defaults.
    width = Le16(h + 4);
    height = int16_t(Le16(h + 6));
    bitCount = Le16(h + 10);
    paletteEntry = 3;
  } else {
    if (headerSize < 40) return Fail(error, "unsupported BMP header");
    width = int32_t(Le32(h + 4));
    height = int32_t(Le32(h + 8));
    bitCount = Le16(h + 14);
    compression = Le32(h + 16);
    colorsUsed = Le32(h + 32);
  }
  size_t paletteStart = 14 + size_t(headerSize);
  if (compression == 3 || compression == 6) {
    int maskCount = compression == 6 ? 4 : 3;
    if (headerSize >= 56) maskCount = 4;
    if (headerSize >= 52) {
      for (int i = 0; i < maskCount; ++i) masks[i] = Le32(h + 40 + 4 * i);
    } else {  // the masks follow a 40-byte header
      if (paletteStart + 4 * size_t(maskCount) > size) return Fail(error, "BMP masks are truncated");
      for (int i = 0; i < maskCount; ++i) masks[i] = Le32(data + paletteStart + 4 * i);
      paletteStart += 4 * size_t(maskCount);
    }
  } else if (compression != 0 && compression != 1 && compression != 2) {
    return Fail(error, "unsupported BMP compression");
  }
  const bool topDown = height < 0;
  // height is 64 bits wide, so even -2^31 can be negated without overflow. This must precede
  // CheckSize, which refuses negative sizes.
  if (topDown) height = -height;
  if (!CheckSize(width, height, error)) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return Fail(error, "unsupported BMP pixel size");
  if ((compression == 3 || compression == 6) && bitCount != 16 && bitCount != 32)
    return Fail(error, "BMP bit fields need 16 or 32 bits a pixel");
  const bool rle = compression == 1 || compression == 2;
  if (rle && (bitCount != (compression == 1 ? 8u : 4u) || topDown))
    return Fail(error, "bad run-length BMP");

  std::vector<uint8_t> palette;
  if (bitCount <= 8) {
    size_t maxEntries = size_t(1) << bitCount;
    // A colour count of zero means the full table, and one larger than the pixel can index is cut
    // back: 300 at 8 bits becomes 256.
    size_t entries = colorsUsed ? std::min<size_t>(colorsUsed, maxEntries) : maxEntries;
    if (paletteStart + entries * paletteEntry > size) return Fail(error, "BMP palette is truncated");
    // The table covers every index a pixel can hold, even when the file supplies fewer colours, so
    // the lookups below need no range test. Entries the file does not supply are opaque black.
    palette.assign(maxEntries * 4, 0);
    for (size_t i = 0; i < maxEntries; ++i) palette[i * 4 + 3] = 255;
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* e = data + paletteStart + i * paletteEntry;
      Put(&palette[i * 4], e[2], e[1], e[0], 255);
    }
  }

  if (rle) {
    if (offBits > size) return Fail(error, "BMP pixel data is truncated");
    // Runs stop at the end of the data; pixels no run reaches keep palette entry 0.
    std::vector<uint8_t> index(size_t(width) * size_t(height), 0);
    const uint8_t* p = data + offBits;
    const uint8_t* end = data + size;
    int64_t x = 0, y = 0;  // y counts rows from the bottom
    // A pixel outside the image is dropped but x still advances, so an overlong run is clipped at
    // the right edge instead of wrapping into the next row.
    auto put = [&](unsigned v) {
      if (x < width && y < height) index[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v);
      ++x;
    };
    bool done = false;
    while (!done && end - p >= 2 && y < height) {
      unsigned count = p[0], value = p[1];
      p += 2;
      // A 4-bit run alternates the two halves of its value byte, high half first: the bytes 05 12
      // write 1 2 1 2 1.
      if (count > 0) {
        for (unsigned i = 0; i < count; ++i)
          put(bitCount == 8 ? value : (i & 1) ? (value & 15) : (value >> 4));
      } else if (value == 0) {
        x = 0;
        ++y;
      } else if (value == 1) {
        done = true;
      } else if (value == 2) {
        // This escape moves the position right and up without writing. If its two bytes are
        // missing, the break leads to the truncation error after the loop.
        if (end - p < 2) break;
        x += p[0];
        y += p[1];
        p += 2;
      } else {
        // Literal pixels are stored with padding to an even byte count: 5 pixels of 4 bits need 3
        // bytes and occupy 4.
        size_t bytes = bitCount == 8 ? value : (value + 1) / 2;
        size_t padded = (bytes + 1) & ~size_t(1);
        if (size_t(end - p) < bytes) return Fail(error, "BMP run-length data is truncated");
        for (unsigned i = 0; i < value; ++i)
          put(bitCount == 8 ? p[i] : (i & 1) ? (p[i / 2] & 15) : (p[i / 2] >> 4));
        // The pad byte may be absent at the very end of the data, so p is moved no further than
        // end.
        p += std::min(padded, size_t(end - p));
      }
    }
    // Data without an end mark is still accepted once y has passed the top row.
    if (!done && y < height) return Fail(error, "BMP run-length data is truncated");
    Allocate(out, int(width), int(height));
    for (int64_t row = 0; row < height; ++row)
      for (int64_t col = 0; col < width; ++col)
        std::memcpy(&out->rgba[(size_t(height - 1 - row) * size_t(width) + size_t(col)) * 4],
                    &palette[size_t(index[size_t(row) * size_t(width) + size_t(col)]) * 4], 4);
    return true;
  }

  // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits use 9 bytes and occupy 12.
  const size_t rowBytes = ((size_t(width) * bitCount + 31) / 32) * 4;
  if (offBits > size || (size - offBits) / rowBytes < size_t(height))
    return Fail(error, "BMP pixel data is truncated");

  // Uncompressed 16-bit pixels carry five bits a channel. The top bit belongs to no mask and
  // masks[3] stays 0, so alpha comes out as 255.
  if (bitCount == 16 && compression == 0) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  if (bitCount == 32 && compression == 0) {  // the fourth byte is unused
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  MaskChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);

  Allocate(out, int(width), int(height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = data + offBits + size_t(topDown ? y : height - 1 - y) * rowBytes;
    uint8_t* d = &out->rgba[size_t(y) * size_t(width) * 4];
    for (int64_t x = 0; x < width; ++x, d += 4) {
      switch (bitCount) {
        case 1:
        case 4:
        case 8: {
          // Pixels are packed from the high end of each byte. At 4 bits, x = 3 starts at bit 12:
          // byte 1, shifted by 8 - 4 - 4 = 0, which is the low half.
          size_t bit = size_t(x) * bitCount;
          unsigned v = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
          std::memcpy(d, &palette[v * 4], 4);
          break;
        }
        case 24:
          Put(d, row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255);
          break;
        case 16: {
          uint32_t v = Le16(row + x * 2);
          Put(d, r.Get(v, 0), g.Get(v, 0), b.Get(v, 0), a.Get(v, 255));
          break;
        }
        default: {
          uint32_t v = Le32(row + x * 4);
          Put(d, r.Get(v, 0), g.Get(v, 0), b.Get(v, 0), a.Get(v, 255));
          break;
        }
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------- DDS

namespace {

// Expands one 8-byte block to 16 RGBA texels. Unless fourColoursAlways is set, the order of the
// two raw 16-bit end colours selects the mode: four opaque colours when c0 is greater, otherwise
// three and a transparent one.
void DecodeColourBlock(const uint8_t* block, bool fourColoursAlways, uint8_t out[16][4]) {
  unsigned c0 = Le16(block), c1 = Le16(block + 2);
  uint8_t pal[4][4];
  Put(pal[0], Expand5(c0 >> 11), Expand6((c0 >> 5) & 63), Expand5(c0 & 31), 255);
  Put(pal[1], Expand5(c1 >> 11), Expand6((c1 >> 5) & 63), Expand5(c1 & 31), 255);
  if (fourColoursAlways || c0 > c1) {
    for (int k = 0; k < 3; ++k) {
      // Each mix lies a third of the way from one end: end values 255 and 0 give 170 and 85.
      pal[2][k] = uint8_t((2 * pal[0][k] + pal[1][k]) / 3);
      pal[3][k] = uint8_t((pal[0][k] + 2 * pal[1][k]) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) pal[2][k] = uint8_t((pal[0][k] + pal[1][k]) / 2);
    pal[2][3] = 255;
    Put(pal[3], 0, 0, 0, 0);
  }
  uint32_t bits = Le32(block + 4);
  // Each texel takes two bits, the first texel lowest.
  for (int i = 0; i < 16; ++i) std::memcpy(out[i], pal[(bits >> (2 * i)) & 3], 4);
}

// Writes only the alpha bytes of out, from four bits a texel with the low half of each byte first.
void DecodeExplicitAlpha(const uint8_t* block, uint8_t out[16][4]) {
  for (int i = 0; i < 16; ++i) {
    unsigned v = (block[i / 2] >> ((i & 1) * 4)) & 15;
    // 17 maps 0..15 exactly onto 0..255: 8 gives 136 and 15 gives 255.
    out[i][3] = uint8_t(v * 17);
  }
}

// Builds eight alpha levels from two stored ones, then picks one for each texel by a three-bit
// index. The colour bytes of out are left alone.
void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t out[16][4]) {
  unsigned a[8];
  a[0] = block[0];
  a[1] = block[1];
  // The order of the end values selects the mode. 255 and 0 give six levels between them, from 218
  // down to 36; 0 and 255 give four, 51, 102, 153 and 204, plus the fixed levels 0 and 255.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  // The three-bit indices cross byte boundaries, so the six bytes are first joined into one 48-bit
  // number; texel 15 sits in bits 45 to 47.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i][3] = uint8_t(a[(bits >> (3 * i)) & 7]);
}

}  // namespace

bool DecodeDds(const uint8_t* data, size_t size, Image* out, std::string* error) {
  if (size < 128 || std::memcmp(data, "DDS ", 4) != 0) return Fail(error, "not a DDS file");
  const uint8_t* h = data + 4;
  if (Le32(h) != 124) return Fail(error, "bad DDS header");
  // The unsigned value goes into 64 bits, so a size with its top bit set stays positive and is
  // refused as too large.
  const int64_t height = Le32(h + 8);
  const int64_t width = Le32(h + 12);
  const uint8_t* pf = h + 72;
  const uint32_t pfFlags = Le32(pf + 4);
  const uint32_t fourCC = Le32(pf + 8);
  const uint32_t rgbBits = Le32(pf + 12);
  if (!CheckSize(width, height, error)) return false;
  const uint8_t* pixels = data + 128;
  const size_t avail = size - 128;
  Allocate(out, int(width), int(height));

  if (pfFlags & 0x4) {  // compressed, named by its four characters
    int kind;
    if (fourCC == Le32(reinterpret_cast<const uint8_t*>("DXT1"))) kind = 1;
    else if (fourCC == Le32(reinterpret_cast<const uint8_t*>("DXT3"))) kind = 3;
    else if (fourCC == Le32(reinterpret_cast<const uint8_t*>("DXT5"))) kind = 5;
    else return Fail(error, "unsupported DDS compression");
    const size_t blockBytes = kind == 1 ? 8 : 16;
    // Partial blocks at the edges count as whole ones: a 5 x 5 image has 2 x 2 blocks, which is 32
    // bytes in DXT1.
    const size_t bw = size_t((width + 3) / 4), bh = size_t((height + 3) / 4);
    if (avail / blockBytes / bw < bh) return Fail(error, "DDS pixel data is truncated");
    uint8_t texels[16][4];
    for (size_t by = 0; by < bh; ++by) {
      for (size_t bx = 0; bx < bw; ++bx) {
        const uint8_t* block = pixels + (by * bw + bx) * blockBytes;
        if (kind == 1) {
          DecodeColourBlock(block, false, texels);
        } else {
          // Alpha fills the first 8 bytes of these blocks and colour the last 8. The colour call
          // must come first, because it also sets alpha to 255, which the alpha call then
          // replaces.
          DecodeColourBlock(block + 8, true, texels);
          if (kind == 3) DecodeExplicitAlpha(block, texels);
          else DecodeInterpolatedAlpha(block, texels);
        }
        for (int i = 0; i < 16; ++i) {
          // Texel i is column i & 3 and row i >> 2 of its block; those beyond the right or bottom
          // edge of the image are discarded.
          int64_t x = int64_t(bx) * 4 + (i & 3), y = int64_t(by) * 4 + (i >> 2);
          if (x < width && y < height) std::memcpy(&out->rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], texels[i], 4);
        }
      }
    }
    return true;
  }

  if (!(pfFlags & 0x40) || (rgbBits != 16 && rgbBits != 24 && rgbBits != 32))
    return Fail(error, "unsupported DDS pixel format");
  const size_t bytesPer = rgbBits / 8;
  if (avail / bytesPer / size_t(width) < size_t(height)) return Fail(error, "DDS pixel data is truncated");
  MaskChannel r(Le32(pf + 16)), g(Le32(pf + 20)), b(Le32(pf + 24));
  // The alpha mask counts only when the format flags it. Otherwise a zero mask makes each pixel
  // opaque.
  MaskChannel a((pfFlags & 0x1) ? Le32(pf + 28) : 0);
  // Pixels are taken as tightly packed from the top row down, with no padding between rows.
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    const uint8_t* s = pixels + i * bytesPer;
    uint32_t v = bytesPer == 2 ? Le16(s) : bytesPer == 3 ? (uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16)) : Le32(s);
    Put(&out->rgba[i * 4], r.Get(v, 0), g.Get(v, 0), b.Get(v, 0), a.Get(v, 255));
  }
  return true;
}

// ---------------------------------------------------------------------------------- PNG

namespace {

// Carries the read position for PngRead and the error text from PngError. pos stays at or below
// size, which keeps the subtraction in PngRead from wrapping.
struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
  std::string message;
};

void PngRead(png_structp png, png_bytep dest, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // libpng expects the full length or an error. png_error does not return, so the copy runs only
  // when enough data is left.
  if (src->size - src->pos < length) png_error(png, "PNG data is truncated");
  std::memcpy(dest, src->data + src->pos, length);
  src->pos += length;
}

// libpng requires that this handler does not return. The text is stored before the jump so that
// the setjmp branch in DecodePng can report it.
void PngError(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  if (src) src->message = message ? message : "PNG error";
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Everything the decoder allocates lives here, so a longjmp out of libpng loses nothing.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> wide;
  // Copes with a half-built state, since either pointer may still be null when a create call has
  // failed.
  ~PngState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Image* out, std::string* error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Fail(error, "not a PNG file");
  // src is declared before state and therefore destroyed after it, as libpng keeps a pointer to
  // src. Neither pointer is reassigned after setjmp, so both are still valid to use after a
  // longjmp.
  auto src = std::make_unique<PngSource>(PngSource{data, size, 0, std::string()});
  auto state = std::make_unique<PngState>();
  state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src.get(), PngError, PngWarning);
  if (!state->png) return Fail(error, "out of memory");
  state->info = png_create_info_struct(state->png);
  if (!state->info) return Fail(error, "out of memory");
  // Errors in the libpng calls below come back here with a nonzero result, so this has to precede
  // them.
  if (setjmp(png_jmpbuf(state->png))) {
    out->rgba.clear();
    out->width = out->height = 0;
    return Fail(error, src->message.empty() ? "PNG error" : src->message.c_str());
  }
  png_set_read_fn(state->png, src.get(), PngRead);
  // libpng then refuses oversized sides while reading the header; CheckSize is still needed for
  // the total pixel count.
  png_set_user_limits(state->png, kMaxImageSide, kMaxImageSide);
  png_read_info(state->png, state->info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(state->png, state->info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  if (!CheckSize(w, h, error)) return false;
  // Deflate expands at most about 1032 times; the rows need at least one bit a pixel.
  if (uint64_t(w) * h / 8 > uint64_t(size) * 1032 + 1024) return Fail(error, "PNG size does not fit its data");

  // The requests steer each colour type to R, G, B, A: palette and grey become RGB, transparency
  // data becomes alpha, and the filler supplies opaque alpha where there is none. They must come
  // before png_read_update_info, which works them into the row size.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(state->png);
  if (png_get_valid(state->png, state->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(state->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state->png);
  if (depth == 16) png_set_filler(state->png, 0xFFFF, PNG_FILLER_AFTER);
  else png_set_filler(state->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);
  const size_t sampleBytes = depth == 16 ? 2 : 1;
  // The buffers below assume four samples a pixel; a longer row would make libpng write past them.
  if (png_get_rowbytes(state->png, state->info) != size_t(w) * 4 * sampleBytes)
    return Fail(error, "unexpected PNG row layout");

  Allocate(out, int(w), int(h));
  // 16-bit images are decoded into a side buffer of 8 bytes a pixel and narrowed at the end, while
  // 8-bit ones go straight into out.
  if (sampleBytes == 2) state->wide.resize(size_t(w) * size_t(h) * 8);
  uint8_t* base = sampleBytes == 2 ? state->wide.data() : out->rgba.data();
  state->rows.resize(h);
  // libpng gets pointers to all rows at once, because the passes of an interlaced image return to
  // the same rows.
  for (png_uint_32 y = 0; y < h; ++y) state->rows[y] = base + size_t(y) * size_t(w) * 4 * sampleBytes;
  png_read_image(state->png, state->rows.data());
  png_read_end(state->png, nullptr);
  // 16-bit samples (stored high byte first) to 8 bits: v x 255 / 65535, truncated.
  if (sampleBytes == 2)
    for (size_t i = 0; i < out->rgba.size(); ++i)
      out->rgba[i] = uint8_t(((unsigned(state->wide[2 * i]) << 8) | state->wide[2 * i + 1]) / 257);
  return true;
}

// --------------------------------------------------------------------------------- JPEG

namespace {

// mgr has to stay the first member: libjpeg holds only a pointer to it, and JpegErrorExit casts
// that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect this handler to return, so it formats the text and jumps to the setjmp
// in DecodeJpeg.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Stands in for the default handler, which prints messages to stderr.
void JpegQuiet(j_common_ptr) {}

struct JpegState {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // Set once jpeg_create_decompress has returned, so the destructor leaves a cinfo that was not
  // set up alone.
  bool created = false;
  ~JpegState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Image* out, std::string* error) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return Fail(error, "not a JPEG file");
  auto state = std::make_unique<JpegState>();
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // errors through it.
  state->cinfo.err = jpeg_std_error(&state->err.mgr);
  state->err.mgr.error_exit = JpegErrorExit;
  state->err.mgr.output_message = JpegQuiet;
  state->err.message[0] = 0;
  if (setjmp(state->err.jump)) {
    out->rgba.clear();
    out->width = out->height = 0;
    return Fail(error, state->err.message[0] ? state->err.message : "JPEG error");
  }
  jpeg_create_decompress(&state->cinfo);
  state->created = true;
  jpeg_mem_src(&state->cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&state->cinfo, TRUE);
  // The header alone is enough for this test, so it runs before jpeg_start_decompress allocates
  // its working buffers.
  if (!CheckSize(state->cinfo.image_width, state->cinfo.image_height, error)) return false;
  if (state->cinfo.jpeg_color_space == JCS_CMYK || state->cinfo.jpeg_color_space == JCS_YCCK)
    return Fail(error, "CMYK JPEG files are not supported");
  // libjpeg does the conversion, so greyscale and YCbCr files both deliver three bytes a pixel.
  state->cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&state->cinfo);
  const int w = int(state->cinfo.output_width), h = int(state->cinfo.output_height);
  if (state->cinfo.output_components != 3 || !CheckSize(w, h, error)) return Fail(error, "unexpected JPEG layout");
  Allocate(out, w, h);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (state->cinfo.output_scanline < state->cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    int y = int(state->cinfo.output_scanline);
    if (jpeg_read_scanlines(&state->cinfo, rows, 1) != 1) return Fail(error, "JPEG data is truncated");
    uint8_t* d = &out->rgba[size_t(y) * size_t(w) * 4];
    for (int x = 0; x < w; ++x) Put(d + x * 4, row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255);
  }
  jpeg_finish_decompress(&state->cinfo);
  return true;
}

// -------------------------------------------------------------------------------- common

bool DecodeImage(const uint8_t* data, size_t size, Image* out, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty file");
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out, error);
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(data, size, out, error);
  if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) return DecodePng(data, size, out, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out, error);
  // The order of the tests takes no valid TGA away from this reader: DecodeTga accepts only 0 or 1
  // in the second byte, and the signatures above have 'M', 'D', 'P' or 0xD8 there.
  return DecodeTga(data, size, out, error);
}

// The key's alpha takes part in the match: 0xFF000000 clears opaque black but leaves black with
// another alpha value.
void ApplyColourKey(Image* image, uint32_t key) {
  const uint8_t kr = uint8_t(key >> 16), kg = uint8_t(key >> 8), kb = uint8_t(key), ka = uint8_t(key >> 24);
  uint8_t* p = image->rgba.data();
  for (size_t i = 0, n = image->rgba.size() / 4; i < n; ++i, p += 4)
    if (p[0] == kr && p[1] == kg && p[2] == kb && p[3] == ka) Put(p, 0, 0, 0, 0);
}

namespace {

// One source sample and its share in a destination sample. The shares for one destination add up
// to 1, apart from rounding, so a flat colour keeps its value.
struct Tap {
  int index;
  float weight;
};

// For each destination index, the source indices it draws from with their weights.
std::vector<std::vector<Tap>> ResampleTaps(int src, int dst) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(dst));
  const double scale = double(src) / double(dst);
  for (int i = 0; i < dst; ++i) {
    auto& t = taps[size_t(i)];
    if (scale > 1.0) {  // shrinking: average the covered interval
      // From 3 samples to 2 the scale is 1.5: destination 0 covers 0 to 1.5 and takes 2/3 of
      // source 0 and 1/3 of source 1; destination 1 takes 1/3 of source 1 and 2/3 of source 2.
      double a = i * scale, b = (i + 1) * scale;
      for (int s = int(std::floor(a)); s < int(std::ceil(b)) && s < src; ++s) {
        double cover = std::min(b, double(s + 1)) - std::max(a, double(s));
        if (cover > 0) t.push_back({s, float(cover / scale)});
      }
    } else {  // growing: bilinear between the two nearest source centres
      // Sample centres lie at half positions. From 2 samples to 4, destination 1 has c = 0.25 and
      // takes 0.75 of source 0 and 0.25 of source 1. At equal sizes c is i itself, so an unchanged
      // axis passes through.
      double c = (i + 0.5) * scale - 0.5;
      int s0 = int(std::floor(c));
      float f = float(c - s0);
      // At the borders both taps fall on the same edge sample: destination 0 of that example has c
      // = -0.25, and its shares 0.25 and 0.75 both go to source 0.
      int a = std::clamp(s0, 0, src - 1), b = std::clamp(s0 + 1, 0, src - 1);
      t.push_back({a, 1.0f - f});
      t.push_back({b, f});
    }
  }
  return taps;
}

}  // namespace

Image ResizeImage(const Image& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  Image out;
  // An empty source or a size that is not positive gives an empty image, which also keeps
  // ResampleTaps from dividing by zero.
  if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return out;
  auto tx = ResampleTaps(image.width, width);
  auto ty = ResampleTaps(image.height, height);
  // Horizontal pass into floats, then the vertical pass.
  std::vector<float> mid(size_t(width) * size_t(image.height) * 4, 0.0f);
  // mid has the new width but still the old height. Keeping it in floats means rounding happens
  // only once, after the vertical pass.
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* s = &image.rgba[size_t(y) * size_t(image.width) * 4];
    float* d = &mid[size_t(y) * size_t(width) * 4];
    for (int x = 0; x < width; ++x)
      for (const Tap& t : tx[size_t(x)])
        for (int k = 0; k < 4; ++k) d[x * 4 + k] += t.weight * s[t.index * 4 + k];
  }
  Allocate(&out, width, height);
  std::vector<float> acc(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (const Tap& t : ty[size_t(y)]) {
      const float* s = &mid[size_t(t.index) * size_t(width) * 4];
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += t.weight * s[i];
    }
    uint8_t* d = &out.rgba[size_t(y) * size_t(width) * 4];
    // Rounds to the nearest integer; the clamp catches float sums that land slightly outside
    // 0..255.
    for (size_t i = 0; i < acc.size(); ++i) d[i] = uint8_t(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return out;
}

}  // namespace plat
