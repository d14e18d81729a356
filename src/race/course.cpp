/*
 * Reads a course into g_course and answers questions about its points and legs. LoadCourse reads
 * the day's info.txt to choose between the two readers: ReadNormal takes one course file,
 * ReadRelay mixes the controls of the day's files at random. Both set count first, then size
 * controls to match, then let ReadFrame fill the first and last entries, with the numbered
 * controls following in between. Heights come from the terrain as it stands during the read, and
 * UpdateHeights takes them again.
 */
#include "race/course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/files.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "world/terrain_query.h"

Course* g_course = nullptr;

namespace {

constexpr float kDegToRad = 0.017453292f;
const CourseControl kNoControl{};

// Slot 0 reads from the disk, any other slot from its archive.
uint32_t SlotFlags(int slot) { return slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk; }

bool EqualsNoCase(const char* a, const char* b) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (low(*a) != low(*b)) return false;
  return *a == *b;
}

// A value of at most maxChars characters, or null when the key is missing.
const char* Value(const SectionFile& f, const char* key, char* out, size_t maxChars) {
  // The extra character is for the terminator, so the buffer behind out must hold maxChars + 1
  // bytes.
  return f.GetString("course", key, out, maxChars + 1);
}

float FloatKey(const SectionFile& f, const char* key) { return f.GetFloat("course", key); }
int IntKey(const SectionFile& f, const char* key) { return f.GetInt("course", key); }

float Ground(float x, float z) { return GetTerrainHeight(x, z, 0, 0); }

CourseControl PointAt(float x, float z) {
  CourseControl c;
  c.x = x;
  c.z = z;
  c.height = Ground(x, z);
  return c;
}

// controlnum, checked against what the 8-bit point count can hold.
bool ReadControlNum(const SectionFile& f, const char* path, int* controlNum) {
  char text[101];
  if (!Value(f, "controlnum", text, 100)) return false;
  const long n = std::strtol(text, nullptr, 10);
  // With start and finish added, 253 controls make 255 points, the most a uint8_t count can hold;
  // 254 would wrap to 0.
  if (n < 0 || n > kMaxControlNum) {
    InitLog("course %s: controlnum %ld outside 0..%d, not loaded\n", path, n, kMaxControlNum);
    return false;
  }
  *controlNum = int(n);
  return true;
}

// Start, finish, sheet, length and heading, common to normal and relay courses.
void ReadFrame(Course* c, const SectionFile& f) {
  char text[101];
  if (Value(f, "length", text, kCourseLengthSize - 1))
    CopyText(c->length, kCourseLengthSize, text);
  else
    c->length[0] = 0;
  c->finish = IntKey(f, "finish");
  c->controls.front() = PointAt(FloatKey(f, "sx"), FloatKey(f, "sy"));
  // The file's angle is in degrees and is turned round against 90: a sang of 90 gives a heading of
  // 0, a sang of 0 gives about 1.571 radians.
  c->startHeading = (90.0f - FloatKey(f, "sang")) * kDegToRad;
  c->controls.back() = PointAt(FloatKey(f, "fx"), FloatKey(f, "fy"));
  c->clueX = IntKey(f, "cluex");
  c->clueY = IntKey(f, "cluey");
}

// Keys are "m", two digits for the leg and two for the point, so m0203 is point 3 of leg 2. The
// first missing key ends a leg's list, which means points after a gap in the numbering are not
// read. The block is allocated at the first key found, leaving bends null for a course without
// such keys.
void ReadBendPoints(Course* c, const SectionFile& f) {
  const int legs = c->count < kBendLegs ? c->count : kBendLegs;
  for (int i = 0; i < legs; ++i) {
    for (int j = 0; j < kBendPointsPerLeg; ++j) {
      char key[16], text[51];
      std::snprintf(key, sizeof key, "m%02d%02d", i, j);
      if (!Value(f, key, text, 50)) break;
      if (!c->bends) c->bends = std::make_unique<BendPoints>();
      float x = 0, z = 0;
      // One number is enough: the point then gets that x and a z of 0. Text without a number
      // leaves the entry at its zeros, which end the leg's list.
      if (std::sscanf(text, "%f %f", &x, &z) >= 1) {
        c->bends->p[i][j][0] = x;
        c->bends->p[i][j][1] = z;
      }
    }
  }
}

std::unique_ptr<SectionFile> LoadDayFile(int slot, const std::string& path) {
  return ZipLoad::LoadSectionFile(slot, path.c_str(), SlotFlags(slot));
}

}  // namespace

