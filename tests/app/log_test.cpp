/*
 * Checks the text and time stamps of the two log files, and the window title. The clock is a
 * hand-set millisecond counter, so stamps are exact. An error goes to errors.txt and is repeated
 * in the init log, each copy with its own stamp. Stamps pass through the journal, so a replayed
 * session logs the recorded times.
 */
#include "app/log.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/journal.h"
#include "test_support.h"

namespace {

uint64_t g_ticks = 0;
uint64_t Ticks() { return g_ticks; }

std::string g_sunk;
void Sink(const char* title) { g_sunk = title; }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeSourceForTest(Ticks, 1000);
    // The counter starts at 1000, not zero, and ResetTime takes that as the origin, so stamps show
    // only the time passed since.
    g_ticks = 1000;
    ResetTime();
  }
  void TearDown() override {
    SetTimeSourceForTest(nullptr, 0);
    SetTitleSink(nullptr);
  }
  std::string InitLogText() { return test::ReadText(dir.File("initlog.txt")); }
  test::TempDir dir;
};

TEST_F(LogTest, FormatsAndStamps) {
  g_ticks = 1000 + 1500;
  InitLog("hello %d\n", 7);
  g_ticks = 1000 + 62250;
  ErrorLog("failed: %s\n", "x");
  // 2500 - 1000 = 1500 ms prints as 001.500 seconds in the init log, while errors.txt shows whole
  // milliseconds.
  EXPECT_EQ(InitLogText(), "001.500: hello 7\n062.250: failed: x\n");
  EXPECT_EQ(test::ReadText(dir.File("errors.txt")), "62250: failed: x\n");
}

TEST_F(LogTest, MessagesAreCut) {
  std::string big(2500, 'a');
  InitLog("%s", big.c_str());
  ErrorLog("%s", big.c_str());
  std::string init = InitLogText();
  // "000.000: " and 1999 characters, then the error's copy with its own 999.
  EXPECT_EQ(init.size(), (9 + 1999) + (9 + 999));
  EXPECT_EQ(test::ReadText(dir.File("errors.txt")).size(), 3 + 999);
}

TEST_F(LogTest, ErrorTextIsCopiedAsText) {
  // A second pass through the formatter would treat %d as a directive with no argument behind it.
  ErrorLog("%s", "50%d done\n");
  EXPECT_EQ(InitLogText(), "000.000: 50%d done\n");
  EXPECT_EQ(test::ReadText(dir.File("errors.txt")), "0: 50%d done\n");
}

TEST_F(LogTest, TitleStatus) {
  SetTitleSink(Sink);
  SetTitleStatus("dinput kbd reacquired");
  EXPECT_EQ(g_sunk, "Ravelmoor: dinput kbd reacquired");
  std::string big(2000, 'z');
  SetTitleStatus("%s", big.c_str());
  EXPECT_EQ(g_sunk.size(), 999u);  // the whole title fits the 1000-byte buffer
}

TEST_F(LogTest, StampsReplayFromTheJournal) {
  // Record: one clock value per init-log entry, two per error entry.
  ASSERT_TRUE(JournalOpen("log.j", JOURNAL_RECORD));
  g_ticks = 1000 + 2000;
  InitLog("a\n");
  g_ticks = 1000 + 3000;
  ErrorLog("b\n");
  JournalClose();
  std::string recorded = InitLogText();
  // Both logs are removed so that the files compared below hold the playback's lines alone.
  std::remove("initlog.txt");
  std::remove("errors.txt");

  g_ticks = 99999999;  // a different live clock
  ASSERT_TRUE(JournalOpen("log.j", JOURNAL_PLAYBACK));
  InitLog("a\n");
  // Stamps come back by position: 0 for the opening line, 2000 for a, then 3000 twice for b.
  ErrorLog("b\n");
  JournalClose();
  std::string played = InitLogText();
  // The playback's own opening line takes the recorded opening stamp.
  EXPECT_EQ(played.substr(played.find('\n') + 1), recorded.substr(recorded.find('\n') + 1));
  EXPECT_EQ(test::ReadText(dir.File("errors.txt")), "3000: b\n");
}

}  // namespace
