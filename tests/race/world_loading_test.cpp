// A race's world loaded from a small data folder in a real GL context: the fixed order of
// the steps, the runner on the start, the mandatory and optional files, night, quick legs
// and the course review's scenery-only load, paths kept inside the data folder; and the
// map.env, view-distance, player-file and loading-screen rules.
#include "race/world_loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/game_time.h"
#include "app/options.h"
#include "race/course.h"
#include "race/map_view_fixture.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "services/section_file.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "test_support.h"
#include "ui/text2d.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"
#include "world/trees.h"

namespace {

// Builds a tiny uncompressed image in memory: an 18-byte header, then the same colour four times.
// Each pixel goes out low byte first, so 0xFF8090A0 becomes the bytes A0 90 80 FF, and the whole
// string is 18 + 16 = 34 bytes.
std::string Tga(uint32_t argb) {
  std::string b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) b.push_back(char((argb >> (8 * k)) & 255));
  return b;
}

// The height of the test map, used both to build its mesh and to work out expected heights, so the
// two can't drift apart. It is a plane, so interpolating inside a triangle gives the same value as
// the formula: Ground(50, 60) = 5 + 1 + 0.6 = 6.6.
float Ground(float x, float z) { return 5 + 0.02f * x + 0.01f * z; }

// The day folder, relative to the data folder. It serves both to write files and to build the
// paths expected in the log and in the route file name.
const char* const kDay = "maps/m/events/E/day1";

void NoPresent() {}

