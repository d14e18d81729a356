// The race inside a network game: the start draw, the shared clock, starting on the host and
// on a client, joining a race under way and the way back to the lobby. The world loading is
// replaced by a stand-in that records the state it ran in; a failed load uses the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "net/bit_stream.h"
#include "net/join_accept.h"
#include "net/net_fixture.h"
#include "net/net_messages.h"
#include "net/net_packet.h"
#include "net/net_race.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "net/server_info.h"
#include "race/race.h"
#include "services/string_keys.h"
#include "ui/message_box.h"
#include "world/boundary.h"

using nettest::Body;
using nettest::ReadBody;
using nettest::Word;

namespace {

int g_loads = 0;
int g_stateWhileLoading = -1;
bool g_loadSucceeds = true;
uint32_t g_loadFlags = 0;

bool StandInLoader(const char*, const char*, const char*, uint32_t flags) {
  ++g_loads;
  g_stateWhileLoading = g_netState;
  g_loadFlags = flags;
  return g_loadSucceeds;
}

class NetRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nettest::FreePort();
    ASSERT_TRUE(OpenUdpSocket(port_));
    box_.Setup(8, 12, 3, false, nullptr);
    g_messageBox = &box_;
    g_loads = 0;
    g_stateWhileLoading = -1;
    g_loadSucceeds = true;
    SetNetRaceLoaderForTest(StandInLoader);
    g_netSpectate = 0;
    g_raceOver = 0;
  }
  void TearDown() override {
    g_netRaceActive = 0;  // the stand-in loaded nothing
    // Watching runs the race's own end: leave the race state as it was found.
    g_raceOver = 0;
    g_raceMenuActive = 0;
    g_raceState = kRaceCountdown;
    StopNetGame();
    FlushReliableQueue();
    CloseNetSockets();
    SetNetRaceLoaderForTest(nullptr);
    g_messageBox = nullptr;
    g_boundaryRect = {10000, 10000, -10000, -10000};
  }
  void Pump() { UpdateNetwork(); }
  std::vector<std::vector<uint8_t>> Receive(nettest::Peer& peer, uint32_t type) {
    return nettest::ReceiveType(peer, type, [&] { Pump(); });
  }
  void Feed(uint32_t type, const plat::SockAddrIn& from, const std::vector<uint8_t>& body, uint32_t word1 = 0) {
    NetPacket* p = new NetPacket(type, from, body.data(), int32_t(body.size()));
    p->idAndSequence = word1;
    DispatchNetPacket(p);
    p->Release();
  }
  // A host with `peers` joined players (entries 1..).
  void Host(std::vector<nettest::Peer>& peers, int interval, uint8_t flags = 0) {
    ServerInfo settings;
    std::strcpy(settings.name, "Forest cup");
    std::strcpy(settings.coursePath, "maps/hill/events/cup/day1/long.course");
    settings.maxPlayers = 8;
    settings.startInterval = uint8_t(interval);
    settings.flags = flags;
    ASSERT_TRUE(HostNetGame(settings));
    for (size_t i = 0; i < peers.size(); ++i) {
      const std::string name = "P" + std::to_string(i);
      peers[i].SendTo(port_, nettest::Datagram(NET_MSG_JOIN_REQUEST, uint32_t(i + 1), Body([&](BitStream& s) {
                                                 s.WriteString(name.c_str());
                                                 s.WriteString("club");
                                                 s.WriteString("SWE");
                                                 s.WriteString("male1");
                                                 s.WriteString("default");
                                                 s.WriteBit(false);
                                                 s.WriteBits(1, 8);
                                               })));
      ASSERT_TRUE(nettest::WaitFor([&] { return g_serverInfo.players == i + 2; }, [&] { Pump(); }));
    }
    FlushReliableQueue();
    for (auto& p : peers) p.Drain();
  }
  // A client in the lobby of a two-entry game (host entry 0, this machine entry 1).
  void ClientInLobby(nettest::Peer& host, uint32_t phase, const uint8_t hostDigest[16], const char* course) {
    const uint8_t zero[16] = {};
    ASSERT_TRUE(JoinNetGame(host.address(), "", zero));
    ServerInfo info;
    std::strcpy(info.name, "Forest cup");
    std::strcpy(info.coursePath, course);
    std::memcpy(info.mapDigest, hostDigest, 16);
    info.maxPlayers = 2;
    info.phase = phase;
    Feed(NET_MSG_JOIN_ACCEPT, host.address(), Body([&](BitStream& s) {
           nettest::WriteTwoEntryJoinAccept(s, info);
         }));
  }

  uint16_t port_ = 0;
  MessageBox box_;
};

