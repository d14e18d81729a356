// Help tips: the unbroken delay, one tip at a time with the lower index first, the quiet
// gap, cancel against dismiss, the fade, the box of a two-line text and the key names.
#include "race/help_tips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "platform/gfx_device.h"
#include "services/hash.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/tga_file.h"

namespace {

constexpr float kDt = 0.25f;  // exact in binary, so the delays end on a known frame
constexpr int kUpKey = 200, kRightKey = 205;

class HelpTips : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys that hash to the tips' text keys, as the generated language file has them.
    testutil::WriteText(dir_ / "misc/English.txt",
                        "tip.raisemap#9DB1yV=Raise the map\n"
                        "tip.holdmap#zSN3Ta=Hold it\n"
                        "tip.legview#d4J5qu=Leg view\n"
                        "tip.trees#N0N45P=abcd\\nab\n"
                        "tip.chat#xg41IH=Chat\n"
                        "keys=Turn %Right%, run %Forward%, go %Right\n"
                        "long=<%" + std::string(60, 'x') + "%>\n"
                        "cut=Press %Right% now\n");
    LoadLanguage("English");
    FillOptionsDefaults(&g_options);
    g_options.flags |= OPTION_HELP_TIPS;
    for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
    g_keyBindings[ACTION_RUN] = {kUpKey, 0};
    g_keyBindings[ACTION_TURN_RIGHT] = {kRightKey, 0};
    g_screenWidth = 800;
    g_screenHeight = 600;
    InitHelpTips();
    LayoutHelpTips(nullptr);
  }
  void TearDown() override { UnloadLanguage(); }
  static int State(int tip) { return GetHelpTip(tip)->state; }
  // One race frame: the update, then the triggers for the next one.
  static void Frame(std::initializer_list<int> triggers = {}) {
    UpdateHelpTips(kDt);
    for (int t : triggers) TriggerHelpTip(t);
  }
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(HelpTips, TipZeroWaitsForMoreThanFiveSecondsOfUnbrokenTriggers) {
  Frame({0});
  Frame({0});
  ASSERT_EQ(State(0), kTipDelay);
  for (int i = 0; i < 10; ++i) Frame({0});
  Frame();  // the map came up for a frame
  Frame();
  EXPECT_EQ(State(0), kTipWaiting) << "a break starts the wait again";
  Frame({0});
  Frame({0});
  ASSERT_EQ(State(0), kTipDelay);
  for (int i = 0; i < 19; ++i) Frame({0});
  Frame({0});
  EXPECT_EQ(State(0), kTipDelay) << "exactly 5 s is not enough";
  Frame({0});
  EXPECT_EQ(State(0), kTipFadingIn);
  // Without the help-tips bit nothing moves.
  g_options.flags &= ~uint32_t(OPTION_HELP_TIPS);
  for (int i = 0; i < 100; ++i) Frame({0});
  EXPECT_EQ(State(0), kTipFadingIn);
}

TEST_F(HelpTips, OneTipAtATimeTheLowerFirstAndTheGapStillBlocks) {
  Frame({0});
  for (int i = 0; i < 21; ++i) Frame({0});
  ASSERT_EQ(State(0), kTipDelay);
  // Tip 0 ends its delay in the frame that sees the tree hit: tip 0 starts, the hit is lost.
  Frame({0, 3});
  Frame();
  EXPECT_EQ(State(0), kTipFadingIn);
  EXPECT_EQ(State(3), kTipWaiting);
  // Fade-in 0.25, shown 8, fade-out 3: then the gap, in which nothing else starts.
  for (int i = 0; i < 1 + 33 + 13; ++i) Frame({3});
  ASSERT_EQ(State(0), kTipGap);
  EXPECT_EQ(State(3), kTipWaiting);
  for (int i = 0; i < 32; ++i) Frame({3});
  ASSERT_EQ(State(0), kTipGap) << "8 s of gap are not yet over";
  Frame({3});
  EXPECT_EQ(State(0), kTipDone);
  Frame({3});
  EXPECT_EQ(State(3), kTipFadingIn) << "no delay: the hit starts the tip on the next update";
  // Done stays done for the race.
  for (int i = 0; i < 100; ++i) Frame({0});
  EXPECT_EQ(State(0), kTipDone);
}

TEST_F(HelpTips, CancelLetsAShownTipFinishDismissRemovesItAtOnce) {
  CancelHelpTip(1);
  EXPECT_EQ(State(1), kTipDone) << "a waiting tip is cancelled";
  Frame({3});
  Frame();
  ASSERT_EQ(State(3), kTipFadingIn);
  CancelHelpTip(3);
  EXPECT_EQ(State(3), kTipFadingIn);
  DismissHelpTip(3);
  EXPECT_EQ(State(3), kTipDone);
  // No gap follows a dismissed tip: tip 0, ready now, starts on the next update.
  for (int i = 0; i < 22; ++i) Frame({0});
  Frame({0});
  EXPECT_EQ(State(0), kTipFadingIn);
  // Out-of-range indices are ignored.
  TriggerHelpTip(-1);
  DismissHelpTip(kHelpTipCount);
  CancelHelpTip(99);
  EXPECT_EQ(GetHelpTip(5), nullptr);
}

