/*
 * Feeds made-up command lines to ParseCommandLine and checks what they leave behind in the
 * globals, the log and the journal. The globals outlive a test, so SetUp puts them back, and tests
 * that parse several lines call it again where leftovers would blur the result. Files are named
 * relatively and read back through dir, so the tests count on the temporary folder being the
 * current one. Two tests call the helpers for race paths and log names directly.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/journal.h"
#include "app/log.h"
#include "platform/files.h"
#include "test_support.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  // The path, day and course start with recognisable values, so a test can tell a field left alone
  // from one that was set. g_nightRace and g_initLogName are not reset here; tests that change
  // them restore them.
  void SetUp() override {
    g_showFps = 0;
    g_noAI = 0;
    g_allowRangeFog = 1;
    g_placeholderTextures = 0;
    g_backgroundThrottle = 0;
    g_windowSize[0] = g_windowSize[1] = 0;
    g_windowPos[0] = g_windowPos[1] = 0;
    g_mpClientName[0] = 0;
    g_exitAfterRace = 0;
    g_quickLegMode = 0;
    g_gameState = GS_MAIN_MENU;
    CopyText(g_journalName, kPathSize, "journal.j");
    CopyText(g_eventPath, kPathSize, "maps/intro/events/Intro");
    CopyText(g_dayName, kPathSize, "day1");
    CopyText(g_courseName, kPathSize, "Course00");
  }
  // Closes a journal left open by a failed check, so it does not run on into the next test.
  void TearDown() override { JournalClose(); }

  void Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/games/ravelmoor");
    std::vector<char*> argv;
    // The pointers are taken after the program name is inserted, because the insert can move the
    // strings. They stay valid until Parse returns.
    for (std::string& s : args) argv.push_back(s.data());
    ParseCommandLine(int(argv.size()), argv.data());
  }
  std::vector<std::string> Log(const char* name = "initlog.txt") { return test::LogMessages(dir.File(name)); }

  test::TempDir dir;
};

TEST_F(CommandLineTest, RacePaths) {
  struct Row {
    const char* path;
    bool ok;
    const char* course;
    const char* day;
    const char* event;
  };
  // The file name without its last extension is the course, the folder above it the day, and the
  // rest the event path. Thus a/b.c/day/x.y.course gives x.y, day and a/b.c. A drive prefix before
  // maps/ is dropped and backslashes become slashes, while climbing with .. or an absolute path
  // without maps/ is refused.
  const Row rows[] = {
      {"maps/m/events/E/day1/Course01.course", true, "Course01", "day1", "maps/m/events/E"},
      {"D:/game/maps/m/events/E/day1/Course01.course", true, "Course01", "day1", "maps/m/events/E"},
      {"D:\\game\\maps\\m\\events\\E\\day1\\Course01.course", true, "Course01", "day1", "maps/m/events/E"},
      {"maps/m/events/E/day2/", true, "", "day2", "maps/m/events/E"},
      {"day1/c.course", true, "c", "day1", ""},
      {"a/b.c/day/x.y.course", true, "x.y", "day", "a/b.c"},
      {"Course01.course", false, "", "", ""},   // no folder at all
      {"/Course01.course", false, "", "", ""},  // no day folder
      {"maps/../../day1/c.course", false, "", "", ""},
      {"/etc/day1/c.course", false, "", "", ""},
  };
  for (const Row& r : rows) {
    RacePath p;
    EXPECT_EQ(SplitRacePath(r.path, &p), r.ok) << r.path;
    // For a refused path only the return value is checked; what p then holds is left open.
    if (!r.ok) continue;
    EXPECT_EQ(p.course, r.course) << r.path;
    EXPECT_EQ(p.day, r.day) << r.path;
    EXPECT_EQ(p.eventPath, r.event) << r.path;
  }
}

TEST_F(CommandLineTest, RaceAndQuickLegSwitches) {
  Parse({"--race", "D:/game/maps/m/events/E/day1/Course01.course"});
  EXPECT_STREQ(g_courseName, "Course01");
  EXPECT_STREQ(g_dayName, "day1");
  EXPECT_STREQ(g_eventPath, "maps/m/events/E");
  EXPECT_EQ(g_gameState, GS_RACE);
  EXPECT_EQ(g_exitAfterRace, 1);
  EXPECT_EQ(g_quickLegMode, 0);

  SetUp();
  // The upper-case switch shows that case does not matter. The path ends in a slash, so it names
  // no course.
  Parse({"--QUICK-LEG", "maps/q/events/Q/day3/"});
  EXPECT_STREQ(g_courseName, "Course00");  // untouched by a quick leg
  EXPECT_STREQ(g_dayName, "day3");
  EXPECT_STREQ(g_eventPath, "maps/q/events/Q");
  EXPECT_EQ(g_quickLegMode, 1);
  EXPECT_EQ(g_gameState, GS_RACE);

  // A night course starts a night race; a day course leaves the race by day.
  SetUp();
  // The night flag is read from the course file, so the file has to exist before the parse. The
  // first race above has none and still starts.
  ASSERT_TRUE(test::WriteText(dir.File("maps/m/events/E/day3/Night.course"), "\n=course=\nnight=1\n"));
  ASSERT_TRUE(test::WriteText(dir.File("maps/m/events/E/day1/Day.course"), "\n=course=\nnight=0\n"));
  g_nightRace = 0;
  // The day course goes first, while the flag is 0; after the night course it would have to clear
  // the flag, which is not what is tested.
  Parse({"--race", "maps/m/events/E/day1/Day.course"});
  EXPECT_EQ(g_nightRace, 0);
  Parse({"--race", "maps/m/events/E/day3/Night.course"});
  EXPECT_EQ(g_nightRace, 1);
  g_nightRace = 0;

  // Without a folder the switch is ignored, with a log line.
  SetUp();
  Parse({"--race", "Course01.course"});
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  EXPECT_EQ(g_exitAfterRace, 0);
  EXPECT_STREQ(g_courseName, "Course00");
  EXPECT_TRUE(test::Contains(Log(), "race path without a folder ignored: Course01.course"));
}

TEST_F(CommandLineTest, FlagsAndArgumentSwitches) {
  // Mixes letter case, puts an unmatched word between switches to show that parsing goes on after
  // it, and uses a negative position, which is allowed although a negative size is not.
  Parse({"--fps", "--No-AI", "--no-range-fog", "--placeholder-textures", "--background-throttle", "--window-pos",
         "-20", "30", "unknown", "--window", "1024", "700"});
  EXPECT_EQ(g_showFps, 1);
  EXPECT_EQ(g_noAI, 1);
  EXPECT_EQ(g_allowRangeFog, 0);
  EXPECT_EQ(g_placeholderTextures, 1);
  EXPECT_EQ(g_backgroundThrottle, 1);
  EXPECT_EQ(g_windowPos[0], -20);
  EXPECT_EQ(g_windowPos[1], 30);
  EXPECT_EQ(g_windowSize[0], 1024);
  EXPECT_EQ(g_windowSize[1], 700);
  auto log = Log();
  EXPECT_TRUE(test::Contains(log, "AllowRangeFog = false"));
  EXPECT_TRUE(test::Contains(log, "fps counter ON"));
  EXPECT_TRUE(test::Contains(log, "noAI enabled"));
}

TEST_F(CommandLineTest, WindowSizes) {
  struct Row {
    std::vector<std::string> args;
    int w, h;
  };
  // 320 x 200 is the smallest size accepted. One less in either number refuses both, so the pair
  // is never half applied.
  const Row rows[] = {
      {{"--window", "320", "200"}, 320, 200},
      {{"--window", "319", "200"}, 0, 0},
      {{"--window", "320", "199"}, 0, 0},
      {{"--window", "-800", "600"}, 0, 0},
      {{"--window", "8oo", "600"}, 0, 0},
      {{"--window", "640"}, 0, 0},  // the second number is missing: no switch
      {{"--window", "640", "--fps"}, 0, 0},
  };
  for (const Row& r : rows) {
    // Sets the size back to 0 x 0 before each row, so a zero afterwards means this row was
    // refused.
    SetUp();
    Parse(r.args);
    EXPECT_EQ(g_windowSize[0], r.w) << r.args[1];
    EXPECT_EQ(g_windowSize[1], r.h) << r.args[1];
  }
  // In the last row "--fps" is taken as the height (refused), not as a switch.
  EXPECT_EQ(g_showFps, 0);
  EXPECT_TRUE(test::Contains(Log(), "window size 319 x 200 refused: it must be at least 320 x 200"));
}

TEST_F(CommandLineTest, MissingArgumentLeavesTheWordUnmatched) {
  Parse({"--fps", "--race"});
  EXPECT_EQ(g_showFps, 1);
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
}

TEST_F(CommandLineTest, OverlongArgumentsAreRefused) {
  // 21 + 300 + 7 = 328 characters, well over the limit of 259; the client name below is over it by
  // just one.
  std::string longPath = "maps/m/events/E/day1/" + std::string(300, 'c') + ".course";
  Parse({"--race", longPath, "--client-name", std::string(260, 'n')});
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  EXPECT_STREQ(g_mpClientName, "");
  EXPECT_EQ(test::Count(Log(), "--race: argument over 259 characters ignored"), 1);
  // A name that fits the switch is cut to 127 characters.
  Parse({"--client-name", std::string(200, 'n')});
  EXPECT_EQ(std::strlen(g_mpClientName), 127u);
}

TEST_F(CommandLineTest, JournalNameOnlyCountsBeforeTheJournalSwitch) {
  // The journal opens as soon as its switch is read, under the name set by then. A later name
  // still changes the global but not the open file.
  Parse({"--journal", "record", "--journal-name", "later.j"});
  EXPECT_TRUE(IsJournalRecording());
  EXPECT_TRUE(plat::FileExists("journal.j"));
  EXPECT_FALSE(plat::FileExists("later.j"));
  EXPECT_STREQ(g_journalName, "later.j");
  JournalClose();

  Parse({"--journal-name", "first.j", "--journal", "RECORD"});
  EXPECT_TRUE(plat::FileExists("first.j"));
  JournalClose();

  // Any other mode word is consumed and does nothing.
  Parse({"--journal", "sideways", "--fps"});
  EXPECT_FALSE(IsJournalActive());
  EXPECT_EQ(g_showFps, 1);
}

TEST_F(CommandLineTest, FlagsAreJournalled) {
  Parse({"--journal-name", "flags.j", "--journal", "record", "--no-ai", "--client-name", "bob"});
  JournalClose();
  std::vector<uint8_t> b = test::ReadBytes(dir.File("flags.j"));
  // Four-byte clock reads of the log lines between: the opening, "noAI enabled" and the
  // client name's line.
  ASSERT_EQ(b.size(), 4u + 1 + 1 + 4 + 1 + 7 + 4);
  // Offsets: opening clock 0 to 3, the two flags at 4 and 5, the "noAI" line's clock 6 to 9, the
  // reserved byte 10, the name 11 to 17, the last clock 18 to 21.
  EXPECT_EQ(b[4], 0);   // fps counter
  EXPECT_EQ(b[5], 1);   // no computer runners
  EXPECT_EQ(b[10], 0);  // reserved
  // A four-byte length, low byte first, then the characters without a terminator.
  const uint8_t name[] = {3, 0, 0, 0, 'b', 'o', 'b'};
  EXPECT_EQ(std::memcmp(b.data() + 11, name, sizeof name), 0);
}

TEST_F(CommandLineTest, ClientNameMovesTheLog) {
  // An earlier run's log under the new name; its line must be gone once the log has moved there.
  std::FILE* f = std::fopen("initlog.bo_b.txt", "w");
  std::fputs("old run\n", f);
  std::fclose(f);
  InitLog("before\n");
  Parse({"--client-name", "bo/b"});
  InitLog("after\n");
  EXPECT_STREQ(g_mpClientName, "bo/b");
  EXPECT_STREQ(g_initLogName, "initlog.bo_b");
  auto first = Log();
  ASSERT_FALSE(first.empty());
  // The line naming the client still goes to the old log, as its last entry; what follows goes to
  // the new one.
  EXPECT_EQ(first.back(), "gMPClientName: bo/b");
  EXPECT_EQ(Log("initlog.bo_b.txt"), std::vector<std::string>{"after"});
  // Other tests read initlog.txt, so the stem has to be put back by hand.
  CopyText(g_initLogName, kPathSize, "initlog");
}

TEST_F(CommandLineTest, LogStem) {
  EXPECT_EQ(SanitizeLogStem("Bob_the-2nd"), "Bob_the-2nd");
  // Each refused character becomes one underscore, so the six dots and slashes in front give six.
  EXPECT_EQ(SanitizeLogStem("../../etc/x"), "______etc_x");
  EXPECT_EQ(SanitizeLogStem("a b\xE9"), "a_b_");
}

}  // namespace
