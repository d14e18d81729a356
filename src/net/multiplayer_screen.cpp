// Stand-ins until the multiplayer screen is built: no browser listens for replies.
#include "net/multiplayer_screen.h"

void OnMultiplayerPacket(NetPacket*) {}
void MpScreenToLobby() {}
