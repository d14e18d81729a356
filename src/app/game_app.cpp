/*
 * Runs the game as a set of screens, one per state number, on top of the display framework's
 * callbacks. The device callbacks, FrameMove and Render handle the shared resources and then call
 * the hook of the screen that g_gameState names. A nonzero result from the frame hook goes to
 * ActOnFrameResult, which copies the screen's choices from g_stateHandover into the race globals
 * and picks the next state. ChangeState then tears down one screen and sets up the next while
 * g_changingState keeps the device's shared resources alive.
 */
#include "app/game_app.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/journal.h"
#include "app/log.h"
#include "app/options.h"
#include "app/screenshot.h"
#include "app/startup.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "platform/gfx_device.h"
#include "services/sound.h"
#include "services/texture_cache.h"
#include "ui/common.h"
#include "ui/widget.h"
#include "platform/system.h"

CGameApplication app;

StateHandover g_stateHandover;
FrameNetQueries g_frameNet;
void (*g_grabSurface)() = nullptr;
int32_t g_backBufferFormat = plat::kFormatX8R8G8B8;

namespace {

constexpr int kStateSlots = 11;  // state numbers 0..10
ScreenHooks g_screens[kStateSlots];

// Filled when the options screen is set up and emptied when it is torn down; mode indexes mean
// something only in between.
std::vector<std::array<char, 50>> g_modeNames;

bool NetActive() { return g_frameNet.isActive && g_frameNet.isActive(); }
bool NetServer() { return g_frameNet.isServer && g_frameNet.isServer(); }

void BuildModeNames(const CD3DApplication& a) {
  g_modeNames.clear();
  for (int i = 0; i < a.GetModeCount(); ++i) {
    const plat::DisplayMode& m = a.GetMode(i);
    std::array<char, 50> text{};
    std::snprintf(text.data(), text.size(), "%d x %d x %d", m.width, m.height, plat::FormatBits(m.format));
    g_modeNames.push_back(text);
  }
}

// The integers of a mode text: at the start, after the first "x", after the next "x".
bool ParseModeName(const char* text, int32_t* w, int32_t* h, int32_t* d) {
  // Reads back what BuildModeNames printed: "800 x 600 x 16" gives 800, 600 and 16, since atoi
  // skips the blank before a number and stops at the one after it. A text with fewer than two "x"
  // is refused and the outputs stay untouched.
  const char* x1 = std::strchr(text, 'x');
  const char* x2 = x1 ? std::strchr(x1 + 1, 'x') : nullptr;
  if (!x2) return false;
  *w = int32_t(std::atoi(text));
  *h = int32_t(std::atoi(x1 + 1));
  *d = int32_t(std::atoi(x2 + 1));
  return true;
}

}  // namespace

// FrameMove calls this without a null check, so a replacement must be a real function.
void (*g_frameSleep)(int ms) = plat::SleepMs;


ScreenHooks* GetScreenHooks(int state) {
  if (state < 0 || state >= kStateSlots) return nullptr;
  return &g_screens[state];
}

// Copies the whole entry, so hooks left null in the argument clear the ones set before; a number
// that is no state is ignored.
void SetScreenHooks(int state, const ScreenHooks& hooks) {
  if (ScreenHooks* h = GetScreenHooks(state)) *h = hooks;
}

void ResetScreenHooks() {
  for (ScreenHooks& h : g_screens) h = ScreenHooks();
}

// The bits combine: a quick leg at night gives 0xA0.
uint32_t RaceSetupFlags() { return (g_nightRace ? 0x80u : 0u) | (g_quickLegMode ? 0x20u : 0u); }

int GetModeNameCount() { return int(g_modeNames.size()); }
// The pointer leads into g_modeNames and dies when the list is rebuilt or cleared; an index out of
// range gives an empty text.
const char* GetModeName(int i) { return (i >= 0 && i < GetModeNameCount()) ? g_modeNames[size_t(i)].data() : ""; }

plat::Display* GetMainWindow() { return app.GetDisplay(); }

HRESULT CGameApplication::ConfirmDevice() { return kResultOk; }

HRESULT CGameApplication::OneTimeSceneInit() {
  InitSound(m_display);
  SetMasterVolume(g_options.volume);
  return kResultOk;
}

