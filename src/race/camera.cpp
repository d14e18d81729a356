/*
 * Places the viewer during the race and moves the map view. UpdateCamera puts the eye at the
 * runner, just behind it with the map in hand, or trailing it in third person, where it eases on
 * from the previous position. The map view keeps a current and a target value for centre, rotation
 * and zoom. UpdateMapMode mostly sets both at once from mouse and arrow keys, while SmoothMapView
 * eases the current values towards the targets. ResetCamera starts both afresh from the player's
 * position.
 */
#include "race/camera.h"

#include <algorithm>
#include <cmath>

#include "app/game_time.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/course.h"
#include "race/help_tips.h"
#include "race/race.h"
#include "race/race_display.h"
#include "race/race_step.h"
#include "race/runner_motion.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"

MapViewState g_mapView;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205;

// ResetCamera puts this back to the origin, so a position from an earlier race is not brought
// back.
float g_lastGoodPos[3] = {0, 0, 0};

// A position the course review left at the origin, or one gone far astray, is replaced by
// the last good one.
void SanitizeViewer() {
  const float d2 = g_viewerPos[0] * g_viewerPos[0] + g_viewerPos[1] * g_viewerPos[1] + g_viewerPos[2] * g_viewerPos[2];
  // Written as a negated range so that a NaN, which fails every comparison, is replaced too. The
  // limits are about 0.03 and 3.2 million units from the origin.
  if (!(d2 >= 0.001f && d2 <= 1e13f)) {
    for (int k = 0; k < 3; ++k) g_viewerPos[k] = g_lastGoodPos[k];
  } else {
    for (int k = 0; k < 3; ++k) g_lastGoodPos[k] = g_viewerPos[k];
  }
}

void ClampZoom(float* z) { *z = std::clamp(*z, kMapZoomMin, kMapZoomMax); }

void ZoomKeys() {
  // Only the target changes; SmoothMapView brings the zoom itself along. In and then out leaves
  // 1.5 * 0.66 = 0.99 of the old zoom.
  if (g_keyBindings[ACTION_MAP_ZOOM_IN].IsPressed()) g_mapView.targetZoom *= 1.5f;
  if (g_keyBindings[ACTION_MAP_ZOOM_OUT].IsPressed()) g_mapView.targetZoom *= 0.66f;
  ClampZoom(&g_mapView.targetZoom);
}

// For moves that should take effect at once: with old targets, SmoothMapView would pull the view
// back.
void TargetsFollow() {
  g_mapView.targetX = g_mapView.centreX;
  g_mapView.targetZ = g_mapView.centreZ;
  g_mapView.targetRotation = g_mapView.rotation;
  g_mapView.targetZoom = g_mapView.zoom;
}

}  // namespace

void UpdateCamera(float dt) {
  (void)dt;
  SanitizeViewer();
  const RunnerMotion& r = g_playerMotion;
  const float c = std::cos(r.heading), s = std::sin(r.heading);
  float* eye = g_viewerPos;
  if (g_mapInHand) {
    eye[0] = r.x - 0.1f * c;
    eye[1] = r.y + 1.5f;
    eye[2] = r.z - 0.1f * s;
    g_viewHeading = r.heading;
    // Half the way each call: the same few frames at any frame rate.
    g_viewPitch += (kMapInHandPitch - g_viewPitch) * 0.5f;
  } else if (g_options.flags & OPTION_FIRST_PERSON) {
    eye[0] = r.x;
    eye[1] = r.y + 1.5f;
    eye[2] = r.z;
    g_viewHeading = r.heading;
    g_viewPitch = r.pitch;
  } else {
    // Uses the pitch from the previous call, as the new one is known only after the eye has moved.
    const float back = 3 * std::cos(g_viewPitch);
    const float target[3] = {r.x - back * c, r.y - 3 * std::sin(r.pitch) + 2, r.z - back * s};
    if (r.speed >= 0) {
      // About a quarter of a second to catch up, whatever the frame rate.
      const float steps = std::max(0.25f * g_fps, 1.0f);
      // At 60 frames a second there are 15 steps, so each call closes a fifteenth of the gap. The
      // minimum of 1 keeps the eye from overshooting at very low rates.
      for (int k = 0; k < 3; ++k) eye[k] += (target[k] - eye[k]) / steps;
    } else {
      for (int k = 0; k < 3; ++k) eye[k] = target[k];
    }
    const float g = GetGroundHeight(eye[0], eye[2], nullptr, nullptr);
    // Lifts the eye to 0.2 above the ground, but leaves it alone when it is more than 10 below.
    if (eye[1] < g + 0.2f && eye[1] >= g - 10) eye[1] = g + 0.2f;
    const float dx = r.x - eye[0], dz = r.z - eye[2];
    // Aims at a point 2 units above the runner. This comes after the ground lift so that the view
    // is taken from the final eye position.
    g_viewHeading = std::atan2(dz, dx);
    g_viewPitch = std::atan2(r.y + 2 - eye[1], std::sqrt(dx * dx + dz * dz));
  }
  // Also true for NaN. The origin set here counts as a bad position, so the next SanitizeViewer
  // restores the last good one.
  if (!(eye[0] >= -100000 && eye[0] <= 100000 && eye[2] >= -100000 && eye[2] <= 100000 && eye[1] >= -10000 &&
        eye[1] <= 10000))
    eye[0] = eye[1] = eye[2] = 0;
}

