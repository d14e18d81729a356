/*
 * Runs the hover help and the push button built around it. Each frame Update should come before
 * Draw: it reads the mouse, advances the tooltip's timers, places its box and tracks the press,
 * and Draw shows the resulting state. A button owns its tooltip and passes its own rectangle and
 * cell size on as the anchor and text size. The capture globals are shared with other widgets and
 * keep them from reacting during someone else's press.
 */
#include "ui/gui_button.h"

#include <algorithm>
#include <cstring>

#include "app/app_globals.h"
#include "framework/input.h"
#include "services/strings.h"

// -------------------------------------------------------------------------------- tooltip

void GuiTooltip::Setup(const ScreenRect& a, int cw, int ch, int sp, int offset) {
  anchor = a;
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  spacing = std::max(0, sp);
  lineOffset = offset;
}

void GuiTooltip::SetText(const char* t) {
  if (!t) t = "";
  // Replacing one text by another restarts the hover delay, while setting the first text or the
  // same one again leaves the timers alone.
  if (hideOnTextChange && !text.empty() && text != t) {
    hoverTime = 0;
    shown = false;
    suppressed = false;
  }
  text = t;
  MeasureTextLines(text, &lineCount, &longestLine);
}

void GuiTooltip::SetTextId(uint32_t keyHash) { SetText(GetLangString(keyHash)); }

void GuiTooltip::Update(float dt) {
  // While a widget holds the capture the whole state stands still, including the last mouse
  // position, so movement during a drag counts as a move afterwards.
  if (g_captureWidget) return;
  if (text.empty()) {
    suppressed = false;
    return;
  }
  const bool moved = g_mouseX != lastMouseX || g_mouseY != lastMouseY;
  const bool inside = anchor.Contains(g_mouseX, g_mouseY);
  // The order matters: a move that also leaves the anchor sets the flag and the next line clears
  // it, so coming back can show the tip again.
  if (shown && moved) suppressed = true;
  if (!inside) suppressed = false;
  if (suppressed || !inside || moved || g_mouseDown[0] || g_mouseDown[1]) {
    hoverTime = 0;
    shown = false;
    lastMouseX = g_mouseX;
    lastMouseY = g_mouseY;
    return;
  }
  hoverTime += dt;
  if (hoverTime <= 0.5f) {
    lastMouseX = g_mouseX;
    lastMouseY = g_mouseY;
    shownTime = 0;
    return;
  }
  shownTime += dt;
  shown = true;
  // Three spare cells surround the longest line: 10 characters of width 8 give 13 * 8 / 2 = 52
  // pixels on each side of the cursor.
  const int half = ((longestLine + 3) * charWidth) / 2;
  const int lineHeight = charHeight + spacing;
  tip.left = g_mouseX - half;
  tip.right = g_mouseX + half;
  tip.top = g_mouseY + (lineOffset + 2) * lineHeight;
  tip.bottom = g_mouseY + (lineCount + lineOffset + 2) * lineHeight;
  if (tip.right > g_screenWidth) {
    const int excess = tip.right - g_screenWidth;
    tip.left -= excess;
    tip.right -= excess;
  }
  // Done after the right edge, so a tip wider than the screen keeps its left side, where lines
  // begin, in view.
  if (tip.left < 0) {
    tip.right -= tip.left;
    tip.left = 0;
  }
  lastMouseX = g_mouseX;
  lastMouseY = g_mouseY;
}

// The fade-in reaches 1 after 1/6 s. At 32.5 s the fade-out gives 1 - 2.5 * 0.2 = 0.5, returned as
// 127.
int GuiTooltip::FadeAlpha() const {
  float a = std::clamp(shownTime * 6.0f, 0.0f, 1.0f);
  if (shownTime > 30.0f) a = std::clamp(1.0f - (shownTime - 30.0f) * 0.2f, 0.0f, 1.0f);
  return int(a * 255.0f);
}

