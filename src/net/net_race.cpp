/*
 * Takes a network race from the lobby to the course and back, and keeps the race clock.
 * StartNetRace on the host and HandleRaceStart or JoinRunningRace on a client share two steps,
 * PrepareRace and then LoadRaceWorld, which colours the routes the first one made; g_netState
 * records how far they got. DrawStartOffsets gives the racers their start times and sets the
 * host's clock, AdvanceNetRaceClock moves the clock and draws a client's towards the sample from
 * NetSetHostClockSample, and ReturnToLobby unloads the race.
 */
#include "net/net_race.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "app/options.h"
#include "net/bit_stream.h"
#include "net/map_identity.h"
#include "net/multiplayer_screen.h"
#include "net/net_messages.h"
#include "net/net_packet.h"
#include "net/net_state.h"
#include "net/race_rotation.h"
#include "race/loading_screen.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/route_ranking.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/message_box.h"
#include "ui/text2d.h"

float g_netRaceClock = 0;

namespace {

constexpr float kUnset = -10000.0f;
constexpr float kRaceSecondsPerSecond = 4.0f;
constexpr float kMaxClockStep = 0.5f;
constexpr float kClockFollowWindow = 2.0f;
constexpr float kClockFollowShare = 0.1f;
constexpr float kFirstStartLead = 39.0f;
constexpr float kReliableExpiry = 30.0f;
// A host clock beyond this (either way, race seconds) is no clock of a race.
constexpr float kClockLimit = 1.0e6f;

float g_hostClockSample = 0;
float g_gameTimeSample = 0;
NetRaceLoader g_loader = nullptr;

bool IsRacer(const NetPlayer& e) { return e.used && !e.finished; }

bool IsDedicated() { return (g_serverInfo.flags & SERVER_DEDICATED) != 0; }

void Broadcast(uint32_t type, const BitStream& s) { BroadcastPacket(type, s, true, kReliableExpiry, nullptr); }

void ShowRaceFailedBox() {
  InitLog("network race failed to load: [%s]\n", g_serverInfo.coursePath);
  if (!g_messageBox) return;
  g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), false, nullptr);
  g_messageBox->SetText(GetLangString(kStrNetRaceFailed));
  g_messageBox->SetOneButton(GetLangString(kStrOk));
}

void PrepareRace() {
  // 1.
  g_netRaceClock = g_hostClockSample = g_gameTimeSample = kUnset;
  // 2. Entries keep their places: per-entry messages address them by index.
  for (int i = 0; i < g_netPlayerCount; ++i) ResetNetPlayerRace(g_netPlayers[i]);
  // 3.
  ClearRoutes();
  // The routes are made after ClearRoutes, since the indices stored in the entries must refer to
  // the new set.
  for (int i = 0; i < g_netPlayerCount; ++i) {
    NetPlayer& e = g_netPlayers[i];
    if (!e.used && !e.listed) continue;
    e.routeIndex = NewRoute(-1);
    SetRouteInfo(e.routeIndex, e.name, 1, e.club, e.country, 0);
  }
}

bool LoadRaceWorld() {
  // 1. The host's course path: InGame::Init refuses one that leaves the data folder.
  char eventFolder[260] = "", day[8] = "", courseName[128] = "";
  bool ok = SplitCoursePath(g_serverInfo.coursePath, eventFolder, sizeof eventFolder, nullptr, 0, day, sizeof day,
                            courseName, sizeof courseName);
  if (ok) {
    // 2.
    g_netRaceActive = 1;
    g_weather = (g_serverInfo.flags & SERVER_WEATHER_MASK) >> kServerWeatherShift;
    // 3.
    const uint32_t flags = RACE_NETWORK | ((g_serverInfo.flags & SERVER_NIGHT) ? RACE_NIGHT : 0u);
    ok = g_loader ? g_loader(eventFolder, day, courseName, flags)
                  : InGame::Init(nullptr, 0, eventFolder, day, courseName, nullptr, flags);
  }
  if (!ok) {
    // 5. Nothing is loaded, so there is nothing to unload later.
    g_netRaceActive = 0;
    ShowRaceFailedBox();
    return false;
  }
  // 4.
  SetRunnerQuantisation();
  for (int i = 0; i < g_netPlayerCount; ++i) {
    NetPlayer& e = g_netPlayers[i];
    if (!e.used && !e.listed) continue;
    // A model that fails to load does not stop the race: the runner stays without models and
    // DrawNetPlayer passes over it.
    LoadNetPlayerModel(e);
    UpdateRouteColour(e.routeIndex, 0);
    DrawLoadingScreen(nullptr, nullptr, nullptr, nullptr, nullptr, 100.0f, 0);
  }
  return true;
}

