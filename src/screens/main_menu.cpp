/*
 * Runs the main menu over a small 3D scene: a textured floor with a runner crossing it, and the
 * current player's figure standing in front. InitMenu loads the models and the floor buffer,
 * FrameMoveMenu turns mouse and keys into a highlight or a code for the state machine, and
 * RenderMenu draws. The runner's movement and animation advance in RenderMenu, not in
 * FrameMoveMenu. Highlight, captions and click areas share the index into kEntries, and UninitMenu
 * releases what InitMenu created.
 */
#include "screens/main_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/game_time.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "models/md2_model.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "screens/player_file.h"
#include "screens/select_draw.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/message_box.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGreyed = 0xFF7E6A41u;
constexpr float kPi = 3.14159265f;
// In radians, about 116 degrees.
constexpr float kStandHeading = 2.0195954f;

// The code is what FrameMoveMenu returns. The state is only used to check that a screen is
// installed, and -1 skips that check.
struct MenuEntry {
  uint32_t caption;
  int code;  // 0: greyed, does nothing
  int state;
};
// The order is the order on screen, and row positions follow from the index. The player button is
// not in this table; FrameMoveMenu returns its code 8 directly.
const MenuEntry kEntries[kMenuEntryCount] = {
    {kStrMainEvents, 1, GS_EVENT_SELECT},     {kStrMainMultiplayer, 2, GS_MULTIPLAYER}, {kStrMainQuickLeg, 3, GS_QUICK_LEG},
    {kStrMainTraining, 0, -1},                {kStrMainChampionship, 0, -1},           {kStrMainOptions, 5, GS_OPTIONS},
    {kStrMainQuit, -1, -1},
};

struct FloorVertex {
  float x, y, z;
  uint32_t argb;
  float u, v;
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates. The array is copied raw into the
// vertex buffer, so padding would break the layout that kFloorFvf describes.
static_assert(sizeof(FloorVertex) == 24, "floor vertices are 24 bytes");
constexpr uint32_t kFloorFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
// Ordered for a triangle strip: two triangles form a rectangle of 24 by 20 units at height 0, with
// the texture laid over it once.
const FloorVertex kFloor[4] = {{-12, 0, -10, 0xFFFFFFFFu, 0, 0},
                               {-12, 0, 10, 0xFFFFFFFFu, 0, 1},
                               {12, 0, -10, 0xFFFFFFFFu, 1, 0},
                               {12, 0, 10, 0xFFFFFFFFu, 1, 1}};

int g_highlight = 0;
bool g_shadows = false;
gfx::Texture* g_desktop = nullptr;
// Either may be null when its model did not load; the drawing then leaves that figure out.
std::unique_ptr<MD2Model> g_runner, g_stander;
AnimState g_runnerAnim, g_standerAnim;
gfx::VertexBuffer* g_floor = nullptr;
std::unique_ptr<GuiButton> g_playerButton;
// Position and velocity hold x and z, since the runner stays at height 0.
float g_pos[2] = {0, 0}, g_vel[2] = {0, 0}, g_heading = 0;
char g_caption[80] = "";

// A point on the floor's edge: side 0 bottom, 1 top, 2 left, 3 right.
void EdgePoint(int side, float d, float* x, float* z) {
  switch (side) {
    case 0: *x = d, *z = -10; break;
    case 1: *x = d, *z = 10; break;
    case 2: *x = -12, *z = d; break;
    default: *x = 12, *z = d; break;
  }
}

// A new straight line from one edge of the floor towards another, at 6 units a second.
void NewRunnerLine() {
  // The target side is drawn again until it differs from the start side, so the line crosses the
  // floor instead of following one edge.
  const int s = int(Rand() % 4);
  EdgePoint(s, (RandFloat() - 0.5f) * 24, &g_pos[0], &g_pos[1]);
  int t = int(Rand() % 4);
  while (t == s) t = int(Rand() % 4);
  float tx, tz;
  EdgePoint(t, (RandFloat() - 0.5f) * 24, &tx, &tz);
  const float dx = tx - g_pos[0], dz = tz - g_pos[1];
  float len = std::sqrt(dx * dx + dz * dz);
  // Two sides share a corner, so start and target can coincide; a length of 1 avoids dividing by
  // zero and leaves the runner standing.
  if (len == 0) len = 1;
  // Scaled to length 6. From (-12, -5) to (12, 5) the difference is 24 and 10, the length 26, and
  // the velocity about 5.54 and 2.31.
  g_vel[0] = dx / len * 6;
  g_vel[1] = dz / len * 6;
  // Heading 0 runs along +x, and running along +z gives minus a quarter turn.
  g_heading = -std::atan2(g_vel[1], g_vel[0]);
}

int EntryUnderMouse() {
  // Each area is 45 units high in steps of 50: entry 0 covers 140 to 185 and entry 1 starts at
  // 190. The strip between them belongs to no entry and gives -1.
  for (int i = 0; i < kMenuEntryCount; ++i)
    if (MouseInDesignRect(30, 140 + 50 * i, 370, 185 + 50 * i)) return i;
  return -1;
}

// The code to hand the state machine for entry i, or 0. An entry whose screen this build
// lacks would lead to an empty state, so it says so instead.
int Choose(int i) {
  const MenuEntry& e = kEntries[i];
  if (e.code == 0) return 0;
  PlayClickSound();
  // Quitting has state -1 and needs no screen, so it goes straight to its code.
  if (e.state >= 0) {
    const ScreenHooks* h = GetScreenHooks(e.state);
    if (!h || !h->init) {
      InitLog("no screen for state %d\n", e.state);
      // The return value is 0 with or without a message box, so the menu stays. An open box then
      // takes the input at the top of FrameMoveMenu.
      if (g_messageBox) {
        g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), false, nullptr);
        g_messageBox->SetText(GetLangString(kStrMainUnavailable));
        g_messageBox->SetOneButton(GetLangString(kStrOk));
      }
      return 0;
    }
  }
  return e.code;
}

