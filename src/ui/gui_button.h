// The hover help text that buttons and tabs carry, and the push button on which the other
// widgets are modelled.
#pragma once
#include <cstdint>
#include <string>

#include "ui/widget.h"

// Shown after the mouse has rested half a second inside its anchor, two lines below the
// cursor and centred on it, kept on the screen; fades in over 1/6 s and out from 30 s to
// 35 s. Once shown, a move hides it until the mouse has left the anchor.
class GuiTooltip {
 public:
  GuiTooltip() = default;

  void Setup(const ScreenRect& anchor, int charWidth, int charHeight, int spacing, int lineOffset);
  void SetRect(const ScreenRect& anchor) { this->anchor = anchor; }
  void SetText(const char* text);  // null means empty
  void SetTextId(uint32_t keyHash);
  void Update(float dt);
  void Draw(gfx::Device* device);
  // 0..255: the fade of the shown time.
  int FadeAlpha() const;

  ScreenRect anchor;
  int charWidth = 1, charHeight = 1, spacing = 0;
  int lineOffset = 0;
  ScreenRect tip;  // placed while shown
  int lastMouseX = 0, lastMouseY = 0;
  float hoverTime = 0, shownTime = 0;
  int alignment = kAlignCentre;
  bool shown = false;
  bool suppressed = false;
  bool hideOnTextChange = false;
  uint32_t textColour = 0xff000000u;
  uint32_t backColour = 0xffffffffu;
  std::string text;
  int lineCount = 1;
  int longestLine = 0;
};

class GuiButton {
 public:
  GuiButton();

  void Setup(const ScreenRect& rect, int charWidth, int charHeight, int spacing, uint32_t captionMask);
  void SetRect(const ScreenRect& rect);
  void SetText(const char* text);
  void SetTextId(uint32_t keyHash);
  void SetTooltip(const char* text) { tooltip.SetText(text); }
  void SetTooltipId(uint32_t keyHash) { tooltip.SetTextId(keyHash); }
  void SetColors(uint32_t textColour, uint32_t backColour);
  void SetTextures(gfx::Texture* normal, gfx::Texture* pressed);
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  // A click code; force skips the capture test (the message box's own buttons).
  int Update(float dt, bool force = false);
  void Draw(gfx::Device* device, bool force = false);

  ScreenRect rect;
  int charWidth = 1, charHeight = 1, spacing = 0;
  uint32_t captionMask = 0xff000000u;
  gfx::Texture* normalTexture = nullptr;   // null: misc/round_button.tga
  gfx::Texture* pressedTexture = nullptr;  // null: misc/round_button_in.tga
  uint32_t hoverColour = 0x4fffffffu;
  uint32_t normalColour = 0x2fffffffu;
  bool pressed = false;
  bool enabled = true;
  bool visible = true;
  std::string caption;
  bool clickSound = true;
  GuiTooltip tooltip;
};
