/*
 * Lets the player edit the game's options on two tabs, one for general settings and one for mouse
 * and key bindings. InitOptions brings the incoming values into range, stores them in g_copy and
 * builds the controls. The frame step then reads the current tab's controls back into g_copy, and
 * the render step draws both. Volume, gamma and key bindings take effect during editing; the other
 * settings reach g_options when AcceptOptions runs, which also reloads the language and changes
 * the display mode. While g_capture names an action, the frame step does nothing but wait for its
 * new key.
 */
#include "screens/options_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/game_time.h"
#include "app/log.h"
#include "app/options.h"
#include "app/startup.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "platform/files.h"
#include "screens/select_draw.h"
#include "services/sound.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/gui_drop_list.h"
#include "ui/gui_scroll_bar.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

// The languages offered, in this order; each but English only when misc/<name>.txt reads.
const char* const kOptionLanguages[] = {"English", "Russian", "Suomi", "Svenska", "Norsk"};

// Index into g_keyPressed. During a capture this key ends the wait without binding, so it cannot
// be assigned to an action here.
constexpr int kEscape = 1;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kSliderSteps = 21;  // positions 0 .. 20, a twentieth each
// "ALL" has two numbers: 127 in the options and in g_copy, 4 as its place in the drop list.
// MapWindowIndex and FrameMoveGeneral convert between them.
constexpr int kMapWindowAll = 127;
constexpr int kMapWindowAllIndex = 4;
constexpr int kLabelRight = 190;  // general-tab labels end here
constexpr int kValueX = 400;      // and their values start here
// The binding table: the box, and the rows inside it.
constexpr int kBindLeft = 30, kBindTop = 135, kBindRight = 400, kBindBottom = 500;
constexpr int kRowLeft = 35, kRowRight = 395, kRowsTop = 138;

// Entry i here belongs to entry i of kTextureSizes, so the two arrays must keep the same order.
const uint32_t kTextureItems[3] = {kStrOptionsTextureLow, kStrOptionsTextureMedium, kStrOptionsTextureFull};
const int kTextureSizes[3] = {64, 128, 0};
const uint32_t kCameraItems[2] = {kStrOptionsCameraFirstPerson, kStrOptionsCameraBehind};
const char* const kMapWindowItems[5] = {"0", "1", "2", "3", "ALL"};
// Indexed by action like g_keyBindings, so the order must follow the action codes or rows would
// show the wrong names.
const uint32_t kActionNames[ACTION_COUNT] = {
    kStrActionRun,        kStrActionBack,       kStrActionTurnLeft,   kStrActionTurnRight,  kStrActionJump,
    kStrActionViewMap,    kStrActionMoveMap,    kStrActionMapForward, kStrActionMapBack,    kStrActionMapLeft,
    kStrActionMapRight,   kStrActionMapZoomIn,  kStrActionMapZoomOut, kStrActionMapRotateA, kStrActionMapRotateB,
    kStrActionMapNext,    kStrActionMapAfterNext, kStrActionChat};

// The copies the screen edits.
struct Copies {
  int modeIndex = 0;
  bool windowed = false;
  // Once InitOptions has run, these four hold whole twentieths, because they are read back from
  // slider positions.
  float volume = 1, viewRange = 0.1f, gamma = 0.5f, mouseSensitivity = 0.5f;
  // Without a stencil buffer, reflections and shadows are held at false.
  bool reflections = false, animals = false, shadows = false, stencil = false, cantDoWindowed = false;
  int textureSize = 128;
  bool firstPerson = false, helpTips = false, invertMouse = false, mapFade = false, mapKeyToggle = false;
  char language[50] = "English";
  // Holds 0 to 3 or kMapWindowAll, not the list index 4.
  int mapWindow = 3;
};

// Every control of both tabs.
struct Controls {
  GuiDropList modes, texture, camera, language, mapWindow;
  GuiCheckBox fullScreen, reflections, shadows, animals, helpTips, mapFade;
  GuiScrollBar gamma, viewRange, volume;
  GuiCheckBox invertMouse, mapToggle;
  GuiScrollBar sensitivity;
  GuiTooltip mapToggleTip;
  GuiButton layout1, layout2, ok, cancel;
};

// Outlives the controls: UninitOptions leaves it filled, so the getters that read it still answer
// after the screen has closed.
Copies g_copy;
// Owned here: created by InitOptions and deleted by UninitOptions. Null means the screen is
// closed, and the frame and render steps then return at once.
Controls* g_ui = nullptr;
// 0 is the general tab, 1 the controls tab.
int g_tab = 0;
// The action waiting for a key, or -1 for none. The pointer is hidden as long as this is 0 or
// more, so whatever resets it must also show the pointer again.
int g_capture = -1;
// The values last taken as in force. Comparing against them limits the sound and gamma calls to
// frames in which a slider has moved.
float g_appliedVolume = 1, g_appliedGamma = 0.5f;
int g_mapWindowCaptionChars = 0;

