#include "net/net_state.h"

bool NetIsActive() { return false; }
bool NetIsServer() { return false; }
bool NetIsClient() { return false; }
int NetGetLocalPlayerIndex() { return 0; }
float NetGetRaceClock() { return 0.0f; }

void UpdateNetwork() {}
void NetSetLocalFinished() {}
void ReturnToLobby() {}
void LeaveNetGame() {}

void OnMultiplayerPacket(NetPacket*) {}
void DispatchNetPacket(NetPacket*) {}
bool DispatchTcpPacket(NetPacket*, plat::Socket, const plat::SockAddrIn&, const uint8_t*, int32_t) { return false; }
