/*
 * Draws an orienteering map with its course and the runners' routes, and owns the textures and
 * vertices this needs. InitMapview reads the chunk list of map.txt and loads the images;
 * DrawMapview lays out the paper and lets DrawMapContents paint chunks, overprint, routes and
 * description row, in that order. MapToScreen turns map positions into pixels for all of them.
 * Quads and trails write to the start of one shared vertex buffer, so a quad has to be drawn
 * before the next is written, and none may come between BeginTrail and EndTrail. Between
 * InvalidateMapview and RestoreMapview that buffer is gone and the shapes built here are skipped.
 */
#include "race/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/app_globals.h"
#include "app/log.h"
#include "app/options.h"
#include "platform/files.h"
#include "race/loading_screen.h"
#include "race/map_in_hand.h"
#include "race/route.h"
#include "services/section_file.h"
#include "services/texture_cache.h"
#include "services/zip_load.h"
#include "ui/text2d.h"

namespace {

using gfx::ScreenVertex;

constexpr float kPi = 3.14159265358979f;
// Each vertex is seven values of four bytes, 28 bytes in all. The count limits one trail strip; a
// quad needs only the first four vertices.
constexpr int kScreenVertexCount = 2048;  // 57344 bytes
constexpr int kTile = 256;                 // screen pixels
constexpr int kMaxChunkPixels = 512;
// Has to lie between the cleared depth 0 and the paper's 0.99: the less-or-equal test then passes
// on the paper and fails beside it.
constexpr float kDepth = 0.5f;
// A control circle of nominal radius 25 is therefore drawn with radius 17.5 in map units.
constexpr float kOverprint = 0.7f;  // all overprint sizes are multiples of it
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// The order must follow the kMapTex indices, because InitMapview stores entry i in g_textures[i].
const char* const kTexturePaths[kMapTexCount] = {
    "misc/compass.tga",  "misc/needle.tga", "misc/mapcircle.tga", "misc/mapline.tga",
    "misc/mapstart.tga", "misc/mapfinish.tga", "misc/text.tga",   "misc/clue.tga",
    "misc/cluec.tga",    "misc/clued.tga",  "misc/cluee.tga",     "misc/clueg.tga",
    "misc/cluehead.tga", "misc/cluetail.tga", "misc/mapdot.tga",  "misc/maparrow.tga"};

// Each chunk holds a texture reference of its own, given back in UninitMapview.
std::vector<MapChunk> g_chunks;
gfx::Texture* g_textures[kMapTexCount] = {};
// The screen vertex buffer: present from Init or Restore to Invalidate or Uninit. The
// device draws pre-transformed vertices from memory, so this is where they are written.
std::vector<ScreenVertex> g_screenVb;
bool g_showNames = false;
// The real viewport width while DrawMapview draws its contents: tiles are culled against
// it, not against the narrower width the contents are centred in.
int g_cullWidth = -1;

bool g_dimFinished = false;
// With no gate set the routes are drawn; a gate is asked anew each time the contents are drawn.
bool (*g_hideRoutes)() = nullptr;

// The trail batch: the points of the line strip being collected.
int g_trailCount = 0;
bool g_trailOpen = false;

// The loading screen's bar, within the range the race gave this step.
void Progress(float f, int slot) { DrawLoadingScreen(nullptr, nullptr, nullptr, nullptr, nullptr, f, slot); }

// Clears the pointer as well, so a second release of the same slot does nothing.
void Release(gfx::Texture** t) {
  if (*t) (*t)->Release();
  *t = nullptr;
}

// Null while the buffer is absent. Callers test for it before writing, which is what turns drawing
// off between Invalidate and Restore.
ScreenVertex* LockScreenVb() { return g_screenVb.empty() ? nullptr : g_screenVb.data(); }

void Vertex(ScreenVertex* v, float x, float y, float z, uint32_t colour, float u, float tv) {
  *v = ScreenVertex{x, y, z, 1.0f, colour, u, tv};
}

// The four vertices already in the buffer as a two-triangle strip.
void DrawBufferedQuad(gfx::Device* device, gfx::Texture* texture) {
  device->SetTexture(0, texture);
  device->DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, g_screenVb.data());
}

