/*
 * Drives CD3DApplication against an in-memory display and a hand-stepped clock, so that creation,
 * frame pacing, pausing, device loss, mode changes and shutdown can be checked without a window.
 * The fixture installs the clock and a message box hook, then hands the fake display to the
 * application. A test sets the display's behaviour fields, calls Create(), runs frames one at a
 * time or through Run(), and compares the counters of both objects with what it expects. Several
 * tests also read initlog.txt, since some rules, such as reporting a lost device once, show only
 * there.
 */
#include "framework/d3d_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/journal.h"
#include "framework/fake_display.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

// Counts the framework's calls and records the frame times it is given.
class CountingApp : public CD3DApplication {
 public:
  int oneTime = 0, init = 0, restore = 0, invalidate = 0, remove = 0, finalCleanup = 0, renders = 0;
  std::vector<float> frameTimes;
  HRESULT frameMoveResult = kResultOk;
  HRESULT renderResult = kResultOk;
  HRESULT initResult = kResultOk;

  HRESULT ConfirmDevice() override { return kResultOk; }
  // The comma expression counts the call first and then yields the result, so a call is counted
  // whatever it returns.
  HRESULT OneTimeSceneInit() override { return ++oneTime, kResultOk; }
  HRESULT InitDeviceObjects() override { return ++init, initResult; }
  HRESULT RestoreDeviceObjects() override { return ++restore, kResultOk; }
  // Zero means the application does not close itself: the count is compared after a time has been
  // added, so it is at least 1 by then.
  size_t closeAfterFrames = 0;
  HRESULT FrameMove(float dt) override {
    frameTimes.push_back(dt);
    // The close is only queued here. The frame in progress still renders and is presented before
    // the loop reads the event.
    if (frameTimes.size() == closeAfterFrames) m_display->PostClose();
    return frameMoveResult;
  }
  HRESULT Render(float) override { return ++renders, renderResult; }
  HRESULT InvalidateDeviceObjects() override { return ++invalidate, kResultOk; }
  HRESULT DeleteDeviceObjects() override { return ++remove, kResultOk; }
  HRESULT FinalCleanup() override { return ++finalCleanup, kResultOk; }

  const std::vector<plat::DisplayMode>& Modes() const { return m_modes; }
};

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock and the globals below outlive a test, so each one starts by putting them back to
    // known values.
    test::FakeClock::now = 100.0;
    test::FakeClock::step = 0.001;
    SetFrameworkClock(test::FakeClock::Read);
    g_placeholderTextures = 0;
    g_screenshotsOn = 0;
    g_minModeSize[0] = 640;
    g_minModeSize[1] = 400;
    // The hook captures this fixture, so TearDown() must remove it before the members it writes to
    // are destroyed.
    plat::SetMessageBoxHook([this](plat::BoxKind kind, const std::string& title, const std::string& text) {
      boxes.push_back(text);
      boxKinds.push_back(kind);
      (void)title;
    });
    a.SetDisplay(&display);
  }
  void TearDown() override {
    plat::SetMessageBoxHook(nullptr);
    SetFrameworkClock(nullptr);
  }
  std::vector<std::string> Log() { return test::LogMessages(dir.File("initlog.txt")); }

  // Members are destroyed in reverse order: the application goes before the display it points to,
  // and the directory holding the log goes last.
  test::TempDir dir;
  test::FakeDisplay display;
  CountingApp a;
  std::vector<std::string> boxes;
  std::vector<plat::BoxKind> boxKinds;
};