// A slider position of a value 0..1 (a value out of range lands on an end).
int SliderPosition(float value) {
  // Written as a negation so that NaN also lands on 0 instead of reaching the integer conversion.
  // Fractions are cut, not rounded: 0.5 gives 10, 0.99 gives 19, and 20 needs a value of 1 or
  // more.
  if (!(value > 0)) return 0;
  return value >= 1 ? kSliderSteps - 1 : int(value * float(kSliderSteps - 1));
}
float SliderValue(const GuiScrollBar& bar) { return float(bar.position) / float(kSliderSteps - 1); }

// The value is snapped to a step: 0.33 becomes position 6, which SliderValue reads back as 0.30.
// Callers that need the value in use must therefore read it from the bar.
void SetUpSlider(GuiScrollBar* bar, int left, int top, int right, int bottom, float value) {
  const ScreenRect track = DesignRect(left, top, right, bottom);
  bar->Setup(track, track, ScaleX(20), false, true);
  bar->SetRange(kSliderSteps);
  bar->SetPosition(SliderPosition(value));
}

// A check box with its caption on the left, against the box.
void SetUpBox(GuiCheckBox* box, int left, int top, uint32_t caption, bool checked) {
  box->Setup(DesignRect(left, top, left + 15, top + 15), ScaleX(9), ScaleY(12), ScaleY(4), false);
  box->SetCaptionId(caption);
  box->checked = checked;
}

void SetUpList(GuiDropList* list, int left, int top, int right, int rows) {
  list->Setup(DesignRect(left, top, right, top + 20), rows, ScaleX(9), ScaleY(12), ScaleY(4));
}

// A tooltip key of 0 means no tooltip, as for the two layout buttons.
void SetUpButton(GuiButton* b, int left, int top, int right, uint32_t caption, uint32_t tooltip) {
  b->Setup(DesignRect(left, top, right, top + 20), ScaleX(9), ScaleY(12), ScaleY(4), kBlack);
  b->SetTextId(caption);
  if (tooltip) b->SetTooltipId(tooltip);
}

// The reverse of kTextureSizes. An unlisted size such as 256 falls to index 0, the 64 entry.
int TextureIndex(int size) { return size == 128 ? 1 : size == 0 ? 2 : 0; }

// Brings a stored number onto the five list entries: 127 gives 4, -1 gives 0, and 9 gives 4, which
// is "ALL".
int MapWindowIndex(int value) {
  if (value == kMapWindowAll) return kMapWindowAllIndex;
  return value < 0 ? 0 : value > kMapWindowAllIndex ? kMapWindowAllIndex : value;
}

