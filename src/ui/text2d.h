// 2-D drawing in back-buffer pixels: fixed-cell bitmap text from 16 x 16 glyph sheets
// (with inline colour codes and a batch), textured and tinted rectangles with clipping,
// triangles, frames, round boxes and bars; the 800 x 600 design-space scale; Rect2D; and
// the two matrices the 3-D scenes share. A device of none means g_pd3dDevice, a texture of
// none g_defaultTexture.
#pragma once
#include <cstdint>
#include <vector>

#include "app/log.h"
#include "platform/gfx_device.h"

// A float rectangle, also used for texture coordinates (left and right are u, top and
// bottom v). Containment and overlap allow a tolerance of 1e-6 on every side.
struct Rect2D {
  float left = 0, top = 0, right = 0, bottom = 0;

  void AddPoint(float x, float y);
  void Union(const Rect2D& other);
  void Intersect(const Rect2D& other);
  bool Overlaps(const Rect2D& other) const;
  bool Contains(float x, float y) const;
};

// A rectangle in back-buffer pixels; a point is inside when left <= x < right and
// top <= y < bottom.
struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Edges of drawBevelFrame and drawFrame.
enum : uint32_t { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8, kEdgeAll = 15 };
enum TextAlign { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
// A colour code in a text: this byte, then alpha, red, green and blue (none of them 0).
constexpr char kColourCode = 1;

bool initText2D(gfx::Device* device);
void uninitText2D();
void InvalidateText2D();
bool RestoreText2D(gfx::Device* device);
void SetCyrillicFont(bool on);
bool IsCyrillicFont();

void beginText2DBatch(gfx::Device* device);
void endText2DBatch(gfx::Device* device);
void flushText2DBatch(gfx::Device* device);

void drawString(gfx::Device* device, const char* text, float x, float y, float cellWidth, float cellHeight,
                uint32_t colour, int align = kAlignLeft, int maxChars = 0);
void drawStringf(float x, float y, float cellWidth, float cellHeight, uint32_t colour, const char* format, ...)
    RM_PRINTF(6, 7);
// The triangles drawString makes for a text (six vertices a character).
void BuildStringVertices(const char* text, float x, float y, float cellWidth, float cellHeight, uint32_t colour,
                         int align, int maxChars, std::vector<gfx::ScreenVertex>* out);

void blit2DTexture(gfx::Device* device, gfx::Texture* texture, const Rect2D& texRect, const ScreenRect& screen,
                   uint32_t colour, float z, const ScreenRect* clip);
void blit2DTextureFull(gfx::Device* device, gfx::Texture* texture, const ScreenRect& screen, uint32_t colour, float z,
                       const ScreenRect* clip);
void blit2DTriangle(gfx::Device* device, gfx::Texture* texture, const float points[3][2], uint32_t colour, float z,
                    const float texPoints[3][2]);
void drawBevelFrame(gfx::Device* device, gfx::Texture* texture, const ScreenRect& rect, int thickness, bool pressed,
                    uint32_t colour1, uint32_t colour2, uint32_t edges, float z);
void drawFrame(gfx::Device* device, gfx::Texture* texture, const ScreenRect& rect, int thickness, uint32_t colour,
               uint32_t edges, float z);
void drawRoundBox(gfx::Device* device, gfx::Texture* cornerTexture, const ScreenRect& rect, int radius, uint32_t colour);
void drawRoundBar(gfx::Device* device, gfx::Texture* capTexture, const ScreenRect& rect, uint32_t colour);

// Design units (800 x 600) to back-buffer pixels, truncated toward zero.
int ScaleX(int x);
int ScaleY(int y);
float ScaleXf(float x);
void ScaleRect(ScreenRect* out, int left, int top, int right, int bottom);

void SetSavedViewMatrix(const gfx::Matrix& m);
const gfx::Matrix& GetSavedViewMatrix();
void SetSavedWorldMatrix(const gfx::Matrix& m);
const gfx::Matrix& GetSavedWorldMatrix();
