/*
 * Sets up, moves, collides and draws the computer runners held in one table. InitAIGuys fills the
 * table and has each runner load its models and course. UpdateAIGuys then moves every runner along
 * its legs before testing them against each other and against the local player. Draw decides per
 * frame whether a runner is visible, near and low in detail, and the shadow and headlamp passes
 * read those results, so RenderAIGuys has to run before them. Collisions and drawing use the
 * position plus the relay offset, while movement along the route uses the bare position.
 */
#include "race/ai_guys.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "race/loading_screen.h"
#include "race/race.h"
#include "race/world_loading.h"
#include "services/section_file.h"
#include "services/zip_load.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kModelScale = 0.005f;
const char* const kModelNames[3] = {"male1", "female1", "male2"};

// Pointers from GetAIGuy point into this table and end with the next InitAIGuys or UninitAIGuys.
std::vector<AIGuy> g_aiGuys;

std::string BaseFile(const char* name) { return std::string(g_baseDir[0] ? g_baseDir : ".") + "/" + name; }

// Folds ASCII letters only. A name shorter than the prefix does not match.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || low(s[i]) != low(prefix[i])) return false;
  return true;
}

// Turns a direction into the heading whose cosine moves x and whose sine moves z. For (0, 1),
// atan2 gives 0 and the heading is a quarter turn, which runs along +z; for (1, 0) it is 0.
float HeadingAlong(float dx, float dz) { return kHalfPi - std::atan2(dx, dz); }

// Nothing here counts the timer down, so one fall keeps the runner out of the collision tests
// until Init clears it. Update does not read the timer, so the runner still follows its route.
void KnockOver(AIGuy* g) {
  g->fallTimer = 2;
  if (g->highModel) g->highModel->SetAnimation(&g->anim, kActionKnockedDown, false);
}

}  // namespace

void AILog(const char* format, ...) {
  char text[2000];
  va_list args;
  va_start(args, format);
  // Text beyond 1999 characters is cut off.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int ms = int(GetElapsedMs());
  // Opened and closed for each line, so what was logged stays on disk if the game stops abruptly.
  // If the file cannot be opened the line is dropped.
  if (FILE* f = std::fopen(BaseFile("ailog.txt").c_str(), "a+")) {
    std::fprintf(f, "%d: %s", ms, text);
    std::fclose(f);
  }
}

AIGuy::AIGuy() { anim.speed = 10; }

glm::vec3 AIGuy::OffsetPosition() const { return glm::vec3(motion.x, motion.y, motion.z) + relayOffset; }

// Expects index and relayFraction to be set already: the start offset is worked out from the
// fraction.
void AIGuy::Init(gfx::Device* device, const char* eventFolder, const char* day, int slot) {
  // 1., 2.
  const char* model = kModelNames[Rand() % 3];
  std::vector<std::string> skins;
  for (const std::string& f : plat::ListDir(BaseFile("models"), "*.jpg"))
    if (StartsWithNoCase(f, model)) skins.push_back(f);
  std::string skin;
  if (skins.empty()) {
    // Nothing to choose from: the model's own picture, which fails to load if it is missing too.
    skin = std::string(model) + ".jpg";
    AILog("no skin found for %s\n", model);
  } else {
    skin = skins[Rand() % skins.size()];
  }
  // 3.
  char modelPath[300], skinPath[300];
  std::snprintf(skinPath, sizeof skinPath, "models/%s", skin.c_str());
  std::snprintf(modelPath, sizeof modelPath, "models/%s.md2", model);
  highModel = std::make_unique<MD2Model>();
  // A failed load is only logged. The model object stays, so highModel can be used below without a
  // null check.
  if (!highModel->Load(modelPath, skinPath, kModelScale, 0, 0, 0, false, 0))
    AILog("playerModel->Load FAILED on [%s] [%s]\n", modelPath, skinPath);
  std::snprintf(modelPath, sizeof modelPath, "models/%s_low.md2", model);
  lowModel = std::make_unique<MD2Model>();
  if (!lowModel->Load(modelPath, skinPath, kModelScale, 0, 0, 0, false, 0))
    AILog("playerModelLow->Load FAILED on [%s] [%s]\n", modelPath, skinPath);
  // 4.
  highModel->SetAnimation(&anim, kActionStand, false);
  anim.currentFrame = 21;
  highModel->NextFootstepFrame(&motion.stepFrom, &motion.stepTo);
  // 5.
  char infoPath[600];
  std::snprintf(infoPath, sizeof infoPath, "%s/%s/info.txt", eventFolder, day);
  std::unique_ptr<SectionFile> info =
      ZipLoad::LoadSectionFile(slot, infoPath, slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk);
  // Stands in for an info file that did not load, so the reads below work either way. It must live
  // as long as the reference f.
  SectionFile none;
  const SectionFile& f = info ? *info : none;
  const bool relay = f.GetInt("info", "relay") == 1;
  const float a = float(f.GetInt("info", "startang")) * kDegToRad;
  const float len = float(f.GetInt("info", "startlen"));
  // Spreads the runners along a line of startlen units at the angle startang. With startlen 30,
  // angle 0 and fraction 3/15 the offset is (6, 0, 0).
  relayOffset = glm::vec3(std::cos(a) * len * relayFraction, 0, std::sin(a) * len * relayFraction);
  AILog("setting relayOffset to (%.2f,%.2f)\n", double(relayOffset.x), double(relayOffset.z));
  // 6.
  if (relay) LoadAIRelayCourse(device, eventFolder, day, slot);
  else LoadAICourse(device, eventFolder, day, slot);
  // 7.
  fallTimer = 0;
}

