/*
 * A check box that toggles as soon as the mouse goes down inside it, without waiting for the
 * release. Update flips the state and returns true for that one change, and Draw paints the ring,
 * the filling and the caption on either side. Disabling or hiding it also gives up its focus.
 */
#include "ui/gui_check_box.h"

#include <cstring>

#include "framework/input.h"
#include "services/strings.h"

void GuiCheckBox::Setup(const ScreenRect& r, int cw, int ch, int offset, bool right, int) {
  rect = r;
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  captionOffset = offset;
  captionRight = right;
}

void GuiCheckBox::SetCaption(const char* text) {
  caption.clear();
  hotLetter = 0;
  if (!text || !*text) return;
  for (int i = 0; text[i]; ++i) {
    // The mark itself is not copied, so its index is that of the following letter in the stored
    // caption: "Sa&ve" gives "Save" and 2, the v.
    if (text[i] == '&') hotLetter = i;
    else caption += text[i];
  }
}

void GuiCheckBox::SetCaptionId(uint32_t keyHash) { SetCaption(GetLangString(keyHash)); }

void GuiCheckBox::Enable(bool on) {
  enabled = on;
  if (!on) ReleaseFocusOf(this);
}

void GuiCheckBox::Show(bool on) {
  visible = on;
  if (!on) ReleaseFocusOf(this);
}

bool GuiCheckBox::Update() {
  if (!visible || CaptureHeldByOther(this) || !enabled) return false;
  if (g_mousePressed[0] && rect.Contains(g_mouseX, g_mouseY)) {
    g_focusWidget = this;
    checked = !checked;
    PlayClickSound();
    return true;
  }
  return false;
}

void GuiCheckBox::Draw(gfx::Device* device) {
  if (!visible) return;
  drawRoundBox(device, CommonCachedTexture("misc/round_doughnut.tga"), rect, 100, enabled ? 0x4fbbbbbbu : 0x2fbbbbbbu);
  if (checked) drawRoundBox(device, CommonCachedTexture("misc/round_doughnut_hole.tga"), rect, 100, 0x7fffffffu);
  if (caption.empty()) return;
  const uint32_t colour = enabled ? 0xff000000u : 0xff666666u;
  const float cw = float(charWidth), ch = float(charHeight);
  const int top = rect.top + captionOffset;
  const int x = captionRight ? rect.right : rect.left;
  drawString(device, caption.c_str(), float(x), float(top), cw, ch, colour, captionRight ? kAlignLeft : kAlignRight, 0);
  if (hotLetter <= 0) return;
  // A dash a half cell low under the marked letter; a caption on the left starts its
  // length of cells before the box.
  const int start = captionRight ? x : x - int(caption.size()) * charWidth;
  // The dash is half as wide again as a cell, so it starts 40% of a cell early to sit under the
  // letter. With cells of 10 and letter 2 it starts at 20 - 4 = 16 and is 15 wide.
  const int dashX = start + hotLetter * charWidth - (charWidth * 40) / 100;
  drawString(device, "-", float(dashX), float(top + charHeight / 2), float((charWidth * 150) / 100), ch, colour,
             kAlignLeft, 0);
}
