// Sky boxes (sky/blue, sky/rain, sky/black, the defaults that map.env names) and the day
// splash pictures. Each sky face is painted from the direction through its texels, so the
// six faces meet without seams whatever the face layout.
#include <cmath>
#include <vector>

#include "world_files.h"
#include "world_image.h"

namespace mkdata::world {

namespace {

enum SkyKind { kSkyDay, kSkyRain, kSkyNight };

// Face corners of the sky cube as the game draws it: the (u, v) = (0, 0), (1, 0) and (0, 1)
// corners of each face, for up, front (ft), back (bk), left (lf), right (rt) and down (dn).
struct Face {
  const char* suffix;
  Vec3 c00, c10, c01;
};
// Three corners fix a face; the fourth follows as c10 + c01 - c00. PaintFace normalizes the
// points, so the corners only set directions and the size 2 does not show.
const Face kFaces[6] = {
    {"up", {-2, 2, -2}, {2, 2, -2}, {-2, 2, 2}},    {"ft", {2, 2, -2}, {-2, 2, -2}, {2, -2, -2}},
    {"bk", {-2, 2, 2}, {2, 2, 2}, {-2, -2, 2}},     {"lf", {-2, 2, -2}, {-2, 2, 2}, {-2, -2, -2}},
    {"rt", {2, 2, 2}, {2, 2, -2}, {2, -2, 2}},      {"dn", {-2, -2, -2}, {2, -2, -2}, {-2, -2, 2}},
};

// Clamps t, and callers lean on that: the ground blend in SkyColour, pow(-el, 0.4) * 3, passes 1
// once el drops below about -0.064 and stays at the plain ground colour from there.
Rgba Mix3(Vec3 a, Vec3 b, double t) {
  t = Clamp(t, 0, 1);
  Vec3 c = a + (b - a) * t;
  return MakeRgb(int(std::lround(c.x)), int(std::lround(c.y)), int(std::lround(c.z)));
}

// d must have unit length, because d.y is read as a sine and the dot product with the sun as a
// cosine.
Rgba SkyColour(SkyKind kind, Vec3 d) {
  double el = d.y;  // sine of the elevation
  double az = std::atan2(d.x, d.z);
  // Cloud cover: noise on the sky dome, projected from the zenith.
  double k = 1.0 / (0.35 + std::max(el, 0.0));
  // The 0.35 in k keeps it finite at the horizon: k is about 2.86 there and 0.74 straight up, so
  // the cloud pattern gets finer towards the horizon.
  double cu = d.x * k * 1.6, cv = d.z * k * 1.6;
  double cloud = Fbm(cu * 90 + 500, cv * 90 + 500, 60, 5, kind == kSkyRain ? 77u : 78u);
  Vec3 sky, horizon, ground;
  switch (kind) {
    case kSkyDay: {
      sky = {62, 118, 196};
      horizon = {178, 208, 232};
      ground = {92, 104, 78};
      Vec3 sun = Normalized({-0.5, 0.55, -0.65});
      // A tight sun disc plus a wide halo. Both exponents are even, so without the max the point
      // opposite the sun would glow too.
      double glow = std::pow(std::max(0.0, Dot(d, sun)), 60) * 0.9 + std::pow(std::max(0.0, Dot(d, sun)), 6) * 0.25;
      Rgba base = el >= 0 ? Mix3(horizon, sky, std::pow(el, 0.6)) : Mix3(horizon, ground, std::pow(-el, 0.4) * 3);
      Vec3 c{double(base.r), double(base.g), double(base.b)};
      // The cover factor starts from zero at this same -0.02, so the clouds fade in at the horizon
      // without a hard edge.
      if (el > -0.02) {
        double cov = SmoothStep(0.05, 0.45, cloud) * SmoothStep(-0.02, 0.12, el);
        Vec3 white{242, 244, 248};
        c = c + (white - c) * (cov * 0.85);
      }
      // Laid on after the clouds, so the sun shines over them. At its centre glow is 0.9 + 0.25 =
      // 1.15, hence the clamp.
      c = c + (Vec3{255, 250, 230} - c) * Clamp(glow, 0, 1);
      return MakeRgb(int(c.x), int(c.y), int(c.z));
    }
    case kSkyRain: {
      sky = {104, 110, 118};
      horizon = {150, 154, 158};
      ground = {70, 76, 66};
      Rgba base = el >= 0 ? Mix3(horizon, sky, std::pow(el, 0.7)) : Mix3(horizon, ground, std::pow(-el, 0.4) * 3);
      double shade = 1.0 + 0.18 * cloud;
      return MakeRgb(int(base.r * shade), int(base.g * shade), int(base.b * shade));
    }
    case kSkyNight:
    default: {
      Rgba base = el >= 0 ? Mix3({22, 28, 46}, {4, 6, 14}, std::pow(el, 0.5)) : Mix3({22, 28, 46}, {4, 5, 6}, -el * 4);
      if (el > 0.05) {
        // Stars: sparse bright cells of a fine lattice on the dome.
        double su = (az + kPi) * 180, sv = std::asin(Clamp(el, -1, 1)) * 180;
        int iu = int(std::floor(su)), iv = int(std::floor(sv));
        uint32_t h = uint32_t(iu) * 73856093u ^ uint32_t(iv) * 19349663u;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        h ^= h >> 15;
        if ((h & 1023) < 6) {
          double fu = su - iu - 0.5, fv = sv - iv - 0.5;
          // Brightness comes from bits 10 to 17, apart from the ten that picked the star, and
          // scales the spot by 0.5 to just under 1. At the middle of a cell side the spot has
          // faded to exp(-4.5), about 0.01, so the cell border does not show.
          double b = std::exp(-(fu * fu + fv * fv) * 18) * (0.5 + (h >> 10 & 255) / 512.0);
          int add = int(220 * b);
          return MakeRgb(base.r + add, base.g + add, base.b + add);
        }
      }
      (void)az;
      return base;
    }
  }
}

Image PaintFace(SkyKind kind, const Face& f, int n) {
  Image img(n, n);
  Vec3 du = f.c10 - f.c00, dv = f.c01 - f.c00;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Samples at texel centres: with n = 256 the first u is 0.5 / 256. The border texels of two
      // touching faces then lie half a texel either side of the shared edge.
      double u = (x + 0.5) / n, v = (y + 0.5) / n;
      Vec3 p = f.c00 + du * u + dv * v;
      img.Set(x, y, SkyColour(kind, Normalized(p)));
    }
  return img;
}

}  // namespace