// Runs for the device as well as for each state change, and g_changingState tells the two apart.
// The back buffer's size and format are refreshed first, so that the screen's init hook finds
// current values.
HRESULT CGameApplication::InitDeviceObjects() {
  InitLog("InitDeviceObjects(%d)\n", g_gameState);
  g_screenWidth = BackBufferWidth();
  g_screenHeight = BackBufferHeight();
  g_backBufferFormat = BackBufferFormat();
  if (!g_changingState && g_pd3dDevice) {
    // The texture cache and the common resources live as long as the device.
    InitTextureCache(g_pd3dDevice);
    if (!Common::Init(g_pd3dDevice)) {
      ErrorLog("Common::Init failed\n");
      return kResultFail;
    }
  }

  // A state without an init hook counts as a success.
  int result = 1;
  const int state = g_gameState;
  // Arriving here with the flag set means the race asked for on the command line is over. The
  // close is only posted, so the set-up of this screen still runs to its end.
  if ((state == GS_MAIN_MENU || state == GS_QUICK_LEG) && g_exitAfterRace) m_display->PostClose();
  if (state == GS_OPTIONS) {
    // The mode texts must exist before the options init hook runs. The bindings are saved now so
    // that a cancel can bring them back through RestoreBindings.
    BuildModeNames(*this);
    BackupBindings();
  }
  if (ScreenHooks* h = GetScreenHooks(state); h && h->init) result = h->init();
  return result == 1 ? kResultOk : kResultFail;
}

// Outside a state change the common resources and the texture cache are already released when the
// screen's uninit hook runs.
HRESULT CGameApplication::DeleteDeviceObjects() {
  InitLog("DeleteDeviceObjects(%d)\n", g_gameState);
  if (!g_changingState) {
    Common::Uninit();
    UninitTextureCache();
  }
  if (ScreenHooks* h = GetScreenHooks(g_gameState); h && h->uninit) h->uninit();
  // Cleared after the hook, which may still read the mode texts.
  if (g_gameState == GS_OPTIONS) g_modeNames.clear();
  InitLog("DeleteDeviceObjects(%d) ok\n", g_gameState);
  return kResultOk;
}

HRESULT CGameApplication::RestoreDeviceObjects() {
  Common::Restore(g_pd3dDevice);
  if (ScreenHooks* h = GetScreenHooks(g_gameState); h && h->restore) h->restore();
  return kResultOk;
}

HRESULT CGameApplication::InvalidateDeviceObjects() {
  Common::Invalidate();
  if (ScreenHooks* h = GetScreenHooks(g_gameState); h && h->invalidate) h->invalidate();
  return kResultOk;
}

// The old screen is torn down while g_gameState still names it, and the new number is set before
// init, so each hook is looked up under its own state. The restore and invalidate hooks are not
// called on this path.
void CGameApplication::ChangeState(int newState) {
  InitLog("changestate(%d->%d)\n", g_gameState, newState);
  g_changingState = 1;
  DeleteDeviceObjects();
  g_gameState = newState;
  InitDeviceObjects();
  g_changingState = 0;
  // The new screen starts with no widget holding the keyboard or the mouse.
  ClearFocusAndCapture();
}

void CGameApplication::HandleGlobalKeys(const uint8_t keys[256]) {
  const uint8_t printScreen = keys[kKeyPrintScreen] ? 1 : 0;
  // Acts on the change and not on the level, so holding the key down for many frames takes one
  // picture.
  if (printScreen != m_prevPrintScreen) {
    m_prevPrintScreen = printScreen;
    if (printScreen) g_screenshotOnce = 1;
  }
  // Gives up the input devices and freezes the current screen; a network game keeps running
  // because the other players do not stop. FrameMove lifts the freeze when it creates the devices
  // again.
  if (keys[kKeyF5]) {
    dinput_FreeDI();
    m_bInputReleased = true;
    if (!NetActive()) g_screenFrozen = 1;
  }
  // F7 starts a picture of each drawn frame and F6 ends it; with both held, F6 wins because it is
  // tested last.
  if (keys[kKeyF7]) g_screenshotsOn = 1;
  if (keys[kKeyF6]) g_screenshotsOn = 0;
  if (keys[kKeyF12]) {
    FlushTextureMemory(g_pd3dDevice);
  }
}

