// The race step with a fixed frame time: countdown beeps, the states 1 to 3 with the clock,
// punching at the control radius and not outside it, the finish radius, the two-second
// rule, map mode's slow clock, the ends of solo races and quick legs, and Escape.
#include "race/race_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/course.h"
#include "race/help_tips.h"
#include "race/race.h"
#include "race/race_menu.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "test_support.h"
#include "ui/message_box.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"

namespace {

// Drives FrameMoveTin3D one fixed 0.03 s frame at a time over flat terrain and checks the race
// globals it leaves behind. StartRace puts those globals in the state of a new race, CountDown
// steps it to kRaceRunning, and Tap and Press raise one key flag for a single step. Sounds arrive
// through a hook that also notes the race clock. Outside map mode four race seconds pass for each
// real one, so a step adds 0.12 to g_raceClock. A step returns 0 while the race goes on and -1
// when it is to be left.
constexpr float kDt = 0.03f;
constexpr int kRunKey = 17, kMoveMapKey = 50, kEnterKey = 28, kUpKey = 200, kDownKey = 208;

struct Heard {
  int sound;
  float clock;
};
// The hook is a plain function with no context argument, so what it hears goes into a global that
// SetUp has to empty for each test.
std::vector<Heard> g_heard;
void Hear(int s) { g_heard.push_back({s, g_raceClock}); }

// The same height 10 that StartRace gives the controls and the runner, so the distance along the
// ground is also the 3-D distance that counts for a punch.
float FlatY(float, float) { return 10; }

int Count(int sound) {
  int n = 0;
  for (const Heard& h : g_heard) n += h.sound == sound;
  return n;
}

class RaceStep : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMemoryFiles(&files_);
    const std::string t = WriteT3DText({MakeGrid("grass.jpg", 4, 50, 0, 0, FlatY)});
    files_["maps/t/map.t3d"].assign(t.begin(), t.end());
    ASSERT_TRUE(LoadT3D("maps/t", "maps/t/map.t3d", false, 0));
    BuildTriQuadtree();
    FillOptionsDefaults(&g_options);
    // Bindings are global too; clearing them leaves only the run and map keys bound, whatever the
    // defaults are.
    for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
    g_keyBindings[ACTION_RUN] = {kRunKey, 0};
    g_keyBindings[ACTION_MOVE_MAP] = {kMoveMapKey, 0};
    ResetInputState();
    g_heard.clear();
    SetRaceSoundHook(Hear);
  }
  void TearDown() override {
    SetRaceSoundHook(nullptr);
    g_tin3DReady = 0;
    FreeCourse();
    FreeTriQuadtree();
    ReleaseTexList();
    // The file layer holds a pointer to files_, so it has to go back to the disk before the
    // fixture and its map are destroyed.
    UseDiskFiles();
    ResetInputState();
  }
  // A race as the world loading leaves it: the runner on the start, the countdown running.
  void StartRace(std::vector<CourseControl> points, int mode = kModeSolo) {
    // The points are a copy, so the tests can leave heights out. A control left at another height
    // could lie outside the punch radius even with the runner right on top of it.
    for (CourseControl& c : points) c.height = 10;
    FreeCourse();
    g_course = new Course(points.data(), int(points.size()));
    std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
    g_playerMotion.x = points[0].x;
    g_playerMotion.y = 10;
    g_playerMotion.z = points[0].z;
    ResetRaceStep();
    g_gameMode = mode;
    // At four race seconds to a real one, -36 gives a countdown of 9 s and -12 one of 3 s.
    g_raceClock = mode == kModeQuickLeg ? -12.0f : -36.0f;
    g_raceState = kRaceCountdown;
    // Point 0 is the start, where the runner already stands, so the first control to punch is 1.
    g_nextControl = 1;
    g_raceOver = g_raceMenuActive = 0;
    // Picks the menu's items for this mode without showing it; g_raceMenuActive stays 0 until the
    // race raises it.
    OpenInGameMenu(nullptr, mode == kModeQuickLeg ? kMenuQuickLeg : kMenuSolo);
    ClearRoutes();
    g_playerRoute = NewRoute(-1);
    g_routeFilePath[0] = g_routeFilePrefix[0] = 0;
    // Set last, once the course, runner and route are in place: a step with this flag at 0 returns
    // -1 at once.
    g_tin3DReady = 1;
  }
  int Step() { return FrameMoveTin3D(nullptr, kDt); }
  // Runs the countdown out; the frames it took.
  int CountDown() {
    int frames = 0;
    // The frame limit ends the loop if the state never changes. The solo countdown needs about 300
    // frames (36 / 0.12), far below it.
    while (g_raceState == kRaceCountdown && frames < 2000) {
      EXPECT_EQ(Step(), 0);
      ++frames;
    }
    return frames;
  }
  // For keys read on release: the map key and Escape in the race. The step's result is dropped,
  // and the step itself moves the clock on by a frame.
  void Tap(int key) {
    g_keyReleased[key] = 1;
    Step();
    g_keyReleased[key] = 0;
  }
  // For the menu's keys, which are read when pressed. The result is kept because the menu's choice
  // can end the race.
  int Press(int key) {
    g_keyPressed[key] = 1;
    const int r = Step();
    g_keyPressed[key] = 0;
    return r;
  }
  test::TempDir dir_;
  std::map<std::string, std::vector<uint8_t>> files_;
};

