/*
 * Runs the screen where the player picks a day and a course of an event, looks at top times, opens
 * a results review or starts the race. LoadCourseList fills g_days from the event, day, course and
 * player files, and g_selDay and g_selCourse index into it for input, drawing and the handover
 * getters alike. Each frame FrameMoveCourseSelect returns -1 to go back, 1 to start and 0 to stay.
 * While g_reviewShown is set, frame moves and rendering go to the g_courseReview hooks instead.
 * InstallCourseSelectScreen has to run first, since it fills those hooks and registers the screen.
 */
#include "screens/course_select.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "platform/files.h"
#include "race/course.h"
#include "race/course_review.h"
#include "race/map_view.h"
#include "race/race.h"
#include "race/review_display.h"
#include "race/route.h"
#include "screens/select_draw.h"
#include "services/section_file.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/widget.h"

using namespace selectdraw;

// Function pointers to the results review. Each one is checked for null before its call, and
// without init a review never opens.
CourseReviewHooks g_courseReview;

namespace {

constexpr int kEscape = 1;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBrown = 0xFF7E5704u;
// The top-ten switch in design units; its box ends at 470 while it reads "back".
constexpr int kSwitchLeft = 420, kSwitchTop = 500, kSwitchRight = 490, kSwitchBottom = 525;

// Event path without its ".event" ending. Day folders, result patterns and top-ten paths are all
// built from it, so it must be set before any of them is used.
char g_listEventPath[kPathSize] = "";
char g_eventTitle[100] = "";
char g_playerName[64] = "";
// Stays within 0 to kCourseListDays because LoadCourseList clamps it, so loops up to this count
// cannot run past g_days.
int g_dayCount = 0;
CourseListDay g_days[kCourseListDays];
int g_selDay = 0;
int g_selCourse = 0;
// While this is set, the frame move ignores list clicks and arrow keys, so the selection stays the
// one the top-ten rows were loaded for.
bool g_topTen = false;
bool g_reviewShown = false;
gfx::Texture* g_desktop = nullptr;
GuiButton* g_back = nullptr;
GuiButton* g_results = nullptr;
GuiButton* g_start = nullptr;
GuiCheckBox* g_nightBox = nullptr;
TopTenEntry g_topTenRows[kTopTenRows];
// The handover hooks return plain pointers, so their text needs storage that outlives the call.
// The next call overwrites it.
char g_handoverDay[kPathSize] = "";
char g_handoverCourse[kPathSize] = "";

// A failed lookup reads as empty.
void ReadText(const SectionFile& f, const char* section, const char* key, char* out, size_t size) {
  if (!f.GetString(section, key, out, size)) out[0] = 0;
}

// A missing key gives 0, and so does text that does not start with a number, because atoi returns
// 0 for it.
int ReadInt(const SectionFile& f, const char* section, const char* key) {
  char text[21] = "";
  return f.GetString(section, key, text, sizeof text) ? std::atoi(text) : 0;
}

// Day indexes count from 0 but folders count from 1: index 0 of event "events/cup" is
// "events/cup/day1".
std::string DayFolder(int dayIndex) { return std::string(g_listEventPath) + "/day" + std::to_string(dayIndex + 1); }

// True as soon as one file in the day's results folder starts with the course name and an
// underscore. OpenReview loads its routes with the same pattern.
bool HasResults(int dayIndex, const char* course) {
  return !plat::ListDir(DayFolder(dayIndex) + "/results", std::string(course) + "_*").empty();
}

// Null when the event has no days or the index is out of range, so callers test the pointer
// instead of the index.
const CourseListDay* SelectedDay() { return g_selDay >= 0 && g_selDay < g_dayCount ? &g_days[g_selDay] : nullptr; }

// Also null for a day without courses. The start button and Enter depend on this to refuse a start
// with nothing to run.
const CourseListEntry* SelectedCourse() {
  const CourseListDay* d = SelectedDay();
  return d && g_selCourse >= 0 && g_selCourse < d->courseCount ? &d->courses[g_selCourse] : nullptr;
}

// The night box decides only for courses that are not night courses.
void UpdateNightBox() {
  const CourseListEntry* c = SelectedCourse();
  if (g_nightBox) g_nightBox->Enable(!(c && c->night));
}

// The course goes back to the first row because the old index may not exist in the new day. The
// night box is updated last, since it looks at the newly selected course.
void SelectDay(int day) {
  g_selDay = day;
  g_selCourse = 0;
  UpdateNightBox();
}

void SelectCourse(int course) {
  g_selCourse = course;
  UpdateNightBox();
}

// Clears the flag, then releases the review, the map view and the course that OpenReview set up.
// The course list itself is untouched, so the screen continues with the same selection.
void CloseReview() {
  g_reviewShown = false;
  if (g_courseReview.uninit) g_courseReview.uninit();
  UninitMapview();
  FreeCourse();
}

// Builds the review of the selected course: its map, the course and then the routes from the
// result files. g_reviewShown is set only at the end, so an early return leaves the list on
// screen.
void OpenReview(gfx::Device* device) {
  const CourseListEntry* c = SelectedCourse();
  if (!c) return;
  if (!g_courseReview.init) {
    InitLog("the course review is not available\n");
    return;
  }
  // 1.
  // A review that does not build is not opened.
  if (!g_courseReview.init(device)) {
    InitLog("InitCourseReview failed\n");
    return;
  }
  // 2.
  const std::string day = DayFolder(g_selDay);
  const std::string coursePath = day + "/" + c->name + ".course";
  char mapName[100] = "";
  // The map's name is stored in the course file, so it has to be read before the map view can be
  // set up.
  ReadCourseMapName(coursePath.c_str(), mapName, sizeof mapName, 0);
  InitMapview((std::string("maps/") + mapName + "/").c_str(), 0, false);
  // 3.
  FreeCourse();
  g_course = new Course();
  g_course->LoadNormal(coursePath.c_str(), 0);
  // 4.
  const std::string pattern = day + "/results/" + c->name + "_*";
  LoadRoutes(pattern.c_str(), false);
  SetReviewSource(pattern.c_str(), g_listEventPath, ("day" + std::to_string(g_selDay + 1)).c_str());
  // 5.
  if (g_courseReview.reset) g_courseReview.reset(device, "", "", "", 0);
  g_reviewShown = true;
}

// These wrappers fit the screen's functions to the hook signatures by supplying the global device,
// the player name and the event path. The leading :: picks the global g_eventPath.
int ScreenInit() { return InitCourseSelect(g_pd3dDevice, g_options.playerName, ::g_eventPath) ? 1 : 0; }
int ScreenFrameMove(float dt) { return FrameMoveCourseSelect(g_pd3dDevice, dt); }
void ScreenRender(float dt, int width, int height) { RenderCourseSelect(g_pd3dDevice, width, height, dt); }
void ScreenInvalidate() { InvalidateCourseSelect(); }
void ScreenRestore() { RestoreCourseSelect(g_pd3dDevice); }
void ScreenUninit() { UninitCourseSelect(); }
const char* HandoverDay() {
  GetCourseSelectDay(g_handoverDay, sizeof g_handoverDay);
  return g_handoverDay;
}
const char* HandoverCourse() {
  GetCourseSelectCourse(g_handoverCourse, sizeof g_handoverCourse);
  return g_handoverCourse;
}
int HandoverNight() { return GetCourseSelectNight() ? 1 : 0; }

}  // namespace

