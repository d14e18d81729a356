/*
 * Shows a picture as a button and leaves the press handling to TrackPress, adding a toggle state,
 * a click sound and a tooltip. A change of the rectangle is passed on to the tooltip, so the two
 * keep the same area. Update and Draw take a force flag that lets them react to the mouse while
 * another widget holds the capture.
 */
#include "ui/gui_image_button.h"

#include "framework/input.h"
#include "services/strings.h"

void GuiImageButton::Setup(const ScreenRect& r, gfx::Texture* img, gfx::Texture* alt) {
  rect = r;
  image = img;
  alternate = alt;
  toggle = alt != nullptr;
  tooltip.SetRect(rect);
}

void GuiImageButton::SetRect(const ScreenRect& r) {
  rect = r;
  tooltip.SetRect(rect);
}

void GuiImageButton::SetTooltip(int cw, int ch, int sp, const char* text, uint32_t textColour, uint32_t backColour) {
  tooltip.Setup(rect, cw, ch, sp, 0);
  tooltip.SetText(text);
  tooltip.textColour = textColour;
  tooltip.backColour = backColour;
}

void GuiImageButton::SetTooltipIdEx(int cw, int ch, int sp, uint32_t keyHash, uint32_t textColour,
                                    uint32_t backColour) {
  SetTooltip(cw, ch, sp, GetLangString(keyHash), textColour, backColour);
}

void GuiImageButton::Enable(bool on) {
  enabled = on;
  if (on) return;
  ReleaseFocusOf(this);
  // Update stops before TrackPress on a disabled button, so a press still marked here would stay
  // marked.
  pressed = false;
}

int GuiImageButton::Update(float dt, bool force) {
  if (!visible) return kClickNone;
  if (!force && CaptureHeldByOther(this)) return kClickNone;
  // Comes before the enabled test, so a disabled button still runs its tooltip.
  tooltip.Update(dt);
  if (!enabled) return kClickNone;
  const int code = TrackPress(this, rect.Contains(g_mouseX, g_mouseY), &pressed);
  if (code == kClickReleasedOutside) return kClickNone;  // an image button reports no miss
  if (code == kClickClicked) {
    toggled = !toggled;
    PlayClickSound();
  }
  return code;
}

void GuiImageButton::Draw(gfx::Device* device, bool force) {
  if (!visible) return;
  const bool hover = rect.Contains(g_mouseX, g_mouseY) && (force || HoverAllowed(this));
  gfx::Texture* picture = toggle && !toggled ? alternate : image;
  ScreenRect r = rect;
  // At rest or pressed, the picture is squeezed by one pixel from the left and the top; hovering
  // gives it the full rectangle.
  if (!hover || pressed) {
    r.left += 1;
    r.top += 1;
  }
  blit2DTextureFull(device, picture, r, enabled ? 0xffffffffu : 0x7fffffffu, 0.0f, nullptr);
  if (hover) {
    const uint32_t light = 0xff888888u, dark = 0xff444444u;
    drawFrame(device, nullptr, rect, 2, pressed ? dark : light, kEdgeLeft | kEdgeTop, 0.0f);
    drawFrame(device, nullptr, rect, 2, pressed ? light : dark, kEdgeRight | kEdgeBottom, 0.0f);
  }
  tooltip.Draw(device);
}
