/*
 * Draws text and textured rectangles in screen coordinates and scales layout values to the screen
 * size. Strings become six vertices per character, which are drawn at once or, between
 * beginText2DBatch and endText2DBatch, gathered in one shared batch. The blits go straight to the
 * device, so batched text that must lie beneath one has to be flushed first. Strings and blits
 * need the ready flag, set by initText2D or RestoreText2D, and otherwise log an error and draw
 * nothing. Frames, boxes and bars are built from blits.
 */
#include "ui/text2d.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "services/texture_cache.h"

namespace {

using gfx::ScreenVertex;

constexpr uint32_t kColourKey = 0xFF00FF00u;
// Characters take six vertices each, so the batch is drawn at 4092 at the latest, which is 682
// characters.
constexpr size_t kBatchVertices = 4096;
constexpr float kTextZ = 0.5f;

// The vertex streams exist between initText2D (or RestoreText2D) and the matching
// uninit (or invalidate); the fonts from initText2D to uninitText2D.
bool g_buffersReady = false;
gfx::Texture* g_fontText = nullptr;       // must load, though nothing draws with it
gfx::Texture* g_fontNormal = nullptr;     // misc/text2.tga
gfx::Texture* g_fontCyrillic = nullptr;   // misc/text_cyr.tga
bool g_cyrillic = false;

std::vector<ScreenVertex> g_batch;
bool g_batching = false;

gfx::Matrix g_savedView = gfx::Matrix::Identity();
gfx::Matrix g_savedWorld = gfx::Matrix::Identity();

// A null device stands for the global one; drawStringf relies on this.
gfx::Device* Dev(gfx::Device* d) { return d ? d : g_pd3dDevice; }
gfx::Texture* Font() { return g_cyrillic ? g_fontCyrillic : g_fontNormal; }

// Clearing the pointer makes a second release of the same font do nothing.
void ReleaseTexture(gfx::Texture** t) {
  if (*t) (*t)->Release();
  *t = nullptr;
}

bool LoadFont(gfx::Device* device, const char* name, gfx::Texture** out) {
  const char* file = g_placeholderTextures ? "misc/disk.tga" : name;
  // Releasing first lets initText2D run again without leaking the font loaded before.
  ReleaseTexture(out);
  gfx::Result r = device ? device->CreateTextureFromFile(file, 0, 0, kColourKey, out) : gfx::kErrNoDevice;
  if (gfx::Failed(r)) {
    ErrorLog("[%s] %s\n", file, gfx::ResultName(r));
    return false;
  }
  return true;
}

void DrawTriangles(gfx::Device* device, gfx::Texture* texture, const ScreenVertex* v, size_t count) {
  if (!device || count < 3) return;
  device->SetTexture(0, texture);
  while (count >= 3) {
    size_t n = std::min(count - count % 3, kBatchVertices);
    device->DrawScreenPrimitive(gfx::Primitive::TriangleList, int(n / 3), v);
    v += n;
    count -= n;
  }
}

void DrawBatch(gfx::Device* device) {
  // The font is looked up when the batch is drawn, not when the text is added, so one batch has
  // one font.
  if (g_batch.size() >= 3) DrawTriangles(Dev(device), Font(), g_batch.data(), g_batch.size());
  g_batch.clear();
}

}  // namespace

// ------------------------------------------------------------------------------- Rect2D

void Rect2D::AddPoint(float x, float y) {
  // Points can only widen the rect. One that starts as 0, 0, 0, 0 therefore keeps the origin
  // inside it, whatever is added.
  left = std::min(left, x);
  top = std::min(top, y);
  right = std::max(right, x);
  bottom = std::max(bottom, y);
}

void Rect2D::Union(const Rect2D& o) {
  left = std::min(left, o.left);
  top = std::min(top, o.top);
  right = std::max(right, o.right);
  bottom = std::max(bottom, o.bottom);
}

