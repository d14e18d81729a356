// The multiplayer screen in a real GL context with the generated interface data: the game
// socket's life with the state, the sub-states reached through the tabs, the buttons, Escape
// and a message box, hosting from the host panel into the lobby and leaving it, the network
// game ending under the race, and one drawing of the tab pages.
#include <string>

#include "../screens/app_frames.h"
#include "net/dedicated_setup.h"
#include "net/host_panel.h"
#include "net/multiplayer_screen.h"
#include "net/net_fixture.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "platform/gfx_device.h"
#include "screens/select_draw.h"
#include "ui/message_box.h"

namespace {

using screentest::Ink;
using screentest::kEscape;

// The tab bar from (69, 35), 27 high: tab 0 from x 82, tab 1 from x 252.
constexpr int kTabY = 48, kFindTabX = 160, kHostTabX = 330;
constexpr int kTitleX = 685, kTitleY = 50;
// The host panel's dedicated box and its two buttons.
constexpr int kDedX = 107, kDedY = 267, kButtonX = 180, kSetupY = 305, kHostY = 340;

class MultiplayerScreenTest : public screentest::FramedScreenTest {
 protected:
  void SetUp() override {
    FramedScreenTest::SetUp();
    // Not listed on the master server: hosting stays on this machine.
    Write("misc/net.cfg", "\n=net=\nname=Heath Cup\nmaxpl=8\nmaster=0\nspect=1\nded=0\n");
    port_ = nettest::FreePort();
    SetMultiplayerPort(port_);
  }
  void Start() {
    StartCommon();
    ASSERT_TRUE(InitMultiplayer());
    started_ = true;
  }
  void TearDown() override {
    if (started_) UninitMultiplayer();
    SetMultiplayerPort(0);
    FramedScreenTest::TearDown();
  }
  int Frame() override { return FrameMoveMultiplayer(1.0f / 64); }
  // Frames until the sub-state is reached, at most a second of them.
  bool FramesUntil(int screen) {
    for (int i = 0; i < 64 && g_mpScreen != screen; ++i) {
      in_.Step();
      Frame();
    }
    return g_mpScreen == screen;
  }

