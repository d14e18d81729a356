/*
 * Edits, wraps and draws a multi-line text. Changes go into the raw text, after which Wrap
 * rebuilds the wrapped copy and the scroll range; LineOffset and CaretLineColumn translate between
 * a raw index and a line and column of that copy. Update takes the mouse click first, then typing
 * and deleting, then caret keys, so those keys work on a fresh copy. Draw walks the wrapped copy
 * from its start and shows the rows from the scroll position on. Code that alters the raw text
 * directly has to call Wrap before either translation is used.
 */
#include "ui/gui_text_box.h"

#include <algorithm>

#include "framework/input.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Bytes of the unit at i: a whole colour code, or one character.
size_t UnitLength(const std::string& s, size_t i) {
  // A code cut off by the end of the text counts as one character, so the four bytes after it are
  // read only when they exist.
  if (s[i] != kColourCode || i + 4 >= s.size()) return 1;
  for (size_t k = 1; k <= 4; ++k)
    if (s[i + k] == 0) return 1;
  return 5;
}

// The raw text holds characters and line feeds; a carriage return would read as a soft
// break, so none is kept.
std::string WithoutCarriageReturns(const char* t) {
  std::string s;
  for (; t && *t; ++t)
    if (*t != '\r') s += *t;
  return s;
}

}  // namespace

std::string StripControlBytes(const char* t) {
  std::string s;
  // The cast matters where char is signed: letters from 0x80 up would be negative there and be
  // removed with the control bytes.
  for (; t && *t; ++t)
    if (uint8_t(*t) >= 0x20) s += *t;
  return s;
}

GuiTextBox::GuiTextBox(int maxLen) : maxLength(std::max(0, maxLen)) {
  text.reserve(size_t(maxLength) + 1);
}

// PlaceScrollBar has to run before Wrap, because Wrap takes its line width from the rect that the
// scroll strip has narrowed. The character sizes come first, as CharsPerLine and VisibleRows
// divide by them.
void GuiTextBox::Setup(const ScreenRect& r, int cw, int ch, int sp, bool withFrame) {
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  spacing = std::max(0, sp);
  frame = withFrame;
  givenRect = r;
  PlaceScrollBar();
  Wrap();
}

void GuiTextBox::SetRect(const ScreenRect& r) {
  const bool changed = r.left != givenRect.left || r.top != givenRect.top || r.right != givenRect.right ||
                       r.bottom != givenRect.bottom;
  givenRect = r;
  PlaceScrollBar();
  if (changed) Wrap();
}

void GuiTextBox::PlaceScrollBar() {
  // Starting again from givenRect keeps repeated calls from taking the strip off twice. On a
  // screen 1600 wide the strip is ScaleX(10) = 20 pixels.
  rect = givenRect;
  if (!scrollBarShown) return;
  const int strip = ScaleX(10);
  rect.right = givenRect.right - strip;
  scrollBar.Setup({givenRect.right - strip, givenRect.top, givenRect.right, givenRect.bottom}, givenRect, ScaleY(15),
                  true, false);
}

void GuiTextBox::SetText(const char* t) {
  std::string s = WithoutCarriageReturns(t);
  if (s.size() > size_t(maxLength)) s.resize(size_t(maxLength));
  // Compared after the cut, so an overlong text set again also counts as equal and leaves the
  // caret and the wrapping alone.
  if (s == text) return;
  text = std::move(s);
  Wrap();
  caret = int(text.size());
}

void GuiTextBox::AppendText(const char* t) {
  text += WithoutCarriageReturns(t);
  const size_t keep = size_t(std::max(0, maxLength - 100));
  // The oldest characters go: with a maximum of 1000 the last 900 stay, which leaves 100 free for
  // typing.
  if (text.size() > keep) text.erase(0, text.size() - keep);
  Wrap();
  if (!scrollBar.dragging) ScrollToEnd();
  caret = int(text.size());
}

void GuiTextBox::AppendForeignText(const char* t) { AppendText(StripControlBytes(t).c_str()); }

void GuiTextBox::ScrollToEnd() {
  // Taking the larger value moves the view forward or leaves it where it is, never back.
  scrollBar.SetPosition(std::max(scrollBar.position, scrollBar.range - VisibleRows()));
}

