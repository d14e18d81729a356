/*
 * Runs two drop-down lists, one over texts copied into fixed-width slots and one over the flags.
 * Both are laid out by LayOut, read the mouse of an open list through UpdateOpen and share the
 * drawing helpers, so a change to the row geometry has to be made in all of these together. A
 * press on the closed box opens the list and takes the global focus and capture. Later frames go
 * to UpdateOpen until the list closes, and the end of Update then gives the capture back.
 */
#include "ui/gui_drop_list.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "app/app_globals.h"
#include "framework/input.h"
#include "services/strings.h"
#include "ui/common.h"

namespace {

// The three rectangles: the box; the open list below it down to the scroll strip; the
// strip, one character wide at the list's right. The scroll bar's position is the first
// row shown.
void LayOut(const ScreenRect& rect, int rows, int cw, int ch, int sp, ScreenRect* closed, ScreenRect* list,
            ScreenRect* scroll, GuiScrollBar* bar) {
  *closed = rect;
  const int height = rows * (ch + sp);
  *list = {rect.left, rect.bottom, rect.right - cw, rect.bottom + height};
  *scroll = {rect.right - cw, rect.bottom, rect.right, rect.bottom + height};
  bar->Setup(*scroll, *list, ch + sp, true, false);
}

// The row under the mouse of an open list, counted from the box's top.
int RowUnderMouse(const ScreenRect& closed, int ch, int sp, int scrollPos) {
  // The rows start at ch + 2 * sp below the box's top, so the box is taken to be that high. With
  // top 100, ch 16 and sp 2 the first row starts at 120; a mouse at 140 gives 20 / 18 = 1, and a
  // scroll position of 3 makes it row 4.
  return (g_mouseY - closed.top - ch - 2 * sp) / (ch + sp) + scrollPos;
}

bool AnyButtonPressed() { return g_mousePressed[0] || g_mousePressed[1] || g_mousePressed[2]; }

// Shared by both lists: the open list's input; true when a row was picked.
struct OpenInput {
  bool closeNow = false;
  bool picked = false;
  // Counted from the first item, not from the first row shown. It may lie past the last item, so
  // the callers check it.
  int row = 0;
};

OpenInput UpdateOpen(const void* self, const ScreenRect& closed, const ScreenRect& list, const ScreenRect& scroll,
                     GuiScrollBar* bar, int ch, int sp, int* hoverRow) {
  OpenInput in;
  if (AnyButtonPressed() && !list.Contains(g_mouseX, g_mouseY) && !scroll.Contains(g_mouseX, g_mouseY)) {
    in.closeNow = true;
    return in;
  }
  // The capture belongs to the list, not to its bar, so the bar is forced or it would ignore the
  // mouse. It runs before the row test because a drag pulls the mouse back onto the strip, which
  // keeps the end of a drag from picking a row, and because the row needs the new scroll position.
  bar->Update(g_captureWidget == self);
  if (list.Contains(g_mouseX, g_mouseY)) {
    *hoverRow = RowUnderMouse(closed, ch, sp, bar->position);
    // Picking on the release lets one press on the box, dragged down to a row and let go, open and
    // pick in one move.
    if (g_mouseReleased[0]) {
      in.picked = true;
      in.row = *hoverRow;
    }
  }
  return in;
}

void DrawClosedBox(gfx::Device* device, const void* self, const ScreenRect& box, bool enabled, bool open, int cw) {
  if (!enabled) {
    FillAndFrame(device, box, 0x1f000000u, 0x1f000000u, kEdgeAll);
    return;
  }
  FillAndFrame(device, box, 0x0f000000u, 0x0f000000u, kEdgeAll);
  const ScreenRect cell{box.right - (3 * cw) / 2, box.top, box.right, box.bottom};
  drawFrame(device, nullptr, cell, 2, 0x0f000000u, kEdgeAll, 0.0f);
  const ScreenRect arrow{cell.left + ScaleX(2), cell.top + ScaleX(4), cell.right - ScaleX(2), cell.bottom - ScaleX(4)};
  // Closed, the arrow is drawn with top and bottom swapped, pointing down.
  const Rect2D uv = open ? Rect2D{0, 0, 1, 1} : Rect2D{0, 1, 1, 0};
  blit2DTexture(device, g_commonTextures[kTexArrow], uv, arrow, 0x6f000000u, 0.0f, nullptr);
  if (box.Contains(g_mouseX, g_mouseY) && (!g_captureWidget || g_captureWidget == self))
    FillRect(device, cell, 0x2f000000u);
}

// The open list's cover and frame: the desktop picture that lies under it hides what the
// screen drew there.
void DrawOpenBackground(gfx::Device* device, const ScreenRect& list) {
  // Text drawn earlier may still wait in the batch; sent out after the cover, it would show on top
  // of the list.
  flushText2DBatch(device);
  const float w = float(std::max(1, g_screenWidth)), h = float(std::max(1, g_screenHeight));
  const Rect2D uv{float(list.left) / w, float(list.top) / h, float(list.right) / w, float(list.bottom) / h};
  blit2DTexture(device, g_commonTextures[kTexDesktop], uv, list, 0xffffffffu, 0.0f, nullptr);
  FillAndFrame(device, list, 0x0f000000u, 0x0f000000u, kEdgeLeft | kEdgeRight | kEdgeBottom);
}

// The top of row i of an open list.
int RowTop(const ScreenRect& closed, int ch, int sp, int i) { return closed.top + ch + 3 * sp + i * (ch + sp); }

// The band reaches one spacing above the text, so neighbouring bands meet without a gap and cover
// the same pixels that RowUnderMouse assigns to the row.
void DrawHover(gfx::Device* device, const ScreenRect& list, int y, int ch, int sp) {
  FillRect(device, {list.left, y - sp, list.right, y + ch}, 0x2f000000u);
}

}  // namespace

