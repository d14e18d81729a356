// A few simple national flags for the country lists; the item name is the file name.
#include <string>

#include "canvas.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

// Several drawings below use fixed coordinates made for this size (the 23 in Nordic, the Swiss
// bars, the disc, the triangle, the Latvian band), so changing it means moving those too.
constexpr int kW = 64, kH = 40;

// The 3.f keeps the division out of integers: the bands meet at 13.33 and 26.67, where kH / 3
// would give 13.
Canvas Horizontal(uint32_t a, uint32_t b, uint32_t c) {
  Canvas f(kW, kH);
  f.FillRect(0, 0, kW, kH / 3.f, Hex(a));
  f.FillRect(0, kH / 3.f, kW, 2 * kH / 3.f, Hex(b));
  f.FillRect(0, 2 * kH / 3.f, kW, kH, Hex(c));
  return f;
}

Canvas Vertical(uint32_t a, uint32_t b, uint32_t c) {
  Canvas f(kW, kH);
  f.FillRect(0, 0, kW / 3.f, kH, Hex(a));
  f.FillRect(kW / 3.f, 0, 2 * kW / 3.f, kH, Hex(b));
  f.FillRect(2 * kW / 3.f, 0, kW, kH, Hex(c));
  return f;
}

// A Nordic cross, optionally with a narrower inner cross.
Canvas Nordic(uint32_t field, uint32_t cross, uint32_t inner = 0, bool hasInner = false) {
  Canvas f(kW, kH, Hex(field));
  // At 23 the upright stands left of the middle, 32. A plain cross 7 wide covers 19.5 to 26.5;
  // with an inner cross it widens to 10, leaving 2.5 of its colour on each side of the inner 5.
  const float cx = 23, w = hasInner ? 10 : 7;
  f.FillRect(cx - w / 2, 0, cx + w / 2, kH, Hex(cross));
  f.FillRect(0, kH / 2.f - w / 2, kW, kH / 2.f + w / 2, Hex(cross));
  if (hasInner) {
    // Both inner bars come after both outer ones; otherwise the outer crossbar would cut the inner
    // upright in two.
    f.FillRect(cx - 2.5f, 0, cx + 2.5f, kH, Hex(inner));
    f.FillRect(0, kH / 2.f - 2.5f, kW, kH / 2.f + 2.5f, Hex(inner));
  }
  return f;
}

Canvas TwoBands(uint32_t top, uint32_t bottom) {
  Canvas f(kW, kH, Hex(top));
  f.FillRect(0, kH / 2.f, kW, kH, Hex(bottom));
  return f;
}

Canvas Switzerland() {
  Canvas f(kW, kH, Hex(0xDA291C));
  // Both bars are 20 long and 7 thick and share the centre (32, 20).
  f.FillRect(28.5f, 10, 35.5f, 30, Hex(0xFFFFFF));
  f.FillRect(22, 16.5f, 42, 23.5f, Hex(0xFFFFFF));
  return f;
}

Canvas Japan() {
  Canvas f(kW, kH, Hex(0xFFFFFF));
  f.FillCircle(32, 20, 12, Hex(0xBC002D));
  return f;
}

Canvas Czechia() {
  Canvas f = TwoBands(0xFFFFFF, 0xD7141A);
  // The points are x, y pairs: a triangle from the two left corners to the centre, painted over
  // both bands.
  f.FillPolygon({0, 0, 32, 20, 0, 40}, Hex(0x11457E));
  return f;
}

Canvas Austria() { return Horizontal(0xC8102E, 0xFFFFFF, 0xC8102E); }

// A thin dark edge so white flags stand out on white lists.
Canvas Framed(Canvas f) {
  f.StrokeRoundRect(0.5f, 0.5f, kW - 0.5f, kH - 0.5f, 0, 1, Rgba{0, 0, 0, 0.35f});
  return f;
}

}  // namespace

// The whole table is drawn before the first file is written. Each name becomes a path such as
// outDir/flags/Japan.tga, so renaming an entry renames its file.
bool WriteFlagImages(const std::string& outDir) {
  const std::string d = outDir + "/flags/";
  struct Flag {
    const char* name;
    Canvas image;
  };
  const Flag flags[] = {
      {"Austria", Austria()},
      {"Belgium", Vertical(0x000000, 0xFDDA24, 0xEF3340)},
      {"Czechia", Czechia()},
      {"Denmark", Nordic(0xC8102E, 0xFFFFFF)},
      {"Estonia", Horizontal(0x0072CE, 0x000000, 0xFFFFFF)},
      {"Finland", Nordic(0xFFFFFF, 0x002F6C)},
      {"France", Vertical(0x002654, 0xFFFFFF, 0xCE1126)},
      {"Germany", Horizontal(0x000000, 0xDD0000, 0xFFCE00)},
      {"Hungary", Horizontal(0xCE2939, 0xFFFFFF, 0x477050)},
      {"Ireland", Vertical(0x169B62, 0xFFFFFF, 0xFF883E)},
      {"Italy", Vertical(0x009246, 0xFFFFFF, 0xCE2B37)},
      {"Japan", Japan()},
      {"Latvia", [] {
         Canvas f(kW, kH, Hex(0x9E3039));
         // Rows 16 to 24 are the middle fifth of the height, which gives bands of 16, 8 and 16.
         f.FillRect(0, 16, kW, 24, Hex(0xFFFFFF));
         return f;
       }()},
      {"Lithuania", Horizontal(0xFDB913, 0x006A44, 0xC1272D)},
      {"Netherlands", Horizontal(0xAE1C28, 0xFFFFFF, 0x21468B)},
      {"Norway", Nordic(0xBA0C2F, 0xFFFFFF, 0x00205B, true)},
      {"Poland", TwoBands(0xFFFFFF, 0xDC143C)},
      {"Sweden", Nordic(0x006AA7, 0xFECC02)},
      {"Switzerland", Switzerland()},
      {"Ukraine", TwoBands(0x0057B7, 0xFFD700)},
  };
  // The first failed write ends the loop, and the flags written before it stay on disk. The .tga
  // ending makes WriteImage choose its TGA branch.
  for (const Flag& f : flags)
    if (!WriteImage(d + f.name + ".tga", Framed(f.image))) return false;
  return true;
}

}  // namespace mkdata
