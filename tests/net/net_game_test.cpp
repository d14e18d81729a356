// The network game on one machine, host or client, against plain loopback sockets that
// stand for the other machines; packets are built with the game's own encoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "net/bit_stream.h"
#include "net/join_accept.h"
#include "net/net_fixture.h"
#include "net/net_messages.h"
#include "net/net_packet.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "net/server_info.h"
#include "test_support.h"
#include "ui/message_box.h"
#include "world/boundary.h"

using nettest::Body;
using nettest::ReadBody;
using nettest::Word;

namespace {

// Fields must be written in the order the host decodes them: five strings, one spectator bit, then
// the map match in 8 bits. ClientJoinTimesOutAfterThirtySeconds reads a real request back in this
// same order.
std::vector<uint8_t> JoinBody(const char* name, uint32_t match, bool spectate = false) {
  return Body([&](BitStream& s) {
    s.WriteString(name);
    s.WriteString("club");
    s.WriteString("SWE");
    s.WriteString("male1");
    s.WriteString("default");
    s.WriteBit(spectate);
    s.WriteBits(match, 8);
  });
}

// Runs the process-wide network game on a freshly chosen port with its own message box. A test can
// go through the socket (Join, Receive) or hand a packet straight to the dispatcher (Feed). Host
// and client share one set of globals, so a test that needs both roles plays them one after the
// other.
class NetGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nettest::FreePort();
    ASSERT_TRUE(OpenUdpSocket(port_));
    box_.Setup(8, 12, 3, false, nullptr);
    g_messageBox = &box_;
  }
  // The game stops first, while its socket and message box still exist. The box is a member of the
  // fixture, so the global pointer must be cleared before the fixture is destroyed. The rectangle
  // goes back to its inverted, empty form because the runner tests set it too.
  void TearDown() override {
    StopNetGame();
    FlushReliableQueue();
    CloseNetSockets();
    g_messageBox = nullptr;
    g_boundaryRect = {10000, 10000, -10000, -10000};
  }
  plat::SockAddrIn HostAddress() const { return nettest::LoopbackAddress(port_); }
  void Pump() { UpdateNetwork(); }
  // Every datagram of `type` that reached the peer, after a few network steps.
  std::vector<std::vector<uint8_t>> Receive(nettest::Peer& peer, uint32_t type) {
    // Gives up after the two seconds of WaitFor and then returns an empty list, so callers check
    // for that before they use the first element.
    return nettest::ReceiveType(peer, type, [&] { Pump(); });
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on, so tests that
  // depend on hosting also check state or a join answer.
  void HostWith(int maxPlayers) {
    ServerInfo settings;
    std::strcpy(settings.name, "Forest cup");
    settings.maxPlayers = uint8_t(maxPlayers);
    ASSERT_TRUE(HostNetGame(settings));
  }
  // The peer joins the host and waits for its answer; its type.
  uint32_t Join(nettest::Peer& peer, const char* name, uint32_t id, uint32_t match = 1) {
    // The low 16 bits of `id` are the message id that the answer acknowledges: 0x10005 is
    // acknowledged as 5. The return value stays 0 if no accept or reject arrives within two
    // seconds.
    peer.SendTo(port_, nettest::Datagram(NET_MSG_JOIN_REQUEST, id, JoinBody(name, match)));
    uint32_t answer = 0;
    nettest::WaitFor([&] {
      // Draining takes whatever is waiting, so datagrams of other types that arrive together with
      // the answer are dropped here. If several answers are waiting, the last one is kept.
      for (auto& d : peer.Drain()) {
        const uint32_t t = Word(d, 0) >> 24;
        if (t == NET_MSG_JOIN_ACCEPT || t == NET_MSG_JOIN_REJECT) {
          answer = t;
          lastAnswer_ = d;
        }
      }
      return answer != 0;
    }, [&] { Pump(); });
    return answer;
  }
  // Skips the socket, so the sender's address can be anything and the packet is handled before
  // Feed returns. `body` excludes the datagram header; `word1` stands for the header's second
  // word. Release gives up this function's hold on the packet, which must not be touched
  // afterwards.
  void Feed(uint32_t type, const plat::SockAddrIn& from, const std::vector<uint8_t>& body, uint32_t word1 = 0) {
    NetPacket* p = new NetPacket(type, from, body.data(), int32_t(body.size()));
    p->idAndSequence = word1;
    DispatchNetPacket(p);
    p->Release();
  }

  test::TempDir dir_;
  uint16_t port_ = 0;
  MessageBox box_;
  // The complete datagram of the last join answer, header included; its body starts at byte 8.
  std::vector<uint8_t> lastAnswer_;
};

ServerInfo Filled() {
  ServerInfo a;
  a.gameId = 0xdeadbeef;
  std::strcpy(a.name, "Night sprint");
  std::strcpy(a.coursePath, "maps/hill/events/cup/day1/long.course");
  // Gives sixteen different bytes, so a shifted or shortened digest shows up: 1, 18, 35 and so on
  // to 239, and the last, 256, wraps to 0.
  for (int i = 0; i < 16; ++i) a.mapDigest[i] = uint8_t(i * 17 + 1);
  a.players = 5;
  a.maxPlayers = 32;
  a.phase = PHASE_RACING;
  a.startInterval = 60;
  a.flags = SERVER_NIGHT | SERVER_SPECTATORS | (2 << kServerWeatherShift) | SERVER_DEDICATED;
  return a;
}

}  // namespace