  uint16_t port_ = 0;
  bool started_ = false;
};

TEST_F(MultiplayerScreenTest, GameSocketLivesAsLongAsTheState) {
  StartCommon();
  ASSERT_FALSE(IsGameSocketOpen());
  ASSERT_TRUE(InitMultiplayer());
  EXPECT_TRUE(IsGameSocketOpen());
  EXPECT_EQ(GetGamePort(), port_);
  EXPECT_EQ(g_mpScreen, MP_SERVER_LIST);
  const std::string log = Log();
  const auto entering = log.find("entering InitMultiplayer\n"), done = log.find("done InitMultiplayer\n");
  ASSERT_NE(entering, std::string::npos);
  ASSERT_NE(done, std::string::npos);
  EXPECT_LT(entering, done);
  EXPECT_TRUE(UninitMultiplayer());
  EXPECT_FALSE(IsGameSocketOpen());
  EXPECT_EQ(GetGamePort(), 0);

  // A hosted game stops with the state, its listener with it.
  ASSERT_TRUE(InitMultiplayer());
  ClickAt(kHostTabX, kTabY);
  ClickAt(kButtonX, kHostY);
  ASSERT_TRUE(NetIsActive());
  EXPECT_TRUE(IsTcpListenerActive());
  UninitMultiplayer();
  EXPECT_FALSE(NetIsActive());
  EXPECT_FALSE(IsTcpListenerActive());
  EXPECT_FALSE(IsGameSocketOpen());
}

TEST_F(MultiplayerScreenTest, TabsAndTheDedicatedPageChooseTheSubState) {
  Start();
  EXPECT_EQ(ClickAt(kHostTabX, kTabY), 0);
  EXPECT_EQ(g_mpScreen, MP_HOST_PANEL);
  EXPECT_EQ(ClickAt(kFindTabX, kTabY), 0);
  EXPECT_EQ(g_mpScreen, MP_SERVER_LIST);
  // The host panel's controls take no input behind the browser's tab.
  ClickAt(kDedX, kDedY);
  EXPECT_FALSE(NetPanelDedicatedTicked());

  ClickAt(kHostTabX, kTabY);
  ClickAt(kDedX, kDedY);
  ASSERT_TRUE(NetPanelDedicatedTicked());
  Write("misc/dedicated.cfg", "\n=Setup=\nMinPlayersToStart=5\n");
  EXPECT_EQ(ClickAt(kButtonX, kSetupY), 0);
  EXPECT_EQ(g_mpScreen, MP_DEDICATED_SETUP);
  EXPECT_EQ(GetMinPlayersToStart(), 5) << "the page reads its file as it opens";
  // Escape there is the page's cancel: back to the host panel, not out of the state.
  EXPECT_EQ(Tap(kEscape), 0);
  EXPECT_EQ(g_mpScreen, MP_HOST_PANEL);
  EXPECT_EQ(ClickAt(kHostTabX, kTabY), 0) << "the host tab is still the chosen one";
  EXPECT_EQ(g_mpScreen, MP_HOST_PANEL);
}

TEST_F(MultiplayerScreenTest, EscapeAndTheTitleButtonLeaveFromBothTabs) {
  Start();
  struct Case {
    int tabX;
    bool escape;
    int screen;
  };
  const Case cases[] = {{kFindTabX, true, MP_SERVER_LIST},
                        {kHostTabX, true, MP_HOST_PANEL},
                        {kFindTabX, false, MP_SERVER_LIST},
                        {kHostTabX, false, MP_HOST_PANEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tabX);
    ClickAt(c.tabX, kTabY);
    ASSERT_EQ(g_mpScreen, c.screen);
    ResetClicks();
    if (c.escape) {
      EXPECT_EQ(Tap(kEscape), -1);
      EXPECT_EQ(Clicks(), 1) << "the back sound";
    } else {
      EXPECT_EQ(ClickAt(kTitleX, kTitleY), -1);
    }
  }
}

TEST_F(MultiplayerScreenTest, OpenMessageBoxHoldsTheTabsAndTheTitle) {
  Start();
  g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), false, nullptr);
  g_messageBox->SetText("No games found");
  g_messageBox->SetOneButton("OK");
  ASSERT_TRUE(g_messageBox->IsOpen());
  EXPECT_EQ(ClickAt(kHostTabX, kTabY), 0);
  EXPECT_EQ(g_mpScreen, MP_SERVER_LIST);
  EXPECT_EQ(ClickAt(kTitleX, kTitleY), 0);
  const ScreenRect ok = g_messageBox->buttons[0].rect;
  ClickAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  ASSERT_FALSE(g_messageBox->IsOpen());
  ClickAt(kHostTabX, kTabY);
  EXPECT_EQ(g_mpScreen, MP_HOST_PANEL);
}

TEST_F(MultiplayerScreenTest, HostingEntersTheLobbyAndLeavingReturnsToTheBrowser) {
  Start();
  ClickAt(kHostTabX, kTabY);
  EXPECT_EQ(ClickAt(kButtonX, kHostY), 0);
  EXPECT_EQ(g_mpScreen, MP_LOBBY);
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  EXPECT_STREQ(g_serverInfo.name, "Heath Cup");
  EXPECT_EQ(g_serverInfo.maxPlayers, 8);
  EXPECT_EQ(g_serverInfo.players, 1) << "the host is the only entry";
  ASSERT_NE(g_netPlayers, nullptr);
  EXPECT_TRUE(g_netPlayers[0].used);
  EXPECT_TRUE(IsGameSocketOpen());
  // The lobby runs with the network: frames keep the game.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(g_mpScreen, MP_LOBBY);

  // Escape in the lobby is the lobby's leave: a host alone closes its game, and the
  // screen comes back to the browser's tab, still in the state.
  EXPECT_EQ(Tap(kEscape), 0);
  ASSERT_TRUE(FramesUntil(MP_SERVER_LIST));
  EXPECT_FALSE(NetIsActive());
  EXPECT_TRUE(IsGameSocketOpen()) << "the socket lasts as long as the state";
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(g_mpScreen, MP_SERVER_LIST) << "the host tab chosen before hosting does not come back";
  EXPECT_EQ(Tap(kEscape), -1);
}

