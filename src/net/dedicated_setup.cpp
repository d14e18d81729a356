/*
 * Runs the page on which a dedicated server's race list, rotation mode and minimum player count
 * are edited. All its state sits in the single Page behind g_page, which InitDedicatedSetup
 * creates; without it the functions that use the page do nothing or return a default.
 * LoadDedicatedCfg fills the page from the configuration file, UpdateDedicatedSetup then applies
 * one frame of input at a time, and RenderDedicatedSetup draws the result. Rows fill the array
 * from 0 to count - 1 without gaps, and adding, removing, moving and loading all keep it so.
 */
#include "net/dedicated_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>

#include "app/app_globals.h"
#include "app/journal.h"
#include "app/log.h"
#include "framework/input.h"
#include "platform/files.h"
#include "screens/race_picker.h"
#include "screens/select_draw.h"
#include "services/section_file.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/gui_drop_list.h"
#include "ui/gui_edit_field.h"
#include "ui/gui_scroll_bar.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr const char* kDedicatedCfgPath = "misc/dedicated.cfg";
constexpr const char* kDesktopPath = "misc/mpg_desktop.jpg";
constexpr const char* kSetup = "Setup";
constexpr const char* kRaceList = "RaceList";
constexpr int kEscape = 1;
constexpr int kCharW = 9, kCharH = 12, kSpacing = 4;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGrey = 0x7F000000u;
constexpr uint32_t kPanel = 0x7F000000u;
constexpr uint32_t kSelectedRow = 0x4FFFFFFFu;
constexpr uint32_t kHoverRow = 0x1FFFFFFFu;
constexpr uint32_t kPickerTitle = 0xAF000000u;
// Indexed by the start interval choice. Rows and the configuration file hold the index and not the
// seconds, so a stored 4 means 60 seconds and reordering this table would change existing files.
constexpr int kIntervalSeconds[kStartIntervalChoices] = {0, 15, 30, 45, 60, 120};

// The race list in design units: 17 rows of two text lines, the scroll bar at the right.
constexpr int kListLeft = 30, kListTop = 50, kListRight = 448, kListBottom = 456, kScrollRight = 462;
// A row holds two text lines of 10 units, with one unit above each. Seventeen rows take 391 units
// and end at 441, inside the panel that ends at 456.
constexpr int kRowH = 23;
constexpr int kVisibleRows = 17;
constexpr int kRowCharW = 7, kRowCharH = 10;

// The page's widgets and rows. Only rows below count are meaningful, and selected is either one of
// them or -1.
struct Page {
  RaceRow rows[kMaxRaceRows];
  int count = 0;
  int selected = -1;
  GuiButton save, cancel, add, remove, up, down;
  GuiScrollBar scroll;
  GuiCheckBox night;
  GuiDropList weather{4, 32}, interval{8, 32}, rotation{4, 32};
  GuiEditField minPlayers{2};
};

std::unique_ptr<Page> g_page;
// The list's own address for the focus and capture protocol.
const char g_listWidget = 0;

void SetUpButton(GuiButton* b, int left, int top, int right, uint32_t caption) {
  b->Setup(DesignRect(left, top, right, top + 20), ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing), kBlack);
  b->SetTextId(caption);
}

void SetUpList(GuiDropList* list, int left, int top, int right, int rows) {
  list->Setup(DesignRect(left, top, right, top + 20), rows, ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing));
}

// The race list's position scrolls over count - 15 steps.
void SetScrollRange(Page* p) { p->scroll.SetRange(p->count - (kVisibleRows - 2)); }

// A saved key line holds at most 254 characters before its line feed, "RaceNN=" included;
// a longer path would be cut short in the file.
constexpr size_t kMaxRowPath = 254 - 7;

// Tells whether the ticked course can become a row. AddRow relies on this having been asked, since
// it writes to rows[count] without a test of its own. A path of 247 characters still passes, as
// the 7 of its key bring the line to 254.
bool AddAllowed(const Page& p) {
  if (!g_racePicker || p.count >= kMaxAddedRaceRows || g_racePicker->CountChecked() < 1) return false;
  char path[2 * kPathSize];
  g_racePicker->GetCheckedPath(0, path, sizeof path, kPickCourse);
  return path[0] != 0 && std::strlen(path) <= kMaxRowPath;
}