// Returns false without a device, a screen size or the desktop picture, and in those cases the
// list is not loaded and no widgets are created.
bool InitCourseSelect(gfx::Device* device, const char* playerName, const char* eventPath) {
  // 1.
  InitLog("_________________________\n");
  InitLog("entering InitCourseSelect\n");
  InitLog("playername = %s\n", playerName ? playerName : "");
  InitLog("eventpath = %s\n", eventPath ? eventPath : "");
  CopyText(g_listEventPath, sizeof g_listEventPath, eventPath ? eventPath : "");
  CopyText(g_playerName, sizeof g_playerName, playerName ? playerName : "");
  g_topTen = false;
  g_reviewShown = false;
  // 2.
  if (!device || g_screenWidth <= 0 || g_screenHeight <= 0) return false;
  // 3.
  InitLog("load textures\n");
  if (!LoadPicture(device, "misc/cs_desktop.jpg", &g_desktop)) return false;
  // 4.
  InitLog("load event\n");
  // Must come before the widgets, because UpdateNightBox further down reads the selected course.
  LoadCourseList(g_listEventPath, g_playerName);
  // 5.
  const int cw = ScaleX(8), ch = ScaleY(12), sp = ScaleY(3);
  struct ButtonSpec {
    GuiButton** button;
    uint32_t caption, tooltip;
  };
  const ButtonSpec buttons[3] = {{&g_back, kStrBack, kStrCoursesBackTip},
                                 {&g_results, kStrCoursesResults, kStrCoursesResultsTip},
                                 {&g_start, kStrStart, kStrCoursesStartTip}};
  // The buttons are stacked 28 design units apart and are 18 high: the first spans 25 to 43, the
  // second 53 to 71, the third 81 to 99. Deleting the old button first keeps a repeated init from
  // leaking it; deleting null does nothing.
  for (int i = 0; i < 3; ++i) {
    delete *buttons[i].button;
    GuiButton* b = *buttons[i].button = new GuiButton();
    const int top = 25 + 28 * i;
    b->Setup(DesignRect(600, top, 720, top + 3 * 2 + 12), cw, ch, sp, kBlack);
    b->SetTextId(buttons[i].caption);
    b->SetTooltipId(buttons[i].tooltip);
  }
  delete g_nightBox;
  g_nightBox = new GuiCheckBox();
  g_nightBox->Setup(DesignRect(225, 415, 240, 430), ScaleX(10), ScaleY(15), 0, true, 0);
  g_nightBox->SetCaptionId(kStrNightRun);
  // LoadCourseList sets the selection directly, without SelectDay, so the new box has to be
  // brought in line with the first course here.
  UpdateNightBox();
  // 6.
  InitLog("done InitCourseSelect\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^^\n");
  return true;
}

