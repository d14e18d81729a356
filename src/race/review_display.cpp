/*
 * Draws the course review screen: a map with control buttons, a 3-D panel, a table of routes by
 * leg, and either the route list dialog or the results board in their place. RenderCourseReview
 * runs a frame; it places the widgets first, because the drawing functions and the mouse tests
 * read the rectangles set there. Drawing the table also finds what lies under the mouse and
 * measures the content, and both stay in file-wide state for the getters. The measured scroll
 * range feeds the next frame's layout, so layout and table drawing depend on each other across
 * frames. Depth testing is off for the flat parts, so the order of the calls decides what covers
 * what.
 */
#include "race/review_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "framework/input.h"
#include "net/lobby.h"
#include "net/net_state.h"
#include "platform/gfx_device.h"
#include "race/course.h"
#include "race/course_review.h"
#include "race/map_view.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/results_board.h"
#include "race/review_widgets.h"
#include "race/route.h"
#include "race/route_ranking.h"
#include "race/scene.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/common.h"
#include "ui/message_box.h"
#include "ui/widget.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kFaint = 0x7F000000u;
constexpr uint32_t kRed = 0xFFCC0000u;

// Cleared and filled again each time DrawReviewMap runs, so it describes the last table drawn. A
// leg of -1 with a valid route means the mouse is on the name column or on a comment row, not on a
// leg cell.
ReviewHover g_hover;
// LayoutReviewWidgets writes area; DrawReviewMap writes the row height, content width and scroll
// ranges. colRange is read back by the next layout to decide whether the sideways scroll bar takes
// room from the table.
ReviewTableGeometry g_table;
// The replay time sits after the toolbar's last button, where it does not cover one.
int g_clockX = 0;

int CellW() { return ScaleX(7); }
int CellH() { return ScaleY(10); }
int LineH() { return ScaleY(10) + ScaleY(2); }

// A panel can shrink to nothing when the dividers are dragged together, so width and height are
// held at 1 or more.
void SetViewport(gfx::Device* device, const ScreenRect& r) {
  const int w = std::max(r.Width(), 1), h = std::max(r.Height(), 1);
  device->SetViewport(gfx::Viewport{r.left, r.top, w, h, 0, 1});
}

// Undoes SetViewport. Without it, whatever is drawn after a panel would stay confined to that
// panel.
void FullViewport(gfx::Device* device) {
  device->SetViewport(gfx::Viewport{0, 0, device->BackBufferWidth(), device->BackBufferHeight(), 0, 1});
}

gfx::Texture* Bar(bool hovered) {
  return CommonCachedTexture(hovered ? "misc/cr_bar_in.jpg" : "misc/cr_bar.jpg");
}

// A text that does not fit its width becomes dots.
void CellText(gfx::Device* device, const char* text, int x, int y, int width, uint32_t colour) {
  const int cw = CellW();
  // Counts whole characters: 50 pixels at 7 a character give 7. A zero or negative width gives 0,
  // and then neither the text nor the dots are drawn unless the text is empty.
  const int fit = std::max(width / std::max(cw, 1), 0);
  if (int(std::strlen(text)) <= fit) {
    drawString(device, text, float(x), float(y), float(cw), float(CellH()), colour);
  } else if (fit > 0) {
    drawString(device, "..........", float(x), float(y), float(cw), float(CellH()), colour, kAlignLeft, fit);
  }
}

// Minutes are not folded into hours, so 3725 s reads 62:05. The padded form gives minutes three
// places, which keeps times in a column aligned; negative input is shown as 0.
void FormatTime(char* out, size_t n, int seconds, bool padded) {
  if (seconds < 0) seconds = 0;
  std::snprintf(out, n, padded ? "%3d:%02d" : "%d:%02d", seconds / 60, seconds % 60);
}

// A leg joins two neighbouring course points, so five points make four legs. Without a course the
// count is 0 and the loops over legs do nothing.
int LegCount() { return g_course ? std::max(CoursePointCount(*g_course) - 1, 0) : 0; }

