// The catalogue of every race the data folder offers (events from maps/*/events/*.event,
// their days and each day's courses) and the tree widget that shows it, where the player
// opens events and days and ticks one day or one course.
#pragma once
#include <cstdint>

#include "ui/gui_scroll_bar.h"
#include "ui/text2d.h"

constexpr int kMaxCatalogDays = 7;
constexpr int kMaxCatalogCourses = 10;

struct CatalogCourse {
  char name[64] = "";
  float length = 0;  // kilometres
  int32_t controls = 0;
  bool night = false;
  bool ticked = false;
};

struct CatalogDay {
  char name[64] = "";  // "day<N>"
  bool relay = false;
  int32_t courseCount = 0;
  CatalogCourse courses[kMaxCatalogCourses];
  bool expanded = false;
  bool ticked = false;
};

struct CatalogEvent {
  char name[64] = "";   // the file name less ".event"
  char path[260] = "";  // maps/<map>/events/<file>
  int32_t dayCount = 0;
  CatalogDay days[kMaxCatalogDays];
  int32_t credits = 0;
  int32_t order = 0;
  bool expanded = false;
  bool ticked = false;  // never set by the picker
};

// Which items the tree ticks.
enum PickerDepth { kPickDays = 2, kPickCourses = 3 };
// The kinds that GetCheckedPath takes.
enum PickerKind { kPickAny = 0, kPickDay = 2, kPickCourse = 3 };

class RacePicker {
 public:
  RacePicker();
  ~RacePicker();
  RacePicker(const RacePicker&) = delete;
  RacePicker& operator=(const RacePicker&) = delete;

  // The list's right edge moves in by 1.5 character widths; the strip holds the scroll bar.
  void Setup(const ScreenRect& rect, int charWidth, int charHeight, int spacing);
  void SetMode(int depth);
  void Rescan();
  void ClearChecks();
  int CountChecked() const;
  // The n-th ticked item of the kind, in tree order: a day folder or a course file path;
  // an empty text when there is none.
  void GetCheckedPath(int n, char* out, int outSize, int kind) const;
  int GetEventCount() const { return m_eventCount; }
  CatalogEvent* GetEvent(int index);
  // 0 nothing, 1 a row was pressed and acted on, 2 a row was double-clicked.
  int Update();
  void Draw(gfx::Device* device);

  // Rows the tree shows now (events, open events' days, open days' courses at depth 3).
  int ShownRowCount() const;
  int GetDepth() const { return m_depth; }
  const ScreenRect& GetRect() const { return m_rect; }
  int RowsPerPage() const { return m_rowsPerPage; }
  GuiScrollBar& ScrollBar() { return m_scrollBar; }

 private:
  struct Row;
  template <typename Visit>
  void WalkRows(Visit visit);
  void AddEvent(const char* mapFolder, const char* fileName);
  bool RowHighlighted(const Row& row) const;

  ScreenRect m_rect;
  int m_charWidth = 1, m_charHeight = 1, m_spacing = 0;
  int m_indent = 2;
  int m_rowsPerPage = 1;
  CatalogEvent* m_events = nullptr;
  int m_capacity = 0;
  int m_eventCount = 0;
  int m_depth = kPickCourses;
  GuiScrollBar m_scrollBar;
};

// The one catalogue, created and rescanned by the common resources with the device.
extern RacePicker* g_racePicker;
