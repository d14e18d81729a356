// The race as a game state (and inside a network race): its init, frame step, render and
// release over the loading screen, the course, the world loading and the race step, the
// race flags word, and the race-wide state that the race's modules share.
#pragma once
#include <cstdint>
#include <string>

#include "app/app_globals.h"
#include "race/loading_screen.h"

namespace gfx {
class Device;
}

// Race flags: bits that callers set ...
enum : uint32_t {
  RACE_ANIMALS_OFF = 0x0002,
  RACE_NO_HELP_TIPS = 0x0004,
  RACE_REVIEW_WORLD = 0x0010,  // scenery only (the course review); InGame::Init clears it
  RACE_QUICK_LEG = 0x0020,
  RACE_NETWORK = 0x0040,
  RACE_NIGHT = 0x0080,
  // ... and bits that InGame::Init adds to every race.
  RACE_NEED_INFO = 0x0200,
  RACE_ROUTE_FILE = 0x0400,
  RACE_AI_RUNNERS = 0x0800,
  RACE_PLAYER_FILE = 0x1000,
  RACE_NEW_ROUTE = 0x2000,
  RACE_IN_RACE_MENU = 0x4000,
};
constexpr uint32_t kRaceSetupBits = 0x7E00;

enum RaceState : int32_t {
  kRaceCountdown = 1,
  kRaceRunning = 2,
  kRaceFinished = 3,       // the end timer runs
  kRaceQuickLegDone = 4,   // the quick leg's menu is up
  kRaceLeftForReview = 5,
};

enum GameMode : int32_t { kModeSolo = 0, kModeQuickLeg = 1, kModeNetwork = 2 };

extern uint8_t g_tin3DReady;
extern int32_t g_gameMode;
extern int32_t g_raceState;
extern float g_raceClock;  // race seconds
extern int32_t g_nextControl;
extern uint8_t g_raceOver;
extern uint8_t g_raceMenuActive;
extern int32_t g_playerRoute;
extern char g_routeFilePath[kPathSize];
// "<results folder>/<course>_": the route files of this course, kept apart from the path
// so that the time's digit count does not matter.
extern char g_routeFilePrefix[kPathSize];
extern int32_t g_quickLegLength;
extern int32_t g_quickLegCount;
extern uint8_t g_doShadows;
extern uint8_t g_doHeadlamps;
extern uint8_t g_night;
extern uint8_t g_relayRace;
// The eye's direction (the eye itself is g_viewerPos); the camera sets them each frame.
extern float g_viewHeading;
extern float g_viewPitch;
extern float g_fovFactor;

namespace InGame {
bool Init(const char* archiveName, uint32_t archiveKey, const char* eventFolder, const char* day,
          const char* courseName, LoadProgressFn callback, uint32_t flags);
bool Uninit();
bool Invalidate();
bool Restore(gfx::Device* device);
// 0 stay, -1 the race is left.
int FrameMove(float dt);
void Render(float dt, int width, int height);
}  // namespace InGame

bool IsRaceOver();
bool IsTin3DReady();
float* GetViewerPosition();
struct RunnerMotion;
RunnerMotion* GetPlayerMotion();
bool GetDoShadows();
int GetQuickLegLength();
void SetQuickLegLength(int band);
int GetQuickLegCount();
void SetQuickLegCount(int count);

// The day's map name from the info.txt beside the course file: the section file's reason
// text when the key is missing; unchanged when the file cannot be read.
void ReadCourseMapName(const char* coursePath, char* name, size_t size, int slot);

// "<event folder up to its first separator><map name>/": where the map view's files are.
std::string MapViewFolder(const char* eventFolder, const char* mapName);

// Puts the race into the state machine's table for GS_RACE, with RaceSetupFlags.
void InstallRaceScreen();
