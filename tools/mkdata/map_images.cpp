// The map view's overprint symbols, the compass textures and the control description
// atlases.
//
// Overprint symbols are purple on transparent and are drawn untinted (white) or faded.
// Their orientation: the start triangle's apex is at the image's top and the route arrow
// points to the image's right, drawn with the image's top row at the map square's lower
// edge (the first texture corner on the first map corner) and rotated as the map view says.
//
// Description atlases are black symbols on transparent cells of 32 x 32, cell 0 blank.
// Codes (cell indices) used by the course files:
//   cluec.tga (4 x 3), column C, which of similar features: 1 north, 2 north-east, 3 east,
//     4 south-east, 5 south, 6 south-west, 7 west, 8 north-west, 9 upper, 10 lower, 11 middle.
//   clued.tga (8 x 8), columns D and F: 1 spur, 2 re-entrant, 3 earth bank, 4 knoll,
//     5 depression, 6 pit, 7 gully, 8 cliff, 9 boulder, 10 boulder field, 11 stony ground,
//     12 lake, 13 pond, 14 stream, 15 ditch, 16 marsh, 17 spring, 18 well, 19 open land,
//     20 clearing, 21 thicket, 22 vegetation boundary, 23 distinct tree, 24 root stock, 25 path,
//     26 path junction, 27 bridge, 28 fence, 29 stone wall, 30 building, 31 ruin, 32 tower,
//     33 cairn, 34 crossing point, 35 forest corner, 36 copse, 37 power line, 38 fodder rack,
//     39 ant hill, 40 cave, 41 narrow passage, 42 broken ground, 43 rock pillar,
//     44 water hole, 45 firm ground in marsh, 46 water tank, 47 special item x,
//     48 special item o, 49 crossing (column F), 50 junction (column F).
//   cluee.tga (4 x 5), column E: 1 low, 2 shallow, 3 deep, 4 overgrown, 5 open, 6 rocky,
//     7 marshy, 8 sandy, 9 needle-leaved, 10 broad-leaved, 11 ruined.
//   clueg.tga (8 x 8), column G: 1 top, 2 beneath, 3 between, 4 bend, 5 upper part,
//     6 lower part, 7 end; then rows 1 to 7 are side, edge, part, inside corner,
//     outside corner, tip and foot, each in the order N, NE, E, SE, S, SW, W, NW
//     (cell = row x 8 + direction).
//   cluetail.tga (1 x 3): finish rows 0 taped route to the finish, 1 taped route to the
//     finish funnel, 2 navigate to the finish.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "art.h"
#include "canvas.h"
#include "glyphs.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

constexpr float kPi = 3.14159265f;
const Rgba kPurple = colours::kOverprint;
const Rgba kInk = Hex(0x141414);
constexpr float kPen = 2.0f;

// Overprint -----------------------------------------------------------------------------

Canvas ControlCircle() {
  Canvas c(64, 64);
  c.StrokeCircle(32, 32, 27.5f, 4.5f, kPurple);
  return c;
}

Canvas LegLine() {
  // Across the line in u, stretched along it in v.
  Canvas c(32, 32);
  c.FillRect(12.5f, -1, 19.5f, 33, kPurple);
  return c;
}

Canvas StartTriangle() {
  Canvas c(64, 64);
  c.Polyline({32, 6.5f, 54.5f, 45.5f, 9.5f, 45.5f}, 4.5f, kPurple, true);
  return c;
}

Canvas Finish() {
  Canvas c(64, 64);
  c.StrokeCircle(32, 32, 27.5f, 4, kPurple);
  c.StrokeCircle(32, 32, 18.5f, 4, kPurple);
  return c;
}

Canvas Dot() {
  Canvas c(32, 32);
  c.FillCircle(16, 16, 7, kPurple);
  return c;
}

Canvas RouteArrow() {
  // White, so the route's colour tints it; pointing right.
  Canvas c(32, 32);
  c.FillSdf([](float x, float y) { return SdPolygon(x, y, {29, 16, 5, 5, 10.5f, 16, 5, 27}) - 0.6f; },
            Rgba{1, 1, 1, 1}, 0, 0, 32, 32);
  return c;
}

