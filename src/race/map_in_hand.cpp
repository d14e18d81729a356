/*
 * Draws a map with a compass over it, and the control descriptions in two forms: a sheet on the
 * map and a single row on the screen. DrawMapInHand sets a camera, advances the shared pose
 * g_pose, turns it into offsets and uses these for both DrawMapview and the compass meshes, so map
 * and compass sway together. DrawClueSheet and DrawClueRow share the glyph, dimension and symbol
 * lookups but not their coordinates, as map y grows upwards and screen y downwards.
 * LoadCompassMeshes has to run first for the compass to appear.
 */
#include "race/map_in_hand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gfx_math.h"
#include "race/compass_mesh.h"
#include "ui/text2d.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kSheetInk = 0xFF444444u;
constexpr uint32_t kDimInk = 0x44444444u;  // the dimension digits and the screen row's digits
constexpr uint32_t kHighlight = 0x3FFF00FFu;
constexpr float kDepth = 0.5f;
constexpr float kAtlasSize = 256.0f;

struct Place {
  char c;
  int left, top;
  bool narrow;
};
// Pixel corners in the text atlas, outside the cells of letters and digits: '#' at 50, 194 follows
// directly on '9' at 26, 194, and the strip at x = 242 lies to the right of the ten 24-pixel
// columns.
constexpr Place kPunctuation[] = {
    {'!', 242, 2, true},   {'"', 242, 34, true},   {'#', 50, 194, false}, {'$', 74, 194, false},
    {'%', 98, 194, false}, {'&', 122, 194, false}, {'\'', 242, 66, true}, {'(', 242, 98, true},
    {')', 242, 130, true}, {'*', 242, 162, true},  {'+', 146, 194, false}, {',', 2, 226, true},
    {'-', 170, 194, true}, {'.', 18, 226, true},   {'/', 194, 194, false}};

// The decimal point of a dimension, a part of the '.' glyph's box.
constexpr TexRect kPoint{0.078f, 0.937f, 0.113f, 0.98f};

// A description column: the atlas it reads and that atlas's grid.
struct Column {
  int texture, columns, rows;
};
constexpr Column kColumns[5] = {{kMapTexClueC, 4, 3}, {kMapTexClueD, 8, 8}, {kMapTexClueE, 4, 5},
                                {kMapTexClueD, 8, 8}, {kMapTexClueG, 8, 8}};
// Sheet on the map: symbol spans per column, in units from the sheet's left edge.
constexpr float kSheetSymbolX[5][2] = {{66, 94}, {99, 126}, {130, 158}, {162, 190}, {194, 222}};
// Screen row: x spans and y spans in design units.
constexpr int kRowSymbol[5][4] = {{65, 1, 95, 31}, {98, 1, 127, 31}, {129, 1, 159, 31}, {161, 1, 191, 31},
                                  {193, 0, 223, 31}};

// Digit spans of a number of one, two or three digits.
struct DigitSpans {
  // Indexed by digit, then left and right edge. The arrays below are indexed by digit count minus
  // one, and spans past that count are unused zeros.
  float x[3][2];
};
constexpr DigitSpans kSheetNumber[3] = {{{{12, 24}}}, {{{6, 20}, {18, 30}}}, {{{2, 12}, {11, 21}, {20, 30}}}};
constexpr DigitSpans kRowNumber[3] = {{{{16, 31}}}, {{{2, 18}, {16, 31}}}, {{{1, 12}, {10, 21}, {19, 31}}}};

HandPose g_pose;

// Owns its buffer until ReleaseCompassMeshes; with a null buffer DrawMesh draws nothing.
struct CompassMesh {
  gfx::VertexBuffer* buffer = nullptr;
  int count = 0;
};
CompassMesh g_meshes[2];  // 0 compass body, 1 needle
const char* const kMeshPaths[2] = {"misc/compass.3ds", "misc/needle.3ds"};

gfx::Texture* Tex(int which) { return GetMapviewTexture(which); }