// Pointers are nulled after deletion, so a second call, or a call after a failed init, finds
// nothing to delete twice.
bool UninitCourseSelect() {
  delete g_nightBox;
  g_nightBox = nullptr;
  for (GuiButton** b : {&g_back, &g_results, &g_start}) {
    delete *b;
    *b = nullptr;
  }
  if (g_reviewShown) {
    CloseReview();
  } else if (g_courseReview.uninit) {
    g_courseReview.uninit();
  }
  ReleasePicture(&g_desktop);
  return true;
}

bool InvalidateCourseSelect() {
  if (g_reviewShown && g_courseReview.invalidate) g_courseReview.invalidate();
  return true;
}

bool RestoreCourseSelect(gfx::Device* device) {
  if (g_reviewShown && g_courseReview.restore) g_courseReview.restore(device);
  return true;
}

// Clears all days first, then reads the event file, each day's info, the player's points and
// finally the course files. The order matters: the day count bounds the later loops, and the relay
// flag decides how a day's course files are read.
void LoadCourseList(const char* eventPath, const char* playerName) {
  for (CourseListDay& d : g_days) d = CourseListDay();
  g_dayCount = 0;
  g_eventTitle[0] = 0;
  // InitCourseSelect passes g_listEventPath itself, so the path is copied before that buffer is
  // written.
  const std::string event = eventPath ? eventPath : "";
  if (event.c_str() != g_listEventPath) CopyText(g_listEventPath, sizeof g_listEventPath, event.c_str());
  // Every file of the list lies under the event's folder.
  if (!plat::IsSafeRelativePath(event)) {
    InitLog("event path refused, outside the base folder: [%s]\n", event.c_str());
    // The day count is still 0 here, so SelectedDay and SelectedCourse return null and the lists
    // stay empty.
    g_selDay = g_selCourse = 0;
    return;
  }
  // 1.
  const std::string eventFile = event + ".event";
  InitLog("loading event [%s]\n", eventFile.c_str());
  SectionFile ev(eventFile.c_str());
  ReadText(ev, "event", "name", g_eventTitle, sizeof g_eventTitle);
  // A negative count becomes 0 and a count above the array size is cut to kCourseListDays, which
  // keeps every index into g_days valid.
  g_dayCount = std::clamp(ev.GetInt("event", "days"), 0, kCourseListDays);
  InitLog("days = %d\n", g_dayCount);
  // 2.
  for (int d = 0; d < g_dayCount; ++d) {
    SectionFile info((DayFolder(d) + "/info.txt").c_str());
    ReadText(info, "info", "name", g_days[d].title, sizeof g_days[d].title);
    g_days[d].relay = info.GetInt("info", "relay") == 1;
  }
  // 3.
  SectionFile player;
  const std::string playerFile = PlayerFilePath(playerName);
  if (!playerFile.empty()) player.Load(playerFile.c_str());
  // The player file keeps its points in a section named after the last part of the event path,
  // less any extension: "events/cup" reads section "cup", with keys "day1", "day2" and so on.
  const size_t slash = event.find_last_of('/');
  std::string section = slash == std::string::npos ? event : event.substr(slash + 1);
  if (const size_t dot = section.find_last_of('.'); dot != std::string::npos) section.resize(dot);
  for (int d = 0; d < g_dayCount; ++d) {
    const std::string key = "day" + std::to_string(d + 1);
    g_days[d].points = player.GetInt(section.c_str(), key.c_str());
  }
  // 4.
  for (int d = 0; d < g_dayCount; ++d) {
    CourseListDay& day = g_days[d];
    const std::string folder = DayFolder(d);
    // A relay day without files is left with no courses and no message, while an ordinary day also
    // sets the title status.
    const std::vector<std::string> files = plat::ListDir(folder, "*.course");
    if (day.relay) {
      // One row for the relay, named after its first leg file less "_<leg>.course".
      if (files.empty()) continue;
      SectionFile f((folder + "/" + files[0]).c_str());
      CourseListEntry& c = day.courses[0];
      const std::string& file = files[0];
      // The 9 characters cut are those of "_1.course", so "relay_1.course" becomes "relay".
      // GetCourseSelectCourse puts "_1" back when the race needs the leg's name. A file name of 9
      // characters or fewer gives an empty name.
      CopyText(c.name, sizeof c.name, file.size() > 9 ? file.substr(0, file.size() - 9).c_str() : "");
      c.controls = ReadInt(f, "course", "controlnum");
      c.length = f.GetFloat("course", "length");
      day.courseCount = 1;
      continue;
    }
    if (files.empty()) {
      SetTitleStatus("Invalid filename spec in LoadCourseList()");
      continue;
    }
    for (const std::string& file : files) {
      // Files beyond the rows a day can hold are left out.
      if (day.courseCount >= kCourseListRows) break;
      // 4.1
      SectionFile f((folder + "/" + file).c_str());
      char order[21] = "";
      int row;
      // A failed lookup leaves its message in the buffer. Only a missing key sends the course to
      // the next row; any other text goes through atoi, which gives row 0 when it is not a number.
      if (!f.GetString("course", "order", order, sizeof order) && std::strcmp(order, "Key not found") == 0)
        row = day.courseCount;
      else
        row = std::atoi(order);
      // The order comes from a file, so it is forced into the array: -2 becomes row 0, and a too
      // large number becomes the last row.
      row = std::clamp(row, 0, kCourseListRows - 1);
      // 4.2
      CourseListEntry& c = day.courses[row];
      c.controls = ReadInt(f, "course", "controlnum");
      c.length = f.GetFloat("course", "length");
      c.night = ReadInt(f, "course", "night") == 1;
      c.rankPoints = ReadInt(f, "course", "rankpts");
      // Cuts the 7 characters of ".course", so "long.course" is listed as "long".
      CopyText(c.name, sizeof c.name, file.substr(0, file.size() - 7).c_str());
      // 4.3
      const std::string key = "day" + std::to_string(d + 1) + c.name;
      c.playerPoints = player.GetInt(section.c_str(), key.c_str());
      // 4.4
      c.hasResults = HasResults(d, c.name);
      // 4.5
      ++day.courseCount;
    }
  }
  // 5.
  g_selDay = 0;
  g_selCourse = 0;
}

