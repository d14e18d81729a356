// The main menu on the generated runner models: the entries' codes by keys and mouse, the
// greyed entries, an entry whose screen is missing, the player button, the running
// runner's lines, the current player's caption and model, and one draw.
#include <cmath>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/options.h"
#include "screen_fixture.h"
#include "screens/main_menu.h"
#include "ui/message_box.h"

namespace {

using screentest::Ink;

// Entry i's hit area spans design y 140 + 50 i .. 185 + 50 i and x 30 .. 370.
int EntryY(int i) { return 160 + 50 * i; }
constexpr int kEntryX = 100;
constexpr int kPlayerButtonX = 610, kPlayerButtonY = 449;

int FakeInit() { return 1; }

class MainMenuTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    worlddata::CopyWorldParts(dir_.path(), {"models/male1.md2", "models/male1.jpg", "models/female1.md2",
                                            "models/female1.jpg", "models/female1_green.jpg"});
    Write("players/Tamsel.txt", "\n=player=\nname=Tamsel\nclub=Moor OK\nmodel=female1\nskin=_green\nheight=0\n");
    // Every target screen but the multiplayer one is there.
    ScreenHooks present;
    present.init = FakeInit;
    for (int s : {GS_EVENT_SELECT, GS_QUICK_LEG, GS_OPTIONS}) SetScreenHooks(s, present);
  }
  void Start(const char* stem = "Tamsel") {
    StartCommon();
    ASSERT_TRUE(InitMenu(&dev_, false, stem));
  }
  void TearDown() override {
    UninitMenu();
    ResetScreenHooks();
    ScreenTest::TearDown();
  }
  int Frame() { return FrameMoveMenu(&dev_, 1.0f / 64); }
  int TapKey(int key) {
    Key(key);
    const int r = Frame();
    KeyUp(key);
    return r ? r : Frame();
  }
  int ClickAt(int x, int y) {
    Press(x, y);
    int r = Frame();
    Release();
    return r ? r : Frame();
  }
};

TEST_F(MainMenuTest, KeysWrapOverAllEntriesAndEnterChooses) {
  Start();
  EXPECT_EQ(GetMenuHighlight(), 0);
  // Up on the first entry highlights quit, and Enter there quits.
  ResetClicks();
  EXPECT_EQ(TapKey(dik::kUp), 0);
  EXPECT_EQ(GetMenuHighlight(), 6);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(TapKey(dik::kEnter), -1);
  EXPECT_EQ(TapKey(dik::kDown), 0);
  EXPECT_EQ(GetMenuHighlight(), 0) << "down from quit wraps to the first entry";
  // The codes of the entries in order; the greyed ones do nothing, without a click.
  const int codes[kMenuEntryCount] = {1, 0, 3, 0, 0, 5, -1};
  for (int i = 0; i < kMenuEntryCount; ++i) {
    if (i > 0) TapKey(dik::kDown);
    ASSERT_EQ(GetMenuHighlight(), i);
    if (i == 1) continue;  // multiplayer: below
    ResetClicks();
    EXPECT_EQ(TapKey(dik::kEnter), codes[i]) << "entry " << i;
    EXPECT_EQ(Clicks(), codes[i] ? 1 : 0) << "entry " << i;
  }
}

TEST_F(MainMenuTest, EntryWithoutItsScreenSaysSoAndStays) {
  Start();
  TapKey(dik::kDown);
  EXPECT_EQ(TapKey(dik::kEnter), 0);
  ASSERT_TRUE(g_messageBox->IsOpen());
  EXPECT_NE(Log().find("no screen for state 8"), std::string::npos);
  // Modal: the keys do nothing until it is closed.
  EXPECT_EQ(TapKey(dik::kUp), 0);
  EXPECT_EQ(GetMenuHighlight(), 1);
  const ScreenRect ok = g_messageBox->buttons[0].rect;
  ClickAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  EXPECT_FALSE(g_messageBox->IsOpen());
  // With a multiplayer screen the entry leads there.
  ScreenHooks present;
  present.init = FakeInit;
  SetScreenHooks(GS_MULTIPLAYER, present);
  EXPECT_EQ(TapKey(dik::kEnter), 2);
}

TEST_F(MainMenuTest, MouseHighlightsAndChooses) {
  Start();
  // Moving over the entries highlights with one click per change.
  ResetClicks();
  in_.At(kEntryX, EntryY(2)).Step();
  Frame();
  EXPECT_EQ(GetMenuHighlight(), 2);
  in_.At(kEntryX + 40, EntryY(2) + 5).Step();
  Frame();
  EXPECT_EQ(Clicks(), 1) << "a move within the entry changes nothing";
  in_.At(kEntryX, EntryY(5)).Step();
  Frame();
  EXPECT_EQ(GetMenuHighlight(), 5);
  EXPECT_EQ(Clicks(), 2);
  // A still mouse leaves a keyboard choice alone.
  TapKey(dik::kDown);
  Frame();
  EXPECT_EQ(GetMenuHighlight(), 6);
  // Releasing over an entry chooses it; over a greyed one nothing; off the entries nothing.
  EXPECT_EQ(ClickAt(kEntryX, EntryY(0)), 1);
  EXPECT_EQ(ClickAt(kEntryX, EntryY(3)), 0);
  EXPECT_EQ(ClickAt(kEntryX, 138), 0);
  EXPECT_EQ(ClickAt(380, EntryY(0)), 0);
  // The player button leads to player select.
  EXPECT_EQ(ClickAt(kPlayerButtonX, kPlayerButtonY), 8);
}