// Derives the buttons' state from the selection and the count. With three rows and the last one
// selected, Remove and Up are on and Down is off.
void RefreshButtons(Page* p) {
  p->add.Enable(AddAllowed(*p));
  p->remove.Enable(p->selected >= 0);
  p->up.Enable(p->selected > 0);
  p->down.Enable(p->selected >= 0 && p->selected < p->count - 1);
}

// Appends the ticked course with the choices now set on the page, and selects it. AddAllowed must
// hold, as it also ensures that the picker exists.
void AddRow(Page* p) {
  RaceRow& r = p->rows[p->count];
  r = RaceRow{};
  g_racePicker->GetCheckedPath(0, r.coursePath, sizeof r.coursePath, kPickCourse);
  r.night = p->night.checked ? 1 : 0;
  // Clamping before the cast keeps a negative selection from turning into a large unsigned value.
  r.weather = uint8_t(std::clamp(p->weather.selection, 0, 2));
  r.startInterval = uint8_t(std::clamp(p->interval.selection, 0, kStartIntervalChoices - 1));
  p->selected = p->count++;
  SetScrollRange(p);
  // Scrolls just far enough to show the new row at the bottom. Row 20 with the list at 0 moves the
  // position to 4, which shows rows 4 to 20.
  if (p->selected > p->scroll.position + kVisibleRows - 1) p->scroll.SetPosition(p->selected - (kVisibleRows - 1));
}

void RemoveSelected(Page* p) {
  if (p->selected < 0 || p->selected >= p->count) return;
  std::move(p->rows + p->selected + 1, p->rows + p->count, p->rows + p->selected);
  --p->count;
  // The selection stays at the same index and so falls on the row that moved up. Removing the last
  // row selects the one before it, and removing the only row gives -1.
  if (p->selected >= p->count) p->selected = p->count - 1;
  SetScrollRange(p);
}

// The list row under the mouse, or -1.
int RowUnderMouse(const Page& p) {
  if (!MouseInDesignRect(kListLeft, kListTop, kListRight, kListTop + kVisibleRows * kRowH)) return -1;
  for (int k = 0; k < kVisibleRows; ++k) {
    const int i = p.scroll.position + k;
    // A slot below the last row matches nothing, so pointing at the empty part of the list gives
    // -1.
    if (i < p.count && MouseInDesignRect(kListLeft, kListTop + k * kRowH, kListRight, kListTop + (k + 1) * kRowH))
      return i;
  }
  return -1;
}

// The event, day and course of "maps/<map>/events/<event>/<day>/<course>.course".
struct CourseNames {
  std::string event, day, course;
};

CourseNames NamesOf(const char* path) {
  // Works backwards from the end of the path. "maps/alp/events/cup/day1/run.course" gives course
  // "run", day "day1" and event "cup"; "day1/run.course" gives no event.
  const std::string p = plat::NormalizeSeparators(path);
  CourseNames n;
  const size_t c = p.rfind('/');
  n.course = p.substr(c == std::string::npos ? 0 : c + 1);
  // The strict comparison leaves a file called just ".course" with its name.
  if (n.course.size() > 7 && strcasecmp(n.course.c_str() + n.course.size() - 7, ".course") == 0)
    n.course.resize(n.course.size() - 7);
  // At position 0 there is nothing before the slash, and c - 1 would wrap round to the largest
  // size_t.
  if (c == std::string::npos || c == 0) return n;
  const size_t d = p.rfind('/', c - 1);
  n.day = p.substr(d == std::string::npos ? 0 : d + 1, c - (d == std::string::npos ? 0 : d + 1));
  if (d == std::string::npos || d == 0) return n;
  const size_t e = p.rfind('/', d - 1);
  n.event = p.substr(e == std::string::npos ? 0 : e + 1, d - (e == std::string::npos ? 0 : e + 1));
  return n;
}

// Indexed by RaceRow::weather, and also the item order of the weather list, so both must change
// together.
const uint32_t kWeatherNames[3] = {kStrWeatherSun, kStrWeatherRain, kStrWeatherSnow};


