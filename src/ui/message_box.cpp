/*
 * Shows a modal message and reports which button was clicked. Setup comes first, as its character
 * sizes determine the panel; SetText then places the panel, and the button calls place their
 * buttons inside it. Update and Draw do nothing until a message is set. A click closes the box
 * before the result function runs.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <cstring>

#include "app/app_globals.h"
#include "app/log.h"

MessageBox* g_messageBox = nullptr;

void MessageBox::Setup(int cw, int ch, int sp, bool white, ResultFunction fn) {
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  spacing = std::max(0, sp);
  whiteCaptions = white;
  result = fn;
}

// An empty text sets held, yet IsOpen stays false, so nothing shows. Closing gives up the focus
// and the capture only where this box has them.
void MessageBox::SetText(const char* t) {
  if (!t) {
    held = false;
    text.clear();
    text.shrink_to_fit();
    if (g_focusWidget == this) g_focusWidget = nullptr;
    if (g_captureWidget == this) g_captureWidget = nullptr;
    return;
  }
  // The first message after a close is not logged, nor the same one set again.
  if (held && text != t) InitLog("MessageBox: %s\n", t);
  held = true;
  text = t;
  MeasureTextLines(text, &lineCount, &longestLine);
  const int W = g_screenWidth, H = g_screenHeight;
  // With a screen width of 800, characters 10 wide and a longest line of 17, f is 20 * 10 / 2 =
  // 100 and the panel runs from 270 to 530.
  const int f = ((longestLine + 3) * charWidth) / 2, g = charHeight + spacing;
  rect.left = W / 2 - f - 3 * charWidth;
  rect.right = W / 2 + f + 3 * charWidth;
  const int t0 = H / 2 + g, b0 = H / 2 + (lineCount + 1) * g;
  // Half the panel's height. Subtracting it from both edges keeps the middle at H / 2 + spacing -
  // charHeight, however many lines there are.
  const int half = (b0 - t0 + 7 * charHeight) / 2;
  rect.top = t0 - 2 * charHeight - half;
  rect.bottom = b0 + 5 * charHeight - half;
}

void MessageBox::SetUpButton(int index, const ScreenRect& r, const char* caption) {
  GuiButton& b = buttons[index];
  b.Setup(r, charWidth, charHeight, spacing, whiteCaptions ? 0xffffffffu : 0xff000000u);
  b.SetText(caption);
}

void MessageBox::SetOneButton(const char* caption) {
  buttonCount = 1;
  // One character of margin on either side: "OK" at a width of 10 gives 40 pixels.
  const int width = (int(std::strlen(caption ? caption : "")) + 2) * charWidth;
  const int c = (rect.left + rect.right) / 2;
  const int top = rect.bottom - 2 * spacing - 3 * charHeight, bottom = rect.bottom - 2 * charHeight;
  SetUpButton(0, {c - width / 2, top, c - width / 2 + width, bottom}, caption);
}

void MessageBox::SetTwoButtons(const char* first, const char* second) {
  buttonCount = 2;
  // The longer caption sets the width of both buttons, so they match and lie evenly about the
  // centre.
  const int n = int(std::max(std::strlen(first ? first : ""), std::strlen(second ? second : "")));
  const int width = (n + 2) * charWidth;
  const int c = (rect.left + rect.right) / 2, d = ScaleX(20);
  const int top = rect.bottom - 2 * spacing - 3 * charHeight, bottom = rect.bottom - 2 * charHeight;
  SetUpButton(0, {c - d - width, top, c - d, bottom}, first);
  SetUpButton(1, {c + d, top, c + d + width, bottom}, second);
}

int MessageBox::Update(float dt) {
  if (!IsOpen()) return 0;
  g_focusWidget = g_captureWidget = this;
  for (int i = 0; i < buttonCount; ++i) {
    if (buttons[i].Update(dt, true) != kClickClicked) continue;
    InitLog("MessageBox: click button %d: %s\n", i, buttons[i].caption.c_str());
    g_focusWidget = g_captureWidget = nullptr;
    // Closing has to come before the result function: that function may set a new message, which a
    // later close would wipe out. The loop then ends, as the buttons may have been replaced too.
    SetText(nullptr);
    if (result) result(i);
    break;
  }
  return 1;
}

void MessageBox::Draw(gfx::Device* device) {
  if (!IsOpen()) return;
  // Text still waiting in the batch belongs under the panel, so it is drawn first.
  flushText2DBatch(device);
  drawRoundBox(device, CommonCachedTexture("misc/round_button.tga"), rect, charHeight, 0xff777777u);
  const float centre = float((rect.left + rect.right) / 2);
  float y = float(rect.top + 2 * spacing + charHeight);
  const char* line = text.c_str();
  for (;;) {
    const char* end = std::strchr(line, '\n');
    const int n = end ? int(end - line) : int(std::strlen(line));
    // The line is not terminated at its line feed, so its length is passed as the limit. A limit
    // of 0 would mean no limit, hence an empty line is skipped and only moves y.
    if (n > 0)
      drawString(device, line, centre, y, float(charWidth), float(charHeight), 0xffffffffu, kAlignCentre, n);
    if (!end) break;
    line = end + 1;
    y += float(charHeight + spacing);
  }
  const bool force = g_captureWidget == this;
  for (int i = 0; i < buttonCount; ++i) buttons[i].Draw(device, force);
}