TEST_F(FrameworkTest, TimerCommands) {
  // With a step of zero, reading the clock does not move it, so the times below are exactly the
  // ones assigned.
  test::FakeClock::step = 0;
  test::FakeClock::now = 10.0;
  FrameworkTimer(TIMER_RESET);
  test::FakeClock::now = 10.5;
  EXPECT_DOUBLE_EQ(FrameworkTimer(TIMER_GETELAPSEDTIME), 0.5);
  // Each elapsed-time query starts the next interval. The second one at 10.5 therefore gives 0,
  // while the application time still counts from the reset.
  EXPECT_DOUBLE_EQ(FrameworkTimer(TIMER_GETELAPSEDTIME), 0.0);
  EXPECT_DOUBLE_EQ(FrameworkTimer(TIMER_GETAPPTIME), 0.5);

  FrameworkTimer(TIMER_STOP);
  test::FakeClock::now = 12.0;
  EXPECT_TRUE(FrameworkTimerStopped());
  EXPECT_DOUBLE_EQ(FrameworkTimer(TIMER_GETELAPSEDTIME), 0.0);  // stopped: no time passes
  EXPECT_DOUBLE_EQ(FrameworkTimer(TIMER_GETAPPTIME), 0.5);
  EXPECT_DOUBLE_EQ(FrameworkTimer(TIMER_GETABSOLUTETIME), 12.0);  // the live clock
  // Advancing adds 0.1 s to the stopped application time, 0.5 to 0.6. The checks from here on
  // allow a tolerance because 0.1 has no exact binary form.
  FrameworkTimer(TIMER_ADVANCE);
  EXPECT_NEAR(FrameworkTimer(TIMER_GETAPPTIME), 0.6, 1e-12);

  FrameworkTimer(TIMER_START);  // the stopped 1.5 s (less the advance) do not count
  EXPECT_FALSE(FrameworkTimerStopped());
  EXPECT_NEAR(FrameworkTimer(TIMER_GETAPPTIME), 0.6, 1e-12);
  // Only the 0.25 s since the restart at 12.0 is added: 0.6 + 0.25 = 0.85.
  test::FakeClock::now = 12.25;
  EXPECT_NEAR(FrameworkTimer(TIMER_GETAPPTIME), 0.85, 1e-12);
}

// Of the six modes offered, the duplicate, the 16-bit one and the one under 640 x 400 drop out.
// That leaves 1024 x 768, 1280 x 1024 and 640 x 480, and the creation size makes four.
TEST_F(FrameworkTest, CreateBuildsSortedModeListAndOpensWindow) {
  display.systemModes = {
      {1024, 768, plat::kFormatX8R8G8B8}, {1024, 768, plat::kFormatX8R8G8B8},  // another refresh rate
      {640, 480, plat::kFormatR5G6B5},                                         // 16-bit: not offered
      {320, 240, plat::kFormatX8R8G8B8},                                       // below the minimum
      {1280, 1024, plat::kFormatX8R8G8B8}, {640, 480, plat::kFormatR8G8B8},
  };
  ASSERT_EQ(a.Create(), kResultOk);
  // Higher format first, then width, then height; the creation size 800 x 600 is added.
  const std::vector<plat::DisplayMode>& m = a.Modes();
  // This has to be an ASSERT, because the checks below index the list up to 3.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].width, 800);
  EXPECT_EQ(m[1].width, 1024);
  EXPECT_EQ(m[2].width, 1280);
  EXPECT_EQ(m[3].format, plat::kFormatR8G8B8);
  EXPECT_EQ(a.GetCurrentModeIndex(), 0);
  EXPECT_EQ(display.clientWidth, 800);
  EXPECT_EQ(display.clientHeight, 600);
  EXPECT_TRUE(a.m_bWindowed);
  EXPECT_TRUE(a.m_bReady);
  EXPECT_TRUE(a.m_bActive);
  EXPECT_EQ(a.oneTime, 1);
  EXPECT_EQ(a.init, 1);
  EXPECT_EQ(a.restore, 1);
  // The fake offers 8 stencil bits, so the requirement of 1 is met and stays as it is.
  EXPECT_EQ(a.m_dwMinStencilBits, 1u);
  EXPECT_EQ(a.m_strDeviceStats, "HAL (hw vp): fake renderer");
  auto log = Log();
  EXPECT_TRUE(test::Contains(log, "== entering Create"));
  EXPECT_TRUE(test::Contains(log, "BuildDeviceList() ret true"));
  EXPECT_TRUE(test::Contains(log, "backbuffer: 800 x 600  (22)"));
  EXPECT_TRUE(test::Contains(log, "InitDeviceObjects() succeeded"));
}

TEST_F(FrameworkTest, WindowSizeBelowTheModeMinimumStillOpens) {
  // The fixture's minimum of 640 x 400 would filter out the small mode. Lowered to 320 x 200, it
  // shows that a mode equal to the minimum is kept.
  g_minModeSize[0] = 320;
  g_minModeSize[1] = 200;
  a.m_dwCreationWidth = 320;
  a.m_dwCreationHeight = 200;
  display.systemModes = {{320, 200, plat::kFormatX8R8G8B8}, {1024, 768, plat::kFormatX8R8G8B8}};
  ASSERT_EQ(a.Create(), kResultOk);
  EXPECT_EQ(a.GetModeCount(), 2);  // the listed 320 x 200 is kept, none added
  EXPECT_EQ(a.GetMode(a.GetCurrentModeIndex()).width, 320);
  EXPECT_EQ(display.clientWidth, 320);
  EXPECT_EQ(display.clientHeight, 200);
}