CourseControl At(float x, float z) {
  CourseControl c;
  c.x = x;
  c.z = z;
  return c;
}

TEST_F(RaceStep, CountdownBeepsTheLastFiveSecondsAndStarts) {
  StartRace({At(50, 50), At(150, 150)});
  const int frames = CountDown();
  // 36 / 0.12 is 300 frames; the tolerance leaves one frame for rounding in the summed float
  // clock.
  EXPECT_NEAR(frames * kDt, 9, kDt * 1.01f) << "36 race seconds at four a second";
  EXPECT_EQ(g_raceState, kRaceRunning);
  EXPECT_EQ(g_raceClock, 0);
  ASSERT_EQ(Count(kSoundBeep1), 5);
  ASSERT_EQ(Count(kSoundBeep2), 1);
  ASSERT_EQ(g_heard.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g_heard[size_t(i)].sound, kSoundBeep1);
    // The clock noted by the hook is in race seconds: beep 0 is due at -20, which is -5 real
    // seconds, and beep 4 at -4, which is -1.
    EXPECT_NEAR(g_heard[size_t(i)].clock / 4, -5 + i, 0.13f) << "beep " << i;
  }
  EXPECT_EQ(g_heard[5].sound, kSoundBeep2);

  g_heard.clear();
  StartRace({At(50, 50), At(150, 150)}, kModeQuickLeg);
  EXPECT_NEAR(CountDown() * kDt, 3, kDt * 1.01f);
  // A 3 s countdown has room only for the beeps at 3, 2 and 1.
  EXPECT_EQ(Count(kSoundBeep1), 3);
  EXPECT_EQ(Count(kSoundBeep2), 1);
}

