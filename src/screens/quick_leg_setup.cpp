/*
 * Runs the screen on which the player ticks one day in the shared race picker and starts a quick
 * leg on that day's map. Each frame the picker is updated first, a press on a row reloads the
 * map's size and preview, and the start button follows whether a day is ticked. Starting copies
 * the event folder, day name and night flag into file-level buffers, which the getters and the
 * state machine's handover functions read afterwards. InitQuickLeg must run before the other hooks
 * are of use, because it creates the buttons and the night box.
 */
#include "screens/quick_leg_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "platform/files.h"
#include "race/race.h"
#include "screens/race_picker.h"
#include "screens/select_draw.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr int kEscape = 1;
constexpr uint32_t kBlack = 0xFF000000u;
// Four characters hold "day" and a single digit; the catalogue stops at seven days, so the number
// cannot grow to two digits.
constexpr size_t kDayTail = 4;  // "day<N>"
const uint32_t kHelpLines[12] = {kStrQuickLegHelp01, kStrQuickLegHelp02, kStrQuickLegHelp03, kStrQuickLegHelp04,
                                 kStrQuickLegHelp05, kStrQuickLegHelp06, kStrQuickLegHelp07, kStrQuickLegHelp08,
                                 kStrQuickLegHelp09, kStrQuickLegHelp10, kStrQuickLegHelp11, kStrQuickLegHelp12};

gfx::Texture* g_desktop = nullptr;
gfx::Texture* g_preview = nullptr;
int g_mapWidth = 0, g_mapHeight = 0;
// These three are a snapshot written by StoreChoice, apart from the live tick and check box, so
// later clicks do not change a choice already handed over.
char g_chosenEvent[kPathSize] = "";
char g_chosenDay[kPathSize] = "";
bool g_chosenNight = false;
GuiButton* g_back = nullptr;
GuiButton* g_start = nullptr;
GuiCheckBox* g_nightBox = nullptr;

// Asks for the first ticked day; the text is empty when there is no picker or no day is ticked,
// and callers use that as the test.
std::string TickedDay() {
  char path[kPathSize] = "";
  if (g_racePicker) g_racePicker->GetCheckedPath(0, path, sizeof path, kPickDay);
  return path;
}

// A size line of params.txt: a positive whole number, else unknown (0).
int ReadSizeLine(FILE* f) {
  char line[100];
  if (!std::fgets(line, sizeof line, f)) return 0;
  // strtol reports overflow only through errno and does not reset it, so a stale value would make
  // a good line look out of range. Text after the digits is ignored: "2048 m" gives 2048, while
  // "abc" gives 0.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(line, &end, 10);
  if (end == line || errno == ERANGE || v <= 0 || v > 1000000000L) return 0;
  return int(v);
}

// 2. of the frame step: the size and the preview of the ticked day's map.
void LoadMapInfo(gfx::Device* device, const std::string& day) {
  // The old values go first, so each early return below leaves the screen with no size and no
  // preview instead of those of the day ticked before.
  g_mapWidth = g_mapHeight = 0;
  ReleasePicture(&g_preview);
  char mapName[100] = "";
  ReadCourseMapName((day + "/course0.course").c_str(), mapName, sizeof mapName, 0);
  if (!mapName[0]) {
    InitLog("no map name for [%s]\n", day.c_str());
    return;
  }
  // The name becomes a folder under maps/.
  if (!IsSafeFileStem(mapName)) {
    InitLog("map name refused as a folder name: [%s]\n", mapName);
    return;
  }
  const std::string folder = std::string("maps/") + mapName;
  FILE* f = plat::OpenFile(folder + "/params.txt", "rt");
  // Without params.txt the preview is not tried either.
  if (!f) return;
  char first[100];
  // The first line is read just to step over it; the width is on the second line and the height on
  // the third, so the two reads must stay in this order.
  if (std::fgets(first, sizeof first, f)) {
    g_mapWidth = ReadSizeLine(f);
    g_mapHeight = ReadSizeLine(f);
  }
  std::fclose(f);
  LoadPicture(device, (folder + "/map0000.jpg").c_str(), &g_preview);
}

