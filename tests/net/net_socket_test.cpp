/*
 * Runs the game's UDP socket and TCP listener over loopback and checks what they deliver, count
 * and log. The fixture's observers note each datagram and TCP request handed on; a test opens the
 * sockets, pumps ReceiveDatagrams until something shows, then compares the notes, the connection
 * count and the log lines. The UDP socket is opened before the listener, which takes over its
 * port. The last two tests put the journal in place of the network: one records a session and
 * plays it back, the other plays a journal written by hand.
 */
#include "net/net_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "app/journal.h"
#include "net/bit_stream.h"
#include "net/net_fixture.h"
#include "net/net_packet.h"
#include "platform/system.h"
#include "test_support.h"

using nettest::Datagram;
using nettest::Word;

namespace {

// The payload is copied out so that a test can look at it after the packet is gone.
struct Received {
  uint32_t type;
  uint32_t word1;
  std::vector<uint8_t> payload;
};

class NetSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageBoxHook([this](plat::BoxKind, const std::string& title, const std::string&) { boxes_.push_back(title); });
    port_ = nettest::FreePort();
    SetReceiveObserversForTest(
        [this](const NetPacket& p) {
          // A bare header has a null payload and length 0, which makes an empty range and so an
          // empty vector.
          received_.push_back({p.type, p.idAndSequence, std::vector<uint8_t>(p.payload, p.payload + p.payloadLength)});
        },
        [this](const NetPacket& p, const uint8_t*, int32_t count) {
          tcpTypes_.push_back(p.type);
          tcpCounts_.push_back(count);
        });
  }
  void TearDown() override {
    // Unhooked before the sockets close, so no late packet can call into a fixture being taken
    // down.
    SetReceiveObserversForTest(nullptr, nullptr);
    CloseNetSockets();
    plat::SetMessageBoxHook(nullptr);
  }
  void PumpUntil(const std::function<bool()>& done) {
    // Running out of time is a test failure here, not just the end of the wait.
    EXPECT_TRUE(nettest::WaitFor(done, [] { ReceiveDatagrams(); }));
  }
  std::vector<std::string> Log() { return test::LogMessages(dir_.File("initlog.txt")); }
  std::vector<std::string> TrafficLines() {
    std::vector<std::string> out;
    // Picks the traffic lines out of the whole log: received ones begin with 'r', sent ones are
    // indented and begin with a blank, and both have " t" before the type number.
    for (const std::string& l : Log())
      if (l.find(" t") != std::string::npos && (l[0] == 'r' || l[0] == ' ')) out.push_back(l);
    return out;
  }

  test::TempDir dir_;
  uint16_t port_ = 0;
  std::vector<Received> received_;
  std::vector<uint32_t> tcpTypes_;
  std::vector<int32_t> tcpCounts_;
  std::vector<std::string> boxes_;
};

// A connected TCP client of the game's listener.
class TcpClient {
 public:
  explicit TcpClient(uint16_t port) {
    socket_ = plat::OpenSocket(plat::SOCKET_TCP);
    // A connect succeeds as soon as the system has completed the handshake, which can be before
    // the game accepts. Tests therefore wait for CountTcpConnections as well.
    connected_ = plat::Connect(socket_, nettest::LoopbackAddress(port)) == 0;
  }
  ~TcpClient() { plat::CloseSocket(socket_); }
  bool connected() const { return connected_; }
  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(plat::Send(socket_, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
  }
  // The server closed the connection (end of stream or reset).
  bool Closed() {
    // Polling first keeps the read from blocking on a connection that is open and quiet. After
    // that, 0 from Recv is the end of the stream and a negative value an error such as a reset.
    if (plat::PollReadable(socket_) <= 0) return false;
    uint8_t b[64];
    return plat::Recv(socket_, b, sizeof b) <= 0;
  }

 private:
  plat::Socket socket_;
  bool connected_ = false;
};

// The traffic line of a received ('r') or sent ('s') datagram at the present game time.
std::string Traffic(char kind, int sequence, int type) {
  char text[128];
  // Sequence 3 of type 17 received at time 0 reads "r3 t17 0.0". The time is taken when this is
  // called, so the expected line must be built before the game time moves on.
  std::snprintf(text, sizeof text, "%s%c%d t%d %.1f", kind == 's' ? "                              " : "", kind,
                sequence, type, double(GetGameTime()));
  return text;
}

}  // namespace

