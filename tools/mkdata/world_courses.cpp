// Events, days and courses of the map intro: the event files, each day's info.txt, splash
// image, control markers (controls.t3o), course files with their computer-runner path files
// and top-ten lists, the quick-leg control pool, and a few stored runs for the course review.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "world_clues.h"
#include "world_files.h"
#include "world_image.h"
#include "world_route.h"
#include "world_textures.h"

namespace mkdata::world {

namespace {

struct CourseSpec {
  // Also the base name of the course's .course, .path and .ten files, so it must be unique within
  // its day.
  std::string name;
  Vec2 start;
  std::vector<std::string> controls;  // feature names
  Vec2 finish;
  // Becomes the last decimal digit of the finish value in CourseFile, so it has to stay within 0
  // to 9.
  int finishSymbol = 0;
  int rankpts = 0;
  int order = 0;
  bool night = false;
  std::vector<int> forks;  // control numbers (1-based) after which a relay forks
};

struct DaySpec {
  std::string title;
  bool relay = false;
  int startang = 0, startlen = 0;
  SplashStyle splash = kSplashDay;
  bool quickLegPool = false;
  std::vector<CourseSpec> courses;
};

// The name in file serves both for the .event file and for the folder beside it that holds the
// picture and the days. EventFile writes 19 text lines, so entries of lines past the nineteenth
// are dropped.
struct EventSpec {
  std::string file;  // maps/intro/events/<file>.event
  std::string name;
  int order = 0, credits = 0;
  std::vector<std::string> lines;
  std::vector<DaySpec> days;
};

// A course with every control resolved to its place and description.
struct BuiltCourse {
  // Not owned: it points into the event list that WriteEvents holds, which must outlive every
  // built course.
  const CourseSpec* spec = nullptr;
  std::vector<Vec2> points;                 // start, controls, finish
  // Runs parallel to points; the start and finish hold five times -1 so that one index fits both
  // vectors.
  std::vector<std::array<int, 5>> codes;    // per control (index 1 .. count - 2)
  // The inner index is the RouteStyle value, and there is one leg fewer than there are points.
  std::vector<std::vector<RouteResult>> routes;  // per leg, one per style
  std::map<int, Vec2> bends;                // leg -> bend point of the printed leg line
  double lengthKm = 0, bestSeconds = 0;
  int cluex = 0, cluey = 0;
};

// TopTenFile takes ten different entries from this list, so it must never hold fewer than ten.
const char* const kNames[] = {
    "Aino Halvorsen", "Brenna Colt",    "Tuomas Rask",   "Ilse Marwick",   "Oskar Lindqvist", "Maren Tollefsen",
    "Pekka Aalto",    "Greta Sundahl",  "Jonah Pell",    "Sigrid Brandt",  "Elias Varga",     "Nell Ashby",
    "Kasimir Roth",   "Liv Haugen",     "Matteo Orsi",   "Freya Dunmore",  "Anders Vik",      "Katri Laine",
    "Hugo Strand",    "Wren Calloway",  "Leena Moberg",  "Tobias Fenn",    "Ines Carvalho",   "Rurik Dahl"};
const char* const kClubs[] = {"Ravelmoor OK", "Fellside Runners", "North Fen OL", "Birchwood SK", "Tarn Valley"};
const char* const kCountries[] = {"Sweden", "Norway", "Finland", "Switzerland", "Denmark"};

// Degrees clockwise from north, as z grows northwards; that is why x comes first in atan2. A point
// due east gives 90, and one due west gives -90, which is lifted to 270.
double Bearing(Vec2 from, Vec2 to) {
  double b = std::atan2(to.x - from.x, to.z - from.z) * 180 / kPi;
  return b < 0 ? b + 360 : b;
}

bool LegCrossesObstacle(const World& w, Vec2 a, Vec2 b) {
  double len = Length(b - a);
  // Samples the straight leg every 2 units from a, and the first sample in a lake or barrier
  // settles the answer.
  for (double t = 0; t <= len; t += 2) {
    Vec2 p = a + (b - a) * (t / len);
    if (w.InLake(p.x, p.z) || w.InBarrier(p.x, p.z)) return true;
  }
  return false;
}

// The description sheet goes in the map corner that covers the least of the course.
void PlaceClueSheet(BuiltCourse* c) {
  // One row of 32 units for each point, start and finish included: a course of 13 controls has 15
  // rows and a sheet 480 high.
  int rows = int(c->points.size());
  double hgt = 32.0 * rows, wid = 256;
  // Each corner is the sheet's top left point. Since z grows upwards on the map, the sheet reaches
  // from tl.z down to tl.z - hgt, and the two lower corners add hgt so that the bottom edge rests
  // at 24.
  const Vec2 corners[4] = {{24, 1490}, {1000 - 24 - wid, 1490}, {24, 24 + hgt}, {1000 - 24 - wid, 24 + hgt}};
  double best = 1e18;
  for (const Vec2& tl : corners) {
    double score = 0;
    for (size_t i = 0; i < c->points.size(); ++i) {
      const Vec2& p = c->points[i];
      // Both distances are 0 when the point lies under the sheet or within 30 units of it. That
      // costs 1000, while a leg adds only 1 for each of its roughly twenty samples under the
      // sheet, so hiding a control weighs far more than hiding lines.
      double dx = std::max({tl.x - 30 - p.x, 0.0, p.x - (tl.x + wid + 30)});
      double dz = std::max({tl.z - hgt - 30 - p.z, 0.0, p.z - (tl.z + 30)});
      if (dx == 0 && dz == 0) score += 1000;
      if (i + 1 < c->points.size()) {
        Vec2 a = p, b = c->points[i + 1];
        for (double t = 0; t <= 1; t += 0.05) {
          Vec2 q = a + (b - a) * t;
          if (q.x > tl.x && q.x < tl.x + wid && q.z < tl.z && q.z > tl.z - hgt) score += 1;
        }
      }
    }
    // The strict comparison gives ties to the earlier corner, so a course that touches none of
    // them gets the top left.
    if (score < best) {
      best = score;
      c->cluex = int(tl.x);
      c->cluey = int(tl.z);
    }
  }
}

BuiltCourse BuildCourse(const World& w, const CourseSpec& spec) {
  BuiltCourse c;
  c.spec = &spec;
  c.points.push_back(spec.start);
  c.codes.push_back({-1, -1, -1, -1, -1});
  for (const std::string& n : spec.controls) {
    const Feature* f = w.FindFeature(n);
    if (!f) {
      std::fprintf(stderr, "mkdata: course %s names an unknown feature %s\n", spec.name.c_str(), n.c_str());
      // The course goes on without this control. Points and codes both skip it, so they stay
      // aligned, but the fork numbers then count only the controls that were found.
      continue;
    }
    c.points.push_back(f->p);
    c.codes.push_back(f->codes);
  }
  c.points.push_back(spec.finish);
  c.codes.push_back({-1, -1, -1, -1, -1});
  for (size_t i = 0; i + 1 < c.points.size(); ++i) {
    c.lengthKm += Length(c.points[i + 1] - c.points[i]) / 1000.0;
    std::vector<RouteResult> legRoutes;
    // Filled in enum order, because the lookups here and in RouteFile use the style itself as the
    // index.
    for (int s = 0; s < kRouteStyleCount; ++s) legRoutes.push_back(FindRoute(w, c.points[i], c.points[i + 1], RouteStyle(s)));
    c.bestSeconds += legRoutes[kRouteBest].raceSeconds;
    // A leg line that would cross the lake or the fenced field bends round it.
    if (i < 30 && LegCrossesObstacle(w, c.points[i], c.points[i + 1])) {
      const auto& pts = legRoutes[kRouteBest].points;
      Vec2 a = c.points[i], b = c.points[i + 1], d = b - a;
      double len = Length(d), far = 0;
      Vec2 bend = (a + b) * 0.5;
      for (const Vec2& p : pts) {
        // Distance of p from the straight line through a and b: the cross product divided by the
        // leg's length. With a at (0, 0), b at (0, 100) and p at (30, 50) it is 3000 / 100 = 30.
        // The route point farthest out becomes the bend, and the midpoint stays if none lies off
        // the line.
        double off = std::fabs((p.x - a.x) * d.z - (p.z - a.z) * d.x) / len;
        if (off > far) {
          far = off;
          bend = p;
        }
      }
      if (bend.x > 1) c.bends[int(i)] = bend;
    }
    c.routes.push_back(std::move(legRoutes));
  }
  // Has to follow the loop's input, the finish included, since the sheet's height and score depend
  // on all the points.
  PlaceClueSheet(&c);
  return c;
}

std::string CodeText(const std::array<int, 5>& k) {
  return Fmt("%d,%d,%d,%d,%d", k[0], k[1], k[2], k[3], k[4]);
}

std::string CourseFile(const BuiltCourse& c) {
  const CourseSpec& s = *c.spec;
  int n = int(c.points.size()) - 2;
  double finishDist = Length(c.points.back() - c.points[c.points.size() - 2]);
  std::string t = "\n=course=\n";
  t += Fmt("controlnum=%d\n", n);
  // The floor keeps a tiny course from printing as 0.0: Course00 is only 0.0012 km long.
  t += Fmt("length=%.1f\n", std::max(c.lengthKm, 0.1));
  // Packs two values into one number: whole units from the last control to the finish, times ten,
  // plus the symbol. A distance of 143.6 with symbol 1 gives 1441.
  t += Fmt("finish=%d\n", int(std::lround(finishDist)) * 10 + s.finishSymbol);
  t += Fmt("rankpts=%d\n", s.rankpts);
  // The winning time allows for finding the controls, not only running between them.
  t += Fmt("wintime=%d\n", std::max(36, int(c.bestSeconds * 1.3)));
  t += Fmt("sx=%.1f\nsy=%.1f\n", c.points[0].x, c.points[0].z);
  // Without controls the second point is the finish, so the runner then faces that; for Course00
  // this gives 90.
  t += Fmt("sang=%.1f\n", Bearing(c.points[0], c.points[1]));
  t += Fmt("fx=%.1f\nfy=%.1f\n", c.points.back().x, c.points.back().z);
  t += Fmt("cluex=%d\ncluey=%d\n", c.cluex, c.cluey);
  for (int i = 0; i < n; ++i) {
    const Vec2& p = c.points[size_t(i) + 1];
    t += Fmt("x%02d=%.1f\ny%02d=%.1f\n", i, p.x, i, p.z);
    t += Fmt("c%02d=%s\n", i, CodeText(c.codes[size_t(i) + 1]).c_str());
    // Forks count from 1 but the keys count from 0: the relay's {1, 4} yields r00=fork and
    // r03=fork.
    if (std::find(s.forks.begin(), s.forks.end(), i + 1) != s.forks.end()) t += Fmt("r%02d=fork\n", i);
  }
  // The leg number comes first and a fixed 00 follows, so the bend of leg 3 is written as m0300.
  for (const auto& [leg, p] : c.bends) t += Fmt("m%02d00=%.1f %.1f\n", leg, p.x, p.z);
  t += Fmt("order=%d\n", s.order);
  t += Fmt("night=%d\n", s.night ? 1 : 0);
  return t;
}

// Routes per leg for the computer runners: int32 R, then per leg R records of n points. A
// runner ends its leg on reaching the last point but one and goes on from the control, so
// the points lie close together, as a recorded run's would: no jump at the control.
constexpr double kPathPointSpacing = 1.0;

// Splits each segment into equal steps no longer than the spacing and keeps every original point.
// A segment of 2.5 units becomes 3 steps, at 0, 0.83 and 1.67; its end is added as the start of
// the next segment, or after the loop for the last one. A segment of length zero still takes one
// step, so its point appears again.
std::vector<Vec2> DenseRoute(const std::vector<Vec2>& points) {
  std::vector<Vec2> out;
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    const Vec2 a = points[k], d = points[k + 1] - a;
    const int steps = std::max(1, int(std::ceil(Length(d) / kPathPointSpacing)));
    for (int s = 0; s < steps; ++s) out.push_back(a + d * (double(s) / steps));
  }
  if (!points.empty()) out.push_back(points.back());
  return out;
}

// The file holds no leg count: a reader has to know it from the course, where it is the number of
// controls plus one. The records of a leg follow the order of the styles.
std::string PathFile(const BuiltCourse& c) {
  ByteWriter wr;
  wr.I32(kRouteStyleCount);
  for (const auto& leg : c.routes)
    for (const RouteResult& r : leg) {
      const std::vector<Vec2> points = DenseRoute(r.points);
      wr.I32(int32_t(points.size()));
      for (const Vec2& p : points) {
        wr.F32(float(p.x));
        wr.F32(float(p.z));
      }
    }
  return wr.bytes();
}

std::string TopTenFile(const BuiltCourse& c, uint32_t seed) {
  Rng rng(seed);
  std::vector<int> order(std::size(kNames));
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  // Shuffles by swapping, so order stays a permutation and the first ten names are all different.
  // The same seed gives the same list.
  for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[size_t(rng.Int(int(i + 1)))]);
  double win = std::max(36.0, c.bestSeconds * 1.3);
  std::vector<int> times;
  for (int k = 0; k < 10; ++k) times.push_back(int(win * rng.Range(0.95, 1.9)));
  // Sorted so that t0 is the fastest; names are handed out afterwards and need no sorting. With a
  // win of 600 the times lie between about 570 and 1140.
  std::sort(times.begin(), times.end());
  std::string t = "\n=ten=\n";
  for (int k = 0; k < 10; ++k) t += Fmt("n%d=%s\nt%d=%d\n", k, kNames[order[size_t(k)]], k, times[size_t(k)]);
  return t;
}