// Spectators and late joiners only watch: their race ends before it starts.
void WatchOnly() { NetSetLocalFinished(); }

}  // namespace

void SetNetRaceLoaderForTest(NetRaceLoader loader) { g_loader = loader; }

float NetGetRaceClock() { return g_netRaceClock; }

// Returns the race seconds gained, which can be negative when a client is pulled back to the
// host's clock.
float AdvanceNetRaceClock() {
  // 1.
  const float now = GetGameTime();
  float h = now - g_gameTimeSample;
  g_gameTimeSample = now;
  if (!(h > 0)) h = 0;
  // The first call after PrepareRace measures from -10000, and a stall gives a long step too; both
  // are cut to 0.5 s, which is 2 race seconds.
  if (h > kMaxClockStep) h = kMaxClockStep;
  // 2.
  const float before = g_netRaceClock;
  g_netRaceClock += kRaceSecondsPerSecond * h;
  // 3. The client follows the host smoothly while close, at once when far off.
  if (NetIsClient()) {
    g_hostClockSample += kRaceSecondsPerSecond * h;
    // The sample has just moved on at the same rate, so diff is the drift alone: a client at 100
    // against 101 gains 0.1 in this call, while one at 100 against 103 jumps straight to 103.
    const float diff = g_hostClockSample - g_netRaceClock;
    if (std::fabs(diff) <= kClockFollowWindow)
      g_netRaceClock += kClockFollowShare * diff;
    else
      g_netRaceClock = g_hostClockSample;
  }
  // 4.
  return g_netRaceClock - before;
}

void NetSetHostClockSample(float clock) {
  // A NaN sample would fail the window test in AdvanceNetRaceClock and be copied into the race
  // clock, so it is refused here; an accepted one takes effect at the next advance.
  if (!std::isfinite(clock) || std::fabs(clock) > kClockLimit) {
    InitLog("ingame packet: race clock %g ignored\n", double(clock));
    return;
  }
  g_hostClockSample = clock;
}

void StartNetRace() {
  if (g_netState != NS_HOST_LOBBY) return;
  // 1.
  PrepareRace();
  // 2.
  BitStream s;
  // The message has no payload: its type is enough, as LoadRaceWorld takes the course from
  // g_serverInfo.
  s.BeginWrite();
  s.Finish();
  Broadcast(NET_MSG_RACE_START, s);
  // 3.
  g_netState = NS_HOST_LOADING;
  g_serverInfo.phase = PHASE_RACING;
  g_netSession.masterUpdateWanted = true;
  // 4. The clients load on their own; the host stays in its lobby.
  if (!LoadRaceWorld()) {
    g_netState = NS_HOST_LOBBY;
    return;
  }
  // 5.
  for (int i = 0; i < g_netPlayerCount; ++i) g_netPlayers[i].loaded = 0;
  NetPlayer* local = FindNetPlayerByAddress(nullptr);
  if (local) local->loaded = 1;
  g_netState = NS_HOST_WAITING;
  MpScreenToRace();
  // 6.
  if (g_netSpectate || IsDedicated()) {
    WatchOnly();
    if (IsDedicated() && g_netPlayerCount > 0) g_netPlayers[0].mapMismatch = 1;
  }
}

void HandleRaceStart() {
  // 1.
  PrepareRace();
  // 2.
  g_netState = NS_LOADING;
  // 3. The box stays until the player leaves through the lobby.
  if (!LoadRaceWorld()) {
    g_netState = NS_FAILED;
    return;
  }
  // 4.
  g_netState = NS_RACING;
  MpScreenToRace();
  if (g_netSpectate) WatchOnly();
}

