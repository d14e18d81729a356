/*
 * Runs the course review, which replays stored routes on a map, in a 3-D view and beside a table
 * of times, with its state shared in g_state and g_widgets. InitCourseReview comes first because
 * it loads the images and sets up the widgets; ResetCourseReview then prepares one course, and
 * FrameMoveCourseReview runs once a frame until it returns -1. In a frame the results, route list,
 * message box and divider drag come first and can end it early. Otherwise input changes the
 * targets, the clock moves t, and Ease draws the shown values after the targets. StoreFlags and
 * StoreDividers carry choices back to g_options.
 */
#include "race/course_review.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "net/lobby.h"
#include "net/net_messages.h"
#include "net/net_state.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "platform/image.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/map_view.h"
#include "race/race.h"
#include "race/results_board.h"
#include "race/review_display.h"
#include "race/review_widgets.h"
#include "race/route.h"
#include "race/route_ranking.h"
#include "race/world_loading.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/message_box.h"
#include "ui/widget.h"
#include "world/terrain_query.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kKeyEscape = 1;
constexpr uint32_t kColourKey = 0xFF00FF00u;
// The flag bits this module owns; anything above them is kept as it was.
constexpr uint32_t kReviewFlagMask = 0x3FFFFFu;

const char* const kImageFiles[kReviewImageCount] = {
    "misc/cr_play.tga",     "misc/cr_pause.tga",    "misc/cr_prev.tga",     "misc/cr_next.tga",
    "misc/zoomplus.tga",    "misc/zoomminus.tga",   "misc/cr_1x.tga",       "misc/cr_2x.tga",
    "misc/cr_4x.tga",       "misc/cr_rotr.tga",     "misc/cr_rotl.tga",     "misc/cr_follow.tga",
    "misc/cr_rotate.tga",   "misc/cr_names.tga",    "misc/cr_followno.tga", "misc/cr_rotateno.tga",
    "misc/cr_namesno.tga",  "misc/cr_trash.tga",    "misc/cr_results.tga",  "misc/cr_lines.tga",
    "misc/cr_linesno.tga",  "misc/cr_linescur.tga", "misc/cr_rankall.tga",  "misc/cr_rankvis.tga",
    "misc/cr_rankcol.tga",
};

ReviewState g_state;
ReviewWidgets g_widgets;
// True from the end of a successful InitCourseReview until uninitCourseReview; while it is false
// FrameMoveCourseReview answers -1.
bool g_ready = false;
// DeleteReviewRoute loads the routes again with this pattern, so it must still match the routes on
// show.
char g_routePattern[kPathSize] = "";
// Where the review's own 3-D world comes from: the event folder and day of the course.
char g_worldEvent[kPathSize] = "";
char g_worldDay[kPathSize] = "";

// Tests that a slot number is in range and holds a valid route. It does not look at the route's
// own selection mark, which IsRouteSelected reads.
bool RouteSelected(int s) { return s >= 0 && s < CountRoutes() && IsRouteValid(s); }

void StoreFlags() {
  // The mask covers bits 0 to 21, the same ones EncodeReviewFlags fills. A new field needs a wider
  // mask as well, or its old bits would stay and be mixed with the new ones by the OR.
  g_options.reviewFlags = (g_options.reviewFlags & ~kReviewFlagMask) | EncodeReviewFlags(g_state.flags);
}

void StoreDividers() {
  g_options.reviewSplitX = g_state.splitX;
  g_options.reviewSplitY1 = g_state.splitY1;
  g_options.reviewSplitY2 = g_state.splitY2;
}

// Options written elsewhere may hold dividers that leave a panel without size.
void ReadDividers() {
  g_state.splitX = std::clamp(g_options.reviewSplitX, 0.05f, 0.95f);
  float y1 = std::clamp(g_options.reviewSplitY1, 0.1f, 0.88f);
  float y2 = g_options.reviewSplitY2;
  // The negated comparison also catches a NaN y2, which would pass a plain y2 < y1 + 0.1f test. A
  // stored pair of 0.5 and 0.3 becomes 0.5 and 0.6.
  if (!(y2 >= y1 + 0.1f)) y2 = y1 + 0.1f;
  g_state.splitY1 = y1;
  g_state.splitY2 = std::min(y2, 0.98f);
}

// Shifts current by whole turns until it is less than half a turn from target, so that easing
// takes the short way round. From 3.0 towards -3.0 the gap is 6.0; current becomes about -3.28,
// and only 0.28 is left to turn.
float WrapTowards(float current, float target) {
  while (target - current >= kPi) current += 2 * kPi;
  while (current - target >= kPi) current -= 2 * kPi;
  return current;
}

// The runner's point for the 3-D view: a route without heights stands on the ground.
void RunnerPoint(int slot, float t, float out[3]) {
  const glm::vec3 p = GetRoutePosAt(slot, t);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  if (p.y == 0) out[1] = GetTerrainHeight(p.x, p.z, 0, 0) + 2;
}

float LookAngle(int slot, float t) {
  float a = GetRouteLookAt(slot, t);
  // Brings an upward turn past half a circle to its negative form, 6.0 becoming about -0.28. Ease
  // does not wrap the pitch as it does the yaw, so without this the eye would swing through nearly
  // a full turn.
  if (a > kPi) a -= 2 * kPi;
  return a;
}

// The position jumps at once, whereas the heading only gets a new target and turns there through
// Ease. A route without samples leaves the map where it is.
void CentreMapOnRunner(int slot, float t) {
  if (!RouteHasSamples(slot)) return;
  const glm::vec3 p = GetRoutePosAt(slot, t);
  g_state.mapX = p.x;
  g_state.mapZ = p.z;
  if (g_state.flags.rotate) g_state.headingTarget = GetRouteHeadingAt(slot, t);
}

void LoadCommentAndRating(int slot) {
  const char* c = GetRouteComment(slot);
  g_widgets.comment = c ? c : "";
  // A rating byte from a file may be anything; the list has "rating" and five stars.
  const int r = std::min<int>(GetRouteRating(slot), 5);
  // The list runs from five stars at entry 1 down to one star at entry 5, so a rating of 5 selects
  // 1 and a rating of 2 selects 4. Entry 0 is the unrated "rating" line.
  g_widgets.ratingList.SetSelection(r == 0 ? 0 : 6 - r);
}

// Keeps the slot number, the route's own selection mark and the comment widgets in step. The mark
// has to be set too, because after a sort HeaderButtons finds the moved route by it.
void SelectRoute(int slot) {
  g_state.selected = slot;
  ClearRouteSelection();
  SetRouteSelected(slot, true);
  LoadCommentAndRating(slot);
}

void OpenDeleteQuestion() {
  if (!g_messageBox) return;
  // The answer arrives in DeleteReviewRoute as a button number; only 0, the first button, deletes.
  g_messageBox->Setup(g_widgets.charW, g_widgets.charH, g_widgets.spacing, false, DeleteReviewRoute);
  g_messageBox->SetText(GetLangString(kStrReviewDeleteQuestion));
  g_messageBox->SetTwoButtons(GetLangString(kStrYes), GetLangString(kStrNo));
}

// The dialog's snapshot: the frame just drawn, copied once.
void GrabSnapshot() {
  plat::Display* d = GetMainWindow();
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (d && d->ReadBackBuffer(&rgb, &w, &h)) MakeReviewSnapshot(g_pd3dDevice, rgb, w, h);
}

}  // namespace