// Sends a record through the encoder and decoder with different starting buffers on the reader's
// side. An absent list must come back as an empty string, a longer list must replace a shorter
// buffer, and a shorter list must leave nothing of the old text behind.
TEST(NetServerInfo, RoundTripKeepsTheReadersOwnWords) {
  struct Case {
    const char* list;     // the player-list text, or null
    const char* oldText;  // what the reader's buffer held before
  };
  const Case cases[] = {{nullptr, nullptr}, {"Ann\rSWE\rOK\r", nullptr}, {"Ann\rSWE\rOK\rBo\rNOR\rIL\r", "x"},
                        {"Al\r\r\r", "a much longer old text"}};
  for (const Case& c : cases) {
    ServerInfo a = Filled();
    // These three words differ from the reader's 7, 8 and 9 below, so the test fails if the
    // encoder sends them or the decoder overwrites them.
    a.internetAddress = 1;
    a.lanAddress = 2;
    a.masterListValue = 3;
    a.flags |= SERVER_LIST_ON_MASTER;  // host only: never sent
    a.playerList = c.list ? strdup(c.list) : nullptr;
    BitStream s;
    s.BeginWrite();
    WriteServerInfo(s, a);
    s.Finish();
    // The list came from strdup, so it is released with free, unlike the reader's buffer, which
    // uses new[] and delete[].
    std::free(a.playerList);
    a.playerList = nullptr;

    ServerInfo b;
    b.internetAddress = 7;
    b.lanAddress = 8;
    b.masterListValue = 9;
    if (c.oldText) {
      b.playerList = new char[std::strlen(c.oldText) + 1];
      std::strcpy(b.playerList, c.oldText);
    }
    s.BeginRead();
    ASSERT_TRUE(ReadServerInfo(s, b));
    EXPECT_EQ(b.gameId, 0xdeadbeefu);
    EXPECT_STREQ(b.name, "Night sprint");
    EXPECT_STREQ(b.coursePath, a.coursePath);
    EXPECT_EQ(std::memcmp(b.mapDigest, a.mapDigest, 16), 0);
    EXPECT_EQ(b.players, 5);
    EXPECT_EQ(b.maxPlayers, 32);
    EXPECT_EQ(b.phase, uint32_t(PHASE_RACING));
    EXPECT_EQ(b.startInterval, 60);
    // The sender's flags without SERVER_LIST_ON_MASTER, which must have been masked out on the
    // way.
    EXPECT_EQ(b.flags, SERVER_NIGHT | SERVER_SPECTATORS | (2 << kServerWeatherShift) | SERVER_DEDICATED);
    EXPECT_EQ(b.internetAddress, 7u);
    EXPECT_EQ(b.lanAddress, 8u);
    EXPECT_EQ(b.masterListValue, 9u);
    ASSERT_NE(b.playerList, nullptr);
    EXPECT_STREQ(b.playerList, c.list ? c.list : "");
    // The test releases the result with delete[], so whatever buffer ReadServerInfo leaves here
    // must come from new[], including when the reader began with none.
    delete[] b.playerList;
  }
}

// A single false bit means that no record follows: reading still succeeds and the old contents
// stay. The second half checks that copying hands over the list and leaves the destination's own
// address words alone.
TEST(NetServerInfo, AbsentRecordAndCopy) {
  ServerInfo b = Filled();
  BitStream s;
  s.BeginWrite();
  s.WriteBit(false);
  s.Finish();
  s.BeginRead();
  EXPECT_TRUE(ReadServerInfo(s, b));
  EXPECT_EQ(b.gameId, 0xdeadbeefu);

  ServerInfo src = Filled();
  src.internetAddress = 5;
  src.playerList = new char[4];
  std::strcpy(src.playerList, "a\rb");
  char* text = src.playerList;
  ServerInfo dest;
  dest.lanAddress = 77;
  dest.playerList = new char[2];
  CopyServerInfo(dest, src);
  // The pointer itself moves and the source is set to null, so the text has one owner and the
  // single delete[] at the end is enough.
  EXPECT_EQ(dest.playerList, text);
  EXPECT_EQ(src.playerList, nullptr);
  EXPECT_EQ(dest.lanAddress, 77u);
  EXPECT_EQ(dest.internetAddress, 0u);
  EXPECT_STREQ(dest.name, "Night sprint");
  delete[] dest.playerList;
}

