// Runs the real program in a generated data folder under the test's X display.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "tools/world_data.h"
#include "test_support.h"

namespace {

// Parses the whole log again on each pass, every 50 ms. False means only that the deadline passed,
// so callers still have to end the program.
bool WaitForLine(const std::string& log, const std::string& line, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (test::Contains(test::LogMessages(log), line)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Index of the first message starting with `prefix` at or after `from`, or -1.
int Find(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  // A match counts only at the start of a message, since rfind from position 0 can look nowhere
  // else. Unlike test::FindLine, a negative `from` is not clamped, so a -1 from one search must be
  // caught by an assert before it is passed to the next.
  for (int i = from; i < int(lines.size()); ++i)
    if (lines[size_t(i)].rfind(prefix, 0) == 0) return i;
  return -1;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    data = dir.File("data");
    // Each test gets its own copy, because some of them delete files from it.
    ASSERT_TRUE(worlddata::CopyAllData(data));
  }
  test::TempDir dir;
  std::string data;
};

TEST_F(EndToEnd, StartsRunsTheFirstStateAndShutsDownOnSignal) {
  struct Run {
    int signal;
    std::vector<std::string> switches;
    const char* log;
    const char* backBuffer;
  };
  // Both runs share one data folder and their order matters: the check after the loop needs the
  // named run to come last.
  const Run runs[] = {
      {SIGTERM, {}, "initlog.txt", "backbuffer: 800 x 600  (22)"},
      {SIGINT, {"--window", "320", "200", "--client-name", "e2e"}, "initlog.e2e.txt", "backbuffer: 320 x 200  (22)"},
  };
  for (const Run& r : runs) {
    std::vector<std::string> args{RAVELMOOR_BINARY};
    args.insert(args.end(), r.switches.begin(), r.switches.end());
    pid_t pid = test::StartProgram(data, args, "game");
    std::string log = data + "/" + r.log;
    bool running = WaitForLine(log, "calling app.Run()", 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // some frames
    kill(pid, r.signal);
    // Waited for before `running` is asserted, so a failed start leaves no process behind. Zero
    // also proves that the signal was handled: a program killed by SIGTERM would give 1000 + 15 =
    // 1015.
    ASSERT_EQ(test::WaitProgram(pid, 120), 0) << test::ReadText(data + "/game.out");
    ASSERT_TRUE(running) << test::ReadText(log);

    std::vector<std::string> m = test::LogMessages(log);
    ASSERT_FALSE(m.empty());
    int i = 0;
    // Only the run without switches is held to these opening lines; for the named run the search
    // below starts at index 0.
    if (r.switches.empty()) {
      i = Find(m, "g_baseDir set to: [" + data + "]");
      ASSERT_EQ(i, 0);
      ASSERT_EQ(Find(m, "version 1.320: ", i), 1);
      for (const char* p : {"os.ver: ", "os.sp:  ", "mem.load:    ", "mem.totphys: ", "mem.avlvir:  "}) {
        int next = Find(m, p, i);
        ASSERT_GT(next, i) << p;
        i = next;
      }
    }
    // One of the three weathers is enough: those not logged give -1, so results of -1, 9, -1 yield
    // 9. With none logged the maximum is -1, which fails the assert because i is never negative.
    int weather = std::max({Find(m, "sunny and clear", i), Find(m, "raining and pouring", i), Find(m, "blizardizing", i)});
    ASSERT_GE(weather, i);
    // From here each search starts at the previous hit and must land beyond it, which proves the
    // order and not just the presence of the steps.
    int create = Find(m, "calling app.Create", weather);
    ASSERT_GT(create, weather);
    int bb = Find(m, r.backBuffer, create);
    ASSERT_GT(bb, create);
    int init = Find(m, "InitDeviceObjects(6)", bb);
    ASSERT_GT(init, bb);
    int run = Find(m, "calling app.Run()", init);
    ASSERT_GT(run, init);
    int del = Find(m, "DeleteDeviceObjects(6) ok", run);
    ASSERT_GT(del, run);
    EXPECT_GT(Find(m, "CD3DApplication::Run() done", del), del);
    EXPECT_EQ(m.back(), "exit clean.  uninitting Time.");
  }
  // The client name's run started its own log and left the first one with its last line.
  std::vector<std::string> first = test::LogMessages(data + "/initlog.txt");
  // The named run writes to the common log until it takes up its name, so that message is the last
  // one there.
  EXPECT_EQ(first.back(), "gMPClientName: e2e");
}

TEST_F(EndToEnd, WithoutTheMousePointerTheProgramEndsAtOnce) {
  // A result of 0 also proves that the file was there to remove.
  ASSERT_EQ(std::remove((data + "/misc/mousepointer.tga").c_str()), 0);
  pid_t pid = test::StartProgram(data, {RAVELMOOR_BINARY}, "game");
  // No signal is sent here: the program must end by itself, or WaitProgram kills it and returns
  // -1.
  ASSERT_EQ(test::WaitProgram(pid, 120), 0);
  std::vector<std::string> m = test::LogMessages(data + "/initlog.txt");
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), "ERROR: full version not found!  You have only installed a patch, not the complete game.");
  EXPECT_EQ(Find(m, "calling app.Create"), -1);  // no window was opened
  // StartProgram has message boxes sent to stderr, which lands in this file.
  std::string out = test::ReadText(data + "/game.out");
  EXPECT_NE(out.find("Ravelmoor Error: You have installed a partial Ravelmoor update (1.320) without"),
            std::string::npos)
      << out;
}

TEST_F(EndToEnd, AMissingCommonTextureEndsTheStartCleanly) {
  ASSERT_EQ(std::remove((data + "/misc/arrowup.tga").c_str()), 0);
  pid_t pid = test::StartProgram(data, {RAVELMOOR_BINARY}, "game");
  ASSERT_EQ(test::WaitProgram(pid, 120), 0) << test::ReadText(data + "/game.out");
  std::vector<std::string> m = test::LogMessages(data + "/initlog.txt");
  int failed = Find(m, "Common::Init failed");
  ASSERT_GE(failed, 0);
  EXPECT_GT(Find(m, "main fail", failed), failed);
  EXPECT_EQ(Find(m, "calling app.Run()"), -1);
  // Even after a failed start the log must close with the same last line as a normal run.
  EXPECT_EQ(m.back(), "exit clean.  uninitting Time.");
  EXPECT_NE(test::ReadText(data + "/errors.txt").find("Common::Init failed"), std::string::npos);
}

}  // namespace