// Fills g_chunks from map.txt. On failure the chunks loaded so far stay in g_chunks until
// UninitMapview releases them. A list of zero chunks succeeds and leaves the map blank.
bool LoadChunks(gfx::Device* device, const char* mapFolder, int slot, bool checkChunkSize) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%smap.txt", mapFolder);
  std::vector<uint8_t> bytes;
  if (!ZipLoad::LoadFile(slot, path, slot ? 3 : 1, &bytes)) {
    ErrorLog("ERROR: couldn't open file map.txt file [%s]\n", path);
    return false;
  }
  SectionFile file;
  file.SetBuffer(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
  std::vector<MapChunkEntry> entries;
  if (!ReadMapChunkList(file, mapFolder, &entries)) return false;
  g_chunks.assign(entries.size(), MapChunk{});
  const uint32_t flags = slot ? 3 : 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Chunks take the second half of the bar, after the steps up to 0.5 in InitMapview: chunk 4 of
    // 10 gives (0.4 + 1) x 0.5 = 0.7.
    Progress((float(i) / float(entries.size()) + 1.0f) * 0.5f, slot);
    MapChunk& c = g_chunks[i];
    const char* image = entries[i].path.c_str();
    if (!ZipLoad::LoadTexture(slot, image, flags, device, &c.texture, 0, 0)) return false;
    // The lowest texture detail halves the usual chunk.
    if (g_textureSize == 64 && c.texture->Width() == 512 && c.texture->Height() == 512 &&
        !ZipLoad::LoadTexture(slot, image, flags, device, &c.texture, 256, 256))
      return false;
    // Measured on the texture as loaded, after any reload at 256. A side of exactly 512 still
    // passes.
    if (checkChunkSize && (c.texture->Width() > kMaxChunkPixels || c.texture->Height() > kMaxChunkPixels)) {
      ErrorLog("ERROR: map chunk size greater than 512 pixels (%s) - some people will not be able to see map.\n",
               image);
      return false;
    }
    c.x0 = entries[i].x0;
    c.z0 = entries[i].z0;
    c.x1 = entries[i].x1;
    c.z1 = entries[i].z1;
  }
  return true;
}

bool CreateScreenVb() {
  g_screenVb.assign(kScreenVertexCount, ScreenVertex{});
  return true;
}

// Folds only the ASCII letters A to Z. The last comparison demands that both strings end together,
// so a mere prefix is not equal.
bool EqualNoCase(const char* a, const char* b) {
  auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (low(*a) != low(*b)) return false;
  return *a == *b;
}

// The mask supplies the alpha and rgb the colour: 0x4F000000 with magenta gives 0x4FFF00FF.
uint32_t Faded(uint32_t mask, uint32_t rgb) { return mask | (rgb & 0xFFFFFF); }

// Tiles of at most 256 screen pixels along the chunk's own axes; only those that can
// reach the cull rectangle are visited, so a huge chunk or zoom costs nothing off screen.
// False when the buffer is gone (the frame's map drawing ends).
bool DrawChunk(gfx::Device* device, const MapChunk& c, const MapTransform& t, float cullWidth) {
  // Written as negated comparisons so that NaN bounds are dropped along with empty or reversed
  // ones. Such a chunk counts as handled, and the next one is still drawn.
  if (!(c.x1 - c.x0 > 0) || !(c.z1 - c.z0 > 0) || !c.texture) return true;
  float cornerX, cornerY;
  MapToScreen(t, c.x0, c.z0, &cornerX, &cornerY);
  const double w = double(c.x1 - c.x0) * t.scale, h = double(c.z1 - c.z0) * t.scale;
  // A chunk of ten million pixels or more is no map: its tile numbers would not stay exact.
  constexpr double kMaxChunkScreen = 1e7;
  if (!std::isfinite(cornerX) || !std::isfinite(cornerY) || !(w > 0 && w < kMaxChunkScreen) ||
      !(h > 0 && h < kMaxChunkScreen))
    return true;
  const double ca = std::cos(double(t.angle)), sa = std::sin(double(t.angle));
  // The cull rectangle's corners in the chunk's local axes.
  double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
  const double px[4] = {0, cullWidth, 0, cullWidth}, py[4] = {0, 0, double(t.height), double(t.height)};
  for (int k = 0; k < 4; ++k) {
    const double dx = px[k] - cornerX, dy = py[k] - cornerY;
    // The inverse of the rotation used for sx and sy below: u runs along the chunk's x axis and v
    // along its z axis, both in pixels from the corner x0, z0. The minus signs on dy come from
    // screen y growing downwards.
    const double u = dx * ca - dy * sa, v = -dx * sa - dy * ca;
    umin = std::min(umin, u);
    umax = std::max(umax, u);
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
  }
  if (umax < 0 || vmax < 0 || umin > w || vmin > h) return true;
  const int64_t ix0 = int64_t(std::max(0.0, std::floor(umin / kTile)));
  const int64_t iy0 = int64_t(std::max(0.0, std::floor(vmin / kTile)));
  // The last tile is limited by the chunk as well as by the view. A chunk 600 pixels wide has
  // ceil(600 / 256) - 1 = 2 as its last tile, covering 512 to 600; one of exactly 512 ends at tile
  // 1, without an empty third tile.
  const int64_t ix1 = int64_t(std::min(std::ceil(w / kTile) - 1, std::floor(umax / kTile)));
  const int64_t iy1 = int64_t(std::min(std::ceil(h / kTile) - 1, std::floor(vmax / kTile)));
  const Rect2D view{0, 0, cullWidth, float(t.height)};
  bool textureSet = false;
  for (int64_t iy = iy0; iy <= iy1; ++iy) {
    const double ty = double(iy) * kTile, ty2 = std::min(ty + kTile, h);
    for (int64_t ix = ix0; ix <= ix1; ++ix) {
      const double tx = double(ix) * kTile, tx2 = std::min(tx + kTile, w);
      const double lu[4] = {tx, tx2, tx, tx2}, lv[4] = {ty, ty, ty2, ty2};
      float sx[4], sy[4];
      Rect2D box{1e30f, 1e30f, -1e30f, -1e30f};
      for (int k = 0; k < 4; ++k) {
        sx[k] = float(cornerX + lu[k] * ca - lv[k] * sa);
        sy[k] = float(cornerY - (lu[k] * sa + lv[k] * ca));
        box.AddPoint(sx[k], sy[k]);
      }
      // The index range comes from the bounding box of the view in chunk axes. On a turned map
      // that box is larger than the view itself, so tiles at its corners can still miss the
      // screen.
      if (!box.Overlaps(view)) continue;
      ScreenVertex* v = LockScreenVb();
      if (!v) return false;
      // Texture v is flipped because z grows up the map while image rows run downwards: the z0
      // edge takes v = 1, the z1 edge v = 0.
      for (int k = 0; k < 4; ++k)
        Vertex(&v[k], sx[k], sy[k], kDepth, kWhite, float(lu[k] / w), float(1.0 - lv[k] / h));
      if (!textureSet) device->SetTexture(0, c.texture);
      textureSet = true;
      device->DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, g_screenVb.data());
    }
  }
  return true;
}

