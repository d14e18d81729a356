// The single-line text input. It shows the tail of a long text, keeping the last cell for
// the caret, and keeps the focus until another widget takes it.
#pragma once
#include <string>

#include "ui/widget.h"

class GuiEditField {
 public:
  explicit GuiEditField(int maxLength);

  // The text starts inset pixels right of the left edge and below the top edge.
  void Setup(const ScreenRect& rect, int charWidth, int charHeight, int inset);
  void SetRect(const ScreenRect& r) { rect = r; }
  void SetText(const char* text);  // at most the maximum length; caret 0
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  // 28 (the Enter key) when Enter went down while the field had the focus, else 0.
  int Update();
  void Draw(gfx::Device* device);
  // Characters of the text not shown at the left.
  int SkippedChars() const;

  ScreenRect rect;
  int charWidth = 1, charHeight = 1, inset = 0;
  std::string text;
  int maxLength = 0;
  int caret = 0;
  bool enabled = true;
  bool visible = true;
};
