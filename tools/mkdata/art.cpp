/*
 * Draws the shared decorations of the interface pictures onto a Canvas, taking its textures from
 * Fbm noise. Slowly changing noise is sampled once into a Field and then read back per pixel,
 * while DrawContours accepts any height function. PaintPaper replaces every pixel, so it has to
 * run before the others, which blend over what is there and show in call order. Equal seeds give
 * equal pictures.
 */
#include "art.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mkdata {

namespace {
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

// The warp shifts the lookup by at most 0.4 of a noise cell each way, with separate seeds for the
// two directions. A larger scale gives broader hills; it must not be zero.
float Terrain(float x, float y, uint32_t seed, float scale) {
  float nx = x / scale, ny = y / scale;
  // A little domain warp makes the hills look less like noise.
  float wx = Fbm(nx + 3.1f, ny - 1.7f, seed + 7, 3) - 0.5f;
  float wy = Fbm(nx - 5.3f, ny + 2.9f, seed + 9, 3) - 0.5f;
  return Fbm(nx + wx * 0.8f, ny + wy * 0.8f, seed, 4);
}

// The two extra columns and rows put samples past the far edges: width 1024 with step 8 gives 130
// columns, the last at 1032. fn is called only here and is not kept.
Field::Field(int width, int height, int step, const std::function<float(float, float)>& fn)
    : cols_(width / step + 2), rows_(height / step + 2), step_(step), v_(size_t(cols_) * rows_) {
  for (int j = 0; j < rows_; ++j)
    for (int i = 0; i < cols_; ++i) v_[size_t(j) * cols_ + i] = fn(float(i * step), float(j * step));
}

float Field::operator()(float x, float y) const {
  // Stopping just short of the last sample keeps i at cols_ - 2 or less, so r0[1] and the row
  // below it exist.
  float gx = std::clamp(x / float(step_), 0.f, float(cols_ - 1) - 0.001f);
  float gy = std::clamp(y / float(step_), 0.f, float(rows_ - 1) - 0.001f);
  int i = int(gx), j = int(gy);
  float fx = gx - float(i), fy = gy - float(j);
  const float* r0 = &v_[size_t(j) * cols_ + i];
  const float* r1 = r0 + cols_;
  return (r0[0] + (r0[1] - r0[0]) * fx) * (1 - fy) + (r1[0] + (r1[1] - r1[0]) * fx) * fy;
}

void PaintPaper(Canvas& c, uint32_t seed, const Rgba& base) {
  Field clouds(c.width(), c.height(), 8, [&](float x, float y) { return Fbm(x / 260.f, y / 260.f, seed + 101, 3); });
  Random grainRnd(seed);
  c.Paint([&](float x, float y) {
    float grain = grainRnd.Unit() - 0.5f;
    float cloud = clouds(x, y) - 0.5f;
    float k = 1.f + grain * 0.035f + cloud * 0.05f;
    Rgba p = Scale(base, k);
    p.b = Clamp01(p.b - cloud * 0.02f);
    p.a = 1;
    return p;
  });
}

void DrawContours(Canvas& c, const std::function<float(float, float)>& height, float interval, float width,
                  const Rgba& colour, const std::function<float(float, float)>& alphaAt) {
  const int w = c.width(), h = c.height();
  // Height samples on the pixel grid, then the distance to the nearest level line from the
  // local gradient, so lines keep their width on steep and flat ground alike.
  std::vector<float> v(size_t(w + 1) * (h + 1));
  // Dividing by the interval puts level lines at whole numbers: height 0.05 with interval 0.022
  // becomes 2.27, nearest to level 2. The extra row and column give the last pixels all four
  // corners.
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) v[size_t(y) * (w + 1) + x] = height(float(x), float(y)) / interval;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float a = v[size_t(y) * (w + 1) + x], b = v[size_t(y) * (w + 1) + x + 1];
      float d = v[size_t(y + 1) * (w + 1) + x], e = v[size_t(y + 1) * (w + 1) + x + 1];
      float centre = (a + b + d + e) * 0.25f;
      float gx = ((b - a) + (e - d)) * 0.5f, gy = ((d - a) + (e - b)) * 0.5f;
      float grad = std::sqrt(gx * gx + gy * gy) + 1e-6f;
      float level = std::round(centre);
      float dist = std::fabs(centre - level) / grad;
      bool index = (int(level) % 5) == 0;
      float lw = index ? width * 1.7f : width;
      float cov = Clamp01(lw * 0.5f - dist + 0.5f);
      if (cov <= 0) continue;
      float k = alphaAt ? alphaAt(float(x) + 0.5f, float(y) + 0.5f) : 1.f;
      c.Blend(x, y, colour, cov * k);
    }
}