// These calls must work before any game exists, since callers may ask at any time. UpdateNetwork
// reports -1 when there is nothing to run, and leaving counts as already done.
TEST_F(NetGameTest, WithoutAGameEverythingAnswersNo) {
  EXPECT_FALSE(NetIsActive());
  EXPECT_FALSE(NetIsServer());
  EXPECT_FALSE(NetIsClient());
  EXPECT_EQ(NetGetLocalPlayerIndex(), 0);
  EXPECT_EQ(NetGetSlotCount(), 0);
  EXPECT_FALSE(NetIsSlotUsed(0));
  EXPECT_FALSE(NetIsLocalFinished());
  EXPECT_EQ(NetCompareMapDigest(), 0);
  EXPECT_EQ(FindNetPlayerByAddress(nullptr), nullptr);
  EXPECT_EQ(UpdateNetwork(), -1);
  EXPECT_TRUE(LeaveNetGame());
}

TEST_F(NetGameTest, HostAcceptsJoinsOnceAndRejectsWhenFull) {
  HostWith(2);
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  // The table has three entries for each allowed player: 2 gives 6 here, and the game for 3 in
  // HostsAcceptIsReadByAClientAndItsLeaveEndsTheGame gives 9.
  EXPECT_EQ(g_netPlayerCount, 6);
  EXPECT_STREQ(g_netPlayers[0].name, "Player1");
  ServerInfo again;
  again.maxPlayers = 8;
  // A second game is refused while one is running, and the table must not be resized for it: 8
  // players would have needed 24 entries.
  EXPECT_FALSE(HostNetGame(again));
  EXPECT_EQ(g_netPlayerCount, 6);

  nettest::Peer ann, bo;
  ASSERT_EQ(Join(ann, "Ann", 0x10005), uint32_t(NET_MSG_JOIN_ACCEPT));
  EXPECT_EQ(Word(lastAnswer_, 4) & 0xffff, 5u);  // the join's id acknowledges it
  EXPECT_EQ(g_serverInfo.players, 2);
  NetPlayer* entry = FindNetPlayerByAddress(&g_netPlayers[1].peerAddress);
  ASSERT_EQ(entry, &g_netPlayers[1]);
  EXPECT_STREQ(entry->name, "Ann");
  EXPECT_EQ(entry->status, 1);
  // 0xff000000 is the colour of a fresh record, so a different value shows that the join assigned
  // one.
  EXPECT_NE(entry->colour, 0xff000000u);
  // Each player adds name, country and club, each ended by a carriage return. The host's empty
  // country and club still write their terminators, which keeps the fields countable.
  EXPECT_STREQ(g_serverInfo.playerList, "Player1\r\r\rAnn\rSWE\rclub\r");
  // One notice is queued for the one client. The peer sends no acknowledgement, so the notice is
  // still pending and can be compared after the repeated join.
  const int notices = CountPendingReliable(NET_MSG_CHAT);
  EXPECT_EQ(notices, 1);

  // Its accept was lost: the repeat is answered again, and nothing else changes.
  ASSERT_EQ(Join(ann, "Ann", 0x20005), uint32_t(NET_MSG_JOIN_ACCEPT));
  // The repeat keeps id 5 but has 2 instead of 1 in the upper half. A host that added a player for
  // each request would now count 3 and use entry 2.
  EXPECT_EQ(g_serverInfo.players, 2);
  EXPECT_FALSE(g_netPlayers[2].used);
  EXPECT_EQ(CountPendingReliable(NET_MSG_CHAT), notices);

  // Full although free entries remain.
  ASSERT_EQ(Join(bo, "Bo", 0x10009), uint32_t(NET_MSG_JOIN_REJECT));
  // A rejection acknowledges the request too, with id 9, just as an accept does.
  EXPECT_EQ(Word(lastAnswer_, 4) & 0xffff, 9u);
  EXPECT_EQ(g_serverInfo.players, 2);
}

// The host is entry 0 and A, B and C take 1 to 3. In the lobby the last entry moves into the gap a
// leaver makes; in a race entries stay where they are and the leaver remains listed.
TEST_F(NetGameTest, LobbyPacksTheTableAndARaceKeepsTheEntry) {
  HostWith(4);
  nettest::Peer a, b, c;
  ASSERT_EQ(Join(a, "A", 1), uint32_t(NET_MSG_JOIN_ACCEPT));
  ASSERT_EQ(Join(b, "B", 2), uint32_t(NET_MSG_JOIN_ACCEPT));
  ASSERT_EQ(Join(c, "C", 3), uint32_t(NET_MSG_JOIN_ACCEPT));
  ASSERT_STREQ(g_netPlayers[3].name, "C");

  Feed(NET_MSG_LEAVE, a.address(), Body([](BitStream&) {}));
  EXPECT_EQ(g_serverInfo.players, 3);
  EXPECT_STREQ(g_netPlayers[1].name, "C");
  // The address has to move along with the name, because later packets from C are matched to an
  // entry by address.
  EXPECT_EQ([&] { const plat::SockAddrIn ca = c.address(); return std::memcmp(&g_netPlayers[1].peerAddress, &ca, 16); }(), 0);
  EXPECT_FALSE(g_netPlayers[3].used);
  EXPECT_FALSE(g_netPlayers[3].listed);
  // The repeated notice finds nobody.
  Feed(NET_MSG_LEAVE, a.address(), Body([](BitStream&) {}));
  // Host, B and C remain. The entry that was A's now belongs to C, so a removal by old index would
  // have thrown out the wrong player.
  EXPECT_EQ(g_serverInfo.players, 3);

  // The state is set directly, which skips loading and the start; the leave handler needs just the
  // state to choose between packing and keeping.
  g_netState = NS_HOST_RACING;
  Feed(NET_MSG_LEAVE, b.address(), Body([](BitStream&) {}));
  EXPECT_EQ(g_serverInfo.players, 2);
  EXPECT_FALSE(g_netPlayers[2].used);
  EXPECT_TRUE(g_netPlayers[2].listed);
  EXPECT_STREQ(g_netPlayers[2].name, "B");
}

