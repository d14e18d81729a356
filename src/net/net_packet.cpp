/*
 * Packs messages into datagrams, parses received ones, and keeps a linked list of reliable
 * messages until their peer answers. QueueReliablePacket stamps an id into the packet and makes it
 * due at once; ResendReliablePackets, which has to be called regularly, does the sending. On the
 * other side ParseDatagram replies with the same id, and HandleAck matches that reply against the
 * list. The list holds one reference to each node and the node one to its packet, so a caller with
 * its own reference can still read the outcome from a node that has left the list.
 */
#include "net/net_packet.h"

#include <cstring>

#include "app/game_time.h"
#include "app/log.h"
#include "net/bit_stream.h"
#include "net/net_socket.h"

namespace {

ReliableNode* g_reliableQueue = nullptr;  // newest first
uint32_t g_reliableIdCounter = 1;

// Little-endian whatever the machine: the first header word of an ack, 0x026ccdef, goes out as ef
// cd 6c 02.
void PutWord(uint8_t* out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(w >> (8 * i));
}

uint32_t GetWord(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Takes the node out of the queue without touching its references; false when absent.
bool Unlink(ReliableNode* node) {
  for (ReliableNode** link = &g_reliableQueue; *link; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      node->next = nullptr;
      return true;
    }
  }
  return false;
}

// Clearing the pointer keeps the destructor, which calls this again, from releasing the packet
// twice.
void DropPacket(ReliableNode* node) {
  if (node->packet) node->packet->Release();
  node->packet = nullptr;
}

}  // namespace

NetPacket::NetPacket(uint32_t type, const plat::SockAddrIn& address) : type(type), peerAddress(address) {}

NetPacket::NetPacket(uint32_t type, const plat::SockAddrIn& address, const BitStream& stream)
    : NetPacket(type, address, stream.data, stream.length) {}

NetPacket::NetPacket(uint32_t type, const plat::SockAddrIn& address, const uint8_t* bytes, int32_t count)
    : type(type), peerAddress(address) {
  if (bytes && count > 0) {
    payload = new uint8_t[size_t(count)];
    std::memcpy(payload, bytes, size_t(count));
    payloadLength = count;
  }
}

NetPacket::~NetPacket() { delete[] payload; }

int32_t NetPacket::Serialize(uint8_t* out) const {
  PutWord(out, (type << 24) | kProtocolMagic);
  PutWord(out + 4, idAndSequence);
  if (payloadLength > 0) std::memcpy(out + kDatagramHeaderSize, payload, size_t(payloadLength));
  return GetWireSize();
}

ReliableNode::~ReliableNode() { DropPacket(this); }

NetPacket* ParseDatagram(const uint8_t* bytes, int32_t length, const plat::SockAddrIn& source) {
  // 1.
  if (!bytes || length < kDatagramHeaderSize) return nullptr;
  const uint32_t word0 = GetWord(bytes);
  const uint32_t word1 = GetWord(bytes + 4);
  const uint32_t type = word0 >> 24;
  if ((word0 & 0xffffffu) != kProtocolMagic || type > kMaxMessageType) return nullptr;
  // 2. Joins are answered by the accept or reject that carries their id instead.
  const uint16_t reliableId = uint16_t(word1 & 0xffffu);
  if (reliableId != 0 && type != NET_MSG_ACK && type != NET_MSG_JOIN_REQUEST && type != NET_MSG_JOIN_ACCEPT &&
      type != NET_MSG_JOIN_REJECT) {
    // Sent for a repeated copy too, since the earlier ack may have been lost. Acks themselves are
    // excluded above, or two peers would answer each other without end.
    NetPacket* ack = new NetPacket(NET_MSG_ACK, source);
    ack->idAndSequence = reliableId;
    SendNetPacket(ack);
    ack->Release();
  }
  // 3.
  NetPacket* packet = new NetPacket(type, source, bytes + kDatagramHeaderSize, length - kDatagramHeaderSize);
  packet->idAndSequence = word1;
  return packet;
}

ReliableNode* QueueReliablePacket(NetPacket* packet, float expirySeconds) {
  if (!packet) return nullptr;
  ReliableNode* node = new ReliableNode;
  packet->AddRef();
  node->packet = packet;
  node->nextSendTime = 0;
  node->expiryTime = GetGameTime() + expirySeconds;
  packet->idAndSequence = (packet->idAndSequence & 0xffff0000u) | (g_reliableIdCounter & 0xffffu);
  ++g_reliableIdCounter;
  // After id 0xffff the counter is 0x10000, whose low bits are 0, so it moves on to 0x10001 and
  // the next id is 1.
  if ((g_reliableIdCounter & 0xffffu) == 0) ++g_reliableIdCounter;  // an id is never 0
  node->next = g_reliableQueue;
  g_reliableQueue = node;
  return node;
}

void HandleAck(const NetPacket& packet) {
  if (packet.type != NET_MSG_ACK && packet.type != NET_MSG_JOIN_ACCEPT && packet.type != NET_MSG_JOIN_REJECT) return;
  const uint16_t id = packet.ReliableId();
  if (id == 0) return;
  for (ReliableNode* node = g_reliableQueue; node; node = node->next) {
    if (!node->packet || node->packet->ReliableId() != id) continue;
    // Only the peer the message went to can acknowledge it.
    if (std::memcmp(&node->packet->peerAddress, &packet.peerAddress, sizeof packet.peerAddress) != 0) continue;
    // A watcher now sees a null packet with expiryTime untouched, which tells delivery from a
    // timeout, where it is -1.
    DropPacket(node);
    Unlink(node);
    node->Release();
    return;
  }
}

void RemoveReliableNode(ReliableNode* node) {
  // A node already acknowledged or expired is not found, so the list's reference is not dropped a
  // second time.
  if (node && Unlink(node)) node->Release();
}

void ResendReliablePackets() {
  const float t = GetGameTime();
  ReliableNode* node = g_reliableQueue;
  while (node) {
    // Release may delete the node, so its successor is read first.
    ReliableNode* next = node->next;
    if (node->packet && t >= node->nextSendTime) {
      // Expiry is looked at when a resend is due: sent at 9.9 with expiry 10.0, the message times
      // out at about 10.15.
      if (t <= node->expiryTime) {
        SendNetPacket(node->packet);
        node->nextSendTime = t + kReliableResendInterval;
      } else {
        node->expiryTime = -1;
        DropPacket(node);
        Unlink(node);
        node->Release();
        InitLog("reliable packet timed out\n");
      }
    }
    node = next;
  }
}

void FlushReliableQueue() {
  while (g_reliableQueue) {
    ReliableNode* node = g_reliableQueue;
    g_reliableQueue = node->next;
    node->next = nullptr;
    node->Release();
  }
}

int CountPendingReliable(uint32_t type) {
  int n = 0;
  for (ReliableNode* node = g_reliableQueue; node; node = node->next)
    if (node->packet && node->packet->type == type) ++n;
  return n;
}
