/*
 * Reads the events, days and courses under maps/ into an owned array and shows them as a tree in
 * which a click ticks a day or a course. Rescan fills and sorts the array; Setup supplies the
 * geometry that Update and Draw work with. Both of these go through WalkRows, which lays out the
 * visible tree from the expanded flags and the scroll position, so hit testing and drawing agree
 * on where a row is. Ticks live in the catalogue entries themselves, and GetCheckedPath turns them
 * back into file paths for other screens.
 */
#include "screens/race_picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "framework/input.h"
#include "platform/files.h"
#include "services/section_file.h"
#include "ui/widget.h"

RacePicker* g_racePicker = nullptr;

namespace {

constexpr int kInitialCapacity = 20;
constexpr uint32_t kFrameColour = 0x4f000000u;
constexpr uint32_t kHighlight = 0x2fff0000u;
constexpr uint32_t kHover = 0x1f000000u;
constexpr uint32_t kSeparator = 0x2f000000u;
constexpr uint32_t kMarkerDim = 0xff444444u;
constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kWhite = 0xffffffffu;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The result is negative, zero or positive as with strcmp. A text that ends first sorts first:
// "Alp" against "alps" compares 0 with 's' and gives -115. The casts to unsigned keep bytes above
// 127 after the ASCII letters.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = static_cast<unsigned char>(LowerAscii(*a)), cb = static_cast<unsigned char>(LowerAscii(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// The text less its last n characters (empty when it is shorter).
std::string DropTail(const std::string& text, size_t n) { return text.size() > n ? text.substr(0, text.size() - n) : ""; }

// "maps/<map>/events/<event>" of an event file path (less ".event").
std::string EventStem(const char* path) { return DropTail(path, 6); }

// The name is not in the section read here; the callers take it from the file name.
void ReadCourseRow(const SectionFile& f, CatalogCourse* c) {
  c->controls = f.GetInt("course", "controlnum");
  c->length = f.GetFloat("course", "length");
  c->night = f.GetBool("course", "night");
}

// Fills one day from its folder: info.txt decides between a single relay row and one row per
// course file.
void ReadDay(const std::string& folder, CatalogDay* day) {
  SectionFile info;
  info.Load((folder + "/info.txt").c_str());
  day->relay = info.GetBool("info", "relay");
  const std::vector<std::string> files = plat::ListDir(folder, "*.course");
  day->courseCount = 0;
  if (day->relay) {
    // One row for the whole relay, named after its first leg file less "_<leg>.course".
    if (files.empty()) return;
    SectionFile f((folder + "/" + files[0]).c_str());
    CatalogCourse& c = day->courses[0];
    ReadCourseRow(f, &c);
    // Nine characters cover an underscore, a one-digit leg and ".course": "long_1.course" becomes
    // "long".
    CopyText(c.name, sizeof c.name, DropTail(files[0], 9).c_str());
    day->courseCount = 1;
    return;
  }
  int read = 0;
  for (const std::string& file : files) {
    // The course array has ten places, so further files are left out.
    if (read >= kMaxCatalogCourses) break;
    SectionFile f((folder + "/" + file).c_str());
    char text[32] = "";
    int row;
    // GetString puts this text in the buffer when the key is missing; the file then takes the next
    // row in reading order. Otherwise the order value is the row, counted from 0.
    if (!f.GetString("course", "order", text, sizeof text) && std::strcmp(text, "Key not found") == 0)
      row = read;
    else
      row = std::atoi(text);
    // Keeps the index inside the array whatever the file says: 25 becomes 9 and -1 becomes 0.
    row = std::clamp(row, 0, kMaxCatalogCourses - 1);
    CatalogCourse& c = day->courses[row];
    ReadCourseRow(f, &c);
    CopyText(c.name, sizeof c.name, DropTail(file, 7).c_str());
    ++read;
  }
  // The tree shows rows 0 to courseCount - 1, so order values need to run from 0 without gaps or
  // repeats: three files with 0, 1 and 2 fill just the rows that are shown.
  day->courseCount = read;
}

void ReadEvent(CatalogEvent* e) {
  SectionFile f;
  f.Load(e->path);
  // The count is clamped because it is used as the loop limit over the fixed array of days.
  e->dayCount = std::clamp(f.GetInt("event", "days"), 0, kMaxCatalogDays);
  e->order = f.GetInt("event", "order");
  e->credits = f.GetInt("event", "credits");
  // The day folders sit in a folder named after the event file: "maps/alp/events/cup.event" has
  // its first day in "maps/alp/events/cup/day1".
  const std::string stem = EventStem(e->path);
  for (int n = 1; n <= e->dayCount; ++n) {
    CatalogDay& d = e->days[n - 1];
    std::snprintf(d.name, sizeof d.name, "day%d", n);
    ReadDay(stem + "/" + d.name, &d);
  }
}

// Looks for a tick below the event row itself, so that a closed event can show that it hides one.
bool AnyDayOrCourseTicked(const CatalogEvent& e) {
  for (int d = 0; d < e.dayCount; ++d) {
    if (e.days[d].ticked) return true;
    for (int c = 0; c < e.days[d].courseCount; ++c)
      if (e.days[d].courses[c].ticked) return true;
  }
  return false;
}

bool AnyCourseTicked(const CatalogDay& d) {
  for (int c = 0; c < d.courseCount; ++c)
    if (d.courses[c].ticked) return true;
  return false;
}

}  // namespace