// The limit counts from the last packet heard, not from the join. The status at 29 s restarts it,
// so A survives to 58 s in total and is dropped at 59.5 s, which is 30.5 s after the status.
TEST_F(NetGameTest, HostDropsASilentClientAfterThirtySeconds) {
  HostWith(4);
  nettest::Peer a;
  ASSERT_EQ(Join(a, "A", 1), uint32_t(NET_MSG_JOIN_ACCEPT));
  AdvanceGameTime(29.0f);
  Pump();
  EXPECT_TRUE(g_netPlayers[1].used);
  Feed(NET_MSG_CLIENT_STATUS, a.address(), Body([](BitStream& s) { s.WriteBits(255, 8); }));
  EXPECT_EQ(g_netPlayers[1].status, 255);
  AdvanceGameTime(29.0f);
  Pump();
  EXPECT_TRUE(g_netPlayers[1].used);
  AdvanceGameTime(1.5f);
  Pump();
  EXPECT_FALSE(g_netPlayers[1].used);
  EXPECT_EQ(g_serverInfo.players, 1);
  // Dropping a player must also rebuild the list text, or browsers would still be shown the lost
  // one.
  EXPECT_STREQ(g_serverInfo.playerList, "Player1\r\r\r");
}

TEST_F(NetGameTest, HostClosesOnceEveryPlayerAcknowledged) {
  HostWith(4);
  nettest::Peer a;
  ASSERT_EQ(Join(a, "A", 1), uint32_t(NET_MSG_JOIN_ACCEPT));
  ASSERT_TRUE(LeaveNetGame());
  // LeaveNetGame returns true although the game has not ended: the host stays in this state until
  // its closing notice is acknowledged.
  EXPECT_EQ(g_netState, NS_HOST_CLOSING);
  auto closing = Receive(a, NET_MSG_HOST_CLOSING);
  ASSERT_FALSE(closing.empty());
  // Nothing else is heard while closing.
  Feed(NET_MSG_JOIN_REQUEST, nettest::LoopbackAddress(1), JoinBody("late", 0), 4);
  // Still the host and A: the late request was ignored rather than answered or counted.
  EXPECT_EQ(g_serverInfo.players, 2);
  // An acknowledgement carries the id of the message it answers, taken from the low 16 bits of
  // that message's second header word.
  a.SendTo(port_, nettest::Datagram(NET_MSG_ACK, Word(closing[0], 4) & 0xffff));
  nettest::WaitFor([] { return g_netState == NS_OFF; }, [&] { Pump(); });
  EXPECT_EQ(g_netState, NS_OFF);
  EXPECT_EQ(g_netPlayerCount, 0);
  EXPECT_FALSE(IsTcpListenerActive());
}

// A request naming this game's id is answered with text over TCP. With id + 1 the host must close
// the connection without sending a byte.
TEST_F(NetGameTest, VerificationIsAnsweredOnlyForThisGame) {
  HostWith(4);
  ASSERT_TRUE(IsTcpListenerActive());
  const uint32_t id = g_serverInfo.gameId;
  for (bool right : {true, false}) {
    plat::Socket t = plat::OpenSocket(plat::SOCKET_TCP);
    ASSERT_EQ(plat::Connect(t, HostAddress()), 0);
    const auto req = nettest::Datagram(NET_MSG_MASTER_VERIFY, 0,
                                       Body([&](BitStream& s) { s.WriteBits(right ? id : id + 1, 32); }));
    ASSERT_EQ(plat::Send(t, req.data(), int32_t(req.size())), int32_t(req.size()));
    std::string reply;
    bool closed = false;
    // Waits for the host to close rather than for the text, since a reply may arrive in pieces and
    // the wrong id brings none. A receive result of 0 or less marks the end.
    nettest::WaitFor([&] {
      if (plat::PollReadable(t) > 0) {
        char buf[64];
        const int n = plat::Recv(t, buf, sizeof buf);
        if (n <= 0) closed = true; else reply.append(buf, size_t(n));
      }
      return closed;
    }, [] { PollNetwork(); PumpTcpConnections(); });
    plat::CloseSocket(t);
    EXPECT_TRUE(closed);
    // The id is printed as a signed number, so an id with its top bit set carries a minus sign:
    // 0xffffffff would give "ok-1".
    EXPECT_EQ(reply, right ? "ok" + std::to_string(int32_t(id)) : "") << right;
  }
}

