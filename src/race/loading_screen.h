// The screen shown while a race's world loads: the day's splash picture, map title, event
// and day, course name, a progress bar and a few lines of advice. Loaders report progress
// through DrawLoadingScreen; a caller that draws its own progress hands in a callback.
#pragma once
#include <cstdint>

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// The overall fraction 0..1 of the load.
using LoadProgressFn = void (*)(gfx::Device* device, float fraction);

// The flags are the race flags: the advice follows their quick-leg bit and the day's relay
// setting. False when there is no device or the splash picture does not load.
bool InitLoadingScreen(int slot, const char* eventFolder, const char* day, LoadProgressFn callback, uint32_t flags);
// The percent range that the next loading step covers.
void SetLoadProgressRange(float lo, float hi);
void SetLoadProgressCallback(LoadProgressFn callback);
// Null texts keep the ones given before; a null device means the last one.
void DrawLoadingScreen(gfx::Device* device, const char* title, const char* eventFolder, const char* day,
                       const char* courseName, float fraction, int slot);

// The splash picture: loaded by InitLoadingScreen or by the world loading, released with
// the world.
bool HasSplashTexture();
bool LoadSplashTexture(gfx::Device* device, int slot, const char* eventFolder, const char* day);
void ReleaseSplashTexture();
gfx::Texture* GetSplashTexture();

// Tests: what the last drawn frame showed, and a replacement for the frame's present.
struct LoadingScreenFrame {
  int draws = 0;          // frames drawn so far
  float progress = 0;     // 0..1
  const char* title = "";
  const char* eventName = "";
  const char* dayName = "";
  int adviceKind = 0;     // 0 normal, 1 quick leg, 2 relay day
};
const LoadingScreenFrame& GetLoadingScreenFrame();
void SetLoadingScreenPresent(void (*present)());