TEST(NetSocket, ErrorNumbersAreTheGameFamily) {
  struct Case {
    int posix;
    int32_t game;
  };
  // The right-hand numbers are the Winsock codes. EWOULDBLOCK and EAGAIN are both listed because
  // POSIX allows them to differ.
  const Case cases[] = {{EWOULDBLOCK, 10035}, {EAGAIN, 10035}, {ECONNRESET, 10054}, {EMSGSIZE, 10040},
                        {EADDRINUSE, 10048}, {ECONNREFUSED, 10061}, {ENOTSOCK, 10038}, {ETIMEDOUT, 10060}};
  for (const Case& c : cases) EXPECT_EQ(plat::TranslateErrno(c.posix), c.game) << c.posix;

  // A real would-block: nothing waiting on a non-blocking socket.
  plat::Socket s = plat::OpenSocket(plat::SOCKET_UDP);
  // Port 0 lets the system choose, so no sender knows the port and the read finds nothing.
  ASSERT_EQ(plat::Bind(s, nettest::LoopbackAddress(0)), 0);
  ASSERT_EQ(plat::SetNonBlocking(s, true), 0);
  uint8_t buffer[16];
  EXPECT_EQ(plat::RecvFrom(s, buffer, sizeof buffer, nullptr), -1);
  EXPECT_EQ(plat::WSAGetLastError(), plat::WSAEWOULDBLOCK);
  EXPECT_EQ(plat::PollReadable(s), 0);
  plat::CloseSocket(s);
}

TEST(NetSocket, WithoutTheGameSocketNothingIsSent) {
  ASSERT_FALSE(IsGameSocketOpen());
  NetPacket* p = new NetPacket(9, nettest::LoopbackAddress(9));
  EXPECT_FALSE(SendNetPacket(p));
  // A refused send must not use up a sequence number.
  EXPECT_EQ(p->Sequence(), 0);
  p->Release();
  const uint8_t payload[2] = {1, 2};
  EXPECT_FALSE(BroadcastLanPacket(3, payload, 2));
  // Polling without a socket must neither fail nor open one.
  PollNetwork();
  EXPECT_FALSE(IsGameSocketOpen());
}

TEST(NetSocket, WinsockReferenceCount) {
  // The count belongs to the whole process, so it is set back before counting from 0.
  ResetWinsockCount();
  EXPECT_TRUE(NetStartup());
  EXPECT_TRUE(NetStartup());
  EXPECT_EQ(GetWinsockRefCount(), 2);
  NetShutdown();
  NetShutdown();
  NetShutdown();  // one too many stays at 0
  EXPECT_EQ(GetWinsockRefCount(), 0);
}

TEST_F(NetSocketTest, LoopbackDatagramsAreDispatchedAndLogged) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  EXPECT_EQ(GetGamePort(), port_);
  nettest::Peer peer;
  BitStream body;
  body.Init();
  body.BeginWrite();
  body.WriteString("hello");
  body.WriteBits(77, 7);
  body.Finish();
  // Sequence 3 with id 0: the number shows up in the log line, and without an id no
  // acknowledgement is sent that would add to the peer's three datagrams below.
  peer.SendTo(port_, Datagram(17, 3u << 16, std::vector<uint8_t>(body.data, body.data + body.length)));
  peer.SendTo(port_, {1, 2, 3});  // not a game datagram: dropped
  PumpUntil([&] { return !received_.empty(); });
  // One more pass gives the three-byte datagram its chance to appear, so a count of one means it
  // was dropped.
  ReceiveDatagrams();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].type, 17u);
  BitStream in;
  in.InitFromBytes(received_[0].payload.data(), int32_t(received_[0].payload.size()));
  in.BeginRead();
  char text[16];
  in.ReadString(text, sizeof text);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(in.ReadBits(7), 77u);

  // Sent datagrams count per destination; a large payload is noted in the line.
  const std::string r = Traffic('r', 3, 17);
  for (int i = 0; i < 2; ++i) {
    NetPacket* p = new NetPacket(9, peer.address());
    EXPECT_TRUE(SendNetPacket(p));
    // The first datagram to a new destination has sequence 0, the next 1.
    EXPECT_EQ(p->Sequence(), i);
    p->Release();
  }
  std::vector<uint8_t> big(2000, 0x5a);
  NetPacket* large = new NetPacket(15, peer.address(), big.data(), int32_t(big.size()));
  EXPECT_TRUE(SendNetPacket(large));
  large->Release();
  std::vector<std::vector<uint8_t>> out = peer.Drain();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(Word(out[1], 4) >> 16, 1u);
  // The 8-byte header and 2000 bytes of payload travel as one datagram.
  EXPECT_EQ(out[2].size(), 2008u);
  // Types 9 and 15 share the run 0, 1, 2: the counter belongs to the destination, not to the type.
  // Only the large payload adds its size to the line.
  EXPECT_EQ(TrafficLines(), (std::vector<std::string>{r, Traffic('s', 0, 9), Traffic('s', 1, 9),
                                                       Traffic('s', 2, 15) + " size: 2000"}));
}