// Tests only that the file can be opened; its content is not looked at.
bool LanguageFileReadable(const char* name) {
  char path[80];
  std::snprintf(path, sizeof path, "misc/%s.txt", name);
  FILE* f = plat::OpenFile(path, "rt");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The binding row i in back-buffer pixels.
ScreenRect BindingRow(int i) {
  // The parts are scaled one by one so that all rows get the same whole pixel height and row i
  // ends exactly where row i + 1 begins. At a scale of one to one the step is 16, and row 0 spans
  // 142 to 158.
  const int sp = ScaleY(4), step = ScaleY(12) + sp;
  const int top = ScaleY(kRowsTop) + sp + i * step;
  return {ScaleX(kRowLeft), top, ScaleX(kRowRight), top + step};
}

// Serves both the drawing and the click test, so the two cannot drift apart.
ScreenRect TabHeader(int tab) { return tab == 0 ? DesignRect(40, 65, 180, 90) : DesignRect(190, 65, 330, 90); }

std::string BindingText(const KeyBinding& b, bool capturing) {
  const std::string primary = b.primary ? GetKeyName(b.primary) : "";
  const std::string secondary = b.secondary ? GetKeyName(b.secondary) : "";
  if (capturing) {
    const std::string& shown = primary.empty() ? secondary : primary;
    return shown.empty() ? "????" : "????, " + shown;
  }
  if (primary.empty()) return secondary;
  if (secondary.empty()) return primary;
  return primary + ", " + secondary;
}

// 1. of the frame step: the key or button that the captured action gets.
void CaptureBinding() {
  if (!g_keyPressed[kEscape]) {
    int code = 0;
    // Code 0 stands for "nothing found", and both loops stop at the first hit: the lowest key code
    // wins, and a key wins over a mouse button pressed in the same frame.
    for (int k = 0; k < 256 && !code; ++k)
      if (g_keyPressed[k]) code = k;
    // Mouse buttons are stored as negative codes, button 0 as -1 and button 7 as -8, which keeps
    // them apart from key codes and from the empty 0.
    for (int b = 0; b < 8 && !code; ++b)
      if (g_mousePressed[b]) code = -(b + 1);
    // Nothing pressed yet: g_capture stays set and the pointer hidden, so the next frame tries
    // again.
    if (!code) return;
    // Bindings have no entry in g_copy; the change goes straight into g_keyBindings, and
    // AcceptOptions has nothing to hand over for them.
    g_keyBindings[g_capture].Assign(code);
  }
  // Reached both after an assignment and after Escape, so either way the wait ends and the pointer
  // comes back.
  g_capture = -1;
  SetMouseHidden(false);
}

// Updates the controls from the bottom of the page to the top and copies their state into g_copy.
// Lists are read when Update reports a change, boxes and sliders in each frame.
void FrameMoveGeneral() {
  Controls& u = *g_ui;
  // Uses the fade setting from before this frame's box update, so the list follows a click on the
  // box one frame later.
  u.mapWindow.Enable(g_copy.mapFade);
  if (u.mapWindow.Update())
    g_copy.mapWindow = u.mapWindow.selection == kMapWindowAllIndex ? kMapWindowAll : u.mapWindow.selection;
  u.mapFade.Update();
  g_copy.mapFade = u.mapFade.checked;
  if (u.language.Update()) CopyText(g_copy.language, sizeof g_copy.language, u.language.SelectedText());
  u.helpTips.Update();
  g_copy.helpTips = u.helpTips.checked;
  u.volume.Update();
  g_copy.volume = SliderValue(u.volume);
  // An exact float comparison works because both sides come from SliderValue. The volume is set
  // before the click is played, so the player hears the sound at the new level.
  if (g_copy.volume != g_appliedVolume) {
    SetMasterVolume(g_copy.volume);
    g_appliedVolume = g_copy.volume;
    PlayClickSound();
  }
  if (u.camera.Update()) g_copy.firstPerson = u.camera.selection == 0;
  u.animals.Update();
  g_copy.animals = u.animals.checked;
  // The box is locked without a stencil buffer, and the copy is masked as well, so it stays false
  // whatever the box holds. Reflections work the same way.
  u.shadows.Enable(g_copy.stencil);
  u.shadows.Update();
  g_copy.shadows = u.shadows.checked && g_copy.stencil;
  u.reflections.Enable(g_copy.stencil);
  u.reflections.Update();
  g_copy.reflections = u.reflections.checked && g_copy.stencil;
  u.viewRange.Update();
  g_copy.viewRange = SliderValue(u.viewRange);
  u.gamma.Update();
  g_copy.gamma = SliderValue(u.gamma);
  // Applied at once, so the player sees the new gamma while still moving the slider.
  if (g_copy.gamma != g_appliedGamma) {
    ApplyGamma(GetMainWindow(), g_copy.gamma);
    g_appliedGamma = g_copy.gamma;
  }
  if (u.texture.Update()) g_copy.textureSize = kTextureSizes[u.texture.selection % 3];
  u.fullScreen.Update();
  // The box asks for full screen while the copy stores windowed, hence the negation here and in
  // InitOptions.
  g_copy.windowed = !u.fullScreen.checked;
  // The selection is used directly as the mode number, which holds because InitOptions adds the
  // modes in their given order.
  if (u.modes.Update()) g_copy.modeIndex = u.modes.selection;
}

// False when a binding row took the press (the frame ends there).
bool FrameMoveControls(float dt) {
  Controls& u = *g_ui;
  if (u.layout2.Update(dt) == kClickClicked) LoadDefaultBindings(2);
  if (u.layout1.Update(dt) == kClickClicked) LoadDefaultBindings(1);
  u.mapToggleTip.Update(dt);
  u.mapToggle.Update();
  g_copy.mapKeyToggle = u.mapToggle.checked;
  u.sensitivity.Update();
  g_copy.mouseSensitivity = SliderValue(u.sensitivity);
  u.invertMouse.Update();
  g_copy.invertMouse = u.invertMouse.checked;
  // A widget that holds the mouse, such as a slider being dragged, keeps the binding rows from
  // reacting when the pointer passes over them.
  if (g_captureWidget) return true;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    if (!BindingRow(i).Contains(g_mouseX, g_mouseY)) continue;
    // Button 0 starts a capture for the row and button 1 clears its binding. Returning false makes
    // FrameMoveOptions skip the tab switch, so one press cannot do both.
    if (g_mousePressed[0]) {
      g_capture = i;
      PlayClickSound();
      SetMouseHidden(true);
      return false;
    }
    if (g_mousePressed[1]) {
      g_keyBindings[i].Clear();
      PlayClickSound();
      return false;
    }
  }
  return true;
}