// Glyph quads of a control number about its centre on the map.
void DrawMapNumber(gfx::Device* device, int number, float cx, float cz, uint32_t colour, const MapTransform& t) {
  char digits[8];
  const int n = std::snprintf(digits, sizeof digits, "%d", number);
  // One glyph 30 wide; two of 28 overlapping to 22 apart; three likewise.
  const float width = n == 1 ? 30.0f : 28.0f, step = 22.0f;
  // Centres the row of glyphs on cx. One digit sits at cx, two at cx - 11 and cx + 11, three at cx
  // - 22, cx and cx + 22. A character without a glyph keeps its place empty.
  const float first = cx - step * float(n - 1) * 0.5f;
  for (int k = 0; k < n; ++k) {
    TexRect glyph;
    if (!GlyphTexRect(digits[k], &glyph)) continue;
    const float mx = first + step * float(k);
    DrawMapQuad(device, g_textures[kMapTexText], glyph,
                MapRect{mx - width * 0.5f, cz - 15.0f, mx + width * 0.5f, cz + 15.0f}, colour, t, 0, 1, kDepth);
  }
}

// Null for a leg or index outside the table, and also for a point whose x is exactly 0, which
// marks an unused entry. DrawLeg stops at the first null, so the bends of a leg must be stored
// without gaps.
const float* BendPoint(const Course& course, int leg, int j) {
  if (!course.bends || leg < 0 || leg >= kBendLegs || j < 0 || j >= kBendPointsPerLeg) return nullptr;
  const float* p = course.bends->p[leg][j];
  return p[0] == 0 ? nullptr : p;
}

// Draws leg number leg, from that course point to the next, through its bends. Only the outer ends
// are cut back by 25, which DrawLegLine scales to 17.5, the drawn circle radius, so the line meets
// the circle's edge; the inner joints stay uncut.
void DrawLeg(gfx::Device* device, const Course& course, int leg, uint32_t colour, const MapTransform& t) {
  const CourseControl* a = CoursePoint(course, leg);
  const CourseControl* b = CoursePoint(course, leg + 1);
  if (!a || !b) return;
  float px = a->x, pz = a->z;
  float startCut = 25;
  for (int j = 0; j < kBendPointsPerLeg; ++j) {
    const float* p = BendPoint(course, leg, j);
    if (!p) break;
    DrawLegLine(device, px, pz, p[0], p[1], t, colour, startCut, 0);
    startCut = 0;
    px = p[0];
    pz = p[1];
  }
  DrawLegLine(device, px, pz, b->x, b->z, t, colour, startCut, 25);
}

void DrawOverprint(gfx::Device* device, const Course& course, int c, bool quickLeg, const MapTransform& t) {
  // Without fading the mask is fully opaque, so the faded colours equal the normal ones and the
  // choices below make no difference.
  const uint32_t mask = g_options.mapFade ? 0x4F000000u : 0xFF000000u;
  const uint32_t fadedWhite = Faded(mask, kWhite), fadedMagenta = Faded(mask, kMagenta);
  const int window = int8_t(g_options.mapWindow);
  const int count = CoursePointCount(course);
  auto shown = [&](bool inside) { return !g_options.mapFade || inside; };

  if (!quickLeg) DrawClueSheet(device, course, c, t);

  const float circle = 25 * kOverprint;
  // Point 0 is the start and point count - 1 the finish, both drawn separately below, so the
  // numbered circles run from 1 to count - 2.
  for (int i = 1; i <= count - 2; ++i) {
    const CourseControl* k = CoursePoint(course, i);
    // With fading on, the control before the current one up to window controls past it stay
    // strong. For c = 4 and window = 2 these are controls 3 to 6.
    const bool in = shown(c - 1 <= i && i <= c + window);
    DrawMapQuad(device, g_textures[kMapTexCircle], TexRect{},
                MapRect{k->x - circle, k->z - circle, k->x + circle, k->z + circle}, in ? kWhite : fadedWhite, t, 0,
                1, kDepth);
    float dx, dz;
    ControlNumberDirection(course, i, &dx, &dz);
    const float off = 50 * kOverprint;
    DrawMapNumber(device, i, k->x + dx * off, k->z + dz * off, in ? kMagenta : fadedMagenta, t);
  }

  if (count >= 1) {
    const CourseControl* s = CoursePoint(course, 0);
    const CourseControl* first = CoursePoint(course, 1);
    // Turns the start symbol towards the first control; a course of a single point has no
    // direction and leaves it unturned.
    const float turn = first ? std::atan2(first->z - s->z, first->x - s->x) + 1.611073f : 0;
    const float half = 30 * kOverprint;
    DrawMapQuad(device, g_textures[kMapTexStart], TexRect{}, MapRect{s->x - half, s->z - half, s->x + half, s->z + half},
                fadedWhite, t, turn, 1, kDepth);
  }

  if (count >= 2) {
    const CourseControl* f = CoursePoint(course, count - 1);
    const bool in = shown(count - 1 <= c + window);
    DrawMapQuad(device, g_textures[kMapTexFinish], TexRect{},
                MapRect{f->x - circle, f->z - circle, f->x + circle, f->z + circle}, in ? kWhite : fadedWhite, t, 0,
                1, kDepth);
  }

  // Leg i joins points i and i + 1, hence the strict upper limit: with c = 4 and window = 2, legs
  // 3, 4 and 5 stay strong and the last one ends at control 6.
  for (int i = 0; i <= count - 2; ++i) DrawLeg(device, course, i, shown(c - 1 <= i && i < c + window) ? kWhite : fadedWhite, t);
}

