/*
 * Runs the life of a network game as one state machine in g_netState, for host and client alike.
 * HostNetGame and JoinNetGame leave NS_OFF, UpdateNetwork then advances the game each step, and
 * StopNetGame is the way back that frees everything. Incoming packets are routed by the same state
 * to the host or client handlers. The player table, the server info and the session are shared
 * with other modules, and the table exists only while a game does. A handler may change the state,
 * so it is read again after polling.
 */
#include "net/net_state.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/journal.h"
#include "app/log.h"
#include "app/options.h"
#include "net/bit_stream.h"
#include "net/lobby.h"
#include "net/map_identity.h"
#include "net/master_update.h"
#include "net/net_messages.h"
#include "net/net_packet.h"
#include "net/net_socket.h"
#include "net/race_rotation.h"
#include "platform/system.h"
#include "race/race.h"
#include "race/race_step.h"
#include "services/section_file.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/message_box.h"
#include "ui/text2d.h"

// NS_OFF is the only state in which hosting or joining can begin.
int32_t g_netState = NS_OFF;
// Owned here and released with delete[] by FreePlayerTable; g_netPlayerCount is the number of
// allocated entries, used or not.
NetPlayer* g_netPlayers = nullptr;
int32_t g_netPlayerCount = 0;
uint8_t g_netRaceActive = 0;
uint8_t g_netSpectate = 0;
uint8_t g_localMapDigest[16] = {};
int32_t g_minPlayersToStart = 1;
NetSession g_netSession;

namespace {

constexpr float kJoinTimeout = 30.0f;
constexpr float kConnectingBoxDelay = 0.5f;
constexpr float kMasterRefreshInterval = 120.0f;
constexpr float kFinalMasterWait = 5.0f;

// Both tests rely on the order of the state enum: a state inserted between the bounds counts as
// host or client everywhere, including the packet dispatch.
bool IsHostState(int s) { return s >= NS_HOST_LOBBY && s <= NS_HOST_RACING; }
bool IsClientState(int s) { return s >= NS_JOINING && s <= NS_WATCHING; }

// An all-zero digest stands for a map that is not known, so comparisons treat it as no answer and
// not as a mismatch.
bool AllZero(const uint8_t d[16]) {
  for (int i = 0; i < 16; ++i)
    if (d[i]) return false;
  return true;
}

// Gives back the session's own reference and clears the pointer, so releasing twice does no harm.
void ReleaseNode(ReliableNode*& node) {
  if (node) node->Release();
  node = nullptr;
}

// Setting the count to 0 along with the pointer keeps the index checks and loops over the table
// valid after the game is gone.
void FreePlayerTable() {
  delete[] g_netPlayers;
  g_netPlayers = nullptr;
  g_netPlayerCount = 0;
  delete[] g_serverInfo.playerList;
  g_serverInfo.playerList = nullptr;
}

void CloseClientGame() {
  ReleaseNode(g_netSession.joinNode);
  ReleaseNode(g_netSession.leaveNode);
  FreePlayerTable();
}

// The button leads to NetErrorCallback and so to StopNetGame. When a box is shown without a game
// running, as for a port in use, that call returns at once.
void ShowBox(const char* text, uint32_t buttonKey) {
  if (!g_messageBox) return;
  g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), false, NetErrorCallback);
  g_messageBox->SetText(text);
  g_messageBox->SetOneButton(GetLangString(buttonKey));
}

std::string ServerAddressText() { return plat::AddressToText(g_netSession.serverAddress.addr); }

// The identity fields of "players/<name>.txt", section "player".
struct PlayerIdentity {
  char name[33] = "";
  char club[33] = "";
  char country[65] = "";
  char model[65] = "";
  char skin[65] = "";
};

void ReadField(const SectionFile& file, const char* key, char* out, size_t size) {
  if (!file.GetString("player", key, out, size)) out[0] = 0;
}

