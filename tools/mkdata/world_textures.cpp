/*
 * Paints pictures from noise, strokes and discs and returns each as an Image. Ground and water
 * start as a noise field that repeats with the tile, and most grounds then get marks scattered
 * across the edges so that they wrap too. Trees and plants are laid over a plain or transparent
 * base, layer upon layer. Each painter that draws random numbers seeds its own Rng with a
 * constant, so pictures do not depend on the order they are made in; within one painter, an extra
 * draw changes what follows.
 */
#include "world_textures.h"

#include <cmath>

namespace mkdata::world {

namespace {

// Wrapping the indices is what makes the noise repeat. The remainder of a negative index is
// negative in C++, hence the added cells: with 4 cells, -1 becomes 3 and 4 becomes 0.
double TileLattice(int ix, int iy, int cells, uint32_t seed) {
  ix = ((ix % cells) + cells) % cells;
  iy = ((iy % cells) + cells) % cells;
  uint32_t h = uint32_t(ix) * 0x8DA6B343u ^ uint32_t(iy) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return double(h & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
}

// Blends the four surrounding lattice values. As u goes from 0 to 1 it crosses exactly cells
// squares, so both ends of the tile read the same lattice column.
double TileNoise(double u, double v, int cells, uint32_t seed) {
  double x = u * cells, y = v * cells, fx = std::floor(x), fy = std::floor(y);
  int ix = int(fx), iy = int(fy);
  double tx = x - fx, ty = y - fy;
  // This curve is flat at 0 and 1, so no creases show along the lattice lines.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  double a = TileLattice(ix, iy, cells, seed), b = TileLattice(ix + 1, iy, cells, seed);
  double c = TileLattice(ix, iy + 1, cells, seed), d = TileLattice(ix + 1, iy + 1, cells, seed);
  return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// Clamping t lets callers pass noise that runs past 0 or 1; the excess settles on a or b.
Rgba Mix(Rgba a, Rgba b, double t) {
  t = Clamp(t, 0, 1);
  return MakeRgb(int(std::lround(Lerp(a.r, b.r, t))), int(std::lround(Lerp(a.g, b.g, t))),
                 int(std::lround(Lerp(a.b, b.b, t))), int(std::lround(Lerp(a.a, b.a, t))));
}

Rgba Scale(Rgba c, double k) {
  return MakeRgb(int(std::lround(c.r * k)), int(std::lround(c.g * k)), int(std::lround(c.b * k)), c.a);
}

// Paints a texture from a function of (u, v), so it tiles when the function does.
template <typename F>
Image PaintField(int w, int h, F f) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, f((x + 0.5) / w, (y + 0.5) / h));
  return img;
}

// Short strokes scattered over a tile, drawn again across the edges so the tile wraps.
void ScatterStrokes(Image* img, Rng* rng, int count, double minLen, double maxLen, double width, Rgba base,
                    double shadeJitter, double angleCentre = 0, double angleSpread = kPi) {
  int w = img->width(), h = img->height();
  Stroke s(w, h);
  for (int k = 0; k < count; ++k) {
    // Separate initialisers run in order, which fixes which random number goes to which value; as
    // arguments of a single call their order would be up to the compiler.
    double x = rng->Range(0, w), y = rng->Range(0, h), len = rng->Range(minLen, maxLen);
    double a = angleCentre + rng->Range(-angleSpread, angleSpread);
    double dx = std::cos(a) * len, dy = std::sin(a) * len;
    Rgba c = Scale(base, 1 + rng->Range(-shadeJitter, shadeJitter));
    // The nine copies, one tile apart, bring the part that leaves at one edge back in at the
    // opposite one. Clear then empties the shape, so the next colour does not repaint this stroke.
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) s.Segment(x + ox * w, y + oy * h, x + dx + ox * w, y + dy + oy * h, width);
    s.Paint(img, c);
    s.Clear();
  }
}

void ScatterDiscs(Image* img, Rng* rng, int count, double rmin, double rmax, Rgba base, double shadeJitter) {
  int w = img->width(), h = img->height();
  Stroke s(w, h);
  for (int k = 0; k < count; ++k) {
    double x = rng->Range(0, w), y = rng->Range(0, h), r = rng->Range(rmin, rmax);
    Rgba c = Scale(base, 1 + rng->Range(-shadeJitter, shadeJitter));
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) s.Disc(x + ox * w, y + oy * h, r);
    s.Paint(img, c);
    s.Clear();
  }
}

}  // namespace

