// Shared motifs of the interface art, so every screen looks like the same game: map paper,
// contour lines, north lines, panels, the orienteering control flag and a compass rose.
#pragma once
#include <functional>
#include <vector>

#include "canvas.h"

namespace mkdata {

// The palette.
namespace colours {
const Rgba kPaper = Hex(0xF6F3EA);
const Rgba kInk = Hex(0x1E2622);
const Rgba kContour = Hex(0xB0703A);
const Rgba kNorthLine = Hex(0x3C78C8);
const Rgba kOpen = Hex(0xFBD36E);
const Rgba kRoughOpen = Hex(0xFDE6A8);
const Rgba kGreenLight = Hex(0xC6E3B4);
const Rgba kGreenMid = Hex(0x9FCF8C);
const Rgba kWater = Hex(0x9DD2F0);
const Rgba kWaterEdge = Hex(0x2E7DB8);
const Rgba kOverprint = Hex(0xC8299A);
const Rgba kFlagOrange = Hex(0xEE7A1E);
const Rgba kForest = Hex(0x2F5A3C);
const Rgba kPanelEdge = Hex(0x8A7452);
}  // namespace colours

// Smooth height field used for contours (values about 0..1).
float Terrain(float x, float y, uint32_t seed, float scale);

// A smooth function sampled on a coarse grid and read back bilinearly: the noise fields
// change over hundreds of pixels, so this keeps whole-screen images quick to make.
class Field {
 public:
  Field(int width, int height, int step, const std::function<float(float, float)>& fn);
  float operator()(float x, float y) const;

 private:
  int cols_, rows_, step_;
  std::vector<float> v_;
};

// Paper with a faint grain and a little warmth variation.
void PaintPaper(Canvas& c, uint32_t seed, const Rgba& base = colours::kPaper);
// Anti-aliased contour lines of a height field given in pixel coordinates; every fifth is
// an index contour. alphaAt lets a caller fade them under text.
void DrawContours(Canvas& c, const std::function<float(float, float)>& height, float interval, float width,
                  const Rgba& colour, const std::function<float(float, float)>& alphaAt = nullptr);
void DrawNorthLines(Canvas& c, float spacing, float width, const Rgba& colour);
void Vignette(Canvas& c, float strength);
// A soft translucent panel with a thin edge and a drop shadow.
void Panel(Canvas& c, float x0, float y0, float x1, float y1, float radius, float fillAlpha = 0.5f);
// The orienteering control flag seen from the front: a square split on the diagonal.
void ControlFlag(Canvas& c, float cx, float cy, float size, float alpha = 1.0f);
void CompassRose(Canvas& c, float cx, float cy, float r, const Rgba& colour);

}  // namespace mkdata