bool MakeReviewSnapshot(gfx::Device* device, const std::vector<uint8_t>& rgb, int w, int h) {
  // Expects tightly packed rows of three bytes per pixel; a 2 by 2 picture needs at least 12
  // bytes. Refusing here comes before the release below, so bad input keeps the old snapshot.
  if (!device || w <= 0 || h <= 0 || rgb.size() < size_t(w) * size_t(h) * 3) return false;
  plat::Image image;
  image.width = w;
  image.height = h;
  image.rgba.resize(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    image.rgba[i * 4] = rgb[i * 3];
    image.rgba[i * 4 + 1] = rgb[i * 3 + 1];
    image.rgba[i * 4 + 2] = rgb[i * 3 + 2];
    // The source has no alpha, so each pixel is made opaque.
    image.rgba[i * 4 + 3] = 255;
  }
  if (g_widgets.snapshot) g_widgets.snapshot->Release();
  g_widgets.snapshot = nullptr;
  // Rows come top first, as the texture's rows run, so the copy is drawn the right way up.
  return !gfx::Failed(device->CreateTexture(image, &g_widgets.snapshot));
}

namespace {

// The world's release frees the current course too; the review's caller owns that one.
void UnloadOwnWorld() {
  // The flag makes repeated calls harmless, which the leaving paths and uninitCourseReview rely
  // on, and keeps the review from unloading a world it did not load itself.
  if (!g_state.worldLoaded) return;
  g_state.worldLoaded = false;
  Course* keep = g_course;
  g_course = nullptr;
  UninitTin3D();
  g_course = keep;
}

// Picks up a bar on the press and holds it until the button is released, even when the pointer
// leaves the bar. True means a drag is going on, and FrameMoveCourseReview then skips the rest of
// the frame, so the clock stands still meanwhile. The lower bar can be taken only in a network
// game.
bool HandleDividers() {
  const int W = std::max(g_screenWidth, 1), H = std::max(g_screenHeight, 1);
  const ReviewLayout l = ComputeReviewLayout(W, H, g_state.splitX, g_state.splitY1, g_state.splitY2, NetIsActive());
  if (g_state.divider == kDividerNone && g_mousePressed[0] && !g_captureWidget) {
    if (l.upperBar.Contains(g_mouseX, g_mouseY)) g_state.divider = kDividerUpper;
    else if (NetIsActive() && l.lowerBar.Contains(g_mouseX, g_mouseY)) g_state.divider = kDividerLower;
    else if (l.verticalBar.Contains(g_mouseX, g_mouseY)) g_state.divider = kDividerVertical;
  }
  if (g_state.divider == kDividerNone) return false;
  if (!g_mouseDown[0]) {
    g_state.divider = kDividerNone;
    return false;
  }
  switch (g_state.divider) {
    case kDividerUpper:
      DragUpperDivider(float(g_mouseY) / float(H), &g_state.splitY1, &g_state.splitY2);
      break;
    case kDividerLower:
      DragLowerDivider(float(g_mouseY) / float(H), &g_state.splitY1, &g_state.splitY2);
      break;
    default:
      g_state.splitX = ClampVerticalDivider(float(g_mouseX) / float(W), W);
      // Puts the pointer back on the bar when the limit has stopped it, so the two do not drift
      // apart.
      g_mouseX = int(g_state.splitX * float(W));
      break;
  }
  StoreDividers();
  return true;
}

void ControlBar(float dt) {
  ReviewWidgets& w = g_widgets;
  const bool sel = RouteSelected(g_state.selected);
  // While playback follows and turns with the runner, turning by hand is switched off;
  // MapPanelMouse holds back its turning drag under the same condition.
  const bool lockedTurn = g_state.playing && g_state.flags.follow && g_state.flags.rotate;
  w.control[kCtlRotRight].Enable(!lockedTurn);
  w.control[kCtlRotLeft].Enable(!lockedTurn);
  w.control[kCtlRotate].Enable(g_state.flags.follow);
  const float longest = float(GetLongestRouteTime());
  for (int i = 0; i < kControlCount; ++i) {
    if (w.control[i].Update(dt) != kClickClicked) continue;
    switch (i) {
      case kCtlSpeed:
        // Steps 1, 2, 4 and back to 1. The shift stored beside it is the power of two, so that 1
        // << speedShift gives the same speed when the options are read again.
        if (sel) g_state.speed = g_state.speed >= 4 ? 1 : g_state.speed * 2;
        g_state.flags.speedShift = g_state.speed == 4 ? 2 : g_state.speed == 2 ? 1 : 0;
        break;
      case kCtlPrev:
      case kCtlNext:
        if (!sel) break;
        g_state.t = i == kCtlPrev ? PreviousSplitTime(g_state.selected, g_state.t)
                                  : NextSplitTime(g_state.selected, g_state.t);
        CentreMapOnRunner(g_state.selected, g_state.t);
        break;
      case kCtlPlay:
        ToggleReviewPlay(&g_state, longest);
        break;
      case kCtlZoomIn:
        // One step in and one step out cancel each other, 1 to 1.5 and back to 1, except where the
        // limits of 3 and 0.125 cut a step short.
        g_state.zoomTarget = std::min(g_state.zoomTarget * 1.5f, 3.0f);
        break;
      case kCtlZoomOut:
        g_state.zoomTarget = std::max(g_state.zoomTarget * 2 / 3, 0.125f);
        break;
      case kCtlRotRight:
        g_state.headingTarget += kPi / 8;
        break;
      case kCtlRotLeft:
        g_state.headingTarget -= kPi / 8;
        break;
      case kCtlFollow:
        g_state.flags.follow = w.control[i].toggled;
        break;
      case kCtlRotate:
        g_state.flags.rotate = w.control[i].toggled;
        // Stops the map at the heading it shows now; otherwise it would go on easing towards the
        // last target after the toggle went off.
        if (!g_state.flags.rotate) g_state.headingTarget = g_state.headingCur;
        break;
      case kCtlNames:
        g_state.flags.names = w.control[i].toggled;
        break;
      case kCtlLines:
        // Cycles through 0 for no lines, 1 for the current leg and 2 for whole routes, as
        // ApplyReviewShownParts reads them.
        if (sel) g_state.flags.lines = (g_state.flags.lines + 1) % 3;
        break;
    }
  }
  // The toggles show the state whatever clicked them.
  w.control[kCtlPlay].toggled = g_state.playing;
  w.control[kCtlFollow].toggled = g_state.flags.follow;
  w.control[kCtlRotate].toggled = g_state.flags.rotate;
  w.control[kCtlNames].toggled = g_state.flags.names;
}

void StartReviewWorld() {
  const int s = g_state.selected;
  // The load runs to its end inside this call. On failure the targets stay as they were.
  if (!LoadReviewWorld()) return;
  // The eye's position has no easing and applies at once, while yaw and pitch turn towards their
  // targets over the next frames.
  RunnerPoint(s, g_state.t, g_state.camTarget);
  g_state.yawTarget = GetRouteHeadingAt(s, g_state.t);
  g_state.pitchTarget = LookAngle(s, g_state.t);
}

void Lists() {
  ReviewWidgets& w = g_widgets;
  ReviewFlagFields& f = g_state.flags;
  // View 2 is the comments view; the controls that shape the table are hidden with it below.
  if (w.viewList.Update()) f.view = std::clamp(w.viewList.selection, 0, 2);
  const bool comments = f.view == 2;
  w.contentList.Show(!comments);
  w.spacingList.Show(!comments);
  if (w.contentList.Update()) {
    const int old = f.content;
    f.content = std::clamp(w.contentList.selection, 0, 3);
    // Rows are twice as high in Splits + Total: the scroll keeps the same first row.
    if (old == 2 && f.content != 2) w.rowScroll.SetPosition(w.rowScroll.position / 2);
    if (old != 2 && f.content == 2) {
      // The range is doubled before the position, so that the new position lies within it: 40 of
      // 100 becomes 80 of 200.
      w.rowScroll.SetRange(w.rowScroll.range * 2);
      w.rowScroll.SetPosition(w.rowScroll.position * 2);
    }
    g_state.rowScroll = w.rowScroll.position;
  }
  if (w.spacingList.Update()) f.spacing = std::clamp(w.spacingList.selection, 0, 2);
  // Spacing 0 is "Fixed", where the two table zoom buttons are switched off.
  w.tableZoomIn.Enable(f.spacing != 0);
  w.tableZoomOut.Enable(f.spacing != 0);
  w.tableZoomIn.Show(!comments);
  w.tableZoomOut.Show(!comments);
  // The factors 1.2 and 5/6 undo each other, so a step in and a step out return to the same scale
  // inside the limits of 0.1 and 12.
  if (w.tableZoomIn.Update(0) == kClickClicked) g_state.tableScale = std::min(g_state.tableScale * 1.2f, 12.0f);
  if (w.tableZoomOut.Update(0) == kClickClicked) g_state.tableScale = std::max(g_state.tableScale * 5 / 6, 0.1f);
}

void RankButtons(float dt) {
  ReviewWidgets& w = g_widgets;
  if (w.rankShown.Update(dt) == kClickClicked) {
    g_state.flags.rankShown = w.rankShown.toggled;
    // The ranking module keeps its own copy of this choice, so it has to be told on each change;
    // InitCourseReview does the same at the start.
    SetRankVisibleOnly(g_state.flags.rankShown);
  }
  if (w.rankColour.Update(dt) == kClickClicked) g_state.flags.rankColour = w.rankColour.toggled;
  w.rankShown.SetTooltipId(g_state.flags.rankShown ? kStrReviewRankShownTip : kStrReviewRankAllTip);
  w.rankColour.SetTooltipId(g_state.flags.rankColour ? kStrReviewRankColourTip : kStrReviewRankPlainTip);
}

void HeaderButtons(float dt) {
  ReviewWidgets& w = g_widgets;
  for (int i = 0; i < kHeaderButtons; ++i) {
    if (w.header[i].Update(dt) != kClickClicked) continue;
    // A second click on the same column reverses the order, and a click on another column starts
    // again with direction 1. The direction and the leg index are globals that must be set before
    // SortRoutes runs.
    if (g_state.lastSortColumn == i) g_routeSortDirection = -g_routeSortDirection;
    else g_routeSortDirection = 1;
    g_state.lastSortColumn = i;
    if (i == 0) {
      SortRoutes(CompareRoutesByResult);
    } else if (i == 1) {
      SortRoutes(CompareRoutesByName);
    } else {
      g_routeSortIndex = w.headerLeg[i];
      // Content 0 is "Split Times", so that column sorts by the time of the single leg; the other
      // contents sort by the time at the split.
      SortRoutes(g_state.flags.content == 0 ? CompareRoutesByLegTime : CompareRoutesBySplitTime);
    }
    // The selection follows its route to its new slot.
    for (int s = 0; s < CountRoutes(); ++s)
      if (IsRouteSelected(s)) g_state.selected = s;
  }
}

bool Inside(const ScreenRect& r) { return r.Contains(g_mouseX, g_mouseY); }

// A drag starts on a press inside the map and lasts until both buttons are up. Left or Ctrl pans,
// right or Shift turns, and both together zoom. The choice is made again each frame, so changing
// buttons changes the gesture without a new press.
void MapPanelMouse(const ReviewLayout& l) {
  ReviewState& s = g_state;
  if (!s.mapDrag && !g_captureWidget && (g_mousePressed[0] || g_mousePressed[1]) && Inside(l.map)) {
    s.mapDrag = true;
    s.dragMouseX = g_mouseX;
    s.dragMouseY = g_mouseY;
    s.dragHeading = s.headingTarget;
  }
  if (!s.mapDrag) return;
  if (!g_mouseDown[0] && !g_mouseDown[1]) {
    s.mapDrag = false;
    return;
  }
  // The inner max keeps the upper limit from falling below the lower one when the panel has no
  // width, since std::clamp needs them in order.
  g_mouseX = std::clamp(g_mouseX, l.map.left, std::max(l.map.right - 1, l.map.left));
  g_mouseY = std::clamp(g_mouseY, l.map.top, std::max(l.map.bottom - 1, l.map.top));
  const bool ctrl = IsCtrlDown(), shift = IsShiftDown();
  const bool left = g_mouseDown[0], right = g_mouseDown[1];
  const float dx = float(g_mouseDX), dy = float(g_mouseDY);
  if ((ctrl && shift) || (left && right)) {
    // Zoom changes by 0.0025 for each pixel: moving 40 pixels right or down takes 0.1 off the
    // target.
    s.zoomTarget = std::clamp(s.zoomTarget - (dx + dy) * 0.0025f, 0.125f, 3.0f);
  } else if ((ctrl && !shift) || (left && !right)) {
    if (!(s.playing && s.flags.follow)) {
      // The mouse step is turned from screen to world by the heading and divided by the zoom,
      // using the values on show rather than the targets so that the ground stays under the
      // pointer. At heading 0 and zoom 2, 10 pixels to the right add 5 to mapZ, and 10 pixels down
      // add 5 to mapX. The floor of 0.01 avoids a division by zero.
      const float H = s.headingCur, Z = std::max(s.zoomCur, 0.01f);
      s.mapX -= (std::sin(H) * dx - std::cos(H) * dy) / Z;
      s.mapZ += (std::cos(H) * dx + std::sin(H) * dy) / Z;
    }
  } else if ((shift && !ctrl) || (right && !left)) {
    if (!(s.playing && s.flags.follow && s.flags.rotate)) {
      const float cx = float(l.map.left + l.map.right) / 2, cy = float(l.map.top + l.map.bottom) / 2;
      // Turning is measured about the panel's centre from the point of the press, not from the
      // last frame, so rounding does not add up during a long drag.
      const float ax = float(s.dragMouseX) - cx, ay = float(s.dragMouseY) - cy;
      const float bx = float(g_mouseX) - cx, by = float(g_mouseY) - cy;
      const float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
      // A point exactly on the centre has no direction, so the heading is left alone.
      if (la > 0 && lb > 0) {
        // Rounding can push the cosine slightly past 1, where acos would give NaN.
        const float c = std::clamp((ax * bx + ay * by) / (la * lb), -1.0f, 1.0f);
        // The cross product supplies the sign acos loses. From a press right of the centre to a
        // pointer straight below it, the angle is a quarter turn and the heading falls by about
        // 1.571.
        const float angle = std::acos(c) * (ax * by - ay * bx < 0 ? 1.0f : -1.0f);
        // Both values are set so that the map turns with the pointer, without easing behind it.
        s.headingTarget = s.headingCur = s.dragHeading + angle;
      }
    }
  }
}

void ViewPanelMouse(const ReviewLayout& l) {
  ReviewState& s = g_state;
  // A drag can begin only when the 3-D world is ready.
  if (!s.viewDrag && !g_captureWidget && g_mousePressed[0] && Inside(l.view3d) && IsTin3DReady()) s.viewDrag = true;
  if (!s.viewDrag) return;
  if (!g_mouseDown[0]) {
    s.viewDrag = false;
    return;
  }
  // A step of 100 mouse units turns the target by 0.5 radians.
  s.yawTarget += float(g_mouseDX) * 0.005f;
  s.pitchTarget += float(g_mouseDY) * 0.005f;
  s.pitchCur = std::clamp(s.pitchCur, -0.4f * kPi, 0.4f * kPi);
  g_mouseX = std::clamp(g_mouseX, l.view3d.left, std::max(l.view3d.right - 1, l.view3d.left));
  g_mouseY = std::clamp(g_mouseY, l.view3d.top, std::max(l.view3d.bottom - 1, l.view3d.top));
}

// Uses the cell under the pointer to choose a route and a time, and the right button to pull the
// table about. The left button acts on the press itself, so there is no drag state for it.
void TableMouse() {
  ReviewState& s = g_state;
  ReviewWidgets& w = g_widgets;
  const ReviewTableGeometry& g = GetReviewTableGeometry();
  const ReviewHover& hover = GetReviewHover();
  if (!g_captureWidget && !s.tableDrag && Inside(g.area)) {
    if (hover.route >= 0 && IsRouteValid(hover.route)) {
      // A double click on a leg cell moves the clock in each view; in the single-leg view one
      // click is enough. A cell without a leg, such as the name, only selects the route.
      const bool jump = hover.leg >= 0 && (g_mouseDoubleClick[0] || (g_mousePressed[0] && s.flags.view == 1));
      if (g_mousePressed[0] || g_mouseDoubleClick[0]) SelectRoute(hover.route);
      if (jump) {
        s.t = std::max(hover.time, 0.0f);
        CentreMapOnRunner(hover.route, s.t);
      }
    }
    if (g_mousePressed[1]) {
      s.tableDrag = true;
      s.dragMouseY = g_mouseY;
      s.dragMouseX = g_mouseX;
      s.dragRowScroll = w.rowScroll.position;
      s.dragColScroll = w.colScroll.position;
      // The pointer clamp is lifted for the drag and must be restored however it ends: the release
      // below does it, and so does uninitCourseReview when the review closes in mid-drag.
      SetMouseClamp(false);
    }
  }
  if (!s.tableDrag) return;
  if (!g_mouseDown[1]) {
    s.tableDrag = false;
    SetMouseClamp(true);
    return;
  }
  // Counted from the scroll position at the press, so moving the mouse 30 pixels down shows the
  // table 30 pixels further up its length.
  w.rowScroll.SetPosition(s.dragRowScroll - (g_mouseY - s.dragMouseY));
  if (w.colScroll.visible) w.colScroll.SetPosition(s.dragColScroll - (g_mouseX - s.dragMouseX));
  g_mouseX = std::clamp(g_mouseX, g.area.left, std::max(g.area.right - 1, g.area.left));
  g_mouseY = std::clamp(g_mouseY, g.area.top, std::max(g.area.bottom - 1, g.area.top));
}

void Keys(float dt) {
  ReviewState& s = g_state;
  const int count = CountRoutes();
  if (g_keyPressed[dik::kUp] || g_keyRepeat[dik::kUp]) {
    // The min guards against a selection beyond the list, which is brought back to the last route.
    if (s.selected > 0) SelectRoute(std::min(s.selected - 1, count - 1));
  }
  if (g_keyPressed[dik::kDown] || g_keyRepeat[dik::kDown]) {
    if (s.selected + 1 < count) SelectRoute(s.selected + 1);
  }
  const float longest = float(GetLongestRouteTime());
  // While playing the playback's own step is taken back, so t moves 30 a second.
  const float play = s.playing ? dt * float(s.speed) * 4 : 0;
  // At speed 2 and a dt of 0.1 the clock has already added 0.8; taking off 3 and 0.8 leaves t
  // exactly 3 lower than before the frame.
  if (g_keyDown[dik::kLeft]) s.t = std::clamp(s.t - 30 * dt - play, 0.0f, longest);
  if (g_keyDown[dik::kRight]) s.t = std::clamp(s.t + 30 * dt - play, 0.0f, longest);
}

void Wheel(const ReviewLayout& l) {
  const int n = g_mouseWheel;
  if (n == 0) return;
  ReviewState& s = g_state;
  // Each unit of g_mouseWheel counts as 120 small steps. On the map one unit multiplies the zoom
  // by about 1.127 or 0.887; in the 3-D panel it multiplies the view factor by about 1.43 or 0.70,
  // wheel up making it smaller.
  const float steps = 120.0f * float(std::abs(n));
  if (Inside(l.map)) {
    if (n < 0) s.zoomTarget = std::max(s.zoomTarget * std::pow(0.999f, steps), 0.125f);
    else s.zoomTarget = std::min(s.zoomTarget * std::pow(1.001f, steps), 3.0f);
  } else if (Inside(l.view3d)) {
    if (n > 0) s.viewTarget = std::max(s.viewTarget * std::pow(0.997f, steps), 0.2f);
    else s.viewTarget = std::min(s.viewTarget * std::pow(1.003f, steps), 1.0f);
  }
}

void Follow3D() {
  ReviewState& s = g_state;
  const int sel = s.selected;
  // When paused the targets are left alone, so the mouse can look around freely from the point
  // reached.
  if (!RouteSelected(sel) || !RouteHasSamples(sel) || !s.playing) return;
  // After the route's own end the eye stays at its last moment while the common clock runs on for
  // longer routes.
  const float t = std::min(GetRouteReplayTime(sel), s.t);
  RunnerPoint(sel, t, s.camTarget);
  s.yawTarget = GetRouteHeadingAt(sel, t);
  s.pitchTarget = LookAngle(sel, t);
  // Set each frame, so a wheel zoom in the 3-D panel lasts only while playback is paused.
  s.viewTarget = 1;
}

// Moves each shown value by a share of its remaining gap: at rate 8 and a dt of 0.01 that is 8
// percent a frame. It has to run after Follow3D so the eye works from this frame's targets.
void Ease(float dt, const ReviewLayout& l) {
  ReviewState& s = g_state;
  s.headingCur = WrapTowards(s.headingCur, s.headingTarget);
  // While the map turns with the runner the slow rate smooths out the changes of direction; turns
  // made by hand use the fast one.
  const float rate = (s.playing && s.flags.follow && s.flags.rotate) ? 0.5f : 8.0f;
  s.headingCur += dt * rate * (s.headingTarget - s.headingCur);
  s.zoomCur += dt * (s.zoomTarget - s.zoomCur) * 10;
  // Holding the right button over the 3-D panel narrows the view for the moment. The stored target
  // is not changed, so releasing the button eases back to it.
  const float viewTarget = (g_mouseDown[1] && Inside(l.view3d)) ? 0.2f : s.viewTarget;
  s.viewCur += dt * (viewTarget - s.viewCur) * 10;
  s.yawCur = WrapTowards(s.yawCur, s.yawTarget);
  s.yawCur += dt * (s.yawTarget - s.yawCur) * 5;
  s.pitchCur += dt * (s.pitchTarget - s.pitchCur) * 5;
  if (IsTin3DReady()) SetViewerPosition(s.camTarget, s.yawCur, s.pitchCur, s.viewCur);
}

}  // namespace