TEST_F(FrameworkTest, NoStencilClearsTheStencilRequirement) {
  // A display without stencil bits does not make Create() fail: the requirement is dropped to 0
  // and the device list is built again.
  display.stencilBits = 0;
  ASSERT_EQ(a.Create(), kResultOk);
  EXPECT_EQ(a.m_dwMinStencilBits, 0u);
  EXPECT_TRUE(test::Contains(Log(), "Forcing m_dwMinStencilBits to 0, recursing BuildDeviceList()"));
}

TEST_F(FrameworkTest, CreateFailuresShowTheirBoxAndFail) {
  struct Row {
    bool initOk, windowOk;
    HRESULT initResult;
    HRESULT want;
    const char* textStart;
  };
  // The rows fail at successive stages: starting the display, opening the window, and the
  // application's own InitDeviceObjects(), whose result Create() passes on unchanged.
  const Row rows[] = {
      {false, true, kResultOk, kErrNoDirect3D, "Could not initialize Direct3D."},
      {true, false, kResultOk, kErrNoDevice, "This game cannot run in a desktop\nwindow"},
      {true, true, kResultFail, kResultFail, "Generic application error."},
  };
  for (const Row& r : rows) {
    // Every row gets a new display and application, so nothing left by one failed Create() reaches
    // the next. The application is declared second and so is destroyed first.
    test::FakeDisplay d;
    d.initOk = r.initOk;
    d.windowOk = r.windowOk;
    CountingApp app2;
    app2.SetDisplay(&d);
    app2.initResult = r.initResult;
    // Emptying the list lets the size check below prove that this row showed exactly one box.
    boxes.clear();
    EXPECT_EQ(app2.Create(), r.want);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the text is left open.
    EXPECT_EQ(boxes[0].rfind(r.textStart, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("\n\nThe game will now exit."), std::string::npos);
    EXPECT_EQ(boxKinds[0], plat::BoxKind::Error);
    EXPECT_FALSE(app2.m_bReady);
  }
  EXPECT_TRUE(test::Contains(Log(), "no REF found.  bail."));
}

TEST_F(FrameworkTest, ErrorTexts) {
  EXPECT_EQ(ErrorMessageText(kErrOutOfVideoMemory, kErrorWarning), "Not enough video memory.");
  // The severity decides the ending: a warning is the bare text, while a fatal error gets a blank
  // line and the exit sentence.
  EXPECT_EQ(ErrorMessageText(kErrResetFailed, kErrorMustExit),
            "Could not reset the Direct3D device.\n\nThe game will now exit.");
  std::string ref = ErrorMessageText(kErrNullRefDevice, kErrorSwitchToRef);
  EXPECT_EQ(ref.rfind("Warning: Nothing will be rendered.", 0), 0u);
  EXPECT_NE(ref.find("runs very slowly."), std::string::npos);
  EXPECT_LT(ref.size(), 512u);
}

// The fake clock moves by one step at each read, so the step decides how long a frame seems to
// have taken. Waiting out a short frame works too, because the reads made while waiting move time
// on.
TEST_F(FrameworkTest, FramePacing) {
  ASSERT_EQ(a.Create(), kResultOk);
  struct Row {
    bool screenshots;
    double step;  // seconds between clock reads
    float want;
  };
  const Row rows[] = {
      {false, 0.001, kMinFrameTime},        // short frame: waited out, exactly 1/60
      {false, 0.030, 0.030f},               // long frame: unchanged
      {true, 0.001, kScreenshotFrameTime},  // screenshots: waited out to 0.05
      {true, 0.200, kScreenshotFrameTime},  // screenshots: cut to 0.05
  };
  for (const Row& r : rows) {
    g_screenshotsOn = r.screenshots ? 1 : 0;
    test::FakeClock::step = r.step;
    // Reading the elapsed time here uses up what the previous row left over. The frame then
    // measures its own step, for example 0.030 s in the second row.
    FrameworkTimer(TIMER_GETELAPSEDTIME);
    a.frameTimes.clear();
    ASSERT_EQ(a.Render3DEnvironment(), kResultOk);
    ASSERT_EQ(a.frameTimes.size(), 1u);
    EXPECT_FLOAT_EQ(a.frameTimes[0], r.want) << r.step;
  }
  // Every row presented its one frame, including those that had to wait.
  EXPECT_EQ(display.presents, 4);
}

TEST_F(FrameworkTest, FrameTimeIsJournalledBeforePacing) {
  ASSERT_EQ(a.Create(), kResultOk);
  ASSERT_TRUE(JournalOpen("frames.j", JOURNAL_RECORD));
  test::FakeClock::step = 0.004;
  // The interval is restarted so that the frame measures a single step of 0.004 s, and not the
  // time spent creating the device and opening the journal.
  FrameworkTimer(TIMER_GETELAPSEDTIME);
  a.Render3DEnvironment();
  // The journal is closed before the file is read back, so that its bytes are complete.
  JournalClose();
  // The log line of the journal's opening takes the first four bytes.
  std::vector<uint8_t> bytes = test::ReadBytes(dir.File("frames.j"));
  // Four bytes for the log line, four for the frame time and one for the window state make 9. The
  // fixed offsets below rely on this.
  ASSERT_EQ(bytes.size(), 9u);  // then the frame's window state
  float dt;
  // The time is copied out byte by byte, as a float must not be read through a pointer into a byte
  // buffer.
  std::memcpy(&dt, bytes.data() + 4, 4);
  EXPECT_FLOAT_EQ(dt, 0.004f);
  // The focus flag sets two bits of the state byte, has-focus and foreground, and the recreate
  // flag sets its own.
  uint8_t live = uint8_t((a.m_bHasFocus ? WINDOW_HAS_FOCUS | WINDOW_FOREGROUND : 0) |
                         (a.m_bRecreateInput ? WINDOW_RECREATE_INPUT : 0));
  EXPECT_EQ(bytes[8], live);
  // The game got the paced 1/60 s while the journal holds the raw 0.004 s, which shows that
  // recording comes before pacing.
  EXPECT_FLOAT_EQ(a.frameTimes.at(0), kMinFrameTime);
}

TEST_F(FrameworkTest, PlaybackTakesTheRecordedWindowState) {
  ASSERT_EQ(a.Create(), kResultOk);
  ASSERT_TRUE(JournalOpen("window.j", JOURNAL_RECORD));
  // The two recorded frames carry opposite states, both flags set and then both clear, so that
  // playback has to change each flag in each direction.
  a.m_bHasFocus = true;
  a.m_bRecreateInput = true;
  a.Render3DEnvironment();
  a.m_bHasFocus = false;
  a.m_bRecreateInput = false;
  a.Render3DEnvironment();
  JournalClose();

  // The live window now says the opposite in both frames; the recorded state wins.
  ASSERT_TRUE(JournalOpen("window.j", JOURNAL_PLAYBACK));
  a.m_bHasFocus = false;
  a.Render3DEnvironment();
  EXPECT_TRUE(a.m_bHasFocus);
  EXPECT_TRUE(a.m_bRecreateInput);
  a.m_bHasFocus = true;
  a.Render3DEnvironment();
  EXPECT_FALSE(a.m_bHasFocus);
  EXPECT_FALSE(a.m_bRecreateInput);
  // Two frames were recorded and two played, and reading the last one does not by itself end the
  // playback.
  EXPECT_TRUE(IsJournalPlayback());
  JournalClose();
}

TEST_F(FrameworkTest, StoppedTimerDrawsNoFrame) {
  ASSERT_EQ(a.Create(), kResultOk);
  // Pausing does not nest: after pause, resume and pause again, one resume further down is enough
  // to make the application ready.
  a.Pause(true);
  a.Pause(false);
  a.Pause(true);
  EXPECT_FALSE(a.m_bReady);
  // The stretch before the stop has not been read yet, so this call may still run a frame. It uses
  // that time up, and the counters are cleared before the frozen frames are counted.
  a.Render3DEnvironment();  // the time up to the stop
  a.frameTimes.clear();
  display.presents = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Render3DEnvironment(), kResultOk);
  EXPECT_TRUE(a.frameTimes.empty());
  EXPECT_EQ(display.presents, 0);
  a.Pause(false);
  EXPECT_TRUE(a.m_bReady);
  a.Render3DEnvironment();
  EXPECT_EQ(a.frameTimes.size(), 1u);
}