enum RowKind { kRowEvent, kRowDay, kRowCourse };

// One line of the tree as WalkRows passes it to a visitor. An event row has null day and course,
// and a day row has a null course, so kind must be checked before they are used.
struct RacePicker::Row {
  RowKind kind;
  CatalogEvent* event;
  CatalogDay* day;
  CatalogCourse* course;
  int index;  // of the row on the page; on screen when 0 <= index < rows per page
  // Set on the extra entry that closes each event's rows. It is no row to click or draw text in,
  // and just its rect.top is filled, so visitors test this flag first.
  bool lastOfEvent;
  ScreenRect rect;
};

RacePicker::RacePicker() = default;

RacePicker::~RacePicker() { delete[] m_events; }

// Sizes are held to at least 1 because they are divided by here and in Draw. With a character
// width of 9 the strip for the scroll bar is 3 * 9 / 2 = 13 pixels wide, taken off the right of
// the list.
void RacePicker::Setup(const ScreenRect& rect, int charWidth, int charHeight, int spacing) {
  m_charWidth = AtLeastOne(charWidth);
  m_charHeight = AtLeastOne(charHeight);
  m_spacing = spacing;
  m_indent = 2 * m_charWidth;
  m_rect = rect;
  m_rowsPerPage = AtLeastOne(rect.Height() / AtLeastOne(m_charHeight + m_spacing));
  m_rect.right = rect.right - 3 * m_charWidth / 2;
  const ScreenRect strip{m_rect.right, rect.top, rect.right, rect.bottom};
  m_scrollBar.Setup(strip, rect, 3 * m_charHeight / 2, true, false);
}

// A value other than kPickDays means courses. The existing ticks are not touched.
void RacePicker::SetMode(int depth) { m_depth = depth == kPickDays ? kPickDays : kPickCourses; }

void RacePicker::AddEvent(const char* mapFolder, const char* fileName) {
  if (m_eventCount == m_capacity) {
    // Capacity starts at 20 and doubles, so a long scan copies the array just a few times. Growing
    // moves the events, so a CatalogEvent pointer or reference must not be held across this.
    const int grown = std::max(kInitialCapacity, m_capacity * 2);
    CatalogEvent* bigger = new CatalogEvent[size_t(grown)];
    std::copy(m_events, m_events + m_eventCount, bigger);
    delete[] m_events;
    m_events = bigger;
    m_capacity = grown;
  }
  CatalogEvent& e = m_events[m_eventCount++];
  // Starts from blank defaults, since reading fills just the days and course rows that exist.
  e = CatalogEvent();
  CopyText(e.path, sizeof e.path, (std::string(mapFolder) + "/events/" + fileName).c_str());
  CopyText(e.name, sizeof e.name, DropTail(fileName, 6).c_str());
  ReadEvent(&e);
}

