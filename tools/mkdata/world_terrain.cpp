/*
 * Builds the map once and answers questions about it. GetWorld creates the World on first use and
 * hands it to Builder, whose Run shapes a height grid in stages and then lays paths, features and
 * placed objects on the finished ground. Each stage relies on results that earlier ones left in
 * the World, so their order matters. The World queries at the end read those stored grids and
 * polygons, and CoverAt also tests the same fixed marsh and hill shapes the builder used.
 */
#include "world_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "world_clues.h"

namespace mkdata::world {

namespace {

// Each layer of noise starts from its own seed. A change to kSeedBase moves the ground under
// everything that is placed by height later on.
constexpr uint32_t kSeedBase = 0x52564D31u;
constexpr uint32_t kSeedShore = 0x52564D32u;
constexpr uint32_t kSeedGreen = 0x52564D33u;
constexpr uint32_t kSeedClear = 0x52564D34u;
constexpr uint32_t kSeedMarsh = 0x52564D35u;

// A noisy ellipse: Value() is below 1 inside.
struct Blob {
  Vec2 c;
  // a and b are half-axes before the noise; rotDeg turns the a axis from +x towards +z.
  double a, b, rotDeg, noise;
  uint32_t seed;
  // Grows with the square of the distance: 0 at the centre, about 1 at the edge and about 4 at
  // twice the half-axis. Thresholds elsewhere are on this scale, so 1.6 means roughly 1.26 times
  // the radius.
  double Value(double x, double z) const {
    double r = rotDeg * kPi / 180, dx = x - c.x, dz = z - c.z;
    double u = dx * std::cos(r) + dz * std::sin(r), v = -dx * std::sin(r) + dz * std::cos(r);
    double s = (u / a) * (u / a) + (v / b) * (v / b);
    return s * (1 + noise * Fbm(x, z, 70, 3, seed));
  }
};

struct Hill {
  Vec2 c;
  double amp, sigma, stretch, rotDeg;  // an elongated bump, long axis at rotDeg from east
};

const Blob kLake{{310, 900}, 150, 90, 25, 0.22, kSeedShore};
const Blob kMarsh{{655, 715}, 125, 70, -30, 0.3, kSeedMarsh};
const Blob kMeadow{{245, 1095}, 95, 52, 8, 0.55, kSeedShore + 7};

// The order matters: BuildFeatures makes hilltop features of the first three, and CoverAt takes
// the first as the hill with the rough clearing.
const Hill kHills[] = {
    {{720, 1180}, 30, 130, 1.5, 30}, {{200, 360}, 22, 100, 1.4, -20}, {{865, 640}, 15, 75, 1.6, 70},
    {{520, 1330}, 11, 70, 1.8, 10},  {{90, 1390}, 12, 80, 1.3, 50},   {{380, 150}, 9, 60, 2.0, 0},
};
const Vec2 kKnolls[] = {{150, 700}, {470, 1140}, {885, 950}, {430, 560}, {330, 1290}, {115, 1040},
                        {790, 835}, {300, 470}, {900, 1330}, {620, 980}, {235, 575}, {390, 690},
                        {255, 255}, {70, 420},   {560, 1235}, {800, 1420}, {130, 1230}, {940, 1050}};
const Vec2 kBoulders[] = {{285, 640}, {655, 1345}, {905, 1235}, {125, 880}, {545, 690},
                          {760, 1010}, {385, 1210}, {205, 1420}, {940, 820}, {80, 540},
                          {690, 560}, {350, 770}};
// Farmland (open land) in the south-east, counter-clockwise.
const std::vector<Vec2> kFarmland = {{560, -10}, {1010, -10}, {1010, 430}, {830, 470},
                                     {690, 445}, {600, 365}, {565, 200}};
const std::vector<Vec2> kFenceCorners = {{785, 130}, {925, 115}, {935, 265}, {800, 285}};
const Vec2 kSolitary[] = {{650, 95}, {705, 255}, {965, 345}, {860, 385}, {620, 300}, {950, 50}};

// The first line is the track, which BuildPaths marks wider. Lines that should meet share a
// control point, such as (520, 985), because the curve runs through its control points. Ends
// beyond the map edge let a path run off the map.
const std::vector<std::vector<Vec2>> kPathControls = {
    // The track, south to north.
    {{470, -20}, {495, 150}, {555, 330}, {560, 520}, {525, 640}, {505, 760}, {490, 845}, {520, 985},
     {560, 1150}, {600, 1330}, {612, 1520}},
    // Round the north shore of the lake.
    {{520, 985}, {455, 1035}, {350, 1045}, {245, 1015}, {160, 940}, {120, 830}, {-20, 800}},
    // Up the big hill.
    {{560, 1150}, {630, 1165}, {705, 1185}, {800, 1230}, {1020, 1270}},
    // From the south-west over the southern hill to the track.
    {{-20, 250}, {110, 300}, {205, 355}, {330, 425}, {455, 515}, {560, 520}},
    // East past the marsh.
    {{525, 640}, {615, 605}, {760, 565}, {905, 640}, {1020, 705}},
    // North-west.
    {{-20, 1245}, {150, 1230}, {330, 1305}, {480, 1375}, {600, 1330}},
};
// Listed from the spring down to the lake; CarveStream takes the distance along this line as the
// way downhill.
const std::vector<Vec2> kStreamControls = {{563, 772}, {530, 792}, {505, 832}, {487, 880},
                                           {472, 928}, {448, 958}, {420, 975}};

double Gauss(double dx, double dz, double sigma) {
  return std::exp(-(dx * dx + dz * dz) / (2 * sigma * sigma));
}

// min(a, b) with the corner rounded over about k.
double SmoothMin(double a, double b, double k) {
  // Where a equals b, h is 0.5 and the result lies k / 4 below both, 0.375 for k = 1.5. Once they
  // differ by k or more this is the plain minimum.
  double h = Clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return Lerp(b, a, h) - k * h * (1.0 - h);
}

// Gives 1 at the centre. Dividing u by stretch lengthens the bump along rotDeg: the first hill
// spreads with 130 * 1.5 = 195 along its long axis and 130 across it.
double HillShape(const Hill& hl, double x, double z) {
  double r = hl.rotDeg * kPi / 180, dx = x - hl.c.x, dz = z - hl.c.z;
  double u = dx * std::cos(r) + dz * std::sin(r), v = -dx * std::sin(r) + dz * std::cos(r);
  return Gauss(u / hl.stretch, v, hl.sigma);
}

// Draws a smooth curve through the control points with 32 samples a span, then walks it to place
// points at even distances. ctl must not be empty.
std::vector<Vec2> CatmullRom(const std::vector<Vec2>& ctl, double spacing) {
  std::vector<Vec2> dense;
  size_t n = ctl.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    // At both ends the missing neighbour is replaced by the end point itself.
    Vec2 p0 = ctl[i ? i - 1 : 0], p1 = ctl[i], p2 = ctl[i + 1], p3 = ctl[i + 2 < n ? i + 2 : n - 1];
    for (int k = 0; k < 32; ++k) {
      double t = k / 32.0, t2 = t * t, t3 = t2 * t;
      auto f = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      dense.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.z, p1.z, p2.z, p3.z)});
    }
  }
  dense.push_back(ctl.back());
  // Resample at even spacing.
  std::vector<Vec2> out{dense[0]};
  // The distance walked since the last point put out. With spacing 2.5, carry 1 and a piece of
  // length 3, a point falls at 1.5 and carry becomes 1.5. It stays below spacing, so t starts
  // above 0 and a piece of zero length is never divided by.
  double carry = 0;
  for (size_t i = 0; i + 1 < dense.size(); ++i) {
    Vec2 a = dense[i], b = dense[i + 1];
    double len = Length(b - a), t = spacing - carry;
    while (t <= len) {
      out.push_back(a + (b - a) * (t / len));
      t += spacing;
    }
    carry = len - (t - spacing);
  }
  // Skips a very short last piece. At spacing 2.5 the line may stop up to 0.625 before its last
  // control point, which is within the 1.0 that BuildFeatures allows when it looks for path ends.
  if (Length(out.back() - dense.back()) > spacing * 0.25) out.push_back(dense.back());
  return out;
}

