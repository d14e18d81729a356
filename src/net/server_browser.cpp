/*
 * Finds network games through a downloaded master list and LAN broadcasts, shows them in one table
 * and records which one to join. A refresh request is only a flag; UpdateServerList turns it into
 * a download and a series of broadcasts, then polls both on later frames. ParseServerList replaces
 * the whole table, while OnLanServerReply merges single answers into it by game id.
 * RenderServerList notes the row under the mouse, and the next UpdateServerList uses that for
 * clicks. A join copies address, course path and digest into g_browser, where the getters find
 * them after the table is gone.
 */
#include "net/server_browser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/game_time.h"
#include "app/log.h"
#include "framework/input.h"
#include "net/bit_stream.h"
#include "net/http_download.h"
#include "net/master_server.h"
#include "net/net_packet.h"
#include "net/net_socket.h"
#include "platform/sockets.h"
#include "screens/select_draw.h"
#include "services/hash.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_edit_field.h"
#include "ui/message_box.h"
#include "ui/text2d.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

// Keys of the master list document, by hash.
constexpr uint32_t kKeyGameCount = 0xb86c355au;
constexpr uint32_t kKeyNextGame = 0x40ac3dd2u;
constexpr uint32_t kKeyGameId = 0x87d000cau;
constexpr uint32_t kKeyInternetAddress = 0x4b388a5cu;
constexpr uint32_t kKeyListValue = 0x4671ae97u;
constexpr uint32_t kKeyName = 0x8d39bde6u;
constexpr uint32_t kKeyCoursePath = 0x16c4756au;
constexpr uint32_t kKeyPlayers = 0xa0133619u;
constexpr uint32_t kKeyMaxPlayers = 0xccf73ef5u;
constexpr uint32_t kKeyPhase = 0xba4b77efu;
constexpr uint32_t kKeySpectators = 0xe8a5b913u;
constexpr uint32_t kKeyPlayerList = 0x0b3b6548u;

// Also bounds the counts before they are narrowed to the 8-bit fields of a row.
constexpr int kMaxPlayersPerGame = 32;
constexpr int kAddressChars = 31;
constexpr int kCoursePathChars = 127;

// Layout in design units.
constexpr int kCellW = 8, kCellH = 12, kLine = 12 + 3;
constexpr int kX0 = 110, kY0 = 100;
constexpr int kListLines = 11;
constexpr int kButtonCellW = 9, kButtonCellH = 12, kButtonSpacing = 3;
constexpr int kButtonX = 100, kButtonY = 250, kButtonCells = 10, kButtonH = 20;
constexpr int kFieldX = 615, kFieldY = 225, kFieldCellW = 7, kFieldCellH = 10, kFieldCells = 22, kFieldChars = 21;
constexpr uint32_t kBlack = 0xff000000u;

struct Widgets {
  GuiButton refresh, join, joinAddress;
  GuiEditField address{kFieldChars};
};

// The table owns its rows and the playerList text of each, which FreeRows deletes by hand. Rows
// from 0 to count - 1 are in use, the rest up to capacity are spare for LAN answers, and a
// selection of -1 means none.
struct Browser {
  std::unique_ptr<ServerInfo[]> rows;
  int count = 0;
  int capacity = 0;
  int selection = -1;
  // Written while drawing and read by the following update, so the row count may have changed in
  // between and the index is checked again before use.
  int hoverRow = -1;
  bool refreshRequested = false;
  bool downloading = false;
  float lastBroadcast = 0;
  int broadcastsLeft = 0;
  // Far in the past, so that the LAN-only period in Joinable does not apply before the first
  // refresh.
  float refreshTime = -1e9f;
  char localFile[32] = "getservers";
  // Numbers the temporary files: the first download keeps the plain name, the second writes
  // getservers2.tmp.
  unsigned downloadsMade = 0;
  char joinAddress[kAddressChars + 1] = "";
  char joinCoursePath[kCoursePathChars + 1] = "";
  uint8_t joinDigest[16] = {};
  std::unique_ptr<Widgets> widgets;
};
Browser g_browser;

