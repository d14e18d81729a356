// The quick-leg set-up screen on a catalogue of two events: ticking days and the map size and
// preview of each day's map (with missing and bad map files), starting by the button, Enter
// and a double click, leaving, the whole road from the main menu to the race set-up and back,
// and the drawing.
#include <filesystem>
#include <string>
#include <utility>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app_frames.h"
#include "screen_fixture.h"
#include "screens/quick_leg_setup.h"
#include "screens/race_picker.h"

namespace {

using screentest::Ink;

// Picker rows are 15 high from y 90; Spring (forest) comes before Autumn (moor).
int RowY(int i) { return 90 + 15 * i + 7; }
// With RowY, the first row is clicked at y 97 and the third at 127.
constexpr int kRowX = 600;
constexpr int kButtonX = 710, kBackY = 29, kStartY = 54;
constexpr int kNightX = 542, kNightY = 422;

// Rows shift as events open. Spring is row 0, and once opened its days are rows 1 and 2, which
// moves Autumn from row 1 to row 3; Autumn's days then follow as rows 4 and 5.
class QuickLegSetupTest : public screentest::FramedScreenTest {
 protected:
  void SetUp() override {
    FramedScreenTest::SetUp();
    const std::string spring = "maps/forest/events/Spring";
    Write(spring + ".event", "\n=event=\nname=Spring\ndays=2\norder=0\n");
    Write(spring + "/day1/info.txt", "\n=info=\nname=One\nmapname=forest\n");
    Write(spring + "/day2/info.txt", "\n=info=\nname=Two\nmapname=forest\n");
    Write("maps/forest/params.txt", "forest\n2048\n1536\n");
    // The preview needs just some readable picture, so the desktop image stands in for the map.
    std::filesystem::copy_file(dir_ / "misc/cr_desktop.jpg", dir_ / "maps/forest/map0000.jpg");
    const std::string autumn = "maps/moor/events/Autumn";
    // By name Autumn would come first, so it is the order key, 1 against Spring's 0, that puts it
    // second.
    Write(autumn + ".event", "\n=event=\nname=Autumn\ndays=2\norder=1\n");
    Write(autumn + "/day1/info.txt", "\n=info=\nname=One\nmapname=moor\n");  // moor has no files
    Write(autumn + "/day2/info.txt", "\n=info=\nname=Two\nmapname=../forest\n");
    StartCommon();
  }
  // Kept out of SetUp because one test lets the state machine open the screen instead.
  void Start() { ASSERT_TRUE(InitQuickLeg(&dev_)); }
  void TearDown() override {
    UninitQuickLeg();
    FramedScreenTest::TearDown();
  }
  // 0 means the screen goes on, 1 that the leg is to start and -1 that the user leaves.
  int Frame() override { return FrameMoveQuickLeg(&dev_, 1.0f / 64); }
  std::string EventPath() {
    char out[kPathSize];
    GetQuickLegEventPath(out, sizeof out);
    return out;
  }
  std::string Day() {
    char out[kPathSize];
    GetQuickLegDay(out, sizeof out);
    return out;
  }
};

TEST_F(QuickLegSetupTest, StartWaitsForATickedDayThenHandsItOver) {
  Start();
  Frame();
  EXPECT_FALSE(QuickLegStartEnabled());
  EXPECT_EQ(Tap(dik::kEnter), 0);
  EXPECT_EQ(ClickAt(kButtonX, kStartY), 0);
  // Opening the event ticks nothing.
  EXPECT_EQ(ClickAt(kRowX, RowY(0)), 0);
  EXPECT_FALSE(QuickLegStartEnabled());
  EXPECT_EQ(ClickAt(kRowX, RowY(2)), 0);
  EXPECT_TRUE(QuickLegStartEnabled());
  // The width and height are the second and third lines of the map's params.txt.
  EXPECT_EQ(GetQuickLegMapWidth(), 2048);
  EXPECT_EQ(GetQuickLegMapHeight(), 1536);
  EXPECT_TRUE(QuickLegHasPreview());
  EXPECT_EQ(ClickAt(kNightX, kNightY), 0);
  EXPECT_EQ(ClickAt(kButtonX, kStartY), 1);
  EXPECT_EQ(EventPath(), "maps/forest/events/Spring");
  EXPECT_EQ(Day(), "day2");
  EXPECT_TRUE(GetQuickLegNight());
  // The start result is only reported and the screen stays as it was, so the other ways to start
  // and leave can be tried on it in turn.
  EXPECT_EQ(Tap(dik::kEnter), 1);
  EXPECT_EQ(Tap(screentest::kEscape), -1);
  EXPECT_EQ(ClickAt(kButtonX, kBackY), -1);
}

TEST_F(QuickLegSetupTest, DaysOfOtherMapsReplaceTheTickAndShowWhatTheirFilesGive) {
  Start();
  ClickAt(kRowX, RowY(0));
  ClickAt(kRowX, RowY(1));
  ASSERT_TRUE(QuickLegHasPreview());
  // Autumn is row 3; its days follow it.
  ClickAt(kRowX, RowY(3));
  ClickAt(kRowX, RowY(4));
  // Spring's day was ticked before; the count of 1 shows that the new tick took its place.
  EXPECT_EQ(g_racePicker->CountChecked(), 1);
  EXPECT_FALSE(QuickLegHasPreview()) << "moor has neither params.txt nor a picture";
  EXPECT_EQ(GetQuickLegMapWidth(), 0);
  EXPECT_EQ(GetQuickLegMapHeight(), 0);
  // Missing map files cost the size and the preview, but the day can still be started.
  EXPECT_TRUE(QuickLegStartEnabled());
  ClickAt(kRowX, RowY(5));
  EXPECT_FALSE(QuickLegHasPreview());
  EXPECT_NE(Log().find("map name refused as a folder name: [../forest]"), std::string::npos);

  // Size lines that are no positive numbers leave the size unknown; the picture still shows.
  struct Case {
    const char* params;
    int width, height;
  };
  // Each line is judged by itself: "wide" and -5 both give 0, while 3000 without a line after it
  // keeps the width and leaves only the height at 0. Windows line ends read like plain ones.
  const Case cases[] = {
      {"forest\r\n1024\r\n512\r\n", 1024, 512},
      {"forest\nwide\n-5\n", 0, 0},
      {"forest\n3000\n", 3000, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    Write("maps/forest/params.txt", c.params);
    // From the second round on this row is already ticked, so the new sizes show that another
    // click reads the map's files again.
    ClickAt(kRowX, RowY(1));
    SCOPED_TRACE(c.params);
    EXPECT_EQ(GetQuickLegMapWidth(), c.width);
    EXPECT_EQ(GetQuickLegMapHeight(), c.height);
    EXPECT_TRUE(QuickLegHasPreview());
  }
}

TEST_F(QuickLegSetupTest, DoubleClickTicksOnTheFirstPressAndStartsOnTheSecond) {
  Start();
  ClickAt(kRowX, RowY(0));
  EXPECT_EQ(ClickAt(kRowX, RowY(1)), 0);
  // Passing false lets this press pair with the one before it as a double click, so it returns 1.
  // The first press had already ticked the day that is handed over.
  EXPECT_EQ(ClickAt(kRowX, RowY(1), false), 1);
  EXPECT_EQ(EventPath(), "maps/forest/events/Spring");
  EXPECT_EQ(Day(), "day1");
  EXPECT_FALSE(GetQuickLegNight());
}

TEST_F(QuickLegSetupTest, FromTheMainMenuToTheRaceAndBack) {
  // Static, so that the lambda below can use it without a capture.
  static int menuResult;
  menuResult = 3;
  ResetScreenHooks();
  InstallQuickLegScreen();
  ScreenHooks menu;
  // The menu asks for the quick leg once, with 3, and gives 0 from then on. A constant 3 would
  // send the game straight back here when the menu is reached again at the end.
  menu.frameMove = [](float) { return std::exchange(menuResult, 0); };
  SetScreenHooks(GS_MAIN_MENU, menu);
  ScreenHooks race;
  race.frameMove = [](float) { return -1; };
  SetScreenHooks(GS_RACE, race);
  g_gameState = GS_MAIN_MENU;
  g_quickLegMode = 0;
  {
    // The block ends the app's life before the globals it works on are reset below.
    screentest::FramedApp app;
    app.Step(0, 0, false);
    ASSERT_EQ(g_gameState, GS_QUICK_LEG);
    EXPECT_EQ(g_quickLegMode, 1);
    app.Click(kRowX, RowY(0));
    app.Click(kRowX, RowY(2));
    app.Click(kNightX, kNightY);
    app.Step(0, 0, false, dik::kEnter);
    ASSERT_EQ(g_gameState, GS_RACE);
    EXPECT_STREQ(g_eventPath, "maps/forest/events/Spring");
    EXPECT_STREQ(g_dayName, "day2");
    EXPECT_STREQ(g_courseName, "Quick Leg");
    EXPECT_EQ(g_nightRace, 1);
    EXPECT_EQ(RaceSetupFlags(), 0xA0u);
    // After the race the screen comes back with the same day ticked.
    app.Step(0, 0, false);
    ASSERT_EQ(g_gameState, GS_QUICK_LEG);
    EXPECT_TRUE(QuickLegStartEnabled());
    app.Step(0, 0, false, screentest::kEscape);
    EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  }
  g_stateHandover = StateHandover();
  ResetScreenHooks();
  g_gameState = GS_MAIN_MENU;
  g_quickLegMode = 0;
  g_nightRace = 0;
}

TEST_F(QuickLegSetupTest, DrawsThePreviewAndTheSize) {
  Start();
  ClickAt(kRowX, RowY(0));
  RenderQuickLeg(&dev_);
  auto px = gl_.ReadBack();
  // Spring is open at this point but no day is ticked, so opening an event alone must not print a
  // size.
  EXPECT_EQ(Ink(gl_, px, 260, 250, 400, 262), 0) << "no size before a day is ticked";
  EXPECT_GT(Ink(gl_, px, 50, 50, 250, 70), 30) << "the title";
  ClickAt(kRowX, RowY(1));
  RenderQuickLeg(&dev_);
  px = gl_.ReadBack();
  // The map of 2048 by 1536 is printed in kilometres with one decimal. Only the amount of ink is
  // checked, not the digits.
  EXPECT_GT(Ink(gl_, px, 260, 250, 400, 262), 30) << "2.0 x 1.5 km";
  screentest::SaveShotIfAsked(gl_, "quick_leg.bmp");
}

}  // namespace