void LoadStandingRunner(const char* stem) {
  PlayerEntry p;
  ReadPlayerFile(stem, &p, nullptr);
  // Written before the model is looked at, so the caption appears even when no figure can be
  // shown.
  std::snprintf(g_caption, sizeof g_caption, "%s (%s)", p.name, p.club);
  const float height = p.height > 0 ? p.height : 1.8f;
  // The skin is a suffix to the model name. Model "male1" with skin "default" uses male1.jpg, and
  // with skin "_red" it would use male1_red.jpg.
  const std::string skin = std::strcmp(p.skin, "default") == 0 ? "" : p.skin;
  InitLog("loading standing player\n");
  // The model and skin name files under models/.
  const std::string both = std::string(p.model) + skin;
  if (!p.model[0]) {
    InitLog("no player model\n");
    return;
  }
  // Both names come from the player file and become part of a path. The joined name is tested too,
  // since the skin adds text of its own.
  if (!IsSafeFileStem(p.model) || !IsSafeFileStem(both.c_str())) {
    InitLog("player model [%s%s] refused as a file name\n", p.model, skin.c_str());
    return;
  }
  const std::string model = std::string("models/") + p.model + ".md2", texture = "models/" + both + ".jpg";
  g_stander = std::make_unique<MD2Model>();
  bool ok;
  // The two kinds of model need different scales. For a height of 1.8 the ordinary one gets 0.006,
  // the same as the runner in InitMenu, and a custom one gets 0.034.
  if (IsCustomModel(p.model))
    ok = g_stander->Load(model.c_str(), texture.c_str(), height * 0.01888889f, 0, 27, 0, true, 0);
  else
    ok = g_stander->Load(model.c_str(), texture.c_str(), height * 0.0033333334f, 0, 0, 0, false, 0);
  if (!ok) {
    // Dropped after a failed load, so that RenderMenu's null test skips the figure.
    g_stander.reset();
    return;
  }
  g_stander->SetAnimation(&g_standerAnim, kActionStand, true);
  // Set after SetAnimation, which is given the same state, so that the stand starts at the chosen
  // frame.
  g_standerAnim.fraction = 0;
  g_standerAnim.currentFrame = 21;
}

// The device and the saved matrices are set together so that they agree. Up is +y, so the eye must
// not be exactly above the target; the floor view therefore looks down from z = -1 and not from 0.
void SetScene(gfx::Device* d, float fovDegrees, float zFar, const gfx::Vec3& eye, const gfx::Vec3& at) {
  d->SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(fovDegrees * kPi / 180, 1.33f, 0.2f, zFar));
  const gfx::Matrix view = gfx::MatrixLookAtLH(eye, at, {0, 1, 0});
  d->SetTransform(gfx::kTransformView, view);
  d->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  SetSavedViewMatrix(view);
  SetSavedWorldMatrix(gfx::Matrix::Identity());
}