void FreeRows() {
  Browser& b = g_browser;
  // The texts go first, because resetting the array loses the only pointers to them. Spare rows
  // are included, where delete[] on a null pointer does nothing.
  for (int i = 0; i < b.capacity; ++i) delete[] b.rows[i].playerList;
  b.rows.reset();
  b.count = 0;
  b.capacity = 0;
  b.selection = -1;
}

// Discards the old table together with its selection and leaves count at 0, so the caller sets
// count afterwards.
void MakeRows(int capacity) {
  FreeRows();
  g_browser.rows = std::make_unique<ServerInfo[]>(size_t(capacity));
  g_browser.capacity = capacity;
}

// Cuts a text that is too long and always terminates it: "abcdef" into 4 bytes gives "abc". The
// size must be at least 1, since the terminator is written in any case.
void Copy(char* out, size_t size, const char* in) {
  size_t i = 0;
  for (; in[i] && i + 1 < size; ++i) out[i] = in[i];
  out[i] = 0;
}

// A decimal number from the list; anything that is no number counts as 0, and a number too
// large for 32 bits as the largest.
uint32_t ParseNumber(const char* text) {
  // strtoull would accept leading blanks and a minus sign and turn "-1" into a huge number; here
  // that gives 0. Digits followed by other text still count, so "12x" is 12.
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
  const unsigned long long v = std::strtoull(text, nullptr, 10);
  return v > 0xffffffffull ? 0xffffffffu : uint32_t(v);
}

void ApplyGameKey(ServerInfo& row, uint32_t key, const char* value) {
  switch (key) {
    case kKeyGameId: row.gameId = ParseNumber(value); break;
    case kKeyInternetAddress: row.internetAddress = ParseNumber(value); break;
    case kKeyListValue: row.masterListValue = ParseNumber(value); break;
    case kKeyName: Copy(row.name, sizeof row.name, value); break;
    case kKeyCoursePath: Copy(row.coursePath, sizeof row.coursePath, value); break;
    // Limited before the cast: 300 becomes 32, where the bare cast to 8 bits would leave 44.
    case kKeyPlayers: row.players = uint8_t(std::min<uint32_t>(ParseNumber(value), kMaxPlayersPerGame)); break;
    case kKeyMaxPlayers: row.maxPlayers = uint8_t(std::min<uint32_t>(ParseNumber(value), kMaxPlayersPerGame)); break;
    case kKeyPhase: {
      // A phase the game does not know is shown, and treated, as closed.
      const uint32_t phase = ParseNumber(value);
      row.phase = phase <= PHASE_RACING ? phase : PHASE_CLOSED;
      break;
    }
    case kKeySpectators:
      if (ParseNumber(value) != 0)
        row.flags |= SERVER_SPECTATORS;
      else
        row.flags &= uint8_t(~SERVER_SPECTATORS);
      break;
    case kKeyPlayerList: {
      // A record may repeat this key; the later text replaces the earlier one, which would
      // otherwise leak.
      delete[] row.playerList;
      const size_t n = std::strlen(value);
      row.playerList = new char[n + 1];
      std::memcpy(row.playerList, value, n + 1);
      break;
    }
    // Unknown keys are passed over, so a list with additional fields still loads.
    default: break;
  }
}

// Takes the address in host byte order, highest byte first. The longest result is 15 characters
// and a terminator, which fits the buffers of both callers.
void FormatAddress(uint32_t a, char* out, size_t size) {
  std::snprintf(out, size, "%u.%u.%u.%u", unsigned(a >> 24), unsigned((a >> 16) & 255), unsigned((a >> 8) & 255),
                unsigned(a & 255));
}

void ShowMessage(const char* text) {
  if (!g_messageBox) return;
  g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), true, nullptr);
  g_messageBox->SetText(text);
  g_messageBox->SetOneButton(GetLangString(kStrOk));
}

bool Joinable(const ServerInfo& row, float now) {
  if (row.phase == PHASE_CLOSED) return false;
  if (row.phase == PHASE_RACING && !(row.flags & SERVER_SPECTATORS)) return false;
  // Shortly after a refresh only rows with a LAN address can be joined. An answer arriving in that
  // time fills in lanAddress, which the join then prefers to the internet address.
  if (now - g_browser.refreshTime < kLanOnlyJoinTime && row.lanAddress == 0) return false;
  return true;
}

