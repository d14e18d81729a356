/*
 * Turns code points into 8-bit coverage bitmaps with FreeType and blends UTF-8 text onto a canvas.
 * A Font comes from Open, and its pixel size has to be set before measuring or rendering, since
 * the size lives in the face and applies to later calls. Drawing decodes the text, renders one
 * glyph at a time at the pen's fractional position and moves the pen by its advance. Faces belong
 * to the library of the thread that opened them, so a Font has to be used and destroyed on that
 * thread.
 */
#include "glyphs.h"

#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace mkdata {

namespace {

// One FreeType library per thread: a library and its faces must not be used from two
// threads at once.
struct ThreadLibrary {
  FT_Library lib = nullptr;
  ThreadLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  // Closing the library also discards faces still open in it, so a Font must be gone before its
  // thread ends.
  ~ThreadLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};

// The library starts on a thread's first call. A failed start is remembered as null and not tried
// again on that thread.
FT_Library Library() {
  thread_local ThreadLibrary library;
  return library.lib;
}

}  // namespace

struct Font::Impl {
  FT_Face face = nullptr;
};

Font::~Font() {
  if (impl_) {
    if (impl_->face) FT_Done_Face(impl_->face);
    delete impl_;
  }
}

std::unique_ptr<Font> Font::Open(const std::string& fileName) {
  FT_Library lib = Library();
  if (!lib) {
    std::fprintf(stderr, "mkdata: FreeType did not start\n");
    return nullptr;
  }
  std::string path = std::string(kFontDir) + fileName;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "mkdata: cannot open font %s\n", path.c_str());
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not be used here.
  std::unique_ptr<Font> font(new Font());
  font->impl_ = new Impl;
  font->impl_->face = face;
  return font;
}

void Font::SetPixelSizes(int xPixels, int yPixels) { FT_Set_Pixel_Sizes(impl_->face, FT_UInt(xPixels), FT_UInt(yPixels)); }

bool Font::HasGlyph(uint32_t codepoint) const { return FT_Get_Char_Index(impl_->face, codepoint) != 0; }

GlyphBitmap Font::Render(uint32_t codepoint, float dx, float dy) {
  GlyphBitmap out;
  FT_Face face = impl_->face;
  // FreeType counts in 1/64 pixel: an offset of 0.25 becomes 16.
  FT_Vector delta{FT_Pos(std::lround(dx * 64)), FT_Pos(std::lround(dy * 64))};
  FT_Set_Transform(face, nullptr, &delta);
  FT_UInt index = FT_Get_Char_Index(face, codepoint);
  // Without hinting the outline is not snapped to the pixel grid, so the fractional offset
  // survives. A missing glyph returns an empty bitmap with advance 0: nothing is drawn and the pen
  // stays put.
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) {
    FT_Set_Transform(face, nullptr, nullptr);
    return out;
  }
  // The slot is reused by the face's next load, so its contents are copied out. Source rows are
  // pitch bytes apart, while coverage is packed at exactly width bytes per row.
  FT_GlyphSlot slot = face->glyph;
  out.width = int(slot->bitmap.width);
  out.height = int(slot->bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.advance = float(slot->advance.x) / 64.f;
  out.coverage.resize(size_t(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.coverage[size_t(y) * out.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
  // The transform stays set in the face until replaced, so both exits clear it.
  FT_Set_Transform(face, nullptr, nullptr);
  return out;
}

// The lead byte gives the top bits and the number of bytes to follow, each adding six bits: C3 A9
// starts as 3 and becomes (3 << 6) | 0x29 = 0xE9. A sequence cut short by the end of the text
// yields the bits read so far.
std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) {
      cp = c & 7;
      extra = 3;
    } else if (c >= 0xE0) {
      cp = c & 15;
      extra = 2;
    } else if (c >= 0xC0) {
      cp = c & 31;
      extra = 1;
    }
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 63);
    out.push_back(cp);
  }
  return out;
}

float Font::Measure(const std::string& text) {
  float w = 0;
  for (uint32_t cp : DecodeUtf8(text)) {
    FT_UInt index = FT_Get_Char_Index(impl_->face, cp);
    if (FT_Load_Glyph(impl_->face, index, FT_LOAD_NO_HINTING) == 0) w += float(impl_->face->glyph->advance.x) / 64.f;
  }
  return w;
}

float Font::DrawText(Canvas& canvas, const std::string& text, float x, float baseline, const Rgba& colour) {
  for (uint32_t cp : DecodeUtf8(text)) {
    float ix = std::floor(x), iy = std::floor(baseline);
    // The canvas counts y downwards and FreeType upwards, hence the minus: a baseline of 20.25
    // gives row 20 and dy -0.25.
    GlyphBitmap g = Render(cp, x - ix, -(baseline - iy));
    for (int y = 0; y < g.height; ++y)
      for (int gx = 0; gx < g.width; ++gx) {
        uint8_t cov = g.coverage[size_t(y) * g.width + gx];
        if (cov) canvas.Blend(int(ix) + g.left + gx, int(iy) - g.top + y, colour, float(cov) / 255.f);
      }
    x += g.advance;
  }
  return x;
}

void Font::DrawCentred(Canvas& canvas, const std::string& text, float cx, float cy, const Rgba& colour) {
  float w = Measure(text);
  // Cap height of the face, from the letter H.
  GlyphBitmap h = Render('H');
  // The top of an H is its height above the baseline. With cap 20 and cy 50 the baseline lands at
  // 60, and capitals fill 40 to 60.
  float cap = float(h.top);
  DrawText(canvas, text, cx - w * 0.5f, cy + cap * 0.5f, colour);
}

}  // namespace mkdata
