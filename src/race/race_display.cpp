/*
 * Draws the flat layer over the rendered race, from the headlamp mask and clock up to the menu and
 * message box. DrawRaceDisplay sets the blend and depth states, draws the parts from back to front
 * and then sets the states for the 3D scene again, so the helpers rely on being called between
 * those two steps. Text made here goes through Text, which shows it to an optional hook before
 * drawing it. AddHudMessage and DrawMessageList share g_hudMessages, where an expiry of 0 marks a
 * free line.
 */
#include "race/race_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "net/lobby.h"
#include "net/net_state.h"
#include "platform/gfx_device.h"
#include "race/help_tips.h"
#include "race/race.h"
#include "race/race_menu.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/world_loading.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/message_box.h"
#include "ui/text2d.h"

float g_fps = 1;
HudMessageList g_hudMessages;

namespace {

// Sum and number of the frame rates since g_fps was last updated.
float g_fpsSum = 0;
int g_fpsCount = 0;
HudTextFn g_textHook = nullptr;

void Text(gfx::Device* device, const char* text, float x, float y, float cw, float ch, uint32_t colour,
          int align = kAlignLeft) {
  // The hook gets the same values as the drawing call, in screen pixels after scaling.
  if (g_textHook) g_textHook(text, x, y, cw, ch, colour, align);
  drawString(device, text, x, y, cw, ch, colour, align, 0);
}

// "%3d:%02d" of whole race seconds.
void ClockText(char* out, size_t size, float t) {
  // Rounds down, so a second counts only once it is complete: 125.9 gives "  2:05". Negative times
  // show as 0:00.
  const int s = int(std::floor(std::max(t, 0.0f)));
  std::snprintf(out, size, "%3d:%02d", s / 60, s % 60);
}

void SetMipFilter(gfx::Device* device, uint32_t filter) {
  // Both texture stages get the same filter.
  device->SetTextureStageState(0, gfx::kTssMipFilter, filter);
  device->SetTextureStageState(1, gfx::kTssMipFilter, filter);
}

void FullScreenQuad(gfx::Device* device, gfx::Texture* texture, int w, int h, uint32_t colour) {
  const ScreenRect r{0, 0, w, h};
  blit2DTextureFull(device, texture, r, colour, 0, nullptr);
}

void DrawCountdown(gfx::Device* device, int w, int h) {
  // A network clock below -1000 means that there is no start to count down to yet, so a waiting
  // text takes the place of the number.
  if (NetIsActive() && NetGetRaceClock() < -1000) {
    Text(device, GetLangString(kStrRaceWaitingForStart), float(ScaleX(40)), float(ScaleY(280)), float(ScaleX(20)),
         float(ScaleY(26)), 0xFFFFFFFFu);
    return;
  }
  // The seconds before the start are negative, and 1 - last is shown: -9 reads as 10. Below
  // -999998 nothing is drawn.
  const float last = GetLastCountdownSecond();
  if (last < -999998.0f) return;
  char text[128];
  // A language file's format is checked before it is used as one.
  FormatCountdownText(text, sizeof text, GetLangString(kStrRaceCountdown), int(1 - last));
  const int cw = ScaleX(20), ch = ScaleY(26);
  // The width allows 6 pixels beside each character: 10 characters of width 20 need 260. A text
  // height of 26 gives a box height of 34.
  const int boxW = int(std::strlen(text)) * (cw + 6), boxH = ch * 4 / 3;
  // Right and bottom are taken from left and top plus the full size, so an odd size loses no pixel
  // to the halving: a width of 35 runs from -17 to +18 about the centre.
  const ScreenRect box{w / 2 - boxW / 2, h / 2 - boxH / 2, w / 2 - boxW / 2 + boxW, h / 2 - boxH / 2 + boxH};
  CachedTexture* corner = GetTexture("misc/edge_round_alpha.tga", TextureKey("misc/edge_round_alpha.tga"), 0, 0, 0);
  // The box is drawn even when the corner texture is not there.
  drawRoundBox(device, corner ? corner->GetTexture() : nullptr, box, 100, 0x6FFFFFFFu);
  Text(device, text, float(w / 2), float(box.top + ch / 6), float(cw), float(ch), 0xFFFFFFFFu, kAlignCentre);
}

void DrawClock(gfx::Device* device) {
  float t = g_raceClock;
  if (NetIsActive()) {
    t = NetGetRaceClock();
    const int slot = NetGetLocalPlayerIndex();
    // Once the local runner has finished, the clock stands at the route's end time while the
    // network clock runs on.
    if (IsRouteFinished(slot)) t = float(GetRouteEndTime(slot));
  }
  t = std::max(t, 0.0f);
  char text[32];
  ClockText(text, sizeof text, t);
  const float cw = float(ScaleX(20)), ch = float(ScaleY(26));
  Text(device, text, float(ScaleX(650)), float(ScaleY(570)), cw, ch, 0xFFFFFFFFu);
  // The second line is the time since the last punch: at 95 seconds with a punch at 60 it shows
  // 0:35. Quick legs go without it.
  if (g_gameMode != kModeQuickLeg) {
    ClockText(text, sizeof text, std::max(t - g_lastPunchTime, 0.0f));
    Text(device, text, float(ScaleX(650)), float(ScaleY(545)), cw, ch, 0xFF888888u);
  }
}

// A filled box without texture (the blits would fall back to the default texture).
void ColourBox(gfx::Device* device, const ScreenRect& r, uint32_t argb) {
  const float l = float(r.left), t = float(r.top), rt = float(r.right), b = float(r.bottom);
  // The corners follow strip order: top left, top right, bottom left, bottom right, which makes
  // two triangles.
  const gfx::ScreenVertex quad[4] = {
      {l, t, 0, 1, argb, 0, 0}, {rt, t, 0, 1, argb, 1, 0}, {l, b, 0, 1, argb, 0, 1}, {rt, b, 0, 1, argb, 1, 1}};
  device->SetTexture(0, nullptr);
  device->DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, quad);
}