// The catalogue is shared with the lobby, which sets it up its own way; the page takes it
// back, at course depth and with nothing ticked, each time it opens.
void TakePicker() {
  if (!g_racePicker) return;
  g_racePicker->Setup(DesignRect(510, 103, 780, 250), ScaleX(9), ScaleY(12), ScaleY(3));
  g_racePicker->SetMode(kPickCourses);
  g_racePicker->ClearChecks();
}

}  // namespace

// A choice outside the table counts as 0 seconds, which StartIntervalCaption shows as a mass
// start.
int StartIntervalSeconds(int choice) {
  return choice >= 0 && choice < kStartIntervalChoices ? kIntervalSeconds[choice] : 0;
}

void StartIntervalCaption(int choice, char* out, size_t size) {
  if (!out || !size) return;
  const int seconds = StartIntervalSeconds(choice);
  if (seconds == 0)
    CopyText(out, unsigned(size), GetLangString(kStrIntervalMassStart));
  else
    std::snprintf(out, size, "%d %s", seconds, GetLangString(kStrIntervalSeconds));
}

bool InitDedicatedSetup() {
  InitLog("entering InitDedicatedSetup\n");
  g_page = std::make_unique<Page>();
  Page& p = *g_page;
  SetUpButton(&p.save, 644, 23, 764, kStrSave);
  SetUpButton(&p.cancel, 644, 48, 764, kStrCancel);
  SetUpButton(&p.add, 515, 350, 615, kStrDedicatedAdd);
  SetUpButton(&p.remove, 30, 465, 130, kStrDedicatedRemove);
  SetUpButton(&p.up, 250, 465, 295, kStrDedicatedUp);
  SetUpButton(&p.down, 300, 465, 345, kStrDedicatedDown);
  const ScreenRect track = DesignRect(kListRight, kListTop, kScrollRight, kListBottom);
  p.scroll.Setup(track, DesignRect(kListLeft, kListTop, kScrollRight, kListBottom), ScaleY(30), true, false);
  p.night.Setup(DesignRect(690, 285, 705, 300), ScaleX(kCharW), ScaleY(kCharH), ScaleY(2), false);
  p.night.SetCaptionId(kStrNightRun);
  SetUpList(&p.weather, 690, 305, 775, 3);
  p.weather.AddItemIds(kWeatherNames, 3);
  SetUpList(&p.interval, 690, 328, 775, kStartIntervalChoices);
  // Items are added in table order because the list's selection is used directly as the choice.
  for (int c = 0; c < kStartIntervalChoices; ++c) {
    char caption[64];
    StartIntervalCaption(c, caption, sizeof caption);
    p.interval.AddItem(caption);
  }
  p.interval.SetSelection(kDefaultStartInterval);
  SetUpList(&p.rotation, 525, 420, 645, 2);
  // The order has to match kRotateLoop and kRotateRandom, which are compared with the list's
  // selection.
  const uint32_t modes[2] = {kStrDedicatedLoop, kStrDedicatedRandom};
  p.rotation.AddItemIds(modes, 2);
  p.minPlayers.Setup(DesignRect(660, 450, 660 + 3 * kCharW, 470), ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing));
  p.minPlayers.SetText("2");
  // A missing background is only logged; the page works without it.
  if (!GetTexture(kDesktopPath, 0, 0, 0, 0)) InitLog("no background for the dedicated-server page\n");
  InitLog("done InitDedicatedSetup\n");
  return true;
}

void UninitDedicatedSetup() { g_page.reset(); }