// Draws the strip collected so far (untextured) and starts the next one.
void FlushTrail(gfx::Device* device) {
  // A strip of n points has n - 1 segments, so a single collected point draws nothing and is
  // dropped. The trail stays open, and later points start a new strip.
  if (g_trailOpen && g_trailCount >= 2 && !g_screenVb.empty()) {
    device->SetTexture(0, nullptr);
    device->DrawScreenPrimitive(gfx::Primitive::LineStrip, g_trailCount - 1, g_screenVb.data());
  }
  g_trailCount = 0;
}

// Channel by channel ((c + 1) x f) >> 8.
uint32_t Tint(uint32_t c, uint32_t f) {
  uint32_t out = 0;
  // Adding 1 before the multiplication makes a factor of 255 exact: 128 gives 129 x 255 >> 8 =
  // 128. An alpha of 255 with the factor 0x4F (79) gives 256 x 79 >> 8 = 79.
  for (int s = 0; s < 32; s += 8) out |= ((((c >> s) & 255) + 1) * ((f >> s) & 255) >> 8) << s;
  return out;
}

// The half size is in map units, so arrows grow with the zoom. The heading turns the quad about
// the runner's position.
void DrawArrow(gfx::Device* device, int slot, float at, float half, uint32_t colour, const MapTransform& t) {
  const glm::vec3 p = GetRoutePosAt(slot, at);
  DrawMapQuad(device, g_textures[kMapTexArrow], TexRect{}, MapRect{p.x - half, p.z - half, p.x + half, p.z + half},
              colour, t, GetRouteHeadingAt(slot, at), 1, kDepth);
}

// Every route as a trail up to its time with an arrow, then the selected runners' arrows
// again on top of all others.
void DrawRoutes(gfx::Device* device, const MapTransform& t, float time) {
  if (!(t.scale > 0) || !std::isfinite(t.scale)) return;
  // Spaces the trail points by the zoom, so a distant view needs fewer: at scale 0.5 every 12th
  // sample is used, from scale 6 on each one. The lower limit of 1 also keeps the loop below
  // advancing.
  const int stride = int(std::clamp(6.0 / double(t.scale), 1.0, 1e6));
  for (int slot = 0; slot < kRouteSlots; ++slot) {
    const uint32_t colour = GetRouteColour(slot);
    if (!RouteHasSamples(slot) || colour == 0) continue;
    const Route* r = GetRoute(slot);
    const int samples = r->SampleCount();
    const float offset = GetRouteTimeOffset(slot);
    // Times here double as sample indices: at picks the arrow's position and, cut to an integer,
    // the end of the trail.
    const float at = std::min(GetRouteReplayTime(slot), offset + time);
    const int showTo = GetRouteShowTo(slot);
    // Sample indices from files or the review stay inside the samples.
    const int from = std::clamp(GetRouteShowFrom(slot), 0, samples);
    // The time is limited before the cast because converting an out-of-range float to int is
    // undefined; a time that is not finite counts as 0.
    const int to = std::clamp(std::min(std::isfinite(at) ? int(std::clamp(at, -1.0f, 1e9f)) : 0, showTo), 0, samples);
    BeginTrail();
    for (int i = from; i < to; i += stride) {
      const glm::vec3& p = r->positions[size_t(i)];
      AddTrailPoint(device, nullptr, p.x, p.z, colour, t);
    }
    // Joins the trail to the arrow. With a stride of 12 and at = 30.5 the loop adds samples 0, 12
    // and 24, and this point closes the rest of the way.
    if (float(showTo) > at) {
      const glm::vec3 p = GetRoutePosAt(slot, at);
      AddTrailPoint(device, nullptr, p.x, p.z, colour, t);
    }
    // Has to come before the arrow, whose quad overwrites the first four vertices of the strip.
    EndTrail(device);

    const bool dim = g_dimFinished && (float(showTo) < at || float(GetRouteEndTime(slot)) < offset + time);
    // Lowers only the alpha; the colour channels pass through Tint unchanged.
    const uint32_t factor = dim ? 0x4FFFFFFFu : 0xFFFFFFFFu;
    DrawArrow(device, slot, at, 5, Tint(colour, factor), t);
    if (g_showNames) {
      const glm::vec3 p = GetRoutePosAt(slot, at);
      float sx, sy;
      MapToScreen(t, p.x, p.z, &sx, &sy);
      // Names grow half as fast as the map: q is 4 at scale 4 and 6 at scale 8.
      const float q = 4 + (t.scale - 4) / 2;
      drawString(device, GetRouteName(slot), sx, sy + float(ScaleY(6)) * q, float(ScaleX(3)) * q,
                 float(ScaleY(4)) * q, Tint(colour | 0xFF000000u, factor), kAlignCentre, 0);
    }
  }
  for (int slot = 0; slot < kRouteSlots; ++slot) {
    const uint32_t colour = GetRouteColour(slot);
    if (!RouteHasSamples(slot) || colour == 0 || !IsRouteSelected(slot)) continue;
    const float at = GetRouteTimeOffset(slot) + time;
    // A selected runner whose route has ended gets no second arrow; the one from the first pass
    // remains.
    if (!(float(GetRouteEndTime(slot)) > at)) continue;
    // The larger, nearly opaque black arrow goes first, leaving a dark rim around the coloured
    // one.
    DrawArrow(device, slot, at, 6, 0xFD000000u, t);
    DrawArrow(device, slot, at, 4, colour, t);
  }
}

}  // namespace