// Falls back to "Player1" when no name can be read, while the other fields become empty. An empty
// model or skin lets HostNetGame keep the defaults of NetPlayer.
PlayerIdentity ReadPlayerIdentity() {
  PlayerIdentity id;
  char path[128];
  std::snprintf(path, sizeof path, "players/%s.txt", g_options.playerName);
  SectionFile file(path);
  char name[33];
  if (file.GetString("player", "name", name, sizeof name))
    CopyText(id.name, sizeof id.name, name);
  else
    CopyText(id.name, sizeof id.name, "Player1");
  ReadField(file, "club", id.club, sizeof id.club);
  ReadField(file, "country", id.country, sizeof id.country);
  ReadField(file, "model", id.model, sizeof id.model);
  ReadField(file, "skin", id.skin, sizeof id.skin);
  return id;
}

// Order matters: the master server update comes first, then the work of the current state, and
// last the timeouts, which may remove or move table entries.
void UpdateHost(float dt) {
  const float now = GetGameTime();
  // 1.
  if (g_serverInfo.flags & SERVER_LIST_ON_MASTER) {
    // The wish for an update is kept apart from its start: if StartMasterUpdate refuses,
    // masterUpdateWanted stays set and the next step tries again. A refresh due at 500 s sets the
    // next one to 620 s.
    if (now > g_netSession.nextMasterRefresh) {
      g_netSession.masterUpdateWanted = true;
      g_netSession.nextMasterRefresh = now + kMasterRefreshInterval;
    }
    if (g_netSession.masterUpdateWanted && StartMasterUpdate()) g_netSession.masterUpdateWanted = false;
    PollMasterUpdate();
  }
  // 2.
  switch (g_netState) {
    case NS_HOST_LOBBY:
      BroadcastLobbyState();
      break;
    case NS_HOST_CLOSING:
      // The game stays up until no closing notice is pending, so that clients can still be told.
      // The return skips the timeout check, since StopNetGame may just have freed the table.
      if (CountPendingReliable(NET_MSG_HOST_CLOSING) == 0) StopNetGame();
      return;
    case NS_HOST_LOADING:
      BroadcastInGameState();
      break;
    case NS_HOST_WAITING: {
      BroadcastInGameState();
      // Every used entry has to be loaded, the host's own included. A player who leaves or times
      // out is no longer used and so does not hold up the start.
      bool allLoaded = true;
      for (int i = 0; i < g_netPlayerCount; ++i)
        if (g_netPlayers[i].used && !g_netPlayers[i].loaded) allLoaded = false;
      if (allLoaded) {
        DrawStartOffsets();
        g_netState = NS_HOST_RACING;
      }
      break;
    }
    case NS_HOST_RACING: {
      // The host's own runner moves locally, so its entry is refreshed before the broadcast;
      // otherwise the state sent out would be a step behind.
      NetPlayer* local = FindNetPlayerByAddress(nullptr);
      if (local && GetPlayerMotion()) TakeLocalRunnerSnapshot(*local, *GetPlayerMotion());
      BroadcastInGameState();
      for (int i = 0; i < g_netPlayerCount; ++i)
        if (g_netPlayers[i].used) ExtrapolateNetPlayer(g_netPlayers[i], dt);
      CheckRemotePunches();
      break;
    }
    default:
      break;
  }
  // 3.
  CheckClientTimeouts();
}

// Counts from the last host packet. Showing the error also moves the state to NS_FAILED, so the
// box is not raised again in the next step.
void CheckHostSilence() {
  if (GetGameTime() - g_netSession.lastHostPacketTime > kNetSilenceTimeout)
    ShowNetErrorBox(GetLangString(kStrNetConnectionLost));
}

