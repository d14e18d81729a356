/*
 * Lets the player pick an event whose credit threshold they meet and shows its text, picture and
 * day points. InitEventSelect reads the credits and preselects an event, and Select then has
 * LoadEventDescription fill the file-level buffers that RenderEventSelect draws.
 * FrameMoveEventSelect changes the selection and returns the code for going on or back, while the
 * state machine fetches the chosen path through HandoverName. The player name must be stored
 * before an event is selected, because the day points are looked up in that player's file.
 */
#include "screens/event_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "platform/files.h"
#include "screens/race_picker.h"
#include "screens/select_draw.h"
#include "services/section_file.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_scroll_bar.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr int kLines = 19;
constexpr int kTextSize = 100;
// The list in design units, and its rows.
constexpr int kListLeft = 50, kListTop = 90, kListRight = 275, kListBottom = 320;
constexpr int kRowHeight = 18 + 5;
// (320 - 90) / 23 gives 10 rows, which fill the list exactly. Drawing, hit testing and scrolling
// share this number.
constexpr int kRowsPerPage = (kListBottom - kListTop) / kRowHeight;
constexpr int kEscape = 1;
constexpr uint32_t kBlack = 0xFF000000u;

char g_playerName[64] = "";
// Stays 0 when there is no player file, so events that ask for credits are then locked.
int g_credits = 0;
int g_selected = 0;
GuiScrollBar* g_scroll = nullptr;
GuiButton* g_back = nullptr;
GuiButton* g_continue = nullptr;
gfx::Texture* g_desktop = nullptr;
gfx::Texture* g_picture = nullptr;
// Left, top, right and bottom in design units, scaled when drawn. Meaningful only while g_picture
// is set.
int g_pictureRect[4] = {};
char g_title[kTextSize] = "";
char g_lines[kLines][kTextSize] = {};
// Index 0 is day 1. A value of -1 marks a day past the event's length, which the drawing skips.
int g_dayPoints[kMaxCatalogDays] = {};
// Static storage for HandoverName, whose returned pointer must outlive the call.
char g_selectedName[kPathSize] = "";

int EventCount() { return g_racePicker ? g_racePicker->GetEventCount() : 0; }
// The drawing loop takes a null result as the end of the list.
const CatalogEvent* Event(int i) { return g_racePicker ? g_racePicker->GetEvent(i) : nullptr; }

// Credits are a threshold and are not spent here: with 5 credits an event that needs 5 is open and
// one that needs 6 is locked. A null event is refused, which covers an empty catalogue.
bool MayRun(const CatalogEvent* e) { return e && g_credits >= e->credits; }

// The event path without its extension: the text after the last "." goes with the dot.
std::string WithoutExtension(const char* path) {
  std::string p = path;
  const size_t dot = p.find_last_of('.');
  return dot == std::string::npos ? p : p.substr(0, dot);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // Equal lengths are settled first, so the loop can index both strings with one counter. Only A
  // to Z are folded, other bytes must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// A failed lookup shows nothing rather than the section file's reason text.
void ReadText(const SectionFile& f, const char* section, const char* key, char* out, size_t size) {
  if (!f.GetString(section, key, out, size)) out[0] = 0;
}

ScreenRect RowRect(int i) {
  // Row 0 spans 90 to 113 and row 1 113 to 136, so neighbours meet without a gap. Drawing and
  // mouse test both use this rectangle and cannot drift apart.
  return DesignRect(kListLeft, kListTop + i * kRowHeight, kListRight - 2, kListTop + (i + 1) * kRowHeight);
}

void Select(gfx::Device* device, int index) {
  // The index is stored even if no such event exists; the description is then left as it was. The
  // result of loading is ignored, so an event with a bad picture can still be selected.
  g_selected = index;
  if (const CatalogEvent* e = Event(index)) LoadEventDescription(device, e->path);
}

void KeepSelectionVisible() {
  if (!g_scroll) return;
  if (g_selected < g_scroll->position) g_scroll->SetPosition(g_selected);
  // Scrolls just far enough to make the selection the last visible row: from position 0, selecting
  // index 10 moves to 10 - 10 + 1 = 1, which shows 1 to 10.
  if (g_selected >= g_scroll->position + kRowsPerPage) g_scroll->SetPosition(g_selected - kRowsPerPage + 1);
}

int ScreenInit() { return InitEventSelect(g_pd3dDevice, g_options.playerName, g_eventPath) ? 1 : 0; }
int ScreenFrameMove(float dt) { return FrameMoveEventSelect(g_pd3dDevice, dt); }
void ScreenRender(float, int width, int height) { RenderEventSelect(g_pd3dDevice, width, height); }
void ScreenUninit() { UninitEventSelect(); }
const char* HandoverName() {
  // The next call overwrites this buffer, so a caller that needs the name for longer has to copy
  // it.
  GetEventSelectName(g_selectedName, sizeof g_selectedName);
  return g_selectedName;
}

}  // namespace

