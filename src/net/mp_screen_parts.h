// What the multiplayer screen calls in the lobby.
#pragma once
#include <cstdint>

class NetPacket;
struct ServerInfo;
namespace gfx {
class Device;
}

// Lobby.
bool InitLobby();
void UninitLobby();
bool LobbyHost(const ServerInfo& settings);
void LobbyJoin(const char* address, const char* coursePath, const uint8_t* mapDigest);
void LobbyLeave();
// 0 stay, -1 the game has ended.
int FrameMoveLobby(float dt);
void RenderLobby(gfx::Device* device);
