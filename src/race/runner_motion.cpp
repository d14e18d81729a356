/*
 * Moves the player's runner by one time step. UpdatePlayer reads ground and water at the old
 * position, turns the runner, derives a top speed from the slope, eases the speed towards it,
 * corrects the move for barriers and trees, and applies gravity before storing the new position.
 * The steps hand values on through RunnerMotion, so SlopeSpeed must set maxSpeed before
 * AccelerateRunner uses it. The footing state settled near the end governs turning, speed and
 * gravity in the next step.
 */
#include "race/runner_motion.h"

#include <cmath>

#include "app/game_time.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "race/help_tips.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/world_loading.h"
#include "services/hash.h"
#include "world/boundary.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/water_rings.h"
#include "world/trees.h"

RunnerMotion g_playerMotion = {};
MD2Model* g_playerModel = nullptr;
AnimState g_playerAnim;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSoundRange = 20.0f;

float g_mapHoldTime = 0;
float g_ringTimer = 0;

bool NearCamera(const RunnerMotion& m) {
  const float dx = m.x - g_viewerPos[0], dy = m.y - g_viewerPos[1], dz = m.z - g_viewerPos[2];
  return dx * dx + dy * dy + dz * dz < kSoundRange * kSoundRange;
}

}  // namespace

void SafeNormalize2D(float* x, float* z) {
  const float len = std::sqrt(*x * *x + *z * *z);
  if (!(len > 0)) {
    *x = *z = 0;
    return;
  }
  *x /= len;
  *z /= len;
}

void TurnRunner(float dt, RunnerMotion* m, bool turnLeft, bool turnRight, float mouseDX, float mouseDY,
                const float normal[3]) {
  const float s = g_options.mouseSensitivity;
  // Sensitivity 0 gives 1/362 radian per mouse count, 0.5 gives 1/187 and 1 gives 1/12.
  const float k = 1.0f / ((1.0f - s) * 350.0f + 12.0f);
  m->pitch += mouseDY * k;
  const float pitchMin = (g_options.flags & OPTION_FIRST_PERSON) ? kPitchMinFirstPerson : kPitchMin;
  // Clamped before a knock-down returns, so the look cannot wind up while lying down.
  if (m->pitch < pitchMin) m->pitch = pitchMin;
  if (m->pitch > kPitchMax) m->pitch = kPitchMax;
  if (m->state == kFootKnockedDown) return;
  m->heading -= mouseDX * k;
  if (turnLeft) m->heading += kKeyTurnRate * dt;
  if (turnRight) m->heading -= kKeyTurnRate * dt;
  if (m->heading > kTwoPi) m->heading -= kTwoPi;
  if (m->heading < -kTwoPi) m->heading += kTwoPi;
  if (std::fabs(m->heading) > 1e7f) m->heading = 0;

  // Side slopes pull the runner round towards the fall line.
  const float gx = normal ? normal[0] : 0, gz = normal ? normal[2] : 0;
  // (cx, cz) lies across the horizontal part of the normal, so the turn is 0 when heading along
  // that part and largest when crossing it. With gx = 0, gz = 0.5, heading 0 and speed 10 it is 10
  // * 0.25 * 0.05 = 0.125 radian per second.
  float cx = gz, cz = -gx;
  SafeNormalize2D(&cx, &cz);
  m->heading -= (std::cos(m->heading) * cx + std::sin(m->heading) * cz) * m->speed * (gx * gx + gz * gz) * dt * 0.05f;

  if (m->spinRate != 0) {
    m->spinAngle += dt * m->spinRate;
    // The angle starts with the opposite sign to the rate, so a positive product means it has
    // passed 0 and the spin is over. 6.28 at a rate of -12 takes about 0.52 seconds.
    if (m->spinAngle * m->spinRate > 0) m->spinAngle = m->spinRate = 0;
  }
}

void SlopeSpeed(RunnerMotion* m, const float* groundHeight, const float* waterHeight, const float normal[3]) {
  (void)waterHeight;
  const float h0 = groundHeight ? *groundHeight : GetGroundHeight(m->x, m->z, nullptr, nullptr);
  if (m->state == kFootSwimming) {
    m->maxSpeed = 0.5f;
    return;
  }
  const float h1 = GetGroundHeight(m->x + 0.1f * std::cos(m->heading), m->z + 0.1f * std::sin(m->heading), nullptr,
                                   nullptr);
  const float d = h1 - h0;
  if (d > 2) {
    m->maxSpeed = 0;  // a wall
    return;
  }
  m->slope = 10 * d;
  if (m->slope >= 2) {
    m->maxSpeed = 0;
  } else if (m->slope > -2) {
    // A bell curve with its peak of 16 at a slope of -0.35, slightly downhill. Level ground gives
    // u = 0.875 and about 10.7, a climb of 1 about 3.2. The cube of the normal's upright part also
    // slows running across a slope.
    const float u = 2.5f * (m->slope + 0.35f);
    const float gy = std::fabs(normal ? normal[1] : 1.0f);
    m->maxSpeed = 16.0f * (0.8f * std::exp2(-u * u) + 0.2f) * gy * gy * gy;
  }
}

