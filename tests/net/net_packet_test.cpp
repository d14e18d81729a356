/*
 * Exercises the datagram format and the reliable-delivery queue. Some tests build and parse
 * packets purely in memory; the fixture tests open the game's UDP socket on a free port and trade
 * datagrams with a peer on the same machine. There an observer records the type of each packet the
 * game takes in, and the peer's inbox shows what the game sent back. Resending and expiry run on
 * game time, which the tests move forward by hand, so nothing waits for real seconds.
 */
#include "net/net_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "net/bit_stream.h"
#include "net/net_fixture.h"
#include "net/net_socket.h"
#include "test_support.h"

using nettest::Datagram;
using nettest::Word;

namespace {

class NetPacketTest : public ::testing::Test {
 protected:
  // The observer captures this fixture, so TearDown has to unhook it before the object is gone.
  void SetUp() override {
    port_ = nettest::FreePort();
    ASSERT_TRUE(OpenUdpSocket(port_));
    SetReceiveObserversForTest([this](const NetPacket& p) { received_.push_back(p.type); }, nullptr);
  }
  void TearDown() override {
    SetReceiveObserversForTest(nullptr, nullptr);
    CloseNetSockets();
  }
  // Sends from the peer and pumps until the game has taken every datagram in.
  void Deliver(const std::vector<uint8_t>& datagram) {
    // Counting from the present size lets one test deliver several times; a check for a non-empty
    // list would end the second wait at once.
    const size_t before = received_.size();
    peer_.SendTo(port_, datagram);
    nettest::WaitFor([&] { return received_.size() > before; }, [] { ReceiveDatagrams(); });
  }
  // The caller owns the returned reference and releases it once the queue holds the packet.
  NetPacket* ToPeer(uint32_t type) { return new NetPacket(type, peer_.address()); }
  std::vector<std::string> Log() { return test::LogMessages(dir_.File("initlog.txt")); }

  test::TempDir dir_;
  uint16_t port_ = 0;
  nettest::Peer peer_;
  std::vector<uint32_t> received_;
};

}  // namespace

TEST(NetPacket, HeaderWordsAndPayload) {
  BitStream s;
  s.Init();
  s.BeginWrite();
  s.WriteBits(0xabcd, 16);
  s.Finish();
  NetPacket p(17, nettest::LoopbackAddress(4000), s);
  // The second header word packs two halves: the reliable id 5 in the low 16 bits and the sequence
  // 3 in the high 16, which gives 5 + 196608 = 196613.
  p.idAndSequence = 5 | (3u << 16);
  ASSERT_EQ(p.GetWireSize(), 8 + s.length);
  std::vector<uint8_t> wire(size_t(p.GetWireSize()));
  EXPECT_EQ(p.Serialize(wire.data()), p.GetWireSize());
  // The type sits in the top byte above a fixed 24-bit magic. Type 17 is 0x11, so the word is
  // 0x116ccdef and goes out lowest byte first.
  EXPECT_EQ(Word(wire, 0), 17u * (1u << 24) + 0x6ccdef);
  EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 4), (std::vector<uint8_t>{0xef, 0xcd, 0x6c, 17}));
  EXPECT_EQ(Word(wire, 4), 5u + 3u * 65536);
  EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 8, wire.end()), std::vector<uint8_t>(s.data, s.data + s.length));
}

TEST(NetPacket, ParseRefusesWhatIsNotAGameDatagram) {
  const plat::SockAddrIn from = nettest::LoopbackAddress(4000);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> badMagic = Datagram(3, 0);
  badMagic[0] ^= 1;
  std::vector<uint8_t> shortOne = Datagram(3, 0);
  // A datagram without payload is exactly the 8-byte header, so one byte less cannot hold both
  // words.
  shortOne.pop_back();
  const std::vector<Case> refused = {
      {"empty", {}},
      {"seven bytes", shortOne},
      {"wrong magic", badMagic},
      {"type 20", Datagram(20, 0)},
      {"type 255", Datagram(255, 0, {1, 2, 3})},
  };
  for (const Case& c : refused) EXPECT_EQ(ParseDatagram(c.bytes.data(), int32_t(c.bytes.size()), from), nullptr) << c.what;

  // No socket is open here, so the acknowledgement of a reliable one goes nowhere.
  NetPacket* empty = ParseDatagram(Datagram(19, 0).data(), 8, from);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->type, 19u);
  EXPECT_EQ(empty->payloadLength, 0);
  // Eight bytes less the header leave nothing, and the payload is then null rather than a pointer
  // to an empty block.
  EXPECT_EQ(empty->payload, nullptr);
  empty->Release();

  const std::vector<uint8_t> full = Datagram(4, 7 | (9u << 16), {1, 2, 3});
  NetPacket* p = ParseDatagram(full.data(), int32_t(full.size()), from);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ReliableId(), 7);
  EXPECT_EQ(p->Sequence(), 9);
  EXPECT_EQ(std::vector<uint8_t>(p->payload, p->payload + p->payloadLength), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::memcmp(&p->peerAddress, &from, sizeof from), 0);
  p->Release();
}

