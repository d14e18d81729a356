// The course select screen: the day table read from an event's files and the player file,
// the top-ten list, the mouse and keys, the night run, what the state machine is handed,
// the course review behind the results button, and the drawing of both views.
#include <functional>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app/options.h"
#include "race/course.h"
#include "app_frames.h"
#include "screens/course_select.h"

namespace {

using screentest::Ink;

std::string CourseFile(int controls, const char* length, const char* extra) {
  return "\n=course=\ncontrolnum=" + std::to_string(controls) + "\nlength=" + length + "\n" + extra;
}

const char* const kEvent = "maps/m/events/Ev";

// Ev: day1 classic (B row 0, A row 1 night, C without order row 2, D order=12 row 9),
// day2 a relay of Team_1 and Team_2, day3 without courses.
void WriteEvent(const std::function<void(const std::string&, const std::string&)>& write, int days) {
  const std::string e = kEvent;
  write(e + ".event", "\n=event=\nname=Moor Days\ndays=" + std::to_string(days) + "\n");
  write(e + "/day1/info.txt", "\n=info=\nname=Day One\nrelay=0\nmapname=m\n");
  write(e + "/day1/A.course", CourseFile(6, "3.5", "order=1\nnight=1\nrankpts=300\n"));
  write(e + "/day1/B.course", CourseFile(4, "2.0", "order=0\n"));
  write(e + "/day1/C.course", CourseFile(5, "2.5", ""));
  write(e + "/day1/D.course", CourseFile(9, "6.0", "order=12\n"));
  write(e + "/day1/results/A_0000abcd", "not a real route\n");
  write(e + "/day1/B.ten", "\n=ten=\nn0=Ann Fast\nt0=754\nn1=Bo Steady\nt1=800\nn3=Cy Late\nt3=1200\n");
  write(e + "/day2/info.txt", "\n=info=\nname=Day Two\nrelay=1\n");
  write(e + "/day2/Team_2.course", CourseFile(8, "4.0", ""));
  write(e + "/day2/Team_1.course", CourseFile(7, "4.5", ""));
  write(e + "/day3/info.txt", "\n=info=\nname=Day Three\n");
  write("players/Tamsel.txt", "\n=player=\ncredits=0\n=Ev=\nday1=55\nday2=12\nday1A=120\n");
}

std::string g_title;
void CaptureTitle(const char* title) { g_title = title; }

class CourseListTest : public widgettest::WidgetTest {
 protected:
  void WriteAll(int days) {
    WriteEvent([&](const std::string& p, const std::string& t) { ASSERT_TRUE(testutil::WriteText(dir_ / p, t)); },
               days);
  }
};

TEST_F(CourseListTest, DaysCoursesAndPointsFromTheFiles) {
  WriteAll(9);
  g_title.clear();
  SetTitleSink(CaptureTitle);
  LoadCourseList(kEvent, "Tamsel");
  SetTitleSink(nullptr);
  EXPECT_STREQ(GetCourseSelectTitle(), "Moor Days");
  ASSERT_EQ(GetCourseSelectDayCount(), 7) << "days=9";
  const CourseListDay& d1 = *GetCourseListDay(0);
  EXPECT_STREQ(d1.title, "Day One");
  EXPECT_EQ(d1.points, 55);
  ASSERT_EQ(d1.courseCount, 4);
  EXPECT_STREQ(d1.courses[0].name, "B");
  EXPECT_STREQ(d1.courses[1].name, "A");
  EXPECT_STREQ(d1.courses[2].name, "C") << "no order key: the count so far";
  EXPECT_STREQ(d1.courses[9].name, "D") << "order=12";
  EXPECT_STREQ(d1.courses[3].name, "");
  const CourseListEntry& a = d1.courses[1];
  EXPECT_TRUE(a.night);
  EXPECT_EQ(a.rankPoints, 300);
  EXPECT_EQ(a.controls, 6);
  EXPECT_FLOAT_EQ(a.length, 3.5f);
  EXPECT_EQ(a.playerPoints, 120);
  EXPECT_TRUE(a.hasResults);
  EXPECT_FALSE(d1.courses[0].hasResults);
  EXPECT_FALSE(d1.courses[0].night);

  const CourseListDay& d2 = *GetCourseListDay(1);
  EXPECT_TRUE(d2.relay);
  EXPECT_EQ(d2.points, 12);
  ASSERT_EQ(d2.courseCount, 1);
  EXPECT_STREQ(d2.courses[0].name, "Team");
  EXPECT_EQ(d2.courses[0].controls, 7) << "from Team_1, the first file listed";
  EXPECT_EQ(GetCourseListDay(2)->courseCount, 0);
  EXPECT_NE(g_title.find("Invalid filename spec in LoadCourseList()"), std::string::npos);
  EXPECT_EQ(GetCourseListDay(7), nullptr);

  WriteAll(-1);
  LoadCourseList(kEvent, "Tamsel");
  EXPECT_EQ(GetCourseSelectDayCount(), 0) << "days=-1";
  // An event path or player name that would leave the base folder reads nothing.
  LoadCourseList("../maps/m/events/Ev", "Tamsel");
  EXPECT_EQ(GetCourseSelectDayCount(), 0);
  WriteAll(3);
  LoadCourseList(kEvent, "../players/Tamsel");
  ASSERT_EQ(GetCourseSelectDayCount(), 3);
  EXPECT_EQ(GetCourseListDay(0)->points, 0);
}

class CourseSelectTest : public screentest::FramedScreenTest {
 protected:
  void Start() {
    WriteEvent([&](const std::string& p, const std::string& t) { Write(p, t); }, 3);
    StartCommon();
    ASSERT_TRUE(InitCourseSelect(&dev_, "Tamsel", kEvent));
  }
  void TearDown() override {
    UninitCourseSelect();
    g_courseReview = CourseReviewHooks();
    ScreenTest::TearDown();
  }
  int Frame() override { return FrameMoveCourseSelect(&dev_, 1.0f / 64); }
  // A key down for one frame, then up without a further frame.
  int Tap(int key) {
    Key(key);
    const int r = Frame();
    KeyUp(key);
    return r;
  }
  static int DayY(int i) { return 208 + 33 * i; }
  static int CourseY(int i) { return 211 + 33 * i; }
};

TEST_F(CourseSelectTest, MouseAndKeysChooseDaysAndCourses) {
  Start();
  EXPECT_EQ(Frame(), 0);
  // Days by the mouse, with the click; the course goes back to the first.
  ResetClicks();
  EXPECT_EQ(ClickAt(100, DayY(1)), 0);
  EXPECT_EQ(GetCourseSelectDayIndex(), 1);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(ClickAt(100, DayY(0)), 0);
  EXPECT_EQ(ClickAt(500, CourseY(2)), 0);
  EXPECT_EQ(GetCourseSelectCourseIndex(), 2);
  EXPECT_EQ(ClickAt(500, CourseY(5)), 0) << "no course on that row";
  EXPECT_EQ(GetCourseSelectCourseIndex(), 2);
  // Keys wrap both ways.
  Tap(dik::kUp);
  Tap(dik::kUp);
  Tap(dik::kUp);
  EXPECT_EQ(GetCourseSelectCourseIndex(), 3) << "up from 0 wraps to the last of 4 rows";
  Tap(dik::kDown);
  EXPECT_EQ(GetCourseSelectCourseIndex(), 0);
  Tap(dik::kLeft);
  EXPECT_EQ(GetCourseSelectDayIndex(), 2) << "left from the first day wraps";
  EXPECT_EQ(GetCourseSelectCourseIndex(), 0);
  // Day three has no course: nothing starts and the course keys click nothing.
  ResetClicks();
  EXPECT_EQ(Tap(dik::kEnter), 0);
  EXPECT_EQ(Tap(dik::kDown), 0);
  EXPECT_EQ(Clicks(), 0);
  EXPECT_EQ(ClickAt(660, 90), 0) << "the start button";
  Tap(dik::kRight);
  EXPECT_EQ(GetCourseSelectDayIndex(), 0);
  // A double click on a course row starts it; so do Enter and the start button.
  EXPECT_EQ(ClickAt(500, CourseY(1)), 0);
  EXPECT_EQ(ClickAt(500, CourseY(1), false), 1);
  EXPECT_EQ(GetCourseSelectCourseIndex(), 1);
  EXPECT_EQ(Tap(dik::kEnter), 1);
  EXPECT_EQ(ClickAt(660, 90), 1);
  EXPECT_EQ(Tap(screentest::kEscape), -1);
  EXPECT_EQ(ClickAt(660, 34), -1) << "the back button";
}

TEST_F(CourseSelectTest, NightCoursesAlwaysRaceAtNight) {
  Start();
  Frame();
  // B, a day course: the box decides.
  EXPECT_TRUE(CourseSelectNightBoxEnabled());
  EXPECT_FALSE(GetCourseSelectNight());
  EXPECT_EQ(ClickAt(232, 422), 0);
  EXPECT_TRUE(GetCourseSelectNight());
  // A, a night course: the box is off and the race is at night whatever it says.
  Tap(dik::kDown);
  EXPECT_FALSE(CourseSelectNightBoxEnabled());
  SetCourseSelectNightChecked(false);
  EXPECT_TRUE(GetCourseSelectNight());
  EXPECT_EQ(ClickAt(232, 422), 0);
  EXPECT_TRUE(GetCourseSelectNight());
  Tap(dik::kUp);
  EXPECT_TRUE(CourseSelectNightBoxEnabled());
  EXPECT_FALSE(GetCourseSelectNight());
}

TEST_F(CourseSelectTest, TopTenViewReadsTheListAndEscapeLeaves) {
  Start();
  Frame();
  // B's list: three names on places 1, 2 and 4.
  EXPECT_EQ(ClickAt(430, 512), 0);
  ASSERT_TRUE(CourseSelectTopTenShown());
  EXPECT_STREQ(GetTopTenEntry(0)->name, "Ann Fast");
  EXPECT_EQ(GetTopTenEntry(0)->time, 754);
  EXPECT_STREQ(GetTopTenEntry(2)->name, "");
  EXPECT_EQ(GetTopTenEntry(2)->time, kTopTenEmptyTime);
  EXPECT_EQ(GetTopTenEntry(3)->time, 1200);
  EXPECT_NE(Log().find("loading top 10 file [maps/m/events/Ev/day1/B.ten]"), std::string::npos);
  // Rows and course keys are off in this view.
  EXPECT_EQ(ClickAt(100, DayY(1)), 0);
  Tap(dik::kDown);
  EXPECT_EQ(GetCourseSelectDayIndex(), 0);
  EXPECT_EQ(GetCourseSelectCourseIndex(), 0);
  EXPECT_EQ(ClickAt(430, 512), 0);
  EXPECT_FALSE(CourseSelectTopTenShown());
  // A course without its file: ten empty rows.
  Tap(dik::kDown);
  EXPECT_EQ(ClickAt(430, 512), 0);
  for (int k = 0; k < kTopTenRows; ++k) EXPECT_EQ(GetTopTenEntry(k)->time, kTopTenEmptyTime) << k;
  EXPECT_EQ(Tap(screentest::kEscape), -1);
}

TEST_F(CourseSelectTest, StateMachineGetsDayCourseAndNight) {
  WriteEvent([&](const std::string& p, const std::string& t) { Write(p, t); }, 3);
  StartCommon();
  InstallCourseSelectScreen();
  CopyText(g_options.playerName, sizeof g_options.playerName, "Tamsel");
  CopyText(g_eventPath, kPathSize, kEvent);
  ASSERT_EQ(GetScreenHooks(GS_COURSE_SELECT)->init(), 1);
  EXPECT_STREQ(g_stateHandover.courseSelectDay(), "day1");
  EXPECT_STREQ(g_stateHandover.courseSelectCourse(), "B");
  EXPECT_EQ(g_stateHandover.courseSelectNight(), 0);
  Tap(dik::kRight);
  EXPECT_STREQ(g_stateHandover.courseSelectDay(), "day2");
  EXPECT_STREQ(g_stateHandover.courseSelectCourse(), "Team_1") << "a relay starts its first leg";
  EXPECT_STREQ(GetCourseSelectEventPath(), kEvent);
  const std::string log = Log();
  EXPECT_LT(log.find("_________________________\n"), log.find("entering InitCourseSelect\n"));
  EXPECT_NE(log.find("loading event [maps/m/events/Ev.event]\n"), std::string::npos);
  EXPECT_NE(log.find("days = 3\n"), std::string::npos);
  EXPECT_NE(log.find("^^^^^^^^^^^^^^^^^^^^^\n"), std::string::npos);
  GetScreenHooks(GS_COURSE_SELECT)->uninit();
  ResetScreenHooks();
  g_stateHandover = StateHandover();
  CopyText(g_eventPath, kPathSize, "maps/intro/events/Intro");
}

struct ReviewCalls {
  int init = 0, reset = 0, frames = 0, renders = 0, uninit = 0;
  int result = 0;
};
ReviewCalls g_calls;

TEST_F(CourseSelectTest, ResultsOpenTheReviewOfCoursesWithRuns) {
  g_calls = ReviewCalls();
  g_courseReview.init = [](gfx::Device*) { return ++g_calls.init > 0; };
  g_courseReview.reset = [](gfx::Device*, const char*, const char*, const char*, int) { ++g_calls.reset; };
  g_courseReview.frameMove = [](gfx::Device*, float) {
    ++g_calls.frames;
    return g_calls.result;
  };
  g_courseReview.render = [](gfx::Device*, float) { ++g_calls.renders; };
  g_courseReview.uninit = [] { ++g_calls.uninit; };
  Start();
  Frame();
  // B has no runs: the button is off.
  EXPECT_FALSE(CourseSelectResultsEnabled());
  EXPECT_EQ(ClickAt(660, 62), 0);
  EXPECT_EQ(g_calls.init, 0);
  Tap(dik::kDown);
  Frame();
  EXPECT_TRUE(CourseSelectResultsEnabled());
  EXPECT_EQ(ClickAt(660, 62), 0);
  ASSERT_TRUE(CourseSelectReviewShown());
  EXPECT_EQ(g_calls.init, 1);
  EXPECT_EQ(g_calls.reset, 1);
  ASSERT_NE(g_course, nullptr);
  EXPECT_EQ(g_course->Count(), 8) << "the start, A's six controls and the finish";
  // While it is shown the review takes the frame and the drawing; Escape is its own.
  EXPECT_EQ(Tap(screentest::kEscape), 0);
  RenderCourseSelect(&dev_, 800, 600, 1.0f / 64);
  EXPECT_GT(g_calls.frames, 0);
  EXPECT_EQ(g_calls.renders, 1);
  // It closes on -1: the course is freed and the screen is back.
  g_calls.result = -1;
  EXPECT_EQ(Frame(), 0);
  EXPECT_FALSE(CourseSelectReviewShown());
  EXPECT_EQ(g_calls.uninit, 1);
  EXPECT_EQ(g_course, nullptr);
  EXPECT_EQ(Tap(screentest::kEscape), -1);
}

TEST_F(CourseSelectTest, DrawsTheSelectedDayAndTheTopTenTimes) {
  Start();
  in_.At(790, 590).Step();
  Frame();
  RenderCourseSelect(&dev_, 800, 600, 1.0f / 64);
  auto px = gl_.ReadBack();
  // The selected day's box is darker than the next day's.
  const uint32_t selected = gl_.Pixel(px, 220, 212), other = gl_.Pixel(px, 220, 245);
  EXPECT_LT(screentest::Channel(selected, 16) + 20, screentest::Channel(other, 16));
  // Course rows: name and points at 420, controls and length at 660.
  EXPECT_GT(Ink(gl_, px, 420, 200, 600, 215), 20);
  EXPECT_GT(Ink(gl_, px, 660, 200, 760, 215), 20);

  EXPECT_EQ(ClickAt(430, 512), 0);
  in_.At(790, 590).Step();
  RenderCourseSelect(&dev_, 800, 600, 1.0f / 64);
  px = gl_.ReadBack();
  // Places 1 and 4 have times, place 3 has none; every place has its number.
  const int y1 = 175 + 25, y3 = 175 + 75, y4 = 175 + 100;
  EXPECT_GT(Ink(gl_, px, 690, y1, 760, y1 + 15), 10);
  EXPECT_EQ(Ink(gl_, px, 690, y3, 760, y3 + 15), 0);
  EXPECT_GT(Ink(gl_, px, 690, y4, 760, y4 + 15), 10);
  EXPECT_GT(Ink(gl_, px, 420, y3, 450, y3 + 15), 10);
  EXPECT_EQ(Ink(gl_, px, 80, 200, 230, 214), 0) << "no day list in this view";
}

}  // namespace