TEST_F(MainMenuTest, RunnerCrossesTheFloorOnStraightLines) {
  Start();
  float r[4];
  GetMenuRunner(r);
  EXPECT_FLOAT_EQ(r[0], -15);
  EXPECT_FLOAT_EQ(r[1], -20);
  // The first line runs straight up at 5 a second until z passes 45.
  for (int i = 0; i < 100; ++i) RenderMenu(&dev_, 800, 600, 0.1f);
  GetMenuRunner(r);
  EXPECT_NEAR(r[1], -20 + 5 * 10.0f, 1e-3);
  EXPECT_FLOAT_EQ(r[0], -15);
  EXPECT_FLOAT_EQ(r[2], 0);
  for (int line = 0; line < 5; ++line) {
    // Run on to the next line (a line is at most about 70 units at 6 a second).
    float before[4];
    GetMenuRunner(before);
    int steps = 0;
    for (;;) {
      RenderMenu(&dev_, 800, 600, 0.05f);
      GetMenuRunner(r);
      if (r[2] != before[2] || r[3] != before[3] || ++steps > 400) break;
    }
    ASSERT_LE(steps, 400);
    EXPECT_NEAR(std::hypot(r[2], r[3]), 6, 1e-3);
    // One step from an edge of the 24 x 20 floor.
    const float sx = r[0] - r[2] * 0.05f, sz = r[1] - r[3] * 0.05f;
    const bool onEdge = std::fabs(std::fabs(sx) - 12) < 1e-3 || std::fabs(std::fabs(sz) - 10) < 1e-3;
    EXPECT_TRUE(onEdge) << sx << ", " << sz;
    EXPECT_LE(std::fabs(sx), 12.001f);
    EXPECT_LE(std::fabs(sz), 12.001f);
  }
}

TEST_F(MainMenuTest, CurrentPlayerCaptionAndModel) {
  Start();
  EXPECT_STREQ(GetMenuPlayerCaption(), "Tamsel (Moor OK)");
  EXPECT_TRUE(MenuHasStandingRunner());
  UninitMenu();
  // A missing player file: empty name and club, and no model to stand.
  ASSERT_TRUE(InitMenu(&dev_, false, "Nobody"));
  EXPECT_STREQ(GetMenuPlayerCaption(), " ()");
  EXPECT_FALSE(MenuHasStandingRunner());
  UninitMenu();
  // A model name that leaves the models folder is not loaded.
  Write("players/Odd.txt", "\n=player=\nname=Odd\nclub=x\nmodel=../players/Odd\nskin=default\n");
  ASSERT_TRUE(InitMenu(&dev_, false, "Odd"));
  EXPECT_FALSE(MenuHasStandingRunner());
  EXPECT_NE(Log().find("player model [../players/Odd] refused"), std::string::npos);
  // A stem that is no file name reads nothing.
  UninitMenu();
  ASSERT_TRUE(InitMenu(&dev_, false, "../players/Tamsel"));
  EXPECT_STREQ(GetMenuPlayerCaption(), " ()");
}

TEST_F(MainMenuTest, DrawsTitleEntriesAndRunners) {
  Start();
  in_.At(5, 590).Step();
  RenderMenu(&dev_, 800, 600, 1.0f / 64);
  auto px = gl_.ReadBack();
  // The title in red over its black shadow.
  int red = 0;
  for (int y = 50; y < 90; ++y)
    for (int x = 145; x < 420; ++x) {
      const uint32_t p = gl_.Pixel(px, x, y);
      red += screentest::Channel(p, 16) > 0xC0 && screentest::Channel(p, 8) < 0x40 && screentest::Channel(p, 0) < 0x40;
    }
  EXPECT_GT(red, 200);
  // Black entries are inked; the greyed ones are not black.
  EXPECT_GT(Ink(gl_, px, 55, 150, 300, 180), 50);
  EXPECT_EQ(Ink(gl_, px, 55, 300, 300, 330), 0);
  // The player's caption, and the standing runner at the right: its pixels change when it
  // is gone.
  int navy = 0;
  for (int y = 420; y < 432; ++y)
    for (int x = 500; x < 720; ++x) {
      const uint32_t p = gl_.Pixel(px, x, y);
      navy += screentest::Channel(p, 0) > screentest::Channel(p, 16) + 0x40;
    }
  EXPECT_GT(navy, 30);
  UninitMenu();
  ASSERT_TRUE(InitMenu(&dev_, false, "Nobody"));
  RenderMenu(&dev_, 800, 600, 1.0f / 64);
  auto without = gl_.ReadBack();
  int changed = 0;
  for (int y = 150; y < 400; y += 2)
    for (int x = 520; x < 700; x += 2) changed += gl_.Pixel(px, x, y) != gl_.Pixel(without, x, y);
  EXPECT_GT(changed, 200);
}

}  // namespace
