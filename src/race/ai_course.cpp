/*
 * Loads a course for a computer runner: the control points from a course file, then for each leg a
 * route of waypoints from the path file beside it, or a straight line when that file is absent or
 * damaged. LoadAICourse takes one random course; LoadAIRelayCourse can change between the day's
 * courses at fork controls. Both fill points and size waypoints before they call LoadPath, which
 * relies on both. Leg d runs from points[d] to points[d + 1] and its route is waypoints[d].
 * Choices come from Rand(), so the order and number of draws decide the result.
 */
#include "race/ai_course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/files.h"
#include "race/ai_guys.h"
#include "race/course.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "world/terrain_query.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr int kGridSide = 1500;
// The first block of search nodes; it is allocated whole, even for a segment that only draws a
// straight line.
constexpr int kFirstPoolBlock = 1024;

uint32_t SlotFlags(int slot) { return slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk; }

// Folds the ASCII letters only. The final comparison is true just when both strings ended
// together, so a prefix does not match.
bool EqualsNoCase(const char* a, const char* b) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (low(*a) != low(*b)) return false;
  return *a == *b;
}

// Builds the number byte by byte, so it is little-endian on any machine and p needs no alignment.
int32_t ReadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float ReadF32(const uint8_t* p) {
  const int32_t bits = ReadI32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

float Ground(float x, float z) { return GetTerrainHeight(x, z, 0, 0); }

// The second coordinate of a course file is the world's z; the height is looked up in the terrain,
// which must be loaded by then.
glm::vec3 PointAt(const SectionFile& f, const char* kx, const char* kz) {
  const float x = f.GetFloat("course", kx), z = f.GetFloat("course", kz);
  return glm::vec3(x, Ground(x, z), z);
}

// controlnum as the course loader takes it: present and within what a course can hold.
bool ReadControlNum(const SectionFile& f, const char* path, int* controlNum) {
  char text[101];
  if (!f.GetString("course", "controlnum", text, sizeof text)) return false;
  // Text without a leading number reads as 0, which gives a course of start and finish only.
  const long n = std::strtol(text, nullptr, 10);
  if (n < 0 || n > kMaxControlNum) {
    AILog("course [%s]: controlnum %ld outside 0..%d\n", path, n, kMaxControlNum);
    return false;
  }
  *controlNum = int(n);
  return true;
}

// The course files of a day on disk, in listing order.
std::vector<std::string> DayCourses(const std::string& dayDir) {
  const std::string base = g_baseDir[0] ? g_baseDir : ".";
  // A refused folder gives an empty list, which both loaders treat as a day without courses.
  if (!plat::IsSafeRelativePath(dayDir)) {
    AILog("refused path outside the base folder: [%s]\n", dayDir.c_str());
    return {};
  }
  return plat::ListDir(base + "/" + dayDir, "*.course");
}

}  // namespace

// Cuts seven characters, the length of ".course", without checking them: "a/b.course" becomes
// "a/b.path". A shorter name just gets the ending added.
std::string PathFileName(const std::string& coursePath) {
  if (coursePath.size() < 7) return coursePath + ".path";
  return coursePath.substr(0, coursePath.size() - 7) + ".path";
}

glm::vec3 SafeNormalize(const glm::vec3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negation so that NaN is caught too. Two equal points therefore give a zero
  // direction, not a division by zero.
  if (!(len > 0) || !std::isfinite(len)) return glm::vec3(0, 0, 0);
  return v / len;
}

// Points each waypoint at the next one. The last has no successor and keeps the direction it was
// given before.
void LinkDirections(std::vector<RouteWaypoint>* route) {
  if (route->size() < 2) return;
  for (size_t i = 0; i + 1 < route->size(); ++i)
    (*route)[i].direction = SafeNormalize((*route)[i + 1].position - (*route)[i].position);
}

