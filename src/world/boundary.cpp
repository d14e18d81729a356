/*
 * Loads the boundary polygons of a map into g_boundaryLines and uses them to push a position back
 * where it may be. LoadBarriers reads map.bar through ReadBarFile and turns to LoadBoundry when
 * that file cannot be read. Either way the polygons replace those of the map before, WindingOf
 * stores the direction of each, and ComputeBoundaryRect derives the rectangle from polygon 0.
 * PushOutOfBarriers then walks the same globals with PointInPolygon and relies on the stored
 * winding to know which side of an edge is which, so a load has to come first.
 */
#include "world/boundary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/log.h"
#include "services/hash.h"
#include "services/section_file.h"
#include "services/zip_load.h"

std::vector<BoundaryLine> g_boundaryLines;
int32_t g_boundaryLineCount = 0;
int32_t g_boundaryLinesRead = 0;
// Starts inside out, left beyond right, so that the first point within these limits replaces both
// sides at once.
BoundaryRect g_boundaryRect = {10000, 10000, -10000, -10000};

namespace {

constexpr size_t kLineSize = 260;  // 259 characters and the terminator
// The points of map.bound are looked up by key, so no count of remaining lines can limit them;
// this cap does. The highest key is then x9999, well within the key buffer.
constexpr int kMaxBoundPoints = 10000;

// Lines of the text as the game reads them: up to a line feed or 259 characters, the rest
// of a longer line becoming the next line.
class LineReader {
 public:
  explicit LineReader(std::string text) : text_(std::move(text)) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // An empty line past the end.
  void Next(char* out) {
    size_t n = 0;
    // Stops at 259 characters so that the terminator still fits. A line of 300 characters comes
    // out as 259 and then 41. One of exactly 259 leaves its line feed behind, and the next call
    // returns an empty line.
    while (pos_ < text_.size() && n + 1 < kLineSize) {
      char c = text_[pos_++];
      if (c == '\n') break;
      out[n++] = c;
    }
    out[n] = 0;
  }
  // Lines still to come (a partial last line counts).
  size_t LinesLeft() const {
    if (AtEnd()) return 0;
    // From the start of "5\n1, 2" there is one line feed and an unfinished last line, which makes
    // 2. The AtEnd test above also ensures that back() has a character to look at.
    size_t n = size_t(std::count(text_.begin() + long(pos_), text_.end(), '\n'));
    return text_.back() == '\n' ? n : n + 1;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

int ParseCount(const char* line) {
  // Text without a leading number gives 0, and "12abc" gives 12. The clamp matters where long is
  // wider than int: a huge count stays huge instead of wrapping to a small one that would pass the
  // callers' checks.
  long v = std::strtol(line, nullptr, 10);
  return int(std::clamp(v, -0x7FFFFFFFL, 0x7FFFFFFFL));
}

// A coordinate that does not read as a finite number stays 0.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The sign of twice the polygon's area, summed over its edges with the last point joined to the
// first. For (0,0), (1,0), (1,1) the terms are 0, 1 and 0, so the result is +1. No points, or an
// area of zero, also gives +1.
int8_t WindingOf(const std::vector<BoundaryPoint>& p) {
  double area = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const BoundaryPoint& a = p[i];
    const BoundaryPoint& b = p[(i + 1) % p.size()];
    area += double(a.x) * b.z - double(b.x) * a.z;
  }
  return area < 0 ? -1 : 1;
}

void ComputeBoundaryRect() {
  g_boundaryRect = {10000, 10000, -10000, -10000};
  if (g_boundaryLines.empty()) return;
  // Converting a double that int32_t cannot hold is undefined, so the value is limited first.
  auto whole = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
  // Rounds outwards so that the rectangle encloses the polygon: x from -12.3 to 40.2 gives left
  // -13 and right 41. Barriers are left out, as they are expected inside polygon 0.
  for (const BoundaryPoint& p : g_boundaryLines[0].points) {
    g_boundaryRect.left = std::min(g_boundaryRect.left, whole(std::floor(p.x)));
    g_boundaryRect.top = std::min(g_boundaryRect.top, whole(std::floor(p.z)));
    g_boundaryRect.right = std::max(g_boundaryRect.right, whole(std::ceil(p.x)));
    g_boundaryRect.bottom = std::max(g_boundaryRect.bottom, whole(std::ceil(p.z)));
  }
}

// The result and found together tell three cases apart. False with found unset means the file is
// absent or unreadable, and LoadBarriers may try map.bound; false with found set means the content
// is bad, and there is no second try.
bool ReadBarFile(const std::string& path, int slot, bool* found) {
  *found = false;
  if (!ZipLoad::FileExists(slot, path.c_str(), 0)) return false;
  std::vector<uint8_t> bytes;
  if (!ZipLoad::LoadFile(slot, path.c_str(), 0, &bytes)) return false;
  *found = true;
  std::string text(bytes.begin(), bytes.end());
  // Carriage returns go first, so that files with either kind of line ending parse alike.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  LineReader in(std::move(text));
  char line[kLineSize];

  // The polygons of the map before go before parsing starts, so a map.bar with bad content leaves
  // no polygons at all.
  FreeBarriers();
  in.Next(line);  // header
  in.Next(line);  // not used
  in.Next(line);
  const int polygons = ParseCount(line);
  // Every polygon needs its count line and every point its own line: counts the rest of
  // the file cannot hold are lies.
  if (polygons < 0 || size_t(polygons) > in.LinesLeft()) {
    ErrorLog("ERROR: bad polygon count %d in %s\n", polygons, path.c_str());
    return false;
  }
  g_boundaryLineCount = polygons;
  g_boundaryLines.assign(size_t(polygons), BoundaryLine());
  for (int i = 0; i < polygons; ++i) {
    in.Next(line);
    const int points = ParseCount(line);
    if (points < 0 || size_t(points) > in.LinesLeft()) {
      ErrorLog("ERROR: bad point count %d of polygon %d in %s\n", points, i, path.c_str());
      FreeBarriers();
      return false;
    }
    BoundaryLine& poly = g_boundaryLines[size_t(i)];
    poly.points.assign(size_t(points), BoundaryPoint{0, 0});
    for (BoundaryPoint& p : poly.points) {
      in.Next(line);
      float x = 0, z = 0;
      // A number that does not parse keeps its 0. The comma is required: "12.5, -3" gives both
      // values, while "12.5 -3" stops after the first and leaves z at 0.
      std::sscanf(line, "%f, %f", &x, &z);
      p = BoundaryPoint{Finite(x), Finite(z)};
    }
    poly.pointCount = points;
    poly.winding = WindingOf(poly.points);
    // Counted only when the polygon is complete, because this is the count that PushOutOfBarriers
    // walks.
    ++g_boundaryLinesRead;
  }
  if (polygons == 0) InitLog("%s has no polygons: the map has no boundary\n", path.c_str());
  return true;
}

}  // namespace

// Leaves g_boundaryRect as it was; the next successful load computes it again.
void FreeBarriers() {
  g_boundaryLines.clear();
  g_boundaryLines.shrink_to_fit();
  g_boundaryLineCount = 0;
  g_boundaryLinesRead = 0;
}

const BoundaryRect* GetBoundaryRect() { return &g_boundaryRect; }

bool LoadBarriers(const char* mapFolder, int slot) {
  const std::string path = std::string(mapFolder ? mapFolder : "") + "/map.bar";
  bool found = false;
  if (ReadBarFile(path, slot, &found)) {
    ComputeBoundaryRect();
    return true;
  }
  if (found) return false;  // there, but not a boundary
  return LoadBoundry(mapFolder, slot);
}

// The checks come before FreeBarriers, so a failure here keeps whatever polygons were loaded. A
// linenum that cannot be read for another reason than "Key not found" leaves the count at 0, which
// loads as one polygon without points; PushOutOfBarriers skips such a polygon.
bool LoadBoundry(const char* mapFolder, int slot) {
  const std::string path = std::string(mapFolder ? mapFolder : "") + "/map.bound";
  std::unique_ptr<SectionFile> loaded = ZipLoad::LoadSectionFile(slot, path.c_str(), 0);
  SectionFile empty;  // an unreadable file answers every key with "Key not found"
  const SectionFile& file = loaded ? *loaded : empty;
  char text[64] = "";
  int points = 0;
  if (file.GetString("boundry", "linenum", text, sizeof text)) {
    points = file.GetInt("boundry", "linenum");
  } else if (std::strcmp(text, "Key not found") == 0) {
    ErrorLog("ERROR: %s\n", text);
    return false;
  }
  if (points < 0 || points > kMaxBoundPoints) {
    ErrorLog("ERROR: bad point count %d in %s\n", points, path.c_str());
    return false;
  }
  FreeBarriers();
  g_boundaryLines.assign(1, BoundaryLine());
  g_boundaryLineCount = 1;
  g_boundaryLinesRead = 1;
  BoundaryLine& poly = g_boundaryLines[0];
  poly.points.resize(size_t(points));
  for (int i = 0; i < points; ++i) {
    char key[16];
    // Two digits at least: x00, x09, x10, x100. The same key with its first letter changed to y
    // holds the point's z.
    std::snprintf(key, sizeof key, "x%02d", i);
    const float x = file.GetFloat("boundry", key);
    key[0] = 'y';
    poly.points[size_t(i)] = BoundaryPoint{Finite(x), Finite(file.GetFloat("boundry", key))};
  }
  poly.pointCount = points;
  poly.winding = WindingOf(poly.points);
  ComputeBoundaryRect();
  return true;
}

// Follows a ray from the point towards +x and flips the answer at each edge it crosses. In a
// square from 0 to 10, the point (5, 5) crosses only the edge at x = 10, one flip, so it is
// inside. With n = 0 the answer is false.
bool PointInPolygon(float x, float z, const BoundaryPoint* p, int n) {
  bool inside = false;
  for (int i = 0; i < n; ++i) {
    const BoundaryPoint& a = p[i];
    const BoundaryPoint& b = p[(i + 1) % n];
    // One end of the edge counts and the other does not, so a ray through a shared corner does not
    // count it twice. Edges level in z never pass, which keeps the division below from dividing by
    // zero.
    if ((a.z <= z && z < b.z) || (b.z <= z && z < a.z)) {
      const float xAt = a.x + (z - a.z) * (b.x - a.x) / (b.z - a.z);
      if (xAt > x) inside = !inside;
    }
  }
  return inside;
}

// Handles the first polygon the point is on the wrong side of, then starts over from polygon 0
// with the moved point, since leaving a barrier may cross the boundary. Callers start with depth
// 0; past 30 the point is returned as it then stands. out is written last, from copies, so it may
// be the same array as p.
void PushOutOfBarriers(float out[2], const float p[2], int depth) {
  const float px = p[0], pz = p[1];
  if (depth > 30) {
    out[0] = px, out[1] = pz;
    return;
  }
  const int count = std::min<int>(g_boundaryLinesRead, int(g_boundaryLines.size()));
  for (int k = 0; k < count; ++k) {
    const BoundaryLine& poly = g_boundaryLines[size_t(k)];
    const int n = int(poly.points.size());
    if (n == 0) continue;
    const bool inside = PointInPolygon(px, pz, poly.points.data(), n);
    if ((k == 0) == inside) continue;  // inside the boundary, outside a barrier
    // The nearest edge; repeated points make no edge to push along.
    int best = -1;
    float bestDist = 0;
    for (int i = 0; i < n; ++i) {
      const BoundaryPoint& a = poly.points[size_t(i)];
      const BoundaryPoint& b = poly.points[size_t((i + 1) % n)];
      if (a.x == b.x && a.z == b.z) continue;
      // Passes the address of x as a pair of floats, so z has to stay directly behind x in
      // BoundaryPoint.
      const float d = DistSqPointSegment2D(&a.x, &b.x, p);
      if (best < 0 || d < bestDist) best = i, bestDist = d;
    }
    // All points coincide, so there is no edge to give a direction, and the position is returned
    // unchanged.
    if (best < 0) break;
    const BoundaryPoint& a = poly.points[size_t(best)];
    const BoundaryPoint& b = poly.points[size_t((best + 1) % n)];
    const float dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
    // (-dz, dx) points into a counter-clockwise polygon: into the boundary, and turned
    // round, out of a barrier. A polygon wound the other way has its normal turned too.
    float nx = -dz / len, nz = dx / len;
    if ((k == 0) != (poly.winding > 0)) nx = -nx, nz = -nz;
    // The extra 0.1 carries the point past the edge, so that the next test finds it on the right
    // side. For the edge (0,0) to (10,0) of a counter-clockwise boundary and the point (5, -2),
    // the normal is (0, 1), the step 2.1 and the result (5, 0.1).
    const float step = std::sqrt(bestDist) + 0.1f;
    const float moved[2] = {px + nx * step, pz + nz * step};
    PushOutOfBarriers(out, moved, depth + 1);
    return;
  }
  out[0] = px, out[1] = pz;
}