// Each octave doubles the cells and halves the weight: 4 cells and 3 octaves use 4, 8 and 16 with
// weights 1, 0.5 and 0.25, divided by 1.75 at the end. Whole cell counts keep the tile repeating.
// octaves must be at least 1, or the result is 0 / 0.
double TileFbm(double u, double v, int cells, int octaves, uint32_t seed) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * TileNoise(u, v, cells << i, seed + uint32_t(i) * 7919u);
    norm += amp;
    amp *= 0.5;
  }
  return sum / norm;
}

// The seed includes kind, so altering one ground leaves the others as they were. Later scatter
// calls paint over earlier ones, and a kind without its own case gets the path picture.
Image PaintGround(GroundTexture kind) {
  Rng rng(0x47524E44u + uint32_t(kind));
  const int n = 256;
  switch (kind) {
    case kGroundForest: {
      Rgba soil = MakeRgb(96, 76, 52), moss = MakeRgb(74, 88, 48);
      Image img = PaintField(n, n, [&](double u, double v) {
        double t = 0.5 + 0.6 * TileFbm(u, v, 4, 4, 11);
        return Scale(Mix(soil, moss, t), 0.92 + 0.16 * TileFbm(u, v, 32, 2, 12));
      });
      ScatterStrokes(&img, &rng, 900, 3, 7, 1.0, MakeRgb(150, 112, 70), 0.2);
      ScatterStrokes(&img, &rng, 300, 2, 5, 1.2, MakeRgb(60, 46, 32), 0.2);
      ScatterDiscs(&img, &rng, 60, 1.5, 3.5, MakeRgb(120, 96, 62), 0.15);
      return img;
    }
    case kGroundUndergrowth: {
      Rgba a = MakeRgb(58, 82, 40), b = MakeRgb(86, 96, 50);
      Image img = PaintField(n, n, [&](double u, double v) {
        return Scale(Mix(a, b, 0.5 + 0.7 * TileFbm(u, v, 4, 4, 21)), 0.9 + 0.2 * TileFbm(u, v, 32, 2, 22));
      });
      ScatterDiscs(&img, &rng, 500, 2, 5, MakeRgb(70, 110, 46), 0.25);
      ScatterStrokes(&img, &rng, 300, 3, 6, 1.0, MakeRgb(110, 90, 58), 0.2);
      return img;
    }
    case kGroundMeadow: {
      Rgba a = MakeRgb(128, 148, 64), b = MakeRgb(166, 160, 82);
      Image img = PaintField(n, n, [&](double u, double v) {
        return Scale(Mix(a, b, 0.5 + 0.7 * TileFbm(u, v, 4, 4, 31)), 0.92 + 0.14 * TileFbm(u, v, 32, 2, 32));
      });
      ScatterStrokes(&img, &rng, 1400, 4, 9, 1.0, MakeRgb(150, 170, 80), 0.18, -kPi / 2, 0.5);
      ScatterStrokes(&img, &rng, 500, 3, 7, 1.0, MakeRgb(100, 118, 52), 0.18, -kPi / 2, 0.5);
      return img;
    }
    case kGroundHeath: {
      Rgba a = MakeRgb(112, 84, 86), b = MakeRgb(156, 146, 82);
      Image img = PaintField(n, n, [&](double u, double v) {
        return Scale(Mix(a, b, 0.5 + 0.8 * TileFbm(u, v, 6, 4, 41)), 0.9 + 0.2 * TileFbm(u, v, 32, 2, 42));
      });
      ScatterDiscs(&img, &rng, 400, 1.5, 3.5, MakeRgb(128, 86, 110), 0.25);
      ScatterStrokes(&img, &rng, 600, 3, 7, 1.0, MakeRgb(170, 160, 90), 0.15, -kPi / 2, 0.6);
      return img;
    }
    case kGroundMarsh: {
      Rgba a = MakeRgb(84, 96, 58), wet = MakeRgb(52, 62, 52);
      Image img = PaintField(n, n, [&](double u, double v) {
        // Noise below 0.15 gives pure a, above 0.45 pure wet, and 0.3 is half way, so the wet
        // patches have soft but narrow rims.
        double t = SmoothStep(0.15, 0.45, TileFbm(u, v, 5, 4, 51));
        return Scale(Mix(a, wet, t), 0.92 + 0.14 * TileFbm(u, v, 32, 2, 52));
      });
      ScatterStrokes(&img, &rng, 1000, 4, 9, 1.0, MakeRgb(130, 138, 70), 0.2, -kPi / 2, 0.7);
      return img;
    }
    case kGroundLakebed: {
      Rgba a = MakeRgb(118, 104, 78), b = MakeRgb(88, 80, 62);
      Image img = PaintField(n, n, [&](double u, double v) {
        return Scale(Mix(a, b, 0.5 + 0.7 * TileFbm(u, v, 4, 5, 61)), 1.0);
      });
      ScatterDiscs(&img, &rng, 200, 1, 2.5, MakeRgb(140, 128, 100), 0.2);
      return img;
    }
    case kGroundField: {
      Rgba soil = MakeRgb(112, 90, 62), crop = MakeRgb(118, 136, 58);
      Image img = PaintField(n, n, [&](double u, double v) {
        // Eight whole waves per tile, so the rows join at the edges. BuildTerrainEntries repeats
        // the tile every 8 units, which puts the rows 1 unit apart, running along z.
        double row = 0.5 + 0.5 * std::cos(u * 2 * kPi * 8);
        // The noise shifts row by about 0.25 at most, so a crest stays pure crop and a trough pure
        // soil, and just the borders between them get ragged.
        double t = SmoothStep(0.35, 0.75, row + 0.25 * TileFbm(u, v, 8, 3, 71));
        return Scale(Mix(soil, crop, t), 0.93 + 0.12 * TileFbm(u, v, 32, 2, 72));
      });
      return img;
    }
    case kGroundPath:
    default: {
      Rgba a = MakeRgb(146, 124, 94), b = MakeRgb(120, 102, 78);
      Image img = PaintField(n, n, [&](double u, double v) {
        return Scale(Mix(a, b, 0.5 + 0.7 * TileFbm(u, v, 4, 4, 81)), 0.94 + 0.12 * TileFbm(u, v, 32, 2, 82));
      });
      ScatterDiscs(&img, &rng, 700, 0.8, 1.8, MakeRgb(170, 158, 136), 0.2);
      ScatterDiscs(&img, &rng, 300, 0.8, 1.6, MakeRgb(90, 78, 62), 0.2);
      return img;
    }
  }
}

