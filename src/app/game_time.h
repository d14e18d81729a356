// The stopwatch, the game clock, the random generator and the temporary-file list.
#pragma once
#include <cstdint>

void InitTime();
void ResetTime();
float GetElapsedTime();     // journalled
uint32_t GetElapsedMs();    // journalled (as float seconds)
void AdvanceGameTime(float dt);  // the clock is journalled after the addition
float GetGameTime();
// Calendar seconds since 1970 (names and dates of saved runs; not journalled).
int64_t GetCalendarTime();
uint32_t GetGameTimeMs();
void SeedRandom();          // journalled
uint32_t Rand();            // 0..65535
float RandFloat();          // 0..1, both ends included

// Direct access for tests and for the modules that keep their own generator.
void SetRandomState(uint32_t state);
uint32_t GetRandomState();
inline uint32_t LcgStep(uint32_t state) { return state * 1103515245u + 12345u; }

void ResetTempFiles();
void DeleteTempFiles();
const char* FindTempFile(const char* name);

// Tests: replace the clock source (counts and their frequency).
void SetTimeSourceForTest(uint64_t (*counter)(), uint64_t frequency);
