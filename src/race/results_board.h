// The results board shown after a solo race: the player's run among invented opponents on
// swaying paper cards over the day's splash image, with the rank points the run earned.
// Building it also writes the player's progress (best points per course, day totals,
// credits) and announces each credit threshold the run crossed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {
class Device;
}

struct ResultEntry {
  char name[100] = "";
  int32_t time = 0;  // seconds; 0 = no time
  char country[100] = "";
  char club[100] = "";
  char date[40] = "";
  int32_t runNumber = 0;
};

struct UnlockRow {
  int threshold = 0;
  std::string title;
  std::string name;
  std::string image;  // relative to the base folder, beginning with "/"
};

// Rank points of a run of t seconds on a course worth P points with winning time W.
int RankPoints(int t, int rankPoints, int winTime);
// A course's winning time: wintime when above 0, else 360 s a kilometre (at least 0.1 km).
int WinningTime(int wintime, float lengthKm);

bool InitResults2(gfx::Device* device);
bool BuildSoloResults(gfx::Device* device, const char* playerName, const char* eventFolder, const char* day,
                      const char* course, int time);
// Rows by time ascending, rows without a time last.
bool CompareResultTimes(const ResultEntry& a, const ResultEntry& b);
bool ShowNextUnlock(gfx::Device* device);
void DrawResults2(gfx::Device* device, int width, int height);
int UpdateResults2(float dt);
bool uninitResults2();

// What the board holds, for the review and for tests.
const std::vector<ResultEntry>& GetResultRows();
int GetResultSelectedRow();
int GetResultPoints();
int GetResultPreviousBest();
int GetResultScrollOffset();
// The unlock shown now, or none (-1).
int GetShownUnlock();
const std::vector<UnlockRow>& GetUnlockRows();
