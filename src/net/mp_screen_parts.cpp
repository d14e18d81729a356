// Weak stand-ins for the server browser and the lobby, so that the multiplayer screen links
// and a hosted game can be entered and left before those modules exist; their own
// definitions replace these. The browser finds nothing; the lobby hosts, shows the game's
// name and leaves on Escape.
#include <cstdio>

#include "app/app_globals.h"
#include "framework/input.h"
#include "net/mp_screen_parts.h"
#include "net/net_state.h"
#include "net/server_info.h"
#include "screens/select_draw.h"
#include "services/texture_cache.h"
#include "ui/text2d.h"

#define RM_WEAK __attribute__((weak))

RM_WEAK bool InitLobby() { return true; }
RM_WEAK void UninitLobby() {}
RM_WEAK bool LobbyHost(const ServerInfo& settings) { return HostNetGame(settings); }
RM_WEAK void LobbyJoin(const char*, const char*, const uint8_t*) {}
RM_WEAK void LobbyLeave() { StopNetGame(); }
RM_WEAK int FrameMoveLobby(float) {
  if (!NetIsActive()) return -1;
  if (g_keyPressed[1]) LeaveNetGame();
  return 0;
}
RM_WEAK void RenderLobby(gfx::Device* d) {
  if (!d) return;
  blit2DTextureFull(d, GetCachedTexture(TextureKey("misc/mps_desktop.jpg"), 0), {0, 0, g_screenWidth, g_screenHeight},
                    0xFFFFFFFFu, 0, nullptr);
  char text[96];
  std::snprintf(text, sizeof text, "%s (%d)", g_serverInfo.name, int(g_serverInfo.players));
  selectdraw::Text(d, text, 32, 32, 10, 15, 0xFF000000u);
}
