// FreeType rendering of DejaVu glyphs for the font sheets and the few images that carry text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"

namespace mkdata {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // pen to the bitmap's top-left, y up
  float advance = 0;      // pixels
  std::vector<uint8_t> coverage;
};

class Font {
 public:
  ~Font();
  // One of the DejaVu files by name, e.g. "DejaVuSans-Bold.ttf".
  static std::unique_ptr<Font> Open(const std::string& fileName);

  // Horizontal and vertical pixel sizes may differ (stretched glyphs).
  void SetPixelSizes(int xPixels, int yPixels);
  bool HasGlyph(uint32_t codepoint) const;
  // Renders at a sub-pixel pen offset (dx, dy in pixels, dy up).
  GlyphBitmap Render(uint32_t codepoint, float dx = 0, float dy = 0);

  // Text is UTF-8. Returns the advance width.
  float Measure(const std::string& text);
  // Draws with the baseline at y; returns the pen's end x.
  float DrawText(Canvas& canvas, const std::string& text, float x, float baseline, const Rgba& colour);
  // Centred on cx, with the text's cap height centred on cy.
  void DrawCentred(Canvas& canvas, const std::string& text, float cx, float cy, const Rgba& colour);

 private:
  Font() = default;
  struct Impl;
  Impl* impl_ = nullptr;
};

std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace mkdata
