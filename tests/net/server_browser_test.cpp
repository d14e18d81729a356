// The server browser against a scripted master server and hand-made LAN replies, in a real
// GL context with the generated interface data: the master list parsed into rows (keys by
// hash, unknown keys and stray records skipped, bad values clamped), the list request, the
// download's failures, merging LAN replies by game id within the capacity, the broadcast
// timing, which rows can be joined and what joining hands on, and the page drawn.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../screens/app_frames.h"
#include "app/game_time.h"
#include "net/bit_stream.h"
#include "net/http_download.h"
#include "net/net_packet.h"
#include "net/server_browser.h"
#include "platform/sockets.h"
#include "scripted_http.h"
#include "screens/select_draw.h"
#include "services/hash.h"
#include "test_support.h"
#include "ui/message_box.h"

namespace {

// Key texts of our master server's list (any text with the right hash would do).
constexpr const char* kGames = "games#P0G9qZ";
constexpr const char* kGame = "game#0Oz9ua";
constexpr const char* kId = "id#HUE2PQ";
constexpr const char* kIp = "ip";
constexpr const char* kValue = "value#KIL15F";
constexpr const char* kName = "name";
constexpr const char* kCourse = "course#Mj81lE";
constexpr const char* kPlayers = "players#tq541L";
constexpr const char* kMaxPlayers = "maxplayers";
constexpr const char* kPhase = "phase#JCI4ZF";
constexpr const char* kSpectators = "spectators#Exg4EP";
constexpr const char* kPlayerList = "playerlist";

struct Pair {
  std::string key, value;
};
std::string Document(const std::vector<Pair>& pairs) {
  std::string out;
  for (const Pair& p : pairs) out += p.key + "\r\n" + p.value + "\r\n";
  return out;
}
// One game's record: the start key and its fields.
std::vector<Pair> Game(uint32_t id, const std::string& name, uint32_t ip, int phase, int players = 2) {
  return {{kGame, ""},
          {kId, std::to_string(id)},
          {kIp, std::to_string(ip)},
          {kName, name},
          {kPlayers, std::to_string(players)},
          {kMaxPlayers, "8"},
          {kPhase, std::to_string(phase)}};
}
std::string List(const std::vector<std::vector<Pair>>& games) {
  std::vector<Pair> all = {{kGames, std::to_string(games.size())}};
  for (const auto& g : games) all.insert(all.end(), g.begin(), g.end());
  return Document(all);
}

// Click targets: refresh and join buttons at y 250, the join-address button below the field.
constexpr int kRefreshX = 145, kJoinX = 253, kButtonY = 260;
constexpr int kJoinAddressX = 680, kJoinAddressY = 261;

class ServerBrowserTest : public screentest::FramedScreenTest {
 protected:
  void SetUp() override {
    FramedScreenTest::SetUp();
    Write("misc/master.cfg", "\n=master=\nhost=master.example\n");
    scripted::g_server = &server_;
    http::SetTransport(scripted::Transport());
  }
  void TearDown() override {
    UninitServerList();
    HttpDownloadClose();
    http::UseSocketLayer();
    scripted::g_server = nullptr;
    FramedScreenTest::TearDown();
  }
  int Frame() override { return UpdateServerList(1.0f / 64, true); }
  // Opens the page and lets the first refresh's download of `list` finish.
  void Open(const std::string& list) {
    StartCommon();
    server_.replies = {scripted::Ok(list)};
    InitServerList();
    RunDownload();
  }
  void RunDownload() {
    for (int i = 0; i < 1000; ++i) {
      AdvanceGameTime(1.0f / 64);
      UpdateServerList(1.0f / 64, false);
      if (!IsServerListDownloading()) break;
    }
    ASSERT_FALSE(IsServerListDownloading());
  }
  void Parse(const std::string& text) {
    FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    std::fputs(text.c_str(), f);
    std::rewind(f);
    ParseServerList(f);
    std::fclose(f);
  }
  // A LAN info reply from `address` (host byte order).
  void Reply(ServerInfo info, uint32_t address, uint32_t protocolId = kProtocolId, bool cut = false) {
    BitStream s;
    s.BeginWrite();
    s.WriteBits(protocolId, 32);
    WriteServerInfo(s, info);
    s.Finish();
    NetPacket p(NET_MSG_INFO_REPLY, plat::MakeAddress(plat::HostToNet32(address), 34567), s);
    if (cut) p.payloadLength = 6;
    OnLanServerReply(p);
  }
  static ServerInfo Info(uint32_t id, const char* name, uint32_t phase = PHASE_LOBBY) {
    ServerInfo i;
    i.gameId = id;
    std::snprintf(i.name, sizeof i.name, "%s", name);
    std::snprintf(i.coursePath, sizeof i.coursePath, "maps/forest/events/Spring/day1/Long.course");
    i.mapDigest[0] = 0xab;
    i.mapDigest[15] = 0xcd;
    i.players = 1;
    i.maxPlayers = 8;
    i.phase = phase;
    return i;
  }
  void Draw() {
    dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFFFFFFFFu, 1.0f, 0);
    selectdraw::SetScreenStates(&dev_);
    RenderServerList(&dev_);
    selectdraw::EndScreen(&dev_);
  }
  std::vector<std::string> Errors() const { return test::LogMessages(dir_ / "errors.txt"); }
  bool AnyListFileLeft() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind("getservers", 0) == 0) return true;
    return false;
  }

  scripted::Server server_;
};

