/*
 * Places, moves and draws a few squirrels, chipmunks and fish around g_viewerPos, and loads and
 * frees their models and those of the birds. An update gives a record one of three treatments: an
 * inactive one is tried at a random spot, one more than 50 away on an axis is switched off, and
 * the others hop or swim. The draw calls copy the records into the models, so they belong after
 * the updates, and a null model is skipped. UpdateFish also times how long the runner has kept one
 * pose, which decides whether fish flee or approach.
 */
#include "world/animals.h"

#include <algorithm>
#include <cmath>

#include "app/game_time.h"
#include "platform/gfx_device.h"
#include "world/birds.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/water_rings.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kModelTotal = 27;  // the player's, two ground animals, the fish and the birds

SquirrelState g_squirrels[kSquirrelCount];
FishState g_fish[kFishCount];
MD2Model* g_chipmunkModel = nullptr;
MD2Model* g_squirrelModel = nullptr;
float g_lastChippyTime = 0;
// Set to 3 whenever the runner's pose changes, then counted down without a lower limit. Fish flee
// while it is above 0 and may approach once it is below -10, so about 13 seconds after the last
// movement.
float g_playerStillTimer = 0;
float g_playerLastPose[4] = {0, 0, 0, 0};
AnimalSoundFn g_playSound = nullptr;

float Ground(float x, float z) { return GetGroundHeight(x, z, nullptr, nullptr); }

void SetLoop(AnimState* a, int next, int start, int end, bool loop) {
  a->nextFrame = next;
  a->loopStart = start;
  a->endFrame = end;
  a->loop = loop ? 1 : 0;
}

// Takes the pointer by reference and nulls it, so a second call does nothing and the loader can
// free before every load.
void FreeModel(MD2Model*& m) {
  if (!m) return;
  m->Release();
  delete m;
  m = nullptr;
}

MD2Model* LoadModel(const char* path, const char* skin, float scale, float offsetY) {
  MD2Model* m = new MD2Model();
  // One that does not load draws nothing (MD2Model logs why).
  m->Load(path, skin, scale, 0, offsetY, 0, false, 0);
  return m;
}

// Draws spots in a square around the viewer until one is at least 25 away (625 is 25 squared). A
// draw of 0.9 puts x at 0.4 * 120 = 48 from the viewer.
void PlaceSquirrel(SquirrelState& s, const float* viewer) {
  float x, z;
  do {
    x = viewer[0] + (RandFloat() - 0.5f) * 120;
    z = viewer[2] + (RandFloat() - 0.5f) * 120;
  } while ((x - viewer[0]) * (x - viewer[0]) + (z - viewer[2]) * (z - viewer[2]) < 625);
  const float y = Ground(x, z);
  // A flooded spot leaves the record inactive, so UpdateSquirrels tries another one on its next
  // call.
  if (GetWaterHeight(x, z) > y) return;
  s.x = x;
  s.y = y;
  s.z = z;
  s.heading = RandFloat() * 6.28f;
  s.kind = uint8_t((Rand() >> 7) & 1);
  s.active = 1;
}

// Aims at a point one hop ahead and sets the constant velocity that reaches it. Chipmunks cover
// 1.5 in 0.25 s and squirrels 3 in 0.5 s, so both travel at 6 per second over the ground.
void StartHop(SquirrelState& s, const float* viewer, float dt) {
  // 1.
  if (s.kind == 0 && std::fabs(s.x - viewer[0]) < 5 && std::fabs(s.z - viewer[2]) < 5 && Rand() % 5 == 1) {
    const float now = GetGameTime();
    // The time is shared by all chipmunks, so their calls stay more than 30 apart however many are
    // near.
    if (now > g_lastChippyTime + 30) {
      g_lastChippyTime = now;
      PlayAnimalSound(kAnimalSoundChippy);
    }
  }
  // 2.
  s.heading += (RandFloat() - 0.5f) * kPi / 3;
  const float time = s.kind == 0 ? 0.25f : 0.5f, length = s.kind == 0 ? 1.5f : 3.0f;
  const float tx = s.x + length * std::cos(s.heading), tz = s.z + length * std::sin(s.heading);
  const float ty = Ground(tx, tz);
  // 3. An animal standing in water deeper than the target's ground stays put; the expired
  // timer tries a new direction next frame.
  if (GetWaterHeight(s.x, s.z) > ty) return;
  s.hopVelocity[0] = (tx - s.x) / time;
  s.hopVelocity[1] = (ty - s.y) / time;
  s.hopVelocity[2] = (tz - s.z) / time;
  // UpdateSquirrels takes dt off again in this same call, which leaves the full hop time for the
  // following frames.
  s.hopTimeLeft = dt + time;
  SetLoop(&s.anim, 11, 10, 19, false);
  s.hopping = 1;
}