// -------------------------------------------------------------------------------- drop list

GuiDropList::GuiDropList(int cap, int width) {
  capacity = std::max(4, cap);
  slotWidth = std::max(16, width);
  slots.assign(size_t(capacity) * size_t(slotWidth), 0);
}

void GuiDropList::Setup(const ScreenRect& rect, int rows, int cw, int ch, int sp) {
  visibleRows = std::max(1, rows);
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  spacing = std::max(0, sp);
  SetRect(rect);
}

void GuiDropList::SetRect(const ScreenRect& rect) {
  LayOut(rect, visibleRows, charWidth, charHeight, spacing, &closedRect, &listRect, &scrollRect, &scrollBar);
  // The range counts possible first rows: 10 items in 4 rows give 7 positions, 0 to 6, the last
  // showing items 6 to 9. With no more items than rows the value is 1 or less, SetRange makes it 1
  // and the bar stays still.
  scrollBar.SetRange(count - visibleRows + 1);
}

void GuiDropList::AddItem(const char* text) {
  // Growing may move the whole block, so pointers got from Item before this are no longer valid.
  if (count == capacity) {
    capacity *= 2;
    slots.resize(size_t(capacity) * size_t(slotWidth), 0);
  }
  CopyText(&slots[size_t(count) * size_t(slotWidth)], unsigned(slotWidth), text ? text : "");
  ++count;
  scrollBar.SetRange(count - visibleRows + 1);
}

void GuiDropList::AddItems(const char* const* texts, int n) {
  for (int i = 0; i < n; ++i) AddItem(texts[i]);
}

void GuiDropList::AddItemIds(const uint32_t* keyHashes, int n) {
  for (int i = 0; i < n; ++i) AddItem(GetLangString(keyHashes[i]));
}

void GuiDropList::RemoveLast() {
  if (count > 0) --count;
  // An emptied list makes count - 1 equal to -1; the outer max brings the selection back to 0.
  selection = std::max(0, std::min(selection, count - 1));
}

void GuiDropList::Clear() {
  std::fill(slots.begin(), slots.end(), 0);
  count = 0;
  selection = 0;
}

void GuiDropList::SetSelection(int index) {
  if (index >= 0 && index < count) selection = index;
}