TEST_F(NetGameTest, ClientJoinTimesOutAfterThirtySeconds) {
  nettest::Peer host;
  const uint8_t zero[16] = {};
  ASSERT_TRUE(JoinNetGame(host.address(), "", zero));
  // A join already under way blocks another one, even to the same host.
  EXPECT_FALSE(JoinNetGame(host.address(), "", zero));
  auto joins = Receive(host, NET_MSG_JOIN_REQUEST);
  ASSERT_FALSE(joins.empty());
  BitStream s;
  ReadBody(joins[0], s);
  char text[80];
  // Skips the five strings to reach the spectator bit and the match byte.
  for (int i = 0; i < 5; ++i) s.ReadString(text, sizeof text);
  EXPECT_FALSE(s.ReadBit());
  EXPECT_EQ(s.ReadBits(8), 0u);  // no digest known: the map match is unknown

  // The connecting box must not flash up for a quick answer: it is still closed at 0.4 s and open
  // at 0.6 s.
  AdvanceGameTime(0.4f);
  Pump();
  EXPECT_FALSE(box_.IsOpen());
  AdvanceGameTime(0.2f);
  Pump();
  EXPECT_TRUE(box_.IsOpen());  // connecting
  EXPECT_EQ(g_netState, NS_JOINING);
  // Now 30.6 s since the request. The join fails, the box stays open to say so, and the unanswered
  // request leaves the reliable queue.
  AdvanceGameTime(30.0f);
  Pump();
  EXPECT_EQ(g_netState, NS_FAILED);
  EXPECT_TRUE(box_.IsOpen());
  EXPECT_EQ(CountPendingReliable(NET_MSG_JOIN_REQUEST), 0);
  // The failed state lasts until the box's callback runs; that callback is what returns the
  // network to NS_OFF.
  NetErrorCallback(0);
  EXPECT_EQ(g_netState, NS_OFF);
}

// Uses a genuine accept from the host's encoder as input for the client's decoder, so the two must
// agree on the format. Map match 255 is chosen to check that this status survives the trip.
TEST_F(NetGameTest, HostsAcceptIsReadByAClientAndItsLeaveEndsTheGame) {
  // The host's side: a joiner whose map differs.
  HostWith(3);
  nettest::Peer joiner;
  ASSERT_EQ(Join(joiner, "Ann", 7, 255), uint32_t(NET_MSG_JOIN_ACCEPT));
  const std::vector<uint8_t> accept = lastAnswer_;
  // The host's game has to end first, because JoinNetGame uses the same global state and player
  // table. The accept was copied beforehand.
  StopNetGame();

  // The client's side, reading that accept as if it came from the host.
  nettest::Peer host;
  const uint8_t zero[16] = {};
  ASSERT_TRUE(JoinNetGame(host.address(), "", zero));
  // A stranger's accept is not the host's.
  Feed(NET_MSG_JOIN_ACCEPT, nettest::LoopbackAddress(9), std::vector<uint8_t>(accept.begin() + 8, accept.end()));
  EXPECT_EQ(g_netState, NS_JOINING);
  Feed(NET_MSG_JOIN_ACCEPT, host.address(), std::vector<uint8_t>(accept.begin() + 8, accept.end()));
  ASSERT_EQ(g_netState, NS_LOBBY);
  // Three entries for each of the 3 allowed players, the same table size the host uses.
  EXPECT_EQ(g_netPlayerCount, 9);
  EXPECT_EQ(NetGetLocalPlayerIndex(), 1);
  EXPECT_STREQ(g_netPlayers[1].name, "Ann");
  EXPECT_EQ(g_netPlayers[1].status, 255);  // sent as the 7-bit value 0
  EXPECT_EQ(g_netPlayers[0].status, 1);
  EXPECT_STREQ(g_netPlayers[0].name, "Player1");
  EXPECT_STREQ(g_serverInfo.name, "Forest cup");
  EXPECT_EQ(g_serverInfo.lanAddress, 0x7f000001u);
  EXPECT_EQ(g_serverInfo.players, 2);
  // A second copy changes nothing.
  Feed(NET_MSG_JOIN_ACCEPT, host.address(), std::vector<uint8_t>(accept.begin() + 8, accept.end()));
  EXPECT_EQ(g_netState, NS_LOBBY);

  // Leaving: the notice goes out; its acknowledgement ends the game.
  ASSERT_TRUE(LeaveNetGame());
  EXPECT_EQ(g_netState, NS_LEAVING);
  auto leaves = Receive(host, NET_MSG_LEAVE);
  ASSERT_FALSE(leaves.empty());
  Pump();
  // Running the network without an acknowledgement must not end the game; the one sent next does.
  EXPECT_EQ(g_netState, NS_LEAVING);
  host.SendTo(port_, nettest::Datagram(NET_MSG_ACK, Word(leaves[0], 4) & 0xffff));
  nettest::WaitFor([] { return g_netState == NS_OFF; }, [&] { Pump(); });
  EXPECT_EQ(g_netState, NS_OFF);
  EXPECT_EQ(g_netPlayerCount, 0);
}

