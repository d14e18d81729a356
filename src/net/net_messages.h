// The game protocol's messages: who sends each type, how, its body, and what the receiver
// does. A reliable message may arrive twice, so every handler tolerates a repeat; a message
// from a peer it cannot come from, or one that does not read back whole, is logged and
// dropped.
#pragma once
#include <cstdint>

#include "platform/sockets.h"

class NetPacket;
struct BitStream;

constexpr float kChatExpiry = 30.0f;
constexpr int kChatLabelSize = 33;
constexpr int kChatTextLimit = 1024;
constexpr int kChatTailLength = 512;
constexpr int kMaxNetPlayerEntries = 96;

extern const uint32_t PLAYER_COLOURS[12];

void BroadcastPacket(uint32_t type, const BitStream& stream, bool reliable, float expiry,
                     const plat::SockAddrIn* excluded);
// A null label is the local player's own.
void SendChatMessage(const char* label, const char* text, const plat::SockAddrIn* excluded);
// The label that colours a player's name in chat: 0x01, four colour bytes, the name.
void MakeChatLabel(uint32_t colour, const char* name, char* out, int size);
void WritePlayerList(BitStream& stream, int recipient);
bool ReadPlayerList(BitStream& stream);
void BroadcastLobbyState();
void BroadcastInGameState();
void SendClientStatus();
void SendClientRunnerState();
void HandleHostPacket(const NetPacket& packet);
void HandleClientPacket(const NetPacket& packet);
void SendVerifyReply(const NetPacket& packet, plat::Socket socket, const plat::SockAddrIn& address,
                     const uint8_t* bytes, int32_t count);