Image PaintLakeWater() {
  return PaintField(256, 256, [](double u, double v) {
    double r = TileFbm(u, v, 4, 5, 91), s = TileFbm(u + 0.37, v * 1.0, 16, 2, 92);
    Rgba deep = MakeRgb(34, 70, 96), light = MakeRgb(96, 140, 168);
    Rgba c = Mix(deep, light, 0.35 + 0.5 * r + 0.25 * s);
    // Set after Mix, which works out an alpha of its own. 165 of 255 leaves the surface about 65
    // percent opaque.
    c.a = 165;
    return c;
  });
}

Image PaintStreamWater() {
  return PaintField(128, 128, [](double u, double v) {
    double r = TileFbm(u, v, 4, 4, 95);
    Rgba c = Mix(MakeRgb(60, 92, 104), MakeRgb(130, 160, 170), 0.4 + 0.6 * r);
    c.a = 185;
    return c;
  });
}

namespace {

// Crown clumps inside a silhouette; inside(x, y) in pixels gives a 0..1 weight.
template <typename Inside>
void PaintCrown(Image* img, Rng* rng, int clumps, double rmin, double rmax, Rgba dark, Rgba light, Inside inside) {
  // clumps counts attempts, not discs: points are picked over the whole picture and those outside
  // the silhouette are dropped. Discs reach past the silhouette by their radius, which roughens
  // the outline.
  int w = img->width(), h = img->height();
  Stroke s(w, h);
  for (int k = 0; k < clumps; ++k) {
    double x = rng->Range(0, w), y = rng->Range(0, h);
    double in = inside(x, y);
    // A weight of 0.4 keeps about 40 percent of the points. Uniform is drawn just for points
    // inside, so changing a silhouette also shifts the random numbers after it.
    if (in <= 0 || rng->Uniform() > in) continue;
    // Upper-left clumps catch the light.
    double lit = Clamp(0.5 + 0.5 * ((w * 0.5 - x) / w + (h * 0.5 - y) / h) + rng->Range(-0.25, 0.25), 0, 1);
    s.Disc(x, y, rng->Range(rmin, rmax));
    s.Paint(img, Mix(dark, light, lit));
    s.Clear();
  }
}

// Rows run from yTop, the smaller number, down to yBottom, while t is 0 at the foot and 1 at the
// top.
void PaintTrunk(Image* img, double xBottom, double wBottom, double xTop, double wTop, double yBottom, double yTop,
                Rgba c, Rng* rng, bool birch) {
  for (int y = int(yTop); y < int(yBottom); ++y) {
    double t = (yBottom - y) / (yBottom - yTop);
    double cx = Lerp(xBottom, xTop, t), hw = Lerp(wBottom, wTop, t) * 0.5;
    for (int x = int(cx - hw - 1); x <= int(cx + hw + 1); ++x) {
      double d = std::fabs(x + 0.5 - cx);
      double cov = Clamp(hw + 0.5 - d, 0, 1);
      if (cov <= 0) continue;
      // Together with the next line this gives 0.85 at the left side and 0.71 at the right,
      // matching the crowns, which are lit from the left. The tiny addend avoids a division by
      // zero for a trunk of no width.
      double shade = 0.75 + 0.35 * (x + 0.5 - (cx - hw)) / (2 * hw + 1e-9);
      shade = 1.15 - shade * 0.4;
      Rgba col = Scale(c, shade);
      // The dark bars recur about every 20 rows, as 0.35 * 20 = 7; the sine makes them irregular,
      // and about one pixel in five is left pale.
      if (birch && (int(y * 0.35 + std::sin(y * 0.9) * 2) % 7 == 0) && rng->Uniform() < 0.8)
        col = MakeRgb(40, 38, 36);
      img->Blend(x, y, col, cov);
    }
  }
}

}  // namespace