void UpdateClient(float dt) {
  const float now = GetGameTime();
  switch (g_netState) {
    case NS_JOINING: {
      const float waited = now - g_netSession.joinTime;
      if (waited >= kJoinTimeout) {
        // The request must leave the reliable queue before the pointer is released and cleared;
        // otherwise it could go on being sent after the join was given up.
        RemoveReliableNode(g_netSession.joinNode);
        ReleaseNode(g_netSession.joinNode);
        const std::string text = FillNetText(kStrNetJoinFailed, ServerAddressText().c_str());
        ShowNetErrorBox(text.c_str());
      } else if (waited >= kConnectingBoxDelay) {
        // Shows 0 to 4 dots, one more every 800 ms: at 2500 ms the division gives 3 dots, at 4000
        // ms it gives 5 and the remainder starts again at 0.
        const int dots = int((GetGameTimeMs() / 800u) % 5u);
        const std::string text = FillNetText(kStrNetConnecting, ServerAddressText().c_str()) + std::string(size_t(dots), '.');
        if (g_messageBox) {
          // Pressing the cancel button runs NetErrorCallback, which ends the join.
          ShowBox(text.c_str(), kStrCancel);
        }
      }
      break;
    }
    case NS_LOBBY:
      SendClientStatus();
      CheckHostSilence();
      break;
    case NS_LEAVING: {
      ReliableNode* node = g_netSession.leaveNode;
      // The leave message counts as pending while its node still holds the packet. The wait ends
      // when the packet is gone or the deadline passes, so an unreachable host cannot keep the
      // client here.
      const bool pending = node && node->packet;
      if (pending && now < g_netSession.leaveDeadline) break;
      ReleaseNode(g_netSession.leaveNode);
      StopNetGame();
      break;
    }
    case NS_LOADING:
      SendClientRunnerState();
      break;
    case NS_RACING:
      SendClientRunnerState();
      for (int i = 0; i < g_netPlayerCount; ++i)
        if (g_netPlayers[i].used) ExtrapolateNetPlayer(g_netPlayers[i], dt);
      CheckRemotePunches();
      CheckHostSilence();
      break;
    // A watching client still reports itself and checks for a silent host, but neither
    // extrapolates runners nor checks punches.
    case NS_WATCHING:
      SendClientRunnerState();
      CheckHostSilence();
      break;
    default:
      break;
  }
}

}  // namespace

// ---- queries

bool NetIsActive() { return g_netState != NS_OFF; }
bool NetIsServer() { return IsHostState(g_netState); }
bool NetIsClient() { return IsClientState(g_netState); }
bool NetIsMapMismatch() { return g_netState == NS_WATCHING; }
ServerInfo* NetGetServerInfo() { return &g_serverInfo; }
int NetGetMinPlayersToStart() { return g_minPlayersToStart; }
int NetGetSlotCount() { return g_netPlayerCount; }

bool NetIsSlotUsed(int i) { return i >= 0 && i < g_netPlayerCount && g_netPlayers[i].used; }

// Status 1 means ready; values from 2 up carry the progress, see NetGetPlayerInfo.
bool NetIsPlayerReady(int i) { return i >= 0 && i < g_netPlayerCount && g_netPlayers[i].status == 1; }

int NetCountReadyPlayers() {
  int n = 0;
  for (int i = 0; i < g_netPlayerCount; ++i)
    if (g_netPlayers[i].used && g_netPlayers[i].status == 1) ++n;
  return n;
}

bool NetGetPlayerInfo(int i, char* name, char* club, char* country, int* progress, int* punched, int* total,
                      int* time) {
  // The output pointers may be null when a value is not wanted. The text buffers must hold
  // kNetNameSize, kNetClubSize and kNetCountrySize characters.
  if (i < 0 || i >= g_netPlayerCount) return false;
  const NetPlayer& e = g_netPlayers[i];
  if (name) CopyText(name, kNetNameSize, e.name);
  if (club) CopyText(club, kNetClubSize, e.club);
  if (country) CopyText(country, kNetCountrySize, e.country);
  // Progress is stored in status with an offset of 2: status 52 reads as 50, while 0 and 1 give 0.
  if (progress) *progress = e.status >= 2 ? e.status - 2 : 0;
  if (punched) *punched = e.punched;
  if (total) *total = e.totalControls;
  if (time) {
    if (e.finished || e.punched == e.totalControls) {
      *time = e.lastPunch;
    } else {
      // Moves the shared clock from the local runner's start to that of this player. With the
      // clock at 300, a local offset of 60 and an offset of 120 here, the time is 240: who starts
      // 60 s later has run 60 s less.
      const NetPlayer* local = FindNetPlayerByAddress(nullptr);
      const float t = local ? g_netRaceClock + local->startOffset - e.startOffset : g_netRaceClock;
      *time = int(t);
    }
  }
  return true;
}

