// The race inside a network game: starting it on every machine, the start offsets, the
// shared race clock and the way back to the lobby.
#pragma once
#include <cstdint>

// The shared race clock in race seconds (0 without a network race); on a client it reads 0
// at the local runner's start.
extern float g_netRaceClock;
float NetGetRaceClock();
// Advances the shared clock for this network step; the advance in race seconds.
float AdvanceNetRaceClock();

// Host, lobby only: every machine loads the race.
void StartNetRace();
// Host: the race ends for everybody and the lobby comes back.
void ReturnToLobby();
// Host, once every player has loaded: the start order, sent to every player.
void DrawStartOffsets();
// Client: the host started the race; a join while the host races.
void HandleRaceStart();
void JoinRunningRace();
// Client: the race clock the host reported for this runner; values that are no clock are
// ignored.
void NetSetHostClockSample(float clock);

// Tests: the world loading behind a network race (null: InGame::Init). Arguments as
// InGame::Init takes them.
using NetRaceLoader = bool (*)(const char* eventFolder, const char* day, const char* courseName, uint32_t flags);
void SetNetRaceLoaderForTest(NetRaceLoader loader);
