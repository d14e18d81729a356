/*
 * Rasterises shapes and noise into a float pixel buffer and converts it to 8-bit RGBA. Most shapes
 * are expressed as a signed distance and passed to FillSdf, which turns distance into coverage and
 * hands each pixel to Blend; Polyline gathers its distances first and then blends once. Colours
 * come in straight, are stored multiplied by alpha, and are divided again in Get and ToRgba8.
 * BleedColours works from the finished pixels, so it belongs after all drawing and before ToRgba8,
 * which reads its result.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace mkdata {

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Each step can be undone modulo 2^32, so different inputs never give the same output.
uint32_t HashInt(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// Only 24 bits are kept because a float holds that many exactly; the result can reach both 0 and
// 1. Negative coordinates simply wrap when made unsigned.
float Lattice(int x, int y, uint32_t seed) {
  return float(HashInt(uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed) & 0xffffff) /
         float(0xffffff);
}

int Wrap(int v, int period) {
  if (period <= 0) return v;
  int m = v % period;
  // The remainder keeps the sign of v, so -1 with period 4 gives -1 here and becomes 3.
  return m < 0 ? m + period : m;
}

}  // namespace

// The top byte of rgb is ignored; alpha comes only from the second argument.
Rgba Hex(uint32_t rgb, float alpha) {
  return Rgba{float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f,
              alpha};
}

Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba WithAlpha(Rgba c, float alpha) {
  c.a = alpha;
  return c;
}

Rgba Scale(Rgba c, float k) {
  c.r = Clamp01(c.r * k);
  c.g = Clamp01(c.g * k);
  c.b = Clamp01(c.b * k);
  return c;
}

// A zero state would stay zero for ever, which is why the constructor replaces seed 0. Results
// depend on the order of calls, since each one advances the state.
uint32_t Random::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// The largest result is just under 1, as 24 bits are divided by 2^24.
float Random::Unit() { return float(Next() >> 8) / float(1 << 24); }

float Random::Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

float ValueNoise(float x, float y, uint32_t seed, int period) {
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  float fx = x - float(ix), fy = y - float(iy);
  // This curve is flat at both ends, so cells join without creases. A fraction of 0.25 becomes
  // about 0.156.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // The right neighbour is wrapped separately: with period 4, cell 3 blends back towards column 0,
  // which closes the tile.
  int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
  float a = Lattice(x0, y0, seed), b = Lattice(x1, y0, seed);
  float c = Lattice(x0, y1, seed), d = Lattice(x1, y1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Every octave has half the weight and twice the detail of the one before. Three octaves weigh
// 0.875 together, and dividing by that keeps the sum in 0..1. At least one octave is needed, or
// this divides zero by zero.
float Fbm(float x, float y, uint32_t seed, int octaves, int period) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(x, y, seed + uint32_t(o) * 1013u, period);
    norm += amp;
    x *= 2;
    y *= 2;
    // The coordinates have doubled, so the period must too, or the finer octaves would repeat more
    // often than the first.
    if (period > 0) period *= 2;
    amp *= 0.5f;
  }
  return sum / norm;
}

float SdRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r) {
  float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  float hx = (x1 - x0) * 0.5f - r, hy = (y1 - y0) * 0.5f - r;
  float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  // The box was shrunk by r, and subtracting r grows it back with round corners. For a box 0..10
  // with r 2, the point (12, 5) gives 4 - 2 = 2 and the centre gives -3 - 2 = -5. r should not
  // exceed half the shorter side.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float SdSegment(float x, float y, float ax, float ay, float bx, float by) {
  float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  // Clamping t makes the end points the nearest ones beyond the segment, which gives strokes round
  // ends. A segment of zero length is treated as a point.
  float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.f, 1.f) : 0.f;
  float ex = px - dx * t, ey = py - dy * t;
  return std::sqrt(ex * ex + ey * ey);
}

float SdPolygon(float x, float y, const std::vector<float>& xy) {
  size_t n = xy.size() / 2;
  float d = 1e30f;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    d = std::min(d, SdSegment(x, y, xi, yi, xj, yj));
    // Each edge crossed to the right of the point flips inside. A level edge fails the first test,
    // so the division never sees equal y values.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? -d : d;
}

Canvas::Canvas(int width, int height, Rgba fill) : w_(width), h_(height), px_(size_t(width) * height * 4) {
  for (int i = 0; i < w_ * h_; ++i) {
    px_[4 * i + 0] = fill.r * fill.a;
    px_[4 * i + 1] = fill.g * fill.a;
    px_[4 * i + 2] = fill.b * fill.a;
    px_[4 * i + 3] = fill.a;
  }
}

// Coordinates outside are moved to the nearest edge pixel, whereas Set and Blend ignore them.
Rgba Canvas::Get(int x, int y) const {
  x = std::clamp(x, 0, w_ - 1);
  y = std::clamp(y, 0, h_ - 1);
  const float* p = &px_[(size_t(y) * w_ + x) * 4];
  if (p[3] <= 0) return Rgba{0, 0, 0, 0};
  return Rgba{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

void Canvas::Set(int x, int y, const Rgba& c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  float* p = &px_[(size_t(y) * w_ + x) * 4];
  p[0] = c.r * c.a;
  p[1] = c.g * c.a;
  p[2] = c.b * c.a;
  p[3] = c.a;
}

void Canvas::Blend(int x, int y, const Rgba& c, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  float a = Clamp01(c.a * coverage);
  if (a <= 0) return;
  float* p = &px_[(size_t(y) * w_ + x) * 4];
  float k = 1 - a;
  // Premultiplied storage lets colour and alpha use the same formula. White at 0.25 over opaque
  // black gives 0.25 in each colour and 0.25 + 0.75 = 1 in alpha.
  p[0] = c.r * a + p[0] * k;
  p[1] = c.g * a + p[1] * k;
  p[2] = c.b * a + p[2] * k;
  p[3] = a + p[3] * k;
}

// Pixels are visited row by row from the top, and PaintPaper relies on a fixed order because its
// fn draws from a random stream.
void Canvas::Paint(const std::function<Rgba(float, float)>& fn) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) Set(x, y, fn(float(x) + 0.5f, float(y) + 0.5f));
}

void Canvas::Overlay(const std::function<Rgba(float, float)>& fn) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) Blend(x, y, fn(float(x) + 0.5f, float(y) + 0.5f));
}

void Canvas::FillSdf(const std::function<float(float, float)>& sdf, const Rgba& c, float x0, float y0, float x1,
                     float y1) {
  // The box limits which pixels are tested, so it must enclose the shape. The extra pixel leaves
  // room for the soft edge, and a box wholly off the canvas leaves the loops empty.
  int ix0 = std::max(0, int(std::floor(x0)) - 1), iy0 = std::max(0, int(std::floor(y0)) - 1);
  int ix1 = std::min(w_ - 1, int(std::ceil(x1)) + 1), iy1 = std::min(h_ - 1, int(std::ceil(y1)) + 1);
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      float d = sdf(float(x) + 0.5f, float(y) + 0.5f);
      // Coverage runs from 1 at half a pixel inside, through 0.5 on the outline, to 0 at half a
      // pixel outside. A distance scaled below 1 therefore gives a softer edge.
      float cov = Clamp01(0.5f - d);
      if (cov > 0) Blend(x, y, c, cov);
    }
}

void Canvas::FillRect(float x0, float y0, float x1, float y1, const Rgba& c) {
  FillSdf(
      [=](float x, float y) {
        // The farthest side decides, which keeps the corners square. With y1 at 9.5, the pixel row
        // centred on 9.5 gets distance 0 and half coverage.
        return std::max(std::max(x0 - x, x - x1), std::max(y0 - y, y - y1));
      },
      c, x0, y0, x1, y1);
}

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float r, const Rgba& c) {
  FillSdf([=](float x, float y) { return SdRoundRect(x, y, x0, y0, x1, y1, r); }, c, x0, y0, x1, y1);
}

void Canvas::StrokeRoundRect(float x0, float y0, float x1, float y1, float r, float width, const Rgba& c) {
  // The absolute distance turns the outline into a band, half of width on either side of it.
  FillSdf([=](float x, float y) { return std::fabs(SdRoundRect(x, y, x0, y0, x1, y1, r)) - width * 0.5f; }, c,
          x0 - width, y0 - width, x1 + width, y1 + width);
}

void Canvas::FillCircle(float cx, float cy, float r, const Rgba& c) {
  FillSdf([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, c, cx - r, cy - r, cx + r, cy + r);
}

void Canvas::StrokeCircle(float cx, float cy, float r, float width, const Rgba& c) {
  float o = r + width;
  FillSdf([=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f; }, c, cx - o,
          cy - o, cx + o, cy + o);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, const Rgba& c) {
  FillSdf(
      [=](float x, float y) {
        // Scaled distance, good enough for gentle ellipses.
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        float k = std::sqrt(dx * dx + dy * dy);
        // k is 1 on the rim. With radii 100 and 10, a point 10 pixels beyond the long end counts
        // as only 1 away, so the edge is softer there.
        return (k - 1) * std::min(rx, ry);
      },
      c, cx - rx, cy - ry, cx + rx, cy + ry);
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, const Rgba& c) {
  float h = width * 0.5f;
  FillSdf([=](float x, float y) { return SdSegment(x, y, x0, y0, x1, y1) - h; }, c, std::min(x0, x1) - h,
          std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h);
}

void Canvas::Polyline(const std::vector<float>& xy, float width, const Rgba& c, bool closed) {
  size_t n = xy.size() / 2;
  if (n < 2) return;
  const float h = width * 0.5f;
  float minx = 1e30f, miny = 1e30f, maxx = -1e30f, maxy = -1e30f;
  for (size_t i = 0; i < n; ++i) {
    minx = std::min(minx, xy[2 * i]);
    maxx = std::max(maxx, xy[2 * i]);
    miny = std::min(miny, xy[2 * i + 1]);
    maxy = std::max(maxy, xy[2 * i + 1]);
  }
  int x0 = std::max(0, int(std::floor(minx - h)) - 1), y0 = std::max(0, int(std::floor(miny - h)) - 1);
  int x1 = std::min(w_ - 1, int(std::ceil(maxx + h)) + 1), y1 = std::min(h_ - 1, int(std::ceil(maxy + h)) + 1);
  // Leaving here when the line is off the canvas keeps negative sizes out of the buffer allocation
  // below.
  if (x1 < x0 || y1 < y0) return;
  // The distance to the nearest segment, gathered segment by segment over each one's own
  // box, then composited once so joints do not double their alpha.
  const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
  std::vector<float> dist(size_t(bw) * bh, 1e30f);
  size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    size_t j = (i + 1) % n;
    float ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * j], by = xy[2 * j + 1];
    // Pixels outside a segment's own box are too far from it to get coverage, so skipping them
    // changes nothing.
    int sx0 = std::max(x0, int(std::floor(std::min(ax, bx) - h)) - 1);
    int sx1 = std::min(x1, int(std::ceil(std::max(ax, bx) + h)) + 1);
    int sy0 = std::max(y0, int(std::floor(std::min(ay, by) - h)) - 1);
    int sy1 = std::min(y1, int(std::ceil(std::max(ay, by) + h)) + 1);
    for (int y = sy0; y <= sy1; ++y)
      for (int x = sx0; x <= sx1; ++x) {
        float d = SdSegment(float(x) + 0.5f, float(y) + 0.5f, ax, ay, bx, by);
        float& slot = dist[size_t(y - y0) * bw + (x - x0)];
        slot = std::min(slot, d);
      }
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float cov = Clamp01(0.5f - (dist[size_t(y - y0) * bw + (x - x0)] - h));
      if (cov > 0) Blend(x, y, c, cov);
    }
}

void Canvas::FillPolygon(const std::vector<float>& xy, const Rgba& c) {
  float minx = 1e30f, miny = 1e30f, maxx = -1e30f, maxy = -1e30f;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    minx = std::min(minx, xy[i]);
    maxx = std::max(maxx, xy[i]);
    miny = std::min(miny, xy[i + 1]);
    maxy = std::max(maxy, xy[i + 1]);
  }
  FillSdf([&](float x, float y) { return SdPolygon(x, y, xy); }, c, minx, miny, maxx, maxy);
}

void Canvas::Arc(float cx, float cy, float r, float a0, float a1, float width, const Rgba& c) {
  const float kTwoPi = 6.28318531f;
  float span = a1 - a0;
  float ex0 = cx + r * std::cos(a0), ey0 = cy + r * std::sin(a0);
  float ex1 = cx + r * std::cos(a1), ey1 = cy + r * std::sin(a1);
  float o = r + width;
  FillSdf(
      [=](float x, float y) {
        // The angle is measured from a0 and brought into one full turn, so arcs may cross the jump
        // in atan2. With a0 at 6, a point at 0.2 gives -5.8 and then about 0.48. Past the span,
        // the nearer end point is used, which rounds the ends.
        float ang = std::atan2(y - cy, x - cx) - a0;
        while (ang < 0) ang += kTwoPi;
        while (ang >= kTwoPi) ang -= kTwoPi;
        if (ang <= span) return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f;
        return std::min(std::hypot(x - ex0, y - ey0), std::hypot(x - ex1, y - ey1)) - width * 0.5f;
      },
      c, cx - o, cy - o, cx + o, cy + o);
}

// Only the pixels are copied, so BleedColours has to be run on the flipped canvas itself if it is
// wanted.
Canvas Canvas::FlipVertical() const {
  Canvas out(w_, h_);
  for (int y = 0; y < h_; ++y)
    std::copy_n(&px_[size_t(h_ - 1 - y) * w_ * 4], size_t(w_) * 4, &out.px_[size_t(y) * w_ * 4]);
  return out;
}

void Canvas::BleedColours() {
  // Straight colours of visible pixels, spread outwards ring by ring.
  std::vector<float> col(size_t(w_) * h_ * 3, 0.f);
  std::vector<uint8_t> known(size_t(w_) * h_, 0);
  double sum[3] = {0, 0, 0};
  size_t count = 0;
  for (int i = 0; i < w_ * h_; ++i) {
    float a = px_[4 * i + 3];
    // This is the point where ToRgba8 rounds alpha up to 1, so both agree on which pixels are
    // visible: 0.002 counts, 0.0019 does not.
    if (a * 255.f >= 0.5f) {
      for (int c = 0; c < 3; ++c) {
        col[3 * i + c] = px_[4 * i + c] / a;
        sum[c] += col[3 * i + c];
      }
      known[i] = 1;
      ++count;
    }
  }
  if (count == 0) return;
  for (int pass = 0; pass < 16; ++pass) {
    // Pixels filled in this pass become sources only in the next one. Otherwise colours would run
    // along the scan direction instead of growing one ring per pass, up to 16.
    std::vector<uint8_t> next = known;
    bool changed = false;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        int i = y * w_ + x;
        if (known[i]) continue;
        float acc[3] = {0, 0, 0};
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
            int j = ny * w_ + nx;
            if (!known[j]) continue;
            for (int c = 0; c < 3; ++c) acc[c] += col[3 * j + c];
            ++n;
          }
        if (n) {
          for (int c = 0; c < 3; ++c) col[3 * i + c] = acc[c] / float(n);
          next[i] = 1;
          changed = true;
        }
      }
    known.swap(next);
    if (!changed) break;
  }
  // What stays unknown takes the mean colour.
  bleed_.assign(size_t(w_) * h_ * 3, 0.f);
  for (int i = 0; i < w_ * h_; ++i)
    for (int c = 0; c < 3; ++c) bleed_[3 * i + c] = known[i] ? col[3 * i + c] : float(sum[c] / double(count));
}

std::vector<uint8_t> Canvas::ToRgba8() const {
  std::vector<uint8_t> out(size_t(w_) * h_ * 4);
  for (int i = 0; i < w_ * h_; ++i) {
    float a = Clamp01(px_[4 * i + 3]);
    uint8_t a8 = uint8_t(a * 255.f + 0.5f);
    for (int c = 0; c < 3; ++c) {
      float v;
      // Testing the rounded alpha also sends nearly transparent pixels to the bleed colours, and
      // it keeps the division below away from zero.
      if (a8 == 0)
        v = bleed_.empty() ? 0.f : bleed_[3 * i + c];
      else
        v = px_[4 * i + c] / a;
      out[4 * i + c] = uint8_t(Clamp01(v) * 255.f + 0.5f);
    }
    out[4 * i + 3] = a8;
  }
  return out;
}

// The limit of 0.998 is about 254.5 of 255, close to where ToRgba8 starts rounding alpha to fully
// opaque.
bool Canvas::HasTransparency() const {
  for (int i = 0; i < w_ * h_; ++i)
    if (px_[4 * i + 3] < 0.998f) return true;
  return false;
}

}  // namespace mkdata
