/*
 * Stores trees in a ground-plane grid of chained blocks and builds the list of what to draw in
 * depth order. InitTreeGrid comes first, then AddTreeToGrid fills cells. For a view,
 * CollectVisibleTrees appends the trees in range through AddTree, and AddSortedTriangle puts
 * terrain triangles in the same list. UpdateTreeDepths must run before SortTreeList, because trees
 * are added with a placeholder depth. The wedge globals of terrain_draw have to be set before
 * collecting.
 */
#include "world/tree_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/log.h"
#include "ui/text2d.h"
#include "world/terrain_draw.h"

int32_t g_treeDistance = 0;

namespace {

// A grid of more cells per side gets larger cells instead, so that a map of absurd extent
// cannot ask for gigabytes of empty blocks.
constexpr int32_t kMaxCellsPerSide = 512;

TreeGrid g_grid;
bool g_haveGrid = false;

std::vector<TreeInstance> g_treeList;  // size() is the capacity
int g_treeCount = 0;

int32_t CellCount(float extent) {
  // Zero, negative and NaN extents all give one cell.
  if (!(extent > 0)) return 1;
  const double n = std::ceil(double(extent) / kTreeCellSize);
  return int32_t(std::clamp(n, 1.0, double(kMaxCellsPerSide)));
}

// Chained blocks are owned through bare next pointers, so this must run before the cell vector is
// replaced. The first block of each cell lives in the vector and is not deleted.
void FreeChains() {
  for (TreeCellBlock& cell : g_grid.cells) {
    TreeCellBlock* b = cell.next;
    while (b) {
      TreeCellBlock* next = b->next;
      delete b;
      b = next;
    }
    cell.next = nullptr;
  }
}

// The caller must make sure the block has room; there is no check here.
void Store(TreeCellBlock* b, float x, float y, float z, float viewDistance, int type) {
  const int k = b->count++;
  b->positions[k][0] = x;
  b->positions[k][1] = y;
  b->positions[k][2] = z;
  b->viewDistances[k] = viewDistance;
  b->types[k] = type;
}

int CellIndex(float v, float min, float size, int32_t count) {
  const float f = (v - min) / size;
  if (!(f > 0)) return 0;  // also NaN
  // Clamped while still a float, so a far-off coordinate cannot overflow the conversion to int.
  return int(std::min(f, float(count - 1)));
}

// The slot for one more entry, growing the storage: 1024 entries at first, then doubled.
TreeInstance* NextSlot(bool logGrowth) {
  if (g_treeCount >= int(g_treeList.size())) {
    const size_t capacity = g_treeList.empty() ? 1024 : g_treeList.size() * 2;
    if (logGrowth) InitLog(g_treeList.empty() ? "AddTree(): make tree list 1024\n" : "AddTree(): expand tree list x2\n");
    try {
      // Growth moves the entries, so slot pointers and the result of GetTreeList do not survive
      // another add. On failure the count stays unchanged.
      g_treeList.resize(capacity);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return &g_treeList[size_t(g_treeCount++)];
}

}  // namespace

void InitTreeGrid(float minX, float minZ, float maxX, float maxZ) {
  FreeTreeGrid();
  if (!(maxX >= minX) || !(maxZ >= minZ)) {
    InitLog("tree grid: empty bounds, one cell at the origin\n");
    minX = minZ = 0;
    maxX = maxZ = kTreeCellSize;
  }
  g_grid.minX = minX;
  g_grid.minZ = minZ;
  g_grid.maxX = maxX;
  g_grid.maxZ = maxZ;
  g_grid.columns = CellCount(maxX - minX);
  g_grid.rows = CellCount(maxZ - minZ);
  // The cells divide the bounds exactly: an extent of 2.5 cell sizes gives 3 columns, each 0.83 of
  // a cell size wide. A zero extent uses the full size, so CellIndex never divides by zero.
  g_grid.cellWidth = maxX > minX ? (maxX - minX) / float(g_grid.columns) : kTreeCellSize;
  g_grid.cellDepth = maxZ > minZ ? (maxZ - minZ) / float(g_grid.rows) : kTreeCellSize;
  try {
    g_grid.cells.assign(size_t(g_grid.columns) * size_t(g_grid.rows), TreeCellBlock());
  } catch (const std::bad_alloc&) {
    InitLog("tree grid: no memory for %d x %d cells\n", g_grid.columns, g_grid.rows);
    g_grid = TreeGrid();
    return;
  }
  g_haveGrid = true;
}

int AddToTreeCellChain(TreeCellBlock* block, float x, float y, float z, float viewDistance, int type) {
  TreeCellBlock* b = block;
  // A block gets a successor only once it is full, so the first one with room is also the last.
  // The result is the count in that block, not in the chain; 0 means no memory.
  while (b->count >= kTreesPerBlock) {
    if (!b->next) {
      b->next = new (std::nothrow) TreeCellBlock();
      if (!b->next) return 0;
    }
    b = b->next;
  }
  Store(b, x, y, z, viewDistance, type);
  return b->count;
}

// Positions outside the bounds are stored in the nearest edge cell with their real coordinates. A
// result of 0 means the tree was not stored.
int AddTreeToGrid(float x, float y, float z, float viewDistance, int type) {
  if (!g_haveGrid) return 0;
  const int column = CellIndex(x, g_grid.minX, g_grid.cellWidth, g_grid.columns);
  const int row = CellIndex(z, g_grid.minZ, g_grid.cellDepth, g_grid.rows);
  TreeCellBlock& cell = g_grid.cells[size_t(column) + size_t(g_grid.columns) * size_t(row)];
  if (cell.count < kTreesPerBlock) {
    Store(&cell, x, y, z, viewDistance, type);
    return cell.count;
  }
  if (!cell.next) {
    cell.next = new (std::nothrow) TreeCellBlock();
    if (!cell.next) return 0;
  }
  return AddToTreeCellChain(cell.next, x, y, z, viewDistance, type);
}

void FreeTreeGrid() {
  FreeChains();
  g_grid = TreeGrid();
  g_haveGrid = false;
}

const TreeGrid* GetTreeGrid() { return g_haveGrid ? &g_grid : nullptr; }

int CountGridTrees() {
  int n = 0;
  for (const TreeCellBlock& cell : g_grid.cells)
    for (const TreeCellBlock* b = &cell; b; b = b->next) n += b->count;
  return n;
}

void CollectTreesInChain(const TreeCellBlock* block) {
  for (const TreeCellBlock* b = block; b; b = b->next)
    for (int k = 0; k < b->count && k < kTreesPerBlock; ++k) {
      const float* p = b->positions[k];
      // Depth is 0 outside the wedge, so the test below rejects those trees as well as ones past
      // their own view distance.
      const float d = GetViewDepth(p[0], p[2]);
      if (d > 0 && d < b->viewDistances[k]) AddTree(p[0], p[1], p[2], b->viewDistances[k], b->types[k]);
    }
}

// Appends without clearing, so ClearTreeList belongs before it. The cell test uses the global eye,
// so viewer should be the position given to SetViewWedge.
void CollectVisibleTrees(const float viewer[3], float radius) {
  if (!g_haveGrid) return;
  Rect2D r;
  r.left = viewer[0] - radius;
  r.top = viewer[2] - radius;
  r.right = viewer[0] + radius;
  r.bottom = viewer[2] + radius;
  Rect2D bounds;
  bounds.left = g_grid.minX;
  bounds.top = g_grid.minZ;
  bounds.right = g_grid.maxX;
  bounds.bottom = g_grid.maxZ;
  r.Intersect(bounds);
  if (!(r.right >= r.left) || !(r.bottom >= r.top)) return;  // the viewer is far off the grid
  const float w = g_grid.cellWidth, d = g_grid.cellDepth;
  const int i0 = CellIndex(r.left, g_grid.minX, w, g_grid.columns);
  // The end is exclusive, hence the 1 added to the last cell touched.
  const int i1 = std::min(int(g_grid.columns), CellIndex(r.right, g_grid.minX, w, g_grid.columns) + 1);
  const int j0 = CellIndex(r.top, g_grid.minZ, d, g_grid.rows);
  const int j1 = std::min(int(g_grid.rows), CellIndex(r.bottom, g_grid.minZ, d, g_grid.rows) + 1);
  for (int i = i0; i < i1; ++i)
    for (int j = j0; j < j1; ++j) {
      const float x0 = g_grid.minX + float(i) * w, x1 = g_grid.minX + float(i + 1) * w;
      const float z0 = g_grid.minZ + float(j) * d, z1 = g_grid.minZ + float(j + 1) * d;
      if (QuadOutsideView(x0, z1, x1, z1, x0, z0, x1, z0, radius)) continue;
      CollectTreesInChain(&g_grid.cells[size_t(i) + size_t(g_grid.columns) * size_t(j)]);
    }
}

void AddTree(float x, float y, float z, float viewDistance, int type) {
  TreeInstance* t = NextSlot(true);
  if (!t) return;
  *t = TreeInstance();
  t->x = x;
  t->y = y;
  t->z = z;
  // A placeholder until UpdateTreeDepths computes the real depth.
  t->depth = 10;
  t->viewDistance = viewDistance;
  t->type = uint8_t(std::clamp(type, 0, 255));
}

int AddSortedTriangle(int entry, int triangle, float depth, float fadeDistance, uint8_t kind) {
  TreeInstance* t = NextSlot(false);
  if (!t) return g_treeCount;
  *t = TreeInstance();
  t->entry = entry;
  t->triangle = triangle;
  t->depth = depth;
  // The negative sign marks a terrain triangle: a fade distance of 300 is stored as -300, and
  // UpdateTreeDepths then leaves the depth given here alone.
  t->viewDistance = -fadeDistance;
  t->type = kind;
  return g_treeCount;
}

// Keeps the storage, so refilling the list normally needs no allocation.
void ClearTreeList() { g_treeCount = 0; }

void FreeTreeList() {
  std::vector<TreeInstance>().swap(g_treeList);
  g_treeCount = 0;
}

void UpdateTreeDepths(const float viewer[3], const float direction[2]) {
  for (int k = 0; k < g_treeCount; ++k) {
    TreeInstance& t = g_treeList[size_t(k)];
    if (t.viewDistance > 0) t.depth = (t.x - viewer[0]) * direction[0] + (t.z - viewer[2]) * direction[1];
  }
}

void SortTreeList() {
  if (g_treeList.empty()) return;
  // Farthest first, so that nearer items are drawn over farther ones. Only used slots are sorted,
  // and entries of equal depth may change order.
  std::sort(g_treeList.begin(), g_treeList.begin() + g_treeCount,
            [](const TreeInstance& a, const TreeInstance& b) { return a.depth > b.depth; });
}

// Null until the first entry has been added; afterwards only the first GetTreeListCount slots are
// meaningful.
TreeInstance* GetTreeList() { return g_treeList.empty() ? nullptr : g_treeList.data(); }
int GetTreeListCount() { return g_treeCount; }
int GetTreeListCapacity() { return int(g_treeList.size()); }
