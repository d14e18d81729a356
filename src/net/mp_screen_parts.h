// What the multiplayer screen calls in the server browser and the lobby.
#pragma once
#include <cstdint>

class NetPacket;
struct ServerInfo;
namespace gfx {
class Device;
}

// Server browser.
bool InitServerList();
void UninitServerList();
void RequestServerListRefresh();
void OnLanServerReply(NetPacket* packet);
// 0 nothing, 1 join the selected game, 3 join the typed address.
int UpdateServerList(float dt, bool active);
void RenderServerList(gfx::Device* device);
const char* GetJoinAddress();
const char* GetJoinCoursePath();
const uint8_t* GetJoinMapDigest();

// Lobby.
bool InitLobby();
void UninitLobby();
bool LobbyHost(const ServerInfo& settings);
void LobbyJoin(const char* address, const char* coursePath, const uint8_t* mapDigest);
void LobbyLeave();
// 0 stay, -1 the game has ended.
int FrameMoveLobby(float dt);
void RenderLobby(gfx::Device* device);
