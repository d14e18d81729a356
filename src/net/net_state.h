// What the race asks of the network game. Without a network game every query answers no
// or 0 and every action does nothing, so the race runs alone; the network module replaces
// these bodies.
#pragma once
#include <cstdint>

#include "platform/sockets.h"

class NetPacket;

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

// Where received traffic goes: every datagram, then its dispatch to the network game, and
// a request that came over TCP (true when the game took over the socket).
void OnMultiplayerPacket(NetPacket* packet);
void DispatchNetPacket(NetPacket* packet);
bool DispatchTcpPacket(NetPacket* packet, plat::Socket socket, const plat::SockAddrIn& address,
                       const uint8_t* bytes, int32_t count);
