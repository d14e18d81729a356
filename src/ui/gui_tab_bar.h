// The row of skinned tabs at the top of the multiplayer screen: up to 8 tabs drawn from 11
// misc/tab_*.tga pieces stretched over the bar's height.
#pragma once
#include <cstdint>

#include "ui/gui_button.h"

class GuiTabBar {
 public:
  static constexpr int kMaxTabs = 8;
  // The skin pieces in their loading order.
  enum Piece {
    kEndLeftSelected,     // ela
    kEndRightSelected,    // era
    kEndLeft,             // eli
    kEndRight,            // eri
    kJointLeftSelected,   // mla
    kJointRightSelected,  // mra
    kJointLeftOf,         // mli
    kJointRightOf,        // mri
    kBodySelected,        // ma
    kBody,                // mi
    kRest,                // e
    kPieceCount
  };

  struct Tab {
    int left = 0, right = 0;
    char caption[32] = "";
    GuiTooltip tooltip;
  };

  GuiTabBar();

  // Only the caption colour is drawn; the spare colour is kept for the callers' sake.
  void Setup(const ScreenRect& rect, int charWidth, int charHeight, int captionOffset, uint32_t captionColour,
             uint32_t spareColour);
  void SetRect(const ScreenRect& r) { rect = r; }
  void LoadSkin(const char* prefix, const char* suffix);
  // Captions from the translated strings; the same captions again change nothing.
  void SetTabs(const uint32_t* keyHashes, int n);
  void Enable(bool on);
  void Show(bool on) { visible = on; }
  // 1 when another tab was chosen this frame.
  int Update(float dt);
  void Draw(gfx::Device* device);

  bool enabled = true;
  bool visible = true;
  ScreenRect rect;
  int charWidth = 1, charHeight = 1, captionOffset = 0;
  uint32_t captionColour = 0xff000000u;
  uint32_t spareColour = 0;
  uint32_t skinTint = 0x7fffffffu;
  gfx::Texture* skin[kPieceCount] = {};
  int tabCount = 0;
  int selected = 0;
  Tab tabs[kMaxTabs];
};
