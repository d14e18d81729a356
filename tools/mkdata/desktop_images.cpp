// Screen backgrounds, the results card and the special runner's picture. Backgrounds are
// loaded with pure green as the transparent colour, so no greens come near it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "art.h"
#include "canvas.h"
#include "glyphs.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

constexpr int kW = 1024, kH = 768;
constexpr float kK = 1024.f / 800.f;  // design units to pixels
constexpr float kPi = 3.14159265f;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float Smooth(float a, float b, float x) {
  float t = Clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

struct Box {
  float x0, y0, x1, y1;  // design units
};

// The common look: map paper with contours, north lines, a header rule and the screen's
// panels where its lists and texts sit.
Canvas PaperDesktop(uint32_t seed, const std::vector<Box>& panels, bool rose) {
  Canvas c(kW, kH);
  PaintPaper(c, seed);
  DrawNorthLines(c, 190, 1.2f, WithAlpha(colours::kNorthLine, 0.10f));
  Field terrain(kW, kH, 4, [&](float x, float y) { return Terrain(x, y, seed + 1, 520.f); });
  DrawContours(c, terrain, 0.022f, 1.3f, WithAlpha(colours::kContour, 0.20f));
  if (rose) CompassRose(c, 905, 650, 95, WithAlpha(colours::kContour, 0.13f));
  // A forest-green rule along the top with a thin orange line under it.
  c.FillRect(0, 0, kW, 7, colours::kForest);
  c.FillRect(0, 7, kW, 9.5f, colours::kFlagOrange);
  Vignette(c, 0.16f);
  for (const Box& b : panels) Panel(c, b.x0 * kK, b.y0 * kK, b.x1 * kK, b.y1 * kK, 10);
  return c;
}

// The main menu floor: an orienteering map seen from above. The floor spans x -12..12 and
// z -10..10 and the camera shows about x -10.47..10.47 and z -7.87..7.87, with z up the
// screen and the image's first row at z = -10, so the map is drawn in screen space and
// stored upside down.
Canvas MainMenuFloor() {
  const int W = 1152, H = 960;
  // Screen design coordinates of the floor's corners.
  const float sxL = (-12.f / 20.934f + 0.5f) * 800.f, sxR = (12.f / 20.934f + 0.5f) * 800.f;
  const float syT = (0.5f - 10.f / 15.74f) * 600.f, syB = (0.5f + 10.f / 15.74f) * 600.f;
  const float kx = float(W) / (sxR - sxL), ky = float(H) / (syB - syT);
  auto px = [&](float sx) { return (sx - sxL) * kx; };
  auto py = [&](float sy) { return (sy - syT) * ky; };
  const float k = (kx + ky) * 0.5f;
  const uint32_t seed = 4242;

  Canvas c(W, H);
  Field open(W, H, 3, [&](float x, float y) { return Fbm(x / 260.f, y / 260.f, seed + 3, 4); });
  Field thick(W, H, 3, [&](float x, float y) { return Fbm(x / 180.f, y / 180.f, seed + 5, 4); });
  // Vegetation from two noise fields: open land, rough open land, green thickets.
  c.Paint([&](float x, float y) {
    float openness = open(x, y);
    float thicket = thick(x, y);
    Rgba p{1, 1, 1, 1};
    if (openness > 0.64f)
      p = colours::kOpen;
    else if (openness > 0.57f)
      p = colours::kRoughOpen;
    else if (thicket > 0.66f)
      p = colours::kGreenMid;
    else if (thicket > 0.59f)
      p = colours::kGreenLight;
    return p;
  });
  // A hill under the standing runner, so he does not stand in the lake.
  Field height(W, H, 4, [&](float x, float y) {
    float sx = x / kx + sxL, sy = y / ky + syT;
    float hill = 0.16f * std::exp(-(std::pow((sx - 610) / 190.f, 2.f) + std::pow((sy - 330) / 210.f, 2.f)));
    return Terrain(x, y, seed + 1, 420.f) + hill;
  });
  // A lake in the lowest ground, its shore line, and contours only on land.
  const float lake = 0.27f;
  c.Overlay([&](float x, float y) { return WithAlpha(colours::kWater, Clamp01((lake - height(x, y)) * 600.f)); });
  DrawContours(c, height, 0.04f, 1.6f, colours::kContour,
               [&](float x, float y) { return Clamp01((height(x, y) - lake) * 300.f - 0.5f); });
  // One level line at the shore (an index line, so a little wider).
  DrawContours(c, [&](float x, float y) { return height(x, y) - lake; }, 10.f, 1.3f, colours::kWaterEdge);
  DrawNorthLines(c, 230, 1.5f, WithAlpha(colours::kNorthLine, 0.55f));
  // Paths: gently curving black lines.
  Random rnd(seed + 11);
  for (int p = 0; p < 3; ++p) {
    std::vector<float> pts;
    float x = rnd.Range(0, float(W)), y = (p == 1) ? 0.f : rnd.Range(0, float(H));
    float dir = rnd.Range(0, 2 * kPi);
    for (int i = 0; i < 90; ++i) {
      pts.push_back(x);
      pts.push_back(y);
      dir += (Fbm(x / 300.f, y / 300.f, seed + 20 + uint32_t(p), 2) - 0.5f) * 0.5f;
      x += std::cos(dir) * 16;
      y += std::sin(dir) * 16;
    }
    c.Polyline(pts, p == 0 ? 3.2f : 2.0f, colours::kInk);
  }
  // A course overprinted in purple, kept clear of the menu and of the standing runner.
  const float course[][2] = {{455, 110}, {575, 72}, {742, 128}, {760, 312}, {715, 520}, {540, 548}};
  const int n = 6;
  const float ring = 17 * k, lw = 2.6f * k;
  for (int i = 0; i + 1 < n; ++i) {
    float ax = px(course[i][0]), ay = py(course[i][1]), bx = px(course[i + 1][0]), by = py(course[i + 1][1]);
    float dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
    dx /= len;
    dy /= len;
    float cut0 = i == 0 ? ring * 1.15f : ring, cut1 = ring;
    c.Line(ax + dx * cut0, ay + dy * cut0, bx - dx * cut1, by - dy * cut1, lw, colours::kOverprint);
  }
  {
    float sx = px(course[0][0]), sy = py(course[0][1]);
    float ang = std::atan2(py(course[1][1]) - sy, px(course[1][0]) - sx);
    std::vector<float> tri;
    for (int v = 0; v < 3; ++v) {
      float a = ang + float(v) * 2.f * kPi / 3.f;
      tri.push_back(sx + std::cos(a) * ring * 1.2f);
      tri.push_back(sy + std::sin(a) * ring * 1.2f);
    }
    c.Polyline(tri, lw, colours::kOverprint, true);
  }
  for (int i = 1; i + 1 < n; ++i) c.StrokeCircle(px(course[i][0]), py(course[i][1]), ring, lw, colours::kOverprint);
  c.StrokeCircle(px(course[n - 1][0]), py(course[n - 1][1]), ring, lw, colours::kOverprint);
  c.StrokeCircle(px(course[n - 1][0]), py(course[n - 1][1]), ring * 0.7f, lw, colours::kOverprint);
  auto font = Font::Open("DejaVuSans-Bold.ttf");
  if (font) {
    font->SetPixelSizes(int(26 * k), int(26 * k));
    for (int i = 1; i + 1 < n; ++i)
      font->DrawCentred(c, std::to_string(i), px(course[i][0]) + 30 * k, py(course[i][1]) - 24 * k,
                        colours::kOverprint);
  }
  // A pale veil over the left, where the title and the menu entries are drawn, fading out
  // to the right, and a small one behind the player's caption.
  c.Overlay([&](float x, float y) {
    float sx = x / kx + sxL, sy = y / ky + syT;
    float player = SdRoundRect(sx, sy, 520, 405, 700, 465, 14);
    float a = std::max(Smooth(520, 330, sx) * 0.68f, Smooth(40, -10, player) * 0.55f);
    return Rgba{1, 1, 0.98f, std::max(a, 0.12f)};
  });
  return c.FlipVertical();
}

// Rolling forest hills under a sky: the background of the review's 3-D panel (day) and of
// the special runner's unlock (night).
void Landscape(Canvas& c, bool night, uint32_t seed) {
  const float W = float(c.width()), H = float(c.height());
  Rgba skyTop = night ? Hex(0x0B1330) : Hex(0x7DB3DE), skyLow = night ? Hex(0x2B3A66) : Hex(0xE6EEF0);
  c.Paint([&](float, float y) { return Mix(skyTop, skyLow, Clamp01(y / (H * 0.62f))); });
  if (night) {
    Random stars(seed + 1);
    for (int i = 0; i < 160; ++i) {
      float x = stars.Range(0, W), y = stars.Range(0, H * 0.5f);
      c.FillCircle(x, y, stars.Range(0.5f, 1.4f), Rgba{1, 1, 0.95f, stars.Range(0.3f, 0.9f)});
    }
    // A big low moon with a wide glow, for the runner to stand against.
    const float mx = W * 0.66f, my = H * 0.5f, mr = H * 0.2f;
    c.FillSdf([&](float x, float y) { return (std::hypot(x - mx, y - my) - mr) * 0.02f; },
              Rgba{0.75f, 0.8f, 1.f, 0.35f}, mx - mr * 3, my - mr * 3, mx + mr * 3, my + mr * 3);
    c.FillCircle(mx, my, mr, Hex(0xF1EEDB));
    c.FillCircle(mx + mr * 0.3f, my - mr * 0.2f, mr * 0.18f, Hex(0xE2DEC7));
    c.FillCircle(mx - mr * 0.35f, my + mr * 0.25f, mr * 0.12f, Hex(0xE5E1CB));
    c.FillCircle(mx - mr * 0.1f, my - mr * 0.45f, mr * 0.08f, Hex(0xE5E1CB));
  } else {
    // A few soft clouds.
    Field clouds(c.width(), c.height(), 3, [&](float x, float y) { return Fbm(x / 210.f, y / 70.f, seed + 2, 4); });
    c.Overlay([&](float x, float y) {
      float n = clouds(x, y);
      float a = Smooth(0.55f, 0.75f, n) * Clamp01(1.2f - y / (H * 0.45f));
      return Rgba{1, 1, 1, a * 0.85f};
    });
  }
  // Ridges from far (pale) to nearer (darker), each with a jagged line of spruce tops.
  auto spruce = [&](float x, float ground, float h, const Rgba& col) {
    float w = h * 0.3f;
    c.FillPolygon({x, ground - h, x + w, ground + 2, x - w, ground + 2}, col);
  };
  const int ridges = 3;
  for (int r = 0; r < ridges; ++r) {
    float t = float(r) / float(ridges - 1);
    float base = H * (0.50f + 0.08f * t);
    Rgba col = night ? Mix(Hex(0x2A375E), Hex(0x0C1120), t) : Mix(Hex(0xA9BFB6), Hex(0x3F6247), t);
    std::vector<float> top(size_t(W) + 1);
    for (int x = 0; x <= int(W); ++x) {
      float hill = (Fbm(float(x) / (420.f - 80.f * t), float(r) * 7.3f, seed + 10 + uint32_t(r), 3) - 0.5f) * H * 0.2f;
      top[size_t(x)] = base + hill;
    }
    c.Overlay([&](float x, float y) {
      float ground = top[size_t(std::clamp(int(x), 0, int(W)))];
      return WithAlpha(col, Clamp01(y - ground + 0.5f));
    });
    Random trees(seed + 30 + uint32_t(r));
    float spacing = 8.f + 6.f * t;
    for (float x = -10; x < W + 10; x += spacing * trees.Range(0.6f, 1.3f)) {
      float ground = top[size_t(std::clamp(int(x), 0, int(W)))];
      spruce(x, ground, (14.f + 16.f * t) * trees.Range(0.6f, 1.3f), col);
    }
  }
  // The valley floor: a meadow with a lake, and big spruces at both sides in front.
  const Rgba meadowFar = night ? Hex(0x141B2E) : Hex(0x8FA45E), meadowNear = night ? Hex(0x0A0E18) : Hex(0x6E8A45);
  const float valley = H * 0.7f;
  Field grass(c.width(), c.height(), 2, [&](float x, float y) { return Fbm(x / 40.f, y / 12.f, seed + 51, 2); });
  c.Overlay([&](float x, float y) {
    if (y < valley - H * 0.05f) return Rgba{0, 0, 0, 0};
    float edge = valley + (Fbm(x / 300.f, 3.3f, seed + 50, 3) - 0.5f) * H * 0.06f;
    Rgba p = Mix(meadowFar, meadowNear, Clamp01((y - valley) / (H - valley)));
    p = Scale(p, 0.95f + 0.1f * grass(x, y));
    p.a = Clamp01(y - edge + 0.5f);
    return p;
  });
  if (!night) {
    c.FillEllipse(W * 0.42f, H * 0.8f, W * 0.2f, H * 0.04f, Hex(0x5E93B6));
    c.FillEllipse(W * 0.42f, H * 0.793f, W * 0.16f, H * 0.01f, Rgba{1, 1, 1, 0.3f});
  }
  Random near(seed + 70);
  const Rgba front = night ? Hex(0x04060B) : Hex(0x1F3A26);
  for (int i = 0; i < 7; ++i) {
    float x = i < 4 ? near.Range(-30, W * 0.16f) : near.Range(W * 0.86f, W + 30);
    float ground = H + 10;
    float h = near.Range(H * 0.45f, H * 0.75f);
    // Tiers of branches rather than one triangle.
    for (int tier = 0; tier < 5; ++tier) {
      float tt = float(tier) / 5.f;
      float ty = ground - h + h * tt, tw = h * (0.12f + 0.22f * tt);
      c.FillPolygon({x, ty, x + tw, ty + h * 0.32f, x - tw, ty + h * 0.32f}, front);
    }
    c.FillRect(x - h * 0.02f, ground - h * 0.2f, x + h * 0.02f, ground, front);
  }
}

// A runner in mid stride, drawn as thick strokes: the special runner's silhouette.
void Runner(Canvas& c, float x, float y, float s, const Rgba& col, float grow) {
  auto seg = [&](float ax, float ay, float bx, float by, float w) {
    c.Line(x + ax * s, y + ay * s, x + bx * s, y + by * s, w * 1.45f * s + grow, col);
  };
  c.FillCircle(x + 0.10f * s, y - 1.72f * s, 0.15f * s + grow * 0.5f, col);
  seg(0.05f, -1.52f, -0.08f, -0.92f, 0.2f);       // body
  seg(0.02f, -1.42f, 0.28f, -1.16f, 0.09f);       // front upper arm
  seg(0.28f, -1.16f, 0.45f, -1.34f, 0.08f);       // front forearm
  seg(0.0f, -1.42f, -0.26f, -1.22f, 0.09f);       // back upper arm
  seg(-0.26f, -1.22f, -0.36f, -0.98f, 0.08f);     // back forearm
  seg(-0.08f, -0.94f, 0.22f, -0.56f, 0.13f);      // front thigh
  seg(0.22f, -0.56f, 0.12f, -0.12f, 0.1f);        // front shin
  seg(0.12f, -0.12f, 0.3f, -0.1f, 0.07f);         // front foot
  seg(-0.08f, -0.94f, -0.34f, -0.6f, 0.13f);      // back thigh
  seg(-0.34f, -0.6f, -0.66f, -0.44f, 0.1f);       // back shin
  seg(-0.66f, -0.44f, -0.68f, -0.3f, 0.07f);      // back foot
}

Canvas SpecialRunner() {
  Canvas c(kW, kH);
  Landscape(c, true, 909);
  // Quorrin in front of the moon, a rim of warm light round him.
  Runner(c, 690, 640, 170, WithAlpha(Hex(0xF2A65A), 0.9f), 6);
  Runner(c, 690, 640, 170, Hex(0x05070C), 0);
  // A control on the ridge ahead of him.
  c.Line(842, 560, 842, 650, 4, Hex(0x2A2A2A));
  ControlFlag(c, 862, 576, 40);
  // Darker sky where the unlock title is printed.
  c.Overlay([&](float x, float y) {
    float d = SdRoundRect(x, y, -40, -40, 640, 170, 60);
    return Rgba{0.02f, 0.03f, 0.08f, Smooth(120, -40, d) * 0.4f};
  });
  return c;
}

Canvas ReviewBackdrop() {
  Canvas c(kW, kH);
  Landscape(c, false, 515);
  return c;
}

// The results card: a paper slip with a flag box and a control-flag stripe. It is tinted
// grey and may be mirrored or flipped, so it carries no text.
Canvas ResultCard() {
  const int W = 512, H = 80;
  Canvas c(W, H);
  Canvas paper(W, H);
  PaintPaper(paper, 77, Hex(0xFBF8EF));
  c.FillSdf([&](float x, float y) { return SdRoundRect(x, y, 3, 4, float(W) - 1, float(H) - 1, 9) * 0.35f; },
            Rgba{0, 0, 0, 0.25f}, 0, 0, float(W), float(H));
  c.Overlay([&](float x, float y) {
    Rgba p = paper.Get(int(x), int(y));
    p.a = Clamp01(0.5f - SdRoundRect(x, y, 1, 1, float(W) - 3, float(H) - 3, 9));
    return p;
  });
  // Diagonal orange and white stripe at the left end.
  c.Overlay([&](float x, float y) {
    float inside = Clamp01(0.5f - SdRoundRect(x, y, 1, 1, float(W) - 3, float(H) - 3, 9)) * Clamp01(10.5f - x);
    bool orange = int(std::floor((x + y) / 10.f)) % 2 == 0;
    return WithAlpha(orange ? colours::kFlagOrange : Rgba{1, 1, 1, 1}, inside);
  });
  // The flag box and two faint ruled lines under the texts.
  c.StrokeRoundRect(13, 26, 60, 54, 2, 1.2f, Rgba{0.45f, 0.38f, 0.28f, 0.55f});
  c.Line(100, 50, 500, 50, 1, Rgba{0.55f, 0.5f, 0.42f, 0.35f});
  c.Line(100, 70, 500, 70, 1, Rgba{0.55f, 0.5f, 0.42f, 0.25f});
  c.StrokeRoundRect(1, 1, float(W) - 3, float(H) - 3, 9, 1.2f, Rgba{0.45f, 0.38f, 0.28f, 0.6f});
  return c;
}

}  // namespace