TEST_F(HelpTips, FadeColourRisesAndFalls) {
  Frame({3});
  UpdateHelpTips(0);
  ASSERT_EQ(State(3), kTipFadingIn);
  EXPECT_EQ(HelpTipColour(*GetHelpTip(3)), 0x00FFFFFFu);
  UpdateHelpTips(0.125f);
  EXPECT_EQ(HelpTipColour(*GetHelpTip(3)), 0x7FFFFFFFu) << "half-way through the fade-in";
  UpdateHelpTips(0.25f);
  ASSERT_EQ(State(3), kTipShown);
  EXPECT_EQ(HelpTipColour(*GetHelpTip(3)), 0xFFFFFFFFu);
  UpdateHelpTips(2.25f);
  ASSERT_EQ(State(3), kTipFadingOut);
  UpdateHelpTips(1.5f);
  EXPECT_EQ(HelpTipColour(*GetHelpTip(3)), 0x80FFFFFFu);
}

TEST_F(HelpTips, TwoLineBoxIsCentredWithItsMargins) {
  // "abcd\nab" reads as "abcd \nab": five characters, two lines; cells 9 x 12, spacing 3.
  const ScreenRect& b = GetHelpTip(3)->box;
  const int e = (5 + 3) * 9 / 2;
  EXPECT_EQ(b.left, 400 - e - 27);
  EXPECT_EQ(b.right, 400 + e + 27);
  EXPECT_EQ(b.top, 3 * 15 - 3);
  EXPECT_EQ(b.bottom, 3 * 15 + 2 * 15 + 6);
  // A wider screen scales the cells and moves the centre.
  g_screenWidth = 1600;
  g_screenHeight = 1200;
  LayoutHelpTips(nullptr);
  EXPECT_EQ(GetHelpTip(3)->box.left, 800 - (8 * 18) / 2 - 54);
  EXPECT_EQ(GetHelpTip(3)->box.top, 3 * 30 - 6);
}

TEST_F(HelpTips, KeyNamesReplaceTokensWithinTheBuffer) {
  const std::string right = GetKeyName(kRightKey), run = GetKeyName(kUpKey);
  ASSERT_NE(right, run);
  char out[400];
  ExpandKeyNames(HashString("keys"), out, sizeof out);
  EXPECT_EQ(std::string(out), "Turn " + right + ", run " + run + ", go " + right)
      << "an unknown token names the run key; an open token runs to the end";
  ExpandKeyNames(HashString("long"), out, sizeof out);
  EXPECT_EQ(std::string(out), "<" + run + ">") << "a long token is read to its end and matches nothing";
  char small[8];
  std::memset(small, 'z', sizeof small);
  ExpandKeyNames(HashString("cut"), small, sizeof small);
  EXPECT_EQ(std::string(small), std::string("Press " + right).substr(0, 7));
  ExpandKeyNames(HashString("cut"), small, 1);
  EXPECT_EQ(small[0], 0);
  ExpandKeyNames(HashString("missing"), out, sizeof out);
  EXPECT_STREQ(out, "<NULL>");
  ExpandKeyNames(0, out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST_F(HelpTips, DrawsTheActiveTipInItsBox) {
  testgl::GlContext gl;
  gfx::Device dev;
  ASSERT_TRUE(gl.Create(800, 600));
  ASSERT_TRUE(dev.Init(800, 600));
  g_pd3dDevice = &dev;
  ASSERT_TRUE(InitTextureCache(&dev));
  ASSERT_TRUE(testutil::WriteFile(dir_ / "misc/edge_round_solid.tga", testutil::SolidTga(8, 8, 0xFFFFFFFFu)));
  for (const char* f : {"misc/text.tga", "misc/text2.tga", "misc/text_cyr.tga"})
    ASSERT_TRUE(testutil::WriteFile(dir_ / f, testutil::SolidTga(16, 16, 0)));
  ASSERT_TRUE(initText2D(&dev));
  Frame({3});
  UpdateHelpTips(0);
  UpdateHelpTips(0.5f);
  ASSERT_EQ(State(3), kTipShown);
  dev.SetRenderState(gfx::kRsZEnable, 0);
  dev.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  dev.Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
  RenderHelpTip(&dev);
  const std::vector<uint32_t> img = gl.ReadBack();
  const ScreenRect& b = GetHelpTip(3)->box;
  EXPECT_EQ(gl.Pixel(img, b.left + 20, b.bottom - 3) & 0xFFFFFFu, 0xFFFFFFu) << "inside the box";
  EXPECT_EQ(gl.Pixel(img, b.left - 5, b.top + 10) & 0xFFFFFFu, 0u) << "outside the box";
  uninitText2D();
  UninitTextureCache();
  dev.Shutdown();
  g_pd3dDevice = nullptr;
}

}  // namespace