void DrawMapHelp(gfx::Device* device) {
  ScreenRect box;
  ScaleRect(&box, 600, 0, 800, 180);
  ColourBox(device, box, 0x7F000000u);
  const float x = float(ScaleX(605)), cw = float(ScaleX(8)), ch = float(ScaleY(12));
  Text(device, "Help Tip!", x, float(ScaleY(5)), cw, ch, 0xFFFF8888u);
  static const struct {
    int y;
    const char* text;
  } kLines[] = {{30, "Use mouse to adjust:"}, {45, "L Button: Rotate"},       {60, "R Button: Move"},
                {75, "Both: Zoom"},           {100, "Or use keyboard:"},      {120, "arrows: move"},
                {130, "shift+arrows: rotate/zoom"}};
  for (const auto& l : kLines) Text(device, l.text, x, float(ScaleY(l.y)), cw, ch, 0xFFBBBBBBu);
  char back[96];
  // The key name is looked up at each draw, so a changed binding shows at once.
  std::snprintf(back, sizeof back, "%s to return to game", GetKeyName(g_keyBindings[ACTION_MOVE_MAP].primary).c_str());
  Text(device, back, x, float(ScaleY(160)), cw, ch, 0xFFBBBBBBu);
}

void DrawMessageList(gfx::Device* device) {
  HudMessageList& l = g_hudMessages;
  const float now = GetGameTime();
  // Lines leave only from the top. A line that expires below one still running stays until it has
  // moved up, and the loop then removes as many as are due.
  while (l.expiry[0] != 0 && now > l.expiry[0]) {
    for (int i = 0; i + 1 < kHudLines; ++i) {
      std::memcpy(l.text[i], l.text[i + 1], kHudLineSize);
      l.expiry[i] = l.expiry[i + 1];
    }
    l.text[kHudLines - 1][0] = 0;
    l.expiry[kHudLines - 1] = 0;
  }
  for (int i = 0; i < kHudLines; ++i) {
    if (l.expiry[i] == 0 || !l.text[i][0]) continue;
    // Lines keep their row even when one above them is empty.
    Text(device, l.text[i], float(ScaleX(8)), float(i * (ScaleY(11) + ScaleY(2))), float(ScaleX(8)),
         float(ScaleY(11)), 0xFF00FF00u);
  }
}

}  // namespace

void SetHudTextHook(HudTextFn fn) { g_textHook = fn; }

void ClearHudMessages() { g_hudMessages = HudMessageList(); }

