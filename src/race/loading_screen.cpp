/*
 * Draws a loading picture with texts and a progress bar, called repeatedly while loading goes on.
 * InitLoadingScreen reads the back buffer size, loads the splash texture, chooses the advice,
 * resets the range and asks for the first frame. Later DrawLoadingScreen calls map a step's
 * fraction into the current range and either pass the result to the callback or draw and present a
 * frame. Texts, range, callback and last device are file-level state that persists between calls.
 */
#include "race/loading_screen.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/game_time.h"
#include "app/log.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "net/net_state.h"
#include "platform/display.h"
#include "platform/gfx_device.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "ui/text2d.h"

namespace {

constexpr int kTextSize = 100;
constexpr uint32_t kQuickLegFlag = 0x20;

gfx::Texture* g_splash = nullptr;
float g_rangeLo = 0, g_rangeHi = 100;
LoadProgressFn g_callback = nullptr;
float g_lastDrawn = -1000;
gfx::Device* g_lastDevice = nullptr;
char g_title[kTextSize] = "";
char g_eventName[kTextSize] = "";
char g_shownDay[kTextSize] = "";
int g_width = 800, g_height = 600;
int g_adviceKind = 0;
void (*g_present)() = nullptr;
LoadingScreenFrame g_frame;

// Slot 0 selects the disk, every other slot the archive.
uint32_t SlotFlags(int slot) { return slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk; }

// Layout coordinates are for 800 x 600 and stretch per axis: on a 1600 x 900 back buffer x = 10
// becomes 20 and y = 540 becomes 810.
float X(float x) { return x * float(g_width) / 800.0f; }
float Y(float y) { return y * float(g_height) / 600.0f; }

ScreenRect Rect(float l, float t, float r, float b) {
  ScreenRect s;
  s.left = int32_t(X(l));
  s.top = int32_t(Y(t));
  s.right = int32_t(X(r));
  s.bottom = int32_t(Y(b));
  return s;
}

void Text(gfx::Device* d, const char* text, float x, float y, float cw, float ch, uint32_t colour) {
  drawString(d, text, X(x), Y(y), X(cw), Y(ch), colour, kAlignLeft, 0);
}

// The event's display name from "<event folder>.event"; a missing file or key leaves the
// section file's reason text, as a lookup in a file that was not found does.
void ReadEventName(const char* eventFolder, int slot) {
  const std::string path = std::string(eventFolder) + ".event";
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, path.c_str(), SlotFlags(slot));
  if (!f) {
    f = std::make_unique<SectionFile>();
    const char missing[] = "File not found\n";
    f->SetBuffer(missing, uint32_t(sizeof missing - 1));
  }
  f->GetString("event", "name", g_eventName, sizeof g_eventName);
}

// A missing file, a missing key and a value other than 1 all count as no relay.
bool IsRelayDay(int slot, const char* eventFolder, const char* day) {
  const std::string path = std::string(eventFolder) + "/" + day + "/info.txt";
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, path.c_str(), SlotFlags(slot));
  char text[11];
  return f && f->GetString("info", "relay", text, sizeof text) && std::atoi(text) == 1;
}

// A replacement set through SetLoadingScreenPresent takes over completely; otherwise a window
// without a GL context is skipped.
void Present() {
  if (g_present) {
    g_present();
    return;
  }
  if (plat::Display* d = GetMainWindow(); d && d->HasGlContext()) d->Present();
}

void DrawFrame(gfx::Device* d, const char* courseName, float p) {
  d->SetTextureStageState(0, gfx::kTssMagFilter, gfx::kFilterLinear);
  d->SetTextureStageState(0, gfx::kTssMipFilter, gfx::kFilterNone);
  // The frame is a flat picture painted in order, so depth is off and texture alpha is multiplied
  // by the colour's alpha. Only the two depth states are set again at the end, to 1 and not to
  // their earlier values; blending, filters and clamping stay as set here.
  d->SetRenderState(gfx::kRsZEnable, 0);
  d->SetRenderState(gfx::kRsZWriteEnable, 0);
  d->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  d->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  d->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  d->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  d->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  d->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  d->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  d->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);

  blit2DTextureFull(d, g_splash, Rect(0, 0, 800, 600), 0xFFFFFFFFu, 0, nullptr);
  Text(d, g_title, 10, 10, 20, 26, 0xFFFFFFFFu);
  char line[2 * kTextSize + 4];
  std::snprintf(line, sizeof line, "%s - %s", g_eventName, g_shownDay);
  Text(d, line, 10, 40, 16, 20, 0xFFFFFFFFu);
  if (courseName) Text(d, courseName, 10, 80, 12, 16, 0xFFFFFFFFu);

  // The bar grows from x = 10 to 790; p = 0.5 ends it at 400.
  const float right = 10 + 780 * p;
  blit2DTextureFull(d, nullptr, Rect(10, 540, right, 560), 0xFF007700u, 0, nullptr);
  // Soft edges: alpha rises through 0, 25, 50, 75 and 100 as the one-unit strips move inwards,
  // from 535 to 539 above the bar and from 564 to 560 below it.
  for (int k = 0; k < 5; ++k) {
    const uint32_t colour = (uint32_t(k * 25) << 24) | 0x007700u;
    blit2DTextureFull(d, nullptr, Rect(10, 535.0f + float(k), right, 536.0f + float(k)), colour, 0, nullptr);
    blit2DTextureFull(d, nullptr, Rect(10, 564.0f - float(k), right, 565.0f - float(k)), colour, 0, nullptr);
  }

  const uint32_t white = 0xFFFFFFFFu;
  if (g_adviceKind == 1) {
    Text(d, "Run the leg as fast as you can.", 10, 400, 12, 15, white);
    Text(d, "If you get lost, press [escape] and toggle", 10, 450, 12, 15, white);
    Text(d, "\"show path\" on the map.", 10, 470, 12, 15, white);
    Text(d, "You can rerun a leg or continue once you've", 10, 490, 12, 15, white);
    Text(d, "found where you went wrong.", 10, 510, 12, 15, white);
  } else if (g_adviceKind == 2) {
    Text(d, "Relay event", 10, 400, 12, 15, white);
    Text(d, "Mass start with other runners.", 10, 450, 12, 15, white);
    Text(d, "Courses are forked.", 10, 470, 12, 15, white);
  } else {
    Text(d, "Use mouse to run.", 10, 430, 12, 15, white);
    std::snprintf(line, sizeof line, "[%s] View map", GetKeyName(g_keyBindings[ACTION_VIEW_MAP].primary).c_str());
    Text(d, line, 10, 460, 12, 15, white);
    std::snprintf(line, sizeof line, "[%s] Move map", GetKeyName(g_keyBindings[ACTION_MOVE_MAP].primary).c_str());
    Text(d, line, 10, 490, 12, 15, white);
  }

  d->SetRenderState(gfx::kRsZEnable, 1);
  d->SetRenderState(gfx::kRsZWriteEnable, 1);
  Present();
}

}  // namespace