// The meaning of a result depends on the state, and values not listed for it change nothing.
// Getters are called before ChangeState, because the old screen's uninit hook may drop the data
// they point to.
bool CGameApplication::ActOnFrameResult(int result, HRESULT* hr) {
  *hr = kResultOk;
  if (result == 0) return false;
  const StateHandover& out = g_stateHandover;
  switch (g_gameState) {
    case GS_PLAYER_SELECT:
      if (out.playerSelectName) {
        // The name becomes the stem of players/<name>.txt.
        const char* name = out.playerSelectName();
        if (name && IsSafeFileStem(name))
          CopyText(g_options.playerName, sizeof g_options.playerName, name);
        else
          InitLog("player name refused as a file name\n");
      }
      ChangeState(GS_MAIN_MENU);
      break;
    case GS_EVENT_SELECT:
      if (result == 1) {
        if (out.eventSelectName) CopyText(g_eventPath, kPathSize, out.eventSelectName());
        g_raceArchive[0] = 0;
        ChangeState(GS_COURSE_SELECT);
      } else if (result == -1) {
        ChangeState(GS_MAIN_MENU);
      }
      break;
    case GS_COURSE_SELECT:
      if (result == 1) {
        if (out.courseSelectDay) CopyText(g_dayName, kPathSize, out.courseSelectDay());
        if (out.courseSelectCourse) CopyText(g_courseName, kPathSize, out.courseSelectCourse());
        if (out.courseSelectNight) g_nightRace = out.courseSelectNight() ? 1 : 0;
        g_quickLegMode = 0;
        ChangeState(GS_RACE);
      } else if (result == -1) {
        ChangeState(GS_EVENT_SELECT);
      }
      break;
    case GS_RACE:
      // The flag set when the race was started decides where it ends. Returning true makes
      // FrameMove leave without its sleep and its journal marker.
      ChangeState(g_quickLegMode ? GS_QUICK_LEG : GS_MAIN_MENU);
      return true;
    case GS_OPTIONS:
      if (result == 1) {
        if (out.optionsAccept) {
          *hr = out.optionsAccept();
          // The options screen stays up and nothing is saved, so the failure reaches the framework
          // with the state unchanged.
          if (Failed(*hr)) return true;
        }
        SaveOptionsFile();  // changed or not
        ChangeState(GS_MAIN_MENU);
      } else if (result == -1) {
        if (out.optionsCancel) out.optionsCancel();
        // Gamma and volume may have been tried out live, so the values still in the options record
        // are applied again.
        SetMasterVolume(g_options.volume);
        ApplyGamma(m_display, g_options.gamma);
        RestoreBindings();
        ChangeState(GS_MAIN_MENU);
      }
      break;
    case GS_MAIN_MENU:
      switch (result) {
        case 1: g_quickLegMode = 0; ChangeState(GS_EVENT_SELECT); break;
        case 2: g_quickLegMode = 0; ChangeState(GS_MULTIPLAYER); break;
        // Set on entering the quick leg screen, so that a race started there returns to it.
        case 3: g_quickLegMode = 1; ChangeState(GS_QUICK_LEG); break;
        case 5: ChangeState(GS_OPTIONS); break;
        case 8: ChangeState(GS_PLAYER_SELECT); break;
        case -1: m_display->PostClose(); break;
        default: break;
      }
      break;
    case GS_MULTIPLAYER:
      if (result == -1) ChangeState(GS_MAIN_MENU);
      break;
    case GS_QUICK_LEG:
      if (result == 1) {
        if (out.quickLegEventPath) CopyText(g_eventPath, kPathSize, out.quickLegEventPath());
        g_raceArchive[0] = 0;
        if (out.quickLegDay) CopyText(g_dayName, kPathSize, out.quickLegDay());
        // A quick leg has no course file of its own choosing here, so a fixed name replaces the
        // one left by an earlier race.
        CopyText(g_courseName, kPathSize, "Quick Leg");
        if (out.quickLegNight) g_nightRace = out.quickLegNight() ? 1 : 0;
        ChangeState(GS_RACE);
      } else if (result == -1) {
        ChangeState(GS_MAIN_MENU);
      }
      break;
    default:
      break;
  }
  return false;
}