// Gives eighths of a turn clockwise from north (+z): 0 north, 2 east, 4 south, 6 west. The second
// modulo handles negative bearings: due west rounds to -2 and becomes 6.
int DirectionIndex(Vec2 d) {
  double bearing = std::atan2(d.x, d.z);  // clockwise from north
  int idx = int(std::lround(bearing / (kPi / 4)));
  return ((idx % 8) + 8) % 8;
}

// Solves for the position along both segments and accepts 0 to 1 inclusive, so touching ends count
// and one point can be reported for two neighbouring segments. Parallel segments give false even
// when they overlap, and at is then left alone.
bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2* at) {
  Vec2 r = b - a, s = d - c;
  double den = r.x * s.z - r.z * s.x;
  if (std::fabs(den) < 1e-12) return false;
  Vec2 q = c - a;
  double t = (q.x * s.z - q.z * s.x) / den, u = (q.x * r.z - q.z * r.x) / den;
  if (t < 0 || t > 1 || u < 0 || u > 1) return false;
  *at = a + r * t;
  return true;
}

// The sign tells the winding: positive is counter-clockwise with x to the east and z to the north.
double PolygonArea(const std::vector<Vec2>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec2& u = p[i];
    const Vec2& v = p[(i + 1) % p.size()];
    a += u.x * v.z - v.x * u.z;
  }
  return a * 0.5;
}