void JoinRunningRace() {
  // 1.
  PrepareRace();
  // 2. Another map: the player follows the race from the lobby screen.
  if (NetCompareMapDigest() < 0) {
    // Returns before LoadRaceWorld, so no race world is loaded and the screen is not switched to
    // the race.
    g_netState = NS_WATCHING;
    const NetPlayer* local = FindNetPlayerByAddress(nullptr);
    const std::string line = FillNetText(kStrNetMapDiffers, local ? local->name : g_options.playerName);
    SendChatMessage("", line.c_str(), nullptr);
    NetSetLocalMapMismatch();
    return;
  }
  // 3.
  g_netState = NS_LOADING;
  if (!LoadRaceWorld()) {
    g_netState = NS_FAILED;
    return;
  }
  g_netState = NS_RACING;
  MpScreenToRace();
  WatchOnly();
}

void DrawStartOffsets() {
  const int count = g_netPlayerCount;
  if (!NetIsServer() || count <= 0) return;
  // 1.
  const float interval = float(g_serverInfo.startInterval);
  // Starts at 1 because 0 marks a racer without a drawn offset. With an interval of 60 three
  // racers get 1, 61 and 121 in random order; if the host's runner drew 61, the shift below makes
  // them -60, 0 and 60, and the clock starts at -60 - 39 = -99.
  float offset = 1;
  // 2. Finished entries (spectators, late joiners, a dedicated host's own) keep 0.
  for (int round = 0; round < count; ++round) {
    // Passes over skip free racers, going round the table as needed. skip is below count and each
    // lap meets a free racer if one is left, so count * count steps are enough; with nobody left
    // the round ends without a pick.
    int skip = int(Rand() % uint32_t(count));
    int i = 0;
    for (int step = 0; step < count * count; ++step, i = (i + 1) % count) {
      NetPlayer& e = g_netPlayers[i];
      if (!IsRacer(e) || e.startOffset != 0) continue;
      if (skip-- > 0) continue;
      e.startOffset = offset;
      offset += interval;
      break;
    }
  }
  // 3. The host's own runner starts at 0.
  if (!IsDedicated()) {
    const NetPlayer* local = FindNetPlayerByAddress(nullptr);
    const float shift = local ? local->startOffset : 0.0f;
    for (int i = 0; i < count; ++i)
      if (IsRacer(g_netPlayers[i])) g_netPlayers[i].startOffset -= shift;
  }
  // 4.
  float first = 0;
  // first starts at 0, so the clock begins at -39 or earlier even when no offset is negative, as
  // on a dedicated host.
  for (int i = 0; i < count; ++i)
    if (IsRacer(g_netPlayers[i]) && g_netPlayers[i].startOffset < first) first = g_netPlayers[i].startOffset;
  g_netRaceClock = first - kFirstStartLead;
  // 5.
  BitStream s;
  s.BeginWrite();
  s.WriteBits(uint32_t(count), 8);
  // Unused and finished entries are written too, so the place in the list is the player's index.
  for (int i = 0; i < count; ++i) s.WriteFloat(g_netPlayers[i].startOffset);
  s.Finish();
  Broadcast(NET_MSG_START_OFFSETS, s);
}

void ReturnToLobby() {
  // Only the host ends a race for everybody; a closing host has no lobby to go back to.
  if (g_netState < NS_HOST_LOBBY || g_netState == NS_HOST_CLOSING) return;
  // 1.
  if (g_netRaceActive) {
    // The flag stays set after a successful LoadRaceWorld, so Uninit is skipped when the load had
    // failed.
    g_netRaceActive = 0;
    InGame::Uninit();
  }
  // 2.
  BitStream s;
  s.BeginWrite();
  s.WriteBit(true);
  s.Finish();
  Broadcast(NET_MSG_BACK_TO_LOBBY, s);
  // 3.
  g_netState = NS_HOST_LOBBY;
  MpScreenToLobby();
  // 4.
  if (IsDedicated()) NextRotationRace();
  // 5. The players report their readiness again.
  g_serverInfo.phase = PHASE_LOBBY;
  g_netSession.masterUpdateWanted = true;
  // Entry 0 is left out and keeps its status.
  for (int i = 1; i < g_netPlayerCount; ++i) g_netPlayers[i].status = 0;
}
