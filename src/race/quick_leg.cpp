/*
 * Collects the control positions of a day into one pool and draws random courses from it.
 * LoadQLControlList empties and refills qlControl, MakeRandomQLCourse calls PickNextQLControl once
 * per control with the indices chosen so far, and StartQuickLeg puts the runner at the first
 * control. The pool must be filled before a draw and must not change during one, because the
 * chosen values are indices into it until the course points are copied out. The course, player
 * motion, map view and race state are globals shared with the rest of the race.
 */
#include "race/quick_leg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/files.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "world/terrain_draw.h"

std::vector<QLControlEntry> qlControl;

namespace {

constexpr float kPi = 3.14159265f;
// A line that reaches this length comes back in pieces, and each piece counts as a line for the
// caller.
constexpr size_t kLineChars = 98;

// The next line of a plain text: up to a line feed or kLineChars characters, the CR of a
// CR LF dropped. False at the end of the text.
bool NextLine(const std::vector<uint8_t>& text, size_t* pos, std::string* line) {
  // Only the end of the text returns false; a blank line returns true with an empty string, which
  // strtof reads as 0.
  if (*pos >= text.size()) return false;
  line->clear();
  while (*pos < text.size() && line->size() < kLineChars) {
    const char c = char(text[(*pos)++]);
    if (c == '\n') break;
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void ReadControlList(const std::string& path) {
  std::vector<uint8_t> text;
  if (!ZipLoad::LoadFile(0, path.c_str(), ZipLoad::kUseDisk, &text)) return;
  size_t pos = 0;
  std::string line, x, z, code;
  if (!NextLine(text, &pos, &line)) return;
  // Text that is no number gives 0, and then no entry is read.
  const long n = std::strtol(line.c_str(), nullptr, 10);
  // The count is only a promise: the entries end with the text.
  for (long i = 0; i < n; ++i) {
    // An entry takes three lines: x, z and code. An incomplete last entry is dropped, while those
    // before it stay in the pool.
    if (!NextLine(text, &pos, &x) || !NextLine(text, &pos, &z) || !NextLine(text, &pos, &code)) {
      InitLog("controllist.txt ends after %ld of %ld entries\n", i, n);
      return;
    }
    AddQLControl(std::strtof(x.c_str(), nullptr), std::strtof(z.c_str(), nullptr), code.c_str());
  }
}

void ReadCourseControls(const std::string& path) {
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(0, path.c_str(), ZipLoad::kUseDisk);
  if (!f) return;
  const int n = f->GetInt("course", "controlnum");
  // A count out of range drops the whole file instead of reading part of it.
  if (n < 0 || n > kMaxControlNum) {
    InitLog("controlnum %d out of range in [%s]\n", n, path.c_str());
    return;
  }
  for (int i = 0; i < n; ++i) {
    char kx[8], kz[8], kc[8], code[sizeof(QLControlEntry::code)];
    // Entry 3 is read from the keys x03, y03 and c03; the file's y is the z of the ground plane.
    std::snprintf(kx, sizeof kx, "x%02d", i);
    std::snprintf(kz, sizeof kz, "y%02d", i);
    std::snprintf(kc, sizeof kc, "c%02d", i);
    // After a failed read the buffer may hold something other than a code, so it is emptied and
    // the control enters the pool without one.
    if (!f->GetString("course", kc, code, sizeof code)) code[0] = 0;
    AddQLControl(f->GetFloat("course", kx), f->GetFloat("course", kz), code);
  }
}

}  // namespace

glm::vec3 ControlToVec3(const QLControlEntry& e) { return glm::vec3(e.x, 0.0f, e.z); }

void QuickLegBand(int band, float* shortest, float* longest) {
  // PickNextQLControl also tolerates legs from half the shortest to twice the longest: band 1
  // prefers 50 to 500 and still accepts 25 to 1000.
  static const float kBands[3][2] = {{10, 200}, {50, 500}, {100, 10000}};
  if (band < 0 || band > 2) band = 0;
  *shortest = kBands[band][0];
  *longest = kBands[band][1];
}

void FreeQLControlList() {
  qlControl.clear();
  qlControl.shrink_to_fit();
}

void AddQLControl(float x, float z, const char* code) {
  // A NaN would pass the duplicate test below, since comparisons with it are false, and would
  // spoil the distances of a draw.
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  // The first copy of a control wins and keeps its code. Both axes must match: x of 10.000 and
  // 10.005 with equal z is one control.
  for (const QLControlEntry& e : qlControl)
    if (std::fabs(x - e.x) < 0.01f && std::fabs(z - e.z) < 0.01f) return;
  if (qlControl.empty()) qlControl.reserve(512);
  QLControlEntry e;
  e.x = x;
  e.z = z;
  CopyText(e.code, sizeof e.code, code ? code : "");
  qlControl.push_back(e);
}

bool LoadQLControlList(const char* eventFolder, const char* day) {
  if (!g_quickLeg) return false;
  // The pool is emptied before the path is checked, so a refused day leaves no controls of the
  // previous one.
  FreeQLControlList();
  const std::string dayDir = std::string(eventFolder ? eventFolder : "") + "/" + (day ? day : "");
  if (!plat::IsSafeRelativePath(dayDir)) {
    InitLog("refused path outside the base folder: [%s]\n", dayDir.c_str());
    return false;
  }
  // Read before the course files, so its codes win for controls found in both.
  ReadControlList(dayDir + "/controllist.txt");
  const std::string base = g_baseDir[0] ? g_baseDir : ".";
  const std::vector<std::string> names = plat::ListDir(base + "/" + dayDir, "*.course");
  for (const std::string& n : names) ReadCourseControls(dayDir + "/" + n);
  // The result tells whether there are course files, not whether controls were found.
  if (names.empty()) return false;
  InitLog("qlControl found %d unique controls\n", int(qlControl.size()));
  return true;
}

// Each candidate gets a weight, and one is drawn in proportion to it. With the band 50 to 500, a
// leg of 300 weighs 201, one of 30 or 800 weighs 1, and one of 20 or 1200 weighs 0.
bool PickNextQLControl(int* chosen, int k, float shortest, float longest) {
  const int entries = std::min(int(qlControl.size()), kQLDrawableEntries);
  if (k < 0 || entries <= 0) return false;
  // The indices are checked against the pool before they are used to read it.
  for (int i = 0; i < k; ++i)
    if (chosen[i] < 0 || chosen[i] >= entries) return false;
  glm::vec3 prev(0.0f);
  // The last leg exists from the third control on, so the turning rule below starts at k = 2.
  if (k > 1) prev = ControlToVec3(qlControl[size_t(chosen[k - 1])]) - ControlToVec3(qlControl[size_t(chosen[k - 2])]);
  std::vector<float> weights(size_t(entries), 0.0f);
  float total = 0;
  for (int j = 0; j < entries; ++j) {
    if (std::find(chosen, chosen + k, j) != chosen + k) continue;
    // For the first control every entry keeps this weight, so the choice is even.
    float w = 1;
    glm::vec3 d(0.0f);
    if (k > 0) {
      d = ControlToVec3(qlControl[size_t(j)]) - ControlToVec3(qlControl[size_t(chosen[k - 1])]);
      const float len = std::sqrt(d.x * d.x + d.z * d.z);
      if (len >= shortest && len <= longest) w = 201;
      else if (!(len >= shortest / 2 && len <= 2 * longest)) w = 0;
    }
    if (w != 0 && k > 1) {
      // Unnormalised on purpose: turning back is excluded, and only legs almost square to
      // the last one get the bonus.
      const float t = prev.x * d.x + prev.y * d.y + prev.z * d.z;
      // With a last leg of (100, 0), a new leg of (0.005, 300) gives t = 0.5 and weighs 601; (50,
      // 300) gives 5000 and stays at 201; (-1, 300) gives -100 and is excluded.
      if (t > 0 && t < 0.9396926f) w += 400;
      if (t < -0.70710677f) w = 0;
    }
    weights[size_t(j)] = w;
    total += w;
  }
  if (!(total > 0)) return false;
  // With weights 1, 201 and 0 the total is 202; a random 0.5 gives r = 101, then 100, then -101,
  // so the second entry is picked.
  float r = RandFloat() * total;
  int pick = -1;
  for (int j = 0; j < entries; ++j) {
    if (weights[size_t(j)] == 0) continue;
    pick = j;  // RandFloat can be exactly 1: then the last entry with weight is the pick
    r -= weights[size_t(j)];
    if (r < 0) break;
  }
  // Written only on success, so the caller's array needs room for k + 1 entries.
  chosen[k] = pick;
  return true;
}

bool MakeRandomQLCourse() {
  InitLog("making random QL Course with %d legs\n", g_quickLegCount);
  // Legs need one control more: 4 legs make 5 controls. The upper limit is the size of chosen.
  const int count = std::clamp(g_quickLegCount + 1, 0, kQLMaxControls);
  float shortest = 0, longest = 0;
  QuickLegBand(g_quickLegLength, &shortest, &longest);
  int chosen[kQLMaxControls] = {};
  int placed = 0;
  // A draw can run into a dead end where no entry has weight, so it starts again up to twice. Half
  // the wanted controls is enough to stop: 2 of 5.
  for (int attempt = 0; attempt < 3; ++attempt) {
    placed = 0;
    while (placed < count && PickNextQLControl(chosen, placed, shortest, longest)) ++placed;
    if (placed >= count / 2) break;
  }
  if (placed < 2) {
    InitLog("quick leg: only %d control(s) could be drawn, keeping the old course\n", placed);
    return false;
  }
  CourseControl points[kQLMaxControls];
  for (int i = 0; i < placed; ++i) {
    const QLControlEntry& e = qlControl[size_t(chosen[i])];
    points[i].x = e.x;
    points[i].z = e.z;
    ParseControlCodes(e.code, points[i].code);
  }
  // The old course is released only now, when the new points are complete, so the refusal above
  // can keep it.
  FreeCourse();
  g_course = new Course(points, placed);
  // Must come before StartQuickLeg, which places the runner at the first control's height.
  g_course->UpdateHeights();
  StartQuickLeg();
  return true;
}

void StartQuickLeg() {
  // The second control is needed for the direction of the first leg.
  if (!g_course || g_course->Count() < 2) return;
  // 1.
  g_raceMenuActive = 0;
  // The route table is cleared first, so that g_playerRoute refers to a route made after the
  // clearing.
  ClearRoutes();
  g_playerRoute = NewRoute(-1);
  // 2.
  const CourseControl& c0 = g_course->GetControl(0);
  const CourseControl& c1 = g_course->GetControl(1);
  g_playerMotion.x = g_viewerPos[0] = c0.x;
  g_playerMotion.y = g_viewerPos[1] = c0.height;
  g_playerMotion.z = g_viewerPos[2] = c0.z;
  g_playerMotion.speed = 0;
  // The angle is measured from the x axis towards z, so a leg straight along z gives pi/2.
  g_viewHeading = std::atan2(c1.z - c0.z, c1.x - c0.x);
  // The runner is turned away from the leg by up to pi/8 (22.5 degrees) to either side.
  g_playerMotion.heading = g_viewHeading + (RandFloat() - 0.5f) * kPi / 4;
  // 3.
  ResetRaceStep();  // show path, map in hand and map mode off; last punch and countdown
  // Control 0 is the start, where the runner already stands.
  g_nextControl = 1;
  g_raceClock = 0;
  g_mapView = MapViewState();
  g_mapView.centreX = g_mapView.targetX = c0.x;
  g_mapView.centreZ = g_mapView.targetZ = c0.z;
  g_mapView.rotation = g_mapView.targetRotation = g_playerMotion.heading;
  // 4.
  for (int i = 0; i < 100; ++i) UpdateCamera(0.1f);
  // The camera is stepped through ten seconds both before and after the switch to the countdown.
  g_raceState = kRaceCountdown;
  g_raceClock = -12.0f;
  for (int i = 0; i < 100; ++i) UpdateCamera(0.1f);
}
