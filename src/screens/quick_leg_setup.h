// The quick-leg set-up screen (GS_QUICK_LEG): the race catalogue at day depth, where the
// player ticks the day whose map the quick leg is made up on, with a preview and the size
// of that map, and a night-run box. Its getters tell the state machine what to race.
#pragma once
#include <cstddef>

namespace gfx {
class Device;
}

bool InitQuickLeg(gfx::Device* device);
void UninitQuickLeg();
void RenderQuickLeg(gfx::Device* device);
// 1 start, -1 back, 0 stay.
int FrameMoveQuickLeg(gfx::Device* device, float dt);

// The ticked day's event folder (its path less "/day<N>") and day ("day<N>"), as stored
// when the quick leg was started.
void GetQuickLegEventPath(char* out, size_t size);
void GetQuickLegDay(char* out, size_t size);
bool GetQuickLegNight();

// Read access for the tests and the drawing: the map size in 1/1024 km (0 until known)
// and whether a preview is loaded.
int GetQuickLegMapWidth();
int GetQuickLegMapHeight();
bool QuickLegHasPreview();
bool QuickLegStartEnabled();
void SetQuickLegNightChecked(bool on);

// Puts the screen into the state machine's table for GS_QUICK_LEG.
void InstallQuickLegScreen();
