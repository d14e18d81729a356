// The multiplayer screen: its view of every received datagram and its lobby sub-state.
#pragma once

class NetPacket;

void OnMultiplayerPacket(NetPacket* packet);
void MpScreenToLobby();
