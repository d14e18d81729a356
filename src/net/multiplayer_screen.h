// The multiplayer screen, game state GS_MULTIPLAYER: the server list and the host panel under
// a tab bar, the dedicated-server page, the lobby and the network race, all inside one state.
// It owns the game socket while the state lasts and runs the network step every frame.
#pragma once
#include <cstdint>

class NetPacket;

// Sub-states of the screen.
enum MpScreen : int32_t {
  MP_SERVER_LIST = 0,
  MP_HOST_PANEL = 1,
  MP_DEDICATED_SETUP = 2,
  MP_LOBBY = 3,
  MP_RACE = 4,
};

extern int32_t g_mpScreen;

// Opens the game socket and builds the browser, the host panel, the lobby and the screen's
// own title button and tab bar; true.
bool InitMultiplayer();
// Frees the widgets of every sub-state, stops any network game and closes the sockets; true.
bool UninitMultiplayer();
// The screen holds no device objects of its own: nothing to release or rebuild.
bool MultiplayerDeviceHook();
// 0 stay, -1 back to the main menu.
int FrameMoveMultiplayer(float dt);
void RenderMultiplayer(float dt, int width, int height);

// Every received datagram before its dispatch: LAN info replies go to the browser.
void OnMultiplayerPacket(NetPacket* packet);
void MpScreenToRace();
void MpScreenToLobby();

// The race asks for a competition mode that this game does not have.
const char* GetCompName();
bool IsCompMode();
int GetCompIndex();

// Puts the screen into the state machine's table for GS_MULTIPLAYER.
void InstallMultiplayerScreen();

// The port the game socket opens on (0: the game port); tests use a free one.
void SetMultiplayerPort(uint16_t port);