void AIGuy::Update(float dt) {
  RunnerMotion* m = &motion;
  // 1.
  float normal[3] = {0, 1, 0};
  int32_t flags = 0;
  float hg = GetGroundHeight(m->x, m->z, normal, &flags);
  float hw = GetWaterHeight(m->x, m->z);
  SlopeSpeed(m, &hg, &hw, normal);
  AccelerateRunner(dt, m, true, false, flags);
  // 2.
  const float stride = std::cos(m->pitch) * m->speed * dt;
  // The step the runner would take along its present heading. Only its length is used for the move
  // further down; the direction comes from the waypoint.
  float p[3] = {m->x + std::cos(m->heading) * stride, m->y, m->z + std::sin(m->heading) * stride};
  const int r = CollideRunnerWithTrees(false, dt, m, p);
  // 3.
  const float* eye = GetViewerPosition();
  const float ex = m->x - eye[0], ey = m->y - eye[1], ez = m->z - eye[2];
  // Squared distance to the viewer, compared with 900 below: the beep at a control sounds within
  // 30 units.
  const float v = ex * ex + ey * ey + ez * ez;
  // 5. The stride the speed allows, measured before a leg change puts the runner on the
  // next control (from there the distance to p is the jump, not a stride).
  float s = std::hypot(p[0] - m->x, p[2] - m->z);
  // At least 0.2 units a second, so a runner brought to a halt still creeps towards its waypoint.
  if (s < 0.2f * dt) s = 0.2f * dt;

  // A runner whose course did not load stands where it is.
  if (size_t(leg) < waypoints.size() && size_t(waypoint) < waypoints[size_t(leg)].size()) {
    // 4.
    int legChanges = 0;
    // Passes every waypoint closer than 2 units, across leg ends if need be. A leg ends as soon as
    // its last but one point is reached: with 5 points, reaching number 3 makes waypoint 4, 4 + 1
    // is not below 5, and the next leg starts.
    for (;;) {
      const RouteWaypoint& w = waypoints[size_t(leg)][size_t(waypoint)];
      const float dx = w.position.x - m->x, dz = w.position.z - m->z;
      if (!(dx * dx + dz * dz < 4)) break;
      ++waypoint;
      if (size_t(waypoint) + 1 < waypoints[size_t(leg)].size()) continue;
      // Every leg ended where it began: the course lies within reach of its start and
      // would be passed for ever. The runner stands instead.
      if (++legChanges > LegCount()) {
        AILog("AI %x: course too short to run, standing\n", unsigned(index));
        // Empties the routes but keeps one entry per leg, so indexing by leg stays valid here and
        // in later updates.
        for (auto& l : waypoints) l.clear();
        break;
      }
      if (v < 900) PlayRaceSound(kSoundBeep3);
      ++leg;
      // With 5 points there are legs 0 to 3; after leg 3 the runner begins the course again.
      if (leg >= pointCount - 1) leg = 0;
      waypoint = 0;
      // A leg without a route (a relay leg that did not load) is passed over.
      for (int k = 0; k < LegCount() && waypoints[size_t(leg)].empty(); ++k) leg = (leg + 1) % LegCount();
      // The search above takes at most one turn round the legs, so an empty route here means that
      // none has any points.
      if (waypoints[size_t(leg)].empty()) break;
      const RouteWaypoint& first = waypoints[size_t(leg)][0];
      m->x = first.position.x;
      m->z = first.position.z;
      m->y = GetTerrainHeight(m->x, m->z, 0, 0);
      m->heading = HeadingAlong(first.direction.x, first.direction.z);
      // The ground under the runner is now the control's (the finish and the start lie
      // apart): the old ground would hold it in the air there.
      hg = GetGroundHeight(m->x, m->z, nullptr, nullptr);
      hw = GetWaterHeight(m->x, m->z);
    }
    if (size_t(waypoint) < waypoints[size_t(leg)].size()) {
      // 6.
      const RouteWaypoint& w = waypoints[size_t(leg)][size_t(waypoint)];
      float dx = w.position.x - m->x, dz = w.position.z - m->z;
      SafeNormalize2D(&dx, &dz);
      // The stride is measured before any leg change, so a jump to a new control does not lengthen
      // it. At speed 5 on level ground with dt 0.02 it is 0.1, and the runner moves 0.095.
      m->x += dx * s * 0.95f;
      m->z += dz * s * 0.95f;
      // On top of the waypoint there is no direction, and the old heading is kept.
      if (dx != 0 || dz != 0) m->heading = HeadingAlong(dx, dz);
    }
  }
  // 7.
  if (m->state == kFootSwimming) m->vy = std::fmax(m->vy - 2 * dt, -4.0f);
  else m->vy -= kGravity * dt;
  m->y += m->vy * dt;
  // Tested after the fall is applied, so the runner never ends the step below the ground height
  // hg.
  if (m->y < hg) {
    m->vy = 0;
    m->y = hg;
  }
  // 8.
  UpdateRunnerAnimState(false, dt, m, highModel.get(), &anim, r, hw, hg, m->y < hw);
}