TEST_F(NetRaceTest, StartOffsetsFollowTheIntervalAndTheHostStartsFirst) {
  struct Case {
    int interval;
    int peers;
    bool dedicated;
    int spectator;  // entry index, -1 for none
  };
  const Case cases[] = {{0, 2, false, -1}, {15, 2, false, -1}, {15, 3, false, 2}, {15, 2, true, -1}, {30, 0, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("interval " + std::to_string(c.interval) + " peers " + std::to_string(c.peers) +
                 (c.dedicated ? " dedicated" : ""));
    std::vector<nettest::Peer> peers(size_t(c.peers));
    Host(peers, c.interval, c.dedicated ? SERVER_DEDICATED : 0);
    StartNetRace();
    ASSERT_EQ(g_netState, NS_HOST_WAITING);
    // A dedicated host's own entry watches and counts as another map.
    EXPECT_EQ(g_netPlayers[0].finished, c.dedicated ? 1 : 0);
    EXPECT_EQ(g_netPlayers[0].mapMismatch, c.dedicated ? 1 : 0);
    if (c.spectator >= 0) g_netPlayers[c.spectator].finished = 1;
    g_netState = NS_HOST_RACING;
    DrawStartOffsets();

    std::vector<float> racing;
    for (int i = 0; i < g_netPlayerCount; ++i) {
      const NetPlayer& e = g_netPlayers[i];
      if (!e.used) continue;
      if (e.finished) {
        EXPECT_EQ(e.startOffset, 0.0f) << i;
        continue;
      }
      racing.push_back(e.startOffset);
    }
    // The dedicated host's own entry only watches.
    const int racers = c.peers + (c.dedicated ? 0 : 1) - (c.spectator >= 0 ? 1 : 0);
    ASSERT_EQ(int(racing.size()), racers);
    // Before the shift the offsets are 1, 1 + interval, ... in some order; the shift keeps
    // their spacing and gives the host's own 0.
    std::sort(racing.begin(), racing.end());
    const float base = racing.front();
    for (size_t k = 0; k < racing.size(); ++k) EXPECT_FLOAT_EQ(racing[k] - base, float(k) * float(c.interval)) << k;
    if (c.dedicated) {
      EXPECT_FLOAT_EQ(base, 1.0f);
      EXPECT_FLOAT_EQ(g_netRaceClock, -39.0f);
    } else {
      EXPECT_EQ(g_netPlayers[0].startOffset, 0.0f);
      EXPECT_FLOAT_EQ(g_netRaceClock, std::min(base, 0.0f) - 39.0f);
    }
    // Every player receives the table.
    for (auto& p : peers) {
      auto got = Receive(p, NET_MSG_START_OFFSETS);
      ASSERT_FALSE(got.empty());
      BitStream s;
      ReadBody(got[0], s);
      ASSERT_EQ(int(s.ReadBits(8)), g_netPlayerCount);
      for (int i = 0; i < g_netPlayerCount; ++i) EXPECT_EQ(s.ReadFloat(), g_netPlayers[i].startOffset);
    }
    g_netRaceActive = 0;
    StopNetGame();
    FlushReliableQueue();
  }
}

TEST_F(NetRaceTest, HostStartsLoadsWaitsForEverybodyAndReturnsToTheLobby) {
  std::vector<nettest::Peer> peers(2);
  Host(peers, 10, uint8_t(SERVER_NIGHT | (2 << kServerWeatherShift)));
  // Outside the lobby nothing starts.
  g_netState = NS_HOST_CLOSING;
  StartNetRace();
  EXPECT_EQ(g_loads, 0);
  g_netState = NS_HOST_LOBBY;

  StartNetRace();
  EXPECT_EQ(g_stateWhileLoading, NS_HOST_LOADING);
  EXPECT_EQ(g_loadFlags, uint32_t(RACE_NETWORK | RACE_NIGHT));
  EXPECT_EQ(g_weather, 2);
  EXPECT_EQ(g_netState, NS_HOST_WAITING);
  EXPECT_EQ(g_serverInfo.phase, uint32_t(PHASE_RACING));
  EXPECT_EQ(g_netPlayers[0].loaded, 1);
  EXPECT_EQ(g_netRaceClock, -10000.0f);
  for (auto& p : peers) EXPECT_FALSE(Receive(p, NET_MSG_RACE_START).empty());

  // One player still loading holds the start; the last report starts the race.
  auto report = [&](nettest::Peer& p, bool loading) {
    Feed(NET_MSG_RUNNER_UPDATE, p.address(), Body([&](BitStream& s) {
           s.WriteBit(loading);
           if (!loading) s.WriteBit(true);
         }));
  };
  report(peers[0], false);
  report(peers[1], true);
  Pump();
  EXPECT_EQ(g_netState, NS_HOST_WAITING);
  report(peers[1], false);
  Pump();
  EXPECT_EQ(g_netState, NS_HOST_RACING);
  EXPECT_FALSE(Receive(peers[1], NET_MSG_START_OFFSETS).empty());

  // Back to the lobby: everybody hears it and reports readiness again.
  g_netPlayers[1].status = 1;
  ReturnToLobby();
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  EXPECT_EQ(g_serverInfo.phase, uint32_t(PHASE_LOBBY));
  EXPECT_EQ(g_netPlayers[1].status, 0);
  for (auto& p : peers) {
    auto got = Receive(p, NET_MSG_BACK_TO_LOBBY);
    ASSERT_FALSE(got.empty());
    BitStream s;
    ReadBody(got[0], s);
    EXPECT_TRUE(s.ReadBit());
  }
}

TEST_F(NetRaceTest, AFailedLoadKeepsTheHostInItsLobbyWithTheBox) {
  std::vector<nettest::Peer> peers(1);
  Host(peers, 0);
  // The real loading, with a course path from outside the data folder.
  SetNetRaceLoaderForTest(nullptr);
  std::strcpy(g_serverInfo.coursePath, "../../../etc/cup/day1/long.course");
  StartNetRace();
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  EXPECT_EQ(g_serverInfo.phase, uint32_t(PHASE_RACING));  // the clients load on their own
  EXPECT_EQ(g_netRaceActive, 0);
  EXPECT_TRUE(box_.IsOpen());
  EXPECT_FALSE(Receive(peers[0], NET_MSG_RACE_START).empty());
  // A path that does not split is refused the same way.
  box_.SetText(nullptr);
  std::strcpy(g_serverInfo.coursePath, "long.course");
  StartNetRace();
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  EXPECT_TRUE(box_.IsOpen());
}

TEST_F(NetRaceTest, ClientLoadsOnTheHostsStartOrFailsWithTheBox) {
  nettest::Peer host;
  const uint8_t digest[16] = {1, 2, 3};
  for (bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "loads" : "fails");
    ClientInLobby(host, PHASE_LOBBY, digest, "maps/hill/events/cup/day1/long.course");
    ASSERT_EQ(g_netState, NS_LOBBY);
    g_loadSucceeds = succeeds;
    Feed(NET_MSG_RACE_START, host.address(), {});
    EXPECT_EQ(g_stateWhileLoading, NS_LOADING);
    EXPECT_EQ(g_netState, succeeds ? NS_RACING : NS_FAILED);
    EXPECT_EQ(box_.IsOpen(), !succeeds);
    EXPECT_EQ(g_netPlayers[1].finished, 0);
    // A repeated start does not load again.
    const int loads = g_loads;
    Feed(NET_MSG_RACE_START, host.address(), {});
    EXPECT_EQ(g_loads, loads);
    if (succeeds) {
      Feed(NET_MSG_BACK_TO_LOBBY, host.address(), Body([](BitStream& s) { s.WriteBit(true); }));
      EXPECT_EQ(g_netState, NS_LOBBY);
    }
    box_.SetText(nullptr);
    g_netRaceActive = 0;
    StopNetGame();
    FlushReliableQueue();
  }
}