void GuiTextBox::Enable(bool on) {
  enabled = on;
  // Update returns early for a disabled box, so it would not reach its own release of the focus.
  if (!on) ReleaseFocusOf(this);
}

// Copies the text unit by unit and breaks a line as soon as it holds c bytes. With c = 10, "hello
// world" reaches ten at "hello worl"; the break goes in after the space, and the new line starts
// with n = 4 for "worl". A colour code counts as its five bytes.
void GuiTextBox::Wrap() {
  const int c = AtLeastOne(CharsPerLine());
  wrapped.clear();
  wrapped.reserve(text.size() + kMaxSoftBreaks);
  int n = 0, lines = 1, breaks = 0;
  size_t lineStart = 0;  // in the wrapped copy
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      wrapped += '\n';
      ++i;
      n = 0;
      ++lines;
      lineStart = wrapped.size();
      continue;
    }
    const size_t unit = UnitLength(text, i);
    wrapped.append(text, i, unit);
    i += unit;
    n += int(unit);
    // Once the soft breaks are used up, the rest is copied as it is and only line feeds start new
    // lines.
    if (n <= c - 1 || breaks >= kMaxSoftBreaks) continue;
    // Break after the nearest whitespace of this line (never one inside a colour code), or
    // after the character just copied.
    size_t at = wrapped.size();
    for (size_t k = lineStart; k < wrapped.size(); k += UnitLength(wrapped, k))
      if (IsSpace(wrapped[k])) at = k + 1;
    wrapped.insert(at, 1, '\r');
    ++breaks;
    ++lines;
    lineStart = at + 1;
    // The carried characters already stand on the new line.
    n = int(wrapped.size() - lineStart);
  }
  scrollBar.SetRange(lines - 1);
  // The new text may have fewer lines than the view was scrolled to.
  scrollBar.SetPosition(std::min(lines - 1, scrollBar.position));
}

int GuiTextBox::LineOffset(int column, int line, bool beforeSoftBreak) const {
  int raw = 0;
  size_t w = 0;
  for (int passed = 0; passed < line && w < wrapped.size(); ++w) {
    if (IsLineEnd(wrapped[w])) ++passed;
    if (wrapped[w] != '\r') ++raw;
  }
  for (int col = 0; col < column && w < wrapped.size() && !IsLineEnd(wrapped[w]); ++col, ++w) ++raw;
  // The raw index at a soft break is also the start of the next line, where the caret would show;
  // one less keeps it on this line.
  if (beforeSoftBreak && w < wrapped.size() && wrapped[w] == '\r') --raw;
  return raw;
}

void GuiTextBox::CaretLineColumn(int* line, int* column) const {
  int l = 0, col = 0, raw = 0;
  size_t w = 0;
  for (; raw < caret && w < wrapped.size(); ++w) {
    const char ch = wrapped[w];
    if (IsLineEnd(ch)) {
      ++l;
      col = 0;
    } else {
      ++col;
    }
    if (ch != '\r') ++raw;
  }
  // At a soft break the caret shows at the start of the next line.
  if (w < wrapped.size() && wrapped[w] == '\r') {
    ++l;
    col = 0;
  }
  *line = l;
  *column = col;
}

