// The multi-line text area with word wrap, a vertical scroll bar, a pulsing caret and
// in-line colour codes (byte 1, then alpha, red, green and blue). It keeps the raw text and
// a wrapped copy with a carriage return at every soft break (at most 100 of them); the
// caret indexes the raw text and every position on screen comes from the wrapped copy.
#pragma once
#include <cstdint>
#include <string>

#include "ui/gui_scroll_bar.h"

class GuiTextBox {
 public:
  static constexpr int kMaxSoftBreaks = 100;

  explicit GuiTextBox(int maxLength);

  void Setup(const ScreenRect& rect, int charWidth, int charHeight, int spacing, bool frame);
  void SetRect(const ScreenRect& rect);
  // An equal text does nothing; otherwise the text (null: empty) is cut to the maximum
  // length, and the caret goes to its end.
  void SetText(const char* text);
  // Keeps the last maximum length - 100 characters (none when the maximum is smaller), and
  // follows the end unless the bar is being dragged. The caret goes to the end.
  void AppendText(const char* text);
  // For text that came from outside the game (a peer's chat line): its bytes below 0x20
  // are removed first, so it cannot carry colour codes or breaks of its own.
  void AppendForeignText(const char* text);
  void ScrollToEnd();
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  void Update();
  void Draw(gfx::Device* device);

  void Wrap();
  // The raw index at a column of a wrapped line; before a soft break it stops one short.
  int LineOffset(int column, int line, bool beforeSoftBreak) const;
  // The caret's wrapped line and column.
  void CaretLineColumn(int* line, int* column) const;
  int VisibleRows() const { return rect.Height() / (charHeight + spacing); }
  int CharsPerLine() const { return rect.Width() / charWidth; }

  ScreenRect rect;        // less the scroll strip when the bar is shown
  ScreenRect givenRect;   // as the screen gave it
  int charWidth = 1, charHeight = 1, spacing = 0;
  bool frame = false;
  std::string text;
  std::string wrapped;
  int maxLength = 0;
  uint32_t textColour = 0xff000000u;
  uint32_t disabledTextColour = 0xff444444u;
  uint32_t frameColour = 0x1f000000u;
  uint32_t backColour = 0x0f000000u;
  int caret = 0;
  bool scrollBarShown = true;
  GuiScrollBar scrollBar;
  bool enabled = true;
  bool visible = true;
  bool readOnly = false;

 private:
  void PlaceScrollBar();
};

// The text with every byte below 0x20 removed.
std::string StripControlBytes(const char* text);