// Only the upper end and the empty table are handled; a selection of -1 in a filled table stays as
// it is.
void ClampSelection() {
  Browser& b = g_browser;
  if (b.count == 0)
    b.selection = -1;
  else if (b.selection >= b.count)
    b.selection = b.count - 1;
}

const char* PhaseText(uint32_t phase) {
  static const uint32_t kKeys[3] = {kStrBrowserPhaseClosed, kStrBrowserPhaseLobby, kStrBrowserPhaseRacing};
  return GetLangString(kKeys[phase <= PHASE_RACING ? phase : PHASE_CLOSED]);
}

uint32_t PhaseColour(const ServerInfo& row) {
  // The colours carry alpha in the top byte: closed is a faint grey, racing is green when
  // spectators are admitted and red when they are not.
  if (row.phase == PHASE_CLOSED) return 0x7f444444u;
  if (row.phase == PHASE_RACING) return (row.flags & SERVER_SPECTATORS) ? 0xcf00cc00u : 0xcfcc0000u;
  return kBlack;
}

// One field of a player-list group, ended by CR; false at the end of the text.
bool NextField(const char*& p, char* out, size_t size) {
  // Only the end of the text gives false. An empty field, a CR straight away, gives true and an
  // empty string, which keeps the groups of three in step.
  if (!*p) return false;
  size_t n = 0;
  // Characters that do not fit are dropped but still consumed, so the next call starts at the next
  // field and not in the middle of this one.
  for (; *p && *p != '\r'; ++p)
    if (n + 1 < size) out[n++] = *p;
  out[n] = 0;
  if (*p == '\r') ++p;
  return true;
}

// Draws downwards from a moving y, so a missing internet or LAN address leaves no gap and the
// lines below move up.
void DrawSelectedRow(gfx::Device* d, const ServerInfo& row) {
  int y = 280 + kLine;
  Text(d, row.name, kX0, y, kCellW, kCellH, kBlack, 63);
  y += kLine;
  char line[160];
  char address[24];
  if (row.internetAddress) {
    FormatAddress(row.internetAddress, address, sizeof address);
    std::snprintf(line, sizeof line, "%s (Internet)", address);
    Text(d, line, kX0, y, kCellW, kCellH, 0x7f000000u);
    y += kLine;
  }
  if (row.lanAddress) {
    FormatAddress(row.lanAddress, address, sizeof address);
    std::snprintf(line, sizeof line, "%s (LAN)", address);
    Text(d, line, kX0, y, kCellW, kCellH, 0x7f000000u);
    y += kLine;
  }
  std::snprintf(line, sizeof line, "%s ", PhaseText(row.phase));
  if (row.phase == PHASE_RACING) {
    // The spectator note is appended behind the phase text, with only the rest of the buffer
    // offered to Copy.
    const size_t n = std::strlen(line);
    Copy(line + n, sizeof line - n,
         GetLangString((row.flags & SERVER_SPECTATORS) ? kStrBrowserSpectatorsWelcome : kStrBrowserNoSpectators));
  }
  Text(d, line, kX0, y, kCellW, kCellH, kBlack);
  y += kLine;
  if (row.phase == PHASE_RACING) {
    const char* course = row.coursePath;
    // Drops the first three path parts: "maps/intro/events/Intro/day1/Course00.course" is shown as
    // "Intro/day1/Course00.course". With fewer than three slashes the pointer becomes null and the
    // line stays blank.
    for (int slashes = 0; course && slashes < 3; ++slashes) {
      course = std::strchr(course, '/');
      if (course) ++course;
    }
    if (course) Text(d, course, kX0, y, kCellW, kCellH, kBlack);
    y += kLine;
  }
  int shown = 0;
  const char* p = row.playerList ? row.playerList : "";
  char name[64], country[64], club[64];
  while (shown < kListLines && NextField(p, name, sizeof name)) {
    NextField(p, country, sizeof country);
    NextField(p, club, sizeof club);
    std::snprintf(line, sizeof line, "%s (%s)", name, club);
    Text(d, line, kX0 + 3 * kCellW, y, kCellW, kCellH, kBlack, 40);
    if (gfx::Texture* flag = GetFlagTexture(country))
      blit2DTextureFull(d, flag, DesignRect(kX0, y, kX0 + 2 * kCellW, y + 2 * kCellW), 0xffffffffu, 0, nullptr);
    y += kLine;
    ++shown;
  }
  // Compares with the announced number of players, not with the list: 14 players with 11 shown
  // gives "<3 more>", and 5 players without a list give "<5 more>".
  if (shown < row.players) {
    std::snprintf(line, sizeof line, "<%d more>", row.players - shown);
    Text(d, line, kX0, y, kCellW, kCellH, kBlack);
  }
}

}  // namespace