bool WriteSkies(const std::string& out) {
  bool ok = true;
  const struct {
    SkyKind kind;
    const char* base;
  } skies[] = {{kSkyDay, "sky/blue"}, {kSkyRain, "sky/rain"}, {kSkyNight, "sky/black"}};
  // The &= does not short-circuit, so a failed face does not keep the others from being written;
  // one failure is enough to make the result false.
  for (const auto& s : skies)
    for (const Face& f : kFaces) ok &= WriteJpeg(out, Fmt("%s_%s.jpg", s.base, f.suffix), PaintFace(s.kind, f, 256), 90);
  return ok;
}

Image PaintSplash(SplashStyle style) {
  const int W = 800, H = 600;
  Image img(W, H);
  Vec3 top, low, hill1, hill2, forest, water;
  switch (style) {
    case kSplashRelay:
      top = {70, 90, 150}, low = {250, 190, 130}, hill1 = {120, 110, 130}, hill2 = {80, 80, 96}, forest = {36, 52, 40},
      water = {150, 130, 130};
      break;
    case kSplashNight:
      top = {4, 6, 20}, low = {24, 34, 62}, hill1 = {18, 24, 38}, hill2 = {12, 16, 26}, forest = {6, 10, 12},
      water = {20, 28, 50};
      break;
    case kSplashMoor:
      top = {110, 130, 150}, low = {200, 204, 196}, hill1 = {128, 116, 100}, hill2 = {104, 96, 84}, forest = {48, 60, 44},
      water = {130, 140, 150};
      break;
    case kSplashDay:
    default:
      top = {60, 110, 190}, low = {190, 214, 232}, hill1 = {110, 140, 150}, hill2 = {80, 110, 96}, forest = {34, 64, 38},
      water = {110, 150, 180};
      break;
  }
  // Returns an image row counted from the top, so a smaller value is a higher crest.
  auto ridge = [](double x, double base, double amp, uint32_t seed) {
    return base + amp * Fbm(x, 0, 240, 5, seed);
  };
  std::vector<double> r1(W), r2(W), r3(W), treeTop(W);
  for (int x = 0; x < W; ++x) {
    r1[size_t(x)] = ridge(x, 300, 60, 11);
    r2[size_t(x)] = ridge(x + 900, 350, 45, 12);
    r3[size_t(x)] = ridge(x + 1700, 392, 28, 13);
    treeTop[size_t(x)] = 8 * Fbm(x, 0, 30, 2, 14);
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double v = double(y) / H;
      Rgba c = Mix3(top, low, v / 0.62);
      if (style == kSplashNight && ((x * 7919 + y * 104729) % 1777) == 0 && v < 0.5) c = MakeRgb(230, 230, 240);
      double h1 = r1[size_t(x)], h2 = r2[size_t(x)], h3 = r3[size_t(x)];
      // Painted from far to near: a later test that holds overwrites c, so a nearer ridge hides a
      // farther one.
      if (y > h1) c = Mix3(hill1, hill1 * 0.9, (y - h1) / 200);
      if (y > h2) c = Mix3(hill2, hill2 * 0.85, (y - h2) / 200);
      // The treeline: spruce tips along the near ridge.
      double tip = std::fabs(std::fmod(x + 4000.0, 14.0) - 7) * 3.2;
      // tip runs from 0 to 22.4 within each 14 columns, so a tree stands 26 rows above the ridge
      // at its middle and 3.6 in the gaps, before treeTop shifts it. Above the ridge the blend
      // factor is negative and Mix3 clamps it to 0.
      if (y > h3 - 26 + tip + treeTop[size_t(x)]) c = Mix3(forest, forest * 0.7, (y - h3) / 80);
      if (y > 452) {
        // The lake, with the treeline mirrored and rippled.
        double ry = 452 - (y - 452) + 4 * std::sin(y * 0.7 + x * 0.02);
        // Without the ripple ry is the row mirrored at 452: row 500 shows what belongs at row 404.
        Rgba above = (ry > h3 - 26 + tip) ? Mix3(forest, forest * 0.7, 0.3) : Mix3(top, low, ry / H / 0.62);
        Vec3 a{double(above.r), double(above.g), double(above.b)};
        c = Mix3(a * 0.6 + water * 0.4, water, (y - 452) / 148.0);
      }
      img.Set(x, y, c);
    }
  // A control flag on its stake in the foreground.
  Stroke s(W, H);
  s.Segment(650, 360, 652, 560, 5);
  s.Paint(&img, MakeRgb(110, 100, 90));
  s.Clear();
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) {
      // Splits the square along a diagonal: row 0 is light up to x = 68, and row 69 is dark
      // throughout.
      bool upper = x + 0.5 < 70 - (y + 0.5);
      Rgba c = upper ? MakeRgb(246, 246, 240) : MakeRgb(238, 104, 24);
      if (style == kSplashNight) c = upper ? MakeRgb(150, 150, 150) : MakeRgb(150, 66, 16);
      img.Set(652 + x, 368 + y, c);
    }
  return img;
}

}  // namespace mkdata::world