void AccelerateRunner(float dt, RunnerMotion* m, bool forward, bool backward, int triangleFlags) {
  m->effort -= 0.5f * dt;
  if (m->effort < 0) m->effort = 0;
  // Bits 1 to 4 of the flags scale the top speed, from 0.5 at value 0 to 1.5 at 15.
  const int runnability = (triangleFlags >> 1) & 15;
  const float top = (float(runnability) * 0.06666667f + 0.5f) * m->maxSpeed;
  float target = 0;
  if (m->state != kFootKnockedDown) target = forward ? top : backward ? -top : 0.0f;
  m->speed += (target - m->speed) * dt * 2;
  // The easing above nears 0 without reaching it, so small speeds are cut off here. After the
  // finish this holds with the run key down too: at top 10 and dt 0.02 a standing runner gains 0.4
  // and loses it again.
  if ((g_raceState == kRaceFinished || (!forward && !backward)) && m->speed > -1 && m->speed < 1) m->speed = 0;
  if (m->speed < -0.5f || m->speed < -top) m->speed = std::fmax(-top, -0.5f);
}

// Returns 0 for no effect, 1 for a runner slowed or stopped, and 2 for a hard hit, which
// UpdateRunnerAnimState turns into a knock-down if the runner is on the ground.
int CollideRunnerWithTrees(bool isPlayer, float dt, RunnerMotion* m, float newPos[3]) {
  if (m->speed != 0) m->bushTimer -= dt;
  const float from[3] = {m->x, m->y + 0.5f, m->z};
  float to[3] = {newPos[0], newPos[1] + 0.5f, newPos[2]};
  // The runner's depth along the view, measured like the listed trees'.
  const float depth = (m->x - g_viewerPos[0]) * g_viewDir[0] + (m->z - g_viewerPos[2]) * g_viewDir[1];
  int result = 0;
  switch (CollideWithTrees(from, to, depth)) {
    case 2:
      // Allows one slowdown per 0.3 seconds of movement; without the timer the factor would apply
      // at each step, taking 10 to 2 and then 0.4.
      if (m->bushTimer < 0) {
        m->speed *= 0.2f;
        if (isPlayer) {
          const float f = 100 * RandFloat();
          PlayRaceSound(f < 40 ? kSoundBush1 : f < 70 ? kSoundBush2 : f < 90 ? kSoundBush3 : kSoundBush4);
        }
        m->bushTimer = 0.3f;
        result = 1;
      }
      break;
    case 1:
      if (m->speed > 11) {
        if (isPlayer) g_mapInHand = 0;  // knocked out of the hand
        if (NearCamera(*m)) PlayRaceSound(kSoundHit);
        if (isPlayer) TriggerHelpTip(3);
        result = 2;
      } else {
        const float old = std::fabs(m->speed);
        m->speed = 0;
        m->heading += float(int(Rand() % 200) - 100) * old * 0.0005f;
        result = 1;
      }
      break;
    default:
      break;
  }
  SegmentHitsTerrain(from, to);
  newPos[0] = to[0];
  newPos[1] = to[1] - 0.5f;
  newPos[2] = to[2];
  return result;
}

// Below 8 the curve lifts slow rates: speed 4 gives 1 - 0.6 * 0.6 = 0.64. Speed 0 gives 1, so a
// standing runner's rate is not 0.
float AnimRateFromSpeed(float speed) {
  float v = std::fabs(0.1f * speed);
  if (std::fabs(speed) < 8) v = 1 - (1 - v) * (1 - v);
  if (v == 0) v = 1;
  return v;
}

float GetRunnerAnimRate(const RunnerMotion& m) {
  if (m.state == kFootSwimming) return 1;
  float v = AnimRateFromSpeed(m.speed);
  if (m.slope < 0) v *= 1 + std::fabs(m.slope);
  else if (m.slope > 0) v *= 1 + 0.5f * std::fabs(m.slope);
  return v;
}