TEST_F(NetRaceTest, JoiningARunningRaceWatchesOrStaysOutWithAnotherMap) {
  nettest::Peer host;
  // The host's digest unknown: the late joiner loads and only watches.
  const uint8_t unknown[16] = {};
  ClientInLobby(host, PHASE_RACING, unknown, "maps/hill/events/cup/day1/long.course");
  EXPECT_EQ(g_stateWhileLoading, NS_LOADING);
  EXPECT_EQ(g_netState, NS_RACING);
  EXPECT_EQ(g_netPlayers[1].finished, 1);
  g_netRaceActive = 0;
  StopNetGame();
  FlushReliableQueue();
  host.Drain();

  // Another map (the course is not here at all): no world, state 8, and the others read
  // who it is.
  g_loads = 0;
  const uint8_t other[16] = {9, 9, 9};
  ClientInLobby(host, PHASE_RACING, other, "maps/hill/events/cup/day1/long.course");
  EXPECT_EQ(g_loads, 0);
  EXPECT_EQ(g_netState, NS_WATCHING);
  EXPECT_EQ(g_netPlayers[1].mapMismatch, 1);
  auto chat = Receive(host, NET_MSG_CHAT);
  ASSERT_FALSE(chat.empty());
  const nettest::ChatLine line = nettest::ReadChat(chat[0]);
  EXPECT_EQ(line.label, "");
  EXPECT_EQ(line.text, FillNetText(kStrNetMapDiffers, "me"));
}