// Another program on the machine (a second copy of the game, browsing) holds the port the
// screen's socket wanted: the screen still works from another port, but a game hosted there
// could not be joined. Hosting says so and stays on the panel until the port is free.
TEST_F(MultiplayerScreenTest, HostingWaitsForThePortAnotherProgramHolds) {
  plat::Socket holder = plat::OpenSocket(plat::SOCKET_UDP);
  ASSERT_EQ(plat::Bind(holder, plat::MakeAddress(plat::kInaddrAny, port_)), 0);
  Start();
  EXPECT_TRUE(IsGameSocketOpen());
  EXPECT_FALSE(IsGamePortBound());
  ClickAt(kHostTabX, kTabY);
  EXPECT_EQ(ClickAt(kButtonX, kHostY), 0);
  EXPECT_EQ(g_mpScreen, MP_HOST_PANEL);
  EXPECT_FALSE(NetIsActive());
  EXPECT_FALSE(IsTcpListenerActive());
  ASSERT_TRUE(g_messageBox->IsOpen());
  EXPECT_NE(g_messageBox->text.find(std::to_string(port_)), std::string::npos) << g_messageBox->text;
  EXPECT_NE(Log().find("game port " + std::to_string(port_) + " in use: no game hosted"), std::string::npos);

  plat::CloseSocket(holder);
  const ScreenRect ok = g_messageBox->buttons[0].rect;
  ClickAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  ASSERT_FALSE(g_messageBox->IsOpen());
  EXPECT_EQ(ClickAt(kButtonX, kHostY), 0);
  EXPECT_EQ(g_mpScreen, MP_LOBBY);
  EXPECT_EQ(g_netState, NS_HOST_LOBBY);
  EXPECT_TRUE(IsGamePortBound());
  EXPECT_EQ(GetGamePort(), port_);
}

TEST_F(MultiplayerScreenTest, GameEndingUnderTheRaceGoesToTheLobbyThenTheBrowser) {
  Start();
  MpScreenToRace();
  ASSERT_EQ(g_mpScreen, MP_RACE);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(g_mpScreen, MP_LOBBY) << "no network game any more";
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(g_mpScreen, MP_SERVER_LIST);
  // The way back from a race's review.
  MpScreenToLobby();
  EXPECT_EQ(g_mpScreen, MP_LOBBY);
  EXPECT_EQ(GetCompName(), nullptr);
  EXPECT_FALSE(IsCompMode());
  EXPECT_EQ(GetCompIndex(), -1);
}

TEST_F(MultiplayerScreenTest, TabPagesDraw) {
  Start();
  RenderMultiplayer(1.0f / 64, 800, 600);
  auto px = gl_.ReadBack();
  EXPECT_NE(gl_.Pixel(px, 5, 595) & 0xFFFFFFu, 0x0000FFu) << "the background covers the clear colour";
  EXPECT_GT(Ink(gl_, px, 90, 40, 250, 58), 20) << "the tab captions";
  EXPECT_GT(Ink(gl_, px, 610, 42, 760, 58), 20) << "the title button's caption";
  EXPECT_EQ(Ink(gl_, px, 100, 150, 300, 170), 0) << "no host panel behind the browser";
  screentest::SaveShotIfAsked(gl_, "mp_server_list.bmp");

  ClickAt(kHostTabX, kTabY);
  RenderMultiplayer(1.0f / 64, 800, 600);
  px = gl_.ReadBack();
  EXPECT_GT(Ink(gl_, px, 100, 150, 300, 170), 50) << "the game's name on the host panel";
  screentest::SaveShotIfAsked(gl_, "mp_host_panel.bmp");

  ClickAt(kButtonX, kHostY);
  ASSERT_EQ(g_mpScreen, MP_LOBBY);
  RenderMultiplayer(1.0f / 64, 800, 600);
  px = gl_.ReadBack();
  EXPECT_NE(gl_.Pixel(px, 5, 595) & 0xFFFFFFu, 0x0000FFu) << "the lobby covers the clear colour";
  screentest::SaveShotIfAsked(gl_, "mp_lobby.bmp");
}

}  // namespace