bool InitEventSelect(gfx::Device* device, const char* playerName, const char* eventName) {
  // 1.
  InitLog("________________________\n");
  InitLog("entering InitEventSelect\n");
  InitLog("playername = %s\n", playerName ? playerName : "");
  InitLog("eventname = %s\n", eventName ? eventName : "");
  // 2.
  CopyText(g_playerName, sizeof g_playerName, playerName ? playerName : "");
  // Reset first, so that a player without a file does not inherit the credits of the previous one.
  g_credits = 0;
  const std::string playerFile = PlayerFilePath(g_playerName);
  if (!playerFile.empty()) {
    SectionFile player(playerFile.c_str());
    g_credits = player.GetInt("player", "credits");
  }
  // 3.
  if (!device || g_screenWidth <= 0 || g_screenHeight <= 0) return false;
  // 4.
  InitLog("load textures\n");
  if (!LoadPicture(device, "misc/es_desktop.jpg", &g_desktop)) return false;
  // 5.
  g_selected = 0;
  const std::string wanted = eventName ? eventName : "";
  // The previous choice arrives without its extension, so the catalogue paths are cut the same way
  // before comparing. The first match wins, and without a match the first event stays selected.
  for (int i = 0; i < EventCount(); ++i) {
    if (EqualsNoCase(WithoutExtension(Event(i)->path), wanted)) {
      g_selected = i;
      break;
    }
  }
  // Has to follow the copy of the player name, which LoadEventDescription uses to find the day
  // points.
  Select(device, g_selected);
  // 6.
  delete g_scroll;
  g_scroll = new GuiScrollBar();
  const ScreenRect list = DesignRect(kListLeft, kListTop, kListRight, kListBottom);
  g_scroll->Setup(DesignRect(kListRight, kListTop, kListRight + 15, kListBottom), list, ScaleY(20), true, false);
  g_scroll->SetRange(std::max(0, EventCount() - 4));
  // Runs after the range is set, since a preselected event may lie below the first page.
  KeepSelectionVisible();
  // 7.
  const int cw = ScaleX(8), ch = ScaleY(12), sp = ScaleY(3);
  delete g_back;
  g_back = new GuiButton();
  g_back->Setup(DesignRect(640, 30, 760, 30 + 3 * 2 + 12), cw, ch, sp, kBlack);
  g_back->SetTextId(kStrBack);
  g_back->SetTooltipId(kStrEventsBackTip);
  delete g_continue;
  g_continue = new GuiButton();
  g_continue->Setup(DesignRect(640, 60, 760, 60 + 3 * 2 + 12), cw, ch, sp, kBlack);
  g_continue->SetTextId(kStrEventsContinue);
  g_continue->SetTooltipId(kStrEventsContinueTip);
  // 8.
  InitLog("done InitEventSelect\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^\n");
  return true;
}

bool UninitEventSelect() {
  // The pointers are cleared after deletion because the frame and draw functions test them. The
  // selection itself is kept, so its name can still be asked for afterwards.
  delete g_back;
  g_back = nullptr;
  delete g_continue;
  g_continue = nullptr;
  delete g_scroll;
  g_scroll = nullptr;
  ReleasePicture(&g_desktop);
  ReleasePicture(&g_picture);
  return true;
}

