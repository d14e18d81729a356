/*
 * Paints the pictures, the map text and the course that the map view tests load. WriteMapviewData
 * hands WriteTga a function from pixel position to colour for each image; WriteTga has Tga encode
 * the pixels in memory, makes the folder and writes the bytes. Flat colours and per-cell colours
 * let one read-back pixel tell which image, and which cell of it, was drawn there. FixtureCourse
 * lays a course over the same map, and SaveImage turns a read-back frame into a picture.
 */
#include "race/map_view_fixture.h"

#include <filesystem>

#include "app/screenshot.h"

namespace mapfix {

std::vector<uint8_t> Tga(int w, int h, const std::function<uint32_t(int, int)>& argb) {
  // The 18-byte header of an uncompressed true-colour image, sizes low byte first: a width of 256
  // goes in as 0, 1. The 0x20 bit of 0x28 puts the first row at the top, so the loops run
  // downwards.
  std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                            uint8_t(h >> 8), 32, 0x28};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = argb(x, y);
      b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    }
  return b;
}

bool WriteTga(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& argb) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return testutil::WriteFile(path, Tga(w, h, argb));
}

namespace {

auto Solid(uint32_t c) {
  return [c](int, int) { return c; };
}

// White glyph boxes where the map sheet's atlas has them, transparent elsewhere.
uint32_t GlyphAtlas(int x, int y) {
  if (y >= 2 && y < 226) {
    const int col = x / 24, row = y / 32, cx = x % 24, cy = y % 32;
    const int index = row * 10 + col;
    // Cells are 24 by 32, ten to a row. Without the bound on col, x 240 would count as the first
    // cell of the next row; 62 is two alphabets of 26 and ten digits.
    if (col < 10 && index < 62 && cx >= 2 && cx < 24 && cy >= 2) return 0xFFFFFFFFu;
  }
  // Punctuation: a column of narrow boxes at x 242, a row at y 194, and ", ." below.
  if (x >= 242 && x < 256 && y >= 2 && y < 192 && (y - 2) % 32 < 30) return 0xFFFFFFFFu;
  if (y >= 194 && y < 224 && x >= 50 && x < 216 && (x - 50) % 24 < 22) return 0xFFFFFFFFu;
  if (y >= 226 && ((x >= 2 && x < 16) || (x >= 18 && x < 32))) return 0xFFFFFFFFu;
  return 0;
}

// columns must be the image width / 32: with 8, pixel (160, 32) falls in cell 1 * 8 + 5 = 13.
auto Atlas(int atlas, int columns) {
  return [atlas, columns](int x, int y) { return AtlasCell(atlas, (y / 32) * columns + x / 32); };
}

}  // namespace

void WriteMapviewData(const std::string& dir, const std::string& mapFolder) {
  const std::string m = dir + "/misc/";
  WriteTga(m + "compass.tga", 8, 8, Solid(kCompass));
  WriteTga(m + "needle.tga", 8, 8, Solid(kNeedle));
  WriteTga(m + "mapcircle.tga", 16, 16, Solid(kCircle));
  WriteTga(m + "mapline.tga", 16, 16, Solid(kLine));
  WriteTga(m + "mapstart.tga", 16, 16, [](int, int y) { return y < 8 ? kStartTop : kStartBottom; });
  WriteTga(m + "mapfinish.tga", 16, 16, Solid(kFinish));
  WriteTga(m + "text.tga", 256, 256, GlyphAtlas);
  WriteTga(m + "clue.tga", 256, 32, Solid(kPaper));
  WriteTga(m + "cluec.tga", 128, 96, Atlas(0, 4));
  WriteTga(m + "clued.tga", 256, 256, Atlas(1, 8));
  WriteTga(m + "cluee.tga", 128, 160, Atlas(2, 4));
  WriteTga(m + "clueg.tga", 256, 256, Atlas(3, 8));
  WriteTga(m + "cluehead.tga", 256, 32, Solid(kHead));
  WriteTga(m + "cluetail.tga", 256, 96, [](int, int y) { return kTailBands[y / 32]; });
  WriteTga(m + "mapdot.tga", 8, 8, Solid(0xFF808080u));
  WriteTga(m + "maparrow.tga", 8, 8, Solid(0xFFFFFFFFu));
  WriteTga(m + "text2.tga", 64, 64, Solid(0xFFFFFFFFu));
  WriteTga(m + "text_cyr.tga", 64, 64, Solid(0xFFFFFFFFu));
  WriteTga(dir + "/" + mapFolder + "/chunk00.tga", 64, 64, [](int x, int y) {
    return y < 32 ? (x < 32 ? kQuarterNW : kQuarterNE) : (x < 32 ? kQuarterSW : kQuarterSE);
  });
  testutil::WriteText(dir + "/" + mapFolder + "/map.txt",
                      "\n=map=\nnumsections=1\nsec00=chunk00.tga\ndim00=0 0 400 400\n");
}

Course FixtureCourse(int clueX, int clueY) {
  Course c;
  c.controls = {{100, 0, 100, {}}, {300, 0, 100, {5, 13, 7, 40, 30}}, {300, 0, 300, {1, -1, 2, 125, 9}},
                {150, 0, 300, {}}};
  c.count = 4;
  c.clueX = clueX;
  c.clueY = clueY;
  c.finish = 1202;  // distance 120, symbol 2
  snprintf(c.name, sizeof c.name, "Test A");
  snprintf(c.length, sizeof c.length, "2.5");
  return c;
}

// Alpha is dropped. WriteBmp24 gets no length, so argb must hold w * h words.
bool SaveImage(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rgb;
  rgb.reserve(argb.size() * 3);
  for (uint32_t c : argb) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return WriteBmp24(path, w, h, rgb.data());
}

}  // namespace mapfix