// Throws the old catalogue away, so pointers from GetEvent are no longer valid and the ticks are
// gone. The rows are counted for the scroll bar last, after everything has been closed.
void RacePicker::Rescan() {
  delete[] m_events;
  m_capacity = kInitialCapacity;
  m_events = new CatalogEvent[size_t(m_capacity)];
  m_eventCount = 0;
  for (const std::string& map : plat::ListDir("maps", "*", true)) {
    const std::string folder = "maps/" + map;
    for (const std::string& file : plat::ListDir(folder + "/events", "*.event")) AddEvent(folder.c_str(), file.c_str());
  }
  // Sorted by the event's order value and then by name without regard to case; the stable sort
  // leaves full ties in the order in which they were listed.
  std::stable_sort(m_events, m_events + m_eventCount, [](const CatalogEvent& a, const CatalogEvent& b) {
    if (a.order != b.order) return a.order < b.order;
    return CompareNoCase(a.name, b.name) < 0;
  });
  for (int i = 0; i < m_eventCount; ++i) {
    m_events[i].expanded = false;
    for (CatalogDay& d : m_events[i].days) d.expanded = false;
  }
  m_scrollBar.SetRange(ShownRowCount());
  ClearChecks();
}

void RacePicker::ClearChecks() {
  for (int i = 0; i < m_eventCount; ++i) {
    CatalogEvent& e = m_events[i];
    e.ticked = false;
    // Goes over the whole fixed array and not just dayCount, so no tick can stay behind in an
    // entry that is not shown.
    for (CatalogDay& d : e.days) {
      d.ticked = false;
      for (CatalogCourse& c : d.courses) c.ticked = false;
    }
  }
}

// Each flag adds 1 when set. Clicks clear the old ticks before setting a new one, so they alone
// keep this at 0 or 1.
int RacePicker::CountChecked() const {
  int n = 0;
  for (int i = 0; i < m_eventCount; ++i) {
    const CatalogEvent& e = m_events[i];
    n += e.ticked;
    for (const CatalogDay& d : e.days) {
      n += d.ticked;
      for (const CatalogCourse& c : d.courses) n += c.ticked;
    }
  }
  return n;
}

void RacePicker::GetCheckedPath(int n, char* out, int outSize, int kind) const {
  if (!out || outSize <= 0) return;
  // Set first, so that an n beyond the last match leaves an empty text.
  out[0] = 0;
  for (int i = 0; i < m_eventCount; ++i) {
    const CatalogEvent& e = m_events[i];
    const std::string stem = EventStem(e.path);
    for (int d = 0; d < e.dayCount; ++d) {
      const CatalogDay& day = e.days[d];
      // The countdown comes last in the condition, so n drops just for a ticked item of the wanted
      // kind. With n = 1 the first match finds 1 and lowers it to 0, and the second match is
      // returned. A day is tested before its own courses, and event ticks are not considered.
      if (day.ticked && kind != kPickCourse && n-- == 0) {
        CopyText(out, unsigned(outSize), (stem + "/" + day.name).c_str());
        return;
      }
      for (int c = 0; c < day.courseCount; ++c) {
        if (day.courses[c].ticked && kind != kPickDay && n-- == 0) {
          CopyText(out, unsigned(outSize), (stem + "/" + day.name + "/" + day.courses[c].name + ".course").c_str());
          return;
        }
      }
    }
  }
}

CatalogEvent* RacePicker::GetEvent(int index) {
  if (index < 0 || index >= m_eventCount) return nullptr;
  return &m_events[index];
}

