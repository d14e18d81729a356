/*
 * Registers a hosted game with the master server by an HTTP form upload and reads the short answer
 * back from a temporary file. StartMasterUpdate or SendMasterUpdate begins a transfer,
 * PollMasterUpdate must then be called until it returns false, and AbortMasterUpdate ends one
 * early. The file-level flags allow one transfer at a time and carry the outcome from one update
 * to the next. A refusal stops StartMasterUpdate from sending again until ResetMasterUpdate.
 */
#include "net/master_update.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/log.h"
#include "net/bit_stream.h"
#include "net/http_upload.h"
#include "net/master_server.h"
#include "net/net_packet.h"
#include "services/string_keys.h"
#include "services/strings.h"

namespace {

constexpr int kFieldCount = 12;
constexpr int kPublicIpChars = 27;
constexpr int kReplyPeek = 199;
// Largest encoded challenge: the header and a short finished stream.
constexpr int kMaxChallengeBytes = 64;

bool g_inFlight = false;
bool g_pending = false;
bool g_done = false;
bool g_verified = true;
char g_publicIp[kPublicIpChars + 1] = "";
FILE* g_reply = nullptr;

// The stream is closed before the file is removed, since some platforms refuse to delete an open
// file. Calling it with no reply open is harmless and still clears a leftover file.
void CloseReply() {
  if (g_reply) std::fclose(g_reply);
  g_reply = nullptr;
  std::remove(kMasterReplyFile);
}

// The challenge: a type-1 datagram whose body holds the game id, as lower-case hex.
void EncodeChallenge(uint32_t gameId, char* out, size_t size) {
  BitStream s;
  s.BeginWrite();
  s.WriteBits(gameId, 32);
  s.Finish();
  const plat::SockAddrIn nowhere{};
  NetPacket packet(NET_MSG_MASTER_VERIFY, nowhere, s);
  uint8_t bytes[kMaxChallengeBytes];
  int32_t n = 0;
  if (packet.GetWireSize() <= kMaxChallengeBytes) n = packet.Serialize(bytes);
  out[0] = 0;
  // Each byte needs two digits plus the terminator, so the full 64 bytes fit the caller's 129
  // characters exactly. A packet above the limit leaves n at 0 and the text empty.
  for (int32_t i = 0; i < n && size_t(i) * 2 + 2 < size; ++i) std::snprintf(out + i * 2, 3, "%02x", bytes[i]);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

}  // namespace

void ResetMasterUpdate() {
  g_inFlight = false;
  g_pending = false;
  g_done = false;
  g_verified = true;
  g_publicIp[0] = 0;
}

// True does not mean that a transfer is running: after a refusal nothing is sent.
// IsMasterUpdateBusy tells the difference.
bool StartMasterUpdate(const ServerInfo& game) {
  if (g_inFlight) return false;
  if (!g_verified) return true;
  return SendMasterUpdate(game);
}

// False only while an upload is busy. Without a host or a reply file it returns true and leaves
// the flags as they were.
bool SendMasterUpdate(const ServerInfo& game) {
  if (g_inFlight || g_httpUpload.IsBusy()) return false;
  // 1.
  CloseReply();
  const bool dedicated = (game.flags & SERVER_DEDICATED) != 0;
  char vn[16], cp[16], mp[16], st[16], gi[16];
  std::snprintf(vn, sizeof vn, "%u", unsigned(kProtocolId));
  // A dedicated server's own entry is taken off both counts: 5 players of 9 go out as 4 of 8.
  std::snprintf(cp, sizeof cp, "%d", int(game.players) - (dedicated ? 1 : 0));
  std::snprintf(mp, sizeof mp, "%d", int(game.maxPlayers) - (dedicated ? 1 : 0));
  std::snprintf(st, sizeof st, "%d", int(game.phase));
  std::snprintf(gi, sizeof gi, "%u", unsigned(game.gameId));
  char vp[kMaxChallengeBytes * 2 + 1] = "";
  char vr[24] = "";
  // The challenge goes out until a first transfer has ended or been aborted; later updates send
  // both fields empty. The id is printed signed here but unsigned in gi, so 4294967295 becomes
  // "ok-1" beside "4294967295".
  if (!g_done) {
    EncodeChallenge(game.gameId, vp, sizeof vp);
    std::snprintf(vr, sizeof vr, "ok%d", int32_t(game.gameId));
  }
  static const char* const kNames[kFieldCount] = {"sv", "vn", "sn", "mn", "cp", "mp",
                                                  "st", "as", "pl", "gi", "vp", "vr"};
  // The order must follow kNames entry by entry, as the two arrays are paired by index.
  const char* values[kFieldCount] = {"2.2", vn, game.name, game.coursePath, cp, mp, st,
                                     (game.flags & SERVER_SPECTATORS) ? "1" : "0",
                                     game.playerList ? game.playerList : "", gi, vp, vr};
  // 2.
  const MasterServerSettings where = LoadMasterServerSettings();
  if (!where.host[0]) return true;  // no master server is set: nothing to register with
  g_reply = std::fopen(kMasterReplyFile, "w+b");
  if (!g_reply) {
    ErrorLog("could not create %s for the master server's answer\n", kMasterReplyFile);
    return true;
  }
  g_httpUpload.Start(kNames, values, kFieldCount, nullptr, nullptr, 0, where.host, where.updatePath, g_reply);
  g_inFlight = true;
  g_pending = true;
  return true;
}

// Returns 0 while the transfer runs, leaving all state alone. Any other result ends it, and only 1
// has its answer read.
int ParseMasterReply() {
  // 1.
  const int r = g_httpUpload.Poll();
  if (r == 0) return 0;
  if (r == -1) ErrorLog("ERROR comp %d downloading master update\n", 167);
  // 2.
  if (r == 1 && g_reply) {
    char text[kReplyPeek + 1] = "";
    std::fflush(g_reply);
    std::rewind(g_reply);
    // At most 199 bytes are read into 200, so the terminator always fits, even after an empty
    // answer.
    text[std::fread(text, 1, kReplyPeek, g_reply)] = 0;
    if (StartsWithNoCase(text, "010")) {
      ErrorLog("%s%s%s", GetLangString(kStrBrowserTooOldStart), "1.320, sv2.2", GetLangString(kStrBrowserTooOldEnd));
    } else if (std::strncmp(text, "020", 3) == 0) {
      InitLog("MasterServer verification failed!\n");
      // Stays false until ResetMasterUpdate, so a later "110" answer is ignored.
      g_verified = false;
    } else if (std::strncmp(text, "110", 3) == 0 && g_verified) {
      // Cleared first, so an accepted answer without "ip:" leaves no older address behind.
      g_publicIp[0] = 0;
      if (const char* ip = std::strstr(text, "ip:")) {
        ip += 3;
        int n = 0;
        // The address ends at a space, or at the end of the answer's line.
        while (ip[n] && !std::isspace(static_cast<unsigned char>(ip[n])) && n < kPublicIpChars) {
          g_publicIp[n] = ip[n];
          ++n;
        }
        g_publicIp[n] = 0;
      }
    }
  }
  // 3.
  CloseReply();
  g_inFlight = false;
  g_pending = false;
  g_httpUpload.Close();
  g_done = true;
  return r;
}

bool PollMasterUpdate() {
  if (g_pending) ParseMasterReply();
  return g_inFlight;
}

void AbortMasterUpdate() {
  if (!g_pending || !g_inFlight) return;
  // The upload was given g_reply to write to, so it is stopped before that file is closed.
  g_httpUpload.Close();
  CloseReply();
  g_inFlight = false;
  g_pending = false;
  g_done = true;
}

bool IsMasterUpdateBusy() { return g_inFlight; }
bool IsMasterUpdateDone() { return g_done; }
// g_verified starts out true, so g_done is what keeps this false before the first update has
// ended.
bool IsMasterVerified() { return g_done && g_verified; }
const char* GetMasterPublicIp() { return g_publicIp; }