void DrawRunnerShadow(gfx::Device* d, int w, int h) {
  // The volume counts into the stencil without touching the colours.
  d->SetRenderState(gfx::kRsZWriteEnable, 0);
  d->SetTexture(0, nullptr);
  d->SetRenderState(gfx::kRsStencilEnable, 1);
  // Fragments that pass the depth test add one to the stencil. RenderMenu has to clear the stencil
  // beforehand, or counts from the last frame would remain.
  d->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpAlways);
  d->SetRenderState(gfx::kRsStencilRef, 1);
  d->SetRenderState(gfx::kRsStencilMask, 0xFFFFFFFFu);
  d->SetRenderState(gfx::kRsStencilWriteMask, 0xFFFFFFFFu);
  d->SetRenderState(gfx::kRsStencilFail, gfx::kStencilKeep);
  d->SetRenderState(gfx::kRsStencilZFail, gfx::kStencilKeep);
  d->SetRenderState(gfx::kRsStencilPass, gfx::kStencilIncr);
  d->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  // Source times zero plus destination times one leaves the picture unchanged while the volume is
  // drawn.
  d->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
  d->SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
  g_runner->DrawShadowVolume(d);
  d->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  d->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  d->SetRenderState(gfx::kRsZWriteEnable, 1);
  // Darken wherever a volume left the stencil at 1 or more.
  d->SetRenderState(gfx::kRsZEnable, 0);
  // The reference 1 is compared with the stored count: 1 <= 0 fails outside the shadow, while 1 <=
  // 1 and 1 <= 2 pass inside.
  d->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpLessEqual);
  d->SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
  d->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  d->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  // One rectangle over the whole screen darkens each marked pixel once by about half, however high
  // its count is.
  FillRect(d, {0, 0, w, h}, 0x7F000000u);
  d->SetRenderState(gfx::kRsStencilEnable, 0);
  d->SetRenderState(gfx::kRsZEnable, 1);
  d->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
}

int ScreenInit() {
  // Both are required: the stencil setting of the application and the player's shadow option.
  const bool shadows = app.m_dwMinStencilBits == 1 && (g_options.flags & OPTION_SHADOWS);
  return InitMenu(g_pd3dDevice, shadows, g_options.playerName) ? 1 : 0;
}
int ScreenFrameMove(float dt) { return FrameMoveMenu(g_pd3dDevice, dt); }
void ScreenRender(float dt, int width, int height) { RenderMenu(g_pd3dDevice, width, height, dt); }
void ScreenUninit() { UninitMenu(); }

}  // namespace

bool InitMenu(gfx::Device* device, bool shadows, const char* currentStem) {
  // 1.
  InitLog("_________________\n");
  InitLog("entering InitMenu\n");
  InitLog("loading textures\n");
  g_highlight = 0;
  g_shadows = shadows;
  // Missing background or floor buffer makes the start fail, while a missing figure is tolerated.
  if (!LoadPicture(device, "misc/mm_desktop.jpg", &g_desktop)) return false;
  // 2.
  InitLog("loading running player\n");
  g_runner = std::make_unique<MD2Model>();
  if (g_runner->Load("models/male1.md2", "models/male1.jpg", 0.006f, 0, 0, 0, false, 0)) {
    g_runner->SetAnimation(&g_runnerAnim, kActionRun, true);
    g_runnerAnim.fraction = 0;
    g_runnerAnim.currentFrame = 1;
  } else {
    g_runner.reset();
  }
  // 3.
  InitLog("finding current player\n");
  // Cleared first because LoadStandingRunner has early returns, which would otherwise leave the
  // previous player's figure in place.
  g_stander.reset();
  LoadStandingRunner(currentStem);
  // 4.
  g_pos[0] = -15;
  g_pos[1] = -20;
  g_vel[0] = 0;
  g_vel[1] = 5;
  g_heading = -std::atan2(g_vel[1], g_vel[0]);
  // 5.
  InitLog("create VB\n");
  // Releases a buffer left from an earlier start before a new one is made.
  if (g_floor) g_floor->Release();
  g_floor = nullptr;
  void* locked = nullptr;
  if (!device || gfx::Failed(device->CreateVertexBuffer(sizeof kFloor, &g_floor)) ||
      gfx::Failed(g_floor->Lock(&locked))) {
    // The buffer may exist although locking it failed, so it is released here as well.
    if (g_floor) g_floor->Release();
    g_floor = nullptr;
    return false;
  }
  std::memcpy(locked, kFloor, sizeof kFloor);
  g_floor->Unlock();
  // 6.
  g_playerButton = std::make_unique<GuiButton>();
  g_playerButton->Setup(DesignRect(580, 440, 640, 440 + 18), ScaleX(8), ScaleY(12), ScaleY(3), kBlack);
  g_playerButton->SetTextId(kStrMainPlayer);
  InitLog("done InitMenu\n");
  InitLog("^^^^^^^^^^^^^\n");
  return true;
}

