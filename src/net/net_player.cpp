/*
 * Holds what a machine knows of the players and turns spaced-out network updates into runners that
 * move smoothly. The local entry is filled by TakeLocalRunnerSnapshot and packed by
 * WriteRunnerState; other machines unpack it with ReadRunnerState, carry it on with
 * ExtrapolateNetPlayer and draw it at position plus smoothing. The two stream functions must keep
 * the same field order, and both sides need the same position widths, which the stream does not
 * carry, so SetRunnerQuantisation has to follow the loading of a map. CheckRemotePunches turns the
 * reported progress into recorded routes.
 */
#include "net/net_player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/log.h"
#include "net/bit_stream.h"
#include "net/net_race.h"
#include "net/net_state.h"
#include "platform/files.h"
#include "race/course.h"
#include "race/race.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "world/boundary.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int kVelocityBits = 9;
constexpr int kWrittenPrecision = 2;
int g_positionBits[3] = {12, 12, 12};
const int kHeadingBits[3] = {3, 4, 7};

// Model and skin names come from other machines and become file paths: letters, digits,
// '_' and '-' only.
bool IsPlainName(const char* name) {
  if (!name[0]) return false;
  for (const char* c = name; *c; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-'))
      return false;
  return true;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ResetFields(NetPlayer& e) {
  // Overwrites the model pointers without freeing them, so the models must have been deleted or
  // handed over before.
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  std::memset(static_cast<void*>(&e.animation), 0, sizeof e.animation);
  std::snprintf(e.model, sizeof e.model, "%s", "male1");
  std::snprintf(e.skin, sizeof e.skin, "%s", "default");
  e.colour = 0xff000000u;
}

BoundaryRect Bounds() {
  const BoundaryRect* r = GetBoundaryRect();
  return r ? *r : BoundaryRect{0, 0, 0, 0};
}

// Race time counted from the entry's own start: with the clock at 100, a local offset of 60 and an
// entry offset of 120 it is 100 + 60 - 120 = 40.
float RunnerRaceTime(const NetPlayer& e) {
  const NetPlayer* local = FindNetPlayerByAddress(nullptr);
  return local ? g_netRaceClock + local->startOffset - e.startOffset : g_netRaceClock;
}

}  // namespace

NetPlayer::NetPlayer() { ResetFields(*this); }

NetPlayer::~NetPlayer() { FreeNetPlayerModels(*this); }

void NetPlayer::Clear() {
  FreeNetPlayerModels(*this);
  ResetFields(*this);
}

void NetPlayer::MoveFrom(NetPlayer& other) {
  if (&other == this) return;
  FreeNetPlayerModels(*this);
  // The raw copy hands over the model pointers; other is then reset rather than cleared, because
  // Clear would delete the models that now belong here.
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  ResetFields(other);
}

void FreeNetPlayerModels(NetPlayer& e) {
  delete e.highModel;
  delete e.lowModel;
  e.highModel = nullptr;
  e.lowModel = nullptr;
}

bool LoadNetPlayerModel(NetPlayer& e) {
  if (!e.used) return false;
  // 1.
  FreeNetPlayerModels(e);
  if (!IsPlainName(e.model)) std::snprintf(e.model, sizeof e.model, "%s", "male1");
  if (!IsPlainName(e.skin)) std::snprintf(e.skin, sizeof e.skin, "%s", "default");
  // 2.
  const bool custom = IsCustomModel(e.model);
  // 3.
  char modelPath[128], lowPath[128], texturePath[128];
  std::snprintf(modelPath, sizeof modelPath, "models/%s.md2", e.model);
  std::snprintf(lowPath, sizeof lowPath, "models/%s_low.md2", e.model);
  const char* skin = std::strcmp(e.skin, "default") == 0 ? "" : e.skin;
  // The skin is appended to the model name: male1 with skin red gives models/male1red.jpg. The
  // plain models/male1.jpg serves the default skin and also stands in for a skin file that does
  // not exist.
  std::snprintf(texturePath, sizeof texturePath, "models/%s%s.jpg", e.model, skin);
  if (!plat::FileExists(texturePath)) std::snprintf(texturePath, sizeof texturePath, "models/%s.jpg", e.model);
  // 4.
  const float scale = custom ? 0.034f : 0.006f;
  const float offsetY = custom ? 27.0f : 0.0f;
  // 5.
  e.highModel = new MD2Model;
  e.lowModel = new MD2Model;
  const bool ok = e.highModel->Load(modelPath, texturePath, scale, 0, offsetY, 0, custom, 0) &&
                  e.lowModel->Load(lowPath, texturePath, scale, 0, offsetY, 0, custom, 64);
  if (!ok) {
    InitLog("could not load the runner model of a network player\n");
    // DrawNetPlayer needs both models, so one that did load is not kept alone.
    FreeNetPlayerModels(e);
    return false;
  }
  // 6.
  e.highModel->SetAnimation(&e.animation, 1, false);
  e.animation.currentFrame = 21;
  return true;
}

void ResetNetPlayerRace(NetPlayer& e) {
  if (!e.used) {
    e.Clear();
    return;
  }
  for (int i = 0; i < 3; ++i) e.smoothing[i] = e.velocity[i] = 0;
  e.loaded = 0;
  e.outOfRace = 0;
  e.startOffset = 0;
  e.punched = 0;
  e.lastPunch = 0;
  e.finished = 0;
  e.mapMismatch = 0;
}

void TakeLocalRunnerSnapshot(NetPlayer& e, const RunnerMotion& m) {
  e.position[0] = m.x;
  e.position[1] = m.y;
  e.position[2] = m.z;
  for (int i = 0; i < 3; ++i) {
    e.smoothing[i] = 0;
    e.velocity[i] = m.velocity[i];
  }
  e.headingShown = e.headingTarget = m.heading;
  e.animByte = m.animByte;
  // The terrain height replaces the runner's own, and ReadRunnerState derives it the same way from
  // x and z, so the stream carries no height.
  e.position[1] = GetTerrainHeight(e.position[0], e.position[2], 0, 0);
}

void SetRunnerQuantisationForSize(float s) {
  // Bits needed for v steps, held to 1 to 24; the negated test also sends NaN to 1. For a size of
  // 1000 the three widths become 8 (250 steps), 10 (1000) and 14 (10000), the last about 0.06
  // units a step.
  auto bits = [](double v) {
    if (!(v > 1)) return 1;
    const int b = int(std::ceil(std::log2(v)));
    return b < 1 ? 1 : (b > 24 ? 24 : b);
  };
  g_positionBits[0] = bits(double(s) / 4);
  g_positionBits[1] = bits(double(s));
  g_positionBits[2] = bits(double(s) * 10);
}

void SetRunnerQuantisation() {
  const BoundaryRect r = Bounds();
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetRunnerQuantisationForSize(float(w > h ? w : h));
}

int GetRunnerPositionBits(int precision) { return g_positionBits[precision < 0 ? 0 : (precision > 2 ? 2 : precision)]; }

void WriteRunnerState(const NetPlayer& e, BitStream& s, const NetPlayer* recipient, bool indexOnly) {
  // 1.
  const bool present = e.used && &e != recipient;
  // An absent entry still takes one bit, so a reader going through the entries in order stays in
  // step. The recipient's own entry is sent as absent, and ReadRunnerState then leaves the record
  // as it was.
  s.WriteBit(present);
  if (!present) return;
  // 2.-3.
  s.WriteBit(indexOnly);
  if (indexOnly) {
    s.WriteBits(uint32_t(g_course ? g_course->Count() : 0), 6);
  } else {
    // 4.-11.
    const BoundaryRect r = Bounds();
    const int bits = g_positionBits[kWrittenPrecision];
    s.WriteBits(kWrittenPrecision, 2);
    s.WriteQuantFloat(Clamp(e.position[0], float(r.left), float(r.right)), float(r.left), float(r.right), bits);
    s.WriteQuantFloat(Clamp(e.position[2], float(r.top), float(r.bottom)), float(r.top), float(r.bottom), bits);
    for (float v : e.velocity)
      s.WriteQuantFloat(Clamp(v, -kNetVelocityLimit, kNetVelocityLimit), -kNetVelocityLimit, kNetVelocityLimit,
                        kVelocityBits);
    // Adding a turn makes small negative headings positive: -1.57 becomes 4.71. Whatever is still
    // out of range, NaN included, is sent as 0.
    float h = std::fmod(e.headingShown + kTwoPi, kTwoPi);
    if (!(h >= 0 && h < kTwoPi)) h = 0;
    s.WriteQuantFloat(h, 0, kTwoPi, kHeadingBits[kWrittenPrecision]);
    s.WriteBits(e.animByte, 8);
    s.WriteBit(e.finished != 0);
    s.WriteBit(e.mapMismatch != 0);
  }
  // 12.-13.
  s.WriteBits(uint32_t(Clamp(float(e.punched), 0, 63)), 6);
  // Both values saturate at what their fields hold, 63 in 6 bits and 8191 in 13, instead of
  // wrapping.
  s.WriteBits(uint32_t(Clamp(float(e.lastPunch), 0, 8191)), 13);
}

void ReadRunnerState(NetPlayer& e, BitStream& s) {
  // 1.
  if (!s.ReadBit()) return;
  // 2.
  if (s.ReadBit()) {
    e.totalControls = int32_t(s.ReadBits(6));
  } else {
    // 3. Precision 3 does not exist; it reads with the finest widths.
    int p = int(s.ReadBits(2));
    if (p > 2) p = 2;
    const BoundaryRect r = Bounds();
    const float x = s.ReadQuantFloat(float(r.left), float(r.right), g_positionBits[p]);
    const float z = s.ReadQuantFloat(float(r.top), float(r.bottom), g_positionBits[p]);
    float v[3];
    for (float& c : v) c = s.ReadQuantFloat(-kNetVelocityLimit, kNetVelocityLimit, kVelocityBits);
    // v2 keeps the speed from before the rounding: under 0.1 the runner counts as standing, and
    // under 1 the smoothing is dropped further down too, so a slow runner sits exactly where it
    // was reported.
    const float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (v2 < 0.01f) v[0] = v[1] = v[2] = 0;
    // 4.
    e.smoothing[0] = e.position[0] + e.smoothing[0] - x;
    // Like the x line above, keeps the drawn spot unchanged at the moment of the update, so it has
    // to come before position is replaced: drawn at 100 + 1 and now reported at 103, the runner
    // gets smoothing -2 and still appears at 101.
    e.smoothing[2] = e.position[2] + e.smoothing[2] - z;
    e.smoothing[1] = 0;
    // 5.
    e.position[0] = x;
    e.position[1] = GetTerrainHeight(x, z, 0, 0);
    e.position[2] = z;
    for (int i = 0; i < 3; ++i) e.velocity[i] = v[i];
    // 6.
    if (v2 < 1) e.smoothing[0] = e.smoothing[1] = e.smoothing[2] = 0;
    // 7.
    e.headingTarget = s.ReadQuantFloat(0, kTwoPi, kHeadingBits[p]);
    e.animByte = uint8_t(s.ReadBits(8));
    e.finished = s.ReadBit() ? 1 : 0;
    e.mapMismatch = s.ReadBit() ? 1 : 0;
  }
  // 9.
  e.punched = int32_t(s.ReadBits(6));
  e.lastPunch = int32_t(s.ReadBits(13));
}

void ExtrapolateNetPlayer(NetPlayer& e, float dt) {
  // 1.
  const float f = Clamp(1 - 2 * dt, 0, 1);
  // The correction shrinks by the share 2 * dt per call, 4 % at 0.02 s, and is gone at once for
  // steps of half a second or more.
  for (float& c : e.smoothing) c *= f;
  // 2.
  for (int i = 0; i < 3; ++i) e.position[i] += e.velocity[i] * dt * 1.2f;
  // 3.
  const float pi = kTwoPi / 2;
  // Brings the shown heading within half a turn of the target so that it turns the short way: 6.2
  // against 0.1 becomes about -0.08. If one full turn is not enough, it jumps to the target.
  if (e.headingShown > e.headingTarget + pi) {
    e.headingShown -= kTwoPi;
    if (e.headingShown > e.headingTarget + pi) e.headingShown = e.headingTarget;
  } else if (e.headingShown < e.headingTarget - pi) {
    e.headingShown += kTwoPi;
    if (e.headingShown < e.headingTarget - pi) e.headingShown = e.headingTarget;
  }
  e.headingShown += dt * (e.headingTarget - e.headingShown) * 6;
  // 4.
  const float* viewer = GetViewerPosition();
  // Without a viewer the distance is 0, so the runner counts as near and still gets its terrain
  // height.
  const float dx = viewer ? e.position[0] - viewer[0] : 0, dz = viewer ? e.position[2] - viewer[2] : 0;
  const float d2 = dx * dx + dz * dz;
  const float range = float(g_runnerViewDistance);
  const bool near = d2 < range * range;
  // 5.
  const uint8_t state = e.animByte & 3;
  // States 0 and 3 stick to the ground; beyond the view distance the terrain lookup is spared and
  // the height just follows the velocity.
  if ((state == 0 || state == 3) && near) {
    e.position[1] = GetTerrainHeight(e.position[0], e.position[2], 0, 0);
    e.smoothing[1] = 0;
  }
  // 6.
  if (state == 1 && e.previousMotionState != 1) e.smoothing[1] = 0;
  e.previousMotionState = state;
  // 7.
  if (state == 1) {
    // The received vertical speed is changed in place and keeps dropping until the next update
    // overwrites it.
    e.velocity[1] -= kGravity * dt;
    e.position[1] += e.velocity[1] * dt;
    if (near) {
      const float ground = GetTerrainHeight(e.position[0], e.position[2], 0, 0);
      if (e.position[1] < ground) e.position[1] = ground;
    }
    e.smoothing[1] = 0;
  }
}

void DrawNetPlayer(NetPlayer& e, float dt) {
  if (!e.highModel || !e.lowModel) return;
  // 1.
  const float p[3] = {e.position[0] + e.smoothing[0], e.position[1] + e.smoothing[1], e.position[2] + e.smoothing[2]};
  // 2.
  const float depth = GetViewDepth(p[0], p[2]);
  // A culled runner keeps 0 here and its animation stands still, as the return comes before
  // Animate.
  e.drawFlags = 0;
  if (depth < 0 || depth > float(g_runnerViewDistance)) return;
  e.drawFlags |= NETDRAW_VISIBLE;
  // 3.
  if (depth < 80 && GetDoShadows()) e.drawFlags |= NETDRAW_SHADOW;
  // 4.
  SetModelLight(-e.headingShown, 10);
  // 5.
  const float* viewer = GetViewerPosition();
  if (viewer) {
    const float dx = p[0] - viewer[0], dy = p[1] - viewer[1], dz = p[2] - viewer[2];
    if (dx * dx + dy * dy + dz * dz > 900) e.drawFlags |= NETDRAW_LOW_DETAIL;
  }
  // 6.
  static const int kActions[4] = {0, 3, 5, 4};
  int action = kActions[e.animByte & 3];
  const float v2 = e.velocity[0] * e.velocity[0] + e.velocity[1] * e.velocity[1] + e.velocity[2] * e.velocity[2];
  if (action == 0 && v2 < 1) action = 1;
  // Set through the high model even when the low one is drawn: both play from e.animation, so the
  // action carries across a change of detail.
  e.highModel->SetAnimation(&e.animation, action, false);
  // 7.
  MD2Model* model = (e.drawFlags & NETDRAW_LOW_DETAIL) ? e.lowModel : e.highModel;
  model->x = p[0];
  model->y = p[1];
  model->z = p[2];
  model->yaw = -e.headingShown;
  model->pitch = 0;
  model->roll = 0;
  // 8.
  const int step = e.animByte >> 2;
  // The upper six bits of animByte give the rate in sixteenths: 24 plays at 1.5 times the
  // animation's speed, while 0 means the normal speed.
  const float rate = e.animation.speed * (step ? float(step) * 0.0625f : 1.0f);
  model->Animate(&e.animation, rate, dt, false, (e.drawFlags & NETDRAW_SHADOW) != 0, nullptr);
}

void RenderRemoteRunners(float dt) {
  const NetPlayer* local = FindNetPlayerByAddress(nullptr);
  const int controls = g_course ? g_course->Count() : 0;
  for (int i = 0; i < g_netPlayerCount; ++i) {
    NetPlayer& e = g_netPlayers[i];
    if (!e.used || &e == local || e.finished || e.punched >= controls) continue;
    DrawNetPlayer(e, dt);
  }
}

void CheckRemotePunches() {
  NetPlayer* local = FindNetPlayerByAddress(nullptr);
  const int controls = g_course ? g_course->Count() : 0;
  const float* viewer = GetViewerPosition();
  for (int i = 0; i < g_netPlayerCount; ++i) {
    NetPlayer& e = g_netPlayers[i];
    if (!e.used || e.finished || !IsRouteValid(e.routeIndex)) continue;
    // 1.
    if (&e == local) {
      // The local entry takes its progress from its own route, and WriteRunnerState sends these
      // fields. n equals b for it below, so it never counts as a new punch here.
      e.punched = GetRouteSplitCount(e.routeIndex);
      e.lastPunch = e.punched > 0 ? GetRouteSplit(e.routeIndex, e.punched - 1) : 0;
    }
    // 2.
    const int n = GetRouteSplitCount(e.routeIndex);
    const int b = e.punched;
    const bool newPunch = n < b;
    // The last control still gets its sample, because newPunch is true although b has reached
    // controls; after that the route is left alone.
    if (b >= controls && !newPunch) continue;
    // 3.-4.
    const float t = RunnerRaceTime(e);
    const glm::vec3 at(e.position[0] + e.smoothing[0], e.position[1] + e.smoothing[1] + 2,
                       e.position[2] + e.smoothing[2]);
    RecordRouteSample(e.routeIndex, t, newPunch, newPunch && b == controls, at, e.headingShown, 0);
    // 5.
    if (newPunch) {
      // The time reported by the player's own machine goes into the newest slot, b - 1, so the
      // split does not depend on network delay.
      SetRouteSplit(e.routeIndex, b - 1, e.lastPunch);
      if (viewer) {
        const float dx = at.x - viewer[0], dy = e.position[1] - viewer[1], dz = at.z - viewer[2];
        if (dx * dx + dy * dy + dz * dz < 900) PlayRaceSound(kSoundBeep3);
      }
    }
  }
}