// A recorded run: the route file a finished solo race writes, made by running a route.
std::string RouteFile(const World& w, const BuiltCourse& c, RouteStyle style, const std::string& name,
                      const std::string& club, const std::string& country, int32_t date, double pace) {
  std::vector<Vec2> line;
  std::vector<size_t> controlAt;  // index into line of each control and the finish
  for (const auto& leg : c.routes) {
    const auto& pts = leg[style].points;
    // A later leg begins at the control where the previous one ended, so its first point is
    // dropped and the control stands in the line only once.
    for (size_t k = line.empty() ? 0 : 1; k < pts.size(); ++k) line.push_back(pts[k]);
    controlAt.push_back(line.size() - 1);
  }
  // Walk the line second by second.
  std::vector<Vec2> samples;
  std::vector<double> headings;
  // The first entry is the start at second 0; it takes part in the count written below but not in
  // the list.
  std::vector<int> splits{0};
  // The time at the start of the current segment, and the next whole second to sample. Both carry
  // over from segment to segment, which keeps samples one second apart whatever the segment
  // lengths.
  double t = 0, next = 0;
  size_t ctl = 0;
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    Vec2 a = line[k], b = line[k + 1];
    double len = Length(b - a);
    // The ground's rate is taken at the middle of the segment. Pace multiplies time, so a larger
    // value means a slower run.
    double secs = len * RaceSecondsPerUnit(w, (a.x + b.x) / 2, (a.z + b.z) / 2) * pace;
    double heading = std::atan2(b.z - a.z, b.x - a.x);
    // This angle runs anticlockwise from east, unlike Bearing. It is made non-negative because it
    // is scaled to a byte further down.
    if (heading < 0) heading += 2 * kPi;
    // A first segment of 2.5 seconds takes samples at 0, 1 and 2; the next segment then starts at
    // 2.5 and takes second 3 half a second into it.
    while (next <= t + secs) {
      double f = secs > 0 ? (next - t) / secs : 0;
      samples.push_back(a + (b - a) * f);
      headings.push_back(heading);
      next += 1;
    }
    t += secs;
    while (ctl < controlAt.size() && controlAt[ctl] == k + 1) {
      // Sampling starts at second 0, so the index of the last sample is the number of whole
      // seconds run. A control reached at 2.5 has 3 samples behind it and gets split 2.
      splits.push_back(int(samples.size()) - 1);
      ++ctl;
    }
  }
  int end = std::max(int(samples.size()) - 1, splits.back());
  std::string s;
  auto line_ = [&](const std::string& v) { s += v + "\r\n"; };
  line_("2");
  line_(name);
  line_(club);
  line_(country);
  line_("1");
  line_(Fmt("%d", date));
  line_(Fmt("%d", end));
  line_("1");
  // Equals the number of lines that follow: the splits without the leading 0, then the end time.
  // Two controls give splits of 0, two controls and the finish, so 4 is written and four lines
  // come after it.
  line_(Fmt("%zu", splits.size()));
  for (size_t i = 1; i < splits.size(); ++i) line_(Fmt("%d", splits[i]));
  line_(Fmt("%d", end));
  line_("sd");
  ByteWriter b;
  // From here the file is binary, directly after the last text line: the record count, then x, z
  // and heading as 16-bit tenths. There is one record for each second before the end.
  b.I16(end);
  for (int k = 0; k < end; ++k) {
    const Vec2& p = samples[size_t(std::min(k, int(samples.size()) - 1))];
    double h = headings[size_t(std::min(k, int(headings.size()) - 1))];
    // The heading goes through the route's angle byte before it is written.
    double stored = double(int(h * 40.58452) & 0xFF) * 0.024639938;
    b.I16(int(p.x * 10));
    b.I16(int(p.z * 10));
    b.I16(int(stored * 10));
  }
  s += b.bytes();
  return s;
}

