/*
 * Owns the window, the render device and the frame loop, along with the stopwatch that times
 * frames. Create lists display modes, opens the window and builds the device objects; Run then
 * handles waiting events before each frame. Resizing invalidates and restores objects, while a
 * mode change or forced window tears them down and builds them again. Frames run only while
 * m_bActive (window usable) and m_bReady (not paused or switching) both hold. Each frame's time
 * and window state pass through the journal before use, in that fixed order.
 */
#include "framework/d3d_app.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/app_globals.h"
#include "app/journal.h"
#include "app/log.h"
#include "platform/clock.h"
#include "platform/system.h"

// Smallest width and height of a system mode that BuildDeviceList accepts; start-up may lower it
// before Create.
int32_t g_minModeSize[2] = {640, 400};

namespace {

// The stopwatch.
double CounterSeconds() { return double(plat::Counter()) / double(plat::CounterFrequency()); }
// Replaceable through SetFrameworkClock, which lets another time source drive the stopwatch.
double (*g_timerClock)() = CounterSeconds;
bool g_timerStopped = false;
// Application time is the clock minus this base. Each stop moves the base forward by its own
// length, so stopped time does not count.
double g_timerBase = 0;
double g_timerStop = 0;
double g_timerLastElapsed = 0;

// The window that SetTitleStatus writes to.
plat::Display* g_titleDisplay = nullptr;
void TitleSink(const char* title) {
  // The display pointer is cleared when the application object goes, after which titles are
  // dropped here.
  if (g_titleDisplay) g_titleDisplay->SetTitle(title);
}

constexpr size_t kMaxModes = 100;
constexpr size_t kMaxFormats = 20;
// Used only as a number in the device creation log line.
constexpr int kVertexProcessingHardware = 0x40;

const char* ErrorName(HRESULT hr) {
  switch (hr) {
    case kResultOk: return "S_OK";
    case kErrOutOfMemory: return "E_OUTOFMEMORY";
    case kErrNoDirect3D: return "NO_DISPLAY";
    case kErrNoDevice: return "NO_DEVICE";
    case kErrNonZeroRefCount: return "NONZERO_REFCOUNT";
    case kErrResetFailed: return "RESET_FAILED";
    case kErrNullRefDevice: return "NULL_REF_DEVICE";
    case kErrOutOfVideoMemory: return "OUT_OF_VIDEO_MEMORY";
    default: return "E_FAIL";
  }
}

const char* ErrorDescription(HRESULT hr) {
  switch (hr) {
    case kResultOk: return "No error.";
    case kErrOutOfMemory: return "Not enough memory.";
    case kErrNoDirect3D: return "The video system could not be started.";
    case kErrNoDevice: return "No window with an OpenGL context could be created.";
    case kErrResetFailed: return "The display could not take the new settings.";
    case kErrOutOfVideoMemory: return "Not enough video memory.";
    default: return "Unspecified failure.";
  }
}

}  // namespace

// Example: reset at 10, stopped at 15 and started at 18 moves the base to 13, so application time
// goes on from 5.
double FrameworkTimer(TimerCommand command) {
  // While stopped, the commands see the frozen stop time. Starting needs the real clock to measure
  // the gap, and absolute time is live in either state.
  double now = (g_timerStopped && command != TIMER_START && command != TIMER_GETABSOLUTETIME)
                   ? g_timerStop
                   : g_timerClock();
  switch (command) {
    case TIMER_RESET:
      g_timerBase = now;
      g_timerLastElapsed = now;
      g_timerStop = 0;
      g_timerStopped = false;
      return 0;
    case TIMER_START:
      // Starting a running stopwatch leaves the base alone, so repeated starts do no harm.
      if (g_timerStopped) g_timerBase += now - g_timerStop;
      g_timerStop = 0;
      g_timerStopped = false;
      return 0;
    case TIMER_STOP:
      // A second stop sees the frozen time as now and so keeps the first stop moment.
      g_timerStop = now;
      g_timerStopped = true;
      return 0;
    case TIMER_ADVANCE:
      // Single-steps a stopped clock by a tenth of a second. The next start measures its gap from
      // the advanced moment, so the step is kept.
      g_timerStop += 0.1;
      return 0;
    case TIMER_GETABSOLUTETIME:
      return now;
    case TIMER_GETAPPTIME:
      return now - g_timerBase;
    case TIMER_GETELAPSEDTIME: {
      // Each call moves the mark, so a second caller within a frame would take time away from the
      // frame loop's own measurement.
      double elapsed = now - g_timerLastElapsed;
      g_timerLastElapsed = now;
      return elapsed;
    }
  }
  return 0;
}

