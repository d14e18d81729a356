// A small data folder for the map view: every image it loads, in plain colours that a
// pixel read-back can tell apart, one map of one 400-unit chunk in four coloured quarters,
// and a four-point course over it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "race/map_view.h"
#include "support/temp_dir.h"

namespace mapfix {

// Colours of the fixture images.
constexpr uint32_t kQuarterNW = 0xFFD03030u, kQuarterNE = 0xFF30B030u, kQuarterSW = 0xFF3050D0u,
                   kQuarterSE = 0xFFD0C030u;
constexpr uint32_t kCircle = 0xFF2040E0u, kLine = 0xFF10A010u, kFinish = 0xFFE0A000u;
constexpr uint32_t kStartTop = 0xFFE02020u, kStartBottom = 0xFF800080u;
constexpr uint32_t kPaper = 0xFFF0F0E0u, kHead = 0xFFC0C0FFu;
constexpr uint32_t kTailBands[3] = {0xFF400000u, 0xFF004000u, 0xFF000040u};
constexpr uint32_t kCompass = 0xFF20C0C0u, kNeedle = 0xFFC020C0u;

// The colour of cell k of a description atlas (0 cluec, 1 clued, 2 cluee, 3 clueg).
inline uint32_t AtlasCell(int atlas, int k) {
  return 0xFF000000u | uint32_t(atlas * 50 + 30) << 16 | uint32_t(k * 3 + 10) << 8 | uint32_t(255 - k * 3);
}

// An uncompressed 32-bit TGA, top row first.
std::vector<uint8_t> Tga(int w, int h, const std::function<uint32_t(int x, int y)>& argb);
bool WriteTga(const std::string& path, int w, int h, const std::function<uint32_t(int x, int y)>& argb);

// misc/ images of the map view and the 2-D text, and a map folder (maps/test/ unless
// named) with map.txt and its chunk (x 0..400, z 0..400).
void WriteMapviewData(const std::string& dir, const std::string& mapFolder = "maps/test");

// Start (100, 100), control 1 (300, 100), control 2 (300, 300), finish (150, 300); the
// sheet at (cluex, cluey).
Course FixtureCourse(int clueX = 5000, int clueY = 5000);

// A read-back image (ARGB words, top row first) as a 24-bit BMP.
bool SaveImage(const std::string& path, int w, int h, const std::vector<uint32_t>& argb);

}  // namespace mapfix