// Fills a World it does not own, so the World must outlive it. The private steps are meant to be
// called by Run in its order, since they read levels and lists that earlier steps set.
class Builder {
 public:
  explicit Builder(World* w) : w_(*w) {}
  void Run();

 private:
  double BaseHeight(double x, double z) const;
  void BuildHeights();
  void CarveLake();
  void FlattenMarsh();
  void CarveStream();
  void Quantize();
  void MarkLakeCells();
  void BuildPaths();
  void BuildFeatures();
  void BuildPlacedTrees();
  void AddFeature(FeatureKind kind, const std::string& name, Vec2 p, int c, int d, int e, int f, int g);
  Vec2 LocalTop(Vec2 around, double radius) const;

  World& w_;
  // Set by FlattenMarsh and read by CarveStream.
  double marshLevel_ = 0;
};

double Builder::BaseHeight(double x, double z) const {
  // Warping the coordinates bends the hills' contours into spurs and re-entrants.
  double wx = x + 45 * Fbm(x, z, 300, 3, kSeedBase + 11), wz = z + 45 * Fbm(x, z, 300, 3, kSeedBase + 12);
  double h = 32 + 0.006 * z + 0.004 * x + 9 * Fbm(x, z, 420, 4, kSeedBase) + 6 * Fbm(wx, wz, 150, 3, kSeedBase + 1);
  for (const Hill& hl : kHills) h += hl.amp * HillShape(hl, wx, wz);
  // Knolls use the unwarped x and z, so their tops stay close to the listed places, where LocalTop
  // looks for them.
  for (const Vec2& k : kKnolls) h += 6.5 * Gauss(x - k.x, z - k.z, 12);
  return h;
}

void Builder::BuildHeights() {
  w_.h.assign(size_t(World::kNx) * World::kNz, 0.0f);
  for (int j = 0; j < World::kNz; ++j)
    for (int i = 0; i < World::kNx; ++i) w_.h[size_t(j) * World::kNx + i] = float(BaseHeight(i * World::kCell, j * World::kCell));
}

void Builder::CarveLake() {
  // The surface sits just below the lowest ground round the basin, so the shore is dry.
  double ringMin = 1e9;
  for (int j = 0; j < World::kNz; ++j)
    for (int i = 0; i < World::kNx; ++i) {
      double s = kLake.Value(i * World::kCell, j * World::kCell);
      if (s >= 1.0 && s < 1.6) ringMin = std::min(ringMin, double(w_.GridHeight(i, j)));
    }
  // Rounds down to a quarter unit, which leaves the water 0.6 to 0.85 below the lowest ground of
  // the ring: 30.0 gives 29.25. The level is fixed before the loop below starts to lower that
  // ground.
  w_.lakeLevel = std::floor((ringMin - 0.6) * 4) / 4;
  w_.lakeCentre = kLake.c;
  double L = w_.lakeLevel;
  // Both branches only lower the ground, and both targets equal L at s = 1, so bed and bank join
  // there. At s = 2.2 the bank target has risen to about 9.4 above the water.
  for (int j = 0; j < World::kNz; ++j)
    for (int i = 0; i < World::kNx; ++i) {
      double x = i * World::kCell, z = j * World::kCell, s = kLake.Value(x, z);
      float& hh = w_.h[size_t(j) * World::kNx + i];
      // One smooth profile through the shore: the bed falls to about 5 below the surface. A
      // rounded minimum keeps the crease where the shore meets the hillside off the grid.
      if (s < 1.0)
        hh = float(SmoothMin(double(hh), L - 5.0 * std::pow(1.0 - s, 0.7), 1.5));
      else if (s < 2.2)
        hh = float(SmoothMin(double(hh), L + 8.0 * std::pow(s - 1.0, 0.9), 1.5));
    }
}

