/*
 * Edits one line of text at a caret while the global focus points at this field. A press inside
 * takes the focus, and Update then applies typed characters, deletions and caret moves in that
 * order. Draw works out where the shown tail starts from the text's length alone, not from the
 * caret.
 */
#include "ui/gui_edit_field.h"

#include <algorithm>

#include "framework/input.h"

GuiEditField::GuiEditField(int maxLen) : maxLength(std::max(0, maxLen)) {}

void GuiEditField::Setup(const ScreenRect& r, int cw, int ch, int in) {
  rect = r;
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  inset = in;
}

void GuiEditField::SetText(const char* t) {
  text = t ? t : "";
  if (text.size() > size_t(maxLength)) text.resize(size_t(maxLength));
  caret = 0;
}

void GuiEditField::Enable(bool on) {
  enabled = on;
  if (!on) ReleaseFocusOf(this);
}

int GuiEditField::Update() {
  if (!visible || CaptureHeldByOther(this) || !enabled) return 0;
  if (g_mousePressed[0] && rect.Contains(g_mouseX, g_mouseY)) g_focusWidget = this;
  else if (g_focusWidget != this) return 0;
  caret = std::clamp(caret, 0, int(text.size()));  // callers may have changed the text
  for (int c = 1; c < 256; ++c) {
    // Tested for each character, since several can arrive in one frame; once the field is full the
    // others are dropped.
    if (!g_charTyped[c] || int(text.size()) >= maxLength) continue;
    text.insert(size_t(caret), 1, char(c));
    ++caret;
  }
  if (KeyDownOrRepeat(dik::kBackspace) && !text.empty() && caret > 0) {
    text.erase(size_t(caret - 1), 1);
    --caret;
  }
  if (KeyDownOrRepeat(dik::kDelete) && caret < int(text.size())) text.erase(size_t(caret), 1);
  if (g_keyPressed[dik::kHome]) caret = 0;
  if (g_keyPressed[dik::kEnd]) caret = int(text.size());
  if (KeyDownOrRepeat(dik::kLeft) && caret > 0) --caret;
  if (KeyDownOrRepeat(dik::kRight) && caret < int(text.size())) ++caret;
  // Enter is reported after the edits, so the caller finds the characters typed in the same frame
  // already in the text.
  return g_keyPressed[dik::kEnter] ? dik::kEnter : 0;
}

int GuiEditField::SkippedChars() const {
  // A width of 100 with characters of 10 gives 10 cells, 9 for text and 1 for the caret: 12
  // characters skip 12 + 1 - 10 = 3, while 9 skip none.
  const int cells = rect.Width() / charWidth;
  const int length = int(text.size());
  // A field narrower than a cell shows nothing.
  return length > cells - 1 ? std::min(length, length + 1 - cells) : 0;
}

void GuiEditField::Draw(gfx::Device* device) {
  if (!visible) return;
  const uint32_t frameColour = enabled ? 0x0f010101u : 0x07010101u;
  FillAndFrame(device, rect, frameColour, frameColour, kEdgeAll);
  const int skipped = SkippedChars();
  drawString(device, text.c_str() + skipped, float(rect.left + inset), float(rect.top + inset), float(charWidth),
             float(charHeight), enabled ? 0xff000000u : 0xff444444u, kAlignLeft, 0);
  if (!enabled || g_focusWidget != this) return;
  // Left of the shown tail the caret stands left of the field, as the text it marks does.
  const int x = rect.left + inset + charWidth * (caret - skipped);
  const int y = rect.top + inset;
  FillRect(device, {x, y, x + std::max(2, charWidth / 5), y + charHeight}, PulseColour(0x010101, 84.15f));
}
