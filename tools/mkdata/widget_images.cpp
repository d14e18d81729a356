// Pointers, arrows, the round-box and bar pieces, the flat-fill texture, the placeholder
// image and the tab-bar skin.
//
// Round-box pieces are drawn as one disc filling the square: the box routine takes a
// quarter per corner and the middle row and column for the edges and the centre, so a
// disc gives a box of any size with round corners. The widgets tint them, so most are
// light; the check-box ring and dot are dark so they show on the light desktops.
#include <algorithm>
#include <cmath>
#include <string>

#include "art.h"
#include "canvas.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float Smooth(float a, float b, float x) {
  float t = Clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

const Rgba kOutline = Hex(0x1B1F24);
const Rgba kPointerFill = Hex(0xFFFFFF);

// A filled polygon with a dark outline and a soft shadow, the look of every pointer.
void OutlinedPolygon(Canvas& c, const std::vector<float>& xy, float outline) {
  std::vector<float> shadow = xy;
  for (size_t i = 0; i < shadow.size(); i += 2) {
    shadow[i] += 1.2f;
    shadow[i + 1] += 1.6f;
  }
  c.FillSdf([&](float x, float y) { return SdPolygon(x, y, shadow) - outline; }, Rgba{0, 0, 0, 0.28f}, 0, 0,
            float(c.width()), float(c.height()));
  c.FillSdf([&](float x, float y) { return SdPolygon(x, y, xy) - outline; }, kOutline, 0, 0, float(c.width()),
            float(c.height()));
  c.FillPolygon(xy, kPointerFill);
}

// A double-headed arrow along the direction (dx, dy) through the centre.
std::vector<float> DoubleArrow(float cx, float cy, float dx, float dy, float len, float head, float shaft) {
  float nx = -dy, ny = dx;
  auto p = [&](float along, float across, std::vector<float>& out) {
    out.push_back(cx + dx * along + nx * across);
    out.push_back(cy + dy * along + ny * across);
  };
  std::vector<float> out;
  p(len, 0, out);
  p(len - head, head * 0.85f, out);
  p(len - head, shaft, out);
  p(-(len - head), shaft, out);
  p(-(len - head), head * 0.85f, out);
  p(-len, 0, out);
  p(-(len - head), -head * 0.85f, out);
  p(-(len - head), -shaft, out);
  p(len - head, -shaft, out);
  p(len - head, -head * 0.85f, out);
  return out;
}

Canvas MousePointer() {
  Canvas c(32, 32);
  OutlinedPolygon(c, {3, 2, 3, 24.5f, 8.5f, 19.5f, 12.5f, 28, 16.5f, 26.2f, 12.6f, 18, 19.5f, 18}, 1.3f);
  return c;
}

Canvas MoveAllPointer() {
  Canvas c(32, 32);
  // Both arrows as one outline, then both fills, so the crossing has no seam.
  std::vector<float> a = DoubleArrow(16, 16, 1, 0, 13, 5.5f, 1.6f), b = DoubleArrow(16, 16, 0, 1, 13, 5.5f, 1.6f);
  auto both = [&](float x, float y) { return std::min(SdPolygon(x, y, a), SdPolygon(x, y, b)); };
  c.FillSdf([&](float x, float y) { return both(x - 1.2f, y - 1.6f) - 1.3f; }, Rgba{0, 0, 0, 0.28f}, 0, 0, 32, 32);
  c.FillSdf([&](float x, float y) { return both(x, y) - 1.3f; }, kOutline, 0, 0, 32, 32);
  c.FillSdf(both, kPointerFill, 0, 0, 32, 32);
  return c;
}

Canvas LinePointer(bool vertical) {
  Canvas c(32, 32);
  OutlinedPolygon(c, vertical ? DoubleArrow(16, 16, 0, 1, 13, 6, 1.8f) : DoubleArrow(16, 16, 1, 0, 13, 6, 1.8f), 1.3f);
  return c;
}