// Players who cannot race carry the done mark too.
bool DedicatedServerCountdown(float dt) {
  float& left = g_state.endCountdown;
  // The done button marks a player through NetSetLocalMapMismatch, which is why the mismatch count
  // is compared with the number of players here. One player without the mark sets the countdown
  // back to 5.
  const bool allDone = NetIsServer() && (g_serverInfo.flags & SERVER_DEDICATED) != 0 &&
                       NetCountMapMismatch() == int(g_serverInfo.players);
  if (!allDone) {
    left = 5;
    return false;
  }
  const float old = left;
  left -= dt;
  const int oldWhole = int(old);
  // A message goes out only when the whole second changes. The first step, from 5 to 4.98,
  // announces 5; the step from 1.0 to 0.98 sends the lobby line; the seconds between pass
  // silently. The result turns true once the time falls below 0.
  if (left >= 0 && int(left) != oldWhole) {
    if (oldWhole == 5) {
      char line[64];
      std::snprintf(line, sizeof line, "All players ready, ending in %d...", oldWhole);
      SendChatMessage(nullptr, line, nullptr);
    } else if (oldWhole == 1) {
      SendChatMessage(nullptr, "Going to lobby...", nullptr);
    }
  }
  return left < 0;
}

ReviewWidgets& GetReviewWidgets() { return g_widgets; }
ReviewState& GetReviewState() { return g_state; }
bool IsCourseReviewReady() { return g_ready; }

