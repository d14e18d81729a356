/*
 * Runs a flock over the area spanned by the loaded terrain. UpdateBirds places inactive birds,
 * lets perched ones rest or take off, and steers a seventh or so of the flock per call; steering
 * only chooses a target velocity. MoveBirds then makes that the velocity and moves the birds, and
 * DrawBirds poses the models and sets the near flag that DrawBirdShadowVolumes reads, so the calls
 * belong in that order. Tiredness links the birds: a landing or take-off changes it in the
 * neighbours, and above 10 it forces a descent.
 */
#include "world/birds.h"

#include <algorithm>
#include <cmath>

#include "app/game_time.h"
#include "platform/gfx_device.h"
#include "world/animals.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMaxSpeed = 10;

BirdState g_birds[kBirdCount];
BirdBox g_birdBox;
// While false, the next UpdateBirds measures the terrain again before it places or steers any
// bird.
bool g_birdBoxTaken = false;
int32_t g_birdSteerSlot = 0;
float g_birdSoundTimer = 0;

float Distance2(const BirdState& a, const BirdState& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool InAir(const BirdState& b) { return b.active && b.flying; }

// Every bird in the air closer than sqrt(1000) to b (b too when it flies) gets tired by
// the amount: a landing tires the neighbours, a take-off freshens them.
void TireNeighbours(const BirdState& b, float amount) {
  for (BirdState& o : g_birds)
    if (InAir(o) && Distance2(o, b) < 1000) o.tiredness += amount;
}

float Length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Keeps the direction: (30, 0, 40) has length 50 and becomes (6, 0, 8) at a limit of 10. For a
// limit of 0 or more, a zero vector is never divided.
void LimitLength(float v[3], float limit) {
  const float l = Length3(v);
  if (l > limit)
    for (int k = 0; k < 3; ++k) v[k] *= limit / l;
}

// Zero for a vector of no length.
void Unit(const float v[3], float out[3]) {
  const float l = Length3(v);
  for (int k = 0; k < 3; ++k) out[k] = l > 0 ? v[k] / l : 0.0f;
}

void TakeArea() {
  // The fresh box is inside out (minimum 10000, maximum -10000), so the first triangle within that
  // range replaces all its sides.
  g_birdBox = BirdBox();
  for (const TinTexture& t : texList)
    for (const TinTriangle& tri : t.triangles) {
      g_birdBox.minX = std::min(g_birdBox.minX, tri.minX);
      g_birdBox.minZ = std::min(g_birdBox.minZ, tri.minZ);
      g_birdBox.maxX = std::max(g_birdBox.maxX, tri.maxX);
      g_birdBox.maxZ = std::max(g_birdBox.maxZ, tri.maxZ);
    }
  g_birdBoxTaken = true;
}

void PlaceBird(BirdState& b) {
  b.x = g_birdBox.minX + RandFloat() * (g_birdBox.maxX - g_birdBox.minX);
  b.z = g_birdBox.minZ + RandFloat() * (g_birdBox.maxZ - g_birdBox.minZ);
  b.y = GetGroundHeight(b.x, b.z, nullptr, nullptr) + 40;
  b.velocity[0] = (RandFloat() - 0.5f) * 10;
  b.velocity[2] = (RandFloat() - 0.5f) * 10;
  b.active = 1;
  b.flying = 1;
  b.steerTimer = 0;
  b.tiredness = 0;
}

void Perch(BirdState& b, const float* viewer) {
  // Steer goes on after a landing and overwrites flap, so the resting value is set here on each
  // update; it gives an animation rate of 0.5 * 20 + 2 = 12.
  b.flap = 0.5f;
  if (std::fabs(b.x - viewer[0]) > 250 || std::fabs(b.z - viewer[2]) > 250) {
    // A bird left this far behind is placed anew in the air by the next UpdateBirds.
    b.active = 0;
    return;
  }
  // Rolled once per update, so a perched bird also leaves now and then with nobody near.
  const bool chance = Rand() % 1000 == 0;
  if (!chance && !(std::fabs(b.x - viewer[0]) < 30) && !(std::fabs(b.z - viewer[2]) < 30)) return;
  b.flying = 1;
  b.velocity[0] = 0;
  b.velocity[1] = 10;
  b.velocity[2] = 0;
  b.steerTimer = 0;
  b.tiredness = 0;
  b.anim.nextFrame = 0;
  b.anim.loopStart = 0;
  b.anim.endFrame = 12;
  b.anim.loop = 1;
  // The bird already counts as flying here, so it freshens itself too and starts at -3 instead of
  // 0.
  TireNeighbours(b, -3);
}

// Adds up the urges on one flying bird, limits the sum and turns it into a target velocity. It
// runs only every seventh update, so steerTimer supplies the time that has passed since the last
// steer.
void Steer(BirdState& b, const float* viewer) {
  // 1.-3. Alignment, separation and cohesion over the birds in the air around it.
  float align[2] = {0, 0}, apart[3] = {0, 0, 0}, flock[3] = {0, 0, 0};
  int alignCount = 0, apartCount = 0, flockCount = 0;
  for (const BirdState& o : g_birds) {
    if (!InAir(o)) continue;
    // The bird meets itself at distance 0, so it is part of the averages and the counts are at
    // least 1. With one neighbour 4 away, the separation is therefore 4 / 2 = 2.
    const float d2 = Distance2(b, o);
    if (d2 < 10000) {
      align[0] += o.velocity[0];
      align[1] += o.velocity[2];
      ++alignCount;
      // Tired birds are left out of the flock's centre, so those being forced down do not draw the
      // rest after them.
      if (o.tiredness < 10) {
        flock[0] += o.x;
        flock[1] += o.y;
        flock[2] += o.z;
        ++flockCount;
      }
    }
    if (d2 < 100) {
      apart[0] += b.x - o.x;
      apart[1] += b.y - o.y;
      apart[2] += b.z - o.z;
      ++apartCount;
    }
  }
  if (alignCount > 0) align[0] /= float(alignCount), align[1] /= float(alignCount);
  if (apartCount > 0)
    for (float& c : apart) c /= float(apartCount);
  if (flockCount > 0) {
    flock[0] = flock[0] / float(flockCount) - b.x;
    flock[1] = flock[1] / float(flockCount) - b.y;
    flock[2] = flock[2] / float(flockCount) - b.z;
  }
  // 4.
  const float g = std::max(GetGroundHeight(b.x, b.z, nullptr, nullptr), GetWaterHeight(b.x, b.z));
  // Positive when the bird is too low: over ground at 10, a bird at 30 gets 10 + 25 - 30 = 5,
  // which adds 0.25 * 5 = 1.25 upwards below.
  const float altitude = g + 25 - b.y;
  // 5.
  if (b.y < g || b.y < 0) {
    // Sets the bird on the ground or water, whichever is higher. Flying is cleared before the
    // neighbours are tired, so the landing bird is not counted among them.
    b.y = g;
    b.flying = 0;
    b.tiredness = 0;
    b.flap = 0.5f;
    TireNeighbours(b, 3);
  }
  // 6.
  if (g + 5 > b.y && b.anim.loopStart == 0 && b.velocity[1] < 0) {
    // loopStart doubles as the mark of the current animation, 0 for the beat and 12 for the glide,
    // so each switch happens once and does not restart the frames at every steer.
    b.anim.nextFrame = 12;
    b.anim.loopStart = 12;
    b.anim.endFrame = 20;
    b.anim.loop = 0;
  } else if (b.y > g + 5 && b.anim.loopStart == 12) {
    b.anim.nextFrame = 0;
    b.anim.loopStart = 0;
    b.anim.endFrame = 12;
    b.anim.loop = 1;
  }
  // 7.
  float home[3] = {0, 0, 0};
  if (b.x < g_birdBox.minX || b.x > g_birdBox.maxX || b.z < g_birdBox.minZ || b.z > g_birdBox.maxZ) {
    // Outside the area the full offset to its centre, at height 100, is added. It is unscaled, so
    // it usually outweighs the viewer's pull, which is only a thousandth of the distance.
    home[0] = 0.5f * (g_birdBox.minX + g_birdBox.maxX) - b.x;
    home[1] = 100 - b.y;
    home[2] = 0.5f * (g_birdBox.minZ + g_birdBox.maxZ) - b.z;
  }
  // 8.
  const float rz = (RandFloat() - 0.5f) * 5, ry = (RandFloat() - 0.5f) * 5, rx = (RandFloat() - 0.5f) * 5;
  // 9.
  const float pull[3] = {0.001f * (viewer[0] - b.x), 0.001f * (viewer[1] - b.y), 0.001f * (viewer[2] - b.z)};
  // 10.
  b.tiredness += (RandFloat() - 0.3f) * b.steerTimer;
  // Strong enough to win before the limit: with the other parts at zero, (0, -100, 0) is cut to
  // (0, -10, 0), a plain dive.
  const float down = b.tiredness > 10 ? -100.0f : 0.0f;
  // 11.
  float n[3] = {0.2f * align[0] + apart[0] + flock[0] + home[0] + rx + pull[0],
                0.25f * altitude + apart[1] + flock[1] + home[1] + ry + pull[1] + down,
                0.2f * align[1] + apart[2] + flock[2] + home[2] + rz + pull[2]};
  // The parts share one budget of 10, so a large one leaves little room for the others.
  LimitLength(n, kMaxSpeed);
  // 12.
  for (int k = 0; k < 3; ++k) b.targetVelocity[k] = b.velocity[k] + 2 * b.steerTimer * n[k];
  // With 0.1 s since the last steer and a full urge of 10, the velocity changes by 2 * 0.1 * 10 =
  // 2 before this second limit.
  LimitLength(b.targetVelocity, kMaxSpeed);
  // 13. Far away the wings beat at the plain rate; near, a hard turn beats them faster.
  if (std::fabs(b.x - viewer[0]) >= 100 || std::fabs(b.z - viewer[2]) >= 100) {
    b.flap = 1.0f;
  } else {
    float un[3], uv[3];
    Unit(n, un);
    Unit(b.velocity, uv);
    // Maps the cosine between urge and velocity to 0 to 1: the same direction gives 1 (rate 22), a
    // right angle 0.5 (rate 12), the opposite 0 (rate 2). A zero vector also gives 0.5.
    b.flap = (un[0] * uv[0] + un[1] * uv[1] + un[2] * uv[2] + 1) * 0.5f;
  }
  // 14.
  b.steerTimer = 0;
}

}  // namespace

