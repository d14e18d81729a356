// The lobby over a game hosted on a free port (and a client state set by hand): chat lines
// kept only while the lobby is active, peers' control bytes dropped, the history bounded,
// typing and sending, the host's settings applied to the game and a client's following it,
// the leave and start confirmations, the race chat window, and one draw.
#include <cstring>
#include <string>

#include "../screens/app_frames.h"
#include "app/game_time.h"
#include "net/dedicated_setup.h"
#include "net/lobby.h"
#include "net/net_fixture.h"
#include "net/net_packet.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "net/server_info.h"
#include "platform/gfx_device.h"
#include "screens/select_draw.h"
#include "ui/gui_text_box.h"
#include "ui/message_box.h"
#include "ui/widget.h"

namespace {

using screentest::Ink;

// A path below the base folder; SetUp writes a small course there so that a hosted game has a real
// file to load.
const std::string kCourse = "maps/forest/events/Spring/day1/Long.course";
// Screen points for ClickAt, each inside the control it is named for. Moving a control in the
// lobby layout means moving its point here.
constexpr int kInputX = 200, kInputY = 536;
constexpr int kBackX = 700, kBackY = 45;
constexpr int kSpectateX = 527, kSpectateY = 327;
constexpr int kStartX = 580, kStartY = 360;

// Fixture that starts each test with the lobby built but no game hosted. A test then calls Host()
// or puts g_netState into a client state itself. Game, player table and chat live in globals, so
// TearDown has to undo both ways.
class LobbyTest : public screentest::FramedScreenTest {
 protected:
  void SetUp() override {
    FramedScreenTest::SetUp();
    Write(kCourse, "\n=course=\ncontrolnum=9\nlength=5.5\norder=0\n");
    StartCommon();
    ASSERT_TRUE(OpenUdpSocket(nettest::FreePort()));
    ASSERT_TRUE(InitLobby());
  }
  void TearDown() override {
    // No connection stands behind a client state set by hand, so it is simply switched off; a
    // hosted game is left to LobbyLeave.
    if (g_netState != NS_OFF && !NetIsServer()) g_netState = NS_OFF;  // the hand-made client
    LobbyLeave();
    // Flushed before the sockets close. g_serverInfo is reset afterwards because it is global and
    // would carry flags and player counts into the next test.
    FlushReliableQueue();
    CloseNetSockets();
    UninitLobby();
    g_serverInfo = ServerInfo{};
    FramedScreenTest::TearDown();
  }
  // One lobby step of 1/64 second. The result is 0 while the lobby stays open and -1 once it is to
  // be left.
  int Frame() override { return FrameMoveLobby(1.0f / 64); }
  // A failing ASSERT returns from this helper only; the calling test carries on.
  void Host() {
    ServerInfo settings;
    std::strcpy(settings.name, "Forest cup");
    settings.maxPlayers = 8;
    ASSERT_TRUE(LobbyHost(settings));
  }
  // Fills the table entry directly, without any join exchange. Use a free index above the host's,
  // once each, since every call raises the player count.
  void AddPlayer(int i, bool ready) {
    g_netPlayers[i].used = 1;
    g_netPlayers[i].status = ready ? 1 : 0;
    std::strcpy(g_netPlayers[i].name, "Guest");
    // The port differs by entry, 41001 for entry 1 and 41002 for entry 2, so no two peers share an
    // address.
    g_netPlayers[i].peerAddress = nettest::LoopbackAddress(uint16_t(41000 + i));
    g_netPlayers[i].lastPacketTime = GetGameTime();  // hashing a course runs the network step
    ++g_serverInfo.players;
  }
  std::string History() const { return ChatGetHistoryText(); }
};

TEST_F(LobbyTest, ChatLinesAreKeptWhileActiveWithoutThePeersControlBytes) {
  LobbyAddChatLine("Early", "before hosting");
  EXPECT_EQ(History(), "");
  Host();
  // The literal is split before "Anna" because a hex escape takes every hex digit after it and
  // would swallow the A. In the text the 0x01 and the line break are dropped, while the 0x7f bytes
  // stay and "%s%n" comes through as plain characters.
  LobbyAddChatLine("\x01\xff\x10\x20\x30" "Anna", "hi\x01\x7f\x7f\x7f\x7f\n%s%n");
  EXPECT_EQ(History(), "\x01\xff\x10\x20\x30" "Anna: hi\x7f\x7f\x7f\x7f%s%n\n")
      << "the label keeps its colour, the text none";
  // Two lines were offered and one was kept, and the count is 1.
  EXPECT_EQ(Clicks(), 1);
  // This label does not open with a colour code, so its inner break and trailing 0x01 both go,
  // leaving "Mallory".
  LobbyAddChatLine("Mal\nlory\x01", "x");
  EXPECT_NE(History().find("Mallory: x\n"), std::string::npos) << "a peer's label carries no breaks or codes";
  // Uncut, each line is "Bo: ", 900 letters and a break, 905 bytes, or 36,200 for all forty. Old
  // text has to give way from the front, which the check of the last four characters confirms.
  const std::string line(900, 'x');
  for (int i = 0; i < 40; ++i) LobbyAddChatLine("Bo", line.c_str());
  EXPECT_LE(History().size(), size_t(kChatHistoryLength));
  EXPECT_EQ(History().substr(History().size() - 4), "xxx\n") << "the newest line stays";
  LobbyLeave();
  LobbyAddChatLine("Late", "after leaving");
  EXPECT_EQ(History().find("after leaving"), std::string::npos);
  // Setting the whole text works even with the lobby left; only added lines depend on it being
  // active.
  ChatSetHistoryText("Host: welcome\n");
  EXPECT_EQ(History(), "Host: welcome\n");
}

TEST_F(LobbyTest, EnterInTheInputSendsTheLineAndClearsIt) {
  Host();
  // The click gives the input box the focus, so that Enter reaches it.
  ClickAt(kInputX, kInputY);
  ChatSetInputText("");
  Tap(dik::kEnter);
  EXPECT_EQ(History(), "") << "an empty line is not sent";
  ChatSetInputText("see you at 5");
  Tap(dik::kEnter);
  // Searching from the colon leaves out the local player's name, which this test does not set.
  EXPECT_NE(History().find(": see you at 5\n"), std::string::npos);
  EXPECT_STREQ(ChatGetInputText(), "");
}

TEST_F(LobbyTest, HostSettingsGoToTheGameAndAClientFollowsThem) {
  Host();
  NetSetGameCourse(kCourse.c_str());
  LobbySetRaceSettings(2, 5, true);
  // Values set on the controls reach g_serverInfo in the next frame, so a Frame has to come before
  // the checks.
  Frame();
  EXPECT_TRUE(g_serverInfo.flags & SERVER_NIGHT);
  EXPECT_EQ((g_serverInfo.flags & SERVER_WEATHER_MASK) >> kServerWeatherShift, 2);
  EXPECT_EQ(g_serverInfo.startInterval, StartIntervalSeconds(5));
  // Both indexes lie outside their lists: weather 9 ends as 2 and interval -3 as the first choice,
  // 0 seconds.
  LobbySetRaceSettings(9, -3, false);
  Frame();
  EXPECT_EQ((g_serverInfo.flags & SERVER_WEATHER_MASK) >> kServerWeatherShift, 2) << "kept within the list";
  EXPECT_EQ(g_serverInfo.startInterval, 0);
  EXPECT_FALSE(g_serverInfo.flags & SERVER_NIGHT);
  ClickAt(kSpectateX, kSpectateY);
  EXPECT_EQ(g_netSpectate, 1);
  LobbyLeave();

  // A client: its controls show the game's settings whatever is set on them.
  g_netState = NS_LOBBY;
  // Here the flow is reversed: the game has night, weather 1 and interval choice 4, the controls
  // are set to other values, and one frame brings them back to the game's.
  g_serverInfo.flags = SERVER_NIGHT | (1 << kServerWeatherShift);
  // The game stores seconds, not the list index, so choice 4 is converted here and
  // LobbyIntervalChoice has to find its way back to 4.
  g_serverInfo.startInterval = uint8_t(StartIntervalSeconds(4));
  LobbySetRaceSettings(0, 0, false);
  Frame();
  EXPECT_TRUE(LobbyNightTicked());
  EXPECT_EQ(LobbyWeatherChoice(), 1);
  EXPECT_EQ(LobbyIntervalChoice(), 4);
}

TEST_F(LobbyTest, LeavingAndStartingAskFirstOnlyWhenOthersAreAffected) {
  Host();
  ClickAt(kBackX, kBackY);
  EXPECT_TRUE(LobbyIsLeaving()) << "alone: at once";
  EXPECT_FALSE(g_messageBox->IsOpen());
  // Leaving clears the leaving flag, so the second hosting below starts afresh.
  LobbyLeave();
  EXPECT_FALSE(LobbyIsLeaving());

  Host();
  AddPlayer(1, true);
  AddPlayer(2, false);
  NetSetGameCourse(kCourse.c_str());
  ClickAt(kStartX, kStartY);
  EXPECT_TRUE(g_messageBox->IsOpen()) << "one of three not ready";
  // Clears the question, so that the next IsOpen can only come from the Back click.
  g_messageBox->SetText(nullptr);
  ClickAt(kBackX, kBackY);
  EXPECT_TRUE(g_messageBox->IsOpen());
  EXPECT_FALSE(LobbyIsLeaving());
  g_messageBox->SetText(nullptr);
  // The answer is passed straight to the callback: 1 cancels, 0 confirms.
  LobbyLeaveCallback(1);
  EXPECT_FALSE(LobbyIsLeaving()) << "cancelled";
  LobbyLeaveCallback(0);
  EXPECT_TRUE(LobbyIsLeaving());
  EXPECT_EQ(Frame(), 0) << "waits for the game to end";
  StopNetGame();
  EXPECT_EQ(Frame(), -1);
}

TEST_F(LobbyTest, NewLinesScrollToTheEndAndTheRaceWindowSharesTheBoxes) {
  Host();
  for (int i = 0; i < 60; ++i) LobbyAddChatLine("Bo", "line");
  const GuiTextBox* box = ChatHistoryBox();
  ASSERT_GT(box->scrollBar.range, 1);
  // The first visible row when scrolled to the end: with 60 rows and 12 visible it would be 48.
  EXPECT_EQ(box->scrollBar.position, box->scrollBar.range - box->VisibleRows());
  const ScreenRect history{0, 300, 800, 560}, input{0, 565, 800, 590};
  ChatScrollToEnd();
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFFFFFFFFu, 1.0f, 0);
  selectdraw::SetScreenStates(&dev_);
  ChatLayout(&dev_, history, input);
  selectdraw::EndScreen(&dev_);
  const auto px = gl_.ReadBack();
  // Counts pixels whose green exceeds red by more than 0x30. The white background has equal
  // channels and adds nothing.
  int green = 0;
  for (int y = 300; y < 560; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = gl_.Pixel(px, x, y);
      green += screentest::Channel(p, 8) > screentest::Channel(p, 16) + 0x30;
    }
  EXPECT_GT(green, 200) << "the history in green";
  EXPECT_EQ(box->givenRect.top, 300);
  EXPECT_EQ(box->scrollBar.position, box->scrollBar.range - box->VisibleRows()) << "at the end in the new place";
  // No lobby frame runs in this part, so the test makes the race window's calls itself, with Enter
  // held down during ChatSendInput.
  ChatHandleInput(true);
  ChatSetInputText("in the race");
  Key(dik::kEnter);
  ChatSendInput();
  KeyUp(dik::kEnter);
  EXPECT_NE(History().find(": in the race\n"), std::string::npos);
  EXPECT_STREQ(ChatGetInputText(), "");
}

TEST_F(LobbyTest, LobbyDraws) {
  Host();
  AddPlayer(1, false);
  // AddPlayer only fills the table, so the list text is built here before drawing.
  BuildPlayerListText();
  NetSetGameCourse(kCourse.c_str());
  LobbyAddChatLine("Anna", "good luck everybody");
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFFFFFFFFu, 1.0f, 0);
  selectdraw::SetScreenStates(&dev_);
  RenderLobby(&dev_);
  selectdraw::EndScreen(&dev_);
  const auto px = gl_.ReadBack();
  // Each check asks for a minimum of drawn pixels in a rectangle, so it proves that something is
  // there, not its exact shape.
  EXPECT_GT(Ink(gl_, px, 32, 32, 200, 44), 20) << "the game's name";
  EXPECT_GT(Ink(gl_, px, 32, 72, 300, 90), 30) << "the chat line";
  EXPECT_GT(Ink(gl_, px, 515, 95, 700, 140), 40) << "the course";
  EXPECT_GT(Ink(gl_, px, 545, 406, 760, 440), 30) << "the player rows";
  screentest::SaveShotIfAsked(gl_, "lobby.bmp");
}

}  // namespace