void InitServerList() {
  Browser& b = g_browser;
  FreeRows();
  b.joinAddress[0] = 0;
  b.joinCoursePath[0] = 0;
  std::memset(b.joinDigest, 0, sizeof b.joinDigest);
  // Nothing is sent here; the download and the broadcasts begin with the next UpdateServerList.
  b.refreshRequested = true;
  b.widgets = std::make_unique<Widgets>();
  Widgets& w = *b.widgets;
  const int cw = ScaleX(kButtonCellW), ch = ScaleY(kButtonCellH), sp = ScaleY(kButtonSpacing);
  const int buttonW = kButtonCells * kButtonCellW;
  w.refresh.Setup(DesignRect(kButtonX, kButtonY, kButtonX + buttonW, kButtonY + kButtonH), cw, ch, sp, kBlack);
  w.refresh.SetTextId(kStrBrowserRefresh);
  w.refresh.SetTooltipId(kStrBrowserRefreshTip);
  // Two cells to the right of the refresh button: 100 + 90 + 18 = 208 design units.
  const int joinX = kButtonX + buttonW + 2 * kButtonCellW;
  w.join.Setup(DesignRect(joinX, kButtonY, joinX + buttonW, kButtonY + kButtonH), cw, ch, sp, kBlack);
  w.join.SetTextId(kStrBrowserJoin);
  w.join.SetTooltipId(kStrBrowserJoinTip);
  for (GuiButton* button : {&w.refresh, &w.join}) button->SetColors(0xff000000u, 0x8fffffffu);
  w.address.Setup(DesignRect(kFieldX, kFieldY, kFieldX + kFieldCells * kFieldCellW, kFieldY + kFieldCellH + 4),
                  ScaleX(kFieldCellW), ScaleY(kFieldCellH), ScaleY(2));
  const int joinAddressY = kFieldY + 2 * (kFieldCellH + kButtonSpacing);
  w.joinAddress.Setup(DesignRect(kFieldX, joinAddressY, kFieldX + buttonW + 4 * kButtonCellW, joinAddressY + kButtonH),
                      cw, ch, sp, kBlack);
  w.joinAddress.SetTextId(kStrBrowserJoinAddress);
  w.joinAddress.SetTooltipId(kStrBrowserJoinAddressTip);
  w.joinAddress.SetColors(0xff000000u, 0x8fffffffu);
}

void UninitServerList() {
  Browser& b = g_browser;
  b.widgets.reset();
  // An unfinished download is closed before its file is removed. The join fields are left alone,
  // so the getters still answer once the browser is closed.
  if (b.downloading) {
    HttpDownloadClose();
    std::remove(b.localFile);
    b.downloading = false;
  }
  FreeRows();
}

void RequestServerListRefresh() { g_browser.refreshRequested = true; }

void StartServerListDownload() {
  Browser& b = g_browser;
  // A running download is kept, and the present rows with it; a second request starts nothing new
  // here.
  if (b.downloading) return;
  // 1.
  FreeRows();
  // 2.
  const MasterServerSettings where = LoadMasterServerSettings();
  if (!where.host[0]) return;  // no master server is set: the LAN search alone
  // 3.
  char query[64];
  std::snprintf(query, sizeof query, "sv=2.2&vn=%u", unsigned(kProtocolId));
  char encoded[192];
  UrlEncode(encoded, sizeof encoded, query, false);
  // Sized from both parts, with room for the question mark and the terminator, so the target is
  // never cut.
  char target[sizeof where.listPath + sizeof encoded + 2];
  std::snprintf(target, sizeof target, "%s?%s", where.listPath, encoded);
  // 4. A fresh name each time, so that a late write of an abandoned download hits nothing.
  if (b.downloadsMade++ > 0) std::snprintf(b.localFile, sizeof b.localFile, "getservers%u.tmp", b.downloadsMade);
  HttpDownloadStart(b.localFile, where.host, target);
  b.downloading = true;
}

