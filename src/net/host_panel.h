// The host tab of the multiplayer screen: the game's name, the most players it takes and
// whether it is listed on the master server, takes spectators and runs as a dedicated
// server. The choices live in misc/net.cfg and become the ServerInfo that hosting starts
// with. Building the panel also builds the dedicated-server page (dedicated_setup.h).
#pragma once

struct ServerInfo;
namespace gfx {
class Device;
}

// What UpdateNetPanel asks of the multiplayer screen.
enum NetPanelResult { kNetPanelNothing = 0, kNetPanelHost = 2, kNetPanelDedicatedPage = 3 };

// Builds the panel, reads misc/net.cfg (through the journal), then InitDedicatedSetup;
// true when the panel was built.
bool InitNetPanel();
void UninitNetPanel();
// kNetPanelHost after saving misc/net.cfg, kNetPanelDedicatedPage, or 0. Inactive: 0 at once.
int UpdateNetPanel(float dt, bool active);
void RenderNetPanel(gfx::Device* device);
// Clears the record and fills it from the panel: name, players 2-32 and the flag bits of
// the three boxes. The record's player list must not be owned (it is cleared, not freed).
void GetHostSettings(ServerInfo* settings);
// Writes misc/net.cfg; false (with a log line) when it could not be written.
bool SaveNetCfg();

// Read and write access for the multiplayer screen's tests and this module's own.
const char* GetNetPanelName();
const char* GetNetPanelMaxPlayersText();
void SetNetPanelMaxPlayersText(const char* text);
bool NetPanelMasterTicked();
bool NetPanelSpectatorsTicked();
bool NetPanelDedicatedTicked();
bool NetPanelSetupEnabled();