// Accepts only spots at least 25 from the viewer on both axes, with water at least 2 deep;
// otherwise the fish stays inactive until the next try.
void PlaceFish(FishState& f, const float* viewer) {
  float x, z;
  do {
    x = viewer[0] + (RandFloat() - 0.5f) * 100;
    z = viewer[2] + (RandFloat() - 0.5f) * 100;
  } while (std::fabs(x - viewer[0]) < 25 || std::fabs(z - viewer[2]) < 25);
  const float g = Ground(x, z), w = GetWaterHeight(x, z);
  if (!(w - 2 >= g)) return;
  f.x = f.smoothX = x;
  // Keeps 1 clear of both bottom and surface: with ground 10, water 16 and a draw of 0.5, y = 10 +
  // 1 + 0.5 * 4 = 13. The smoothed position starts here too, so the drawn fish does not slide over
  // from its old place.
  f.y = f.smoothY = g + 1 + RandFloat() * (w - g - 2);
  f.z = f.smoothZ = z;
  f.heading = RandFloat() * 6.28f;
  f.turnRate = 0;
  f.fast = 0;
  f.active = 1;
}

// Picks a pace and a heading, tries a step and then eases the drawn pose after the real one. The
// local s divides the step, so smaller is faster: 0.5 gives 2 per second and 10 gives 0.1.
void SwimFish(FishState& f, const float* player, float dt) {
  // 1.
  f.timer -= dt;
  if (f.timer <= 0) {
    // Spells alternate, and the slow ones last longer: t = 3 means 3 seconds fast or 5 * 3 + 4 =
    // 19 slow.
    const float t = RandFloat() * 5 + 1;
    if (f.fast) {
      f.fast = 0;
      f.timer = 5 * t + 4;
      SetLoop(&f.anim, 0, 0, 9, true);
    } else {
      f.fast = 1;
      f.timer = t;
      SetLoop(&f.anim, 16, 16, 31, true);
    }
  }
  // 2.
  float s = f.fast ? 0.5f : 10.0f;
  // 3.
  if (g_playerStillTimer > 0 && std::fabs(f.x - player[0]) < 10 && std::fabs(f.z - player[2]) < 10) {
    // The angle from runner to fish points away from the runner, and the random part spreads the
    // escape. A zero timer makes a slow fish turn fast on its next update, while a fast one is
    // held at 2 and stays fast as long as the runner is near and moving.
    f.heading = std::atan2(f.z - player[2], f.x - player[0]) + (RandFloat() - 0.5f) * kPi / 4;
    f.timer = f.fast ? 2.0f : 0.0f;
  } else if (g_playerStillTimer < -10 && (Rand() & 31) == 0) {
    // One update in 32 on average turns the fish towards the runner. The pace of 3 holds for this
    // step only, as s is chosen anew on each call.
    s = 3;
    f.heading = std::atan2(player[2] - f.z, player[0] - f.x) + (RandFloat() - 0.5f) * kPi / 4;
    f.timer = f.fast ? 2 * (RandFloat() + 1) : 0.0f;
  } else {
    // A quarter of the old turn rate fades per update while noise feeds it; the sine keeps the
    // turn within 1.885 radians a second.
    f.turnRate = 0.75f * f.turnRate + dt * (RandFloat() - 0.5f) * kPi;
    f.heading += dt * std::sin(f.turnRate) * 1.8849556f;
  }
  // 4.
  f.directionX += dt * std::cos(f.heading);
  f.directionZ += dt * std::sin(f.heading);
  float length = std::sqrt(f.directionX * f.directionX + f.directionZ * f.directionZ);
  // Avoids dividing by zero. Afterwards length is 1, or 0 for a fish without direction, and the
  // latter keeps its old targetPitch.
  const float divisor = length == 0 ? 1.0f : length;
  f.directionX /= divisor;
  f.directionZ /= divisor;
  length /= divisor;
  f.drive = std::clamp(f.drive + dt * (RandFloat() - 0.5f), -1.0f, 1.0f);
  // 5.
  const float cx = f.x + dt * f.directionX / s, cy = f.y + dt * f.drive * 0.1f, cz = f.z + dt * f.directionZ / s;
  if (Ground(cx, cz) + 0.5f > cy) {
    // Too close to the bottom, the step is dropped and the fish stops rising or sinking; it keeps
    // its place until a later heading or drive gives a free step.
    f.drive = 0;
  } else {
    // 6.
    const float w = GetWaterHeight(cx, cz);
    if (cy > w - 0.25f) {
      // Within 0.25 of the surface the fish leaves a ring and dives away fast. The step itself is
      // still taken below.
      f.drive = -0.5f;
      AddWaterRing(cx, w + 0.01f, cz);
      f.fast = 1;
      f.timer = 2 * RandFloat();
    }
    f.x = cx;
    f.y = cy;
    f.z = cz;
  }
  // 7.
  if (length > 0) f.targetPitch = -std::atan(f.drive * 0.1f * s / length);
  f.smoothPitch += (f.targetPitch - f.smoothPitch) * 0.1f;
  // The drawn pose closes a fixed share of the gap per call, whatever dt is: a gap of 3 shrinks to
  // 2, then to 1.33.
  f.smoothHeading += (f.heading - f.smoothHeading) / 3;
  f.smoothX += (f.x - f.smoothX) / 3;
  f.smoothY += (f.y - f.smoothY) / 3;
  f.smoothZ += (f.z - f.smoothZ) / 3;
}

