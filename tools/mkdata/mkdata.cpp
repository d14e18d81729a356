#include "mkdata.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tga_writer.h"
#include "world.h"

namespace mkdata {

namespace {

// The arrow of the mouse pointer, as a polygon in pixels with its tip at (0, 0).
const float kArrow[][2] = {{0.5f, 0.5f},   {0.5f, 21.5f},  {5.5f, 16.5f}, {9.5f, 25.0f},
                           {13.0f, 23.5f}, {9.0f, 15.5f},  {15.5f, 15.5f}};

bool InsideArrow(float x, float y) {
  const int n = int(sizeof kArrow / sizeof kArrow[0]);
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    float xi = kArrow[i][0], yi = kArrow[i][1], xj = kArrow[j][0], yj = kArrow[j][1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// A 32 x 32 arrow: white with a black rim on a transparent ground.
std::vector<uint32_t> MousePointer() {
  const int size = 32;
  std::vector<uint32_t> px(size_t(size * size), 0);
  auto in = [](int x, int y) { return InsideArrow(float(x) + 0.5f, float(y) + 0.5f); };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (!in(x, y)) continue;
      bool rim = x == 0 || y == 0 || !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      px[size_t(y * size + x)] = rim ? 0xFF000000u : 0xFFFFFFFFu;
    }
  }
  return px;
}

}  // namespace

bool Generate(const std::string& outDir) {
  std::error_code ec;
  std::filesystem::create_directories(outDir + "/misc", ec);
  if (ec) {
    std::fprintf(stderr, "ravelmoor-mkdata: cannot create %s/misc\n", outDir.c_str());
    return false;
  }
  if (!WriteTga32(outDir + "/misc/mousepointer.tga", 32, 32, MousePointer())) {
    std::fprintf(stderr, "ravelmoor-mkdata: cannot write misc/mousepointer.tga\n");
    return false;
  }
  return GenerateWorld(outDir);
}

}  // namespace mkdata