void AIGuy::Draw(gfx::Device*, float dt) {
  // 1.
  glm::vec3 at = OffsetPosition();
  const float depth = GetViewDepth(at.x, at.z);
  // Leaving early must clear visible, or the shadow and headlamp passes would go on using the last
  // frame's value.
  if (depth <= 0 || depth > float(g_runnerViewDistance)) {
    visible = false;
    return;
  }
  // 2.
  if (relayOffset.x * relayOffset.x + relayOffset.y * relayOffset.y + relayOffset.z * relayOffset.z > 0.1f)
    at.y = GetTerrainHeight(at.x, at.z, 0, 0);
  // 3.
  visible = true;
  // Read again by RenderAIGuyShadows, which skips runners more than 80 units deep.
  near = depth <= 80;
  SetModelLight(-motion.heading, 10);
  // 4.
  const float* eye = GetViewerPosition();
  // The sum of the three axis distances, not the straight line. It must be set before DrawnModel,
  // which picks the model by it.
  lowDetail = std::fabs(at.x - eye[0]) + std::fabs(at.z - eye[2]) + std::fabs(at.y - eye[1]) > 30;
  // 5.
  MD2Model* model = DrawnModel();
  if (!model) return;
  model->x = at.x;
  model->y = at.y;
  model->z = at.z;
  model->yaw = -motion.heading;
  model->pitch = model->roll = 0;
  model->Animate(&anim, GetRunnerAnimRate(motion) * anim.speed, dt, false, g_doShadows && near, nullptr);
}

