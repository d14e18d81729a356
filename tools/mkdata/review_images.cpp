// The course review's tool buttons: a light rounded face with a dark symbol; the "no"
// variants (shown while a toggle is off) have a grey symbol struck through in red.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "art.h"
#include "canvas.h"
#include "glyphs.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

constexpr float kPi = 3.14159265f;
// Several symbols test the red channel against 0.5 to tell which state they are drawn in. 0x1F is
// about 0.12 of full scale and 0x8A about 0.54, so the threshold lies between the two; keep it so
// when changing either colour.
const Rgba kSymbol = Hex(0x1F2A30);
const Rgba kSymbolOff = Hex(0x8A9296);
const Rgba kStrike = Hex(0xC62A1E);

using Symbol = std::function<void(Canvas&, const Rgba&)>;

// Draws from back to front: shadow, face, border, symbol, then the strike. The order matters,
// since each layer covers the ones before it.
Canvas Button(const Symbol& draw, bool off) {
  Canvas c(32, 32);
  c.FillRoundRect(1.5f, 2.5f, 31.5f, 31.5f, 6, Rgba{0, 0, 0, 0.22f});
  // The gradient fills a whole square first; the overlay below then cuts it to the rounded shape
  // through its alpha.
  Canvas face(32, 32);
  face.Paint([](float, float y) { return Mix(Hex(0xFCFCFA), Hex(0xD5D9D6), y / 32.f); });
  c.Overlay([&](float x, float y) {
    Rgba p = face.Get(int(x), int(y));
    // Turns the signed distance to the edge into coverage: -0.5 or less inside gives 1, the edge
    // itself 0.5, and 0.5 or more outside gives 0. This makes a soft rim one pixel wide.
    p.a = std::fmin(1.f, std::fmax(0.f, 0.5f - SdRoundRect(x, y, 0.5f, 0.5f, 30.5f, 30.5f, 6)));
    return p;
  });
  c.StrokeRoundRect(1, 1, 30, 30, 5.5f, 1.1f, Hex(0x6B7570));
  draw(c, off ? kSymbolOff : kSymbol);
  if (off) {
    // The wider white line goes first and leaves a light rim of (4.2 - 2.4) / 2 = 0.9 pixels on
    // each side of the red one, which keeps the strike apart from the grey symbol.
    c.Line(6, 26, 26, 6, 4.2f, Rgba{1, 1, 1, 0.9f});
    c.Line(6, 26, 26, 6, 2.4f, kStrike);
  }
  return c;
}

void Triangle(Canvas& c, float x0, float y0, float x1, float y1, float x2, float y2, const Rgba& col) {
  // Taking 0.8 from the distance grows the triangle by that much on every side and rounds its
  // corners.
  c.FillSdf([&](float x, float y) { return SdPolygon(x, y, {x0, y0, x1, y1, x2, y2}) - 0.8f; }, col, 0, 0, 32, 32);
}