// Glyph quads on the map, upright between yBottom and yTop.
void SheetGlyph(gfx::Device* device, char c, float x0, float x1, float yBottom, float yTop, uint32_t colour,
                const MapTransform& t) {
  TexRect g;
  // The quad below is given bottom edge first, the same order in which GlyphTexRect returns its v
  // values; changing one of them alone would turn the glyphs upside down.
  if (!GlyphTexRect(c, &g)) return;
  DrawMapQuad(device, Tex(kMapTexText), g, MapRect{x0, yBottom, x1, yTop}, colour, t, 0, 1, kDepth);
}

// A text whose last cell ends at right; a character without a glyph leaves its cell empty.
void SheetText(gfx::Device* device, const char* text, float right, float cell, float yBottom, float yTop,
               uint32_t colour, const MapTransform& t) {
  const size_t n = std::strlen(text);
  float x = right - cell * float(n);
  for (size_t i = 0; i < n; ++i, x += cell) SheetGlyph(device, text[i], x, x + cell, yBottom, yTop, colour, t);
}

void SheetNumber(gfx::Device* device, int number, float left, float yBottom, float yTop, const MapTransform& t) {
  char digits[8];
  const int n = std::snprintf(digits, sizeof digits, "%d", number);
  // snprintf reports the full length even when it cuts the text, so numbers of four or more
  // characters are skipped; kSheetNumber has layouts for one to three digits only.
  if (n < 1 || n > 3) return;
  const DigitSpans& s = kSheetNumber[n - 1];
  for (int k = 0; k < n; ++k)
    SheetGlyph(device, digits[k], left + s.x[k][0], left + s.x[k][1], yBottom, yTop, kSheetInk, t);
}

// The index must name an existing course point, since k is used unchecked; DrawClueSheet passes 1
// to count - 2. With clueY = 1000, row 3 spans y from 904 down to 872.
void SheetRow(gfx::Device* device, const Course& course, int i, const MapTransform& t) {
  const CourseControl* k = CoursePoint(course, i);
  const float left = float(course.clueX), yt = float(course.clueY) - 32.0f * float(i);
  DrawMapQuad(device, Tex(kMapTexClue), TexRect{}, MapRect{left, yt, left + 256, yt - 32}, kWhite, t, 0, 1, kDepth);
  SheetNumber(device, i, left, yt - 30, yt - 6, t);
  for (int col = 0; col < 5; ++col) {
    const int code = k->code[col];
    char dim[8];
    DimensionText(code, dim);
    // Only the fourth column can hold a dimension in place of a symbol. A second character means
    // the form "1.5": the digits are dim[0] and dim[2], and the point is its own small quad laid
    // over the seam between them.
    if (col == 3 && dim[0]) {
      if (!dim[1]) {
        SheetGlyph(device, dim[0], left + 168, left + 184, yt - 29, yt - 5, kDimInk, t);
      } else {
        SheetGlyph(device, dim[0], left + 161, left + 177, yt - 29, yt - 5, kDimInk, t);
        SheetGlyph(device, dim[2], left + 177, left + 191, yt - 29, yt - 5, kDimInk, t);
        DrawMapQuad(device, Tex(kMapTexText), kPoint, MapRect{left + 172, yt - 23, left + 178, yt - 28}, kDimInk, t,
                    0, 1, kDepth);
      }
      continue;
    }
    const Column& c = kColumns[col];
    // In the other columns a code of 100 or more is dropped here, as the largest grid has 64
    // cells.
    const int cell = DescriptionCell(code, c.columns * c.rows);
    if (cell < 0) continue;
    DrawMapQuad(device, Tex(c.texture), GridCellTexRect(cell % c.columns, cell / c.columns, c.columns, c.rows),
                MapRect{left + kSheetSymbolX[col][0], yt - 2, left + kSheetSymbolX[col][1], yt - 30}, kWhite, t, 0, 1,
                kDepth);
  }
}

// The last decimal digit picks one of three stacked strips of the tail texture and the rest is the
// distance: 1502 gives band 2 and distance 150. Digits above 2 and negative remainders fall back
// to band 0.
int FinishBand(int32_t finish) {
  const int b = int(finish % 10);
  return b >= 0 && b <= 2 ? b : 0;
}

// ---- screen row

Rect2D AsBlitRect(const TexRect& r) { return Rect2D{r.ua, r.va, r.ub, r.vb}; }
// Glyph rectangles run bottom-up; a blit runs top-down.
Rect2D GlyphBlitRect(const TexRect& g) { return Rect2D{g.ua, g.vb, g.ub, g.va}; }