void AddHudMessage(const char* text) {
  // Messages that arrive before the world is loaded are dropped.
  if (!IsTin3DReady() || !text) return;
  HudMessageList& l = g_hudMessages;
  const float now = GetGameTime();
  for (int i = 0; i < kHudLines; ++i) {
    // The first free or expired line is overwritten in place, and its message stays for 15
    // seconds.
    if (l.expiry[i] == 0 || l.expiry[i] < now) {
      CopyText(l.text[i], kHudLineSize, text);
      l.expiry[i] = now + 15;
      return;
    }
  }
  // With all lines in use, the top one is pushed out before its time to make room at the bottom.
  for (int i = 0; i + 1 < kHudLines; ++i) {
    std::memcpy(l.text[i], l.text[i + 1], kHudLineSize);
    l.expiry[i] = l.expiry[i + 1];
  }
  CopyText(l.text[kHudLines - 1], kHudLineSize, text);
  // A message that had to push another out gets 8 seconds instead of 15.
  l.expiry[kHudLines - 1] = now + 8;
}

void DrawRaceDisplay(gfx::Device* device, int w, int h, float dt, bool embedded, bool noPlayer, bool cameraFromMatrix) {
  if (!device) return;
  // Frame rate, countdown, clock and map help are left out while screenshots are taken.
  const bool shots = g_screenshotsOn || g_screenshotOnce;
  // 1.
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  device->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  // Texture alpha is multiplied by the colour's alpha, so the top byte of a colour sets how
  // strongly a text or box covers the scene.
  device->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  SetMipFilter(device, gfx::kFilterNone);
  if (g_night) {
    // Drawn first so that the texts stay in front of it; the alpha 0xBF is about three quarters.
    if (gfx::Texture* lamp = GetHeadlampTexture()) FullScreenQuad(device, lamp, w, h, 0xBF000000u);
  }
  device->SetRenderState(gfx::kRsZEnable, 0);
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
  device->SetRenderState(gfx::kRsFogEnable, 0);

  // 2.
  if (!embedded && !shots) {
    // A frame without elapsed time would divide by zero and is not counted.
    if (dt > 0) {
      g_fpsSum += 1 / dt;
      ++g_fpsCount;
    }
    if (g_fpsCount > 10) {
      // The mean of 11 frame rates: ten frames of 0.02 seconds and one of 0.1 give 510 / 11, about
      // 46.4.
      g_fps = g_fpsSum / float(g_fpsCount);
      g_fpsSum = 0;
      g_fpsCount = 0;
    }
    if (g_showFps) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", g_fps);
      Text(device, text, float(w / 2 - 50), 35, 8, 10, 0xFFFFFFFFu);
    }
    if (g_raceState == kRaceCountdown) DrawCountdown(device, w, h);
    if (!noPlayer) DrawClock(device);
  }
  // 3.
  if (g_mapMode && !g_raceMenuActive && !shots && g_helpTipsOn) DrawMapHelp(device);
  // 4.
  if (g_hudCentreTimer > 0) {
    // The time is taken off before drawing, so the message is still shown in the frame in which it
    // runs out.
    g_hudCentreTimer -= dt;
    const float len = float(std::strlen(g_hudCentreMessage));
    // Half of each 20-wide character is 10, which centres the text on 400: 12 characters start at
    // 280.
    Text(device, g_hudCentreMessage, float(ScaleX(int(400 - 10 * len))), float(ScaleY(280)), float(ScaleX(20)),
         float(ScaleY(26)), 0xFFFFFFFFu);
  }
  // 5.
  if (NetIsActive() && !embedded && !noPlayer) {
    // An open chat replaces the message list, whose lines do not expire from the list meanwhile.
    if (IsChatShown()) ChatRender(device, IsChatInputActive());
    else DrawMessageList(device);
  }
  // 6. The course review takes the menu's slot once the race is over and draws itself.
  if (!embedded) {
    if (g_raceMenuActive && !g_raceOver) RenderInGameMenu(device, dt, w, h);
    // Help tips give way to the menu.
    if (!g_raceMenuActive) RenderHelpTip(device);
  }
  // 7.
  if (g_messageBox) {
    g_messageBox->Draw(device);
    // The cursor comes last so that it lies on top of the box.
    if (g_messageBox->IsOpen()) DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
  }
  // 8.
  SetMipFilter(device, g_options.textureSize == 0 ? gfx::kFilterLinear : gfx::kFilterPoint);
  // Blending and depth go back to what the 3D scene needs; fog stays off until it is switched on
  // elsewhere.
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  device->SetRenderState(gfx::kRsZEnable, 1);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
  (void)cameraFromMatrix;
}