void UninitMenu() {
  // The message box is shared and outlives this screen, so an open message is cleared before
  // leaving.
  if (g_messageBox && g_messageBox->IsOpen()) g_messageBox->SetText(nullptr);
  g_playerButton.reset();
  g_runner.reset();
  g_stander.reset();
  if (g_floor) g_floor->Release();
  g_floor = nullptr;
  ReleasePicture(&g_desktop);
}

void RenderMenu(gfx::Device* d, int width, int height, float dt) {
  if (!d) return;
  // 1.
  d->Clear(gfx::kClearTarget | gfx::kClearZBuffer | (g_shadows ? gfx::kClearStencil : 0u), 0xFF0000FFu, 1.0f, 0);
  BeginScreen(d);
  // The floor and the figures need depth testing; it is switched off again for the menu text.
  d->SetRenderState(gfx::kRsZEnable, 1);
  d->SetRenderState(gfx::kRsZWriteEnable, 1);
  d->SetRenderState(gfx::kRsLighting, 0);
  d->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  d->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  beginText2DBatch(d);
  // 2.
  SetScene(d, 9, 1000, {0, 100, -1}, {0, 0, 0});
  if (g_floor) {
    d->SetTexture(0, g_desktop);
    d->SetVertexFormat(kFloorFvf);
    d->SetStreamSource(g_floor, sizeof(FloorVertex));
    d->DrawPrimitive(gfx::Primitive::TriangleStrip, 0, 2);
  }
  // 3.
  if (std::fabs(g_pos[0]) > 45 || std::fabs(g_pos[1]) > 45) NewRunnerLine();
  // Scaled by the frame time, so the speed does not depend on the frame rate. The position
  // advances even without a runner model.
  g_pos[0] += g_vel[0] * dt;
  g_pos[1] += g_vel[1] * dt;
  if (g_runner) {
    // The vector from the runner to a fixed point at (-8, 6, -8), so light and shadow swing round
    // as he moves. At (4, 0) it is (-12, 6, -8).
    const float light[3] = {-8 - g_pos[0], 6, -8 - g_pos[1]};
    SetModelLightDir(g_heading, 5, light);
    g_runner->x = g_pos[0];
    g_runner->y = 0;
    g_runner->z = g_pos[1];
    g_runner->yaw = g_heading;
    g_runner->Animate(&g_runnerAnim, g_runnerAnim.speed, dt, false, g_shadows, nullptr);
    d->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    // 4.
    if (g_shadows) DrawRunnerShadow(d, width, height);
  }
  // 5.
  if (g_stander) {
    // The figure has its own camera, but the depth buffer is not cleared in between. The floor,
    // about 100 units away, lies near depth 0.998 and the figure, 7 units away, near 0.973, so it
    // still appears in front.
    SetScene(d, 45, 100, {-1, 0, -6}, {-1, 0, 0});
    d->SetRenderState(gfx::kRsZEnable, 1);
    d->SetRenderState(gfx::kRsZWriteEnable, 1);
    g_stander->x = 1;
    g_stander->y = -0.8f;
    g_stander->z = 1;
    g_stander->yaw = kStandHeading;
    SetModelLight(kStandHeading, 10);
    g_stander->Animate(&g_standerAnim, g_standerAnim.speed, dt, false, false, nullptr);
    d->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  }
  // From here on everything is flat and blended, so drawing order alone decides what is on top.
  d->SetRenderState(gfx::kRsZEnable, 0);
  d->SetRenderState(gfx::kRsZWriteEnable, 0);
  d->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  d->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  d->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  // 6.
  int longest = 0;
  // The highlight box fits the longest caption in the current language. Letters are 20 units wide
  // and start at 55, so 9 letters end at 235 and the box at 275.
  for (const MenuEntry& e : kEntries) longest = std::max(longest, int(std::strlen(GetLangString(e.caption))));
  const int h = g_highlight;
  drawRoundBox(d, CommonCachedTexture("misc/edge_round_alpha_neg.tga"),
               {ScaleX(55) - ScaleX(20), ScaleY(140 + 50 * h), ScaleX(55) + ScaleX(20) * (longest + 2),
                ScaleY(190 + 50 * h)},
               100, 0x5FFFFFFFu);
  // 7.
  Text(d, "Ravelmoor", 400 - 251, 46, 30, 40, kBlack);
  // Drawn second and shifted by 4 units, which leaves the black copy as a drop shadow.
  Text(d, "Ravelmoor", 400 - 255, 50, 30, 40, 0xFFFF0000u);
  // 8.
  for (int i = 0; i < kMenuEntryCount; ++i)
    Text(d, GetLangString(kEntries[i].caption), 55, 150 + 50 * i, 20, 30, kEntries[i].code ? kBlack : kGreyed);
  // 9.
  const int chars = int(std::strlen(g_caption));
  // Centred on 610, the middle of the player button below: 10 letters of 10 units start at 560.
  Text(d, g_caption, 610 - chars * 10 / 2, 420, 10, 12, 0xFF000088u);
  if (g_playerButton) g_playerButton->Draw(d);
  if (g_messageBox) g_messageBox->Draw(d);
  // 10.
  endText2DBatch(d);
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
  // Puts back the depth states that were switched off for the flat part, and turns blending off.
  d->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  d->SetRenderState(gfx::kRsZEnable, 1);
  d->SetRenderState(gfx::kRsZWriteEnable, 1);
}