ReviewFlagFields DecodeReviewFlags(uint32_t v) {
  ReviewFlagFields f;
  f.follow = (v & 1) != 0;
  f.rotate = (v & 2) != 0;
  f.names = (v & 4) != 0;
  const int content = int((v >> 3) & 15), spacing = int((v >> 7) & 7), view = int((v >> 10) & 7);
  const int lines = int((v >> 13) & 3), speed = int((v >> 15) & 3), colour = int((v >> 17) & 7);
  // The bit fields hold more values than there are choices, so a number outside the list falls
  // back to a default instead of reaching the drop lists or the speed shift.
  f.content = content <= 3 ? content : 0;
  f.spacing = spacing <= 2 ? spacing : 0;
  f.view = view <= 2 ? view : 0;
  f.lines = lines <= 2 ? lines : 1;
  f.speedShift = speed <= 2 ? speed : 1;
  f.colourMode = colour <= kRouteColourNone ? colour : 0;
  f.rankShown = (v >> 20) & 1;
  f.rankColour = (v >> 21) & 1;
  return f;
}

// The shifts and widths must match DecodeReviewFlags bit for bit; the masks keep a large value
// from spilling into the next field.
uint32_t EncodeReviewFlags(const ReviewFlagFields& f) {
  return uint32_t(f.follow) | uint32_t(f.rotate) << 1 | uint32_t(f.names) << 2 | uint32_t(f.content & 15) << 3 |
         uint32_t(f.spacing & 7) << 7 | uint32_t(f.view & 7) << 10 | uint32_t(f.lines & 3) << 13 |
         uint32_t(f.speedShift & 3) << 15 | uint32_t(f.colourMode & 7) << 17 | uint32_t(f.rankShown) << 20 |
         uint32_t(f.rankColour) << 21;
}