void Builder::FlattenMarsh() {
  double sum = 0;
  int n = 0;
  for (int j = 0; j < World::kNz; ++j)
    for (int i = 0; i < World::kNx; ++i)
      if (kMarsh.Value(i * World::kCell, j * World::kCell) < 1.0) {
        sum += w_.GridHeight(i, j);
        ++n;
      }
  // One unit under the mean ground, but at least 3 above the lake so that the stream has a fall: a
  // mean of 36 with the lake at 29.25 gives 35. The inner max avoids a division by zero if no grid
  // point lies in the marsh.
  marshLevel_ = std::max(sum / std::max(n, 1) - 1.0, w_.lakeLevel + 3.0);
  for (int j = 0; j < World::kNz; ++j)
    for (int i = 0; i < World::kNx; ++i) {
      double x = i * World::kCell, z = j * World::kCell, s = kMarsh.Value(x, z);
      // The edges are given in falling order: t is 1 up to s = 0.8 and 0 from 1.35 on, which
      // blends the flat into the slopes around it.
      double t = SmoothStep(1.35, 0.8, s);
      if (t <= 0) continue;
      float& hh = w_.h[size_t(j) * World::kNx + i];
      double flat = marshLevel_ + 0.25 * Fbm(x, z, 25, 2, kSeedMarsh + 3);
      hh = float(Lerp(hh, flat, t));
    }
}

void Builder::CarveStream() {
  std::vector<Vec2> line = CatmullRom(kStreamControls, 2.5);
  double total = 0;
  std::vector<double> along{0};
  for (size_t i = 1; i < line.size(); ++i) along.push_back(total += Length(line[i] - line[i - 1]));
  // The marsh lies at least 3 above the lake, so the bed falls by at least 3.5 from spring to
  // mouth.
  double bedTop = marshLevel_ - 0.5, bedLow = w_.lakeLevel - 1.0;
  for (int j = 0; j < World::kNz; ++j)
    for (int i = 0; i < World::kNx; ++i) {
      double x = i * World::kCell, z = j * World::kCell, a = 0;
      double d = DistanceToPolyline(line, x, z, &a);
      if (d > 30) continue;
      double t = a / total;
      double bed = Lerp(bedTop, bedLow, t);
      double ramp = SmoothStep(0.0, 0.06, t);  // the spring rises out of flat ground
      // A valley wide enough for the 5-unit grid to carry it without zigzags.
      double target = bed + 1.8 * SmoothStep(0, 18, d);
      // Full strength within 12 units of the line and none at 30, so the cut-off above leaves no
      // step.
      double wgt = SmoothStep(30, 12, d) * ramp;
      float& hh = w_.h[size_t(j) * World::kNx + i];
      // Ground above the target is cut down to it, while ground below is raised by only 30% of the
      // gap. At full weight and target 36, a height of 40 becomes 36 and a height of 34 becomes
      // 34.6.
      hh = float(Lerp(hh, std::min(double(hh), target) * 0.7 + target * 0.3, wgt));
    }
  // Keep the stream down to where it meets the lake; its surface runs steadily downhill.
  w_.stream.clear();
  w_.streamSurface.clear();
  double surf = 1e9;
  for (size_t k = 0; k < line.size(); ++k) {
    Vec2 p = line[k];
    double g = w_.Height(p.x, p.z);
    // The line ends at the first point where the ground is down at lake level; k > 4 keeps it from
    // ending right at the spring.
    if (k > 4 && g < w_.lakeLevel + 0.05) {
      w_.stream.push_back(p);
      w_.streamSurface.push_back(w_.lakeLevel + 0.02);
      break;
    }
    // The water stands 0.3 above the bed but never above the point before: beds of 33.0, 32.5 and
    // 32.8 give 33.3, 32.8 and 32.8.
    surf = std::min(surf, g + 0.3);
    w_.stream.push_back(p);
    w_.streamSurface.push_back(surf);
  }
}

void Builder::Quantize() {
  // Heights in 1/256 units print and read back exactly in both T3D forms.
  for (float& v : w_.h) v = float(std::round(double(v) * 256.0) / 256.0);
}

void Builder::MarkLakeCells() {
  w_.lakeCell.assign(size_t(World::kNx - 1) * (World::kNz - 1), 0);
  for (int j = 0; j + 1 < World::kNz; ++j)
    for (int i = 0; i + 1 < World::kNx; ++i) {
      double s = kLake.Value((i + 0.5) * World::kCell, (j + 0.5) * World::kCell);
      // Keeps low ground away from the basin from being marked as lake.
      if (s > 1.9) continue;
      double m = std::min(std::min(w_.GridHeight(i, j), w_.GridHeight(i + 1, j)),
                          std::min(w_.GridHeight(i, j + 1), w_.GridHeight(i + 1, j + 1)));
      // One corner under water is enough, so a marked cell can be partly dry. That is why InLake
      // and CoverAt compare the height as well.
      if (m < w_.lakeLevel) w_.lakeCell[size_t(j) * (World::kNx - 1) + i] = 1;
    }
}