void GuiTextBox::Update() {
  if (!visible || CaptureHeldByOther(this) || !enabled) return;
  const bool inside = rect.Contains(g_mouseX, g_mouseY);
  if (g_mousePressed[0] && inside) {
    g_focusWidget = this;
    // The added third of a character makes a click in the right part of a cell choose the gap
    // after it: with a width of 12, a click 8 pixels in gives (4 + 8) / 12 = 1.
    const int col = (charWidth / 3 + g_mouseX - spacing - rect.left) / charWidth;
    const int line = (g_mouseY - rect.top - spacing) / (charHeight + spacing) + scrollBar.position;
    caret = LineOffset(col, line, false);
  }
  if (g_focusWidget == this && !readOnly) {
    caret = std::clamp(caret, 0, int(text.size()));  // screens may have changed the text
    bool edited = false;
    for (int c = 1; c < 256; ++c) {
      if (!g_charTyped[c] || int(text.size()) >= maxLength) continue;
      text.insert(size_t(caret), 1, char(c));
      ++caret;
      edited = true;
    }
    // The caret keys below read the wrapped copy, so it must match the text again by then.
    if (edited) Wrap();
    if (KeyDownOrRepeat(dik::kBackspace) && !text.empty() && caret > 0) {
      text.erase(size_t(caret - 1), 1);
      --caret;
      Wrap();
    }
    if (KeyDownOrRepeat(dik::kDelete) && caret < int(text.size())) {
      text.erase(size_t(caret), 1);
      Wrap();
    }
    if (KeyDownOrRepeat(dik::kEnter) && int(text.size()) < maxLength) {
      text.insert(size_t(caret), 1, '\n');
      ++caret;
      Wrap();
    }
    int line = 0, col = 0;
    CaretLineColumn(&line, &col);
    if (g_keyPressed[dik::kHome]) caret = IsCtrlDown() ? 0 : LineOffset(0, line, false);
    // Column 1000 serves as "past the end": LineOffset stops earlier at the line's break.
    if (g_keyPressed[dik::kEnd]) caret = IsCtrlDown() ? int(text.size()) : LineOffset(1000, line, true);
    if (KeyDownOrRepeat(dik::kLeft)) --caret;
    if (KeyDownOrRepeat(dik::kRight)) ++caret;
    // The keys above may have moved the caret, so Up and Down need its line and column afresh. An
    // index just outside the text does no harm here, and the clamp below brings it back.
    CaretLineColumn(&line, &col);
    if (KeyDownOrRepeat(dik::kUp)) caret = line == 0 ? 0 : LineOffset(col, line - 1, true);
    // On the last line this runs off the wrapped copy and puts the caret at the end of the text.
    if (KeyDownOrRepeat(dik::kDown)) caret = LineOffset(col, line + 1, true);
    caret = std::clamp(caret, 0, int(text.size()));
    if ((g_mousePressed[0] || g_mousePressed[1]) && !inside) ClearFocusAndCapture();
  }
  if (scrollBarShown) scrollBar.Update(false);
}

void GuiTextBox::Draw(gfx::Device* device) {
  if (!visible) return;
  if (frame) {
    uint32_t fc = frameColour;
    // Roughly halves the alpha and keeps the colour: 0x1f becomes (32 * 127) >> 8 = 0x0f.
    if (!enabled) fc = ((((fc >> 24) + 1) * 127) >> 8) << 24 | (fc & 0xffffffu);
    FillAndFrame(device, rect, backColour, fc, kEdgeAll);
  }
  const int rows = VisibleRows(), first = scrollBar.position;
  uint32_t colour = enabled ? textColour : disabledTextColour;
  int line = 0;
  // Lines above the view are walked as well, since a colour code there still sets the colour of
  // the visible ones.
  for (size_t w = 0; w <= wrapped.size() && line < first + rows; ++line) {
    size_t end = w;
    while (end < wrapped.size() && !IsLineEnd(wrapped[end])) ++end;
    const std::string piece = wrapped.substr(w, end - w);
    if (line >= first && !piece.empty())
      drawString(device, piece.c_str(), float(rect.left + spacing),
                 float(rect.top + spacing + (line - first) * (charHeight + spacing)), float(charWidth),
                 float(charHeight), colour, kAlignLeft, 0);
    // A colour code stays in force to the end of the text.
    for (size_t k = 0; k < piece.size(); k += UnitLength(piece, k))
      if (UnitLength(piece, k) == 5)
        colour = uint32_t(uint8_t(piece[k + 1])) << 24 | uint32_t(uint8_t(piece[k + 2])) << 16 |
                 uint32_t(uint8_t(piece[k + 3])) << 8 | uint8_t(piece[k + 4]);
    // Steps over the break; after the last line this passes the size and ends the loop.
    w = end + 1;
  }
  if (enabled && g_focusWidget == this && !readOnly) {
    int cl = 0, cc = 0;
    CaretLineColumn(&cl, &cc);
    if (cc <= CharsPerLine() && cl >= first && cl < first + rows) {
      const int x = rect.left + spacing + cc * charWidth;
      const int y = rect.top + spacing + (cl - first) * (charHeight + spacing);
      FillRect(device, {x, y, x + std::max(2, charWidth / 5), y + charHeight}, PulseColour(0x010101, 84.15f));
    }
  }
  if (scrollBarShown) scrollBar.Draw(device);
}
