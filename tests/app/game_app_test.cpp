#include "app/game_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/journal.h"
#include "app/log.h"
#include "framework/fake_display.h"
#include "framework/input.h"
#include "platform/files.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

// Scripted screens: every state records its calls and returns the queued frame results.
std::vector<std::string> g_calls;
// Taken from the front, one per frame step. An empty queue returns 0, which keeps the current
// screen.
std::deque<int> g_results;
// What each screen init returns; 0 stands for failure.
int g_initResult = 1;
// The keyboard as the input code will read it: 0x80 at a key's index means held, and it stays held
// until the test clears it.
uint8_t g_keys[256];
// The requested sleeps in milliseconds, noted instead of waited for.
std::vector<int> g_sleeps;

// Notes the state number at the moment of the call, so the record also shows whether the state had
// changed by then. In the expected calls 3 is GS_RACE and 6 is GS_MAIN_MENU.
int ScreenInit() {
  g_calls.push_back("init " + std::to_string(g_gameState));
  return g_initResult;
}
void ScreenUninit() { g_calls.push_back("uninit " + std::to_string(g_gameState)); }
int ScreenFrame(float) {
  g_calls.push_back("frame " + std::to_string(g_gameState));
  if (g_results.empty()) return 0;
  int r = g_results.front();
  g_results.pop_front();
  return r;
}
void ScreenRender(float, int, int) { g_calls.push_back("render " + std::to_string(g_gameState)); }
void ReadRaw(plat::RawMouse*, uint8_t keys[256]) { std::memcpy(keys, g_keys, 256); }
void Sleep(int ms) { g_sleeps.push_back(ms); }

// The states that get the scripted hooks; a state missing here would run without them and leave no
// calls.
const int kStates[] = {GS_PLAYER_SELECT, GS_EVENT_SELECT, GS_COURSE_SELECT, GS_RACE,
                       GS_OPTIONS,       GS_MAIN_MENU,    GS_MULTIPLAYER,   GS_QUICK_LEG};

class GameAppTest : public ::testing::Test {
 protected:
  // Resets globals and hooks that outlive a test, and gives the application its fake display
  // before Create needs one.
  void SetUp() override {
    test::FakeClock::now = 50.0;
    test::FakeClock::step = 0.001;
    SetFrameworkClock(test::FakeClock::Read);
    ResetScreenHooks();
    ScreenHooks h;
    h.init = ScreenInit;
    h.uninit = ScreenUninit;
    h.frameMove = ScreenFrame;
    h.render = ScreenRender;
    for (int s : kStates) SetScreenHooks(s, h);
    g_stateHandover = StateHandover();
    g_frameNet = FrameNetQueries();
    g_calls.clear();
    g_results.clear();
    g_sleeps.clear();
    g_initResult = 1;
    std::memset(g_keys, 0, sizeof g_keys);
    SetRawInputSource(ReadRaw);
    g_frameSleep = Sleep;
    g_grabSurface = nullptr;
    g_gameState = GS_MAIN_MENU;
    g_changingState = 0;
    g_exitAfterRace = 0;
    g_quickLegMode = 0;
    g_nightRace = 0;
    g_screenFrozen = 0;
    g_screenshotsOn = 0;
    g_screenshotOnce = 0;
    g_screenshotCount = 0;
    g_placeholderTextures = 0;
    g_backgroundThrottle = 0;
    g_throttleTimer = 1.0f;
    CopyText(g_eventPath, kPathSize, "maps/intro/events/Intro");
    CopyText(g_dayName, kPathSize, "day1");
    CopyText(g_courseName, kPathSize, "Course00");
    // A leftover name, so a test can see that leaving the event screen empties it.
    CopyText(g_raceArchive, kPathSize, "old.zip");
    a.SetDisplay(&display);
  }
  void TearDown() override {
    SetRawInputSource(nullptr);
    // An empty function and not null, so that the pointer can still be called after the test.
    g_frameSleep = [](int) {};
    ResetScreenHooks();
    SetFrameworkClock(nullptr);
  }
  void Start() {
    ASSERT_EQ(a.Create(), kResultOk);
    // Focus is set by hand, as no window gives it. Without it the frames would sleep longer and
    // could be throttled.
    a.m_bHasFocus = true;
    // Drops the "init 6" made inside Create, so a test sees only its own calls.
    g_calls.clear();
  }
  std::vector<std::string> Log() { return test::LogMessages(dir.File("initlog.txt")); }