// The empty ground has zero alpha but a colour close to the object's own, so filtered edges do not
// take on a foreign tint. A trunk is painted before its crown, which has to cover it.
Image PaintTree(TreeType type) {
  Rng rng(0x54524545u + uint32_t(type));
  switch (type) {
    case kTreePine: {
      Image img(128, 256, MakeRgb(44, 64, 34, 0));
      PaintTrunk(&img, 64, 12, 64, 6, 256, 60, MakeRgb(150, 92, 60), &rng, false);
      PaintCrown(&img, &rng, 2600, 4, 9, MakeRgb(28, 52, 28), MakeRgb(76, 108, 52), [](double x, double y) {
        double dy = (y - 62) / 52.0, dx = (x - 64) / 58.0;
        return dx * dx + dy * dy * 1.4 < 1 ? 1.0 - 0.6 * (dx * dx) : 0.0;
      });
      return img;
    }
    case kTreeSpruce: {
      Image img(128, 256, MakeRgb(30, 50, 30, 0));
      PaintTrunk(&img, 64, 10, 64, 4, 256, 20, MakeRgb(96, 70, 50), &rng, false);
      PaintCrown(&img, &rng, 5200, 3, 7, MakeRgb(20, 40, 26), MakeRgb(52, 86, 50), [](double x, double y) {
        if (y < 6 || y > 232) return 0.0;
        // Widens downwards like a cone: at y = 119 half is 32. The sine narrows it by up to 40
        // percent every 22 rows or so, which makes the tiers of branches.
        double half = (y - 6) / 226.0 * 60 + 2;
        double tier = 0.8 + 0.2 * std::sin(y * 0.28);
        return std::fabs(x - 64) < half * tier ? 1.0 : 0.0;
      });
      return img;
    }
    case kTreeBirch: {
      Image img(128, 256, MakeRgb(80, 110, 56, 0));
      PaintTrunk(&img, 64, 10, 62, 5, 256, 40, MakeRgb(226, 224, 214), &rng, true);
      PaintCrown(&img, &rng, 2400, 4, 8, MakeRgb(64, 96, 42), MakeRgb(148, 176, 86), [](double x, double y) {
        double dy = (y - 80) / 76.0, dx = (x - 64) / 56.0;
        return dx * dx + dy * dy < 1 ? 1.0 : 0.0;
      });
      return img;
    }
    case kTreeSapling: {
      Image img(64, 128, MakeRgb(36, 60, 34, 0));
      PaintTrunk(&img, 32, 5, 32, 2, 128, 90, MakeRgb(100, 74, 52), &rng, false);
      PaintCrown(&img, &rng, 1500, 2, 4.5, MakeRgb(28, 54, 30), MakeRgb(70, 110, 58), [](double x, double y) {
        if (y < 4 || y > 114) return 0.0;
        double half = (y - 4) / 110.0 * 28 + 1;
        return std::fabs(x - 32) < half ? 1.0 : 0.0;
      });
      return img;
    }
    case kTreeBush: {
      Image img(128, 128, MakeRgb(52, 80, 40, 0));
      PaintCrown(&img, &rng, 2200, 4, 8, MakeRgb(40, 66, 32), MakeRgb(104, 140, 64), [](double x, double y) {
        double dx = (x - 64) / 60.0, dy = (y - 74) / 54.0;
        return dx * dx + dy * dy < 1 && y < 124 ? 1.0 : 0.0;
      });
      return img;
    }
    case kTreeBoulder: {
      Image img(128, 96, MakeRgb(110, 108, 100, 0));
      for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
          double dx = (x + 0.5 - 64) / 62.0, dy = (y + 0.5 - 62) / 60.0;
          // Below the centre dy counts four times as much, which halves the radius from 60 to 30
          // pixels and gives a dome on a shallow base.
          double r = dx * dx + (dy < 0 ? dy * dy : dy * dy * 4);
          double edge = 1 + 0.08 * std::sin(std::atan2(dy, dx) * 5);
          double cov = Clamp((edge - r) * 40, 0, 1);
          if (cov <= 0) continue;
          double lit = Clamp(0.75 - 0.45 * dx - 0.5 * dy, 0.35, 1.1);
          double n = Fbm(x, y, 12, 3, 333);
          Rgba c = Scale(MakeRgb(132, 128, 118), lit * (0.9 + 0.2 * n));
          if (Fbm(x, y, 9, 2, 334) > 0.35) c = Mix(c, MakeRgb(150, 156, 96), 0.5);
          img.Blend(x, y, c, cov);
        }
      return img;
    }
    case kTreePost:
    default: {
      // Opaque apart from the margins, with the brightness rising from 0.8 on the left to 1.16 on
      // the right before the noise is added.
      Image img(16, 128, MakeRgb(110, 84, 56, 0));
      for (int y = 2; y < 128; ++y)
        for (int x = 3; x < 13; ++x) img.Set(x, y, Scale(MakeRgb(122, 94, 64), 0.8 + 0.04 * (x - 3) + 0.1 * Fbm(x, y, 6, 2, 5)));
      return img;
    }
  }
}