// The ticked day's path is "<event folder>/day<N>".
void StoreChoice(const std::string& day) {
  // For "maps/a/events/b/day3", 20 characters long, cut is 20 - 4 - 1 = 15, which leaves
  // "maps/a/events/b" as the event and "day3" as the day. The extra 1 is the slash; a path too
  // short to hold an event gives an empty one.
  const size_t cut = day.size() > kDayTail + 1 ? day.size() - kDayTail - 1 : 0;
  CopyText(g_chosenEvent, sizeof g_chosenEvent, day.substr(0, cut).c_str());
  CopyText(g_chosenDay, sizeof g_chosenDay, day.size() >= kDayTail ? day.substr(day.size() - kDayTail).c_str() : "");
  g_chosenNight = g_nightBox && g_nightBox->checked;
}

// These wrappers fit the screen's functions to the signatures of the state machine's hooks and
// supply the global device.
int ScreenInit() { return InitQuickLeg(g_pd3dDevice) ? 1 : 0; }
int ScreenFrameMove(float dt) { return FrameMoveQuickLeg(g_pd3dDevice, dt); }
void ScreenRender(float, int, int) { RenderQuickLeg(g_pd3dDevice); }
const char* HandoverEventPath() { return g_chosenEvent; }
const char* HandoverDay() { return g_chosenDay; }
int HandoverNight() { return g_chosenNight ? 1 : 0; }

}  // namespace

bool InitQuickLeg(gfx::Device* device) {
  InitLog("________________________\n");
  InitLog("entering InitQuickLeg\n");
  InitLog("load textures\n");
  if (!LoadPicture(device, "misc/mpg_desktop.jpg", &g_desktop)) return false;
  if (g_racePicker) {
    const int rows = 19, rowHeight = 15;
    // Each row is 12 units of text plus 3 of spacing, so the 285 units of height hold 19 rows.
    g_racePicker->Setup(DesignRect(515, 90, 777, 90 + rows * rowHeight), ScaleX(9), ScaleY(12), ScaleY(3));
    g_racePicker->SetMode(kPickDays);
  }
  const int cw = ScaleX(8), ch = ScaleY(12), sp = ScaleY(3);
  // Deleting first lets the screen be entered again without an uninit in between; deleting null
  // does nothing.
  delete g_back;
  g_back = new GuiButton();
  g_back->Setup(DesignRect(650, 20, 770, 38), cw, ch, sp, kBlack);
  g_back->SetTextId(kStrBack);
  g_back->SetTooltipId(kStrQuickLegBackTip);
  delete g_start;
  g_start = new GuiButton();
  g_start->Setup(DesignRect(650, 45, 770, 63), cw, ch, sp, kBlack);
  g_start->SetTextId(kStrStart);
  g_start->SetTooltipId(kStrQuickLegStartTip);
  // The picker outlives this screen, so a day ticked on an earlier visit can still be ticked now,
  // and the start button then opens enabled.
  g_start->Enable(!TickedDay().empty());
  delete g_nightBox;
  g_nightBox = new GuiCheckBox();
  g_nightBox->Setup(DesignRect(535, 415, 550, 430), cw, ch, sp, true);
  g_nightBox->SetCaptionId(kStrNightRun);
  InitLog("done InitQuickLeg\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^\n");
  return true;
}

// The stored choice is left alone, so the getters still answer once the screen is gone.
void UninitQuickLeg() {
  delete g_nightBox;
  g_nightBox = nullptr;
  delete g_back;
  g_back = nullptr;
  delete g_start;
  g_start = nullptr;
  ReleasePicture(&g_preview);
  ReleasePicture(&g_desktop);
}

