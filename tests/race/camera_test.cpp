// The race's eye over a table of runner states with fixed frame times (map in hand, first
// person, the chase camera trailing or snapping, positions gone astray), and the map view:
// zoom held within its range, the short way round, leg views.
#include "race/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/course.h"
#include "race/race.h"
#include "race/race_display.h"
#include "race/race_step.h"
#include "race/runner_motion.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    FillOptionsDefaults(&g_options);
    texList.clear();  // no ground: heights answer -1000
    ResetInputState();
    LoadDefaultBindings(1);
    std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
    g_mapInHand = g_mapMode = 0;
    g_fps = 60;
    g_viewPitch = 0;
  }
  void TearDown() override {
    g_options.flags &= ~uint32_t(OPTION_FIRST_PERSON);
    g_mapInHand = g_mapMode = 0;
    g_fps = 1;
    ResetInputState();
  }
  void Runner(float x, float y, float z, float heading, float pitch, float speed) {
    RunnerMotion& r = g_playerMotion;
    r.x = x, r.y = y, r.z = z, r.heading = heading, r.pitch = pitch, r.speed = speed;
  }
  static void Eye(float x, float y, float z) { g_viewerPos[0] = x, g_viewerPos[1] = y, g_viewerPos[2] = z; }
};

TEST_F(Camera, EyeForEachRunnerState) {
  struct Case {
    const char* what;
    bool mapInHand, firstPerson;
    float heading, pitch, speed;
    float eye[3];   // where the eye starts
    float want[3];  // where it is after one step of 1/60 s
    float heading2, pitch2;
  };
  const float h = 0.5f, c = std::cos(h), s = std::sin(h);
  const Case cases[] = {
      {"map in hand", true, false, h, 0.3f, 2, {5, 5, 5}, {10 - 0.1f * c, 21.5f, 20 - 0.1f * s}, h, kMapInHandPitch / 2},
      {"first person", false, true, h, 0.3f, 2, {5, 5, 5}, {10, 21.5f, 20}, h, 0.3f},
      // Behind the runner already: the chase camera stays put and looks at the head.
      {"chase, settled", false, false, 0, 0, 2, {7, 22, 20}, {7, 22, 20}, 0, 0},
      // Running backwards snaps to the target 3 behind, 2 up.
      {"chase, backwards", false, false, 0, 0, -1, {30, 40, 50}, {7, 22, 20}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Runner(10, 20, 20, k.heading, k.pitch, k.speed);
    g_mapInHand = k.mapInHand;
    g_options.flags = k.firstPerson ? (g_options.flags | OPTION_FIRST_PERSON) : (g_options.flags & ~uint32_t(OPTION_FIRST_PERSON));
    g_viewPitch = 0;
    Eye(k.eye[0], k.eye[1], k.eye[2]);
    UpdateCamera(1.0f / 60);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g_viewerPos[i], k.want[i], 1e-4f) << i;
    EXPECT_NEAR(g_viewHeading, k.heading2, 1e-5f);
    EXPECT_NEAR(g_viewPitch, k.pitch2, 1e-5f);
  }
}

TEST_F(Camera, ChaseCameraTrailsByAQuarterSecondAtAnyFrameRate) {
  for (float fps : {20.0f, 60.0f, 200.0f}) {
    g_fps = fps;
    Runner(0, 0, 0, 0, 0, 3);
    Eye(-3 - 8, 2, 0);  // 8 behind the target
    UpdateCamera(1 / fps);
    EXPECT_NEAR(g_viewerPos[0], -11 + 8 / (0.25f * fps), 1e-4f) << fps;
  }
  // A frame rate below 4 moves the whole way.
  g_fps = 1;
  Eye(-11, 2, 0);
  UpdateCamera(1);
  EXPECT_NEAR(g_viewerPos[0], -3, 1e-5f);
}

TEST_F(Camera, MapInHandPitchSettlesInAFewCallsWhateverTheFrameTime) {
  for (float dt : {0.005f, 0.1f}) {
    g_viewPitch = 0.4f;
    g_mapInHand = 1;
    Runner(1, 1, 1, 0, 0, 0);
    for (int i = 0; i < 8; ++i) UpdateCamera(dt);
    EXPECT_NEAR(g_viewPitch, -1.47f, 0.01f) << dt;
  }
}

TEST_F(Camera, AStrayEyeFallsBackToTheLastGoodOneAndFarOutGoesToTheOrigin) {
  g_options.flags |= OPTION_FIRST_PERSON;
  Runner(10, 2, 10, 0, 0, 0);
  Eye(3, 3, 3);
  UpdateCamera(0.1f);  // (3, 3, 3) was good
  Eye(0, 0, 0);        // as the course review can leave it
  const float origin[3] = {0, 0, 0};
  SetViewerPosition(origin, 1, 0.2f, 1.5f);
  EXPECT_FLOAT_EQ(g_viewerPos[0], 3);  // the eye that the last step found good
  EXPECT_FLOAT_EQ(g_viewHeading, 1);
  EXPECT_FLOAT_EQ(g_fovFactor, 1.5f);
  g_fovFactor = 1;

  Runner(200000, 0, 0, 0, 0, 0);
  UpdateCamera(0.1f);
  EXPECT_EQ(g_viewerPos[0], 0);
  EXPECT_EQ(g_viewerPos[1], 0);
  EXPECT_EQ(g_viewerPos[2], 0);
}