TEST_F(NetGameTest, ClientOutcomes) {
  const uint8_t zero[16] = {};
  nettest::Peer host;
  // Rejected: the game-full box.
  ASSERT_TRUE(JoinNetGame(host.address(), "", zero));
  Feed(NET_MSG_JOIN_REJECT, host.address(), Body([](BitStream& s) { s.WriteBit(false); }));
  EXPECT_EQ(g_netState, NS_FAILED);
  EXPECT_TRUE(box_.IsOpen());
  // After a failure there is no host to notify, so leaving goes straight to NS_OFF without passing
  // through NS_LEAVING.
  EXPECT_TRUE(LeaveNetGame());
  EXPECT_EQ(g_netState, NS_OFF);

  // An unanswered leave ends the game after 2 s.
  auto toLobby = [&] {
    // JoinNetGame refuses to start unless the previous game is over, so each use below must first
    // bring the state back to NS_OFF. A failed ASSERT leaves only the lambda.
    ASSERT_TRUE(JoinNetGame(host.address(), "", zero));
    g_serverInfo.maxPlayers = 2;
    const auto body = Body([](BitStream& s) {
      nettest::WriteTwoEntryJoinAccept(s, g_serverInfo);
    });
    Feed(NET_MSG_JOIN_ACCEPT, host.address(), body);
    ASSERT_EQ(g_netState, NS_LOBBY);
  };
  toLobby();
  ASSERT_TRUE(LeaveNetGame());
  // The limit lies between the two checks: still leaving at 1.9 s, off at 2.1 s.
  AdvanceGameTime(1.9f);
  Pump();
  EXPECT_EQ(g_netState, NS_LEAVING);
  AdvanceGameTime(0.2f);
  Pump();
  EXPECT_EQ(g_netState, NS_OFF);

  // A host that closes; then a host that falls silent.
  toLobby();
  Feed(NET_MSG_HOST_CLOSING, host.address(), Body([](BitStream& s) { s.WriteBit(true); }));
  EXPECT_EQ(g_netState, NS_FAILED);
  NetErrorCallback(0);
  toLobby();
  // A client waits as long for its host as a host for a client: 29 s of silence is accepted, 30.5
  // s is not.
  AdvanceGameTime(29.0f);
  Pump();
  EXPECT_EQ(g_netState, NS_LOBBY);
  AdvanceGameTime(1.5f);
  Pump();
  EXPECT_EQ(g_netState, NS_FAILED);
  NetErrorCallback(0);
  EXPECT_EQ(g_netState, NS_OFF);
}

// Sends 3040 packets: 2 sides, 4 states, 19 types and 20 bodies each. Besides the table bound, the
// point is that no handler crashes or reads beyond its body.
TEST_F(NetGameTest, HostilePacketsAreDroppedInEveryState) {
  // Short, empty, random and oversized bodies of every type, in host and client states.
  uint32_t seed = 12345;
  // The comma makes the lambda advance the seed and return one byte of it. Bits 16 to 23 are used
  // because the low bits of such a generator repeat quickly. The fixed seed makes a failure
  // repeatable.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
  nettest::Peer a, host;
  const uint8_t zero[16] = {};
  for (int side = 0; side < 2; ++side) {
    if (side == 0) {
      HostWith(4);
      ASSERT_EQ(Join(a, "A", 1), uint32_t(NET_MSG_JOIN_ACCEPT));
    } else {
      ASSERT_TRUE(JoinNetGame(host.address(), "", zero));
    }
    const int states[2][4] = {{NS_HOST_LOBBY, NS_HOST_LOADING, NS_HOST_WAITING, NS_HOST_RACING},
                              {NS_JOINING, NS_LOBBY, NS_RACING, NS_WATCHING}};
    for (int state : states[side]) {
      for (uint32_t type = 1; type <= 19; ++type) {
        for (int round = 0; round < 20; ++round) {
          // Set again for each packet, because the one before may have changed the state, for
          // example by ending the game.
          g_netState = state;
          // Lengths run 0, 7, 14 and so on to 133. Round 1 is then replaced by eight 0xff bytes,
          // which drive counts and indices to their largest values.
          std::vector<uint8_t> body(size_t(round * 7 % 300));
          for (auto& byte : body) byte = next();
          if (round == 1) body = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
          Feed(type, side == 0 ? a.address() : host.address(), body, 3);
          ASSERT_LE(g_netPlayerCount, kMaxNetPlayerEntries);
        }
      }
    }
    // The last packet may have left any state, so a live one is restored before stopping; the
    // client side can then start from NS_OFF.
    g_netState = side == 0 ? NS_HOST_LOBBY : NS_LOBBY;
    StopNetGame();
    FlushReliableQueue();
  }
  EXPECT_EQ(g_netState, NS_OFF);
}