void DrawNorthLines(Canvas& c, float spacing, float width, const Rgba& colour) {
  // The lines overshoot by two pixels so their round ends fall outside the picture. The loop ends
  // only if spacing is above zero.
  for (float x = spacing * 0.5f; x < float(c.width()); x += spacing)
    c.Line(x, -2, x, float(c.height()) + 2, width, colour);
}

void Vignette(Canvas& c, float strength) {
  const float cx = float(c.width()) * 0.5f, cy = float(c.height()) * 0.5f;
  const float r = std::hypot(cx, cy);
  c.Overlay([&](float x, float y) {
    float d = std::hypot(x - cx, y - cy) / r;
    // Nothing is tinted within 0.55 of the way to a corner. At 0.775 k is 0.5, and squaring it
    // leaves a quarter of strength.
    float k = Clamp01((d - 0.55f) / 0.45f);
    return Rgba{0.22f, 0.18f, 0.1f, k * k * strength};
  });
}

void Panel(Canvas& c, float x0, float y0, float x1, float y1, float radius, float fillAlpha) {
  // The shadow goes first so the panel lies over it. Using a quarter of the distance stretches the
  // soft edge from one pixel to four.
  c.FillSdf(
      [=](float x, float y) { return SdRoundRect(x, y, x0 + 3, y0 + 4, x1 + 3, y1 + 4, radius) * 0.25f; },
      Rgba{0.2f, 0.15f, 0.05f, 0.10f}, x0 - 8, y0 - 8, x1 + 12, y1 + 12);
  c.FillRoundRect(x0, y0, x1, y1, radius, Rgba{1, 1, 0.985f, fillAlpha});
  c.StrokeRoundRect(x0, y0, x1, y1, radius, 1.4f, WithAlpha(colours::kPanelEdge, 0.45f));
}

void ControlFlag(Canvas& c, float cx, float cy, float size, float alpha) {
  float h = size * 0.5f;
  c.FillRect(cx - h, cy - h, cx + h, cy + h, Rgba{1, 1, 1, alpha});
  c.FillPolygon({cx + h, cy - h, cx + h, cy + h, cx - h, cy + h}, WithAlpha(colours::kFlagOrange, alpha));
  c.StrokeRoundRect(cx - h, cy - h, cx + h, cy + h, 0.5f, std::max(1.f, size * 0.03f),
                    Rgba{0.35f, 0.25f, 0.15f, 0.6f * alpha});
}

void CompassRose(Canvas& c, float cx, float cy, float r, const Rgba& colour) {
  c.StrokeCircle(cx, cy, r, std::max(1.f, r * 0.02f), colour);
  c.StrokeCircle(cx, cy, r * 0.82f, std::max(1.f, r * 0.012f), colour);
  for (int i = 0; i < 72; ++i) {
    float a = float(i) * 6.2831853f / 72.f;
    // Ticks stand 5 degrees apart, longest every 45. Multiples of 9 also divide by 3, so they are
    // tested first.
    float len = (i % 9 == 0) ? 0.16f : (i % 3 == 0 ? 0.1f : 0.06f);
    c.Line(cx + std::cos(a) * r * 0.82f, cy + std::sin(a) * r * 0.82f, cx + std::cos(a) * r * (0.82f + len * 0.9f),
           cy + std::sin(a) * r * (0.82f + len * 0.9f), std::max(1.f, r * 0.012f), colour);
  }
  for (int i = 0; i < 8; ++i) {
    // The quarter turn back makes point 0 aim up, since y grows downwards.
    float a = float(i) * 0.78539816f - 1.5707963f;
    float len = (i % 2 == 0) ? 0.78f : 0.45f;
    float wide = (i % 2 == 0) ? 0.11f : 0.08f;
    float tx = cx + std::cos(a) * r * len, ty = cy + std::sin(a) * r * len;
    float lx = cx + std::cos(a - 1.5707963f) * r * wide, ly = cy + std::sin(a - 1.5707963f) * r * wide;
    float rx = cx + std::cos(a + 1.5707963f) * r * wide, ry = cy + std::sin(a + 1.5707963f) * r * wide;
    // Each point is split along its axis into a full and a paler half.
    c.FillPolygon({tx, ty, lx, ly, cx, cy}, colour);
    c.FillPolygon({tx, ty, rx, ry, cx, cy}, WithAlpha(colour, colour.a * 0.45f));
  }
}

}  // namespace mkdata