void Blit(gfx::Texture* texture, const Rect2D& tex, int l, int t, int r, int b, uint32_t colour) {
  ScreenRect s;
  ScaleRect(&s, l, t, r, b);
  blit2DTexture(nullptr, texture, tex, s, colour, 0.0f, nullptr);
}

void RowGlyph(char c, int l, int t, int r, int b) {
  TexRect g;
  if (GlyphTexRect(c, &g)) Blit(Tex(kMapTexText), GlyphBlitRect(g), l, t, r, b, kDimInk);
}

void DrawMesh(gfx::Device* device, const CompassMesh& mesh, gfx::Texture* texture, const gfx::Matrix& world) {
  if (!mesh.buffer) return;
  device->SetTransform(gfx::kTransformWorld, world);
  device->SetTexture(0, texture);
  DrawMeshBuffer(device, mesh.buffer, mesh.count);
}

}  // namespace

// ------------------------------------------------------------------------------ glyphs

bool GlyphTexRect(char c, TexRect* out) {
  int left = -1, top = 0;
  bool narrow = false;
  int index = -1;
  if (c >= 'A' && c <= 'Z') index = c - 'A';
  else if (c >= 'a' && c <= 'z') index = 26 + (c - 'a');
  else if (c >= '0' && c <= '9') index = 52 + (c - '0');
  if (index >= 0) {
    // Ten cells of 24 x 32 pixels per row with an inset of 2: '0' is index 52, the third column of
    // the sixth row, so left = 50 and top = 162.
    left = (index % 10) * 24 + 2;
    top = (index / 10) * 32 + 2;
  } else {
    for (const Place& p : kPunctuation)
      if (p.c == c) {
        left = p.left;
        top = p.top;
        narrow = p.narrow;
      }
  }
  if (left < 0) return false;
  const float w = narrow ? 14.0f : 22.0f;
  *out = TexRect{float(left) / kAtlasSize, float(top + 30) / kAtlasSize, (float(left) + w) / kAtlasSize,
                 float(top) / kAtlasSize};
  return true;
}

// Codes from 100 up carry tenths: 115 becomes "1.5", 120 becomes "2" and 100 becomes "0". An empty
// result tells the callers to treat the code as a symbol. An int8_t ends at 127, so there is one
// digit before the point and at most one after it.
void DimensionText(int8_t code, char out[8]) {
  out[0] = 0;
  if (code < 100) return;
  const int v = code - 100;  // 0 .. 27
  if (v % 10 == 0) std::snprintf(out, 8, "%d", v / 10);
  else std::snprintf(out, 8, "%d.%d", v / 10, v % 10);
}

// The result -1 means an empty column, for negative codes as well as for those past the grid.
int DescriptionCell(int code, int cells) { return code >= 0 && code < cells ? code : -1; }

// ------------------------------------------------------------------------------ sheet

void DrawClueSheet(gfx::Device* device, const Course& course, int current, const MapTransform& t) {
  // Rows are 32 units high: the heading, one row for each point between the first and the last,
  // then the finish strip in row count - 1. Five points give rows 1 to 3 and the strip in row 4,
  // 160 units in all.
  const int count = CoursePointCount(course);
  if (count < 1) return;
  const float left = float(course.clueX), top = float(course.clueY);
  DrawMapQuad(device, Tex(kMapTexClueHead), TexRect{}, MapRect{left, top, left + 256, top - 32}, kWhite, t, 0, 1,
              kDepth);
  SheetText(device, course.name, left + 92, 10, top - 29, top - 9, kSheetInk, t);
  SheetText(device, course.length, left + 155, 10, top - 29, top - 9, kSheetInk, t);
  for (int i = 1; i <= count - 2; ++i) SheetRow(device, course, i, t);
  // Drawn after the rows so that the translucent tint lies over them.
  if (current >= 1 && current <= count - 2) {
    const float yt = top - 32.0f * float(current);
    DrawMapQuad(device, Tex(kMapTexClue), TexRect{}, MapRect{left, yt, left + 256, yt - 32}, kHighlight, t, 0, 1,
                kDepth);
  }
  if (count >= 2) {
    const int band = FinishBand(course.finish);
    const float yt = top - 32.0f * float(count - 1);
    DrawMapQuad(device, Tex(kMapTexClueTail), TexRect{0, float(band) / 3, 1, float(band + 1) / 3},
                MapRect{left, yt, left + 256, yt - 32}, kWhite, t, 0, 1, kDepth);
    char distance[16];
    std::snprintf(distance, sizeof distance, "%d", int(course.finish / 10));
    const float bottom = top - 32.0f * float(count);
    SheetText(device, distance, left + 132, 12, bottom + 2, bottom + 26, kSheetInk, t);
  }
}