// A null address asks for the local player, whose entry has address 0. Otherwise the whole address
// is compared, port included, so two players behind one router stay apart. The pointer is valid
// only until the table is packed or freed.
NetPlayer* FindNetPlayerByAddress(const plat::SockAddrIn* address) {
  for (int i = 0; i < g_netPlayerCount; ++i) {
    NetPlayer& e = g_netPlayers[i];
    if (!e.used) continue;
    if (address ? std::memcmp(&e.peerAddress, address, sizeof *address) == 0 : e.peerAddress.addr == 0) return &e;
  }
  return nullptr;
}

// Also gives 0 when there is no local entry, so the result alone does not prove that one exists.
int NetGetLocalPlayerIndex() {
  const NetPlayer* local = FindNetPlayerByAddress(nullptr);
  return local ? int(local - g_netPlayers) : 0;
}

bool NetIsLocalFinished() {
  const NetPlayer* local = NetIsActive() ? FindNetPlayerByAddress(nullptr) : nullptr;
  return local && local->finished;
}

bool NetIsLocalMapMismatch() {
  const NetPlayer* local = FindNetPlayerByAddress(nullptr);
  return local && local->mapMismatch;
}

int NetCountMapMismatch() {
  int n = 0;
  for (int i = 0; i < g_netPlayerCount; ++i)
    if (g_netPlayers[i].used && g_netPlayers[i].mapMismatch) ++n;
  return n;
}

// 1 for the same map, -1 for a different one, 0 while either digest is not known.
int NetCompareMapDigest() {
  if (AllZero(g_serverInfo.mapDigest) || AllZero(g_localMapDigest)) return 0;
  return std::memcmp(g_serverInfo.mapDigest, g_localMapDigest, 16) == 0 ? 1 : -1;
}

// ---- settings and marks

void NetSetGameCourse(const char* path) {
  // Path and digest change together, so the digest never describes another course. A null or empty
  // path clears both.
  if (path && path[0]) {
    CopyText(g_serverInfo.coursePath, sizeof g_serverInfo.coursePath, path);
    ComputeMapChecksum(path, g_serverInfo.mapDigest);
  } else {
    g_serverInfo.coursePath[0] = 0;
    std::memset(g_serverInfo.mapDigest, 0, 16);
  }
}

void NetSetNight(bool night) {
  g_serverInfo.flags = uint8_t((g_serverInfo.flags & ~SERVER_NIGHT) | (night ? SERVER_NIGHT : 0));
}

// Keeps only the two lowest bits, so 5 is stored as 1, and leaves the other flags alone.
void NetSetWeather(int weather) {
  g_serverInfo.flags =
      uint8_t((g_serverInfo.flags & ~SERVER_WEATHER_MASK) | (((weather & 3) << kServerWeatherShift) & SERVER_WEATHER_MASK));
}

// Stored in one byte, so the value has to lie between 0 and 255.
void NetSetStartInterval(int seconds) { g_serverInfo.startInterval = uint8_t(seconds); }
void NetSetSpectate(bool spectate) { g_netSpectate = spectate ? 1 : 0; }

void NetSetLocalFinished() {
  NetPlayer* local = FindNetPlayerByAddress(nullptr);
  // The flag makes this a one-time step: a second call does not open the course review again. A
  // dedicated host is marked finished from the beginning and never gets past this line.
  if (!local || local->finished) return;
  local->finished = 1;
  QuitToCourseReview();
}