// Control flags for every control of the day: an orange and white three-sided kite on a
// stake, drawn two-sided. The faces lean out a little so no triangle stands exactly upright.
std::string ControlMarkers(const World& w, const std::vector<BuiltCourse>& courses) {
  T3DEntry e;
  e.path = "control.jpg";
  e.flags = 0x080;
  std::vector<Vec2> spots;
  for (const BuiltCourse& c : courses)
    for (size_t i = 1; i + 1 < c.points.size(); ++i) {
      bool dup = false;
      // Courses of a day share controls, as the relay legs do, so a place within 0.5 units of one
      // already taken gets no second flag.
      for (const Vec2& s : spots) dup = dup || Length(s - c.points[i]) < 0.5;
      if (!dup) spots.push_back(c.points[i]);
    }
  T3DTriangle attrs{};
  auto quad = [&](Vec3 b0, Vec3 b1, Vec3 t1, Vec3 t0, float v0, float v1) {
    // Must be read before the four points are added, as both triangles count their corners from
    // it. They share the diagonal from b0 to t1; v1 belongs to the bottom edge and v0 to the top.
    int32_t base = int32_t(e.points.size());
    e.points.push_back({float(b0.x), float(b0.y), float(b0.z), 0, v1, 0xFFFFFFFFu});
    e.points.push_back({float(b1.x), float(b1.y), float(b1.z), 1, v1, 0xFFFFFFFFu});
    e.points.push_back({float(t1.x), float(t1.y), float(t1.z), 1, v0, 0xFFFFFFFFu});
    e.points.push_back({float(t0.x), float(t0.y), float(t0.z), 0, v0, 0xFFFFFFFFu});
    T3DTriangle a = attrs, b = attrs;
    a.i0 = base, a.i1 = base + 1, a.i2 = base + 2;
    b.i0 = base, b.i1 = base + 2, b.i2 = base + 3;
    e.triangles.push_back(a);
    e.triangles.push_back(b);
  };
  for (const Vec2& p : spots) {
    double g = w.Height(p.x, p.z) + (w.OnPath(p.x, p.z) ? 0.15 : 0.0);
    const double r = 0.3, lean = 0.05, y0 = g + 0.55, y1 = g + 1.05;
    for (int k = 0; k < 3; ++k) {
      // The corners stand at 90, 210 and 330 degrees. The angle am is the middle of a side, 150
      // degrees for the first, so moving the top edge along it tilts that face straight outwards.
      double a0 = kPi / 2 + k * 2 * kPi / 3, a1 = a0 + 2 * kPi / 3, am = (a0 + a1) / 2;
      Vec3 b0{p.x + r * std::cos(a0), y0, p.z + r * std::sin(a0)};
      Vec3 b1{p.x + r * std::cos(a1), y0, p.z + r * std::sin(a1)};
      Vec3 out{lean * std::cos(am), 0, lean * std::sin(am)};
      Vec3 t0{b0.x + out.x, y1, b0.z + out.z}, t1{b1.x + out.x, y1, b1.z + out.z};
      quad(b0, b1, t1, t0, 0.0f, 56.0f / 64);
    }
    // The stake.
    Vec3 s0{p.x - 0.025, g, p.z}, s1{p.x + 0.025, g, p.z};
    // The stake is a single flat strip, leaning 0.03 in z over its height. It uses the texture
    // rows from 57/64 to 63/64, clear of the 0 to 56/64 that the kite's faces use.
    quad(s0, s1, {s1.x, g + 1.15, s1.z + 0.03}, {s0.x, g + 1.15, s0.z + 0.03}, 57.0f / 64, 63.0f / 64);
  }
  return EncodeT3DText({e});
}