void GuiDropList::SelectByName(const char* text) {
  if (!text) return;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(Item(i), text) == 0) selection = i;
}

const char* GuiDropList::Item(int index) const {
  // Tested against count, not capacity: the text of a removed item is still in its slot.
  if (index < 0 || index >= count) return "";
  return &slots[size_t(index) * size_t(slotWidth)];
}

void GuiDropList::Enable(bool on) {
  enabled = on;
  if (on) return;
  // Update leaves at once when the list is disabled and does not reach its own release, so the
  // capture is freed here.
  ReleaseFocusOf(this);
  open = false;
}

bool GuiDropList::Update() {
  if (!visible || CaptureHeldByOther(this) || !enabled) return false;
  bool changed = false;
  if (open) {
    OpenInput in = UpdateOpen(this, closedRect, listRect, scrollRect, &scrollBar, charHeight, spacing, &hoverRow);
    if (in.closeNow) {
      open = false;
    } else {
      // Fewer items than rows leave empty space at the bottom; a release there picks nothing and
      // the list stays open.
      if (in.picked && in.row >= 0 && in.row < count) {
        open = false;
        selection = in.row;
        // Also reported when the picked row was already selected.
        changed = true;
      }
      if (g_mousePressed[1] || g_mousePressed[2]) open = false;
    }
  } else {
    const bool inside = closedRect.Contains(g_mouseX, g_mouseY);
    if (inside && g_mousePressed[0] && !g_captureWidget) {
      hoverRow = selection;
      open = true;
      // Puts the selection in the middle row where it can: of 20 items in 5 rows, item 12 makes
      // the list start at 10, and item 19 at 15, the last full page. Too few items make the inner
      // value negative, which becomes 0.
      scrollBar.SetPosition(std::max(0, std::min(count - visibleRows, selection - visibleRows / 2)));
      g_focusWidget = g_captureWidget = this;
    } else if (inside && g_mouseWheel) {
      // The 64-bit difference cannot overflow, and the count test keeps an empty list from giving
      // clamp an upper bound of -1.
      selection = count > 0 ? int(std::clamp<int64_t>(int64_t(selection) - g_mouseWheel, 0, count - 1)) : 0;
      changed = true;
    }
  }
  // Each way of closing above comes through here, so the capture is given back in one place; the
  // focus stays with the list.
  if (!open && g_captureWidget == this) g_captureWidget = nullptr;
  return changed;
}

// The open list is painted over what is already on the screen, so it has to be drawn after the
// widgets it covers.
void GuiDropList::Draw(gfx::Device* device) {
  if (!visible) return;
  if (!device) device = g_pd3dDevice;
  if (device) device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  DrawClosedBox(device, this, closedRect, enabled, open, charWidth);
  const float cw = float(charWidth), ch = float(charHeight);
  // Two cells are given up for the arrow: a box 200 pixels wide with characters of 10 shows at
  // most 18.
  const int boxChars = closedRect.Width() / charWidth - 2;
  if (count > 0 && boxChars > 0)
    drawString(device, SelectedText(), float(closedRect.left + spacing), float(closedRect.top + spacing), cw, ch,
               enabled ? 0xff000000u : 0xff444444u, kAlignLeft, boxChars);
  if (!enabled || !open) return;
  DrawOpenBackground(device, listRect);
  const int rowChars = listRect.Width() / charWidth - 1;
  for (int i = 0; i < visibleRows; ++i) {
    const int item = i + scrollBar.position;
    if (item >= count) break;
    const int y = RowTop(closedRect, charHeight, spacing, i);
    if (item == hoverRow) DrawHover(device, listRect, y, charHeight, spacing);
    if (rowChars > 0)
      drawString(device, Item(item), float(listRect.left + spacing), float(y), cw, ch, 0xff000000u, kAlignLeft,
                 rowChars);
  }
  scrollBar.Draw(device);
}

// -------------------------------------------------------------------------------- flag list

