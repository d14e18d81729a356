/*
 * Gives the shared start-up and game-state variables their first values, an 800 x 600 main menu
 * with the intro course chosen, and supplies the bounded copy for their text buffers.
 */
#include "app/app_globals.h"

#include <cstring>

char g_baseDir[kPathSize] = "";
int32_t g_weather = 0;
uint8_t g_leftHanded = 0;
int32_t g_mainFail = 0;
uint8_t g_showFps = 0;
uint8_t g_noAI = 0;
uint8_t g_allowRangeFog = 1;
uint8_t g_placeholderTextures = 0;
uint8_t g_backgroundThrottle = 0;
int32_t g_windowSize[2] = {0, 0};
int32_t g_windowPos[2] = {0, 0};
char g_mpClientName[128] = "";
char g_initLogName[kPathSize] = "initlog";
char g_journalName[kPathSize] = "journal.j";
uint8_t g_exitAfterRace = 0;

int32_t g_gameState = GS_MAIN_MENU;
uint8_t g_changingState = 0;
char g_eventPath[kPathSize] = "maps/intro/events/Intro";
char g_dayName[kPathSize] = "day1";
char g_courseName[kPathSize] = "Course00";
uint8_t g_nightRace = 0;
uint8_t g_quickLegMode = 0;
char g_raceArchive[kPathSize] = "";
int32_t g_screenWidth = 800;
int32_t g_screenHeight = 600;
uint8_t g_screenFrozen = 0;
uint8_t g_screenshotsOn = 0;
uint8_t g_screenshotOnce = 0;
int32_t g_screenshotCount = 0;
float g_throttleTimer = 1.0f;

void CopyText(char* dest, unsigned capacity, const char* src) {
  // With no room even for a terminator nothing is written; capacity - 1 would also wrap round to a
  // huge count.
  if (capacity == 0) return;
  // A null source leaves an empty string; a capacity of 4 turns Course00 into Cou.
  size_t n = src ? strnlen(src, capacity - 1) : 0;
  if (n) std::memcpy(dest, src, n);
  dest[n] = 0;
}