// Rects that do not meet leave an inverted result, not an empty one: 0 to 2 with 3 to 5 gives left
// 3 and right 2. Callers have to test for left > right.
void Rect2D::Intersect(const Rect2D& o) {
  left = std::max(left, o.left);
  top = std::max(top, o.top);
  right = std::min(right, o.right);
  bottom = std::min(bottom, o.bottom);
}

bool Rect2D::Overlaps(const Rect2D& o) const {
  const float e = 1e-6f;
  // Rects that merely touch count as overlapping, with a small tolerance for rounding: 0 to 1 and
  // 1 to 2 overlap.
  return !(right + e < o.left || left - e > o.right || bottom + e < o.top || top - e > o.bottom);
}

bool Rect2D::Contains(float x, float y) const {
  const float e = 1e-6f;
  return left - e <= x && x <= right + e && top - e <= y && y <= bottom + e;
}

// ------------------------------------------------------------------------------ lifecycle

bool initText2D(gfx::Device* device) {
  device = Dev(device);
  InitLog("enter initText2D()\n");
  g_buffersReady = true;
  g_batch.reserve(kBatchVertices);
  // Loading stops at the first failure. Fonts loaded by then stay until uninitText2D releases them
  // or another call replaces them.
  if (!LoadFont(device, "misc/text.tga", &g_fontText) || !LoadFont(device, "misc/text2.tga", &g_fontNormal) ||
      !LoadFont(device, "misc/text_cyr.tga", &g_fontCyrillic))
    return false;
  InitLog("done initText2D()\n");
  return true;
}

void uninitText2D() {
  InitLog("enter uninitText2D()\n");
  ReleaseTexture(&g_fontText);
  ReleaseTexture(&g_fontNormal);
  ReleaseTexture(&g_fontCyrillic);
  g_buffersReady = false;
  g_batching = false;
  // Text still waiting is dropped, not drawn.
  g_batch.clear();
  InitLog("done uninitText2D()\n");
}

void InvalidateText2D() {
  InitLog("enter InvalidateText2D()\n");
  // Clears just the flag: the fonts and any waiting text are kept, and drawing is refused until
  // RestoreText2D.
  g_buffersReady = false;
  InitLog("done InvalidateText2D()\n");
}

bool RestoreText2D(gfx::Device*) {
  InitLog("enter RestoreText2D\n");
  g_buffersReady = true;
  InitLog("done RestoreText2D\n");
  return true;
}

// Takes effect on text already waiting in the batch as well; flush first if that text must keep
// its font.
void SetCyrillicFont(bool on) { g_cyrillic = on; }
bool IsCyrillicFont() { return g_cyrillic; }

// ----------------------------------------------------------------------------------- text

void beginText2DBatch(gfx::Device*) {
  // Batches do not nest: an inner begin keeps the waiting text, and the first end closes the batch
  // for everyone.
  if (g_batching) return;
  g_batching = true;
  g_batch.clear();
}

void endText2DBatch(gfx::Device* device) {
  if (g_batching) DrawBatch(device);
  g_batching = false;
  g_batch.clear();
}

void flushText2DBatch(gfx::Device* device) {
  // Unlike endText2DBatch this leaves batching on, so later strings gather again on top of
  // whatever is drawn in between.
  if (g_batching) DrawBatch(device);
}