void SetFrameworkClock(double (*now)()) {
  g_timerClock = now ? now : CounterSeconds;
  // The stopped flag is cleared before the reset; otherwise the reset would take the old clock's
  // stop time as its base.
  g_timerStopped = false;
  FrameworkTimer(TIMER_RESET);
}

bool FrameworkTimerStopped() { return g_timerStopped; }

std::string ErrorMessageText(HRESULT code, int kind) {
  const char* text;
  switch (code) {
    case kErrOutOfMemory: text = "Not enough memory."; break;
    case kErrNoDirect3D:
      text =
          "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
          "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with header "
          "files that match\nthe installed DirectX DLLs.";
      break;
    case kErrNoDevice:
      text =
          "This game cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
          "desktop settings to a\n16- or 32-bit display mode and re-run this\ngame.";
      break;
    case kErrNonZeroRefCount:
      text = "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
      break;
    case kErrResetFailed: text = "Could not reset the Direct3D device."; break;
    case kErrNullRefDevice:
      text =
          "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but your\ncomputer "
          "only has a reduced-functionality reference device\ninstalled.  Install the DirectX SDK to get the "
          "full\nreference device.\n";
      break;
    case kErrOutOfVideoMemory: text = "Not enough video memory."; break;
    default: text = "Generic application error. Enable\ndebug output for detailed information."; break;
  }
  std::string s = text;
  if (kind == kErrorMustExit) s += "\n\nThe game will now exit.";
  if (kind == kErrorSwitchToRef)
    s +=
        "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D "
        "feature set, but runs very slowly.";
  // The cut falls at the end, so the closing advice is lost before the cause is.
  if (s.size() > 511) s.resize(511);
  return s;
}

// The display is borrowed from the platform layer and not deleted by this class.
CD3DApplication::CD3DApplication() : m_display(&plat::SdlDisplay()) {}

CD3DApplication::~CD3DApplication() {
  if (g_titleDisplay == m_display) g_titleDisplay = nullptr;
}

HRESULT CD3DApplication::AdjustWindowForChange() { return kResultOk; }

// Each stage runs only if the one before succeeded. Any failure ends in one message box and the
// failing code is returned, with m_bReady left unset.
HRESULT CD3DApplication::Create() {
  InitLog("== entering Create\n");
  HRESULT hr = kResultOk;
  if (!m_display->Init()) hr = kErrNoDirect3D;

  if (!Failed(hr)) {
    hr = BuildDeviceList();
    if (Failed(hr))
      InitLog("BuildDeviceList() FAILED\n");
    else
      InitLog("BuildDeviceList() ret true\n");
  }

  if (!Failed(hr)) {
    m_windowWidth = int(m_dwCreationWidth);
    m_windowHeight = int(m_dwCreationHeight);
    // An existing window is kept as it is; the size, stencil and title steps below belong to a new
    // one.
    if (!m_display->HasWindow()) {
      if (!m_display->CreateWindow(m_windowWidth, m_windowHeight, g_windowPos[0], g_windowPos[1],
                                   m_dwMinStencilBits > 0)) {
        hr = kErrNoDevice;
      } else if (m_dwMinStencilBits > 0 && uint32_t(m_display->StencilBits()) < m_dwMinStencilBits) {
        InitLog("\n\nForcing m_dwMinStencilBits to 0, recursing BuildDeviceList()\n\n");
        // The real stencil depth is known only once the window exists. If it falls short, the
        // request is dropped altogether and the mode list is built again without it.
        m_dwMinStencilBits = 0;
        hr = BuildDeviceList();
      }
      m_display->SetTitle(m_strWindowTitle.c_str());
      m_bHasFocus = m_display->HasFocus();
      // The pointer is set before the sink is installed, so the first status title already reaches
      // the window.
      g_titleDisplay = m_display;
      SetTitleSink(TitleSink);
    }
  }

  if (!Failed(hr)) {
    FrameworkTimer(TIMER_START);
    hr = OneTimeSceneInit();
    if (Failed(hr)) {
      InitLog("OneTineSceneInit() ret FAILED\n");
    } else {
      hr = Initialize3DEnvironment();
      if (Failed(hr)) InitLog("Initialize3DEnvironment() ret FAILED\n");
    }
  }

  if (Failed(hr)) return DisplayErrorMessage(hr, kErrorMustExit);
  // The last condition for drawing; m_bActive was set by Initialize3DEnvironment.
  m_bReady = true;
  return kResultOk;
}