// Gives each test its own data folder with one complete small race, plus its own GL context and
// device. The options, weather and device pointer are globals that outlive a test, so SetUp resets
// them and TearDown unloads whatever the test left loaded.
class WorldLoad : public ::testing::Test {
 protected:
  // The order matters: the context must exist before the device, and the device before the texture
  // cache and the text drawing that are handed its address.
  void SetUp() override {
    ASSERT_TRUE(gl_.Create(320, 240));
    ASSERT_TRUE(dev_.Init(320, 240));
    g_pd3dDevice = &dev_;
    InitTextureCache(&dev_);
    initText2D(&dev_);
    SetLoadingScreenPresent(NoPresent);
    SetT3DFileReader(nullptr);
    SetTerrainTextureLoader(nullptr);
    // Tests change g_options and a load reads it as it stands, so without this reset one test's
    // shadow or view range setting would leak into the next.
    FillOptionsDefaults(&g_options);
    g_textureSize = 0;
    g_weather = 0;
    Write("maps/m/map.t3d", WriteT3DText({MakeGrid("grass.tga", 4, 50, 0, 0, Ground)}));
    Write("maps/m/grass.tga", Tga(0xFF208020u));
    // The boundary is a square of 200 by 200, given as a count of four and then its corners. The
    // start, the control and the finish of C.course all lie inside it.
    Write("maps/m/map.bar", "bar\n0\n1\n4\n0, 0\n200, 0\n200, 200\n0, 200\n");
    Write("maps/m/map.tree", "numtypes=1\npine.tga\n0.4 0.6 0.45 0.55 0.5 4 10 1\nnumclasses=1\n1 0\nnumspacing=0\n");
    Write("maps/m/trees/pine.tga", Tga(0xFF105010u));
    Write("maps/m/map.trees", "# one pine\n0 100 7 100\n");
    Write("maps/m/events/E.event", "\n=event=\nname=Test Event\n");
    Write(std::string(kDay) + "/info.txt", "\n=info=\nname=Day 1\nmapname=m\nmaptitle=Test Map\nrelay=0\n");
    // The content is the same kind of image as the .tga files in spite of the .jpg name, so the
    // loads in these tests depend on the image reader accepting content that differs from the
    // extension.
    Write(std::string(kDay) + "/splash.jpg", Tga(0xFF404040u));
    Write(std::string(kDay) + "/controls.t3o", "num_textures=0\n");
    // A start at (50, 60), one control and a finish. No heights are given: the load has to take
    // them from the terrain. The angle is a compass bearing, so 90 has to come out as heading 0.
    Write(std::string(kDay) + "/C.course",
          "\n=course=\ncontrolnum=1\nlength=0.5\nsx=50\nsy=60\nsang=90\nx00=100\ny00=100\nfx=150\nfy=120\n");
    Write("misc/headlamp.tga", Tga(0xFFFFFFFFu));
    Write("misc/waterrings.tga", Tga(0xFF8090A0u));
    mapfix::WriteMapviewData(dir_.path(), "maps/m");
    // The file name has to match the player a load looks for when no name is passed in. The values
    // differ enough to be traced later: the club shows up in the route, and "Right" becomes
    // compass side 1.
    Write("players/Tamsel.txt", "\n=player=\nname=Tamsel\nclub=OK\ncountry=Norway\nmodel=female1\nskin=default\n"
                                "height=1.7\ncompass=Right\n");
  }
  // Undoes SetUp from the top down: the world goes first, while the texture cache and device it
  // uses still exist, and the device last. A test may have unloaded already, so a second Uninit
  // must be harmless. The global pointer is cleared because dev_ dies with the fixture.
  void TearDown() override {
    InGame::Uninit();
    SetLoadingScreenPresent(nullptr);
    uninitText2D();
    UninitTextureCache();
    dev_.Shutdown();
    g_pd3dDevice = nullptr;
  }
  // Creates missing parent folders and replaces an existing file. Binary mode keeps image bytes
  // unchanged, and the temporary stream closes at the end of the statement, so the file is
  // complete before the next load reads it.
  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(dir_.path()) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  void Remove(const std::string& rel) { std::filesystem::remove(std::filesystem::path(dir_.path()) / rel); }
  // Runs a whole race load through InGame::Init. The day is fixed to day1; the defaults describe
  // the race that SetUp wrote, so a test names just what it varies.
  bool Start(uint32_t flags = 0, const char* event = "maps/m/events/E", const char* course = "C") {
    return InGame::Init("", 0, event, "day1", course, nullptr, flags);
  }
  // Reads the log file afresh at each call. A test that wants the lines of one particular load
  // deletes initlog.txt before starting it.
  std::vector<std::string> Log() { return test::LogMessages(dir_.File("initlog.txt")); }
  bool Logged(const std::string& line) { return test::Contains(Log(), line); }
  // The results folder is made along with the route file name, so its presence tells whether a
  // load got as far as, or asked for, a route file.
  bool ResultsFolder() { return std::filesystem::exists(std::filesystem::path(dir_.path()) / kDay / "results"); }

