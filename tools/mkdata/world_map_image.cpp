// The orienteering map of maps/intro drawn from the terrain itself: vegetation colours,
// contours every 5 units with thicker index contours every 25, water, marsh, paths, the fence,
// boulders and single trees; cut into 512-pixel chunks listed in map.txt, and a preview.
#include <algorithm>
#include <cmath>
#include <memory>

#include "world_files.h"
#include "world_image.h"

namespace mkdata::world {

namespace {

const Rgba kWhite = MakeRgb(255, 255, 255);
const Rgba kYellow = MakeRgb(255, 190, 70);
const Rgba kLightYellow = MakeRgb(255, 224, 160);
const Rgba kGreen1 = MakeRgb(200, 234, 190);
const Rgba kGreen2 = MakeRgb(140, 206, 126);
const Rgba kOlive = MakeRgb(172, 168, 52);
const Rgba kWater = MakeRgb(120, 196, 236);
const Rgba kBlue = MakeRgb(0, 140, 214);
const Rgba kBrown = MakeRgb(196, 100, 36);
const Rgba kBlack = MakeRgb(24, 24, 24);
const Rgba kTreeGreen = MakeRgb(40, 150, 60);

Rgba CoverColour(Cover c) {
  switch (c) {
    case kCoverForestSlow: return kGreen1;
    case kCoverForestDense: return kGreen2;
    case kCoverOpen: return kYellow;
    case kCoverRough: return kLightYellow;
    case kCoverLake: return kWater;
    case kCoverField: return kOlive;
    case kCoverMarsh:
    case kCoverForest:
    default: return kWhite;
  }
}

// Catmull-Rom interpolation of the grid heights: smooth contours over the same surface.
double SmoothHeight(const World& w, double x, double z) {
  double fx = Clamp(x / World::kCell, 0.0, World::kNx - 1.0001), fz = Clamp(z / World::kCell, 0.0, World::kNz - 1.0001);
  int i = int(fx), j = int(fz);
  double tx = fx - i, tz = fz - j;
  auto cr = [](double p0, double p1, double p2, double p3, double t) {
    return p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
  };
  double col[4];
  for (int k = -1; k <= 2; ++k) {
    int jj = std::clamp(j + k, 0, World::kNz - 1);
    double r[4];
    for (int m = -1; m <= 2; ++m) r[m + 1] = w.GridHeight(std::clamp(i + m, 0, World::kNx - 1), jj);
    col[k + 1] = cr(r[0], r[1], r[2], r[3], tx);
  }
  return cr(col[0], col[1], col[2], col[3], tz);
}

std::vector<double> ToPixels(const std::vector<Vec2>& line) {
  std::vector<double> xy;
  for (const Vec2& p : line) {
    xy.push_back(MapPixelX(p.x));
    xy.push_back(MapPixelY(p.z));
  }
  return xy;
}

std::unique_ptr<Image> RenderMap(const World& w) {
  const int W = kMapImageWidth, H = kMapImageHeight;
  auto img = std::make_unique<Image>(W, H, kWhite);
  const double s = kMapPixelsPerUnit;

  // Vegetation on a 1-unit grid, blended between cells so the edges are smooth.
  constexpr double kCoverCell = 1.0;
  const int cw = 1024, ch = 1536;
  std::vector<Cover> cover(size_t(cw) * ch);
  for (int j = 0; j < ch; ++j)
    for (int i = 0; i < cw; ++i) {
      double x = (i + 0.5) * kCoverCell, z = (j + 0.5) * kCoverCell;
      cover[size_t(j) * cw + i] = (x < World::kWidth && z < World::kDepth) ? w.CoverAt(x, z) : kCoverForest;
    }
  // Smooth heights on a 1-unit lattice, then bilinear per pixel (the lattice is finer than
  // any contour detail).
  const int hw = cw + 1, hh = ch + 1;
  std::vector<float> lattice(size_t(hw) * hh);
  for (int j = 0; j < hh; ++j)
    for (int i = 0; i < hw; ++i) lattice[size_t(j) * hw + i] = float(SmoothHeight(w, i, j));
  std::vector<float> height(size_t(W) * H);
  for (int py = 0; py < H; ++py) {
    double z = (H - py - 0.5) / s;
    for (int px = 0; px < W; ++px) {
      double x = (px + 0.5) / s;
      bool onMap = x < World::kWidth && z < World::kDepth;
      {
        int i = std::min(int(x), hw - 2), j = std::min(int(z), hh - 2);
        double tx = x - i, tz = z - j;
        const float* l = &lattice[size_t(j) * hw + i];
        height[size_t(py) * W + px] = float(Lerp(Lerp(l[0], l[1], tx), Lerp(l[hw], l[hw + 1], tx), tz));
      }
      if (!onMap) continue;
      double gx = x / kCoverCell - 0.5, gz = z / kCoverCell - 0.5;
      int i0 = std::clamp(int(std::floor(gx)), 0, cw - 1), j0 = std::clamp(int(std::floor(gz)), 0, ch - 1);
      int i1 = std::min(i0 + 1, cw - 1), j1 = std::min(j0 + 1, ch - 1);
      double tx = Clamp(gx - i0, 0, 1), tz = Clamp(gz - j0, 0, 1);
      double acc[3] = {0, 0, 0};
      const int ii[2] = {i0, i1}, jj[2] = {j0, j1};
      for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a) {
          double wt = (a ? tx : 1 - tx) * (b ? tz : 1 - tz);
          Rgba c = CoverColour(cover[size_t(jj[b]) * cw + ii[a]]);
          acc[0] += c.r * wt;
          acc[1] += c.g * wt;
          acc[2] += c.b * wt;
        }
      // Water follows the real surface: wherever the ground lies below the lake.
      if (w.LakeCell(std::min(int(x / World::kCell), World::kNx - 2), std::min(int(z / World::kCell), World::kNz - 2)) &&
          w.Height(x, z) < w.lakeLevel) {
        acc[0] = kWater.r;
        acc[1] = kWater.g;
        acc[2] = kWater.b;
      }
      img->Set(px, py, MakeRgb(int(std::lround(acc[0])), int(std::lround(acc[1])), int(std::lround(acc[2]))));
    }
  }