// Draws nothing without a device or a course point for current. The columns sit at nearly the same
// offsets as on the sheet but are listed separately, so a change of layout has to be made in both.
void DrawClueRow(bool quickLeg, const Course* course, int current) {
  gfx::Device* device = g_pd3dDevice;
  const CourseControl* k = course ? CoursePoint(*course, current) : nullptr;
  if (!device || !k) return;
  // An overlay on the screen, not on the paper: no depth test.
  const uint32_t zWas = device->GetRenderState(gfx::kRsZEnable);
  device->SetRenderState(gfx::kRsZEnable, 0);
  const int count = CoursePointCount(*course);
  // On a quick leg the last point is shown as an ordinary row, never as the finish strip.
  if (!quickLeg && current == count - 1) {
    const int band = FinishBand(course->finish);
    Blit(Tex(kMapTexClueTail), Rect2D{0, float(band) / 3, 1, float(band + 1) / 3}, 0, 0, 256, 32, kWhite);
    char distance[16];
    const int digits = std::snprintf(distance, sizeof distance, "%d", int(course->finish / 10));
    // Right-aligned to x = 132 in cells of 12: three digits start at (11 - 3) * 12 = 96.
    drawString(device, distance, float(ScaleX((11 - digits) * 12)), float(ScaleY(6)), float(ScaleX(12)),
               float(ScaleY(24)), kDimInk, kAlignLeft, 0);
  } else {
    Blit(Tex(kMapTexClue), Rect2D{0, 0, 1, 1}, 0, 0, 256, 32, kWhite);
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%d", current);
    if (n >= 1 && n <= 3)
      for (int d = 0; d < n; ++d)
        RowGlyph(digits[d], int(kRowNumber[n - 1].x[d][0]), 2, int(kRowNumber[n - 1].x[d][1]), 31);
    for (int col = 0; col < 5; ++col) {
      const int code = k->code[col];
      char dim[8];
      DimensionText(code, dim);
      if (col == 3 && dim[0]) {
        if (!dim[1]) {
          RowGlyph(dim[0], 168, 4, 184, 28);
        } else {
          RowGlyph(dim[0], 161, 4, 177, 28);
          RowGlyph(dim[2], 177, 4, 191, 28);
          Blit(Tex(kMapTexText), AsBlitRect(kPoint), 172, 22, 178, 28, kDimInk);
        }
        continue;
      }
      const Column& c = kColumns[col];
      const int cell = DescriptionCell(code, c.columns * c.rows);
      if (cell < 0) continue;
      const int* r = kRowSymbol[col];
      Blit(Tex(c.texture), AsBlitRect(GridCellTexRect(cell % c.columns, cell / c.columns, c.columns, c.rows)), r[0],
           r[1], r[2], r[3], kWhite);
    }
  }
  device->SetRenderState(gfx::kRsZEnable, zWas);
}

// ------------------------------------------------------------------------ map in hand

void StepHandPose(HandPose* p, float yaw, float bobStep) {
  // The lag takes up each heading change and loses a quarter per call. After a single turn of 0.2
  // it is 0.2, then 0.15, then 0.1125. The decay counts calls, not seconds.
  const float v = -yaw;
  p->needleLag *= 0.75f;
  const float d = p->previousHeading - v;
  // A wrap of the yaw through +-pi is no turn.
  if (std::fabs(d) < kPi) p->needleLag -= d;
  p->previousHeading = v;
  // A bobStep of 0 puts the phase back to its start, so the sway resumes from the same position
  // each time.
  p->stridePhase = bobStep == 0 ? 0 : p->stridePhase + bobStep;
}