Image PaintControlFlag() {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (y >= 56) {
        img.Set(x, y, MakeRgb(120, 116, 110));
        continue;
      }
      // The factor 64 / 56 makes the diagonal run from corner to corner of the area above the grey
      // rows: in row 28 the white ends after x = 30.
      bool upper = x + 0.5 < (56 - (y + 0.5)) * 64.0 / 56.0;
      img.Set(x, y, upper ? MakeRgb(246, 246, 242) : MakeRgb(240, 104, 24));
    }
  return img;
}

Image PaintWaterRings() {
  Image img(64, 64, MakeRgb(0, 255, 0));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32) / 32.0;
      // The sum becomes the alpha: about 255 on the outer ring at r = 0.82 and 89 on the inner one
      // at 0.62. Pixels under 0.04 keep the green ground.
      double ring = std::exp(-std::pow((r - 0.82) / 0.07, 2)) + 0.35 * std::exp(-std::pow((r - 0.62) / 0.05, 2));
      if (ring < 0.04) continue;
      img.Set(x, y, MakeRgb(226, 238, 250, int(255 * Clamp(ring, 0, 1))));
    }
  return img;
}

Image PaintPlantAtlas() {
  const int n = 256;
  Image img(n, n, MakeRgb(0, 255, 0));
  Rng rng(0x504C4E54u);
  Stroke s(n, n);
  // Left strip: pale leafy texels shared by rosettes and (tinted) branches.
  for (int y = 0; y < int(0.86 * n); ++y)
    for (int x = 0; x < int(0.28 * n); ++x) {
      double u = (x + 0.5) / n, v = (y + 0.5) / n;
      // Inside the rosette leaf triangle (0.01, 0.85) (0.27, 0) (0.01, 0.01), or the branch strip.
      bool rosette = u >= 0.005 && v <= 0.86 && u <= 0.01 + 0.26 * (1 - v / 0.85) + 0.01;
      bool branch = u <= 0.125 && v <= 0.5;
      if (!rosette && !branch) continue;
      // The vein runs at 45 percent of the leaf's width and fades within about 3 pixels, since 256
      // / 90 is 2.8.
      double vein = std::exp(-std::pow((u - 0.01 - 0.26 * (1 - v / 0.85) * 0.45) * 90, 2));
      Rgba c = Mix(MakeRgb(120, 150, 96), MakeRgb(176, 196, 150), 0.5 + 0.5 * Fbm(x, y, 10, 2, 7) + 0.4 * vein);
      img.Set(x, y, c);
    }
  // Grass blades fanning from the bottom edge (u 0..0.66) to the tip at (0.33, 0).
  for (int k = 0; k < 26; ++k) {
    double bx = rng.Range(0.02, 0.64) * n, tx = (0.33 + rng.Range(-0.05, 0.05)) * n, ty = rng.Range(0.0, 0.12) * n;
    Rgba c = Mix(MakeRgb(62, 104, 40), MakeRgb(150, 170, 84), rng.Uniform());
    // Two segments meet half way up, 5 wide and then 2.2, which tapers the blade. Blades cover the
    // left strip where they overlap it.
    s.Segment(bx, n - 1, Lerp(bx, tx, 0.5), Lerp(n - 1, ty, 0.5), 5.0);
    s.Segment(Lerp(bx, tx, 0.5), Lerp(n - 1, ty, 0.5), tx, ty, 2.2);
    s.Paint(&img, c);
    s.Clear();
  }
  // Fern frond: midrib along the top edge from u 0.33 to 1, leaflets hanging towards (0.66, 1).
  for (int x = int(0.33 * n); x < n; ++x) {
    double u = (x + 0.5) / n;
    for (int y = 0; y < 5; ++y) img.Set(x, y, MakeRgb(70, 104, 44));
    if (x % 6 != 0) continue;
    // Leaflets shorten along the frond, from about 238 pixels at u = 0.33 to about 8 at the tip.
    double len = (1.0 - (u - 0.33) / 0.67) * 0.9 * n + 8;
    double ex = Lerp(x, 0.66 * n, 0.35), ey = std::min(len, double(n - 2));
    s.Segment(x, 3, ex, ey, 4.5);
    s.Paint(&img, Mix(MakeRgb(58, 110, 42), MakeRgb(110, 150, 70), rng.Uniform()));
    s.Clear();
  }
  return img;
}

