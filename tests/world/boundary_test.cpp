#include "world/boundary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace {

class BoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path()); }
  void TearDown() override {
    FreeBarriers();
    cwd_.reset();
  }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(testutil::WriteText(dir_ / ("maps/m/" + name), text));
  }
  std::string Errors() { return testutil::ReadText(dir_ / "errors.txt"); }
  std::string Log() { return testutil::ReadText(dir_ / "initlog.txt"); }

  testutil::TempDir dir_;
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
};

// A boundary counter-clockwise on the map, then a square barrier inside it.
const char kBar[] =
    "Ravelmoor barrier file\r\n"
    "0\r\n"
    "2\r\n"
    "4\r\n"
    "-3.5, 20.0\r\n"
    "7.2, 20.0\r\n"
    "7.2, 30.5\r\n"
    "-3.5, 30.5\r\n"
    "4\n"
    "0, 24\n"
    "2, 24\n"
    "2, 26\n"
    "100\n";  // a short line: its z stays 0

TEST_F(BoundaryTest, BarFileWinsAndTheRectangleComesFromTheBoundaryAlone) {
  Write("map.bar", kBar);
  Write("map.bound", "\n=boundry=\nlinenum=1\nx00=500\ny00=500\n");
  ASSERT_TRUE(LoadBarriers("maps/m", 0));
  EXPECT_EQ(g_boundaryLineCount, 2);
  EXPECT_EQ(g_boundaryLinesRead, 2);
  ASSERT_EQ(g_boundaryLines.size(), 2u);
  EXPECT_EQ(g_boundaryLines[0].pointCount, 4);
  EXPECT_FLOAT_EQ(g_boundaryLines[0].points[1].x, 7.2f);
  EXPECT_FLOAT_EQ(g_boundaryLines[0].points[2].z, 30.5f);
  EXPECT_FLOAT_EQ(g_boundaryLines[1].points[3].x, 100);
  EXPECT_FLOAT_EQ(g_boundaryLines[1].points[3].z, 0);
  // Floors and ceilings over polygon 0; the barrier's point at (100, 0) plays no part.
  const BoundaryRect* r = GetBoundaryRect();
  EXPECT_EQ(r->left, -4);
  EXPECT_EQ(r->top, 20);
  EXPECT_EQ(r->right, 8);
  EXPECT_EQ(r->bottom, 31);
}

TEST_F(BoundaryTest, OlderBoundFile) {
  Write("map.bound", "\n=boundry=\nlinenum=3\nx00=1.5\ny00=-2\nx01=10\ny01=-2\nx02=10\nyellow=1\n");
  ASSERT_TRUE(LoadBarriers("maps/m", 0));
  EXPECT_EQ(g_boundaryLineCount, 1);
  ASSERT_EQ(g_boundaryLines[0].pointCount, 3);
  EXPECT_FLOAT_EQ(g_boundaryLines[0].points[0].x, 1.5f);
  EXPECT_FLOAT_EQ(g_boundaryLines[0].points[0].z, -2);
  EXPECT_FLOAT_EQ(g_boundaryLines[0].points[2].z, 0);  // missing key
  EXPECT_EQ(GetBoundaryRect()->left, 1);
  EXPECT_EQ(GetBoundaryRect()->top, -2);
  EXPECT_EQ(GetBoundaryRect()->right, 10);
  EXPECT_EQ(GetBoundaryRect()->bottom, 0);

  // No "linenum" before the next section: a polygon of no points, and success.
  Write("map.bound", "\n=boundry=\nx00=4\n=other=\nlinenum=7\n");
  ASSERT_TRUE(LoadBarriers("maps/m", 0));
  EXPECT_EQ(g_boundaryLines[0].pointCount, 0);
  EXPECT_EQ(GetBoundaryRect()->left, 10000);
  EXPECT_EQ(GetBoundaryRect()->right, -10000);

  // No "linenum" at all, or no file: the key is not found and the load fails.
  Write("map.bound", "\n=boundry=\nx00=4\n");
  EXPECT_FALSE(LoadBarriers("maps/m", 0));
  EXPECT_NE(Errors().find("ERROR: Key not found"), std::string::npos);
  EXPECT_FALSE(LoadBoundry("maps/none", 0));
}