// ------------------------------------------------------------------------------ course

const CourseControl* CoursePoint(const Course& course, int i) {
  return i >= 0 && i < CoursePointCount(course) ? &course.controls[size_t(i)] : nullptr;
}

// Takes the smaller of the stated count and the stored controls, so a count of 12 with 10 controls
// gives 10. CoursePoint relies on this for its bounds and returns null beyond it.
int CoursePointCount(const Course& course) { return std::min(int(course.count), int(course.controls.size())); }

// --------------------------------------------------------------------------- transform

void MapToScreen(const MapTransform& t, float x, float z, float* sx, float* sy) {
  // The offset from the centre is turned by the angle, scaled to pixels and placed about the
  // middle of width x height. The y term is subtracted because z grows up the map and screen y
  // downwards.
  const float c = std::cos(t.angle) * t.scale, s = std::sin(t.angle) * t.scale;
  const float dx = x - t.centreX, dz = z - t.centreZ;
  *sx = float(t.width) * 0.5f + dx * c - dz * s;
  *sy = float(t.height) * 0.5f - (dx * s + dz * c);
}

TexRect GridCellTexRect(int column, int row, int columns, int rows) {
  // At least one column and row are assumed, which avoids a division by zero. Column 2, row 1 of a
  // 4 x 2 grid gives 0.5, 0.5 to 0.75, 1.
  const float cw = float(std::max(columns, 1)), rh = float(std::max(rows, 1));
  return TexRect{float(column) / cw, float(row) / rh, float(column + 1) / cw, float(row + 1) / rh};
}

void SetTexRect(TexRect* out, float a, float b, float c, float d) { *out = TexRect{a, b, c, d}; }

// Finds the outer side of the bend at a control, where its number stays clear of both legs. Coming
// from the west and leaving north, the unit vectors are (1, 0) and (0, -1), so the number goes
// south-east. A missing control, or one without distinct neighbours, keeps the default (0, 1).
void ControlNumberDirection(const Course& course, int i, float* dx, float* dz) {
  *dx = 0;
  *dz = 1;
  const CourseControl* k = CoursePoint(course, i);
  if (!k) return;
  // Unit vectors towards this control from its neighbours; a coincident neighbour adds nothing.
  float ax = 0, az = 0, bx = 0, bz = 0;
  auto unit = [&](const CourseControl* from, float* ux, float* uz) {
    if (!from) return;
    const float ex = k->x - from->x, ez = k->z - from->z, len = std::hypot(ex, ez);
    if (len > 1e-6f) {
      *ux = ex / len;
      *uz = ez / len;
    }
  };
  unit(CoursePoint(course, i - 1), &ax, &az);
  unit(CoursePoint(course, i + 1), &bx, &bz);
  const float sx = ax + bx, sz = az + bz, len = std::hypot(sx, sz);
  // Nearly opposite vectors cancel, and dividing by so short a sum would give an unstable
  // direction.
  if (len > 1e-3f) {
    *dx = sx / len;
    *dz = sz / len;
  } else if (ax != 0 || az != 0) {  // straight on: to the right of the direction of travel
    *dx = az;
    *dz = -ax;
  } else if (bx != 0 || bz != 0) {
    *dx = -bz;
    *dz = bx;
  }
}

// ----------------------------------------------------------------------------- map.txt

bool NormaliseDataPath(const std::string& path, std::string* out) {
  // The dots are resolved before the check, so a path may climb as long as it ends inside:
  // "maps/a/../../maps/b.jpg" becomes "maps/b.jpg". On failure out keeps its old value.
  const std::filesystem::path p = std::filesystem::path(plat::NormalizeSeparators(path)).lexically_normal();
  std::string s = p.generic_string();
  if (s.empty() || s == "." || !plat::IsSafeRelativePath(s)) return false;
  *out = s;
  return true;
}