Canvas RotatePointer() {
  Canvas c(32, 32);
  const float cx = 16, cy = 16, r = 9.5f, a0 = -2.2f, a1 = 2.6f;
  float hx = cx + r * std::cos(a1), hy = cy + r * std::sin(a1);
  float tx = -std::sin(a1), ty = std::cos(a1);  // direction of travel at the end
  float nx = std::cos(a1), ny = std::sin(a1);
  std::vector<float> head = {hx + tx * 7, hy + ty * 7, hx + nx * 6, hy + ny * 6, hx - nx * 6, hy - ny * 6};
  auto arc = [&](float x, float y) {
    float ang = std::atan2(y - cy, x - cx);
    float d;
    if (ang >= a0 && ang <= a1)
      d = std::fabs(std::hypot(x - cx, y - cy) - r) - 1.9f;
    else
      d = std::hypot(x - (cx + r * std::cos(a0)), y - (cy + r * std::sin(a0))) - 1.9f;
    return std::min(d, SdPolygon(x, y, head));
  };
  c.FillSdf([&](float x, float y) { return arc(x - 1.2f, y - 1.6f) - 1.3f; }, Rgba{0, 0, 0, 0.28f}, 0, 0, 32, 32);
  c.FillSdf([&](float x, float y) { return arc(x, y) - 1.3f; }, kOutline, 0, 0, 32, 32);
  c.FillSdf(arc, kPointerFill, 0, 0, 32, 32);
  return c;
}

// Arrows for lists and scrolling: white shapes, tinted by whoever draws them.
Canvas ArrowImage(float angle) {
  Canvas c(32, 32);
  float ca = std::cos(angle), sa = std::sin(angle);
  auto rot = [&](float x, float y, std::vector<float>& out) {
    out.push_back(16 + x * ca - y * sa);
    out.push_back(16 + x * sa + y * ca);
  };
  std::vector<float> tri;
  // Pointing up before the rotation.
  rot(0, -9.5f, tri);
  rot(11, 7, tri);
  rot(-11, 7, tri);
  c.FillSdf([&](float x, float y) { return SdPolygon(x, y, tri) - 2.2f; }, Rgba{1, 1, 1, 1}, 0, 0, 32, 32);
  return c;
}

// One disc filling the square; brightness and alpha from the distance to the rim (n, 0 at
// the centre, 1 at the edge) and the height on the disc (dy, -1 top .. 1 bottom).
Canvas Disc(int size, const std::function<Rgba(float n, float dy)>& shade) {
  Canvas c(size, size);
  const float r = float(size) * 0.5f;
  c.Paint([&](float x, float y) {
    float dx = x - r, dy = y - r;
    float d = std::hypot(dx, dy);
    float n = d / (r - 0.5f);
    Rgba p = shade(n, d > 0 ? dy / d * Clamp01(n) : 0.f);
    p.a *= Clamp01(r - 0.5f - d + 0.5f);
    return p;
  });
  return c;
}

Canvas RoundButton(bool pressed) {
  // A mid-grey face lit from above with a dark rim. The buttons tint it faintly over light
  // desktops and the message box and tooltips tint it fully, so it has to carry contrast.
  return Disc(64, [&](float n, float dy) {
    float face = pressed ? 0.56f + 0.1f * dy : 0.7f - 0.14f * dy;
    float rim = Smooth(0.84f, 0.97f, n);
    float v = face + (0.26f - face) * rim;
    // A bright line just inside the rim at the top (at the bottom when pressed).
    float lit = pressed ? Clamp01(dy) : Clamp01(-dy);
    v += 0.2f * lit * std::exp(-std::pow((n - 0.8f) / 0.05f, 2.f));
    return Rgba{v * 0.98f, v, v * 0.99f, 1};
  });
}

Canvas Doughnut() {
  // The check-box ring and the rounded scroll track: a dark ring round a faint face.
  return Disc(64, [&](float n, float dy) {
    const Rgba ring = Hex(0x4E5A52), face = Hex(0xDCE3DD);
    float inRing = Smooth(0.62f, 0.68f, n);
    Rgba p = Mix(face, ring, inRing);
    p = Scale(p, 1.f - dy * 0.12f * inRing);
    p.a = 0.22f + 0.78f * inRing;
    return p;
  });
}