bool WriteDesktopImages(const std::string& outDir) {
  const std::string m = outDir + "/misc/";
  // Panels follow each screen's layout (design units).
  return RunAll({
      [&] { return WriteImage(m + "cr_desktop.jpg", PaperDesktop(101, {}, true)); },
      [&] {
        return WriteImage(m + "es_desktop.jpg",
                          PaperDesktop(102, {{42, 82, 296, 328}, {318, 124, 786, 560}, {158, 428, 312, 562}}, false));
      },
      [&] {
        return WriteImage(m + "cs_desktop.jpg",
                          PaperDesktop(103, {{26, 168, 244, 432}, {402, 164, 766, 494}, {410, 494, 498, 530}}, false));
      },
      [&] {
        Canvas c = PaperDesktop(104, {{600, 18, 772, 112}, {570, 172, 774, 238}}, false);
        // A lit spot for the model preview.
        c.FillSdf(
            [&](float x, float y) {
              float dx = (x - 672 * kK) / (150 * kK), dy = (y - 520 * kK) / (70 * kK);
              return (std::sqrt(dx * dx + dy * dy) - 1.f) * 50.f;
            },
            Rgba{1, 1, 0.97f, 0.35f}, 500 * kK, 440 * kK, 840 * kK, 600 * kK);
        c.FillEllipse(672 * kK, 520 * kK, 70 * kK, 12 * kK, Rgba{0.15f, 0.12f, 0.05f, 0.16f});
        return WriteImage(m + "ps_desktop.jpg", c);
      },
      [&] { return WriteImage(m + "mpg_desktop.jpg", PaperDesktop(105, {{20, 40, 480, 586}, {500, 80, 790, 586}}, false)); },
      [&] { return WriteImage(m + "mps_desktop.jpg", PaperDesktop(106, {{50, 62, 776, 586}}, true)); },
      [&] { return WriteImage(m + "mm_desktop.jpg", MainMenuFloor()); },
      [&] { return WriteImage(m + "lr_desktop.png", ReviewBackdrop()); },
      [&] { return WriteImage(m + "qr.jpg", SpecialRunner()); },
      [&] { return WriteImage(m + "resultboard.tga", ResultCard()); },
  });
}

}  // namespace mkdata