BirdState* GetBirdStates() { return g_birds; }
const BirdBox& GetBirdBox() { return g_birdBox; }
int GetBirdSteerSlot() { return g_birdSteerSlot; }
float GetBirdSoundTimer() { return g_birdSoundTimer; }

void ForgetBirdArea() { g_birdBoxTaken = false; }

void UpdateBirds(float dt) {
  const float viewer[3] = {g_viewerPos[0], g_viewerPos[1], g_viewerPos[2]};
  // 1.
  if (!g_birdBoxTaken) TakeArea();
  // 2.
  for (BirdState& b : g_birds)
    if (!b.active) PlaceBird(b);
  // 3.
  for (BirdState& b : g_birds)
    if (b.active && !b.flying) Perch(b, viewer);
  // 4.
  g_birdSteerSlot = (g_birdSteerSlot + 1) % kBirdSteerSlots;
  // 5.
  for (int i = 0; i < kBirdCount; ++i) {
    BirdState& b = g_birds[i];
    if (!InAir(b)) continue;
    // Time gathers for every flying bird, even when its slot is not due. With 20 birds and 7
    // slots, slots 0 to 5 hold three birds and slot 6 holds two.
    b.steerTimer += dt;
    if (i % kBirdSteerSlots == g_birdSteerSlot) Steer(b, viewer);
  }
  // 6.
  for (const BirdState& b : g_birds)
    if (InAir(b) && std::fabs(b.x - viewer[0]) < 30 && std::fabs(b.z - viewer[2]) < 30) g_birdSoundTimer -= dt;
  // Each flying bird near the viewer takes its own dt off, so four of them use up 60 seconds in
  // 15. The timer starts at 0, so the first bird to come near is heard at once.
  if (g_birdSoundTimer < 0) {
    PlayAnimalSound(kAnimalSoundBirds);
    g_birdSoundTimer = RandFloat() * 30 + 50;
  }
}