TEST_F(FrameworkTest, DeviceNeedsResetIsResetOnceAndTheFrameSkipped) {
  ASSERT_EQ(a.Create(), kResultOk);
  // The fake's Reset() turns this status back to Ok, so the second call below finds a working
  // device.
  display.status = plat::DeviceStatus::NeedsReset;
  EXPECT_EQ(a.Render3DEnvironment(), kResultOk);
  EXPECT_EQ(display.resets, 1);
  EXPECT_EQ(a.invalidate, 1);
  // One restore belongs to Create() and one follows the reset. The invalidate count of 1 is its
  // counterpart before the reset.
  EXPECT_EQ(a.restore, 2);
  EXPECT_TRUE(a.frameTimes.empty());
  a.Render3DEnvironment();
  EXPECT_EQ(display.resets, 1);
  EXPECT_EQ(a.frameTimes.size(), 1u);
  EXPECT_EQ(test::Count(Log(), "D3DERR_DEVICENOTRESET in Render3DEnvironment()"), 1);
}

// Each round has three frames on a lost device and one that resets it. The reset arms the message
// again, so two losses give two log lines, not one and not six.
TEST_F(FrameworkTest, LostDeviceLoggedOncePerLoss) {
  ASSERT_EQ(a.Create(), kResultOk);
  const std::string lost = "D3DERR_DEVICELOST in Render3DEnvironment() (only reporting once until it is not LOST)";
  for (int loss = 0; loss < 2; ++loss) {
    display.status = plat::DeviceStatus::Lost;
    for (int i = 0; i < 3; ++i) a.Render3DEnvironment();
    display.status = plat::DeviceStatus::NeedsReset;
    a.Render3DEnvironment();
  }
  EXPECT_EQ(test::Count(Log(), lost), 2);
  // None of the eight calls moved a frame: the device was lost or being reset in every one of
  // them.
  EXPECT_TRUE(a.frameTimes.empty());
  EXPECT_EQ(display.presents, 0);
}

