/*
 * Holds 8-bit RGBA pictures in memory, draws smooth-edged lines on them and hands them to the file
 * writers. A Stroke first gathers coverage from 0 to 1 for each pixel, then Paint blends one
 * colour through it into an Image. Painting leaves the coverage in place, so Clear must come
 * before the same Stroke draws something separate. For writing, the picture is copied into a
 * Canvas of floats, which the PNG, JPEG and TGA encoders take.
 */
#include "world_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "image_writer.h"
#include "world_util.h"

namespace mkdata::world {

Image::Image(int w, int h, Rgba fill) : w_(w), h_(h), px_(size_t(w) * size_t(h) * 4) { Fill(fill); }

// Outside the picture this reads as transparent black, and Set and Blend do nothing there, so
// callers may run over the edges.
Rgba Image::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
  const uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void Image::Blend(int x, int y, Rgba c, double t) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || t <= 0) return;
  // Straight-alpha "over", so strokes on transparent images keep their own colour.
  t = std::min(1.0, t) * (c.a / 255.0);
  uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
  // Resulting alpha; the colours are divided by it because they are stored unmultiplied. An opaque
  // colour at t = 0.5 on an empty pixel gives oa = 0.5, keeps its full colour and stores alpha
  // 128.
  double da = p[3] / 255.0, oa = t + da * (1 - t);
  if (oa <= 0) return;
  double k = da * (1 - t);
  p[0] = uint8_t(std::lround((c.r * t + p[0] * k) / oa));
  p[1] = uint8_t(std::lround((c.g * t + p[1] * k) / oa));
  p[2] = uint8_t(std::lround((c.b * t + p[2] * k) / oa));
  p[3] = uint8_t(std::lround(oa * 255));
}

void Image::Fill(Rgba c) {
  for (size_t i = 0; i < px_.size(); i += 4) {
    px_[i] = c.r;
    px_[i + 1] = c.g;
    px_[i + 2] = c.b;
    px_[i + 3] = c.a;
  }
}

Image Image::Downsample(int w, int h) const {
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    // Each target pixel averages its own block of source rows and columns: 5 rows into 2 give rows
    // 0 to 1 and 2 to 4. The maximum keeps a block at least one pixel wide when enlarging, so n is
    // never 0.
    int y0 = y * h_ / h, y1 = std::max(y0 + 1, (y + 1) * h_ / h);
    for (int x = 0; x < w; ++x) {
      int x0 = x * w_ / w, x1 = std::max(x0 + 1, (x + 1) * w_ / w);
      double s[4] = {0, 0, 0, 0};
      int n = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx, ++n) {
          const uint8_t* p = &px_[(size_t(yy) * w_ + xx) * 4];
          for (int k = 0; k < 4; ++k) s[k] += p[k];
        }
      out.Set(x, y, MakeRgb(int(std::lround(s[0] / n)), int(std::lround(s[1] / n)),
                            int(std::lround(s[2] / n)), int(std::lround(s[3] / n))));
    }
  }
  return out;
}

Stroke::Stroke(int w, int h) : w_(w), h_(h), cov_(size_t(w) * size_t(h), 0.0f) {
  // An inside-out box means nothing is drawn yet; the first Touch replaces all four sides, and
  // Paint and Clear loop over no rows until then.
  bx0_ = w;
  by0_ = h;
  bx1_ = -1;
  by1_ = -1;
}

void Stroke::Touch(int x0, int y0, int x1, int y1) {
  bx0_ = std::min(bx0_, x0);
  by0_ = std::min(by0_, y0);
  bx1_ = std::max(bx1_, x1);
  by1_ = std::max(by1_, y1);
}

