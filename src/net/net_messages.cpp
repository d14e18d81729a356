/*
 * Builds and reads the bodies of the game's messages for both ends of a session. On the host,
 * HandleHostPacket finds the sender in g_netPlayers by address and updates that entry, while the
 * broadcast functions send each remote player its own snapshot. On a client, HandleClientPacket
 * takes messages from the host's address alone and checks g_netState before most of them. Streams
 * carry no field tags, so a writer and its reader must keep the same order and bit widths. Players
 * are matched by table position, which therefore has to agree on both ends.
 */
#include "net/net_messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "net/bit_stream.h"
#include "net/lobby.h"
#include "net/map_identity.h"
#include "net/multiplayer_screen.h"
#include "net/net_packet.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "race/race.h"
#include "race/race_display.h"
#include "race/runner_motion.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/message_box.h"

namespace {

constexpr float kLobbyBroadcastInterval = 0.5f;
constexpr float kInGameBroadcastInterval = 0.2f;
// A longer silence is only written to the log here; no player is dropped for it.
constexpr float kPacketGapWarning = 5.0f;
constexpr float kStatusInterval = 1.0f;
constexpr float kRunnerInterval = 0.2f;
constexpr float kFinishedRunnerInterval = 1.0f;

// Darkens a colour to just over half and keeps full alpha at 255. A channel of 0xff gives 256 * 17
// >> 5 = 136, 0x88 gives 137 * 17 >> 5 = 72, and 0 stays 0, so 0xffff8800 becomes 0xff884800.
constexpr uint32_t Tone(uint32_t c) {
  const uint32_t a = (((c >> 24) + 1) * 255) >> 8;
  const uint32_t r = ((((c >> 16) & 0xff) + 1) * 17) >> 5;
  const uint32_t g = ((((c >> 8) & 0xff) + 1) * 17) >> 5;
  const uint32_t b = (((c & 0xff) + 1) * 17) >> 5;
  return a << 24 | r << 16 | g << 8 | b;
}

// Compares the whole structure, so two players behind one address differ by port. Any filler bytes
// count too and must be filled alike on both sides.
bool SameAddress(const plat::SockAddrIn& a, const plat::SockAddrIn& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sends without a retry. A reply to a reliable request passes that request's id in idAndSequence,
// as the join replies do. Release gives up the reference that new created.
void SendOnce(uint32_t type, const plat::SockAddrIn& to, const BitStream& s, uint32_t idAndSequence = 0) {
  NetPacket* p = new NetPacket(type, to, s);
  p->idAndSequence = idAndSequence;
  SendNetPacket(p);
  p->Release();
}

// The queue must hold a reference of its own for the retries, since the one created here is given
// up before returning.
void SendReliable(uint32_t type, const plat::SockAddrIn& to, const BitStream& s, float expiry) {
  NetPacket* p = new NetPacket(type, to, s);
  QueueReliablePacket(p, expiry);
  p->Release();
}

void Drop(const NetPacket& p, const char* why) {
  InitLog("dropped a network message of type %u from %s: %s\n", unsigned(p.type), plat::AddressToText(p.peerAddress.addr),
          why);
}

void ShowChatLine(const char* label, const char* text) {
  LobbyAddChatLine(label, text);
  // The longest line ReadChatLine yields fits: 32 label characters, 2 for the separator, 1023 of
  // text and the terminator make 1058 of 1061 bytes. Longer local input is cut by snprintf.
  char line[kChatLabelSize + kChatTextLimit + 4];
  std::snprintf(line, sizeof line, "%s: %s", label, text);
  AddHudMessage(line);
}

// Label, length and text; false when the message ended early.
bool ReadChatLine(BitStream& s, char* label, char* text) {
  s.ReadString(label, kChatLabelSize);
  const uint32_t length = s.ReadBits(16);
  text[0] = 0;
  // A stated length of 1024 or more leaves the text empty but does not by itself make the read
  // fail.
  if (length < uint32_t(kChatTextLimit)) s.ReadString(text, kChatTextLimit);
  return !s.ReadPastEnd();
}

// Valid only for pointers into the current g_netPlayers array. The -1 for null matches no
// position, so a list written for that recipient marks nobody as "you".
int EntryIndex(const NetPlayer* e) { return e ? int(e - g_netPlayers) : -1; }

float GapSince(float t) { return GetGameTime() - t; }

// A known address skips the whole table update and simply gets the accept again, so a repeated
// request neither takes a second slot nor counts the player twice.
void HandleJoinRequest(const NetPacket& packet) {
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  NetPlayer* entry = FindNetPlayerByAddress(&packet.peerAddress);
  const bool isNew = entry == nullptr;
  if (isNew) {
    // 2.
    if (g_serverInfo.players < g_serverInfo.maxPlayers) {
      // A slot must be both unused and unlisted; one that is still listed is not reused, even if
      // its player is gone.
      for (int i = 0; i < g_netPlayerCount && !entry; ++i)
        if (!g_netPlayers[i].used && !g_netPlayers[i].listed) entry = &g_netPlayers[i];
    }
    if (!entry) {
      BitStream reject;
      reject.BeginWrite();
      reject.WriteBit(false);
      reject.Finish();
      SendOnce(NET_MSG_JOIN_REJECT, packet.peerAddress, reject, packet.ReliableId());
      return;
    }
    // 3. Read into a fresh record first, so that a short request leaves the table alone.
    NetPlayer joiner;
    s.ReadString(joiner.name, sizeof joiner.name);
    s.ReadString(joiner.club, sizeof joiner.club);
    s.ReadString(joiner.country, sizeof joiner.country);
    s.ReadString(joiner.model, sizeof joiner.model);
    s.ReadString(joiner.skin, sizeof joiner.skin);
    const bool spectate = s.ReadBit();
    const uint32_t match = s.ReadBits(8);
    if (s.ReadPastEnd()) {
      Drop(packet, "short join request");
      return;
    }
    entry->Clear();
    std::memcpy(entry->name, joiner.name, sizeof joiner.name);
    std::memcpy(entry->club, joiner.club, sizeof joiner.club);
    std::memcpy(entry->country, joiner.country, sizeof joiner.country);
    // An empty model or skin keeps what Clear left in the entry instead of blanking it.
    if (joiner.model[0]) std::memcpy(entry->model, joiner.model, sizeof joiner.model);
    if (joiner.skin[0]) std::memcpy(entry->skin, joiner.skin, sizeof joiner.skin);
    entry->peerAddress = packet.peerAddress;
    entry->used = 1;
    entry->listed = 1;
    entry->status = uint8_t(match);
    // Someone who joins after the lobby phase or asks to spectate is entered as already finished.
    entry->finished = (g_netState != NS_HOST_LOBBY || spectate) ? 1 : 0;
    // 4.
    uint32_t colour = PLAYER_COLOURS[0];
    // Draws at random until the colour is free among the used entries. The limit matters once all
    // twelve are taken: the loop then ends after 100 draws and the last colour is shared.
    for (int tries = 0; tries < 100; ++tries) {
      colour = PLAYER_COLOURS[Rand() % 12];
      bool taken = false;
      for (int i = 0; i < g_netPlayerCount; ++i)
        if (&g_netPlayers[i] != entry && g_netPlayers[i].used && g_netPlayers[i].colour == colour) taken = true;
      if (!taken) break;
    }
    entry->colour = colour;
    ++g_serverInfo.players;
    BuildPlayerListText();
  }
  // 5.
  entry->lastPacketTime = GetGameTime();
  BitStream accept;
  accept.BeginWrite();
  WriteServerInfo(accept, g_serverInfo);
  const char* history = ChatGetHistoryText();
  const size_t historyLength = history ? std::strlen(history) : 0;
  // Keeps only the newest part of the history: with 700 characters the tail starts at offset 188
  // and holds the last 512.
  const char* tail = historyLength > size_t(kChatTailLength) ? history + historyLength - kChatTailLength : history;
  accept.WriteBits(uint32_t(tail ? std::strlen(tail) : 0), 32);
  accept.WriteString(tail ? tail : "");
  WritePlayerList(accept, EntryIndex(entry));
  accept.Finish();
  SendOnce(NET_MSG_JOIN_ACCEPT, packet.peerAddress, accept, packet.ReliableId());
  // 6.
  if (isNew) {
    // Only a new entry is announced, so repeats stay silent. The history was copied earlier, so
    // the accept does not contain this notice as well.
    const std::string notice = FillNetText(kStrNetPlayerJoined, entry->name);
    SendChatMessage("", notice.c_str(), nullptr);
  }
}

void HandleChatOnHost(const NetPacket& packet, NetPlayer&) {
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  char label[kChatLabelSize], text[kChatTextLimit];
  if (!ReadChatLine(s, label, text)) return Drop(packet, "short chat line");
  if (std::strstr(text, "forcestart") && g_netState == NS_HOST_LOBBY) {
    StartNetRace();
  } else if (std::strstr(text, "forcelobby")) {
    ReturnToLobby();
  } else {
    // The sender is left out because its own SendChatMessage has already shown the line.
    SendChatMessage(label, text, &packet.peerAddress);
  }
}

// Mirrors the body built by SendClientRunnerState: a loading bit that ends the message when set,
// then an out-of-race bit, then the runner state if that bit is clear. The first update without
// the loading bit marks the player as loaded.
void HandleRunnerUpdate(BitStream& s, NetPlayer& e) {
  const bool loading = s.ReadBit();
  e.loaded = loading ? 0 : 1;
  if (loading) return;
  e.outOfRace = s.ReadBit() ? 1 : 0;
  if (e.outOfRace)
    e.mapMismatch = 1;
  else
    ReadRunnerState(e, s);
}

void HandleJoinReply(const NetPacket& packet) {
  // A reference to the session's own pointer, so setting it to null clears the session too. Taking
  // the node out of the queue ends the repeats of the join request, whichever answer came.
  ReliableNode*& node = g_netSession.joinNode;
  if (node) {
    RemoveReliableNode(node);
    node->Release();
    node = nullptr;
  }
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  if (packet.type == NET_MSG_JOIN_REJECT) {
    s.ReadBit();
    ShowNetErrorBox(GetLangString(kStrNetGameFull));
    return;
  }
  ReadServerInfo(s, g_serverInfo);
  const uint32_t tailLength = s.ReadBits(32);
  // The stated length only sizes the buffer and is capped, so even a huge value allocates no more
  // than 513 characters.
  std::string tail(size_t(tailLength < uint32_t(kChatTailLength) ? tailLength : kChatTailLength) + 1, '\0');
  s.ReadString(tail.data(), int32_t(tail.size()));
  ChatSetHistoryText(tail.c_str());
  if (!ReadPlayerList(s)) Drop(packet, "bad player list in the join accept");
  // The address the host really answered from replaces the matching one in its server info. It is
  // turned to host byte order before the private-range test and before being stored.
  const uint32_t source = plat::NetToHost32(packet.peerAddress.addr);
  if (IsPrivateAddress(source))
    g_serverInfo.lanAddress = source;
  else
    g_serverInfo.internetAddress = source;
  if (g_messageBox && g_messageBox->IsOpen()) g_messageBox->SetText(nullptr);
  // Set before JoinRunningRace, because setting it afterwards would undo any state that call moves
  // on to.
  g_netState = NS_LOBBY;
  g_netSession.lastHostPacketTime = GetGameTime();
  if (g_serverInfo.phase == PHASE_RACING) JoinRunningRace();
}

void HandleLobbyState(const NetPacket& packet) {
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  ReadServerInfo(s, g_serverInfo);
  if (!ReadPlayerList(s)) Drop(packet, "bad player list in the lobby state");
  const float gap = GapSince(g_netSession.lastHostPacketTime);
  if (gap > kPacketGapWarning) InitLog("warning: large lobby packet time elapsed: %.1f\n", double(gap));
  g_netSession.lastHostPacketTime = GetGameTime();
  // Lobby states arrive about twice a second, so the map checksum is computed only when the course
  // path differs from the last one hashed.
  if (std::strcmp(g_serverInfo.coursePath, g_netSession.localDigestCourse) != 0) {
    CopyText(g_netSession.localDigestCourse, sizeof g_netSession.localDigestCourse, g_serverInfo.coursePath);
    ComputeMapChecksum(g_serverInfo.coursePath, g_localMapDigest);
  }
}

void HandleInGameState(const NetPacket& packet) {
  const float gap = GapSince(g_netSession.lastHostPacketTime);
  if (gap > kPacketGapWarning) InitLog("warning: large ingame packet time elapsed: %.1f\n", double(gap));
  // Noted before the loading test, so a client busy loading still records that the host is alive.
  g_netSession.lastHostPacketTime = GetGameTime();
  if (g_netState == NS_LOADING) return;
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  // A set bit means the host is still loading or waiting, and nothing follows it.
  if (s.ReadBit()) return;
  const float clock = s.ReadFloat();
  if (std::isfinite(clock)) NetSetHostClockSample(clock);
  // The message holds no count or indices: runner states follow in table order, so this table must
  // have the length and order of the host's.
  for (int i = 0; i < g_netPlayerCount; ++i) ReadRunnerState(g_netPlayers[i], s);
}

void HandleStartOffsets(const NetPacket& packet) {
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  // Entries the message does not cover keep their offsets.
  const int count = int(s.ReadBits(8));
  for (int i = 0; i < g_netPlayerCount && i < count; ++i) {
    const float offset = s.ReadFloat();
    // Offsets read before the message ran out stay applied.
    if (s.ReadPastEnd()) return Drop(packet, "short start offsets");
    // Beyond a day either way is no start time.
    g_netPlayers[i].startOffset = std::isfinite(offset) && std::fabs(offset) < 86400.0f ? offset : 0.0f;
  }
}

}  // namespace

const uint32_t PLAYER_COLOURS[12] = {
    Tone(0xffff0000u), Tone(0xff00ff00u), Tone(0xff0000ffu), Tone(0xff00ffffu),
    Tone(0xffff00ffu), Tone(0xffffff00u), Tone(0xffff8800u), Tone(0xff88ff00u),
    Tone(0xff00ff88u), Tone(0xff0088ffu), Tone(0xff8800ffu), Tone(0xffff0088u),
};

void BroadcastPacket(uint32_t type, const BitStream& stream, bool reliable, float expiry,
                     const plat::SockAddrIn* excluded) {
  // Each recipient gets a packet of its own, so reliable delivery is tracked per player. Entries
  // with address 0 have no remote end and are skipped; expiry matters only for reliable sends.
  for (int i = 0; i < g_netPlayerCount; ++i) {
    const NetPlayer& e = g_netPlayers[i];
    if (!e.used || e.peerAddress.addr == 0) continue;
    if (excluded && SameAddress(e.peerAddress, *excluded)) continue;
    if (reliable)
      SendReliable(type, e.peerAddress, stream, expiry);
    else
      SendOnce(type, e.peerAddress, stream);
  }
}

void MakeChatLabel(uint32_t colour, const char* name, char* out, int size) {
  // Six bytes is the least that holds the marker, four colour bytes and the terminator; a smaller
  // buffer gets an empty string.
  if (size < 6) {
    if (size > 0) out[0] = 0;
    return;
  }
  out[0] = 1;
  for (int i = 0; i < 4; ++i) {
    // A zero byte would end the string early, so it becomes 1: colour 0xff884800 is written as ff
    // 88 48 01.
    const uint8_t c = uint8_t(colour >> (24 - 8 * i));
    out[1 + i] = char(c ? c : 1);
  }
  CopyText(out + 5, unsigned(size - 5), name ? name : "");
}

void SendChatMessage(const char* label, const char* text, const plat::SockAddrIn* excluded) {
  // 1.
  char own[kChatLabelSize + 8];
  // An empty label is not the same as null: the join and leave notices pass "" and so go out
  // without a name.
  if (!label) {
    const NetPlayer* local = FindNetPlayerByAddress(nullptr);
    MakeChatLabel(local ? local->colour : 0xff000000u, local ? local->name : "", own, int(sizeof own));
    label = own;
  }
  if (!text) text = "";
  // 2.
  BitStream s;
  s.BeginWrite();
  s.WriteString(label);
  const size_t length = std::strlen(text);
  s.WriteBits(uint32_t(length > 0xffff ? 0xffff : length), 16);
  s.WriteString(text);
  s.Finish();
  // 3.
  if (NetIsServer())
    BroadcastPacket(NET_MSG_CHAT, s, true, kChatExpiry, excluded);
  else if (NetIsClient())
    SendReliable(NET_MSG_CHAT, g_netSession.serverAddress, s, kChatExpiry);
  // 4.
  ShowChatLine(label, text);
}

void WritePlayerList(BitStream& s, int recipient) {
  s.WriteBit(true);
  const bool lobby = g_netState == NS_HOST_LOBBY;
  s.WriteBit(lobby);
  // The count travels in 8 bits, hence the cap at 255; ReadPlayerList refuses more than
  // kMaxNetPlayerEntries.
  const int count = g_netPlayerCount > 255 ? 255 : g_netPlayerCount;
  s.WriteBits(uint32_t(count), 8);
  for (int i = 0; i < count; ++i) {
    const NetPlayer& e = g_netPlayers[i];
    s.WriteBit(e.used != 0);
    s.WriteBit(e.listed != 0);
    // An unlisted entry still takes its two bits, which keeps later players at the same position
    // on both ends.
    if (!e.listed) continue;
    s.WriteBit(i == recipient);
    // Shifted by one so that 255 fits in 7 bits: 0 goes out as 1, 1 as 2, and 255 as 256 & 0x7f =
    // 0. The reader subtracts one, and its cast turns -1 back into 255.
    if (lobby) s.WriteBits(uint32_t(e.status + 1) & 0x7fu, 7);
    s.WriteString(e.name);
    s.WriteString(e.club);
    s.WriteString(e.country);
    s.WriteString(e.model);
    s.WriteString(e.skin);
    s.WriteBits(e.colour, 32);
  }
}

// A clear first bit means that no list follows, which is valid. On false, entries may already have
// been changed, since fields are read straight into the table.
bool ReadPlayerList(BitStream& s) {
  if (!s.ReadBit()) return !s.ReadPastEnd();
  const bool lobby = s.ReadBit();
  const int count = int(s.ReadBits(8));
  if (s.ReadPastEnd() || count > kMaxNetPlayerEntries) return false;
  // The array is replaced only when the count changes, so repeated lists keep the other fields of
  // each entry. After a change, old pointers into the table are invalid.
  if (!g_netPlayers || g_netPlayerCount != count) {
    delete[] g_netPlayers;
    g_netPlayerCount = count;
    g_netPlayers = count ? new NetPlayer[size_t(count)] : nullptr;
    for (int i = 0; i < count; ++i) {
      std::memset(g_netPlayers[i].model, 0, sizeof g_netPlayers[i].model);
      std::memset(g_netPlayers[i].skin, 0, sizeof g_netPlayers[i].skin);
      g_netPlayers[i].colour = 0;
    }
  }
  for (int i = 0; i < count; ++i) {
    NetPlayer& e = g_netPlayers[i];
    e.used = s.ReadBit() ? 1 : 0;
    e.listed = s.ReadBit() ? 1 : 0;
    if (!e.listed) continue;
    const bool you = s.ReadBit();
    if (lobby) e.status = uint8_t(s.ReadBits(7) - 1);
    e.peerAddress = plat::SockAddrIn{};
    // A marker only: a client sends to nobody but the host.
    e.peerAddress.addr = you ? 0 : 1;
    s.ReadString(e.name, sizeof e.name);
    s.ReadString(e.club, sizeof e.club);
    s.ReadString(e.country, sizeof e.country);
    s.ReadString(e.model, sizeof e.model);
    s.ReadString(e.skin, sizeof e.skin);
    e.colour = s.ReadBits(32);
  }
  return !s.ReadPastEnd();
}

// Each player needs a separate stream, because the list marks the recipient's own entry. The
// message is sent without retries, as the next one half a second later replaces it.
void BroadcastLobbyState() {
  const float now = GetGameTime();
  if (now - g_netSession.broadcastTimer < kLobbyBroadcastInterval) return;
  g_netSession.broadcastTimer = now;
  for (int i = 0; i < g_netPlayerCount; ++i) {
    const NetPlayer& e = g_netPlayers[i];
    if (!e.used || e.peerAddress.addr == 0) continue;
    BitStream s;
    s.BeginWrite();
    WriteServerInfo(s, g_serverInfo);
    WritePlayerList(s, i);
    s.Finish();
    SendOnce(NET_MSG_LOBBY_STATE, e.peerAddress, s);
  }
}

void BroadcastInGameState() {
  const float now = GetGameTime();
  if (now - g_netSession.broadcastTimer < kInGameBroadcastInterval) return;
  g_netSession.broadcastTimer = now;
  // During these phases the message is a single set bit, which still shows clients that the host
  // is there.
  const bool loading = g_netState == NS_HOST_LOADING || g_netState == NS_HOST_WAITING;
  for (int r = 0; r < g_netPlayerCount; ++r) {
    const NetPlayer& recipient = g_netPlayers[r];
    if (!recipient.used || recipient.peerAddress.addr == 0) continue;
    BitStream s;
    s.BeginWrite();
    s.WriteBit(loading);
    if (!loading) {
      // The clock is sent relative to the recipient's own start: at race clock 95 with an offset
      // of 30 it gets 65.
      s.WriteFloat(g_netRaceClock - recipient.startOffset);
      for (int i = 0; i < g_netPlayerCount; ++i)
        WriteRunnerState(g_netPlayers[i], s, &recipient, recipient.outOfRace != 0);
    }
    s.Finish();
    SendOnce(NET_MSG_INGAME_STATE, recipient.peerAddress, s);
  }
}

void SendClientStatus() {
  const float now = GetGameTime();
  if (now - g_netSession.clientSendTimer < kStatusInterval) return;
  g_netSession.clientSendTimer = now;
  const int compare = NetCompareMapDigest();
  BitStream s;
  s.BeginWrite();
  // A negative result is sent as 255. The host stores this byte as the player's status and passes
  // it on in the player list.
  s.WriteBits(compare == 0 ? 0u : (compare > 0 ? 1u : 255u), 8);
  s.Finish();
  SendOnce(NET_MSG_CLIENT_STATUS, g_netSession.serverAddress, s);
}

void SendClientRunnerState() {
  NetPlayer* local = FindNetPlayerByAddress(nullptr);
  if (!local) return;
  const float now = GetGameTime();
  // A finished runner reports once a second instead of five times. The timer is the one
  // SendClientStatus uses, so the two share a single pace.
  const float interval = local->finished ? kFinishedRunnerInterval : kRunnerInterval;
  if (now - g_netSession.clientSendTimer < interval) return;
  g_netSession.clientSendTimer = now;
  BitStream s;
  s.BeginWrite();
  const bool loading = g_netState == NS_LOADING;
  s.WriteBit(loading);
  if (!loading) {
    const bool out = g_netState == NS_WATCHING;
    s.WriteBit(out);
    if (!out) {
      // Without a motion object the snapshot is skipped and the values already in the entry are
      // sent.
      if (GetPlayerMotion()) TakeLocalRunnerSnapshot(*local, *GetPlayerMotion());
      WriteRunnerState(*local, s, nullptr, false);
    }
  }
  s.Finish();
  SendOnce(NET_MSG_RUNNER_UPDATE, g_netSession.serverAddress, s);
}

void HandleHostPacket(const NetPacket& packet) {
  if (g_netState == NS_HOST_CLOSING) return;
  if (packet.type == NET_MSG_INFO_QUERY) {
    BitStream s;
    s.BeginWrite();
    s.WriteBits(kProtocolId, 32);
    WriteServerInfo(s, g_serverInfo);
    s.Finish();
    SendOnce(NET_MSG_INFO_REPLY, packet.peerAddress, s);
    return;
  }
  // Info queries and join requests are answered before the sender lookup, since they come from
  // peers not yet in the table. The types listed next need a known player; others are ignored
  // without a log line.
  if (packet.type == NET_MSG_JOIN_REQUEST) return HandleJoinRequest(packet);
  if (packet.type != NET_MSG_CHAT && packet.type != NET_MSG_CLIENT_STATUS && packet.type != NET_MSG_LEAVE &&
      packet.type != NET_MSG_RUNNER_UPDATE)
    return;
  NetPlayer* sender = FindNetPlayerByAddress(&packet.peerAddress);
  if (!sender || sender->peerAddress.addr == 0) {
    // A repeated leave finds nobody; anything else from a stranger is not ours to read.
    if (packet.type != NET_MSG_LEAVE) Drop(packet, "not a player of this game");
    return;
  }
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  switch (packet.type) {
    case NET_MSG_CHAT:
      HandleChatOnHost(packet, *sender);
      break;
    case NET_MSG_CLIENT_STATUS: {
      const uint32_t status = s.ReadBits(8);
      if (s.ReadPastEnd()) return Drop(packet, "short status");
      const float gap = GapSince(sender->lastPacketTime);
      if (gap > kPacketGapWarning)
        InitLog("warning: large lobby packet time elapsed for client %s: %.1f\n", sender->name, double(gap));
      sender->lastPacketTime = GetGameTime();
      sender->status = uint8_t(status);
      break;
    }
    case NET_MSG_LEAVE: {
      // The text is built first because the name lives in the entry being removed.
      const std::string notice = FillNetText(kStrNetPlayerLeft, sender->name);
      RemoveNetPlayer(EntryIndex(sender));
      BuildPlayerListText();
      SendChatMessage("", notice.c_str(), nullptr);
      break;
    }
    case NET_MSG_RUNNER_UPDATE: {
      // Relies on the order of the state values: anything below NS_HOST_LOADING is before the
      // race. While the host itself loads, the update only refreshes the player's packet time and
      // its body is ignored.
      if (g_netState < NS_HOST_LOADING) return;
      const float gap = GapSince(sender->lastPacketTime);
      if (gap > kPacketGapWarning)
        InitLog("warning: large ingame packet time elapsed for client %s: %.1f\n", sender->name, double(gap));
      sender->lastPacketTime = GetGameTime();
      if (g_netState == NS_HOST_LOADING) return;
      HandleRunnerUpdate(s, *sender);
      break;
    }
    default:
      break;
  }
}

void HandleClientPacket(const NetPacket& packet) {
  if (!SameAddress(packet.peerAddress, g_netSession.serverAddress)) {
    // Info messages are ordinary server-browser traffic from other machines, so they are passed
    // over without a log line.
    if (packet.type != NET_MSG_INFO_REPLY && packet.type != NET_MSG_INFO_QUERY)
      Drop(packet, "not from the host of this game");
    return;
  }
  const int state = g_netState;
  switch (packet.type) {
    case NET_MSG_JOIN_ACCEPT:
    case NET_MSG_JOIN_REJECT:
      // Only a joining client reacts, so a second accept cannot reset a lobby or race already
      // entered.
      if (state == NS_JOINING) HandleJoinReply(packet);
      break;
    case NET_MSG_CHAT: {
      BitStream s;
      s.InitFromPacket(packet);
      s.BeginRead();
      char label[kChatLabelSize], text[kChatTextLimit];
      if (!ReadChatLine(s, label, text)) return Drop(packet, "short chat line");
      ShowChatLine(label, text);
      break;
    }
    case NET_MSG_LOBBY_STATE:
      if (state == NS_LOBBY) HandleLobbyState(packet);
      break;
    case NET_MSG_HOST_CLOSING:
      // A box that is already open keeps its text, so a repeated closing message does not raise
      // the error again.
      if (g_messageBox && g_messageBox->IsOpen()) break;
      if (state == NS_FAILED) break;
      ShowNetErrorBox(GetLangString(kStrNetHostClosed));
      break;
    case NET_MSG_RACE_START:
      if (state == NS_LOBBY) HandleRaceStart();
      break;
    case NET_MSG_START_OFFSETS:
      HandleStartOffsets(packet);
      break;
    case NET_MSG_INGAME_STATE:
      if (state >= NS_LOADING && state <= NS_WATCHING) HandleInGameState(packet);
      break;
    case NET_MSG_BACK_TO_LOBBY:
      // The flag is cleared together with the race, so a repeated message does not call
      // InGame::Uninit twice. This happens even for states that then stay where they are.
      if (g_netRaceActive) {
        g_netRaceActive = 0;
        InGame::Uninit();
      }
      // A leaving client keeps leaving; one not yet in the game has no lobby to go back to.
      if (state == NS_JOINING || state == NS_FAILED || state == NS_LEAVING) break;
      g_netState = NS_LOBBY;
      MpScreenToLobby();
      break;
    default:
      break;
  }
}

// Takes over the socket and closes it whether or not the id matches. The id follows the datagram
// header and must equal this game's; the answer is "ok" and the id as a signed number, so
// 0xffffffff gives "ok-1". The longest answer has 13 characters and fits the buffer.
void SendVerifyReply(const NetPacket&, plat::Socket socket, const plat::SockAddrIn&, const uint8_t* bytes,
                     int32_t count) {
  if (bytes && count >= kDatagramHeaderSize) {
    BitStream s;
    s.InitFromBytes(bytes + kDatagramHeaderSize, count - kDatagramHeaderSize);
    s.BeginRead();
    const uint32_t id = s.ReadBits(32);
    if (!s.ReadPastEnd() && id == g_serverInfo.gameId) {
      char reply[24];
      const int n = std::snprintf(reply, sizeof reply, "ok%d", int32_t(g_serverInfo.gameId));
      NetSocketSend(socket, reply, n);
    }
  }
  NetSocketClose(socket);
}