TEST_F(RaceStep, StatesRunInOrderWithTheClockToTheFinish) {
  StartRace({At(50, 50), At(60, 50), At(70, 50)});
  std::filesystem::create_directories(dir_.File("results"));
  // These paths are relative while the check below looks under dir_, so the temporary directory
  // has to be the current one.
  CopyText(g_routeFilePrefix, kPathSize, "results/C_");
  CopyText(g_routeFilePath, kPathSize, "results/C_6000000a");
  std::vector<int> states{g_raceState};
  CountDown();
  states.push_back(g_raceState);
  g_keyDown[kRunKey] = 1;
  float real = 0;
  int punchedAt = -1;
  while (g_raceState == kRaceRunning && real < 30) {
    ASSERT_EQ(Step(), 0);
    real += kDt;
    // The allowed error grows with the clock because rounding adds up over the steps; the small
    // constant covers the first frames, where the relative part is almost nothing.
    EXPECT_NEAR(g_raceClock, 4 * real, 1e-3f * g_raceClock + 1e-4f);
    if (punchedAt < 0 && g_nextControl == 2) {
      punchedAt = int(real / kDt);
      EXPECT_STREQ(g_hudCentreMessage, "Control 1");
      EXPECT_LT(g_playerMotion.speed, 1) << "a punch stops the runner, who sets off again";
      EXPECT_LT(std::fabs(g_playerMotion.x - 60), 1.0f);
      EXPECT_FLOAT_EQ(g_lastPunchTime, g_raceClock);
    }
  }
  states.push_back(g_raceState);
  EXPECT_EQ(states, (std::vector<int>{kRaceCountdown, kRaceRunning, kRaceFinished}));
  EXPECT_GT(punchedAt, 0);
  EXPECT_EQ(g_nextControl, 3);
  EXPECT_STREQ(g_hudCentreMessage, "Finished");
  EXPECT_LT(std::fabs(g_playerMotion.x - 70), 2.0f) << "the finish counts within 2";
  // Being still more than 1 away shows that the finish was taken by its own wider radius and not
  // by that of an ordinary control.
  EXPECT_GT(std::fabs(g_playerMotion.x - 70), 1.0f);
  // One for control 1 and one for the finish.
  EXPECT_EQ(Count(kSoundBeep3), 2);
  EXPECT_FLOAT_EQ(GetEndTimer(), 6);

  // The clock stops, the runner stands, and six seconds later the race is over.
  const float end = g_raceClock;
  const float x = g_playerMotion.x;
  int frames = 0;
  while (!g_raceOver && frames < 1000) {
    ASSERT_EQ(Step(), 0);
    ++frames;
  }
  // The end timer counts real seconds, not race seconds: 6 / 0.03 is 200 frames.
  EXPECT_NEAR(frames * kDt, 6, kDt * 1.01f);
  EXPECT_EQ(g_raceClock, end);
  EXPECT_EQ(g_playerMotion.x, x);
  EXPECT_EQ(g_raceMenuActive, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("results/C_6000000a"))) << "the run is saved";
  EXPECT_GE(CountRoutes(), 1) << "and the course's runs loaded";
  // Without a course review to show, the race is left.
  EXPECT_EQ(Step(), -1);
  // One frame each 0.03 s makes 33.3 frames a second.
  EXPECT_TRUE(test::Contains(test::LogMessages(dir_.File("initlog.txt")), "afps: 33.3"));
}

TEST_F(RaceStep, PunchRadiusInThreeDimensions) {
  struct Case {
    const char* what;
    float dx, dy;
    bool finish, punches;
  };
  // The radius is 1 for a control and 2 for the finish, measured with the height. Half a unit
  // aside and 0.9 up gives 0.25 + 0.81 = 1.06, outside; 0.8 up gives 0.25 + 0.64 = 0.89, inside.
  // For the finish, 1.5 each way gives 4.5 against a squared radius of 4.
  const Case cases[] = {
      {"just inside a control", 0.99f, 0, false, true},
      {"just outside a control", 1.01f, 0, false, false},
      {"close but below a bank", 0.5f, 0.9f, false, false},
      {"close and a little above", 0.5f, 0.8f, false, true},
      {"just inside the finish", 1.99f, 0, true, true},
      {"just outside the finish", 2.01f, 0, true, false},
      {"the finish in 3-D", 1.5f, 1.5f, true, false},
  };
  for (const Case& k : cases) {
    CourseControl c = At(100, 100);
    c.height = 10;
    RunnerMotion r{};
    r.x = 100 + k.dx;
    r.y = 10 + k.dy;
    r.z = 100;
    EXPECT_EQ(WithinPunchRadius(r, c, k.finish), k.punches) << k.what;
  }
  // Through the step: a runner standing 1.01 from control 1 never punches it.
  StartRace({At(50, 50), At(51.01f, 50), At(80, 50)});
  CountDown();
  // 200 steps are 24 race seconds, so it is the distance that prevents the punch and not the
  // two-second rule.
  for (int i = 0; i < 200; ++i) Step();
  EXPECT_EQ(g_nextControl, 1);
  // 51.01 - 50.02 is 0.99, just inside the radius, and the very next step punches.
  g_playerMotion.x = 50.02f;
  Step();
  EXPECT_EQ(g_nextControl, 2);
}