TEST_F(NetRaceTest, ClockRunsFourTimesRealTimeAndTheClientFollowsTheHost) {
  // Host: four race seconds a second, one step never more than half a second.
  g_netState = NS_HOST_RACING;
  AdvanceNetRaceClock();
  g_netRaceClock = 0;
  AdvanceGameTime(0.25f);
  EXPECT_FLOAT_EQ(AdvanceNetRaceClock(), 1.0f);
  EXPECT_FLOAT_EQ(g_netRaceClock, 1.0f);
  AdvanceGameTime(3.0f);
  EXPECT_FLOAT_EQ(AdvanceNetRaceClock(), 2.0f);
  EXPECT_FLOAT_EQ(AdvanceNetRaceClock(), 0.0f);

  // Client: a small difference closes by a tenth a step, a large one at once.
  g_netState = NS_RACING;
  struct Case {
    float clock, sample, expected;
  };
  const Case cases[] = {{70.0f, 71.0f, 70.1f}, {70.0f, 68.0f, 69.8f}, {70.0f, 75.0f, 75.0f}, {70.0f, 10.0f, 10.0f}};
  for (const Case& c : cases) {
    g_netRaceClock = c.clock;
    NetSetHostClockSample(c.sample);
    EXPECT_NEAR(AdvanceNetRaceClock(), c.expected - c.clock, 1e-4f) << c.sample;
    EXPECT_NEAR(g_netRaceClock, c.expected, 1e-4f) << c.sample;
  }
  // Between samples the host's clock runs on here too.
  g_netRaceClock = 40.0f;
  NetSetHostClockSample(40.0f);
  AdvanceGameTime(0.5f);
  AdvanceNetRaceClock();
  EXPECT_FLOAT_EQ(g_netRaceClock, 42.0f);

  // Hostile samples are no clock: the last good one stays.
  NetSetHostClockSample(50.0f);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 3.0e7f, -1.0e30f}) {
    NetSetHostClockSample(bad);
  }
  g_netRaceClock = 49.5f;
  AdvanceNetRaceClock();
  EXPECT_NEAR(g_netRaceClock, 49.55f, 1e-4f);
  g_netState = NS_OFF;
}

TEST_F(NetRaceTest, InGameClockReachesTheClientAndBadStartOffsetsAreRefused) {
  nettest::Peer host;
  const uint8_t digest[16] = {1};
  ClientInLobby(host, PHASE_LOBBY, digest, "maps/hill/events/cup/day1/long.course");
  Feed(NET_MSG_RACE_START, host.address(), {});
  ASSERT_EQ(g_netState, NS_RACING);
  AdvanceNetRaceClock();  // the first step after the start only takes the game time
  // The host sends its clock 100 less this runner's offset 30.
  g_netRaceClock = 69.0f;
  Feed(NET_MSG_INGAME_STATE, host.address(), Body([](BitStream& s) {
         s.WriteBit(false);
         s.WriteFloat(100.0f - 30.0f);
       }));
  AdvanceNetRaceClock();
  EXPECT_NEAR(g_netRaceClock, 69.1f, 1e-3f);
  Feed(NET_MSG_INGAME_STATE, host.address(), Body([](BitStream& s) {
         s.WriteBit(false);
         s.WriteFloat(std::numeric_limits<float>::quiet_NaN());
       }));
  AdvanceNetRaceClock();
  EXPECT_GT(g_netRaceClock, 69.1f);
  EXPECT_LT(g_netRaceClock, 70.0f);

  // Offsets: a short message changes nothing past its end, a wild one reads as 0.
  Feed(NET_MSG_START_OFFSETS, host.address(), Body([](BitStream& s) {
         s.WriteBits(2, 8);
         s.WriteFloat(std::numeric_limits<float>::infinity());
         s.WriteFloat(30.0f);
       }));
  EXPECT_EQ(g_netPlayers[0].startOffset, 0.0f);
  EXPECT_EQ(g_netPlayers[1].startOffset, 30.0f);
  Feed(NET_MSG_START_OFFSETS, host.address(), Body([](BitStream& s) {
         s.WriteBits(2, 8);
         s.WriteFloat(5.0f);
       }));
  EXPECT_EQ(g_netPlayers[1].startOffset, 30.0f);
  Feed(NET_MSG_START_OFFSETS, host.address(), Body([](BitStream& s) {
         s.WriteBits(1, 8);
         s.WriteFloat(7.0f);
       }));
  EXPECT_EQ(g_netPlayers[0].startOffset, 7.0f);
  EXPECT_EQ(g_netPlayers[1].startOffset, 30.0f);
}

}  // namespace
