#include "world_image.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "world_util.h"

namespace mkdata::world {

Image::Image(int w, int h, Rgba fill) : w_(w), h_(h), px_(size_t(w) * size_t(h) * 4) { Fill(fill); }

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
      double t = len2 > 0 ? Clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      double ex = px - t * dx, ey = py - t * dy;
      double d = std::sqrt(ex * ex + ey * ey);
      float c = float(Clamp(r + 0.5 - d, 0.0, 1.0));
      float& dst = cov_[size_t(y) * w_ + x];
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
      double phase = std::fmod(s + t, period);
      double step;
      if (phase < dashLen) {
        step = std::min(dashLen - phase, len - t);
        double f0 = t / len, f1 = (t + step) / len;
        Segment(ax + (bx - ax) * f0, ay + (by - ay) * f0, ax + (bx - ax) * f1, ay + (by - ay) * f1, width);
      } else {
        step = std::min(period - phase, len - t);
      }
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
  for (int y = std::max(0, by0_); y <= by1_; ++y)
    std::fill(cov_.begin() + size_t(y) * w_ + std::max(0, bx0_), cov_.begin() + size_t(y) * w_ + bx1_ + 1, 0.0f);
  bx0_ = w_;
  by0_ = h_;
  bx1_ = -1;
  by1_ = -1;
}

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
void PngFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& img, bool withAlpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return out;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  int w = img.width(), h = img.height();
  png_set_IHDR(png, info, w, h, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &img.pixels()[size_t(y) * w * 4];
    if (withAlpha) {
      std::copy(src, src + size_t(w) * 4, row.begin());
    } else {
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + k] = src[size_t(x) * 4 + k];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& img, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = JDIMENSION(img.width());
  cinfo.image_height = JDIMENSION(img.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(img.width()) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = &img.pixels()[size_t(cinfo.next_scanline) * img.width() * 4];
    for (int x = 0; x < img.width(); ++x)
      for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + k] = src[size_t(x) * 4 + k];
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

std::vector<uint8_t> EncodeTga(const Image& img) {
  ByteWriter w;
  w.U8(0);  // no image id
  w.U8(0);  // no colour map
  w.U8(2);  // uncompressed true colour
  for (int i = 0; i < 5; ++i) w.U8(0);
  w.U16(0);
  w.U16(0);
  w.U16(uint32_t(img.width()));
  w.U16(uint32_t(img.height()));
  w.U8(32);
  w.U8(0x28);  // 8 alpha bits, first row at the top
  std::string px(size_t(img.width()) * img.height() * 4, '\0');
  const auto& src = img.pixels();
  for (size_t i = 0; i < src.size(); i += 4) {
    px[i] = char(src[i + 2]);
    px[i + 1] = char(src[i + 1]);
    px[i + 2] = char(src[i]);
    px[i + 3] = char(src[i + 3]);
  }
  w.Str(px);
  return std::vector<uint8_t>(w.bytes().begin(), w.bytes().end());
}

bool WritePng(const std::string& outDir, const std::string& rel, const Image& img, bool withAlpha) {
  auto bytes = EncodePng(img, withAlpha);
  return !bytes.empty() && WriteOut(outDir, rel, bytes);
}

bool WriteJpeg(const std::string& outDir, const std::string& rel, const Image& img, int quality) {
  return WriteOut(outDir, rel, EncodeJpeg(img, quality));
}

bool WriteTga(const std::string& outDir, const std::string& rel, const Image& img) {
  return WriteOut(outDir, rel, EncodeTga(img));
}

}  // namespace mkdata::world