TEST_F(RaceStep, PunchesLieTwoRecordedSecondsApartInSoloRaces) {
  // Start, two controls and the finish all under the runner's feet.
  StartRace({At(50, 50), At(50, 50), At(50.5f, 50), At(50, 50.5f)});
  CountDown();
  std::vector<float> punches;
  int last = g_nextControl;
  // 300 steps are 36 race seconds, ample for three punches a few seconds apart; the loop ends
  // earlier when the finish is reached.
  for (int i = 0; i < 300 && g_raceState == kRaceRunning; ++i) {
    Step();
    if (g_nextControl != last) {
      punches.push_back(g_raceClock);
      last = g_nextControl;
    }
  }
  ASSERT_EQ(punches.size(), 3u);
  // The rule holds for the first punch as well: the runner stands on control 1 from the start but
  // gets it only once the clock reaches 2, give or take a few frames.
  EXPECT_GE(punches[0], 2);
  EXPECT_LT(punches[0], 2 + 4 * kDt);
  // Each punch waits until the previous one's split lies two whole seconds back.
  for (int k = 1; k < 3; ++k) {
    EXPECT_GE(punches[size_t(k)] - punches[size_t(k) - 1], 1 - 4 * kDt) << k;
    EXPECT_LT(float(GetRouteSplit(g_playerRoute, k - 1)), std::floor(punches[size_t(k)]) - 1) << k;
  }
  // One entry that the route has without any punch, as the quick leg below shows, and one for each
  // of the three punches.
  ASSERT_EQ(GetRouteSplitCount(g_playerRoute), 4);
  for (int k = 1; k < 4; ++k) EXPECT_GT(GetRouteSplit(g_playerRoute, k), GetRouteSplit(g_playerRoute, k - 1));
  EXPECT_TRUE(IsRouteFinished(g_playerRoute));
  EXPECT_EQ(g_raceState, kRaceFinished);

  // A quick leg has no splits: every control at once, and the leg ends 3 s after.
  StartRace({At(50, 50), At(50, 50), At(50.5f, 50), At(50, 50.5f)}, kModeQuickLeg);
  CountDown();
  // Three steps are only 0.36 race seconds, so the two-second rule would have let none of these
  // punches through.
  Step();
  Step();
  Step();
  EXPECT_EQ(g_nextControl, 4);
  EXPECT_EQ(g_raceState, kRaceFinished);
  EXPECT_FLOAT_EQ(GetEndTimer(), 3);
  EXPECT_EQ(GetRouteSplitCount(g_playerRoute), 1) << "no splits in a quick leg";
  int frames = 0;
  while (g_raceState == kRaceFinished && frames < 1000) {
    Step();
    ++frames;
  }
  EXPECT_NEAR(frames * kDt, 3, kDt * 1.01f);
  EXPECT_EQ(g_raceState, kRaceQuickLegDone);
  EXPECT_EQ(g_raceMenuActive, 1);
  EXPECT_EQ(g_raceOver, 0);
  // The menu's last item leaves the quick leg.
  EXPECT_EQ(Press(kUpKey), 0);
  // Up wrapped from item 0 to the last row, so Enter leaves the leg without passing over the items
  // between.
  EXPECT_EQ(Press(kEnterKey), -1);
}