bool FarFromViewer(float x, float z, const float* viewer) {
  return std::fabs(x - viewer[0]) > 50 || std::fabs(z - viewer[2]) > 50;
}

void ResetWorldTransform(gfx::Device* device) {
  if (device) device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
}

}  // namespace

SquirrelState* GetSquirrelStates() { return g_squirrels; }
FishState* GetFishStates() { return g_fish; }
MD2Model* GetSquirrelModel(int kind) { return kind == 0 ? g_chipmunkModel : g_squirrelModel; }
float GetPlayerStillTimer() { return g_playerStillTimer; }

void SetAnimalSoundPlayer(AnimalSoundFn play) { g_playSound = play; }

void PlayAnimalSound(AnimalSound sound) {
  if (g_playSound) g_playSound(sound);
}

void LoadAnimalModels(void (*progress)(float fraction)) {
  // Starts at 1 because the player's model counts as the first. The 2 + 4 + 20 loads here then
  // report 2/27 up to 27/27.
  int done = 1;
  auto report = [&] {
    ++done;
    if (progress) progress(float(done) / float(kModelTotal));
  };
  FreeModel(g_chipmunkModel);
  g_chipmunkModel = LoadModel("misc/squirrel.md2", "misc/chippy.jpg", 0.0015f, 90);
  report();
  FreeModel(g_squirrelModel);
  g_squirrelModel = LoadModel("misc/squirrel.md2", "misc/squirrel.jpg", 0.003f, 90);
  report();
  for (FishState& f : g_fish) {
    FreeModel(f.model);
    f.model = LoadModel("misc/fish.md2", "misc/fish.jpg", 0.0042f, 0);
    report();
  }
  // The bird models live in the records of the bird code but are created and deleted here.
  BirdState* birds = GetBirdStates();
  for (int i = 0; i < kBirdCount; ++i) {
    FreeModel(birds[i].model);
    birds[i].model = LoadModel("misc/bird.md2", "misc/bird.jpg", 0.0042f, 0);
    report();
  }
}

void UninitAnimals() {
  FreeModel(g_chipmunkModel);
  FreeModel(g_squirrelModel);
  for (FishState& f : g_fish) FreeModel(f.model);
  BirdState* birds = GetBirdStates();
  for (int i = 0; i < kBirdCount; ++i) FreeModel(birds[i].model);
  ForgetBirdArea();
}