// The cosines run at rates 1.3, 0.7 and 1, so the three axes drift against each other. At
// pitchTerm 0 and phase 0 the offsets are about -4.2, 0 and -4.6; a pitchTerm of pi / 2 moves x
// and y by -50.
void HandOffsets(float pitchTerm, float phase, float* x, float* y, float* z) {
  const float c = -pitchTerm * 100.0f / kPi;
  *x = c + 10 * std::cos(1.3f * phase + 2);
  *y = c - 10 + 10 * std::cos(0.7f * phase);
  *z = 15 + 30 * std::cos(phase + 4);
}

const HandPose& GetHandPose() { return g_pose; }
void ResetHandPose() { g_pose = HandPose{}; }

void LoadCompassMeshes(gfx::Device* device) {
  for (int i = 0; i < 2; ++i) LoadMeshVertexBuffer(device, &g_meshes[i].buffer, &g_meshes[i].count, kMeshPaths[i]);
}

// Resetting each entry makes a second call pass over it.
void ReleaseCompassMeshes() {
  for (CompassMesh& m : g_meshes) {
    if (m.buffer) m.buffer->Release();
    m = CompassMesh{};
  }
}

int GetCompassMeshVertexCount(int which) { return which >= 0 && which <= 1 ? g_meshes[which].count : 0; }

// Each call advances the pose, so a second call in the same frame would also speed up sway and
// needle. The device is left with culling, lighting, depth test and depth writes off and with wrap
// addressing, whatever it had before; drawing that follows has to set the states it needs.
void DrawMapInHand(gfx::Device* device, float, float yaw, float pitchTerm, float bobStep, float centreX,
                   float centreZ, float zoom, float heading, const Course* course, int currentControl, bool spare,
                   bool quickLeg, int width, int height, float time, int hand, bool drawDescriptionRow) {
  if (!device) return;
  const float side = hand == 1 ? -1.0f : 1.0f;
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
  const gfx::Matrix view = gfx::MatrixLookAtLH({90 * side, 200, 45}, {90 * side, 0, 85}, {0, 1, 0});
  SetSavedWorldMatrix(gfx::Matrix::Identity());
  SetSavedViewMatrix(view);
  device->SetTransform(gfx::kTransformView, view);

  StepHandPose(&g_pose, yaw, bobStep);
  float x, y, z;
  HandOffsets(pitchTerm, g_pose.stridePhase, &x, &y, &z);

  device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  // The offsets z and y change places: the camera looks down from y = 200, so the offset z acts as
  // height.
  DrawMapview(device, x, z, y, false, centreX, centreZ, zoom, heading, course, currentControl, spare, quickLeg, width,
              height, time, hand, drawDescriptionRow);

  // The meshes carry their shading in the vertex colour.
  device->SetRenderState(gfx::kRsLighting, 0);
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
  device->SetVertexFormat(kMeshVertexFormat);
  device->SetRenderState(gfx::kRsZEnable, 1);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
  // Drops the depth left by earlier drawing, so the compass is tested only against itself and lies
  // over the map.
  device->Clear(gfx::kClearZBuffer, 0, 1.0f, 0);
  // With hand 2 the map is drawn without a compass, but the states below are still set.
  if (hand != 2) {
    const float v = -yaw;
    const gfx::Matrix place = gfx::MatrixTranslation(x, z, y);
    // Starting from no lag, the lag added by a turn cancels the change of -v and the needle keeps
    // its angle in that call; as the lag fades it swings to the new one.
    DrawMesh(device, g_meshes[1], Tex(kMapTexNeedle),
             gfx::Multiply(gfx::MatrixRotationYawPitchRoll(g_pose.needleLag - v - kPi / 2, pitchTerm, 0), place));
    gfx::Matrix body = gfx::Multiply(gfx::MatrixRotationYawPitchRoll(0, pitchTerm, 0), place);
    if (hand == 1) {
      // Mirroring in x reverses the triangle winding, so the culled side has to be swapped with
      // it.
      body = gfx::Multiply(gfx::MatrixScaling(-1, 1, 1), body);
      device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    }
    DrawMesh(device, g_meshes[0], Tex(kMapTexCompass), body);
  }

  device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetSavedWorldMatrix(gfx::Matrix::Identity());
  SetSavedViewMatrix(view);
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  device->SetRenderState(gfx::kRsZEnable, 0);
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
}
