// The orienteering map of the race: the map images listed in maps/<map>/map.txt, drawn
// rotated and scaled about a centre, with the course printed over it (start triangle,
// numbered control circles, leg lines, finish) and the control description sheet. All of
// it is drawn as screen-space quads and line strips through one screen vertex buffer.
//
// Map coordinates are world units on the ground plane, x to the right and z to the top
// (north) of the unrotated map. A view has a centre, a scale in pixels per world unit, a
// rotation angle A and a viewport; callers that think in a map heading h pass A = pi/2 - h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx_device.h"
#include "race/course.h"

class SectionFile;

// One image of the map: its left, bottom, right and top edges in world units. The image's
// top-left pixel lies at (x0, z1).
struct MapChunk {
  gfx::Texture* texture = nullptr;  // owned
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

// Point i of a course (0 the start, count - 1 the finish), or null outside the points it
// holds; the count never reaches past the control array.
const CourseControl* CoursePoint(const Course& course, int i);
int CoursePointCount(const Course& course);

// The view of a map on the screen.
struct MapTransform {
  float centreX = 0, centreZ = 0;
  float scale = 1;  // pixels per world unit
  float angle = 0;  // radians
  int width = 0, height = 0;
};
void MapToScreen(const MapTransform& t, float x, float z, float* sx, float* sy);

// A texture rectangle: (ua, va) goes to the first corner of a map rectangle, (ub, vb) to
// the opposite one. A map rectangle (xa, ya)-(xb, yb) may run downwards (yb < ya).
struct TexRect {
  float ua = 0, va = 0, ub = 1, vb = 1;
};
struct MapRect {
  float xa = 0, ya = 0, xb = 0, yb = 0;
};
TexRect GridCellTexRect(int column, int row, int columns, int rows);
void SetTexRect(TexRect* out, float a, float b, float c, float d);

// ---- map.txt

constexpr int kMaxMapChunks = 100;  // secNN has two digits
struct MapChunkEntry {
  std::string path;  // relative to the base folder, normalised
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};
// The chunk list of a map folder ("maps/<map>/"); false, with the reason in the error log,
// when numsections is outside 0 .. kMaxMapChunks, an entry is missing, a dimNN has fewer
// than four numbers or an image path leaves the base folder.
bool ReadMapChunkList(const SectionFile& file, const char* mapFolder, std::vector<MapChunkEntry>* out);
// x0 z0 x1 z1: each number after the first is read from the next single space on.
bool ParseChunkDims(const char* text, float out[4]);
// "." and ".." resolved; false when the result leaves the base folder.
bool NormaliseDataPath(const std::string& path, std::string* out);

// ---- lifecycle

// The textures of the map view, in their loading order.
enum MapviewTexture {
  kMapTexCompass,
  kMapTexNeedle,
  kMapTexCircle,
  kMapTexLine,
  kMapTexStart,
  kMapTexFinish,
  kMapTexText,  // misc/text.tga, the sheet's glyph atlas
  kMapTexClue,
  kMapTexClueC,
  kMapTexClueD,
  kMapTexClueE,
  kMapTexClueG,
  kMapTexClueHead,
  kMapTexClueTail,
  kMapTexDot,
  kMapTexArrow,
  kMapTexCount
};

// mapFolder ends with a slash; archive slot 0 is the base folder; check chunk size makes
// a chunk larger than 512 pixels a failure. Uses g_pd3dDevice.
bool InitMapview(const char* mapFolder, int archiveSlot, bool checkChunkSize);
void UninitMapview();  // safe to call twice
void InvalidateMapview();
bool RestoreMapview(gfx::Device* device);
void SetMapviewShowNames(bool on);
bool GetMapviewShowNames();
// The review's dimming of runners who have finished (or whose shown part has ended).
void SetMapviewDimFinished(bool on);
// Routes are hidden while this answers true: the network race sets it for "a network race
// runs, the local runner has not finished and the race is not over". None: shown.
void SetMapviewRouteGate(bool (*hideRoutes)());

int GetMapChunkCount();
const MapChunk* GetMapChunk(int i);
gfx::Texture* GetMapviewTexture(int which);
bool HasMapviewVertexBuffer();

// ---- drawing

// The whole map view. Offsets X, Y and lift Z move and raise the paper of the map in hand;
// full screen clears the target to white and draws no paper. The map is centred at
// (centreX, centreZ) with zoom m and map heading h; viewport W x H; hand 1 is the right.
void DrawMapview(gfx::Device* device, float offsetX, float lift, float offsetY, bool fullScreen, float centreX,
                 float centreZ, float zoom, float heading, const Course* course, int currentControl, bool spare,
                 bool quickLeg, int width, int height, float time, int hand, bool drawDescriptionRow);
// Chunks, overprint, sheet and routes (of the route table, each up to the lesser of its
// replay time and its time offset + time) at an explicit transform.
void DrawMapContents(gfx::Device* device, float centreX, float centreZ, float scale, float angle,
                     const Course* course, int currentControl, bool spare, bool quickLeg, int width, int height,
                     float time, bool drawDescriptionRow);
// One textured quad of the map; own angle (counter-clockwise) and own scale turn and size
// it about its centre first.
void DrawMapQuad(gfx::Device* device, gfx::Texture* texture, const TexRect& tex, const MapRect& rect,
                 uint32_t colour, const MapTransform& t, float ownAngle, float ownScale, float depth);
// One leg segment, cut back by 0.7 x the cuts at its ends.
void DrawLegLine(gfx::Device* device, float x0, float z0, float x1, float z1, const MapTransform& t,
                 uint32_t colour, float startCut, float endCut);
// Route trails: points collected into untextured line strips, broken where they leave the
// screen (beyond 0 .. 1.3 x the viewport) and drawn every 2047 points.
void BeginTrail();
void AddTrailPoint(gfx::Device* device, gfx::Texture* texture, float x, float z, uint32_t colour,
                   const MapTransform& t);
void EndTrail(gfx::Device* device);

// The direction (unit vector) from control i to its number: out of the bend between its
// two legs, to the right of a straight course.
void ControlNumberDirection(const Course& course, int i, float* dx, float* dz);
