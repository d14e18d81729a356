// The in-race menu: the quick leg's items (length band and leg count cycling, the route
// shown once, new and restarted legs), the quit question answered on the next frame,
// pointer rows, keys, and the dimmed screen it draws.
#include "race/race_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "framework/input.h"
#include "platform/gfx_device.h"
#include "race/course.h"
#include "race/quick_leg.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/world_loading.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"
#include "ui/message_box.h"
#include "ui/text2d.h"
#include "ui/widget.h"

namespace {

constexpr int kEscape = 1, kEnter = 28, kSpace = 57, kUp = 200, kLeft = 203, kRight = 205, kDown = 208;

class RaceMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys that hash to the menu's caption keys, as the generated language file has them.
    testutil::WriteText(dir_ / "misc/English.txt",
                        "racemenu.continue#qxO1y5=Continue\n"
                        "racemenu.quit#H3s1hm=Quit\n"
                        "racemenu.ql.length#PZ11pu=Length: \n"
                        "racemenu.ql.short#tdI1gh=short\n"
                        "racemenu.ql.medium#1jc2RU=medium\n"
                        "racemenu.ql.long#Wng4l5=long\n"
                        "racemenu.ql.count#tSS3XZ=Legs: \n"
                        "racemenu.net.leave#igj11O=Leave the game\n"
                        "racemenu.quit.question#AQp3yx=Quit?\n"
                        "racemenu.quit.yes#nxlCbV=Yes\n"
                        "racemenu.quit.no#VCj75V=No\n");
    LoadLanguage("English");
    g_screenWidth = 800;
    g_screenHeight = 600;
    ResetInputState();
    ClearFocusAndCapture();
    ResetRaceStep();
    g_raceMenuActive = 1;
    g_raceOver = 0;
    savedLength_ = GetQuickLegLength();
    savedCount_ = GetQuickLegCount();
  }
  void TearDown() override {
    OpenInGameMenu(nullptr, kMenuSolo);  // closes a question left open
    SetQuickLegLength(savedLength_);
    SetQuickLegCount(savedCount_);
    FreeQLControlList();
    FreeCourse();
    ClearRoutes();
    ResetRaceStep();
    g_raceMenuActive = 0;
    g_quickLeg = 0;
    UnloadLanguage();
    ResetInputState();
    ClearFocusAndCapture();
  }
  // One menu frame with these keys pressed (and released, for Escape).
  static int Frame(std::initializer_list<int> pressed = {}) {
    for (int k : pressed) g_keyPressed[k] = g_keyReleased[k] = 1;
    const int r = FrameMoveInGameMenu(0.02f);
    for (int k : pressed) g_keyPressed[k] = g_keyReleased[k] = 0;
    return r;
  }
  static void MouseAt(int x, int y, bool moved) {
    g_mouseX = x;
    g_mouseY = y;
    g_mouseDX = moved ? 1 : 0;
  }
  static void Highlight(int item) {
    while (GetInGameMenuHighlight() != item) Frame({kDown});
  }
  static std::string Caption(int item) {
    char text[160];
    GetInGameMenuCaption(item, text, sizeof text);
    return text;
  }
  // A left click on a question button: pressed in one frame, released in the next.
  static int ClickButton(int button, int* second) {
    const ScreenRect& r = GetInGameMenuQuestion().buttons[button].rect;
    MouseAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, false);
    g_mousePressed[0] = g_mouseDown[0] = 1;
    const int first = Frame();
    g_mousePressed[0] = g_mouseDown[0] = 0;
    g_mouseReleased[0] = 1;
    *second = Frame();
    g_mouseReleased[0] = 0;
    return first;
  }
  // A course of two controls and a pool of five, as a loaded quick leg has them.
  static void QuickLegWorld() {
    g_quickLeg = 1;
    FreeQLControlList();
    for (int i = 0; i < 5; ++i) AddQLControl(100.0f + 60 * i, 100.0f + 25 * (i % 2), "1,2,3,4,5");
    CourseControl points[2];
    points[0].x = points[0].z = 100;
    points[1].x = 160;
    points[1].z = 125;
    FreeCourse();
    g_course = new Course(points, 2);
  }
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  int savedLength_ = 0, savedCount_ = 0;
};

