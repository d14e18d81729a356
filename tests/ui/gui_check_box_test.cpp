// The image button's toggle and its release outside, and the check box's clicks, focus and
// hot letter.
#include "ui/gui_check_box.h"

#include <gtest/gtest.h>

#include "ui/gui_image_button.h"
#include "widget_test_frames.h"

namespace {

using widgettest::kFrame;

class ToggleTest : public widgettest::WidgetTest {};

TEST_F(ToggleTest, ImageButtonTogglesOnClicksOnly) {
  widgettest::ClickSound sound;
  ASSERT_TRUE(sound.Ready());
  auto* image = reinterpret_cast<gfx::Texture*>(0x10);
  auto* alternate = reinterpret_cast<gfx::Texture*>(0x20);
  GuiImageButton b;
  b.Setup({10, 10, 42, 42}, image, alternate);
  EXPECT_TRUE(b.toggle);
  EXPECT_FALSE(b.toggled) << "the alternate image shows first";

  // Pressed inside, released outside: 0, no toggle, no sound, both globals back.
  in.At(20, 20).Down().Step();
  EXPECT_EQ(b.Update(kFrame), kClickPressed);
  in.At(100, 100).Step();
  EXPECT_EQ(b.Update(kFrame), kClickNone);
  in.Up().Step();
  EXPECT_EQ(b.Update(kFrame), kClickNone);
  EXPECT_FALSE(b.toggled);
  EXPECT_EQ(g_captureWidget, nullptr);
  EXPECT_EQ(sound.Playing(), 0);

  in.At(20, 20).Down().Step();
  EXPECT_EQ(b.Update(kFrame), kClickPressed);
  in.Step();
  EXPECT_EQ(b.Update(kFrame), kClickHeld);
  in.Up().Step();
  EXPECT_EQ(b.Update(kFrame), kClickClicked);
  EXPECT_TRUE(b.toggled) << "the main image after one click";
  EXPECT_EQ(sound.Playing(), 1);

  GuiImageButton plain;
  plain.Setup({10, 10, 42, 42}, image, nullptr);
  EXPECT_FALSE(plain.toggle);
}

TEST_F(ToggleTest, CheckBoxFlipsOnThePressAndTakesOnlyTheFocus) {
  widgettest::ClickSound sound;
  ASSERT_TRUE(sound.Ready());
  GuiCheckBox box;
  box.Setup({200, 145, 215, 160}, 8, 12, 2, true);
  in.At(205, 150).Down().Step();
  EXPECT_TRUE(box.Update());
  EXPECT_TRUE(box.checked);
  EXPECT_EQ(g_focusWidget, &box);
  EXPECT_EQ(g_captureWidget, nullptr);
  EXPECT_EQ(sound.Playing(), 1);
  in.Up().Step();
  EXPECT_FALSE(box.Update()) << "the release does nothing";
  EXPECT_TRUE(box.checked);

  // Disabled: no clicks, and the focus it held is given back.
  box.Enable(false);
  EXPECT_EQ(g_focusWidget, nullptr);
  in.Down().Step();
  EXPECT_FALSE(box.Update());
  EXPECT_TRUE(box.checked);
  in.Up().Step();

  // Hiding the focused box frees focus and capture as well.
  box.Enable(true);
  in.Down().Step();
  EXPECT_TRUE(box.Update());
  static int someone;
  g_captureWidget = &someone;
  in.Up().Step();
  in.Down().Step();
  EXPECT_FALSE(box.Update()) << "another widget holds the capture";
  box.Show(false);
  EXPECT_EQ(g_focusWidget, nullptr);
  EXPECT_EQ(g_captureWidget, nullptr);
  EXPECT_FALSE(box.checked);
}

TEST(CheckBoxCaption, AmpersandsMarkTheHotLetter) {
  struct Case {
    const char* given;
    const char* shown;
    int hot;
  } cases[] = {
      {"Ab&cd", "Abcd", 2},
      {"&abc", "abc", 0},     // first character: marks nothing
      {"A&b&cd", "Abcd", 3},  // the last ampersand counts
      {"plain", "plain", 0},
      {"", "", 0},
      {nullptr, "", 0},
  };
  for (const Case& c : cases) {
    GuiCheckBox box;
    box.SetCaption("ol&d");
    box.SetCaption(c.given);
    EXPECT_EQ(box.caption, c.shown) << (c.given ? c.given : "null");
    EXPECT_EQ(box.hotLetter, c.hot) << (c.given ? c.given : "null");
  }
}

}  // namespace
