// The five help tips of a race: each waits for its trigger to be raised without a break
// for its delay, then fades in, stays, fades out and keeps a quiet gap before it is done
// for the race. One tip at a time; the texts name the player's own keys.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/text2d.h"

namespace gfx {
class Device;
}

constexpr int kHelpTipCount = 5;

enum HelpTipState : int32_t {
  kTipWaiting = 0,
  kTipDelay = 1,
  kTipFadingIn = 2,
  kTipShown = 3,
  kTipFadingOut = 4,
  kTipGap = 5,  // invisible, still blocks the others
  kTipDone = 6,
};

struct HelpTip {
  uint32_t textKey;
  float delay, fadeIn, show, fadeOut, gap;  // seconds
  ScreenRect box;                           // pixels, set by LayoutHelpTips
  // Run state.
  float time;
  int32_t state;
  uint8_t trigger;
};

// Start-up: the table of tips (it also holds these values from the start).
void InitHelpTips();
// Once per race: every box sized for the screen and every tip waiting again.
void LayoutHelpTips(gfx::Device* device);
// Raises the tip's trigger for this frame.
void TriggerHelpTip(int index);
// Done at once, also while on screen.
void DismissHelpTip(int index);
// Done unless already on screen (or in its gap): a tip that shows runs to its end.
void CancelHelpTip(int index);
// Both do nothing without the options' help-tips bit.
void UpdateHelpTips(float dt);
void RenderHelpTip(gfx::Device* device);

const HelpTip* GetHelpTip(int index);
// White with the tip's fade as alpha.
uint32_t HelpTipColour(const HelpTip& tip);

// The tip's translated text with each %token% replaced by the name of the bound key,
// cut to fit size bytes with its terminator.
void ExpandKeyNames(uint32_t textKey, char* out, size_t size);