Canvas DoughnutHole() {
  // The dot that fills the ring: the tick of a check box and the rounded scroll thumb.
  return Disc(64, [&](float n, float dy) {
    const float dotR = 0.53f;
    Rgba p = Hex(0x24412F);
    float m = n / dotR;
    // A small highlight up and left makes it read as a bead.
    float hl = std::exp(-std::pow((m - 0.45f) / 0.25f, 2.f)) * Clamp01(-dy * 2.f + 0.3f);
    p = Mix(p, Hex(0x7FA88C), hl * 0.6f);
    p.a = Clamp01((dotR - n) * 32.f + 0.5f);
    return p;
  });
}

Canvas EdgeRoundAlpha() {
  // A soft orange glow, bright in the middle: the in-race menu highlight and the countdown box.
  return Disc(64, [&](float n, float) {
    Rgba p = Mix(Hex(0xF4A25A), colours::kFlagOrange, Smooth(0.2f, 0.9f, n));
    p.a = 1.f - Smooth(0.45f, 1.0f, n);
    return p;
  });
}

Canvas EdgeRoundAlphaNeg() {
  // The glow's profile turned round: a see-through orange face with a bright rim (the main
  // menu highlight behind black entries).
  return Disc(64, [&](float n, float) {
    Rgba p = Mix(Hex(0xF6B26B), colours::kFlagOrange, Smooth(0.6f, 0.95f, n));
    float rim = std::exp(-std::pow((n - 0.86f) / 0.08f, 2.f));
    p.a = 0.45f + 0.55f * rim;
    p.a *= 1.f - Smooth(0.92f, 1.0f, n);
    return p;
  });
}

Canvas EdgeRoundSolid() {
  // A dark, nearly opaque panel with a thin light rim: the help-tip box, whose text is white.
  return Disc(64, [&](float n, float dy) {
    Rgba p = Mix(Hex(0x27332C), Hex(0x1A221D), (dy + 1) * 0.5f * Smooth(0.5f, 1.f, n));
    float rim = std::exp(-std::pow((n - 0.9f) / 0.035f, 2.f));
    p = Mix(p, Hex(0xC9D8CC), rim * 0.8f);
    p.a = 0.82f + 0.18f * rim;
    return p;
  });
}

Canvas EdgeRoundSolidNeg() {
  // The solid panel in light colours: opaque paper-white with a dark rim.
  return Disc(64, [&](float n, float) {
    Rgba p = colours::kPaper;
    float rim = Smooth(0.86f, 0.92f, n);
    p = Mix(p, Hex(0x5E6A62), rim);
    return p;
  });
}

// Bars: the caps are the left and right halves, the middle column is stretched. The JPEG
// bars cannot be transparent, so their pill sits on the grey of the panels they are used on.
Canvas Bar(const Rgba& top, const Rgba& bottom, const Rgba& ground) {
  Canvas c(64, 32, ground);
  c.Paint([&](float x, float y) {
    float d = SdRoundRect(x, y, 0.5f, 0.5f, 63.5f, 31.5f, 15.5f);
    float t = y / 32.f;
    Rgba p = Mix(top, bottom, t);
    // A highlight band in the upper third.
    p = Mix(p, Rgba{1, 1, 1, 1}, 0.35f * std::exp(-std::pow((t - 0.25f) / 0.12f, 2.f)));
    float edge = Clamp01(1.f - std::fabs(d + 1.0f));
    p = Mix(p, Scale(bottom, 0.7f), edge * 0.6f);
    float inside = Clamp01(0.5f - d);
    Rgba out = Mix(ground, p, inside);
    out.a = 1;
    return out;
  });
  return c;
}