  // Marsh: short horizontal blue lines.
  for (int py = 0; py < H; ++py) {
    if (py % 6 > 1) continue;
    double z = (H - py - 0.5) / s;
    for (int px = 0; px < W; ++px) {
      double x = (px + 0.5) / s;
      if (x >= World::kWidth || z >= World::kDepth) continue;
      if (cover[size_t(std::min(int(z / kCoverCell), ch - 1)) * cw + std::min(int(x / kCoverCell), cw - 1)] != kCoverMarsh)
        continue;
      if ((px / 14 + py / 6) % 5 == 4) continue;  // breaks in the lines
      img->Blend(px, py, kBlue, py % 6 == 0 ? 1.0 : 0.45);
    }
  }

  // Contours from the surface, as lines of constant height: a pixel lies on the 5-unit level
  // when its height is within half a line width (in height) of it.
  for (int py = 1; py + 1 < H; ++py)
    for (int px = 1; px + 1 < W; ++px) {
      double x = (px + 0.5) / s, z = (H - py - 0.5) / s;
      if (x >= World::kWidth - 0.5 || z >= World::kDepth - 0.5) continue;
      const float* hp = &height[size_t(py) * W + px];
      double h = hp[0];
      double gx = (hp[1] - hp[-1]) * 0.5, gy = (hp[W] - hp[-W]) * 0.5;  // per pixel
      double g = std::sqrt(gx * gx + gy * gy);
      if (g < 1e-4) continue;
      double level = std::round(h / 5.0) * 5.0;
      bool index = int(std::lround(level / 5.0)) % 5 == 0;
      double dpx = std::fabs(h - level) / g;
      double width = index ? 3.6 : 2.0;
      double cov = Clamp(width * 0.5 + 0.5 - dpx, 0, 1);
      if (cov <= 0) continue;
      // No contours under the water.
      if (w.InLake(x, z) || w.Height(x, z) < w.lakeLevel) continue;
      img->Blend(px, py, kBrown, cov);
    }

  Stroke stroke(W, H);
  // The lake shore: a thin dark line where the water surface meets the ground.
  for (int py = 1; py + 1 < H; ++py)
    for (int px = 1; px + 1 < W; ++px) {
      double x = (px + 0.5) / s, z = (H - py - 0.5) / s;
      if (x >= World::kWidth || z >= World::kDepth) continue;
      int ci = std::min(int(x / World::kCell), World::kNx - 2), cj = std::min(int(z / World::kCell), World::kNz - 2);
      if (!w.LakeCell(ci, cj)) continue;
      double d = w.Height(x, z) - w.lakeLevel;
      double gx = w.Height(x + 0.5, z) - w.Height(x - 0.5, z), gz = w.Height(x, z + 0.5) - w.Height(x, z - 0.5);
      double g = std::sqrt(gx * gx + gz * gz) / s;  // height change per pixel
      if (g < 1e-4) continue;
      double dpx = std::fabs(d) / g;
      img->Blend(px, py, kBlack, Clamp(1.6 * 0.5 + 0.5 - dpx, 0, 1));
    }

  // The stream.
  stroke.Polyline(ToPixels(w.stream), 3.0);
  stroke.Paint(img.get(), kBlue);
  stroke.Clear();

  // Paths and the track.
  for (const PathLine& pl : w.paths) {
    if (pl.track)
      stroke.Polyline(ToPixels(pl.pts), 4.0);
    else
      stroke.Polyline(ToPixels(pl.pts), 2.8, 14, 5);
    stroke.Paint(img.get(), kBlack);
    stroke.Clear();
  }