void AdvanceReviewClock(ReviewState* s, float dt, float longest, bool network, int selectedEnd, bool selectedDone) {
  // In a network game a selected runner still on the way is caught up with, even when paused. The
  // pace grows with the distance to the longest route: with longest 100 and t 88 the factor is (12
  // - 2) * 0.1 + 1 = 2, so t moves 8 a second, slowing to 4 when 2 are left.
  if (network && !selectedDone && s->t > float(selectedEnd) - 5) {
    s->t = std::min(s->t + dt * ((longest - s->t - 2) * 0.1f + 1) * 4, longest);
    return;
  }
  if (!s->playing) return;
  s->t += dt * float(s->speed) * 4;
  if (s->t > longest) {
    s->t = longest;
    // A solo replay stops at the end. In a network game playing stays on, so the clock moves again
    // when the longest route grows.
    if (!network) s->playing = false;
  }
}

void ToggleReviewPlay(ReviewState* s, float longest) {
  // At the end both ways start over: a solo replay stops there by itself, so playing on
  // from it would stop again at once.
  if (!(s->t < longest)) s->t = 0;
  s->playing = !s->playing;
}

// Goes back to the start of the current leg, or one leg further if that start was passed less than
// 8 ago, so repeated presses do not stick. With splits 0, 100 and 250, a t of 130 on leg 2 returns
// 100, and a t of 105 returns 0.
float PreviousSplitTime(int slot, float t) {
  int leg = GetRouteLegAt(slot, t);
  // Past the route's end the last finished leg counts as the current one.
  if (t > float(GetRouteEndTime(slot))) leg = GetRouteLegsDone(slot);
  const float p = float(GetRouteSplit(slot, leg - 1));
  const int step = (p < t && t < p + 8) ? 2 : 1;
  if (leg > 0) t = float(GetRouteSplit(slot, std::max(leg - step, 0)));
  return t;
}

float NextSplitTime(int slot, float t) {
  const int leg = GetRouteLegAt(slot, t);
  const float p = float(GetRouteSplit(slot, leg));
  // Splits are whole numbers while t has a fraction: at a t of 250.4 the split 250 counts as
  // reached, and the next one is taken. After the last split t comes back unchanged.
  if (p > std::floor(t)) return p;
  if (leg < GetRouteSplitCount(slot)) return float(GetRouteSplit(slot, leg + 1));
  return t;
}

void DragUpperDivider(float y, float* y1, float* y2) {
  *y1 = std::clamp(y, 0.1f, 0.88f);
  // The lower divider is pushed along to keep a gap of 0.1. Dragging y1 to 0.6 with y2 at 0.65
  // moves y2 to 0.7; at the top limit, y1 0.88 goes with y2 0.98.
  if (*y1 > *y2 - 0.1f) {
    *y2 = std::min(*y1 + 0.1f, 0.98f);
    *y1 = *y2 - 0.1f;
  }
}

void DragLowerDivider(float y, float* y1, float* y2) {
  *y2 = std::clamp(y, 0.2f, 0.98f);
  // The same push in the other direction: y2 dragged to 0.25 with y1 at 0.4 takes y1 to 0.15.
  // Working y2 out again from y1 keeps the gap when y1 stops at 0.1.
  if (*y2 < *y1 + 0.1f) {
    *y1 = std::max(*y2 - 0.1f, 0.1f);
    *y2 = *y1 + 0.1f;
  }
}

float ClampVerticalDivider(float x, int screenWidth) {
  const float w = float(std::max(screenWidth, 1));
  // The control bar's width as a share of the screen. This limit is applied last, so on a very
  // narrow screen the bar's room wins over the 0.95 limit.
  const float least = float(ControlBarWidth()) / w;
  // The 3-D panel keeps a strip too.
  return std::max(std::min(x, 0.95f), least);
}

// Tells the route module which stretch of each route to draw and how far to shift its clock. It
// must run after the clock has moved, because the leg shown is the one the selected runner is on
// at t.
void ApplyReviewShownParts(ReviewState* s) {
  const int sel = s->selected;
  const int count = CountRoutes();
  const bool singleLeg = s->flags.view == 1;
  if (singleLeg || s->flags.lines == 1) {
    int k = GetRouteLegAt(sel, s->t) - 1;
    // When no leg is found at t, the last finished one is shown, or the first if none is finished.
    if (k < 0) k = GetRouteLegsDone(sel) - 1;
    k = std::max(k, 0);
    const int base = GetRouteSplit(sel, k);
    for (int i = 0; i < count; ++i) {
      if (!IsRouteValid(i)) continue;
      const int done = GetRouteLegsDone(i);
      // A runner who has not reached the leg's start gets 10000 to 10001, far beyond the leg's
      // normal times. One who has started but not finished it gets an open end of 10001.
      const int from = done < k ? 10000 : GetRouteSplit(i, k);
      const int to = done < k + 1 ? 10001 : GetRouteSplit(i, k + 1);
      // Lets all runners start the leg together: if the selected one began it at 300 and another
      // at 340, the other's offset is 40. With only the lines limited to a leg, the clocks stay
      // unshifted.
      SetRouteTimeOffset(i, singleLeg ? float(from - base) : 0.0f);
      SetRouteShowRange(i, from, to);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      if (!IsRouteValid(i)) continue;
      SetRouteTimeOffset(i, 0);
      if (s->flags.lines == 2) SetRouteShowRange(i, 0, 100000);
      else SetRouteShowRange(i, 0, 0);
    }
  }
  s->dimFinished = singleLeg;
  SetMapviewDimFinished(singleLeg);
  RefreshRouteColours(s->t);
}

