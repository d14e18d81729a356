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

namespace {

const char* const kRaceCourse = "maps/intro/events/Intro/day1/Course00.course";
const char* const kResults = "/maps/intro/events/Intro/day1/results";

// The route files of Course00 in the results folder.
std::vector<std::string> CourseRoutes(const std::string& data) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(data + kResults)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Course00_", 0) == 0 && name.size() == 17) out.push_back(e.path().string());
  }
  return out;
}

// A route file without its date line (the sixth), which comes from the calendar.
std::string WithoutDate(const std::string& text) {
  std::string out;
  size_t pos = 0;
  for (int line = 1; pos < text.size(); ++line) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    if (line != 6 || text.compare(pos, 2, "sd") == 0) out.append(text, pos, end - pos);
    if (text.compare(pos, 2, "sd") == 0) {  // the samples follow as binary
      out.append(text, end, std::string::npos);
      break;
    }
    pos = end;
  }
  return out;
}

}  // namespace

// A race with keys typed during it is recorded; its playback runs the same race and writes
// the same route file.
TEST_F(JournalEndToEnd, APlayedBackRaceWritesTheSameRouteFile) {
  if (!std::filesystem::exists(data + "/" + kRaceCourse)) GTEST_SKIP() << "no intro map";
  std::filesystem::remove_all(data + kResults);
  auto race = [&](const char* mode, const std::string& stem, bool typeKeys) {
    std::filesystem::remove(data + "/initlog.txt");
    pid_t pid = test::StartProgram(
        data, {RAVELMOOR_BINARY, "--window", "400", "300", "--journal", mode, "--race", kRaceCourse}, stem,
        x.display());
    if (typeKeys && test::WaitForText(data + "/initlog.txt", "calling app.Run()", 120))
      Keys("keydown Left sleep 0.6 keyup Left sleep 0.3 keydown Right sleep 0.4 keyup Right");
    // The race finishes by itself and the program ends at the menus.
    EXPECT_EQ(test::WaitProgram(pid, 180), 0) << test::ReadText(data + "/" + stem + ".out");
  };
  race("record", "record", true);
  std::vector<std::string> recorded = CourseRoutes(data);
  ASSERT_EQ(recorded.size(), 1u) << test::ReadText(data + "/initlog.txt");
  const std::string first = test::ReadText(recorded[0]);
  std::filesystem::remove(recorded[0]);

  race("playback", "playback", false);
  std::vector<std::string> played = CourseRoutes(data);
  ASSERT_EQ(played.size(), 1u) << test::ReadText(data + "/initlog.txt");
  const std::string second = test::ReadText(played[0]);
  ASSERT_GT(first.size(), 40u);
  EXPECT_EQ(WithoutDate(second), WithoutDate(first));
  EXPECT_EQ(test::ReadText(data + "/playback.out").find("Journal Done?"), std::string::npos)
      << "the playback ran out before the race ended";
}