void Stroke::Segment(double x0, double y0, double x1, double y1, double width) {
  double r = width * 0.5;
  int ix0 = std::max(0, int(std::floor(std::min(x0, x1) - r - 1)));
  int iy0 = std::max(0, int(std::floor(std::min(y0, y1) - r - 1)));
  int ix1 = std::min(w_ - 1, int(std::ceil(std::max(x0, x1) + r + 1)));
  int iy1 = std::min(h_ - 1, int(std::ceil(std::max(y0, y1) + r + 1)));
  if (ix0 > ix1 || iy0 > iy1) return;
  Touch(ix0, iy0, ix1, iy1);
  double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      double px = x + 0.5 - x0, py = y + 0.5 - y0;
      // Nearest place on the segment, held between its ends, which rounds the caps. A segment of
      // length zero gives 0, and so a disc.
      double t = len2 > 0 ? Clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      double ex = px - t * dx, ey = py - t * dy;
      double d = std::sqrt(ex * ex + ey * ey);
      // Coverage falls from 1 to 0 across one pixel centred on the edge: with r = 2 it is 1 at
      // distance 1.5 and 0 at 2.5.
      float c = float(Clamp(r + 0.5 - d, 0.0, 1.0));
      float& dst = cov_[size_t(y) * w_ + x];
      // Keeps the larger value instead of adding, so joints and overlaps within one stroke don't
      // grow darker.
      if (c > dst) dst = c;
    }
}

void Stroke::Disc(double cx, double cy, double r) { Segment(cx, cy, cx, cy, 2 * r); }

void Stroke::Polyline(const std::vector<double>& xy, double width, double dashLen, double gapLen) {
  size_t n = xy.size() / 2;
  if (n < 2) return;
  if (dashLen <= 0) {
    for (size_t i = 0; i + 1 < n; ++i) Segment(xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3], width);
    return;
  }
  double period = dashLen + gapLen, s = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * i + 2], by = xy[2 * i + 3];
    double len = std::hypot(bx - ax, by - ay);
    double t = 0;
    while (t < len) {
      // The length s of earlier segments counts too, so dashes run on round corners. With dash 6
      // and gap 4, a segment starting at s = 8 first finishes the 2 units left of the gap.
      double phase = std::fmod(s + t, period);
      double step;
      if (phase < dashLen) {
        step = std::min(dashLen - phase, len - t);
        double f0 = t / len, f1 = (t + step) / len;
        Segment(ax + (bx - ax) * f0, ay + (by - ay) * f0, ax + (bx - ax) * f1, ay + (by - ay) * f1, width);
      } else {
        step = std::min(period - phase, len - t);
      }
      // The minimum step guarantees progress when rounding leaves a step of almost nothing.
      t += std::max(step, 1e-6);
    }
    s += len;
  }
}

void Stroke::Paint(Image* img, Rgba c) const {
  for (int y = std::max(0, by0_); y <= by1_; ++y)
    for (int x = std::max(0, bx0_); x <= bx1_; ++x) {
      float v = cov_[size_t(y) * w_ + x];
      if (v > 0) img->Blend(x, y, c, v);
    }
}

void Stroke::Clear() {
  // Only the touched box is reset, which is enough because Segment widens it before writing.
  for (int y = std::max(0, by0_); y <= by1_; ++y)
    std::fill(cov_.begin() + size_t(y) * w_ + std::max(0, bx0_), cov_.begin() + size_t(y) * w_ + bx1_ + 1, 0.0f);
  bx0_ = w_;
  by0_ = h_;
  bx1_ = -1;
  by1_ = -1;
}

namespace {

mkdata::Canvas ToCanvas(const Image& img, bool bleed) {
  mkdata::Canvas c(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      Rgba p = img.Get(x, y);
      c.Set(x, y, mkdata::Rgba{p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f});
    }
  // Asked for when alpha is written: by TGA always, by PNG on request and by JPEG never.
  if (bleed) c.BleedColours();
  return c;
}

}  // namespace

bool WritePng(const std::string& outDir, const std::string& rel, const Image& img, bool withAlpha) {
  return mkdata::WritePng(outDir + "/" + rel, ToCanvas(img, withAlpha), withAlpha);
}

bool WriteJpeg(const std::string& outDir, const std::string& rel, const Image& img, int quality) {
  return mkdata::WriteJpeg(outDir + "/" + rel, ToCanvas(img, false), quality);
}

bool WriteTga(const std::string& outDir, const std::string& rel, const Image& img) {
  return mkdata::WriteTga(outDir + "/" + rel, ToCanvas(img, true), true);
}

}  // namespace mkdata::world