  // Members are destroyed in reverse order: the device before the GL context it draws with, and
  // the data folder last.
  test::TempDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(WorldLoad, LoadsInTheFixedOrderAndStandsTheRunnerOnTheStart) {
  ASSERT_TRUE(Start()) << test::ReadText(dir_.File("initlog.txt"));
  const std::vector<std::string> order = {
      "entering InitTin3D",
      "g_doShadows false",
      "g_doHeadlamps false",
      "found 4 texture stages, using ground details",
      "map directory set to [maps/m]",
      "loading textures",
      "render splash",
      "init plants",
      "init trees",
      "loading tree file [maps/m/map.tree]...",
      "init skybox",
      "done skybox",
      "loading player model: models/female1.md2,  models/female1.jpg",
      "init animals",
      "loading map",
      "loading tin file: [maps/m/maps/m/map.t3d]",
      "loading boundry",
      "loading rings",
      "loading map object file",
      "building tri quadtree",
      "building forest quadtree",
      "loading trees",
      "loading tree: 0 100 7 100",
      "loading sounds",
      "skipping shadows",
      "skipping InitHeadlamp()",
      "init AI players",
      "using fog",
      "init menu",
      "done InitTin3D",
      "^^^^^^^^^^^^^^",
  };
  const std::vector<std::string> log = Log();
  // Looks for the expected lines as a subsequence: other log lines in between are passed over, and
  // the search never goes back. The index stays on a matched line, so two equal neighbours in the
  // list would both be met by one log line.
  size_t at = 0;
  for (const std::string& want : order) {
    while (at < log.size() && log[at] != want) ++at;
    ASSERT_LT(at, log.size()) << "missing or out of order: " << want;
  }
  EXPECT_FALSE(test::Contains(log, "InGame::Init failed"));

  EXPECT_TRUE(IsTin3DReady());
  EXPECT_EQ(g_gameMode, kModeSolo);
  EXPECT_EQ(g_raceState, kRaceCountdown);
  EXPECT_EQ(g_raceClock, -36);
  EXPECT_EQ(g_nextControl, 1);
  EXPECT_EQ(g_compassSide, 1);
  ASSERT_NE(g_course, nullptr);
  for (int i = 0; i < g_course->Count(); ++i) {
    const CourseControl& c = g_course->GetControl(i);
    // The course file has no heights, so a match shows that they were filled in after the terrain
    // was loaded.
    EXPECT_NEAR(c.height, Ground(c.x, c.z), 1e-3f) << "control " << i << " on the ground";
  }
  EXPECT_FLOAT_EQ(g_playerMotion.x, 50);
  EXPECT_FLOAT_EQ(g_playerMotion.z, 60);
  EXPECT_NEAR(g_playerMotion.y, Ground(50, 60), 1e-3f);
  EXPECT_FLOAT_EQ(g_playerMotion.heading, 0) << "bearing 90 faces east";
  // With heading 0 the runner looks along +x, so 3 behind x = 50 is 47.
  EXPECT_NEAR(g_viewerPos[0], 47, 1e-3f) << "the camera warmed up 3 behind the runner";
  // 600 and 150 are what ComputeViewDistances is expected to give by day for a range of 0.1.
  EXPECT_EQ(g_terrainDistance, 600);
  EXPECT_EQ(g_treeDistance, 150);
  EXPECT_EQ(g_fogOn, 0) << "fog only at night";
  ASSERT_TRUE(ResultsFolder());
  const std::string prefix = std::string(kDay) + "/results/C_";
  EXPECT_EQ(std::string(g_routeFilePrefix), prefix);
  const std::string path = g_routeFilePath;
  // The file name is the course name, an underscore and eight lowercase hex digits. The digits
  // themselves are not predicted, so the length and the character set are checked instead.
  ASSERT_EQ(path.size(), prefix.size() + 8);
  EXPECT_EQ(path.substr(0, prefix.size()), prefix);
  EXPECT_EQ(path.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos);
  EXPECT_GT(texList.size(), 0u);
  EXPECT_EQ(GetTreeTypeCount(), 1);
  ASSERT_NE(GetTreeGrid(), nullptr);
  EXPECT_EQ(CountGridTrees(), 1) << "the single tree of map.trees";
  EXPECT_TRUE(IsRouteValid(g_playerRoute));
  EXPECT_STREQ(GetRouteName(g_playerRoute), "Tamsel");
  EXPECT_STREQ(GetRouteClub(g_playerRoute), "OK") << "from the player file";
  ASSERT_NE(g_playerModel, nullptr) << "made even when its file is missing";
  EXPECT_EQ(g_playerAnim.action, kActionStand);
  EXPECT_EQ(g_playerAnim.currentFrame, 21);

  // The title comes from maptitle in info.txt and the event name from the .event file, but the day
  // is shown by its folder name, not by the "Day 1" in info.txt.
  const LoadingScreenFrame& frame = GetLoadingScreenFrame();
  EXPECT_STREQ(frame.title, "Test Map");
  EXPECT_STREQ(frame.eventName, "Test Event");
  EXPECT_STREQ(frame.dayName, "day1");
  EXPECT_EQ(frame.adviceKind, 0);

  // FrameMove returns 0 while a world is loaded and -1 once it is gone, as the call after Uninit
  // shows.
  EXPECT_EQ(InGame::FrameMove(0.03f), 0);
  EXPECT_TRUE(InGame::Uninit());
  // From here on each global of the world must be back to its empty value, so that a later load
  // starts clean and nothing points at freed data.
  EXPECT_FALSE(IsTin3DReady());
  EXPECT_EQ(g_course, nullptr);
  EXPECT_TRUE(texList.empty());
  EXPECT_EQ(GetTreeTypeCount(), 0);
  EXPECT_EQ(GetTreeGrid(), nullptr);
  EXPECT_EQ(GetTreeListCapacity(), 0);
  EXPECT_EQ(g_worldTextureGroup, -1);
  EXPECT_FALSE(HasSplashTexture());
  EXPECT_EQ(g_playerModel, nullptr);
  EXPECT_EQ(InGame::FrameMove(0.03f), -1);
  EXPECT_TRUE(Logged("done UninitTin3D"));
}

// Takes one file away at a time and checks four things together: the result of the load, the log
// line, the ready flag and what FrameMove returns.
TEST_F(WorldLoad, MandatoryFilesEndTheLoadOptionalOnesDoNot) {
  struct Case {
    std::string file;
    bool loads;
    const char* line;
  };
  // The flag says whether the load still succeeds without the file. The headlamp is optional here
  // because these loads are by day; the night test covers the opposite.
  const Case cases[] = {
      {std::string(kDay) + "/splash.jpg", false, "InGame::Init failed"},
      {std::string(kDay) + "/C.course", false, "InGame::Init failed"},
      {"maps/m/map.t3d", false, "LoadT3D, LoadBoundry, InitWaterRings FAILED, bailing..."},
      {"maps/m/grass.tga", false, "LoadT3D FAILED, bailing..."},
      {"maps/m/map.bar", false, "LoadBarriers FAILED, bailing..."},
      {"maps/m/map.tree", false, "initforest() failed in tin3d, bailing..."},
      {"maps/m/trees/pine.tga", false, "initforest() failed in tin3d, bailing..."},
      {"maps/m/map.trees", true, "tree file [maps/m/map.trees] not found"},
      {std::string(kDay) + "/controls.t3o", false, "map object file load failed"},
      {"maps/m/events/E.event", true, "done InitTin3D"},
      {"players/Tamsel.txt", true, "player file not read: [Tamsel]"},
      {"misc/headlamp.tga", true, "done InitTin3D"},
      {"misc/waterrings.tga", false, "LoadT3D, LoadBoundry, InitWaterRings FAILED, bailing..."},
  };
  for (const Case& k : cases) {
    // The bytes are kept and written back at the end of the round, so each case lacks exactly one
    // file.
    std::vector<uint8_t> kept = test::ReadBytes(dir_.File(k.file));
    Remove(k.file);
    // Without this, a line logged by an earlier case could satisfy the check for this one.
    std::filesystem::remove(dir_.File("initlog.txt"));
    EXPECT_EQ(Start(), k.loads) << k.file;
    EXPECT_TRUE(Logged(k.line)) << k.file << "\n" << test::ReadText(dir_.File("initlog.txt"));
    EXPECT_EQ(IsTin3DReady(), k.loads) << k.file;
    EXPECT_EQ(InGame::FrameMove(0.03f), k.loads ? 0 : -1) << k.file;
    // Unloading must also succeed after a load that stopped halfway, and it clears the partial
    // world before the next case.
    EXPECT_TRUE(InGame::Uninit()) << k.file;
    Write(k.file, std::string(kept.begin(), kept.end()));
  }
  // A missing .event shows the section file's reason as the event name.
  Remove("maps/m/events/E.event");
  ASSERT_TRUE(Start());
  EXPECT_STREQ(GetLoadingScreenFrame().eventName, "Key not found");
}

// Calls InitTin3D directly with the route file flag set. That the results folder is still absent,
// and that the entry line is the last one logged, shows that info.txt is read before any of the
// work that leaves traces.
TEST_F(WorldLoad, ADayWithoutInfoFailsBeforeAnythingElse) {
  Remove(std::string(kDay) + "/info.txt");
  EXPECT_FALSE(InitTin3D(0, "maps/m/events/E", "day1", nullptr, RACE_NEED_INFO | RACE_ROUTE_FILE));
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "entering InitTin3D");
  EXPECT_FALSE(ResultsFolder());
  UninitTin3D();
}