// Compass ---------------------------------------------------------------------------------

Canvas CompassBody() {
  // A baseplate compass seen from above, direction of travel to the image's top.
  Canvas c(256, 256);
  c.FillRoundRect(44, 6, 212, 250, 16, Rgba{0.92f, 0.96f, 1.f, 0.55f});
  c.StrokeRoundRect(44, 6, 212, 250, 16, 2, Rgba{0.55f, 0.62f, 0.7f, 0.9f});
  // Rulers along the long edges.
  for (int i = 0; i < 22; ++i) {
    float y = 20.f + 10.f * float(i), len = (i % 5 == 0) ? 12.f : 7.f;
    c.Line(47, y, 47 + len, y, 1.3f, kInk);
    c.Line(209 - len, y, 209, y, 1.3f, kInk);
  }
  // The direction-of-travel arrow and the lines along the plate.
  c.FillPolygon({128, 14, 142, 40, 114, 40}, Hex(0xC8321E));
  c.Line(128, 40, 128, 68, 3, Hex(0xC8321E));
  c.Line(86, 30, 86, 70, 1.2f, kInk);
  c.Line(170, 30, 170, 70, 1.2f, kInk);
  // The capsule: a bezel with degree marks, a liquid-filled face and orienting lines.
  const float cx = 128, cy = 156;
  c.FillCircle(cx, cy, 78, Hex(0x2B2F36));
  c.FillCircle(cx, cy, 62, Rgba{0.86f, 0.9f, 0.88f, 0.92f});
  for (int i = 0; i < 72; ++i) {
    float a = float(i) * 2.f * kPi / 72.f;
    float r0 = (i % 9 == 0) ? 64.f : (i % 2 == 0 ? 68.f : 71.f);
    c.Line(cx + std::cos(a) * r0, cy + std::sin(a) * r0, cx + std::cos(a) * 76, cy + std::sin(a) * 76, 1.4f,
           Rgba{1, 1, 1, 0.95f});
  }
  // No letters on the dial: the body is mirrored for the other hand, and mirrored letters
  // read wrong. The red arrow marks north and reads the same either way.
  for (float dx : {-24.f, -12.f, 12.f, 24.f}) c.Line(cx + dx, cy - 38, cx + dx, cy + 38, 1, Rgba{0.8f, 0.2f, 0.15f, 0.7f});
  c.Polyline({cx - 10, cy - 34, cx, cy - 46, cx + 10, cy - 34}, 2.4f, Hex(0xC8321E));
  c.Line(cx, cy - 46, cx, cy + 40, 1.2f, Rgba{0.8f, 0.2f, 0.15f, 0.7f});
  // A lanyard hole.
  c.StrokeCircle(128, 234, 6, 2, Rgba{0.55f, 0.62f, 0.7f, 0.9f});
  return c;
}

Canvas Needle() {
  // North half red, south half white, on transparent; the pivot at the centre.
  Canvas c(128, 128);
  c.FillPolygon({64, 8, 73, 64, 55, 64}, Hex(0xD22A1C));
  c.FillPolygon({64, 120, 73, 64, 55, 64}, Hex(0xF4F4F0));
  c.Polyline({64, 8, 73, 64, 64, 120, 55, 64}, 1.2f, Rgba{0.2f, 0.2f, 0.2f, 0.8f}, true);
  c.FillCircle(64, 64, 5, Hex(0x3A3A3A));
  c.FillCircle(64, 64, 2, Hex(0xBBBBBB));
  return c;
}

// Description symbols -----------------------------------------------------------------