// Reads four numbers separated by spaces. With fewer than three spaces it returns false, though
// out may already be partly written; text that is not a number reads as 0.
bool ParseChunkDims(const char* text, float out[4]) {
  if (!text) return false;
  const char* p = text;
  out[0] = float(std::atof(p));
  for (int k = 1; k < 4; ++k) {
    // From the next single space on: two spaces in a row read the same number twice.
    p = std::strchr(k == 1 ? p : p + 1, ' ');
    if (!p) return false;
    out[k] = float(std::atof(p));
  }
  return true;
}

// Collects into a local list and hands it over only when complete, so after a failure out is empty
// rather than partly filled.
bool ReadMapChunkList(const SectionFile& file, const char* mapFolder, std::vector<MapChunkEntry>* out) {
  out->clear();
  std::vector<MapChunkEntry> list;
  char value[kPathSize];
  if (!file.GetString("map", "numsections", value, sizeof value)) {
    ErrorLog("ERROR: map.txt of [%s] has no numsections\n", mapFolder);
    return false;
  }
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  // Rejects a value that does not start with a number; text after the digits is ignored.
  if (end == value || count < 0 || count > kMaxMapChunks) {
    ErrorLog("ERROR: map.txt of [%s]: numsections [%s] is not a count of 0 to %d\n", mapFolder, value,
             kMaxMapChunks);
    return false;
  }
  for (int i = 0; i < int(count); ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "sec%02d", i);
    if (!file.GetString("map", key, value, sizeof value)) {
      ErrorLog("ERROR: map.txt of [%s] has no %s\n", mapFolder, key);
      return false;
    }
    MapChunkEntry e;
    // The image name has to be taken from value here, since the dim lookup below reuses the same
    // buffer.
    std::string joined = std::string(mapFolder) + value;
    // This one name is redirected to the shared image under maps, whatever the depth of the map's
    // own folder text: from "maps/a/" the joined path normalises to "maps/northheader.jpg".
    if (EqualNoCase(value, "../northheader.jpg")) joined = std::string(mapFolder) + "../../maps/northheader.jpg";
    if (!NormaliseDataPath(joined, &e.path)) {
      ErrorLog("ERROR: map chunk [%s] lies outside the data folder\n", joined.c_str());
      return false;
    }
    std::snprintf(key, sizeof key, "dim%02d", i);
    float d[4];
    if (!file.GetString("map", key, value, sizeof value) || !ParseChunkDims(value, d)) {
      ErrorLog("ERROR: map.txt of [%s]: %s needs four numbers x0 z0 x1 z1\n", mapFolder, key);
      return false;
    }
    e.x0 = d[0];
    e.z0 = d[1];
    e.x1 = d[2];
    e.z1 = d[3];
    list.push_back(std::move(e));
  }
  *out = std::move(list);
  return true;
}

// --------------------------------------------------------------------------- lifecycle

bool InitMapview(const char* mapFolder, int slot, bool checkChunkSize) {
  InitLog("________________________________________\n");
  InitLog("entering InitMapview\n");
  // Releases an earlier map first, so calling Init twice in a row does not leak its textures.
  UninitMapview();
  ResetHandPose();
  gfx::Device* device = g_pd3dDevice;
  Progress(0.1f, slot);
  bool ok = device && mapFolder;
  if (ok) {
    InitLog("loading models\n");
    LoadCompassMeshes(device);
    InitLog("loading textures\n");
    const uint32_t flags = slot ? 3 : 1;
    // Stops at the first texture that fails. What was loaded by then stays in place until the next
    // UninitMapview, which also runs at the start of the next Init.
    for (int i = 0; ok && i < kMapTexCount; ++i) {
      ok = ZipLoad::LoadTexture(slot, kTexturePaths[i], flags, device, &g_textures[i], 0, 0);
      if (i == kMapTexNeedle) Progress(0.2f, slot);
      if (i == kMapTexText) Progress(0.3f, slot);
    }
    if (ok) Progress(0.4f, slot);
  }
  if (ok) {
    InitLog("init map\n");
    Progress(0.5f, slot);
    InitLog("creating 2d vb\n");
    ok = CreateScreenVb();
  }
  if (ok) {
    InitLog("loading map chunks\n");
    ok = LoadChunks(device, mapFolder, slot, checkChunkSize);
  }
  if (ok) InitLog("done InitMapview\n");
  else ErrorLog("InitMapview failed\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\n");
  return ok;
}

// Can be called repeatedly or after a failed Init: released pointers are null and the lists empty.
// The switches for names, dimming and the route gate keep their values.
void UninitMapview() {
  for (MapChunk& c : g_chunks) Release(&c.texture);
  g_chunks.clear();
  for (gfx::Texture*& t : g_textures) Release(&t);
  ReleaseCompassMeshes();
  g_screenVb.clear();
  g_screenVb.shrink_to_fit();
  g_trailOpen = false;
  g_trailCount = 0;
}