Canvas BarEnd() {
  Canvas c(64, 32);
  c.Paint([&](float x, float y) {
    float d = SdRoundRect(x, y, 0.5f, 0.5f, 63.5f, 31.5f, 15.5f);
    float t = y / 32.f;
    Rgba p = Mix(Hex(0xFFFFFF), Hex(0xC9CFCB), t);
    p = Mix(p, Rgba{1, 1, 1, 1}, 0.4f * std::exp(-std::pow((t - 0.25f) / 0.12f, 2.f)));
    float edge = Clamp01(1.f - std::fabs(d + 1.0f));
    p = Mix(p, Hex(0x7C857F), edge * 0.7f);
    p.a = Clamp01(0.5f - d);
    return p;
  });
  return c;
}

Canvas Disk() {
  // The placeholder texture: a floppy disk.
  Canvas c(64, 64);
  c.FillRoundRect(6, 6, 58, 58, 5, Hex(0x2F4F6F));
  c.FillRect(6, 6, 12, 12, Rgba{0, 0, 0, 0});
  c.FillPolygon({6, 12, 12, 6, 12, 12}, Hex(0x2F4F6F));
  c.FillRoundRect(17, 7, 45, 24, 2, Hex(0xB9C2CB));
  c.FillRect(36, 10, 42, 21, Hex(0x2F4F6F));
  c.FillRoundRect(13, 32, 51, 58, 2, Hex(0xF4F1E8));
  for (int i = 0; i < 4; ++i) c.Line(17, 38.f + 5.f * float(i), 47, 38.f + 5.f * float(i), 1, Hex(0x9AA5B0));
  c.StrokeRoundRect(6, 6, 58, 58, 5, 1.2f, Hex(0x15273A));
  return c;
}

// Tab skin. Each piece is h wide and the bar's height; a joint is centred on the boundary
// between two tabs, so it shows the right slope of one tab and the left slope of the next.
enum class TabState { kNone, kSelected, kOther };

// Draws one tab between left and right (bar x of its joints) and returns its outline.
std::vector<float> DrawTab(Canvas& c, float left, float right, TabState state) {
  const float s = float(c.height()) / 32.f;
  const float top = (state == TabState::kSelected ? 3.f : 7.f) * s, bottom = float(c.height()) + 4;
  const float lean = 10.f * s, shoulder = 4.f * s;
  std::vector<float> poly = {left - lean, bottom, left + shoulder, top, right - shoulder, top, right + lean, bottom};
  const bool selected = state == TabState::kSelected;
  const Rgba hi = selected ? Hex(0xFFFDF4) : Hex(0xD9D4C3), lo = selected ? Hex(0xF3EEDC) : Hex(0xBDB7A3);
  // The dark silhouette, then the face inset by the outline's width.
  c.FillSdf([&](float x, float y) { return SdPolygon(x, y, poly) - 0.9f * s; }, Rgba{0, 0, 0, 1}, left - lean - 2, 0,
            right + lean + 2, float(c.height()));
  c.Overlay([&](float x, float y) {
    Rgba p = Mix(hi, lo, y / float(c.height()));
    p.a = Clamp01(0.5f - (SdPolygon(x, y, poly) + 0.6f * s));
    return p;
  });
  return poly;
}

// The line along the bottom of the bar, open under the selected tab, which joins the panel.
void Baseline(Canvas& c, const std::vector<float>* selected) {
  const float s = float(c.height()) / 32.f;
  const float y0 = float(c.height()) - 1.6f * s;
  c.Overlay([&](float x, float y) {
    float cov = Clamp01(y - y0 + 0.5f);
    if (selected) cov *= Clamp01(SdPolygon(x, y, *selected) + 0.5f);
    return Rgba{0, 0, 0, cov};
  });
}

// left and right: the tab states either side of the piece's centre; which one is in front.
Canvas TabJoint(TabState left, TabState right, bool leftInFront) {
  const int size = 32;
  Canvas c(size, size);
  const float mid = float(size) * 0.5f;
  std::vector<float> selected;
  auto draw = [&](bool isLeft) {
    TabState st = isLeft ? left : right;
    if (st == TabState::kNone) return;
    std::vector<float> poly = isLeft ? DrawTab(c, -60, mid, st) : DrawTab(c, mid, 92, st);
    if (st == TabState::kSelected) selected = poly;
  };
  draw(!leftInFront);
  draw(leftInFront);
  Baseline(c, selected.empty() ? nullptr : &selected);
  return c;
}