TEST_F(WorldLoad, NightNeedsTheHeadlampAndSetsFog) {
  ASSERT_TRUE(Start(RACE_NIGHT));
  EXPECT_EQ(g_night, 1);
  EXPECT_EQ(g_fogOn, 1);
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsFogVertexMode), gfx::kFogLinear);
  EXPECT_EQ(dev_.GetRenderState(gfx::kRsFogColor), 0xFF000000u);
  // Render states are 32-bit integers; the fog distance is stored as the bit pattern of a float
  // and has to be converted back.
  EXPECT_FLOAT_EQ(gfx::BitsFloat(dev_.GetRenderState(gfx::kRsFogEnd)), 50);
  EXPECT_EQ(g_terrainDistance, 600) << "the default view range is already below the night limit";
  InGame::Uninit();

  // These settings stay in force for the remaining loads of this test. The same two values give no
  // shadows and a terrain distance of 700 at night, but shadows and 1500 in the daytime load at
  // the end.
  g_options.flags |= OPTION_SHADOWS;
  g_options.viewRange = 1;
  Remove("misc/headlamp.tga");
  EXPECT_FALSE(Start(RACE_NIGHT)) << "at night the headlamp texture is needed";
  InGame::Uninit();
  Write("misc/headlamp.tga", Tga(0xFFFFFFFFu));
  ASSERT_TRUE(Start(RACE_NIGHT));
  EXPECT_EQ(g_doShadows, 0);
  EXPECT_EQ(g_doHeadlamps, 1);
  EXPECT_EQ(g_terrainDistance, 700);
  EXPECT_EQ(g_runnerViewDistance, 200);
  InGame::Uninit();

  ASSERT_TRUE(Start());
  EXPECT_EQ(g_doShadows, 1);
  EXPECT_TRUE(Logged("init shadows"));
  EXPECT_EQ(g_terrainDistance, 1500);
}