// Drawing in one 32 x 32 cell, with the cell's origin applied.
struct Cell {
  Canvas& c;
  float ox, oy;
  void Line(float x0, float y0, float x1, float y1, float w = kPen) const { c.Line(ox + x0, oy + y0, ox + x1, oy + y1, w, kInk); }
  void Poly(std::vector<float> xy, float w = kPen, bool closed = false) const {
    for (size_t i = 0; i < xy.size(); i += 2) {
      xy[i] += ox;
      xy[i + 1] += oy;
    }
    c.Polyline(xy, w, kInk, closed);
  }
  void Fill(std::vector<float> xy) const {
    for (size_t i = 0; i < xy.size(); i += 2) {
      xy[i] += ox;
      xy[i + 1] += oy;
    }
    c.FillPolygon(xy, kInk);
  }
  void Circle(float x, float y, float r, float w = kPen) const { c.StrokeCircle(ox + x, oy + y, r, w, kInk); }
  void Disc(float x, float y, float r) const { c.FillCircle(ox + x, oy + y, r, kInk); }
  void Arc(float x, float y, float r, float a0, float a1, float w = kPen) const {
    c.Arc(ox + x, oy + y, r, a0, a1, w, kInk);
  }
  void Rect(float x0, float y0, float x1, float y1) const { c.FillRect(ox + x0, oy + y0, ox + x1, oy + y1, kInk); }
  void Box(float x0, float y0, float x1, float y1, float w = kPen) const {
    c.StrokeRoundRect(ox + x0, oy + y0, ox + x1, oy + y1, 0.5f, w, kInk);
  }
  void Dashed(float x0, float y0, float x1, float y1, int dashes, float w = kPen) const {
    for (int i = 0; i < dashes; ++i) {
      float t0 = float(2 * i) / float(2 * dashes - 1), t1 = float(2 * i + 1) / float(2 * dashes - 1);
      Line(x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1, w);
    }
  }
};

using SymbolFn = std::function<void(const Cell&)>;

Canvas Atlas(int cols, int rows, const std::vector<SymbolFn>& symbols) {
  Canvas c(cols * 32, rows * 32);
  for (size_t i = 1; i < symbols.size() && int(i) < cols * rows; ++i) {
    if (!symbols[i]) continue;
    Cell cell{c, float(int(i) % cols * 32), float(int(i) / cols * 32)};
    symbols[i](cell);
  }
  return c;
}

// The eight directions as unit vectors, north up.
void Direction(int d, float& dx, float& dy) {
  float a = float(d) * kPi * 0.25f - kPi * 0.5f;
  dx = std::cos(a);
  dy = std::sin(a);
}

std::vector<SymbolFn> ColumnC() {
  std::vector<SymbolFn> s(12);
  for (int d = 0; d < 8; ++d)
    s[size_t(d + 1)] = [d](const Cell& k) {
      float dx, dy;
      Direction(d, dx, dy);
      k.Circle(16 - dx * 7, 16 - dy * 7, 4.2f, 1.6f);
      k.Disc(16 + dx * 7, 16 + dy * 7, 5.2f);
    };
  s[9] = [](const Cell& k) {
    k.Rect(6, 8, 26, 12);
    k.Line(6, 20, 26, 20, 1.4f);
  };
  s[10] = [](const Cell& k) {
    k.Line(6, 12, 26, 12, 1.4f);
    k.Rect(6, 19, 26, 23);
  };
  s[11] = [](const Cell& k) {
    k.Circle(7, 16, 3.5f, 1.5f);
    k.Disc(16, 16, 4.2f);
    k.Circle(25, 16, 3.5f, 1.5f);
  };
  return s;
}