// The first switch settles the footing state and the second acts on the result, so a landing or
// fall shows in the same step. stateTimer is shared: time lying down, time since the last stroke,
// or a standing runner's wait.
uint8_t UpdateRunnerAnimState(bool isPlayer, float dt, RunnerMotion* m, MD2Model* model, AnimState* anim,
                              int collision, float hw, float hg, bool jumpHeld) {
  (void)isPlayer;
  m->airTimer -= dt;
  switch (m->state) {
    case kFootGround:
      if (collision == 2) {
        m->state = kFootKnockedDown;
        m->stateTimer = 0;
      } else if (hw - 1 > m->y) {
        m->state = kFootSwimming;
        m->stateTimer = 0;
      } else if (m->y > hg + 0.5f) {
        m->state = kFootAir;
      } else if (m->airTimer < 0 && jumpHeld) {
        m->state = kFootAir;
        m->vy = std::fmin(std::fmax(m->speed, 6.0f), 12.0f);
        if (m->speed > 16) {
          const float sign = (Rand() & 1) ? -1.0f : 1.0f;
          m->spinAngle = sign * 6.28f;
          m->spinRate = sign * -12.0f;
        }
      } else if (hg - 0.05f < m->y && m->y < hg + 0.05f) {
        // The last place on the ground, to which UpdatePlayer returns a runner who falls below
        // -100.
        m->footing[0] = m->x;
        m->footing[1] = m->y + 0.1f;
        m->footing[2] = m->z;
      }
      break;
    case kFootAir:
      // Refilled at each step in the air, so a held jump key works again only about half a second
      // after landing.
      m->airTimer = 0.5f;
      if (m->y < hg + 0.05f) m->state = kFootGround;
      break;
    case kFootKnockedDown:
      m->stateTimer += dt;
      if (m->stateTimer > 4) m->state = kFootGround;
      break;
    case kFootSwimming:
      if (hw - 1 < m->y && m->y < hg + 0.1f) m->state = kFootGround;
      break;
    default:
      break;
  }

  switch (m->state) {
    case kFootGround:
      if (m->speed != 0) {
        if (model) model->SetAnimation(anim, kActionRun, false);
        m->stateTimer = 0;
        if (model && anim && float(anim->currentFrame) > m->stepFrom && float(anim->currentFrame) < m->stepTo) {
          if (NearCamera(*m)) {
            const float wet = GetTerrainHeightEx(m->x, m->z, nullptr, nullptr, 1, 1, 1);
            PlayRaceSound(wet >= m->y || m->y <= hw ? kSoundFootstepWater : kSoundFootstep);
          }
          model->NextFootstepFrame(&m->stepFrom, &m->stepTo);
        }
      } else if (model && anim) {
        // The timer switches between two standing animations. Below 100 the stand animation is
        // kept on. At its end frame, with the wait used up, the idle one starts and 1000 keeps the
        // test below from replacing it, until the idle end frame sets a new wait.
        m->stateTimer -= dt;
        if (anim->currentFrame == model->GetAnimEndFrame(false) && m->stateTimer < 0) {
          model->SetAnimation(anim, kActionIdle, false);
          m->stateTimer = 1000;
        }
        if (anim->currentFrame == model->GetAnimEndFrame(true)) {
          m->stateTimer = 2 + 8 * RandFloat();
          anim->currentFrame = 21;
        }
        if (m->stateTimer < 100) model->SetAnimation(anim, kActionStand, false);
      }
      break;
    case kFootAir:
      if (model) model->SetAnimation(anim, kActionAir, false);
      break;
    case kFootKnockedDown:
      if (model) model->SetAnimation(anim, kActionKnockedDown, false);
      break;
    case kFootSwimming:
      if (model) model->SetAnimation(anim, kActionSwim, false);
      if (m->speed != 0) {
        m->stateTimer += dt;
        // A stroke comes sooner with the jump key held, and only in deep enough water.
        if (m->stateTimer > (jumpHeld ? 0.65f : 1.25f) && m->y < hw - 1.1f) {
          // This exceeds the swimming maximum of 0.5, so AccelerateRunner wears it down until the
          // next stroke. The upward 1 works against the sinking in UpdatePlayer.
          m->speed = 2;
          m->vy = 1;
          m->stateTimer = 0;
          if (NearCamera(*m)) PlayRaceSound(kSoundSwim);
          if (model) model->SetAnimation(anim, kActionSwim, true);
        }
      }
      break;
    default:
      break;
  }

  const float rate = GetRunnerAnimRate(*m);
  // The low two bits hold the state and the upper six the rate in sixteenths: a rate of 1.5 is 24,
  // stored as 96. A rate of 4 wraps to 0.
  m->animByte = uint8_t((m->state & 3) | ((int(std::floor(rate * 16)) & 63) << 2));
  return m->animByte;
}