// Has to follow the same rules for open rows as WalkRows, because the scroll range is set from it.
int RacePicker::ShownRowCount() const {
  int n = 0;
  for (int i = 0; i < m_eventCount; ++i) {
    const CatalogEvent& e = m_events[i];
    ++n;
    if (!e.expanded) continue;
    for (int d = 0; d < e.dayCount; ++d) {
      ++n;
      if (m_depth == kPickCourses && e.days[d].expanded) n += e.days[d].courseCount;
    }
  }
  return n;
}

// Visits the rows in display order until visit returns true; counting starts at minus the
// scroll position, so page rows are 0 .. rows per page - 1.
template <typename Visit>
void RacePicker::WalkRows(Visit visit) {
  const int rowHeight = m_charHeight + m_spacing;
  // At scroll position 3 the first three rows get -3, -2 and -1, and the fourth gets 0, the top of
  // the page.
  int index = -m_scrollBar.position;
  // Each call also moves index on by one, so it must be made exactly once per row.
  auto make = [&](RowKind kind, CatalogEvent* e, CatalogDay* d, CatalogCourse* c) {
    Row row{kind, e, d, c, index, false, {}};
    row.rect = {m_rect.left, m_rect.top + index * rowHeight, m_rect.right, m_rect.top + (index + 1) * rowHeight};
    ++index;
    return row;
  };
  for (int i = 0; i < m_eventCount; ++i) {
    CatalogEvent* e = &m_events[i];
    if (visit(make(kRowEvent, e, nullptr, nullptr))) return;
    if (e->expanded) {
      for (int d = 0; d < e->dayCount; ++d) {
        CatalogDay* day = &e->days[d];
        if (visit(make(kRowDay, e, day, nullptr))) return;
        // At day depth courses stay hidden even if the day was opened while the picker was at
        // course depth.
        if (m_depth != kPickCourses || !day->expanded) continue;
        for (int c = 0; c < day->courseCount; ++c)
          if (visit(make(kRowCourse, e, day, &day->courses[c]))) return;
      }
    }
    // The end of an event's rows: the index of the next event's row.
    Row end{kRowEvent, e, nullptr, nullptr, index, true, {}};
    // This entry does not advance index, so its top edge is the same as that of the next event's
    // row.
    end.rect.top = m_rect.top + index * rowHeight;
    if (visit(end)) return;
  }
}

int RacePicker::Update() {
  // While another widget holds the mouse capture, a press belongs to that widget.
  if (CaptureHeldByOther(this)) return 0;
  const bool inside = m_rect.Contains(g_mouseX, g_mouseY);
  if (g_mousePressed[0] && inside) g_focusWidget = this;
  // Comes before the hit test, so that the rows are laid out with this frame's scroll position.
  m_scrollBar.Update(false);
  if (!g_mousePressed[0]) return 0;
  // The second press of a double click must not toggle a day again, or it would close what the
  // first press opened.
  const bool act = !g_mouseDoubleClick[0];
  bool hit = false;
  WalkRows([&](const Row& row) {
    // The page check also rules out a row that only partly fits: the list may be a few pixels
    // taller than a whole number of rows, and a press there hits nothing.
    if (row.lastOfEvent || row.index < 0 || row.index >= m_rowsPerPage) return false;
    if (!row.rect.Contains(g_mouseX, g_mouseY)) return false;
    hit = true;
    switch (row.kind) {
      case kRowEvent:
        // Opening and closing an event works on every press, also the second of a double click.
        row.event->expanded = !row.event->expanded;
        // An event with a single day opens that day too, which saves the player a click.
        if (m_depth == kPickCourses && row.event->expanded && row.event->dayCount == 1)
          row.event->days[0].expanded = true;
        // Opening or closing changes the number of rows, so the scroll range has to follow at
        // once.
        m_scrollBar.SetRange(ShownRowCount());
        break;
      case kRowDay:
        if (!act) break;
        if (m_depth == kPickCourses) {
          row.day->expanded = !row.day->expanded;
          m_scrollBar.SetRange(ShownRowCount());
        } else if (!row.day->ticked) {
          ClearChecks();
          row.day->ticked = true;
        }
        break;
      case kRowCourse:
        if (act && !row.course->ticked) {
          ClearChecks();
          row.course->ticked = true;
        }
        break;
    }
    return true;
  });
  if (!hit) return 0;
  // A row that was already ticked still counts as pressed and gives 1.
  return g_mouseDoubleClick[0] ? 2 : 1;
}