// Replaces the rows and the settings with those of the file. The night, weather and interval
// choices for the next added race are left as they were.
void LoadDedicatedCfg() {
  if (!g_page) return;
  Page& p = *g_page;
  TakePicker();
  // 1.
  SectionFile f;
  f.Load(kDedicatedCfgPath);
  JournalSectionFile(&f);
  // 2.
  char text[64];
  // A missing key gives 2, and a stored 50 is shown as 32.
  std::snprintf(text, sizeof text, "%d", std::clamp(f.GetIntDef(kSetup, "MinPlayersToStart", 2), 1, 32));
  p.minPlayers.SetText(text);
  // 3. A file without the key (or no file) loops, as the page starts.
  const bool haveMode = f.GetString(kSetup, "RotateMode", text, sizeof text) != nullptr;
  // Case does not matter, and a value other than "Loop" means random.
  p.rotation.SetSelection(!haveMode || strcasecmp(text, "Loop") == 0 ? kRotateLoop : kRotateRandom);
  // 4. Dropped rows close up.
  p.count = 0;
  // Each row is read into the next free slot, and count moves on only on success. With Race00 and
  // Race02 usable and Race01 missing, the page gets rows 0 and 1.
  for (int nn = 0; nn < kMaxRaceRows; ++nn)
    if (ReadRaceRow(f, nn, &p.rows[p.count])) ++p.count;
  p.selected = -1;
  p.scroll.SetPosition(0);
  SetScrollRange(&p);
  RefreshButtons(&p);
}

// Builds the file's contents from the page alone, without loading the old file first. Returns
// false when there is no page or the file could not be written.
bool SaveDedicatedCfg() {
  if (!g_page) return false;
  const Page& p = *g_page;
  SectionFile f;
  // Goes through the clamping getter, so text such as "0" or "99" is saved as 1 or 32.
  f.SetInt(kSetup, "MinPlayersToStart", GetMinPlayersToStart());
  f.SetString(kSetup, "RotateMode", p.rotation.selection == kRotateLoop ? "Loop" : "Random");
  for (int i = 0; i < p.count; ++i) {
    const RaceRow& r = p.rows[i];
    char key[16];
    // Keys are numbered by the row's present place, so numbers skipped when loading are closed up.
    // The w, n and s keys carry the same number, by which ReadRaceRow finds them.
    std::snprintf(key, sizeof key, "Race%02d", i);
    f.SetString(kRaceList, key, r.coursePath);
    std::snprintf(key, sizeof key, "w%02d", i);
    f.SetInt(kRaceList, key, r.weather);
    std::snprintf(key, sizeof key, "n%02d", i);
    f.SetBool(kRaceList, key, r.night != 0);
    std::snprintf(key, sizeof key, "s%02d", i);
    f.SetInt(kRaceList, key, r.startInterval);
  }
  if (f.Save(kDedicatedCfgPath)) return true;
  InitLog("could not write %s\n", kDedicatedCfgPath);
  return false;
}

// Handles one frame of input and returns 1 after Save, -1 after Cancel or Escape, and 0 while the
// page stays open. Leaving returns at once, so the remaining widgets are not updated in that
// frame.
int UpdateDedicatedSetup(float dt) {
  if (!g_page) return 0;
  Page& p = *g_page;
  // Repeated before later buttons, because the steps between them can change the count or the
  // selection, and a button should not act on an outdated state.
  RefreshButtons(&p);
  // 1.
  if (p.save.Update(dt) == kClickClicked) {
    SaveDedicatedCfg();
    return 1;
  }
  // 2.
  if (p.cancel.Update(dt) == kClickClicked) return -1;
  if (g_keyPressed[kEscape]) {
    PlayClickSound();
    return -1;
  }
  // 3. The button plays its own click.
  const int picked = g_racePicker ? g_racePicker->Update() : 0;
  p.add.Enable(AddAllowed(p));
  const bool addClicked = p.add.Update(dt) == kClickClicked;
  // A picker result of 2 adds the course just as the button does. It bypasses the button's enabled
  // state, so the condition is asked again here.
  if (AddAllowed(p) && (addClicked || picked == 2)) {
    if (!addClicked) PlayClickSound();
    AddRow(&p);
  }
  // 4.
  SetScrollRange(&p);
  p.scroll.Update();
  // 5.
  if (g_mousePressed[0] && !CaptureHeldByOther(&g_listWidget)) {
    const int row = RowUnderMouse(p);
    if (row >= 0) {
      // Pressing on a row gives the list the focus, identified by its own address.
      g_focusWidget = &g_listWidget;
      p.selected = row;
      // The press has just selected this row, so a double click removes the row under the mouse.
      if (g_mouseDoubleClick[0]) {
        PlayClickSound();
        RemoveSelected(&p);
      }
    }
  }
  // 6.
  RefreshButtons(&p);
  if (p.remove.Update(dt) == kClickClicked) RemoveSelected(&p);
  // 7.
  RefreshButtons(&p);
  // The index is tested again beside the click, because the swap reaches the row above. The
  // selection moves along, so repeated clicks carry the same row upwards.
  if (p.up.Update(dt) == kClickClicked && p.selected > 0) {
    std::swap(p.rows[p.selected], p.rows[p.selected - 1]);
    --p.selected;
  }
  RefreshButtons(&p);
  if (p.down.Update(dt) == kClickClicked && p.selected >= 0 && p.selected < p.count - 1) {
    std::swap(p.rows[p.selected], p.rows[p.selected + 1]);
    ++p.selected;
  }
  // 8.
  p.night.Update();
  p.weather.Update();
  p.interval.Update();
  p.minPlayers.Update();
  p.rotation.Update();
  RefreshButtons(&p);
  return 0;
}