void GuiFlagList::Setup(const ScreenRect& rect, int rows, int cw, int ch, int sp) {
  visibleRows = std::max(1, rows);
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  spacing = std::max(0, sp);
  // Taken once for each Setup, and before SetRect, which works out the scroll range from it.
  count = GetFlagCount();
  SetRect(rect);
}

void GuiFlagList::SetRect(const ScreenRect& rect) {
  LayOut(rect, visibleRows, charWidth, charHeight, spacing, &closedRect, &listRect, &scrollRect, &scrollBar);
  scrollBar.SetRange(count - visibleRows + 1);
}

void GuiFlagList::Enable(bool on) {
  enabled = on;
  if (on) return;
  ReleaseFocusOf(this);
  open = false;
}

const char* GuiFlagList::GetSelectedName() const {
  const FlagItem* item = GetFlagItem(selection);
  return item ? item->name : "";
}

void GuiFlagList::SelectByName(const char* text) {
  if (!text) return;
  const int n = GetFlagCount();
  for (int i = 0; i < n; ++i)
    if (strcasecmp(GetFlagItem(i)->name, text) == 0) selection = i;
}

void GuiFlagList::Update() {
  if (!visible || CaptureHeldByOther(this) || !enabled) return;
  if (open) {
    OpenInput in = UpdateOpen(this, closedRect, listRect, scrollRect, &scrollBar, charHeight, spacing, &hoverRow);
    if (in.closeNow) {
      open = false;
    } else {
      // Any row picks, also one past the last flag: the flags list answers it with its first.
      if (in.picked && in.row >= 0) {
        open = false;
        selection = in.row;
      }
      if (g_mousePressed[1] || g_mousePressed[2]) open = false;
    }
  } else {
    const bool inside = closedRect.Contains(g_mouseX, g_mouseY);
    if (inside && g_mousePressed[0] && !g_captureWidget) {
      hoverRow = selection;
      open = true;
      // Fewer flags than rows make this negative; the scroll bar clamps it to 0.
      scrollBar.SetPosition(std::min(count - visibleRows, std::max(0, selection - visibleRows / 2)));
      g_focusWidget = g_captureWidget = this;
    } else if (inside && g_mouseWheel) {
      selection = count > 0 ? int(std::clamp<int64_t>(int64_t(selection) - g_mouseWheel, 0, count - 1)) : 0;
    }
  }
  if (!open && g_captureWidget == this) g_captureWidget = nullptr;
}

void GuiFlagList::Draw(gfx::Device* device) {
  if (!visible) return;
  if (!device) device = g_pd3dDevice;
  if (device) device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  DrawClosedBox(device, this, closedRect, enabled, open, charWidth);
  const float cw = float(charWidth), ch = float(charHeight);
  const int boxChars = closedRect.Width() / charWidth - 2;
  if (boxChars > 0 && *GetSelectedName())
    drawString(device, GetSelectedName(), float(closedRect.left + spacing), float(closedRect.top + spacing), cw, ch,
               enabled ? 0xff000000u : 0xff444444u, kAlignLeft, boxChars);
  if (!enabled || !open) return;
  DrawOpenBackground(device, listRect);
  // The flag is two and a half cells wide and the name starts three cells in; with one more cell
  // kept free, a list of 200 pixels and characters of 10 leaves 16 for the name.
  const int nameChars = listRect.Width() / charWidth - 4;
  for (int i = 0; i < visibleRows && count > 0; ++i) {
    const int row = i + scrollBar.position;
    const FlagItem* flag = GetFlagItem(row);
    if (!flag) break;
    const int y = RowTop(closedRect, charHeight, spacing, i);
    if (row == hoverRow) DrawHover(device, listRect, y, charHeight, spacing);
    const int x = listRect.left + spacing;
    if (flag->texture)
      blit2DTextureFull(device, flag->texture, {x, y, x + (5 * charWidth) / 2, y + charHeight}, 0xffffffffu, 0.0f,
                        nullptr);
    if (nameChars > 0)
      drawString(device, flag->name, float(x + 3 * charWidth), float(y), cw, ch, 0xff000000u, kAlignLeft, nameChars);
  }
  scrollBar.Draw(device);
}