void PollServerListDownload(float dt) {
  Browser& b = g_browser;
  if (!b.downloading) return;
  // 1.
  const int r = HttpDownloadPoll(dt);
  // 0 means still running. Every other result goes on to the cleanup at the end, so a failed
  // download is not polled again.
  if (r == 0) return;
  // 2.
  if (r == -1) {
    ErrorLog("ERROR comp %d downloading server list\n", 257);
    const char* error = HttpDownloadGetError();
    ShowMessage(error ? error : GetLangString(kStrBrowserDownloadFailed));
  }
  // 3.
  if (r == 1) {
    if (FILE* f = std::fopen(b.localFile, "rb")) {
      char head[11] = "";
      // At most 10 bytes are read into 11, so the terminator fits even when the file is shorter or
      // empty.
      head[std::fread(head, 1, 10, f)] = 0;
      if (std::tolower(static_cast<unsigned char>(head[0])) == '0' && head[1] == '1' && head[2] == '0') {
        char text[512];
        std::snprintf(text, sizeof text, "%s%s%s", GetLangString(kStrBrowserTooOldStart), "1.320, sv2.2",
                      GetLangString(kStrBrowserTooOldEnd));
        ShowMessage(text);
      }
      // The check above consumed up to 10 bytes; without going back the parser would miss the
      // first key. Parsing goes ahead even after the message about the version.
      std::rewind(f);
      ParseServerList(f);
      std::fclose(f);
    }
    if (b.count > 0) b.selection = std::clamp(b.selection, 0, b.count - 1);
  }
  // 4.
  b.downloading = false;
  // Closed before the removal, as some platforms refuse to delete a file that is still open.
  HttpDownloadClose();
  std::remove(b.localFile);
}

void ParseServerList(FILE* file) {
  Browser& b = g_browser;
  // 1.
  b.broadcastsLeft = kLanBroadcasts;
  // LAN rows that arrived during the download are lost here too. The broadcast count was refilled
  // just before, so those servers are asked again and return.
  FreeRows();
  // 2.
  char key[64], value[2048];
  int announced = 0;
  int row = -1;  // the row the record keys fill; -1 before the first start key
  bool inRecord = false;
  while (file && ReadKeyValueLines(file, key, sizeof key, value, sizeof value)) {
    const uint32_t hash = HashString(key);
    // This key has to precede the records: until it has made a table, capacity is 0 and start keys
    // are ignored. A repeated count key begins the table anew.
    if (hash == kKeyGameCount) {
      const uint32_t n = ParseNumber(value);
      announced = int(std::min<uint32_t>(n, kMaxListedGames));
      if (n > uint32_t(kMaxListedGames)) InitLog("master list announces %u games, keeping %d\n", unsigned(n), announced);
      // The additional rows are room for LAN games the master list does not contain;
      // OnLanServerReply appends them behind the announced ones.
      MakeRows(announced + kLanExtraRows);
      b.count = announced;
      row = -1;
      inRecord = false;
    } else if (hash == kKeyNextGame) {
      // Records beyond the announced count are skipped whole.
      inRecord = b.capacity > 0 && row + 1 < announced;
      // With 2 games announced, the start keys select rows 0 and 1. A third fails 2 < 2, so
      // inRecord turns false and its keys are dropped instead of overwriting row 1.
      if (inRecord) ++row;
    } else if (inRecord) {
      ApplyGameKey(b.rows[row], hash, value);
    }
  }
  // 3.
  if (b.count > 0 && b.selection < 0) b.selection = 0;
}