  test::TempDir dir;
  test::FakeDisplay display;
  // Declared last, so it is destroyed first, while the display it points to and the folder still
  // exist.
  CGameApplication a;
};

TEST_F(GameAppTest, FirstStateInitRunsInsideCreate) {
  ASSERT_EQ(a.Create(), kResultOk);
  EXPECT_EQ(g_calls, std::vector<std::string>{"init 6"});
  EXPECT_EQ(g_screenWidth, 800);
  EXPECT_EQ(g_screenHeight, 600);
  EXPECT_TRUE(test::Contains(Log(), "InitDeviceObjects(6)"));
}

TEST_F(GameAppTest, FailingFirstInitFailsCreate) {
  g_initResult = 0;
  // Swallows the error box, which would otherwise be shown during the test; the hook is removed
  // afterwards because it is global.
  plat::SetMessageBoxHook([](plat::BoxKind, const std::string&, const std::string&) {});
  EXPECT_TRUE(Failed(a.Create()));
  plat::SetMessageBoxHook(nullptr);
}

TEST_F(GameAppTest, Transitions) {
  struct Row {
    int from, result, to;
    uint8_t quickLegBefore, quickLegAfter;
  };
  // Each row reads: state, the screen's result, next state, then quick-leg mode before and after.
  // For example, a course select that returns 1 goes to the race and clears the mode, while a race
  // that returns -1 in quick-leg mode goes back to the quick-leg screen and keeps it.
  const Row rows[] = {
      {GS_PLAYER_SELECT, 1, GS_MAIN_MENU, 0, 0},  {GS_PLAYER_SELECT, -1, GS_MAIN_MENU, 0, 0},
      {GS_EVENT_SELECT, 1, GS_COURSE_SELECT, 0, 0}, {GS_EVENT_SELECT, -1, GS_MAIN_MENU, 0, 0},
      {GS_EVENT_SELECT, 2, GS_EVENT_SELECT, 0, 0},  {GS_COURSE_SELECT, 1, GS_RACE, 1, 0},
      {GS_COURSE_SELECT, -1, GS_EVENT_SELECT, 0, 0}, {GS_RACE, 1, GS_MAIN_MENU, 0, 0},
      {GS_RACE, -1, GS_QUICK_LEG, 1, 1},            {GS_OPTIONS, 1, GS_MAIN_MENU, 0, 0},
      {GS_OPTIONS, -1, GS_MAIN_MENU, 0, 0},         {GS_MAIN_MENU, 1, GS_EVENT_SELECT, 1, 0},
      {GS_MAIN_MENU, 2, GS_MULTIPLAYER, 1, 0},      {GS_MAIN_MENU, 3, GS_QUICK_LEG, 0, 1},
      {GS_MAIN_MENU, 5, GS_OPTIONS, 0, 0},          {GS_MAIN_MENU, 8, GS_PLAYER_SELECT, 0, 0},
      {GS_MAIN_MENU, 4, GS_MAIN_MENU, 0, 0},        {GS_MULTIPLAYER, -1, GS_MAIN_MENU, 0, 0},
      {GS_MULTIPLAYER, 1, GS_MULTIPLAYER, 0, 0},    {GS_QUICK_LEG, 1, GS_RACE, 1, 1},
      {GS_QUICK_LEG, -1, GS_MAIN_MENU, 1, 1},
  };
  Start();
  for (const Row& r : rows) {
    // The state is set directly and not through ChangeState, so no init or uninit runs and the
    // record holds only what this frame does.
    g_gameState = r.from;
    g_quickLegMode = r.quickLegBefore;
    g_calls.clear();
    g_results = {r.result};
    ASSERT_EQ(a.FrameMove(0.02f), kResultOk);
    EXPECT_EQ(g_gameState, r.to) << r.from << " " << r.result;
    EXPECT_EQ(g_quickLegMode, r.quickLegAfter) << r.from << " " << r.result;
    // A change adds an uninit under the old number and an init under the new one, in that order. A
    // row that stays put must show the frame call alone.
    std::vector<std::string> want{"frame " + std::to_string(r.from)};
    if (r.to != r.from) {
      want.push_back("uninit " + std::to_string(r.from));
      want.push_back("init " + std::to_string(r.to));
      char line[40];
      std::snprintf(line, sizeof line, "changestate(%d->%d)", r.from, r.to);
      EXPECT_TRUE(test::Contains(Log(), line)) << line;
    }
    EXPECT_EQ(g_calls, want);
    EXPECT_EQ(g_changingState, 0);
  }
  // None of the rows above leaves the program; the main menu's -1, which does, has its own test.
  EXPECT_EQ(display.closesPosted, 0);
}