Symbol Play() {
  return [](Canvas& c, const Rgba& k) { Triangle(c, 11.5f, 8.5f, 11.5f, 23.5f, 23.5f, 16, k); };
}
Symbol Pause() {
  return [](Canvas& c, const Rgba& k) {
    c.FillRoundRect(10, 8.5f, 14, 23.5f, 1, k);
    c.FillRoundRect(18, 8.5f, 22, 23.5f, 1, k);
  };
}
Symbol Skip(bool forward) {
  return [forward](Canvas& c, const Rgba& k) {
    // The shape is laid out pointing left; forward mirrors each x about the middle, so the bar at
    // 7.5 moves to 24.5.
    auto X = [&](float x) { return forward ? 32.f - x : x; };
    // The half width is applied after mirroring, so the left edge stays smaller than the right one
    // in both directions.
    c.FillRect(X(7.5f) - 1.2f, 9, X(7.5f) + 1.2f, 23, k);
    Triangle(c, X(17), 9.5f, X(17), 22.5f, X(10.5f), 16, k);
    Triangle(c, X(24.5f), 9.5f, X(24.5f), 22.5f, X(18), 16, k);
  };
}
Symbol Magnifier(bool plus) {
  return [plus](Canvas& c, const Rgba& k) {
    c.StrokeCircle(13.5f, 13.5f, 7, 2.4f, k);
    c.Line(18.5f, 18.5f, 25.5f, 25.5f, 4, k);
    c.Line(10, 13.5f, 17, 13.5f, 2, k);
    if (plus) c.Line(13.5f, 10, 13.5f, 17, 2, k);
  };
}
Symbol Text(const std::string& text, int size) {
  // Text and size are captured by value because the returned function runs after Text has ended.
  return [text, size](Canvas& c, const Rgba& k) {
    auto font = Font::Open("DejaVuSans-Bold.ttf");
    // Without the font the button is still made, only with an empty face.
    if (!font) return;
    font->SetPixelSizes(size, size);
    font->DrawCentred(c, text, 16, 16.5f, k);
  };
}
Symbol Rotate(bool clockwise) {
  return [clockwise](Canvas& c, const Rgba& k) {
    // An open circle with an arrowhead at its end; mirrored for anticlockwise.
    Canvas g(32, 32);
    const float cx = 16, cy = 16.5f, r = 8;
    // From -153 to 99 degrees. With y growing downwards, a rising angle turns clockwise on the
    // screen, so the arc ends where the arrowhead belongs.
    const float a0 = -kPi * 0.85f, a1 = kPi * 0.55f;
    g.Arc(cx, cy, r, a0, a1, 2.4f, Rgba{1, 1, 1, 1});
    float ex = cx + r * std::cos(a1), ey = cy + r * std::sin(a1);
    // (tx, ty) is the direction of travel at the end of the arc and (nx, ny) points outwards along
    // the radius. The arrow tip lies 5.5 ahead along the first, its base corners 4.8 to either
    // side along the second.
    float tx = -std::sin(a1), ty = std::cos(a1), nx = std::cos(a1), ny = std::sin(a1);
    g.FillPolygon({ex + tx * 5.5f, ey + ty * 5.5f, ex + nx * 4.8f, ey + ny * 4.8f, ex - nx * 4.8f, ey - ny * 4.8f},
                  Rgba{1, 1, 1, 1});
    // The white drawing serves as a mask: only its alpha is used, with the colour taken from k.
    // Anticlockwise reads the mirrored column, so x = 10.5 samples 21.5.
    c.Overlay([&](float x, float y) {
      float sx = clockwise ? x : 32.f - x;
      return WithAlpha(k, g.Get(int(sx), int(y)).a);
    });
  };
}
Symbol Follow() {
  return [](Canvas& c, const Rgba& k) {
    c.StrokeCircle(16, 16, 8, 2, k);
    c.FillCircle(16, 16, 3, k);
    for (int i = 0; i < 4; ++i) {
      // Four ticks a quarter turn apart, each running from radius 10 to 14, clear of the ring at
      // radius 8.
      float a = float(i) * kPi * 0.5f;
      c.Line(16 + std::cos(a) * 10, 16 + std::sin(a) * 10, 16 + std::cos(a) * 14, 16 + std::sin(a) * 14, 2, k);
    }
  };
}
Symbol RotateWithRunner() {
  // A compass needle inside a turning ring.
  return [](Canvas& c, const Rgba& k) {
    c.Arc(16, 16, 11, -kPi * 0.9f, kPi * 0.35f, 1.6f, k);
    // The upper half of the needle is red only in the dark, switched-on state; when off it takes
    // the grey of the rest.
    c.FillPolygon({16, 5.5f, 19.5f, 16, 12.5f, 16}, k.r < 0.5f ? Hex(0xC8321E) : k);
    c.FillPolygon({16, 26.5f, 19.5f, 16, 12.5f, 16}, k);
    c.FillCircle(16, 16, 1.6f, Rgba{1, 1, 1, 1});
  };
}
Symbol Trash() {
  return [](Canvas& c, const Rgba& k) {
    c.FillRoundRect(13, 5.5f, 19, 8.5f, 1, k);
    c.FillRoundRect(8.5f, 8, 23.5f, 10.5f, 1, k);
    c.FillPolygon({10, 12, 22, 12, 21, 26, 11, 26}, k);
    for (float x : {13.5f, 16.f, 18.5f}) c.Line(x, 14.5f, x, 23.5f, 1.1f, Rgba{1, 1, 1, 0.75f});
  };
}
Symbol Podium() {
  return [](Canvas& c, const Rgba& k) {
    c.FillRect(5.5f, 17, 12, 26, k);
    c.FillRect(12.5f, 11, 19.5f, 26, k);
    c.FillRect(20, 20, 26.5f, 26, k);
    auto font = Font::Open("DejaVuSans-Bold.ttf");
    // Only the digit depends on the font; the steps and the dot are drawn without it.
    if (font) {
      font->SetPixelSizes(8, 8);
      font->DrawCentred(c, "1", 16, 17, Rgba{1, 1, 1, 1});
    }
    c.FillCircle(16, 6.5f, 2.5f, Hex(0xE0A021));
  };
}
Symbol Lines(int mode) {
  // 0 every route line, 1 only the current leg, 2 none (struck through by Button).
  return [mode](Canvas& c, const Rgba& k) {
    // Pairs of x and y: four points, hence three legs. Mode 1 repeats the last two points to
    // stress the final leg, so change them together.
    const std::vector<float> route = {5.5f, 25, 10.5f, 15, 16, 19.5f, 25.5f, 7.5f};
    Rgba line = k.r < 0.5f ? Hex(0xD0301E) : k;
    if (mode == 1) {
      c.Polyline(route, 1.4f, WithAlpha(line, 0.35f));
      c.Line(16, 19.5f, 25.5f, 7.5f, 2.6f, line);
    } else {
      // Modes 0 and 2 draw the same picture here; the strike comes from the off flag in the table
      // of WriteReviewImages.
      c.Polyline(route, 2.4f, line);
    }
    c.StrokeCircle(25.5f, 7.5f, 3, 1.3f, WithAlpha(Hex(0xB8298E), k.r < 0.5f ? 1.f : 0.6f));
    Triangle(c, 5.5f, 21.5f, 8.5f, 27, 2.5f, 27, WithAlpha(Hex(0xB8298E), k.r < 0.5f ? 1.f : 0.6f));
  };
}
Symbol Names() { return Text("Ab", 14); }
Symbol RankAll() {
  // Ranks over every route: three plain bars with their places.
  return [](Canvas& c, const Rgba& k) {
    auto font = Font::Open("DejaVuSans-Bold.ttf");
    if (font) font->SetPixelSizes(8, 8);
    for (int i = 0; i < 3; ++i) {
      float y = 9.f + 7.f * float(i);
      if (font) font->DrawCentred(c, std::to_string(i + 1), 8, y, k);
      c.FillRoundRect(12, y - 2, 26.f - 3.f * float(i), y + 2, 2, WithAlpha(k, 0.7f));
    }
  };
}
Symbol RankVisible() {
  // Ranks over the shown routes only: an eye over the bars.
  return [](Canvas& c, const Rgba& k) {
    c.FillSdf(
        [](float x, float y) {
          float d1 = std::hypot(x - 16, y - 22) - 13, d2 = std::hypot(x - 16, y - 2) - 13;
          // The larger of two circle distances is their overlap. Radius 13 about (16, 22) and (16,
          // 2) leaves a lens from y = 9 to 15, with its corners near x = 7.7 and 24.3.
          return std::max(d1, d2);
        },
        k, 2, 4, 30, 20);
    c.FillCircle(16, 12, 4.2f, Rgba{1, 1, 1, 1});
    c.FillCircle(16, 12, 2.3f, k);
    c.FillRoundRect(8, 23, 24, 26.5f, 1.5f, WithAlpha(k, 0.7f));
  };
}
Symbol RankColour() {
  // The passed colour is ignored, so this symbol would look the same in an off button apart from
  // the strike.
  return [](Canvas& c, const Rgba&) {
    const Rgba cols[3] = {Hex(0xD23A24), Hex(0xE9A823), Hex(0x3A6FC2)};
    for (int i = 0; i < 3; ++i) {
      float y = 9.f + 7.f * float(i);
      c.FillRoundRect(6, y - 2.5f, 26.f - 4.f * float(i), y + 2.5f, 2, cols[i]);
    }
  };
}

}  // namespace