void OnLanServerReply(const NetPacket& packet) {
  if (packet.type != NET_MSG_INFO_REPLY) return;
  Browser& b = g_browser;
  // 1.
  BitStream s;
  s.InitFromPacket(packet);
  s.BeginRead();
  // The id comes first in the stream and must be read before the game description. It is judged
  // only after everything is read, together with the check that the packet was long enough.
  const uint32_t id = s.ReadBits(32);
  ServerInfo reply;
  const bool whole = ReadServerInfo(s, reply) && !s.ReadPastEnd();
  const uint32_t source = plat::NetToHost32(packet.peerAddress.addr);
  if (id == kProtocolId && whole) {
    // A reply is limited in the same way as the values of the master list, since the drawing code
    // uses both alike.
    reply.phase = reply.phase <= PHASE_RACING ? reply.phase : PHASE_CLOSED;
    reply.players = std::min<uint8_t>(reply.players, kMaxPlayersPerGame);
    reply.maxPlayers = std::min<uint8_t>(reply.maxPlayers, kMaxPlayersPerGame);
    // 2.
    int found = -1;
    // A game already in the table, from the master list or an earlier broadcast, is updated in
    // place, so repeated answers do not add rows.
    for (int i = 0; i < b.count; ++i)
      if (b.rows[i].gameId == reply.gameId) found = i;
    if (found < 0) {
      // Without a master list the first answer creates a small table. When the table is full, a
      // new game finds no row and its reply is dropped.
      if (b.capacity == 0) MakeRows(kLanExtraRows);
      if (b.count < b.capacity) found = b.count++;
    }
    if (found >= 0) {
      CopyServerInfo(b.rows[found], reply);
      // Taken from the packet's sender and set after the copy, so that it stands whatever the
      // reply itself contained.
      b.rows[found].lanAddress = source;
    }
    // 3.
    if (b.count > 0 && b.selection < 0) b.selection = 0;
  }
  // Runs for rejected replies as well, because a partly read one may already hold a text. The row
  // must have its own copy, as FreeRows deletes that one separately.
  delete[] reply.playerList;
}

// The refresh, the download and the broadcasts go on while the screen is inactive; only the mouse,
// the buttons and the address field need it active.
int UpdateServerList(float dt, bool active) {
  Browser& b = g_browser;
  const float now = GetGameTime();
  // 1.
  if (b.refreshRequested) {
    b.refreshRequested = false;
    StartServerListDownload();
    // Dated back 2 seconds so that the first broadcast need not wait a full interval after the
    // refresh.
    b.lastBroadcast = now - 2.0f;
    b.broadcastsLeft = kLanBroadcasts;
    b.refreshTime = now;
  }
  // 2.
  if (b.downloading) PollServerListDownload(dt);
  // 3.
  if (b.broadcastsLeft > 0 && now - b.lastBroadcast >= kLanBroadcastInterval) {
    BroadcastLanPacket(NET_MSG_INFO_QUERY, nullptr, 0);
    b.lastBroadcast = now;
    --b.broadcastsLeft;
  }
  // 4.
  if (!active || !b.widgets) return SERVER_LIST_STAY;
  Widgets& w = *b.widgets;
  // 5.
  if (g_mousePressed[0] && b.hoverRow >= 0 && b.hoverRow < b.count && b.hoverRow != b.selection) {
    PlayClickSound();
    b.selection = b.hoverRow;
  }
  // Needed before the selection indexes the rows below: the table may have shrunk, and
  // SetServerSelection stores its index unchecked.
  ClampSelection();
  // 6.
  w.refresh.Enable(!b.downloading);
  if (w.refresh.Update(dt) == kClickClicked) {
    b.refreshRequested = true;
    return SERVER_LIST_STAY;
  }
  // 7.
  const ServerInfo* chosen = b.selection >= 0 ? &b.rows[b.selection] : nullptr;
  w.join.Enable(chosen && Joinable(*chosen, now));
  if (w.join.Update(dt) == kClickClicked && chosen) {
    // A LAN address wins over the internet address when a row has both.
    FormatAddress(chosen->lanAddress ? chosen->lanAddress : chosen->internetAddress, b.joinAddress,
                  sizeof b.joinAddress);
    Copy(b.joinCoursePath, sizeof b.joinCoursePath, chosen->coursePath);
    std::memcpy(b.joinDigest, chosen->mapDigest, sizeof b.joinDigest);
    return SERVER_LIST_JOIN_ROW;
  }
  // 8.
  const bool typed = w.joinAddress.Update(dt) == kClickClicked;
  // When the button was clicked, the address field is not updated in this call, because the right
  // side of the test is skipped.
  if (typed || w.address.Update() == 28) {
    Copy(b.joinAddress, sizeof b.joinAddress, w.address.text.c_str());
    // Nothing is known about the course behind a typed address, so what an earlier row join left
    // is cleared.
    b.joinCoursePath[0] = 0;
    std::memset(b.joinDigest, 0, sizeof b.joinDigest);
    return SERVER_LIST_JOIN_ADDRESS;
  }
  return SERVER_LIST_STAY;
}