void Builder::BuildPaths() {
  w_.paths.clear();
  for (size_t k = 0; k < kPathControls.size(); ++k) {
    PathLine pl;
    pl.track = k == 0;
    pl.pts = CatmullRom(kPathControls[k], 2.5);
    w_.paths.push_back(pl);
  }
  w_.pathMask.assign(size_t(World::kMaskNx) * World::kMaskNz, 0);
  for (const PathLine& pl : w_.paths) {
    double r = pl.track ? 1.6 : 1.1;
    for (size_t i = 0; i + 1 < pl.pts.size(); ++i)
      for (double t = 0; t < 1.0; t += 0.25) {
        Vec2 p = pl.pts[i] + (pl.pts[i + 1] - pl.pts[i]) * t;
        // Paths begin at -20, and floor keeps such indices negative where a cast would round them
        // towards 0. The loops below clamp to the mask, so a stamp off the map sets nothing.
        int i0 = int(std::floor((p.x - r) / World::kMaskCell)), i1 = int(std::floor((p.x + r) / World::kMaskCell));
        int j0 = int(std::floor((p.z - r) / World::kMaskCell)), j1 = int(std::floor((p.z + r) / World::kMaskCell));
        for (int j = std::max(j0, 0); j <= std::min(j1, World::kMaskNz - 1); ++j)
          for (int i = std::max(i0, 0); i <= std::min(i1, World::kMaskNx - 1); ++i)
            w_.pathMask[size_t(j) * World::kMaskNx + i] = 1;
      }
  }
}

void Builder::AddFeature(FeatureKind kind, const std::string& name, Vec2 p, int c, int d, int e, int f, int g) {
  Feature ft;
  ft.kind = kind;
  ft.name = name;
  // Courses print positions to a tenth of a unit; everything else uses the same rounded place.
  ft.p = {std::round(p.x * 10) / 10, std::round(p.z * 10) / 10};
  ft.codes = {c, d, e, f, g};
  w_.features.push_back(ft);
}

// Tries a square of samples one unit apart and keeps the first highest one. If the ground still
// rises at the rim, the answer lies on the rim and not on a real top.
Vec2 Builder::LocalTop(Vec2 around, double radius) const {
  Vec2 best = around;
  double bh = -1e9;
  for (double dz = -radius; dz <= radius; dz += 1.0)
    for (double dx = -radius; dx <= radius; dx += 1.0) {
      double hh = w_.Height(around.x + dx, around.z + dz);
      if (hh > bh) {
        bh = hh;
        best = {around.x + dx, around.z + dz};
      }
    }
  return best;
}