// Draws the page from its current state and changes none of the rows. Without a device or a page
// it draws nothing.
void RenderDedicatedSetup(gfx::Device* d) {
  if (!d || !g_page) return;
  Page& p = *g_page;
  blit2DTextureFull(d, GetCachedTexture(TextureKey(kDesktopPath), 0), {0, 0, g_screenWidth, g_screenHeight},
                    0xFFFFFFFFu, 0, nullptr);
  p.save.Draw(d);
  p.cancel.Draw(d);
  Text(d, "Race:", 30, 30, kCharW, kCharH, kBlack);
  Text(d, "Weather:", 250, 30, kRowCharW, kCharH, kBlack);
  Text(d, "Start:", 325, 30, kRowCharW, kCharH, kBlack);
  Text(d, "Night?", 400, 30, kRowCharW, kCharH, kBlack);
  Fill(d, kListLeft, kListTop, kScrollRight, kListBottom, kPanel);
  const int hover = RowUnderMouse(p);
  for (int k = 0; k < kVisibleRows; ++k) {
    const int i = p.scroll.position + k;
    if (i >= p.count) break;
    const RaceRow& r = p.rows[i];
    const int top = kListTop + k * kRowH;
    if (i == p.selected)
      Fill(d, kListLeft, top, kListRight, top + kRowH, kSelectedRow);
    else if (i == hover)
      Fill(d, kListLeft, top, kListRight, top + kRowH, kHoverRow);
    const CourseNames names = NamesOf(r.coursePath);
    // From the left margin to the weather column this is 216 / 7 = 30 characters, the limit for
    // both text lines.
    const int raceChars = (250 - kListLeft - 4) / kRowCharW;
    Text(d, names.event.c_str(), kListLeft + 4, top + 1, kRowCharW, kRowCharH, kBlack, raceChars);
    char text[160];
    std::snprintf(text, sizeof text, "%s, %s", names.day.c_str(), names.course.c_str());
    Text(d, text, kListLeft + 4, top + 1 + kRowCharH + 1, kRowCharW, kRowCharH, kGrey, raceChars);
    // Centres the one-line columns in the two-line row: (23 - 10) / 2 puts them 6 units down.
    const int mid = top + (kRowH - kRowCharH) / 2;
    // The cap keeps the index inside the three weather names.
    Text(d, GetLangString(kWeatherNames[std::min<int>(r.weather, 2)]), 250, mid, kRowCharW, kRowCharH, kBlack, 10);
    StartIntervalCaption(r.startInterval, text, sizeof text);
    Text(d, text, 325, mid, kRowCharW, kRowCharH, kBlack, 10);
    std::snprintf(text, sizeof text, "   %s", GetLangString(r.night ? kStrYes : kStrNo));
    Text(d, text, 400, mid, kRowCharW, kRowCharH, kBlack, 6);
  }
  p.scroll.Draw(d);
  p.night.Draw(d);
  Text(d, GetLangString(kStrPickCourse), 510, 86, kCharW, kCharH, kPickerTitle);
  if (g_racePicker) {
    g_racePicker->Draw(d);
    char path[kPathSize] = "";
    g_racePicker->GetCheckedPath(0, path, sizeof path, kPickCourse);
    // The names under the picker appear only while a course is ticked.
    if (path[0]) {
      const CourseNames names = NamesOf(path);
      Text(d, names.event.c_str(), 515, 256, 8, kCharH, kBlack, 32);
      char text[160];
      std::snprintf(text, sizeof text, "%s - %s", names.day.c_str(), names.course.c_str());
      Text(d, text, 515, 270, 8, kCharH, kBlack, 32);
    }
  }
  p.add.Draw(d);
  p.remove.Draw(d);
  p.up.Draw(d);
  p.down.Draw(d);
  Text(d, GetLangString(kStrDedicatedMinPlayers), 525, 454, kCharW, kCharH, kBlack);
  p.minPlayers.Draw(d);
  Text(d, GetLangString(kStrDedicatedRotation), 525, 404, kCharW, kCharH, kBlack);
  // Open lists cover what lies below them, so they come last.
  p.rotation.Draw(d);
  p.interval.Draw(d);
  p.weather.Draw(d);
}

