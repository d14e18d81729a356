// Tree types from a map's tree file (a textured billboard each) and the forest classes the
// forest growth draws them from; the drawing of the visible-tree list far to near with
// distance fading, a slow lean and a shake for brushed trees, the terrain triangles and
// water rings queued among them; and the runner's collision with the listed trees.
#pragma once
#include <cstdint>
#include <string>

namespace gfx {
class Device;
class Texture;
class VertexBuffer;
}  // namespace gfx

constexpr int kMaxClassTypes = 32;

struct TreeType {
  std::string textureName;
  gfx::Texture* texture = nullptr;
  gfx::VertexBuffer* vertexBuffer = nullptr;  // 12 vertices of position, diffuse, one texture set
  float width = 0, height = 0;
  float sizeVariation = 0;  // each tree shrinks by up to 99 % of it
  uint8_t solid = 0;        // solid trees stop runners, others are brushed through
};

struct ForestClass {
  int32_t types[kMaxClassTypes] = {};
  int32_t typeCount = 0;
  uint8_t spacingSet = 0;
  float spacing[2] = {0, 0};
  float jitter[2] = {0, 0};
};

// The loading screen: progress 0..1 through the tree types.
using TreeProgressFn = void (*)(float fraction);
void SetTreeProgressHook(TreeProgressFn fn);

// Loads the tree file; false when it is missing or bad, or a texture or buffer fails.
bool initforest(gfx::Device* device, const char* treeFilePath, int archiveSlot);
// Releases the types' textures and buffers, the classes and the visible-tree list.
bool FreeTrees();

int GetTreeTypeCount();
int GetForestClassCount();
const TreeType* GetTreeType(int type);
const ForestClass* GetForestClass(int forestClass);
// A negative type reads type 0, one beyond the last reads the last.
bool IsTreePassable(int type);
// The (n mod count)-th type of the class, or -1 when the class has none.
int PickForestTreeType(int forestClass, int n);
// The class's spacing and jitter, or spacing 3 and jitter 1.5 on both axes.
void GetForestSpacing(int forestClass, float spacing[2], float jitter[2]);

// The fade of an entry at a depth: 255 at half its fade distance or nearer, 0 at it or beyond.
int TreeFadeAlpha(float fadeDistance, float depth);
// A tree's size factor from its position and its type's size variation.
float TreeSizeScale(float x, float y, float z, float sizeVariation);

// Draws the visible-tree list (depths updated and sorted by the caller) with the view
// direction (x, z), the frame time and a multiplier for every alpha.
void RenderTrees(gfx::Device* device, const float viewDirection[2], float dt, float alphaMultiplier);

// The first listed tree within 5 of the runner's view depth standing in the move's box:
// 0 none, 1 a solid tree (the target is turned along the trunk), 2 a passable one (it shakes).
int CollideWithTrees(const float from[3], float to[3], float depth);