// Collects the modes to offer, confirms the device and picks the entry nearest the creation
// settings. It can run more than once, so it starts from an empty list.
HRESULT CD3DApplication::BuildDeviceList() {
  m_modes.clear();
  InitLog("==================\n");
  InitLog("Adapter:       %s\n", m_display->DriverName().c_str());
  InitLog("Desc:          %s\n", m_display->AdapterName().c_str());
  InitLog("enum display modes:\n");
  m_desktopMode = m_display->DesktopMode();
  std::vector<int> formats{m_desktopMode.format};
  InitLog("adding desktop format: %d\n", m_desktopMode.format);
  std::vector<plat::DisplayMode> system = m_display->SystemModes();
  InitLog("looping %d modes:\n", int(system.size()));
  for (const plat::DisplayMode& m : system) {
    if (m.width < g_minModeSize[0] || m.height < g_minModeSize[1]) continue;
    // The desktop runs in its own depth; 16-bit modes are not offered.
    if (plat::FormatBits(m.format) == 16) continue;
    // Systems may list one size and format several times, for example once per refresh rate; the
    // first is kept.
    bool known = std::any_of(m_modes.begin(), m_modes.end(), [&](const plat::DisplayMode& k) {
      return k.width == m.width && k.height == m.height && k.format == m.format;
    });
    if (known || m_modes.size() >= kMaxModes) continue;
    m_modes.push_back(m);
    if (std::find(formats.begin(), formats.end(), m.format) == formats.end() && formats.size() < kMaxFormats) {
      formats.push_back(m.format);
      InitLog("adding format: %d\n", m.format);
    }
  }

  // A window of the creation size opens whether or not the system lists such a mode, so
  // the list holds that size; full screen then runs in the desktop's mode.
  int cw = int(m_dwCreationWidth), ch = int(m_dwCreationHeight);
  bool haveCreationSize = std::any_of(m_modes.begin(), m_modes.end(), [&](const plat::DisplayMode& k) {
    return k.width == cw && k.height == ch;
  });
  // Example: a display listing only 1920 by 1080 still gets an 800 by 600 entry. A desktop format
  // that is not 32 bits deep is replaced by a 32-bit one.
  if (!haveCreationSize && m_modes.size() < kMaxModes && cw > 0 && ch > 0)
    m_modes.push_back({cw, ch, plat::FormatBits(m_desktopMode.format) == 32 ? m_desktopMode.format
                                                                             : int(plat::kFormatX8R8G8B8)});

  InitLog("sorting mode list\n");
  // Higher format numbers come first, then sizes ascend, so 800 by 600 stands before 1024 by 768
  // within a format.
  std::stable_sort(m_modes.begin(), m_modes.end(), [](const plat::DisplayMode& a, const plat::DisplayMode& b) {
    if (a.format != b.format) return a.format > b.format;
    if (a.width != b.width) return a.width < b.width;
    return a.height < b.height;
  });

  InitLog("Device = %s\n", "HAL");
  if (Failed(ConfirmDevice())) {
    if (m_dwMinStencilBits != 0) {
      InitLog("\n\nForcing m_dwMinStencilBits to 0, recursing BuildDeviceList()\n\n");
      m_dwMinStencilBits = 0;
      // This repeats at most once, because the request is now 0 and a further refusal ends in
      // kErrNoDevice.
      return BuildDeviceList();
    }
    m_modes.clear();
    return kErrNoDevice;
  }
  InitLog("bFormatConfirmed on D3DCREATE_HARDWARE_VERTEXPROCESSING\n");
  InitLog("Adding confirmed modes:\n");
  InitLog("confirmed %d modes\n", int(m_modes.size()));

  // The last entry of the right size wins unless one also has the wanted depth. With depth 16 and
  // 16-bit system modes filtered out, the size alone usually decides; with no match, index 0
  // stays.
  m_currentMode = 0;
  for (size_t i = 0; i < m_modes.size(); ++i) {
    if (m_modes[i].width != cw || m_modes[i].height != ch) continue;
    m_currentMode = int(i);
    if (uint32_t(plat::FormatBits(m_modes[i].format)) == m_dwCreationDepth) break;
  }

  // Every GL device draws into a window.
  InitLog("Finding a windowed device...\n");
  // Every start is windowed; a full-screen start is a later ToggleFullscreen.
  m_bWindowed = true;
  m_bCantDoWindowed = false;
  InitLog("...found: device - %d, adapter - %d\n", 0, 0);
  return kResultOk;
}

