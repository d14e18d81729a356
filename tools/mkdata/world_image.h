// RGBA images for the world generator: 8-bit pixels with anti-aliased strokes, written through
// the generator's one set of image writers (image_writer.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkdata::world {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
inline Rgba MakeRgb(int r, int g, int b, int a = 255) {
  auto c = [](int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return {c(r), c(g), c(b), c(a)};
}

class Image {
 public:
  Image() = default;
  Image(int w, int h, Rgba fill = {});
  int width() const { return w_; }
  int height() const { return h_; }
  Rgba Get(int x, int y) const;
  void Set(int x, int y, Rgba c);
  // Paints c over the pixel with coverage t (0..1) (straight alpha).
  void Blend(int x, int y, Rgba c, double t);
  void Fill(Rgba c);
  const std::vector<uint8_t>& pixels() const { return px_; }
  std::vector<uint8_t>& pixels() { return px_; }
  // Box-filtered copy at a smaller or equal size.
  Image Downsample(int w, int h) const;

 private:
  int w_ = 0, h_ = 0;
  std::vector<uint8_t> px_;
};

// Coverage of one stroke (a polyline, a disc, ...) collected as the maximum per pixel, so
// joints are not painted twice; then composited in one colour.
class Stroke {
 public:
  Stroke(int w, int h);
  void Segment(double x0, double y0, double x1, double y1, double width);
  void Disc(double cx, double cy, double r);
  // A polyline drawn in dashes of dashLen with gaps of gapLen (both in pixels); 0 = solid.
  void Polyline(const std::vector<double>& xy, double width, double dashLen = 0, double gapLen = 0);
  void Paint(Image* img, Rgba c) const;
  void Clear();

 private:
  void Touch(int x0, int y0, int x1, int y1);
  int w_, h_;
  std::vector<float> cov_;
  int bx0_, by0_, bx1_, by1_;
};

// Files under outDir (rel uses '/'). Transparent pixels take their neighbours' colour first,
// so filtered edges keep the colour of what is drawn. TGA is 32-bit with the top row first.
bool WritePng(const std::string& outDir, const std::string& rel, const Image& img, bool withAlpha);
bool WriteJpeg(const std::string& outDir, const std::string& rel, const Image& img, int quality = 90);
bool WriteTga(const std::string& outDir, const std::string& rel, const Image& img);

}  // namespace mkdata::world
