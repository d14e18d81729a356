// The current course: start, numbered controls and finish with their description codes,
// the description sheet's place, the start heading and the bend points of the leg lines;
// read from a day's *.course files (a relay course assembled from its leg variants).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CourseControl {
  float x = 0;
  float height = 0;
  float z = 0;
  int8_t code[5] = {0, 0, 0, 0, 0};  // sheet columns C to G; -1 leaves a column empty
};

// The point count is kept in 8 bits: controlnum + 2 points.
constexpr int kMaxControlNum = 253;
constexpr int kBendLegs = 30;
constexpr int kBendPointsPerLeg = 10;
constexpr int kCourseNameSize = 30;    // up to 29 characters
constexpr int kCourseLengthSize = 11;  // up to 10 characters

struct BendPoints {
  float p[kBendLegs][kBendPointsPerLeg][2] = {};  // x, z; an x of 0 ends a leg's list
};

class Course {
 public:
  Course() = default;
  // A copy of the points (quick legs): no sheet and no bend points. Counts outside
  // 0..255 are cut.
  Course(const CourseControl* points, int pointCount);

  bool LoadNormal(const char* path, int slot);
  bool ReadNormal(const char* eventFolder, const char* day, const char* name, int slot);
  bool LoadRelay(const char* path);
  bool ReadRelay(const char* eventFolder, const char* day, const char* name);

  // Every control onto the dry, walkable terrain (no water, no wet surfaces).
  void UpdateHeights();
  // An all-zero control outside 0 .. count - 1.
  const CourseControl& GetControl(int i) const;
  CourseControl* FindControl(int i);
  bool GetLegViewPoint(int i, float* x, float* z, float* angle, float scale) const;

  int Count() const { return count; }

  std::vector<CourseControl> controls;  // 0 the start, count - 1 the finish
  uint8_t count = 0;
  int32_t clueX = 0, clueY = 0;
  int32_t finish = 0;  // 10 x distance + finish symbol
  char name[kCourseNameSize] = "";
  char length[kCourseLengthSize] = "";
  float startHeading = 0;
  std::unique_ptr<BendPoints> bends;  // none until a bend key is read
};

extern Course* g_course;

// Replaces g_course with the course of <event>/<day>/<course>.course (a relay day's course
// assembled from all of the day's files). False when the day's info.txt cannot be read
// (the previous course stays) or the course cannot be read.
bool LoadCourse(const char* path, int slot);
bool FreeCourse();

// The five comma-separated description codes of a cNN value, each cut to a signed byte;
// fields after the last comma keep their values.
void ParseControlCodes(const char* text, int8_t code[5]);

// Splits ".../<event folder>/<day>/<name>.course" (separators '/' and '\\'); false when
// the path does not end in ".course" (without case) or has no day folder.
bool SplitCoursePath(const char* path, std::string* eventFolder, std::string* day, std::string* name);