bool HasSplashTexture() { return g_splash != nullptr; }
gfx::Texture* GetSplashTexture() { return g_splash; }

bool LoadSplashTexture(gfx::Device* device, int slot, const char* eventFolder, const char* day) {
  const std::string path = std::string(eventFolder ? eventFolder : "") + "/" + (day ? day : "") + "/splash.jpg";
  return ZipLoad::LoadTexture(slot, path.c_str(), SlotFlags(slot), device, &g_splash, 0, 0);
}

// Clearing the pointer also makes DrawLoadingScreen return at its first line until a splash is
// loaded again.
void ReleaseSplashTexture() {
  if (g_splash) g_splash->Release();
  g_splash = nullptr;
}

// The screen size has to be known before the first draw, as X and Y scale by it. A false return
// leaves callback, range and advice at their earlier values. The quick-leg bit wins over a relay
// day, whose file is then not read.
bool InitLoadingScreen(int slot, const char* eventFolder, const char* day, LoadProgressFn callback, uint32_t flags) {
  gfx::Device* device = g_pd3dDevice;
  if (!device) return false;
  g_width = device->BackBufferWidth();
  g_height = device->BackBufferHeight();
  if (!LoadSplashTexture(device, slot, eventFolder, day)) return false;
  // The advice belongs to this race, not to the one before.
  g_adviceKind = (flags & kQuickLegFlag) ? 1 : (eventFolder && day && IsRelayDay(slot, eventFolder, day)) ? 2 : 0;
  g_callback = callback;
  SetLoadProgressRange(0, 100);
  // The empty title replaces the one from an earlier load, and fraction 0 is exempt from the
  // throttle.
  DrawLoadingScreen(device, "", eventFolder, day, "", 0, slot);
  return true;
}

void SetLoadProgressRange(float lo, float hi) {
  g_rangeLo = lo;
  g_rangeHi = hi;
}

void SetLoadProgressCallback(LoadProgressFn callback) { g_callback = callback; }

void DrawLoadingScreen(gfx::Device* device, const char* title, const char* eventFolder, const char* day,
                       const char* courseName, float fraction, int slot) {
  if (!g_splash) return;
  // Texts are kept even when this frame is not drawn, so that a throttled call does not
  // lose the title for the rest of the load.
  if (title) CopyText(g_title, sizeof g_title, title);
  if (eventFolder) ReadEventName(eventFolder, slot);
  if (day) CopyText(g_shownDay, sizeof g_shownDay, day);
  const float t = GetElapsedTime();
  // Limits the cost of frequent progress reports: a call less than 0.03 s after the last accepted
  // one stops here, but one with fraction 0 goes on.
  if (t - g_lastDrawn < 0.03f && fraction != 0.0f && fraction != 100.0f) return;
  g_lastDrawn = t;
  // Runs before the placeholder check, so the network is still updated when no frame is drawn.
  UpdateNetwork();
  if (g_placeholderTextures) return;
  if (!device) device = g_lastDevice;
  g_lastDevice = device;
  // With a range of 40 to 60, fraction 0.25 gives 45 percent, so p = 0.45.
  const float p = (g_rangeLo + fraction * (g_rangeHi - g_rangeLo)) * 0.01f;
  if (g_callback) {
    g_callback(device, p);
    return;
  }
  g_frame.draws++;
  g_frame.progress = p;
  // These point at the static buffers, so a later call can change the texts seen through g_frame
  // even when it is throttled.
  g_frame.title = g_title;
  g_frame.eventName = g_eventName;
  g_frame.dayName = g_shownDay;
  g_frame.adviceKind = g_adviceKind;
  if (device) DrawFrame(device, courseName, p);
}

const LoadingScreenFrame& GetLoadingScreenFrame() { return g_frame; }
void SetLoadingScreenPresent(void (*present)()) { g_present = present; }
