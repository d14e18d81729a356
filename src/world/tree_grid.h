// Every tree of a map, filed once at load in a flat grid of 32 x 32-unit cells, and the
// visible-tree list: the trees near the viewer and inside the view, plus the terrain
// triangles and water rings that must be drawn in depth order among them, sorted far to
// near for the tree drawing and the runner's tree collision.
#pragma once
#include <cstdint>
#include <vector>

// The tree view distance in world units (set by the race's world loading).
extern int32_t g_treeDistance;

constexpr int kTreesPerBlock = 32;
constexpr float kTreeCellSize = 32;

// A grid cell, or an overflow block chained behind one.
struct TreeCellBlock {
  TreeCellBlock* next = nullptr;
  float positions[kTreesPerBlock][3] = {};
  float viewDistances[kTreesPerBlock] = {};
  int32_t types[kTreesPerBlock] = {};
  int32_t count = 0;
};

struct TreeGrid {
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  int32_t columns = 0, rows = 0;
  float cellWidth = 0, cellDepth = 0;
  std::vector<TreeCellBlock> cells;  // columns x rows, row by row
};

// One entry of the visible-tree list. A tree has a view distance of 0 or more; an entry
// queued by AddSortedTriangle has minus its fade distance there and names its triangle by
// entry and triangle (entry -1 for a water ring), with the caller's kind in `type`.
struct TreeInstance {
  float x = 0, y = 0, z = 0;
  float depth = 0;
  float viewDistance = 0;
  uint8_t type = 0;
  uint8_t shake = 0;
  int32_t entry = 0, triangle = 0;
};

// Frees any grid and makes an empty one over the rectangle.
void InitTreeGrid(float minX, float minZ, float maxX, float maxZ);
// Files a tree in the cell under it (a tree outside the bounds goes to the nearest border
// cell); the count of the block that received it, or 0 without a grid.
int AddTreeToGrid(float x, float y, float z, float viewDistance, int type);
// Stores in the first block of the chain with room, appending a new block when all are full.
int AddToTreeCellChain(TreeCellBlock* block, float x, float y, float z, float viewDistance, int type);
void FreeTreeGrid();
// The grid, or null when there is none.
const TreeGrid* GetTreeGrid();
// Every tree filed in the grid.
int CountGridTrees();

// Adds the trees of the cells within the radius and inside the view wedge whose view depth
// lies between 0 and their own view distance.
void CollectVisibleTrees(const float viewer[3], float radius);
void CollectTreesInChain(const TreeCellBlock* block);

// Appends a tree (depth 10, not shaking).
void AddTree(float x, float y, float z, float viewDistance, int type);
// Appends a queued triangle or ring; the new count.
int AddSortedTriangle(int entry, int triangle, float depth, float fadeDistance, uint8_t kind);
void ClearTreeList();
// Frees the list's storage.
void FreeTreeList();
// Trees get their depth along the view direction; queued entries keep theirs.
void UpdateTreeDepths(const float viewer[3], const float direction[2]);
// Far to near.
void SortTreeList();

TreeInstance* GetTreeList();
int GetTreeListCount();
int GetTreeListCapacity();
