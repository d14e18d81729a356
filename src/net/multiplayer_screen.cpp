/*
 * Runs one game state as a set of sub-screens, with g_mpScreen naming the one in charge.
 * FrameMoveMultiplayer takes the network step first and then gives the frame to the race, the
 * lobby, the dedicated page or the two tabbed pages; RenderMultiplayer draws by the same variable.
 * The tabbed pages move on by result codes: a join or host result leads to the lobby, and a lobby
 * that ends leads back to the server list.
 */
#include "net/multiplayer_screen.h"

#include <memory>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "framework/input.h"
#include "net/dedicated_setup.h"
#include "net/host_panel.h"
#include "net/lobby.h"
#include "net/net_packet.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "net/server_browser.h"
#include "net/server_info.h"
#include "platform/gfx_device.h"
#include "race/race.h"
#include "screens/select_draw.h"
#include "services/string_keys.h"
#include "services/texture_cache.h"
#include "ui/gui_button.h"
#include "ui/gui_tab_bar.h"
#include "ui/message_box.h"
#include "ui/text2d.h"
#include "ui/widget.h"

using namespace selectdraw;

// Outlives the game state, so InitMultiplayer sets it back to the server list on each entry.
int32_t g_mpScreen = MP_SERVER_LIST;

namespace {

constexpr const char* kDesktopPath = "misc/mps_desktop.jpg";
constexpr int kEscape = 1;
constexpr int kCharW = 9, kCharH = 12, kSpacing = 4;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kClearColour = 0xFF0000FFu;
const uint32_t kTabCaptions[2] = {kStrMpTabFind, kStrMpTabHost};

// Both widgets exist only between InitMultiplayer and UninitMultiplayer, hence the null tests
// wherever they are used.
std::unique_ptr<GuiButton> g_title;
std::unique_ptr<GuiTabBar> g_tabs;
uint16_t g_port = 0;

// Sub-states 0 and 1: the screen's own widgets, then the browser, then the host panel.
int FrameMoveTabs(float dt) {
  // 1.
  if (g_keyPressed[kEscape]) {
    // Escape is tested ahead of the message box, so it leaves the screen even while a box is open.
    PlayClickSound();
    return -1;
  }
  // 2. The box covers the pages: they see the frame but take no input.
  if (g_messageBox && g_messageBox->Update(dt) == 1) {
    UpdateServerList(dt, false);
    UpdateNetPanel(dt, false);
    return 0;
  }
  // 3.
  if (g_title && g_title->Update(dt) == kClickClicked) return -1;
  // 4.
  if (g_tabs) {
    g_tabs->Update(dt);
    // The tab bar decides between the two pages and overwrites g_mpScreen on each frame spent
    // here, so code that returns to a page must also leave the bar on the matching tab.
    g_mpScreen = g_tabs->selected == 1 ? MP_HOST_PANEL : MP_SERVER_LIST;
  }
  // 5.
  const int browser = UpdateServerList(dt, g_mpScreen == MP_SERVER_LIST);
  if (browser == 1 || browser == 3) {
    g_mpScreen = MP_LOBBY;
    LobbyJoin(GetJoinAddress(), GetJoinCoursePath(), GetJoinMapDigest());
    return 0;
  }
  // Any other non-zero result becomes the screen's own, so -1 from the browser goes back to the
  // main menu without updating the host panel.
  if (browser != 0) return browser;
  switch (UpdateNetPanel(dt, g_mpScreen == MP_HOST_PANEL)) {
    case kNetPanelHost: {
      ServerInfo settings;
      GetHostSettings(&settings);
      g_mpScreen = MP_LOBBY;
      // A game that did not open leaves the player on the panel, its box telling why.
      if (!LobbyHost(settings)) {
        LobbyLeave();
        g_mpScreen = MP_HOST_PANEL;
      }
      // This local record's list is released on both outcomes, and only after LobbyHost has
      // returned.
      delete[] settings.playerList;
      settings.playerList = nullptr;
      break;
    }
    case kNetPanelDedicatedPage:
      g_mpScreen = MP_DEDICATED_SETUP;
      LoadDedicatedCfg();
      break;
    default:
      break;
  }
  return 0;
}

int ScreenInit() { return InitMultiplayer() ? 1 : 0; }
void ScreenUninit() { UninitMultiplayer(); }

}  // namespace

