/*
 * Advances the race by one frame, driven by g_raceState and the two flags g_raceMenuActive and
 * g_raceOver. A message box comes first, then the menu or the course review; while one of them
 * holds the frame, the code below does not run. Otherwise the countdown leads to the running
 * state, where the clock, punches and route samples are handled, and the finished state waits
 * before it opens the menu or review. Movement, camera and race keys follow at the end of the
 * frame. ResetRaceStep clears the state kept here and belongs before each race.
 */
#include "race/race_step.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "net/lobby.h"
#include "net/net_state.h"
#include "race/ai_guys.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/course_review.h"
#include "race/help_tips.h"
#include "race/race.h"
#include "race/race_menu.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "services/strings.h"
#include "ui/message_box.h"

uint8_t g_mapInHand = 0;
uint8_t g_mapMode = 0;
uint8_t g_showPath = 0;
float g_lastPunchTime = 0;
char g_hudCentreMessage[100] = "";
float g_hudCentreTimer = 0;

namespace {

constexpr int kKeyEscape = 1;
constexpr int kKeyGrave = 41;

// Far below a real countdown time, so the first countdown frame passes the comparison and sets the
// first second.
float g_lastCountdownSecond = -999999.0f;
float g_endTimer = 0;
int32_t g_frameCount = 0;
float g_frameTime = 0;
uint8_t g_chatShown = 0;
uint8_t g_chatInput = 0;

void CentreMessage(const char* text) {
  // A new message replaces one still showing and restarts the timer.
  CopyText(g_hudCentreMessage, sizeof g_hudCentreMessage, text);
  g_hudCentreTimer = 2;
}

// The guard covers a race left before its first running frame, which logs 0.0.
void LogAfps() { InitLog("afps: %.1f\n", g_frameTime > 0 ? float(g_frameCount) / g_frameTime : 0.0f); }

// The runner stops and stands, as at the end of a race.
void StandStill() {
  // Without a model only the animation is skipped; the speed is still cleared.
  if (g_playerModel) {
    g_playerModel->SetAnimation(&g_playerAnim, kActionStand, false);
    g_playerAnim.fraction = 0.5f;
  }
  g_playerMotion.speed = 0;
}

// Punching, splits and route samples use this clock. In a network race g_raceClock still advances,
// but they do not read it.
float RaceClock() { return NetIsActive() ? NetGetRaceClock() : g_raceClock; }

int RouteSlot() { return NetIsActive() ? NetGetLocalPlayerIndex() : g_playerRoute; }

// The course review's step; a review that did not build has nothing to show, so it ends.
int CourseReviewStep(gfx::Device* device, float dt) {
  return IsCourseReviewReady() ? FrameMoveCourseReview(device, dt) : -1;
}

void StartReview(gfx::Device* device, const char* event, const char* day, const char* course, int endTime) {
  if (IsCourseReviewReady()) ResetCourseReview(device, event, day, course, endTime);
}

}  // namespace

float GetLastCountdownSecond() { return g_lastCountdownSecond; }
float GetEndTimer() { return g_endTimer; }
bool IsChatShown() { return g_chatShown != 0; }
bool IsChatInputActive() { return g_chatInput != 0; }

// Leaves g_raceState, g_raceClock and g_nextControl as they are; they have to be set elsewhere.
void ResetRaceStep() {
  g_lastCountdownSecond = -999999.0f;
  g_endTimer = 0;
  g_lastPunchTime = 0;
  g_hudCentreMessage[0] = 0;
  g_hudCentreTimer = 0;
  g_frameCount = 0;
  g_frameTime = 0;
  g_mapInHand = 0;
  g_mapMode = 0;
  g_showPath = 0;
  g_chatShown = 0;
  g_chatInput = 0;
}

bool WithinPunchRadius(const RunnerMotion& runner, const CourseControl& control, bool isFinish) {
  // Height counts as much as ground distance. Offsets of 1, 1 and 1 give 3: too far for a control,
  // near enough for the finish.
  const float dx = runner.x - control.x, dy = runner.y - control.height, dz = runner.z - control.z;
  const float r2 = isFinish ? 4.0f : 1.0f;
  return dx * dx + dy * dy + dz * dz < r2;
}

bool FormatCountdownText(char* out, size_t size, const char* format, int seconds) {
  return FormatIntegers(out, size, format, &seconds, 1);
}