// Leg n runs from point n-1 to point n. The length is the straight line including the height
// difference, and 0 when the course or either point is absent.
float LegLength(int leg) {
  if (!g_course) return 0;
  const CourseControl* a = CoursePoint(*g_course, leg - 1);
  const CourseControl* b = CoursePoint(*g_course, leg);
  if (!a || !b) return 0;
  const float dx = b->x - a->x, dy = b->height - a->height, dz = b->z - a->z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The leg the selected runner is on (Single Leg view), 1 .. legs.
int CurrentLeg() {
  const ReviewState& s = GetReviewState();
  // The result is the leg at the replay time, or the number of legs done when that lookup gives 0
  // or less. With lookup 3 the answer is 3; with lookup 0 and five legs done it is 5; with nothing
  // done it is raised to 1. The upper limit is at least 1 so that the clamp has ordered bounds on
  // a course without legs.
  int k = GetRouteLegAt(s.selected, s.t) - 1;
  if (k < 0) k = GetRouteLegsDone(s.selected) - 1;
  return std::clamp(k + 1, 1, std::max(LegCount(), 1));
}

// Returns slot numbers, not row numbers: a route with colour 0 is hidden and takes no row. Code
// that turns a table row into a route has to go through this list.
std::vector<int> VisibleRoutes() {
  std::vector<int> rows;
  const int count = CountRoutes();
  for (int i = 0; i < count; ++i)
    if (IsRouteValid(i) && GetRouteColour(i) != 0) rows.push_back(i);
  return rows;
}

// "%2d" finishing rank when every leg is done, the name and the run number above 1.
std::string RouteLabel(int slot) {
  // Stays at two blanks for an unfinished run, so that names line up whether or not a rank is
  // printed.
  char rank[8] = "  ";
  const int legs = LegCount();
  if (legs > 0 && GetRouteLegsDone(slot) >= legs) std::snprintf(rank, sizeof rank, "%2d", GetRouteSplitRank(slot, legs));
  char run[16] = "";
  if (GetRouteRunNumber(slot) > 1) std::snprintf(run, sizeof run, "%d", GetRouteRunNumber(slot));
  char text[128];
  // The three blanks after the rank leave room for the flag. Labels start half a character into
  // the row, so the blanks span 2.5 to 5.5 characters, and the flag is drawn from 3 to 5.
  std::snprintf(text, sizeof text, "%s   %s %s", rank, GetRouteName(slot), run);
  return text;
}

// A translated text with one number in it; a text with other conversions shows the number.
std::string WithNumber(uint32_t key, int n) {
  char out[128];
  FormatCountdownText(out, sizeof out, GetLangString(key), n);
  return out;
}

void SetCursor(const ReviewLayout& l) {
  const ReviewState& s = GetReviewState();
  gfx::Texture* tex = nullptr;
  // The order of these tests is their priority. An open message box beats everything, and a table
  // drag keeps its cursor even when the mouse has left the table.
  if (g_messageBox && g_messageBox->IsOpen()) tex = nullptr;
  else if (s.tableDrag) tex = g_commonTextures[kTexMouseMoveAll];
  else if (l.upperBar.Contains(g_mouseX, g_mouseY) || (NetIsActive() && l.lowerBar.Contains(g_mouseX, g_mouseY)))
    tex = g_commonTextures[kTexMouseMoveVertical];
  else if (l.verticalBar.Contains(g_mouseX, g_mouseY)) tex = g_commonTextures[kTexMouseMoveHorizontal];
  else if (l.map.Contains(g_mouseX, g_mouseY)) {
    // Both buttons together mean zoom, so this comes before the test for the second button alone.
    // Rotating is not offered while the replay turns the map itself, nor moving while it follows
    // the runner.
    if (g_mouseDown[0] && g_mouseDown[1]) tex = GetReviewWidgets().images[kImgZoomPlus];
    else if (g_mouseDown[1] && !(s.playing && s.flags.follow && s.flags.rotate)) tex = g_commonTextures[kTexMouseRotate];
    else if (!(s.playing && s.flags.follow)) tex = g_commonTextures[kTexMouseMoveAll];
  } else if (l.view3d.Contains(g_mouseX, g_mouseY) && IsTin3DReady() && !s.playing) {
    tex = g_commonTextures[kTexMouseMoveAll];
  }
  // The pictured cursors point with the middle of their 24 units, the plain one with its corner.
  const int hot = tex ? 12 : 0;
  DrawMouseCursor(tex, 24, 24, hot, hot, 0xFFFFFFFFu, nullptr);
}

void DrawDividerBar(gfx::Device* device, const ScreenRect& r) {
  FillRect(device, r, 0xFFCCCCCCu);
  drawBevelFrame(device, nullptr, r, 2, false, 0x4FFFFFFFu, 0x4F000000u, kEdgeAll, 0);
}

void DrawNetworkChat(gfx::Device* device, const ReviewLayout& l) {
  FillRect(device, l.chat, 0xFFEEEEEEu);
  drawString(device, GetLangString(kStrReviewChat), float(l.chat.left + 4), float(l.chat.top + 4), float(CellW()),
             float(CellH()), kBlack);
  // The lobby's chat boxes: the history over the panel, the input line a quarter of the
  // screen wide under it.
  const int inputH = CellH() + 2 * ScaleY(3);
  const ScreenRect input{l.chat.left + 4, l.chat.bottom - inputH - 4, l.chat.left + 4 + l.chat.Width() / 4,
                         l.chat.bottom - 4};
  const ScreenRect history{l.chat.left + 4, l.chat.top + CellH() + 8, l.chat.right - 4, input.top - 4};
  // History and input are laid out by one call, so a panel too low for more than one line of
  // history gets neither.
  if (history.Height() > CellH()) ChatLayout(device, history, input);
}

}  // namespace

// X, Y1 and Y2 are fractions of the window. A divider takes 3 pixels on both sides of its split:
// with W = 1000 and X = 0.4 the map ends at 397, the bar covers 397 to 403 and the 3-D panel
// starts at 403.
ReviewLayout ComputeReviewLayout(int W, int H, float X, float Y1, float Y2, bool network) {
  const int x = int(float(W) * X), y1 = int(float(H) * Y1), y2 = int(float(H) * Y2);
  const int bar = ScaleY(20);
  ReviewLayout l;
  l.map = {0, 0, x - 3, y1 - bar - 3};
  l.controlBar = {0, y1 - 3 - bar, x - 3, y1 - 3};
  l.view3d = {x + 3, 0, W, y1 - 3};
  l.verticalBar = {x - 3, 0, x + 3, y1 - 3};
  l.upperBar = {0, y1 - 3, W, y1 + 3};
  l.table = network ? ScreenRect{0, y1 + 3, W, y2 - 3} : ScreenRect{0, y1 + 3, W, H};
  // lowerBar and chat are computed even without a network session, where the table already reaches
  // the bottom of the window. Users of these two rectangles must therefore ask NetIsActive first,
  // as SetCursor and RenderCourseReview do.
  l.lowerBar = {0, y2 - 3, W, y2 + 3};
  l.chat = {0, y2 + 3, W, H};
  return l;
}

int ControlBarWidth() { return 14 * ScaleX(20); }

ScreenRect ControlButtonRect(const ScreenRect& bar, int i) {
  const int bw = ScaleX(20), bh = ScaleY(20);
  // Buttons stand in groups of four with half a button between groups. With a width of 20, button
  // 5 starts at 10 + 100 = 110 from the bar's left edge.
  const int left = bar.left + (i / 4) * bw / 2 + i * bw;
  return {left, bar.top, left + bw, bar.top + bh};
}

const ReviewHover& GetReviewHover() { return g_hover; }
const ReviewTableGeometry& GetReviewTableGeometry() { return g_table; }
int ReviewRowHeight(bool twoLines) { return LineH() * (twoLines ? 2 : 1); }

