/*
 * Plays a dedicated server's races in cycles and starts a race once the lobby has stayed ready
 * long enough. ConfigureRaceRotation fills g_rotation and leaves its position at -1, which makes
 * the first NextRotationRace build an order; later calls step through that order, whose entries
 * index rows, and rebuild it when a cycle ends. UpdateAutoStart works apart from this, on its own
 * countdown and player count. g_serverInfo.maxPlayers must be set before configuring, because it
 * caps the start minimum.
 */
#include "net/race_rotation.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/game_time.h"
#include "app/journal.h"
#include "app/log.h"
#include "net/dedicated_setup.h"
#include "net/lobby.h"
#include "net/net_messages.h"
#include "net/net_race.h"
#include "net/net_state.h"
#include "platform/files.h"
#include "services/section_file.h"

namespace {

constexpr const char* kFallbackCourse = "maps/intro/events/Intro/day1/Course00.course";

struct Rotation {
  RaceRow rows[kMaxRaceRows];
  int order[kMaxRaceRows] = {};
  int count = 0;
  int position = -1;
  bool shuffle = true;
};

Rotation g_rotation;
float g_countdown = kAutoStartSeconds;
int g_previousPlayers = -1;

void Swap(int* order, int a, int b) {
  const int t = order[a];
  order[a] = order[b];
  order[b] = t;
}

// A new cycle's order; a shuffled one never begins with the race played last.
void RebuildOrder(Rotation* r, int playedLast) {
  for (int i = 0; i < r->count; ++i) r->order[i] = i;
  if (!r->shuffle) return;
  for (int n = 0; n < 1000; ++n) {
    const int i = int(Rand() % uint32_t(r->count));
    const int j = int(Rand() % uint32_t(r->count));
    Swap(r->order, i, j);
  }
  // Place 0 trades with one of 1 to count - 1, so with four rows the partner is 1, 2 or 3. A lone
  // row has to repeat, and the test on count also avoids a modulo by zero.
  if (r->count >= 2 && r->order[0] == playedLast) Swap(r->order, 0, 1 + int(Rand() % uint32_t(r->count - 1)));
}

}  // namespace

bool ConfigureRaceRotation(const char* path) {
  Rotation& r = g_rotation;
  // 1.
  FILE* file = path ? plat::OpenFile(path, "r") : nullptr;
  JournalFile(&file, kJournalFileText);
  const bool opened = file != nullptr;
  SectionFile f;
  if (opened) {
    std::fclose(file);
    f.Load(path);
    JournalSectionFile(&f);
  }
  // 2.
  g_minPlayersToStart = 1;
  const int wanted = f.GetIntDef("Setup", "MinPlayersToStart", 0);
  if (wanted > 0) g_minPlayersToStart = wanted < g_serverInfo.maxPlayers ? wanted : g_serverInfo.maxPlayers;
  if (g_minPlayersToStart < 1) g_minPlayersToStart = 1;
  // 3.
  char mode[64];
  r.shuffle = !(f.GetString("Setup", "RotateMode", mode, sizeof mode) && strcasecmp(mode, "Loop") == 0);
  // 4.
  r.position = -1;
  r.count = 0;
  for (RaceRow& row : r.rows) row = RaceRow{};
  // 5. Rows whose course cannot be used are left out.
  if (opened) {
    // A refused row leaves count alone, so the next one is read into the same slot: usable rows 0
    // and 2 end up at 0 and 1.
    for (int nn = 0; nn < kMaxRaceRows; ++nn)
      if (ReadRaceRow(f, nn, &r.rows[r.count])) ++r.count;
    return true;
  }
  // 6.
  RaceRow& row = r.rows[0];
  std::snprintf(row.coursePath, sizeof row.coursePath, "%s", kFallbackCourse);
  row.startInterval = 0;
  r.count = 1;
  g_minPlayersToStart = 1;
  r.shuffle = true;
  return true;
}

bool NextRotationRace() {
  Rotation& r = g_rotation;
  // 1.
  if (r.count <= 0) {
    NetSetGameCourse(nullptr);
    return false;
  }
  // 2.
  int p = r.position;
  if (p < 0 || p >= r.count - 1) {
    // Must be read before RebuildOrder overwrites the order; -1 matches no row, so the first cycle
    // may begin with any of them.
    const int playedLast = p >= r.count - 1 ? r.order[r.count - 1] : -1;
    RebuildOrder(&r, playedLast);
    p = -1;
  }
  // 3.
  r.position = ++p;
  const RaceRow& row = r.rows[r.order[p]];
  // 4.
  NetSetGameCourse(row.coursePath[0] ? row.coursePath : nullptr);
  // 5.
  LobbySetRaceSettings(row.weather, row.startInterval, row.night != 0);
  return true;
}

void UpdateAutoStart(float dt) {
  const int players = g_serverInfo.players;
  // 1.
  const bool hold = g_countdown > 0 && (g_serverInfo.flags & SERVER_DEDICATED) != 0 &&
                    players == NetCountReadyPlayers() && players >= g_minPlayersToStart + 1 &&
                    players == g_previousPlayers;
  // A minimum of 1 waits for two players, and a change in the player count breaks the hold and
  // restarts the six seconds.
  if (hold) {
    // 2.
    const float old = g_countdown;
    g_countdown -= dt;
    const int oldWhole = int(old);
    // A line goes out on leaving a whole second: 5.01 to 4.99 announces 5, and 1.01 to 0.99
    // announces the start.
    if (g_countdown >= 0 && int(g_countdown) != oldWhole) {
      if (oldWhole == 1) {
        SendChatMessage(nullptr, "Starting race...", nullptr);
      } else if (oldWhole == 5 || oldWhole == 10) {
        char line[64];
        std::snprintf(line, sizeof line, "Starting race in %d...", oldWhole);
        SendChatMessage(nullptr, line, nullptr);
      }
    }
    // Once below zero, the next call fails the hold test and refills the countdown, so one
    // countdown asks for one start.
    if (g_countdown < 0) StartNetRace();
  } else {
    // 3.
    g_countdown = kAutoStartSeconds;
  }
  // 4.
  g_previousPlayers = players;
}

void ResetAutoStart() {
  g_countdown = kAutoStartSeconds;
  g_previousPlayers = -1;
}

float GetAutoStartCountdown() { return g_countdown; }

int GetRotationRowCount() { return g_rotation.count; }
const RaceRow* GetRotationRow(int index) {
  return index >= 0 && index < g_rotation.count ? &g_rotation.rows[index] : nullptr;
}
int GetRotationOrder(int index) { return index >= 0 && index < g_rotation.count ? g_rotation.order[index] : -1; }
int GetRotationPosition() { return g_rotation.position; }
bool IsRotationShuffled() { return g_rotation.shuffle; }