TEST_F(BoundaryTest, CountsTheFileCannotHoldAreRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"h\n0\n2000000000\n3\n0, 0\n", "bad polygon count 2000000000"},
      {"h\n0\n1\n-5\n", "bad point count -5 of polygon 0"},
      {"h\n0\n2\n3\n0, 0\n1, 0\n0, 1\n900000\n1, 1\n", "bad point count 900000 of polygon 1"},
  };
  for (const auto& c : cases) {
    Write("map.bar", c.text);
    EXPECT_FALSE(LoadBarriers("maps/m", 0)) << c.text;
    EXPECT_NE(Errors().find(c.error), std::string::npos) << c.text;
    EXPECT_EQ(g_boundaryLinesRead, 0);
  }
  Write("map.bound", "\n=boundry=\nlinenum=-3\n");
  std::remove((dir_ / "maps/m/map.bar").c_str());
  EXPECT_FALSE(LoadBarriers("maps/m", 0));
  EXPECT_NE(Errors().find("bad point count -3 in maps/m/map.bound"), std::string::npos);

  // No polygon at all: no boundary, said in the log.
  Write("map.bar", "h\n0\n0\n");
  ASSERT_TRUE(LoadBarriers("maps/m", 0));
  EXPECT_TRUE(g_boundaryLines.empty());
  EXPECT_EQ(GetBoundaryRect()->left, 10000);
  EXPECT_NE(Log().find("maps/m/map.bar has no polygons"), std::string::npos);
  const float p[2] = {5, 5};
  float out[2];
  PushOutOfBarriers(out, p, 0);
  EXPECT_EQ(out[0], 5);
}

TEST_F(BoundaryTest, RunnersArePushedInsideTheBoundaryAndOutOfBarriers) {
  // Boundary (0, 0)-(100, 100) counter-clockwise; a barrier square (40, 40)-(60, 60).
  Write("map.bar", "h\n0\n2\n4\n0, 0\n100, 0\n100, 100\n0, 100\n4\n40, 40\n60, 40\n60, 60\n40, 60\n");
  ASSERT_TRUE(LoadBarriers("maps/m", 0));
  struct Case {
    float x, z, wantX, wantZ;
  };
  const Case cases[] = {
      {50, -5, 50, 0.1f},     // below the boundary: up past its bottom edge
      {105, 30, 99.9f, 30},   // beyond the right edge
      {20, 20, 20, 20},       // free ground stays
      {45, 50, 39.9f, 50},    // in the barrier near its left side
      {50, 58, 50, 60.1f},    // near its top
  };
  for (const Case& c : cases) {
    const float p[2] = {c.x, c.z};
    float out[2];
    PushOutOfBarriers(out, p, 0);
    EXPECT_NEAR(out[0], c.wantX, 1e-3) << c.x << "," << c.z;
    EXPECT_NEAR(out[1], c.wantZ, 1e-3) << c.x << "," << c.z;
  }
  // Past 30 steps the point stays where it is.
  const float p[2] = {50, -5};
  float out[2];
  PushOutOfBarriers(out, p, 31);
  EXPECT_EQ(out[1], -5);

  // Polygons wound the other way push the same way.
  Write("map.bar", "h\n0\n2\n4\n0, 0\n0, 100\n100, 100\n100, 0\n4\n40, 40\n40, 60\n60, 60\n60, 40\n");
  ASSERT_TRUE(LoadBarriers("maps/m", 0));
  for (const Case& c : cases) {
    const float q[2] = {c.x, c.z};
    PushOutOfBarriers(out, q, 0);
    EXPECT_NEAR(out[0], c.wantX, 1e-3) << "reversed " << c.x << "," << c.z;
    EXPECT_NEAR(out[1], c.wantZ, 1e-3) << "reversed " << c.x << "," << c.z;
  }
}

TEST(PointInPolygon, EvenOddWithHalfOpenEdges) {
  const BoundaryPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(5, 5, square, 4));
  EXPECT_TRUE(PointInPolygon(0, 0, square, 4));     // the low corner belongs
  EXPECT_FALSE(PointInPolygon(5, 10, square, 4));   // the top edge does not
  EXPECT_FALSE(PointInPolygon(10, 5, square, 4));   // nor the right one
  EXPECT_FALSE(PointInPolygon(-1, 5, square, 4));
  // A bow tie: its crossing parts are inside, the notch is not.
  const BoundaryPoint bow[4] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(2, 5, bow, 4));
  EXPECT_FALSE(PointInPolygon(5, 8, bow, 4));
}

}  // namespace
