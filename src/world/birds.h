// A loose flock of birds over the map: placed in the air anywhere over the terrain, they
// keep their neighbours' heading, keep apart, close up on the flock, hold about 25 above
// the ground or water and drift towards the viewer; they tire and land, take off again when
// the runner comes close, and chirp now and then near the viewer.
#pragma once
#include <cstdint>

#include "models/md2_model.h"

namespace gfx {
class Device;
}

constexpr int kBirdCount = 20;
// Each update only the birds whose index modulo this equals the steer slot steer.
constexpr int kBirdSteerSlots = 7;

struct BirdState {
  uint8_t active = 0;
  uint8_t flying = 0;  // 0 perched on the ground
  float x = 0, y = 0, z = 0;
  float velocity[3] = {0, 0, 0};        // per second, used by the movement step
  float targetVelocity[3] = {0, 0, 0};  // chosen at the last steer
  float steerTimer = 0;                 // seconds since the last steer
  float tiredness = 0;                  // above 10 the bird is pushed down
  float flap = 1.0f;                    // animation rate = flap x 20 + 2
  uint8_t near = 0;                     // drawn less than 30 deep in the view this frame
  MD2Model* model = nullptr;
  AnimState anim{0, 0, 1, 10, 0, 12, 1, -1};  // wing beat 0-12 looping; glide 12-20 held
};

// Where birds are placed and the home pull brings them back to.
struct BirdBox {
  float minX = 10000, minZ = 10000, maxX = -10000, maxZ = -10000;
};

// Places, lands, launches and steers the birds and plays their sound.
void UpdateBirds(float dt);
// The scene's movement step right after UpdateBirds: flying birds take their target
// velocity and move; perched birds stay.
void MoveBirds(float dt);
void DrawBirds(gfx::Device* device, float dt, bool collectEdges);
void DrawBirdShadowVolumes(gfx::Device* device);
// The next update takes the area from the world loaded then.
void ForgetBirdArea();

BirdState* GetBirdStates();
const BirdBox& GetBirdBox();
int GetBirdSteerSlot();
float GetBirdSoundTimer();
