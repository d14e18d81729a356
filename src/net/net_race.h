// The race inside a network game: starting it on every machine, the start offsets, the
// shared race clock and the way back to the lobby.
#pragma once

// The shared race clock in race seconds (0 without a network race).
extern float g_netRaceClock;
float NetGetRaceClock();
// Advances the shared clock for this network step; the advance in race seconds.
float AdvanceNetRaceClock();

void StartNetRace();
void ReturnToLobby();
void DrawStartOffsets();
// Client: the host started the race; a join while the host races.
void HandleRaceStart();
void JoinRunningRace();
// Client: the race clock the host reported for this runner.
void NetSetHostClockSample(float clock);
