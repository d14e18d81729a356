// The tree grid files trees by cell with overflow blocks of 32; the visible-tree list takes
// the trees inside the view and within their own view distance, grows by doubling, keeps
// the depth of queued entries and sorts everything far to near.
#include "world/tree_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support.h"
#include "world/t3d_fixture.h"
#include "world/terrain_draw.h"

namespace {

constexpr float kNorth = 1.5707964f;

int ChainLength(const TreeCellBlock& cell) {
  int n = 0;
  for (const TreeCellBlock* b = &cell; b; b = b->next) ++n;
  return n;
}

class TreeGridTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeTreeGrid();
    FreeTreeList();
  }
};

TEST_F(TreeGridTest, CellsChainOverflowBlocksAndBordersTakeStrayTrees) {
  InitTreeGrid(0, 0, 100, 64);
  const TreeGrid* g = GetTreeGrid();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->columns, 4);
  EXPECT_EQ(g->rows, 2);
  EXPECT_FLOAT_EQ(g->cellWidth, 25);
  EXPECT_FLOAT_EQ(g->cellDepth, 32);

  // The 33rd tree of a cell opens one overflow block, the 65th a second.
  for (int k = 1; k <= 65; ++k) {
    const int got = AddTreeToGrid(10, 0, 10, 50, k % 3);
    EXPECT_EQ(got, (k - 1) % 32 + 1) << k;
  }
  EXPECT_EQ(ChainLength(g->cells[0]), 3);
  EXPECT_EQ(g->cells[0].next->next->count, 1);

  struct Case {
    float x, z;
    int cell;
  };
  const Case cases[] = {
      {100, 10, 3},    // exactly on the maximum x: the last column
      {99.9f, 63.9f, 7},
      {-50, 200, 4},   // outside: the nearest border cell
      {500, -5, 3},
      {25, 32, 5},     // on a cell corner: the cell above and right
  };
  for (const Case& c : cases) {
    const int before = g->cells[size_t(c.cell)].count;
    AddTreeToGrid(c.x, 0, c.z, 50, 1);
    EXPECT_EQ(g->cells[size_t(c.cell)].count, before + 1) << c.x << "," << c.z;
  }
  EXPECT_EQ(CountGridTrees(), 65 + 5);
  FreeTreeGrid();
  EXPECT_EQ(GetTreeGrid(), nullptr);
  EXPECT_EQ(AddTreeToGrid(1, 0, 1, 50, 0), 0) << "no grid, nowhere to file it";

  // Bounds with nothing in them still make a usable grid.
  InitTreeGrid(1e11f, 1e11f, -1e11f, -1e11f);
  ASSERT_NE(GetTreeGrid(), nullptr);
  EXPECT_EQ(GetTreeGrid()->columns * GetTreeGrid()->rows, 1);
}

TEST_F(TreeGridTest, CollectsTreesInsideTheViewAndWithinTheirOwnViewDistance) {
  InitTreeGrid(0, 0, 400, 400);
  const float eye[3] = {200, 0, 100};
  SetViewWedge(eye, kNorth, 0);  // apex at the eye
  struct Case {
    float x, z, viewDistance;
    bool collected;
    const char* why;
  };
  const Case cases[] = {
      {200, 130, 50, true, "ahead, inside its distance"},
      {200, 130, 30, false, "depth equal to its view distance"},
      {200, 130, 30.01f, true, "just inside its view distance"},
      {200, 90, 500, false, "behind the eye"},
      {300, 110, 500, false, "outside the wedge's side"},
      {200, 290, 500, false, "beyond the radius: its cell is not visited"},
      {230, 200, 500, true, "inside the wedge's 60 degrees"},
  };
  for (const Case& c : cases) AddTreeToGrid(c.x, 3, c.z, c.viewDistance, 2);
  CollectVisibleTrees(eye, 150);
  const TreeInstance* list = GetTreeList();
  const int n = GetTreeListCount();
  for (const Case& c : cases) {
    const bool found = std::any_of(list, list + n, [&](const TreeInstance& t) {
      return t.x == c.x && t.z == c.z && t.viewDistance == c.viewDistance;
    });
    EXPECT_EQ(found, c.collected) << c.why;
  }
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(list[k].y, 3);
    EXPECT_EQ(list[k].depth, 10) << "a new entry's depth";
    EXPECT_EQ(list[k].type, 2);
    EXPECT_EQ(list[k].shake, 0);
  }
  // The eye far off the grid collects nothing.
  ClearTreeList();
  const float away[3] = {5000, 0, 5000};
  SetViewWedge(away, kNorth, 0);
  CollectVisibleTrees(away, 150);
  EXPECT_EQ(GetTreeListCount(), 0);
}

TEST_F(TreeGridTest, ListDoublesKeepsQueuedDepthsAndSortsFarToNear) {
  TempDataDir dir;  // the log lands there
  for (int k = 0; k < 1024; ++k) AddTree(float(k), 0, 0, 100, 0);
  EXPECT_EQ(GetTreeListCapacity(), 1024);
  AddTree(0, 0, 0, 100, 0);
  EXPECT_EQ(GetTreeListCapacity(), 2048);
  EXPECT_EQ(GetTreeListCount(), 1025);
  const std::vector<std::string> log = test::LogMessages(dir.path() + "/initlog.txt");
  EXPECT_EQ(test::Count(log, "AddTree(): make tree list 1024"), 1);
  EXPECT_EQ(test::Count(log, "AddTree(): expand tree list x2"), 1);
  ClearTreeList();
  EXPECT_EQ(GetTreeListCount(), 0);
  EXPECT_EQ(GetTreeListCapacity(), 2048) << "emptying keeps the storage";

  AddTree(0, 0, 10, 100, 1);   // depth 10 after the update
  AddTree(0, 0, 50, 100, 2);   // depth 50
  EXPECT_EQ(AddSortedTriangle(4, 7, 30, 150, 1), 3);
  AddSortedTriangle(-1, 2, 70, 150, 0);  // a water ring
  const float eye[3] = {0, 5, 0};
  const float north[2] = {0, 1};
  UpdateTreeDepths(eye, north);
  SortTreeList();
  const TreeInstance* l = GetTreeList();
  ASSERT_EQ(GetTreeListCount(), 4);
  EXPECT_EQ(l[0].entry, -1);
  EXPECT_FLOAT_EQ(l[0].depth, 70) << "queued entries keep their depth";
  EXPECT_EQ(l[1].type, 2);
  EXPECT_FLOAT_EQ(l[1].depth, 50);
  EXPECT_EQ(l[2].entry, 4);
  EXPECT_EQ(l[2].triangle, 7);
  EXPECT_FLOAT_EQ(l[2].viewDistance, -150);
  EXPECT_EQ(l[2].type, 1) << "the kind byte";
  EXPECT_FLOAT_EQ(l[3].depth, 10);
  FreeTreeList();
  EXPECT_EQ(GetTreeListCapacity(), 0);
}

}  // namespace
