// A picture that acts as a button, or as a two-state toggle when it has a second picture;
// the course review builds its tool bar from them.
#pragma once
#include <cstdint>

#include "ui/gui_button.h"

class GuiImageButton {
 public:
  GuiImageButton() = default;

  // With an alternate image the button toggles; it shows the alternate image until the
  // first click.
  void Setup(const ScreenRect& rect, gfx::Texture* image, gfx::Texture* alternate);
  void SetRect(const ScreenRect& rect);
  void SetTooltip(int charWidth, int charHeight, int spacing, const char* text, uint32_t textColour,
                  uint32_t backColour);
  void SetTooltipIdEx(int charWidth, int charHeight, int spacing, uint32_t keyHash, uint32_t textColour,
                      uint32_t backColour);
  void SetTooltipId(uint32_t keyHash) { tooltip.SetTextId(keyHash); }
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  // Click codes 0 to 3: a release outside gives 0.
  int Update(float dt, bool force = false);
  void Draw(gfx::Device* device, bool force = false);

  ScreenRect rect;
  gfx::Texture* image = nullptr;
  gfx::Texture* alternate = nullptr;
  bool pressed = false;
  bool enabled = true;
  bool visible = true;
  bool toggle = false;
  bool toggled = false;
  GuiTooltip tooltip;
};