int FrameMoveMenu(gfx::Device*, float dt) {
  // While the message box handles the frame, neither the button nor the entries react.
  if (g_messageBox && g_messageBox->Update(dt)) return 0;
  // 1.
  if (g_playerButton && g_playerButton->Update(dt) == kClickClicked) return 8;
  // 2.
  if (g_mouseDX != 0 || g_mouseDY != 0) {
    const int i = EntryUnderMouse();
    if (i >= 0 && i != g_highlight) {
      g_highlight = i;
      PlayClickSound();
    }
  }
  // 3.
  if (g_mouseReleased[0]) {
    const int i = EntryUnderMouse();
    // Releasing over a greyed entry does nothing, and the keys below are still looked at.
    if (i >= 0 && kEntries[i].code != 0) return Choose(i);
  }
  // 4.
  if (g_keyPressed[dik::kUp]) {
    // Adding the count keeps the value from going negative: with 7 entries, going up from 0 gives
    // (0 + 7 - 1) % 7 = 6. Greyed entries can be highlighted too, and Choose answers 0 for them.
    g_highlight = (g_highlight + kMenuEntryCount - 1) % kMenuEntryCount;
    PlayClickSound();
  }
  if (g_keyPressed[dik::kDown]) {
    g_highlight = (g_highlight + 1) % kMenuEntryCount;
    PlayClickSound();
  }
  // 5.
  if (g_keyPressed[dik::kEnter]) return Choose(g_highlight);
  // 6.
  return 0;
}

int GetMenuHighlight() { return g_highlight; }
void GetMenuRunner(float out[4]) {
  // The order is x, z, then the velocity along x and z.
  out[0] = g_pos[0];
  out[1] = g_pos[1];
  out[2] = g_vel[0];
  out[3] = g_vel[1];
}
const char* GetMenuPlayerCaption() { return g_caption; }
bool MenuHasStandingRunner() { return g_stander != nullptr; }

void InstallMainMenuScreen() {
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = ScreenFrameMove;
  hooks.render = ScreenRender;
  hooks.uninit = ScreenUninit;
  SetScreenHooks(GS_MAIN_MENU, hooks);
}