// Needs the final heights, paths, stream and fence. Names come from list positions and counters,
// so an entry inserted in the middle of a list renames the features after it.
void Builder::BuildFeatures() {
  using namespace clue;
  w_.features.clear();
  for (size_t i = 0; i < std::size(kKnolls); ++i)
    AddFeature(kFeatKnoll, Fmt("knoll%zu", i), LocalTop(kKnolls[i], 10), -1, kDKnoll, -1, -1, kGTop);
  // The warp in BaseHeight moves the hills' tops away from their listed centres, so the search is
  // wider than for knolls.
  for (size_t i = 0; i < 3; ++i)
    AddFeature(kFeatHilltop, Fmt("hill%zu", i), LocalTop(kHills[i].c, 40), -1, kDKnoll, -1, -1, kGTop);
  for (size_t i = 0; i < std::size(kBoulders); ++i) {
    // The flag hangs on the east side of the stone.
    AddFeature(kFeatBoulder, Fmt("boulder%zu", i), kBoulders[i] + Vec2{1.8, 0}, -1, kDBoulder, -1,
               Dimension(1.5), kGSide + 2);
  }
  // Junctions: where a path begins or ends on another one, and where two paths cross.
  int junction = 0;
  for (size_t a = 0; a < w_.paths.size(); ++a)
    for (size_t b = a + 1; b < w_.paths.size(); ++b) {
      const auto& pa = w_.paths[a].pts;
      const auto& pb = w_.paths[b].pts;
      std::vector<Vec2> found;
      for (size_t i = 0; i + 1 < pa.size(); ++i)
        for (size_t k = 0; k + 1 < pb.size(); ++k) {
          Vec2 at;
          if (SegmentsCross(pa[i], pa[i + 1], pb[k], pb[k + 1], &at)) found.push_back(at);
        }
      // Only the later path's ends are tested against the earlier path, so a path that ends on
      // another should stand after it in kPathControls.
      for (const Vec2& end : {pb.front(), pb.back()})
        if (DistanceToPolyline(pa, end.x, end.z) < 1.0) found.push_back(end);
      for (const Vec2& p : found) {
        bool dup = false;
        // One meeting point can turn up both as a crossing and as a path end, so junctions closer
        // than 10 units count as one.
        for (const Feature& f : w_.features)
          if (f.kind == kFeatJunction && Length(f.p - p) < 10) dup = true;
        if (!dup && w_.InsideBoundary(p.x, p.z))
          AddFeature(kFeatJunction, Fmt("junction%d", junction++), p, -1, kDPath, -1, kFJunction, -1);
      }
    }
  // Where paths cross the stream.
  int crossing = 0;
  for (const PathLine& pl : w_.paths)
    for (size_t i = 0; i + 1 < pl.pts.size(); ++i)
      for (size_t k = 0; k + 1 < w_.stream.size(); ++k) {
        Vec2 at;
        if (SegmentsCross(pl.pts[i], pl.pts[i + 1], w_.stream[k], w_.stream[k + 1], &at))
          AddFeature(kFeatStreamCrossing, Fmt("crossing%d", crossing++), at, -1, kDStream, -1, kFCrossing, -1);
      }
  // front() exists because CarveStream stores the first point before it can stop.
  AddFeature(kFeatSpring, "spring", w_.stream.front() + Vec2{-1.5, 0}, -1, kDSpring, -1, -1, -1);
  // The bend of the stream where it turns west towards the lake.
  if (w_.stream.size() > 40) {
    Vec2 b = w_.stream[w_.stream.size() / 3];
    AddFeature(kFeatStreamBend, "streambend", b + Vec2{2.0, 0}, -1, kDStream, -1, -1, kGBend);
  }
  // Lake shore, on dry ground about a metre above the water, every 45 degrees round the lake.
  for (int dir = 0; dir < 8; ++dir) {
    double ang = dir * kPi / 4;  // bearing from north
    Vec2 step{std::sin(ang), std::cos(ang)};
    Vec2 p = kLake.c;
    bool found = false;
    // Walks outwards from the centre to the first dry spot. If none turns up before 260, that
    // direction gets no feature and its number is missing from the shore names.
    for (double r = 40; r < 260 && !found; r += 0.5) {
      Vec2 q = kLake.c + step * r;
      if (w_.Height(q.x, q.z) > w_.lakeLevel + 0.8 && !w_.InLake(q.x, q.z)) {
        p = q;
        found = true;
      }
    }
    if (found && w_.Runnable(p.x, p.z))
      AddFeature(kFeatLakeShore, Fmt("shore%d", dir), p, -1, kDLake, -1, -1, kGSide + dir);
  }
  // Marsh edges on the four main sides.
  for (int dir = 0; dir < 8; dir += 2) {
    double ang = dir * kPi / 4;
    Vec2 step{std::sin(ang), std::cos(ang)};
    for (double r = 5; r < 200; r += 0.5) {
      Vec2 q = kMarsh.c + step * r;
      if (kMarsh.Value(q.x, q.z) >= 1.0) {
        // q is the first step outside the marsh; two units back puts the control on the marsh side
        // of the edge.
        Vec2 inside = q - step * 2.0;
        AddFeature(kFeatMarshEdge, Fmt("marsh%d", dir), inside, -1, kDMarsh, -1, -1, kGEdge + dir);
        break;
      }
    }
  }
  // Outside corners of the fenced field.
  Vec2 fc{0, 0};
  for (const Vec2& p : w_.fence) fc = fc + p * (1.0 / w_.fence.size());
  for (size_t i = 0; i < w_.fence.size(); ++i) {
    Vec2 out = w_.fence[i] - fc;
    // Moves four units outwards from the mean of the corners. For corner (785, 130) the mean is
    // (861.25, 198.75), so the point is about (782.0, 127.3) and its direction index is 5,
    // south-west.
    Vec2 p = w_.fence[i] + out * (4.0 / Length(out));
    AddFeature(kFeatFenceCorner, Fmt("fence%zu", i), p, -1, kDFence, -1, -1, kGCornerOutside + DirectionIndex(out));
  }
  for (size_t i = 0; i < std::size(kSolitary); ++i)
    // The control stands clear of the trunk, so a runner leaving it does not brush the tree.
    AddFeature(kFeatDistinctTree, Fmt("tree%zu", i), kSolitary[i] + Vec2{0, -3.5}, -1, kDDistinctTree, -1, -1,
               kGSide + 4);
}

