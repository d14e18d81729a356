// The player select screen (GS_PLAYER_SELECT) with its editor: choose the profile to play
// as, edit one (name, club, flag, compass, runner model and skin, shown turning on the
// right), create or delete profiles. Two unlocks hang on the highest credits of all
// players: the hidden profile (players/monkey.txt) at 1500 and the special runner model
// above 1500.
#pragma once
#include <cstddef>
#include <string>

#include "screens/player_file.h"

namespace gfx {
class Device;
}

constexpr int kMaxPlayerEntries = 100;
constexpr int kMaxModelEntries = 20;
constexpr int kMaxModelSkins = 64;

bool InitPlayerSelect(gfx::Device* device, const char* currentStem);
void UninitPlayerSelect();
void RenderPlayerSelect(gfx::Device* device, float dt, int width, int height);
// 1 a player was chosen, -1 back, 0 stay.
int FrameMovePlayerSelect(gfx::Device* device, float dt);
// The chosen stem (the options record's player name).
void GetPlayerSelectName(char* out, size_t size);

// False when no player file exists.
bool LoadPlayerList();
// False when no model exists.
bool LoadModelList(gfx::Device* device);
// Writes the edited profile; false (with a message shown) when it could not be saved.
bool SavePlayer(bool isNew);
void NewPlayer();
void DeletePlayerCallback(int button);

// Read access for the tests and the drawing.
int GetPlayerCount();
const PlayerEntry* GetPlayerEntry(int index);
int GetPlayerListSelection();
int GetHighestCredits();
int GetModelCount();
const char* GetModelName(int index);
int GetModelSkinCount(int index);
const char* GetModelSkinName(int model, int skin);
bool PlayerSelectEditing();
// Whether the buttons (0 delete, 1 edit, 2 new, 3 choose, 4 save, 5 cancel) take clicks.
bool PlayerSelectButtonEnabled(int button);

// Puts the screen into the state machine's table for GS_PLAYER_SELECT.
void InstallPlayerSelectScreen();