TEST_F(WorldLoad, QuickLegsMakeNoRouteFileAndTheReviewFlagIsCleared) {
  // The load is expected to fail, so the checks that follow look at what it did before that point:
  // the log line, the advice kind 1 instead of the usual 0, and no route file path.
  EXPECT_FALSE(Start(RACE_QUICK_LEG)) << "no quick-leg course can be made yet";
  EXPECT_TRUE(Logged("init QuickLeg"));
  EXPECT_FALSE(ResultsFolder());
  EXPECT_EQ(g_routeFilePath[0], 0);
  EXPECT_EQ(GetLoadingScreenFrame().adviceKind, 1);
  InGame::Uninit();

  // InGame::Init has to drop this flag: the route path and the countdown state show a full race.
  // Passed straight to InitTin3D further down, the same flag keeps its effect.
  ASSERT_TRUE(Start(RACE_REVIEW_WORLD));
  EXPECT_TRUE(ResultsFolder()) << "the race loads its whole world all the same";
  EXPECT_NE(g_routeFilePath[0], 0);
  EXPECT_EQ(g_raceState, kRaceCountdown);
  InGame::Uninit();
  // Removes the traces of the full load, so that the later check on the folder speaks for the
  // scenery load alone.
  std::filesystem::remove_all(std::filesystem::path(dir_.path()) / kDay / "results");

  // The course review's own load: scenery only.
  ASSERT_TRUE(LoadCourse((std::string(kDay) + "/C.course").c_str(), 0));
  // A marker value: a full race load would set the state to countdown, while the scenery load must
  // leave it as it was.
  g_raceState = kRaceLeftForReview;
  std::filesystem::remove(dir_.File("initlog.txt"));
  ASSERT_TRUE(InitTin3D(0, "maps/m/events/E", "day1", nullptr, RACE_REVIEW_WORLD | kRaceSetupBits));
  EXPECT_FALSE(ResultsFolder());
  EXPECT_FALSE(Logged("loading sounds"));
  EXPECT_FALSE(test::Contains(Log(), "loading player model: models/female1.md2,  models/female1.jpg"));
  EXPECT_EQ(g_raceState, kRaceLeftForReview);
}

