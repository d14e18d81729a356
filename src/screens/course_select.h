// The course select screen (GS_COURSE_SELECT): the chosen event's days with the player's
// points, the chosen day's courses, a night-run box, the top-ten list of a course, and the
// course review of its stored runs. Its getters tell the state machine what to race.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gfx {
class Device;
}

constexpr int kCourseListDays = 7;
constexpr int kCourseListRows = 10;
constexpr int kTopTenRows = 10;
constexpr int kTopTenEmptyTime = 99999;

struct CourseListEntry {
  char name[64] = "";
  float length = 0;  // km
  int32_t controls = 0;
  int32_t playerPoints = 0;
  int32_t rankPoints = 0;
  bool night = false;
  bool hasResults = false;
};

struct CourseListDay {
  int32_t points = 0;
  char title[64] = "";
  int32_t courseCount = 0;
  CourseListEntry courses[kCourseListRows];
  bool relay = false;
};

struct TopTenEntry {
  char name[32] = "";
  int32_t time = kTopTenEmptyTime;  // seconds
};

// The course review that the results button opens; its module fills these in. While the
// init is missing the button opens nothing.
struct CourseReviewHooks {
  bool (*init)(gfx::Device* device) = nullptr;
  void (*reset)(gfx::Device* device, const char* event, const char* day, const char* course, int mode) = nullptr;
  int (*frameMove)(gfx::Device* device, float dt) = nullptr;  // -1 closes it
  void (*render)(gfx::Device* device, float dt) = nullptr;
  void (*uninit)() = nullptr;
  bool (*invalidate)() = nullptr;
  bool (*restore)(gfx::Device* device) = nullptr;
};
extern CourseReviewHooks g_courseReview;

bool InitCourseSelect(gfx::Device* device, const char* playerName, const char* eventPath);
bool UninitCourseSelect();
bool InvalidateCourseSelect();
bool RestoreCourseSelect(gfx::Device* device);
void RenderCourseSelect(gfx::Device* device, int width, int height, float dt);
// 1 start the race, -1 back to the event select, 0 stay.
int FrameMoveCourseSelect(gfx::Device* device, float dt);
void LoadCourseList(const char* eventPath, const char* playerName);
void LoadTopTen();

// "day<N>" of the selected day.
void GetCourseSelectDay(char* out, size_t size);
// The selected course's name; on a relay day its first leg, "<name>_1".
void GetCourseSelectCourse(char* out, size_t size);
bool GetCourseSelectNight();
const char* GetCourseSelectEventPath();

// Read access for the tests and the drawing.
const char* GetCourseSelectTitle();
int GetCourseSelectDayCount();
const CourseListDay* GetCourseListDay(int index);
int GetCourseSelectDayIndex();
int GetCourseSelectCourseIndex();
bool CourseSelectTopTenShown();
bool CourseSelectReviewShown();
const TopTenEntry* GetTopTenEntry(int k);
bool CourseSelectNightBoxEnabled();
bool CourseSelectResultsEnabled();
void SetCourseSelectNightChecked(bool on);

// Puts the screen into the state machine's table for GS_COURSE_SELECT.
void InstallCourseSelectScreen();
