// The message box: panel and button geometry from the text, what it logs, and the result
// function that runs after the box has closed.
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "widget_test_frames.h"

namespace {

using widgettest::kFrame;

class MessageBoxTest : public widgettest::WidgetTest {
 protected:
  // The log's messages without their times.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    std::istringstream lines(Log());
    // Cuts at the first ": " only, so the one inside "MessageBox: second" stays in the message.
    for (std::string l; std::getline(lines, l);) out.push_back(l.substr(l.find(": ") + 2));
    return out;
  }
  // Spends two frames, press then release, with one Update in each. The sum is returned, so a box
  // that answers 1 both times gives 2, even when the second frame closes it.
  int Clicks(MessageBox& box, int x, int y) {
    in.At(x, y).Down().Step();
    int a = box.Update(kFrame);
    in.Up().Step();
    return a + box.Update(kFrame);
  }
};

// The expected numbers follow from the longest line and the longer caption. Case one has 22
// characters, so f = (22 + 3) * 8 / 2 = 100, and the half width is 100 + 24 = 124: 400 - 124 =
// 276. "Cancel" makes both buttons 6 * 8 + 16 = 64 wide, with d = 20 on each side of the centre:
// 316 to 380 and 420 to 484. At 1024 wide d is 25, so the first button ends at 512 - 25 = 487.
TEST_F(MessageBoxTest, PanelAndButtonsFollowTheText) {
  struct Case {
    int width, height;
    const char* text;
    const char* first;
    const char* second;  // null: one button
    ScreenRect panel, b0, b1;
  } cases[] = {
      // f = (25 * 8) / 2, g = 15; 2 * 15 + 7 * 12 = 114 high; d = ScaleX(20).
      {800, 600, "Delete this runner?\nThis cannot be undone.", "Yes", "Cancel",
       {276, 234, 524, 348}, {316, 306, 380, 324}, {420, 306, 484, 324}},
      {800, 600, "Saved.", "OK", nullptr, {340, 242, 460, 341}, {384, 299, 416, 317}, {}},
      {1024, 768, "Quit the race?", "Quit", "Back", {420, 326, 604, 425}, {439, 383, 487, 401}, {537, 383, 585, 401}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The size must be in place before the box is laid out. WidgetTest::SetUp puts 800 x 600 back
    // for the next test.
    g_screenWidth = c.width;
    g_screenHeight = c.height;
    MessageBox box;
    box.Setup(8, 12, 3, false, nullptr);
    box.SetText(c.text);
    if (c.second) box.SetTwoButtons(c.first, c.second);
    else box.SetOneButton(c.first);
    const ScreenRect& p = box.rect;
    // 15 is the 12-high letter plus the spacing of 3.
    EXPECT_EQ(p.Height(), box.lineCount * 15 + 7 * 12);
    EXPECT_EQ((p.left + p.right) / 2, c.width / 2);
    EXPECT_EQ(std::vector<int>({p.left, p.top, p.right, p.bottom}),
              std::vector<int>({c.panel.left, c.panel.top, c.panel.right, c.panel.bottom}));
    const ScreenRect& b0 = box.buttons[0].rect;
    EXPECT_EQ(std::vector<int>({b0.left, b0.top, b0.right, b0.bottom}),
              std::vector<int>({c.b0.left, c.b0.top, c.b0.right, c.b0.bottom}));
    EXPECT_EQ(box.buttonCount, c.second ? 2 : 1);
    if (c.second) {
      const ScreenRect& b1 = box.buttons[1].rect;
      EXPECT_EQ(std::vector<int>({b1.left, b1.top, b1.right, b1.bottom}),
                std::vector<int>({c.b1.left, c.b1.top, c.b1.right, c.b1.bottom}));
      EXPECT_EQ(b0.Width(), b1.Width()) << "both as wide as the longer caption";
    }
    EXPECT_EQ(box.buttons[0].captionMask, 0xff000000u);
  }
}

// The expected log leaves out the text that opens the box, the repeated "second", and the texts
// set after the click has closed it. Only a change from one text to a different one is written.
TEST_F(MessageBoxTest, LogsChangedTextsAndClicks) {
  MessageBox box;
  box.Setup(8, 12, 3, true, nullptr);
  box.SetText("first");
  box.SetText("second");
  box.SetText("second");
  box.SetOneButton("OK");
  // The fourth argument of Setup is true here and gives a white mask; with false the geometry test
  // gets 0xff000000.
  EXPECT_EQ(box.buttons[0].captionMask, 0xffffffffu);
  EXPECT_EQ(Clicks(box, 400, box.buttons[0].rect.top + 5), 2);
  EXPECT_FALSE(box.IsOpen());
  // Once closed, the box no longer claims the frame.
  EXPECT_EQ(box.Update(kFrame), 0);
  box.SetText("third");
  box.SetText(nullptr);
  box.SetText("fourth");
  EXPECT_EQ(Messages(), std::vector<std::string>({"MessageBox: second", "MessageBox: click button 0: OK"}));
}

// -1 is no button index, so it means that the result function has not run yet.
int g_resultButton = -1;
// Starts true, so finding it false later proves that the function ran and saw a closed box.
bool g_openDuringResult = true;

void ReopenOnResult(int button) {
  g_resultButton = button;
  // IsOpen must be read before SetText, which opens the box again.
  g_openDuringResult = g_messageBox->IsOpen();
  g_messageBox->SetText("Deleted.");
  g_messageBox->SetOneButton("OK");
}

TEST_F(MessageBoxTest, ItHoldsEverythingUntilAButtonAndTheResultMayReopenIt) {
  MessageBox box;
  // ReopenOnResult is handed only the button index and reaches the box through this global. The
  // box lives on the stack, so the pointer is cleared at the end of the test.
  g_messageBox = &box;
  box.Setup(8, 12, 3, false, ReopenOnResult);
  box.SetText("Delete this runner?");
  box.SetTwoButtons("Delete", "Cancel");
  in.At(0, 0).Step();
  // The mouse is in the screen's corner, far off the panel, and the box still claims the frame,
  // the focus and the capture.
  EXPECT_EQ(box.Update(kFrame), 1);
  EXPECT_EQ(g_focusWidget, &box);
  EXPECT_EQ(g_captureWidget, &box);

  // On the panel, off the buttons: nothing.
  EXPECT_EQ(Clicks(box, 400, box.rect.top + 10), 2);
  EXPECT_TRUE(box.IsOpen());
  EXPECT_EQ(g_resultButton, -1);
  // A press on a button that ends off it is no click either.
  in.At(box.buttons[1].rect.left + 2, box.buttons[1].rect.top + 2).Down().Step();
  box.Update(kFrame);
  in.At(400, box.rect.top + 10).Step();
  box.Update(kFrame);
  in.Up().Step();
  box.Update(kFrame);
  EXPECT_TRUE(box.IsOpen());

  const ScreenRect second = box.buttons[1].rect;
  EXPECT_EQ(Clicks(box, second.left + 2, second.top + 2), 2);
  EXPECT_EQ(g_resultButton, 1);
  EXPECT_FALSE(g_openDuringResult) << "closed before the result function runs";
  // Closing comes before the call, so it cannot wipe the text and the button that the function has
  // just set.
  EXPECT_TRUE(box.IsOpen());
  EXPECT_EQ(box.text, "Deleted.");
  EXPECT_EQ(box.buttonCount, 1);
  EXPECT_EQ(g_captureWidget, nullptr) << "given back; the next update takes it again";
  EXPECT_EQ(box.Update(kFrame), 1);
  EXPECT_EQ(g_captureWidget, &box);
  std::vector<std::string> log = Messages();
  // The click is the last line: "Deleted." was set while the box was closed, so it is not logged
  // as a change.
  EXPECT_EQ(log.back(), "MessageBox: click button 1: Cancel");
  g_messageBox = nullptr;
}

}  // namespace
