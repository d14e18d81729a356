// A race started from the command line in a generated data folder: the world loads in
// its order, the runner standing on the start of the intro's first course reaches its
// finish after the countdown, the run is saved, and the program ends when the race's
// results board and course review are left for the menus; a termination signal during the race shuts down in full.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "test_support.h"
#include "tools/world_data.h"

namespace {

const char* const kCourse = "maps/intro/events/Intro/day1/Course00.course";

// Six seconds after the finish the results board and then the course review come up; each
// waits for Escape, and leaving the review returns to the menus.
bool LeaveTheReview(const std::string& data) {
  const std::string log = data + "/initlog.txt";
  if (!test::WaitForText(log, ": afps: ", 180)) return false;
  std::this_thread::sleep_for(std::chrono::seconds(7));
  const std::string focus = "timeout 20 xdotool search --sync --classname ravelmoor windowfocus --sync >/dev/null 2>&1";
  const std::string escape = "timeout 20 xdotool keydown Escape sleep 0.3 keyup Escape >/dev/null 2>&1";
  // A slow build under a busy machine takes its time to build the board and the review, and
  // a press may come before either is up: keep pressing for a few minutes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  while (std::chrono::steady_clock::now() < until) {
    if (std::system(focus.c_str()) == 0) std::system(escape.c_str());
    if (test::WaitForText(log, "changestate(3->", 2)) return true;
  }
  return false;
}

// Index of the first message at or after `from` that starts with the prefix, or -1.
int Find(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = from; i < int(lines.size()); ++i)
    if (lines[size_t(i)].rfind(prefix, 0) == 0) return i;
  return -1;
}

// The steps of the world loading that this build has, in their order.
const char* const kLoadSteps[] = {
    "entering InitMapview",
    "loading map chunks",
    "done InitMapview",
    "entering InitTin3D",
    "g_doShadows ",
    "g_doHeadlamps ",
    "map directory set to [maps/intro]",
    "loading textures",
    "render splash",
    "init plants",
    "init trees",
    "init skybox",
    "done skybox",
    "loading player model: models/male1.md2,  models/male1.jpg",
    "loading map",
    "loading tin file: [maps/intro/maps/intro/map.t3d]",
    "loading boundry",
    "loading rings",
    "loading map object file",
    "building tri quadtree",
    "building forest quadtree",
    "loading sounds",
    "init AI players",
    "using fog",
    "init menu",
    "done InitTin3D",
};

class RaceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool (scripts/deps)";
    data = dir.File("data");
    // A copy of the build's shared generated folder: the race writes into it.
    ASSERT_TRUE(worlddata::CopyAllData(data));
    if (!std::filesystem::exists(data + "/" + kCourse)) GTEST_SKIP() << "the generated data has no intro map";
  }
  // Every step in order; the index of "done InitTin3D".
  int ExpectLoadSteps(const std::vector<std::string>& m) {
    int at = Find(m, "InitDeviceObjects(3)");
    EXPECT_GE(at, 0);
    for (const char* step : kLoadSteps) {
      const int next = Find(m, step, at);
      EXPECT_GT(next, at) << "missing or out of order: " << step;
      if (next < 0) return -1;
      at = next;
    }
    EXPECT_EQ(Find(m, "InGame::Init failed"), -1);
    EXPECT_EQ(Find(m, "!!!!!!!!!!!!!!!!!!!!!! InitSkybox returned FALSE"), -1);
    EXPECT_EQ(Find(m, "Could not load models/male1.md2"), -1);
    return at;
  }
  void ExpectShutDownAfter(const std::vector<std::string>& m, int from) {
    const int uninit = Find(m, "UninitTin3D()", from);
    ASSERT_GT(uninit, from);
    const int done = Find(m, "done UninitTin3D", uninit);
    EXPECT_GT(done, uninit);
    EXPECT_GT(Find(m, "CD3DApplication::Run() done", done), done);
    EXPECT_GT(Find(m, "calling UninitSound", done), done);
    EXPECT_EQ(m.back(), "exit clean.  uninitting Time.");
  }
  test::TempDir dir;
  std::string data;
};

TEST_F(RaceEndToEnd, RunsToTheFinishAndEndsAtTheMenus) {
  pid_t pid = test::StartProgram(data, {RAVELMOOR_BINARY, "--window", "400", "300", "--race", kCourse}, "race");
  // 9 s of countdown, the finish, 6 s of finish, then the results board and the review.
  EXPECT_TRUE(LeaveTheReview(data)) << "the review was not left";
  ASSERT_EQ(test::WaitProgram(pid, 180), 0) << test::ReadText(data + "/race.out");
  const std::vector<std::string> m = test::LogMessages(data + "/initlog.txt");
  const int loaded = ExpectLoadSteps(m);
  ASSERT_GT(loaded, 0) << test::ReadText(data + "/initlog.txt");
  const int run = Find(m, "calling app.Run()", loaded);
  ASSERT_GT(run, loaded);
  const int finish = Find(m, "afps: ", run);
  ASSERT_GT(finish, run) << "the finish was not reached";
  const int menus = Find(m, "changestate(3->6)", finish);
  ASSERT_GT(menus, finish);
  ExpectShutDownAfter(m, menus);

  // The run is saved in the day's results folder.
  int saved = 0;
  for (const auto& e : std::filesystem::directory_iterator(data + "/maps/intro/events/Intro/day1/results")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Course00_", 0) == 0 && name.size() == 17) ++saved;
  }
  EXPECT_EQ(saved, 1);
}

TEST_F(RaceEndToEnd, ATerminationSignalDuringTheRaceShutsDownInFull) {
  pid_t pid = test::StartProgram(data, {RAVELMOOR_BINARY, "--window", "400", "300", "--race", kCourse}, "race");
  const std::string log = data + "/initlog.txt";
  const bool running = test::WaitForText(log, ": calling app.Run()", 120);
  kill(pid, SIGTERM);
  ASSERT_EQ(test::WaitProgram(pid, 60), 0) << test::ReadText(data + "/race.out");
  ASSERT_TRUE(running) << test::ReadText(log);
  const std::vector<std::string> m = test::LogMessages(log);
  const int loaded = ExpectLoadSteps(m);
  ASSERT_GT(loaded, 0);
  EXPECT_EQ(Find(m, "changestate("), -1) << "the race was still on";
  ExpectShutDownAfter(m, loaded);
}

}  // namespace