// The file holds a count R, then R records for each leg in turn; a record is a count n and n pairs
// of floats. The offset of each record is collected, and records stays empty on failure. With two
// legs, R = 1 and counts 3 and 2, the offsets are 4 and 4 + 4 + 24 = 32, and the data ends at 52.
// Bytes after that are ignored.
bool IndexPathFile(const std::vector<uint8_t>& bytes, int legs, std::vector<std::vector<size_t>>* records) {
  records->clear();
  if (bytes.size() < 4 || legs < 1) return false;
  const int32_t r = ReadI32(bytes.data());
  // Every record takes at least 12 bytes, which bounds R by the file.
  if (r < 1 || size_t(r) > bytes.size() / 12) return false;
  size_t at = 4;
  std::vector<std::vector<size_t>> out{size_t(legs)};
  for (int d = 0; d < legs; ++d)
    for (int k = 0; k < r; ++k) {
      if (bytes.size() - at < 4) return false;
      const int32_t n = ReadI32(bytes.data() + at);
      // Dividing the remaining bytes, not multiplying n, keeps a huge count from overflowing. As
      // at never passes the end, the subtractions cannot wrap.
      if (n < 1 || size_t(n) > (bytes.size() - at - 4) / 8) return false;
      out[size_t(d)].push_back(at);
      at += 4 + 8 * size_t(n);
    }
  *records = std::move(out);
  return true;
}

// Checks the bounds again, so a bad offset or count gives an empty route.
std::vector<RouteWaypoint> ReadPathRecord(const std::vector<uint8_t>& bytes, size_t offset) {
  std::vector<RouteWaypoint> route;
  if (offset > bytes.size() || bytes.size() - offset < 4) return route;
  const int32_t n = ReadI32(bytes.data() + offset);
  if (n < 0 || size_t(n) > (bytes.size() - offset - 4) / 8) return route;
  route.resize(size_t(n));
  const uint8_t* p = bytes.data() + offset + 4;
  for (int32_t i = 0; i < n; ++i, p += 8) {
    RouteWaypoint& w = route[size_t(i)];
    // A record has x and z only, so the height is 0 here. The direction below stays in force for
    // the last waypoint.
    w.position = glm::vec3(ReadF32(p), 0, ReadF32(p + 4));
    w.direction = glm::vec3(1, 0, 0);
    w.speed = 15;
  }
  LinkDirections(&route);
  return route;
}

PathSegmentType::PathSegmentType(int leg, int flag, float weight, float sx, float sz, float gx, float gz)
    : m_leg(leg), m_flag(flag), m_weight(weight), m_start{sx, sz}, m_goal{gx, gz} {
  m_heightDiff = Ground(gx, gz) - Ground(sx, sz);
  // Zeroed pages cost nothing until a search would touch them.
  m_grid = static_cast<uint8_t*>(std::calloc(size_t(kGridSide) * kGridSide, 1));
  m_pool.emplace_back();
  // m_open keeps a raw pointer into this block, so the nodes get their full number first and must
  // not be resized afterwards.
  m_pool.back().nodes.resize(kFirstPoolBlock);
  Node* start = &m_pool.back().nodes[0];
  m_pool.back().used = 1;
  start->x = int32_t(sx);
  start->z = int32_t(sz);
  // Weighted straight distance to the goal, ignoring height; with weight 0, as StraightRoutes
  // passes, it is 0.
  start->estimate = m_weight * std::hypot(gx - sx, gz - sz);
  m_open.push_back(start);
}

PathSegmentType::~PathSegmentType() {
  for (const Block& b : m_pool)
    AILog("~PathSegmentType() deleting %d nodes from pool of size %d\n", b.used, int(b.nodes.size()));
  std::free(m_grid);
}