// Rain and snow are seen small and edge-on, from their smallest mip levels: drawn on a
// transparent ground so that the filtering keeps their own colour instead of mixing in green.
Image PaintRain() {
  Image img(16, 64, MakeRgb(200, 210, 226, 0));
  for (int y = 2; y < 62; ++y)
    for (int x = 6; x < 10; ++x) {
      // Half way down, the alpha reaches 210 in columns 7 and 8 and 127 in columns 6 and 9;
      // towards both ends it falls to 60.
      double a = std::sin((y - 2) / 60.0 * kPi) * (x == 7 || x == 8 ? 1.0 : 0.45);
      img.Set(x, y, MakeRgb(200, 210, 226, int(60 + 150 * a)));
    }
  return img;
}

Image PaintSnow() {
  Image img(64, 64, MakeRgb(250, 252, 255, 0));
  Stroke s(64, 64);
  for (int q = 0; q < 4; ++q) {
    // One flake per quarter, each 1 pixel larger and turned 0.3 radians further than the one
    // before. The longest arm, 12, still fits its 32-pixel quarter.
    double cx = (q % 2) * 32 + 16, cy = (q / 2) * 32 + 16, r = 9 + q;
    for (int arm = 0; arm < 6; ++arm) {
      double a = arm * kPi / 3 + q * 0.3;
      s.Segment(cx, cy, cx + std::cos(a) * r, cy + std::sin(a) * r, 2.0);
    }
    s.Disc(cx, cy, 2.5);
  }
  s.Paint(&img, MakeRgb(250, 252, 255));
  return img;
}