void Builder::BuildPlacedTrees() {
  w_.placedTrees.clear();
  for (size_t i = 0; i < std::size(kSolitary); ++i) {
    Vec2 p = kSolitary[i];
    w_.placedTrees.push_back({i % 2 ? kTreeBirch : kTreePine, {p.x, w_.Height(p.x, p.z), p.z}});
  }
  for (const Vec2& p : kBoulders) w_.placedTrees.push_back({kTreeBoulder, {p.x, w_.Height(p.x, p.z) - 0.2, p.z}});
  // Posts round the fenced field, about every three units.
  for (size_t i = 0; i < w_.fence.size(); ++i) {
    Vec2 a = w_.fence[i], b = w_.fence[(i + 1) % w_.fence.size()];
    // Rounding up keeps the gaps at 3 or less: a side of 140.8 gets 47 posts. The loop leaves out
    // the far corner, which the next side sets as its first post.
    int n = int(std::ceil(Length(b - a) / 3.0));
    for (int k = 0; k < n; ++k) {
      Vec2 p = a + (b - a) * (double(k) / n);
      w_.placedTrees.push_back({kTreePost, {p.x, w_.Height(p.x, p.z), p.z}});
    }
  }
}

void Builder::Run() {
  w_.boundary = {{20, 20}, {980, 20}, {980, 1480}, {20, 1480}};
  w_.fence = kFenceCorners;
  // Makes the fence counter-clockwise whichever way its corners are listed; the present ones give
  // +21187.5 and stay as they are.
  if (PolygonArea(w_.fence) < 0) std::reverse(w_.fence.begin(), w_.fence.end());
  // The lake level must exist before the marsh, and both levels before the stream. Rounding comes
  // after the last change to the heights, so that the lake cells, the water surface and the placed
  // objects all use the final ground.
  BuildHeights();
  CarveLake();
  FlattenMarsh();
  CarveStream();
  Quantize();
  MarkLakeCells();
  // Recompute the stream surface on the final heights.
  {
    double surf = 1e9;
    for (size_t k = 0; k < w_.stream.size(); ++k) {
      const Vec2& p = w_.stream[k];
      if (k + 1 == w_.stream.size()) {
        w_.streamSurface[k] = w_.lakeLevel + 0.02;
        break;
      }
      surf = std::min(surf, w_.Height(p.x, p.z) + 0.3);
      // The lower limit keeps the stream from dipping under the lake surface before its mouth.
      w_.streamSurface[k] = std::max(surf, w_.lakeLevel + 0.02);
    }
  }
  BuildPaths();
  BuildFeatures();
  BuildPlacedTrees();
  // Set last because it reads the recomputed stream surface.
  w_.ringSpots = {{kLake.c.x, w_.lakeLevel + 0.01, kLake.c.z},
                  {kLake.c.x - 60, w_.lakeLevel + 0.01, kLake.c.z - 25},
                  {kLake.c.x + 55, w_.lakeLevel + 0.01, kLake.c.z + 30},
                  {w_.stream.front().x, w_.streamSurface.front() + 0.01, w_.stream.front().z}};
}

}  // namespace

// Counts the edges crossed by a ray towards +x, so either winding works. An edge level in z fails
// the first test, which also keeps the division from zero. An empty polygon contains nothing.
bool PointInPolygon(const std::vector<Vec2>& poly, double x, double z) {
  bool inside = false;
  size_t n = poly.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2& a = poly[i];
    const Vec2& b = poly[j];
    if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x) inside = !inside;
  }
  return inside;
}

// Also gives the distance along the line to the nearest point, when along is not null. A line with
// fewer than two points returns 1e18. On a tie the earlier segment wins.
double DistanceToPolyline(const std::vector<Vec2>& line, double x, double z, double* along) {
  double best = 1e18, bestAlong = 0, acc = 0;
  Vec2 p{x, z};
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    Vec2 a = line[i], d = line[i + 1] - a;
    double len2 = Dot(d, d), t = len2 > 0 ? Clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
    double dist = Length(p - (a + d * t)), len = std::sqrt(len2);
    if (dist < best) {
      best = dist;
      bestAlong = acc + t * len;
    }
    acc += len;
  }
  if (along) *along = bestAlong;
  return best;
}