// Returns false only when a named picture is refused or fails to load. Title, lines and day points
// are already replaced by then, and an event without a picture counts as success.
bool LoadEventDescription(gfx::Device* device, const char* path) {
  SectionFile f(path);
  ReadText(f, "event", "name", g_title, sizeof g_title);
  // 1.
  for (int k = 0; k < kLines; ++k) {
    char key[8];
    // Two digits with a leading zero: the keys run from line00 to line18.
    std::snprintf(key, sizeof key, "line%02d", k);
    ReadText(f, "event", key, g_lines[k], sizeof g_lines[k]);
  }
  // 2. The points that the results board wrote under the event's name.
  const int days = std::clamp(f.GetInt("event", "days"), 0, kMaxCatalogDays);
  // The section in the player file is the bare file name: "events/spring.txt" becomes "spring".
  std::string section = path;
  const size_t slash = section.find_last_of('/');
  if (slash != std::string::npos) section = section.substr(slash + 1);
  section = WithoutExtension(section.c_str());
  const std::string playerFile = PlayerFilePath(g_playerName);
  SectionFile player;
  if (!playerFile.empty()) player.Load(playerFile.c_str());
  for (int d = 1; d <= kMaxCatalogDays; ++d) {
    char key[16];
    std::snprintf(key, sizeof key, "day%d", d);
    // For an event of 3 days, slots 0 to 2 are read and the rest become -1, which also wipes
    // values left by a longer event.
    g_dayPoints[d - 1] = d <= days ? player.GetInt(section.c_str(), key) : -1;
  }
  // 3.
  ReleasePicture(&g_picture);
  char image[260] = "";
  if (!f.GetString("event", "image", image, sizeof image)) return true;
  std::string file = path;
  const size_t sep = file.find_last_of('/');
  // The picture is named relative to the event file: "events/spring.txt" with "map.jpg" gives
  // "events/map.jpg".
  file = (sep == std::string::npos ? std::string() : file.substr(0, sep + 1)) + image;
  // The joined path is tested rather than the image name alone, because the joined path is what
  // gets opened.
  if (!plat::IsSafeRelativePath(file)) {
    InitLog("event picture refused, outside the base folder: [%s]\n", file.c_str());
    return false;
  }
  if (!LoadPicture(device, file.c_str(), &g_picture)) return false;
  g_pictureRect[0] = f.GetInt("event", "imageL");
  g_pictureRect[1] = f.GetInt("event", "imageT");
  g_pictureRect[2] = f.GetInt("event", "imageR");
  g_pictureRect[3] = f.GetInt("event", "imageB");
  return true;
}

int FrameMoveEventSelect(gfx::Device* device, float dt) {
  // 1.
  if (g_scroll) g_scroll->Update(false);
  // 2.
  if (g_back && g_back->Update(dt) == kClickClicked) return -1;
  if (g_keyPressed[kEscape]) {
    PlayClickSound();
    return -1;
  }
  // 3.
  const bool mayRun = MayRun(Event(g_selected));
  if (g_continue) {
    // Set again each frame because the selection can change. A row clicked below takes effect on
    // this button in the next frame.
    g_continue->Enable(mayRun);
    if (g_continue->Update(dt) == kClickClicked && mayRun) return 1;
  }
  if (g_keyPressed[dik::kEnter] && mayRun) {
    PlayClickSound();
    return 1;
  }
  // 4.
  if (g_mousePressed[0] || g_mouseDoubleClick[0]) {
    const int first = g_scroll ? g_scroll->position : 0;
    for (int i = 0; i < kRowsPerPage; ++i) {
      const int e = first + i;
      // The position is added to the row: at position 3, the second row is event 4. Rows past the
      // last event are ignored.
      if (e >= EventCount() || !RowRect(i).Contains(g_mouseX, g_mouseY)) continue;
      // A double click on a locked event falls through and just selects it.
      if (g_mouseDoubleClick[0] && MayRun(Event(e))) {
        PlayClickSound();
        return 1;
      }
      Select(device, e);
      break;
    }
  }
  // 5., 6.
  if (KeyDownOrRepeat(dik::kUp)) {
    PlayClickSound();
    // At either end the key still clicks but the selection stays. In an empty list the down key
    // compares 0 with -1 and does nothing.
    if (g_selected > 0) Select(device, g_selected - 1);
    KeepSelectionVisible();
  }
  if (KeyDownOrRepeat(dik::kDown)) {
    PlayClickSound();
    if (g_selected < EventCount() - 1) Select(device, g_selected + 1);
    KeepSelectionVisible();
  }
  // 7.
  return 0;
}

