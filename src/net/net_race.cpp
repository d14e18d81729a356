// Stand-ins until the network race flow is built: nothing starts and the clock stands.
#include "net/net_race.h"

float g_netRaceClock = 0;

float NetGetRaceClock() { return g_netRaceClock; }
float AdvanceNetRaceClock() { return 0; }
void StartNetRace() {}
void ReturnToLobby() {}
void DrawStartOffsets() {}
void HandleRaceStart() {}
void JoinRunningRace() {}
void NetSetHostClockSample(float) {}