// The whole content of the events is set here. Control names must match features of the world,
// since BuildCourse looks them up and leaves out those it can't find. The order of courses matters
// too: seeds and stored runs in WriteEvents depend on it.
std::vector<EventSpec> Events() {
  std::vector<EventSpec> ev;
  {
    EventSpec e;
    e.file = "Intro";
    e.name = "Ravelmoor Intro";
    e.order = 0;
    e.credits = 0;
    e.lines = {"Three days in the Ravelmoor forest.",
               "",
               "Day 1: classic courses, from a short",
               "run over the fields to the long course",
               "round the big hill.",
               "Day 2: a relay with forked legs.",
               "Day 3: a night course by headlamp."};
    DaySpec d1;
    d1.title = "Day 1 - Classic";
    d1.splash = kSplashDay;
    d1.quickLegPool = true;
    {
      CourseSpec c;
      c.name = "Course00";
      // No controls, and a finish only 1.2 units from the start, so the lower limits in CourseFile
      // come into play here.
      c.start = {640, 180};
      c.finish = {641.2, 180};
      c.rankpts = 10;
      c.order = 0;
      d1.courses.push_back(c);
    }
    {
      CourseSpec c;
      c.name = "Course01";
      c.start = {600, 50};
      c.controls = {"tree0", "tree1", "tree4", "tree3"};
      c.finish = {760, 425};
      c.finishSymbol = 1;
      c.rankpts = 200;
      c.order = 1;
      d1.courses.push_back(c);
    }
    {
      CourseSpec c;
      c.name = "Course02";
      c.start = {535, 420};
      c.controls = {"knoll3", "knoll7", "hill1", "boulder9", "knoll0", "boulder0", "boulder11", "shore3", "boulder4"};
      c.finish = {560, 620};
      c.finishSymbol = 1;
      c.rankpts = 450;
      c.order = 2;
      d1.courses.push_back(c);
    }
    {
      CourseSpec c;
      c.name = "Course03";
      c.start = {560, 1000};
      c.controls = {"knoll9", "boulder5", "knoll2",  "boulder2", "knoll8", "hill0",  "boulder1",
                    "knoll1", "boulder6", "knoll4", "boulder7", "knoll5", "shore0"};
      c.finish = {480, 1010};
      c.finishSymbol = 2;
      c.rankpts = 700;
      c.order = 3;
      d1.courses.push_back(c);
    }
    e.days.push_back(d1);

    DaySpec d2;
    d2.title = "Day 2 - Relay";
    d2.relay = true;
    d2.startang = 90;
    d2.startlen = 30;
    d2.splash = kSplashRelay;
    const char* c2[3] = {"shore6", "shore5", "shore4"};
    const char* c3[3] = {"boulder3", "boulder0", "boulder11"};
    const char* c5[3] = {"knoll10", "knoll7", "knoll11"};
    for (int v = 0; v < 3; ++v) {
      CourseSpec c;
      // Needs the underscore before the leg number, because WriteEvents cuts the name there to get
      // the list name for the whole relay.
      c.name = Fmt("Relay_%d", v + 1);
      c.start = {230, 1080};
      // The three legs differ at controls 2, 3 and 5 and meet at 1, 4, 6 and 7. The forks below
      // must agree with this: legs part after control 1 and again after control 4.
      c.controls = {"shore0", c2[v], c3[v], "knoll0", c5[v], "knoll3", "junction3"};
      c.finish = {505, 760};
      c.finishSymbol = 1;
      c.rankpts = 500;
      c.order = 0;
      c.forks = {1, 4};
      d2.courses.push_back(c);
    }
    e.days.push_back(d2);

    DaySpec d3;
    d3.title = "Day 3 - Night";
    d3.splash = kSplashNight;
    {
      CourseSpec c;
      c.name = "Night";
      c.start = {530, 1010};
      c.controls = {"shore1", "boulder6", "knoll4", "knoll5", "shore6", "shore4", "crossing0"};
      c.finish = {500, 930};
      c.finishSymbol = 1;
      c.rankpts = 550;
      c.order = 0;
      c.night = true;
      d3.courses.push_back(c);
    }
    e.days.push_back(d3);
    ev.push_back(e);
  }
  {
    EventSpec e;
    e.file = "Challenge";
    e.name = "Moorland Challenge";
    e.order = 1;
    // A value other than 0 also moves the centre of the event's picture in WriteEvents.
    e.credits = 500;
    e.lines = {"The whole of the Ravelmoor map in one",
               "hard day: a long course from the",
               "southern hill to the far north-east,",
               "and a middle course round the marsh.",
               "",
               "Opens when you have 500 credits."};
    DaySpec d1;
    d1.title = "Day 1 - Challenge";
    d1.splash = kSplashMoor;
    d1.quickLegPool = true;
    {
      CourseSpec c;
      c.name = "Long";
      c.start = {120, 150};
      c.controls = {"knoll12", "hill1",   "knoll13", "boulder9", "knoll0", "boulder3", "knoll5", "knoll16",
                    "boulder7", "knoll4", "knoll1",  "hill0",    "knoll8", "boulder2", "knoll17"};
      c.finish = {880, 1020};
      c.finishSymbol = 2;
      c.rankpts = 900;
      c.order = 0;
      d1.courses.push_back(c);
    }
    {
      CourseSpec c;
      c.name = "Middle";
      c.start = {600, 560};
      c.controls = {"boulder10", "hill2", "boulder8", "knoll6", "marsh2", "marsh0", "spring", "boulder4"};
      c.finish = {560, 600};
      c.finishSymbol = 1;
      c.rankpts = 650;
      c.order = 1;
      d1.courses.push_back(c);
    }
    e.days.push_back(d1);
    ev.push_back(e);
  }
  return ev;
}

