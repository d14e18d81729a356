// The map view without drawing: map.txt and its chunk list, paths, the map-to-screen
// transform and where control numbers go.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "race/map_view.h"
#include "services/section_file.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace {

// Checks the map's pure functions against values worked out by hand, with no graphics device. Text
// in memory goes through the section reader into chunk entries, whose four bounds and normalised
// paths are compared; broken lists must yield no entry. The later tests build a transform, a
// texture rectangle or a course directly and compare the screen points, directions and control
// lookups that come out. Most tests walk a table of cases, and the failing input or its reason is
// printed with the mismatch. The tests share no state, so their order does not matter.
constexpr float kPi = 3.14159265f;

// Lets the list tests state their input inline, so none of them needs a map file on disk.
SectionFile Text(const std::string& s) {
  SectionFile f;
  f.SetBuffer(s.data(), uint32_t(s.size()));
  return f;
}

TEST(MapChunkList, ReadsEveryEntryInFileOrder) {
  SectionFile f = Text(
      "\n=map=\nnumsections=4\nsec00=a.jpg\ndim00=0 0 512 512\nsec01=img/b.jpg\ndim01=512 -20.5 1024 512\n"
      "sec02=../NorthHeader.JPG\ndim02=0 512 1024 600\nsec03=/etc/x.jpg\ndim03=0 0 1 1\n");
  std::vector<MapChunkEntry> e;
  ASSERT_TRUE(ReadMapChunkList(f, "maps/m/", &e));
  // Stops the test here on a wrong count, because the lines below index the entries directly.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].path, "maps/m/a.jpg");
  EXPECT_EQ(e[1].path, "maps/m/img/b.jpg");
  // Joined to the base this is maps/m/../NorthHeader.JPG: the two dots cancel m, and the name
  // comes out in lower case.
  EXPECT_EQ(e[2].path, "maps/northheader.jpg");
  EXPECT_EQ(e[3].path, "maps/m/etc/x.jpg");  // joined to the map folder, it stays inside
  // The four numbers of a dim line are x0, z0, x1, z1 in that order; this entry has a negative
  // fraction and four different roles to tell apart.
  EXPECT_FLOAT_EQ(e[1].x0, 512);
  EXPECT_FLOAT_EQ(e[1].z0, -20.5f);
  EXPECT_FLOAT_EQ(e[1].x1, 1024);
  EXPECT_FLOAT_EQ(e[1].z1, 512);
}

TEST(MapChunkList, RefusesBadCountsEntriesAndPaths) {
  test::TempDir dir;  // the error log goes there
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"\n=map=\nsec00=a.jpg\ndim00=0 0 1 1\n", "no numsections"},
      {"\n=map=\nnumsections=-1\n", "negative count"},
      {"\n=map=\nnumsections=101\n", "more than secNN can name"},
      {"\n=map=\nnumsections=4000000000\n", "huge count"},
      {"\n=map=\nnumsections=two\n", "not a number"},
      {"\n=map=\nnumsections=2\nsec00=a.jpg\ndim00=0 0 1 1\n", "an entry short"},
      {"\n=map=\nnumsections=1\nsec00=a.jpg\n", "no dimensions"},
      {"\n=map=\nnumsections=1\nsec00=a.jpg\ndim00=0 0 512\n", "three numbers"},
      {"\n=map=\nnumsections=1\nsec00=a.jpg\ndim00=0\n", "one number"},
      {"\n=map=\nnumsections=1\nsec00=../../../etc/passwd\ndim00=0 0 1 1\n", "leaves the data folder"},
  };
  for (const Case& c : cases) {
    std::vector<MapChunkEntry> e;
    EXPECT_FALSE(ReadMapChunkList(Text(c.text), "maps/m/", &e)) << c.why;
    // A refused list leaves nothing half read: in the "an entry short" case sec00 is valid, yet it
    // must not remain in the output.
    EXPECT_TRUE(e.empty()) << c.why;
  }
  // The log is read once after all the cases, so these checks show that each message was written,
  // not which case wrote it.
  const std::string errors = test::ReadText(dir.File("errors.txt"));
  EXPECT_NE(errors.find("numsections"), std::string::npos);
  EXPECT_NE(errors.find("outside the data folder"), std::string::npos);
  EXPECT_NE(errors.find("dim00 needs four numbers"), std::string::npos);
}

