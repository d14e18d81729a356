/*
 * Draws a row of tabs from a skin of stretched pieces and keeps track of the selected one. SetTabs
 * measures the captions and stores the left and right edge of each tab; Update tests presses
 * against those edges and Draw places the pieces by them. Setup has to come before SetTabs, which
 * reads the rectangle and the character size it stores.
 */
#include "ui/gui_tab_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "framework/input.h"
#include "services/strings.h"
#include "services/texture_cache.h"

namespace {

// LoadSkin puts piece i into skin[i] and Draw looks it up by its Piece value, so the names must
// stay in the order of that enum. With the constructor's skin the first path is misc/tab_ela.tga.
const char* const kPieceNames[GuiTabBar::kPieceCount] = {"ela", "era", "eli", "eri", "mla", "mra",
                                                          "mli", "mri", "ma",  "mi",  "e"};

}  // namespace

GuiTabBar::GuiTabBar() { LoadSkin("misc/tab_", ".tga"); }

void GuiTabBar::LoadSkin(const char* prefix, const char* suffix) {
  for (int i = 0; i < kPieceCount; ++i) {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s%s%s", prefix ? prefix : "", kPieceNames[i], suffix ? suffix : "");
    CachedTexture* entry = GetTexture(path, 0, 0, 0, 0);
    skin[i] = entry ? entry->GetTexture() : nullptr;
  }
}

void GuiTabBar::Setup(const ScreenRect& r, int cw, int ch, int offset, uint32_t colour, uint32_t spare) {
  rect = r;
  charWidth = AtLeastOne(cw);
  charHeight = AtLeastOne(ch);
  captionOffset = offset;
  captionColour = colour;
  spareColour = spare;
}

void GuiTabBar::SetTabs(const uint32_t* keyHashes, int n) {
  n = std::max(0, n);
  const int shown = std::min(n, kMaxTabs);
  if (n == tabCount) {
    bool same = true;
    for (int i = 0; i < shown && same; ++i) {
      // Stored captions may have been cut short, so the new one is cut before the comparison; this
      // buffer must be as long as a tab's caption.
      char cut[32];
      CopyText(cut, sizeof cut, GetLangString(keyHashes[i]));
      same = std::strcmp(tabs[i].caption, cut) == 0;
    }
    // The same captions set again leave the selection alone; otherwise it goes back to the first
    // tab.
    if (same) return;
  }
  tabCount = shown;
  selected = 0;
  const int h = rect.Height();
  int x = rect.left + h / 2;
  for (int i = 0; i < tabCount; ++i) {
    Tab& t = tabs[i];
    t.left = x;
    CopyText(t.caption, sizeof t.caption, GetLangString(keyHashes[i]));
    // A caption of 5 letters of width 8 in a bar 24 high takes 5 * 12 + 24 = 84 pixels; the added
    // height leaves room for half a joint at each end.
    x += int(std::strlen(t.caption)) * (charWidth + 4) + h;
    t.right = x;
    t.tooltip.Setup({t.left, rect.top, t.right, rect.bottom}, charWidth, charHeight, 0, 0);
  }
}

void GuiTabBar::Enable(bool on) {
  enabled = on;
  if (!on) ReleaseFocusOf(this);
}

int GuiTabBar::Update(float dt) {
  if (!visible || CaptureHeldByOther(this)) return 0;
  for (int i = 0; i < tabCount; ++i) tabs[i].tooltip.Update(dt);
  if (!enabled || !g_mousePressed[0]) return 0;
  if (g_mouseY < rect.top || g_mouseY >= rect.bottom) return 0;
  for (int i = 0; i < tabCount; ++i) {
    if (i == selected || g_mouseX < tabs[i].left || g_mouseX >= tabs[i].right) continue;
    // An edit field that had the focus stops taking keys from here on.
    g_focusWidget = nullptr;
    selected = i;
    PlayClickSound();
    return 1;
  }
  return 0;
}

void GuiTabBar::Draw(gfx::Device* device) {
  if (!visible || tabCount <= 0) return;
  if (!device) device = g_pd3dDevice;
  if (!device) return;
  // Stretched pieces sampled at their edges would wrap round to the opposite edge.
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
  const int h2 = rect.Height() / 2;
  auto piece = [&](Piece p, int left, int right) {
    if (right > left) blit2DTextureFull(device, skin[p], {left, rect.top, right, rect.bottom}, skinTint, 0.0f, nullptr);
  };
  // A joint is centred on a tab's left edge, so the body starts and ends half a height inside the
  // tab. With 4 tabs and index 2 selected the joints are kEndLeft, kJointLeftOf,
  // kJointLeftSelected and kJointRightSelected.
  for (int i = 0; i < tabCount; ++i) {
    const Tab& t = tabs[i];
    Piece joint;
    if (i == 0) joint = i == selected ? kEndLeftSelected : kEndLeft;
    else if (i < selected) joint = kJointLeftOf;
    else if (i == selected) joint = kJointLeftSelected;
    else if (i == selected + 1) joint = kJointRightSelected;
    else joint = kJointRightOf;
    piece(joint, t.left - h2, t.left + h2);
    piece(i == selected ? kBodySelected : kBody, t.left + h2, t.right - h2);
  }
  const Tab& last = tabs[tabCount - 1];
  piece(tabCount - 1 == selected ? kEndRightSelected : kEndRight, last.right - h2, last.right + h2);
  piece(kRest, last.right + h2, rect.right);
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  for (int i = 0; i < tabCount; ++i)
    drawString(device, tabs[i].caption, float((tabs[i].left + tabs[i].right) / 2), float(rect.top + captionOffset),
               float(charWidth), float(charHeight), captionColour, kAlignCentre, 0);
  for (int i = 0; i < tabCount; ++i) tabs[i].tooltip.Draw(device);
}