// Spacing 1 makes the width follow the leg time (90 s at scale 1 gives 72 pixels), spacing 2 the
// leg length (400 units give 140). Splits that do not increase give 0 or less, so the table raises
// the result to 2 before using it as a cell.
int GetReviewLegCellWidth(int spacing, float scale, int charWidth, int slot, int leg) {
  switch (spacing) {
    case 1:
      return int(0.8f * scale * float(GetRouteSplit(slot, leg) - GetRouteSplit(slot, leg - 1)));
    case 2:
      return int(0.35f * scale * LegLength(leg));
    default:
      // Fixed cells ignore the scale. Eleven characters hold a padded time, a blank and a
      // three-place rank, ten in total, plus the margin: at 7 pixels a character, 77 - 2 - 3 = 72
      // still fits ten.
      return 11 * charWidth;
  }
}

int GetReviewLegWidth(int spacing, float scale, int charWidth, int slot) {
  int w = 0;
  for (int leg = 1; leg <= LegCount(); ++leg) w += GetReviewLegCellWidth(spacing, scale, charWidth, slot, leg);
  return w;
}

// Has to run before anything is drawn in a frame: the window size, the dividers and the view may
// have changed, and the drawing code takes g_table.area and the widget rectangles as they are.
void LayoutReviewWidgets(int W, int H) {
  ReviewState& s = GetReviewState();
  ReviewWidgets& w = GetReviewWidgets();
  const ReviewLayout l = ComputeReviewLayout(W, H, s.splitX, s.splitY1, s.splitY2, NetIsActive());
  for (int i = 0; i < kControlCount; ++i) w.control[i].SetRect(ControlButtonRect(l.controlBar, i));
  // Toolbar along the header's top line.
  const int cw = CellW(), ch = CellH();
  const int top = l.table.top + ScaleY(2), bottom = top + ch + 2 * ScaleY(2);
  const int square = ch * 3 / 2;
  int x = l.table.left + 2 * cw;
  // Hands out the next toolbar rectangle and moves x past it plus a gap of two characters, so the
  // order of the calls is the order on screen.
  auto next = [&](int width) {
    ScreenRect r{x, top, x + width, bottom};
    x += width + 2 * cw;
    return r;
  };
  w.routeList.SetRect(next(15 * cw));
  w.rankShown.SetRect({x, top, x + square, top + square});
  x += square + 2 * cw;
  w.rankColour.SetRect({x, top, x + square, top + square});
  x += square + 2 * cw;
  w.viewList.SetRect(next(15 * cw));
  w.contentList.SetRect(next(22 * cw));
  w.spacingList.SetRect(next(12 * cw));
  for (GuiImageButton* b : {&w.tableZoomOut, &w.tableZoomIn, &w.trash, &w.results}) {
    b->SetRect({x, top, x + square, top + square});
    x += square + cw;
  }
  // x already lies one character past the last button. The larger of the two positions wins, so a
  // wide toolbar pushes the clock to the right. The exit button is sized from its caption and
  // placed from the right edge.
  g_clockX = std::max(x + cw, ScaleX(NetIsActive() ? 555 : 600));  const int exitWidth = (int(w.exit.caption.size()) + 5) * cw;
  w.exit.SetRect({W - cw - exitWidth, top, W - cw, bottom});
  const int doneWidth = 14 * ScaleX(5);
  w.done.SetRect({W - cw - exitWidth - cw - doneWidth, top, W - 2 * cw - exitWidth, bottom});
  // 3-D panel.
  const int vw = (int(w.view3d.caption.size()) + 4) * ScaleX(8);
  const int cx = (l.view3d.left + l.view3d.right) / 2, cy = (l.view3d.top + l.view3d.bottom) / 2;
  w.view3d.SetRect({cx - vw / 2, cy - ScaleY(10), cx + vw / 2, cy + ScaleY(10)});
  w.on3d.SetRect({l.view3d.left + ScaleX(6), l.view3d.top + ScaleY(6), l.view3d.left + ScaleX(20),
                  l.view3d.top + ScaleY(20)});
  // Table scroll bars.
  const int header = ScaleY(2) + ch * 5 / 2;
  ScreenRect area{l.table.left, l.table.top + header, l.table.right, l.table.bottom};
  const bool comments = s.flags.view == 2;
  if (!comments) area.right -= ScaleX(15);
  // colRange comes from the previous drawing, so this bar appears one frame after the legs outgrow
  // the table. A range of 1 means there is nothing to scroll.
  const bool sideways = !comments && g_table.colRange > 1;
  if (sideways) area.bottom -= ScaleY(12);
  w.rowScroll.SetRect({area.right, area.top, area.right + ScaleX(15), area.bottom}, area);
  w.rowScroll.Show(!comments);
  w.colScroll.SetRect({area.left, area.bottom, area.right, area.bottom + ScaleY(12)}, {0, 0, 0, 0});
  w.colScroll.Show(sideways);
  g_table.area = area;
  w.tableTip.SetRect(area);
  // The dialog.
  const int rows = std::clamp(CountRoutes(), 10, 25);
  const int line = ScaleY(11) + ScaleY(2);
  const int bw = ScaleX(300), bh = (rows + 10) * line;
  const ScreenRect box{(W - bw) / 2, (H - bh) / 2, (W + bw) / 2, (H + bh) / 2};
  // Both buttons take the width of the longer caption, so they stay symmetrical about the middle
  // of the window.
  const int acw = (int(std::max(w.accept.caption.size(), w.cancel.caption.size())) + 4) * cw;
  w.accept.SetRect({W / 2 - cw - acw, box.bottom - 2 * line, W / 2 - cw, box.bottom - line / 2});
  w.cancel.SetRect({W / 2 + cw, box.bottom - 2 * line, W / 2 + cw + acw, box.bottom - line / 2});
  const int bwSmall = 9 * cw;
  w.all.SetRect({box.left + cw, box.top + line, box.left + cw + bwSmall, box.top + 2 * line});
  w.none.SetRect({box.left + 2 * cw + bwSmall, box.top + line, box.left + 2 * cw + 2 * bwSmall, box.top + 2 * line});
  w.firstRun.SetRect(
      {box.left + 3 * cw + 2 * bwSmall, box.top + line, box.left + 3 * cw + 3 * bwSmall, box.top + 2 * line});
  const ScreenRect list{box.left + cw, box.top + 5 * line / 2, box.right - cw - ScaleX(15),
                        box.top + 5 * line / 2 + rows * line};
  // The list rectangle is kept as wheelArea, and both the hit test and the dialog's drawing read
  // it from there.
  w.listScroll.SetRect({list.right, list.top, list.right + ScaleX(15), list.bottom}, list);
  // The range counts positions, not hidden rows: 40 routes with 25 shown give 16 positions, 0 to
  // 15.
  w.listScroll.SetRange(std::max(CountRoutes() - rows, 0) + 1);
  w.colouring.SetRect({box.right - cw - 16 * cw, list.bottom + line / 2, box.right - cw, list.bottom + 3 * line / 2});
}