// Drops only the vertices; textures and chunks stay loaded, so RestoreMapview has nothing but the
// buffer to make again.
void InvalidateMapview() {
  g_screenVb.clear();
  g_screenVb.shrink_to_fit();
}

bool RestoreMapview(gfx::Device*) {
  InitLog("RestoreMapview: create 2d vb\n");
  // The new vertices are zero, which is enough because each shape writes its own before drawing.
  return CreateScreenVb();
}

void SetMapviewShowNames(bool on) { g_showNames = on; }
bool GetMapviewShowNames() { return g_showNames; }
void SetMapviewDimFinished(bool on) { g_dimFinished = on; }
void SetMapviewRouteGate(bool (*hideRoutes)()) { g_hideRoutes = hideRoutes; }

int GetMapChunkCount() { return int(g_chunks.size()); }
const MapChunk* GetMapChunk(int i) { return i >= 0 && i < int(g_chunks.size()) ? &g_chunks[size_t(i)] : nullptr; }
gfx::Texture* GetMapviewTexture(int which) { return which >= 0 && which < kMapTexCount ? g_textures[which] : nullptr; }
bool HasMapviewVertexBuffer() { return !g_screenVb.empty(); }

// ----------------------------------------------------------------------------- drawing

void DrawMapQuad(gfx::Device* device, gfx::Texture* texture, const TexRect& tex, const MapRect& r, uint32_t colour,
                 const MapTransform& t, float ownAngle, float ownScale, float depth) {
  // The corners go in strip order: the ya edge from xa to xb, then the yb edge. The texture
  // corners below must keep the same order.
  float mx[4] = {r.xa, r.xb, r.xa, r.xb}, mz[4] = {r.ya, r.ya, r.yb, r.yb};
  const float u[4] = {tex.ua, tex.ub, tex.ua, tex.ub}, v[4] = {tex.va, tex.va, tex.vb, tex.vb};
  // The quad's own turn and scale act about its centre in map units, before the map's transform. A
  // positive angle turns from +x towards +z.
  if (ownAngle != 0 || ownScale != 1) {
    const float ox = (r.xa + r.xb) * 0.5f, oz = (r.ya + r.yb) * 0.5f;
    const float c = std::cos(ownAngle), s = std::sin(ownAngle);
    for (int k = 0; k < 4; ++k) {
      const float qx = (mx[k] - ox) * ownScale, qz = (mz[k] - oz) * ownScale;
      mx[k] = ox + qx * c - qz * s;
      mz[k] = oz + qx * s + qz * c;
    }
  }
  ScreenVertex* out = LockScreenVb();
  if (!out) return;
  for (int k = 0; k < 4; ++k) {
    float sx, sy;
    MapToScreen(t, mx[k], mz[k], &sx, &sy);
    Vertex(&out[k], sx, sy, depth, colour, u[k], v[k]);
  }
  DrawBufferedQuad(device, texture);
}

void DrawLegLine(gfx::Device* device, float x0, float z0, float x1, float z1, const MapTransform& t, uint32_t colour,
                 float startCut, float endCut) {
  const float ex = x1 - x0, ez = z1 - z0, len = std::hypot(ex, ez);
  // Coincident ends have no direction to divide by, so nothing is drawn.
  if (!(len > 0) || !std::isfinite(len)) return;
  const float dx = ex / len, dz = ez / len;
  // The cuts are scaled like the other overprint sizes: a leg from x = 0 to 100 with both cuts 25
  // is drawn from 17.5 to 82.5.
  const float sx = x0 + kOverprint * startCut * dx, sz = z0 + kOverprint * startCut * dz;
  const float fx = x1 - kOverprint * endCut * dx, fz = z1 - kOverprint * endCut * dz;
  const float nx = 5 * kOverprint * dz, nz = -5 * kOverprint * dx;
  const float px[4] = {sx + nx, fx + nx, sx - nx, fx - nx}, pz[4] = {sz + nz, fz + nz, sz - nz, fz - nz};
  const float u[4] = {0, 0, 1, 1}, v[4] = {1, 0, 1, 0};
  ScreenVertex* out = LockScreenVb();
  if (!out) return;
  for (int k = 0; k < 4; ++k) {
    float x, y;
    MapToScreen(t, px[k], pz[k], &x, &y);
    Vertex(&out[k], x, y, kDepth, colour, u[k], v[k]);
  }
  DrawBufferedQuad(device, g_textures[kMapTexLine]);
}

void BeginTrail() {
  g_trailOpen = LockScreenVb() != nullptr;
  g_trailCount = 0;
}

void EndTrail(gfx::Device* device) {
  FlushTrail(device);
  g_trailOpen = false;
}

void AddTrailPoint(gfx::Device* device, gfx::Texture*, float x, float z, uint32_t colour, const MapTransform& t) {
  if (!g_trailOpen || g_screenVb.empty()) return;
  // Empties the buffer before it is full, so the index used below stays within it.
  if (g_trailCount >= kScreenVertexCount - 1) FlushTrail(device);
  float sx, sy;
  MapToScreen(t, x, z, &sx, &sy);
  // The width passed by DrawMapview is 0.9 of the real one, so the allowance is needed to reach
  // the right edge: for 1024 pixels it is 921, and 1.3 x 921 = 1197.
  if (sx >= 0 && sx <= 1.3f * float(t.width) && sy >= 0 && sy <= 1.3f * float(t.height)) {
    Vertex(&g_screenVb[size_t(g_trailCount++)], sx, sy, kDepth, colour, 0, 0);
  } else {
    FlushTrail(device);  // the trail left the screen: what was collected is one strip
  }
}