std::string EventFile(const EventSpec& e) {
  std::string t = "\n=event=\n";
  t += Fmt("name=%s\n", e.name.c_str());
  t += Fmt("days=%zu\n", e.days.size());
  t += Fmt("order=%d\n", e.order);
  t += Fmt("credits=%d\n", e.credits);
  // Writes all 19 keys whatever the text's length; an event with 6 lines leaves line06 to line18
  // empty.
  for (int k = 0; k < 19; ++k) t += Fmt("line%02d=%s\n", k, size_t(k) < e.lines.size() ? e.lines[size_t(k)].c_str() : "");
  t += Fmt("image=%s/picture.jpg\n", e.file.c_str());
  // The box measures 256 by 192, the size of the image EventPicture makes; change them together.
  t += "imageL=330\nimageT=320\nimageR=586\nimageB=512\n";
  return t;
}

std::string InfoFile(const DaySpec& d) {
  std::string t = "\n=info=\n";
  t += Fmt("name=%s\n", d.title.c_str());
  t += "mapname=intro\n";
  t += "maptitle=Ravelmoor Intro Forest\n";
  t += Fmt("relay=%d\n", d.relay ? 1 : 0);
  t += Fmt("startang=%d\nstartlen=%d\n", d.startang, d.startlen);
  return t;
}

