// The description of a hosted game, shared by the host, every client and the server browser.
#pragma once
#include <cstdint>

enum ServerPhase : uint32_t { PHASE_CLOSED = 0, PHASE_LOBBY = 1, PHASE_RACING = 2 };

// Bits of ServerInfo::flags.
enum ServerFlags : uint8_t {
  SERVER_NIGHT = 0x01,
  SERVER_SPECTATORS = 0x02,  // reported to the master server and the browser only
  SERVER_LIST_ON_MASTER = 0x04,  // host only, never sent in the game protocol
  SERVER_WEATHER_MASK = 0x18,  // bits 3-4: 0 sun, 1 rain, 2 snow
  SERVER_DEDICATED = 0x20,
};
constexpr int kServerWeatherShift = 3;

struct ServerInfo {
  uint32_t gameId = 0;           // the host's elapsed milliseconds when it started hosting
  uint32_t internetAddress = 0;  // host byte order; 0 on the host
  uint32_t lanAddress = 0;       // host byte order
  uint32_t masterListValue = 0;  // from the master list only
  char name[64] = "";
  char coursePath[128] = "";
  uint8_t mapDigest[16] = {};
  uint32_t downloadSize = 0;  // reserved, always 0
  uint8_t players = 0;        // the host's own entry included
  uint8_t maxPlayers = 0;     // 2-32
  uint32_t phase = PHASE_CLOSED;
  uint8_t startInterval = 0;  // seconds between two starts; 0 = together
  uint8_t flags = 0;
  // "%s\r%s\r%s\r" per player (name, country, club); owned, may be null.
  char* playerList = nullptr;
};

extern ServerInfo g_serverInfo;

struct BitStream;

// The record as the game protocol carries it (the address words, the master-list value and
// the list-on-master flag stay on each machine).
void WriteServerInfo(BitStream& stream, const ServerInfo& info);
// A record that is not present leaves `info` as it was. False when the message ended early.
bool ReadServerInfo(BitStream& stream, ServerInfo& info);
// Everything but the destination's address words; the source's player-list text moves over.
void CopyServerInfo(ServerInfo& dest, ServerInfo& src);