int GetRaceRowCount() { return g_page ? g_page->count : 0; }
// Points into the page's own array, so later edits change what it shows, and UninitDedicatedSetup
// ends its life.
const RaceRow* GetRaceRow(int index) {
  return g_page && index >= 0 && index < g_page->count ? &g_page->rows[index] : nullptr;
}
int GetSelectedRaceRow() { return g_page ? g_page->selected : -1; }
// Text that is empty or not a number reads as 0 and gives 1; without a page the answer is 2.
int GetMinPlayersToStart() { return g_page ? std::clamp(std::atoi(g_page->minPlayers.text.c_str()), 1, 32) : 2; }
const char* GetMinPlayersText() { return g_page ? g_page->minPlayers.text.c_str() : ""; }
void SetMinPlayersText(const char* text) {
  if (g_page) g_page->minPlayers.SetText(text);
}
int GetRotateMode() { return g_page ? g_page->rotation.selection : kRotateLoop; }
bool DedicatedAddEnabled() { return g_page && g_page->add.enabled; }
int GetRaceListScroll() { return g_page ? g_page->scroll.position : 0; }
void SetNextRaceChoices(bool night, int weather, int startInterval) {
  if (!g_page) return;
  g_page->night.checked = night;
  g_page->weather.SetSelection(weather);
  g_page->interval.SetSelection(startInterval);
}

// A row of the file, or false (with a log line) when its course cannot be used.
bool ReadRaceRow(const SectionFile& f, int nn, RaceRow* row) {
  // Needs no page, only the loaded file. The row is written after all the tests have passed, so a
  // refused entry leaves *row untouched. A missing key is refused without a log line, as gaps in
  // the numbering are normal.
  char key[16];
  // Far larger than the path limit, so a path that is too long is recognised by the length test.
  char path[1024];
  std::snprintf(key, sizeof key, "Race%02d", nn);
  if (!f.GetString(kRaceList, key, path, sizeof path)) return false;
  if (std::strlen(path) > kMaxRowPath) {
    InitLog("race path too long, row dropped: %s\n", key);
    return false;
  }
  // Tested before the file is opened, so a path that fails is never passed to OpenFile.
  if (!plat::IsSafeRelativePath(path)) {
    InitLog("refused race path outside the base folder: [%s]\n", path);
    return false;
  }
  // Opened only to learn whether the course exists; nothing is read from it.
  FILE* course = plat::OpenFile(path, "rb");
  if (!course) {
    InitLog("race file not found, row dropped: [%s]\n", path);
    return false;
  }
  std::fclose(course);
  *row = RaceRow{};
  CopyText(row->coursePath, sizeof row->coursePath, path);
  std::snprintf(key, sizeof key, "w%02d", nn);
  // A missing weather key gives 0, and a stored 7 is brought down to 2.
  row->weather = uint8_t(std::clamp(f.GetIntDef(kRaceList, key, 0), 0, 2));
  std::snprintf(key, sizeof key, "n%02d", nn);
  row->night = f.GetIntDef(kRaceList, key, 0) != 0 ? 1 : 0;
  std::snprintf(key, sizeof key, "s%02d", nn);
  // Here a missing key gives the default interval and not 0, which would mean a mass start.
  row->startInterval =
      uint8_t(std::clamp(f.GetIntDef(kRaceList, key, kDefaultStartInterval), 0, kStartIntervalChoices - 1));
  return true;
}
