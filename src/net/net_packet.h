// Game datagrams: an 8-byte header (type and protocol magic; reliable id and sequence
// number) and a finished BitStream. Reliable messages are resent every 0.25 s of game time
// until their peer acknowledges them or they expire; a copy may arrive more than once.
#pragma once
#include <cstdint>

#include "platform/sockets.h"

struct BitStream;

constexpr uint32_t kProtocolMagic = 0x6ccdef;
constexpr uint32_t kProtocolId = 0xfe6ccdef;
constexpr int32_t kDatagramHeaderSize = 8;
// Types 1 to 19 are game messages; a type byte of 20 or more is not a game datagram.
constexpr uint32_t kMaxMessageType = 19;

enum NetMessageType : uint32_t {
  NET_MSG_MASTER_VERIFY = 1,
  NET_MSG_ACK = 2,
  NET_MSG_INFO_QUERY = 3,
  NET_MSG_INFO_REPLY = 4,
  NET_MSG_JOIN_REQUEST = 5,
  NET_MSG_JOIN_ACCEPT = 6,
  NET_MSG_JOIN_REJECT = 7,
  NET_MSG_CHAT = 8,
  NET_MSG_LOBBY_STATE = 9,
  NET_MSG_CLIENT_STATUS = 10,
  NET_MSG_LEAVE = 11,
  NET_MSG_HOST_CLOSING = 12,
  NET_MSG_MAP_TRANSFER = 13,
  NET_MSG_RACE_START = 15,
  NET_MSG_START_OFFSETS = 16,
  NET_MSG_INGAME_STATE = 17,
  NET_MSG_RUNNER_UPDATE = 18,
  NET_MSG_BACK_TO_LOBBY = 19,
};

constexpr float kReliableResendInterval = 0.25f;
constexpr float kExpiryNever = 3.4028235e38f;

class NetObjectBase {
 public:
  NetObjectBase() = default;
  NetObjectBase(const NetObjectBase&) = delete;
  NetObjectBase& operator=(const NetObjectBase&) = delete;
  virtual ~NetObjectBase() = default;

  void AddRef() { ++refCount; }
  // Releasing the last reference deletes the object.
  void Release() {
    if (--refCount <= 0) delete this;
  }

  int32_t refCount = 1;
};

class NetPacket : public NetObjectBase {
 public:
  NetPacket(uint32_t type, const plat::SockAddrIn& address);
  // With a copy of the stream's first `length` bytes as payload.
  NetPacket(uint32_t type, const plat::SockAddrIn& address, const BitStream& stream);
  NetPacket(uint32_t type, const plat::SockAddrIn& address, const uint8_t* bytes, int32_t count);
  ~NetPacket() override;

  int32_t GetWireSize() const { return payloadLength + kDatagramHeaderSize; }
  // Writes the header and payload into out (GetWireSize bytes); the byte count.
  int32_t Serialize(uint8_t* out) const;

  uint16_t ReliableId() const { return uint16_t(idAndSequence & 0xffffu); }
  uint16_t Sequence() const { return uint16_t(idAndSequence >> 16); }

  uint32_t type;
  plat::SockAddrIn peerAddress;
  int32_t payloadLength = 0;
  uint8_t* payload = nullptr;
  uint32_t idAndSequence = 0;
};

class ReliableNode : public NetObjectBase {
 public:
  ~ReliableNode() override;

  NetPacket* packet = nullptr;  // null once acknowledged or expired
  float nextSendTime = 0;
  float expiryTime = 0;         // -1 once expired
  ReliableNode* next = nullptr;
};

// A received datagram as a packet (the caller releases it), or null when it is not a game
// datagram. A reliable one is acknowledged at once, unless it is a join or its answer.
NetPacket* ParseDatagram(const uint8_t* bytes, int32_t length, const plat::SockAddrIn& source);

// Makes the packet reliable; the queue keeps its own reference to it. The node is returned
// without a reference for the caller: one who watches it adds one.
ReliableNode* QueueReliablePacket(NetPacket* packet, float expirySeconds);
void HandleAck(const NetPacket& packet);
void RemoveReliableNode(ReliableNode* node);
void ResendReliablePackets();
void FlushReliableQueue();
int CountPendingReliable(uint32_t type);
