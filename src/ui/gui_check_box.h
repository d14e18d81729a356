// A round tick box with a caption beside it; an ampersand in the caption marks the letter
// after it, which is drawn underlined.
#pragma once
#include <cstdint>
#include <string>

#include "ui/widget.h"

class GuiCheckBox {
 public:
  GuiCheckBox() = default;

  // captionRight: the caption starts at the box's right edge, else it ends at its left
  // edge; the caption's top is the box's top + captionOffset. The last argument is unused.
  void Setup(const ScreenRect& rect, int charWidth, int charHeight, int captionOffset, bool captionRight,
             int unused = 0);
  void SetRect(const ScreenRect& r) { rect = r; }
  void SetCaption(const char* text);
  void SetCaptionId(uint32_t keyHash);
  // Switching off the focused box frees the focus and the capture.
  void Enable(bool on);
  void Show(bool on);
  // True when the box toggled this frame.
  bool Update();
  void Draw(gfx::Device* device);

  ScreenRect rect;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  int hotLetter = 0;  // index of the last ampersand in the given caption; 0 marks nothing
  std::string caption;
  int charWidth = 1, charHeight = 1;
  int captionOffset = 0;
  bool captionRight = true;
};