TEST_F(RaceMenu, ItemCountsPerModeAndKeysWrap) {
  const struct {
    int mode, items;
  } modes[] = {{kMenuSolo, 2}, {kMenuQuickLeg, 6}, {kMenuNetwork, 3}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    ASSERT_TRUE(OpenInGameMenu(nullptr, m.mode));
    EXPECT_EQ(GetInGameMenuItemCount(), m.items);
    EXPECT_EQ(GetInGameMenuHighlight(), 0);
    Frame({kUp});
    EXPECT_EQ(GetInGameMenuHighlight(), m.items - 1) << "up from the first wraps to the last";
    Frame({kRight});
    EXPECT_EQ(GetInGameMenuHighlight(), 0) << "right steps down and wraps to the first";
    Frame({kDown});
    Frame({kLeft});
    EXPECT_EQ(GetInGameMenuHighlight(), 0);
  }
  // Escape released closes the menu without acting.
  EXPECT_EQ(Frame({kEscape}), 0);
  EXPECT_EQ(g_raceMenuActive, 0);
  // The network menu names leaving as a client's when this machine does not host.
  EXPECT_EQ(Caption(2), "Leave the game");
}

TEST_F(RaceMenu, LegLengthAndLegCountCycle) {
  OpenInGameMenu(nullptr, kMenuQuickLeg);
  SetQuickLegLength(0);
  SetQuickLegCount(1);
  Highlight(3);
  EXPECT_EQ(Caption(3), "Length: short");
  const int bands[] = {1, 2, 0};
  for (int b : bands) {
    EXPECT_EQ(Frame({kEnter}), 0);
    EXPECT_EQ(GetQuickLegLength(), b);
  }
  Frame({kEnter});
  EXPECT_EQ(Caption(3), "Length: medium");
  Highlight(4);
  EXPECT_EQ(Caption(4), "Legs: 1");
  for (int want = 2; want <= 10; ++want) {
    Frame({kSpace});
    EXPECT_EQ(GetQuickLegCount(), want);
  }
  Frame({kEnter});
  EXPECT_EQ(GetQuickLegCount(), 1) << "after ten legs back to one";
  EXPECT_EQ(Caption(4), "Legs: 1");
  EXPECT_EQ(g_raceMenuActive, 1) << "the settings keep the menu up";
  Highlight(5);
  EXPECT_EQ(Frame({kEnter}), -1) << "the last item leaves the quick leg";
}

TEST_F(RaceMenu, ShowPathWorksOnceAQuickLegAndRestartOrNewCourseStartAgain) {
  QuickLegWorld();
  OpenInGameMenu(nullptr, kMenuQuickLeg);
  Highlight(1);
  EXPECT_EQ(GetInGameMenuItemColour(1), 0xFFFFFFFFu);
  EXPECT_EQ(Frame({kEnter}), 0);
  EXPECT_EQ(g_raceMenuActive, 0);
  EXPECT_EQ(g_showPath, 1);
  EXPECT_EQ(g_mapInHand, 1);
  EXPECT_EQ(g_mapMode, 1);
  EXPECT_EQ(GetInGameMenuItemColour(1), 0xFF888888u);
  // Used: grey, and it does nothing.
  g_raceMenuActive = 1;
  g_mapMode = g_mapInHand = 0;
  EXPECT_EQ(Frame({kEnter}), 0);
  EXPECT_EQ(g_raceMenuActive, 1);
  EXPECT_EQ(g_mapMode, 0);
  // Restart: the same course from its start with the short countdown; the route may be
  // shown again.
  Highlight(2);
  g_raceState = kRaceQuickLegDone;
  EXPECT_EQ(Frame({kEnter}), 0);
  EXPECT_EQ(g_raceMenuActive, 0);
  EXPECT_EQ(g_raceState, kRaceCountdown);
  EXPECT_FLOAT_EQ(g_raceClock, -12);
  EXPECT_EQ(g_showPath, 0);
  EXPECT_EQ(GetInGameMenuItemColour(1), 0xFFFFFFFFu);
  // New course: drawn from the pool with the chosen count of legs.
  g_raceMenuActive = 1;
  SetQuickLegCount(3);
  Highlight(0);
  EXPECT_EQ(Frame({kEnter}), 0);
  ASSERT_NE(g_course, nullptr);
  EXPECT_EQ(g_course->Count(), 4) << "three legs instead of the old course's one";
  EXPECT_EQ(g_raceMenuActive, 0);
  EXPECT_EQ(g_raceState, kRaceCountdown);
}

