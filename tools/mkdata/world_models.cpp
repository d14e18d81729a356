// Runner and animal models as MD2 files built from simple parts (prisms, spheres and boxes
// moved by a small skeleton frame by frame), their JPEG skins, and the compass and needle of
// the map in hand as 3DS files with their textures.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "models/md2_normals.h"
#include "world_files.h"
#include "world_image.h"
#include "world_util.h"

namespace mkdata::world {

namespace {

// ---------------------------------------------------------------------------------------
// Geometry

struct Mat3 {
  double m[3][3];
  static Mat3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
  Vec3 operator*(Vec3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  Mat3 operator*(const Mat3& o) const {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        r.m[i][j] = 0;
        for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
      }
    return r;
  }
  Vec3 Col(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
};

Mat3 RotX(double a) {
  double c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Mat3 RotY(double a) {
  double c = std::cos(a), s = std::sin(a);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Mat3 RotZ(double a) {
  double c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// A rectangle of the skin, in 0..1 with v down from the top.
struct Region {
  double u0, v0, u1, v1;
  double U(double t) const { return u0 + (u1 - u0) * t; }
  double V(double t) const { return v0 + (v1 - v0) * t; }
};

// Collects one frame's vertices; the first frame also records the triangles and texture
// coordinates, which every frame shares.
class Sink {
 public:
  explicit Sink(bool record) : record_(record) {}
  int Vertex(Vec3 p) {
    pos_.push_back(p);
    return int(pos_.size()) - 1;
  }
  int Uv(double u, double v) {
    if (!record_) return 0;
    uv_.push_back({Clamp(u, 0, 1), Clamp(v, 0, 1)});
    return int(uv_.size()) - 1;
  }
  // Counter-clockwise seen from outside.
  void Tri(int a, int b, int c, int ua, int ub, int uc) {
    if (record_) tris_.push_back({a, b, c, ua, ub, uc});
  }
  const std::vector<Vec3>& positions() const { return pos_; }
  // Moves the vertices added since 'from'.
  template <typename F>
  void Transform(size_t from, F f) {
    for (size_t i = from; i < pos_.size(); ++i) pos_[i] = f(pos_[i]);
  }
  const std::vector<std::array<double, 2>>& uvs() const { return uv_; }
  const std::vector<std::array<int, 6>>& tris() const { return tris_; }

 private:
  bool record_;
  std::vector<Vec3> pos_;
  std::vector<std::array<double, 2>> uv_;
  std::vector<std::array<int, 6>> tris_;
};

// A capped prism from a to b with n sides, radius ra at a and rb at b; 'wide' stretches the
// cross-section along 'side'.
void Prism(Sink& s, Vec3 a, Vec3 b, double ra, double rb, int n, Vec3 side, const Region& reg, double wide = 1.0) {
  Vec3 axis = Normalized(b - a);
  Vec3 sd = side - axis * Dot(axis, side);
  if (Length(sd) < 1e-9) sd = std::fabs(axis.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  sd = Normalized(sd - axis * Dot(axis, sd));
  Vec3 t = Cross(axis, sd);
  std::vector<int> ringA(n), ringB(n), uvA(n + 1), uvB(n + 1);
  for (int k = 0; k < n; ++k) {
    double th = 2 * kPi * k / n;
    Vec3 dir = sd * (std::cos(th) * wide) + t * std::sin(th);
    ringA[k] = s.Vertex(a + dir * ra);
    ringB[k] = s.Vertex(b + dir * rb);
  }
  for (int k = 0; k <= n; ++k) {
    uvA[k] = s.Uv(reg.U(double(k) / n), reg.V(1));
    uvB[k] = s.Uv(reg.U(double(k) / n), reg.V(0));
  }
  int ca = s.Vertex(a), cb = s.Vertex(b);
  int uca = s.Uv(reg.U(0.5), reg.V(0.95)), ucb = s.Uv(reg.U(0.5), reg.V(0.05));
  for (int k = 0; k < n; ++k) {
    int k1 = (k + 1) % n;
    s.Tri(ringA[k], ringA[k1], ringB[k1], uvA[k], uvA[k + 1], uvB[k + 1]);
    s.Tri(ringA[k], ringB[k1], ringB[k], uvA[k], uvB[k + 1], uvB[k]);
    s.Tri(ca, ringA[k1], ringA[k], uca, uvA[k + 1], uvA[k]);
    s.Tri(cb, ringB[k], ringB[k1], ucb, uvB[k], uvB[k + 1]);
  }
}

// A sphere (stretched by radii along the frame's axes) whose front (+fwd) maps to the middle
// of the region.
void Sphere(Sink& s, Vec3 c, Vec3 fwd, Vec3 left, Vec3 up, double rf, double rl, double ru, int seg, int rings,
            const Region& reg) {
  int top = s.Vertex(c + up * ru), bottom = s.Vertex(c - up * ru);
  std::vector<std::vector<int>> ring(size_t(rings - 1), std::vector<int>(size_t(seg)));
  std::vector<std::vector<int>> uv(size_t(rings - 1), std::vector<int>(size_t(seg + 1)));
  for (int r = 1; r < rings; ++r) {
    double ph = kPi * r / rings, z = std::cos(ph), rr = std::sin(ph);
    for (int k = 0; k < seg; ++k) {
      double th = kPi + 2 * kPi * k / seg;  // k = 0 at the back
      Vec3 p = c + fwd * (rr * std::cos(th) * rf) + left * (rr * std::sin(th) * rl) + up * (z * ru);
      ring[size_t(r - 1)][size_t(k)] = s.Vertex(p);
    }
    for (int k = 0; k <= seg; ++k) uv[size_t(r - 1)][size_t(k)] = s.Uv(reg.U(double(k) / seg), reg.V(double(r) / rings));
  }
  int utop = s.Uv(reg.U(0.5), reg.V(0.0)), ubot = s.Uv(reg.U(0.5), reg.V(1.0));
  for (int k = 0; k < seg; ++k) {
    int k1 = (k + 1) % seg;
    s.Tri(top, ring[0][size_t(k)], ring[0][size_t(k1)], utop, uv[0][size_t(k)], uv[0][size_t(k + 1)]);
    for (int r = 0; r + 1 < rings - 1; ++r) {
      const auto &ra = ring[size_t(r)], &rb = ring[size_t(r + 1)];
      const auto &ua = uv[size_t(r)], &ub = uv[size_t(r + 1)];
      s.Tri(ra[size_t(k)], rb[size_t(k)], rb[size_t(k1)], ua[size_t(k)], ub[size_t(k)], ub[size_t(k + 1)]);
      s.Tri(ra[size_t(k)], rb[size_t(k1)], ra[size_t(k1)], ua[size_t(k)], ub[size_t(k + 1)], ua[size_t(k + 1)]);
    }
    const auto& rl = ring[size_t(rings - 2)];
    const auto& ul = uv[size_t(rings - 2)];
    s.Tri(bottom, rl[size_t(k1)], rl[size_t(k)], ubot, ul[size_t(k + 1)], ul[size_t(k)]);
  }
}

// A box centred at c with half sizes along three axes.
void Box(Sink& s, Vec3 c, Vec3 ax, Vec3 ay, Vec3 az, double hx, double hy, double hz, const Region& reg) {
  int v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = s.Vertex(c + ax * ((i & 1) ? hx : -hx) + ay * ((i & 2) ? hy : -hy) + az * ((i & 4) ? hz : -hz));
  int u00 = s.Uv(reg.u0, reg.v0), u10 = s.Uv(reg.u1, reg.v0), u01 = s.Uv(reg.u0, reg.v1), u11 = s.Uv(reg.u1, reg.v1);
  // Faces counter-clockwise seen from outside (for a right-handed frame ax, ay, az).
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& f : faces) {
    s.Tri(v[f[0]], v[f[1]], v[f[2]], u01, u11, u10);
    s.Tri(v[f[0]], v[f[2]], v[f[3]], u01, u10, u00);
  }
}

// ---------------------------------------------------------------------------------------
// MD2 writing

struct Md2Model {
  int skinW = 256, skinH = 256;
  std::vector<std::array<double, 2>> uvs;
  std::vector<std::array<int, 6>> tris;  // counter-clockwise from outside, in model axes
  std::vector<std::vector<Vec3>> frames;
  std::vector<std::string> frameNames;
};

// The normal index the game computes for each vertex of a frame, in its single-precision
// arithmetic: positions byte x scale in render axes (x, z, y), face normals
// (p0 - p1) x (p0 - p2) normalised (a degenerate face adds nothing), averaged per vertex,
// then the table entry with the greatest dot product (the lowest index on a tie).
std::vector<uint8_t> NormalIndices(const std::vector<std::array<uint8_t, 3>>& bytes, const float scale[3],
                                   const std::vector<std::array<int, 3>>& order) {
  struct F3 {
    float x, y, z;
  };
  auto at = [&](int i) {
    const auto& b = bytes[size_t(i)];
    return F3{float(b[0]) * scale[0], float(b[2]) * scale[2], float(b[1]) * scale[1]};
  };
  std::vector<F3> sum(bytes.size(), F3{0, 0, 0});
  std::vector<int> count(bytes.size(), 0);
  for (const auto& t : order) {
    F3 p0 = at(t[0]), p1 = at(t[1]), p2 = at(t[2]);
    F3 a{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z}, b{p0.x - p2.x, p0.y - p2.y, p0.z - p2.z};
    F3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = len > 0 ? F3{n.x / len, n.y / len, n.z / len} : F3{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      F3& sm = sum[size_t(t[k])];
      sm.x += n.x, sm.y += n.y, sm.z += n.z;
      ++count[size_t(t[k])];
    }
  }
  std::vector<uint8_t> idx(bytes.size(), 0);
  for (size_t v = 0; v < bytes.size(); ++v) {
    if (!count[v]) continue;
    const float c = float(count[v]);
    const F3 avg{sum[v].x / c, sum[v].y / c, sum[v].z / c};
    float best = -9999999.0f;
    for (int i = 0; i < 162; ++i) {
      float d = avg.x * kMd2Normals[i][0] + avg.y * kMd2Normals[i][1] + avg.z * kMd2Normals[i][2];
      if (d > best) {
        best = d;
        idx[v] = uint8_t(i);
      }
    }
  }
  return idx;
}

std::string EncodeMd2(const Md2Model& m) {
  const int nv = int(m.frames.front().size()), nt = int(m.tris.size()), nf = int(m.frames.size());
  const int nuv = int(m.uvs.size());
  const int frameSize = 40 + 4 * nv;
  const int offUv = 68, offTri = offUv + 4 * nuv, offFrames = offTri + 12 * nt, offGl = offFrames + frameSize * nf;
  const int offEnd = offGl + 4;  // an empty GL command list (its end marker) follows the frames
  // The game draws front faces clockwise in its render axes, which mirror the model's: so a
  // triangle counter-clockwise from outside in model axes is written in reverse order.
  std::vector<std::array<int, 3>> order;
  for (const auto& t : m.tris) order.push_back({t[0], t[2], t[1]});
  ByteWriter w;
  w.Str("IDP2");
  w.I32(8);
  w.I32(m.skinW);
  w.I32(m.skinH);
  w.I32(frameSize);
  w.I32(0);  // skins
  w.I32(nv);
  w.I32(nuv);
  w.I32(nt);
  w.I32(1);  // GL command words
  w.I32(nf);
  w.I32(offUv);  // skins (none: the offset stays inside the file, as readers expect)
  w.I32(offUv);
  w.I32(offTri);
  w.I32(offFrames);
  w.I32(offGl);
  w.I32(offEnd);
  for (const auto& uv : m.uvs) {
    // s across, t up from the bottom of the skin (v = 1 - t / height).
    w.I16(int(std::lround(uv[0] * m.skinW)));
    w.I16(int(std::lround((1.0 - uv[1]) * m.skinH)));
  }
  for (size_t k = 0; k < m.tris.size(); ++k) {
    const auto& t = m.tris[k];
    w.I16(t[0]);
    w.I16(t[2]);
    w.I16(t[1]);
    w.I16(t[3]);
    w.I16(t[5]);
    w.I16(t[4]);
  }
  for (int fi = 0; fi < nf; ++fi) {
    const auto& f = m.frames[size_t(fi)];
    Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const Vec3& p : f) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3 sc{std::max((hi.x - lo.x) / 255, 1e-4), std::max((hi.y - lo.y) / 255, 1e-4), std::max((hi.z - lo.z) / 255, 1e-4)};
    float fs[3] = {float(sc.x), float(sc.y), float(sc.z)}, ft[3] = {float(lo.x), float(lo.y), float(lo.z)};
    for (float v : fs) w.F32(v);
    for (float v : ft) w.F32(v);
    w.FixedString(m.frameNames[size_t(fi)], 16);
    // Quantise first, then take the normals from the positions the game will see.
    std::vector<std::array<uint8_t, 3>> bytes(f.size());
    for (size_t v = 0; v < f.size(); ++v) {
      const double c[3] = {f[v].x, f[v].y, f[v].z};
      for (int k = 0; k < 3; ++k) {
        int b = int(std::lround((c[k] - ft[k]) / fs[k]));
        bytes[v][size_t(k)] = uint8_t(std::clamp(b, 0, 255));
      }
    }
    std::vector<uint8_t> normals = NormalIndices(bytes, fs, order);
    for (size_t v = 0; v < f.size(); ++v) {
      w.U8(bytes[v][0]);
      w.U8(bytes[v][1]);
      w.U8(bytes[v][2]);
      w.U8(normals[v]);
    }
  }
  w.I32(0);
  return w.bytes();
}

// Builds a model by calling build(frame, sink) for every frame.
Md2Model MakeModel(int frameCount, const std::function<void(int, Sink&)>& build,
                   const std::function<std::string(int)>& name) {
  Md2Model m;
  for (int f = 0; f < frameCount; ++f) {
    Sink s(f == 0);
    build(f, s);
    if (f == 0) {
      m.uvs = s.uvs();
      m.tris = s.tris();
    }
    m.frames.push_back(s.positions());
    m.frameNames.push_back(name(f));
  }
  return m;
}

// ---------------------------------------------------------------------------------------
// Runners

struct BodyStyle {
  double height = 1.8;     // metres
  double shoulder = 0.19;  // half width at the shoulders
  double girth = 1.0;      // limb and torso thickness
  double limbs = 1.0;      // limb length factor
  bool ponytail = false, cap = false, ears = false, backpack = false;
  bool low = false;  // low-detail version
};

struct Pose {
  double rootPitch = 0, rootRoll = 0, rootYaw = 0;
  double lean = 0, twist = 0, headPitch = 0, headYaw = 0;
  double hip[2] = {0, 0}, knee[2] = {0.05, 0.05}, ankle[2] = {0, 0};
  double shoulder[2] = {0, 0}, shoulderOut[2] = {0.12, 0.12}, elbow[2] = {0.25, 0.25};
  bool grounded = true;  // feet put on the ground (z = 0) after posing
  double pelvisHeight = -1;  // used instead of the ground rule when >= 0
  double lift = 0;
};

// Skin layout shared by every runner skin.
const Region kSkinShirt{0.0, 0.0, 0.5, 0.5};
const Region kSkinSleeve{0.0, 0.5, 0.25, 0.75};
const Region kSkinPants{0.5, 0.0, 1.0, 0.25};
const Region kSkinLegs{0.5, 0.25, 1.0, 0.5};
const Region kSkinHead{0.25, 0.5, 0.5, 0.75};
const Region kSkinSkin{0.5, 0.5, 0.75, 0.75};
const Region kSkinShoes{0.75, 0.5, 1.0, 0.75};
const Region kSkinExtra{0.0, 0.75, 0.5, 1.0};
const Region kSkinHair{0.5, 0.75, 0.75, 1.0};

void BuildRunner(const BodyStyle& b, const Pose& p, double unitsPerMetre, double zOffset, Sink& s) {
  const double k = b.height / 1.8, L = k * b.limbs, g = b.girth * k;
  const int n = b.low ? 5 : 8;
  const Mat3 r0 = RotZ(p.rootYaw) * RotY(p.rootPitch) * RotX(p.rootRoll);
  const Vec3 pelvis{0, 0, 0.95 * L};
  const Mat3 r1 = r0 * RotY(p.lean) * RotZ(p.twist);
  const Vec3 chest = pelvis + r1 * Vec3{0, 0, 0.5 * k};
  const Mat3 r2 = r1 * RotZ(p.headYaw) * RotY(p.headPitch);
  const Vec3 neckTop = chest + r2 * Vec3{0, 0, 0.07 * k};
  const Vec3 head = chest + r2 * Vec3{0, 0, 0.2 * k};
  // Positions in metres with the pelvis at its rest height.
  auto draw = [&](Sink& o) {
    Vec3 waist = pelvis + r1 * Vec3{0, 0, 0.22 * k};
    Prism(o, pelvis + r0 * Vec3{0, 0, -0.06 * k}, waist, 0.115 * g, 0.105 * g, n + 2, r1.Col(1), kSkinPants, 1.4);
    Prism(o, waist, chest, 0.105 * g, 0.125 * g, n + 2, r1.Col(1), kSkinShirt, 1.55);
    if (!b.low) Prism(o, chest, neckTop, 0.045 * g, 0.045 * g, 6, r2.Col(1), kSkinSkin);
    Sphere(o, head, r2.Col(0), r2.Col(1), r2.Col(2), 0.1 * k, 0.09 * k, 0.12 * k, b.low ? 6 : 10, b.low ? 4 : 6, kSkinHead);
    if (b.ponytail) {
      Vec3 a = head + r2 * Vec3{-0.08 * k, 0, 0.03 * k}, c = head + r2 * Vec3{-0.2 * k, 0, -0.12 * k};
      Prism(o, a, c, 0.035 * k, 0.02 * k, 5, r2.Col(1), kSkinHair);
    }
    if (b.cap)
      Box(o, head + r2 * Vec3{0.1 * k, 0, 0.07 * k}, r2.Col(0), r2.Col(1), r2.Col(2), 0.06 * k, 0.08 * k, 0.008 * k, kSkinExtra);
    if (b.ears) {
      for (int side = -1; side <= 1; side += 2) {
        Vec3 a = head + r2 * Vec3{-0.01 * k, side * 0.08 * k, 0.02 * k};
        Vec3 tip = head + r2 * Vec3{-0.05 * k, side * 0.24 * k, 0.12 * k};
        Prism(o, a, tip, 0.035 * k, 0.004 * k, 4, r2.Col(0), kSkinSkin);
      }
      Vec3 nose = head + r2 * Vec3{0.09 * k, 0, -0.01 * k};
      Prism(o, nose, nose + r2 * Vec3{0.09 * k, 0, -0.03 * k}, 0.025 * k, 0.008 * k, 4, r2.Col(1), kSkinSkin);
    }
    if (b.backpack)
      Box(o, pelvis + r1 * Vec3{-0.15 * k, 0, 0.36 * k}, r1.Col(0), r1.Col(1), r1.Col(2), 0.05 * k, 0.11 * k, 0.14 * k,
          kSkinExtra);
    for (int side = 0; side < 2; ++side) {
      double sy = side == 0 ? 1 : -1;
      // Arm: upper arm from the shoulder, forearm, hand.
      Vec3 sh = chest + r1 * Vec3{0, sy * b.shoulder * k, -0.04 * k};
      Mat3 ru = r1 * RotX(-sy * p.shoulderOut[side]) * RotY(-p.shoulder[side]);
      Vec3 el = sh + ru * Vec3{0, 0, -0.29 * L};
      Mat3 rf = ru * RotY(-p.elbow[side]);
      Vec3 wr = el + rf * Vec3{0, 0, -0.26 * L};
      Prism(o, sh, el, 0.058 * g, 0.046 * g, n, ru.Col(0), kSkinSleeve);
      Prism(o, el, wr, 0.044 * g, 0.034 * g, n, rf.Col(0), kSkinSkin);
      if (!b.low) Box(o, wr + rf * Vec3{0, 0, -0.05 * k}, rf.Col(0), rf.Col(1), rf.Col(2), 0.035 * k, 0.02 * k, 0.05 * k, kSkinSkin);
      // Leg: thigh, shin, foot.
      Vec3 hp = pelvis + r0 * Vec3{0, sy * 0.09 * k, -0.04 * k};
      Mat3 rt = r0 * RotY(-p.hip[side]);
      Vec3 kn = hp + rt * Vec3{0, 0, -0.44 * L};
      Mat3 rs = rt * RotY(p.knee[side]);
      Vec3 an = kn + rs * Vec3{0, 0, -0.43 * L};
      Mat3 ra = rs * RotY(-p.ankle[side]);
      Prism(o, hp, kn, 0.085 * g, 0.06 * g, n, rt.Col(0), kSkinPants);
      Prism(o, kn, an, 0.056 * g, 0.038 * g, n, rs.Col(0), kSkinLegs);
      Box(o, an + ra * Vec3{0.06 * k, 0, -0.045 * k}, ra.Col(0), ra.Col(1), ra.Col(2), 0.13 * k, 0.045 * k, 0.04 * k, kSkinShoes);
    }
  };
  // Where the feet are decides how far the whole pose moves up or down.
  Sink scratch(false);
  draw(scratch);
  double minZ = 1e30;
  for (const Vec3& v : scratch.positions()) minZ = std::min(minZ, v.z);
  double shift = p.pelvisHeight >= 0 ? p.pelvisHeight * k - pelvis.z : (p.grounded ? -minZ : 0.0) + p.lift;
  size_t from = s.positions().size();
  draw(s);
  s.Transform(from, [&](Vec3 v) { return Vec3{v.x, v.y, v.z + shift} * unitsPerMetre + Vec3{0, 0, zOffset}; });
}

double Wrap(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

// A run cycle: phase 0 is the left foot striking the ground, pi the right.
Pose RunPose(double ph) {
  Pose p;
  p.lean = 0.2;
  for (int side = 0; side < 2; ++side) {
    double q = ph + side * kPi;
    p.hip[side] = 0.1 + 0.55 * std::cos(q);
    double swing = std::exp(-std::pow(Wrap(q - 1.35 * kPi) / 0.55, 2));
    p.knee[side] = 0.2 + 0.25 * (1 - std::cos(q)) / 2 + 1.35 * swing;
    p.ankle[side] = 0.15 * std::sin(q);
    p.shoulder[side] = -0.65 * std::cos(q);
    p.elbow[side] = 1.45 + 0.15 * std::sin(q);
    p.shoulderOut[side] = 0.1;
  }
  p.twist = 0.1 * std::sin(ph);
  p.lift = 0.03 * std::max(0.0, std::sin(2 * ph - kPi / 2));
  return p;
}

Pose StandPose(double breath) {
  Pose p;
  p.lean = 0.02 + 0.015 * breath;
  p.headPitch = -0.03 * breath;
  for (int side = 0; side < 2; ++side) {
    p.shoulder[side] = 0.05;
    p.elbow[side] = 0.3 + 0.05 * breath;
    p.shoulderOut[side] = 0.15 + 0.02 * breath;
  }
  return p;
}

Pose TuckPose(double t) {  // t 0..1 into the tuck
  Pose p = StandPose(0);
  p.grounded = false;
  p.pelvisHeight = 0.95 + 0.05 * t;
  for (int s = 0; s < 2; ++s) {
    p.hip[s] = 0.9 * t + (s ? 0.15 : -0.1);
    p.knee[s] = 0.2 + 1.3 * t;
    p.shoulder[s] = 0.4 + 0.9 * t;
    p.shoulderOut[s] = 0.3;
    p.elbow[s] = 0.6;
  }
  p.lean = 0.15 * t;
  return p;
}

Pose FallPose(double t) {  // standing to lying on the back
  Pose p = StandPose(0);
  double e = t * t * (3 - 2 * t);
  p.rootPitch = -1.5 * e;
  p.lean = -0.1 * e;
  p.headPitch = -0.3 * std::sin(kPi * t);
  for (int s = 0; s < 2; ++s) {
    p.shoulder[s] = 2.2 * std::sin(kPi * std::min(1.0, t * 1.4)) + 0.3 * e;
    p.shoulderOut[s] = 0.6 * e;
    p.hip[s] = 0.4 * std::sin(kPi * t) + (s ? 0.2 : 0.0) * e;
    p.knee[s] = 0.1 + 0.6 * std::sin(kPi * t) + (s ? 0.5 : 0.1) * e;
  }
  return p;
}

Pose SwimPose(double ph) {
  Pose p;
  p.rootPitch = kPi / 2 - 0.12;
  p.grounded = false;
  p.pelvisHeight = 0.95;
  p.headPitch = -0.9;
  for (int s = 0; s < 2; ++s) {
    double q = ph + s * kPi;
    p.shoulder[s] = std::fmod(q, 2 * kPi);  // the arms wheel round
    p.shoulderOut[s] = 0.25;
    p.elbow[s] = 0.3 + 0.4 * std::max(0.0, std::sin(q));
    p.hip[s] = 0.25 * std::sin(2 * q);
    p.knee[s] = 0.2 + 0.2 * std::max(0.0, std::sin(2 * q));
    p.ankle[s] = -0.6;
  }
  p.twist = 0.25 * std::sin(ph);
  return p;
}

// Poses of the 67-frame layout of the built-in runners.
Pose BuiltInPose(int f) {
  if (f >= 1 && f <= 20) return RunPose(2 * kPi * (f - 1) / 20.0);
  if (f >= 21 && f <= 26) return StandPose(std::sin(2 * kPi * (f - 21) / 6.0));
  if (f >= 27 && f <= 36) {  // looking round, then back to the stand
    double t = (f - 27) / 9.0;
    Pose p = StandPose(0);
    p.headYaw = 0.7 * std::sin(2 * kPi * t);
    p.rootYaw = 0.15 * std::sin(2 * kPi * t);
    p.shoulder[0] = 0.3 * std::sin(kPi * t);
    p.elbow[0] = 0.3 + 1.2 * std::sin(kPi * t);
    return p;
  }
  if (f >= 37 && f <= 40) return TuckPose((f - 37) / 3.0);
  if (f >= 41 && f <= 49) return FallPose((f - 41) / 8.0);
  if (f >= 50 && f <= 62) return SwimPose(2 * kPi * (f - 50) / 13.0);
  return StandPose(0);  // 0 and the "none" loop 63-66
}

// Poses of the standard 184-frame layout (stand 0-39, run 40-45, ..., death 178-183).
Pose StandardPose(int f) {
  auto in = [f](int a, int b) { return f >= a && f <= b; };
  auto t = [f](int a, int b) { return double(f - a) / std::max(1, b - a); };
  if (in(0, 39)) return StandPose(std::sin(2 * kPi * f / 40.0));
  if (in(40, 45)) return RunPose(2 * kPi * (f - 41) / 6.0);
  if (in(46, 53)) {  // attack: a punch
    Pose p = StandPose(0);
    double e = std::sin(kPi * t(46, 53));
    p.shoulder[1] = 1.5 * e;
    p.elbow[1] = 1.4 * (1 - e);
    p.twist = -0.3 * e;
    return p;
  }
  if (in(54, 65)) {  // three flinches
    Pose p = StandPose(0);
    double e = std::sin(kPi * std::fmod((f - 54) / 4.0, 1.0));
    p.lean = -0.25 * e;
    p.headPitch = -0.3 * e;
    return p;
  }
  if (in(66, 71)) return TuckPose(std::sin(kPi * t(66, 71)));
  if (in(72, 83)) {  // a flip
    Pose p = TuckPose(std::sin(kPi * t(72, 83)));
    p.rootPitch = 2 * kPi * t(72, 83);
    p.pelvisHeight = 1.3;
    return p;
  }
  if (in(84, 94) || in(112, 122) || in(123, 134)) {  // salute, wave, point
    Pose p = StandPose(0);
    double e = std::sin(kPi * (in(84, 94) ? t(84, 94) : in(112, 122) ? t(112, 122) : t(123, 134)));
    p.shoulder[1] = (in(123, 134) ? 1.5 : 2.6) * e;
    p.shoulderOut[1] = 0.2 + (in(112, 122) ? 0.4 * std::sin(6 * kPi * t(112, 122)) : 0.0);
    p.elbow[1] = in(84, 94) ? 1.9 * e : 0.3;
    return p;
  }
  if (in(95, 111)) {  // taunt: both arms raised
    Pose p = StandPose(0);
    double e = std::sin(kPi * t(95, 111));
    for (int s = 0; s < 2; ++s) {
      p.shoulder[s] = 2.8 * e;
      p.shoulderOut[s] = 0.3;
      p.elbow[s] = 0.2;
    }
    p.headPitch = -0.3 * e;
    return p;
  }
  if (in(135, 177)) {  // crouched frames
    Pose p = StandPose(0);
    for (int s = 0; s < 2; ++s) {
      p.hip[s] = 1.2 + (in(154, 159) ? 0.3 * std::sin(2 * kPi * t(154, 159) + s * kPi) : 0.0);
      p.knee[s] = 2.1;
      p.ankle[s] = -0.8;
    }
    p.lean = 0.5;
    if (in(173, 177)) p.rootRoll = 1.4 * t(173, 177);
    return p;
  }
  return FallPose(t(178, 183));  // death 178-183
}

// ---------------------------------------------------------------------------------------
// Animals (they face +y)

// Model units per metre at the game's scales for the squirrel and the fish. The animals are
// built half again as large as life, and the birds two and a half times, because the game
// places them 25 to 60 away from the eye, where life size would be a speck.
constexpr double kSquirrelUnits = 1.5 / 0.003;
constexpr double kFishUnits = 1.5 / 0.0042;
constexpr double kBirdUnits = 2.5 / 0.0042;

const Region kFurBody{0.0, 0.0, 0.5, 0.5};
const Region kFurHead{0.5, 0.0, 1.0, 0.5};
const Region kFurTail{0.0, 0.5, 0.5, 1.0};
const Region kFurBelly{0.5, 0.5, 1.0, 1.0};

void BuildSquirrel(int f, Sink& s) {
  bool hop = f >= 10;
  double t = hop ? (f - 10) / 10.0 : f / 10.0;
  double lift = hop ? 0.07 * std::sin(kPi * t) : 0.0;
  double bob = hop ? 0.0 : 0.006 * std::sin(2 * kPi * t);
  double stretch = hop ? 0.35 * std::sin(2 * kPi * t) : 0.0;
  double tailSwish = hop ? 0.2 * std::sin(2 * kPi * t) : 0.35 * std::sin(2 * kPi * t);
  auto U = [&](Vec3 v) { return Vec3{v.x, v.y, v.z + lift} * kSquirrelUnits + Vec3{0, 0, -90}; };
  Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
  Prism(s, U({0, -0.07, 0.075}), U({0, 0.07, 0.085 + bob}), 0.042 * kSquirrelUnits, 0.036 * kSquirrelUnits, 7,
        X * kSquirrelUnits, kFurBody);
  Sphere(s, U({0, 0.12, 0.105 + bob}), Y, X * -1, Z, 0.035 * kSquirrelUnits, 0.028 * kSquirrelUnits,
         0.03 * kSquirrelUnits, 8, 5, kFurHead);
  for (int side = -1; side <= 1; side += 2) {
    Vec3 ear = U({side * 0.016, 0.115, 0.13 + bob});
    Prism(s, ear, ear + Vec3{side * 0.004, -0.005, 0.025} * kSquirrelUnits, 0.009 * kSquirrelUnits,
          0.002 * kSquirrelUnits, 4, Y, kFurHead);
  }
  // Tail: a bushy curl up over the back.
  Vec3 prev{0, -0.07, 0.08};
  for (int seg = 0; seg < 4; ++seg) {
    double a = 0.5 + seg * 0.45;
    Vec3 next = prev + Vec3{tailSwish * 0.02 * seg, -0.045 * std::cos(a), 0.045 * std::sin(a) + 0.01};
    Prism(s, U(prev), U(next), (0.03 + 0.006 * seg) * kSquirrelUnits, (0.033 + 0.006 * seg) * kSquirrelUnits, 6,
          X * kSquirrelUnits, kFurTail);
    prev = next;
  }
  // Legs.
  for (int leg = 0; leg < 4; ++leg) {
    double side = (leg & 1) ? 1 : -1, y = leg < 2 ? 0.055 : -0.05;
    double swing = (leg < 2 ? stretch : -stretch) * 0.06;
    Vec3 top{side * 0.028, y, 0.06};
    Vec3 foot{side * 0.03, y + swing, hop ? 0.0 + 0.02 * std::sin(kPi * t) : 0.0};
    Prism(s, U(top), U(foot), 0.012 * kSquirrelUnits, 0.008 * kSquirrelUnits, 5, Y, kFurBelly);
  }
}

void BuildFish(int f, Sink& s) {
  // Slow swim 0-9, a gentle glide 10-15, fast swim 16-31 (two beats of 8 frames).
  double amp, ph;
  if (f < 10) {
    amp = 0.04;
    ph = 2 * kPi * f / 10.0;
  } else if (f < 16) {
    amp = 0.015;
    ph = 2 * kPi * (f - 10) / 6.0;
  } else {
    amp = 0.07;
    ph = 2 * kPi * (f - 16) / 8.0;
  }
  const double len = 0.3;
  const int sections = 6;
  auto centre = [&](double y) {  // y from +len/2 (head) to -len/2 (tail)
    double w = Clamp((len / 2 - y) / len, 0, 1);
    return Vec3{amp * w * w * std::sin(ph - 5 * w), y, 0};
  };
  const double radii[sections + 1] = {0.01, 0.032, 0.042, 0.04, 0.03, 0.018, 0.008};
  for (int k = 0; k < sections; ++k) {
    double y0 = len / 2 - len * k / sections, y1 = len / 2 - len * (k + 1) / sections;
    const Region reg{0.0, double(k) / sections, 0.5, double(k + 1) / sections};
    Prism(s, centre(y0) * kFishUnits, centre(y1) * kFishUnits, radii[k] * kFishUnits, radii[k + 1] * kFishUnits, 7,
          Vec3{0, 0, 1}, reg, 0.55);
  }
  // Tail fin and dorsal fin: thin boxes.
  Vec3 tail = centre(-len / 2 - 0.03);
  Vec3 dir = Normalized(tail - centre(-len / 2 + 0.02));
  Box(s, tail * kFishUnits, Normalized(Cross(dir, {0, 0, 1})), dir, {0, 0, 1}, 0.004 * kFishUnits,
      0.03 * kFishUnits, 0.045 * kFishUnits, {0.5, 0.5, 1.0, 1.0});
  Vec3 dorsal = centre(0.02) + Vec3{0, 0, 0.05};
  Box(s, dorsal * kFishUnits, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.003 * kFishUnits, 0.04 * kFishUnits,
      0.015 * kFishUnits, {0.5, 0.5, 1.0, 1.0});
}

void BuildBird(int f, Sink& s) {
  // Wing beat 0-12 (frame 12 equals frame 0), then into the glide, held from 20.
  double beat;
  double glide = 0;
  if (f <= 12) {
    beat = 0.9 * std::sin(2 * kPi * f / 12.0);
  } else {
    double t = (f - 12) / 8.0;
    beat = 0.12 * t;
    glide = t;
  }
  const double u = kBirdUnits;
  Prism(s, Vec3{0, -0.07, 0} * u, Vec3{0, 0.07, 0.01} * u, 0.025 * u, 0.03 * u, 7, {1, 0, 0}, {0.0, 0.0, 0.5, 0.5});
  Sphere(s, Vec3{0, 0.095, 0.025} * u, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.025 * u, 0.022 * u, 0.022 * u, 7, 4,
         {0.5, 0.0, 1.0, 0.5});
  Prism(s, Vec3{0, 0.115, 0.022} * u, Vec3{0, 0.14, 0.018} * u, 0.007 * u, 0.001 * u, 4, {1, 0, 0},
        {0.75, 0.5, 1.0, 0.75});
  // Tail.
  Box(s, Vec3{0, -0.1, 0.005} * u, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.025 * u, 0.035 * u, 0.003 * u,
      {0.0, 0.5, 0.5, 1.0});
  // Wings: an inner and an outer part, hinged at the shoulder and the wrist.
  for (int side = -1; side <= 1; side += 2) {
    Mat3 inner = RotY(side * beat);
    Mat3 outer = inner * RotY(side * beat * 0.5 * (1 - glide));
    Vec3 shoulder{side * 0.02, 0.02, 0.02};
    Vec3 wrist = shoulder + inner * Vec3{side * 0.09, 0, 0};
    Vec3 c1 = (shoulder + wrist) * 0.5, c2 = wrist + outer * Vec3{side * 0.045, -0.01, 0};
    Vec3 ax = inner.Col(0) * double(side), az = inner.Col(2);
    Box(s, c1 * u, ax, {0, 1, 0}, az * double(side), 0.045 * u, 0.035 * u, 0.005 * u, {0.0, 0.5, 0.5, 1.0});
    Box(s, c2 * u, outer.Col(0) * double(side), {0, 1, 0}, outer.Col(2) * double(side), 0.045 * u, 0.028 * u,
        0.005 * u, {0.0, 0.5, 0.5, 1.0});
  }
}

// ---------------------------------------------------------------------------------------
// Skins

struct Palette {
  Rgba shirt, stripe, pants, legs, skin, hair, shoes, extra;
};

Image PaintRunnerSkin(const Palette& c, bool pointyFace) {
  Image img(256, 256, c.shirt);
  auto fill = [&](const Region& r, Rgba col) {
    for (int y = int(r.v0 * 256); y < int(r.v1 * 256); ++y)
      for (int x = int(r.u0 * 256); x < int(r.u1 * 256); ++x) img.Set(x, y, col);
  };
  fill(kSkinShirt, c.shirt);
  // A bold diagonal band across the shirt, as orienteering tops have.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (std::fabs((x - y * 0.6) - 40) < 14) img.Set(x, y, c.stripe);
  fill(kSkinSleeve, c.shirt);
  for (int y = 128; y < 192; ++y)
    for (int x = 0; x < 64; ++x)
      if (y > 178) img.Set(x, y, c.stripe);
  fill(kSkinPants, c.pants);
  fill(kSkinLegs, c.legs);
  for (int y = 64; y < 128; ++y)
    for (int x = 128; x < 256; ++x)
      if (y > 112) img.Set(x, y, c.shoes);  // socks into shoes
  fill(kSkinSkin, c.skin);
  fill(kSkinShoes, c.shoes);
  for (int y = 128; y < 192; ++y)
    for (int x = 192; x < 256; ++x)
      if ((x + y) % 16 < 3) img.Set(x, y, c.stripe);
  fill(kSkinExtra, c.extra);
  fill(kSkinHair, c.hair);
  // Head: hair on top and at the back, the face at the front (the middle of the strip).
  Region h = kSkinHead;
  for (int y = int(h.v0 * 256); y < int(h.v1 * 256); ++y)
    for (int x = int(h.u0 * 256); x < int(h.u1 * 256); ++x) {
      double u = (x + 0.5 - h.u0 * 256) / 64.0, v = (y + 0.5 - h.v0 * 256) / 64.0;
      bool face = std::fabs(u - 0.5) < 0.22 && v > 0.28 && v < 0.9;
      img.Set(x, y, face || v > 0.75 ? c.skin : c.hair);
      double fx = (u - 0.5) / 0.22, fy = v;
      if (face && std::fabs(std::fabs(fx) - 0.45) < 0.13 && std::fabs(fy - 0.47) < 0.04) img.Set(x, y, MakeRgb(30, 30, 40));
      if (face && std::fabs(fx) < 0.4 && std::fabs(fy - 0.7) < 0.025) img.Set(x, y, MakeRgb(150, 60, 60));
      if (pointyFace && face && std::fabs(fy - 0.4) < 0.03 && std::fabs(fx) < 0.8) img.Set(x, y, MakeRgb(60, 40, 70));
    }
  return img;
}

Image PaintFur(Rgba back, Rgba belly, Rgba tail, uint32_t seed) {
  Image img(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double n = Fbm(x, y, 6, 3, seed);
      Rgba c = x < 64 ? (y < 64 ? back : tail) : (y < 64 ? back : belly);
      double k = 0.85 + 0.3 * n;
      // Dark eye spots on the head strip.
      if (x >= 64 && y < 64 && std::fabs(y - 26) < 4 && (std::fabs(x - 64 - 22) < 3 || std::fabs(x - 64 - 42) < 3))
        c = MakeRgb(20, 16, 14), k = 1;
      img.Set(x, y, MakeRgb(int(c.r * k), int(c.g * k), int(c.b * k)));
    }
  return img;
}

Image PaintFishSkin() {
  Image img(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double u = x / 64.0;  // round the body, 0 = the back
      double back = std::cos(u * kPi);
      Rgba c = back > 0.2 ? MakeRgb(70, 96, 70) : MakeRgb(200, 206, 190);
      if (x < 64 && ((y / 6) % 3 == 0) && back > 0.4) c = MakeRgb(50, 70, 54);
      if (x >= 64) c = MakeRgb(120, 110, 80);
      img.Set(x, y, c);
    }
  return img;
}

Image PaintBirdSkin() {
  Image img(128, 128, MakeRgb(110, 80, 56));
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      Rgba c = MakeRgb(112, 82, 58);
      if (y >= 64 && x < 64) c = ((x / 4 + y / 8) % 3) ? MakeRgb(70, 56, 44) : MakeRgb(150, 120, 90);  // wings
      if (y < 64 && x >= 64) c = MakeRgb(60, 50, 44);                                                // head
      if (y >= 64 && x >= 64) c = MakeRgb(230, 170, 40);                                             // beak
      if (y < 64 && x < 64 && std::fabs(x - 32) < 10) c = MakeRgb(190, 150, 110);                    // breast
      img.Set(x, y, c);
    }
  return img;
}

// ---------------------------------------------------------------------------------------
// 3DS

class Chunk3ds {
 public:
  explicit Chunk3ds(uint16_t id) : id_(id) {}
  ByteWriter& data() { return data_; }
  void Add(const Chunk3ds& c) { data_.Str(c.Encode()); }
  std::string Encode() const {
    ByteWriter w;
    w.U16(id_);
    w.U32(uint32_t(6 + data_.size()));
    w.Str(data_.bytes());
    return w.bytes();
  }

 private:
  uint16_t id_;
  ByteWriter data_;
};

struct Mesh3ds {
  std::vector<Vec3> pos;
  std::vector<std::array<double, 2>> uv;  // v from the top of the texture
  std::vector<std::array<int, 3>> faces;  // counter-clockwise from outside, z up
  int Vertex(Vec3 p, double u, double v) {
    pos.push_back(p);
    uv.push_back({u, v});
    return int(pos.size()) - 1;
  }
  void Quad(int a, int b, int c, int d) {
    faces.push_back({a, b, c});
    faces.push_back({a, c, d});
  }
};

std::string Encode3ds(const std::string& objectName, const std::string& material, const std::string& texture,
                      const Mesh3ds& m) {
  Chunk3ds main(0x4D4D), version(0x0002), editor(0x3D3D), meshVersion(0x3D3E), mat(0xAFFF), obj(0x4000),
      tri(0x4100), verts(0x4110), faces(0x4120), faceMat(0x4130), uvs(0x4140), matrix(0x4160);
  version.data().U32(3);
  meshVersion.data().U32(3);
  {
    Chunk3ds name(0xA000), diffuse(0xA020), colour(0x0011), map(0xA200), file(0xA300);
    name.data().Str(material);
    name.data().U8(0);
    colour.data().U8(255);
    colour.data().U8(255);
    colour.data().U8(255);
    diffuse.Add(colour);
    file.data().Str(texture);
    file.data().U8(0);
    map.Add(file);
    mat.Add(name);
    mat.Add(diffuse);
    mat.Add(map);
  }
  verts.data().U16(uint32_t(m.pos.size()));
  for (const Vec3& p : m.pos) {
    verts.data().F32(float(p.x));
    verts.data().F32(float(p.y));
    verts.data().F32(float(p.z));
  }
  faces.data().U16(uint32_t(m.faces.size()));
  for (const auto& f : m.faces) {
    faces.data().U16(uint32_t(f[0]));
    faces.data().U16(uint32_t(f[1]));
    faces.data().U16(uint32_t(f[2]));
    faces.data().U16(7);  // all edges visible
  }
  faceMat.data().Str(material);
  faceMat.data().U8(0);
  faceMat.data().U16(uint32_t(m.faces.size()));
  for (size_t k = 0; k < m.faces.size(); ++k) faceMat.data().U16(uint32_t(k));
  faces.Add(faceMat);
  // The game flips v on read and again when it builds the vertices, so v is stored from the top.
  uvs.data().U16(uint32_t(m.uv.size()));
  for (const auto& t : m.uv) {
    uvs.data().F32(float(t[0]));
    uvs.data().F32(float(t[1]));
  }
  const float ident[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (float f : ident) matrix.data().F32(f);
  tri.Add(verts);
  tri.Add(faces);
  tri.Add(uvs);
  tri.Add(matrix);
  obj.data().Str(objectName);
  obj.data().U8(0);
  obj.Add(tri);
  editor.Add(meshVersion);
  editor.Add(mat);
  editor.Add(obj);
  main.Add(version);
  main.Add(editor);
  // The reader never takes the file's last byte into a value: one byte of padding follows.
  return main.Encode() + std::string(1, '\0');
}

// A flat disc (n-gon) facing -y at depth y, with a rim down to y + depth; texture circle given.
void Disc(Mesh3ds* m, Vec3 c, double r, double y0, double y1, int n, double cu, double cv, double ru, const std::array<double, 4>& rim) {
  int centre = m->Vertex({c.x, y0, c.z}, cu, cv);
  std::vector<int> front(n), ra(n), rb(n);
  for (int k = 0; k < n; ++k) {
    double a = 2 * kPi * k / n, ca = std::cos(a), sa = std::sin(a);
    front[k] = m->Vertex({c.x + r * ca, y0, c.z + r * sa}, cu + ru * ca, cv - ru * sa);
  }
  for (int k = 0; k < n; ++k) {
    double a = 2 * kPi * k / n, ca = std::cos(a), sa = std::sin(a);
    double u = rim[0] + (rim[2] - rim[0]) * k / n;
    ra[k] = m->Vertex({c.x + r * ca, y0, c.z + r * sa}, u, rim[1]);
    rb[k] = m->Vertex({c.x + r * ca, y1, c.z + r * sa}, u, rim[3]);
  }
  for (int k = 0; k < n; ++k) {
    int k1 = (k + 1) % n;
    // Front face looks along -y: counter-clockwise seen from -y.
    m->faces.push_back({centre, front[k], front[k1]});
    m->Quad(ra[k], rb[k], rb[k1], ra[k1]);
  }
}

// A slab from (x0, z0) to (x1, z1), front face at y0 looking along -y, back at y1.
void Slab(Mesh3ds* m, double x0, double z0, double x1, double z1, double y0, double y1, const std::array<double, 4>& front,
          const std::array<double, 4>& side) {
  auto V = [&](double x, double y, double z, double u, double v) { return m->Vertex({x, y, z}, u, v); };
  // Front (-y), u right, v down.
  int a = V(x0, y0, z0, front[0], front[3]), b = V(x1, y0, z0, front[2], front[3]);
  int c = V(x1, y0, z1, front[2], front[1]), d = V(x0, y0, z1, front[0], front[1]);
  m->Quad(a, b, c, d);
  // Back (+y).
  a = V(x0, y1, z0, side[0], side[3]), b = V(x1, y1, z0, side[2], side[3]);
  c = V(x1, y1, z1, side[2], side[1]), d = V(x0, y1, z1, side[0], side[1]);
  m->Quad(a, d, c, b);
  // Four edges.
  const double xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1};
  for (int k = 0; k < 4; ++k) {
    int k1 = (k + 1) % 4;
    int p = V(xs[k], y0, zs[k], side[0], side[1]), q = V(xs[k1], y0, zs[k1], side[2], side[1]);
    int r = V(xs[k1], y1, zs[k1], side[2], side[3]), s = V(xs[k], y1, zs[k], side[0], side[3]);
    m->Quad(p, s, r, q);
  }
}

// Compass and needle are shaped standing (facing -y, top along +z) and then laid on the file's
// ground plane, facing +z with north along +y: the map in hand draws them unrotated while the
// map is raised, face up like the map, and turns the needle about the vertical.
void LayFlat(Mesh3ds* m) {
  for (Vec3& p : m->pos) p = Vec3{p.x, p.z, -p.y};  // a quarter turn about x keeps the winding
}

// The compass's capsule centre is the origin, about which the needle turns.
// Texture coordinates follow misc/compass.tga of the interface art: the base plate fills
// (44, 6) to (212, 250) of the 256-pixel image at 3 pixels per unit, the capsule is centred
// at (128, 156) with its bezel 78 pixels round.
Mesh3ds CompassMesh() {
  Mesh3ds m;
  const double px = 3.0, top = 50, bottom = -(244 / px - top), half = 168 / px / 2;
  const std::array<double, 4> bezel{0.5, 86 / 256.0, 0.5, 86 / 256.0};
  Slab(&m, -half, bottom, half, top, 0, 2.5, {44 / 256.0, 6 / 256.0, 212 / 256.0, 250 / 256.0}, bezel);
  Disc(&m, {0, 0, 0}, 78 / px, -5, 0, 24, 0.5, 156 / 256.0, 78 / 256.0, bezel);
  LayFlat(&m);
  return m;
}

// The needle of misc/needle.tga (128 pixels, north tip at the top, the pivot in the middle).
Mesh3ds NeedleMesh() {
  Mesh3ds m;
  const double y0 = -6.2, y1 = -5.6, len = 17, px = 56 / len, w = 9 / px;
  const Vec3 tipN{0, y0, len}, tipS{0, y0, -len}, left{-w, y0, 0}, right{w, y0, 0};
  auto V = [&](Vec3 p, bool face) {
    return face ? m.Vertex(p, (64 + p.x * px) / 128, (64 - p.z * px) / 128) : m.Vertex(p, 0.5, 0.5);
  };
  m.faces.push_back({V(tipN, true), V(left, true), V(right, true)});
  m.faces.push_back({V(tipS, true), V(right, true), V(left, true)});
  // The back and the edges, so the needle is closed.
  const Vec3 pts[4] = {tipN, right, tipS, left};
  for (int k = 0; k < 4; ++k) {
    Vec3 p = pts[k], q = pts[(k + 1) % 4];
    m.Quad(V(p, false), V(q, false), V({q.x, y1, q.z}, false), V({p.x, y1, p.z}, false));
  }
  int bn = V({0, y1, len}, false), bl = V({-w, y1, 0}, false), br = V({w, y1, 0}, false), bs = V({0, y1, -len}, false);
  m.faces.push_back({bn, br, bl});
  m.faces.push_back({bs, bl, br});
  LayFlat(&m);
  return m;
}

struct RunnerModelSpec {
  const char* name;
  BodyStyle body;
  bool standardLayout;
  std::vector<std::pair<std::string, Palette>> skins;  // file suffix ("" = default), colours
};

bool WriteRunner(const std::string& out, const RunnerModelSpec& spec) {
  bool ok = true;
  for (int low = 0; low < 2; ++low) {
    BodyStyle b = spec.body;
    b.low = low != 0;
    // Built-in runners are 300 units tall from their feet, standard-layout ones 53 from -27,
    // whatever their build: the game scales every runner to its player's height.
    double tall = 0;
    {
      Sink rest(false);
      BuildRunner(b, spec.standardLayout ? StandardPose(0) : BuiltInPose(0), 1.0, 0.0, rest);
      for (const Vec3& v : rest.positions()) tall = std::max(tall, v.z);
    }
    double units = (spec.standardLayout ? 53.0 : 300.0) / tall, zoff = spec.standardLayout ? -27.0 : 0.0;
    int frames = spec.standardLayout ? 184 : 67;
    Md2Model m = MakeModel(
        frames,
        [&](int f, Sink& s) { BuildRunner(b, spec.standardLayout ? StandardPose(f) : BuiltInPose(f), units, zoff, s); },
        [&](int f) { return Fmt("frame%03d", f); });
    ok &= WriteOut(out, Fmt("models/%s%s.md2", spec.name, low ? "_low" : ""), EncodeMd2(m));
  }
  for (const auto& [suffix, pal] : spec.skins)
    ok &= WriteJpeg(out, Fmt("models/%s%s.jpg", spec.name, suffix.c_str()), PaintRunnerSkin(pal, spec.body.ears), 90);
  return ok;
}

}  // namespace

bool WriteModels(const std::string& out) {
  bool ok = true;
  auto pal = [](Rgba shirt, Rgba stripe, Rgba pants, Rgba skin, Rgba hair, Rgba shoes) {
    return Palette{shirt, stripe, pants, pants, skin, hair, shoes, MakeRgb(60, 60, 64)};
  };
  const Rgba fair = MakeRgb(232, 196, 170), tan = MakeRgb(196, 150, 112), dark = MakeRgb(130, 92, 66);
  std::vector<RunnerModelSpec> runners;
  {
    RunnerModelSpec r{"male1", {}, false, {}};
    r.skins = {{"", pal(MakeRgb(30, 80, 170), MakeRgb(240, 200, 40), MakeRgb(28, 32, 60), fair, MakeRgb(90, 60, 36), MakeRgb(200, 200, 196))},
               {"_red", pal(MakeRgb(190, 34, 30), MakeRgb(250, 250, 250), MakeRgb(40, 30, 30), fair, MakeRgb(60, 40, 24), MakeRgb(40, 40, 44))}};
    runners.push_back(r);
  }
  {
    RunnerModelSpec r{"female1", {}, false, {}};
    r.body.height = 1.72;
    r.body.shoulder = 0.17;
    r.body.girth = 0.88;
    r.body.ponytail = true;
    r.skins = {{"", pal(MakeRgb(230, 90, 30), MakeRgb(40, 40, 48), MakeRgb(30, 30, 36), tan, MakeRgb(150, 100, 40), MakeRgb(240, 240, 240))},
               {"_green", pal(MakeRgb(40, 140, 70), MakeRgb(230, 230, 230), MakeRgb(20, 50, 30), tan, MakeRgb(40, 30, 24), MakeRgb(60, 60, 60))}};
    runners.push_back(r);
  }
  {
    RunnerModelSpec r{"male2", {}, false, {}};
    r.body.height = 1.86;
    r.body.shoulder = 0.21;
    r.body.girth = 1.12;
    r.body.cap = true;
    r.skins = {{"", pal(MakeRgb(250, 220, 40), MakeRgb(20, 20, 24), MakeRgb(30, 30, 30), dark, MakeRgb(24, 20, 18), MakeRgb(220, 60, 30))},
               {"_white", pal(MakeRgb(236, 236, 236), MakeRgb(30, 110, 200), MakeRgb(40, 60, 110), dark, MakeRgb(24, 20, 18), MakeRgb(30, 30, 30))}};
    runners.push_back(r);
  }
  {
    // The special runner that high credits unlock.
    RunnerModelSpec r{"quorrin1", {}, false, {}};
    r.body.height = 1.95;
    r.body.shoulder = 0.18;
    r.body.girth = 0.85;
    r.body.limbs = 1.06;
    r.body.ears = true;
    r.skins = {{"", pal(MakeRgb(96, 40, 130), MakeRgb(226, 180, 50), MakeRgb(50, 24, 70), MakeRgb(130, 170, 110),
                        MakeRgb(30, 60, 40), MakeRgb(226, 180, 50))}};
    runners.push_back(r);
  }
  {
    // A runner in the standard animation layout, as custom models are.
    RunnerModelSpec r{"trailrunner", {}, true, {}};
    r.body.backpack = true;
    r.skins = {{"", pal(MakeRgb(20, 150, 160), MakeRgb(250, 120, 30), MakeRgb(50, 50, 56), fair, MakeRgb(200, 170, 90), MakeRgb(80, 80, 200))},
               {"_dusk", pal(MakeRgb(80, 60, 120), MakeRgb(240, 240, 240), MakeRgb(30, 30, 40), fair, MakeRgb(200, 170, 90), MakeRgb(40, 40, 40))}};
    runners.push_back(r);
  }
  for (const RunnerModelSpec& r : runners) ok &= WriteRunner(out, r);

  ok &= WriteOut(out, "misc/squirrel.md2",
                 EncodeMd2(MakeModel(20, BuildSquirrel, [](int f) { return Fmt(f < 10 ? "rest%02d" : "hop%02d", f % 10); })));
  ok &= WriteOut(out, "misc/fish.md2", EncodeMd2(MakeModel(32, BuildFish, [](int f) { return Fmt("swim%02d", f); })));
  ok &= WriteOut(out, "misc/bird.md2", EncodeMd2(MakeModel(21, BuildBird, [](int f) { return Fmt("fly%02d", f); })));
  ok &= WriteJpeg(out, "misc/squirrel.jpg", PaintFur(MakeRgb(150, 70, 36), MakeRgb(230, 210, 180), MakeRgb(170, 84, 44), 5), 90);
  ok &= WriteJpeg(out, "misc/chippy.jpg", PaintFur(MakeRgb(140, 104, 70), MakeRgb(236, 226, 200), MakeRgb(110, 80, 56), 6), 90);
  ok &= WriteJpeg(out, "misc/fish.jpg", PaintFishSkin(), 90);
  ok &= WriteJpeg(out, "misc/bird.jpg", PaintBirdSkin(), 90);

  ok &= WriteOut(out, "misc/compass.3ds", Encode3ds("compass", "compassplate", "compass.tga", CompassMesh()));
  ok &= WriteOut(out, "misc/needle.3ds", Encode3ds("needle", "needlemat", "needle.tga", NeedleMesh()));
  return ok;
}

}  // namespace mkdata::world