// Here y is the top of the control beside the label; the 4 added units move the text down into its
// row.
void Label(gfx::Device* d, uint32_t key, int y) {
  drawString(d, GetLangString(key), float(ScaleX(kLabelRight)), float(ScaleY(y + 4)), float(ScaleX(9)),
             float(ScaleY(12)), kBlack, kAlignRight, 0);
}

// Unlike Label this takes the text's own y, so callers add the 4 themselves: the gamma row at 195
// passes 199.
void Value(gfx::Device* d, const char* text, int x, int y) { Text(d, text, x, y, 9, 12, kBlack); }

void RenderGeneral(gfx::Device* d) {
  Controls& u = *g_ui;
  char text[32];
  Label(d, kStrOptionsDisplayMode, 120);
  Label(d, kStrOptionsTexture, 170);
  Label(d, kStrOptionsGamma, 195);
  // Shows positions 0 to 20 as -10 to +10, with the middle position 10 as +0.
  std::snprintf(text, sizeof text, " %+3d", u.gamma.position - 10);
  Value(d, text, kValueX, 199);
  Label(d, kStrOptionsViewRange, 220);
  std::snprintf(text, sizeof text, " %3d", u.viewRange.position);
  Value(d, text, kValueX, 224);
  Label(d, kStrOptionsCamera, 320);
  Label(d, kStrOptionsVolume, 345);
  // Position 15 is a volume of 0.75 and reads 75%.
  std::snprintf(text, sizeof text, "  %d%%", int(g_copy.volume * 100.0f));
  Value(d, text, kValueX, 349);
  Label(d, kStrOptionsLanguage, 395);
  // Dimmed to half opacity when map fade is off, matching the disabled list to its right.
  Text(d, GetLangString(kStrOptionsMapWindow), 225, 424, 9, 12, g_copy.mapFade ? kBlack : 0x7F000000u);
  for (GuiScrollBar* bar : {&u.gamma, &u.viewRange, &u.volume}) bar->Draw(d);
  for (GuiCheckBox* box : {&u.fullScreen, &u.reflections, &u.shadows, &u.animals, &u.helpTips, &u.mapFade})
    box->Draw(d);
  // The lists last, lowest first, so that an open list covers what lies below it.
  for (GuiDropList* list : {&u.mapWindow, &u.language, &u.camera, &u.texture, &u.modes}) list->Draw(d);
}

void RenderControls(gfx::Device* d) {
  Controls& u = *g_ui;
  const ScreenRect box = DesignRect(kBindLeft, kBindTop, kBindRight, kBindBottom);
  drawFrame(d, nullptr, box, 1, 0x4F000000u, kEdgeAll, 0.0f);
  const ScreenRect strip = DesignRect(kBindLeft, kBindTop - 20, kBindRight, kBindTop);
  FillRect(d, strip, 0x0F000000u);
  drawFrame(d, nullptr, strip, 1, 0x4F000000u, kEdgeLeft | kEdgeTop | kEdgeRight, 0.0f);
  Text(d, GetLangString(kStrOptionsBindings), 40, 120, 9, 12, 0x2F000000u);
  // Blinking while the action waits for its key.
  const uint32_t blink = uint32_t(std::abs(int(GetGameTimeMs() % 512u) - 255)) << 24;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    const ScreenRect row = BindingRow(i);
    // No row lights up during a capture, since the pointer is hidden and a click would be taken as
    // the new binding.
    if (g_capture < 0 && row.Contains(g_mouseX, g_mouseY)) FillAndFrame(d, row, 0x0F000000u, 0x2F000000u, kEdgeAll);
    // Repeats the row layout of BindingRow in design units: row 0 begins at 142 and its text at
    // 144, with a step of 16. A change to one needs the same change to the other.
    const int top = 140 + 4 + i * 16;
    Text(d, GetLangString(kActionNames[i]), 40, top, 9, 12, kBlack);
    const bool capturing = i == g_capture;
    // The blink colour is black with a moving alpha. Over a 512 ms cycle it is 255 at 0 ms, 127 at
    // 128 ms, 0 at 255 ms and back to 128 at 383 ms.
    Text(d, BindingText(g_keyBindings[i], capturing).c_str(), 230, top, 9, 12, capturing ? blink : kBlack, 20);
  }
  u.layout1.Draw(d);
  u.layout2.Draw(d);
  u.mapToggle.Draw(d);
  u.mapToggleTip.Draw(d);
  // Drawn directly because Label ends its text at kLabelRight, while this one must end at 590,
  // just left of its slider.
  drawString(d, GetLangString(kStrOptionsSensitivity), float(ScaleX(590)), float(ScaleY(149)), float(ScaleX(9)),
             float(ScaleY(12)), kBlack, kAlignRight, 0);
  u.sensitivity.Draw(d);
  char text[32];
  std::snprintf(text, sizeof text, " %d", int(g_copy.mouseSensitivity * 100.0f));
  Value(d, text, 740, 149);
  u.invertMouse.Draw(d);
}