// A lost device normally keeps FrameMove() from running, as the test above shows. That it runs
// here proves the device check is passed over along with drawing and presenting.
TEST_F(FrameworkTest, PlaceholderTexturesRunFrameMoveOnly) {
  ASSERT_EQ(a.Create(), kResultOk);
  g_placeholderTextures = 1;
  display.status = plat::DeviceStatus::Lost;  // not even looked at
  a.Render3DEnvironment();
  g_placeholderTextures = 0;
  EXPECT_EQ(a.frameTimes.size(), 1u);
  EXPECT_EQ(a.renders, 0);
  EXPECT_EQ(display.presents, 0);
}

TEST_F(FrameworkTest, FrameWithNothingDrawnIsNotPresented) {
  ASSERT_EQ(a.Create(), kResultOk);
  // Not-drawn is not a failure: the frame still returns success, and only the presenting is left
  // out.
  a.renderResult = kResultNotDrawn;
  EXPECT_EQ(a.Render3DEnvironment(), kResultOk);
  EXPECT_EQ(a.renders, 1);
  EXPECT_EQ(display.presents, 0);
}

TEST_F(FrameworkTest, RunEndsOnCloseAfterTheFullClose) {
  ASSERT_EQ(a.Create(), kResultOk);
  a.closeAfterFrames = 3;
  // The close is posted inside the third FrameMove(), so that frame is still finished: three frame
  // times and three presents. Run() then invalidates, deletes and cleans up once each before it
  // returns.
  EXPECT_EQ(a.Run(), 0);
  EXPECT_EQ(a.frameTimes.size(), 3u);
  EXPECT_EQ(display.presents, 3);
  EXPECT_EQ(a.invalidate, 1);
  EXPECT_EQ(a.remove, 1);
  EXPECT_EQ(a.finalCleanup, 1);
  EXPECT_FALSE(display.window);
  EXPECT_FALSE(a.HasDevice());
  EXPECT_TRUE(test::Contains(Log(), "CD3DApplication::Run() done"));
}

TEST_F(FrameworkTest, FailedFrameClosesTheWindow) {
  ASSERT_EQ(a.Create(), kResultOk);
  a.frameMoveResult = kResultFail;
  EXPECT_EQ(a.Run(), 0);
  // The failed frame makes Run() post one close event, and the loop ends on that event, so the
  // result is 0 here as well.
  EXPECT_EQ(display.closesPosted, 1);
  auto log = Log();
  EXPECT_TRUE(test::Contains(log, "FrameMove() failed in Render3DEnvironment()"));
  EXPECT_TRUE(test::Contains(log, "Render3DEnvironment() FAILED in app.Run()"));
}