TEST_F(GameAppTest, MainMenuQuitPostsCloseAndStays) {
  Start();
  g_results = {-1};
  a.FrameMove(0.02f);
  // Quitting only asks for the window to close; the state is left as it is.
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  EXPECT_EQ(display.closesPosted, 1);
}

TEST_F(GameAppTest, RaceEndReturnsAtOnceWithoutSleepOrFrameMarker) {
  Start();
  g_gameState = GS_RACE;
  ASSERT_TRUE(JournalOpen("j", JOURNAL_RECORD));
  size_t markers = 0;
  g_results = {1};
  a.FrameMove(0.02f);
  JournalClose();
  // The result that ends the race returns from FrameMove before the sleep at the frame's end.
  EXPECT_TRUE(g_sleeps.empty());
  std::vector<uint8_t> bytes = test::ReadBytes(dir.File("j"));
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    int32_t v;
    std::memcpy(&v, bytes.data() + i, 4);
    if (v == 69) ++markers;
  }
  EXPECT_EQ(markers, 0u);
}

TEST_F(GameAppTest, FrameEndsWithGameClockAndMarker69) {
  Start();
  ASSERT_TRUE(JournalOpen("j", JOURNAL_RECORD));
  a.FrameMove(0.25f);  // clamped to 0.1
  JournalClose();
  std::vector<uint8_t> bytes = test::ReadBytes(dir.File("j"));
  // Opening log line, game clock, mouse state, count of held keys (none), marker.
  ASSERT_EQ(bytes.size(), 4u + 4 + 20 + 1 + 4);
  int32_t marker;
  // The marker sits behind 4 + 4 + 20 + 1 = 29 bytes, so it is the last four bytes of the 33.
  std::memcpy(&marker, bytes.data() + 29, 4);
  EXPECT_EQ(marker, 69);
  EXPECT_EQ(g_sleeps, std::vector<int>{1});
}

TEST_F(GameAppTest, SetUpIsHandedOverOnLeavingTheScreens) {
  // The screens' choices reach the race only through these queries; each returns a value unlike
  // the defaults, so a copied one can be told apart.
  g_stateHandover.eventSelectName = [] { return "maps/m/events/E"; };
  g_stateHandover.courseSelectDay = [] { return "day2"; };
  g_stateHandover.courseSelectCourse = [] { return "Course07"; };
  g_stateHandover.courseSelectNight = [] { return 1; };
  g_stateHandover.quickLegEventPath = [] { return "maps/q/events/Q"; };
  g_stateHandover.quickLegDay = [] { return "day9"; };
  g_stateHandover.quickLegNight = [] { return 0; };
  Start();

  g_gameState = GS_EVENT_SELECT;
  g_results = {1};
  a.FrameMove(0.02f);
  EXPECT_STREQ(g_eventPath, "maps/m/events/E");
  EXPECT_STREQ(g_raceArchive, "");

  // The frame before moved to the course screen, so this result is that screen's and starts the
  // race.
  g_results = {1};
  // Set on purpose, to show that a race chosen through the course screen clears it.
  g_quickLegMode = 1;
  a.FrameMove(0.02f);
  EXPECT_EQ(g_gameState, GS_RACE);
  EXPECT_STREQ(g_dayName, "day2");
  EXPECT_STREQ(g_courseName, "Course07");
  EXPECT_EQ(g_nightRace, 1);
  EXPECT_EQ(g_quickLegMode, 0);
  // Night on and quick leg off give 0x80; the end of the test has the two the other way round and
  // expects 0x20.
  EXPECT_EQ(RaceSetupFlags(), 0x80u);

  g_gameState = GS_QUICK_LEG;
  g_quickLegMode = 1;
  // Filled again, because the first part already emptied it and the quick leg has to empty it too.
  CopyText(g_raceArchive, kPathSize, "x");
  g_results = {1};
  a.FrameMove(0.02f);
  EXPECT_STREQ(g_eventPath, "maps/q/events/Q");
  EXPECT_STREQ(g_dayName, "day9");
  // The quick leg has no course query: the name is fixed.
  EXPECT_STREQ(g_courseName, "Quick Leg");
  EXPECT_STREQ(g_raceArchive, "");
  EXPECT_EQ(g_nightRace, 0);
  EXPECT_EQ(RaceSetupFlags(), 0x20u);
}