int FrameMoveQuickLeg(gfx::Device* device, float dt) {
  // 1.
  const int r = g_racePicker ? g_racePicker->Update() : 0;
  // 2.
  if (r == 1) {
    const std::string day = TickedDay();
    if (!day.empty()) LoadMapInfo(device, day);
  }
  // 3.
  const std::string day = TickedDay();
  if (g_start) g_start->Enable(!day.empty());
  // 4. The start button plays its own click.
  const bool startClicked = g_start && g_start->Update(dt) == kClickClicked;
  // The first press of a double click on a day has already ticked it, so the second one, r == 2,
  // finds a day to start with.
  if (!day.empty() && (r == 2 || startClicked || g_keyPressed[dik::kEnter])) {
    // The choice must be stored before 1 is returned, since the handover functions read the stored
    // copy.
    StoreChoice(day);
    if (!startClicked) PlayClickSound();
    return 1;
  }
  // 5.
  if (g_back && g_back->Update(dt) == kClickClicked) return -1;
  if (g_keyPressed[kEscape]) {
    PlayClickSound();
    return -1;
  }
  // The box's own checked flag holds the result, so the return value is not needed.
  if (g_nightBox) g_nightBox->Update();
  return 0;
}

void RenderQuickLeg(gfx::Device* d) {
  if (!d) return;
  d->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF0000FFu, 1.0f, 0);
  SetScreenStates(d);
  d->SetRenderState(gfx::kRsLighting, 0);
  // SetScreenStates sets clamped addressing, so these two calls have to follow it to take effect.
  d->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  d->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  blit2DTextureFull(d, g_desktop, {0, 0, g_screenWidth, g_screenHeight}, 0xFFFFFFFFu, 0, nullptr);
  beginText2DBatch(d);
  Text(d, GetLangString(kStrQuickLegTitle), 50, 50, 16, 20, kBlack);
  for (int k = 0; k < 12; ++k) Text(d, GetLangString(kHelpLines[k]), 50, 100 + 15 * k, 8, 12, kBlack);
  if (g_preview) {
    // The preview is drawn outside the text batch, so the text gathered so far is flushed first to
    // keep the drawing order.
    flushText2DBatch(d);
    blit2DTextureFull(d, g_preview, DesignRect(50, 250, 250, 450), 0xFFFFFFFFu, 0, nullptr);
    if (g_mapWidth > 0 && g_mapHeight > 0) {
      char size[64];
      // Map sizes are in 1/1024 km: a width of 2560 shows as 2.5.
      std::snprintf(size, sizeof size, "%.1f x %.1f km", g_mapWidth / 1024.0, g_mapHeight / 1024.0);
      Text(d, size, 260, 250, 8, 12, kBlack);
    }
  }
  if (g_racePicker) g_racePicker->Draw(d);
  if (g_start) g_start->Draw(d);
  if (g_back) g_back->Draw(d);
  if (g_nightBox) g_nightBox->Draw(d);
  endText2DBatch(d);
  // The depth test is off, so later drawing covers earlier; the cursor comes last to stay on top.
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
  EndScreen(d);
}

void GetQuickLegEventPath(char* out, size_t size) {
  if (out && size) CopyText(out, unsigned(size), g_chosenEvent);
}
void GetQuickLegDay(char* out, size_t size) {
  if (out && size) CopyText(out, unsigned(size), g_chosenDay);
}
bool GetQuickLegNight() { return g_chosenNight; }

int GetQuickLegMapWidth() { return g_mapWidth; }
int GetQuickLegMapHeight() { return g_mapHeight; }
bool QuickLegHasPreview() { return g_preview != nullptr; }
bool QuickLegStartEnabled() { return g_start && g_start->enabled; }
void SetQuickLegNightChecked(bool on) {
  if (g_nightBox) g_nightBox->checked = on;
}

void InstallQuickLegScreen() {
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = ScreenFrameMove;
  hooks.render = ScreenRender;
  hooks.uninit = UninitQuickLeg;
  SetScreenHooks(GS_QUICK_LEG, hooks);
  // The handover receives functions, not values, so the state machine reads the choice as it
  // stands at the time of the call.
  g_stateHandover.quickLegEventPath = HandoverEventPath;
  g_stateHandover.quickLegDay = HandoverDay;
  g_stateHandover.quickLegNight = HandoverNight;
}