// Turns a string into two triangles per character and replaces what was in out. A null text gives
// no vertices, and a maxChars of 0 or less means no limit. For centred text x is the middle: four
// characters 10 wide at 400 start at 380; right-aligned they start at 360.
void BuildStringVertices(const char* text, float x, float y, float cw, float ch, uint32_t colour, int align,
                         int maxChars, std::vector<ScreenVertex>* out) {
  out->clear();
  if (!text) return;
  size_t n = std::strlen(text);
  if (maxChars > 0) n = std::min(n, size_t(maxChars));
  // Colour codes count as characters here.
  if (align == kAlignCentre) x -= float(n) * cw / 2;
  else if (align == kAlignRight) x -= float(n) * cw;
  // Counts drawn characters only, so a colour code does not use up the limit in the loop.
  int drawn = 0;
  for (const char* p = text; *p && (maxChars <= 0 || drawn < maxChars); ++p) {
    if (*p == kColourCode) {
      // Tested from left to right, so a string that ends inside a code is not read past its
      // terminator.
      if (!p[1] || !p[2] || !p[3] || !p[4]) return;  // a 0 inside the code ends the text
      colour = (uint32_t(uint8_t(p[1])) << 24) | (uint32_t(uint8_t(p[2])) << 16) | (uint32_t(uint8_t(p[3])) << 8) |
               uint8_t(p[4]);
      // Four here and one from the loop skip the five bytes of the code. The bytes 1, FF, FF, 00,
      // 00 switch to 0xffff0000, opaque red.
      p += 4;
      continue;
    }
    // The cast keeps letters from 0x80 up positive, as the code picks the cell in the font.
    const unsigned code = uint8_t(*p);
    // The font is a grid of 16 by 16 cells: the low four bits give the column, the high four the
    // row. 'A' is 0x41, so column 1 and row 4: u from 1/16 to 2/16, v from 129/512 to 160/512. The
    // first 1/512 of each cell's height is left out.
    const float u0 = float(code & 15) / 16.0f, u1 = float((code & 15) + 1) / 16.0f;
    const float v0 = float((code >> 4) * 32 + 1) / 512.0f, v1 = float((code >> 4) * 32 + 32) / 512.0f;
    const ScreenVertex tl{x, y, kTextZ, 1, colour, u0, v0}, tr{x + cw, y, kTextZ, 1, colour, u1, v0},
        bl{x, y + ch, kTextZ, 1, colour, u0, v1}, br{x + cw, y + ch, kTextZ, 1, colour, u1, v1};
    // Both triangles share the diagonal from bl to tr. drawString copies in steps of six and
    // depends on this count.
    out->insert(out->end(), {tl, tr, bl, bl, tr, br});
    x += cw;
    ++drawn;
  }
}

void drawString(gfx::Device* device, const char* text, float x, float y, float cw, float ch, uint32_t colour,
                int align, int maxChars) {
  if (!g_buffersReady) {
    InitLog("ERROR: !!!!!!! drawString called without initText2D()\n");
    return;
  }
  // Kept between calls to reuse its memory, so two threads must not draw strings at the same time.
  static std::vector<ScreenVertex> quads;
  BuildStringVertices(text, x, y, cw, ch, colour, align, maxChars, &quads);
  if (!g_batching) {
    DrawTriangles(Dev(device), Font(), quads.data(), quads.size());
    return;
  }
  for (size_t i = 0; i < quads.size(); i += 6) {
    // Drawn before the next character would overfill it, so the six vertices of a character stay
    // together.
    if (g_batch.size() + 6 > kBatchVertices) DrawBatch(device);
    g_batch.insert(g_batch.end(), quads.begin() + long(i), quads.begin() + long(i + 6));
  }
}

void drawStringf(float x, float y, float cw, float ch, uint32_t colour, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  // A longer result is cut to 1023 characters and still terminated.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  drawString(nullptr, text, x, y, cw, ch, colour, kAlignLeft, 0);
}

// ---------------------------------------------------------------------------------- blits

