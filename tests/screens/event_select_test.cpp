// The event select screen on a catalogue of three events: the preselection, the credit
// gate, the description with its day points and picture, the keys and the mouse, the name
// handed to the state machine, and what it draws.
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/options.h"
#include "screen_fixture.h"
#include "screens/event_select.h"
#include "screens/race_picker.h"
#include "support/tga_file.h"

namespace {

using screentest::Ink;

// Rows of the list are 23 high from y 90; the buttons sit at x 640 .. 760.
int RowY(int i) { return 90 + 23 * i + 11; }
constexpr int kRowX = 100;
constexpr int kButtonX = 700, kBackY = 39, kContinueY = 69;

class EventSelectTest : public screentest::ScreenTest {
 protected:
  void WriteData(int credits) {
    const std::string ev = "maps/m/events/";
    std::string open = "\n=event=\nname=The Open Days\ndays=3\norder=0\ncredits=0\nline00=First line\nline02=Third line\n";
    open += "image=Open/pic.tga\nimageL=330\nimageT=320\nimageR=586\nimageB=512\n";
    Write(ev + "Open.event", open);
    ASSERT_TRUE(testutil::WriteFile(dir_ / (ev + "Open/pic.tga"), testutil::SolidTga(8, 8, 0xFF0000FFu)));
    Write(ev + "Locked.event", "\n=event=\nname=Locked Away\ndays=2\norder=1\ncredits=500\nline00=Secret\nline01=More secret\n");
    Write(ev + "Third.event", "\n=event=\nname=Third\ndays=1\norder=2\ncredits=0\nimage=Third/none.tga\n");
    WritePlayer(credits);
  }
  void WritePlayer(int credits) {
    Write("players/Tamsel.txt",
          "\n=player=\nname=Tamsel\ncredits=" + std::to_string(credits) + "\n=Open=\nday1=40\nday2=7\nday4=99\n");
  }
  void Start(const char* previous) {
    StartCommon();
    ASSERT_TRUE(InitEventSelect(&dev_, "Tamsel", previous));
  }
  void TearDown() override {
    UninitEventSelect();
    ScreenTest::TearDown();
  }
  // One frame of the screen with the input built so far.
  int Frame() { return FrameMoveEventSelect(&dev_, 1.0f / 64); }
  int ClickAt(int x, int y) {
    Press(x, y);
    int r = Frame();
    Release();
    return r ? r : Frame();
  }
  int DoubleClickAt(int x, int y) {
    Press(x, y);
    Frame();
    Release();
    Frame();
    Press(x, y, false);
    int r = Frame();
    Release();
    return r;
  }
  int Tap(int key) {
    Key(key);
    const int r = Frame();
    KeyUp(key);
    return r;
  }
};

TEST_F(EventSelectTest, LockedEventNeedsItsCredits) {
  WriteData(499);
  // The previous choice is found without case and without the extension.
  Start("MAPS/m/events/locked");
  ASSERT_EQ(GetEventSelectIndex(), 1);
  EXPECT_EQ(GetEventSelectCredits(), 499);
  EXPECT_EQ(Frame(), 0);
  EXPECT_FALSE(EventSelectContinueEnabled());
  EXPECT_EQ(Tap(dik::kEnter), 0);
  EXPECT_EQ(ClickAt(kButtonX, kContinueY), 0);
  EXPECT_EQ(DoubleClickAt(kRowX, RowY(1)), 0);
  EXPECT_EQ(GetEventSelectIndex(), 1);

  // At 500 the same event runs, by Enter (with the click), the button or a double click.
  UninitEventSelect();
  WritePlayer(500);
  ASSERT_TRUE(InitEventSelect(&dev_, "Tamsel", "maps/m/events/Locked"));
  EXPECT_EQ(Frame(), 0);
  EXPECT_TRUE(EventSelectContinueEnabled());
  ResetClicks();
  EXPECT_EQ(Tap(dik::kEnter), 1);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(ClickAt(kButtonX, kContinueY), 1);
  EXPECT_EQ(DoubleClickAt(kRowX, RowY(1)), 1);
}

TEST_F(EventSelectTest, DescriptionDayPointsAndPicture) {
  WriteData(0);
  Start("no/such/event");
  ASSERT_EQ(GetEventSelectIndex(), 0) << "no match selects the first event";
  EXPECT_STREQ(GetEventSelectLine(0), "First line");
  EXPECT_STREQ(GetEventSelectLine(1), "") << "a missing line is empty";
  EXPECT_STREQ(GetEventSelectLine(2), "Third line");
  // Three days: their points, then -1 (day4 in the player file does not count).
  EXPECT_EQ(GetEventSelectDayPoints(1), 40);
  EXPECT_EQ(GetEventSelectDayPoints(2), 7);
  EXPECT_EQ(GetEventSelectDayPoints(3), 0);
  EXPECT_EQ(GetEventSelectDayPoints(4), -1);
  EXPECT_TRUE(EventSelectHasPicture());

  // An event without a picture key shows none; a missing picture fails with its log line
  // and keeps the rest.
  EXPECT_TRUE(LoadEventDescription(&dev_, "maps/m/events/Locked.event"));
  EXPECT_FALSE(EventSelectHasPicture());
  EXPECT_STREQ(GetEventSelectLine(0), "Secret");
  EXPECT_FALSE(LoadEventDescription(&dev_, "maps/m/events/Third.event"));
  EXPECT_NE(Log().find("[maps/m/events/Third/none.tga]"), std::string::npos);
  EXPECT_EQ(GetEventSelectDayPoints(1), 0);
  EXPECT_EQ(GetEventSelectDayPoints(2), -1);
  // A picture path that leaves the base folder is refused.
  Write("maps/m/events/Out.event", "\n=event=\ndays=1\nimage=../../../../x.tga\n");
  EXPECT_FALSE(LoadEventDescription(&dev_, "maps/m/events/Out.event"));
  EXPECT_NE(Log().find("event picture refused"), std::string::npos);
}

TEST_F(EventSelectTest, KeysMouseAndLeaving) {
  WriteData(0);
  Start("maps/m/events/Open");
  // Up on the first event only clicks.
  ResetClicks();
  EXPECT_EQ(Tap(dik::kUp), 0);
  EXPECT_EQ(GetEventSelectIndex(), 0);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(Tap(dik::kDown), 0);
  EXPECT_EQ(Tap(dik::kDown), 0);
  EXPECT_EQ(GetEventSelectIndex(), 2);
  ResetClicks();
  EXPECT_EQ(Tap(dik::kDown), 0);
  EXPECT_EQ(GetEventSelectIndex(), 2) << "Down on the last event";
  EXPECT_EQ(Clicks(), 1);
  // A press on a row selects it and loads its description; below the last row nothing.
  EXPECT_EQ(ClickAt(kRowX, RowY(1)), 0);
  EXPECT_EQ(GetEventSelectIndex(), 1);
  EXPECT_STREQ(GetEventSelectLine(0), "Secret");
  EXPECT_EQ(ClickAt(kRowX, RowY(5)), 0);
  EXPECT_EQ(GetEventSelectIndex(), 1);
  // Leaving: Escape clicks; the back button plays its own click.
  ResetClicks();
  EXPECT_EQ(Tap(screentest::kEscape), -1);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(ClickAt(kButtonX, kBackY), -1);
}

TEST_F(EventSelectTest, StateMachineGetsTheEventPath) {
  WriteData(0);
  StartCommon();
  InstallEventSelectScreen();
  CopyText(g_options.playerName, sizeof g_options.playerName, "Tamsel");
  CopyText(g_eventPath, kPathSize, "maps/m/events/Third");
  ASSERT_EQ(GetScreenHooks(GS_EVENT_SELECT)->init(), 1);
  EXPECT_EQ(GetEventSelectIndex(), 2);
  EXPECT_STREQ(g_stateHandover.eventSelectName(), "maps/m/events/Third");
  EXPECT_NE(Log().find("GetEventSelectName returned [maps/m/events/Third]"), std::string::npos);
  const std::string log = Log();
  EXPECT_LT(log.find("________________________\n"), log.find("entering InitEventSelect\n"));
  EXPECT_NE(log.find("eventname = maps/m/events/Third\n"), std::string::npos);
  EXPECT_NE(log.find("done InitEventSelect\n"), std::string::npos);
  GetScreenHooks(GS_EVENT_SELECT)->uninit();
  ResetScreenHooks();
  g_stateHandover = StateHandover();
  CopyText(g_eventPath, kPathSize, "maps/intro/events/Intro");
}

TEST_F(EventSelectTest, LockedEventDrawsGreyWithoutItsDescription) {
  WriteData(0);
  Start("maps/m/events/Open");
  in_.At(5, 590).Step();
  RenderEventSelect(&dev_, 800, 600);
  auto px = gl_.ReadBack();
  // The picture (blue) fills its rectangle; the first description line is inked.
  const uint32_t pic = gl_.Pixel(px, 458, 416);
  EXPECT_GT(screentest::Channel(pic, 0), 0xC0);
  EXPECT_LT(screentest::Channel(pic, 16), 0x40);
  EXPECT_GT(Ink(gl_, px, 330, 170, 500, 185), 20);
  // Row names: Open black, Locked grey (no dark pixels).
  EXPECT_GT(Ink(gl_, px, 55, 95, 270, 113), 20);
  EXPECT_EQ(Ink(gl_, px, 55, 118, 270, 136), 0);

  // The locked event selected: no picture, the needed-credits line where the lines start.
  LoadEventDescription(&dev_, "maps/m/events/Locked.event");
  Tap(dik::kDown);
  ASSERT_EQ(GetEventSelectIndex(), 1);
  RenderEventSelect(&dev_, 800, 600);
  px = gl_.ReadBack();
  EXPECT_GT(screentest::Channel(gl_.Pixel(px, 458, 416), 16), 0x80) << "the desktop, not the picture";
  EXPECT_GT(Ink(gl_, px, 330, 170, 700, 185), 20);
  EXPECT_EQ(Ink(gl_, px, 330, 190, 700, 205), 0) << "no description lines";
}

}  // namespace
