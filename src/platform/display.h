// The window, its GL context and the window's events. The display framework talks to an
// abstract Display so that its frame logic can run against a fake in tests; SdlDisplay()
// is the real one (SDL2 window, OpenGL compatibility context).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Pixel formats numbered so that the game's mode-list order (higher number first) and its
// 16/32-bit rules work as they did on the original display device.
enum PixelFormat : int {
  kFormatR8G8B8 = 20,
  kFormatA8R8G8B8 = 21,
  kFormatX8R8G8B8 = 22,
  kFormatR5G6B5 = 23,
  kFormatX1R5G5B5 = 24,
  kFormatA1R5G5B5 = 25,
};
// 32 for the formats with eight bits per channel, else 16.
int FormatBits(int format);

struct DisplayMode {
  int width = 0;
  int height = 0;
  int format = kFormatX8R8G8B8;
};

// There is no real device loss with GL; the display reports Lost while a full-screen window
// is minimised and NeedsReset once after it comes back, so the game's invalidate and restore
// paths still run.
enum class DeviceStatus { Ok, Lost, NeedsReset };

enum class EventType {
  None,
  Close,        // close button, SIGINT/SIGTERM, the desktop's quit request, or PostClose
  FocusGained,
  FocusLost,
  Minimized,
  Restored,
  ButtonDown,   // a mouse button pressed in the window; button 0 left, 1 right, 2 middle
};

struct WindowEvent {
  EventType type = EventType::None;
  int button = 0;
};

class Display {
 public:
  virtual ~Display() = default;

  // The video system; false when there is no display to open a window on.
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual std::string AdapterName() = 0;
  virtual std::string DriverName() = 0;
  virtual DisplayMode DesktopMode() = 0;
  // Every mode the system lists (all refresh rates), in the system's order.
  virtual std::vector<DisplayMode> SystemModes() = 0;

  // Window of the given client size with a GL context: 24-bit depth, 8-bit stencil (tried
  // again without stencil when that fails, unless wantStencil is false), double buffer,
  // swap interval 0.
  virtual bool CreateWindow(int clientWidth, int clientHeight, int x, int y, bool wantStencil) = 0;
  virtual void DestroyWindow() = 0;
  virtual bool HasWindow() = 0;
  // A real GL context is current (the fake displays of the tests have none).
  virtual bool HasGlContext() { return false; }
  virtual int DepthBits() = 0;
  virtual int StencilBits() = 0;
  virtual std::string RendererName() = 0;
  virtual long long AvailableTextureMemory() = 0;  // bytes; 0 when the driver does not say

  // Leave full screen and size the client area.
  virtual bool SetWindowed(int width, int height) = 0;
  // Full screen in a w x h mode; in the desktop's mode when the system has no such mode.
  virtual bool SetFullscreen(int width, int height) = 0;
  virtual bool IsFullscreen() = 0;
  virtual void GetBackBufferSize(int* width, int* height) = 0;

  virtual DeviceStatus TestCooperativeLevel() = 0;
  virtual bool Reset() = 0;

  virtual void Clear(uint32_t argb) = 0;
  // Applies the gamma ramp to the back buffer (unless it is the identity) and swaps.
  virtual bool Present() = 0;
  // The back buffer as 24-bit RGB, top row first.
  virtual bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* width, int* height) = 0;
  // 256 16-bit entries for red, green and blue, as the original device's gamma ramp.
  virtual void SetGammaRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]) = 0;
  // Runs the back buffer through the ramp now (Present does this before it swaps); nothing
  // at the identity ramp.
  virtual void ApplyGammaPass() = 0;

  virtual bool PollEvent(WindowEvent* event) = 0;
  // Blocks until an event arrives (termination requests included).
  virtual bool WaitEvent(WindowEvent* event) = 0;
  // Queues a Close event, as posting the close message to the window did.
  virtual void PostClose() = 0;

  virtual void SetTitle(const char* title) = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual void ConfineCursor(bool confine) = 0;
  virtual bool HasFocus() = 0;
  virtual bool IsMinimized() = 0;
};

Display& SdlDisplay();

// Listeners see every SDL event the pump takes (as a const SDL_Event*), before the window
// events are translated; the input module reads the mouse wheel this way.
void AddEventListener(void (*listener)(const void* sdlEvent));
void RemoveEventListener(void (*listener)(const void* sdlEvent));

// True when an 8-bit level passed through the ramp stays within one step of itself, so the
// gamma pass can be skipped.
bool IsIdentityRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]);

}  // namespace plat