// A count of zero is valid and succeeds, unlike a missing count, which is refused above.
TEST(MapChunkList, EmptyListIsAMapWithoutImages) {
  std::vector<MapChunkEntry> e;
  EXPECT_TRUE(ReadMapChunkList(Text("\n=map=\nnumsections=0\n"), "maps/m/", &e));
  EXPECT_TRUE(e.empty());
}

// In "10  20 30 40" the search after 10 stops at the first space, and the number read there is 20.
// The next search finds the second space and reads 20 again, then comes 30, and 40 is never
// reached. A fifth number is ignored, while fewer than four make the parse fail.
TEST(MapChunkList, NumbersAfterTheFirstStartAtTheNextSingleSpace) {
  struct Case {
    const char* text;
    float want[4];
  } cases[] = {
      {"1 2 3 4", {1, 2, 3, 4}},
      {"-10.5 0 10.25 7", {-10.5f, 0, 10.25f, 7}},
      {"10  20 30 40", {10, 20, 20, 30}},  // two spaces: the second number twice
      {"1 2 3 4 5", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    float d[4];
    // Must end the test on failure, since d has no initial values to compare.
    ASSERT_TRUE(ParseChunkDims(c.text, d)) << c.text;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(d[k], c.want[k]) << c.text << " number " << k;
  }
  float d[4];
  EXPECT_FALSE(ParseChunkDims("1 2 3", d));
  EXPECT_FALSE(ParseChunkDims("", d));
}

// Each ".." removes one folder: maps/m/../../a.jpg uses up both and is still accepted, while a
// third has nothing left to remove and is refused. Backslashes separate folders like slashes, and
// a path that starts at the root or leaves no name is refused.
TEST(MapChunkList, PathsAreNormalisedInsideTheBaseFolder) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"maps/m/./a.jpg", "maps/m/a.jpg"},
      {"maps/m/../common/a.jpg", "maps/common/a.jpg"},
      {"maps\\m\\..\\x.jpg", "maps/x.jpg"},
      {"maps/m/../../a.jpg", "a.jpg"},
      {"maps/m/../../../a.jpg", nullptr},
      {"/tmp/a.jpg", nullptr},
      {"maps/..", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(NormaliseDataPath(c.in, &out), c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

// The expected points follow sx = W/2 + s(dx cos A - dz sin A) and sy = H/2 - s(dx sin A + dz cos
// A), with dx and dz taken from the centre. For centre (50, 20), scale 2 and point (60, 25), the
// offsets 10 and 5 give 400 + 20 and 300 - 10.
TEST(MapTransform, WorldPointsLandWhereTheFormulaPutsThem) {
  // W 800, H 600: the centre lands at (400, 300).
  struct Case {
    float cx, cz, s, a, x, z, sx, sy;
  } cases[] = {
      {0, 0, 1, 0, 0, 0, 400, 300},            // the centre
      {0, 0, 1, 0, 10, 0, 410, 300},           // A = 0: x to the right
      {0, 0, 1, 0, 0, 10, 400, 290},           // and z up the screen
      {50, 20, 2, 0, 60, 25, 420, 290},        // scale and centre
      {0, 0, 1, kPi / 2, 10, 0, 400, 290},     // A = pi/2: x up
      {0, 0, 1, kPi / 2, 0, 10, 390, 300},     // and z to the left
      {0, 0, 3, kPi, 10, 10, 370, 330},        // half a turn
      {100, 100, 0.5f, kPi / 4, 100 + 20 * std::sqrt(2.f), 100, 410, 290},
  };
  for (const Case& c : cases) {
    MapTransform t{c.cx, c.cz, c.s, c.a, 800, 600};
    float sx, sy;
    MapToScreen(t, c.x, c.z, &sx, &sy);
    // The tolerance is needed because kPi is rounded, so the cosine of a quarter turn is not
    // exactly zero.
    EXPECT_NEAR(sx, c.sx, 1e-3) << c.x << "," << c.z << " at angle " << c.a;
    EXPECT_NEAR(sy, c.sy, 1e-3) << c.x << "," << c.z << " at angle " << c.a;
  }
  // A map heading h drawn with A = pi/2 - h puts that heading up the screen.
  for (float h : {0.0f, 0.7f, 2.5f, -1.2f}) {
    MapTransform t{0, 0, 1, kPi / 2 - h, 800, 600};
    float sx, sy;
    // The point lies 100 units along h, and h plus A is always pi/2, so it must land 100 pixels
    // straight above the centre, at (400, 200).
    MapToScreen(t, 100 * std::cos(h), 100 * std::sin(h), &sx, &sy);
    EXPECT_NEAR(sx, 400, 1e-3);
    EXPECT_NEAR(sy, 200, 1e-3);
  }
}

TEST(MapTransform, GridCellsAndTexRects) {
  // Column and row count from zero, so this is the last cell of a 4 by 3 grid: u runs from 3/4 to
  // 4/4 and v from 2/3 to 3/3.
  TexRect r = GridCellTexRect(3, 2, 4, 3);
  EXPECT_FLOAT_EQ(r.ua, 0.75f);
  EXPECT_FLOAT_EQ(r.va, 2.0f / 3);
  EXPECT_FLOAT_EQ(r.ub, 1.0f);
  EXPECT_FLOAT_EQ(r.vb, 1.0f);
  SetTexRect(&r, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_FLOAT_EQ(r.vb, 0.4f);
}

TEST(MapOverprint, NumbersSitOutsideTheBend) {
  auto course = [](std::vector<std::pair<float, float>> pts) {
    Course c;
    for (auto& p : pts) c.controls.push_back({p.first, 0, p.second, {}});
    c.count = uint8_t(pts.size());
    return c;
  };
  // Each component of a unit vector at 45 degrees, since the directions are expected at length 1.
  const float r = std::sqrt(0.5f);
  struct Case {
    std::vector<std::pair<float, float>> pts;
    int i;
    float dx, dz;
    const char* what;
  } cases[] = {
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, r, -r, "right turn north: out to the south-east"},
      {{{0, 0}, {100, 0}, {100, -100}, {0, 0}}, 1, r, r, "left turn south: out to the north-east"},
      {{{0, 0}, {100, 0}, {200, 0}, {300, 0}}, 1, 0, -1, "straight east: to the right, south"},
      {{{0, 0}, {0, 100}, {0, 200}, {0, 300}}, 2, 1, 0, "straight north: to the right, east"},
      {{{0, 0}, {100, 0}, {100, 0}, {0, 0}}, 1, 1, 0, "next control in the same place: beyond"},
      {{{0, 0}, {100, 0}, {0, 0}, {0, 0}}, 1, 1, 0, "back the same way: beyond the control"},
  };
  // The expected directions match the unit vector of the leg in minus that of the leg out: (1, 0)
  // in and (0, 1) out give (1, -1), scaled to (r, -r). On a straight course the difference is
  // zero, and the right-hand side of travel is taken instead. A next control in the same place
  // adds no direction, which leaves the leg in.
  for (const Case& c : cases) {
    Course m = course(c.pts);
    float dx, dz;
    ControlNumberDirection(m, c.i, &dx, &dz);
    EXPECT_NEAR(dx, c.dx, 1e-4) << c.what;
    EXPECT_NEAR(dz, c.dz, 1e-4) << c.what;
  }
}

// The usable count is the smaller of the count field and the number of controls stored: 50 against
// 3 gives 3, and 2 against 3 gives 2. An index outside that range gives null, even when the vector
// still has an element there.
TEST(MapOverprint, CourseReadsNoControlItDoesNotHold) {
  Course c;
  c.controls.resize(3);
  c.count = 50;  // more than it holds
  EXPECT_EQ(CoursePointCount(c), 3);
  EXPECT_EQ(CoursePoint(c, 2), &c.controls[2]);
  EXPECT_EQ(CoursePoint(c, 3), nullptr);
  EXPECT_EQ(CoursePoint(c, -1), nullptr);
  c.count = 2;
  EXPECT_EQ(CoursePointCount(c), 2);
  EXPECT_EQ(CoursePoint(c, 2), nullptr);
}

}  // namespace