void DrawMapContents(gfx::Device* device, float centreX, float centreZ, float scale, float angle,
                     const Course* course, int currentControl, bool, bool quickLeg, int width, int height,
                     float time, bool drawDescriptionRow) {
  if (!device) return;
  const MapTransform t{centreX, centreZ, scale, angle, width, height};
  // A direct call, outside DrawMapview, culls against its own width.
  const float cullWidth = float(g_cullWidth >= 0 ? g_cullWidth : width);
  device->SetTextureStageState(0, gfx::kTssMagFilter, gfx::kFilterLinear);
  device->SetTextureStageState(0, gfx::kTssMinFilter, gfx::kFilterLinear);
  device->SetTextureStageState(0, gfx::kTssMipFilter, gfx::kFilterLinear);
  for (const MapChunk& c : g_chunks)
    if (!DrawChunk(device, c, t, cullWidth)) return;

  device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  device->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  device->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
  device->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaTexture);
  device->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
  // Alpha is multiplied by the vertex alpha, which is what lets the 0x4F colours fade symbols and
  // routes.
  device->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  // Without a course the routes are left out too, not only the overprint.
  if (!course) return;
  DrawOverprint(device, *course, currentControl, quickLeg, t);
  if (!g_hideRoutes || !g_hideRoutes()) DrawRoutes(device, t, time);
  if (drawDescriptionRow && currentControl < CoursePointCount(*course)) DrawClueRow(quickLeg, course, currentControl);
}

void DrawMapview(gfx::Device* device, float offsetX, float lift, float offsetY, bool fullScreen, float centreX,
                 float centreZ, float zoom, float heading, const Course* course, int currentControl, bool spare,
                 bool quickLeg, int width, int height, float time, int hand, bool drawDescriptionRow) {
  // The zoom has to be positive because the centre shift below divides by it.
  if (!device || !(zoom > 0) || width <= 0 || height <= 0) return;
  // Turns the map so that the heading, measured from +x towards +z, points up the screen. A
  // heading of pi / 2 gives angle 0, with +z upwards.
  const float angle = kPi / 2 - heading;
  const float f = float(width) / 1024.0f, e = 0.002929f * float(width);
  // Clamping keeps the linear filter from blending in the opposite edge of a chunk, which would
  // show as seams.
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
  if (fullScreen) {
    device->Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1, 0);
  } else {
    // The paper fills the depth buffer where it lies; the contents at depth 0.5 then show
    // only on it.
    device->Clear(gfx::kClearZBuffer, 0, 0, 0);
    device->SetRenderState(gfx::kRsZEnable, 1);
    device->SetRenderState(gfx::kRsZWriteEnable, 1);
    // Against the cleared depth 0 the paper at 0.99 passes this test and writes its depth.
    device->SetRenderState(gfx::kRsZFunc, gfx::kCmpGreater);
    const float tilt = (hand == 1 ? -5.0f : 5.0f) * kPi / 180.0f;
    const MapTransform paper{-e * offsetX, -e * offsetY, (1 + 0.004f * lift) * f, tilt,
                             int((hand == 1 ? 1.1f : 0.9f) * float(width)), height};
    DrawMapQuad(device, g_textures[kMapTexClue], TexRect{0.1f, 0.3f, 0.11f, 0.7f}, MapRect{-350, -350, 350, 350},
                kWhite, paper, 0, 1, 0.99f);
    device->SetRenderState(gfx::kRsZFunc, gfx::kCmpLessEqual);
  }
  // From here on the depth buffer only serves as a mask, and shapes at equal depth cover each
  // other in drawing order.
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
  // Pixels per world unit: 1024 pixels wide, without lift and at zoom 1.5, this is 3.
  const float scale = 2 * (1 + 0.004f * lift) * zoom * f;
  const float a = e * offsetX, b = e * offsetY, l = 2 * zoom;
  // Moves the map centre against the hand's offset, turned back into map axes, so that the print
  // travels with the paper. Multiplied by scale, the shift is a x (1 + 0.004 x lift) x f pixels,
  // the paper's own apart from its tilt; at 1024 wide, an offset of 10 without lift is about 30
  // pixels.
  const float cx = centreX - (std::cos(-angle) * a - std::sin(-angle) * b) / l;
  const float cz = centreZ - (std::sin(-angle) * a + std::cos(-angle) * b) / l;
  g_cullWidth = width;
  // The contents are centred in 0.9 of the width, at 460.5 instead of 512 for 1024 pixels, while
  // g_cullWidth keeps the chunk tiles reaching the real right edge.
  DrawMapContents(device, cx, cz, scale, angle, course, currentControl, spare, quickLeg, int(0.9f * float(width)),
                  height, time, drawDescriptionRow);
  // Has to be reset, or a later direct DrawMapContents would cull against this width.
  g_cullWidth = -1;
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
}