HRESULT CGameApplication::FrameMove(float dt) {
  // After a stall of half a second the game moves on by only 0.1 s, so the game clock falls behind
  // real time instead of making one large step.
  dt = std::min(dt, 0.1f);
  AdvanceGameTime(dt);

  // Waits for the focus before creating the input device again, and ends a freeze begun with F5.
  if (m_bHasFocus && m_bRecreateInput) {
    dinput_CreateDevice();
    m_bRecreateInput = false;
    m_bInputReleased = false;
    g_screenFrozen = 0;
  }

  uint8_t keys[256];
  ReadFrameInput(keys);
  HandleGlobalKeys(keys);

  g_backBufferFormat = BackBufferFormat();

  // A freeze stops only the screen's step: the game clock above has already advanced and the keys
  // have been read.
  if (!g_screenFrozen) {
    int result = 0;
    if (ScreenHooks* h = GetScreenHooks(g_gameState); h && h->frameMove) result = h->frameMove(dt);
    HRESULT hr;
    if (ActOnFrameResult(result, &hr)) return hr;
  }

  // A focused window or a network server gives up 1 ms per frame, a network client in the
  // background 10 ms and a single game in the background 20 ms.
  if (m_bHasFocus || (NetActive() && NetServer()))
    g_frameSleep(1);
  else if (NetActive())
    g_frameSleep(10);
  else
    g_frameSleep(20);

  // In playback this reads and drops four bytes, which keeps the stream in step. Frames that
  // returned early above write no marker, and playback skips it in the same way.
  JournalInt(69);
  return kResultOk;
}

HRESULT CGameApplication::AcceptDisplayMode(int modeIndex, bool windowed, DisplaySettings* record) {
  int32_t w = 0, h = 0, d = 0;
  // An unusable index is reported as success, so the options screen's accept path can carry on
  // with the mode it has.
  if (modeIndex < 0 || modeIndex >= GetModeNameCount() || !ParseModeName(GetModeName(modeIndex), &w, &h, &d)) {
    InitLog("options: no display mode %d, the mode stays\n", modeIndex);
    return kResultOk;
  }
  if (w == record->width && h == record->height && d == record->depth && windowed == record->windowed)
    return kResultOk;
  // The record already holds the new values while ChangeDisplayMode runs; this copy is what a
  // failure puts back.
  const DisplaySettings before = *record;
  record->width = w;
  record->height = h;
  record->depth = d;
  record->windowed = windowed;
  HRESULT hr = ChangeDisplayMode(modeIndex, windowed);
  if (Failed(hr)) *record = before;
  return hr;
}

void CGameApplication::SaveScreenshot() {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!m_display->ReadBackBuffer(&rgb, &w, &h)) return;
  char name[32];
  // The counter moves on only after the back buffer was read, but also when the file cannot be
  // written, so numbers may have gaps. Numbers are padded to four digits, as in shot0007.bmp.
  std::snprintf(name, sizeof name, "shot%04d.bmp", g_screenshotCount++);
  WriteBmp24(name, w, h, rgb.data());  // a shot that cannot be saved is dropped
}

HRESULT CGameApplication::Render(float dt) {
  // Leaves before the screenshot and grab steps, so requests for them stay pending.
  if (g_placeholderTextures) return kResultNotDrawn;
  if (g_backgroundThrottle && !m_bHasFocus) {
    // Counts down in real frame time, before the cap below. A new wait is 1 to 2 seconds, and each
    // one advances the shared random generator by a step.
    g_throttleTimer -= dt;
    if (g_throttleTimer > 0) return kResultNotDrawn;
    g_throttleTimer = 1.0f + RandFloat();
  }
  dt = std::min(dt, 0.1f);

  ScreenHooks* h = GetScreenHooks(g_gameState);
  if (h && h->render)
    h->render(dt, BackBufferWidth(), BackBufferHeight());
  else
    m_display->Clear(0xFF000000u);
  if (g_pd3dDevice) g_pd3dDevice->ForgetAppliedState();

  // Taken after the screen has drawn; the single request is cleared even when the picture could
  // not be read.
  if (g_screenshotsOn || g_screenshotOnce) {
    SaveScreenshot();
    g_screenshotOnce = 0;
  }
  if (g_grabSurface) {
    // The pointer is cleared before the call, so the function may ask for another grab on the next
    // frame without losing the request.
    void (*grab)() = g_grabSurface;
    g_grabSurface = nullptr;
    grab();
  }
  return kResultOk;
}