TEST_F(NetSocketTest, SixtyFifthDestinationGetsNoSequence) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  // Distinct loopback addresses on the discard port, where no test listens.
  auto destination = [](int i) {
    char text[32];
    std::snprintf(text, sizeof text, "127.0.%d.%d", 1 + i / 200, 2 + i % 200);
    uint32_t a = 0;
    plat::ParseDottedAddress(text, &a);
    return plat::MakeAddress(a, 9);
  };
  for (int i = 0; i < 65; ++i) {
    // The last destination is tried twice to show that it gets no place on a second attempt
    // either.
    for (int repeat = 0; repeat < (i == 64 ? 2 : 1); ++repeat) {
      NetPacket* p = new NetPacket(9, destination(i));
      // Presetting the sequence to 0xffff makes the outcome visible: the first 64 destinations
      // overwrite it with 0, the 65th leaves it as it was.
      p->idAndSequence = 0xffff0000u;
      SendNetPacket(p);
      EXPECT_EQ(p->Sequence(), i < 64 ? 0 : 0xffff) << i;
      p->Release();
    }
  }
  // With the table full, a destination already in it still counts on, from 0 to 1.
  NetPacket* again = new NetPacket(9, destination(0));
  SendNetPacket(again);
  EXPECT_EQ(again->Sequence(), 1);
  again->Release();
  // 64 first sends and the repeat to destination 0 make 65 lines; the two to the 65th destination
  // leave none.
  EXPECT_EQ(TrafficLines().size(), 65u);
}

TEST_F(NetSocketTest, OversizeDatagramIsRefusedWithItsError) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  nettest::Peer peer;
  peer.SendTo(port_, Datagram(17, 0, std::vector<uint8_t>(20000, 1)));
  // A small datagram behind the oversize one shows that the error does not stop receiving, and its
  // arrival ends the wait.
  peer.SendTo(port_, Datagram(18, 0));
  PumpUntil([&] { return !received_.empty(); });
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].type, 18u);
  EXPECT_TRUE(test::Contains(Log(), "WSAAssert(10040)"));
}

TEST(NetSocket, WSAAssertLogsOnlyTheListedCodes) {
  test::TempDir dir;
  const struct {
    int32_t code;
    bool logged;
  } cases[] = {{6, true},      {995, true},   {10035, true}, {10054, true}, {10058, true}, {10059, false},
               {10060, true},  {10062, false}, {10101, true}, {11004, true}, {0, false},    {10000, false}};
  for (const auto& c : cases) {
    // The result is false for every code here, logged or not, so the return value does not tell
    // whether a line was written.
    EXPECT_FALSE(WSAAssert(c.code));
    // The log grows through the loop, so the search includes both parentheses: code 6 must not be
    // found in the line of another code.
    const bool logged = test::Contains(test::LogMessages(dir.File("initlog.txt")), "WSAAssert(" + std::to_string(c.code) + ")");
    EXPECT_EQ(logged, c.logged) << c.code;
  }
}

TEST_F(NetSocketTest, ListenerSharesThePortAndOpensOnce) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  ASSERT_TRUE(OpenTcpListener());
  // TCP and UDP number their ports separately, so the listener can have the number the UDP socket
  // already uses.
  EXPECT_EQ(GetTcpListenerPort(), port_);
  TcpClient client(port_);
  ASSERT_TRUE(client.connected());
  PumpUntil([] { return CountTcpConnections() == 1; });
  // A second open reports success and leaves the running listener alone; the connection made
  // before it is still counted.
  EXPECT_TRUE(OpenTcpListener());
  EXPECT_EQ(CountTcpConnections(), 1);
  EXPECT_TRUE(IsTcpListenerActive());
  // Closing the listener also closes the connections it accepted, which the client sees as the end
  // of its stream.
  CloseTcpListener();
  EXPECT_FALSE(IsTcpListenerActive());
  EXPECT_EQ(CountTcpConnections(), 0);
  EXPECT_TRUE(nettest::WaitFor([&] { return client.Closed(); }));
}