void blit2DTexture(gfx::Device* device, gfx::Texture* texture, const Rect2D& tex, const ScreenRect& screen,
                   uint32_t colour, float z, const ScreenRect* clip) {
  if (!g_buffersReady) {
    InitLog("ERROR: !!!!!!! blit2DTexture called without initText2D()\n");
    return;
  }
  device = Dev(device);
  if (!device) return;
  if (!texture) texture = g_defaultTexture;
  float l = float(screen.left), t = float(screen.top), r = float(screen.right), b = float(screen.bottom);
  float u0 = tex.left, v0 = tex.top, u1 = tex.right, v1 = tex.bottom;
  if (clip) {
    const float w = r - l, h = b - t;
    // Also guards the divisions by w and h below. Without a clip there is no such division and no
    // such test.
    if (w <= 0 || h <= 0) return;
    // A cut side moves its texture coordinate by the same fraction of the size.
    const float du = u1 - u0, dv = v1 - v0;
    const float cl = float(clip->left), cr = float(clip->right), ct = float(clip->top), cb = float(clip->bottom);
    // A picture from 0 to 100 with u from 0 to 1 and a clip starting at 25 gets l = 25 and u0 =
    // 0.25, so the visible part is cut, not squeezed.
    if (cl > l) {
      u0 = tex.left + du * (cl - l) / w;
      l = cl;
    }
    if (cr < r) {
      u1 = tex.right - du * (r - cr) / w;
      r = cr;
    }
    if (ct > t) {
      v0 = tex.top + dv * (ct - t) / h;
      t = ct;
    }
    if (cb < b) {
      v1 = tex.bottom - dv * (b - cb) / h;
      b = cb;
    }
    if (r <= l || b <= t) return;  // nothing of it is inside the clip
  }
  // In strip order the four corners make two triangles: the first three, then the last three.
  const ScreenVertex v[4] = {{l, t, z, 1, colour, u0, v0},
                             {r, t, z, 1, colour, u1, v0},
                             {l, b, z, 1, colour, u0, v1},
                             {r, b, z, 1, colour, u1, v1}};
  device->SetTexture(0, texture);
  device->DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, v);
}

void blit2DTextureFull(gfx::Device* device, gfx::Texture* texture, const ScreenRect& screen, uint32_t colour, float z,
                       const ScreenRect* clip) {
  blit2DTexture(device, texture, Rect2D{0, 0, 1, 1}, screen, colour, z, clip);
}

void blit2DTriangle(gfx::Device* device, gfx::Texture* texture, const float p[3][2], uint32_t colour, float z,
                    const float t[3][2]) {
  if (!g_buffersReady) {
    InitLog("ERROR: !!!!!!! blit2DTexture called without initText2D()\n");
    return;
  }
  device = Dev(device);
  if (!device) return;
  // Each corner of p, in screen coordinates, is paired with the texture coordinate of the same
  // index in t.
  const ScreenVertex v[3] = {{p[0][0], p[0][1], z, 1, colour, t[0][0], t[0][1]},
                             {p[1][0], p[1][1], z, 1, colour, t[1][0], t[1][1]},
                             {p[2][0], p[2][1], z, 1, colour, t[2][0], t[2][1]}};
  device->SetTexture(0, texture ? texture : g_defaultTexture);
  device->DrawScreenPrimitive(gfx::Primitive::TriangleList, 1, v);
}

void drawBevelFrame(gfx::Device* device, gfx::Texture* texture, const ScreenRect& r, int thickness, bool pressed,
                    uint32_t colour1, uint32_t colour2, uint32_t edges, float z) {
  // Colour a goes to the left and top edges, b to the right and bottom; pressing swaps the two,
  // which turns the bevel from raised to sunken. The strips overlap in the corners, where top and
  // bottom are drawn over the sides.
  const uint32_t a = pressed ? colour1 : colour2, b = pressed ? colour2 : colour1;
  if (edges & kEdgeLeft) blit2DTextureFull(device, texture, {r.left, r.top, r.left + thickness, r.bottom}, a, z, nullptr);
  if (edges & kEdgeRight)
    blit2DTextureFull(device, texture, {r.right - thickness, r.top, r.right, r.bottom}, b, z, nullptr);
  if (edges & kEdgeTop) blit2DTextureFull(device, texture, {r.left, r.top, r.right, r.top + thickness}, a, z, nullptr);
  if (edges & kEdgeBottom)
    blit2DTextureFull(device, texture, {r.left, r.bottom - thickness, r.right, r.bottom}, b, z, nullptr);
}

void drawFrame(gfx::Device* device, gfx::Texture* texture, const ScreenRect& rect, int thickness, uint32_t colour,
               uint32_t edges, float z) {
  // Using one colour for both sides removes the bevel, so the pressed flag makes no difference.
  drawBevelFrame(device, texture, rect, thickness, false, colour, colour, edges, z);
}

