// Course files read into the course record: controls, legs, codes, bend points, relay
// forks, night and missing or bad keys, and heights from the terrain.
#include "race/course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/game_time.h"
#include "test_support.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

constexpr const char* kDay = "maps/m/events/E/day1";
const std::string kInfo = "\n=info=\nname=Day 1\nmapname=m\nmaptitle=M\nrelay=0\nstartang=0\nstartlen=0\n";
// relay=1 switches LoadCourse from reading the one named file to mixing the course files of the
// day's folder.
const std::string kRelayInfo = "\n=info=\nname=Day 2\nmapname=m\nmaptitle=M\nrelay=1\nstartang=90\nstartlen=30\n";

class CourseFiles : public ::testing::Test {
 protected:
  // LoadCourse refuses a course with no info.txt beside it, so the default day gets one before
  // each test. Tests that use another day write their own.
  void SetUp() override { Write("info.txt", kInfo); }
  // Runs after tests that loaded no course or freed it themselves, which works because FreeCourse
  // accepts having nothing to free.
  void TearDown() override {
    FreeCourse();
    ReleaseTexList();
  }
  // Creates the day's folders as needed and replaces a file of the same name, so a test can reuse
  // one name for many texts. Binary mode keeps the line ends as written.
  void Write(const std::string& name, const std::string& text, const char* day = kDay) {
    std::filesystem::path p = std::filesystem::path(dir.path()) / day / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  bool Load(const std::string& name, const char* day = kDay) {
    return LoadCourse((std::string(day) + "/" + name + ".course").c_str(), 0);
  }
  test::TempDir dir;
};

// Control keys count from 00 while the course counts the start as control 0, so x00 becomes
// control 1. In the m keys the first two digits are the leg and the last two the point: m0302
// lands in bends->p[3][2].
const char* const kCourse =
    "\n=course=\ncontrolnum=3\nlength=2.5\nfinish=1001\nrankpts=100\nwintime=900\n"
    "sx=120.0\nsy=80.0\nsang=45\nfx=400.0\nfy=410.0\ncluex=20\ncluey=500\n"
    "x00=200.0\ny00=150.0\nc00=0,5,-1,-1,-1\n"
    "x01=300.0\ny01=260.0\nc01=1,12,-1,-1,3\n"
    "x02=380.0\ny02=390.0\n"
    "m0100=250.0 200.0\nm0101=280.0 230.0\nm0300=1.5 2.5\nm0301=0 9\nm0302=7 8\n"
    "order=0\nnight=1\n";

TEST_F(CourseFiles, ANormalCourseGivesStartControlsFinishSheetAndBends) {
  Write("Long.course", kCourse);
  ASSERT_TRUE(Load("Long"));
  ASSERT_NE(g_course, nullptr);
  const Course& c = *g_course;
  // The three controls of controlnum plus the start and the finish.
  ASSERT_EQ(c.Count(), 5);
  EXPECT_STREQ(c.name, "Long");
  EXPECT_STREQ(c.length, "2.5");
  EXPECT_EQ(c.finish, 1001);
  EXPECT_EQ(c.clueX, 20);
  EXPECT_EQ(c.clueY, 500);
  // sang is a bearing, clockwise from north, while headings run anticlockwise from +x. So 45 stays
  // 45 degrees, 0 becomes 90 and 90 becomes 0.
  EXPECT_FLOAT_EQ(c.startHeading, (90.0f - 45.0f) * 0.017453292f);
  const float want[5][2] = {{120, 80}, {200, 150}, {300, 260}, {380, 390}, {400, 410}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(c.GetControl(i).x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(c.GetControl(i).z, want[i][1]) << i;
    EXPECT_FLOAT_EQ(c.GetControl(i).height, kNoHeight) << "no terrain yet";
  }
  const int8_t codes1[5] = {0, 5, -1, -1, -1}, codes2[5] = {1, 12, -1, -1, 3}, none[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(c.GetControl(1).code, codes1, 5));
  EXPECT_EQ(0, std::memcmp(c.GetControl(2).code, codes2, 5));
  EXPECT_EQ(0, std::memcmp(c.GetControl(3).code, none, 5)) << "without c02 the codes stay zero";

  // The indices are leg, point, then 0 for x and 1 for z. Unset points stay zero, and that zero x
  // is what ends a leg's list.
  ASSERT_TRUE(c.bends);
  EXPECT_FLOAT_EQ(c.bends->p[1][0][0], 250);
  EXPECT_FLOAT_EQ(c.bends->p[1][1][1], 230);
  EXPECT_FLOAT_EQ(c.bends->p[1][2][0], 0) << "the list of leg 1 ends after two points";
  // A bend point at x = 0 is stored as it stands; readers stop there.
  EXPECT_FLOAT_EQ(c.bends->p[3][1][0], 0);
  // m0302 keeps its own slot although m0301 before it has x = 0: the loader stores by key number
  // and does not stop at the end mark.
  EXPECT_FLOAT_EQ(c.bends->p[3][2][0], 7);
  EXPECT_FLOAT_EQ(c.bends->p[0][0][0], 0);
}

TEST_F(CourseFiles, EdgeCountsHeadingsAndLookups) {
  // The smallest course: start and finish only, so control 1 is already the finish at (7, 8).
  Write("Zero.course", "\n=course=\ncontrolnum=0\nsx=5\nsy=6\nsang=0\nfx=7\nfy=8\n");
  ASSERT_TRUE(Load("Zero"));
  EXPECT_EQ(g_course->Count(), 2);
  EXPECT_FLOAT_EQ(g_course->GetControl(1).x, 7);
  EXPECT_FALSE(g_course->bends);
  EXPECT_NEAR(g_course->startHeading, 1.5707963f, 1e-6f) << "bearing 0 faces north, +z";

  // With no sx, sy, fx or fy both the start and the finish read as (0, 0), and control 1 lies at
  // (3, 4).
  Write("East.course", "\n=course=\ncontrolnum=1\nsang=90\nx00=3\ny00=4\n");
  ASSERT_TRUE(Load("East"));
  EXPECT_FLOAT_EQ(g_course->startHeading, 0);
  // GetControl hands back a reference even for an index outside the course, here one that reads as
  // zeros. FindControl returns nullptr instead, so it is the one to use when the index may be out
  // of range.
  EXPECT_FLOAT_EQ(g_course->GetControl(-1).x, 0);
  EXPECT_EQ(g_course->GetControl(3).code[0], 0);
  EXPECT_EQ(g_course->FindControl(g_course->Count()), nullptr);
  EXPECT_EQ(g_course->FindControl(-1), nullptr);
  ASSERT_NE(g_course->FindControl(1), nullptr);
  EXPECT_FLOAT_EQ(g_course->FindControl(1)->z, 4);

  float x, z, a;
  // Leg i ends at control i, so with three controls only legs 1 and 2 exist.
  EXPECT_FALSE(g_course->GetLegViewPoint(0, &x, &z, &a, 1));
  EXPECT_FALSE(g_course->GetLegViewPoint(3, &x, &z, &a, 1));
  // Leg 1 goes from (0, 0) to (3, 4): length 5, direction (0.6, 0.8). The view point comes out 2
  // along it from the start, at (1.2, 1.6).
  ASSERT_TRUE(g_course->GetLegViewPoint(1, &x, &z, &a, 50));
  EXPECT_FLOAT_EQ(a, std::atan2(4.0f, 3.0f));
  EXPECT_NEAR(x, 2 * 0.6f, 1e-5f);
  EXPECT_NEAR(z, 2 * 0.8f, 1e-5f);
  // A leg of no length still gives numbers.
  ASSERT_TRUE(g_course->GetLegViewPoint(2, &x, &z, &a, 1));
  EXPECT_FALSE(std::isnan(a) || std::isnan(x) || std::isnan(z));
}

TEST_F(CourseFiles, MissingAndBadKeysAndFiles) {
  // count is compared only when loads is true.
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    int count;
  };
  // A missing controlnum fails the load, but one that is no number reads as 0 and leaves start and
  // finish. The upper limit is 253, since two more controls make 255, the last count that does not
  // wrap.
  const Case cases[] = {
      {"no controlnum", "\n=course=\nsx=1\n", false, 0},
      {"no controlnum, another section after", "\n=course=\nsx=1\n=other=\nx=1\n", false, 0},
      {"controlnum 253", "\n=course=\ncontrolnum=253\n", true, 255},
      {"controlnum 254 would wrap the count", "\n=course=\ncontrolnum=254\n", false, 0},
      {"controlnum 255", "\n=course=\ncontrolnum=255\n", false, 0},
      {"controlnum -3", "\n=course=\ncontrolnum=-3\n", false, 0},
      {"controlnum not a number", "\n=course=\ncontrolnum=many\n", true, 2},
      {"missing values read as 0", "\n=course=\ncontrolnum=2\n", true, 4},
  };
  for (const Case& k : cases) {
    Write("K.course", k.text);
    EXPECT_EQ(Load("K"), k.loads) << k.what;
    if (k.loads) {
      ASSERT_NE(g_course, nullptr) << k.what;
      EXPECT_EQ(g_course->Count(), k.count) << k.what;
      // The stored count and the vector have to agree; a wrapped count would show up here.
      EXPECT_EQ(int(g_course->controls.size()), k.count) << k.what;
    }
  }

  Write("Good.course", "\n=course=\ncontrolnum=1\n");
  ASSERT_TRUE(Load("Good"));
  Course* before = g_course;
  EXPECT_FALSE(Load("Absent")) << "a missing course file";
  ASSERT_NE(g_course, nullptr);
  // The old course is emptied before the file is opened, so after this failure g_course is not
  // null but has no controls. Callers cannot take a non-null pointer as a sign of a loaded course.
  EXPECT_EQ(g_course->Count(), 0) << "the emptied course stays in place";

  ASSERT_TRUE(Load("Good"));
  before = g_course;
  // Here the failure comes before the course object is replaced, unlike the missing course file
  // above.
  EXPECT_FALSE(LoadCourse("maps/m/events/E/day9/Good.course", 0)) << "no info.txt beside it";
  EXPECT_EQ(g_course, before) << "the previous course stays";
  EXPECT_FALSE(LoadCourse((std::string(kDay) + "/Good.txt").c_str(), 0)) << "not a .course";
  EXPECT_FALSE(LoadCourse("../outside/day1/Good.course", 0));
  EXPECT_FALSE(LoadCourse("/tmp/day1/Good.course", 0));

  Write("ThisNameIsMuchLongerThanTwentyNineCharacters.course", "\n=course=\ncontrolnum=0\nlength=12345678901234\n");
  ASSERT_TRUE(Load("ThisNameIsMuchLongerThanTwentyNineCharacters"));
  // The name is the file name without its extension, cut to 29 characters.
  EXPECT_EQ(std::strlen(g_course->name), 29u);
  EXPECT_STREQ(g_course->length, "1234567890") << "at most 10 characters";

  EXPECT_TRUE(FreeCourse());
  EXPECT_EQ(g_course, nullptr);
  EXPECT_TRUE(FreeCourse());
}

TEST(ControlCodes, FieldsAfterCommas) {
  struct Case {
    const char* text;
    int8_t want[5];
  };
  // Narrowing keeps the low eight bits: 300 - 256 = 44 and -129 + 256 = 127. In "1,,3,4,5" field 1
  // starts on the second comma and reads 0; the search from its next character finds the comma
  // after 3, so field 2 is 4, field 3 is 5 and field 4 is never written.
  const Case cases[] = {
      {"-1,12,-1,-1,3", {-1, 12, -1, -1, 3}},
      {"0,5,-1,-1,-1", {0, 5, -1, -1, -1}},
      {"300,-129,2,3,4", {44, 127, 2, 3, 4}},  // cut to a signed byte
      {"1,2", {1, 2, 9, 9, 9}},                // fields after the last comma keep their values
      {"7", {7, 9, 9, 9, 9}},
      {"1,,3,4,5", {1, 0, 4, 5, 9}},          // the next comma is sought from a field's second character
  };
  for (const Case& k : cases) {
    // Filled with 9 so that a field the parser leaves alone can be told from one it sets to 0.
    int8_t code[5] = {9, 9, 9, 9, 9};
    ParseControlCodes(k.text, code);
    EXPECT_EQ(0, std::memcmp(code, k.want, 5)) << k.text;
  }
}

// Three leg variants; control i + 1 of variant v lies at x = 100 v + i. Every file marks
// r03, r05 and r08 as forks; the reference file has codes for every control but c05, so
// control 6 is no fork.
std::string RelayLeg(int v) {
  // Each value carries its variant, so a test can tell which file it came from: x = 205 is variant
  // 2, control 6. The length, start and clue position differ by variant in the same way.
  std::string t = "\n=course=\ncontrolnum=12\nlength=4." + std::to_string(v) + "\nfinish=20" +
                  "\nsx=" + std::to_string(10 + v) + "\nsy=1\nsang=0\nfx=50\nfy=60\ncluex=" + std::to_string(v) +
                  "\nnight=" + std::to_string(v == 1 ? 1 : 0) + "\n";
  for (int i = 0; i < 12; ++i) {
    char k[64];
    std::snprintf(k, sizeof k, "x%02d=%d\ny%02d=%d\n", i, 100 * v + i, i, i);
    t += k;
    // Variant 0 gets codes for all but c05, the others only c01. The first code is v + 1, so a 1
    // in the loaded course proves that it came from variant 0.
    if (v == 0 ? i != 5 : i == 1) {
      std::snprintf(k, sizeof k, "c%02d=%d,%d,-1,-1,-1\n", i, v + 1, i);
      t += k;
    }
    // Keys 03, 05 and 08 belong to controls 4, 6 and 9.
    if (i == 3 || i == 5 || i == 8) {
      std::snprintf(k, sizeof k, "r%02d=FORK\n", i);
      t += k;
    }
  }
  return t;
}

TEST_F(CourseFiles, RelayLegsForkAtMarkedControls) {
  const char* relayDay = "maps/m/events/E/day2";
  Write("info.txt", kRelayInfo, relayDay);
  // The reference is the first file listed: Relay_1 sorts first.
  Write("Relay_1.course", RelayLeg(0), relayDay);
  Write("Relay_2.course", RelayLeg(1), relayDay);
  Write("Relay_3.course", RelayLeg(2), relayDay);

  for (uint32_t seed : {1u, 7u, 12345u, 99999u}) {
    SetRandomState(seed);
    uint32_t s = seed;
    // Repeats the loader's choice on a local copy of the state: one LcgStep, then the upper 16
    // bits modulo the three files. The global state is left for Load to advance.
    auto draw = [&s] {
      s = LcgStep(s);
      return (s >> 16) % 3;
    };
    // The draws have to happen in course order, one for the opening stretch and one after each of
    // the two real forks.
    const uint32_t v0 = draw(), v1 = draw(), v2 = draw();
    ASSERT_TRUE(Load("Relay_2", relayDay)) << seed;
    EXPECT_EQ(GetRandomState(), s) << "exactly three draws";
    const Course& c = *g_course;
    ASSERT_EQ(c.Count(), 14);
    // The name is that of the file asked for, although the start, finish, length and codes come
    // from Relay_1.
    EXPECT_STREQ(c.name, "Relay_2");
    EXPECT_STREQ(c.length, "4.0") << "from the reference file";
    EXPECT_FLOAT_EQ(c.GetControl(0).x, 10) << "start from the reference file";
    EXPECT_FLOAT_EQ(c.GetControl(13).x, 50);
    EXPECT_EQ(c.clueX, 0);
    EXPECT_FALSE(c.bends) << "a relay course has no bend points";
    for (int i = 1; i <= 12; ++i) {
      // The variant changes after a fork, not at it: controls 1 to 4 use the first draw, 5 to 9
      // the second and 10 to 12 the third. With v1 = 2, control 9 lies at x = 208.
      const uint32_t v = i <= 4 ? v0 : i <= 9 ? v1 : v2;
      EXPECT_FLOAT_EQ(c.GetControl(i).x, float(100 * v + (i - 1))) << "seed " << seed << " control " << i;
      // Codes do not follow the drawn variant, so they are the same for each seed; control 6 keeps
      // zeros because c05 is absent.
      EXPECT_EQ(c.GetControl(i).code[0], i == 6 ? 0 : 1) << "codes from the reference file, control " << i;
      EXPECT_EQ(c.GetControl(i).code[1], i == 6 ? 0 : i - 1);
    }
  }
}

TEST_F(CourseFiles, RelayDayWithoutCourseFilesFails) {
  const char* relayDay = "maps/m/events/E/day3";
  Write("info.txt", kRelayInfo, relayDay);
  // The folder holds only info.txt, so there is no file to serve as the reference.
  EXPECT_FALSE(Load("Relay_1", relayDay));
  Write("Relay_1.course", "\n=course=\nsx=1\n", relayDay);
  EXPECT_FALSE(Load("Relay_1", relayDay)) << "the reference file lacks controlnum";
}

// A plane, so the flat triangles of the grid match it between their corners too and the expected
// height can be computed at any control.
float Slope(float x, float z) { return 10 + 0.1f * x + 0.05f * z; }

TEST_F(CourseFiles, HeightsComeFromTheGroundOnceTheTerrainIsThere) {
  std::map<std::string, std::vector<uint8_t>> files;
  // The loader is given a pointer to this local map, so UseDiskFiles has to be called before the
  // map goes out of scope.
  UseMemoryFiles(&files);
  // Ground sloping up to the east, and a lake above it that heights must ignore.
  FixTexture lake;
  lake.path = "water.png";
  // The water flag marks the surface that height lookups skip. The lake lies at 40 around control
  // 1 at (200, 150), where the ground is 10 + 20 + 7.5 = 37.5, so picking the wrong surface would
  // be off by 2.5.
  lake.flags = kTinWater;
  lake.points = {{150, 40, 100, 0, 0, 0, 0, 0xffffffff},
                 {250, 40, 100, 1, 0, 0, 0, 0xffffffff},
                 {150, 40, 200, 0, 1, 0, 0, 0xffffffff},
                 {250, 40, 200, 1, 1, 0, 0, 0xffffffff}};
  lake.tris = {{0, 1, 2, 0, 0, 0, 0, 0, 14}, {1, 3, 2, 0, 0, 0, 0, 0, 14}};
  std::string t3d = WriteT3DText({MakeGrid("grass.jpg", 10, 50, 0, 0, Slope), lake});
  files["maps/m/map.t3d"].assign(t3d.begin(), t3d.end());
  ASSERT_TRUE(LoadT3D("maps/m", "maps/m/map.t3d", false, 0));
  // Terrain and quadtree come before the course, so that the controls get ground heights instead
  // of kNoHeight.
  BuildTriQuadtree();

  Write("Long.course", kCourse);
  ASSERT_TRUE(Load("Long"));
  for (int i = 0; i < g_course->Count(); ++i) {
    const CourseControl& c = g_course->GetControl(i);
    EXPECT_NEAR(c.height, Slope(c.x, c.z), 1e-3f) << "placed on the ground while reading, control " << i;
  }
  // Spoils the height through the writable pointer, so the check below passes only if
  // UpdateHeights really asks the terrain again.
  g_course->FindControl(1)->height = 0;
  g_course->UpdateHeights();
  EXPECT_NEAR(g_course->GetControl(1).height, Slope(200, 150), 1e-3f) << "under the lake, not on it";
  FreeTriQuadtree();
  UseDiskFiles();
}

}  // namespace