TEST_F(ServerBrowserTest, TheKeyTextsHashToTheListsKeys) {
  const std::pair<const char*, uint32_t> keys[] = {
      {kGames, 0xb86c355au},   {kGame, 0x40ac3dd2u},    {kId, 0x87d000cau},         {kIp, 0x4b388a5cu},
      {kValue, 0x4671ae97u},   {kName, 0x8d39bde6u},    {kCourse, 0x16c4756au},     {kPlayers, 0xa0133619u},
      {kMaxPlayers, 0xccf73ef5u}, {kPhase, 0xba4b77efu}, {kSpectators, 0xe8a5b913u}, {kPlayerList, 0x0b3b6548u}};
  for (const auto& [text, hash] : keys) EXPECT_EQ(HashString(text), hash) << text;
}

TEST_F(ServerBrowserTest, TheMasterListBecomesRows) {
  const std::string longName(100, 'n');
  Parse(Document({
      {kName, "before any count"},
      {kGames, "3"},
      {kName, "before the first record"},
      {kGame, ""},
      {kId, "1001"},
      {kIp, "3232235777"},  // 192.168.1.1
      {kValue, "42"},
      {kName, "Forest Cup"},
      {kCourse, "maps/forest/events/Spring/day2/Short.course"},
      {kPlayers, "3"},
      {kMaxPlayers, "8"},
      {kPhase, "2"},
      {kSpectators, "1"},
      {kPlayerList, "Ann\rse\rOK\rBo\rfi\rIF"},  // a last CR would join the next line
      {"weather", "rain"},
      {kGame, ""},
      {kId, "abc"},
      {kIp, "99999999999"},
      {kName, longName},
      {kPlayers, "300"},
      {kMaxPlayers, "-4"},
      {kPhase, "7"},
      {kSpectators, "0"},
      {kGame, ""},
      {kId, "1003"},
      {kName, "Third"},
      {kGame, ""},  // a fourth record beyond the count
      {kId, "1004"},
      {kName, "Fourth"},
  }));
  ASSERT_EQ(GetServerRowCount(), 3);
  EXPECT_EQ(GetServerRowCapacity(), 23);
  EXPECT_EQ(GetServerSelection(), 0);
  EXPECT_EQ(GetLanBroadcastsLeft(), 16);
  const ServerInfo& a = *GetServerRow(0);
  EXPECT_EQ(a.gameId, 1001u);
  EXPECT_EQ(a.internetAddress, 0xc0a80101u);
  EXPECT_EQ(a.lanAddress, 0u);
  EXPECT_EQ(a.masterListValue, 42u);
  EXPECT_STREQ(a.name, "Forest Cup");
  EXPECT_STREQ(a.coursePath, "maps/forest/events/Spring/day2/Short.course");
  EXPECT_EQ(a.players, 3);
  EXPECT_EQ(a.maxPlayers, 8);
  EXPECT_EQ(a.phase, uint32_t(PHASE_RACING));
  EXPECT_EQ(a.flags, SERVER_SPECTATORS);
  ASSERT_NE(a.playerList, nullptr);
  EXPECT_STREQ(a.playerList, "Ann\rse\rOK\rBo\rfi\rIF");
  const ServerInfo& b = *GetServerRow(1);
  EXPECT_EQ(b.gameId, 0u) << "not a number";
  EXPECT_EQ(b.internetAddress, 0xffffffffu) << "clamped to 32 bits";
  EXPECT_EQ(std::string(b.name), longName.substr(0, 63));
  EXPECT_EQ(b.players, 32);
  EXPECT_EQ(b.maxPlayers, 0);
  EXPECT_EQ(b.phase, uint32_t(PHASE_CLOSED)) << "an unknown phase";
  EXPECT_EQ(b.flags, 0);
  EXPECT_STREQ(GetServerRow(2)->name, "Third") << "the extra record does not overwrite the last row";

  // A huge count is cut; an empty document leaves no rows.
  Parse(Document({{kGames, "4000000000"}}));
  EXPECT_EQ(GetServerRowCount(), kMaxListedGames);
  EXPECT_EQ(GetServerRowCapacity(), kMaxListedGames + 20);
  Parse("");
  EXPECT_EQ(GetServerRowCount(), 0);
  EXPECT_EQ(GetServerSelection(), -1);
}