std::vector<SymbolFn> ColumnD() {
  std::vector<SymbolFn> s(64);
  s[1] = [](const Cell& k) { k.Arc(16, 12, 9, 0, kPi); k.Line(7, 12, 7, 6); k.Line(25, 12, 25, 6); };       // spur
  s[2] = [](const Cell& k) { k.Arc(16, 20, 9, kPi, 2 * kPi); k.Line(7, 20, 7, 26); k.Line(25, 20, 25, 26); };  // re-entrant
  s[3] = [](const Cell& k) {
    k.Line(5, 12, 27, 12);
    for (float x = 7; x < 27; x += 4) k.Line(x, 12, x, 19, 1.4f);
  };
  s[4] = [](const Cell& k) { k.Arc(16, 22, 10, kPi, 2 * kPi); k.Line(5, 22, 27, 22); };                         // knoll
  s[5] = [](const Cell& k) { k.Arc(16, 11, 10, 0, kPi); k.Line(5, 11, 27, 11); };                               // depression
  s[6] = [](const Cell& k) { k.Poly({7, 9, 16, 24, 25, 9}); };                                                  // pit
  s[7] = [](const Cell& k) { k.Line(9, 6, 14, 26); k.Line(23, 6, 18, 26); };                                    // gully
  s[8] = [](const Cell& k) {
    k.Line(5, 11, 27, 11, 3);
    for (float x = 8; x < 27; x += 6) k.Fill({x - 2, 12, x + 2, 12, x, 22});
  };
  s[9] = [](const Cell& k) { k.Fill({16, 7, 26, 24, 6, 24}); };                                                // boulder
  s[10] = [](const Cell& k) {
    k.Fill({10, 6, 16, 16, 4, 16});
    k.Fill({22, 9, 28, 19, 16, 19});
    k.Fill({13, 17, 19, 27, 7, 27});
  };
  s[11] = [](const Cell& k) {
    const float p[][2] = {{8, 9}, {20, 7}, {14, 15}, {25, 16}, {9, 22}, {19, 24}};
    for (auto& q : p) k.Fill({q[0], q[1] - 2.5f, q[0] + 2.5f, q[1] + 2, q[0] - 2.5f, q[1] + 2});
  };
  s[12] = [](const Cell& k) {                                                                                  // lake
    k.c.StrokeRoundRect(k.ox + 5, k.oy + 7, k.ox + 27, k.oy + 25, 6, kPen, kInk);
    k.Line(10, 13, 22, 13, 1.3f);
    k.Line(9, 19, 23, 19, 1.3f);
  };
  s[13] = [](const Cell& k) { k.Circle(16, 16, 8); k.Line(11, 16, 21, 16, 1.3f); };                           // pond
  s[14] = [](const Cell& k) {                                                                                  // stream
    std::vector<float> w;
    for (int i = 0; i <= 20; ++i) {
      float x = 4 + float(i) * 1.2f;
      w.push_back(x);
      w.push_back(16 + std::sin(float(i) * 0.63f) * 5);
    }
    k.Poly(w);
  };
  s[15] = [](const Cell& k) { k.Dashed(4, 16, 28, 16, 4); };                                                    // ditch
  s[16] = [](const Cell& k) {                                                                                  // marsh
    k.Line(5, 10, 15, 10, 1.6f);
    k.Line(17, 10, 27, 10, 1.6f);
    k.Line(9, 16, 23, 16, 1.6f);
    k.Line(5, 22, 15, 22, 1.6f);
    k.Line(17, 22, 27, 22, 1.6f);
  };
  s[17] = [](const Cell& k) { k.Circle(11, 16, 4.5f); k.Poly({15.5f, 16, 19, 13, 23, 19, 27, 15}, 1.6f); };     // spring
  s[18] = [](const Cell& k) { k.Circle(16, 16, 8); k.Disc(16, 16, 3); };                                       // well
  s[19] = [](const Cell& k) { k.Circle(16, 16, 9); };                                                          // open land
  s[20] = [](const Cell& k) {                                                                                  // clearing
    for (int i = 0; i < 10; ++i) {
      float a = float(i) * 2 * kPi / 10.f;
      k.Disc(16 + std::cos(a) * 9, 16 + std::sin(a) * 9, 1.5f);
    }
  };
  s[21] = [](const Cell& k) {                                                                                  // thicket
    k.Circle(16, 16, 10, 1.6f);
    for (float d = -12; d <= 12; d += 4) k.c.FillSdf(
        [&](float x, float y) {
          float dx = x - (k.ox + 16), dy = y - (k.oy + 16);
          float line = std::fabs(dx + dy - d) * 0.7071f - 0.7f;
          return std::max(line, std::hypot(dx, dy) - 9.5f);
        },
        kInk, k.ox + 4, k.oy + 4, k.ox + 28, k.oy + 28);
  };
  s[22] = [](const Cell& k) {                                                                                  // vegetation boundary
    for (int i = 0; i < 6; ++i) k.Disc(5 + float(i) * 4.4f, 16, 1.5f);
  };
  s[23] = [](const Cell& k) { k.Circle(16, 11, 6); k.Line(16, 17, 16, 27); };                                  // distinct tree
  s[24] = [](const Cell& k) {                                                                                  // root stock
    k.Line(16, 15, 16, 26);
    k.Line(16, 15, 9, 7);
    k.Line(16, 15, 23, 7);
    k.Line(16, 15, 16, 6);
  };
  s[25] = [](const Cell& k) { k.Dashed(4, 16, 28, 16, 3); };                                                    // path
  s[26] = [](const Cell& k) { k.Line(16, 16, 16, 28); k.Line(16, 16, 6, 5); k.Line(16, 16, 26, 5); };          // path junction
  s[27] = [](const Cell& k) { k.Arc(6, 16, 8, -0.9f, 0.9f); k.Arc(26, 16, 8, kPi - 0.9f, kPi + 0.9f); };       // bridge
  s[28] = [](const Cell& k) {                                                                                  // fence
    k.Line(4, 16, 28, 16, 1.6f);
    for (float x = 8; x < 28; x += 8) {
      k.Line(x - 3, 13, x + 3, 19, 1.6f);
      k.Line(x - 3, 19, x + 3, 13, 1.6f);
    }
  };
  s[29] = [](const Cell& k) {                                                                                  // stone wall
    k.Line(4, 16, 28, 16, 2.4f);
    for (float x = 8; x < 28; x += 8) k.Disc(x, 16, 3.2f);
  };
  s[30] = [](const Cell& k) { k.Rect(8, 8, 24, 24); };                                                         // building
  s[31] = [](const Cell& k) {                                                                                  // ruin
    k.Dashed(8, 8, 24, 8, 2);
    k.Dashed(24, 8, 24, 24, 2);
    k.Dashed(24, 24, 8, 24, 2);
    k.Dashed(8, 24, 8, 8, 2);
  };
  s[32] = [](const Cell& k) { k.Poly({9, 27, 16, 5, 23, 27}); k.Line(11.5f, 19, 20.5f, 19, 1.6f); k.Line(13.5f, 12, 18.5f, 12, 1.6f); };
  s[33] = [](const Cell& k) { k.Disc(16, 9, 3); k.Disc(11.5f, 17, 3.5f); k.Disc(20.5f, 17, 3.5f); k.Rect(6, 22, 26, 25); };
  s[34] = [](const Cell& k) {                                                                                  // crossing point
    k.Line(16, 4, 16, 28, 1.4f);
    k.Line(9, 12, 23, 12);
    k.Line(9, 20, 23, 20);
  };
  s[35] = [](const Cell& k) { k.Fill({6, 6, 26, 6, 26, 12, 12, 12, 12, 26, 6, 26}); };                         // forest corner
  s[36] = [](const Cell& k) { k.Disc(12, 13, 5); k.Disc(20, 13, 5); k.Disc(16, 20, 5); };                       // copse
  s[37] = [](const Cell& k) { k.Line(4, 16, 28, 16, 1.4f); k.Circle(16, 16, 4, 1.6f); };                        // power line
  s[38] = [](const Cell& k) { k.Poly({7, 26, 7, 10, 25, 10, 25, 26}); k.Line(7, 16, 25, 16, 1.4f); };           // fodder rack
  s[39] = [](const Cell& k) { k.Arc(16, 22, 8, kPi, 2 * kPi); k.Disc(13, 18, 1.3f); k.Disc(19, 17, 1.3f); k.Disc(16, 21, 1.3f); };
  s[40] = [](const Cell& k) { k.Arc(16, 16, 9, -kPi * 0.75f, kPi * 0.75f); k.Rect(5, 15, 14, 17); };          // cave
  s[41] = [](const Cell& k) { k.Arc(3, 16, 11, -0.8f, 0.8f); k.Arc(29, 16, 11, kPi - 0.8f, kPi + 0.8f); };      // narrow passage
  s[42] = [](const Cell& k) {                                                                                  // broken ground
    const float p[][2] = {{8, 8}, {17, 7}, {25, 10}, {12, 15}, {21, 17}, {7, 23}, {16, 24}, {25, 24}};
    for (auto& q : p) k.Disc(q[0], q[1], 1.6f);
  };
  s[43] = [](const Cell& k) { k.Fill({16, 4, 20, 27, 12, 27}); };                                              // rock pillar
  s[44] = [](const Cell& k) { k.Poly({8, 9, 16, 23, 24, 9}, kPen, true); };                                    // water hole
  s[45] = [](const Cell& k) { k.Circle(16, 11, 5); k.Line(6, 21, 14, 21, 1.5f); k.Line(18, 21, 26, 21, 1.5f); k.Line(10, 26, 22, 26, 1.5f); };
  s[46] = [](const Cell& k) { k.Circle(16, 16, 9); k.Line(7, 16, 25, 16, 1.6f); };                             // water tank
  s[47] = [](const Cell& k) { k.Line(8, 8, 24, 24, 3); k.Line(8, 24, 24, 8, 3); };                             // special x
  s[48] = [](const Cell& k) { k.Circle(16, 16, 8, 3.2f); };                                                     // special o
  s[49] = [](const Cell& k) { k.Line(8, 8, 24, 24, 1.8f); k.Line(8, 24, 24, 8, 1.8f); };                       // crossing
  s[50] = [](const Cell& k) { k.Line(16, 14, 16, 27, 1.8f); k.Line(16, 14, 7, 5, 1.8f); k.Line(16, 14, 25, 5, 1.8f); };
  return s;
}