void RenderEventSelect(gfx::Device* device, int, int) {
  if (!device) return;
  // 1.
  BeginScreen(device);
  // Covers the whole screen, so it has to be drawn before anything else.
  blit2DTextureFull(device, g_desktop, {0, 0, g_screenWidth, g_screenHeight}, 0xFFFFFFFFu, 0, nullptr);
  beginText2DBatch(device);
  // 2.
  const int first = g_scroll ? g_scroll->position : 0;
  for (int i = 0; i < kRowsPerPage; ++i) {
    const CatalogEvent* e = Event(first + i);
    if (!e) break;
    const ScreenRect row = RowRect(i);
    // The selected row is tested before the hovered one, so it keeps its darker shade under the
    // mouse.
    if (first + i == g_selected)
      FillRect(device, row, 0x3F000000u);
    else if (row.Contains(g_mouseX, g_mouseY))
      FillRect(device, row, 0x1F000000u);
    Text(device, e->name, 55, kListTop + 5 + kRowHeight * i, 12, 18, MayRun(e) ? kBlack : 0xFFAAAAAAu, 18);
  }
  const CatalogEvent* sel = Event(g_selected);
  if (sel) {
    // 3.
    Text(device, g_title, 330, 135, 12, 20, kBlack);
    // 4.
    if (!MayRun(sel)) {
      // A locked event shows its title and the credits it needs, in place of the lines, picture
      // and points.
      char text[512];
      const int needed = sel->credits;
      FormatIntegers(text, sizeof text, GetLangString(kStrEventsLocked), &needed, 1);
      Text(device, text, 330, 170, 10, 15, kBlack);
    } else {
      if (g_picture) {
        // The picture is drawn directly while text is batched, so pending text goes out first to
        // keep the drawing order.
        flushText2DBatch(device);
        blit2DTextureFull(device, g_picture,
                          DesignRect(g_pictureRect[0], g_pictureRect[1], g_pictureRect[2], g_pictureRect[3]),
                          0xFFFFFFFFu, 0, nullptr);
      }
      for (int k = 0; k < kLines; ++k) Text(device, g_lines[k], 330, 170 + 20 * k, 10, 15, kBlack);
      for (int d = 1; d <= kMaxCatalogDays; ++d) {
        if (g_dayPoints[d - 1] < 0) continue;
        char text[48];
        std::snprintf(text, sizeof text, "day %d: %d", d, g_dayPoints[d - 1]);
        Text(device, text, 170, 435 + 15 * d, 10, 15, kBlack);
      }
    }
  }
  // 5.
  char credits[160];
  std::snprintf(credits, sizeof credits, "%s: %d", GetLangString(kStrEventsCredits), g_credits);
  Text(device, credits, 170, 540, 10, 15, kBlack);
  // 6.
  if (g_back) g_back->Draw(device);
  if (g_continue) g_continue->Draw(device);
  drawFrame(device, nullptr, DesignRect(kListLeft, kListTop, kListRight, kListBottom), 2, 0x3F000000u, kEdgeAll, 0);
  if (g_scroll) g_scroll->Draw(device);
  // The batch ends before the cursor is drawn, which keeps the cursor on top.
  endText2DBatch(device);
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
}

void GetEventSelectName(char* out, size_t size) {
  if (!out || size == 0) return;
  const CatalogEvent* e = Event(g_selected);
  // Cuts the extension as InitEventSelect does when comparing, so the result can be passed back to
  // it as the event to preselect.
  CopyText(out, unsigned(size), e ? WithoutExtension(e->path).c_str() : "");
  InitLog("GetEventSelectName returned [%s]\n", out);
}

int GetEventSelectIndex() { return g_selected; }
int GetEventSelectCredits() { return g_credits; }
int GetEventSelectDayPoints(int day) { return day >= 1 && day <= kMaxCatalogDays ? g_dayPoints[day - 1] : -1; }
const char* GetEventSelectLine(int k) { return k >= 0 && k < kLines ? g_lines[k] : ""; }
bool EventSelectHasPicture() { return g_picture != nullptr; }
bool EventSelectContinueEnabled() { return g_continue && g_continue->enabled; }
int GetEventSelectScroll() { return g_scroll ? g_scroll->position : 0; }

void InstallEventSelectScreen() {
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = ScreenFrameMove;
  hooks.render = ScreenRender;
  hooks.uninit = ScreenUninit;
  SetScreenHooks(GS_EVENT_SELECT, hooks);
  // Besides the hooks, the state machine gets a function to ask for the chosen event, so it need
  // not know this screen's variables.
  g_stateHandover.eventSelectName = HandoverName;
}