TEST_F(RaceMenu, QuitIsAskedFirstAndReturnedOnTheNextFrame) {
  OpenInGameMenu(nullptr, kMenuSolo);
  Highlight(1);
  EXPECT_EQ(Frame({kEnter}), 0);
  ASSERT_TRUE(GetInGameMenuQuestion().IsOpen());
  // While the question is up the menu's keys do nothing.
  Frame({kEscape});
  EXPECT_EQ(g_raceMenuActive, 1);
  EXPECT_EQ(GetInGameMenuHighlight(), 1);
  // The second button only closes the question.
  int second = 0;
  EXPECT_EQ(ClickButton(1, &second), 0);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(GetInGameMenuQuestion().IsOpen());
  EXPECT_EQ(Frame(), 0);
  // The first one quits, one frame after the click.
  EXPECT_EQ(Frame({kEnter}), 0);
  ASSERT_TRUE(GetInGameMenuQuestion().IsOpen());
  EXPECT_EQ(ClickButton(0, &second), 0);
  EXPECT_EQ(second, 0) << "not at once";
  EXPECT_FALSE(GetInGameMenuQuestion().IsOpen());
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(Frame(), 0) << "the answer is given once";
  // Continue closes the menu.
  Highlight(0);
  Frame({kEnter});
  EXPECT_EQ(g_raceMenuActive, 0);
}

TEST_F(RaceMenu, PointerHighlightsOnlyWhenItMovesAndClicksOnlyOnTheRow) {
  OpenInGameMenu(nullptr, kMenuNetwork);
  g_raceState = kRaceRunning;
  // Over item 2's row without moving: the highlight stays.
  MouseAt(400, 250 + 80 + 20, false);
  Frame();
  EXPECT_EQ(GetInGameMenuHighlight(), 0);
  MouseAt(400, 250 + 80 + 20, true);
  Frame();
  EXPECT_EQ(GetInGameMenuHighlight(), 2);
  // Item 1: its hover row reaches 290 + 40, its click row only 280 + 40.
  MouseAt(400, 250 + 40 + 37, true);
  Frame();
  ASSERT_EQ(GetInGameMenuHighlight(), 1);
  g_mousePressed[0] = 1;
  EXPECT_EQ(Frame(), 0) << "a click below the click row does nothing";
  EXPECT_EQ(g_raceState, kRaceRunning);
  MouseAt(400, 250 + 40 + 10, false);
  EXPECT_EQ(Frame(), 2) << "give up and go to the review";
  EXPECT_EQ(g_raceState, kRaceLeftForReview);
  g_mousePressed[0] = 0;
  // Leaving, from the keyboard.
  Highlight(2);
  EXPECT_EQ(Frame({kEnter}), -1);
}

TEST_F(RaceMenu, DrawsOverADimmedScreen) {
  testgl::GlContext gl;
  gfx::Device dev;
  ASSERT_TRUE(gl.Create(800, 600));
  ASSERT_TRUE(dev.Init(800, 600));
  g_pd3dDevice = &dev;
  ASSERT_TRUE(InitTextureCache(&dev));
  for (const char* f : {"misc/text.tga", "misc/text2.tga", "misc/text_cyr.tga"})
    ASSERT_TRUE(testutil::WriteFile(dir_ / f, testutil::SolidTga(16, 16, 0xFFFFFFFFu)));
  ASSERT_TRUE(testutil::WriteFile(dir_ / "misc/edge_round_alpha.tga", testutil::SolidTga(8, 8, 0xFFFFFFFFu)));
  ASSERT_TRUE(initText2D(&dev));
  OpenInGameMenu(&dev, kMenuSolo);
  MouseAt(780, 580, false);
  dev.SetRenderState(gfx::kRsZEnable, 0);
  dev.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  dev.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  dev.SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  dev.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  dev.Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
  RenderInGameMenu(&dev, 0.02f, 800, 600);
  const std::vector<uint32_t> img = gl.ReadBack();
  const auto red = [](uint32_t p) { return int((p >> 16) & 0xFF); };
  EXPECT_NEAR(red(gl.Pixel(img, 100, 100)), 128, 3) << "the scene at half";
  // The highlight over item 0 lightens the dimmed scene again: from x 230, 6 above the row.
  EXPECT_GT(red(gl.Pixel(img, 235, 250)), 170);
  EXPECT_NEAR(red(gl.Pixel(img, 225, 250)), 128, 3) << "left of the highlight";
  EXPECT_NEAR(red(gl.Pixel(img, 235, 250 + 40 + 10)), 128, 3) << "item 1 is not highlighted";
  // Captions in white glyphs.
  EXPECT_EQ(red(gl.Pixel(img, 255, 262)), 255);
  uninitText2D();
  UninitTextureCache();
  dev.Shutdown();
  g_pd3dDevice = nullptr;
}

}  // namespace