void UpdateSquirrels(float dt) {
  const float* viewer = g_viewerPos;
  for (SquirrelState& s : g_squirrels) {
    // 1.
    if (!s.active) {
      PlaceSquirrel(s, viewer);
      continue;
    }
    // 2.
    if (FarFromViewer(s.x, s.z, viewer)) {
      s.active = 0;
      continue;
    }
    s.waitTime -= dt;
    // 3.
    if (!s.hopping && s.waitTime < 0) StartHop(s, viewer, dt);
    // 4.
    if (!s.hopping) continue;
    // A hop begun just above already moves in this frame. Velocity is constant, so height runs in
    // a straight line from start to target ground.
    s.hopTimeLeft -= dt;
    s.x += dt * s.hopVelocity[0];
    s.y += dt * s.hopVelocity[1];
    s.z += dt * s.hopVelocity[2];
    if (s.hopTimeLeft > 0) continue;
    s.hopping = 0;
    const float dx = s.x - viewer[0], dz = s.z - viewer[2];
    // d is the squared distance, capped at 50 squared. With a draw of 0.5, a rest lasts 0.5 * 2500
    // * 0.004 = 5 seconds at 50 away but only 0.2 at 10.
    const float d = std::min(dx * dx + dz * dz, 2500.0f);
    // Mostly hop on at once; now and then rest, longer the farther from the viewer.
    s.waitTime = (Rand() & 3) != 0 ? 0.0f : RandFloat() * d * 0.004f;
    SetLoop(&s.anim, 0, 0, 9, true);
  }
}

void DrawSquirrels(gfx::Device* device, float dt) {
  for (SquirrelState& s : g_squirrels) {
    if (!s.active) continue;
    MD2Model* m = s.kind == 0 ? g_chipmunkModel : g_squirrelModel;
    if (!m) continue;
    // Several records share one model, so the whole pose must be set again before each Animate;
    // the animation state stays with the record.
    m->x = s.x;
    m->y = s.y;
    m->z = s.z;
    // Heading is measured from +x towards +z, so heading 0 becomes a yaw of a quarter turn.
    m->yaw = kPi / 2 - s.heading;
    m->pitch = 0;
    m->roll = 0;
    SetModelLight(kPi / 2 - s.heading, 10);
    const float rate = s.kind == 0 ? (s.hopping ? 50.0f : 25.0f) : (s.hopping ? 25.0f : 10.0f);
    m->Animate(&s.anim, rate, dt, false, false, nullptr);
  }
  ResetWorldTransform(device);
}

void UpdateFish(float dt, const float player[4]) {
  // 1.
  if (!std::equal(player, player + 4, g_playerLastPose)) {
    std::copy(player, player + 4, g_playerLastPose);
    // Any difference counts, turning on the spot included, because the heading is part of the
    // compared pose.
    g_playerStillTimer = 3;
  } else {
    g_playerStillTimer -= dt;
  }
  // 2.
  const float* viewer = g_viewerPos;
  for (FishState& f : g_fish) {
    if (!f.active) PlaceFish(f, viewer);
    else if (FarFromViewer(f.x, f.z, viewer)) f.active = 0;
    else SwimFish(f, player, dt);
  }
}

void DrawFish(gfx::Device* device, float dt, bool collectEdges) {
  for (FishState& f : g_fish) {
    if (!f.active || !f.model) continue;
    MD2Model* m = f.model;
    m->x = f.smoothX;
    m->y = f.smoothY;
    m->z = f.smoothZ;
    m->yaw = kPi / 2 - f.smoothHeading;
    m->pitch = f.smoothPitch;
    m->roll = 0;
    SetModelLight(kPi / 2 - f.smoothHeading, 10);
    m->Animate(&f.anim, f.fast ? 100.0f : 4.0f, dt, false, collectEdges, nullptr);
  }
  ResetWorldTransform(device);
}

// Only fish and birds have shadow volumes. Call it after DrawBirds, which decides for each active
// bird whether it is near enough.
void DrawAnimalShadowVolumes(gfx::Device* device) {
  for (FishState& f : g_fish)
    if (f.active && f.model) f.model->DrawShadowVolume(device);
  DrawBirdShadowVolumes(device);
}
