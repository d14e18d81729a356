/*
 * Runs short hints through a timed state machine held in one shared array, g_tips. LayoutHelpTips
 * prepares the array for a race; after that triggers are raised, UpdateHelpTips consumes them and
 * advances the states, and RenderHelpTip draws the tip that is visible. A trigger lasts for a
 * single update, so it has to be raised again before each UpdateHelpTips call. Texts are looked up
 * and expanded while drawing, whereas boxes and cell sizes stay as the layout left them.
 */
#include "race/help_tips.h"

#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "services/hash.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/widget.h"

namespace {

// After the text key come delay, fade-in, show, fade-out and gap. The second row waits 35 s, is
// visible for 0.25 + 11 + 3 = 14.25 s and then blocks the other tips for 8 s more.
constexpr HelpTip kTable[kHelpTipCount] = {
    {kStrTipRaiseMap, 5.0f, 0.25f, 8.0f, 3.0f, 8.0f, {}, 0, 0, 0},
    {kStrTipHoldMap, 35.0f, 0.25f, 11.0f, 3.0f, 8.0f, {}, 0, 0, 0},
    {kStrTipLegView, 15.0f, 0.25f, 8.0f, 3.0f, 8.0f, {}, 0, 0, 0},
    {kStrTipTrees, 0.0f, 0.25f, 2.0f, 3.0f, 8.0f, {}, 0, 0, 0},
    {kStrTipChat, 20.0f, 0.25f, 8.0f, 3.0f, 8.0f, {}, 0, 0, 0},
};

HelpTip g_tips[kHelpTipCount] = {kTable[0], kTable[1], kTable[2], kTable[3], kTable[4]};
// Cell width, height and line spacing in pixels, fixed at race start.
int g_cellW = 9, g_cellH = 12, g_spacing = 3;

constexpr size_t kTokenChars = 51;
constexpr size_t kTipTextSize = 400;

struct TokenAction {
  uint32_t hash;
  int action;
};
// The hashes have to come from the same HashString that TokenToAction applies; an entry that does
// not match silently shows the run key's name.
constexpr TokenAction kTokens[] = {
    {0x604DAAE4u, ACTION_BACK},          {0x92773890u, ACTION_TURN_LEFT},     {0x1E9E9F85u, ACTION_TURN_RIGHT},
    {0x0E1EF32Du, ACTION_JUMP},          {0x83255F8Cu, ACTION_VIEW_MAP},      {0x9E2C8405u, ACTION_MOVE_MAP},
    {0x994B4074u, ACTION_MAP_FORWARD},   {0x6E5E9601u, ACTION_MAP_BACK},      {0x2992EE9Cu, ACTION_MAP_LEFT},
    {0x359998E9u, ACTION_MAP_RIGHT},     {0xAF808A69u, ACTION_MAP_ZOOM_IN},   {0xDB1516EAu, ACTION_MAP_ZOOM_OUT},
    {0x37221D2Au, ACTION_MAP_ROTATE_A},  {0x39222050u, ACTION_MAP_ROTATE_B},  {0xCB39AE60u, ACTION_MAP_NEXT},
    {0x3DCD6B16u, ACTION_MAP_AFTER_NEXT}, {0x2279D8CBu, ACTION_CHAT},
};

// Any token not in the table names the run key.
int TokenToAction(const char* token) {
  const uint32_t h = HashString(token);
  for (const TokenAction& t : kTokens)
    if (t.hash == h) return t.action;
  return ACTION_RUN;
}

bool HelpTipsOn() { return (g_options.flags & OPTION_HELP_TIPS) != 0; }

// Relies on the enum order from fading in to gap. The delay is left out, so several tips can count
// their delays side by side.
bool IsActive(int32_t state) { return state >= kTipFadingIn && state <= kTipGap; }

HelpTip* Tip(int index) { return index >= 0 && index < kHelpTipCount ? &g_tips[index] : nullptr; }

}  // namespace

// Boxes are emptied too, so LayoutHelpTips has to follow before anything is drawn.
void InitHelpTips() {
  for (int i = 0; i < kHelpTipCount; ++i) g_tips[i] = kTable[i];
}

void LayoutHelpTips(gfx::Device*) {
  // 1.
  for (HelpTip& t : g_tips) {
    t.time = 0;
    t.state = kTipWaiting;
    t.trigger = 0;
  }
  g_cellW = ScaleX(9);
  g_cellH = ScaleY(12);
  g_spacing = ScaleY(3);
  const int w = g_cellW, h = g_cellH, s = g_spacing, W = g_screenWidth;
  for (HelpTip& t : g_tips) {
    // 2.
    const char* text = GetLangString(t.textKey);
    int lines = 1, longest = 0;
    MeasureTextLines(text ? text : "", &lines, &longest);
    // 3.
    const int e = (longest + 3) * w / 2;
    // With w = 9, W = 800 and a longest line of 20, e is 23 * 9 / 2 = 103 and the box runs from
    // 270 to 530.
    t.box.left = W / 2 - e - 3 * w;
    t.box.right = W / 2 + e + 3 * w;
    // With h = 12, s = 3 and two lines the box spans 42 to 81. RenderHelpTip starts at top + 2 *
    // s, so the text fills 48 to 75 with 6 pixels free above and below.
    t.box.top = 3 * (h + s) - s;
    t.box.bottom = 3 * (h + s) + lines * (h + s) + 2 * s;
  }
}