TEST_F(ServerBrowserTest, ARefreshFetchesTheListWithTheEncodedQuery) {
  Open(List({Game(1, "One", 0x01020304u, 1), Game(2, "Two", 0x05060708u, 1)}));
  EXPECT_EQ(server_.host, "master.example");
  EXPECT_EQ(server_.sent.rfind("GET http://master.example/games/list.txt?sv=2%2e2&vn=4268543471 HTTP/1.0\r\n", 0),
            0u)
      << server_.sent;
  EXPECT_EQ(GetServerRowCount(), 2);
  EXPECT_EQ(GetServerSelection(), 0);
  EXPECT_FALSE(AnyListFileLeft()) << "the downloaded file is deleted";
  EXPECT_FALSE(g_messageBox->IsOpen());

  // The refresh button starts another download, into a fresh file, and empties the list.
  SetServerSelection(1);
  server_.replies = {scripted::Ok(List({Game(3, "Three", 1, 1)}))};
  ClickAt(kRefreshX, kButtonY);
  RunDownload();
  EXPECT_EQ(GetServerRowCount(), 1);
  EXPECT_EQ(GetServerSelection(), 0);
  EXPECT_FALSE(AnyListFileLeft());

  // A too-old answer shows its message and the list after it still counts.
  server_.replies = {scripted::Ok("010\r\nold\r\n" + List({Game(4, "Four", 1, 1)}))};
  RequestServerListRefresh();
  RunDownload();
  EXPECT_TRUE(g_messageBox->IsOpen());
  EXPECT_NE(g_messageBox->text.find("1.320, sv2.2"), std::string::npos);
  EXPECT_EQ(GetServerRowCount(), 1);
  EXPECT_EQ(GetServerRow(0)->gameId, 4u);
  g_messageBox->SetText(nullptr);

  // A failed download logs, shows the error and leaves the list empty.
  server_.replies = {"HTTP/1.0 404 Not Found\r\n\r\n"};
  RequestServerListRefresh();
  RunDownload();
  EXPECT_TRUE(test::Contains(Errors(), "ERROR comp 257 downloading server list"));
  EXPECT_TRUE(g_messageBox->IsOpen());
  EXPECT_EQ(GetServerRowCount(), 0);
  EXPECT_FALSE(AnyListFileLeft());
  g_messageBox->SetText(nullptr);
}