void RenderTabs(gfx::Device* d) {
  const ScreenRect panel = DesignRect(20, 90, 780, 580);
  drawFrame(d, nullptr, panel, 1, kBlack, kEdgeLeft | kEdgeRight | kEdgeBottom, 0.0f);
  // The panel's top edge, open under the current tab.
  const ScreenRect current = TabHeader(g_tab);
  // Two pieces leave a gap as wide as the current header. With the general tab open they run from
  // 20 to 40 and from 180 to 780 in design units.
  FillRect(d, {panel.left, panel.top, current.left, panel.top + 1}, kBlack);
  FillRect(d, {current.right, panel.top, panel.right, panel.top + 1}, kBlack);
  const uint32_t names[2] = {kStrOptionsTabGeneral, kStrOptionsTabControls};
  for (int tab = 0; tab < 2; ++tab) {
    const ScreenRect header = TabHeader(tab);
    // Only the other tab lights up, as it is the only one a click can switch to.
    if (tab != g_tab && header.Contains(g_mouseX, g_mouseY)) FillRect(d, header, 0x2F000000u);
    drawFrame(d, nullptr, header, 1, kBlack, kEdgeLeft | kEdgeTop | kEdgeRight, 0.0f);
    Text(d, GetLangString(names[tab]), tab == 0 ? 60 : 210, 70, 12, 15, kBlack);
  }
}

int ScreenInit() {
  // This array of pointers lives only until the function returns; InitOptions reads it during the
  // call and keeps no pointer to the array itself.
  std::vector<const char*> modes;
  for (int i = 0; i < GetModeNameCount(); ++i) modes.push_back(GetModeName(i));
  const Options& o = g_options;
  const bool ok = InitOptions(
      g_pd3dDevice, modes.data(), int(modes.size()), app.GetCurrentModeIndex(), (o.flags & OPTION_WINDOWED) != 0,
      o.volume, o.viewRange, (o.flags & OPTION_WATER_REFLECTIONS) != 0, app.m_bCantDoWindowed,
      (o.flags & OPTION_ANIMALS) != 0, (o.flags & OPTION_SHADOWS) != 0, app.m_dwMinStencilBits == 1, o.textureSize,
      o.gamma, (o.flags & OPTION_FIRST_PERSON) != 0, (o.flags & OPTION_HELP_TIPS) != 0, o.mouseSensitivity,
      o.invertMouse != 0, o.language, o.mapFade != 0, o.mapWindow, o.mapKeyToggle != 0);
  return ok ? 1 : 0;
}
int ScreenFrameMove(float dt) { return FrameMoveOptions(g_pd3dDevice, dt); }
void ScreenRender(float, int width, int height) { RenderOptions(g_pd3dDevice, width, height); }

// Changes one bit and leaves the rest of the flags as they were. The cast brings the inverted
// mask, which C++ widens to int, back to a byte.
void SetFlag(uint8_t bit, bool on) {
  if (on)
    g_options.flags |= bit;
  else
    g_options.flags &= uint8_t(~bit);
}

}  // namespace

