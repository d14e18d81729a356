/*
 * Small helpers that let screens draw flat pictures and text in design units and manage the
 * textures they load. A screen calls BeginScreen or SetScreenStates before drawing and EndScreen
 * after it, since the states stay set on the device in between. Positions given in design units
 * are scaled here, so callers of Text, Fill and MouseInDesignRect pass unscaled numbers.
 */
#include "screens/select_draw.h"

#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "platform/gfx_device.h"
#include "ui/widget.h"

namespace selectdraw {

void BeginScreen(gfx::Device* d) {
  d->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u, 1.0f, 0);
  SetScreenStates(d);
}

void SetScreenStates(gfx::Device* d) {
  // With the depth test and depth writes off, drawing order alone decides what is on top.
  d->SetRenderState(gfx::kRsZEnable, 0);
  d->SetRenderState(gfx::kRsZWriteEnable, 0);
  d->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  d->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  d->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  d->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  // Texture and vertex colour are multiplied, alpha included, so the colour passed to a draw call
  // tints the picture and its alpha fades it.
  d->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
  d->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaTexture);
  d->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
  d->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  d->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  d->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  d->SetTextureStageState(0, gfx::kTssMagFilter, gfx::kFilterLinear);
  d->SetTextureStageState(0, gfx::kTssMinFilter, gfx::kFilterLinear);
  d->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  d->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
}

void EndScreen(gfx::Device* d) {
  d->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  d->SetRenderState(gfx::kRsZEnable, 1);
  d->SetRenderState(gfx::kRsZWriteEnable, 1);
}

void Text(gfx::Device* d, const char* text, int x, int y, int cw, int ch, uint32_t colour, int maxChars) {
  drawString(d, text, float(ScaleX(x)), float(ScaleY(y)), float(ScaleX(cw)), float(ScaleY(ch)), colour, kAlignLeft,
             maxChars);
}

ScreenRect DesignRect(int l, int t, int r, int b) {
  ScreenRect s;
  ScaleRect(&s, l, t, r, b);
  return s;
}

void Fill(gfx::Device* d, int l, int t, int r, int b, uint32_t colour) { FillRect(d, DesignRect(l, t, r, b), colour); }

bool MouseInDesignRect(int l, int t, int r, int b) { return DesignRect(l, t, r, b).Contains(g_mouseX, g_mouseY); }

void ReleasePicture(gfx::Texture** texture) {
  // The pointer is cleared after the release, so a second call does nothing. The texture argument
  // itself must not be null.
  if (*texture) (*texture)->Release();
  *texture = nullptr;
}

bool LoadPicture(gfx::Device* d, const char* file, gfx::Texture** texture) {
  ReleasePicture(texture);
  const char* path = g_placeholderTextures ? "misc/disk.tga" : file;
  // A null device is turned into an error result, so it takes the same path as a file that fails
  // to load.
  const gfx::Result r = d ? d->CreateTextureFromFile(path, 0, 0, 0xFF00FF00u, texture) : gfx::kErrNoDevice;
  if (gfx::Failed(r)) {
    *texture = nullptr;
    // Logs the file that was asked for, even when the placeholder was the one tried.
    InitLog("[%s] %s\n", file, gfx::ResultName(r));
    return false;
  }
  return true;
}

std::string PlayerFilePath(const char* name) {
  // The name becomes part of a path, so one that is null or no plain file stem yields an empty
  // text, which callers have to check for.
  if (!name || !IsSafeFileStem(name)) {
    InitLog("player name refused as a file name\n");
    return "";
  }
  return std::string("players/") + name + ".txt";
}

}  // namespace selectdraw