TEST_F(RaceStep, MapModeRunsTheSoloClockAtRealTime) {
  StartRace({At(50, 50), At(150, 150)});
  CountDown();
  Tap(kMoveMapKey);
  ASSERT_EQ(g_mapMode, 1);
  EXPECT_EQ(g_mapInHand, 1);
  // Read after the tap, so the step that switched the mode is not part of the measured time.
  const float before = g_raceClock;
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_NEAR(g_raceClock - before, 100 * kDt, 1e-3f);
  Tap(kMoveMapKey);
  EXPECT_EQ(g_mapMode, 0);
  EXPECT_EQ(g_mapInHand, 0);
  const float after = g_raceClock;
  for (int i = 0; i < 100; ++i) Step();
  // The same 100 frames now give 12 race seconds instead of 3.
  EXPECT_NEAR(g_raceClock - after, 400 * kDt, 1e-3f);
}

TEST_F(RaceStep, QuickLegRouteIsShownUpToTheClockOnlyWhenAsked) {
  StartRace({At(50, 50), At(150, 150)}, kModeQuickLeg);
  CountDown();
  // 40 steps bring the clock to about 4.8, which the check at the end relies on.
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(GetRouteColour(g_playerRoute), 0u);
  // The flag that the menu's show-route item sets; until then the route's colour is 0.
  g_showPath = 1;
  Step();
  EXPECT_EQ(GetRouteColour(g_playerRoute), 0xFFFF0000u);
  // The map draws a route up to its replay time: in the race that is the race clock.
  EXPECT_GT(g_raceClock, 4);
  EXPECT_FLOAT_EQ(GetRouteReplayTime(g_playerRoute), g_raceClock);
}

TEST_F(RaceStep, HelpTipZeroComesWithTheMapDownAndGoesWithMapMode) {
  // The tips depend on this option, so a changed default fails here and not as a puzzling tip
  // state further down.
  ASSERT_TRUE(g_options.flags & OPTION_HELP_TIPS);
  StartRace({At(50, 50), At(150, 150)});
  LayoutHelpTips(nullptr);
  CountDown();
  // The tip still waits after 9 s of countdown and 4.8 s of running, so the countdown does not use
  // up its delay, and the delay is not in race seconds, of which 19.2 have passed.
  for (int i = 0; i < 160; ++i) Step();
  EXPECT_EQ(GetHelpTip(0)->state, kTipDelay) << "4.8 s with the map down";
  // Ten more steps make 5.1 s, which is past the delay.
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(GetHelpTip(0)->state, kTipFadingIn);
  Tap(kMoveMapKey);
  EXPECT_EQ(GetHelpTip(0)->state, kTipDone);
}

TEST_F(RaceStep, EscapeQuitsTheRaceThroughTheMenusQuit) {
  StartRace({At(50, 50), At(150, 150)});
  EXPECT_EQ(FrameMoveTin3D(nullptr, kDt), 0);
  g_keyReleased[1] = 1;
  Step();
  g_keyReleased[1] = 0;
  EXPECT_EQ(g_raceMenuActive, 0) << "Escape is not read during a solo countdown";
  CountDown();
  Tap(1);
  EXPECT_EQ(g_raceMenuActive, 1);
  EXPECT_EQ(Count(kSoundLand), 1);
  const float clock = g_raceClock;
  // Quit, then the question's first button.
  Press(kDownKey);
  Press(kEnterKey);
  ASSERT_TRUE(GetInGameMenuQuestion().IsOpen());
  // The button's place comes from the open question itself, so the click does not depend on the
  // layout.
  const ScreenRect& yes = GetInGameMenuQuestion().buttons[0].rect;
  g_mouseX = (yes.left + yes.right) / 2;
  g_mouseY = (yes.top + yes.bottom) / 2;
  g_mousePressed[0] = g_mouseDown[0] = 1;
  EXPECT_EQ(Step(), 0);
  // A click takes two steps, down in one and up in the next, and the menu gives its answer only in
  // the step after that.
  g_mousePressed[0] = g_mouseDown[0] = 0;
  g_mouseReleased[0] = 1;
  EXPECT_EQ(Step(), 0);
  g_mouseReleased[0] = 0;
  EXPECT_EQ(g_raceClock, clock) << "the race waits while the menu is up";
  EXPECT_EQ(g_raceState, kRaceRunning);
  // The step that receives the answer. In a solo race it does not leave at once but ends the run
  // and closes the menu; the next step sets g_raceOver, and only the one after returns -1.
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_raceState, kRaceFinished);
  EXPECT_EQ(g_raceMenuActive, 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_raceOver, 1);
  EXPECT_EQ(Step(), -1);

  g_tin3DReady = 0;
  EXPECT_EQ(Step(), -1);
}

