// The race display: the 2-D layer over the race scene (night vignette, frame-rate counter,
// countdown, race clock and leg time, map-mode help box, centre message, network message
// list, message box and cursor), the message list that AddHudMessage fills, and the
// measured frame rate that the camera reads.
#pragma once
#include <cstdint>

namespace gfx {
class Device;
}

// The mean of 1 / dt over blocks of 11 frames; 1 at program start.
extern float g_fps;

constexpr int kHudLines = 10;
constexpr int kHudLineSize = 100;  // at most 99 characters
struct HudMessageList {
  char text[kHudLines][kHudLineSize] = {};
  float expiry[kHudLines] = {};  // game time; 0 is an empty line
};
extern HudMessageList g_hudMessages;

// The world loading's reset: an empty list.
void ClearHudMessages();
// A line of chat or news; longer texts are cut to 99 characters. Nothing without a world.
void AddHudMessage(const char* text);

// Drawn by the scene after the world; w and h are the render target's pixels.
void DrawRaceDisplay(gfx::Device* device, int w, int h, float dt, bool embedded, bool noPlayer, bool cameraFromMatrix);

// Tests: sees every text the display draws, in back-buffer pixels.
using HudTextFn = void (*)(const char* text, float x, float y, float cellW, float cellH, uint32_t colour, int align);
void SetHudTextHook(HudTextFn fn);
