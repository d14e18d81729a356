// Globals of start-up and the game-state machine that many modules read.
#pragma once
#include <cstdint>

enum GameState {
  GS_PLAYER_SELECT = 0,
  GS_EVENT_SELECT = 1,
  GS_COURSE_SELECT = 2,
  GS_RACE = 3,
  GS_OPTIONS = 5,
  GS_MAIN_MENU = 6,
  GS_MULTIPLAYER = 8,
  GS_QUICK_LEG = 10,
};

constexpr const char* kVersionText = "1.320";
constexpr int kPathSize = 260;

// Start-up.
extern char g_baseDir[kPathSize];
extern int32_t g_weather;
extern uint8_t g_leftHanded;
extern int32_t g_mainFail;
extern uint8_t g_showFps;
extern uint8_t g_noAI;
extern uint8_t g_allowRangeFog;
extern uint8_t g_placeholderTextures;
extern uint8_t g_backgroundThrottle;
extern int32_t g_windowSize[2];
extern int32_t g_windowPos[2];
extern char g_mpClientName[128];
extern char g_initLogName[kPathSize];
extern char g_journalName[kPathSize];
extern uint8_t g_exitAfterRace;

// Game-state machine.
extern int32_t g_gameState;
extern uint8_t g_changingState;
extern char g_eventPath[kPathSize];
extern char g_dayName[kPathSize];
extern char g_courseName[kPathSize];
extern uint8_t g_nightRace;
extern uint8_t g_quickLegMode;
extern char g_raceArchive[kPathSize];
extern int32_t g_screenWidth;
extern int32_t g_screenHeight;
extern uint8_t g_screenFrozen;      // F5: input released, state frame steps skipped
extern uint8_t g_screenshotsOn;     // F7 on, F6 off: a screenshot every frame
extern uint8_t g_screenshotOnce;    // Print Screen: one screenshot pending
extern int32_t g_screenshotCount;   // number of the next shot%04d.bmp
extern float g_throttleTimer;       // seconds to the next frame drawn in the background

// Bounded copy that always ends in a terminator.
void CopyText(char* dest, unsigned capacity, const char* src);
