// A display without a window, for running the frame logic headless.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/display.h"

namespace test {

// Stands in for a real display. Tests set the behaviour fields to choose what succeeds, and the
// calls leave their traces in the fields after them. Both groups are public and can be changed
// between frames.
class FakeDisplay : public plat::Display {
 public:
  // Behaviour.
  bool initOk = true;
  bool windowOk = true;
  bool fullscreenOk = true;
  bool windowedOk = true;
  int stencilBits = 8;
  bool focus = true;
  // The status stays as set until a test changes it or Reset() cures it.
  plat::DeviceStatus status = plat::DeviceStatus::Ok;
  plat::DisplayMode desktop{1024, 768, plat::kFormatX8R8G8B8};
  std::vector<plat::DisplayMode> systemModes{{1024, 768, plat::kFormatX8R8G8B8}};
  std::deque<plat::WindowEvent> events;
  // A 2 x 1 back buffer: red, blue.
  std::vector<uint8_t> backBuffer{255, 0, 0, 0, 0, 255};

  // What happened.
  bool window = false;
  bool fullscreen = false;
  int clientWidth = 0, clientHeight = 0;
  int createWindowCalls = 0, setWindowedCalls = 0, setFullscreenCalls = 0;
  int resets = 0, presents = 0, clears = 0, closesPosted = 0, waits = 0;
  bool wantedStencil = false;
  bool rampSet = false;
  uint16_t ramp[256] = {};
  std::string title;

  void Push(plat::EventType type, int button = 0) {
    plat::WindowEvent e;
    e.type = type;
    e.button = button;
    events.push_back(e);
  }

  bool Init() override { return initOk; }
  void Shutdown() override { window = false; }
  std::string AdapterName() override { return "fake"; }
  std::string DriverName() override { return "fake"; }
  plat::DisplayMode DesktopMode() override { return desktop; }
  std::vector<plat::DisplayMode> SystemModes() override { return systemModes; }
  // The attempt is counted and the stencil wish stored before the refusal, so a test can see both
  // for a window that never opened. On refusal the window and its size stay untouched.
  bool CreateWindow(int w, int h, int, int, bool wantStencil) override {
    ++createWindowCalls;
    wantedStencil = wantStencil;
    if (!windowOk) return false;
    window = true;
    clientWidth = w;
    clientHeight = h;
    return true;
  }
  void DestroyWindow() override { window = false; }
  bool HasWindow() override { return window; }
  int DepthBits() override { return 24; }
  int StencilBits() override { return stencilBits; }
  std::string RendererName() override { return "fake renderer"; }
  long long AvailableTextureMemory() override { return 64 << 20; }
  // A refused change leaves the full-screen flag and the client size as they were, as
  // SetFullscreen() does too.
  bool SetWindowed(int w, int h) override {
    ++setWindowedCalls;
    if (!windowedOk) return false;
    fullscreen = false;
    clientWidth = w;
    clientHeight = h;
    return true;
  }
  bool SetFullscreen(int w, int h) override {
    ++setFullscreenCalls;
    if (!fullscreenOk) return false;
    fullscreen = true;
    clientWidth = w;
    clientHeight = h;
    return true;
  }
  bool IsFullscreen() override { return fullscreen; }
  void GetBackBufferSize(int* w, int* h) override {
    *w = clientWidth;
    *h = clientHeight;
  }
  plat::DeviceStatus TestCooperativeLevel() override { return status; }
  bool Reset() override {
    ++resets;
    // Only the needs-reset status is cured. A lost device stays lost, although the call returns
    // true.
    if (status == plat::DeviceStatus::NeedsReset) status = plat::DeviceStatus::Ok;
    return true;
  }
  void Clear(uint32_t) override { ++clears; }
  bool Present() override {
    ++presents;
    // Presenting fails once the window has gone, but the attempt is still counted.
    return window;
  }
  bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* w, int* h) override {
    *rgb = backBuffer;
    *w = 2;
    *h = 1;
    return true;
  }
  // Only the first of the three ramps is kept; the other two are ignored.
  void SetGammaRamp(const uint16_t r[256], const uint16_t*, const uint16_t*) override {
    rampSet = true;
    for (int i = 0; i < 256; ++i) ramp[i] = r[i];
  }
  void ApplyGammaPass() override {}
  // An empty queue returns false and leaves the event untouched. WaitEvent() relies on this when
  // it fills in a close.
  bool PollEvent(plat::WindowEvent* e) override {
    if (events.empty()) return false;
    *e = events.front();
    events.pop_front();
    return true;
  }
  // With nothing queued the window is closed, so that a test can never hang here.
  bool WaitEvent(plat::WindowEvent* e) override {
    ++waits;
    if (!PollEvent(e)) e->type = plat::EventType::Close;
    return true;
  }
  // The close joins the end of the queue, so events pushed earlier are handled first.
  void PostClose() override {
    ++closesPosted;
    Push(plat::EventType::Close);
  }
  // A null title becomes an empty one, since a std::string must not be assigned a null pointer.
  void SetTitle(const char* t) override { title = t ? t : ""; }
  void ShowCursor(bool) override {}
  void ConfineCursor(bool) override {}
  // Focus needs an open window, whatever the test has set.
  bool HasFocus() override { return window && focus; }
  bool IsMinimized() override { return false; }
};

// A clock for the framework's stopwatch that moves on by `step` seconds at every read.
struct FakeClock {
  static inline double now = 100.0;
  static inline double step = 0.001;
  // Returns the time before moving it on: from 100 with a step of 0.001, the reads give 100,
  // 100.001 and so on.
  static double Read() {
    double t = now;
    now += step;
    return t;
  }
};

}  // namespace test