TEST_F(GameAppTest, OptionsAcceptAndCancel) {
  // Lambdas without captures can reach static locals but not ordinary ones. Statics keep their
  // values between runs, so both are set again below.
  static int cancels;
  static HRESULT acceptResult;
  cancels = 0;
  acceptResult = kErrResetFailed;
  g_stateHandover.optionsAccept = [] { return acceptResult; };
  g_stateHandover.optionsCancel = [] { ++cancels; };
  Start();
  g_gameState = GS_OPTIONS;
  g_results = {1};
  EXPECT_EQ(a.FrameMove(0.02f), kErrResetFailed);  // failure: returned, the state stays
  EXPECT_EQ(g_gameState, GS_OPTIONS);
  // A refused accept leaves the frame before its sleep.
  EXPECT_TRUE(g_sleeps.empty());
  acceptResult = kResultOk;
  // Queued again, as the failed frame used up the first one.
  g_results = {1};
  EXPECT_EQ(a.FrameMove(0.02f), kResultOk);
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  g_gameState = GS_OPTIONS;
  g_results = {-1};
  a.FrameMove(0.02f);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
}

TEST_F(GameAppTest, OptionsModeTextsAndDisplayModeAccept) {
  // The system offers two modes, yet the list has three: 800 x 600 is added and stands in order of
  // size.
  display.systemModes = {{640, 480, plat::kFormatX8R8G8B8}, {1024, 768, plat::kFormatX8R8G8B8}};
  Start();
  // Entering the options fills the mode list, and leaving them empties it, as the last check
  // shows.
  a.ChangeState(GS_OPTIONS);
  ASSERT_EQ(GetModeNameCount(), 3);
  EXPECT_STREQ(GetModeName(0), "640 x 480 x 32");
  EXPECT_STREQ(GetModeName(1), "800 x 600 x 32");
  EXPECT_STREQ(GetModeName(2), "1024 x 768 x 32");
  // An index past the end gives an empty text, not a null pointer.
  EXPECT_STREQ(GetModeName(3), "");

  // Unchanged mode and windowed flag: the device is left alone.
  DisplaySettings rec{800, 600, 32, true};
  // The number of recorded calls shows whether the screens were torn down and set up again; for an
  // unchanged mode it must not grow.
  int initsBefore = int(g_calls.size());
  EXPECT_EQ(a.AcceptDisplayMode(1, true, &rec), kResultOk);
  EXPECT_EQ(int(g_calls.size()), initsBefore);
  EXPECT_EQ(display.clientWidth, 800);

  // A new mode: stored and applied.
  EXPECT_EQ(a.AcceptDisplayMode(0, true, &rec), kResultOk);
  EXPECT_EQ(rec.width, 640);
  EXPECT_EQ(rec.height, 480);
  EXPECT_EQ(display.clientWidth, 640);

  // A mode index outside the list changes nothing.
  EXPECT_EQ(a.AcceptDisplayMode(9, true, &rec), kResultOk);
  EXPECT_EQ(rec.width, 640);

  // A failed change leaves the record's mode as it was, so the failing mode is not saved.
  plat::SetMessageBoxHook([](plat::BoxKind, const std::string&, const std::string&) {});
  // Makes the fake display refuse the windowed mode, so that applying 1024 x 768 fails.
  display.windowedOk = false;
  EXPECT_TRUE(Failed(a.AcceptDisplayMode(2, true, &rec)));
  plat::SetMessageBoxHook(nullptr);
  EXPECT_EQ(rec.width, 640);
  EXPECT_EQ(rec.height, 480);

  a.ChangeState(GS_MAIN_MENU);
  EXPECT_EQ(GetModeNameCount(), 0);
}