TEST_F(NetSocketTest, TcpRequestIsHandedOnAtItsEighthByte) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  ASSERT_TRUE(OpenTcpListener());
  TcpClient client(port_);
  ASSERT_TRUE(client.connected());
  const std::vector<uint8_t> request = Datagram(1, 0, {0xaa, 0xbb});
  // Five of the ten bytes are less than the 8-byte header, so the request has to wait in its
  // connection.
  client.Send(std::vector<uint8_t>(request.begin(), request.begin() + 5));
  PumpUntil([] { return CountTcpConnections() == 1; });
  // Twenty passes over the incomplete header show that it is kept without being handed on or
  // closed.
  for (int i = 0; i < 20; ++i) ReceiveDatagrams();
  EXPECT_TRUE(tcpTypes_.empty());
  client.Send(std::vector<uint8_t>(request.begin() + 5, request.end()));
  PumpUntil([&] { return !tcpTypes_.empty(); });
  EXPECT_EQ(tcpTypes_, (std::vector<uint32_t>{1}));
  // TCP keeps no message borders: the last two bytes may or may not come with the header, so only
  // the eight are certain.
  EXPECT_GE(tcpCounts_[0], 8);
  // Nothing in the game took the socket, so it is closed.
  EXPECT_EQ(CountTcpConnections(), 0);
  EXPECT_TRUE(nettest::WaitFor([&] { return client.Closed(); }));

  // A request that is not a game header is closed too.
  TcpClient stranger(port_);
  // Ten bytes are enough for a header, but the first four do not hold the game's magic, so the
  // connection is closed without reaching the observer.
  stranger.Send({'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'});
  EXPECT_TRUE(nettest::WaitFor([&] { return stranger.Closed(); }, [] { ReceiveDatagrams(); }));
  EXPECT_EQ(tcpTypes_.size(), 1u);
}

TEST_F(NetSocketTest, SilentTcpPeerIsDroppedAfterTwentySecondsOfGameTime) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  ASSERT_TRUE(OpenTcpListener());
  TcpClient client(port_);
  PumpUntil([] { return CountTcpConnections() == 1; });
  // 19.5 s is still inside the limit; the extra second below makes 20.5 s and the silent
  // connection goes.
  AdvanceGameTime(19.5f);
  ReceiveDatagrams();
  EXPECT_EQ(CountTcpConnections(), 1);
  AdvanceGameTime(1.0f);
  ReceiveDatagrams();
  EXPECT_EQ(CountTcpConnections(), 0);
  EXPECT_TRUE(nettest::WaitFor([&] { return client.Closed(); }));
}

TEST_F(NetSocketTest, ThirtyThirdConnectionIsClosedAtOnce) {
  ASSERT_TRUE(OpenUdpSocket(port_));
  ASSERT_TRUE(OpenTcpListener());
  // One at a time, so that the short accept queue never holds a connect back.
  std::vector<std::unique_ptr<TcpClient>> clients;
  for (int i = 0; i < 32; ++i) {
    clients.push_back(std::make_unique<TcpClient>(port_));
    ASSERT_TRUE(clients.back()->connected());
    PumpUntil([&] { return CountTcpConnections() == i + 1; });
  }
  TcpClient last(port_);
  // The system completes this connect too; the limit of 32 only applies when the game accepts, and
  // the client then sees it closed.
  ASSERT_TRUE(last.connected());
  PumpUntil([&] { return last.Closed(); });
  EXPECT_EQ(CountTcpConnections(), 32);
  // Turning the last one away must not cost an earlier client its connection.
  for (auto& c : clients) EXPECT_FALSE(c->Closed());
}