int ReviewRouteListRowAt(int x, int y) {
  ReviewWidgets& w = GetReviewWidgets();
  const ScreenRect list = w.listScroll.wheelArea;
  if (!list.Contains(x, y)) return -1;
  const int line = ScaleY(11) + ScaleY(2);
  // The line height must match the one used for drawing. With 13 pixels a line, a click 30 pixels
  // down at scroll position 4 gives 2 + 4 = 6. The result is a slot number and may belong to an
  // invalid route, whose row is drawn blank; below the last route it is -1.
  const int row = (y - list.top) / std::max(line, 1) + w.listScroll.position;
  return row < CountRoutes() ? row : -1;
}

// The states for flat drawing: blending by alpha, no lighting, fog or depth. DrawMapview and
// RenderTin3D are followed by another call to this, so that the panels drawn after them start from
// the same states.
void SetReviewRenderStates(gfx::Device* device) {
  device->SetRenderState(gfx::kRsLighting, 0);
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  device->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  device->SetRenderState(gfx::kRsZEnable, 0);
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
  device->SetRenderState(gfx::kRsFogEnable, 0);
  device->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssMipFilter, gfx::kFilterNone);
}

void DrawReviewBar(gfx::Device* device, const ScreenRect& rect, int lines, bool selected, bool hovered,
                   float fraction, uint32_t tint) {
  // Bars of two lines are more transparent than bars of one, and the selected route gets white
  // instead of grey.
  uint32_t base = lines > 1 ? (selected ? 0x5FFFFFFFu : 0x5FCCCCCCu) : (selected ? 0xBFFFFFFFu : 0xBFCCCCCCu);
  drawRoundBar(device, Bar(hovered), rect, ModulateColour(base, tint));
  // The part beyond the fraction is darkened: a bar 200 wide at 0.25 is dark from 50 on. Callers
  // that want a plain bar pass 1, which leaves nothing to darken.
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  ScreenRect rest = rect;
  rest.left = rect.left + int(f * float(rect.Width()));
  if (rest.left < rest.right) FillRect(device, rest, 0x3F000000u);
}