// Reads the times of the selected course from its ".ten" file, using keys n0, t0, n1, t1 and so
// on. Rows are reset first, so those missing from the file don't keep another course's times.
void LoadTopTen() {
  for (TopTenEntry& e : g_topTenRows) e = TopTenEntry();
  const CourseListEntry* c = SelectedCourse();
  char path[kPathSize * 2];
  std::snprintf(path, sizeof path, "%s/day%d/%s.ten", g_listEventPath, g_selDay + 1, c ? c->name : "");
  InitLog("loading top 10 file [%s]\n", path);
  SectionFile f(path);
  for (int k = 0; k < kTopTenRows; ++k) {
    char key[8], name[32] = "";
    std::snprintf(key, sizeof key, "n%d", k);
    f.GetString("ten", key, name, sizeof name);
    char lower[32];
    for (size_t i = 0; i < sizeof name; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    // A failed lookup can put one of these messages in the buffer instead of a name. Such a row is
    // skipped and keeps its empty entry; the lower-case copy makes the test ignore case.
    if (std::strcmp(lower, "key not found") == 0 || std::strcmp(lower, "section not found") == 0 ||
        std::strcmp(lower, "end of section") == 0)
      continue;
    CopyText(g_topTenRows[k].name, sizeof g_topTenRows[k].name, name);
    std::snprintf(key, sizeof key, "t%d", k);
    g_topTenRows[k].time = f.GetInt("ten", key);
  }
}

// Input is handled in a fixed order: an open review first, then leaving or starting, the night
// box, results, the mouse and the arrow keys. An earlier return keeps the same input from also
// acting further down.
int FrameMoveCourseSelect(gfx::Device* device, float dt) {
  // 1.
  if (g_reviewShown) {
    // A missing frameMove hook closes the review at once; otherwise the screen would be stuck in
    // it.
    if (!g_courseReview.frameMove || g_courseReview.frameMove(device, dt) == -1) {
      CloseReview();
      if (const CourseListDay* d = SelectedDay(); d && g_selCourse < d->courseCount) {
        CourseListEntry& c = g_days[g_selDay].courses[g_selCourse];
        // The result files are looked up again on return, so the results button matches what is on
        // disk after the review.
        c.hasResults = HasResults(g_selDay, c.name);
      }
    }
    return 0;
  }
  const bool haveCourse = SelectedCourse() != nullptr;
  // 2.
  if (g_back) g_back->Show(!g_topTen);
  if (g_start) {
    g_start->Show(!g_topTen);
    g_start->Enable(haveCourse);
  }
  // 3.
  if (g_back && g_back->Update(dt) == kClickClicked) return -1;
  if (g_keyPressed[kEscape]) {
    PlayClickSound();
    return -1;
  }
  // Update comes before the haveCourse test, so the button is still updated each frame when there
  // is nothing to start.
  if (g_start && g_start->Update(dt) == kClickClicked && haveCourse) return 1;
  if (g_keyPressed[dik::kEnter] && haveCourse) {
    PlayClickSound();
    return 1;
  }
  // 4.
  if (g_nightBox) {
    g_nightBox->Show(!g_topTen);
    g_nightBox->Update();
  }
  // Worked out anew each frame, so the results button follows the selection. A course picked
  // further down affects it from the next frame.
  const CourseListEntry* sel = SelectedCourse();
  const bool results = sel && sel->hasResults;
  if (g_results) {
    g_results->Enable(results);
    g_results->SetTooltipId(results ? kStrCoursesResultsTip : kStrCoursesNoResultsTip);
    // 5.
    if (g_results->Update(dt) == kClickClicked && results) {
      OpenReview(device);
      // Returns at once so that the click that pressed the button is not also tested against the
      // lists and the switch.
      return 0;
    }
  }
  // 6.
  if (g_mousePressed[0] || g_mouseDoubleClick[0]) {
    if (!g_topTen) {
      // Day rows are 33 units high and touch each other: row 0 covers 192 to 225, row 1 covers 225
      // to 258. The loop stops at the first hit, so a shared edge selects one day only.
      for (int i = 0; i < g_dayCount; ++i) {
        if (!MouseInDesignRect(35, 192 + 33 * i, 235, 225 + 33 * i)) continue;
        PlayClickSound();
        SelectDay(i);
        break;
      }
      // Fetched after the day rows were tested, so it already refers to a day picked by this
      // click.
      const CourseListDay* day = SelectedDay();
      for (int i = 0; day && i < day->courseCount; ++i) {
        if (!MouseInDesignRect(410, 195 + 33 * i, 757, 228 + 33 * i)) continue;
        // A double click starts the current selection and does not change it; the first press of
        // the pair is what selects the row.
        if (g_mouseDoubleClick[0]) {
          PlayClickSound();
          return 1;
        }
        SelectCourse(i);
        break;
      }
    }
    if (MouseInDesignRect(kSwitchLeft, kSwitchTop, kSwitchRight, kSwitchBottom)) {
      PlayClickSound();
      g_topTen = !g_topTen;
      // Loading once on switching over is enough, because neither clicks nor arrow keys here can
      // change the course while the times are shown.
      if (g_topTen) LoadTopTen();
    }
  }
  // 7.
  if (!g_topTen && g_dayCount > 0) {
    if (g_keyPressed[dik::kLeft]) {
      PlayClickSound();
      // Adding the count before taking the remainder keeps the value from going negative: with 3
      // days, left from day 0 gives (0 + 3 - 1) % 3 = 2, the last day.
      SelectDay((g_selDay + g_dayCount - 1) % g_dayCount);
    }
    if (g_keyPressed[dik::kRight]) {
      PlayClickSound();
      SelectDay((g_selDay + 1) % g_dayCount);
    }
    // Read after the left and right keys, so up and down wrap within the newly selected day. The
    // test for courses > 0 also prevents a remainder by zero.
    const int courses = SelectedDay() ? SelectedDay()->courseCount : 0;
    if (courses > 0 && g_keyPressed[dik::kUp]) {
      PlayClickSound();
      SelectCourse((g_selCourse + courses - 1) % courses);
    }
    if (courses > 0 && g_keyPressed[dik::kDown]) {
      PlayClickSound();
      SelectCourse((g_selCourse + 1) % courses);
    }
  }
  // 8.
  return 0;
}

// Draws back to front: the desktop picture, the title, then either the top times or the two lists,
// the switch, the widgets and finally the cursor. An open review replaces all of it.
void RenderCourseSelect(gfx::Device* device, int, int, float dt) {
  if (!device) return;
  // 1.
  if (g_reviewShown) {
    if (g_courseReview.render) g_courseReview.render(device, dt);
    return;
  }
  // 2.
  BeginScreen(device);
  blit2DTextureFull(device, g_desktop, {0, 0, g_screenWidth, g_screenHeight}, 0xFFFFFFFFu, 0, nullptr);
  // 3.
  if (std::strlen(g_eventTitle) <= 20)
    Text(device, g_eventTitle, 55, 50, 20, 30, kBrown, 19);
  else
    Text(device, g_eventTitle, 55, 60, 13, 16, kBrown, 30);
  beginText2DBatch(device);
  const CourseListDay* day = SelectedDay();
  const CourseListEntry* sel = SelectedCourse();
  char text[512];
  if (g_topTen) {
    // 4.
    std::snprintf(text, sizeof text, "%s - %s - Top 10 Times", day ? day->title : "", sel ? sel->name : "");
    Text(device, text, 420, 175, 8, 12, kBrown);
    for (int k = 1; k <= kTopTenRows; ++k) {
      const TopTenEntry& e = g_topTenRows[k - 1];
      std::snprintf(text, sizeof text, "%2d. %s", k, e.name);
      Text(device, text, 420, 175 + 25 * k, 10, 15, kBlack);
      // A row without a time shows just its number and name. Times are kept in seconds: 754 is
      // printed as 12:34.
      if (e.time != kTopTenEmptyTime) {
        std::snprintf(text, sizeof text, "%3d:%02d", e.time / 60, e.time % 60);
        Text(device, text, 690, 175 + 25 * k, 10, 15, kBlack);
      }
    }
  } else {
    // 5.
    Text(device, "pts    event day", 45, 180, 8, 12, kBrown);
    // The selected row gets a darker shade than the one under the mouse, and the selection wins
    // when both apply. Row 1 has its text at 233 and its shade from 228 to 254.
    for (int i = 0; i < g_dayCount; ++i) {
      const int y = 200 + 33 * i;
      if (i == g_selDay)
        Fill(device, 35, y - 5, 235, y + 21, 0x3F000000u);
      else if (MouseInDesignRect(35, y - 5, 235, y + 21))
        Fill(device, 35, y - 5, 235, y + 21, 0x1F000000u);
      std::snprintf(text, sizeof text, "%3d", g_days[i].points);
      Text(device, text, 40, y, 10, 14, 0xFF7F0000u);
      Text(device, g_days[i].title, 80, y, 12, 14, kBlack);
    }
    Text(device, GetLangString(kStrCoursesHeader), 420, 175, 8, 12, kBrown);
    std::snprintf(text, sizeof text, "%s %s", GetLangString(kStrCoursesControls), GetLangString(kStrCoursesLength));
    Text(device, text, 640, 175, 8, 12, kBrown);
    for (int i = 0; day && i < day->courseCount; ++i) {
      const CourseListEntry& c = day->courses[i];
      const int y = 200 + 33 * i;
      if (i == g_selCourse)
        Fill(device, 410, y - 5, 757, y + 21, 0x3F000000u);
      else if (MouseInDesignRect(410, y - 5, 757, y + 21))
        Fill(device, 410, y - 5, 757, y + 21, 0x1F000000u);
      // Shows the player's points on this course against its rank points, for example "long
      // (40/100)".
      std::snprintf(text, sizeof text, "%s (%d/%d)", c.name, c.playerPoints, c.rankPoints);
      Text(device, text, 420, y, 10, 15, kBlack);
      std::snprintf(text, sizeof text, "%2d   %4.1f", c.controls, double(c.length));
      Text(device, text, 660, y, 10, 15, kBlack);
    }
  }
  // 6.
  const int switchRight = g_topTen ? 470 : kSwitchRight;
  if (MouseInDesignRect(kSwitchLeft, kSwitchTop, switchRight, kSwitchBottom))
    Fill(device, kSwitchLeft, kSwitchTop, switchRight, kSwitchBottom, 0x3F000000u);
  Text(device, g_topTen ? "back" : "Top 10", 425, 505, 10, 15, kBlack);
  // 7.
  for (GuiButton* b : {g_start, g_results, g_back})
    if (b) b->Draw(device);
  if (g_nightBox) g_nightBox->Draw(device);
  endText2DBatch(device);
  // Drawn last so that the cursor lies over the buttons and text.
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
}

void GetCourseSelectDay(char* out, size_t size) {
  if (out && size) std::snprintf(out, size, "day%d", g_selDay + 1);
}

// For a relay day the list holds the name without its leg, so "_1" is added to name the first leg:
// "relay" is handed over as "relay_1".
void GetCourseSelectCourse(char* out, size_t size) {
  if (!out || !size) return;
  const CourseListEntry* c = SelectedCourse();
  const CourseListDay* d = SelectedDay();
  std::snprintf(out, size, "%s%s", c ? c->name : "", d && d->relay ? "_1" : "");
}

// A night course is run at night whatever the box says; for the others the tick decides. With no
// box, the answer is false.
bool GetCourseSelectNight() {
  const CourseListEntry* c = SelectedCourse();
  if (c && c->night) return true;
  return g_nightBox && g_nightBox->checked;
}

const char* GetCourseSelectEventPath() { return g_listEventPath; }
const char* GetCourseSelectTitle() { return g_eventTitle; }
int GetCourseSelectDayCount() { return g_dayCount; }
// The pointer leads into the static list, so the next LoadCourseList changes what it shows. An
// index outside the loaded days gives null.
const CourseListDay* GetCourseListDay(int index) {
  return index >= 0 && index < g_dayCount ? &g_days[index] : nullptr;
}
int GetCourseSelectDayIndex() { return g_selDay; }
int GetCourseSelectCourseIndex() { return g_selCourse; }
bool CourseSelectTopTenShown() { return g_topTen; }
bool CourseSelectReviewShown() { return g_reviewShown; }
const TopTenEntry* GetTopTenEntry(int k) { return k >= 0 && k < kTopTenRows ? &g_topTenRows[k] : nullptr; }
bool CourseSelectNightBoxEnabled() { return g_nightBox && g_nightBox->enabled; }
bool CourseSelectResultsEnabled() { return g_results && g_results->enabled; }
// Has no effect before the box exists, and it does not turn a night course into a day run.
void SetCourseSelectNightChecked(bool on) {
  if (g_nightBox) g_nightBox->checked = on;
}

// Connects the review, the screen state and the three handover getters through which the chosen
// day, course and night setting are read. It only stores function pointers and creates nothing, so
// loading waits until the screen's init hook runs.
void InstallCourseSelectScreen() {
  g_courseReview.init = InitCourseReview;
  g_courseReview.reset = ResetCourseReview;
  g_courseReview.frameMove = FrameMoveCourseReview;
  g_courseReview.render = RenderCourseReview;
  g_courseReview.uninit = uninitCourseReview;
  g_courseReview.invalidate = InvalidateCourseReview;
  g_courseReview.restore = RestoreCourseReview;
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = ScreenFrameMove;
  hooks.render = ScreenRender;
  hooks.invalidate = ScreenInvalidate;
  hooks.restore = ScreenRestore;
  hooks.uninit = ScreenUninit;
  SetScreenHooks(GS_COURSE_SELECT, hooks);
  g_stateHandover.courseSelectDay = HandoverDay;
  g_stateHandover.courseSelectCourse = HandoverCourse;
  g_stateHandover.courseSelectNight = HandoverNight;
}