TEST_F(WorldLoad, PathsStayInsideTheDataFolder) {
  EXPECT_FALSE(Start(0, "../maps/m/events/E"));
  // The check is made on the joined path of event, day and course, as the logged text shows.
  EXPECT_TRUE(Logged("race path refused, outside the base folder: [../maps/m/events/E/day1/C.course]"));
  EXPECT_FALSE(Start(0, "maps/m/events/E", "../../../../x"));
  InGame::Uninit();

  // The event path is valid this time, so the refusal has to come from the map name:
  // maps/../../../outside climbs two levels above the data folder.
  Write(std::string(kDay) + "/info.txt", "\n=info=\nname=Day 1\nmapname=../../../outside\nmaptitle=T\n");
  EXPECT_FALSE(Start());
  // The map view is the first to read from the map folder.
  EXPECT_TRUE(Logged("refused path outside the base folder: [maps/../../../outside/map.txt]"));
  InGame::Uninit();

  // A network race's event folder comes with a trailing separator.
  Write(std::string(kDay) + "/info.txt", "\n=info=\nname=Day 1\nmapname=m\nmaptitle=T\n");
  ASSERT_TRUE(Start(0, "maps/m/events/E/"));
  // Finding the name shows that the trailing slash is dropped before ".event" is added; otherwise
  // the path would be maps/m/events/E/.event.
  EXPECT_STREQ(GetLoadingScreenFrame().eventName, "Test Event");
}