void RenderServerList(gfx::Device* d) {
  Browser& b = g_browser;
  if (!d) return;
  // 1.
  Text(d, GetLangString(kStrBrowserHeadingGame), kX0, kY0, kCellW, kCellH, 0xffaa9988u);
  Text(d, GetLangString(kStrBrowserHeadingStatus), kX0 + 35 * kCellW, kY0, kCellW, kCellH, 0xffaa9988u);
  Fill(d, kX0 - 2 * kCellW, kY0 + kLine, kX0 + 55 * kCellW, kY0 + kLine * (1 + kListLines), 0x4f000000u);
  // Starts at none on each draw, so a mouse that has left the list no longer selects anything.
  b.hoverRow = -1;
  if (b.downloading) {
    // 2.
    char text[128];
    // One more dot every 800 ms, then none again: 2500 ms gives 3 dots, 3200 ms gives 0. The
    // precision in the format cuts "..." to that length.
    const int dots = int((GetGameTimeMs() / 800) % 4);
    std::snprintf(text, sizeof text, "%s%.*s", GetLangString(kStrBrowserSearching), dots, "...");
    Text(d, text, kX0, kY0 + kLine, kCellW, kCellH, kBlack);
  } else if (b.count > 0) {
    // 3.
    for (int i = 0; i < b.count && i < kListLines; ++i) {
      const ServerInfo& row = b.rows[i];
      const int y = kY0 + kLine * (1 + i);
      const int left = kX0 - 2 * kCellW, right = kX0 + 55 * kCellW;
      if (MouseInDesignRect(left, y, right, y + kLine)) {
        b.hoverRow = i;
        Fill(d, left, y, right, y + kLine, 0x0f000000u);
      }
      if (i == b.selection) Fill(d, left, y, right, y + kLine, 0x2f000000u);
      Text(d, row.name, kX0, y, kCellW, kCellH, kBlack, 24);
      char players[16];
      std::snprintf(players, sizeof players, "%d/%d", row.players, row.maxPlayers);
      Text(d, players, kX0 + 28 * kCellW, y, kCellW, kCellH, kBlack);
      Text(d, PhaseText(row.phase), kX0 + 35 * kCellW, y, kCellW, kCellH, PhaseColour(row));
    }
    // 4.
    if (b.selection >= 0 && b.selection < b.count) DrawSelectedRow(d, b.rows[b.selection]);
  } else {
    // 5.
    Text(d, GetLangString(kStrBrowserNoGames), kX0, kY0 + kLine, kCellW, kCellH, kBlack);
  }
  // 6.
  Text(d, GetLangString(kStrBrowserAddressLabel), kFieldX, 210, kFieldCellW, kFieldCellH, 0xaf000000u);
  // The widgets exist only between InitServerList and UninitServerList; outside that time the list
  // is drawn without them.
  if (b.widgets) {
    b.widgets->joinAddress.Draw(d);
    b.widgets->address.Draw(d);
    b.widgets->refresh.Draw(d);
    b.widgets->join.Draw(d);
  }
}

// Points into g_browser, so the text changes with the next join or InitServerList; a caller that
// needs it longer must copy it.
const char* GetJoinAddress() { return g_browser.joinAddress; }
const char* GetJoinCoursePath() { return g_browser.joinCoursePath; }
const uint8_t* GetJoinMapDigest() { return g_browser.joinDigest; }

int GetServerRowCount() { return g_browser.count; }
int GetServerRowCapacity() { return g_browser.capacity; }
// The row stays valid only until the table is freed or rebuilt, which a refresh or a finished
// download does.
const ServerInfo* GetServerRow(int index) {
  return index >= 0 && index < g_browser.count ? &g_browser.rows[index] : nullptr;
}
int GetServerSelection() { return g_browser.selection; }
void SetServerSelection(int index) { g_browser.selection = index; }
bool IsServerListDownloading() { return g_browser.downloading; }
int GetLanBroadcastsLeft() { return g_browser.broadcastsLeft; }
