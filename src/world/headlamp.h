// The headlamp beam of night races: a closed cone pointing along +x that is never drawn in
// colour but counted into the stencil buffer (front faces up, back faces down), so that the
// scene can light the pixels that lie inside it. One cone serves every runner.
#pragma once

namespace gfx {
class Device;
}

constexpr int kHeadlampTriangles = 46;

bool InitHeadlamp(gfx::Device* device);
void UninitHeadlamps();
bool InvalidateHeadlamp();
// Counts the cone into the stencil at the lamp; the caller owns every other state.
void RenderHeadlamp(gfx::Device* device, float x, float y, float z, float yaw, float pitch, float roll);
bool HeadlampReady();
