// What the race asks of the network game. Without a network game every query answers no
// or 0 and every action does nothing, so the race runs alone; the network module replaces
// these bodies.
#pragma once

bool NetIsActive();
bool NetIsServer();
bool NetIsClient();
int NetGetLocalPlayerIndex();
// The shared race clock in race seconds.
float NetGetRaceClock();

// Keeps a network game alive during long loads.
void UpdateNetwork();
void NetSetLocalFinished();
void ReturnToLobby();
void LeaveNetGame();
