// What the event and course select screens share: the 2-D states, design-unit text and
// boxes, the background picture's loading and the player file's path.
#pragma once
#include <cstdint>
#include <string>

#include "ui/text2d.h"

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

namespace selectdraw {

// Clears the back buffer and sets the states the 2-D layer draws with.
void BeginScreen(gfx::Device* device);
// The same states without the clear.
void SetScreenStates(gfx::Device* device);
// Blending off, depth test and writes on again, for what draws after the screen.
void EndScreen(gfx::Device* device);
// Text at a design-unit position in design-unit cells.
void Text(gfx::Device* device, const char* text, int x, int y, int cellWidth, int cellHeight, uint32_t colour,
          int maxChars = 0);
ScreenRect DesignRect(int left, int top, int right, int bottom);
void Fill(gfx::Device* device, int left, int top, int right, int bottom, uint32_t colour);
bool MouseInDesignRect(int left, int top, int right, int bottom);
// A picture loaded with the colour key (misc/disk.tga with placeholder textures); the old
// one is released first. A failure logs "[file] error" and leaves none.
bool LoadPicture(gfx::Device* device, const char* file, gfx::Texture** texture);
void ReleasePicture(gfx::Texture** texture);
// "players/<name>.txt", or empty (with a log line) for a name that is no safe file stem.
std::string PlayerFilePath(const char* name);

}  // namespace selectdraw