void NetSetLocalMapMismatch() {
  NetPlayer* local = FindNetPlayerByAddress(nullptr);
  if (local) local->mapMismatch = 1;
}

// ---- lifecycle

bool HostNetGame(const ServerInfo& settings) {
  if (g_netState != NS_OFF) return false;
  // Players find a host on its port only. A socket that could not take it (another program
  // on this machine holds it) tries once more; else no game opens that no one could join.
  if (IsGameSocketOpen() && !IsGamePortBound() && !OpenUdpSocket(GetGamePort())) {
    const std::string port = std::to_string(GetGamePort());
    InitLog("game port %s in use: no game hosted\n", port.c_str());
    ShowBox(FillNetText(kStrNetPortInUse, port.c_str()).c_str(), kStrOk);
    return false;
  }
  // 1.
  OpenTcpListener();
  // 2.
  delete[] g_serverInfo.playerList;
  // The copy also takes over the caller's playerList pointer. It is cleared right after, because
  // BuildPlayerListText deletes the old list and would otherwise free memory of the caller.
  g_serverInfo = settings;
  g_serverInfo.playerList = nullptr;
  // The limits are applied before the table and the list are sized from maxPlayers.
  if (g_serverInfo.maxPlayers < 2) g_serverInfo.maxPlayers = 2;
  if (g_serverInfo.maxPlayers > 32) g_serverInfo.maxPlayers = 32;
  // 3.
  const bool dedicated = (g_serverInfo.flags & SERVER_DEDICATED) != 0;
  if (dedicated && ConfigureRaceRotation("misc/dedicated.cfg")) NextRotationRace();
  // 4.
  g_netPlayerCount = 3 * g_serverInfo.maxPlayers;
  // Three places per allowed player, 96 for 32 players. During a race a player who leaves keeps an
  // entry with route and model, so the table needs more places than there are players.
  g_netPlayers = new NetPlayer[size_t(g_netPlayerCount)];
  // 5.
  g_serverInfo.players = 1;
  g_serverInfo.phase = PHASE_LOBBY;
  // Taken from the running time and journalled, because a replay would read another time and so
  // get another game id.
  uint32_t gameId = GetElapsedMs();
  JournalData(&gameId, 4);
  g_serverInfo.gameId = gameId;
  // 6.
  NetPlayer& self = g_netPlayers[0];
  // Entry 0 is the host itself. It is ready at once and is the entry that FindNetPlayerByAddress
  // finds for a null address.
  self.used = 1;
  self.listed = 1;
  self.status = 1;
  self.finished = dedicated ? 1 : 0;
  const PlayerIdentity id = ReadPlayerIdentity();
  CopyText(self.name, sizeof self.name, dedicated ? "Dedicated Server" : id.name);
  CopyText(self.club, sizeof self.club, id.club);
  CopyText(self.country, sizeof self.country, id.country);
  if (id.model[0]) CopyText(self.model, sizeof self.model, id.model);
  if (id.skin[0]) CopyText(self.skin, sizeof self.skin, id.skin);
  // The identity and marks only: the model pointers and the animation are this run's own.
  JournalData(&self, offsetof(NetPlayer, lastPacketTime));
  // 7.
  uint32_t lan = 0;
  // Looked up only when live; the journal then supplies the recorded address. A failed lookup
  // leaves 0. The address is kept in host byte order, as IsPrivateAddress expects.
  if (!IsJournalPlayback()) {
    char hostName[256] = "";
    uint32_t address = 0;
    if (plat::GetHostName(hostName, int32_t(sizeof hostName)) == 0 && plat::ResolveHostName(hostName, &address))
      lan = plat::NetToHost32(address);
  }
  JournalData(&lan, 4);
  g_serverInfo.lanAddress = lan;
  g_serverInfo.internetAddress = 0;
  // 8.
  ResetMasterUpdate();
  // Needs the host's entry filled in, as the text is built from the used entries.
  BuildPlayerListText();
  g_netSession = NetSession{};
  // Set after the session reset, which would wipe it; a listed game then asks for its first master
  // update in the next step.
  g_netSession.masterUpdateWanted = true;
  g_netState = NS_HOST_LOBBY;
  return true;
}

