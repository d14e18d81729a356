// The options screen (GS_OPTIONS): a general tab (display, graphics, sound, language, map)
// and a controls tab (mouse and the key bindings). It edits copies of the values; the state
// machine reads them back through the getters when the player accepts. Volume and gamma
// act while their sliders move, and the key bindings are edited in place (the state
// machine backed them up first and restores them on cancel).
#pragma once
#include "framework/d3d_app.h"

namespace gfx {
class Device;
}

// cantDoWindowed is kept for the record and not used.
bool InitOptions(gfx::Device* device, const char* const* modeTexts, int modeCount, int currentMode, bool windowed,
                 float volume, float viewRange, bool reflections, bool cantDoWindowed, bool animals, bool shadows,
                 bool stencil, int textureSize, float gamma, bool firstPerson, bool helpTips, float mouseSensitivity,
                 bool invertMouse, const char* language, bool mapFade, int mapWindow, bool mapKeyToggle);
void UninitOptions();
void RenderOptions(gfx::Device* device, int width, int height);
// 1 OK, -1 cancel, 0 stay.
int FrameMoveOptions(gfx::Device* device, float dt);

float GetOptionVolume();
float GetOptionRange();
bool GetOptionReflections();
int GetOptionModeIndex();
bool GetOptionWindowed();
bool GetOptionAnimals();
bool GetOptionShadows();
int GetOptionTextureSize();
float GetOptionGamma();
bool GetOptionFirstPerson();
bool GetOptionHelpTips();
void GetOptionMouseSettings(float* sensitivity, bool* invert);
const char* GetOptionLanguage();
bool GetOptionMapFade();
int GetOptionMapWindow();  // 0 .. 3, or 127 for all
bool GetOptionControlFlag();

// Read access for the tests and the drawing.
int GetOptionsTab();             // 0 general, 1 controls
int GetOptionsCapturedAction();  // -1 while no binding is being captured
int GetOptionLanguageCount();    // the entries of the language list
const char* GetOptionLanguageItem(int index);
bool OptionsMapWindowEnabled();
bool OptionsStencilBoxesEnabled();

// Writes the copies into the options record (language and display mode included); the
// state machine's accept path. A failed display-mode change is returned.
HRESULT AcceptOptions();

// Puts the screen into the state machine's table for GS_OPTIONS.
void InstallOptionsScreen();