// A request that ends after the name must not create a player. Status and chat from an address
// without an entry are ignored as well, even when the chat holds a command word.
TEST_F(NetGameTest, ShortJoinAndStrangersChangeNothing) {
  HostWith(4);
  nettest::Peer a;
  Feed(NET_MSG_JOIN_REQUEST, a.address(), Body([](BitStream& s) { s.WriteString("A"); }), 1);
  EXPECT_EQ(g_serverInfo.players, 1);
  EXPECT_EQ([&] { const plat::SockAddrIn aa = a.address(); return FindNetPlayerByAddress(&aa); }(), nullptr);
  Feed(NET_MSG_CLIENT_STATUS, a.address(), Body([](BitStream& s) { s.WriteBits(1, 8); }));
  Feed(NET_MSG_CHAT, a.address(), Body([](BitStream& s) {
         s.WriteString("");
         s.WriteBits(10, 16);
         s.WriteString("forcestart");
       }));
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  EXPECT_EQ(CountPendingReliable(NET_MSG_CHAT), 0);
}

// Checks the encoded bits one by one, then decodes a second stream over the same bytes, so an
// error shared by writer and reader cannot hide.
TEST(NetRunnerState, QuantisationWidthsAndVelocity) {
  SetRunnerQuantisationForSize(1000);
  EXPECT_EQ(GetRunnerPositionBits(0), 8);
  EXPECT_EQ(GetRunnerPositionBits(1), 10);
  EXPECT_EQ(GetRunnerPositionBits(2), 14);

  g_boundaryRect = {0, 0, 1000, 800};
  NetPlayer e;
  e.used = 1;
  e.position[0] = 123.45f;
  e.position[2] = 678.9f;
  // Velocity runs from -30 to 30 in 9 bits: 30 becomes 511 and -30 becomes 0. Zero falls at 255.5,
  // is cut to 255, and reads back as 255 / 511 * 60 - 30, about -0.06.
  e.velocity[0] = 30;
  e.velocity[2] = -30;
  e.headingShown = -1.0f;
  e.animByte = 0x41;
  e.punched = 5;
  e.lastPunch = 812;
  e.finished = 1;
  BitStream s;
  s.BeginWrite();
  WriteRunnerState(e, s, nullptr, false);
  s.Finish();
  BitStream again;
  again.InitFromBytes(s.data, s.length);
  s.BeginRead();
  // A present bit, a second bit that is false for this full record, then the precision level in
  // two bits. Level 2 means 14 bits for each coordinate.
  EXPECT_TRUE(s.ReadBit());
  EXPECT_FALSE(s.ReadBit());
  EXPECT_EQ(s.ReadBits(2), 2u);
  s.ReadBits(14);
  s.ReadBits(14);
  EXPECT_EQ(s.ReadBits(9), 511u);
  EXPECT_EQ(s.ReadBits(9), 255u);
  EXPECT_EQ(s.ReadBits(9), 0u);

  again.BeginRead();
  NetPlayer r;
  r.used = 1;
  ReadRunnerState(r, again);
  // 14 bits over 1000 units give steps of about 0.06, hence the tolerance of 0.1.
  EXPECT_NEAR(r.position[0], 123.45f, 0.1f);
  EXPECT_NEAR(r.position[2], 678.9f, 0.1f);
  EXPECT_NEAR(r.velocity[0], 30.0f, 0.01f);
  EXPECT_NEAR(r.velocity[1], -0.06f, 0.01f);
  EXPECT_NEAR(r.velocity[2], -30.0f, 0.01f);
  // The negative heading comes back as the same direction in the range from 0 to a full turn: 2 pi
  // - 1, about 5.28.
  EXPECT_NEAR(r.headingTarget, 6.2831853f - 1.0f, 6.2831853f / 128);
  EXPECT_EQ(r.animByte, 0x41);
  EXPECT_EQ(r.finished, 1);
  EXPECT_EQ(r.punched, 5);
  EXPECT_EQ(r.lastPunch, 812);
  EXPECT_FALSE(again.ReadPastEnd());
  // Plain tests have no TearDown, so the global rectangle must be put back by hand here.
  g_boundaryRect = {10000, 10000, -10000, -10000};
}

TEST(NetRunnerState, IndexOnlyAndAbsentEntries) {
  g_boundaryRect = {0, 0, 1000, 1000};
  SetRunnerQuantisationForSize(1000);
  NetPlayer e, unused, target;
  e.used = 1;
  e.punched = 3;
  e.lastPunch = 99;
  target.used = 1;
  target.position[0] = 50;
  target.finished = 1;
  BitStream s;
  s.BeginWrite();
  // Three records go into one stream. The first two are a single false bit each, so the reader
  // must consume exactly one bit for each to find the third.
  WriteRunnerState(unused, s, nullptr, false);
  WriteRunnerState(e, s, &e, false);  // the recipient's own entry
  WriteRunnerState(e, s, nullptr, true);
  s.Finish();
  BitStream again;
  again.InitFromBytes(s.data, s.length);
  s.BeginRead();
  EXPECT_FALSE(s.ReadBit());
  EXPECT_FALSE(s.ReadBit());
  again.BeginRead();
  ReadRunnerState(target, again);
  ReadRunnerState(target, again);
  EXPECT_EQ(target.punched, 0);
  ReadRunnerState(target, again);
  // The short record updates the punch fields and leaves the target's position of 50 and its
  // finished mark untouched.
  EXPECT_EQ(target.punched, 3);
  EXPECT_EQ(target.lastPunch, 99);
  EXPECT_EQ(target.totalControls, 0);  // no course loaded
  EXPECT_EQ(target.position[0], 50.0f);
  EXPECT_EQ(target.finished, 1);
  g_boundaryRect = {10000, 10000, -10000, -10000};
}

