/*
 * Packs a hosted game's description into a bit stream, reads it back and hands it from one record
 * to another. Writer and reader must keep the same field order and widths, since the stream
 * carries no field tags. Each record owns its player-list text, which the reader reallocates as
 * needed and the copy moves.
 */
#include "net/server_info.h"

#include <cstring>
#include <string>

#include "net/bit_stream.h"

ServerInfo g_serverInfo;

namespace {
constexpr uint32_t kMaxPlayerListText = 0xffff;
}

void WriteServerInfo(BitStream& s, const ServerInfo& info) {
  s.WriteBit(true);
  s.WriteBits(info.gameId, 32);
  s.WriteBits(info.players, 6);
  s.WriteBits(info.maxPlayers, 6);
  s.WriteBits(info.phase, 2);
  s.WriteBits(info.startInterval, 8);
  s.WriteBit((info.flags & SERVER_NIGHT) != 0);
  s.WriteBit((info.flags & SERVER_SPECTATORS) != 0);
  // The weather value is moved down to two bits: flags 0x10 masked with 0x18 and shifted by 3
  // sends 2, snow.
  s.WriteBits((info.flags & SERVER_WEATHER_MASK) >> kServerWeatherShift, 2);
  s.WriteBit((info.flags & SERVER_DEDICATED) != 0);
  s.WriteString(info.name);
  s.WriteString(info.coursePath);
  s.WriteBytes(info.mapDigest, 16);
  s.WriteBits(info.downloadSize, 32);
  const size_t textLength = info.playerList ? std::strlen(info.playerList) : 0;
  // The length field has 16 bits; a longer text is sent cut to what it announces.
  const uint32_t length = uint32_t(textLength > kMaxPlayerListText ? kMaxPlayerListText : textLength);
  s.WriteBits(length, 16);
  if (length == textLength) {
    s.WriteString(info.playerList ? info.playerList : "");
  } else {
    std::string cut(info.playerList, length);
    s.WriteString(cut.c_str());
  }
}

bool ReadServerInfo(BitStream& s, ServerInfo& info) {
  if (!s.ReadBit()) return !s.ReadPastEnd();
  info.gameId = s.ReadBits(32);
  info.players = uint8_t(s.ReadBits(6));
  info.maxPlayers = uint8_t(s.ReadBits(6));
  info.phase = s.ReadBits(2);
  info.startInterval = uint8_t(s.ReadBits(8));
  // The list-on-master bit is not in the stream, so the receiver's own setting is carried over.
  uint8_t flags = uint8_t(info.flags & SERVER_LIST_ON_MASTER);
  if (s.ReadBit()) flags |= SERVER_NIGHT;
  if (s.ReadBit()) flags |= SERVER_SPECTATORS;
  flags |= uint8_t((s.ReadBits(2) << kServerWeatherShift) & SERVER_WEATHER_MASK);
  if (s.ReadBit()) flags |= SERVER_DEDICATED;
  info.flags = flags;
  s.ReadString(info.name, int32_t(sizeof info.name));
  s.ReadString(info.coursePath, int32_t(sizeof info.coursePath));
  s.ReadBytes(info.mapDigest, 16);
  info.downloadSize = s.ReadBits(32);
  const uint32_t length = s.ReadBits(16);
  // The old text's length is a lower bound on its buffer: a 5-character text has at least 6 bytes,
  // so an announced length of 5 can reuse it.
  if (!info.playerList || std::strlen(info.playerList) < length) {
    delete[] info.playerList;
    info.playerList = new char[length + 1];
  }
  s.ReadString(info.playerList, int32_t(length + 1));
  return !s.ReadPastEnd();
}

void CopyServerInfo(ServerInfo& dest, ServerInfo& src) {
  if (&dest == &src) return;
  const uint32_t internet = dest.internetAddress;
  const uint32_t lan = dest.lanAddress;
  delete[] dest.playerList;
  dest = src;
  dest.internetAddress = internet;
  dest.lanAddress = lan;
  // Both records point to the same text after the assignment; clearing the source leaves one
  // owner.
  src.playerList = nullptr;
}
