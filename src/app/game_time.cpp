/*
 * Keeps time in two ways: a stopwatch that counts clock ticks from ResetTime, and a game clock
 * that moves only by the steps given to AdvanceGameTime. Elapsed times, the game clock and the
 * random seed pass through the journal, so a playback sees the recorded values. The file also
 * holds the shared random generator and a list of temporary files.
 */
#include "app/game_time.h"

#include <cstdio>
#include <cstring>

#include "app/journal.h"
#include "platform/clock.h"

namespace {

struct TempFileNode {
  char name[260];
  char path[260];
  TempFileNode* next;
};

uint64_t (*g_counter)() = plat::Counter;
uint64_t g_frequency = 1;
double g_tickSecondsD = 0;
uint64_t g_timeOrigin = 0;
uint64_t g_timeOffset = 0;
float g_gameTime = 0;
uint32_t g_randState = 0;
TempFileNode* g_tempFiles = nullptr;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

void InitTime() {
  // A clock put in by a test keeps its own frequency.
  g_frequency = g_counter == plat::Counter ? plat::CounterFrequency() : g_frequency;
  // Avoids a division by zero just below.
  if (g_frequency == 0) g_frequency = 1000;
  // The reciprocal as a float loses precision at nanosecond ticks; convert in double.
  g_tickSecondsD = 1.0 / double(g_frequency);
  g_timeOrigin = 0;
  g_timeOffset = 0;
}

void SetTimeSourceForTest(uint64_t (*counter)(), uint64_t frequency) {
  g_counter = counter ? counter : plat::Counter;
  g_frequency = frequency ? frequency : plat::CounterFrequency();
  g_tickSecondsD = 1.0 / double(g_frequency);
}

void ResetTime() {
  // A tick length of 0 marks that InitTime has not run yet.
  if (g_tickSecondsD == 0) InitTime();
  g_timeOrigin = g_counter();
  // An origin of 0 means a stopped stopwatch, so a clock that happens to read 0 is moved to 1.
  if (g_timeOrigin == 0) g_timeOrigin = 1;
  g_timeOffset = 0;
}

int64_t GetCalendarTime() { return plat::UnixTime(); }

float GetElapsedTime() {
  uint64_t ticks = g_timeOffset;
  // At 1000 ticks a second, an origin of 5000 and a count of 6500 give 1500 ticks, or 1.5 s.
  if (g_timeOrigin != 0) ticks += g_counter() - g_timeOrigin;
  float seconds = float(double(ticks) * g_tickSecondsD);
  JournalData(&seconds, 4);
  return seconds;
}

uint32_t GetElapsedMs() {
  float seconds = GetElapsedTime();
  // Written this way round so that NaN also gives 0; converting NaN or a negative value to
  // unsigned is undefined.
  if (!(seconds > 0)) return 0;
  return uint32_t(double(seconds) * 1000.0);
}

void AdvanceGameTime(float dt) {
  g_gameTime += dt;
  JournalData(&g_gameTime, 4);
}

float GetGameTime() { return g_gameTime; }

uint32_t GetGameTimeMs() {
  if (!(g_gameTime > 0)) return 0;
  return uint32_t(double(g_gameTime) * 1000.0);
}

void SeedRandom() {
  uint32_t v = uint32_t(g_counter());
  JournalData(&v, 4);
  g_randState = v;
}

uint32_t Rand() {
  // The upper half is returned because the low bits of such a generator repeat quickly. State 1
  // steps to 1103527590, which gives 16838.
  g_randState = LcgStep(g_randState);
  return g_randState >> 16;
}

float RandFloat() {
  g_randState = LcgStep(g_randState);
  // The factor is about 1/65535, which maps 65535 to 1.
  return float(g_randState >> 16) * 1.5259022e-05f;
}

void SetRandomState(uint32_t state) { g_randState = state; }
uint32_t GetRandomState() { return g_randState; }

void ResetTempFiles() { g_tempFiles = nullptr; }

void DeleteTempFiles() {
  while (g_tempFiles) {
    TempFileNode* n = g_tempFiles;
    // The head moves on before the node is freed, since the link lives inside it.
    g_tempFiles = n->next;
    std::remove(n->path);
    delete n;
  }
}

const char* FindTempFile(const char* name) {
  for (TempFileNode* n = g_tempFiles; n; n = n->next) {
    size_t i = 0;
    while (n->name[i] && name[i] && LowerAscii(n->name[i]) == LowerAscii(name[i])) ++i;
    // Both names must end together, so "a.tx" does not match "a.txt". The path belongs to the node
    // and is gone after DeleteTempFiles.
    if (n->name[i] == 0 && name[i] == 0) return n->path;
  }
  return nullptr;
}