namespace {

// One route's cell of one leg.
void DrawReviewSplitRow(gfx::Device* device, int slot, int leg, const ScreenRect& cell, int lines, bool twoTexts) {
  const ReviewState& s = GetReviewState();
  // Splits are running totals, so a leg's time is the difference of two neighbours, and leg 1
  // starts from split 0.
  const int start = GetRouteSplit(slot, leg - 1), end = GetRouteSplit(slot, leg);
  const bool done = GetRouteLegsDone(slot) >= leg;
  // At least one second, because the progress below is divided by it.
  const float legTime = float(std::max(end - start, 1));
  // Share of the leg run at the replay time. With splits 120 and 180, no offset and s.t at 135, it
  // is 15 / 60 = 0.25. Before the leg it is negative and after it above 1; DrawReviewBar clamps
  // both.
  const float fraction = (s.t + GetRouteTimeOffset(slot) - float(start)) / legTime;
  const uint32_t tint = s.flags.rankColour ? GetRouteLegColour(slot, leg) | 0xFF000000u : 0xFFFFFFFFu;
  const bool hovered = cell.Contains(g_mouseX, g_mouseY);
  DrawReviewBar(device, cell, lines, slot == s.selected, hovered, fraction, tint);
  // A cell can reach past the visible table, so the mouse has to be inside the area as well.
  if (hovered && g_table.area.Contains(g_mouseX, g_mouseY)) {
    g_hover.route = slot;
    g_hover.leg = leg;
    g_hover.fraction = float(g_mouseX - cell.left) / float(std::max(cell.Width(), 1));
    // The time under the mouse in the route's own running time, without its offset: the middle of
    // a leg from 120 to 180 gives 150.
    g_hover.time = float(start) + g_hover.fraction * legTime;
  }
  if (s.flags.content == 3) return;
  const bool fixed = s.flags.spacing == 0;
  auto text = [&](int seconds, int rank, int y) {
    char t[32], full[48];
    FormatTime(t, sizeof t, seconds, fixed);
    // The rank is added only in fixed cells of a finished leg; with the other spacings a cell may
    // be too narrow for it.
    if (fixed && done) std::snprintf(full, sizeof full, "%s %3d", t, rank);
    else std::snprintf(full, sizeof full, "%s", t);
    // Unfinished legs are faint whatever their rank, so the red of a best time appears only on a
    // leg that was completed.
    const uint32_t colour = !done ? kFaint : rank == 1 ? kRed : kBlack;
    CellText(device, full, cell.left + CellW() / 2, y, cell.Width() - CellW() / 2, colour);
  };
  const int y = cell.top + ScaleY(1);
  const int legSeconds = end - start;
  if (s.flags.content == 0) text(legSeconds, GetRouteLegRank(slot, leg), y);
  else if (s.flags.content == 1) text(end, GetRouteSplitRank(slot, leg), y);
  else if (twoTexts) {
    text(legSeconds, GetRouteLegRank(slot, leg), y);
    text(end, GetRouteSplitRank(slot, leg), y + LineH());
  }
}

void TableTooltip(int slot, int leg) {
  ReviewWidgets& w = GetReviewWidgets();
  char text[1400];
  if (slot < 0) {
    // Without a route under the mouse the text is cleared, otherwise the last route's tip would
    // remain.
    w.tableTip.SetText(nullptr);
    return;
  }
  if (leg < 0) {
    std::snprintf(text, sizeof text, "%s\n%s - %s\n%s", GetRouteName(slot), GetRouteClub(slot), GetRouteCountry(slot),
                  GetRouteDateString(slot));
    std::string t = text;
    // The comment is appended to the string rather than to the fixed buffer, so its length is not
    // bounded by that buffer.
    if (const char* c = GetRouteComment(slot); c && c[0]) t += std::string("\n \n") + c;
    w.tableTip.SetText(t.c_str());
    return;
  }
  const bool done = GetRouteLegsDone(slot) >= leg;
  const int start = GetRouteSplit(slot, leg - 1), end = GetRouteSplit(slot, leg);
  std::string t;
  std::snprintf(text, sizeof text, "%s\nLeg %d%s\n", GetRouteName(slot), leg, done ? "" : " (DNF)");
  t += text;
  auto line = [&](uint32_t label, int seconds, int rank, int best, const char* end) {
    std::snprintf(text, sizeof text, "%s %3d:%02d%s", GetLangString(label), seconds / 60, seconds % 60,
                  done ? "" : end);
    t += text;
    if (done) {
      // Time lost to the best: 200 s against 185 s shows as +0:15, and the best itself as +0:00.
      const int behind = std::max(seconds - best, 0);
      std::snprintf(text, sizeof text, "  (%d) +%d:%02d", rank, behind / 60, behind % 60);
      t += text;
    }
    t += end;
  };
  line(kStrReviewLegTime, end - start, GetRouteLegRank(slot, leg), GetBestLegTime(leg), "\n");
  line(kStrReviewTotalTime, end, GetRouteSplitRank(slot, leg), GetBestSplitTime(leg), "");
  w.tableTip.SetText(t.c_str());
}

void HeaderButtons(gfx::Device* device, const ScreenRect& area, int nameRight, const std::vector<int>& legX,
                   const std::vector<int>& legW, const std::vector<int>& legs) {
  ReviewWidgets& w = GetReviewWidgets();
  const ReviewState& s = GetReviewState();
  const int cw = CellW();
  const int top = area.top - LineH(), bottom = area.top;
  // Buttons are hidden first because the set of visible legs changes with scrolling. A column that
  // has scrolled away must not leave its button behind.
  for (GuiButton& b : w.header) b.Show(false);
  if (NetIsActive()) return;
  w.header[0].SetRect({area.left, top, area.left + 3 * cw, bottom});
  w.header[0].SetText("#");
  w.header[0].SetTooltipId(kStrReviewSortResultTip);
  w.header[0].Show(true);
  w.header[1].SetRect({area.left + 3 * cw, top, std::max(nameRight, area.left + 4 * cw), bottom});
  w.header[1].SetTextId(kStrReviewName);
  w.header[1].SetTooltipId(kStrReviewSortNameTip);
  w.header[1].Show(true);
  int b = 2;
  for (size_t i = 0; i < legs.size() && b < kHeaderButtons; ++i) {
    // The legs come in ascending order, so the first one above the limit ends the loop.
    if (legs[i] > kMaxHeaderLegs) break;
    // The button covers just the visible part of its column, between the name column and the
    // table's right edge. Columns with less than one character showing get none.
    const int left = std::max(legX[i], nameRight), right = std::min(legX[i] + legW[i], area.right);
    if (right - left < cw) continue;
    char caption[16];
    std::snprintf(caption, sizeof caption, "Leg %d", legs[i]);
    // "Leg 12" needs six characters and a margin, 49 pixels at 7 each; in a narrower column the
    // caption is the bare number.
    if (int(std::strlen(caption)) * cw + cw > right - left) std::snprintf(caption, sizeof caption, "%d", legs[i]);
    GuiButton& h = w.header[b];
    h.SetRect({left, top, right, bottom});
    h.SetText(caption);
    h.SetTooltip(WithNumber(s.flags.content == 0 ? kStrReviewSortLegTip : kStrReviewSortSplitTip, legs[i]).c_str());
    h.Show(true);
    // Buttons are handed out to visible columns, so their index says nothing about the leg. This
    // entry is what ties a button to its leg.
    w.headerLeg[b] = legs[i];
    ++b;
  }
  for (GuiButton& h : w.header) h.Draw(device);
}

}  // namespace