TEST_F(NetPacketTest, ReliableDatagramsAreAcknowledgedExceptJoins) {
  struct Case {
    uint32_t type, id;
    bool acked;
  };
  // Id 0 marks a message that wants no acknowledgement. Types 5, 6, 7 and 2 carry id 9 and still
  // get no answer; type 2 is the acknowledgement itself, and answering it would only provoke
  // another.
  const Case cases[] = {{17, 0, false}, {17, 5, true}, {5, 9, false}, {6, 9, false}, {7, 9, false}, {2, 9, false}};
  for (const Case& c : cases) {
    // Empties the inbox so that a reply left from the case before is not counted here.
    peer_.Drain();
    Deliver(Datagram(c.type, c.id));
    std::vector<std::vector<uint8_t>> out = peer_.Drain();
    if (!c.acked) {
      EXPECT_TRUE(out.empty()) << "type " << c.type << " id " << c.id;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << "type " << c.type;
    // An acknowledgement is a bare header: type 2 in the top byte of the first word and the
    // acknowledged id in the low half of the second.
    ASSERT_EQ(out[0].size(), 8u);
    EXPECT_EQ(Word(out[0], 0) >> 24, 2u);
    EXPECT_EQ(Word(out[0], 4) & 0xffff, c.id);
  }
}

// A sender repeats a message when the acknowledgement got lost, so the second copy must be
// answered too or the repeats would go on. The receiving side does not filter the copy out either.
TEST_F(NetPacketTest, RepeatedReliableMessageIsAcknowledgedAndHandledEachTime) {
  received_.clear();
  Deliver(Datagram(12, 44));
  Deliver(Datagram(12, 44));
  EXPECT_EQ(received_, (std::vector<uint32_t>{12, 12}));
  EXPECT_EQ(peer_.Drain().size(), 2u);
}

TEST_F(NetPacketTest, ResendsEveryQuarterSecondUntilExpiry) {
  NetPacket* chat = ToPeer(10);
  ReliableNode* node = QueueReliablePacket(chat, 2.0f);
  chat->Release();
  // An extra reference keeps the node readable after the queue has dropped it; the checks at the
  // end look at its fields.
  node->AddRef();
  const float expiry = node->expiryTime;
  EXPECT_FLOAT_EQ(expiry, GetGameTime() + 2.0f);
  EXPECT_EQ(CountPendingReliable(10), 1);
  // Runs one resend pass and returns how many datagrams reached the peer. The packet is tested for
  // null because the expiry pass takes it off the node.
  auto pass = [&] {
    ResendReliablePackets();
    std::vector<std::vector<uint8_t>> out = peer_.Drain();
    for (const auto& d : out) {
      EXPECT_EQ(Word(d, 0) >> 24, 10u);
      EXPECT_EQ(Word(d, 4) & 0xffff, node->packet ? node->packet->ReliableId() : 0xffffu);
    }
    return out.size();
  };
  // The first pass after queuing sends; the next send waits a quarter second of game time.
  EXPECT_EQ(pass(), 1u);
  EXPECT_FLOAT_EQ(node->nextSendTime, GetGameTime() + 0.25f);
  // 0.2 s is short of the 0.25 s interval; the further 0.06 s makes 0.26 s and the message is due.
  AdvanceGameTime(0.2f);
  EXPECT_EQ(pass(), 0u);
  AdvanceGameTime(0.06f);
  EXPECT_EQ(pass(), 1u);
  // Steps just over the interval make each pass send once. Starting at 0.26 s, the loop stops at
  // about 1.82 s, since another step would reach 2.08 s and pass the 2 s expiry.
  while (GetGameTime() + 0.26f <= expiry) {
    AdvanceGameTime(0.26f);
    EXPECT_EQ(pass(), 1u);
  }
  EXPECT_EQ(test::Count(Log(), "reliable packet timed out"), 0);
  // The first pass after the expiry drops it.
  AdvanceGameTime(0.3f);
  EXPECT_EQ(pass(), 0u);
  EXPECT_EQ(node->packet, nullptr);
  // An expiry time of -1 tells a timed-out message from an acknowledged one, which keeps its time.
  EXPECT_EQ(node->expiryTime, -1.0f);
  EXPECT_EQ(CountPendingReliable(10), 0);
  EXPECT_EQ(test::Count(Log(), "reliable packet timed out"), 1);
  node->Release();
}

TEST_F(NetPacketTest, AcknowledgementFromThePeerEndsDelivery) {
  NetPacket* msg = ToPeer(11);
  ReliableNode* node = QueueReliablePacket(msg, 30.0f);
  node->AddRef();
  const uint16_t id = msg->ReliableId();
  msg->Release();
  ResendReliablePackets();
  ASSERT_EQ(peer_.Drain().size(), 1u);

  // The same id from another machine changes nothing.
  nettest::Peer stranger;
  stranger.SendTo(port_, Datagram(2, id));
  // Waiting until the stranger's datagram was seen proves that it arrived and was ignored, not
  // merely that it was late.
  nettest::WaitFor([&] { return !received_.empty(); }, [] { ReceiveDatagrams(); });
  EXPECT_EQ(CountPendingReliable(11), 1);

  Deliver(Datagram(2, id));
  EXPECT_EQ(CountPendingReliable(11), 0);
  EXPECT_EQ(node->packet, nullptr);
  EXPECT_GE(node->expiryTime, 0.0f);  // acknowledged, not expired
  node->Release();
  // A late acknowledgement for the same id does nothing.
  Deliver(Datagram(2, id));
  // One second is well past the resend interval and far below the 30 s expiry, so a message still
  // queued would be sent here.
  AdvanceGameTime(1.0f);
  ResendReliablePackets();
  EXPECT_TRUE(peer_.Drain().empty());
}

TEST_F(NetPacketTest, JoinReplyCarriesTheJoinId) {
  NetPacket* join = ToPeer(NET_MSG_JOIN_REQUEST);
  ReliableNode* node = QueueReliablePacket(join, kExpiryNever);
  const uint16_t id = join->ReliableId();
  join->Release();
  node->AddRef();
  // The accept repeats the request's id in its own header, and that alone ends the delivery; no
  // type 2 datagram is involved.
  Deliver(Datagram(NET_MSG_JOIN_ACCEPT, id));
  EXPECT_EQ(node->packet, nullptr);
  EXPECT_EQ(CountPendingReliable(NET_MSG_JOIN_REQUEST), 0);
  node->Release();
}

TEST(ReliableQueue, IdsAreNeverZeroAndRepeatAfter65535Messages) {
  const plat::SockAddrIn to = nettest::LoopbackAddress(4000);
  std::set<uint16_t> seen;
  uint16_t first = 0;
  // A 16-bit id without 0 has 65535 values, so the 65536th message must come back to the first
  // one. The comparison is with the first id seen because earlier tests may have moved the counter
  // on.
  for (int i = 0; i <= 65535; ++i) {
    NetPacket* p = new NetPacket(3, to);
    ReliableNode* node = QueueReliablePacket(p, 1.0f);
    const uint16_t id = p->ReliableId();
    p->Release();
    // Taking each node out at once keeps the queue from growing to 65536 entries.
    RemoveReliableNode(node);
    ASSERT_NE(id, 0);
    if (i == 0) first = id;
    if (i < 65535) seen.insert(id);
    if (i == 65535) {
      EXPECT_EQ(id, first);
    }
  }
  EXPECT_EQ(seen.size(), 65535u);
}

TEST(ReliableQueue, FlushAndCountByType) {
  const plat::SockAddrIn to = nettest::LoopbackAddress(4000);
  for (uint32_t type : {3u, 3u, 8u}) {
    NetPacket* p = new NetPacket(type, to);
    QueueReliablePacket(p, 30.0f);
    p->Release();
  }
  EXPECT_EQ(CountPendingReliable(3), 2);
  EXPECT_EQ(CountPendingReliable(8), 1);
  FlushReliableQueue();
  EXPECT_EQ(CountPendingReliable(3), 0);
  EXPECT_EQ(CountPendingReliable(8), 0);
}

TEST(NetPacket, RandomDatagramsAreReadWithinTheirBytes) {
  const plat::SockAddrIn from = nettest::LoopbackAddress(4000);
  uint32_t state = 99;
  // A fixed seed makes a failing run repeatable. The upper half of the state is used because the
  // low bits of such a generator repeat after short periods.
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
  int parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> bytes = Datagram(next() % 22, 0);
    // Sizes run from 0 to 79, so some datagrams lose part of their header, while the types 0 to 21
    // include two that are refused.
    bytes.resize(next() % 80);
    for (size_t k = 8; k < bytes.size(); ++k) bytes[k] = uint8_t(next());
    NetPacket* p = ParseDatagram(bytes.data(), int32_t(bytes.size()), from);
    if (!p) continue;
    ++parsed;
    BitStream r;
    r.InitFromPacket(*p);
    r.BeginRead();
    char small[4], large[64];
    uint8_t block[40];
    // Twelve fields can ask for far more than the at most 71 payload bytes, so many reads start at
    // or cross the end; the read position must never pass the length.
    for (int field = 0; field < 12; ++field) {
      switch (next() % 5) {
        case 0: r.ReadBits(int(next() % 33)); break;
        case 1: r.ReadQuantFloat(-1.0f, 1.0f, int(next() % 33)); break;
        // The text must be cut to three characters and its terminator, however long the string in
        // the stream is.
        case 2: r.ReadString(small, sizeof small); EXPECT_LT(std::strlen(small), sizeof small); break;
        case 3: r.ReadString(large, sizeof large); break;
        default: r.ReadBytes(block, int32_t(next() % sizeof block)); break;
      }
      ASSERT_LE(r.bytePos, r.length);
    }
    r.ReadTrailer();
    p->Release();
  }
  // Guards against a run in which nearly everything is refused and the reads above are hardly
  // tried.
  EXPECT_GT(parsed, 1000);
}
