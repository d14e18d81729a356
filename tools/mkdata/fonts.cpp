// The three font sheets. text2.tga and text_cyr.tga are the 2-D text's fixed-cell fonts:
// 16 x 16 cells of 32 x 32, byte c at cell (c & 15, c >> 4), art in rows 1..31 of a cell
// because the text quads skip each cell's top row. text.tga is the map sheet's glyph atlas
// (letters and digits ten to a row in 24 x 32 cells, punctuation at fixed places), which
// is the only layout anything draws from it.
#include <cmath>
#include <cstdint>

#include "canvas.h"
#include "glyphs.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

// Windows-1252 at 0x80-0x9F (0 = unassigned); 0xA0-0xFF are Latin-1 itself.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Windows-1251 at 0x80-0xFF.
constexpr uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

uint32_t Western(int c) {
  if (c < 0x20 || c == 0x7F) return 0;
  if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
  return uint32_t(c);
}

uint32_t Cyrillic(int c) {
  if (c < 0x20 || c == 0x7F) return 0;
  if (c >= 0x80) return kCp1251High[c - 0x80];
  return uint32_t(c);
}

const Rgba kWhite{1, 1, 1, 1};

// Copies a glyph bitmap with its pen at (penX, baseline), clipped to the box.
void Blit(Canvas& sheet, const GlyphBitmap& g, int penX, int baseline, int bx0, int by0, int bx1, int by1) {
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      int px = penX + g.left + x, py = baseline - g.top + y;
      if (px < bx0 || py < by0 || px >= bx1 || py >= by1) continue;
      uint8_t cov = g.coverage[size_t(y) * g.width + x];
      if (cov) sheet.Blend(px, py, kWhite, float(cov) / 255.f);
    }
}

// A fixed-cell sheet: white glyphs, alpha = coverage, colour white everywhere so the
// filtered mips of the texture stay white.
bool WriteCellSheet(const std::string& path, uint32_t (*codepage)(int)) {
  auto font = Font::Open("DejaVuSansMono-Bold.ttf");
  if (!font) return false;
  // Stretched wide, because the cells are drawn narrower than they are high.
  font->SetPixelSizes(41, 25);
  Canvas sheet(512, 512, Rgba{1, 1, 1, 0});
  for (int c = 0; c < 256; ++c) {
    uint32_t cp = codepage(c);
    if (cp == 0xAD) cp = '-';  // a visible soft hyphen
    if (cp == 0 || cp == 0xA0 || cp == ' ' || !font->HasGlyph(cp)) continue;
    int cx = (c & 15) * 32, cy = (c >> 4) * 32;
    GlyphBitmap probe = font->Render(cp);
    float pen = float(cx) + (32.f - probe.advance) * 0.5f;
    int ipen = int(std::floor(pen));
    GlyphBitmap g = font->Render(cp, pen - float(ipen), 0);
    Blit(sheet, g, ipen, cy + 25, cx, cy + 1, cx + 32, cy + 32);
  }
  sheet.BleedColours();
  return WriteTga(path, sheet, true);
}

// Places of the map sheet's glyphs: left, top in texels, and whether the box is narrow.
struct AtlasPlace {
  char c;
  int left, top;
  bool narrow;
};

constexpr AtlasPlace kPunctuation[] = {
    {'!', 242, 2, true},   {'"', 242, 34, true},  {'#', 50, 194, false}, {'$', 74, 194, false},
    {'%', 98, 194, false}, {'&', 122, 194, false}, {'\'', 242, 66, true}, {'(', 242, 98, true},
    {')', 242, 130, true}, {'*', 242, 162, true},  {'+', 146, 194, false}, {',', 2, 226, true},
    {'-', 170, 194, true}, {'.', 18, 226, true},   {'/', 194, 194, false}};

bool WriteMapGlyphAtlas(const std::string& path) {
  auto font = Font::Open("DejaVuSans-Bold.ttf");
  if (!font) return false;
  Canvas sheet(256, 256, Rgba{1, 1, 1, 0});
  auto place = [&](char c, int left, int top, bool narrow) {
    int boxW = narrow ? 14 : 22;
    bool digit = c >= '0' && c <= '9';
    // Digits are the sheet's main use (control numbers, distances): give them more width.
    font->SetPixelSizes(digit ? 30 : 21, 28);
    GlyphBitmap probe = font->Render(uint32_t(static_cast<unsigned char>(c)));
    // Centre the ink, not the advance, in the box.
    float inkCentre = float(probe.left) + float(probe.width) * 0.5f;
    float pen = float(left) + float(boxW) * 0.5f - inkCentre;
    int ipen = int(std::floor(pen));
    GlyphBitmap g = font->Render(uint32_t(static_cast<unsigned char>(c)), pen - float(ipen), 0);
    Blit(sheet, g, ipen, top + 24, left, top, left + boxW, top + 30);
  };
  for (int i = 0; i < 62; ++i) {
    char c = i < 26 ? char('A' + i) : i < 52 ? char('a' + i - 26) : char('0' + i - 52);
    place(c, (i % 10) * 24 + 2, (i / 10) * 32 + 2, false);
  }
  for (const AtlasPlace& p : kPunctuation) place(p.c, p.left, p.top, p.narrow);
  sheet.BleedColours();
  return WriteTga(path, sheet, true);
}

}  // namespace

bool WriteFontSheets(const std::string& outDir) {
  return WriteCellSheet(outDir + "/misc/text2.tga", Western) &&
         WriteCellSheet(outDir + "/misc/text_cyr.tga", Cyrillic) &&
         WriteMapGlyphAtlas(outDir + "/misc/text.tga");
}

}  // namespace mkdata