// Every feature that makes a fair control, for random quick legs.
std::string ControlList(const World& w) {
  std::vector<const Feature*> pool;
  for (const Feature& f : w.features)
    if (w.Runnable(f.p.x, f.p.z)) pool.push_back(&f);
  // The count heads the file, so the features are gathered before anything is written. Those on
  // ground that can't be run are left out.
  std::string t = Fmt("%zu\n", pool.size());
  for (const Feature* f : pool) t += Fmt("%.1f\n%.1f\n%s\n", f->p.x, f->p.z, CodeText(f->codes).c_str());
  return t;
}

// The event's picture: the part of the map the event runs on.
Image EventPicture(const World& w, Vec2 centre) {
  const Image& map = GetMapImage(w);
  Image pic(256, 192, MakeRgb(255, 255, 255));
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      // One picture pixel averages 4 by 4 map pixels, or 2 by 2 units, so the picture spans 512 by
      // 384 units. The centre must lie at least 256 units from the sides and 192 from the top and
      // bottom, as pixels outside the map read as black.
      int mx = int(MapPixelX(centre.x)) + (x - 128) * 4, my = int(MapPixelY(centre.z)) + (y - 96) * 4;
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
          Rgba c = map.Get(mx + dx, my + dy);
          r += c.r;
          g += c.g;
          b += c.b;
        }
      r /= 16, g /= 16, b /= 16;
      bool frame = x < 3 || y < 3 || x >= 253 || y >= 189;
      pic.Set(x, y, frame ? MakeRgb(90, 60, 40) : MakeRgb(r, g, b));
    }
  return pic;
}

}  // namespace

