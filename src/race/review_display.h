// The drawing side of the course review: the screen split by three dividers into the map
// panel with its control bar, the 3-D panel, the split table and (network games) the chat
// panel, with the route list dialog, the results board and message boxes over it.
#pragma once
#include <cstdint>

#include "ui/text2d.h"

namespace gfx {
class Device;
}

struct ReviewLayout {
  ScreenRect map, controlBar, view3d, verticalBar, upperBar, table, lowerBar, chat;
};
// From the screen size and the dividers (fractions of the width and height).
ReviewLayout ComputeReviewLayout(int width, int height, float splitX, float splitY1, float splitY2, bool network);
// Button i of the control bar (three groups of four, half a button apart), bar at the origin.
ScreenRect ControlButtonRect(const ScreenRect& bar, int i);
// The width of the control bar, and so the map panel's least width.
int ControlBarWidth();

// What the table under the mouse showed in the last frame drawn.
struct ReviewHover {
  int route = -1;  // -1 nothing
  int leg = -1;    // -1 the name column
  float fraction = 0;
  float time = 0;  // split(leg - 1) + fraction x leg time
};
const ReviewHover& GetReviewHover();
// The table's area and its content in rows and columns, for the input side.
struct ReviewTableGeometry {
  ScreenRect area;
  int rowHeight = 1;
  int rowRange = 1;
  int colRange = 1;
  int contentWidth = 0;
};
const ReviewTableGeometry& GetReviewTableGeometry();
int ReviewRowHeight(bool twoLines);

// Places every widget of the review for the screen size and the dividers.
void LayoutReviewWidgets(int width, int height);
void RenderCourseReview(gfx::Device* device, float dt);
void SetReviewRenderStates(gfx::Device* device);
void DrawReviewTimeline(gfx::Device* device, float dt);
void DrawReviewMapView(gfx::Device* device, float dt);
void DrawReviewMap(gfx::Device* device, float dt);
void DrawReviewRouteList();
void DrawReviewBar(gfx::Device* device, const ScreenRect& rect, int lines, bool selected, bool hovered,
                   float fraction, uint32_t tint);
// Width of one leg's cell for a route: Fixed 11 cells; Time 0.8 x scale x leg time; Dist
// 0.35 x scale x the leg's length. Leg i ends at control i.
int GetReviewLegCellWidth(int spacing, float scale, int charWidth, int slot, int leg);
// The whole course's leg columns for one route.
int GetReviewLegWidth(int spacing, float scale, int charWidth, int slot);
// The route list dialog's geometry: its rows and the row under a point.
int ReviewRouteListRowAt(int x, int y);