std::vector<SymbolFn> ColumnE() {
  std::vector<SymbolFn> s(20);
  s[1] = [](const Cell& k) { k.Arc(16, 26, 11, kPi * 1.15f, kPi * 1.85f); k.Line(4, 21, 28, 21, 1.4f); };      // low
  s[2] = [](const Cell& k) { k.Arc(16, 6, 11, kPi * 0.15f, kPi * 0.85f); k.Line(4, 11, 28, 11, 1.4f); };       // shallow
  s[3] = [](const Cell& k) { k.Poly({6, 8, 16, 26, 26, 8}); k.Line(4, 8, 28, 8, 1.4f); };                     // deep
  s[4] = [](const Cell& k) { for (float d = 6; d < 30; d += 6) k.Line(d, 26, d + 8, 6, 1.5f); };               // overgrown
  s[5] = [](const Cell& k) { k.Box(6, 6, 26, 26, 1.6f); k.Disc(16, 16, 2); };                                 // open
  s[6] = [](const Cell& k) {                                                                                  // rocky
    k.Fill({11, 7, 15, 14, 7, 14});
    k.Fill({21, 12, 25, 19, 17, 19});
    k.Fill({12, 19, 16, 26, 8, 26});
  };
  s[7] = [](const Cell& k) { k.Line(5, 11, 27, 11, 1.6f); k.Line(9, 17, 23, 17, 1.6f); k.Line(5, 23, 27, 23, 1.6f); };
  s[8] = [](const Cell& k) {                                                                                  // sandy
    for (int i = 0; i < 9; ++i) k.Disc(8 + float(i % 3) * 8 + float(i / 3 % 2) * 2, 9 + float(i / 3) * 7, 1.3f);
  };
  s[9] = [](const Cell& k) { k.Fill({16, 5, 24, 22, 8, 22}); k.Line(16, 22, 16, 27, 2.4f); };                  // needle-leaved
  s[10] = [](const Cell& k) { k.Disc(16, 13, 8); k.Line(16, 19, 16, 27, 2.4f); };                              // broad-leaved
  s[11] = [](const Cell& k) {                                                                                 // ruined
    k.Poly({8, 24, 8, 8, 18, 8});
    k.Poly({24, 14, 24, 24, 14, 24});
  };
  return s;
}