double World::Height(double x, double z) const {
  // Points off the map take the height at its edge. The limit just under kNx - 1 keeps i at kNx -
  // 2 or less, so the neighbour i + 1 exists.
  double fx = Clamp(x / kCell, 0.0, kNx - 1.000001), fz = Clamp(z / kCell, 0.0, kNz - 1.000001);
  int i = int(fx), j = int(fz);
  double u = fx - i, v = fz - j;
  double h00 = GridHeight(i, j), h10 = GridHeight(i + 1, j), h01 = GridHeight(i, j + 1), h11 = GridHeight(i + 1, j + 1);
  // Follows the two flat triangles of the cell rather than a smooth patch. Both formulas agree on
  // the shared diagonal, so the ground has no step there.
  if (MainDiagonal(i, j)) {
    // Triangles (00, 10, 11) below the diagonal and (00, 11, 01) above it.
    if (u >= v) return h00 + u * (h10 - h00) + v * (h11 - h10);
    return h00 + v * (h01 - h00) + u * (h11 - h01);
  }
  // Triangles (00, 10, 01) and (10, 11, 01) split by the other diagonal.
  if (u + v <= 1) return h00 + u * (h10 - h00) + v * (h01 - h00);
  return h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
}

Vec3 World::GridNormal(int i, int j) const {
  // At the map edge the difference spans one cell instead of two, and the divisor shrinks with it.
  int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, kNx - 1), j0 = std::max(j - 1, 0), j1 = std::min(j + 1, kNz - 1);
  double dx = (GridHeight(i1, j) - GridHeight(i0, j)) / ((i1 - i0) * kCell);
  double dz = (GridHeight(i, j1) - GridHeight(i, j0)) / ((j1 - j0) * kCell);
  return Normalized({-dx, 1, -dz});
}

bool World::InLake(double x, double z) const {
  if (x < 0 || z < 0 || x >= kWidth || z >= kDepth) return false;
  int i = int(x / kCell), j = int(z / kCell);
  // Water shallower than 0.3 does not count here, though CoverAt still calls it lake.
  return LakeCell(i, j) && Height(x, z) < lakeLevel - 0.3;
}

bool World::InBarrier(double x, double z) const { return PointInPolygon(fence, x, z); }

bool World::InsideBoundary(double x, double z) const { return PointInPolygon(boundary, x, z); }

// The first match wins, so the order of the tests is the priority: a fenced field inside the
// farmland stays a field, and marsh goes before open land.
Cover World::CoverAt(double x, double z) const {
  if (PointInPolygon(fence, x, z)) return kCoverField;
  if (x >= 0 && z >= 0 && x < kWidth && z < kDepth && LakeCell(int(x / kCell), int(z / kCell)) &&
      Height(x, z) < lakeLevel)
    return kCoverLake;
  double marsh = kMarsh.Value(x, z);
  if (marsh < 1.0) return kCoverMarsh;
  if (PointInPolygon(kFarmland, x, z)) return kCoverOpen;
  if (kMeadow.Value(x, z) < 1.0) return kCoverOpen;
  const Hill& big = kHills[0];
  if (Length(Vec2{x, z} - big.c) < 70 + 25 * Fbm(x, z, 60, 2, kSeedClear + 5)) return kCoverRough;
  if (Fbm(x, z, 130, 3, kSeedClear) > 0.56) return kCoverRough;
  double g = Fbm(x, z, 160, 4, kSeedGreen);
  // Thickens the forest round the marsh: g = 0.15 right at its edge becomes 0.45 and turns dense.
  if (marsh < 1.6) g += 0.3 * SmoothStep(1.6, 1.0, marsh);
  if (g > 0.4) return kCoverForestDense;
  if (g > 0.2) return kCoverForestSlow;
  return kCoverForest;
}

double World::RunCost(double x, double z) const {
  if (InLake(x, z)) return 25;
  if (OnPath(x, z)) return 1.0;
  // Indexed by Cover, so it must keep that enum's order and length.
  static const double kRun[kCoverCount] = {9, 6, 3, 13, 11, 4, 4, 4};
  double r = kRun[CoverAt(x, z)];
  // Scaled so that r = 15 would cost 1.0, the same as a path. The fastest ground here, 13, costs
  // about 1.10 and the slowest, 3, about 2.14.
  return 1.5 / (r / 15 + 0.5);
}

bool World::OnPath(double x, double z) const {
  int i = int(std::floor(x / kMaskCell)), j = int(std::floor(z / kMaskCell));
  if (i < 0 || j < 0 || i >= kMaskNx || j >= kMaskNz) return false;
  return pathMask[size_t(j) * kMaskNx + i] != 0;
}

// Returns null for an unknown name. The pointer goes into the features list and holds only while
// that list is unchanged.
const Feature* World::FindFeature(const std::string& name) const {
  for (const Feature& f : features)
    if (f.name == name) return &f;
  return nullptr;
}

const World& GetWorld() {
  static std::unique_ptr<World> world;
  if (!world) {
    // The pointer is set before Run starts, so code called from Run must not use GetWorld: it
    // would get a half-built map.
    world = std::make_unique<World>();
    Builder(world.get()).Run();
  }
  return *world;
}

}  // namespace mkdata::world
