/*
 * Takes the race screen from loading to release and defines the race-wide state with its starting
 * values. InGame::Init works out the archive slot and the paths, then brings up the loading
 * screen, map view, course and world in that order and stops at the first failure. Uninit releases
 * the world before the map view and the course. FrameMove and Render run the race only while
 * g_tin3DReady is set, and InstallRaceScreen connects all of this to the state machine through
 * small adapters.
 */
#include "race/race.h"

#include <cstring>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "race/course.h"
#include "race/map_view.h"
#include "race/race_step.h"
#include "race/runner_motion.h"
#include "race/scene.h"
#include "race/world_loading.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "world/terrain_draw.h"

uint8_t g_tin3DReady = 0;
int32_t g_gameMode = kModeSolo;
int32_t g_raceState = kRaceCountdown;
float g_raceClock = 0;
int32_t g_nextControl = 1;
uint8_t g_raceOver = 0;
uint8_t g_raceMenuActive = 0;
int32_t g_playerRoute = 0;
char g_routeFilePath[kPathSize] = "";
char g_routeFilePrefix[kPathSize] = "";
// Band 1, legs of 50 to 500.
int32_t g_quickLegLength = 1;
int32_t g_quickLegCount = 4;
uint8_t g_doShadows = 0;
uint8_t g_doHeadlamps = 0;
uint8_t g_night = 0;
uint8_t g_relayRace = 0;
float g_viewHeading = 0;
float g_viewPitch = 0;
float g_fovFactor = 1;

namespace {

// Slot 0 is the base folder on disk; other slots are opened archives.
uint32_t SlotFlags(int slot) { return slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk; }

// The adapters fit the InGame functions to the hook signatures: the hooks carry no race parameters
// and no device, so these come from globals.
int RaceScreenInit() {
  return InGame::Init(g_raceArchive, 0, g_eventPath, g_dayName, g_courseName, nullptr, RaceSetupFlags()) ? 1 : 0;
}
int RaceScreenFrameMove(float dt) { return InGame::FrameMove(dt); }
void RaceScreenRender(float dt, int width, int height) { InGame::Render(dt, width, height); }
void RaceScreenInvalidate() { InGame::Invalidate(); }
void RaceScreenRestore() { InGame::Restore(g_pd3dDevice); }
void RaceScreenUninit() { InGame::Uninit(); }

}  // namespace

void ReadCourseMapName(const char* coursePath, char* name, size_t size, int slot) {
  const std::string p = coursePath;
  const size_t sep = p.find_last_of("/\\");
  // The file is looked for in the course's own folder: "a/b/c.course" leads to "a/b/info.txt".
  const std::string info = (sep == std::string::npos ? std::string() : p.substr(0, sep)) + "/info.txt";
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, info.c_str(), SlotFlags(slot));
  if (f) f->GetString("info", "mapname", name, size);
}

std::string MapViewFolder(const char* eventFolder, const char* mapName) {
  std::string folder = eventFolder ? eventFolder : "";
  const size_t sep = folder.find_first_of("/\\");
  // Only the first folder of the event path is kept, with its separator: "events/spring" and the
  // map "forest" give "events/forest/".
  if (sep != std::string::npos) folder.resize(sep + 1);
  return folder + (mapName ? mapName : "") + "/";
}