bool WriteReviewImages(const std::string& outDir) {
  const std::string m = outDir + "/misc/";
  // One output file: the same symbol can appear twice, plain and with off set, to give both states
  // of a toggle.
  struct Item {
    const char* name;
    Symbol symbol;
    bool off;
  };
  const Item items[] = {
      {"cr_play.tga", Play(), false},          {"cr_pause.tga", Pause(), false},
      {"cr_prev.tga", Skip(false), false},     {"cr_next.tga", Skip(true), false},
      {"zoomplus.tga", Magnifier(true), false}, {"zoomminus.tga", Magnifier(false), false},
      {"cr_1x.tga", Text("1x", 13), false},    {"cr_2x.tga", Text("2x", 13), false},
      {"cr_4x.tga", Text("4x", 13), false},    {"cr_rotr.tga", Rotate(true), false},
      {"cr_rotl.tga", Rotate(false), false},   {"cr_follow.tga", Follow(), false},
      {"cr_rotate.tga", RotateWithRunner(), false}, {"cr_names.tga", Names(), false},
      {"cr_followno.tga", Follow(), true},     {"cr_rotateno.tga", RotateWithRunner(), true},
      {"cr_namesno.tga", Names(), true},       {"cr_trash.tga", Trash(), false},
      {"cr_results.tga", Podium(), false},     {"cr_lines.tga", Lines(0), false},
      {"cr_linesno.tga", Lines(2), true},      {"cr_linescur.tga", Lines(1), false},
      {"cr_rankall.tga", RankAll(), false},    {"cr_rankvis.tga", RankVisible(), false},
      {"cr_rankcol.tga", RankColour(), false},
  };
  // Each button is drawn just before it is written, and the first failed write ends the run.
  for (const Item& it : items)
    if (!WriteImage(m + it.name, Button(it.symbol, it.off))) return false;
  return true;
}

}  // namespace mkdata