// Draws the table with its header, toolbar, scroll bars and tip; the map panel is drawn by
// DrawReviewTimeline. It also writes g_hover and most of g_table while drawing.
void DrawReviewMap(gfx::Device* device, float) {
  ReviewState& s = GetReviewState();
  ReviewWidgets& w = GetReviewWidgets();
  const int W = device->BackBufferWidth(), H = device->BackBufferHeight();
  const ReviewLayout l = ComputeReviewLayout(W, H, s.splitX, s.splitY1, s.splitY2, NetIsActive());
  // 1.
  FillRect(device, l.table, 0xFFDDDDDDu);
  const ScreenRect area = g_table.area;
  const int cw = CellW();
  const bool comments = s.flags.view == 2;
  const bool twoLines = s.flags.content == 2 && !comments;
  const int rowH = ReviewRowHeight(twoLines);
  g_table.rowHeight = rowH;
  const std::vector<int> rows = VisibleRoutes();
  // 11. The first drawing fits the legs to the table.
  if (!s.tableFitted && !rows.empty()) {
    int content = 0;
    for (int r : rows) content = std::max(content, GetReviewLegWidth(s.flags.spacing, s.tableScale, cw, r));
    // Scales the widest route to the room beside the 22 characters of the name column: 1200 pixels
    // of legs in 600 of room halve the scale. Fixed spacing is left out because its widths do not
    // depend on the scale.
    if (content > 0 && s.flags.spacing != 0)
      s.tableScale = std::clamp(s.tableScale * float(area.Width() - 22 * cw) / float(content), 0.1f, 1.4f);
    // Set once there are rows to show, so a zoom chosen later by the user is not overwritten.
    s.tableFitted = true;
  }
  // Leg columns: each as wide as its widest cell.
  std::vector<int> legs;
  if (s.flags.view == 0)
    for (int leg = 1; leg <= LegCount(); ++leg) legs.push_back(leg);
  else if (s.flags.view == 1 && LegCount() > 0)
    legs.push_back(CurrentLeg());
  std::vector<int> legW(legs.size(), 0);
  // Empty in the comments view, which has no leg columns.
  for (size_t i = 0; i < legs.size(); ++i)
    for (int r : rows) legW[i] = std::max(legW[i], GetReviewLegCellWidth(s.flags.spacing, s.tableScale, cw, r, legs[i]));
  int content = 0;
  // The same minimum of 2 pixels is used for the column positions below; the two have to agree for
  // the scroll range to match what is drawn.
  for (int v : legW) content += std::max(v, 2);
  g_table.contentWidth = content;
  const int sideways = comments ? 0 : w.colScroll.position;
  // Sideways scrolling first narrows the name column from 22 to 11 characters and then slides the
  // legs under it. At 7 pixels a character, position 100 takes 77 from the names and moves the
  // legs the remaining 23.
  const int nameShift = std::min(sideways, 11 * cw);
  const int nameRight = area.left + 22 * cw - nameShift;
  const int legsWidth = std::max(area.right - nameRight, 1);
  g_table.colRange = comments ? 1 : std::max(content - legsWidth + 11 * cw, 0) + 1;
  w.colScroll.SetRange(g_table.colRange);
  // Half the area is subtracted, not the whole, so the last row can be scrolled up to the middle:
  // 40 rows of 12 pixels in an area of 300 allow 480 - 150 = 330.
  g_table.rowRange = std::max(int(rows.size()) * rowH - area.Height() / 2, 0) + 1;
  w.rowScroll.SetRange(g_table.rowRange);
  w.rowScroll.step = rowH;
  std::vector<int> legX(legs.size());
  int x = nameRight - std::max(sideways - 11 * cw, 0);
  for (size_t i = 0; i < legs.size(); ++i) {
    legX[i] = x;
    x += std::max(legW[i], 2);
  }

  // Comments: the rows leave a third of the table to the selected runner's comment.
  const int commentsRight = comments ? area.left + area.Width() * 2 / 3 : area.right;
  // Cleared before the rows, which fill it as they are drawn.
  g_hover = ReviewHover();
  const bool mouseInArea = area.Contains(g_mouseX, g_mouseY);
  // Cuts rows that are partly scrolled out at the edges of the area, so they do not run into the
  // header.
  SetViewport(device, area);
  const int scroll = w.rowScroll.position;
  for (size_t k = 0; k < rows.size(); ++k) {
    const int slot = rows[k];
    // The position follows the index among the visible routes, while the data is fetched by slot.
    const int top = area.top - scroll + int(k) * rowH;
    if (top + rowH < area.top || top > area.bottom) continue;
    const bool selected = slot == s.selected;
    if (comments) {
      const ScreenRect bar{area.left + 1, top + 1, commentsRight - 1, top + rowH - 1};
      const bool hovered = mouseInArea && bar.Contains(g_mouseX, g_mouseY);
      DrawReviewBar(device, bar, 1, selected, hovered, 1, 0xFFFFFFFFu);
      const char* c = GetRouteComment(slot);
      std::string line = RouteLabel(slot) + ": " + (c ? c : "");
      // A row has a single line, so the comment is shown up to its first line break.
      const size_t cut = line.find('\n');
      if (cut != std::string::npos) line.resize(cut);
      drawString(device, line.c_str(), float(area.left + cw / 2), float(top + ScaleY(1)), float(cw), float(CellH()),
                 kBlack, kAlignLeft, std::max((commentsRight - area.left) / std::max(cw, 1) - 1, 0));
      if (hovered) {
        g_hover.route = slot;
        g_hover.leg = -1;
      }
      continue;
    }
    // 4. Leg cells first; the name column covers what scrolls under it.
    for (size_t i = 0; i < legs.size(); ++i) {
      // This route's own width, not the column's. With spacing by time, a quicker runner's bar
      // ends earlier within the same column, which makes the legs comparable by eye.
      const int cellW = GetReviewLegCellWidth(s.flags.spacing, s.tableScale, cw, slot, legs[i]);
      const ScreenRect cell{legX[i] + 1, top + 1, legX[i] + std::max(cellW, 2) - 1, top + rowH - 1};
      if (cell.right < nameRight || cell.left > area.right) continue;
      DrawReviewSplitRow(device, slot, legs[i], cell, twoLines ? 2 : 1, twoLines);
    }
    // 3.
    const ScreenRect name{area.left, top, nameRight, top + rowH};
    // An opaque ground is needed because the bar over it is translucent and the leg cells would
    // show through.
    FillRect(device, name, 0xFFDDDDDDu);
    const bool hovered = mouseInArea && name.Contains(g_mouseX, g_mouseY);
    DrawReviewBar(device, {name.left + 1, top + 1, name.right - 1, top + rowH - 1}, twoLines ? 2 : 1, selected,
                  hovered, 1, 0xFFFFFFFFu);
    const int chars = std::max((nameRight - area.left) / std::max(cw, 1) - 1, 0);
    drawString(device, RouteLabel(slot).c_str(), float(area.left + cw / 2), float(top + ScaleY(1)), float(cw),
               float(CellH()), kBlack, kAlignLeft, chars);
    if (gfx::Texture* flag = GetFlagTexture(GetRouteCountry(slot)))
      blit2DTextureFull(device, flag, {area.left + cw * 3, top + 2, area.left + cw * 5, top + CellH()}, 0xFFFFFFFFu, 0,
                        nullptr);
    if (twoLines) {
      char club[160];
      std::snprintf(club, sizeof club, "%s - %s", GetRouteClub(slot), GetRouteCountry(slot));
      drawString(device, club, float(area.left + cw * 4), float(top + LineH() + ScaleY(1)), float(cw), float(CellH()),
                 0xAF000000u, kAlignLeft, std::max(chars - 4, 0));
    }
    FillRect(device, {nameRight - 1, top, nameRight, top + rowH}, kFaint);
    // Comes after the leg cells on purpose: a cell that has scrolled under the name column may
    // have claimed the mouse, and this replaces it with the name.
    if (hovered) {
      g_hover.route = slot;
      g_hover.leg = -1;
    }
  }
  // The frame, header and toolbar lie on or outside the edge of the area and would be cut off
  // otherwise.
  FullViewport(device);
  if (comments) {
    const ScreenRect side{commentsRight, area.top, area.right, area.bottom};
    FillRect(device, side, 0x3F000000u);
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s:", GetRouteName(s.selected));
    drawString(device, caption, float(side.left + cw), float(side.top + ScaleY(4)), float(cw), float(CellH()), kBlack,
               kAlignLeft, std::max(side.Width() / std::max(cw, 1) - 2, 0));
  }
  drawBevelFrame(device, nullptr, area, 3, true, 0x7FFFFFFFu, 0x7F000000u, kEdgeAll, 0);
  // 10.
  if (!mouseInArea) g_hover = ReviewHover();
  // Needs the hover found by the rows above, so it cannot move in front of them.
  TableTooltip(g_hover.route, g_hover.leg);
  // 8.
  HeaderButtons(device, area, nameRight, legX, legW, legs);
  w.routeList.Draw(device);
  w.rankShown.Draw(device);
  w.rankColour.Draw(device);
  w.tableZoomOut.Draw(device);
  w.tableZoomIn.Draw(device);
  w.trash.Draw(device);
  w.results.Draw(device);
  w.exit.Draw(device);
  if (NetIsActive()) w.done.Draw(device);
  // 9.
  w.rowScroll.Draw(device);
  w.colScroll.Draw(device);
  // Open lists draw over everything else of the table.
  w.spacingList.Draw(device);
  w.contentList.Draw(device);
  w.viewList.Draw(device);
  w.tableTip.Draw(device);
}