bool JoinNetGame(const plat::SockAddrIn& server, const char* coursePath, const uint8_t mapDigest[16]) {
  if (g_netState != NS_OFF) return false;
  // 1.
  ReleaseNode(g_netSession.joinNode);
  // Overwrites the node pointers without releasing them, so the join node has to be released
  // before.
  g_netSession = NetSession{};
  g_netSession.serverAddress = server;
  g_netState = NS_JOINING;
  // 2.
  PlayerIdentity id = ReadPlayerIdentity();
  // A client name set for multiplayer takes precedence over the name from the player file.
  if (g_mpClientName[0]) {
    CopyText(id.name, sizeof id.name, g_mpClientName);
    SetTitleStatus("%s", g_mpClientName);
  }
  BitStream s;
  // The order written here is the message format: five strings, one spectate bit, then 8 bits for
  // the map comparison. The host has to read it in the same order.
  s.BeginWrite();
  s.WriteString(id.name);
  s.WriteString(id.club);
  s.WriteString(id.country);
  s.WriteString(id.model);
  s.WriteString(id.skin);
  s.WriteBit(g_netSpectate != 0);
  // 3.
  const uint8_t zero[16] = {};
  const uint8_t* digest = mapDigest ? mapDigest : zero;
  CopyText(g_serverInfo.coursePath, sizeof g_serverInfo.coursePath, coursePath ? coursePath : "");
  std::memcpy(g_serverInfo.mapDigest, digest, 16);
  // Remembers which course g_localMapDigest was computed for.
  CopyText(g_netSession.localDigestCourse, sizeof g_netSession.localDigestCourse, g_serverInfo.coursePath);
  ComputeMapChecksum(g_serverInfo.coursePath, g_localMapDigest);
  // 4.
  uint32_t match = 0;
  // 0 when either digest is not known, 1 for equal maps, 255 for different ones; 255 is -1 in 8
  // bits, matching NetCompareMapDigest.
  if (!AllZero(digest) && !AllZero(g_localMapDigest)) match = std::memcmp(digest, g_localMapDigest, 16) == 0 ? 1 : 255;
  s.WriteBits(match, 8);
  s.Finish();
  // 5.
  NetPacket* packet = new NetPacket(NET_MSG_JOIN_REQUEST, server, s);
  ReliableNode* node = QueueReliablePacket(packet, kExpiryNever);
  packet->Release();
  // The session holds a reference of its own, so joinNode stays valid even after the queue has
  // dropped the node.
  node->AddRef();
  g_netSession.joinNode = node;
  g_netSession.joinTime = GetGameTime();
  return true;
}

// Starts an orderly exit and mostly returns before it is complete: UpdateClient or UpdateHost
// finishes it once the message is through or given up. Calling it again meanwhile changes nothing.
bool LeaveNetGame() {
  const int state = g_netState;
  if (state == NS_OFF) return true;
  // There is no joined game to take leave of, so everything is stopped at once.
  if (state == NS_JOINING || state == NS_FAILED) {
    StopNetGame();
    return true;
  }
  if (IsClientState(state)) {
    if (state == NS_LEAVING) return true;
    g_netState = NS_LEAVING;
    ReleaseNode(g_netSession.leaveNode);
    BitStream s;
    s.BeginWrite();
    s.Finish();
    NetPacket* packet = new NetPacket(NET_MSG_LEAVE, g_netSession.serverAddress, s);
    ReliableNode* node = QueueReliablePacket(packet, kLeaveDeadline);
    packet->Release();
    node->AddRef();
    g_netSession.leaveNode = node;
    g_netSession.leaveDeadline = GetGameTime() + kLeaveDeadline;
    return true;
  }
  if (state == NS_HOST_CLOSING) return true;
  BitStream s;
  s.BeginWrite();
  s.WriteBit(true);
  s.Finish();
  // Sent as a reliable packet, which NS_HOST_CLOSING then waits for by counting the pending ones.
  BroadcastPacket(NET_MSG_HOST_CLOSING, s, true, kLeaveDeadline, nullptr);
  g_netState = NS_HOST_CLOSING;
  return true;
}