bool CD3DApplication::ApplyPresentParameters() {
  bool ok;
  if (m_bWindowed) {
    ok = m_display->SetWindowed(m_windowWidth, m_windowHeight);
    m_backBufferWidth = m_windowWidth;
    m_backBufferHeight = m_windowHeight;
    m_backBufferFormat = m_desktopMode.format;
  } else {
    plat::DisplayMode mode{m_windowWidth, m_windowHeight, m_desktopMode.format};
    // The index is checked because the mode list can be empty; the window size in the desktop
    // format then stands in.
    if (m_currentMode >= 0 && m_currentMode < GetModeCount()) mode = m_modes[size_t(m_currentMode)];
    ok = m_display->SetFullscreen(mode.width, mode.height);
    // Full screen may come up in another size than requested, so the real back buffer size is
    // asked for.
    m_display->GetBackBufferSize(&m_backBufferWidth, &m_backBufferHeight);
    m_backBufferFormat = mode.format;
  }
  return ok;
}

void CD3DApplication::ApplyCursorClipping() {
  // In a window this call frees the cursor, which undoes an earlier full-screen confinement.
  if (m_bClipCursorWhenFullscreen) m_display->ConfineCursor(!m_bWindowed);
  m_display->ShowCursor(m_bWindowed || m_bShowCursorWhenFullscreen);
}

// Sets the display mode, starts the device and lets the game create its objects: first
// InitDeviceObjects, then RestoreDeviceObjects. If either fails, all of it is undone and the error
// goes back to the caller.
HRESULT CD3DApplication::Initialize3DEnvironment() {
  InitLog("== entering Initialize3DEnvironment()\n");
  AdjustWindowForChange();
  bool presented = ApplyPresentParameters();
  InitLog("backbuffer: %d x %d  (%d)\n", m_backBufferWidth, m_backBufferHeight, m_backBufferFormat);

  InitLog("calling CreateDevice with: %d,%d,hwnd,%d,ptr,ptr\n", 0, 1, kVertexProcessingHardware);
  InitLog("D3DCREATE_HARDWARE_VERTEXPROCESSING\n");
  HRESULT hr = kResultOk;
  if (!m_display->HasWindow() || !presented) {
    hr = kErrNoDevice;
    InitLog("CreateDevice() failed\n");
    InitLog("error string: %s\n", ErrorName(hr));
    InitLog("error desc: %s\n", ErrorDescription(hr));
  } else {
    // Set before the game creates its objects, because CloseWindow and the Restored event use it
    // to tell whether a device exists.
    m_bDeviceCreated = true;
    InitLog("CreateDevice ret succeed\n");
    // Without a GL context, or if the device cannot start, g_pd3dDevice is not set here and set-up
    // still goes on.
    if (m_display->HasGlContext() && m_device.Init(m_backBufferWidth, m_backBufferHeight))
      g_pd3dDevice = &m_device;
    long long mem = m_display->AvailableTextureMemory();
    // Limited to the range of int before the cast: three gigabytes are logged as 2147483647.
    InitLog("Available Texture Memory: ~%d bytes\n", int(std::min<long long>(mem, INT_MAX)));
    InitLog("selected DepthStencilFormat: %s\n", m_display->StencilBits() > 0 ? "D3DFMT_D24S8" : "D3DFMT_D24X8");
    m_strDeviceStats = "HAL (hw vp): " + m_display->RendererName();
    InitLog("m_strDeviceStats = %s\n", m_strDeviceStats.c_str());
    ApplyCursorClipping();

    hr = InitDeviceObjects();
    if (Failed(hr)) {
      InitLog("InitDeviceObjects() FAILED\n");
    } else {
      InitLog("InitDeviceObjects() succeeded\n");
      hr = RestoreDeviceObjects();
      if (!Failed(hr)) {
        m_bActive = true;
        return kResultOk;
      }
    }
    InitLog("cleaning up then trying again\n");
    // Takes down in reverse order whatever the two steps above managed to build.
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    ReleaseDevice();
  }
  // There is no software device to fall back on.
  InitLog("Initialize3DEnvironment() failed on HAL, switching to REF and trying again...\n");
  InitLog("no REF found.  bail.\n");
  return hr;
}