void GuiTooltip::Draw(gfx::Device* device) {
  if (!shown || text.empty()) return;
  flushText2DBatch(device);
  const uint32_t fade = (uint32_t(FadeAlpha()) << 24) | 0xffffffu;
  const uint32_t textC = ModulateColour(textColour, fade), backC = ModulateColour(backColour, fade);
  drawRoundBox(device, CommonCachedTexture("misc/round_button.tga"), tip, charWidth, backC);
  int x = tip.left + charWidth;
  if (alignment == kAlignCentre) x = (tip.left + tip.right) / 2;
  else if (alignment == kAlignRight) x = tip.right - charWidth;
  float y = float(tip.top) + float(spacing / 2);
  const char* line = text.c_str();
  for (;;) {
    const char* end = std::strchr(line, '\n');
    const int n = end ? int(end - line) : int(std::strlen(line));
    // A count of 0 would mean the whole rest, so empty lines draw nothing.
    if (n > 0)
      drawString(device, line, float(x), y, float(charWidth), float(charHeight), textC, alignment, n);
    if (!end) break;
    line = end + 1;
    y += float(charHeight + spacing);
  }
}

// --------------------------------------------------------------------------------- button

GuiButton::GuiButton() {
  tooltip.textColour = 0xbfffffffu;
  tooltip.backColour = 0x7f7e6a41u;
}

void GuiButton::Setup(const ScreenRect& r, int cw, int ch, int sp, uint32_t mask) {
  rect = r;
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  spacing = std::max(0, sp);
  captionMask = mask;
  tooltip.Setup(rect, charWidth, charHeight, spacing, 0);
}

// The tooltip keeps its own copy of the rectangle, so it has to follow or it would answer at the
// old place.
void GuiButton::SetRect(const ScreenRect& r) {
  rect = r;
  tooltip.Setup(rect, charWidth, charHeight, spacing, 0);
}

void GuiButton::SetText(const char* text) { caption = text ? text : ""; }
void GuiButton::SetTextId(uint32_t keyHash) { SetText(GetLangString(keyHash)); }

void GuiButton::SetColors(uint32_t textColour, uint32_t backColour) {
  tooltip.textColour = textColour;
  tooltip.backColour = backColour;
}

void GuiButton::SetTextures(gfx::Texture* normal, gfx::Texture* pressedTex) {
  normalTexture = normal;
  pressedTexture = pressedTex;
}

void GuiButton::Enable(bool on) {
  enabled = on;
  if (on) return;
  ReleaseFocusOf(this);
  pressed = false;  // the press ends with the capture it held
}

int GuiButton::Update(float dt, bool force) {
  if (!visible) return kClickNone;
  if (!force && CaptureHeldByOther(this)) return kClickNone;
  // Comes before the enabled test, so a disabled button can still explain itself.
  tooltip.Update(dt);
  if (!enabled) return kClickNone;
  const int code = TrackPress(this, rect.Contains(g_mouseX, g_mouseY), &pressed);
  if (code == kClickClicked && clickSound) PlayClickSound();
  return code;
}

void GuiButton::Draw(gfx::Device* device, bool force) {
  if (!visible) return;
  const bool hover = rect.Contains(g_mouseX, g_mouseY) && (force || HoverAllowed(this));
  gfx::Texture* tex = pressed ? pressedTexture : normalTexture;
  if (!tex) tex = CommonCachedTexture(pressed ? "misc/round_button_in.tga" : "misc/round_button.tga");
  drawRoundBox(device, tex, rect, charHeight, hover ? hoverColour : normalColour);
  // Limits the caption to whole cells: a width of 100 with cells of 8 allows 12 characters. A
  // result of 0 must skip the drawing, since that count would mean no limit.
  const int maxChars = rect.Width() / charWidth;
  if (!caption.empty() && maxChars > 0) {
    float x = float((rect.left + rect.right) / 2), y = float(rect.top + spacing);
    if (pressed) {
      x += float(ScaleX(1));
      y += float(ScaleY(1));
    }
    // The mask picks the colour and a disabled button lowers its alpha: 0xff000000 becomes
    // 0x4f000000.
    const uint32_t colour = captionMask & (enabled ? 0xffffffffu : 0x4fffffffu);
    drawString(device, caption.c_str(), x, y, float(charWidth), float(charHeight), colour, kAlignCentre, maxChars);
  }
  tooltip.Draw(device);
}