void SetViewerPosition(const float position[3], float heading, float pitch, float fovFactor) {
  for (int k = 0; k < 3; ++k) g_viewerPos[k] = position[k];
  // A position at the origin is not accepted: the last good one is used with the new heading and
  // pitch.
  SanitizeViewer();
  g_viewHeading = heading;
  g_viewPitch = pitch;
  g_fovFactor = fovFactor;
}

void UpdateMapMode(float dt) {
  MapViewState& v = g_mapView;
  const float dx = float(g_mouseDX), dy = float(g_mouseDY);
  const bool shift = IsShiftDown(), ctrl = IsCtrlDown();
  const bool left = g_mouseDown[0] != 0, right = g_mouseDown[1] != 0;
  // Working copies: the pan below uses the rotation and zoom from before this call's mouse input.
  float r = v.rotation, m = v.zoom;
  // 1.
  if ((ctrl && !shift) || (right && !left)) {
    // Turns the mouse movement by the map's rotation and scales it by the zoom, so the map follows
    // the hand. With rotation 0, zoom 2 and dx 10, centreZ grows by 5.
    v.centreX -= (dx * std::sin(r) - dy * std::cos(r)) / m;
    v.centreZ += (dx * std::cos(r) + dy * std::sin(r)) / m;
    v.targetX = v.centreX;
    v.targetZ = v.centreZ;
  }
  // 2.
  const float w = float(g_mouseWheel) * 120;
  if (w < 0) m *= std::pow(0.999f, -w);
  else if (w > 0) m *= std::pow(1.001f, w);
  // 3. Only a wheel or a drag sets the zoom outright: the zoom keys' target keeps easing.
  const bool drag = (shift && ctrl) || (left && right);
  if (drag) m -= (dx + dy) / 600;
  if (drag || w != 0) {
    ClampZoom(&m);
    v.zoom = m;
    v.targetZoom = m;
  }
  // 4.
  if ((shift && !ctrl) || (left && !right)) {
    r += (dx + dy) * 0.0040799906f;
    v.rotation = r;
    v.targetRotation = r;
  }
  // 5.
  const bool up = g_keyDown[kKeyUp], down = g_keyDown[kKeyDown], kl = g_keyDown[kKeyLeft], kr = g_keyDown[kKeyRight];
  if (up || down || kl || kr) {
    if (!shift) {
      // Divided by the zoom so that the map slides at the same speed on screen at any scale. With
      // dt 0.02 and zoom 1.5 the step is 2 units.
      const float step = 150 * dt / v.zoom;
      const float fx = std::cos(v.rotation) * step, fz = std::sin(v.rotation) * step;
      if (up) v.centreX += fx, v.centreZ += fz;
      if (down) v.centreX -= fx, v.centreZ -= fz;
      // Left is the forward step turned by a quarter, (-fz, fx), and right is its opposite;
      // opposite keys held together cancel out.
      if (kl) v.centreX += -fz, v.centreZ += fx;
      if (kr) v.centreX -= -fz, v.centreZ -= fx;
    } else {
      // Multiplying and dividing by the same factor keeps the two keys exact opposites.
      if (up) v.zoom *= 5 * dt + 1;
      if (down) v.zoom /= 5 * dt + 1;
      if (kl) v.rotation += dt * kPi / 2;
      if (kr) v.rotation -= dt * kPi / 2;
      ClampZoom(&v.zoom);
    }
    TargetsFollow();
  }
  // 6.
  ZoomKeys();
  // 7. Only map mode ends; the map stays up while the map key is held.
  if (g_keyBindings[ACTION_VIEW_MAP].IsDown()) g_mapMode = 0;
}