// Walks from start to goal in steps of 0.05 time units and drops a waypoint about every fourth
// step. At speed 12 a step is 0.6 units, so waypoints lie roughly 2.4 units apart. Heights run
// evenly between the two ends and do not follow the ground. The goal is appended exactly, so the
// route is never empty.
void PathSegmentType::BuildStraightRoute(float sx, float sz, float gx, float gz) {
  waypoints.clear();
  waypoints.reserve(64);
  const float h0 = Ground(sx, sz), h1 = Ground(gx, gz);
  const glm::vec3 d(gx - sx, h1 - h0, gz - sz);
  float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  glm::vec3 u(1, 0, 0);
  if (length > 0 && std::isfinite(length)) u = d / length;
  else length = 0;  // start on the goal: the goal alone
  if (length > kMaxStraightRouteLength) {
    AILog("leg %d is %.0f units long, straight route from its ends only\n", m_leg, double(length));
    // A zero length skips the walk, leaving two waypoints; this bounds the memory and time a
    // far-off control can cost.
    length = 0;
    waypoints.push_back(RouteWaypoint{glm::vec3(sx, h0, sz), u, 12});
  }
  glm::vec3 p(sx, h0, sz);
  // Starting at the full interval makes the first pass record the start itself.
  float s = 12, a = 0.2f;
  while (length > 0) {
    a += 0.05f;
    if (a >= 0.2f) {
      waypoints.push_back(RouteWaypoint{p, u, s});
      a -= 0.2f;
    }
    p += u * (0.05f * s);
    length -= 0.05f * s;
    // The lower limit of 1 makes every step advance, so the loop ends. Since s begins at the upper
    // limit, it stays 12.
    s = std::fmin(std::fmax(s + 0.25f, 1.0f), 12.0f);
  }
  waypoints.push_back(RouteWaypoint{glm::vec3(gx, h1, gz), u, s});
  waypoints.shrink_to_fit();
  LinkDirections(&waypoints);
}

// Moves the runner only; heading and speed stay as they are.
void AIGuy::StandOn(const RouteWaypoint& w) {
  motion.x = w.position.x;
  motion.y = w.position.y;
  motion.z = w.position.z;
}

bool AIGuy::LoadAICourse(gfx::Device* device, const char* eventFolder, const char* day, int slot) {
  AILog("loading normal course\n");
  std::string path;
  if (slot != 0) {
    char prefix[520];
    std::snprintf(prefix, sizeof prefix, "%s/%s/", eventFolder, day);
    if (!ZipLoad::PickRandomFile(slot, prefix, "course", &path)) return false;
  } else {
    const std::string dayDir = std::string(eventFolder) + "/" + day;
    const std::vector<std::string> files = DayCourses(dayDir);
    if (files.empty()) {
      SetTitleStatus("Invalid filename spec in LoadAICourse()");
      return false;
    }
    path = dayDir + "/" + files[Rand() % files.size()];
    AILog("AI %x is on course [%s]\n", unsigned(index), path.c_str());
  }
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, path.c_str(), SlotFlags(slot));
  if (!f) return false;
  SetTitleStatus("loaded AI course %s", path.c_str());

  int controlNum = 0;
  // Nothing of the runner's course has changed up to here, so a refused file leaves the old points
  // and routes in place.
  if (!ReadControlNum(*f, path.c_str(), &controlNum)) return false;
  pointCount = controlNum + 2;
  points.assign(size_t(pointCount), glm::vec3(0, 0, 0));
  points.front() = PointAt(*f, "sx", "sy");
  points.back() = PointAt(*f, "fx", "fy");
  for (int i = 0; i < pointCount - 2; ++i) {
    char kx[16], kz[16];
    std::snprintf(kx, sizeof kx, "x%02d", i);
    std::snprintf(kz, sizeof kz, "y%02d", i);
    points[size_t(i) + 1] = PointAt(*f, kx, kz);
  }
  // Turns a compass-like angle in degrees into radians counted the other way: 0 gives about 1.571,
  // 90 gives 0.
  motion.heading = (90.0f - f->GetFloat("course", "sang")) * kDegToRad;
  waypoints.assign(size_t(pointCount), {});

  motion.x = points[0].x;
  motion.y = points[0].y;
  motion.z = points[0].z;
  motion.speed = motion.maxSpeed = 0;
  leg = waypoint = 0;
  relayOffset = glm::vec3(0, 0, 0);
  // Comes last because it may move the runner from the start to a waypoint further on.
  LoadPath(device, path.c_str(), -1, slot);
  return true;
}