bool InitOptions(gfx::Device*, const char* const* modeTexts, int modeCount, int currentMode, bool windowed,
                 float volume, float viewRange, bool reflections, bool cantDoWindowed, bool animals, bool shadows,
                 bool stencil, int textureSize, float gamma, bool firstPerson, bool helpTips, float mouseSensitivity,
                 bool invertMouse, const char* language, bool mapFade, int mapWindow, bool mapKeyToggle) {
  InitLog("____________________\n");
  InitLog("entering InitOptions\n");
  // Frees the controls of an earlier opening and ends a capture still pending, so the screen may
  // be initialised again without closing it first.
  UninitOptions();
  g_ui = new Controls();
  Controls& u = *g_ui;
  g_tab = 0;
  g_capture = -1;

  // The copies; every value is brought into the range its control can show.
  Copies& c = g_copy;
  c = Copies();
  // A missing list counts as empty, so the loop that adds the modes never touches a null pointer
  // and modeIndex becomes 0.
  if (modeCount < 0 || !modeTexts) modeCount = 0;
  c.modeIndex = currentMode >= 0 && currentMode < modeCount ? currentMode : 0;
  c.windowed = windowed;
  c.cantDoWindowed = cantDoWindowed;
  c.stencil = stencil;
  c.reflections = reflections && stencil;
  c.shadows = shadows && stencil;
  c.animals = animals;
  // The trip through the index replaces an unlisted size by one the list can show: 256 becomes 64.
  c.textureSize = kTextureSizes[TextureIndex(textureSize)];
  c.firstPerson = firstPerson;
  c.helpTips = helpTips;
  c.invertMouse = invertMouse;
  c.mapFade = mapFade;
  c.mapKeyToggle = mapKeyToggle;
  // Normalised both ways: 127 gives index 4 and is stored as 127, 9 also ends as 127, and -3 ends
  // as 0.
  const int mapIndex = MapWindowIndex(mapWindow);
  c.mapWindow = mapIndex == kMapWindowAllIndex ? kMapWindowAll : mapIndex;

  // General tab.
  SetUpList(&u.modes, 200, 120, 400, 15);
  for (int i = 0; i < modeCount; ++i) u.modes.AddItem(modeTexts[i]);
  u.modes.SetSelection(c.modeIndex);
  SetUpBox(&u.fullScreen, 200, 145, kStrOptionsFullScreen, !windowed);
  SetUpList(&u.texture, 200, 170, 300, 3);
  u.texture.AddItemIds(kTextureItems, 3);
  u.texture.SetSelection(TextureIndex(textureSize));
  SetUpSlider(&u.gamma, 200, 196, 400, 210, gamma);
  SetUpSlider(&u.viewRange, 200, 221, 400, 235, viewRange);
  SetUpBox(&u.reflections, 200, 245, kStrOptionsReflections, c.reflections);
  u.reflections.Enable(stencil);
  SetUpBox(&u.shadows, 200, 270, kStrOptionsShadows, c.shadows);
  u.shadows.Enable(stencil);
  SetUpBox(&u.animals, 200, 295, kStrOptionsAnimals, animals);
  SetUpList(&u.camera, 200, 320, 350, 2);
  u.camera.AddItemIds(kCameraItems, 2);
  u.camera.SetSelection(firstPerson ? 0 : 1);
  SetUpSlider(&u.volume, 200, 346, 400, 360, volume);
  SetUpBox(&u.helpTips, 200, 370, kStrOptionsHelpTips, helpTips);
  SetUpList(&u.language, 200, 395, 350, 5);
  // The first test compares pointers, which works because name is taken from the same array. It
  // adds English without a file check, so the list has at least one entry.
  for (const char* name : kOptionLanguages)
    if (name == kOptionLanguages[0] || LanguageFileReadable(name)) u.language.AddItem(name);
  // English is selected first, then the wanted name is tried. The copy is read back from the list,
  // so it holds the language shown even if the one asked for is not offered.
  u.language.SetSelection(0);
  u.language.SelectByName(language ? language : "");
  CopyText(c.language, sizeof c.language, u.language.SelectedText());
  SetUpBox(&u.mapFade, 200, 420, kStrOptionsMapFade, mapFade);
  g_mapWindowCaptionChars = int(std::strlen(GetLangString(kStrOptionsMapWindow)));
  // The list starts 10 units after the caption, which begins at 225 and takes 9 units a character.
  // A caption of 10 characters puts the list at 325 to 375.
  SetUpList(&u.mapWindow, 235 + g_mapWindowCaptionChars * 9, 420, 285 + g_mapWindowCaptionChars * 9, 5);
  u.mapWindow.AddItems(kMapWindowItems, 5);
  u.mapWindow.SetSelection(mapIndex);
  u.mapWindow.Enable(mapFade);

  // The sliders' values are what their positions say.
  c.gamma = SliderValue(u.gamma);
  c.viewRange = SliderValue(u.viewRange);
  c.volume = SliderValue(u.volume);
  // Taking the starting values as already applied keeps the first frame from setting the volume,
  // playing a click or changing the gamma before the player has touched anything.
  g_appliedVolume = c.volume;
  g_appliedGamma = c.gamma;

  // Controls tab.
  SetUpBox(&u.invertMouse, 600, 120, kStrOptionsInvertMouse, invertMouse);
  SetUpSlider(&u.sensitivity, 600, 146, 740, 160, mouseSensitivity);
  c.mouseSensitivity = SliderValue(u.sensitivity);
  SetUpBox(&u.mapToggle, 600, 195, kStrOptionsMapToggle, mapKeyToggle);
  ScreenRect anchor = u.mapToggle.rect;
  // Widens the tooltip's area to the left over the caption, which stands before the box: 12
  // characters of 9 pixels move the edge by 108.
  anchor.left -= int(u.mapToggle.caption.size()) * u.mapToggle.charWidth;
  u.mapToggleTip.Setup(anchor, ScaleX(9), ScaleY(12), ScaleY(4), 0);
  u.mapToggleTip.SetTextId(kStrOptionsMapToggleTip);
  // Both layout buttons lie inside the frame of the binding table, below its rows.
  SetUpButton(&u.layout1, 40, 471, 200, kStrOptionsLayout1, 0);
  SetUpButton(&u.layout2, 230, 471, 390, kStrOptionsLayout2, 0);

  SetUpButton(&u.ok, 680, 20, 770, kStrOk, kStrOptionsOkTip);
  SetUpButton(&u.cancel, 680, 50, 770, kStrCancel, kStrOptionsCancelTip);
  InitLog("done InitOptions\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^\n");
  return true;
}

