// Small animals that liven the ground around the runner: chipmunks and squirrels hopping
// about near the viewer, and fish in the water nearby that flee from a runner on the move,
// may come up to one who stands still, and break the surface with a ring. Records are
// fixed arrays: an inactive one is placed again near the viewer and one left far behind
// goes inactive, so the animals follow the viewer around the map.
#pragma once
#include <cstdint>

#include "models/md2_model.h"

namespace gfx {
class Device;
}

constexpr int kSquirrelCount = 4;
constexpr int kFishCount = 4;

struct SquirrelState {
  uint8_t kind = 0;  // 0 chipmunk, 1 squirrel
  uint8_t active = 0;
  float x = 0, y = 0, z = 0;
  float heading = 0;
  uint8_t hopping = 0;
  float hopVelocity[3] = {0, 0, 0};
  float hopTimeLeft = 0;
  float waitTime = 0;
  AnimState anim{0, 0, 1, 10, 0, 9, 1, -1};  // the resting loop, frames 0-9
};

struct FishState {
  uint8_t active = 0;
  float x = 0, y = 0, z = 0;
  float smoothX = 0, smoothY = 0, smoothZ = 0;
  float heading = 0;
  float turnRate = 0;
  float smoothHeading = 0;
  float smoothPitch = 0;
  float targetPitch = 0;  // kept while the direction has no length
  float directionX = 0, drive = 0, directionZ = 0;
  uint8_t fast = 0;
  float timer = 0;
  MD2Model* model = nullptr;
  AnimState anim{0, 0, 1, 10, 0, 15, 1, -1};
};

// The animal sounds; the player of them is the race's (a sound not loaded is not played).
enum AnimalSound { kAnimalSoundChippy, kAnimalSoundBirds };
using AnimalSoundFn = void (*)(AnimalSound sound);
void SetAnimalSoundPlayer(AnimalSoundFn play);
void PlayAnimalSound(AnimalSound sound);

// The chipmunk and squirrel models, a fish model for each fish and a bird model for each
// bird, reporting k / 27 after model k (the player's model is the first of the 27).
void LoadAnimalModels(void (*progress)(float fraction));
// Releases and deletes every animal and bird model; the next world takes the birds' area
// again.
void UninitAnimals();

void UpdateSquirrels(float dt);
void DrawSquirrels(gfx::Device* device, float dt);
// player: the runner's x, y, z and heading (fish flee from it or come up to it).
void UpdateFish(float dt, const float player[4]);
void DrawFish(gfx::Device* device, float dt, bool collectEdges);
// In the scene's stencil pass: the active fish and the birds drawn near this frame.
void DrawAnimalShadowVolumes(gfx::Device* device);

// The records, for the loader and for tests.
SquirrelState* GetSquirrelStates();
FishState* GetFishStates();
MD2Model* GetSquirrelModel(int kind);
float GetPlayerStillTimer();
