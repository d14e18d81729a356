// Push button click codes with focus and capture, and the tooltip's timing, fade and
// placement, fed frame by frame through the input tables.
#include "ui/gui_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/message_box.h"
#include "widget_test_frames.h"

namespace {

using widgettest::kFrame;

struct Pt {
  int x, y;
  bool left;
};

class ButtonTest : public widgettest::WidgetTest {};

// Each case replays its frames on a new button and collects what Update returns: 1 for the press,
// 2 while held inside, 3 for a release inside, 4 for a release outside, otherwise 0. In the second
// row the mouse leaves and returns while held, giving 1, 0, 2, 4, so dragging outside does not end
// the press.
TEST_F(ButtonTest, ClickCodesFocusCaptureAndSound) {
  widgettest::ClickSound sound;
  ASSERT_TRUE(sound.Ready());
  const Pt in1{150, 110, true}, in0{150, 110, false}, out1{300, 300, true}, out0{300, 300, false};
  static int other;
  struct Case {
    const char* name;
    std::vector<Pt> frames;
    std::vector<int> codes;
    int clicks;
    bool hidden = false, disabled = false, otherCapture = false, force = false;
  } cases[] = {
      {"click", {in1, in1, in0}, {1, 2, 3}, 1},
      {"released outside", {in1, out1, in1, out0}, {1, 0, 2, 4}, 0},
      {"pressed outside", {out1, in1, in0}, {0, 0, 0}, 0},
      {"hidden", {in1, in0}, {0, 0}, 0, true},
      {"disabled", {in1, in0}, {0, 0}, 0, false, true},
      {"another holds the capture", {in1, in0}, {0, 0}, 0, false, false, true},
      {"forced past the capture", {in1, in0}, {1, 3}, 1, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetInputState();
    // A frame with the button up makes a following frame with it down a new press, whatever the
    // case before left.
    in.Up().At(0, 0).Step();
    sound.Reset();
    GuiButton b;
    b.Setup({100, 100, 200, 120}, 8, 12, 3, 0xff000000u);
    b.Show(!c.hidden);
    b.Enable(!c.disabled);
    g_focusWidget = g_captureWidget = c.otherCapture ? &other : nullptr;
    std::vector<int> got;
    for (const Pt& p : c.frames) {
      in.At(p.x, p.y);
      if (p.left) in.Down();
      else in.Up();
      in.Step();
      got.push_back(b.Update(kFrame, c.force));
      // Holds in the forced case too, where the press takes both globals over from other.
      if (got.back() == kClickPressed) {
        EXPECT_EQ(g_focusWidget, &b);
        EXPECT_EQ(g_captureWidget, &b);
      }
    }
    EXPECT_EQ(got, c.codes);
    EXPECT_EQ(sound.Playing(), c.clicks);
    if (!c.otherCapture) {
      EXPECT_EQ(g_focusWidget, nullptr);  // every release gives both back
      EXPECT_EQ(g_captureWidget, nullptr);
    }
    EXPECT_FALSE(b.pressed);
  }

  // A caption-only button plays nothing; disabling the focused button frees both globals.
  GuiButton quiet;
  quiet.Setup({100, 100, 200, 120}, 8, 12, 3, 0xff000000u);
  quiet.clickSound = false;
  sound.Reset();
  in.At(150, 110).Down().Step();
  EXPECT_EQ(quiet.Update(kFrame), 1);
  quiet.Enable(false);
  EXPECT_EQ(g_focusWidget, nullptr);
  EXPECT_EQ(g_captureWidget, nullptr);
  // The mouse is still down here, so the release below would count as a click if disabling had not
  // dropped the press.
  quiet.Enable(true);
  in.Up().Step();
  EXPECT_EQ(quiet.Update(kFrame), 0);  // the press ended with the disable
  in.Down().Step();
  quiet.Update(kFrame);
  in.Up().Step();
  EXPECT_EQ(quiet.Update(kFrame), 3);
  EXPECT_EQ(sound.Playing(), 0);
}

class TooltipTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    tip.Setup({100, 100, 300, 200}, 10, 12, 4, 0);
    tip.SetText("a\nbcd");
    in.At(150, 150).Step();
  }
  // Frames of rest at the current place.
  void Rest(int frames) {
    for (int i = 0; i < frames; ++i) {
      in.Step();
      tip.Update(kFrame);
    }
  }
  GuiTooltip tip;
};

TEST_F(TooltipTest, ShowsAfterHalfASecondOfRestAndFades) {
  EXPECT_EQ(tip.lineCount, 2);
  EXPECT_EQ(tip.longestLine, 3);
  Rest(1);  // the first frame at the place only remembers it
  // 32 frames make 0.5 s, so kFrame is 1/64 s, a power of two that adds up without rounding; this
  // edge check depends on that.
  Rest(32);
  EXPECT_FALSE(tip.shown) << "exactly 0.5 s is not yet more than 0.5 s";
  Rest(1);
  EXPECT_TRUE(tip.shown);
  // Two lines below the cursor, centred on it: half = ((3 + 3) * 10) / 2.
  EXPECT_EQ(tip.tip.left, 150 - 30);
  EXPECT_EQ(tip.tip.right, 150 + 30);
  // A line is 12 + 4 = 16 high, so the box runs from 182 to 214.
  EXPECT_EQ(tip.tip.top, 150 + 2 * 16);
  EXPECT_EQ(tip.tip.bottom, 150 + 4 * 16);

  // Fading in takes 1/6 s and fading out runs from 30 to 35 s: at 32.5 half is left, 127 of 255.
  // shownTime is set directly to avoid running all those frames, and the tolerance of 1 absorbs
  // rounding.
  struct Fade {
    float shown;
    int alpha;
  } fades[] = {{0, 0}, {1.0f / 12, 127}, {1.0f / 6, 255}, {30, 255}, {32.5f, 127}, {35, 0}, {40, 0}};
  for (const Fade& f : fades) {
    tip.shownTime = f.shown;
    EXPECT_NEAR(tip.FadeAlpha(), f.alpha, 1) << f.shown;
  }
}