namespace InGame {

bool Init(const char* archiveName, uint32_t archiveKey, const char* eventFolder, const char* day,
          const char* courseName, LoadProgressFn callback, uint32_t flags) {
  // 1.
  int slot = 0;
  // Without an archive name the slot stays 0 and everything is read from disk.
  if (archiveName && archiveName[0]) slot = ZipLoad::OpenArchive(archiveName, archiveKey);

  // A network race hands in its event folder with a trailing separator.
  std::string event = eventFolder ? eventFolder : "";
  while (!event.empty() && (event.back() == '/' || event.back() == '\\')) event.pop_back();
  const std::string dayName = day ? day : "";
  const std::string course = courseName ? courseName : "";
  // For example, "events/spring", "day1" and "long" give "events/spring/day1/long.course". The
  // separators stripped above would otherwise be doubled here.
  const std::string coursePath = event + "/" + dayName + "/" + course + ".course";

  bool ok = false;
  // The steps run in a lambda so that an early return leaves only the lambda, and the archive is
  // still closed below.
  [&] {
    // Every file of the race lies under this folder.
    if (!plat::IsSafeRelativePath(coursePath)) {
      InitLog("race path refused, outside the base folder: [%s]\n", coursePath.c_str());
      return;
    }
    // 2.
    if (!InitLoadingScreen(slot, event.c_str(), dayName.c_str(), callback, flags)) return;
    // 3.
    const uint32_t worldFlags = (flags & ~uint32_t(RACE_REVIEW_WORLD)) | kRaceSetupBits;
    // 4.
    char mapName[100] = "";
    // ReadCourseMapName leaves the name as it was when info.txt cannot be read, so it has to start
    // empty.
    ReadCourseMapName(coursePath.c_str(), mapName, sizeof mapName, slot);
    // 5.
    const std::string mapView = MapViewFolder(event.c_str(), mapName);
    // 6.
    SetLoadProgressRange(0, 10);
    // The last argument turns the limit on chunk size off.
    if (!InitMapview(mapView.c_str(), slot, false)) return;
    SetMapviewShowNames(false);
    // 7.
    if (!(flags & RACE_QUICK_LEG) && !LoadCourse(coursePath.c_str(), slot)) {
      // A quick leg never gets here, as its course comes from MakeRandomQLCourse instead of a
      // file.
      InitLog("LoadCourse failed: [%s]\n", coursePath.c_str());
      return;
    }
    // 8.
    ok = InitTin3D(slot, event.c_str(), dayName.c_str(), callback, worldFlags);
  }();

  // 9.
  if (slot) ZipLoad::CloseArchive(slot);
  // What the earlier steps loaded is not released here; Uninit does that.
  if (!ok) InitLog("InGame::Init failed\n");
  return ok;
}

bool Uninit() {
  bool ok = UninitTin3D();
  UninitMapview();
  // FreeCourse stands on the left of && so that it runs even when releasing the world has failed.
  ok = FreeCourse() && ok;
  return ok;
}

bool Invalidate() {
  const bool ok = InvalidateTin3d();
  InvalidateMapview();
  return ok;
}

bool Restore(gfx::Device* device) {
  const bool ok = RestoreMapview(device);
  // The world is restored even when the map view could not be, because its call stands first.
  return RestoreTin3d(device) && ok;
}

int FrameMove(float dt) {
  // Without a loaded world the race is left at once.
  if (!IsTin3DReady()) return -1;
  return FrameMoveTin3D(g_pd3dDevice, dt);
}

void Render(float dt, int width, int height) {
  if (!IsTin3DReady()) {
    // Nothing loaded: a black frame rather than the loading screen left standing.
    if (plat::Display* d = GetMainWindow(); d && d->HasGlContext()) d->Clear(0xFF000000u);
    return;
  }
  RenderTin3D(width, height, dt, false, false, false);
}

}  // namespace InGame

bool IsRaceOver() { return g_raceOver != 0; }
bool IsTin3DReady() { return g_tin3DReady != 0; }
// Points at the live position, so writing through it moves the viewer.
float* GetViewerPosition() { return g_viewerPos; }
RunnerMotion* GetPlayerMotion() { return &g_playerMotion; }
bool GetDoShadows() { return g_doShadows != 0; }
int GetQuickLegLength() { return g_quickLegLength; }
// Stored unchecked; QuickLegBand reads a band outside 0 to 2 as band 0.
void SetQuickLegLength(int band) { g_quickLegLength = band; }
int GetQuickLegCount() { return g_quickLegCount; }
// Also stored unchecked; MakeRandomQLCourse limits the number of controls when it draws.
void SetQuickLegCount(int count) { g_quickLegCount = count; }

void InstallRaceScreen() {
  ScreenHooks hooks;
  hooks.init = RaceScreenInit;
  hooks.frameMove = RaceScreenFrameMove;
  hooks.render = RaceScreenRender;
  hooks.invalidate = RaceScreenInvalidate;
  hooks.restore = RaceScreenRestore;
  hooks.uninit = RaceScreenUninit;
  SetScreenHooks(GS_RACE, hooks);
}
