// The main menu (GS_MAIN_MENU), the hub of the menus: over a map laid as a floor a small
// runner crosses again and again, the current player's runner stands at the right, seven
// entries at the left and a button under the player's name leads to player select.
#pragma once

namespace gfx {
class Device;
}

constexpr int kMenuEntryCount = 7;

// shadows: the device has a stencil buffer and the options ask for shadows.
bool InitMenu(gfx::Device* device, bool shadows, const char* currentStem);
void UninitMenu();
void RenderMenu(gfx::Device* device, int width, int height, float dt);
// The chosen entry's code (1 events, 2 multiplayer, 3 quick leg, 5 options, -1 quit), 8
// for the player button, 0 to stay. An entry whose screen is not part of this build says
// so in a message and stays.
int FrameMoveMenu(gfx::Device* device, float dt);

// Read access for the tests.
int GetMenuHighlight();
// The running runner: position (x, z) and velocity (x, z).
void GetMenuRunner(float out[4]);
const char* GetMenuPlayerCaption();
bool MenuHasStandingRunner();

// Puts the screen into the state machine's table for GS_MAIN_MENU.
void InstallMainMenuScreen();