// Walks from comma to comma. "31,2" sets code[0] to 31 and code[1] to 2, then finds no further
// comma and leaves the other three as they were.
void ParseControlCodes(const char* text, int8_t code[5]) {
  const char* field = text;
  for (int k = 0; k < 5 && field; ++k) {
    code[k] = int8_t(std::atoi(field));
    // An empty last field, as after "31,", has stored 0 by now; stopping here keeps field + 1 from
    // stepping past the terminator.
    if (k == 4 || !*field) break;
    field = std::strchr(field + 1, ',');
    if (field) ++field;
  }
}

// "events/spring/day1/A.course" splits into event folder "events/spring", day "day1" and name "A".
// With only one separator, as in "day1/A.course", the event folder comes out empty and the call
// still succeeds.
bool SplitCoursePath(const char* path, std::string* eventFolder, std::string* day, std::string* name) {
  if (!path) return false;
  const std::string s = path;
  const char* ext = ".course";
  const size_t extLen = std::strlen(ext);
  if (s.size() < extLen || !EqualsNoCase(s.c_str() + s.size() - extLen, ext)) return false;
  const size_t last = s.find_last_of("/\\");
  // A separator at index 0 leaves no room for a day name, and last - 1 would wrap below.
  if (last == std::string::npos || last == 0) return false;
  const size_t prev = s.find_last_of("/\\", last - 1);
  const size_t dayStart = prev == std::string::npos ? 0 : prev + 1;
  *name = s.substr(last + 1, s.size() - extLen - last - 1);
  *day = s.substr(dayStart, last - dayStart);
  *eventFolder = prev == std::string::npos ? std::string() : s.substr(0, prev);
  return !day->empty() && !name->empty();
}

Course::Course(const CourseControl* points, int pointCount) {
  if (pointCount < 0) pointCount = 0;
  // Without the cut a count of 256 would be stored as 0 in the 8-bit field. When points is given
  // it must hold at least the cut number of entries; a null gives that many all-zero controls.
  if (pointCount > 255) pointCount = 255;
  count = uint8_t(pointCount);
  if (points) controls.assign(points, points + pointCount);
  else controls.assign(size_t(pointCount), CourseControl());
}

bool Course::LoadNormal(const char* path, int slot) {
  std::string e, d, n;
  if (!SplitCoursePath(path, &e, &d, &n)) return false;
  return ReadNormal(e.c_str(), d.c_str(), n.c_str(), slot);
}

bool Course::LoadRelay(const char* path) {
  std::string e, d, n;
  if (!SplitCoursePath(path, &e, &d, &n)) return false;
  return ReadRelay(e.c_str(), d.c_str(), n.c_str());
}

bool Course::ReadNormal(const char* eventFolder, const char* day, const char* courseName, int slot) {
  CopyText(name, kCourseNameSize, courseName);
  const std::string dayDir = std::string(eventFolder) + "/" + day;
  // Only the presence of a readable info.txt matters here; its contents are not used.
  if (!LoadDayFile(slot, dayDir + "/info.txt")) return false;
  const std::string path = dayDir + "/" + courseName + ".course";
  std::unique_ptr<SectionFile> f = LoadDayFile(slot, path);
  if (!f) return false;

  int controlNum = 0;
  if (!ReadControlNum(*f, path.c_str(), &controlNum)) return false;
  // Even a controlnum of 0 gives two points, so front() and back() in ReadFrame have their own
  // entries.
  count = uint8_t(controlNum + 2);
  controls.assign(count, CourseControl());
  ReadFrame(this, *f);

  for (int i = 0; i < count - 2; ++i) {
    char kx[8], ky[8], kc[8], text[101];
    std::snprintf(kx, sizeof kx, "x%02d", i);
    std::snprintf(ky, sizeof ky, "y%02d", i);
    std::snprintf(kc, sizeof kc, "c%02d", i);
    // File numbering starts at 0 but entry 0 is the start, so x00 and y00 belong to controls[1].
    CourseControl& c = controls[size_t(i) + 1];
    c = PointAt(FloatKey(*f, kx), FloatKey(*f, ky));
    if (Value(*f, kc, text, 100)) ParseControlCodes(text, c.code);
  }
  ReadBendPoints(this, *f);
  return true;
}