// The global pointer is cleared before the shut-down so that it does not name a dead device; a
// pointer to some other device is left alone.
void CD3DApplication::ReleaseDevice() {
  // The GL context lives as long as the window; only the game's objects go.
  if (g_pd3dDevice == &m_device) g_pd3dDevice = nullptr;
  m_device.Shutdown();
  m_bDeviceCreated = false;
}

// Changes the display settings while keeping the device. After a failure the game's objects may
// still be invalidated, so the caller has to recover or close.
HRESULT CD3DApplication::Resize3DEnvironment() {
  HRESULT hr = InvalidateDeviceObjects();
  if (Failed(hr)) {
    InitLog("InvalidateDeviceObjects() failed in Resize3DEncironment(): %s, %s\n", ErrorName(hr),
            ErrorDescription(hr));
    return hr;
  }
  if (!ApplyPresentParameters() || !m_display->Reset()) {
    hr = kErrResetFailed;
    InitLog("reset failed in Resize3DEncironment(): %s, %s\n", ErrorName(hr), ErrorDescription(hr));
    return hr;
  }
  ApplyCursorClipping();
  if (m_device.IsReady()) m_device.Reset(m_backBufferWidth, m_backBufferHeight);
  hr = RestoreDeviceObjects();
  if (Failed(hr)) {
    InitLog("RestoreDeviceObjects failed in Resize3DEncironment(): %s, %s\n", ErrorName(hr),
            ErrorDescription(hr));
    return hr;
  }
  if (!m_bFrameMoving) {
    FrameworkTimer(TIMER_STOP);
    FrameworkTimer(TIMER_START);
  }
  return kResultOk;
}