// Tears down in order: the race first, while the player table still exists, then the reliable
// queue, then the tables of host or client. The state becomes NS_OFF last, because the steps
// before still depend on it. The UDP socket stays open, so another game can follow.
void StopNetGame() {
  // 1.
  if (g_netState == NS_OFF) return;
  // 2.
  if (g_netRaceActive) {
    g_netRaceActive = 0;
    InGame::Uninit();
  }
  // 3.
  FlushReliableQueue();
  if (IsHostState(g_netState)) {
    // 4. The master server hears that the game closed, waiting at most 5 s in all.
    g_serverInfo.phase = PHASE_CLOSED;
    // Blocks the caller and sleeps 1 ms per turn. An update that cannot start yet is tried again;
    // once started, the loop ends when PollMasterUpdate returns false. Whatever is unfinished
    // after 5 s is aborted.
    const float start = GetElapsedTime();
    bool started = false;
    while (GetElapsedTime() - start < kFinalMasterWait) {
      if (!started) {
        started = StartMasterUpdate();
      } else if (!PollMasterUpdate()) {
        break;
      }
      plat::SleepMs(1);
    }
    AbortMasterUpdate();
    FreePlayerTable();
    CloseTcpListener();
  } else {
    // 5.
    CloseClientGame();
  }
  // 6.
  g_netState = NS_OFF;
}

void NetErrorCallback(int) { StopNetGame(); }

// Keeps the tables alive while the box is up; they are freed when the button or LeaveNetGame calls
// StopNetGame.
void ShowNetErrorBox(const char* text) {
  g_netState = NS_FAILED;
  ShowBox(text, kStrOk);
}

// One network step: the race clock advances first, so packets and runners work with the new time,
// then packets are polled, then the state is updated. Polling happens even without a game; the
// result is -1 in that case and 0 otherwise.
int UpdateNetwork() {
  // 1.
  const float now = GetElapsedTime();
  // A negative time means that no step has been taken yet, which prevents a false warning at the
  // start of a session.
  if (g_netSession.lastStepRealTime >= 0 && now - g_netSession.lastStepRealTime > 2.0f)
    InitLog("warning: large time between net updates: %.1f sec!\n", double(now - g_netSession.lastStepRealTime));
  g_netSession.lastStepRealTime = now;
  // 2.
  const float dt = AdvanceNetRaceClock() * 0.25f;
  // 3.
  PollNetwork();
  // 4.
  if (g_netState == NS_OFF) return -1;
  if (IsHostState(g_netState))
    UpdateHost(dt);
  else
    UpdateClient(dt);
  return 0;
}

void DispatchNetPacket(NetPacket* packet) {
  if (!packet || g_netState == NS_OFF) return;
  if (IsHostState(g_netState))
    HandleHostPacket(*packet);
  else
    HandleClientPacket(*packet);
}

// True means that the socket is no longer the caller's: it was handed to the verify reply or
// already closed. False leaves the closing to PumpTcpConnections. Requests are served only by a
// host that is not closing.
bool DispatchTcpPacket(NetPacket* packet, plat::Socket socket, const plat::SockAddrIn& address, const uint8_t* bytes,
                       int32_t count) {
  if (!packet || socket == plat::kInvalidSocket) return false;
  switch (g_netState) {
    case NS_HOST_LOBBY:
    case NS_HOST_LOADING:
    case NS_HOST_WAITING:
    case NS_HOST_RACING:
      break;
    default:
      return false;
  }
  if (packet->type == NET_MSG_MASTER_VERIFY) {
    SendVerifyReply(*packet, socket, address, bytes, count);
    return true;
  }
  if (packet->type == NET_MSG_MAP_TRANSFER) {
    // Closed here, so true has to be returned; with false the caller would close the same handle
    // again.
    NetSocketClose(socket);
    return true;
  }
  return false;
}