void UninitOptions() {
  // Leaving while a key was awaited must not leave the pointer parked.
  if (g_capture >= 0) SetMouseHidden(false);
  g_capture = -1;
  // Deleting null does nothing in C++, so this may run with no screen open, as it does on the
  // first InitOptions.
  delete g_ui;
  g_ui = nullptr;
}

// Returns 1 for OK, -1 for cancel and 0 to stay. Nothing is applied here on OK; that is left to
// AcceptOptions.
int FrameMoveOptions(gfx::Device*, float dt) {
  if (!g_ui) return 0;
  Controls& u = *g_ui;
  // 1.
  if (g_capture >= 0) {
    // The capture takes the whole frame, so Escape ends the wait rather than the screen, and a
    // captured click does not also press a control.
    CaptureBinding();
    return 0;
  }
  // 2.
  const int cancel = u.cancel.Update(dt), ok = u.ok.Update(dt);
  if (cancel == kClickClicked || g_keyPressed[kEscape]) return -1;
  if (ok == kClickClicked) return 1;
  // 3., 4.
  if (g_tab == 0)
    FrameMoveGeneral();
  else if (!FrameMoveControls(dt))
    return 0;
  // 5.
  const int other = 1 - g_tab;
  // Tested after the tab's own controls have been updated, so a press held by one of them does not
  // also switch tabs.
  if (g_mousePressed[0] && !g_captureWidget && TabHeader(other).Contains(g_mouseX, g_mouseY)) {
    g_tab = other;
    PlayClickSound();
  }
  // 6.
  return 0;
}

void RenderOptions(gfx::Device* d, int, int) {
  if (!d || !g_ui) return;
  // 1. The desktop covers the whole target, so only depth is cleared.
  d->Clear(gfx::kClearZBuffer, 0, 1.0f, 0);
  SetScreenStates(d);
  d->SetRenderState(gfx::kRsLighting, 0);
  d->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  d->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  d->SetTextureStageState(0, gfx::kTssMipFilter, gfx::kFilterNone);
  // With a reference of 0 and "greater", fully transparent pixels are dropped. The test is
  // switched off again before EndScreen.
  d->SetRenderState(gfx::kRsAlphaTestEnable, 1);
  d->SetRenderState(gfx::kRsAlphaRef, 0);
  d->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
  blit2DTextureFull(d, g_commonTextures[kTexDesktop], {0, 0, g_screenWidth, g_screenHeight}, 0xFFFFFFFFu, 0,
                    nullptr);
  beginText2DBatch(d);
  // 2.
  Text(d, GetLangString(kStrOptionsTitle), 20, 20, 15, 20, kBlack);
  g_ui->cancel.Draw(d);
  g_ui->ok.Draw(d);
  // 3.
  RenderTabs(d);
  // 4., 5.
  if (g_tab == 0)
    RenderGeneral(d);
  else
    RenderControls(d);
  // 6.
  char version[16];
  std::snprintf(version, sizeof version, "d%s", kVersionText);
  Text(d, version, 700, 585, 8, 10, 0xFF222222u);
  endText2DBatch(d);
  // Drawn after everything else so that the pointer lies over the controls and open lists.
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
  d->SetRenderState(gfx::kRsAlphaTestEnable, 0);
  EndScreen(d);
}

