// The race display in a real GL context: each text in its place and colour (clock, leg
// time, countdown, centre message, help box, frame rate), what a screenshot hides, and the
// message list's ten lines with their lifetimes.
#include "race/race_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/options.h"
#include "framework/key_bindings.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/world_loading.h"
#include "support/gl_context.h"
#include "ui/text2d.h"

namespace {

struct Drawn {
  std::string text;
  float x, y, cw, ch;
  uint32_t colour;
  int align;
};
std::vector<Drawn> g_drawn;
void Spy(const char* t, float x, float y, float cw, float ch, uint32_t c, int a) {
  g_drawn.push_back({t, x, y, cw, ch, c, a});
}
const Drawn* Find(const std::string& text) {
  for (const Drawn& d : g_drawn)
    if (d.text == text) return &d;
  return nullptr;
}

class RaceDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    initText2D(&dev_);
    FillOptionsDefaults(&g_options);
    SetHudTextHook(Spy);
    LoadDefaultBindings(1);
    g_drawn.clear();
    g_raceState = kRaceRunning;
    g_gameMode = kModeSolo;
    g_raceClock = 0;
    g_lastPunchTime = 0;
    g_hudCentreTimer = 0;
    g_mapMode = 0;
    g_night = 0;
    g_tin3DReady = 1;
    ClearHudMessages();
  }
  void TearDown() override {
    SetHudTextHook(nullptr);
    g_tin3DReady = 0;
    g_showFps = 0;
    g_screenshotsOn = 0;
    g_mapMode = 0;
    g_helpTipsOn = 0;
    uninitText2D();
    dev_.Shutdown();
    g_pd3dDevice = nullptr;
  }
  void Draw(float dt = 0.02f) {
    g_drawn.clear();
    DrawRaceDisplay(&dev_, 800, 600, dt, false, false, false);
  }
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(RaceDisplay, ClockAndLegTimeInTheirPlaces) {
  g_raceState = kRaceCountdown;
  g_raceClock = -20;
  Draw();
  const Drawn* clock = Find("  0:00");
  ASSERT_NE(clock, nullptr) << "the clock stays at 0:00 before the start";
  EXPECT_EQ(clock->x, 650);
  EXPECT_EQ(clock->y, 570);
  EXPECT_EQ(clock->cw, 20);
  EXPECT_EQ(clock->ch, 26);

  // A real minute of running is four race minutes; the leg counts from the last punch.
  g_raceState = kRaceRunning;
  g_raceClock = 240.5f;
  g_lastPunchTime = 170;
  Draw();
  clock = Find("  4:00");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->colour, 0xFFFFFFFFu);
  const Drawn* leg = Find("  1:10");
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(leg->y, 545);
  EXPECT_EQ(leg->colour, 0xFF888888u);

  // A quick leg shows no leg time.
  g_gameMode = kModeQuickLeg;
  Draw();
  EXPECT_EQ(Find("  1:10"), nullptr);
  EXPECT_NE(Find("  4:00"), nullptr);

  // The screen's own pixels: white glyphs where the clock stands.
  g_gameMode = kModeSolo;
  dev_.Clear(gfx::kClearTarget, 0xFF000000u, 1, 0);
  Draw();
  const std::vector<uint32_t> img = gl_.ReadBack();
  int white = 0;
  for (int y = 570; y < 596; ++y)
    for (int x = 650; x < 790; ++x) white += (gl_.Pixel(img, x, y) & 0xFFFFFF) > 0xC0C0C0;
  EXPECT_GT(white, 40);
}

TEST_F(RaceDisplay, CountdownCentreMessageAndScreenshots) {
  g_raceState = kRaceCountdown;
  // Before the first countdown second has been seen there is no countdown text.
  ResetRaceStep();
  Draw();
  EXPECT_EQ(g_drawn.size(), 2u);  // the clock and the leg time alone

  g_showFps = 1;
  g_hudCentreTimer = 1;
  CopyText(g_hudCentreMessage, sizeof g_hudCentreMessage, "Control 3");
  Draw(0.25f);
  const Drawn* centre = Find("Control 3");
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->x, 400 - 10 * 9);
  EXPECT_EQ(centre->y, 280);
  EXPECT_FLOAT_EQ(g_hudCentreTimer, 0.75f);
  bool fps = false;
  for (const Drawn& d : g_drawn) fps = fps || (d.x == 350 && d.y == 35 && d.cw == 8 && d.ch == 10);
  EXPECT_TRUE(fps) << "the frame rate at (w/2 - 50, 35)";

  // A screenshot frame hides the frame rate and the clock, but not the centre message.
  g_screenshotsOn = 1;
  Draw();
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].text, "Control 3");
}

TEST_F(RaceDisplay, MapModeHelpBoxNamesTheMapKey) {
  g_mapMode = 1;
  g_helpTipsOn = 1;
  dev_.Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1, 0);
  Draw();
  // The box halves what lies under it, evenly, away from its texts.
  const std::vector<uint32_t> img = gl_.ReadBack();
  for (int x : {602, 700, 795}) {
    const uint32_t p = gl_.Pixel(img, x, 176);
    EXPECT_NEAR(int(p & 255), 0x80, 3) << x;
  }
  EXPECT_EQ(gl_.Pixel(img, 595, 176) & 0xFFFFFF, 0xFFFFFFu) << "left of the box";
  const Drawn* tip = Find("Help Tip!");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->x, 605);
  EXPECT_EQ(tip->colour, 0xFFFF8888u);
  const Drawn* back = nullptr;
  for (const Drawn& d : g_drawn)
    if (d.text.find(" to return to game") != std::string::npos) back = &d;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->y, 160);
  EXPECT_GT(back->text.size(), std::string(" to return to game").size()) << "the key's name comes first";
  g_helpTipsOn = 0;
  Draw();
  EXPECT_EQ(Find("Help Tip!"), nullptr);
}

TEST_F(RaceDisplay, MessageListKeepsTenLinesWithTheirLifetimes) {
  const float now = GetGameTime();
  for (int i = 0; i < 10; ++i) AddHudMessage(("line " + std::to_string(i)).c_str());
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(g_hudMessages.expiry[i], now + 15) << i;
  AddHudMessage("eleventh");
  EXPECT_STREQ(g_hudMessages.text[0], "line 1") << "line 0 is dropped";
  EXPECT_STREQ(g_hudMessages.text[9], "eleventh");
  EXPECT_FLOAT_EQ(g_hudMessages.expiry[9], now + 8);

  // A line longer than a line holds is cut, not overrun.
  g_hudMessages.expiry[4] = now - 1;
  const std::string longText(300, 'x');
  AddHudMessage(longText.c_str());
  EXPECT_EQ(std::string(g_hudMessages.text[4]), std::string(99, 'x'));
  EXPECT_FLOAT_EQ(g_hudMessages.expiry[4], now + 15);

  // Nothing is added without a world.
  g_tin3DReady = 0;
  AddHudMessage("late");
  for (const auto& t : g_hudMessages.text) EXPECT_STRNE(t, "late");
}

}  // namespace