HRESULT CD3DApplication::Render3DEnvironment() {
  // With placeholder textures the device is not checked and nothing is drawn; only the game's
  // movement runs.
  if (!g_placeholderTextures) {
    plat::DeviceStatus status = m_display->TestCooperativeLevel();
    if (status == plat::DeviceStatus::Lost) {
      if (!m_bDeviceLostLogged) {
        InitLog("D3DERR_DEVICELOST in Render3DEnvironment() (only reporting once until it is not LOST)\n");
        m_bDeviceLostLogged = true;
      }
      // Leaves before the clock is read and before the journal is used, so a lost frame records
      // nothing and its time falls into the next frame.
      return kResultOk;
    }
    if (status == plat::DeviceStatus::NeedsReset) {
      m_bDeviceLostLogged = false;
      InitLog("D3DERR_DEVICENOTRESET in Render3DEnvironment()\n");
      // The desktop format may be what changed, and ApplyPresentParameters takes the windowed
      // format from here.
      if (m_bWindowed) m_desktopMode = m_display->DesktopMode();
      HRESULT hr = Resize3DEnvironment();
      if (Failed(hr)) InitLog("Resize3DEnvironment FAILED in Render3DEnvironment()\n");
      return hr;
    }
  }

  float dt = float(FrameworkTimer(TIMER_GETELAPSEDTIME));
  JournalData(&dt, 4);
  // The window state steers the frame (input re-creation, pause, sleep, throttling), so a
  // playback takes the recorded one in place of the live window's.
  uint8_t live = uint8_t((m_bHasFocus ? WINDOW_HAS_FOCUS | WINDOW_FOREGROUND : 0) |
                         (m_bRecreateInput ? WINDOW_RECREATE_INPUT : 0));
  uint8_t state = JournalWindowState(live);
  m_bHasFocus = (state & WINDOW_HAS_FOCUS) != 0;
  m_bRecreateInput = (state & WINDOW_RECREATE_INPUT) != 0;
  // A damaged journal must not push a NaN or negative time into the game clocks.
  if (!(dt >= 0.0f) || std::isinf(dt)) dt = 0.0f;
  // Skipping comes after both journal calls, so the skipped frame still has its records and a
  // playback stays in step.
  if (dt == 0.0f && m_bFrameMoving) return kResultOk;

  // Pacing: a short frame is waited out and then lasts exactly the threshold, so that a
  // journal replays the same frame times.
  float limit = g_screenshotsOn ? kScreenshotFrameTime : kMinFrameTime;
  // Together with the wait below, this makes each screenshot frame last exactly the limit, whether
  // it was longer or shorter.
  if (g_screenshotsOn && dt > limit) dt = limit;
  if (dt < limit) {
    // With a limit of 0.01 and a dt of 0.004, the loop spins until at least 0.006 more has passed,
    // then dt becomes 0.01 and the overshoot is dropped. A stopped clock yields no further time,
    // so the loop must also end on that.
    double sum = dt;
    while (sum < limit && !FrameworkTimerStopped()) sum += FrameworkTimer(TIMER_GETELAPSEDTIME);
    dt = limit;
  }

  if (m_bFrameMoving) {
    HRESULT hr = FrameMove(dt);
    if (Failed(hr)) {
      InitLog("FrameMove() failed in Render3DEnvironment()\n");
      return hr;
    }
  }
  if (g_placeholderTextures) return kResultOk;

  HRESULT hr = Render(dt);
  if (Failed(hr)) {
    InitLog("Render() failed in Render3dEnvironment()\n");
    return hr;
  }
  // A frame in which nothing was drawn is not shown: the back buffer holds no picture then.
  if (hr == kResultNotDrawn) return kResultOk;
  // A failed present is only logged, so one missed picture does not end the program.
  if (!m_display->Present()) InitLog("Present FAILED in Render3DEnvironment: %s\n", "NO_WINDOW");
  // The gamma pass draws with GL behind the device's back.
  if (m_device.IsReady()) m_device.ForgetAppliedState();
  return kResultOk;
}

// Handles waiting events one by one before drawing the next frame. Returns once CloseWindow has
// set m_bQuit.
int CD3DApplication::Run() {
  while (!m_bQuit) {
    plat::WindowEvent event;
    // While inactive the loop blocks until an event arrives, so a minimised game does not keep the
    // processor busy.
    bool got = m_bActive ? m_display->PollEvent(&event) : m_display->WaitEvent(&event);
    if (got) {
      MsgProc(event);
      continue;
    }
    if (m_bActive && m_bReady) {
      if (Failed(Render3DEnvironment())) {
        InitLog("Render3DEnvironment() FAILED in app.Run()\n");
        // Closing by event sends the failure through CloseWindow, so the device objects are
        // released as on a normal exit.
        m_display->PostClose();
      }
    } else if (m_bActive) {
      // Paused but still active: a short sleep keeps this polling loop from spinning.
      plat::SleepMs(1);
    }
  }
  InitLog("CD3DApplication::Run() done\n");
  return 0;
}

// Both flags go down first so that no frame starts. The game's objects must go before the device,
// and the device before the window that holds the GL context.
void CD3DApplication::CloseWindow() {
  m_bActive = false;
  m_bReady = false;
  if (m_bDeviceCreated) {
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    ReleaseDevice();
  }
  FinalCleanup();
  m_display->DestroyWindow();
  m_bQuit = true;
}

void CD3DApplication::MsgProc(const plat::WindowEvent& event) {
  switch (event.type) {
    case plat::EventType::Close:
      CloseWindow();
      break;
    case plat::EventType::Minimized:
      // A minimised full-screen window must not keep the cursor confined.
      if (m_bClipCursorWhenFullscreen && !m_bWindowed) m_display->ConfineCursor(false);
      m_bActive = false;
      break;
    case plat::EventType::Restored:
      // Without a device there is nothing to draw with, so the loop stays blocked on events.
      if (m_bDeviceCreated) m_bActive = true;
      break;
    case plat::EventType::FocusGained:
    case plat::EventType::FocusLost:
      m_bHasFocus = event.type == plat::EventType::FocusGained;
      // The input devices lose their hold when the window is deactivated.
      if (!m_bHasFocus) m_bInputReleased = true;
      // Set on losing focus as well as on gaining it; the next frame records the flag in the
      // journal with the window state.
      m_bRecreateInput = true;
      break;
    case plat::EventType::ButtonDown:
      // Only a click while the input devices are released asks for them again; the game's
      // own mouse otherwise sees every click itself.
      if ((event.button == 0 || event.button == 1) && m_bInputReleased) m_bRecreateInput = true;
      break;
    case plat::EventType::None:
      break;
  }
}

