// A small software canvas for drawing the interface art: premultiplied float RGBA,
// shapes drawn through signed distances so every edge is anti-aliased.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace mkdata {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
};

// 0xAARRGGBB, or 0xRRGGBB with alpha 1 when the top byte is 0 and opaque is set.
Rgba Hex(uint32_t rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& a, const Rgba& b, float t);
Rgba WithAlpha(Rgba c, float alpha);
Rgba Scale(Rgba c, float k);  // colour channels times k, alpha kept

// Deterministic generator for textures and sounds (xorshift32).
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next();
  float Unit();                  // 0 .. 1
  float Range(float lo, float hi);

 private:
  uint32_t state_;
};

// Smooth value noise in 0..1, tileable with the given period (cells).
float ValueNoise(float x, float y, uint32_t seed, int period = 0);
// Fractal sum of octaves of value noise, 0..1.
float Fbm(float x, float y, uint32_t seed, int octaves, int period = 0);

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = Rgba{0, 0, 0, 0});

  int width() const { return w_; }
  int height() const { return h_; }

  // Straight-alpha pixel access.
  Rgba Get(int x, int y) const;
  void Set(int x, int y, const Rgba& c);
  // Composites c over the pixel with extra coverage 0..1.
  void Blend(int x, int y, const Rgba& c, float coverage = 1.0f);

  // Every pixel from a function of its centre (x + 0.5, y + 0.5), replacing it.
  void Paint(const std::function<Rgba(float x, float y)>& fn);
  // Composites fn's colour over every pixel.
  void Overlay(const std::function<Rgba(float x, float y)>& fn);

  // Shapes, composited over. Distances are in pixels; sdf < 0 is inside.
  void FillSdf(const std::function<float(float x, float y)>& sdf, const Rgba& c,
               float x0, float y0, float x1, float y1);
  void FillRect(float x0, float y0, float x1, float y1, const Rgba& c);
  void FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Rgba& c);
  void StrokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, const Rgba& c);
  void FillCircle(float cx, float cy, float r, const Rgba& c);
  void StrokeCircle(float cx, float cy, float r, float width, const Rgba& c);
  void FillEllipse(float cx, float cy, float rx, float ry, const Rgba& c);
  void Line(float x0, float y0, float x1, float y1, float width, const Rgba& c);
  void Polyline(const std::vector<float>& xy, float width, const Rgba& c, bool closed = false);
  void FillPolygon(const std::vector<float>& xy, const Rgba& c);
  // An arc of a circle from angle a0 to a1 (radians, y down, clockwise on screen).
  void Arc(float cx, float cy, float r, float a0, float a1, float width, const Rgba& c);

  Canvas FlipVertical() const;

  // Gives every fully transparent pixel the colour of its nearest visible neighbours,
  // so filtered and mipmapped edges do not darken.
  void BleedColours();

  // 8-bit straight RGBA, rows from the top.
  std::vector<uint8_t> ToRgba8() const;
  bool HasTransparency() const;

 private:
  int w_, h_;
  std::vector<float> px_;     // premultiplied r, g, b, a
  std::vector<float> bleed_;  // straight colours for fully transparent pixels, after BleedColours
};

// Signed distances for shapes (negative inside).
float SdRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r);
float SdSegment(float x, float y, float ax, float ay, float bx, float by);
float SdPolygon(float x, float y, const std::vector<float>& xy);

}  // namespace mkdata