// Draws the map panel and its control buttons, and moves the map with the runner during a followed
// replay.
void DrawReviewTimeline(gfx::Device* device, float) {
  ReviewState& s = GetReviewState();
  ReviewWidgets& w = GetReviewWidgets();
  const int W = device->BackBufferWidth(), H = device->BackBufferHeight();
  const ReviewLayout l = ComputeReviewLayout(W, H, s.splitX, s.splitY1, s.splitY2, NetIsActive());
  // 1.
  const int sel = s.selected;
  const bool haveSel = sel >= 0 && sel < CountRoutes() && IsRouteValid(sel);
  if (s.playing && s.flags.follow) {
    if (haveSel && RouteHasSamples(sel)) {
      // Limits the time to the end of the runner's replay, so the map rests at the last position
      // while others are still running.
      const float t = std::min(GetRouteReplayTime(sel), s.t);
      const glm::vec3 p = GetRoutePosAt(sel, t);
      s.mapX = p.x;
      s.mapZ = p.z;
      // Sets the target and not headingCur, which is what the map is drawn with below.
      if (s.flags.rotate) s.headingTarget = GetRouteHeadingAt(sel, t);
    } else if (!haveSel) {
      // With no usable route selected, the view goes to the first leg. A selected route without
      // samples leaves the map where it is.
      SetReviewLegCamera(1);
    }
  }
  // 2.
  const int count = g_course ? CoursePointCount(*g_course) : 0;
  // Kept within the course's points; without a course or a selected route it is 0.
  const int control = haveSel ? std::min(GetRouteLegAt(sel, s.t), std::max(count - 1, 0)) : 0;
  SetMapviewShowNames(s.flags.names);
  // 3.
  const int pw = l.map.Width(), ph = l.map.Height();
  if (pw > 0 && ph > 0) {
    SetViewport(device, l.map);
    // Dividing by the panel width and multiplying by the window width compensates for the size of
    // the panel. With a panel of 500 in a window of 1000 the factor is 1, so zoomCur passes
    // unchanged.
    DrawMapview(device, 0, 0, 0, true, s.mapX, s.mapZ, s.zoomCur / float(pw) * float(W) * 0.5f, s.headingCur,
                g_course, control, false, false, pw, ph, s.t, 0, false);
    SetReviewRenderStates(device);
  }
  // 4.
  FullViewport(device);
  FillRect(device, l.controlBar, 0xFFCCCCDDu);
  FillRect(device, {l.controlBar.left, l.controlBar.top, l.controlBar.right, l.controlBar.top + 2}, 0xFF444444u);
  // The pictures of these two buttons are chosen from the state in every drawing, so code that
  // changes the speed or the line mode need not touch the buttons.
  w.control[kCtlSpeed].image = w.images[s.speed >= 4 ? kImg4x : s.speed == 2 ? kImg2x : kImg1x];
  w.control[kCtlLines].image = w.images[s.flags.lines == 2 ? kImgLines : s.flags.lines == 1 ? kImgLinesCur : kImgLinesNo];
  for (GuiImageButton& b : w.control) b.Draw(device);
}

void DrawReviewMapView(gfx::Device* device, float dt) {
  ReviewState& s = GetReviewState();
  ReviewWidgets& w = GetReviewWidgets();
  const int W = device->BackBufferWidth(), H = device->BackBufferHeight();
  const ReviewLayout l = ComputeReviewLayout(W, H, s.splitX, s.splitY1, s.splitY2, NetIsActive());
  const ScreenRect p = l.view3d;
  if (p.Width() <= 0 || p.Height() <= 0) return;
  // 1.
  if (!(s.loading && w.on3d.checked))
    blit2DTextureFull(device, g_commonTextures[kTexDesktop], {0, 0, W, H}, 0xFFFFFFFFu, 0, &p);
  // 2.
  if (IsTin3DReady() && w.on3d.checked && !s.loading) {
    SetViewport(device, p);
    // The terrain needs depth testing, which the flat drawing has turned off.
    device->SetRenderState(gfx::kRsZEnable, 1);
    device->SetRenderState(gfx::kRsZWriteEnable, 1);
    RenderTin3D(p.Width(), p.Height(), dt, true, false, false);
    FullViewport(device);
    SetReviewRenderStates(device);
    // Set separately, since SetReviewRenderStates does not touch culling.
    device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  }
  // 3.
  if (s.loading) {
    const ScreenRect bar{p.left + ScaleX(20), (p.top + p.bottom) / 2 - ScaleY(10), p.right - ScaleX(20),
                         (p.top + p.bottom) / 2 + ScaleY(10)};
    drawFrame(device, nullptr, bar, 2, kBlack, kEdgeAll, 0);
    // loadProgress is a share of the bar: 0.5 fills its left half.
    FillRect(device, {bar.left, bar.top, bar.left + int(float(bar.Width()) * s.loadProgress), bar.bottom}, kBlack);
  } else {
    w.view3d.Draw(device);
    w.on3d.Draw(device);
  }
}