std::vector<SymbolFn> ColumnG() {
  std::vector<SymbolFn> s(64);
  // Row 0: places without a direction.
  s[1] = [](const Cell& k) { k.Arc(16, 26, 12, kPi * 1.1f, kPi * 1.9f); k.Disc(16, 12, 3.5f); };             // top
  s[2] = [](const Cell& k) { k.Line(4, 10, 28, 10, 1.6f); k.Disc(16, 20, 3.5f); };                           // beneath
  s[3] = [](const Cell& k) { k.Circle(6, 16, 3.5f, 1.5f); k.Circle(26, 16, 3.5f, 1.5f); k.Disc(16, 16, 3.5f); };
  s[4] = [](const Cell& k) { k.Poly({5, 26, 16, 8, 27, 26}, 1.6f); k.Disc(16, 13, 3); };                      // bend
  s[5] = [](const Cell& k) { k.Circle(16, 16, 10, 1.5f); k.c.FillSdf(
      [&](float x, float y) { return std::max(std::hypot(x - k.ox - 16, y - k.oy - 16) - 10, y - k.oy - 16); },
      kInk, k.ox, k.oy, k.ox + 32, k.oy + 32); };                                                           // upper part
  s[6] = [](const Cell& k) { k.Circle(16, 16, 10, 1.5f); k.c.FillSdf(
      [&](float x, float y) { return std::max(std::hypot(x - k.ox - 16, y - k.oy - 16) - 10, k.oy + 16 - y); },
      kInk, k.ox, k.oy, k.ox + 32, k.oy + 32); };                                                           // lower part
  s[7] = [](const Cell& k) { k.Line(5, 16, 22, 16, 2); k.Disc(25, 16, 3.5f); };                              // end
  for (int row = 1; row <= 7; ++row)
    for (int d = 0; d < 8; ++d)
      s[size_t(row * 8 + d)] = [row, d](const Cell& k) {
        float dx, dy;
        Direction(d, dx, dy);
        switch (row) {
          case 1:  // side: a feature with the marker against it
            k.Circle(16, 16, 7, 1.5f);
            k.Disc(16 + dx * 11, 16 + dy * 11, 3.2f);
            break;
          case 2:  // edge: a square with that edge (or corner) thick
            k.Box(8, 8, 24, 24, 1.3f);
            k.Line(16 + dx * 8 - dy * 8, 16 + dy * 8 + dx * 8, 16 + dx * 8 + dy * 8, 16 + dy * 8 - dx * 8, 3.4f);
            break;
          case 3:  // part: a feature with that part filled
            k.Circle(16, 16, 10, 1.4f);
            k.c.FillSdf(
                [&](float x, float y) {
                  float px = x - k.ox - 16, py = y - k.oy - 16;
                  return std::max(std::hypot(px, py) - 10, 3.f - (px * dx + py * dy));
                },
                kInk, k.ox, k.oy, k.ox + 32, k.oy + 32);
            break;
          case 4:    // inside corner: the marker inside the angle
          case 5: {  // outside corner: the marker beyond it
            const float r = row == 4 ? 8.f : 3.f, arm = 12.f;
            float vx = 16 + dx * r, vy = 16 + dy * r;
            float c1 = std::cos(2.356f), s1 = std::sin(2.356f);
            float ax = dx * c1 - dy * s1, ay = dx * s1 + dy * c1;
            float bx = dx * c1 + dy * s1, by = -dx * s1 + dy * c1;
            k.Poly({vx + ax * arm, vy + ay * arm, vx, vy, vx + bx * arm, vy + by * arm}, 1.8f);
            float m = row == 4 ? -5.5f : 5.5f;
            k.Disc(vx + dx * m, vy + dy * m, 3);
            break;
          }
          case 6:  // tip: a wedge pointing that way with the marker at its point
            k.Poly({16 - dx * 10 - dy * 7, 16 - dy * 10 + dx * 7, 16 + dx * 6, 16 + dy * 6, 16 - dx * 10 + dy * 7,
                    16 - dy * 10 - dx * 7},
                   1.6f);
            k.Disc(16 + dx * 10, 16 + dy * 10, 3);
            break;
          default:  // foot: a slope with the marker at its foot on that side
            k.Circle(16, 16, 6, 1.5f);
            k.Circle(16, 16, 10.5f, 1.0f);
            k.Disc(16 + dx * 12.5f, 16 + dy * 12.5f, 2.8f);
            break;
        }
      };
  return s;
}