// Pauses nest: after two pauses and one release the count is 1 and drawing stays off. Only the
// first pause and the last release touch the clock.
void CD3DApplication::Pause(bool pause) {
  m_pauseCount += pause ? 1 : -1;
  // A release without a matching pause is absorbed, so it cannot cancel a later pause.
  if (m_pauseCount < 0) m_pauseCount = 0;
  m_bReady = m_pauseCount == 0;
  if (pause && m_pauseCount == 1 && m_bFrameMoving) FrameworkTimer(TIMER_STOP);
  if (!pause && m_pauseCount == 0 && m_bFrameMoving) FrameworkTimer(TIMER_START);
}

HRESULT CD3DApplication::ToggleFullscreen() {
  // Already in full screen on a display that cannot do windows, so the device is rebuilt instead
  // of resized.
  if (!m_bWindowed && m_bCantDoWindowed) return ForceWindowed();
  // Blocks frames during the switch; it is set again only on the paths that end with a working
  // display.
  m_bReady = false;
  m_bWindowed = !m_bWindowed;
  AdjustWindowForChange();
  HRESULT hr = Resize3DEnvironment();
  if (Failed(hr)) {
    if (m_bWindowed) return ForceWindowed();
    // Full screen could not be entered: go back to the window rather than stay frozen.
    m_bWindowed = true;
    AdjustWindowForChange();
    if (!Failed(Resize3DEnvironment())) m_bReady = true;
    // The original failure is returned even when the window came back, so the caller learns that
    // full screen was refused.
    return hr;
  }
  m_bReady = true;
  return kResultOk;
}

// Builds the device anew instead of resizing it, for use when a resize has failed. If this fails
// too, the program is told to exit.
HRESULT CD3DApplication::ForceWindowed() {
  m_bWindowed = true;
  m_bReady = false;
  InvalidateDeviceObjects();
  DeleteDeviceObjects();
  ReleaseDevice();
  HRESULT hr = Initialize3DEnvironment();
  if (Failed(hr)) return DisplayErrorMessage(hr, kErrorMustExit);
  m_bReady = true;
  return kResultOk;
}

HRESULT CD3DApplication::ChangeDisplayMode(int modeIndex, bool windowed) {
  // Refused before anything is torn down, so a bad index leaves the current display working.
  if (modeIndex < 0 || modeIndex >= GetModeCount()) {
    InitLog("ChangeDisplayMode: no mode %d\n", modeIndex);
    return kResultFail;
  }
  m_currentMode = modeIndex;
  m_bWindowed = windowed;
  InvalidateDeviceObjects();
  DeleteDeviceObjects();
  ReleaseDevice();
  // Only a window takes its size from here; full screen looks the mode up through m_currentMode.
  if (windowed) {
    m_windowWidth = m_modes[size_t(modeIndex)].width;
    m_windowHeight = m_modes[size_t(modeIndex)].height;
  }
  HRESULT hr = Initialize3DEnvironment();
  if (Failed(hr)) return DisplayErrorMessage(hr, kErrorMustExit);
  if (!m_bFrameMoving) {
    FrameworkTimer(TIMER_STOP);
    FrameworkTimer(TIMER_START);
  }
  return kResultOk;
}

HRESULT CD3DApplication::DisplayErrorMessage(HRESULT code, int kind) {
  std::string text = ErrorMessageText(code, kind);
  plat::MessageBox(kind == kErrorMustExit ? plat::BoxKind::Error : plat::BoxKind::Warning,
                   m_strWindowTitle.c_str(), text.c_str());
  InitLog("DisplayErrorMessage():\n %s\n", text.c_str());
  // The close event is posted only if a window exists to receive it. The code is returned
  // unchanged so that callers can pass it straight on.
  if (kind == kErrorMustExit && m_display->HasWindow()) m_display->PostClose();
  return code;
}
