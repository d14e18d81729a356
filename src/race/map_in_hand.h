// The map held in the hand with the compass in the other, and the control description
// sheet: printed beside the course on the map, and the row of the control being sought
// shown at the top left of the screen. Symbols come from the description atlases, digits
// and letters from the glyph atlas misc/text.tga.
#pragma once
#include <cstdint>

#include "race/map_view.h"

// ---- glyphs and description codes

// The glyph of a character in misc/text.tga, bottom-left corner first; false (and out
// unchanged) for a character without one.
bool GlyphTexRect(char c, TexRect* out);
// Column F from 100 on is a dimension (code - 100) / 10: "0", "2.5", "2"; "" for a symbol.
void DimensionText(int8_t code, char out[8]);
// The atlas cell of a description code, or -1 when the column stays empty (negative codes
// and codes past the atlas).
int DescriptionCell(int code, int cells);

// The sheet in world units at the course's sheet place, with the current control's row
// highlighted (called from the map contents).
void DrawClueSheet(gfx::Device* device, const Course& course, int currentControl, const MapTransform& t);
// The current control's row at the top left of the screen, in 800 x 600 design units.
void DrawClueRow(bool quickLeg, const Course* course, int currentControl);

// ---- map in hand

// The needle's lag behind the runner's turns and the stride phase of the sway.
struct HandPose {
  float needleLag = 0;
  float previousHeading = 0;
  float stridePhase = 0;
};
void StepHandPose(HandPose* pose, float yaw, float bobStep);
// Side offset X, forward offset Y and lift Z of map and compass for the pitch term P.
void HandOffsets(float pitchTerm, float stridePhase, float* x, float* y, float* z);
const HandPose& GetHandPose();
void ResetHandPose();

// The compass meshes of the map view's lifetime (misc/compass.3ds, misc/needle.3ds):
// loaded by InitMapview (a mesh that does not load leaves the compass or needle undrawn),
// released by UninitMapview.
void LoadCompassMeshes(gfx::Device* device);
void ReleaseCompassMeshes();
int GetCompassMeshVertexCount(int which);  // 0 the compass body, 1 the needle

// Map and compass over the race scene. Yaw is the view heading, the pitch term the view
// pitch + 15 pi / 32, the bob step 0 in map mode; hand 1 holds the compass on the right,
// 2 means no compass.
void DrawMapInHand(gfx::Device* device, float frameTime, float yaw, float pitchTerm, float bobStep, float centreX,
                   float centreZ, float zoom, float heading, const Course* course, int currentControl, bool spare,
                   bool quickLeg, int width, int height, float time, int hand, bool drawDescriptionRow);