Image PaintHeadlampVignette() {
  Image img(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Measured from a point 12 pixels below the middle. The black is clear up to r = 0.25, half
      // opaque at 0.65 and solid from 1.05.
      double r = std::hypot((x + 0.5 - 128) / 128.0, (y + 0.5 - 140) / 128.0);
      img.Set(x, y, MakeRgb(0, 0, 0, int(std::lround(255 * SmoothStep(0.25, 1.05, r)))));
    }
  return img;
}

Image PaintGroundDetail() {
  return PaintField(256, 256, [](double u, double v) {
    // Stays between about 218 and 254, so the grey does not pass 255.
    int g = int(std::lround(236 + 18 * TileFbm(u, v, 16, 3, 99)));
    return MakeRgb(g, g, g);
  });
}

// These paths start at out itself, not at the map folder. JPEG stores no alpha, so it serves just
// the opaque ground detail, while the others go out as TGA.
bool WriteWorldTextures(const std::string& out) {
  bool ok = true;
  ok &= WriteTga(out, "misc/waterrings.tga", PaintWaterRings());
  ok &= WriteTga(out, "misc/plantsdark.tga", PaintPlantAtlas());
  ok &= WriteTga(out, "misc/rain.tga", PaintRain());
  ok &= WriteTga(out, "misc/snow.tga", PaintSnow());
  ok &= WriteTga(out, "misc/headlamp.tga", PaintHeadlampVignette());
  ok &= WriteJpeg(out, "misc/grounddetail.jpg", PaintGroundDetail());
  return ok;
}

}  // namespace mkdata::world
