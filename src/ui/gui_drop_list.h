// The combo box: a closed box that shows the selected text and opens a list of rows below
// it with a scroll bar; and its twin over the country flags. An open list holds the mouse
// capture: it opens on the press, picks on the release over a row, and any press outside
// closes it without a change.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/gui_scroll_bar.h"

class GuiDropList {
 public:
  // Capacity at least 4 (doubled when full), slot width at least 16 bytes; an item keeps
  // at most slot width - 1 characters.
  explicit GuiDropList(int capacity = 4, int slotWidth = 64);

  void Setup(const ScreenRect& rect, int visibleRows, int charWidth, int charHeight, int spacing);
  void SetRect(const ScreenRect& rect);
  void AddItem(const char* text);
  void AddItems(const char* const* texts, int n);
  void AddItemIds(const uint32_t* keyHashes, int n);
  // The selection stays within the new count, and at 0 when the list is emptied.
  void RemoveLast();
  void Clear();
  void SetSelection(int index);
  void SelectByName(const char* text);  // the last item equal without case
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  // True when the selection changed this frame (or the wheel turned over the closed box).
  bool Update();
  void Draw(gfx::Device* device);

  // The text of a slot ("" outside the list) and of the selection.
  const char* Item(int index) const;
  const char* SelectedText() const { return Item(selection); }
  int Count() const { return count; }
  int ScrollPosition() const { return scrollBar.position; }

  std::vector<char> slots;
  int count = 0;
  int capacity = 4;
  int slotWidth = 16;
  int selection = 0;
  int hoverRow = 0;
  ScreenRect closedRect, listRect, scrollRect;
  int visibleRows = 2;
  int charWidth = 1, charHeight = 1, spacing = 0;
  bool open = false;
  GuiScrollBar scrollBar;
  bool enabled = true;
  bool visible = true;
};

// The same list over the flags of the common resources: each row shows the flag beside its
// name. With no flags it shows an empty box.
class GuiFlagList {
 public:
  GuiFlagList() = default;

  void Setup(const ScreenRect& rect, int visibleRows, int charWidth, int charHeight, int spacing);
  void SetRect(const ScreenRect& rect);
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  // "" when there are no flags.
  const char* GetSelectedName() const;
  void SelectByName(const char* text);
  void Update();
  void Draw(gfx::Device* device);

  int count = 0;
  int selection = 0;
  int hoverRow = 0;
  ScreenRect closedRect, listRect, scrollRect;
  int visibleRows = 2;
  int charWidth = 1, charHeight = 1, spacing = 0;
  bool open = false;
  GuiScrollBar scrollBar;
  bool enabled = true;
  bool visible = true;
};