void UpdatePlayer(float dt) {
  RunnerMotion* m = &g_playerMotion;
  // 1.
  float normal[3] = {0, 1, 0};
  int32_t flags = 0;
  const float hg = GetGroundHeight(m->x, m->z, normal, &flags);
  const float hw = GetWaterHeight(m->x, m->z);
  // 2.
  const float dy = g_options.invertMouse ? -float(g_mouseDY) : float(g_mouseDY);
  TurnRunner(dt, m, g_keyBindings[ACTION_TURN_LEFT].IsDown(), g_keyBindings[ACTION_TURN_RIGHT].IsDown(),
             float(g_mouseDX), dy, normal);
  // 3.
  SlopeSpeed(m, &hg, &hw, normal);
  // 4.
  AccelerateRunner(dt, m, g_keyBindings[ACTION_RUN].IsDown(), g_keyBindings[ACTION_BACK].IsDown(), flags);
  // 5.
  const float stride = std::cos(m->pitch) * m->speed * dt;
  const float moved[2] = {m->x + std::cos(m->heading) * stride, m->z + std::sin(m->heading) * stride};
  float pushed[2];
  PushOutOfBarriers(pushed, moved, 0);
  float pos[3] = {pushed[0], m->y, pushed[1]};
  // 6.
  const int r = CollideRunnerWithTrees(true, dt, m, pos);
  // 7.
  if (m->state == kFootSwimming) m->vy = std::fmax(m->vy - 2 * dt, -4.0f);
  else m->vy -= kGravity * dt;
  float ny = pos[1] + m->vy * dt;
  // Clearing vy on the ground keeps gravity from adding up while the runner stands or runs.
  if (ny < hg) {
    ny = hg;
    m->vy = 0;
  }
  pos[1] = ny;
  if (ny < -100) {
    pos[0] = m->footing[0];
    pos[1] = m->footing[1];
    pos[2] = m->footing[2];
    m->speed = m->maxSpeed = m->vy = 0;
  }
  // 8.
  for (int i = 0; i < 3; ++i) m->velocity[i] = dt > 0 ? (pos[i] - (&m->x)[i]) / dt : 0.0f;
  // Stored only after the loop above, which measures velocity from the old position. That loop
  // also relies on x, y and z being adjacent in RunnerMotion, in this order.
  m->x = pos[0];
  m->y = pos[1];
  m->z = pos[2];
  if (m->velocity[1] > 0) m->effort = std::fmin(m->effort + m->velocity[1] * 0.02f, 10.0f);
  // 9. The footing state runs with or without a model to animate.
  UpdateRunnerAnimState(true, dt, m, g_playerModel, &g_playerAnim, r, hw, hg, g_keyBindings[ACTION_JUMP].IsDown());
  // 10.
  const KeyBinding& mapKey = g_keyBindings[ACTION_VIEW_MAP];
  if (m->state == kFootKnockedDown) {
    g_mapHoldTime = 0;
  } else if (!g_mapInHand) {
    if (mapKey.IsPressed()) {
      g_mapInHand = 1;
      g_mapHoldTime = 0;
    }
  } else {
    if (mapKey.IsDown()) {
      CancelHelpTip(1);
      g_mapHoldTime += dt;
    }
    if (mapKey.IsReleased()) {
      // A tap leaves the map in hand when mapKeyToggle is set. The hold time of 100 then makes the
      // next release fail this test and put the map away. Without the option, each release puts it
      // away.
      if (g_mapHoldTime < 0.25f && g_options.mapKeyToggle) {
        g_mapMode = 1;
        g_mapHoldTime = 100;
      } else {
        g_mapInHand = 0;
      }
    }
  }
  if (g_mapInHand) DismissHelpTip(0);
  // 11.
  if (m->speed != 0 || g_mouseDX != 0 || g_mouseDY != 0) {
    // The timer runs only while the runner or the mouse moves, and the next ring follows after 0.2
    // to 0.6 seconds of that.
    g_ringTimer -= dt;
    if (g_ringTimer < 0 && hw > m->y + 0.1f && hw < m->y + 2) {
      AddWaterRing(m->x, hw + 0.01f, m->z);
      g_ringTimer = 0.2f + float(Rand() % 400) * 0.001f;
    }
  }
}