// A closed row is lit for a tick hidden below it; once it is opened, the ticked row is lit
// instead.
bool RacePicker::RowHighlighted(const Row& row) const {
  switch (row.kind) {
    case kRowEvent: return row.event->ticked || (!row.event->expanded && AnyDayOrCourseTicked(*row.event));
    case kRowDay: return row.day->ticked || (!row.day->expanded && AnyCourseTicked(*row.day));
    case kRowCourse: return row.course->ticked;
  }
  return false;
}

void RacePicker::Draw(gfx::Device* device) {
  drawFrame(device, nullptr, m_rect, 2, kFrameColour, kEdgeAll, 0.0f);
  drawFrame(device, nullptr, m_scrollBar.track, 2, kFrameColour, kEdgeTop | kEdgeRight | kEdgeBottom, 0.0f);
  const int maxChars = AtLeastOne(m_rect.Width() / m_charWidth);
  const float cw = float(m_charWidth), ch = float(m_charHeight);
  WalkRows([&](const Row& row) {
    if (row.lastOfEvent) {
      const int y = row.rect.top;
      // The line is left out at the very top edge and outside the list, as scrolled-away events
      // also reach this point.
      if (y > m_rect.top && y < m_rect.bottom)
        FillRect(device, {m_rect.left, y, m_rect.right, y + 2}, kSeparator);
      return false;
    }
    if (row.index < 0 || row.index >= m_rowsPerPage) return false;
    const bool over = row.rect.Contains(g_mouseX, g_mouseY);
    const bool lit = RowHighlighted(row);
    // The tick colour wins over the hover colour.
    if (lit)
      FillRect(device, row.rect, kHighlight);
    else if (over)
      FillRect(device, row.rect, kHover);
    const float y = float(row.rect.top + m_spacing);
    const int depthIndent = row.kind == kRowEvent ? 1 : row.kind == kRowDay ? 2 : 3;
    // With a character width of 9 the indent is 18, so names start 22, 40 and 58 pixels in for
    // events, days and courses. The marker stands two characters to the left of the name.
    const float x = float(m_rect.left + m_charWidth / 2 + depthIndent * m_indent);
    if (row.kind == kRowCourse) {
      const uint32_t colour = row.course->ticked ? kWhite : kBlack;
      drawString(device, row.course->name, x, y, cw, ch, colour, kAlignLeft, maxChars);
      char info[48];
      // A course of 5.2 km with 14 controls reads "5.2k  14c".
      std::snprintf(info, sizeof info, "%2.1fk  %2dc", double(row.course->length), row.course->controls);
      drawString(device, info, float(m_rect.right - m_charWidth), y, cw, ch, colour, kAlignRight, 0);
      return false;
    }
    const bool open = row.kind == kRowEvent ? row.event->expanded : row.day->expanded;
    // A closed day at day depth gets a blank, because a click there ticks it and does not open it.
    const char* marker = open ? "-" : (row.kind == kRowDay && m_depth == kPickDays) ? " " : "+";
    drawString(device, marker, x - 2 * cw, y, cw, ch, over ? kWhite : kMarkerDim, kAlignLeft, 0);
    const char* name = row.kind == kRowEvent ? row.event->name : row.day->name;
    drawString(device, name, x, y, cw, ch, kBlack, kAlignLeft, maxChars);
    return false;
  });
  m_scrollBar.Draw(device);
}
