/*
 * Turns thumb drags, wheel turns and clicks beside the thumb into a position from 0 to range - 1.
 * SetRect derives the thumb's travel in pixels from the track, and ThumbRect and the drag in
 * Update use it to convert between positions and pixels. An owner that holds the capture itself
 * has to pass force to Update, or the bar ignores the mouse.
 */
#include "ui/gui_scroll_bar.h"

#include <algorithm>

#include "framework/input.h"

namespace {

// The lower bound wins when hi is below lo, a case std::clamp does not allow; a track no longer
// than its thumb brings it about in Update.
int ClampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

void GuiScrollBar::Setup(const ScreenRect& t, const ScreenRect& wheel, int thumb, bool vert, bool round) {
  thumbLength = thumb;
  vertical = vert;
  rounded = round;
  SetRect(t, wheel);
}

void GuiScrollBar::SetRect(const ScreenRect& t, const ScreenRect& wheel) {
  track = t;
  wheelArea = wheel;
  travel = AtLeastOne((vertical ? track.Height() : track.Width()) - thumbLength);
}

void GuiScrollBar::SetRange(int n) {
  range = std::max(1, n);
  position = ClampInt(position, 0, range - 1);
}

void GuiScrollBar::SetPosition(int p) { position = ClampInt(p, 0, range - 1); }

void GuiScrollBar::Enable(bool on) {
  enabled = on;
  if (on) return;
  ReleaseFocusOf(this);
  dragging = false;
}

ScreenRect GuiScrollBar::ThumbRect() const {
  // Range 10 and travel 180 put position 4 at 180 * 4 / 9 = 80 pixels. The product is 64-bit so
  // that a long range cannot overflow it, and the divisor stays 1 for a range of 1.
  const int start = int(int64_t(travel) * position / std::max(1, range - 1));
  ScreenRect r = track;
  if (vertical) {
    r.top = track.top + start;
    r.bottom = r.top + thumbLength;
  } else {
    r.left = track.left + start;
    r.right = r.left + thumbLength;
  }
  return r;
}

void GuiScrollBar::Update(bool force) {
  if (!enabled || !visible) return;
  if (!force && CaptureHeldByOther(this)) return;
  if (range <= 1) return;
  if (dragging) {
    int along;
    if (vertical) {
      g_mouseX = ClampInt(g_mouseX, track.left, track.right - 1);
      g_mouseY = ClampInt(g_mouseY, track.top + grabY, track.bottom - thumbLength - 1 + grabY);
      along = g_mouseY - grabY - track.top;
    } else {
      g_mouseY = ClampInt(g_mouseY, track.top, track.bottom - 1);
      g_mouseX = ClampInt(g_mouseX, track.left + grabX, track.right - thumbLength - 1 + grabX);
      along = g_mouseX - grabX - track.left;
    }
    // On a track longer than its thumb the mouse limits above keep along at travel - 1 or less, so
    // the result stays below range: with travel 180 and range 10, 179 gives 1790 / 180 = 9, the
    // last position.
    SetPosition(int(int64_t(along) * range / travel));
  }
  if (g_mouseWheel && wheelArea.Contains(g_mouseX, g_mouseY))
    SetPosition(int(std::clamp<int64_t>(int64_t(position) - int64_t(step) * g_mouseWheel, 0, range - 1)));
  // Taken after the drag and the wheel, so the press and release below test the thumb where it now
  // stands.
  const ScreenRect thumb = ThumbRect();
  const bool onThumb = thumb.Contains(g_mouseX, g_mouseY);
  if (g_mousePressed[0]) {
    dragging = onThumb;
    if (dragging) {
      grabX = g_mouseX - thumb.left;
      grabY = g_mouseY - thumb.top;
    }
  }
  if (g_mouseReleased[0]) {
    dragging = false;
    if (track.Contains(g_mouseX, g_mouseY) && !onThumb) {
      const bool back = vertical ? g_mouseY < thumb.top : g_mouseX < thumb.left;
      SetPosition(back ? position - step : position + step);
    }
  }
}

void GuiScrollBar::Draw(gfx::Device* device, gfx::Texture* trackTexture) {
  if (!visible) return;
  if (rounded) {
    drawRoundBox(device, trackTexture ? trackTexture : CommonCachedTexture("misc/round_doughnut.tga"), track, 100,
                 0x4faaaaaau);
  } else {
    blit2DTextureFull(device, trackTexture, track, 0x1f000000u, 0.0f, nullptr);
    drawFrame(device, nullptr, track, 2, 0x1f000000u,
              vertical ? kEdgeTop | kEdgeRight | kEdgeBottom : kEdgeLeft | kEdgeRight | kEdgeBottom, 0.0f);
  }
  if (range <= 1) return;
  uint32_t colour = 0x2fffffffu;
  if (enabled && track.Contains(g_mouseX, g_mouseY)) colour = dragging ? 0x4fffffffu : PulseColour(0xffffff, 33.15f);
  ScreenRect thumb = ThumbRect();
  if (rounded) {
    // The cap keeps the sum within the alpha byte; 0x2f becomes 0x6f.
    const uint32_t alpha = std::min<uint32_t>((colour >> 24) + 0x40, 0xff);
    drawRoundBox(device, CommonCachedTexture("misc/round_doughnut_hole.tga"), thumb, 100,
                 (alpha << 24) | (colour & 0xffffffu));
    return;
  }
  if (vertical) thumb.top += 2;
  else thumb.left += 2;
  thumb.right -= 2;
  thumb.bottom -= 2;
  drawBevelFrame(device, nullptr, thumb, 2, dragging, 0x4f000000u, 0x4fffffffu, kEdgeAll, 0.0f);
  FillRect(device, {thumb.left + 2, thumb.top + 2, thumb.right - 2, thumb.bottom - 2}, colour);
}