TEST_F(Camera, ZoomStaysInItsRangeUnderWheelKeysAndDrag) {
  g_mapView = MapViewState();
  g_mapMode = 1;
  for (int frame = 0; frame < 200; ++frame) {
    g_mouseWheel = 5;
    g_keyDown[42] = 1;   // Shift + Up: zoom in
    g_keyDown[200] = 1;
    UpdateMapMode(0.1f);
    SmoothMapView(0.1f);
  }
  EXPECT_FLOAT_EQ(g_mapView.zoom, kMapZoomMax);
  EXPECT_FLOAT_EQ(g_mapView.targetZoom, kMapZoomMax);
  ResetInputState();
  for (int frame = 0; frame < 200; ++frame) {
    g_mouseWheel = -5;
    g_mouseDown[0] = g_mouseDown[1] = 1;  // both buttons: drag zoom
    g_mouseDX = 300;
    UpdateMapMode(0.1f);
  }
  EXPECT_FLOAT_EQ(g_mapView.zoom, kMapZoomMin);
  // The zoom keys clamp the target too.
  ResetInputState();
  const int zoomOut = g_keyBindings[ACTION_MAP_ZOOM_OUT].primary;
  ASSERT_GT(zoomOut, 0);
  for (int frame = 0; frame < 20; ++frame) {
    g_keyPressed[zoomOut] = 1;
    SmoothMapView(0.01f);
  }
  EXPECT_FLOAT_EQ(g_mapView.targetZoom, kMapZoomMin);

  // In map mode a zoom key's target survives the next frames and the zoom eases to it.
  ResetInputState();
  g_mapView = MapViewState();
  const int zoomIn = g_keyBindings[ACTION_MAP_ZOOM_IN].primary;
  g_keyPressed[zoomIn] = 1;
  UpdateMapMode(0.02f);
  SmoothMapView(0.02f);
  g_keyPressed[zoomIn] = 0;
  for (int frame = 0; frame < 100; ++frame) {
    UpdateMapMode(0.02f);
    SmoothMapView(0.02f);
  }
  // Both steps read the key in map mode, as the race step calls them.
  EXPECT_NEAR(g_mapView.zoom, 0.5f * 1.5f * 1.5f, 1e-3f);
}

TEST_F(Camera, MapPanAndRotationFollowTheMouse) {
  g_mapView = MapViewState();
  g_mapView.zoom = g_mapView.targetZoom = 0.5f;
  g_mouseDown[1] = 1;  // right button: pan
  g_mouseDX = 10;
  UpdateMapMode(0.016f);
  EXPECT_NEAR(g_mapView.centreX, 0, 1e-5f);   // rotation 0: x moves by dy only
  EXPECT_NEAR(g_mapView.centreZ, 20, 1e-5f);  // dx / zoom
  EXPECT_FLOAT_EQ(g_mapView.targetZ, g_mapView.centreZ);
  ResetInputState();
  g_mouseDown[0] = 1;  // left button: rotate
  g_mouseDX = 100;
  UpdateMapMode(0.016f);
  EXPECT_NEAR(g_mapView.rotation, 0.40799906f, 1e-5f);
  EXPECT_FLOAT_EQ(g_mapView.targetRotation, g_mapView.rotation);
  // Map key held: map mode ends, the map stays in the hand.
  ResetInputState();
  g_mapMode = g_mapInHand = 1;
  g_keyDown[g_keyBindings[ACTION_VIEW_MAP].primary] = 1;
  UpdateMapMode(0.016f);
  EXPECT_EQ(g_mapMode, 0);
  EXPECT_EQ(g_mapInHand, 1);
}

TEST_F(Camera, RotationEasesTheShortWayRound) {
  g_mapView = MapViewState();
  g_mapView.rotation = 1;
  g_mapView.targetRotation = 1 + 3.5f;
  SmoothMapView(0.01f);
  EXPECT_NEAR(g_mapView.targetRotation, 1 + 3.5f - 2 * kPi, 1e-5f);
  EXPECT_LT(g_mapView.rotation, 1);  // turning down, not up
  g_mapView.targetRotation = 1 - 3.5f;
  g_mapView.rotation = 1;
  SmoothMapView(0.01f);
  EXPECT_NEAR(g_mapView.targetRotation, 1 - 3.5f + 2 * kPi, 1e-5f);
}

TEST_F(Camera, LegKeysAimTheMapAtTheLeg) {
  const CourseControl points[3] = {{0, 0, 0, {}}, {100, 0, 0, {}}, {100, 0, 100, {}}};
  Course* saved = g_course;
  Course course(points, 3);
  g_course = &course;
  g_nextControl = 1;
  g_mapView = MapViewState();
  g_mapView.targetZoom = 1;
  g_keyPressed[g_keyBindings[ACTION_MAP_AFTER_NEXT].primary] = 1;  // the leg to control 2
  SmoothMapView(0);
  EXPECT_NEAR(g_mapView.targetRotation, kPi / 2, 1e-5f);
  EXPECT_NEAR(g_mapView.targetX, 100, 1e-4f);
  EXPECT_NEAR(g_mapView.targetZ, 100, 1e-4f);
  g_course = saved;
}

}  // namespace