bool Course::ReadRelay(const char* eventFolder, const char* day, const char* courseName) {
  CopyText(name, kCourseNameSize, courseName);
  const std::string dayDir = std::string(eventFolder) + "/" + day;
  if (!plat::IsSafeRelativePath(dayDir)) {
    InitLog("refused path outside the base folder: [%s]\n", dayDir.c_str());
    return false;
  }
  if (!LoadDayFile(0, dayDir + "/info.txt")) return false;
  const std::string base = g_baseDir[0] ? g_baseDir : ".";
  const std::vector<std::string> names = plat::ListDir(base + "/" + dayDir, "*.course");
  if (names.empty()) return false;
  // All variants are loaded before the first control is placed, since a fork may switch to any of
  // them; one unreadable file fails the whole course.
  std::vector<std::unique_ptr<SectionFile>> files;
  for (const std::string& n : names) {
    std::unique_ptr<SectionFile> f = LoadDayFile(0, dayDir + "/" + n);
    if (!f) return false;
    files.push_back(std::move(f));
  }
  // The first file listed supplies the control count, the frame and the description codes for all
  // variants; only positions and fork marks come from the drawn one.
  const SectionFile& ref = *files.front();
  int controlNum = 0;
  if (!ReadControlNum(ref, (dayDir + "/" + names.front()).c_str(), &controlNum)) return false;
  count = uint8_t(controlNum + 2);
  controls.assign(count, CourseControl());
  ReadFrame(this, ref);

  const uint32_t variants = uint32_t(files.size());
  uint32_t v = Rand() % variants;
  for (int i = 0; i < count - 2; ++i) {
    char kx[8], ky[8], kc[8], kr[8], text[101];
    std::snprintf(kx, sizeof kx, "x%02d", i);
    std::snprintf(ky, sizeof ky, "y%02d", i);
    std::snprintf(kc, sizeof kc, "c%02d", i);
    std::snprintf(kr, sizeof kr, "r%02d", i);
    const SectionFile& fv = *files[v];
    CourseControl& c = controls[size_t(i) + 1];
    c = PointAt(FloatKey(fv, kx), FloatKey(fv, ky));
    if (Value(ref, kc, text, 100)) {
      ParseControlCodes(text, c.code);
      // A fork takes effect after its own control: if variant 1 marks r02 as a fork, control 02
      // still stands where variant 1 puts it, and 03 onwards follow the newly drawn variant, which
      // may be the same one again.
      if (Value(fv, kr, text, 100) && EqualsNoCase(text, "fork")) v = Rand() % variants;
    }
  }
  return true;
}

void Course::UpdateHeights() {
  for (CourseControl& c : controls) c.height = Ground(c.x, c.z);
}

const CourseControl& Course::GetControl(int i) const {
  // Both limits are tested because count and controls are separate public members. The reference
  // returned for a bad index is to a shared constant; others point into controls and end when it
  // is reassigned.
  if (i < 0 || i >= count || size_t(i) >= controls.size()) return kNoControl;
  return controls[size_t(i)];
}

CourseControl* Course::FindControl(int i) {
  if (i < 0 || i >= count || size_t(i) >= controls.size()) return nullptr;
  return &controls[size_t(i)];
}

bool Course::GetLegViewPoint(int i, float* x, float* z, float* angle, float scale) const {
  if (i < 1 || i >= count) return false;
  const CourseControl& a = controls[size_t(i) - 1];
  const CourseControl& b = controls[size_t(i)];
  *angle = std::atan2(b.z - a.z, b.x - a.x);
  // The point lies on the line from control i - 1 towards control i, 100 / scale units from the
  // first: a scale of 0.5 gives 200 units. It may pass the end of a short leg, and scale must not
  // be 0.
  const float along = 100.0f / scale;
  *x = a.x + std::cos(*angle) * along;
  *z = a.z + std::sin(*angle) * along;
  return true;
}

bool LoadCourse(const char* path, int slot) {
  if (!path) return false;
  const std::string p = path;
  const size_t sep = p.find_last_of("/\\");
  const std::string infoPath = (sep == std::string::npos ? std::string() : p.substr(0, sep + 1)) + "info.txt";
  std::unique_ptr<SectionFile> info = LoadDayFile(slot, infoPath);
  if (!info) return false;
  char text[11];
  const bool relay = info->GetString("info", "relay", text, sizeof text) && std::atoi(text) == 1;

  // From here the old course and pointers into its controls are gone, and g_course is the new
  // object whatever the read returns.
  FreeCourse();
  g_course = new Course();
  return relay ? g_course->LoadRelay(path) : g_course->LoadNormal(path, slot);
}

bool FreeCourse() {
  delete g_course;
  g_course = nullptr;
  return true;
}
