// The first page of the multiplayer screen: the games of the master server's list and those
// on the local network that answer a broadcast info query, merged by game id into one list
// of ServerInfo rows. The player joins a row or a typed address.
#pragma once
#include <cstdint>
#include <cstdio>

#include "net/server_info.h"

namespace gfx {
class Device;
}
class NetPacket;

// Largest number of games a master list may announce.
constexpr int kMaxListedGames = 1000;
// Rows kept beyond the master list for games found on the LAN.
constexpr int kLanExtraRows = 20;
constexpr int kLanBroadcasts = 16;
constexpr float kLanBroadcastInterval = 3.0f;
// After a refresh, only games that answered on the LAN can be joined for this long.
constexpr float kLanOnlyJoinTime = 5.0f;

enum ServerListResult { SERVER_LIST_STAY = 0, SERVER_LIST_JOIN_ROW = 1, SERVER_LIST_JOIN_ADDRESS = 3 };

void InitServerList();
void UninitServerList();
void RequestServerListRefresh();
void StartServerListDownload();
void PollServerListDownload(float dt);
// Rebuilds the rows from a master list document.
void ParseServerList(FILE* file);
// Merges one LAN info reply (message type 4).
void OnLanServerReply(const NetPacket& packet);
int UpdateServerList(float dt, bool active);
void RenderServerList(gfx::Device* device);
const char* GetJoinAddress();
const char* GetJoinCoursePath();
const uint8_t* GetJoinMapDigest();

// For the screen and tests: the rows, the selection and the download's state.
int GetServerRowCount();
int GetServerRowCapacity();
const ServerInfo* GetServerRow(int index);
int GetServerSelection();
void SetServerSelection(int index);
bool IsServerListDownloading();
int GetLanBroadcastsLeft();
