// Records a run of the real program with keys typed into its window, plays the journal back
// and compares the two initialisation logs; also the options file written at exit. The
// program runs on an X server of its own, so that no other test's window takes its focus.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "private_x.h"
#include "e2e/process.h"
#include "tools/world_data.h"
#include "test_support.h"

namespace {

int Find(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = from; i < int(lines.size()); ++i)
    if (lines[size_t(i)].find(prefix) != std::string::npos) return i;
  return -1;
}

class JournalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateX::Available() || std::system("command -v xdotool >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps)";
    ASSERT_TRUE(x.Start());
    data = dir.File("data");
    ASSERT_TRUE(worlddata::CopyAllData(data));
  }
  // Starts the game, waits for its main loop, runs `during`, then closes it with SIGTERM.
  template <class F>
  void Run(const std::vector<std::string>& switches, const std::string& stem, F during) {
    std::vector<std::string> args{RAVELMOOR_BINARY};
    args.insert(args.end(), switches.begin(), switches.end());
    std::filesystem::remove(data + "/initlog.txt");
    pid_t pid = test::StartProgram(data, args, stem, x.display());
    bool running = test::WaitForText(data + "/initlog.txt", "calling app.Run()", 120);
    if (running) during();
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitProgram(pid, 120), 0) << test::ReadText(data + "/" + stem + ".out");
    ASSERT_TRUE(running) << test::ReadText(data + "/initlog.txt");
    std::filesystem::copy_file(data + "/initlog.txt", data + "/" + stem + ".log",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Gives the game's window the focus first: with no window manager nothing else does, and
  // keys typed before the window is mapped go nowhere.
  void Keys(const std::string& xdotoolArgs) {
    std::string env = "DISPLAY=" + x.display() + " timeout 20 xdotool ";
    std::string focus = env + "search --sync --classname ravelmoor windowfocus --sync >/dev/null 2>&1";
    EXPECT_EQ(std::system(focus.c_str()), 0) << focus;
    std::string cmd = env + xdotoolArgs + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  PrivateX x;
  test::TempDir dir;
  std::string data;
};

}  // namespace

TEST_F(JournalEndToEnd, PlaybackRepeatsTheRecordedRun) {
  const std::string options = data + "/misc/options.cfg";
  const std::vector<uint8_t> startOptions = test::ReadBytes(options);
  ASSERT_EQ(startOptions.size(), 1672u);

  // Recording: F12 held for a while logs lines with journalled time stamps in many frames.
  Run({"--journal", "record"}, "record", [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Keys("keydown F12 sleep 0.2 keyup F12 sleep 0.2 key --delay 150 F12 F12");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  // An unchanged options file is not written again.
  EXPECT_EQ(test::ReadBytes(options), startOptions);

  // Playback: the journal runs out once (after the recorded frames), then the run is live.
  Run({"--journal", "playback"}, "playback", [&] {
    EXPECT_TRUE(test::WaitForText(data + "/playback.out", "Journal Done?", 60));
  });
  std::string out = test::ReadText(data + "/playback.out");
  size_t box = out.find("Journal Done?: ERROR: Read an unexpected number of bytes from Journal.  Wanted ");
  EXPECT_NE(box, std::string::npos) << out;
  EXPECT_EQ(out.find("Journal Done?", box + 1), std::string::npos) << out;

  std::vector<std::string> rec = test::Lines(test::ReadText(data + "/record.log"));
  std::vector<std::string> play = test::Lines(test::ReadText(data + "/playback.log"));
  int recOpen = Find(rec, ": Journal Record enabled: journal.j");
  int playOpen = Find(play, ": Journal Playback enabled: journal.j");
  ASSERT_GE(recOpen, 0);
  ASSERT_EQ(playOpen, recOpen);  // the lines before the journal opened are live in both runs
  // The recorded run ends where its window closed; the playback reads on from there.
  int recRun = Find(rec, "calling app.Run()", recOpen);
  // The close starts with the device objects going (the 2-D text is invalidated first).
  int recEnd = Find(rec, "enter InvalidateText2D()", recRun);
  if (recEnd < 0) recEnd = Find(rec, "DeleteDeviceObjects(6)", recRun);
  ASSERT_GT(recRun, recOpen);
  ASSERT_GT(recEnd, recRun);
  int flushes = 0;
  for (int i = recOpen + 1; i < recEnd; ++i) {
    ASSERT_LT(size_t(i), play.size());
    EXPECT_EQ(play[size_t(i)], rec[size_t(i)]) << "line " << i;  // time stamps included
    if (rec[size_t(i)].find("flushing texture memory...") != std::string::npos) ++flushes;
  }
  EXPECT_GE(flushes, 3) << "the typed keys did not reach the game";
  EXPECT_EQ(test::ReadBytes(options), startOptions);
}

TEST_F(JournalEndToEnd, OptionsFileIsWrittenAtExitWhenThereWasNone) {
  const std::string options = data + "/misc/options.cfg";
  ASSERT_TRUE(std::filesystem::remove(options));
  Run({}, "game", [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  ASSERT_TRUE(std::filesystem::exists(options));
  EXPECT_EQ(std::filesystem::file_size(options), 1672u);
  std::vector<uint8_t> written = test::ReadBytes(options);
  EXPECT_EQ(written[28], 0x24);   // the default flags: full screen
  EXPECT_EQ(written[116], 200);   // the live layout 1 bindings went in

  // A file of another size is left as it is.
  std::vector<uint8_t> shortFile(1671, 7);
  {
    FILE* f = std::fopen(options.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(shortFile.data(), 1, shortFile.size(), f);
    std::fclose(f);
  }
  Run({}, "game2", [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  EXPECT_EQ(test::ReadBytes(options), shortFile);
}
