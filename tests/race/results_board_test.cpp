// The results board after a solo race: rank points, the player's progress written once per
// improvement, the invented opponents, the unlocks crossed, and the board's keys.
#include "race/results_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "app/app_globals.h"
#include "framework/input.h"
#include "platform/gfx_device.h"
#include "support/gl_context.h"
#include "test_support.h"
#include "tools/world_data.h"
#include "ui/common.h"
#include "ui/text2d.h"

namespace {

// Builds a small world of one course, three events with credit limits, a player file and a list of
// names in a temporary directory, then checks the board that BuildSoloResults makes from it. That
// call scores the run, writes a better result back to the player file, collects the events the new
// credits open and fills the rows with opponents. InitResults2 has to come first, after the device
// and Common are up. Unlocks are shown one at a time before the board, and UpdateResults2 reads
// the keys that move on or leave.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(ResultsBoardPoints, RankPointsAndWinningTime) {
  // A run at the winning time earns nine tenths of the points, and other times scale that by win /
  // t up to the full value: 1800 / 1500 * 900 would be 1080 and is held at 1000, while 3600 halves
  // it to 450. A time of 0 is no result and earns nothing.
  struct Case {
    int t, points, win, want;
  } cases[] = {
      {1800, 1000, 1800, 900}, {1500, 1000, 1800, 1000}, {3600, 1000, 1800, 450},
      {0, 1000, 1800, 0},      {265, 200, 265, 180},
  };
  for (const Case& c : cases) EXPECT_EQ(RankPoints(c.t, c.points, c.win), c.want) << c.t;
  // A stated winning time is used as it is. Without one, the length gives it at 360 s a kilometre:
  // 0.7 km makes 252, and the lower limit of 0.1 km makes 36.
  EXPECT_EQ(WinningTime(265, 0.7f), 265);
  EXPECT_EQ(WinningTime(0, 0.7f), 252);
  EXPECT_EQ(WinningTime(0, 0.05f), 36);  // never below a tenth of a kilometre
  EXPECT_EQ(WinningTime(-5, 0.0f), 36);

  ResultEntry a, b, dnf;
  a.time = 100;
  b.time = 200;
  EXPECT_TRUE(CompareResultTimes(a, b));
  EXPECT_FALSE(CompareResultTimes(b, a));
  EXPECT_TRUE(CompareResultTimes(b, dnf));  // no time sorts last
  EXPECT_FALSE(CompareResultTimes(dnf, b));
  // Equal entries must compare false both ways, or the order would not be valid for a sort.
  EXPECT_FALSE(CompareResultTimes(dnf, dnf));
}

class ResultsBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    worlddata::CopyWorldParts(dir_.path(), {"misc", "maps/intro/events/Intro/day1/splash.jpg"});
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    ASSERT_TRUE(Common::Init(&dev_));  // the desktop picture, the flags and the text
    ResetInputState();
    // A course worth 1000 points with a winning time of 30 minutes.
    ASSERT_TRUE(test::WriteText(dir_.File("maps/t/events/E/day1/C.course"), "\n=course=\nrankpts=1000\nwintime=1800\n"));
    const std::string splash = dir_.File("maps/intro/events/Intro/day1/splash.jpg");
    std::filesystem::copy_file(splash, dir_.File("maps/t/events/E/day1/splash.jpg"));
    // Events that open at 500, 600 and 1000 credits.
    for (int credits : {500, 600, 1000}) {
      // The file name and the name= field differ on purpose in form, Open500 against Event 500, so
      // the test can tell that the shown text comes from inside the file.
      const std::string name = "Open" + std::to_string(credits);
      ASSERT_TRUE(test::WriteText(dir_.File("maps/t/events/" + name + ".event"),
            "\n=event=\nname=Event " + std::to_string(credits) + "\ncredits=" + std::to_string(credits) + "\n"));
      std::filesystem::create_directories(dir_.File("maps/t/events/" + name + "/day1"));
      std::filesystem::copy_file(splash, dir_.File("maps/t/events/" + name + "/day1/splash.jpg"));
    }
    ASSERT_TRUE(test::WriteText(dir_.File("players/Tester.txt"),
          "\n=player=\nname=Tester\nclub=Home OK\ncountry=Sweden\ncredits=480\n=E=\nday1C=100\nday1=300\n"));
    std::string names = "/ opponents: name, country, club\n";
    // The modulus repeats runners 0 to 4, and the entry after the loop is the player's own name in
    // other letter case. Both kinds must be left out, which leaves 35 usable opponents.
    for (int i = 0; i < 40; ++i) names += "Runner " + std::to_string(i % 35) + "\nNorway\nClub\n";
    names += "tESTER\nSweden\nClub\n";
    ASSERT_TRUE(test::WriteText(dir_.File("misc/names.txt"), names));
    ASSERT_TRUE(InitResults2(&dev_));
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, with the device last because the board and Common
    // were both set up on it.
    uninitResults2();
    Common::Uninit();
    dev_.Shutdown();
    g_pd3dDevice = nullptr;
  }
  void PressAndRelease(int key) {
    // Clears everything before and after, so the update sees this one key as released and nothing
    // stays set for the next call.
    ResetInputState();
    g_keyReleased[key] = 1;
    UpdateResults2(0.02f);
    ResetInputState();
  }
  test::TempDir dir_;
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(ResultsBoard, ABetterRunWritesItsProgressAndShowsEachUnlockCrossed) {
  ASSERT_TRUE(BuildSoloResults(&dev_, "Tester", "maps/t/events/E", "day1", "C", 1800));
  EXPECT_EQ(GetResultPoints(), 900);
  EXPECT_EQ(GetResultPreviousBest(), 100);
  const std::string saved = test::ReadText(dir_.File("players/Tester.txt"));
  // The gain over the old best is 900 - 100 = 800, and that difference, not the full 900, is added
  // to the day and to the credits: 480 + 800 = 1280.
  EXPECT_NE(saved.find("day1C=900\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("day1=1100\n"), std::string::npos) << saved;  // 300 + 900 - 100
  EXPECT_NE(saved.find("credits=1280\n"), std::string::npos) << saved;

  // 480 -> 1280 crosses 500, 600 and 1000 (1100 has no event, 1500 is not reached).
  std::vector<std::string> shown;
  // The shown unlock is an index into the unlock rows and becomes -1 after the last. The limit of
  // five ends the loop if the key fails to move it on.
  for (int i = 0; i < 5 && GetShownUnlock() >= 0; ++i) {
    const UnlockRow& u = GetUnlockRows()[size_t(GetShownUnlock())];
    shown.push_back(u.name);
    DrawResults2(&dev_, 800, 600);
    PressAndRelease(57);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Event 500", "Event 600", "Event 1000"}));
  EXPECT_EQ(GetShownUnlock(), -1);

  // The board: the player once, opponents of distinct names, none named like the player.
  const std::vector<ResultEntry>& rows = GetResultRows();
  ASSERT_GE(rows.size(), 16u);
  ASSERT_LE(rows.size(), 30u);
  std::set<std::string> names;
  // Names are compared in lower case, so a row for tESTER beside Tester would fail here.
  for (const ResultEntry& r : rows) EXPECT_TRUE(names.insert(Lower(r.name)).second) << r.name;
  const int me = GetResultSelectedRow();
  ASSERT_GE(me, 0);
  EXPECT_STREQ(rows[size_t(me)].name, "Tester");
  // Rows are 75 apart, so this offset brings the player's row to 60 whatever its place.
  EXPECT_EQ(GetResultScrollOffset(), 60 - 75 * me);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].time, rows[i].time);
  DrawResults2(&dev_, 800, 600);

  // A worse run later leaves the file alone and announces nothing.
  uninitResults2();
  ASSERT_TRUE(InitResults2(&dev_));
  BuildSoloResults(&dev_, "Tester", "maps/t/events/E", "day1", "C", 3600);
  EXPECT_EQ(GetResultPoints(), 450);
  // The best is now 900, read back from what the first run wrote, so this run's 450 is no
  // improvement.
  EXPECT_EQ(GetResultPreviousBest(), 900);
  EXPECT_EQ(test::ReadText(dir_.File("players/Tester.txt")), saved);
  EXPECT_EQ(GetShownUnlock(), -1);
}

TEST_F(ResultsBoard, ARunWithoutTimeSortsLastAndEscapeLeaves) {
  BuildSoloResults(&dev_, "Tester", "maps/t/events/E", "day1", "C", 0);
  EXPECT_EQ(GetResultPoints(), 0);
  const std::vector<ResultEntry>& rows = GetResultRows();
  // The opponents all have times, so a run without one ends up below them, however small its
  // stored 0 is.
  EXPECT_EQ(GetResultSelectedRow(), int(rows.size()) - 1);
  EXPECT_EQ(rows.back().time, 0);
  DrawResults2(&dev_, 800, 600);
  ResetInputState();
  // An update without keys returns 0, so the -1 that follows comes from Escape alone.
  EXPECT_EQ(UpdateResults2(0.02f), 0);
  g_keyPressed[1] = 1;
  EXPECT_EQ(UpdateResults2(0.02f), -1);
}

TEST_F(ResultsBoard, FewNamesGiveAShorterBoardAndUnsafeNamesNothing) {
  // Written after InitResults2, so this also shows that the names are read when the results are
  // built. The player's own entry drops out, leaving one opponent and two rows.
  ASSERT_TRUE(test::WriteText(dir_.File("misc/names.txt"), "Only One\nNorway\nClub\nTester\nSweden\nClub\n"));
  BuildSoloResults(&dev_, "Tester", "maps/t/events/E", "day1", "C", 1800);
  EXPECT_EQ(GetResultRows().size(), 2u);
  bool logged = false;
  for (const std::string& l : test::LogMessages(dir_.File("initlog.txt")))
    logged = logged || l.rfind("misc/names.txt gives 1 opponents of ", 0) == 0;
  EXPECT_TRUE(logged);
  // The player's name and the event folder become parts of file paths; with ../ in front, either
  // one makes the build return false.
  EXPECT_FALSE(BuildSoloResults(&dev_, "../Tester", "maps/t/events/E", "day1", "C", 1800));
  EXPECT_FALSE(BuildSoloResults(&dev_, "Tester", "../E", "day1", "C", 1800));
}

}  // namespace