TEST_F(NetSocketTest, JournalReplaysTheExchangeWithoutANetwork) {
  uint16_t peerPort = 0;  // the replay sends where the recording sent
  // Runs the same game calls for recording and replay, since the journal is read back in the order
  // it was written. Only the work on the peer and the port check differ between the two.
  auto session = [&](bool live) {
    received_.clear();
    ASSERT_TRUE(OpenUdpSocket(port_));
    std::unique_ptr<nettest::Peer> peer;
    if (live) {
      peer = std::make_unique<nettest::Peer>();
      peerPort = peer->port();
      peer->SendTo(port_, Datagram(17, 0, {'o', 'n', 'e'}));
      peer->SendTo(port_, Datagram(12, 3, {'t', 'w', 'o'}));  // reliable: acknowledged
    }
    // A fixed number of passes, not a wait on a condition, because the replay must make as many
    // receive calls as the recording.
    for (int i = 0; i < 5; ++i) ReceiveDatagrams();
    NetPacket* p = new NetPacket(9, nettest::LoopbackAddress(peerPort));
    EXPECT_TRUE(SendNetPacket(p));
    p->Release();
    if (live) {
      EXPECT_EQ(peer->Drain().size(), 2u);  // the acknowledgement and the reply
    } else {
      // No socket exists while playing back: the port is still free.
      plat::Socket s = plat::OpenSocket(plat::SOCKET_UDP);
      // This bind would fail if the game held the port.
      EXPECT_EQ(plat::Bind(s, plat::MakeAddress(plat::kInaddrAny, port_)), 0);
      plat::CloseSocket(s);
    }
    CloseNetSockets();
  };

  ASSERT_TRUE(JournalOpen("net.journal", JOURNAL_RECORD));
  session(true);
  JournalClose();
  ASSERT_EQ(received_.size(), 2u);
  // The next session clears received_, so the recorded packets are copied first.
  const std::vector<Received> recorded = received_;
  const std::vector<std::string> recordedTraffic = TrafficLines();
  // The log is removed so that the lines read after the replay come from the replay alone.
  std::remove(dir_.File("initlog.txt").c_str());

  ASSERT_TRUE(JournalOpen("net.journal", JOURNAL_PLAYBACK));
  session(false);
  EXPECT_TRUE(IsJournalPlayback());  // every record was where the replay looked for it
  JournalClose();
  EXPECT_TRUE(boxes_.empty());
  ASSERT_EQ(received_.size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(received_[i].type, recorded[i].type);
    EXPECT_EQ(received_[i].payload, recorded[i].payload);
  }
  // The lines hold sequence, type and time, so the replay has to reproduce those as well as the
  // payloads.
  EXPECT_EQ(TrafficLines(), recordedTraffic);
}

TEST_F(NetSocketTest, ReplayedResultsDecideAndBadCountsStopThePlayback) {
  std::vector<uint8_t> j;
  // Values go in as raw bytes in the machine's own order, with nothing between them, so each put
  // must match what the playback reads next in size and place.
  auto put = [&j](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    j.insert(j.end(), b, b + n);
  };
  auto put32 = [&put](int32_t v) { put(&v, 4); };
  const plat::SockAddrIn from = nettest::LoopbackAddress(5000);
  const uint16_t port = 6000;
  put32(0);  // time stamp of the "Journal Playback enabled" line
  // OpenUdpSocket: handle, broadcast option, port, bind.
  put32(7);
  put32(0);
  put(&port, 2);
  put32(0);
  // A reset is ignored; another error is reported (its code, then the log line's time).
  put32(1), put32(-1), put(&from, 16), put32(plat::WSAECONNRESET);
  put32(1), put32(-1), put(&from, 16), put32(plat::WSAEMSGSIZE), put32(plat::WSAEMSGSIZE), put32(0);
  // A datagram, logged on arrival.
  const std::vector<uint8_t> d = Datagram(17, 0);
  // Here the result is 8, the size of a bare header, and the datagram's bytes follow the address.
  put32(1), put32(8), put(&from, 16), put(d.data(), d.size()), put32(0);
  // The 0 says that nothing more is waiting, which ends the first pass.
  put32(0);
  // The next pass: a byte count larger than the receive buffer.
  put32(1), put32(20000), put(&from, 16);
  test::WriteText(dir_.File("crafted.journal"), std::string(j.begin(), j.end()));

  ASSERT_TRUE(JournalOpen("crafted.journal", JOURNAL_PLAYBACK));
  ASSERT_TRUE(OpenUdpSocket(0));
  // Port 0 was asked for, but the replayed port 6000 is what the game reports.
  EXPECT_EQ(GetGamePort(), port);
  EXPECT_TRUE(ReceiveDatagrams());
  // A single pass gets through both errors and still delivers the datagram behind them.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].type, 17u);
  EXPECT_TRUE(IsJournalPlayback());
  EXPECT_TRUE(boxes_.empty());

  ReceiveDatagrams();
  // The bad count stops playback with exactly one box, and the datagram it announced is not
  // delivered.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Journal Done?"}));
  EXPECT_FALSE(IsJournalPlayback());
  // The replayed handle names no socket of ours: nothing is closed or sent through it.
  EXPECT_FALSE(IsGameSocketOpen());
  EXPECT_EQ(received_.size(), 1u);
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(test::Contains(log, "WSAAssert(10040)"));
  // A reset is passed over without a line, while the oversize error before it in this check is
  // logged.
  EXPECT_FALSE(test::Contains(log, "WSAAssert(10054)"));
  EXPECT_EQ(TrafficLines().size(), 1u);
}