void QuitToCourseReview() {
  // A second call must not rebuild the review or report the finish again.
  if (g_raceOver) return;
  StartReview(g_pd3dDevice, "", "", "", 0);
  g_raceOver = 1;
  g_raceState = kRaceLeftForReview;
  NetSetLocalFinished();
  // Together with g_raceOver this sends the following frames to the course review instead of the
  // menu.
  g_raceMenuActive = 1;
}

void SetRaceStateLeaving() { g_raceState = kRaceLeftForReview; }

int FrameMoveTin3D(gfx::Device* device, float dt) {
  // 1.
  if (!g_tin3DReady) return -1;
  // 2. An open message box holds the whole race.
  if (!(g_raceMenuActive && g_raceOver) && g_messageBox && g_messageBox->Update(dt) == 1) return 0;

  // 3.
  if (g_raceMenuActive) {
    // The review keeps the frame while its step returns 0. Afterwards a server returns to the
    // lobby and a client leaves the network game, and both leave the race.
    if (g_raceOver) {
      if (CourseReviewStep(device, dt) == 0) return 0;
      if (NetIsActive()) {
        if (NetIsServer()) ReturnToLobby();
        else LeaveNetGame();
      }
      return -1;
    }
    const int r = FrameMoveInGameMenu(dt);
    if (r == -1) {
      if (g_gameMode == kModeQuickLeg) return -1;
      if (!NetIsActive()) SetRouteColour(g_playerRoute, 0xFFFF0000u);
      g_raceState = kRaceFinished;
      // With no time left on the timer, the next frame goes straight through the finished branch
      // to the review.
      g_endTimer = 0;
      StandStill();
      LogAfps();
      g_raceMenuActive = 0;
      LeaveNetGame();
      return 0;
    }
    if (r == 2 && !g_raceOver) {
      QuitToCourseReview();
      return 0;
    }
    return 0;
  }

  // 4. On the release, as in the running race: the menu closes on a release of its own.
  if (NetIsActive() && g_raceState == kRaceCountdown && g_keyReleased[kKeyEscape]) g_raceMenuActive = 1;

  // 5.
  if (g_raceState == kRaceCountdown) {
    // The race clock runs four times as fast as real time, so clock / 4 is the real seconds to the
    // start.
    if (!NetIsActive()) g_raceClock += 4 * dt;
    const float clock = RaceClock();
    const float t = clock / 4;
    if (t > g_lastCountdownSecond) {
      // Rounding up stores the next whole second, which gives one beep a second. At t = -2.5 this
      // stores -2, and the next beep comes once t passes -2.
      g_lastCountdownSecond = std::ceil(t);
      if (t >= 0) PlayRaceSound(kSoundBeep2);
      else if (g_lastCountdownSecond > -5) PlayRaceSound(kSoundBeep1);
    }
    if (clock >= 0) {
      g_raceState = kRaceRunning;
      g_raceClock = 0;
      g_lastPunchTime = 0;
      g_frameCount = 0;
      g_frameTime = 0;
    }
    // Only the camera moves before the start; the return keeps the runner, the map key and chat
    // out of the countdown.
    UpdateCamera(dt);
    return 0;
  }

  // 6.
  if (g_raceState == kRaceFinished) {
    // The wait leaves the finish on screen: 6 seconds after a full race, 3 after a quick leg, none
    // after quitting.
    g_endTimer -= dt;
    if (g_endTimer <= 0) {
      switch (g_gameMode) {
        case kModeSolo: {
          g_raceMenuActive = 1;
          const int endTime = IsRouteFinished(g_playerRoute) ? GetRouteEndTime(g_playerRoute) : 0;
          if (g_routeFilePath[0]) {
            // The run is saved before the routes are loaded again, so that it is on disk by then.
            SaveRoute(g_playerRoute, g_routeFilePath);
            LoadRoutes(g_routeFilePrefix, true);
          }
          // Without a review the next frame leaves the race, as it always did. Deleting a
          // run reloads exactly what was loaded here.
          StartReview(device, g_eventPath, g_dayName, g_courseName, endTime);
          if (g_routeFilePrefix[0]) SetReviewSource(g_routeFilePrefix, g_eventPath, g_dayName);
          g_raceOver = 1;
          return 0;
        }
        case kModeQuickLeg:
          g_raceMenuActive = 1;
          // In this state step 8 still moves the runner once the menu closes, but the clock,
          // punches and samples have stopped.
          g_raceState = kRaceQuickLegDone;
          return 0;
        default:
          g_raceMenuActive = 1;
          PlayRaceSound(kSoundLand);
          StartReview(device, "", "", "", 0);
          g_raceOver = 1;
          return 0;
      }
    }
  }

  // 7.
  if (g_raceState == kRaceRunning) {
    ++g_frameCount;
    g_frameTime += dt;
    // Reading the map offline slows the race to real time: a dt of 0.05 adds 0.05 instead of 0.2.
    // The AI guys get step / 4 and slow down by the same factor.
    const float step = (!NetIsActive() && g_mapMode) ? dt : 4 * dt;
    g_raceClock += step;
    UpdateAIGuys(step / 4);

    const int n = g_nextControl;
    const int count = g_course ? g_course->Count() : 0;
    bool finished = false, punched = false;
    const float clock = RaceClock();
    // Also false without a course, and after the finish, when n equals count.
    if (n >= 0 && n < count) {
      const bool isFinish = n + 1 == count;
      punched = WithinPunchRadius(g_playerMotion, g_course->GetControl(n), isFinish);
      // Two punches lie at least two recorded seconds apart.
      if (punched && g_gameMode == kModeSolo && n > 0)
        punched = GetRouteSplit(g_playerRoute, n - 1) < int32_t(std::floor(clock)) - 1;
      if (punched) {
        char text[32];
        std::snprintf(text, sizeof text, "Control %d", n);
        CentreMessage(text);
        PlayRaceSound(kSoundBeep3);
        g_nextControl = n + 1;
        if (g_nextControl == count) {
          CentreMessage("Finished");
          if (g_gameMode == kModeQuickLeg) {
            g_raceState = kRaceFinished;
            g_endTimer = 3;
            StandStill();
            LogAfps();
          } else {
            // The state changes only after the sample below, so the last sample carries both the
            // punch and the finish.
            finished = true;
          }
        }
        g_lastPunchTime = clock;
        // The runner is stopped at each punch and has to pick up speed again.
        g_playerMotion.speed = 0;
      }
    }
    const RunnerMotion& m = g_playerMotion;
    RecordRouteSample(RouteSlot(), clock, punched && g_gameMode != kModeQuickLeg, finished,
                      glm::vec3(m.x, m.y + 2, m.z), g_viewHeading, g_viewPitch);
    if (finished) {
      g_raceState = kRaceFinished;
      g_endTimer = 6;
      StandStill();
      LogAfps();
    }
    if (g_options.flags & OPTION_HELP_TIPS) UpdateHelpTips(dt);
    if (!g_mapInHand) {
      TriggerHelpTip(0);
      TriggerHelpTip(1);
      if (NetIsActive()) TriggerHelpTip(4);
    } else if (g_gameMode != kModeQuickLeg) {
      TriggerHelpTip(2);
    }
  }

  // 8.
  if (g_raceState == kRaceRunning || g_raceState == kRaceQuickLegDone) {
    if (g_gameMode == kModeQuickLeg) {
      SetRouteColour(g_playerRoute, g_showPath ? 0xFFFF0000u : 0u);
      // The map draws a route up to its replay time, which only the review advances.
      if (Route* r = GetRoute(g_playerRoute); r && !g_raceOver) r->replayTime = g_raceClock;
    }
    // Typing a chat message holds the runner and the map, while the clock and camera go on.
    if (!g_chatInput) {
      if (g_mapMode) UpdateMapMode(dt);
      else UpdatePlayer(dt);
    }
    SmoothMapView(dt);
  }

  // 9.
  UpdateCamera(dt);

  // 10.
  if (g_chatShown) ChatHandleInput(g_chatInput != 0);
  if (!g_chatInput) {
    if (g_keyReleased[kKeyEscape]) {
      PlayRaceSound(kSoundLand);
      g_raceMenuActive = 1;
    }
    if (g_keyBindings[ACTION_MOVE_MAP].IsReleased()) {
      DismissHelpTip(0);
      // g_mapInHand follows the new mode, so leaving map mode also lowers the map.
      g_mapMode = g_mapMode ? 0 : 1;
      g_mapInHand = g_mapMode;
    }
  }

  // 11.
  if (NetIsActive()) {
    if (g_keyPressed[kKeyGrave] && !g_chatInput) g_chatShown = !g_chatShown;
    // While text is being typed, step 10 skips Escape, so the key closes the chat without opening
    // the menu.
    if (g_keyReleased[kKeyEscape] && g_chatShown) {
      g_chatShown = 0;
      g_chatInput = 0;
    }
    if (g_keyBindings[ACTION_CHAT].IsPressed()) {
      g_chatShown = 1;
      g_chatInput = 1;
      DismissHelpTip(4);
    }
  }
  return 0;
}