Canvas TabBody(TabState state) {
  Canvas c(32, 32);
  std::vector<float> poly = DrawTab(c, -60, 92, state);
  Baseline(c, state == TabState::kSelected ? &poly : nullptr);
  return c;
}

Canvas TabRest() {
  Canvas c(32, 32);
  Baseline(c, nullptr);
  return c;
}

bool Write(const std::string& misc, const char* name, const Canvas& c) { return WriteImage(misc + name, c); }

}  // namespace

bool WriteWidgetImages(const std::string& outDir) {
  const std::string m = outDir + "/misc/";
  const float kPi = 3.14159265f;
  bool ok = Write(m, "mousepointer.tga", MousePointer()) && Write(m, "mouse_nsew.tga", MoveAllPointer()) &&
            Write(m, "mouse_ns.tga", LinePointer(true)) && Write(m, "mouse_ew.tga", LinePointer(false)) &&
            Write(m, "mouse_rot.tga", RotatePointer()) && Write(m, "arrowup.tga", ArrowImage(0)) &&
            Write(m, "arrowdn.tga", ArrowImage(kPi)) && Write(m, "arrow.tga", ArrowImage(0)) &&
            Write(m, "arrowr.tga", ArrowImage(kPi * 0.5f));
  ok = ok && Write(m, "round_button.tga", RoundButton(false)) && Write(m, "round_button_in.tga", RoundButton(true)) &&
       Write(m, "round_doughnut.tga", Doughnut()) && Write(m, "round_doughnut_hole.tga", DoughnutHole()) &&
       Write(m, "edge_round_alpha.tga", EdgeRoundAlpha()) &&
       Write(m, "edge_round_alpha_neg.tga", EdgeRoundAlphaNeg()) &&
       Write(m, "edge_round_solid.tga", EdgeRoundSolid()) && Write(m, "edge_round_solid_neg.tga", EdgeRoundSolidNeg());
  const Rgba panelGrey = Hex(0xDDDDDD);
  ok = ok && Write(m, "cr_bar.jpg", Bar(Hex(0xFBFCFB), Hex(0xC6CCC8), panelGrey)) &&
       Write(m, "cr_bar_in.jpg", Bar(Hex(0xFFF6E8), Hex(0xF0C08E), panelGrey)) &&
       Write(m, "cr_bar_end.tga", BarEnd());
  // The flat-fill texture: plain opaque white, so fills take exactly the vertex colour.
  ok = ok && Write(m, "cursor.tga", Canvas(8, 8, Rgba{1, 1, 1, 1})) && Write(m, "disk.tga", Disk());
  ok = ok && Write(m, "tab_ela.tga", TabJoint(TabState::kNone, TabState::kSelected, false)) &&
       Write(m, "tab_eli.tga", TabJoint(TabState::kNone, TabState::kOther, false)) &&
       Write(m, "tab_era.tga", TabJoint(TabState::kSelected, TabState::kNone, true)) &&
       Write(m, "tab_eri.tga", TabJoint(TabState::kOther, TabState::kNone, true)) &&
       Write(m, "tab_mla.tga", TabJoint(TabState::kOther, TabState::kSelected, false)) &&
       Write(m, "tab_mra.tga", TabJoint(TabState::kSelected, TabState::kOther, true)) &&
       Write(m, "tab_mli.tga", TabJoint(TabState::kOther, TabState::kOther, false)) &&
       Write(m, "tab_mri.tga", TabJoint(TabState::kOther, TabState::kOther, true)) &&
       Write(m, "tab_ma.tga", TabBody(TabState::kSelected)) && Write(m, "tab_mi.tga", TabBody(TabState::kOther)) &&
       Write(m, "tab_e.tga", TabRest());
  return ok;
}

}  // namespace mkdata