TEST_F(WorldLoad, LoadingScreenThrottleCallbackAndKeptTexts) {
  // Static, because the time source is a lambda without captures, as a plain function pointer
  // needs, and it must still see the changes made here.
  static uint64_t now = 1000;
  // With 1000 ticks a second, one step of now is a millisecond. The clock stands still unless the
  // test moves it, which makes the throttle exact.
  SetTimeSourceForTest([] { return now; }, 1000);
  ResetTime();
  ASSERT_TRUE(InitLoadingScreen(0, "maps/m/events/E", "day1", nullptr, 0));
  // InitLoadingScreen may draw by itself, so later counts are taken relative to this one.
  const int first = GetLoadingScreenFrame().draws;
  DrawLoadingScreen(&dev_, "Title", nullptr, nullptr, nullptr, 0, 0);
  DrawLoadingScreen(&dev_, nullptr, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(GetLoadingScreenFrame().draws, first + 2) << "fraction 0 always draws";
  DrawLoadingScreen(&dev_, nullptr, nullptr, nullptr, nullptr, 0.5f, 0);
  EXPECT_EQ(GetLoadingScreenFrame().draws, first + 2) << "within 0.03 s";
  // 40 ticks are 0.04 s, just past the 0.03 s throttle.
  now += 40;
  DrawLoadingScreen(&dev_, nullptr, nullptr, nullptr, nullptr, 0.5f, 0);
  EXPECT_EQ(GetLoadingScreenFrame().draws, first + 3);
  EXPECT_STREQ(GetLoadingScreenFrame().title, "Title") << "null texts keep the ones given before";
  EXPECT_STREQ(GetLoadingScreenFrame().eventName, "Test Event");
  EXPECT_STREQ(GetLoadingScreenFrame().dayName, "day1");
  EXPECT_FLOAT_EQ(GetLoadingScreenFrame().progress, 0.5f);

  static float got = -1;
  SetLoadProgressCallback([](gfx::Device*, float f) { got = f; });
  // The range is in percent and the fraction is mapped into it: 50 + 0.25 * (70 - 50) = 55, so the
  // callback receives 0.55.
  SetLoadProgressRange(50, 70);
  now += 40;
  DrawLoadingScreen(&dev_, nullptr, nullptr, nullptr, nullptr, 0.25f, 0);
  EXPECT_FLOAT_EQ(got, 0.55f);
  EXPECT_EQ(GetLoadingScreenFrame().draws, first + 3) << "the callback draws instead";
  // The callback and the time source are global and would carry over into later tests. The splash
  // texture is released by hand because this test ran the loading screen without a world load.
  SetLoadProgressCallback(nullptr);
  SetTimeSourceForTest(nullptr, 0);
  ResetTime();
  ReleaseSplashTexture();
}

TEST(MapEnv, WeatherExclusionsAndSkyValues) {
  struct Case {
    const char* text;
    bool sun, rain, snow;
  };
  // The flags are expected results: true means the weather is allowed. Sun stays allowed even in
  // the first row, where all three are excluded, so there is always a weather to fall back on. A
  // missing key excludes nothing.
  const Case cases[] = {
      {"\n=weather=\nnosun=1\nnorain=1\nnosnow=1\n", true, false, false},
      {"\n=weather=\nnosun=0\nnorain=1\nnosnow=1\n", true, false, false},
      {"\n=weather=\nnorain=1\n", true, false, true},
      {"\n=weather=\n", true, true, true},
  };
  for (const Case& k : cases) {
    SectionFile f;
    f.SetBuffer(k.text, uint32_t(std::strlen(k.text)));
    MapEnv env;
    ReadMapEnv(f, &env);
    EXPECT_EQ(!WeatherExcluded(env, 0), k.sun) << k.text;
    EXPECT_EQ(!WeatherExcluded(env, 1), k.rain) << k.text;
    EXPECT_EQ(!WeatherExcluded(env, 2), k.snow) << k.text;
    EXPECT_EQ(!WeatherExcluded(env, 3), k.snow) << "any other weather is snow";
    // When rain is excluded, AllowedWeather has to choose another weather. Fixing the random state
    // makes each run repeatable, and several seeds make it less likely that a wrong choice passes
    // by luck.
    for (uint32_t seed : {1u, 2u, 3u, 77u}) {
      SetRandomState(seed);
      const int w = AllowedWeather(env, 1);
      EXPECT_FALSE(WeatherExcluded(env, w)) << k.text << seed;
      if (k.rain) {
        EXPECT_EQ(w, 1) << "an allowed weather stays";
      }
    }
  }
  // Sky values: given, defaulted, refused as too long, and never the reason text of a key
  // missing before another section.
  const char text[] =
      "\n=skybox=\ndaysun_pre=sky/green\ndaysun_ext=png\nnightrain_pre=sky/this-name-is-far-too-long-for-it\n"
      "dayrain_ext=0123456789\n=weather=\nnosnow=1\n";
  SectionFile f;
  // The size of the array counts the closing zero, which is not part of the file text, hence the
  // minus one.
  f.SetBuffer(text, uint32_t(sizeof text - 1));
  MapEnv env;
  ReadMapEnv(f, &env);
  // The first index is day or night, the second the weather in the order sun, rain, snow. The
  // overlong night rain name falls back to sky/black, the ten-character extension to jpg, and day
  // snow, which is not given at all, to sky/rain.
  EXPECT_EQ(env.skyBase[0][0], "sky/green");
  EXPECT_EQ(env.skyExt[0][0], "png");
  EXPECT_EQ(env.skyBase[1][1], "sky/black");
  EXPECT_EQ(env.skyExt[0][1], "jpg");
  EXPECT_EQ(env.skyBase[0][2], "sky/rain") << "missing before the next section: the default";
  EXPECT_TRUE(env.noSnow);
}

TEST(ViewDistances, FromTheViewRangeByDayAndNight) {
  struct Case {
    float range;
    bool night;
    ViewDistances want;
  };
  // Each row lists terrain, plants, trees and runners. From range 0 to 0.1 they grow by 100, 6, 30
  // and 50. At range 1 terrain and trees have grown ten times as much, but plants stop at 60
  // instead of 72 and runners at 500 instead of 600. At night range 1 gives no more than 0.2 does,
  // while range 0 is the same as by day.
  const Case cases[] = {
      {0, false, {500, 12, 120, 100}},   {1, false, {1500, 60, 420, 500}}, {0.1f, false, {600, 18, 150, 150}},
      {0.2f, true, {700, 24, 180, 200}}, {1, true, {700, 24, 180, 200}},   {0, true, {500, 12, 120, 100}},
  };
  for (const Case& k : cases) {
    const ViewDistances d = ComputeViewDistances(k.range, k.night);
    EXPECT_EQ(d.terrain, k.want.terrain) << k.range << k.night;
    EXPECT_EQ(d.plants, k.want.plants) << k.range << k.night;
    EXPECT_EQ(d.trees, k.want.trees) << k.range << k.night;
    EXPECT_EQ(d.runners, k.want.runners) << k.range << k.night;
  }
}

TEST(PlayerSetup, ModelSkinHeightAndCompass) {
  test::TempDir dir;
  struct Case {
    const char* keys;
    const char* texture;
    float height;
    int compass;
  };
  // The skin is appended to the model name unless it is missing or exactly "default"; "Default"
  // with a capital counts as a real skin. The compass ignores case: left or missing is 0, right 1,
  // none 2. A missing or zero height becomes 1.8.
  const Case cases[] = {
      {"model=male2\nskin=default\nheight=1.9\ncompass=right\n", "models/male2.jpg", 1.9f, 1},
      {"model=male2\nskin=Default\ncompass=none\n", "models/male2Default.jpg", 1.8f, 2},
      {"model=male2\nskin=_red\nheight=0\ncompass=Left\n", "models/male2_red.jpg", 1.8f, 0},
      {"model=male2\n", "models/male2.jpg", 1.8f, 0},
  };
  std::filesystem::create_directories(dir.File("players"));
  for (const Case& k : cases) {
    // A second section follows the player's, so a missing key has to give its default with more
    // text still to come, not just at the end of the file.
    std::ofstream(dir.File("players/P.txt"), std::ios::binary) << "\n=player=\n" << k.keys << "=event0=\nx=1\n";
    PlayerSetup p;
    ASSERT_TRUE(ReadPlayerSetup("P", &p)) << k.keys;
    EXPECT_EQ(p.modelPath, "models/male2.md2");
    EXPECT_EQ(p.texturePath, k.texture) << k.keys;
    EXPECT_FLOAT_EQ(p.height, k.height) << k.keys;
    EXPECT_EQ(p.compass, k.compass) << k.keys;
  }
  PlayerSetup p;
  EXPECT_FALSE(ReadPlayerSetup("Nobody", &p));
  EXPECT_FALSE(ReadPlayerSetup("../P", &p));
}

// The result is the event folder up to and including its first separator, then the map name and a
// slash. A backslash counts as a separator and is kept. With no separator the whole text is used,
// which gives "Introintro/", and an empty map name leaves two slashes in a row.
TEST(MapViewFolder, FromTheEventFoldersFirstFolder) {
  EXPECT_EQ(MapViewFolder("maps/intro/events/Intro", "intro"), "maps/intro/");
  EXPECT_EQ(MapViewFolder("Intro", "intro"), "Introintro/");
  EXPECT_EQ(MapViewFolder("maps\\intro\\events\\Intro", "intro"), "maps\\intro/");
  EXPECT_EQ(MapViewFolder("maps/intro/events/Intro", ""), "maps//");
}

}  // namespace