// Sheet rows -------------------------------------------------------------------------------

const Rgba kSheetPaper = Hex(0xFCFAF4);

void SheetGrid(Canvas& c, float y0) {
  // Eight columns of 32; the thicker lines after columns C and F, as on description sheets.
  c.FillRect(0, y0, 256, y0 + 32, kSheetPaper);
  for (int col = 0; col <= 8; ++col) {
    float x = float(col * 32);
    float w = (col == 0 || col == 3 || col == 6 || col == 8) ? 2.4f : 1.2f;
    c.FillRect(std::max(0.f, x - w * 0.5f), y0, std::min(256.f, x + w * 0.5f), y0 + 32, kInk);
  }
  c.FillRect(0, y0, 256, y0 + 1.2f, kInk);
  c.FillRect(0, y0 + 30.8f, 256, y0 + 32, kInk);
}

Canvas EmptyRow() {
  Canvas c(256, 32);
  SheetGrid(c, 0);
  return c;
}

Canvas HeaderRow() {
  // Course name ends at 92 and the length text at 155; a climb box after them.
  Canvas c(256, 32, kSheetPaper);
  c.StrokeRoundRect(1.2f, 1.2f, 254.8f, 30.8f, 0, 2.4f, kInk);
  c.FillRect(95.4f, 0, 96.6f, 32, kInk);
  c.FillRect(159.4f, 0, 160.6f, 32, kInk);
  // A small hill with an up arrow: the climb.
  Cell k{c, 192, 0};
  k.Arc(16, 27, 11, kPi * 1.1f, kPi * 1.9f, 1.6f);
  k.Line(16, 19, 16, 6, 1.6f);
  k.Poly({12, 10, 16, 5, 20, 10}, 1.6f);
  return c;
}

