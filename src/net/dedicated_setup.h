// The dedicated-server page of the multiplayer screen: the list of races a dedicated
// server plays in turn, each with its weather, start interval and night choice, picked from
// the race catalogue, with the players needed before a race starts on its own and the
// rotation mode. The page keeps them in misc/dedicated.cfg, which hosting reads.
#pragma once
#include <cstddef>
#include <cstdint>

class SectionFile;

namespace gfx {
class Device;
}

// The file holds up to 32 rows; the page adds no more than 31.
constexpr int kMaxRaceRows = 32;
constexpr int kMaxAddedRaceRows = 31;
constexpr int kStartIntervalChoices = 6;
constexpr int kDefaultStartInterval = 3;

struct RaceRow {
  char coursePath[256] = "";
  uint8_t night = 0;
  uint8_t weather = 0;        // 0 sun, 1 rain, 2 snow
  uint8_t startInterval = 0;  // a choice 0-5 (StartIntervalSeconds)
};

// Rotation modes of the setup section.
enum RotateMode { kRotateLoop = 0, kRotateRandom = 1 };

// The seconds between starts of a start-interval choice (0: everybody together); choices
// outside 0-5 give 0.
int StartIntervalSeconds(int choice);
// Its caption: the translated mass start, or "%d %s" with the seconds and the word for them.
void StartIntervalCaption(int choice, char* out, size_t size);

// Row NN of the race list (section RaceList): false, with a log line, when its key is missing
// or its course path is too long, leaves the data folder or names no file.
bool ReadRaceRow(const SectionFile& file, int nn, RaceRow* row);

bool InitDedicatedSetup();
void UninitDedicatedSetup();
// Reads misc/dedicated.cfg (through the journal) into the page; each time the page opens.
void LoadDedicatedCfg();
// Writes the whole file; false (with a log line) when it could not be written.
bool SaveDedicatedCfg();
// 0 stay, 1 saved, -1 cancelled.
int UpdateDedicatedSetup(float dt);
void RenderDedicatedSetup(gfx::Device* device);

// Read and write access for the tests.
int GetRaceRowCount();
const RaceRow* GetRaceRow(int index);  // none outside the list
int GetSelectedRaceRow();              // -1 when none
int GetMinPlayersToStart();            // the field's number as saving takes it (1-32)
const char* GetMinPlayersText();
void SetMinPlayersText(const char* text);
int GetRotateMode();
bool DedicatedAddEnabled();
int GetRaceListScroll();
// The choices the next added row takes.
void SetNextRaceChoices(bool night, int weather, int startInterval);