bool AIGuy::LoadAIRelayCourse(gfx::Device* device, const char* eventFolder, const char* day, int slot) {
  AILog("loading Relay course\n");
  const std::string dayDir = std::string(eventFolder) + "/" + day;
  const std::vector<std::string> names = DayCourses(dayDir);
  if (names.empty()) {
    SetTitleStatus("Invalid filename spec in LoadAICourse()");
    return false;
  }
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<SectionFile>> files;
  for (const std::string& n : names) {
    paths.push_back(dayDir + "/" + n);
    AILog("Opening course [%s]\n", paths.back().c_str());
    std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(0, paths.back().c_str(), ZipLoad::kUseDisk);
    // An unreadable file is replaced by an empty one, so that files[v] and paths[v] keep belonging
    // together.
    files.push_back(f ? std::move(f) : std::make_unique<SectionFile>());
  }
  // The first course alone supplies the start, finish, heading and number of controls for all
  // variants.
  const SectionFile& ref = *files.front();
  int controlNum = 0;
  if (!ReadControlNum(ref, paths.front().c_str(), &controlNum)) return false;
  pointCount = controlNum + 2;
  points.assign(size_t(pointCount), glm::vec3(0, 0, 0));
  points.front() = PointAt(ref, "sx", "sy");
  points.back() = PointAt(ref, "fx", "fy");
  motion.heading = (90.0f - ref.GetFloat("course", "sang")) * kDegToRad;
  waypoints.assign(size_t(pointCount), {});
  AILog("looping %d legs\n", pointCount);

  const uint32_t variants = uint32_t(files.size());
  uint32_t v = Rand() % variants;
  AILog("selected course %d / %d\n", int(v), int(variants));
  for (int i = 0; i < pointCount - 2; ++i) {
    char kx[16], kz[16], kr[16], text[101];
    std::snprintf(kx, sizeof kx, "x%02d", i);
    std::snprintf(kz, sizeof kz, "y%02d", i);
    std::snprintf(kr, sizeof kr, "r%02d", i);
    // The end point of leg i must be set before LoadPath, which may draw a straight line to it.
    points[size_t(i) + 1] = PointAt(*files[v], kx, kz);
    LoadPath(device, paths[v].c_str(), i, slot);
    // A fork at control i takes effect from the next leg. With three controls and a fork at r01,
    // legs 0 and 1 use the first draw, legs 2 and 3 the second.
    if (files[v]->GetString("course", kr, text, sizeof text) && EqualsNoCase(text, "fork")) {
      v = Rand() % variants;
      AILog("selected course %d / %d\n", int(v), int(variants));
    }
  }
  LoadPath(device, paths[v].c_str(), pointCount - 2, slot);

  // The LoadPath calls may have changed leg, waypoint and position, so the runner is put back on
  // the start only after them.
  motion.x = points[0].x;
  motion.y = points[0].y;
  motion.z = points[0].z;
  motion.speed = 0;
  leg = waypoint = 0;
  return true;
}

void AIGuy::StraightRoutes(const std::string& pathFile, int onlyLeg) {
  AILog("path file [%s] not found, doing straight line route.\n", pathFile.c_str());
  SetTitleStatus("Path file not found for AI player.");
  const bool all = onlyLeg < 0;
  for (int d = 0; d < LegCount(); ++d) {
    if (!all && d != onlyLeg) continue;
    const glm::vec3 &a = points[size_t(d)], &b = points[size_t(d) + 1];
    PathSegmentType segment(d, 0, 0, a.x, a.z, b.x, b.z);
    segment.BuildStraightRoute(a.x, a.z, b.x, b.z);
    // The points are moved out before the segment goes, so no copy is made.
    waypoints[size_t(d)] = std::move(segment.waypoints);
  }
  if (LegCount() < 1) return;
  leg = int32_t(Rand() % uint32_t(LegCount()));
  const size_t count = waypoints[size_t(leg)].size();
  // The last waypoint is left out of the draw: five waypoints give 0 to 3, so one more lies ahead.
  waypoint = count < 2 ? 0 : int32_t(Rand() % uint32_t(count - 1));
  // When a single leg was replaced, the random leg and waypoint are set but the runner is not
  // moved.
  if (all && size_t(waypoint) < count) StandOn(waypoints[size_t(leg)][size_t(waypoint)]);
}