// ---- host table upkeep

void RemoveNetPlayer(int index) {
  // Does not rebuild the player list text; that is left to the caller. In the lobby, pointers and
  // indices to entries are no longer reliable afterwards, since another player may have moved.
  if (index < 0 || index >= g_netPlayerCount || !g_netPlayers[index].used) return;
  if (g_serverInfo.players > 0) --g_serverInfo.players;
  if (g_netState == NS_HOST_LOBBY) {
    // The lobby keeps its table packed: the last used entry takes the free place.
    int last = index;
    for (int i = index + 1; i < g_netPlayerCount; ++i)
      if (g_netPlayers[i].used) last = i;
    // With entries 0 to 4 used, removing 2 moves entry 4 into its place. If the removed entry is
    // itself the last one, it is simply cleared.
    if (last != index)
      g_netPlayers[index].MoveFrom(g_netPlayers[last]);
    else
      g_netPlayers[index].Clear();
  } else {
    // Its route and model stay for the race and the course review.
    g_netPlayers[index].used = 0;
  }
}

// Writes name, country and club of each used player, each ended by a carriage return. The text is
// a snapshot and has to be rebuilt after a change to the table. The buffer is sized for maxPlayers
// groups, at least one, and CopyText is given that size as its limit.
void BuildPlayerListText() {
  delete[] g_serverInfo.playerList;
  const size_t size = size_t(g_serverInfo.maxPlayers < 1 ? 1 : g_serverInfo.maxPlayers) * kPlayerListGroupSize;
  g_serverInfo.playerList = new char[size];
  g_serverInfo.playerList[0] = 0;
  std::string text;
  for (int i = 0; i < g_netPlayerCount; ++i) {
    const NetPlayer& e = g_netPlayers[i];
    if (!e.used) continue;
    text += e.name;
    text += '\r';
    text += e.country;
    text += '\r';
    text += e.club;
    text += '\r';
  }
  CopyText(g_serverInfo.playerList, unsigned(size), text.c_str());
}

void CheckClientTimeouts() {
  const float now = GetGameTime();
  bool removed = false;
  for (int i = 0; i < g_netPlayerCount; ++i) {
    NetPlayer& e = g_netPlayers[i];
    // Address 0 is the local player, who sends no packets and must never time out.
    if (!e.used || e.peerAddress.addr == 0 || !(e.lastPacketTime + kNetSilenceTimeout < now)) continue;
    // The name is put into the notice before the removal, because afterwards this entry may be
    // cleared or hold another player.
    const std::string notice = FillNetText(kStrNetTimedOut, e.name);
    InitLog("client %s timed out\n", e.name);
    RemoveNetPlayer(i);
    SendChatMessage("", notice.c_str(), nullptr);
    removed = true;
    // In the lobby another entry may now sit at i.
    --i;
  }
  // One rebuild after the loop covers all removals.
  if (removed) BuildPlayerListText();
}

// Expects host byte order. The second test compares the top 12 bits: first byte 172 and upper half
// of the second byte equal to 1, so a second byte from 16 to 31 matches and 32 does not.
bool IsPrivateAddress(uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == (172u << 4 | 1u) || (a >> 16) == (192u << 8 | 168u);
}

// Replaces the first "%s" by plain text search, so percent signs in a player name are not read as
// a format. "Lost %s" with "Ann" gives "Lost Ann"; a text without the mark is returned unchanged,
// and a null value inserts nothing.
std::string FillNetText(uint32_t keyHash, const char* value) {
  std::string text = GetLangString(keyHash);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value ? value : "");
  return text;
}
