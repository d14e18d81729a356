// A runner's movement over the terrain: turning and looking, the speed a slope allows,
// acceleration by runnability, trees and bushes, the boundary and barriers, gravity,
// jumping and swimming, and the footing state with its animations and sounds. The local
// runner is g_playerMotion; computer runners hold their own RunnerMotion.
#pragma once
#include <cstdint>

#include "models/md2_model.h"

enum Footing : uint8_t { kFootGround = 0, kFootAir = 1, kFootSwimming = 2, kFootKnockedDown = 3 };

struct RunnerMotion {
  float x, y, z;     // the feet
  float heading;     // from +x towards +z, within +-2 pi
  float pitch;       // look angle, up positive
  float spinAngle;   // extra model turn during a jump spin
  float spinRate;    // radians per second winding spinAngle back to 0
  float speed;       // along the heading; negative backwards
  float maxSpeed;    // what the slope allows
  float vy;
  float slope;       // rise over run just ahead
  float effort;      // 0..10
  uint8_t state;     // Footing
  float velocity[3]; // movement of the last step over its time
  uint8_t animByte;  // state in bits 0-1, floor(animation rate x 16) in bits 2-7
  float stateTimer;  // knocked-down time, swim-stroke timer or idle timer
  float stepFrom, stepTo;  // frame window of the next footstep
  float bushTimer;
  float airTimer;
  float footing[3];  // last safe place on dry ground
};

extern RunnerMotion g_playerMotion;
// The local runner's model (none until the world loading made one) and its animation.
extern MD2Model* g_playerModel;
extern AnimState g_playerAnim;

constexpr float kGravity = 39.2f;
constexpr float kKeyTurnRate = 1.2566371f;
constexpr float kPitchMin = -0.15707964f;
constexpr float kPitchMinFirstPerson = -0.7853982f;
constexpr float kPitchMax = 1.1780972f;

// One step of the local runner from the race keys, the mouse and the options.
void UpdatePlayer(float dt);
void TurnRunner(float dt, RunnerMotion* m, bool turnLeft, bool turnRight, float mouseDX, float mouseDY,
                const float normal[3]);
// Null heights are queried at the runner's place.
void SlopeSpeed(RunnerMotion* m, const float* groundHeight, const float* waterHeight, const float normal[3]);
void AccelerateRunner(float dt, RunnerMotion* m, bool forward, bool backward, int triangleFlags);
// 0 free, 1 deflected or slowed, 2 a hard hit; may move newPos.
int CollideRunnerWithTrees(bool isPlayer, float dt, RunnerMotion* m, float newPos[3]);
// The footing state machine; animations and footsteps only with a model.
uint8_t UpdateRunnerAnimState(bool isPlayer, float dt, RunnerMotion* m, MD2Model* model, AnimState* anim,
                              int collision, float waterHeight, float groundHeight, bool jumpHeld);
float AnimRateFromSpeed(float speed);
float GetRunnerAnimRate(const RunnerMotion& m);
// (x, z) as a unit vector, or zero for a zero vector.
void SafeNormalize2D(float* x, float* z);