void SmoothMapView(float dt) {
  MapViewState& v = g_mapView;
  // 1.
  v.centreX += (v.targetX - v.centreX) * dt * 10;
  v.centreZ += (v.targetZ - v.centreZ) * dt * 10;
  // 2. The short way round.
  if (v.targetRotation - v.rotation > kPi) v.targetRotation -= 2 * kPi;
  else if (v.targetRotation - v.rotation < -kPi) v.targetRotation += 2 * kPi;
  // The target was moved by a full turn if needed. From rotation 0.1 to target 6.0 the gap is 5.9,
  // so the target becomes about -0.28 and the map turns back by 0.38 instead.
  v.rotation += (v.targetRotation - v.rotation) * dt * 5;
  v.zoom += (v.targetZoom - v.zoom) * dt * 5;
  // 3.
  if (g_keyBindings[ACTION_MAP_ROTATE_A].IsPressed()) v.targetRotation += (0.25f * RandFloat() + 0.75f) * kPi / 8;
  // A RandFloat of 0.5 gives 0.875 of 22.5 degrees, about 19.7. Only the target turns, and the
  // next calls ease towards it.
  if (g_keyBindings[ACTION_MAP_ROTATE_B].IsPressed()) v.targetRotation -= (0.25f * RandFloat() + 0.75f) * kPi / 8;
  // 4.
  const bool nudge[4] = {g_keyBindings[ACTION_MAP_FORWARD].IsPressed(), g_keyBindings[ACTION_MAP_BACK].IsPressed(),
                         g_keyBindings[ACTION_MAP_LEFT].IsPressed(), g_keyBindings[ACTION_MAP_RIGHT].IsPressed()};
  if (nudge[0] || nudge[1] || nudge[2] || nudge[3]) {
    const float r = v.rotation, m = v.zoom;
    // A RandFloat of 0.5 gives 31.25 units at zoom 1. The two parts draw their own random numbers,
    // so the push strays a little from the map's heading.
    const float a = (RandFloat() + 0.75f) * 0.25f * std::cos(r) * 100 / m;
    const float b = (RandFloat() + 0.75f) * 0.25f * std::sin(r) * 100 / m;
    const float j = (RandFloat() - 0.5f) * kPi / 64;
    // In the order of nudge: forward, back, left, right.
    const float moves[4][2] = {{a, b}, {-a, -b}, {-b, a}, {b, -a}};
    for (int i = 0; i < 4; ++i) {
      if (!nudge[i]) continue;
      v.centreX += moves[i][0];
      v.centreZ += moves[i][1];
      v.rotation += j;
    }
    // The nudge has already moved the view itself, so the targets are set to match. The zoom
    // target is left out and goes on easing.
    v.targetX = v.centreX;
    v.targetZ = v.centreZ;
    v.targetRotation = v.rotation;
  }
  // 5.
  int n = 0;
  if (g_keyBindings[ACTION_MAP_NEXT].IsPressed()) n = g_nextControl;
  else if (g_keyBindings[ACTION_MAP_AFTER_NEXT].IsPressed()) n = g_nextControl + 1;
  if (n > 0) CancelHelpTip(2);
  // Comes after the nudges, so the leg view decides the targets when both are pressed. Only
  // targets are written, and the map glides there.
  if (n > 0 && g_course) g_course->GetLegViewPoint(n, &v.targetX, &v.targetZ, &v.targetRotation, v.targetZoom);
  // 6.
  ZoomKeys();
}

void ResetCamera() {
  const RunnerMotion& r = g_playerMotion;
  g_mapView = MapViewState();
  g_mapView.centreX = g_mapView.targetX = r.x;
  g_mapView.centreZ = g_mapView.targetZ = r.z;
  g_mapView.rotation = g_mapView.targetRotation = r.heading;
  for (int k = 0; k < 3; ++k) g_lastGoodPos[k] = 0;
  // Repeated so that the eased values can close in before the first frame. With the map in hand
  // the pitch gap halves ten times, to about a thousandth.
  for (int i = 0; i < 10; ++i) UpdateCamera(0.1f);
}