TEST_F(TooltipTest, AMoveHidesItUntilTheMouseLeavesTheAnchor) {
  Rest(40);
  ASSERT_TRUE(tip.shown);
  in.At(151, 150).Step();
  tip.Update(kFrame);
  EXPECT_FALSE(tip.shown);
  Rest(60);
  EXPECT_FALSE(tip.shown) << "suppressed while the mouse stays inside";
  // It takes an Update with the mouse outside the anchor to lift the suppression. The Update after
  // the return remembers the new place, and the 40 frames then exceed the delay.
  in.At(50, 50).Step();
  tip.Update(kFrame);
  in.At(150, 150).Step();
  tip.Update(kFrame);
  Rest(40);
  EXPECT_TRUE(tip.shown);

  // A held button, or any capture, keeps it from counting.
  GuiTooltip other;
  other.Setup({100, 100, 300, 200}, 10, 12, 4, 0);
  other.SetText("x");
  in.Down();
  for (int i = 0; i < 40; ++i) {
    in.Step();
    other.Update(kFrame);
  }
  EXPECT_FALSE(other.shown);
  in.Up().Step();
  static int someone;
  g_captureWidget = &someone;
  for (int i = 0; i < 40; ++i) {
    in.Step();
    other.Update(kFrame);
  }
  EXPECT_EQ(other.hoverTime, 0.0f);
}

TEST_F(TooltipTest, PlacementStaysOnTheScreen) {
  // The right edge is clamped first, then the left. With 90 characters half is (93 * 10) / 2 =
  // 465, giving -65 to 865; moved left by 65 that is -130 to 800, then moved right by 130 it is 0
  // to 930. The other order would end at -130 to 800.
  struct Case {
    int mouseX, textLength, wantLeft, wantRight;
  } cases[] = {
      {400, 5, 360, 440},   // half = (8 * 10) / 2
      {780, 5, 720, 800},   // moved left by the excess
      {10, 5, 0, 80},       // moved right to start at 0
      {400, 90, 0, 930},    // wider than the screen: the left clamp wins
  };
  for (const Case& c : cases) {
    GuiTooltip t;
    t.Setup({0, 0, 800, 600}, 10, 12, 4, 0);
    t.SetText(std::string(size_t(c.textLength), 'x').c_str());
    in.At(c.mouseX, 300).Step();
    for (int i = 0; i < 40; ++i) {
      in.Step();
      t.Update(kFrame);
    }
    ASSERT_TRUE(t.shown) << c.mouseX;
    EXPECT_EQ(t.tip.left, c.wantLeft) << c.mouseX;
    EXPECT_EQ(t.tip.right, c.wantRight) << c.mouseX;
  }
}

// By default a new text leaves a shown tooltip up; with hideOnTextChange it hides and the delay
// starts again, but only if the text really differs.
TEST_F(TooltipTest, ANewTextRestartsOnlyWhenAsked) {
  Rest(40);
  ASSERT_TRUE(tip.shown);
  tip.SetText("other");
  EXPECT_TRUE(tip.shown);
  tip.hideOnTextChange = true;
  tip.SetText("other");  // the same text: nothing
  EXPECT_TRUE(tip.shown);
  tip.SetText("third");
  EXPECT_FALSE(tip.shown);
  EXPECT_EQ(tip.hoverTime, 0.0f);
  tip.SetText(nullptr);
  EXPECT_EQ(tip.text, "");
  // An empty text stays hidden even after more than the delay.
  Rest(40);
  EXPECT_FALSE(tip.shown);
}

// The button is not handed the box, so the block has to reach it through shared state. The mouse
// rests on the button past the tooltip delay and then clicks it.
TEST_F(ButtonTest, AnOpenMessageBoxFreezesOtherButtonsAndTooltips) {
  MessageBox box;
  box.Setup(8, 12, 3, false, nullptr);
  box.SetText("Really?");
  box.SetOneButton("Yes");
  GuiButton b;
  b.Setup({10, 10, 90, 30}, 8, 12, 3, 0xff000000u);
  b.SetTooltip("tip");
  in.At(50, 20).Step();
  for (int i = 0; i < 40; ++i) {
    in.Step();
    EXPECT_EQ(box.Update(kFrame), 1);
    EXPECT_EQ(b.Update(kFrame), 0);
  }
  EXPECT_FALSE(b.tooltip.shown);
  EXPECT_EQ(b.tooltip.hoverTime, 0.0f);
  in.Down().Step();
  box.Update(kFrame);
  EXPECT_EQ(b.Update(kFrame), 0);
  in.Up().Step();
  box.Update(kFrame);
  EXPECT_EQ(b.Update(kFrame), 0);
  // The click at (50, 20) did not answer the box.
  EXPECT_TRUE(box.IsOpen());
}

}  // namespace