TEST_F(ServerBrowserTest, LanRepliesMergeByGameIdWithinTheCapacity) {
  Open(List({Game(11, "A", 0x0a000001u, 1), Game(12, "B", 0x0a000002u, 1), Game(13, "C", 0x0a000003u, 1)}));
  ASSERT_EQ(GetServerRowCount(), 3);
  // The same game on the LAN: one row with both addresses and the LAN record.
  Reply(Info(12, "B on the LAN"), 0xc0a80007u);
  ASSERT_EQ(GetServerRowCount(), 3);
  EXPECT_STREQ(GetServerRow(1)->name, "B on the LAN");
  EXPECT_EQ(GetServerRow(1)->internetAddress, 0x0a000002u);
  EXPECT_EQ(GetServerRow(1)->lanAddress, 0xc0a80007u);
  // Replies of another protocol or cut short change nothing.
  Reply(Info(90, "foreign"), 0xc0a80009u, 0xfe6ccdeeu);
  Reply(Info(91, "cut"), 0xc0a80009u, kProtocolId, true);
  EXPECT_EQ(GetServerRowCount(), 3);
  // New games are appended up to the capacity of 3 + 20 rows; the 24th is dropped.
  for (uint32_t i = 0; i < 21; ++i) Reply(Info(100 + i, "lan"), 0xc0a80100u + i);
  EXPECT_EQ(GetServerRowCount(), 23);
  EXPECT_EQ(GetServerRow(22)->gameId, 119u);
  // A repeated reply updates its row even when the list is full.
  Reply(Info(100, "again"), 0xc0a80200u);
  EXPECT_STREQ(GetServerRow(3)->name, "again");
  EXPECT_EQ(GetServerRow(3)->lanAddress, 0xc0a80200u);

  // With no list at all, LAN games get 20 rows.
  server_.replies = {"HTTP/1.0 404 Not Found\r\n\r\n"};
  RequestServerListRefresh();
  RunDownload();
  g_messageBox->SetText(nullptr);
  ASSERT_EQ(GetServerRowCount(), 0);
  Reply(Info(7, "solo"), 0xc0a80002u);
  EXPECT_EQ(GetServerRowCount(), 1);
  EXPECT_EQ(GetServerRowCapacity(), 20);
  EXPECT_EQ(GetServerSelection(), 0);
}

TEST_F(ServerBrowserTest, SixteenBroadcastsFollowARefreshThreeSecondsApart) {
  StartCommon();
  server_.replies = {scripted::Ok(List({}))};
  InitServerList();
  const float start = GetGameTime();
  std::vector<float> sent;
  int left = -1;
  for (int i = 0; i < 64 * 60; ++i) {
    UpdateServerList(1.0f / 64, false);
    if (GetLanBroadcastsLeft() < left) sent.push_back(GetGameTime() - start);
    left = GetLanBroadcastsLeft();
    AdvanceGameTime(1.0f / 64);
  }
  ASSERT_EQ(sent.size(), 16u);
  EXPECT_NEAR(sent[0], 1.0f, 0.05f);
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_NEAR(sent[i] - sent[i - 1], 3.0f, 0.05f) << i;
}