bool WriteEvents(const World& w, const std::string& out) {
  bool ok = true;
  const std::string ev = std::string(kMapFolder) + "/events";
  // Raised by one for each top-ten list, so the lists differ yet come out the same on every run. A
  // course added in the middle changes all lists after it.
  uint32_t seed = 0x434F5552u;
  std::vector<EventSpec> events = Events();
  for (const EventSpec& e : events) {
    // The call is evaluated whatever ok holds, so one failed file doesn't stop the rest.
    ok &= WriteOut(out, ev + "/" + e.file + ".event", EventFile(e));
    Vec2 pictureCentre = e.credits ? Vec2{700, 700} : Vec2{300, 950};
    ok &= WriteJpeg(out, ev + "/" + e.file + "/picture.jpg", EventPicture(w, pictureCentre), 90);
    for (size_t d = 0; d < e.days.size(); ++d) {
      const DaySpec& day = e.days[d];
      const std::string dir = ev + "/" + e.file + Fmt("/day%zu", d + 1);
      ok &= WriteOut(out, dir + "/info.txt", InfoFile(day));
      ok &= WriteJpeg(out, dir + "/splash.jpg", PaintSplash(day.splash), 88);
      // All courses of the day are built before writing, as the control markers need them
      // together.
      std::vector<BuiltCourse> built;
      for (const CourseSpec& c : day.courses) built.push_back(BuildCourse(w, c));
      for (const BuiltCourse& c : built) {
        ok &= WriteOut(out, dir + "/" + c.spec->name + ".course", CourseFile(c));
        ok &= WriteOut(out, dir + "/" + c.spec->name + ".path", PathFile(c));
        ok &= WriteOut(out, dir + "/" + c.spec->name + ".ten", TopTenFile(c, seed++));
      }
      // The course list shows a relay as one row named after its legs less "_<leg>", and
      // its top-ten list is read under that name.
      if (day.relay && !built.empty()) {
        // Relay_1 becomes Relay.ten, made from the first leg's times.
        const std::string& leg = built[0].spec->name;
        ok &= WriteOut(out, dir + "/" + leg.substr(0, leg.find_last_of('_')) + ".ten", TopTenFile(built[0], seed++));
      }
      ok &= WriteOut(out, dir + "/controls.t3o", ControlMarkers(w, built));
      if (day.quickLegPool) ok &= WriteOut(out, dir + "/controllist.txt", ControlList(w));
      // Stored runs, so the course review has something to show before the first race.
      if (e.file == "Intro" && d == 0) {
        // Starts with the third course, which gives Course02 and Course03 three runs each. The run
        // number also picks the route style and the pace: 1.25, 1.40 and 1.55.
        for (size_t k = 2; k < built.size(); ++k)
          for (int r = 0; r < 3; ++r) {
            int32_t date = 1717200000 + int32_t(k) * 86400 * 3 + r * 5400;
            // Gives runners 6 to 8 for the third course and 9 to 11 for the fourth, so no name
            // occurs twice. The same index picks club and country, which ties them to the runner.
            size_t who = (k * 3 + size_t(r)) % std::size(kNames);
            std::string name = built[k].spec->name + Fmt("_%08x", uint32_t(date));
            ok &= WriteOut(out, dir + "/results/" + name,
                           RouteFile(w, built[k], RouteStyle(r), kNames[who], kClubs[who % std::size(kClubs)],
                                     kCountries[who % std::size(kCountries)], date, 1.25 + 0.15 * r));
          }
      }
    }
  }
  ok &= WriteJpeg(out, std::string(kMapFolder) + "/control.jpg", PaintControlFlag(), 92);
  return ok;
}

}  // namespace mkdata::world
