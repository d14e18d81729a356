// Animated MD2 models (every runner and animal): key frames kept in memory, two of them
// interpolated on the processor into a vertex buffer at each draw, grey lighting from a
// table shared by all models, normal indices of our own cached in a ".mdn" file beside the
// model, and silhouette edges collected for a stencil shadow volume.
#pragma once
#include <cstdint>
#include <vector>

#include "models/md2_normals.h"

namespace gfx {
class Device;
class Texture;
class VertexBuffer;
}  // namespace gfx

// The models' size limit: the shared edge list holds three edges per triangle.
constexpr int kMaxModelTriangles = 4096;
constexpr int kMaxShadowEdges = 3 * kMaxModelTriangles;

struct Md2Triangle {
  int16_t vertex[3];
  int16_t texCoord[3];
};

struct Md2TexCoord {
  int16_t s, t;
};

// The animation actions of SetAnimation.
enum Md2Action : int32_t {
  kActionRun = 0,
  kActionStand = 1,
  kActionIdle = 2,
  kActionAir = 3,
  kActionKnockedDown = 4,
  kActionSwim = 5,
  kActionNone = 6,
};

// One drawn instance's place in its model's animation.
struct AnimState {
  float fraction = 0;  // 0 <= fraction < 1 between draws
  int32_t currentFrame = 0;
  int32_t nextFrame = 0;
  float speed = 10;  // frames per second
  int32_t loopStart = 0;
  int32_t endFrame = 0;
  int32_t loop = 0;
  int32_t action = -1;  // so that the first SetAnimation always applies
};

struct ShadowEdge {
  int16_t a, b;
  float pa[3];
  float pb[3];
};

// Shared by every model: set the light immediately before each model draw.
extern float g_modelLightDir[3];  // unit vector towards the light, model render axes
extern float g_shadowExtrusion;   // the shadow length, negated
extern int32_t g_modelLightTable[kMd2NormalCount];
extern ShadowEdge g_shadowEdges[kMaxShadowEdges];
extern int32_t g_shadowEdgeCount;

class MD2Model {
 public:
  MD2Model() = default;
  ~MD2Model();
  MD2Model(const MD2Model&) = delete;
  MD2Model& operator=(const MD2Model&) = delete;

  // Paths are relative to the data folder. textureSize 0 means g_textureSize. False with
  // a log line on any failure.
  bool Load(const char* path, const char* texturePath, float scale, float offsetX, float offsetY, float offsetZ,
            bool standardLayout, int textureSize);
  void Release();

  void SetAnimation(AnimState* state, int action, bool force) const;
  // The end frame of the stand action (idle false) or of the idle variation (idle true).
  int GetAnimEndFrame(bool idle) const;
  // Advances by rate x dt frames and draws unless noDraw.
  void Animate(AnimState* state, float rate, float dt, bool noDraw, bool collectEdges, gfx::Texture* texture);
  void DrawInterpolatedFrame(int frameA, int frameB, float fraction, gfx::Device* device, bool collectEdges,
                             gfx::Texture* texture);
  void BuildShadowVolume();
  // Two stencil passes over the shadow volume; the caller has set up the stencil test.
  void DrawShadowVolume(gfx::Device* device);
  // The footstep window: a footstep is due while the current frame lies strictly between
  // frame and windowEnd.
  void NextFootstepFrame(float* frame, float* windowEnd) const;

  // Placement, written by the user before each draw.
  float x = 0, y = 0, z = 0;
  float yaw = 0, pitch = 0, roll = 0;

  int32_t triangleCount = 0;
  int32_t vertexCount = 0;
  gfx::VertexBuffer* vertexBuffer = nullptr;
  gfx::Texture* texture = nullptr;
  gfx::VertexBuffer* shadowBuffer = nullptr;
  std::vector<Md2Triangle> triangles;
  std::vector<Md2TexCoord> texCoords;
  int32_t skinWidth = 0, skinHeight = 0;
  float scale = 1;
  float offset[3] = {0, 0, 0};
  int32_t shadowTriangleCount = 0;
  uint8_t standardLayout = 0;
  int32_t frameSize = 0;
  int32_t frameCount = 0;
  std::vector<uint8_t> frames;  // frameCount x frameSize bytes as read, normal bytes ours
  char modelPath[256] = "";
  char texturePath[256] = "";

 private:
  int ShadowPrismsAroundEye(gfx::Device* device) const;
  // Corners of the triangles the last collecting draw turned away from the light.
  std::vector<float> m_awayTriangles;
  int32_t m_awayCount = 0;
};

// One vertex's position in frame f, in the model's own axes (z up).
void Md2VertexPosition(const uint8_t* frame, int vertex, float out[3]);

// Replaces the normal byte of every vertex that a triangle uses, in every frame, by the
// table entry closest to the average of its faces' normals (lowest index on a tie).
void ComputeMd2Normals(uint8_t* frames, int frameCount, int frameSize, int vertexCount, const Md2Triangle* triangles,
                       int triangleCount, const float (*table)[3] = kMd2Normals, int tableSize = kMd2NormalCount);

void SetModelLight(float heading, float shadowLength);
void SetModelLightDir(float angle, float shadowLength, const float light[3]);
void ToggleSilhouetteEdge(int a, int b, const float pa[3], const float pb[3]);

// False for the four built-in runner models.
bool IsCustomModel(const char* name);