TEST_F(GameAppTest, RaceFromTheCommandLineEndsAtTheNextMenu) {
  // Set before Create, so the first screen to start is the race and the menu is not seen first.
  g_gameState = GS_RACE;
  g_exitAfterRace = 1;
  // Two frames that go on, then one that ends the race.
  g_results = {0, 0, 1};
  ASSERT_EQ(a.Create(), kResultOk);
  EXPECT_EQ(a.Run(), 0);
  // The menu's init posts the close; its first frame is still drawn before the loop sees it.
  std::vector<std::string> want{"init 3",   "frame 3", "render 3", "frame 3",  "render 3",
                                "frame 3",  "uninit 3", "init 6",  "render 6", "uninit 6"};
  // The third race frame goes straight into the change, so no "render 3" follows it. The menu gets
  // a render but no frame step, and the closing "uninit 6" comes from the shutdown.
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(display.closesPosted, 1);
  EXPECT_EQ(test::Count(Log(), "changestate(3->6)"), 1);
}

TEST_F(GameAppTest, F12FlushesEveryFrameWhileHeld) {
  Start();
  // Held for three frames, and each one flushes; unlike Print Screen, this key does not wait for a
  // release.
  g_keys[kKeyF12] = 0x80;
  for (int i = 0; i < 3; ++i) a.FrameMove(0.02f);
  auto log = Log();
  EXPECT_EQ(test::Count(log, "flushing texture memory..."), 3);
  EXPECT_EQ(test::Count(log, "before = 0"), 3);
  EXPECT_EQ(test::Count(log, "after  = 0"), 3);
  EXPECT_STREQ(GetTitleText(), "Ravelmoor: flushing texture memory...\n");
  EXPECT_EQ(display.title, "Ravelmoor: flushing texture memory...\n");
}

TEST_F(GameAppTest, ScreenshotKeys) {
  Start();
  struct Row {
    bool f6, f7;
    uint8_t before, after;
  };
  // F7 switches the series on and F6 off. With both held F6 wins, whatever the state before, and
  // with neither the state stays.
  const Row rows[] = {{false, true, 0, 1}, {true, true, 0, 0}, {true, true, 1, 0}, {false, false, 1, 1}, {true, false, 1, 0}};
  for (const Row& r : rows) {
    g_screenshotsOn = r.before;
    g_keys[kKeyF6] = r.f6 ? 0x80 : 0;
    g_keys[kKeyF7] = r.f7 ? 0x80 : 0;
    a.FrameMove(0.02f);
    EXPECT_EQ(g_screenshotsOn, r.after) << r.f6 << r.f7 << int(r.before);
  }
}

TEST_F(GameAppTest, PrintScreenHeldGivesOneShot) {
  Start();
  g_keys[kKeyPrintScreen] = 0x80;
  // FrameMove reads the key and Render writes the picture, so both must run. Four frames with the
  // key down give one file.
  for (int i = 0; i < 4; ++i) {
    a.FrameMove(0.02f);
    a.Render(0.02f);
  }
  EXPECT_TRUE(plat::FileExists("shot0000.bmp"));
  EXPECT_FALSE(plat::FileExists("shot0001.bmp"));
  g_keys[kKeyPrintScreen] = 0;
  // One frame with the key up is needed before the next press counts.
  a.FrameMove(0.02f);
  a.Render(0.02f);
  g_keys[kKeyPrintScreen] = 0x80;
  a.FrameMove(0.02f);
  a.Render(0.02f);
  EXPECT_TRUE(plat::FileExists("shot0001.bmp"));
  EXPECT_EQ(g_screenshotCount, 2);
  // The fake back buffer is red then blue; the file holds it bottom-up as BGR.
  std::vector<uint8_t> bmp = test::ReadBytes(dir.File("shot0000.bmp"));
  // 54 header bytes, then one row of two pixels: 6 bytes, padded to 8 because BMP rows end on a
  // multiple of four. Byte 57 is therefore the blue part of the second pixel.
  ASSERT_EQ(bmp.size(), 54u + 8u);
  EXPECT_EQ(bmp[54], 0);
  EXPECT_EQ(bmp[56], 255);  // red pixel: B, G, R
  EXPECT_EQ(bmp[57], 255);  // blue pixel
}