TEST_F(RaceStep, AnOpenMessageBoxHoldsTheWholeRace) {
  MessageBox box;
  box.Setup(8, 12, 3, true, nullptr);
  // A box counts as open while it has text, so SetText opens and closes it below without any
  // input.
  g_messageBox = &box;
  StartRace({At(50, 50), At(150, 150)});
  box.SetText("Held");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_raceClock, -36) << "the countdown waits";
  box.SetText(nullptr);
  CountDown();
  // The runner must be moving before the box opens, or an unchanged x would prove nothing.
  g_keyDown[kRunKey] = 1;
  for (int i = 0; i < 50; ++i) Step();
  box.SetText("Held");
  const float clock = g_raceClock, x = g_playerMotion.x;
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_EQ(g_raceClock, clock) << "the clock waits";
  EXPECT_EQ(g_playerMotion.x, x) << "the runner waits";
  box.SetText(nullptr);
  Step();
  EXPECT_GT(g_raceClock, clock);
  // The box is local, so the global must let go of it before the test returns. The checks above
  // are EXPECTs, which carry on after a failure; a failing ASSERT would return before this line.
  g_messageBox = nullptr;
}

TEST_F(RaceStep, QuitToCourseReviewHappensOnce) {
  StartRace({At(50, 50), At(150, 150)});
  CountDown();
  QuitToCourseReview();
  EXPECT_EQ(g_raceOver, 1);
  EXPECT_EQ(g_raceState, kRaceLeftForReview);
  EXPECT_EQ(g_raceMenuActive, 1);
  // Put back by hand so that a second call that still wrote the state would show. g_raceOver is
  // left at 1, and that is what makes the call do nothing.
  g_raceState = kRaceRunning;
  QuitToCourseReview();
  EXPECT_EQ(g_raceState, kRaceRunning) << "the race was already over";
  // This one sets the state even though the race is already over.
  SetRaceStateLeaving();
  EXPECT_EQ(g_raceState, kRaceLeftForReview);
}

TEST(CountdownText, OnlyOneIntegerConversionIsUsed) {
  struct Case {
    const char* format;
    bool ok;
    const char* want;
  };
  // A format is accepted with exactly one int conversion, flags and width included, and %% does
  // not count as one. Anything else, such as a string, a long, a second number or none at all,
  // returns false and writes the bare number, so there is always something to show.
  const Case cases[] = {
      {"Start in %d", true, "Start in 3"},
      {"%d s", true, "3 s"},
      {"100%% in %3d", true, "100% in   3"},
      {"%-2i!", true, "3 !"},
      {"%s", false, "3"},
      {"%n%d", false, "3"},
      {"%d %d", false, "3"},
      {"%ld", false, "3"},
      {"no number", false, "3"},
      {"%", false, "3"},
      {nullptr, false, "3"},
  };
  for (const Case& k : cases) {
    char out[32];
    EXPECT_EQ(FormatCountdownText(out, sizeof out, k.format, 3), k.ok) << (k.format ? k.format : "null");
    EXPECT_STREQ(out, k.want) << (k.format ? k.format : "null");
  }
  char small[4];
  // Four bytes hold three characters and the terminator; longer text is cut off, not written past
  // the end.
  FormatCountdownText(small, sizeof small, "Start in %d", 3);
  EXPECT_STREQ(small, "Sta");
}

}  // namespace
