// The network game on this machine: its state number, the game's description, the player
// table, the per-frame network step with its time-outs, and hosting, joining, leaving and
// stopping. Without a network game every query answers no or 0, so the race can ask at any
// time and runs alone.
#pragma once
#include <cstdint>
#include <string>

#include "net/net_player.h"
#include "net/net_race.h"
#include "net/server_info.h"
#include "platform/sockets.h"

class NetPacket;
class ReliableNode;

enum NetState : int32_t {
  NS_OFF = 0,
  NS_JOINING = 2,
  NS_FAILED = 3,
  NS_LOBBY = 4,
  NS_LEAVING = 5,
  NS_LOADING = 6,
  NS_RACING = 7,
  NS_WATCHING = 8,
  NS_HOST_LOBBY = 11,
  NS_HOST_CLOSING = 12,
  NS_HOST_LOADING = 13,
  NS_HOST_WAITING = 14,
  NS_HOST_RACING = 15,
};

constexpr float kNetSilenceTimeout = 30.0f;
constexpr float kLeaveDeadline = 2.0f;
constexpr int kPlayerListGroupSize = 144;

extern int32_t g_netState;
extern NetPlayer* g_netPlayers;
extern int32_t g_netPlayerCount;
extern uint8_t g_netRaceActive;
extern uint8_t g_netSpectate;
extern uint8_t g_localMapDigest[16];
extern int32_t g_minPlayersToStart;

// What the network step and the message handlers share.
struct NetSession {
  plat::SockAddrIn serverAddress{};  // client
  float lastHostPacketTime = 0;      // client
  float clientSendTimer = 0;         // client
  ReliableNode* joinNode = nullptr;  // client; counted reference
  float joinTime = 0;
  ReliableNode* leaveNode = nullptr;  // client; counted reference
  float leaveDeadline = 0;
  float broadcastTimer = 0;  // host
  bool masterUpdateWanted = false;
  float nextMasterRefresh = 0;
  char localDigestCourse[128] = "";
  float lastStepRealTime = -1;
};
extern NetSession g_netSession;

// Queries.
bool NetIsActive();
bool NetIsServer();
bool NetIsClient();
bool NetIsMapMismatch();
ServerInfo* NetGetServerInfo();
int NetGetMinPlayersToStart();
int NetGetSlotCount();
bool NetIsSlotUsed(int i);
bool NetIsPlayerReady(int i);
int NetCountReadyPlayers();
// False for an index outside the table. Each text output may be null; sizes are the fields'.
bool NetGetPlayerInfo(int i, char* name, char* club, char* country, int* progress, int* punched, int* total,
                      int* time);
int NetGetLocalPlayerIndex();
bool NetIsLocalFinished();
bool NetIsLocalMapMismatch();
int NetCountMapMismatch();
int NetCompareMapDigest();
// The used entry at that address (16 bytes compared); null address: the local entry.
NetPlayer* FindNetPlayerByAddress(const plat::SockAddrIn* address);

// Settings and marks.
void NetSetGameCourse(const char* path);
void NetSetNight(bool night);
void NetSetWeather(int weather);
void NetSetStartInterval(int seconds);
void NetSetSpectate(bool spectate);
void NetSetLocalFinished();
void NetSetLocalMapMismatch();

// Lifecycle.
bool HostNetGame(const ServerInfo& settings);
bool JoinNetGame(const plat::SockAddrIn& server, const char* coursePath, const uint8_t mapDigest[16]);
bool LeaveNetGame();
void StopNetGame();
void NetErrorCallback(int button);
// -1 without a game, else 0.
int UpdateNetwork();
void DispatchNetPacket(NetPacket* packet);
bool DispatchTcpPacket(NetPacket* packet, plat::Socket socket, const plat::SockAddrIn& address,
                       const uint8_t* bytes, int32_t count);

// Host table upkeep.
void RemoveNetPlayer(int index);
void BuildPlayerListText();
void CheckClientTimeouts();
// Puts the state to `failed` and shows a network message box whose buttons end the game.
void ShowNetErrorBox(const char* text);
bool IsPrivateAddress(uint32_t hostOrder);
// A translated text with its one "%s" replaced by `value` (never used as a format).
std::string FillNetText(uint32_t keyHash, const char* value);
