// The computer runners of a solo race: fifteen runners on courses of the same day, each
// along its own choice of recorded routes, knocked over once when they run into each other
// or into the local runner, drawn with a runner model, its shadow by day and its headlamp
// at night. They never finish: a normal day's runner loops its course.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "app/log.h"
#include "models/md2_model.h"
#include "race/ai_course.h"
#include "race/runner_motion.h"

namespace gfx {
class Device;
}

constexpr int kAIGuyCount = 15;

class AIGuy {
 public:
  AIGuy();

  void Init(gfx::Device* device, const char* eventFolder, const char* day, int slot);
  void Update(float dt);
  void Draw(gfx::Device* device, float dt);

  // Course and routes of a normal day (a random course of the day) or of a relay day (the
  // leg variants assembled at the forks); false when the day offers no usable course.
  bool LoadAICourse(gfx::Device* device, const char* eventFolder, const char* day, int slot);
  bool LoadAIRelayCourse(gfx::Device* device, const char* eventFolder, const char* day, int slot);
  // Every leg (leg -1, and the runner is placed on its course) or one leg.
  void LoadPath(gfx::Device* device, const char* coursePath, int leg, int slot);
  void AddHesitations(int leg);
  void InsertWaypoints(int leg, int position, int n);

  // The model drawn last (low or high detail).
  MD2Model* DrawnModel() const { return lowDetail ? lowModel.get() : highModel.get(); }
  // Position plus the relay offset: where the runner is drawn and collides.
  glm::vec3 OffsetPosition() const;
  int32_t LegCount() const { return pointCount > 0 ? pointCount - 1 : 0; }

  bool visible = false;
  bool near = false;  // close enough to cast a shadow
  bool lowDetail = false;
  RunnerMotion motion{};
  glm::vec3 relayOffset{0, 0, 0};
  std::unique_ptr<MD2Model> highModel, lowModel;
  AnimState anim;
  float fallTimer = 0;  // above 0: knocked over, out of every further collision
  std::vector<glm::vec3> points;  // start, controls, finish as (x, height, z)
  int32_t pointCount = 0;
  std::vector<std::vector<RouteWaypoint>> waypoints;  // leg i from point i to point i + 1
  int32_t leg = 0;
  int32_t waypoint = 0;
  // The runner's number in the table (for the log) and its share of the relay start line.
  int32_t index = 0;
  float relayFraction = 0;

 private:
  void StandOn(const RouteWaypoint& w);
  void StraightRoutes(const std::string& pathFile, int leg);
};

bool InitAIGuys(gfx::Device* device, const char* eventFolder, const char* day, int slot);
bool UninitAIGuys();
// dt in real seconds (the race step passes its clock step / 4).
void UpdateAIGuys(float dt);
void RenderAIGuys(gfx::Device* device, float dt);
// With the scene's stencil state set up: the volumes of the runners drawn near.
void RenderAIGuyShadows(gfx::Device* device);
// At night: the headlamp cone of every runner drawn, through the headlamp module's cone
// drawing (device, x, y, z, heading, roll, pitch).
using HeadlampDrawFn = void (*)(gfx::Device* device, float x, float y, float z, float heading, float roll, float pitch);
void RenderAIGuyHeadlamps(gfx::Device* device, HeadlampDrawFn drawLamp);

int AIGuyCount();
AIGuy* GetAIGuy(int i);

// One line "%d: %s" (elapsed milliseconds, text) appended to ailog.txt in the base folder.
void AILog(const char* format, ...) RM_PRINTF(1, 2);