bool InitCourseReview(gfx::Device* device) {
  // A second call starts clean, so the images of the first are released before their pointers are
  // overwritten.
  if (g_ready) uninitCourseReview();
  InitLog("____________________\n");
  InitLog("entering InitCourseReview\n");
  // 1.
  InitResults2(device);
  // 2.
  g_state = ReviewState();
  g_state.flags = DecodeReviewFlags(g_options.reviewFlags);
  g_state.speed = 1 << g_state.flags.speedShift;
  ReadDividers();
  SetRouteColourMode(g_state.flags.colourMode, 0);
  // 3.
  InitLog("loading textures\n");
  ReviewWidgets& w = g_widgets;
  for (int i = 0; i < kReviewImageCount; ++i) {
    const char* file = g_placeholderTextures ? "misc/disk.tga" : kImageFiles[i];
    const gfx::Result r =
        device ? device->CreateTextureFromFile(file, 0, 0, kColourKey, &w.images[i]) : gfx::kErrNoDevice;
    if (gfx::Failed(r)) {
      ErrorLog("[%s] %s\n", file, gfx::ResultName(r));
      // Releases the images loaded so far. As g_ready is still false, the focus and the mouse
      // clamp are left alone.
      uninitCourseReview();
      return false;
    }
  }
  InitLog("done textures\n");
  // 4.
  w.charW = ScaleX(8);
  w.charH = ScaleY(10);
  w.spacing = ScaleY(3);
  const int cw = w.charW, ch = w.charH, sp = w.spacing;
  const ScreenRect none{0, 0, 1, 1};
  gfx::Texture* const* img = w.images;
  w.control[kCtlSpeed].Setup(none, img[kImg2x], nullptr);
  w.control[kCtlPrev].Setup(none, img[kImgPrev], nullptr);
  w.control[kCtlNext].Setup(none, img[kImgNext], nullptr);
  w.control[kCtlPlay].Setup(none, img[kImgPause], img[kImgPlay]);
  w.control[kCtlZoomIn].Setup(none, img[kImgZoomPlus], nullptr);
  w.control[kCtlZoomOut].Setup(none, img[kImgZoomMinus], nullptr);
  w.control[kCtlRotRight].Setup(none, img[kImgRotR], nullptr);
  w.control[kCtlRotLeft].Setup(none, img[kImgRotL], nullptr);
  w.control[kCtlFollow].Setup(none, img[kImgFollow], img[kImgFollowNo]);
  w.control[kCtlRotate].Setup(none, img[kImgRotate], img[kImgRotateNo]);
  w.control[kCtlNames].Setup(none, img[kImgNames], img[kImgNamesNo]);
  w.control[kCtlLines].Setup(none, img[kImgLinesCur], nullptr);
  w.control[kCtlPlay].toggled = true;
  w.control[kCtlFollow].toggled = g_state.flags.follow;
  w.control[kCtlRotate].toggled = g_state.flags.rotate;
  w.control[kCtlNames].toggled = g_state.flags.names;
  w.results.Setup(none, img[kImgResults], nullptr);
  w.rankShown.Setup(none, img[kImgRankVis], img[kImgRankAll]);
  w.rankShown.toggled = g_state.flags.rankShown;
  w.rankShown.SetTooltip(cw, ch, sp, "", 0xFF000000u, 0xFFFFFFFFu);
  SetRankVisibleOnly(g_state.flags.rankShown);
  w.rankColour.Setup(none, img[kImgRankCol], img[kImgRankAll]);
  w.rankColour.toggled = g_state.flags.rankColour;
  w.rankColour.SetTooltip(cw, ch, sp, "", 0xFF000000u, 0xFFFFFFFFu);
  w.tableZoomIn.Setup(none, img[kImgZoomPlus], nullptr);
  w.tableZoomOut.Setup(none, img[kImgZoomMinus], nullptr);
  w.trash.Setup(none, img[kImgTrash], nullptr);
  w.routeList.Setup(none, cw, ch, sp, 0xFF000000u);
  w.routeList.SetTextId(kStrReviewRoutes);
  w.exit.Setup(none, cw, ch, sp, 0xFF000000u);
  w.exit.SetTextId(NetIsActive() ? (NetIsServer() ? kStrReviewExitHost : kStrReviewExitClient) : kStrReviewExit);
  w.done.Setup(none, ScaleX(5), ScaleY(9), sp, 0xFF000000u);
  w.done.Show(NetIsActive());
  w.view3d.Setup(none, cw, ch, sp, 0xFF000000u);
  w.view3d.SetTextId(kStrReview3dView);
  w.on3d.Setup(none, cw, ch, 0, true);
  w.on3d.SetCaptionId(kStrReview3dOn);
  w.on3d.checked = true;
  const auto lists = [&](GuiDropList* l, const char* const* items, int n, int selection) {
    *l = GuiDropList(4, 64);
    l->Setup(none, n, cw, ch, sp);
    l->AddItems(items, n);
    l->SetSelection(selection);
  };
  const char* const views[] = {"Full Course", "Single Leg", "Comments"};
  const char* const contents[] = {"Split Times", "Total Times", "Splits + Total", "None"};
  const char* const spacings[] = {"Fixed", "Time", "Dist"};
  // LoadCommentAndRating counts on this order when it turns a rating into an entry with 6 - r.
  const char* const ratings[] = {"rating", "***** 5", "****  4", "***   3", "**    2", "*     1"};
  lists(&w.viewList, views, 3, g_state.flags.view);
  lists(&w.contentList, contents, 4, g_state.flags.content);
  lists(&w.spacingList, spacings, 3, g_state.flags.spacing);
  lists(&w.ratingList, ratings, 6, 0);
  w.ratingList.Show(false);
  for (GuiButton& b : w.header) {
    b = GuiButton();
    b.Setup(none, ScaleX(7), ch, ScaleY(2), 0xFFFFFFFFu);
    b.Show(false);
  }
  w.rowScroll = GuiScrollBar();
  w.rowScroll.Setup(none, none, ScaleY(20), true, false);
  w.colScroll = GuiScrollBar();
  w.colScroll.Setup(none, none, ScaleX(20), false, false);
  w.tableTip = GuiTooltip();
  w.tableTip.Setup(none, ScaleX(7), ch, ScaleY(2), 0);
  w.tableTip.alignment = kAlignLeft;
  // One tip for every cell: moving to another cell starts its wait again.
  w.tableTip.hideOnTextChange = true;
  w.accept.Setup(none, cw, ch, sp, 0xFF000000u);
  w.accept.SetTextId(kStrOk);
  w.cancel.Setup(none, cw, ch, sp, 0xFF000000u);
  w.cancel.SetTextId(kStrCancel);
  w.all.Setup(none, cw, ch, sp, 0xFF000000u);
  w.all.SetText("All");
  w.none.Setup(none, cw, ch, sp, 0xFF000000u);
  w.none.SetText("None");
  w.firstRun.Setup(none, cw, ch, sp, 0xFF000000u);
  w.firstRun.SetText("1st Run");
  w.colouring = GuiDropList(4, 64);
  w.colouring.Setup(none, 4, cw, ch, sp);
  const uint32_t colourings[] = {kStrReviewColourOwn, kStrReviewColourFinish, kStrReviewColourPosition,
                                 kStrReviewColourLeg};
  w.colouring.AddItemIds(colourings, 4);
  // The colour mode can be as high as kRouteColourNone when decoded, but the list has only four
  // entries.
  w.colouring.SetSelection(std::min(g_state.flags.colourMode, 3));
  w.listScroll = GuiScrollBar();
  w.listScroll.Setup(none, none, ScaleY(20), true, false);
  // 5. The snapshot texture is made from the frame when the dialog opens.
  g_ready = true;
  InitLog("done InitCourseReview2\n");
  return true;
}