  // The fence round the out-of-bounds field, with ticks on the outside.
  {
    std::vector<Vec2> ring = w.fence;
    ring.push_back(w.fence.front());
    stroke.Polyline(ToPixels(ring), 2.2);
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      Vec2 a = ring[i], b = ring[i + 1], d = b - a;
      double len = Length(d);
      Vec2 out{d.z / len, -d.x / len};  // right of a counter-clockwise edge points out
      for (double t = 6; t < len - 3; t += 12) {
        Vec2 p = a + d * (t / len), q = p + out * 3.0;
        stroke.Segment(MapPixelX(p.x), MapPixelY(p.z), MapPixelX(q.x), MapPixelY(q.z), 1.8);
      }
    }
    stroke.Paint(img.get(), kBlack);
    stroke.Clear();
  }

  // Knolls too small for a contour ring of their own get the small-knoll dot.
  for (const Feature& f : w.features) {
    if (f.kind != kFeatKnoll) continue;
    double top = SmoothHeight(w, f.p.x, f.p.z), level = std::floor(top / 5.0) * 5.0;
    bool ring = top - level > 0.2;
    for (int k = 0; k < 24 && ring; ++k) {
      double a = k * kPi / 12;
      ring = SmoothHeight(w, f.p.x + 24 * std::cos(a), f.p.z + 24 * std::sin(a)) < level;
    }
    if (ring) continue;
    stroke.Disc(MapPixelX(f.p.x), MapPixelY(f.p.z), 4.5);
    stroke.Paint(img.get(), kBrown);
    stroke.Clear();
  }

  // Boulders and single trees from map.trees.
  for (const PlacedTree& t : w.placedTrees) {
    if (t.type == kTreeBoulder) {
      stroke.Disc(MapPixelX(t.p.x), MapPixelY(t.p.z), 3.4);
      stroke.Paint(img.get(), kBlack);
      stroke.Clear();
    } else if (t.type == kTreePine || t.type == kTreeBirch) {
      stroke.Disc(MapPixelX(t.p.x), MapPixelY(t.p.z), 6.0);
      stroke.Paint(img.get(), kTreeGreen);
      stroke.Clear();
      stroke.Disc(MapPixelX(t.p.x), MapPixelY(t.p.z), 3.6);
      stroke.Paint(img.get(), CoverColour(w.CoverAt(t.p.x, t.p.z)));
      stroke.Clear();
    }
  }

  // Magnetic north lines every 250 units.
  for (double x = 125; x < World::kWidth; x += 250) {
    for (int py = 0; py < int(World::kDepth * s); ++py)
      for (int dx = -1; dx <= 1; ++dx) {
        int px = int(MapPixelX(x)) + dx;
        img->Blend(px, py + (H - int(World::kDepth * s)), kBlue, dx == 0 ? 1.0 : 0.35);
      }
  }
  return img;
}

}  // namespace

const Image& GetMapImage(const World& w) {
  static std::unique_ptr<Image> img;
  if (!img) img = RenderMap(w);
  return *img;
}

bool WriteMapImage(const World& w, const std::string& out) {
  const std::string m = kMapFolder;
  const Image& img = GetMapImage(w);
  const int chunk = 512, cols = kMapImageWidth / chunk, rows = kMapImageHeight / chunk;
  const double units = chunk / kMapPixelsPerUnit;
  std::string txt = Fmt("\n=map=\nnumsections=%d\n", cols * rows);
  bool ok = true;
  int n = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c, ++n) {
      Image part(chunk, chunk);
      for (int y = 0; y < chunk; ++y)
        for (int x = 0; x < chunk; ++x) part.Set(x, y, img.Get(c * chunk + x, r * chunk + y));
      std::string name = Fmt("mapimage/chunk%02d.jpg", n);
      ok &= WriteJpeg(out, m + "/" + name, part, 90);
      double x0 = c * units, z1 = kMapImageHeight / kMapPixelsPerUnit - r * units;
      txt += Fmt("sec%02d=%s\ndim%02d=%d %d %d %d\n", n, name.c_str(), n, int(x0), int(z1 - units), int(x0 + units), int(z1));
    }
  ok &= WriteOut(out, m + "/map.txt", txt);
  // The quick-leg preview: the whole map in a square, north up.
  Image small = img.Downsample(kMapImageWidth / 12, kMapImageHeight / 12);
  Image preview(256, 256, kWhite);
  int ox = (256 - small.width()) / 2;
  for (int y = 0; y < small.height() && y < 256; ++y)
    for (int x = 0; x < small.width(); ++x) preview.Set(ox + x, y, small.Get(x, y));
  ok &= WriteJpeg(out, m + "/map0000.jpg", preview, 90);
  return ok;
}

}  // namespace mkdata::world