// A standing runner is placed at the new position at once. A running one keeps the jump as an
// offset that shrinks over the following frames, so it does not leap on screen.
TEST(NetRunnerState, DeadReckoningSnapsStandingAndGlidesRunning) {
  g_boundaryRect = {0, 0, 1000, 1000};
  SetRunnerQuantisationForSize(1000);
  auto update = [](NetPlayer& e, float x, float vx) {
    NetPlayer src;
    src.used = 1;
    src.position[0] = x;
    src.position[2] = 500;
    src.velocity[0] = vx;
    BitStream s;
    s.BeginWrite();
    WriteRunnerState(src, s, nullptr, false);
    s.Finish();
    s.BeginRead();
    ReadRunnerState(e, s);
  };
  NetPlayer standing, running;
  standing.position[0] = running.position[0] = 100;
  standing.position[2] = running.position[2] = 500;
  update(standing, 110, 0);
  EXPECT_EQ(standing.smoothing[0], 0.0f);
  EXPECT_NEAR(standing.position[0], 110, 0.1f);

  update(running, 110, 5);
  const float gap = running.smoothing[0];
  EXPECT_NEAR(gap, -10, 0.1f);  // drawn where it was
  const float x0 = running.position[0];
  // The offset falls to 0.8 of itself, from -10 to -8, while the position advances by 5 * 0.1 *
  // 1.2, about 0.6. The runner is therefore drawn near 102.6 rather than jumping from 100 to 110.
  ExtrapolateNetPlayer(running, 0.1f);
  EXPECT_NEAR(running.smoothing[0], gap * 0.8f, 1e-3f);
  EXPECT_NEAR(running.position[0], x0 + running.velocity[0] * 0.1f * 1.2f, 1e-3f);
  g_boundaryRect = {10000, 10000, -10000, -10000};
}

TEST(NetRunnerState, FreshRecord) {
  NetPlayer e;
  EXPECT_STREQ(e.model, "male1");
  EXPECT_STREQ(e.skin, "default");
  EXPECT_EQ(e.colour, 0xff000000u);
  EXPECT_EQ(e.used, 0);
  EXPECT_EQ(e.animation.speed, 0.0f);
  EXPECT_EQ(e.highModel, nullptr);
}

TEST_F(NetGameTest, HostForwardsChatButSwallowsCommands) {
  HostWith(4);
  nettest::Peer a, b;
  ASSERT_EQ(Join(a, "A", 1), uint32_t(NET_MSG_JOIN_ACCEPT));
  ASSERT_EQ(Join(b, "B", 2), uint32_t(NET_MSG_JOIN_ACCEPT));
  // Peers here acknowledge nothing, so the notices would stay queued and spoil the counts below.
  FlushReliableQueue();  // the join notices
  a.Drain();
  b.Drain();
  auto chat = [](const std::string& text, uint32_t length) {
    return Body([&](BitStream& s) {
      // The literal is split because A is a hex digit: written in one piece, the escape would
      // swallow the letters after it.
      s.WriteString("\x01" "AAAAA");
      s.WriteBits(length, 16);
      s.WriteString(text.c_str());
    });
  };
  struct Case {
    std::string text;
    uint32_t length;
    int forwarded;     // reliable copies queued, one per other player
    const char* seen;  // text the other player reads, when forwarded
  };
  // The percent signs must arrive unchanged, so the text may never serve as a format string. A
  // command word is caught even in the middle of a sentence, and a text of 1100 letters reaches B
  // as an empty one.
  const Case cases[] = {{"hello %s %n", 11, 1, "hello %s %n"},
                        {"now forcestart please", 21, 0, nullptr},
                        {std::string(1100, 'x'), 1100, 1, ""}};
  for (const Case& c : cases) {
    Feed(NET_MSG_CHAT, a.address(), chat(c.text, c.length), 0x10001);
    EXPECT_EQ(CountPendingReliable(NET_MSG_CHAT), c.forwarded) << c.length;
    if (c.forwarded) {
      auto got = Receive(b, NET_MSG_CHAT);
      ASSERT_FALSE(got.empty());
      const nettest::ChatLine line = nettest::ReadChat(got[0]);
      EXPECT_EQ(line.label, "\x01" "AAAAA");
      EXPECT_EQ(line.text, c.seen);
      // Proving that nothing came takes the full two seconds of waiting, once for each of the two
      // forwarded cases.
      EXPECT_TRUE(Receive(a, NET_MSG_CHAT).empty());  // not back to its sender
    }
    // B does not acknowledge, so without this the next case would count the old copy too, and
    // copies already delivered would be read as its answer.
    FlushReliableQueue();
    b.Drain();
  }
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
}