void drawRoundBox(gfx::Device* device, gfx::Texture* tex, const ScreenRect& b, int radius, uint32_t colour) {
  // Limited to half the shorter side so that opposite corners cannot overlap: a box of 100 by 30
  // with radius 20 uses 15, and its middle row has no height.
  const int r = std::min(radius, std::min(b.Width(), b.Height()) / 2);
  const int l = b.left, t = b.top, rt = b.right, bt = b.bottom;
  // The corners take a quarter of the texture each. The edges stretch its middle line, where u or
  // v stays at 0.5, and the centre uses the single point (0.5, 0.5), so the rounding keeps its
  // shape at any box size.
  struct Piece {
    ScreenRect screen;
    Rect2D uv;
  } pieces[9] = {
      {{l, t, l + r, t + r}, {0, 0, 0.5f, 0.5f}},
      {{rt - r, t, rt, t + r}, {0.5f, 0, 1, 0.5f}},
      {{l, bt - r, l + r, bt}, {0, 0.5f, 0.5f, 1}},
      {{rt - r, bt - r, rt, bt}, {0.5f, 0.5f, 1, 1}},
      {{l + r, t, rt - r, t + r}, {0.5f, 0, 0.5f, 0.5f}},
      {{l + r, bt - r, rt - r, bt}, {0.5f, 0.5f, 0.5f, 1}},
      {{l, t + r, l + r, bt - r}, {0, 0.5f, 0.5f, 0.5f}},
      {{rt - r, t + r, rt, bt - r}, {0.5f, 0.5f, 1, 0.5f}},
      {{l + r, t + r, rt - r, bt - r}, {0.5f, 0.5f, 0.5f, 0.5f}},
  };
  for (const Piece& p : pieces) blit2DTexture(device, tex, p.uv, p.screen, colour, 0.0f, nullptr);
}

void drawRoundBar(gfx::Device* device, gfx::Texture* tex, const ScreenRect& b, uint32_t colour) {
  // The end caps are half as wide as the bar is high, or half its width if that is less: a bar of
  // 200 by 20 has caps of 10 and a middle of 180, which stretches the texture's centre column.
  const int c = std::min(b.Height() / 2, b.Width() / 2);
  blit2DTexture(device, tex, {0, 0, 0.5f, 1}, {b.left, b.top, b.left + c, b.bottom}, colour, 0.0f, nullptr);
  blit2DTexture(device, tex, {0.5f, 0, 0.5f, 1}, {b.left + c, b.top, b.right - c, b.bottom}, colour, 0.0f, nullptr);
  blit2DTexture(device, tex, {0.5f, 0, 1, 1}, {b.right - c, b.top, b.right, b.bottom}, colour, 0.0f, nullptr);
}

// ---------------------------------------------------------------------------------- scale

int ScaleX(int x) { return int(int64_t(x) * g_screenWidth / 800); }
// The product is taken in 64 bits so it cannot overflow, and the fraction is dropped: on a screen
// 768 high, 15 gives 19.2 and so 19.
int ScaleY(int y) { return int(int64_t(y) * g_screenHeight / 600); }
// The factor is 1/800, the same scale as ScaleX, but the fraction is kept.
float ScaleXf(float x) { return x * float(g_screenWidth) * 0.00125f; }

// Scales the edges, not the sizes. Rects that share an edge in the 800 by 600 layout still share
// it on screen, though equal widths may come out a pixel apart.
void ScaleRect(ScreenRect* out, int left, int top, int right, int bottom) {
  out->left = ScaleX(left);
  out->top = ScaleY(top);
  out->right = ScaleX(right);
  out->bottom = ScaleY(bottom);
}

// These matrices are only stored and handed back; the drawing here does not use them, and they
// start as the identity.
void SetSavedViewMatrix(const gfx::Matrix& m) { g_savedView = m; }
const gfx::Matrix& GetSavedViewMatrix() { return g_savedView; }
void SetSavedWorldMatrix(const gfx::Matrix& m) { g_savedWorld = m; }
const gfx::Matrix& GetSavedWorldMatrix() { return g_savedWorld; }