void MoveBirds(float dt) {
  for (BirdState& b : g_birds) {
    if (!InAir(b)) continue;
    // Between steers the target stays the same, so a bird flies straight on.
    std::copy(b.targetVelocity, b.targetVelocity + 3, b.velocity);
    b.x += dt * b.velocity[0];
    b.y += dt * b.velocity[1];
    b.z += dt * b.velocity[2];
  }
}

void DrawBirds(gfx::Device* device, float dt, bool collectEdges) {
  for (BirdState& b : g_birds) {
    if (!b.active) continue;
    // 1.-2.
    b.near = 0;
    const float depth = GetViewDepth(b.x, b.z);
    if (depth <= 0) continue;
    // The flag was cleared before the depth test, so a bird behind the view does not keep last
    // frame's value and cast a shadow.
    b.near = depth < 30;
    MD2Model* m = b.model;
    if (!m) continue;
    // 3.
    m->x = b.x;
    m->y = b.y;
    m->z = b.z;
    m->yaw = kPi / 2 - std::atan2(b.velocity[2], b.velocity[0]);
    // Half the climb angle, negated: a velocity of (10, 10, 0) climbs at 45 degrees and pitches
    // the model by -22.5.
    m->pitch =
        -0.5f * std::atan2(b.velocity[1], std::sqrt(b.velocity[0] * b.velocity[0] + b.velocity[2] * b.velocity[2]));
    m->roll = 0;
    // 4. A longer shadow than the runners': the birds fly high.
    SetModelLight(m->yaw, 50);
    // 5.
    m->Animate(&b.anim, b.flap * 20 + 2, dt, false, collectEdges && b.near, nullptr);
  }
  if (device) device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
}

void DrawBirdShadowVolumes(gfx::Device* device) {
  for (BirdState& b : g_birds)
    if (b.active && b.near && b.model) b.model->DrawShadowVolume(device);
}
