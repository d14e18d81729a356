// The display framework: the window and its device, the message loop, one frame with its
// pacing and device checks, window and full-screen switching, display-mode changes and the
// fatal error boxes. The game derives CGameApplication from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/gfx_device.h"

typedef int32_t HRESULT;

constexpr HRESULT kResultOk = 0;
// Render succeeded without drawing anything: the frame is not presented.
constexpr HRESULT kResultNotDrawn = 1;
constexpr HRESULT kResultFail = HRESULT(0x80004005u);
constexpr HRESULT kErrOutOfMemory = HRESULT(0x8007000Eu);
constexpr HRESULT kErrNoDirect3D = HRESULT(0x82000001u);
constexpr HRESULT kErrNoDevice = HRESULT(0x82000004u);
constexpr HRESULT kErrNonZeroRefCount = HRESULT(0x8200000Au);
constexpr HRESULT kErrResetFailed = HRESULT(0x8200000Cu);
constexpr HRESULT kErrNullRefDevice = HRESULT(0x8200000Du);
constexpr HRESULT kErrOutOfVideoMemory = HRESULT(0x8876017Cu);

inline bool Failed(HRESULT hr) { return hr < 0; }

// Kinds of DisplayErrorMessage.
enum ErrorKind { kErrorWarning = 0, kErrorMustExit = 1, kErrorSwitchToRef = 2 };

// The text DisplayErrorMessage shows for a code and kind (at most 511 characters).
std::string ErrorMessageText(HRESULT code, int kind);

enum TimerCommand {
  TIMER_RESET = 0,
  TIMER_START = 1,
  TIMER_STOP = 2,
  TIMER_ADVANCE = 3,
  TIMER_GETABSOLUTETIME = 4,
  TIMER_GETAPPTIME = 5,
  TIMER_GETELAPSEDTIME = 6,
};

// The framework's stopwatch, in seconds.
double FrameworkTimer(TimerCommand command);
// Tests: the clock the stopwatch reads (seconds); null restores the monotonic counter.
// Also resets the stopwatch.
void SetFrameworkClock(double (*now)());
bool FrameworkTimerStopped();

// Smallest display mode kept in the mode list; a command-line window size lowers it.
extern int32_t g_minModeSize[2];

// The shortest frame, and the fixed frame while screenshots are taken every frame.
constexpr float kMinFrameTime = 0.016666668f;
constexpr float kScreenshotFrameTime = 0.05f;

class CD3DApplication {
 public:
  CD3DApplication();
  virtual ~CD3DApplication();

  virtual HRESULT AdjustWindowForChange();
  virtual HRESULT ConfirmDevice() = 0;
  virtual HRESULT OneTimeSceneInit() = 0;
  virtual HRESULT InitDeviceObjects() = 0;
  virtual HRESULT RestoreDeviceObjects() = 0;
  virtual HRESULT FrameMove(float dt) = 0;
  virtual HRESULT Render(float dt) = 0;
  virtual HRESULT InvalidateDeviceObjects() = 0;
  virtual HRESULT DeleteDeviceObjects() = 0;
  virtual HRESULT FinalCleanup() { return kResultOk; }
  virtual HRESULT Create();
  virtual int Run();
  virtual void MsgProc(const plat::WindowEvent& event);
  virtual void Pause(bool pause);

  HRESULT Render3DEnvironment();
  HRESULT ToggleFullscreen();
  HRESULT ChangeDisplayMode(int modeIndex, bool windowed);
  HRESULT DisplayErrorMessage(HRESULT code, int kind);

  // The display the framework drives; the SDL one unless a test puts in its own. Set it
  // before Create.
  void SetDisplay(plat::Display* display) { m_display = display; }
  plat::Display* GetDisplay() const { return m_display; }

  // The device's mode list, sorted as the options screen expects.
  int GetModeCount() const { return int(m_modes.size()); }
  const plat::DisplayMode& GetMode(int i) const { return m_modes[size_t(i)]; }
  int GetCurrentModeIndex() const { return m_currentMode; }

  int BackBufferWidth() const { return m_backBufferWidth; }
  int BackBufferHeight() const { return m_backBufferHeight; }
  int BackBufferFormat() const { return m_backBufferFormat; }
  bool HasDevice() const { return m_bDeviceCreated; }

  // Framework flags, read and set by the game as on the original framework.
  bool m_bCantDoWindowed = false;
  bool m_bWindowed = false;
  bool m_bActive = false;
  bool m_bReady = false;
  bool m_bHasFocus = false;
  // Set on activation changes and, while the input devices are released, on a click in
  // the window; the game then creates the input devices again.
  bool m_bRecreateInput = false;
  // The game sets this when it releases the input devices (F5, focus loss) and clears it
  // when it creates them again.
  bool m_bInputReleased = false;
  bool m_bFrameMoving = true;
  bool m_bUseDepthBuffer = true;
  uint32_t m_dwMinDepthBits = 15;
  uint32_t m_dwMinStencilBits = 1;
  uint32_t m_dwCreationWidth = 800;
  uint32_t m_dwCreationHeight = 600;
  uint32_t m_dwCreationDepth = 16;
  bool m_bCreationWindowed = true;
  bool m_bShowCursorWhenFullscreen = false;
  bool m_bClipCursorWhenFullscreen = true;
  std::string m_strDeviceStats;
  std::string m_strWindowTitle;

 protected:
  HRESULT BuildDeviceList();
  HRESULT Initialize3DEnvironment();
  HRESULT Resize3DEnvironment();
  HRESULT ForceWindowed();
  // The present parameters: back-buffer size and full-screen mode for the windowed flag.
  bool ApplyPresentParameters();
  void ApplyCursorClipping();
  void ReleaseDevice();
  void CloseWindow();

  plat::Display* m_display;
  gfx::Device m_device;  // the render device, current while m_bDeviceCreated
  std::vector<plat::DisplayMode> m_modes;
  int m_currentMode = 0;
  plat::DisplayMode m_desktopMode;
  bool m_bDeviceCreated = false;
  bool m_bDeviceLostLogged = false;
  bool m_bQuit = false;
  int m_pauseCount = 0;
  int m_windowWidth = 0;   // the saved client size of the window
  int m_windowHeight = 0;
  int m_backBufferWidth = 0;
  int m_backBufferHeight = 0;
  int m_backBufferFormat = plat::kFormatX8R8G8B8;
};