void TriggerHelpTip(int index) {
  if (HelpTip* t = Tip(index)) t->trigger = 1;
}

void DismissHelpTip(int index) {
  if (HelpTip* t = Tip(index)) t->state = kTipDone;
}

void CancelHelpTip(int index) {
  HelpTip* t = Tip(index);
  if (t && !IsActive(t->state)) t->state = kTipDone;
}

void UpdateHelpTips(float dt) {
  // 1.
  if (!HelpTipsOn()) return;
  // 2.
  bool free = true;
  // Taken before the loop, so a tip that ends its gap in this update still holds the others back
  // until the next one.
  for (const HelpTip& t : g_tips)
    if (IsActive(t.state)) free = false;
  // 3.
  for (HelpTip& t : g_tips) {
    // One clock serves all states: entering a timed state sets it to zero, and a tip takes at most
    // one step per update however large dt is.
    t.time += dt;
    switch (t.state) {
      case kTipWaiting:
        if (t.trigger) {
          t.time = 0;
          t.state = free ? (t.delay > 0 ? kTipDelay : kTipFadingIn) : kTipWaiting;
        }
        break;
      case kTipDelay:
        // The delay counts only an unbroken run of triggered frames; a tip that finds
        // another one on screen waits its whole delay again.
        if (!t.trigger) {
          t.state = kTipWaiting;
        } else if (t.time > t.delay) {
          t.time = 0;
          t.state = free ? kTipFadingIn : kTipWaiting;
        }
        break;
      case kTipFadingIn:
        if (t.time > t.fadeIn) t.state = kTipShown, t.time = 0;
        break;
      case kTipShown:
        if (t.time > t.show) t.state = kTipFadingOut, t.time = 0;
        break;
      case kTipFadingOut:
        if (t.time > t.fadeOut) t.state = kTipGap, t.time = 0;
        break;
      case kTipGap:
        if (t.time > t.gap) t.state = kTipDone;
        break;
      default:
        break;
    }
    t.trigger = 0;
    if (IsActive(t.state)) free = false;  // of two tips ready at once the lower one starts
  }
}

uint32_t HelpTipColour(const HelpTip& t) {
  int a = 255;
  if (t.state == kTipFadingIn) a = t.fadeIn > 0 ? int(t.time * 255 / t.fadeIn) : 255;
  else if (t.state == kTipFadingOut) a = t.fadeOut > 0 ? 255 - int(t.time * 255 / t.fadeOut) : 0;
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  return (uint32_t(a) << 24) | 0xFFFFFFu;
}

void RenderHelpTip(gfx::Device* device) {
  // 1.
  if (!HelpTipsOn()) return;
  const HelpTip* tip = nullptr;
  for (const HelpTip& t : g_tips)
    if (t.state >= kTipFadingIn && t.state <= kTipFadingOut) {
      tip = &t;
      break;
    }
  if (!tip) return;
  // 2.
  const uint32_t c = HelpTipColour(*tip);
  // 3.
  CachedTexture* corner = GetTexture("misc/edge_round_solid.tga", TextureKey("misc/edge_round_solid.tga"), 0, 0, 0);
  drawRoundBox(device, corner ? corner->GetTexture() : nullptr, tip->box, g_cellH, c);
  // 4.
  char text[kTipTextSize];
  ExpandKeyNames(tip->textKey, text, sizeof text);
  const float x = float(tip->box.left + tip->box.right) / 2;
  float y = float(tip->box.top + 2 * g_spacing);
  std::string line;
  // The terminator goes through the drawing branch too, so a last line without a newline is still
  // drawn before the loop ends.
  for (const char* p = text;; ++p) {
    if (*p && *p != '\n') {
      line += *p;
      continue;
    }
    drawString(device, line.c_str(), x, y, float(g_cellW), float(g_cellH), c, kAlignCentre, 0);
    line.clear();
    y += float(g_cellH + g_spacing);
    if (!*p) break;
  }
}

const HelpTip* GetHelpTip(int index) { return Tip(index); }

void ExpandKeyNames(uint32_t textKey, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  // 1.
  const char* text = GetLangString(textKey);
  if (!text) return;
  // 2. Everything is cut to the buffer, the terminator always fits.
  size_t n = 0;
  // One byte is kept back for the terminator: a size of 5 takes 4 characters.
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = text; *p && n + 1 < size; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    char token[kTokenChars + 1];
    size_t k = 0;
    for (++p; *p && *p != '%'; ++p)
      if (k < kTokenChars) token[k++] = *p;
    token[k] = 0;
    // 3.
    const std::string name = GetKeyName(g_keyBindings[TokenToAction(token)].primary);
    for (char c : name) put(c);
    // Leaving here keeps the outer ++p from stepping past the terminator.
    if (!*p) break;  // a token open to the end of the text
  }
  out[n] = 0;
}
