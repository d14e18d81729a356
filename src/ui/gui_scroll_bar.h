// The draggable bar that lists and text boxes embed. While the thumb is dragged the mouse
// is held on the track by writing the position back into g_mouseX and g_mouseY; the mouse
// is virtual, so that only moves the drawn pointer.
#pragma once
#include <cstdint>

#include "ui/widget.h"

class GuiScrollBar {
 public:
  GuiScrollBar() = default;

  // The thumb travels the track's length less its own; at least one pixel, so a thumb as
  // long as the track still has a position to divide by.
  void Setup(const ScreenRect& track, const ScreenRect& wheelArea, int thumbLength, bool vertical, bool rounded);
  void SetRect(const ScreenRect& track, const ScreenRect& wheelArea);
  void SetRange(int n);     // at least 1; the position is clamped into it
  void SetPosition(int p);  // clamped to 0 .. range - 1
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  void Update(bool force = false);
  // A texture replaces the track's default one.
  void Draw(gfx::Device* device, gfx::Texture* trackTexture = nullptr);
  ScreenRect ThumbRect() const;

  ScreenRect track{0, 0, 10, 10};
  ScreenRect wheelArea{0, 0, 10, 10};
  int range = 100;
  int position = 0;
  int step = 1;
  bool dragging = false;
  int thumbLength = 3;
  int travel = 1;
  int grabX = 0, grabY = 0;
  bool vertical = false;
  bool rounded = false;
  bool enabled = true;
  bool visible = true;
};