bool InitMultiplayer() {
  // 1.
  InitLog("________________________\n");
  InitLog("entering InitMultiplayer\n");
  g_mpScreen = MP_SERVER_LIST;
  // 2.
  OpenUdpSocket(g_port);
  // 3.
  InitServerList();
  InitNetPanel();
  InitLobby();
  // 4.
  if (!GetTexture(kDesktopPath, 0, 0, 0, 0)) InitLog("no background for the multiplayer screen\n");
  g_title = std::make_unique<GuiButton>();
  g_title->Setup(DesignRect(605, 40, 765, 60), ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing), kBlack);
  g_title->SetTextId(kStrMpTitle);
  g_tabs = std::make_unique<GuiTabBar>();
  g_tabs->Setup(DesignRect(69, 35, 776, 62), ScaleX(kCharW), ScaleY(kCharH), ScaleY(7), kBlack, 0xFF7F7F7Fu);
  g_tabs->SetTabs(kTabCaptions, 2);
  // 5.
  InitLog("done InitMultiplayer\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^\n");
  return true;
}

bool UninitMultiplayer() {
  // A box left open would come up over the main menu.
  if (g_messageBox && g_messageBox->IsOpen()) g_messageBox->SetText(nullptr);
  // The game is stopped further down while the sockets are still open, so that nothing it does on
  // its way out meets a closed one.
  g_title.reset();
  g_tabs.reset();
  UninitLobby();
  UninitNetPanel();
  UninitServerList();
  StopNetGame();
  CloseNetSockets();
  return true;
}

bool MultiplayerDeviceHook() { return true; }

int FrameMoveMultiplayer(float dt) {
  // 1.
  const int network = UpdateNetwork();
  // Read after the network step, so a sub-state changed during that step already takes effect in
  // this frame.
  switch (g_mpScreen) {
    case MP_RACE:
      // 2.
      if (network == -1)
        g_mpScreen = MP_LOBBY;
      else
        InGame::FrameMove(dt);
      return 0;
    case MP_LOBBY:
      // 3.
      if (FrameMoveLobby(dt) == -1) {
        LobbyLeave();
        g_mpScreen = MP_SERVER_LIST;
        // Without this a host who came from the panel would land there again, because
        // FrameMoveTabs derives the page from the selected tab.
        if (g_tabs) g_tabs->selected = 0;
        RequestServerListRefresh();
      }
      return 0;
    case MP_DEDICATED_SETUP:
      // 4.
      if (UpdateDedicatedSetup(dt) != 0) g_mpScreen = MP_HOST_PANEL;
      return 0;
    default:
      // 5.
      return FrameMoveTabs(dt);
  }
}

void RenderMultiplayer(float dt, int width, int height) {
  // The race draws its whole frame itself, so the clear, message box, cursor and EndScreen below
  // are for the other sub-states.
  if (g_mpScreen == MP_RACE) {
    InGame::Render(dt, width, height);
    return;
  }
  gfx::Device* d = g_pd3dDevice;
  if (!d) return;
  d->Clear(gfx::kClearTarget | gfx::kClearZBuffer, kClearColour, 1.0f, 0);
  SetScreenStates(d);
  switch (g_mpScreen) {
    case MP_SERVER_LIST:
    case MP_HOST_PANEL:
      blit2DTextureFull(d, GetCachedTexture(TextureKey(kDesktopPath), 0), {0, 0, g_screenWidth, g_screenHeight},
                        0xFFFFFFFFu, 0, nullptr);
      if (g_title) g_title->Draw(d);
      if (g_tabs) g_tabs->Draw(d);
      // Set a second time because the button and tab bar have drawn since the first call.
      SetScreenStates(d);
      if (g_mpScreen == MP_SERVER_LIST)
        RenderServerList(d);
      else
        RenderNetPanel(d);
      break;
    case MP_DEDICATED_SETUP:
      RenderDedicatedSetup(d);
      break;
    case MP_LOBBY:
      RenderLobby(d);
      break;
    default:
      break;
  }
  // Drawn after the page so that the box lies on top of it, with the cursor above both.
  if (g_messageBox) g_messageBox->Draw(d);
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
  EndScreen(d);
}

void OnMultiplayerPacket(NetPacket* packet) {
  if (packet && packet->type == NET_MSG_INFO_REPLY) OnLanServerReply(*packet);
}

// These two only switch the sub-state; starting or ending the race is up to the caller.
void MpScreenToRace() { g_mpScreen = MP_RACE; }
void MpScreenToLobby() { g_mpScreen = MP_LOBBY; }

const char* GetCompName() { return nullptr; }
bool IsCompMode() { return false; }
int GetCompIndex() { return -1; }

// Takes effect at the next InitMultiplayer, which is where the socket is opened; one already open
// keeps its port.
void SetMultiplayerPort(uint16_t port) { g_port = port; }

void InstallMultiplayerScreen() {
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = FrameMoveMultiplayer;
  hooks.render = RenderMultiplayer;
  hooks.uninit = ScreenUninit;
  SetScreenHooks(GS_MULTIPLAYER, hooks);
}