TEST_F(GameAppTest, F5FreezesTheScreensOutsideNetworkGames) {
  Start();
  g_keys[kKeyF5] = 0x80;
  g_calls.clear();
  a.FrameMove(0.02f);
  EXPECT_EQ(g_screenFrozen, 1);
  EXPECT_TRUE(a.m_bInputReleased);
  // Releasing the key does not end the pause.
  g_keys[kKeyF5] = 0;
  a.FrameMove(0.02f);
  EXPECT_EQ(g_calls, std::vector<std::string>{});  // no frame steps while frozen

  // A click in the window asks for the input again, which also ends the pause.
  a.MsgProc({plat::EventType::ButtonDown, 0});
  // The click only makes the request. This frame takes the input back and already runs the
  // screen's step.
  a.FrameMove(0.02f);
  EXPECT_EQ(g_screenFrozen, 0);
  EXPECT_FALSE(a.m_bInputReleased);
  EXPECT_EQ(g_calls, std::vector<std::string>{"frame 6"});

  // In a network game the screens keep running.
  g_frameNet.isActive = [] { return true; };
  g_keys[kKeyF5] = 0x80;
  g_calls.clear();
  a.FrameMove(0.02f);
  EXPECT_EQ(g_screenFrozen, 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"frame 6"});
}

TEST_F(GameAppTest, SleepAfterTheFrame) {
  Start();
  struct Row {
    bool focus, net, server;
    int want;
  };
  // Columns: focus, network game, server, expected milliseconds. Without focus a frame sleeps 20,
  // in a network game 10, and on its server 1, the same as with focus.
  const Row rows[] = {
      {true, false, false, 1}, {false, false, false, 20}, {false, true, false, 10}, {false, true, true, 1}};
  for (const Row& r : rows) {
    // Static, so that the lambdas without captures can read them; assigned anew for each row.
    static bool net, server;
    net = r.net;
    server = r.server;
    g_frameNet.isActive = [] { return net; };
    g_frameNet.isServer = [] { return server; };
    a.m_bHasFocus = r.focus;
    g_sleeps.clear();
    a.FrameMove(0.02f);
    EXPECT_EQ(g_sleeps, std::vector<int>{r.want});
  }
}

TEST_F(GameAppTest, BackgroundThrottleDrawsNowAndThen) {
  Start();
  g_backgroundThrottle = 1;
  a.m_bHasFocus = false;
  // In steps of 0.3 it runs 0.7, 0.4, 0.1, -0.2, so the first three frames are skipped and return
  // something other than kResultOk.
  g_throttleTimer = 1.0f;
  int drawn = 0;
  for (int i = 0; i < 10; ++i)
    if (a.Render(0.3f) == kResultOk) ++drawn;
  // 1.0 runs out on the fourth frame; the next wait is 1 to 2 s, so 4 to 7 frames more.
  EXPECT_GE(drawn, 1);
  // The second draw comes at frame 8 at the earliest and a third not before frame 12, so ten
  // frames draw once or twice.
  EXPECT_LE(drawn, 2);
  EXPECT_GT(g_throttleTimer, 0.0f);
  a.m_bHasFocus = true;
  // With focus the throttle does not apply, whatever is left on the timer.
  EXPECT_EQ(a.Render(0.3f), kResultOk);
}

TEST_F(GameAppTest, GrabSurfaceGetsOneCopy) {
  static int grabs;
  grabs = 0;
  Start();
  // A request for a single copy: the first Render calls it and sets the pointer back to null, so
  // the second finds none.
  g_grabSurface = [] { ++grabs; };
  a.Render(0.02f);
  a.Render(0.02f);
  EXPECT_EQ(grabs, 1);
  EXPECT_EQ(g_grabSurface, nullptr);
}

TEST_F(GameAppTest, EmptyScreensClear) {
  // Takes away the hooks set by SetUp. Missing ones must count as success: Create works, the frame
  // stays in its state, and Render clears the picture itself.
  ResetScreenHooks();
  ASSERT_EQ(a.Create(), kResultOk);
  a.m_bHasFocus = true;
  EXPECT_EQ(a.FrameMove(0.02f), kResultOk);
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  EXPECT_EQ(a.Render(0.02f), kResultOk);
  EXPECT_EQ(display.clears, 1);
}

}  // namespace
