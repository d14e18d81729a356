// The race's eye and the map's view: the eye follows the runner (looking down at the map
// in the hand, in first person, or as a chase camera), the course review can place it,
// and mouse, keys and race actions move, turn and zoom the map shown in the hand and in
// map mode, easing towards their targets.
#pragma once

// The map's view in world units: centre, rotation (radians), zoom (pixels per unit), each
// easing towards its target.
struct MapViewState {
  float centreX = 0, centreZ = 0, rotation = 0, zoom = 0.5f;
  float targetX = 0, targetZ = 0, targetRotation = 0, targetZoom = 0.5f;
};
extern MapViewState g_mapView;

constexpr float kMapZoomMin = 0.05f;
constexpr float kMapZoomMax = 2.0f;
// The pitch that looks down at the map held in the hand.
constexpr float kMapInHandPitch = -1.4726216f;

// The eye (g_viewerPos, g_viewHeading, g_viewPitch) from the local runner.
void UpdateCamera(float dt);
// The course review's own eye, with the same sanity rule as UpdateCamera.
void SetViewerPosition(const float position[3], float heading, float pitch, float fovFactor);
// Map mode: panning, zooming and turning the map from the mouse and the keys.
void UpdateMapMode(float dt);
// Easing towards the targets, and the map hot keys.
void SmoothMapView(float dt);

// The world loading's set-up: the map about the runner, then the eye settled on it.
void ResetCamera();