bool InitAIGuys(gfx::Device* device, const char* eventFolder, const char* day, int slot) {
  // 1.
  plat::RemoveFile(BaseFile("ailog.txt"));
  AILog("AIGuy init start\n");
  // 2. (A computer-run network seat would have none either; this game has no such seat.)
  const int n = g_noAI ? 0 : kAIGuyCount;
  // Clearing before the resize frees the old models and gives every runner its default state.
  g_aiGuys.clear();
  g_aiGuys.resize(size_t(n));
  // 3.
  for (int k = 1; k <= n; ++k) {
    DrawLoadingScreen(device, nullptr, nullptr, nullptr, nullptr, float(k) / float(n), slot);
    AIGuy& g = g_aiGuys[size_t(k) - 1];
    g.index = k - 1;
    // Runs from 1/n to 1, so no two runners share a place on the relay line.
    g.relayFraction = float(k) / float(n);
    g.Init(device, eventFolder ? eventFolder : "", day ? day : "", slot);
  }
  // 4.
  AILog("AIGuy init done\n");
  return true;
}

bool UninitAIGuys() {
  // The models release their device objects as they go.
  g_aiGuys.clear();
  g_aiGuys.shrink_to_fit();
  return true;
}

void UpdateAIGuys(float dt) {
  // 1.
  for (AIGuy& g : g_aiGuys) g.Update(dt);
  // 2.
  const float* eye = GetViewerPosition();
  // Each pair is tested once, 105 pairs for 15 runners. All have moved by now, so the result does
  // not mix old and new positions.
  for (size_t k = 0; k < g_aiGuys.size(); ++k)
    for (size_t j = k + 1; j < g_aiGuys.size(); ++j) {
      AIGuy &a = g_aiGuys[k], &b = g_aiGuys[j];
      // Checked for every pair, so a runner knocked over earlier in this loop cannot bring down
      // another.
      if (a.fallTimer > 0 || b.fallTimer > 0) continue;
      const glm::vec3 pa = a.OffsetPosition(), pb = b.OffsetPosition(), d = pa - pb;
      if (!(d.x * d.x + d.y * d.y + d.z * d.z < 1)) continue;
      if (std::fabs(pb.x - eye[0]) < 15 && std::fabs(pb.z - eye[2]) < 15) PlayRaceSound(kSoundHit);
      KnockOver((Rand() & 1) ? &b : &a);
    }
  // 3.
  const RunnerMotion* me = GetPlayerMotion();
  for (AIGuy& g : g_aiGuys) {
    if (g.fallTimer > 0) continue;
    const glm::vec3 p = g.OffsetPosition();
    // Height is ignored here, and only the computer runner falls; the player's motion is just
    // read.
    if (std::fabs(p.x - me->x) + std::fabs(p.z - me->z) < 0.5f) {
      PlayRaceSound(kSoundHit);
      KnockOver(&g);
    }
  }
}

void RenderAIGuys(gfx::Device* device, float dt) {
  for (AIGuy& g : g_aiGuys) g.Draw(device, dt);
  // Drawing leaves the world transform at the last runner, so it is put back for whatever is drawn
  // next.
  if (device) device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
}

void RenderAIGuyShadows(gfx::Device* device) {
  if (!device) return;
  for (AIGuy& g : g_aiGuys)
    if (g.visible && g.near)
      if (MD2Model* m = g.DrawnModel()) m->DrawShadowVolume(device);
  device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
}

void RenderAIGuyHeadlamps(gfx::Device* device, HeadlampDrawFn drawLamp) {
  if (!device || !drawLamp) return;
  for (AIGuy& g : g_aiGuys) {
    if (!g.visible) continue;
    // At the drawn runner: a relay runner's lamp goes with its offset.
    const glm::vec3 p = g.OffsetPosition();
    drawLamp(device, p.x, p.y + 1.5f, p.z, -g.motion.heading, 0, 0);
  }
  device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
}

int AIGuyCount() { return int(g_aiGuys.size()); }

// Null for an index outside the table, which includes every index when computer runners are
// switched off.
AIGuy* GetAIGuy(int i) { return i >= 0 && size_t(i) < g_aiGuys.size() ? &g_aiGuys[size_t(i)] : nullptr; }