// May be called twice or after a failed start: each texture is tested and set to null, and the
// world is unloaded only if the review loaded it.
void uninitCourseReview() {
  UnloadOwnWorld();
  for (gfx::Texture*& t : g_widgets.images) {
    if (t) t->Release();
    t = nullptr;
  }
  if (g_widgets.snapshot) g_widgets.snapshot->Release();
  g_widgets.snapshot = nullptr;
  // Takes back the request for a snapshot so that it does not run after the review has closed. A
  // callback set by someone else stays.
  if (g_grabSurface == GrabSnapshot) g_grabSurface = nullptr;
  if (g_ready) {
    ClearFocusAndCapture();
    SetMouseClamp(true);
    g_widgets.comment.clear();
  }
  g_ready = false;
  // The race's own map shows every runner plainly again.
  SetMapviewDimFinished(false);
  uninitResults2();
}

bool InvalidateCourseReview() {
  InvalidateMapview();
  return true;
}

bool RestoreCourseReview(gfx::Device* device) { return RestoreMapview(device); }

void SetReviewSource(const char* pattern, const char* eventPath, const char* day) {
  CopyText(g_routePattern, sizeof g_routePattern, pattern ? pattern : "");
  CopyText(g_worldEvent, sizeof g_worldEvent, eventPath ? eventPath : "");
  CopyText(g_worldDay, sizeof g_worldDay, day ? day : "");
}
const char* GetReviewRoutePattern() { return g_routePattern; }

// Prepares the review for one course after InitCourseReview. The dividers are kept from before,
// while the clock, drags, scrolls and dialogs start over. The routes should be loaded already, as
// the selection and the first row are taken from them.
void ResetCourseReview(gfx::Device* device, const char* eventPath, const char* day, const char* courseName,
                       int endTime) {
  ReviewState& s = g_state;
  ReviewWidgets& w = g_widgets;
  // 1.
  s.flags = DecodeReviewFlags(g_options.reviewFlags);
  s.speed = 1 << s.flags.speedShift;
  s.zoomCur = s.zoomTarget = 1;
  for (float& c : s.camTarget) c = 0;
  s.yawCur = s.yawTarget = s.pitchCur = s.pitchTarget = 0;
  s.mapDrag = s.viewDrag = s.tableDrag = false;
  s.divider = kDividerNone;
  s.t = 0;
  s.resultsShown = s.resultsAvailable = false;
  s.listOpen = s.listOpenRequest = false;
  s.leaveRequest = false;
  s.selected = 0;
  s.viewCur = s.viewTarget = 1;
  s.tableScale = 1;
  s.tableFitted = false;
  s.rowScroll = s.colScroll = 0;
  s.endCountdown = 5;
  w.rowScroll.SetPosition(0);
  w.colScroll.SetPosition(0);
  // 2.
  const std::string E = eventPath ? eventPath : "", D = day ? day : "", C = courseName ? courseName : "";
  // The pattern matches the course's result files, and event and day are kept for LoadReviewWorld.
  // With one of the names missing, the source set earlier through SetReviewSource stays.
  if (!E.empty() && !D.empty() && !C.empty()) SetReviewSource((E + "/" + D + "/results/" + C + "_*").c_str(), E.c_str(), D.c_str());
  w.results.Show(false);
  if (!NetIsActive() && g_options.playerName[0] && !E.empty() && !D.empty() && !C.empty()) {
    if (BuildSoloResults(device, g_options.playerName, E.c_str(), D.c_str(), C.c_str(), endTime)) {
      w.results.Show(true);
      s.resultsShown = s.resultsAvailable = true;
    }
  }
  // 3.
  const int count = CountRoutes();
  for (int i = 0; i < count; ++i)
    if (IsRouteSelected(i)) {
      s.selected = i;
      break;
    }
  if (NetIsActive()) {
    // In a network game the local player's slot replaces the selection found in the list.
    s.selected = NetGetLocalPlayerIndex();
    ChatScrollToEnd();
  }
  // Leaves three rows above the selected one: slot 10 scrolls by 7 rows, and slots 0 to 3 do not
  // scroll at all.
  const int rows = std::max(s.selected - 3, 0);
  s.rowScroll = rows * ReviewRowHeight(s.flags.content == 2);
  w.rowScroll.SetPosition(s.rowScroll);
  ClearRouteSelection();
  SetRouteSelected(s.selected, true);
  LoadCommentAndRating(s.selected);
  // 4.
  s.playing = true;
  SetRouteColourMode(0, 0);
  SetRouteColourMode(s.flags.colourMode, 0);
  SetReviewLegCamera(1);
  s.headingTarget = s.headingCur;
  // 5.
  if (NetIsActive()) s.t = float(GetLongestRouteTime());
}

// Centres the map on the middle of a leg and turns it along the leg. Leg 1 runs from the start to
// the first control; without a course, or with a leg outside the course, nothing changes.
void SetReviewLegCamera(int leg) {
  if (!g_course) return;
  const int count = CoursePointCount(*g_course);
  if (leg < 1 || leg >= count) return;
  const CourseControl* a = CoursePoint(*g_course, leg - 1);
  const CourseControl* b = CoursePoint(*g_course, leg);
  if (!a || !b) return;
  g_state.mapX = (a->x + b->x) / 2;
  g_state.mapZ = (a->z + b->z) / 2;
  g_state.headingCur = g_state.headingTarget = std::atan2(b->z - a->z, b->x - a->x);
  const float dx = b->x - a->x, dy = b->height - a->height, dz = b->z - a->z;
  float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Two points in the same place would otherwise divide by zero below.
  if (length < 1) length = 1;
  // Aims at a leg about 200 pixels long: 400 units give a zoom of 0.5. Legs under 200 units stop
  // at 1 and those over 1600 at 0.125.
  g_state.zoomTarget = std::clamp(200 / length, 0.125f, 1.0f);
}

bool LoadReviewWorld() {
  g_state.loading = true;
  g_state.loadProgress = 0;
  // InitTin3D reports back through ReviewLoadProgress, which redraws the review during the load;
  // loading and loadProgress are there for that picture.
  const bool ok = InitTin3D(0, g_worldEvent, g_worldDay, ReviewLoadProgress,
                            RACE_ANIMALS_OFF | RACE_NO_HELP_TIPS | RACE_REVIEW_WORLD | kRaceSetupBits);
  g_state.loading = false;
  g_state.loadProgress = 0;
  // Set even after a failure, because UnloadOwnWorld does nothing without it and what was loaded
  // so far has to be released.
  g_state.worldLoaded = true;
  if (!ok) {
    InitLog("the review's 3-D world did not load\n");
    UnloadOwnWorld();
  }
  return ok;
}

