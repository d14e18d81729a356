// The game's application: the game-state machine on top of the display framework, the
// global keys, screenshots and the frame's sleep.
#pragma once
#include <cstdint>

#include "framework/d3d_app.h"

// DirectInput key codes of the global keys.
constexpr int kKeyF5 = 63;
constexpr int kKeyF6 = 64;
constexpr int kKeyF7 = 65;
constexpr int kKeyF12 = 88;
constexpr int kKeyPrintScreen = 183;

// What a game state runs. Each screen module fills in its state's entry; an empty entry is
// an empty screen: init succeeds, the frame step stays, render clears the back buffer.
struct ScreenHooks {
  int (*init)() = nullptr;               // 1 for success
  int (*frameMove)(float dt) = nullptr;  // 0 stay, 1 forward, -1 back; the main menu: entry chosen
  void (*render)(float dt, int width, int height) = nullptr;
  void (*invalidate)() = nullptr;
  void (*restore)() = nullptr;
  void (*uninit)() = nullptr;
};

// Null for a number that is no state.
ScreenHooks* GetScreenHooks(int state);
void SetScreenHooks(int state, const ScreenHooks& hooks);
void ResetScreenHooks();

// What the screens hand over when the state machine leaves them (their getters). A null
// getter leaves the race set-up as it is.
struct StateHandover {
  const char* (*playerSelectName)() = nullptr;    // into the options record's player name
  const char* (*eventSelectName)() = nullptr;     // into g_eventPath
  const char* (*courseSelectDay)() = nullptr;     // into g_dayName
  const char* (*courseSelectCourse)() = nullptr;  // into g_courseName
  int (*courseSelectNight)() = nullptr;           // into g_nightRace
  const char* (*quickLegEventPath)() = nullptr;   // into g_eventPath
  const char* (*quickLegDay)() = nullptr;         // into g_dayName
  int (*quickLegNight)() = nullptr;               // into g_nightRace
  // The options screen's accept path (the record's fields, the language, the display mode
  // through CGameApplication::AcceptDisplayMode); a failure ends the frame with it and the
  // state does not change, else the record is saved. Cancel puts the volume back; the state
  // machine then restores gamma and bindings.
  HRESULT (*optionsAccept)() = nullptr;
  void (*optionsCancel)() = nullptr;
};
extern StateHandover g_stateHandover;

// Network queries the frame needs; no network game while they are null.
struct FrameNetQueries {
  bool (*isActive)() = nullptr;
  bool (*isServer)() = nullptr;
};
extern FrameNetQueries g_frameNet;

// The frame's closing sleep (milliseconds).
extern void (*g_frameSleep)(int ms);
// Set by the course review: called once after the next frame is drawn to copy the back
// buffer, then cleared.
extern void (*g_grabSurface)();

extern int32_t g_backBufferFormat;

// The display-mode part of the options record.
struct DisplaySettings {
  int32_t width = 800;
  int32_t height = 600;
  int32_t depth = 16;
  bool windowed = false;
};

class CGameApplication : public CD3DApplication {
 public:
  HRESULT ConfirmDevice() override;
  HRESULT OneTimeSceneInit() override;
  HRESULT InitDeviceObjects() override;
  HRESULT RestoreDeviceObjects() override;
  HRESULT FrameMove(float dt) override;
  HRESULT Render(float dt) override;
  HRESULT InvalidateDeviceObjects() override;
  HRESULT DeleteDeviceObjects() override;

  void ChangeState(int newState);
  void HandleGlobalKeys(const uint8_t keys[256]);
  // Options accept, display mode: takes mode text i and the windowed flag; when they differ
  // from the record, stores them and changes the mode. A failed change puts the record's old
  // values back (so the failing mode is not saved) and returns the failure.
  HRESULT AcceptDisplayMode(int modeIndex, bool windowed, DisplaySettings* record);

 private:
  // Returns true when FrameMove must return at once (with *hr).
  bool ActOnFrameResult(int result, HRESULT* hr);
  void SaveScreenshot();

  uint8_t m_prevPrintScreen = 0;
};

extern CGameApplication app;

// The race flags for the race's init: 0x80 night, 0x20 quick leg.
uint32_t RaceSetupFlags();

// The mode texts "%d x %d x %d" built for the options screen while it runs.
int GetModeNameCount();
const char* GetModeName(int i);

// The window, for modules that post messages or open boxes.
plat::Display* GetMainWindow();