void AIGuy::LoadPath(gfx::Device*, const char* coursePath, int onlyLeg, int slot) {
  // Without these sizes the indexing below would run past the arrays, so the call does nothing.
  if (!coursePath || pointCount < 2 || waypoints.size() < size_t(pointCount)) return;
  const bool all = onlyLeg < 0;
  if (!all && onlyLeg >= LegCount()) return;
  // 1.
  const std::string pathFile = PathFileName(coursePath);
  if (!ZipLoad::FileExists(slot, pathFile.c_str(), SlotFlags(slot))) {
    StraightRoutes(pathFile, onlyLeg);
    return;
  }
  // 2.
  std::vector<uint8_t> bytes;
  if (!ZipLoad::LoadFile(slot, pathFile.c_str(), SlotFlags(slot), &bytes)) return;
  std::vector<std::vector<size_t>> records;
  if (!IndexPathFile(bytes, LegCount(), &records)) {
    // The routes cannot be trusted; straight lines still take the runner round.
    AILog("path file [%s] is damaged\n", pathFile.c_str());
    StraightRoutes(pathFile, onlyLeg);
    return;
  }
  // 3.
  const uint32_t r = uint32_t(records.front().size());
  for (int d = 0; d < LegCount(); ++d) {
    // Drawn before the skip, so the number of draws here is the same for one leg as for all.
    const uint32_t pick = Rand() % r;
    if (!all && d != onlyLeg) continue;
    waypoints[size_t(d)] = ReadPathRecord(bytes, records[size_t(d)][pick]);
  }
  // 4.
  for (int d = 0; d < LegCount(); ++d)
    if (all || d == onlyLeg) AddHesitations(d);
  // 5. Somewhere inside the course, never on its first or last leg.
  if (all && pointCount > 3) {
    // With five points the legs are 0 to 3 and this gives 1 or 2. The waypoint is drawn after the
    // hesitations went in, as they lengthen the route.
    leg = int32_t(Rand() % uint32_t(pointCount - 3)) + 1;
    const size_t count = waypoints[size_t(leg)].size();
    waypoint = count < 2 ? 0 : int32_t(Rand() % uint32_t(count - 1));
  } else {
    leg = waypoint = 0;
  }
  const std::vector<RouteWaypoint>& on = waypoints[size_t(leg)];
  if (size_t(waypoint) < on.size()) StandOn(on[size_t(waypoint)]);
}

// Makes the runner pause at one random place for sure, and up to three more times with a chance of
// one in five each. A pause is 1 to 24 waypoints of speed 0.
void AIGuy::AddHesitations(int legIndex) {
  if (legIndex < 0 || size_t(legIndex) >= waypoints.size()) return;
  auto hesitate = [&] {
    const int n = int(Rand() % 24) + 1;
    const size_t count = waypoints[size_t(legIndex)].size();
    if (count == 0) return;
    InsertWaypoints(legIndex, int(Rand() % uint32_t(count)), n);
  };
  hesitate();
  for (int k = 0; k < 3; ++k)
    if (Rand() % 5 == 2) hesitate();
}

// Repeats the waypoint before the insertion point n times with speed 0, keeping its place and
// direction. For a route A B C, position 0 is raised to 1, and n = 2 gives A A A B C, the second
// and third A standing still. A position past the end appends.
void AIGuy::InsertWaypoints(int legIndex, int position, int n) {
  if (legIndex < 0 || size_t(legIndex) >= waypoints.size() || n <= 0) return;
  std::vector<RouteWaypoint>& route = waypoints[size_t(legIndex)];
  if (route.empty()) return;
  size_t p = position < 1 ? 1 : size_t(position);
  if (p > route.size()) p = route.size();
  RouteWaypoint copy = route[p - 1];
  copy.speed = 0;
  route.insert(route.begin() + std::ptrdiff_t(p), size_t(n), copy);
}