TEST_F(FrameworkTest, MinimisedWindowWaitsForEvents) {
  ASSERT_EQ(a.Create(), kResultOk);
  // The fake's IsMinimized() stays false, so the queued event alone makes the application
  // inactive. It is handled before the first frame, which is why no frame time is recorded.
  display.Push(plat::EventType::Minimized);
  // Inactive: the loop waits; the fake's wait without events closes the window.
  EXPECT_EQ(a.Run(), 0);
  EXPECT_TRUE(a.frameTimes.empty());
  EXPECT_GE(display.waits, 1);
}

TEST_F(FrameworkTest, InputRecreationFlag) {
  ASSERT_EQ(a.Create(), kResultOk);
  a.MsgProc({plat::EventType::ButtonDown, 0});
  EXPECT_FALSE(a.m_bRecreateInput);  // input held: the game sees the click itself
  a.MsgProc({plat::EventType::FocusLost, 0});
  EXPECT_TRUE(a.m_bRecreateInput);
  EXPECT_FALSE(a.m_bHasFocus);
  // The flag is cleared by hand so that the next events show whether they set it. Focus is still
  // lost at this point.
  a.m_bRecreateInput = false;
  a.MsgProc({plat::EventType::ButtonDown, 2});  // middle button
  EXPECT_FALSE(a.m_bRecreateInput);
  a.MsgProc({plat::EventType::ButtonDown, 1});
  EXPECT_TRUE(a.m_bRecreateInput);
  a.MsgProc({plat::EventType::FocusGained, 0});
  EXPECT_TRUE(a.m_bHasFocus);
}

TEST_F(FrameworkTest, ChangeToASmallerWindowedModeResizesTheClientArea) {
  display.systemModes = {{640, 480, plat::kFormatX8R8G8B8}, {1024, 768, plat::kFormatX8R8G8B8}};
  ASSERT_EQ(a.Create(), kResultOk);
  // The added 800 x 600 sorts between the two listed modes, so index 0 is 640 x 480, smaller than
  // the window that is open.
  ASSERT_EQ(a.GetMode(0).width, 640);
  EXPECT_EQ(a.ChangeDisplayMode(0, true), kResultOk);
  EXPECT_EQ(display.clientWidth, 640);
  EXPECT_EQ(display.clientHeight, 480);
  EXPECT_EQ(a.BackBufferWidth(), 640);
  // A mode change deletes the device objects and builds them again, hence the second init.
  EXPECT_EQ(a.remove, 1);
  EXPECT_EQ(a.init, 2);
  EXPECT_EQ(a.ChangeDisplayMode(7, true), kResultFail);  // no such mode: nothing happens
  EXPECT_EQ(a.init, 2);
}

TEST_F(FrameworkTest, FailedModeChangeShowsTheBoxAndCloses) {
  ASSERT_EQ(a.Create(), kResultOk);
  // This is set after Create(), so only the later SetWindowed() call is refused.
  display.windowedOk = false;
  EXPECT_TRUE(Failed(a.ChangeDisplayMode(0, true)));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(display.closesPosted, 1);
}

TEST_F(FrameworkTest, ToggleFullscreenAndBack) {
  ASSERT_EQ(a.Create(), kResultOk);
  EXPECT_EQ(a.ToggleFullscreen(), kResultOk);
  EXPECT_FALSE(a.m_bWindowed);
  EXPECT_TRUE(display.fullscreen);
  EXPECT_EQ(a.invalidate, 1);
  EXPECT_EQ(a.restore, 2);
  // The way back restores the 800 pixel client width the window was created with.
  EXPECT_EQ(a.ToggleFullscreen(), kResultOk);
  EXPECT_TRUE(a.m_bWindowed);
  EXPECT_EQ(display.clientWidth, 800);

  // Full screen refused: back in the window, still drawing.
  display.fullscreenOk = false;
  // The failure is reported to the caller but does not end the application: it stays windowed and
  // ready.
  EXPECT_TRUE(Failed(a.ToggleFullscreen()));
  EXPECT_TRUE(a.m_bWindowed);
  EXPECT_TRUE(a.m_bReady);
  EXPECT_FALSE(display.fullscreen);
}

}  // namespace
