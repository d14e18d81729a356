/*
 * Holds the focus and capture globals and the input, colour and drawing helpers that widgets
 * share. TrackPress points both globals at the pressed widget and clears them on its release; in
 * between, HoverAllowed refuses the hover look to other widgets. The fills go through
 * blit2DTextureFull without a texture or a clip.
 */
#include "ui/widget.h"

#include <algorithm>
#include <cmath>

#include "app/game_time.h"
#include "framework/input.h"
#include "services/sound.h"
#include "services/texture_cache.h"
#include "ui/common.h"

const void* g_focusWidget = nullptr;
const void* g_captureWidget = nullptr;

void ReleaseFocusOf(const void* widget) {
  if (g_focusWidget == widget) ClearFocusAndCapture();
}

void ClearFocusAndCapture() {
  g_focusWidget = nullptr;
  g_captureWidget = nullptr;
}

bool HoverAllowed(const void* widget) {
  return (!g_focusWidget || g_focusWidget == widget) && (!g_captureWidget || g_captureWidget == widget);
}

bool KeyDownOrRepeat(int key) { return g_keyPressed[key] || g_keyRepeat[key]; }

void PlayClickSound() {
  if (g_clickSound) g_clickSound->Play(kSoundSecondary);
}

// The + 1 makes 255 neutral: 255 by 100 gives (256 * 100) >> 8 = 100, while 127 by 128 gives 64.
uint32_t ModulateColour(uint32_t c, uint32_t m) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t a = (c >> shift) & 0xFF, b = (m >> shift) & 0xFF;
    out |= (((a + 1) * b) >> 8) << shift;
  }
  return out;
}

// The sine term runs from 1 to 3, so a scale of 50 pulses between 50 and 150. Keep scale within 0
// to 85, since 3 * 85 = 255 just fits the alpha byte.
uint32_t PulseColour(uint32_t rgb, float scale) {
  const double alpha = (std::sin(10.0 * double(GetGameTime())) + 2.0) * double(scale);
  return (uint32_t(int(alpha)) << 24) | (rgb & 0xFFFFFFu);
}

gfx::Texture* CommonCachedTexture(const char* path) { return GetCachedTexture(TextureKey(path), 0); }

void FillRect(gfx::Device* device, const ScreenRect& rect, uint32_t colour) {
  blit2DTextureFull(device, nullptr, rect, colour, 0.0f, nullptr);
}

void FillAndFrame(gfx::Device* device, const ScreenRect& rect, uint32_t fill, uint32_t frame, uint32_t edges) {
  FillRect(device, rect, fill);
  drawFrame(device, nullptr, rect, 2, frame, edges, 0.0f);
}

int TrackPress(const void* widget, bool inside, bool* pressed) {
  if (inside && g_mousePressed[0]) {
    g_focusWidget = g_captureWidget = widget;
    *pressed = true;
    return kClickPressed;
  }
  if (inside && g_mouseDown[0] && *pressed) return kClickHeld;
  if (g_mouseReleased[0] && *pressed) {
    ClearFocusAndCapture();
    *pressed = false;
    return inside ? kClickClicked : kClickReleasedOutside;
  }
  // Also reached while the button is held outside: pressed stays set, so moving back in reports
  // held again.
  return kClickNone;
}

void MeasureTextLines(const std::string& text, int* lineCount, int* longestLine) {
  // An empty text counts as one line of length 0.
  int lines = 1, longest = 0, run = 0;
  for (char c : text) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  *lineCount = lines;
  *longestLine = longest;
}