// The getters below read g_copy, so they return the edited values whether or not those have been
// accepted.
float GetOptionVolume() { return g_copy.volume; }
float GetOptionRange() { return g_copy.viewRange; }
bool GetOptionReflections() { return g_copy.reflections; }
int GetOptionModeIndex() { return g_copy.modeIndex; }
bool GetOptionWindowed() { return g_copy.windowed; }
bool GetOptionAnimals() { return g_copy.animals; }
bool GetOptionShadows() { return g_copy.shadows; }
int GetOptionTextureSize() { return g_copy.textureSize; }
float GetOptionGamma() { return g_copy.gamma; }
bool GetOptionFirstPerson() { return g_copy.firstPerson; }
bool GetOptionHelpTips() { return g_copy.helpTips; }
void GetOptionMouseSettings(float* sensitivity, bool* invert) {
  // Either pointer may be null when the caller wants just one of the two values.
  if (sensitivity) *sensitivity = g_copy.mouseSensitivity;
  if (invert) *invert = g_copy.invertMouse;
}
const char* GetOptionLanguage() { return g_copy.language; }
bool GetOptionMapFade() { return g_copy.mapFade; }
int GetOptionMapWindow() { return g_copy.mapWindow; }
bool GetOptionControlFlag() { return g_copy.mapKeyToggle; }

int GetOptionsTab() { return g_tab; }
int GetOptionsCapturedAction() { return g_capture; }
// The item count and text come from the live list, so with the screen closed they fall back to 0
// and an empty string.
int GetOptionLanguageCount() { return g_ui ? g_ui->language.Count() : 0; }
const char* GetOptionLanguageItem(int index) { return g_ui ? g_ui->language.Item(index) : ""; }
bool OptionsMapWindowEnabled() { return g_ui && g_ui->mapWindow.enabled; }
bool OptionsStencilBoxesEnabled() { return g_ui && g_ui->reflections.enabled && g_ui->shadows.enabled; }

// Moves the edited copy into g_options, then applies the language and finally the display mode, so
// the plain options are already stored when the mode changes. The result is that of the mode
// change alone.
HRESULT AcceptOptions() {
  Options& o = g_options;
  // 1.
  o.volume = GetOptionVolume();
  o.viewRange = GetOptionRange();
  SetFlag(OPTION_WATER_REFLECTIONS, GetOptionReflections());
  SetFlag(OPTION_ANIMALS, GetOptionAnimals());
  bool invert = false;
  GetOptionMouseSettings(&o.mouseSensitivity, &invert);
  o.invertMouse = invert ? 1 : 0;
  o.mapKeyToggle = GetOptionControlFlag() ? 1 : 0;
  SetFlag(OPTION_SHADOWS, GetOptionShadows());
  o.textureSize = GetOptionTextureSize();
  g_textureSize = o.textureSize;
  o.gamma = GetOptionGamma();
  SetFlag(OPTION_FIRST_PERSON, GetOptionFirstPerson());
  SetFlag(OPTION_HELP_TIPS, GetOptionHelpTips());
  o.mapFade = GetOptionMapFade() ? 1 : 0;
  // The values 0 to 3 and 127 all fit into the byte.
  o.mapWindow = uint8_t(GetOptionMapWindow());
  // 2.
  if (strcasecmp(o.language, GetOptionLanguage()) != 0) {
    // Cut to the size of o.language before loading, so the name loaded and the name stored are the
    // same.
    char language[sizeof o.language];
    CopyText(language, sizeof language, GetOptionLanguage());
    UnloadLanguage();
    LoadLanguage(language);
    // Clears the whole field so that no letters of a longer earlier name remain behind the new
    // one's end.
    std::memset(o.language, 0, sizeof o.language);
    CopyText(o.language, sizeof o.language, language);
  }
  // 3.
  DisplaySettings display;
  // Starts from the mode in use. AcceptDisplayMode gets the wish as arguments and this struct to
  // fill in; what it holds afterwards is stored, whatever the result code.
  display.width = o.width;
  display.height = o.height;
  display.depth = o.depth;
  display.windowed = (o.flags & OPTION_WINDOWED) != 0;
  const int mode = GetOptionModeIndex();
  const bool windowed = GetOptionWindowed();
  const HRESULT hr = app.AcceptDisplayMode(mode, windowed, &display);
  o.width = display.width;
  o.height = display.height;
  o.depth = display.depth;
  SetFlag(OPTION_WINDOWED, display.windowed);
  return hr;
}

void InstallOptionsScreen() {
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = ScreenFrameMove;
  hooks.render = ScreenRender;
  hooks.uninit = UninitOptions;
  SetScreenHooks(GS_OPTIONS, hooks);
  // The frame step only reports OK with a 1; the state machine reaches AcceptOptions through this
  // pointer.
  g_stateHandover.optionsAccept = AcceptOptions;
}