void DrawReviewRouteList() {
  gfx::Device* device = g_pd3dDevice;
  ReviewWidgets& w = GetReviewWidgets();
  const ReviewState& s = GetReviewState();
  const int W = device->BackBufferWidth(), H = device->BackBufferHeight();
  // 1.
  if (w.snapshot) blit2DTextureFull(device, w.snapshot, {0, 0, W, H}, 0xFFFFFFFFu, 0, nullptr);
  // Repeats the box computed in LayoutReviewWidgets, which has placed the buttons and the list
  // inside it.
  const int rows = std::clamp(CountRoutes(), 10, 25);
  const int line = ScaleY(11) + ScaleY(2);
  const int bw = ScaleX(300), bh = (rows + 10) * line;
  const ScreenRect box{(W - bw) / 2, (H - bh) / 2, (W + bw) / 2, (H + bh) / 2};
  drawRoundBox(device, CommonCachedTexture("misc/edge_round_solid.tga"), box, ScaleX(10), 0xFFDDDDDDu);
  // 3.
  const ScreenRect list = w.listScroll.wheelArea;
  FillRect(device, list, 0xFFF4F4F4u);
  drawBevelFrame(device, nullptr, list, 2, true, 0x7FFFFFFFu, 0x7F000000u, kEdgeAll, 0);
  const int cw = CellW();
  for (int r = 0; r < rows; ++r) {
    const int slot = r + w.listScroll.position;
    if (slot >= CountRoutes()) break;
    // An invalid slot leaves its row blank instead of closing the gap, so that rows on screen keep
    // matching ReviewRouteListRowAt.
    if (!IsRouteValid(slot)) continue;
    const ScreenRect row{list.left + 2, list.top + r * line, list.right - 2, list.top + (r + 1) * line};
    if (row.Contains(g_mouseX, g_mouseY)) FillRect(device, row, 0x3F000000u);
    // Colour 0 marks a hidden route. It stays in the list, with faint text and an empty swatch, so
    // that it can be told apart from the shown ones.
    const uint32_t colour = GetRouteColour(slot);
    const ScreenRect swatch{row.right - 3 * cw, row.top + 2, row.right - cw, row.bottom - 2};
    if (colour) FillRect(device, swatch, colour | 0xFF000000u);
    else drawFrame(device, nullptr, swatch, 1, kFaint, kEdgeAll, 0);
    drawString(device, RouteLabel(slot).c_str(), float(row.left + cw / 2), float(row.top + ScaleY(1)), float(cw),
               float(CellH()), colour ? kBlack : kFaint, kAlignLeft, (row.Width() - 4 * cw) / std::max(cw, 1));
    if (gfx::Texture* flag = GetFlagTexture(GetRouteCountry(slot)))
      blit2DTextureFull(device, flag, {row.left + cw * 3, row.top + 2, row.left + cw * 5, row.top + CellH()},
                        0xFFFFFFFFu, 0, nullptr);
  }
  w.listScroll.Draw(device);
  w.all.Draw(device);
  w.none.Draw(device);
  w.firstRun.Draw(device);
  drawString(device, GetLangString(kStrReviewColouring), float(list.left), float(w.colouring.closedRect.top + 2),
             float(cw), float(CellH()), kBlack);
  w.accept.Draw(device);
  w.cancel.Draw(device);
  // Drawn after the buttons, so that its open list lies over them.
  w.colouring.Draw(device);
  (void)s;
}

// Draws one frame and does nothing until the review is ready. The results board and the route list
// each replace the normal panels rather than being drawn on top of them.
void RenderCourseReview(gfx::Device* device, float dt) {
  if (!device || !IsCourseReviewReady()) return;
  ReviewState& s = GetReviewState();
  const int W = device->BackBufferWidth(), H = device->BackBufferHeight();
  FullViewport(device);
  // 1.
  if (s.resultsShown) {
    // The board covers the whole window, so neither the layout nor the review's render states are
    // needed on this path.
    device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, kBlack, 1, 0);
    DrawResults2(device, W, H);
    return;
  }
  // 2.
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFFDDDDDDu, 1, 0);
  SetReviewRenderStates(device);
  LayoutReviewWidgets(W, H);
  // 3.
  if (s.listOpen) {
    DrawReviewRouteList();
    DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
  } else {
    // 4.
    const ReviewLayout l = ComputeReviewLayout(W, H, s.splitX, s.splitY1, s.splitY2, NetIsActive());
    DrawDividerBar(device, l.verticalBar);
    DrawDividerBar(device, l.upperBar);
    if (NetIsActive()) DrawDividerBar(device, l.lowerBar);
    DrawReviewMapView(device, dt);
    if (NetIsActive()) DrawNetworkChat(device, l);
    DrawReviewMap(device, dt);
    // Whole seconds, with negative replay times shown as 0: 125.7 reads as 2:05.
    const int t = std::max(int(s.t), 0);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%3d:%02d", t / 60, t % 60);
    drawString(device, clock, float(g_clockX), float(int(float(H) * s.splitY1) + 8),
               float(ScaleX(7)), float(ScaleY(10)), kBlack);
    DrawReviewTimeline(device, dt);
    // Follows the panels so that the box covers them; just the cursor goes over it.
    if (g_messageBox) g_messageBox->Draw(device);
    // 5. Not in the frame that the dialog's snapshot copies.
    if (!s.listOpenRequest) SetCursor(l);
  }
  // 6.
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
  // Turns blending off and depth back on, undoing what SetReviewRenderStates changed, for whatever
  // is drawn after the review.
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  device->SetRenderState(gfx::kRsZEnable, 1);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
}