Canvas FinishRows() {
  // Three bands; the distance is printed right-aligned to end at 132.
  Canvas c(256, 96, kSheetPaper);
  for (int b = 0; b < 3; ++b) {
    float y = float(b * 32);
    c.StrokeRoundRect(1.2f, y + 1.2f, 254.8f, y + 30.8f, 0, 2.4f, kInk);
    Cell k{c, 0, y};
    // From the last control...
    k.Circle(22, 16, 7, 1.8f);
    if (b < 2) {
      k.Dashed(32, 16, 76, 16, 4, 1.8f);
      k.Dashed(170, 16, 212, 16, 4, 1.8f);
    } else {
      k.Line(32, 16, 76, 16, 1.0f);
      k.Line(170, 16, 212, 16, 1.0f);
    }
    // ...to the finish.
    k.Circle(234, 16, 9, 1.8f);
    k.Circle(234, 16, 5.5f, 1.8f);
    if (b == 1) {
      k.Poly({200, 6, 212, 12}, 1.6f);
      k.Poly({200, 26, 212, 20}, 1.6f);
    }
  }
  auto font = Font::Open("DejaVuSans-Bold.ttf");
  if (font) {
    font->SetPixelSizes(16, 18);
    for (int b = 0; b < 3; ++b) font->DrawText(c, "m", 136, float(b * 32) + 22, kInk);
  }
  return c;
}

}  // namespace

bool WriteMapImages(const std::string& outDir) {
  const std::string m = outDir + "/misc/";
  return WriteImage(m + "mapcircle.tga", ControlCircle()) && WriteImage(m + "mapline.tga", LegLine()) &&
         WriteImage(m + "mapstart.tga", StartTriangle()) && WriteImage(m + "mapfinish.tga", Finish()) &&
         WriteImage(m + "mapdot.tga", Dot()) && WriteImage(m + "maparrow.tga", RouteArrow()) &&
         WriteImage(m + "compass.tga", CompassBody()) && WriteImage(m + "needle.tga", Needle()) &&
         WriteImage(m + "cluec.tga", Atlas(4, 3, ColumnC())) && WriteImage(m + "clued.tga", Atlas(8, 8, ColumnD())) &&
         WriteImage(m + "cluee.tga", Atlas(4, 5, ColumnE())) && WriteImage(m + "clueg.tga", Atlas(8, 8, ColumnG())) &&
         WriteImage(m + "clue.tga", EmptyRow()) && WriteImage(m + "cluehead.tga", HeaderRow()) &&
         WriteImage(m + "cluetail.tga", FinishRows());
}

}  // namespace mkdata