TEST_F(ServerBrowserTest, OnlyOpenGamesCanBeJoinedAndJoiningHandsOnTheChoice) {
  Open(List({Game(21, "Master only", 0x0a000001u, 1), Game(22, "Both", 0x0a000002u, 1)}));
  Reply(Info(22, "Both"), 0xc0a80022u);
  Reply(Info(23, "Closed", PHASE_CLOSED), 0xc0a80023u);
  Reply(Info(24, "Racing, no spectators", PHASE_RACING), 0xc0a80024u);
  ServerInfo watch = Info(25, "Racing, spectators", PHASE_RACING);
  watch.flags = SERVER_SPECTATORS;
  Reply(watch, 0xc0a80025u);
  ASSERT_EQ(GetServerRowCount(), 5);

  // Within 5 s of the refresh only LAN games count.
  SetServerSelection(0);
  EXPECT_EQ(ClickAt(kJoinX, kButtonY, false), 0) << "master list alone, just refreshed";
  struct Case {
    int row;
    int result;
    const char* address;
  } cases[] = {{1, 1, "192.168.0.34"}, {2, 0, ""}, {3, 0, ""}, {4, 1, "192.168.0.37"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    SetServerSelection(c.row);
    EXPECT_EQ(ClickAt(kJoinX, kButtonY, false), c.result);
    if (c.result) {
      EXPECT_STREQ(GetJoinAddress(), c.address);
      EXPECT_STREQ(GetJoinCoursePath(), "maps/forest/events/Spring/day1/Long.course");
      EXPECT_EQ(GetJoinMapDigest()[0], 0xab);
      EXPECT_EQ(GetJoinMapDigest()[15], 0xcd);
    }
  }
  // Later the master-list game can be joined at its internet address.
  for (int i = 0; i < 64 * 5; ++i) in_.Step();
  SetServerSelection(0);
  EXPECT_EQ(ClickAt(kJoinX, kButtonY), 1);
  EXPECT_STREQ(GetJoinAddress(), "10.0.0.1");
  EXPECT_EQ(GetJoinMapDigest()[0], 0);

  // The typed address: an empty course path and a zero digest.
  EXPECT_EQ(ClickAt(kJoinAddressX, kJoinAddressY), 3);
  EXPECT_STREQ(GetJoinAddress(), "");
  EXPECT_STREQ(GetJoinCoursePath(), "");
  EXPECT_EQ(GetJoinMapDigest()[0], 0);

  // A click on a row under the mouse when the page was drawn selects it.
  in_.At(200, 100 + 15 * 3 + 7).Step();
  Draw();
  ResetClicks();
  ClickAt(200, 100 + 15 * 3 + 7, false);
  EXPECT_EQ(GetServerSelection(), 2);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(ServerBrowserTest, ThePageDraws) {
  Open(List({Game(31, "Forest Cup", 0x0a000001u, 2, 3)}));
  ServerInfo both = Info(31, "Forest Cup", PHASE_RACING);
  both.flags = SERVER_SPECTATORS;
  both.players = 3;
  const char list[] = "Ann\rse\rOK\rBo\rfi\rIF\r";
  both.playerList = new char[sizeof list];
  std::memcpy(both.playerList, list, sizeof list);
  Reply(both, 0xc0a80031u);
  delete[] both.playerList;
  Draw();
  const auto px = gl_.ReadBack();
  using screentest::Ink;
  EXPECT_GT(Ink(gl_, px, 110, 115, 300, 130), 30) << "the row's name";
  EXPECT_GT(Ink(gl_, px, 110, 295, 300, 310), 30) << "the selected game's name";
  EXPECT_GT(Ink(gl_, px, 110, 355, 400, 430), 30) << "course and players";
  EXPECT_GT(Ink(gl_, px, 100, 250, 300, 270), 30) << "the buttons";
  screentest::SaveShotIfAsked(gl_, "server_browser.bmp");

  // The empty list says so.
  Parse("");
  Draw();
  EXPECT_GT(Ink(gl_, gl_.ReadBack(), 110, 115, 300, 130), 20);
}

}  // namespace