void ReviewLoadProgress(gfx::Device* device, float fraction) {
  g_state.loadProgress = std::clamp(fraction, 0.0f, 1.0f);
  if (g_placeholderTextures) return;
  plat::Display* d = GetMainWindow();
  if (!d || !d->HasGlContext()) return;
  RenderCourseReview(device, 0.1f);
  if (device) device->ForgetAppliedState();
  d->Present();
}

void DeleteReviewRoute(int button) {
  if (button != 0) return;
  const int s = g_state.selected;
  const char* file = GetRouteFileName(s);
  if (!RouteSelected(s) || !file || !file[0]) return;
  if (!plat::IsSafeRelativePath(file)) {
    InitLog("route file refused, outside the base folder: [%s]\n", file);
    return;
  }
  std::remove(file);
  // Reading the list again renumbers the slots, so the selection is checked against the new count
  // before it is used.
  LoadRoutes(g_routePattern, false);
  const int count = CountRoutes();
  if (count == 0) {
    // With no route left there is nothing to review; the next FrameMoveCourseReview sees the
    // request, unloads the world and returns -1.
    g_state.leaveRequest = true;
    return;
  }
  // The same slot number now stands for the route that moved up; only after deleting the last one
  // does the selection step back.
  if (g_state.selected >= count) g_state.selected = count - 1;
  SelectRoute(g_state.selected);
  SetRouteColourMode(g_state.flags.colourMode, g_state.t);
}

// Runs the route list dialog for one frame and returns 1 for OK, -1 for Cancel or Escape and 0
// while it stays open. Colour changes apply at once to the routes, a colour of 0 marking a route
// as switched off.
int UpdateReviewFilters(float dt) {
  ReviewWidgets& w = g_widgets;
  if (w.accept.Update(dt) == kClickClicked) return 1;
  if (w.cancel.Update(dt) == kClickClicked || g_keyPressed[kKeyEscape]) return -1;
  w.listScroll.Update();
  if (w.colouring.Update()) {
    g_state.flags.colourMode = std::clamp(w.colouring.selection, 0, 3);
    SetRouteColourMode(g_state.flags.colourMode, g_state.t);
    StoreFlags();
  }
  const int count = CountRoutes();
  if (w.all.Update(dt) == kClickClicked)
    for (int i = 0; i < count; ++i)
      if (IsRouteValid(i) && GetRouteColour(i) == 0) UpdateRouteColour(i, g_state.t);
  if (w.none.Update(dt) == kClickClicked)
    for (int i = 0; i < count; ++i) SetRouteColour(i, 0);
  if (w.firstRun.Update(dt) == kClickClicked)
    for (int i = 0; i < count; ++i) {
      if (!IsRouteValid(i)) continue;
      if (GetRouteRunNumber(i) == 1) UpdateRouteColour(i, g_state.t);
      else SetRouteColour(i, 0);
    }
  // A click counts for the rows only when no widget has the focus or the mouse, so choosing from
  // the open colour list does not also switch the route behind it.
  if (g_mousePressed[0] && !g_focusWidget && !g_captureWidget) {
    const int row = ReviewRouteListRowAt(g_mouseX, g_mouseY);
    if (row >= 0 && IsRouteValid(row)) {
      if (GetRouteColour(row)) SetRouteColour(row, 0);
      else UpdateRouteColour(row, g_state.t);
    }
  }
  return 0;
}

// Moves the review on by one frame; 0 means stay and -1 means leave. The order matters: a dialog
// or drag that returns early keeps the parts below from seeing the same click or key.
int FrameMoveCourseReview(gfx::Device* device, float dt) {
  ReviewState& s = g_state;
  ReviewWidgets& w = g_widgets;
  // 1.
  if (s.leaveRequest) {
    s.leaveRequest = false;
    UnloadOwnWorld();
    return -1;
  }
  if (!g_ready) return -1;
  // 2.
  if (s.listOpenRequest) {
    s.listOpenRequest = false;
    s.listOpen = true;
    ClearFocusAndCapture();
    return 0;
  }
  // 3.
  if (s.resultsShown) {
    if (UpdateResults2(dt) != 0) {
      s.resultsShown = false;
      ClearFocusAndCapture();
    }
    return 0;
  }
  const int W = std::max(g_screenWidth, 1), H = std::max(g_screenHeight, 1);
  LayoutReviewWidgets(W, H);
  // 4.
  if (s.listOpen) {
    const int r = UpdateReviewFilters(dt);
    if (r != 0) {
      s.listOpen = false;
      ClearFocusAndCapture();
    }
    return 0;
  }
  // 5.
  if (g_messageBox && g_messageBox->Update(dt) == 1) return 0;
  if (NetIsActive()) ChatSendInput();
  // 6.
  if (HandleDividers()) return 0;
  // 7.
  const ReviewLayout l = ComputeReviewLayout(W, H, s.splitX, s.splitY1, s.splitY2, NetIsActive());
  const bool network = NetIsActive();
  // 8.
  ControlBar(dt);
  // 9.
  w.rowScroll.Update();
  w.colScroll.Update();
  s.rowScroll = w.rowScroll.position;
  s.colScroll = w.colScroll.position;
  AdvanceRouteReplay(dt);
  // 10.
  const float longest = float(GetLongestRouteTime());
  // The clock moves before the shown parts are chosen, so the legs, offsets and colours belong to
  // the new t.
  AdvanceReviewClock(&s, dt, longest, network, GetRouteEndTime(s.selected), IsRouteFinished(s.selected));
  // 11.
  ApplyReviewShownParts(&s);
  // 12.
  if (network) w.results.Show(false);
  if (w.results.Update(dt) == kClickClicked && s.resultsAvailable) {
    s.resultsShown = true;
    return 0;
  }
  // 13.
  if (w.routeList.Update(dt) == kClickClicked) {
    g_grabSurface = GrabSnapshot;
    s.listOpenRequest = true;
    return 0;
  }
  // 14.
  const bool allDone = DedicatedServerCountdown(dt);
  // 15.
  if (w.exit.Update(dt) == kClickClicked || g_keyPressed[kKeyEscape] || allDone) {
    if (g_keyPressed[kKeyEscape]) PlayClickSound();
    UnloadOwnWorld();
    return -1;
  }
  // 16.
  w.done.Show(network);
  if (w.done.Update(dt) == kClickClicked && network) NetSetLocalMapMismatch();
  // 17.
  const bool showButton = !IsTin3DReady() && RouteSelected(s.selected) && RouteHasSamples(s.selected);
  w.view3d.Show(showButton);
  w.on3d.Show(IsTin3DReady());
  if (showButton && w.view3d.Update(dt) == kClickClicked) {
    StartReviewWorld();
    return 0;
  }
  if (IsTin3DReady()) w.on3d.Update();
  // 18.
  Lists();
  // 19.
  RankButtons(dt);
  // 20.
  w.trash.Show(!network);
  if (w.trash.Update(dt) == kClickClicked) OpenDeleteQuestion();
  if (!network) HeaderButtons(dt);
  w.tableTip.Update(dt);
  // Gathers the changes of the widgets above into the options in one place. A frame that returned
  // earlier does not store them, but the next full frame does.
  StoreFlags();
  // 21.
  Follow3D();
  // 22.
  Ease(dt, l);
  // 23. - 28.
  if (!g_captureWidget) {
    MapPanelMouse(l);
    ViewPanelMouse(l);
    TableMouse();
  }
  // Keys and wheel come after Ease, so what they change is seen in the shown values from the next
  // frame on.
  Keys(dt);
  Wheel(l);
  (void)device;
  return 0;
}
