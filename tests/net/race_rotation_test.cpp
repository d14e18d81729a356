// The dedicated server's race rotation read from its settings file (dropped rows, defaults,
// the built-in fallback), the playing order in list order and shuffled, and the automatic
// start's countdown with its chat announcements, in a hosted game with stand-in players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "net/dedicated_setup.h"
#include "net/map_identity.h"
#include "net/net_packet.h"
#include "net/lobby.h"
#include "net/net_fixture.h"
#include "net/net_messages.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "net/race_rotation.h"
#include "net/server_info.h"
#include "race/course_review.h"
#include "test_support.h"

namespace {

// Tests write a settings file, let ConfigureRaceRotation or hosting read it, then step the
// rotation or the countdowns and read the outcome back from g_serverInfo, the player table and the
// chat history. That state is global, so the fixtures set it up and tear it down around each test.
// These three courses are written to disk by SetUp, so rows naming them can be kept. Their
// alphabetical order matters too, because the shuffle test sorts what was played and compares it
// with the list.
const std::string kA = "maps/forest/events/Spring/day1/A.course";
const std::string kB = "maps/forest/events/Spring/day1/B.course";
const std::string kC = "maps/forest/events/Spring/day2/C.course";

class RaceRotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& c : {kA, kB, kC}) ASSERT_TRUE(test::WriteText(dir_.File(c), "\n=course=\n"));
    g_serverInfo = ServerInfo{};
    g_serverInfo.maxPlayers = 8;
  }
  void TearDown() override {
    ConfigureRaceRotation(nullptr);
    g_serverInfo = ServerInfo{};
  }
  void Cfg(const std::string& text) { ASSERT_TRUE(test::WriteText(dir_.File("misc/dedicated.cfg"), text)); }
  // Writes the races under consecutive two-digit keys, Race00, Race01 and so on, without weather,
  // night or interval keys, then loads the file.
  void Configure(const std::string& mode, const std::vector<std::string>& races) {
    std::string text = "\n=Setup=\nRotateMode=" + mode + "\n=RaceList=\n";
    char key[16];
    for (size_t i = 0; i < races.size(); ++i) {
      std::snprintf(key, sizeof key, "Race%02d=", int(i));
      text += key + races[i] + "\n";
    }
    Cfg(text);
    ASSERT_TRUE(ConfigureRaceRotation("misc/dedicated.cfg"));
  }
  // Steps the rotation and returns the course it left in g_serverInfo. It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value, so after a failed step the caller
  // still gets whatever path is there.
  std::string Next() {
    EXPECT_TRUE(NextRotationRace());
    return g_serverInfo.coursePath;
  }
  test::TempDir dir_;
};

TEST_F(RaceRotationTest, LoopPlaysTheListInOrderAndDropsUnusableRows) {
  // Race01 does not exist, Race02 is an absolute path and Race03 climbs out with "..", while
  // Race04 is simply absent. The kept rows close up, so Race00, Race05 and Race31 become rows 0, 1
  // and 2.
  Cfg("\n=Setup=\nRotateMode=loop\nMinPlayersToStart=3\n=RaceList=\nRace00=" + kA +
      "\nw00=2\nn00=1\ns00=5\nRace01=maps/missing.course\nRace02=/etc/passwd\nRace03=../" + kB + "\nRace05=" + kB +
      "\nw05=9\nRace31=" + kC + "\n");
  ASSERT_TRUE(ConfigureRaceRotation("misc/dedicated.cfg"));
  EXPECT_FALSE(IsRotationShuffled()) << "mode compared without case";
  EXPECT_EQ(g_minPlayersToStart, 3);
  ASSERT_EQ(GetRotationRowCount(), 3);
  const RaceRow* a = GetRotationRow(0);
  EXPECT_EQ(a->weather, 2);
  EXPECT_EQ(a->night, 1);
  EXPECT_EQ(a->startInterval, 5);
  const RaceRow* b = GetRotationRow(1);
  EXPECT_EQ(b->coursePath, kB);
  EXPECT_EQ(b->weather, 2) << "weather kept within sun, rain and snow";
  EXPECT_EQ(b->night, 0);
  EXPECT_EQ(b->startInterval, kDefaultStartInterval);
  EXPECT_EQ(GetRotationRow(3), nullptr);
  // Loading selects nothing: the position stays at -1 until the first step.
  EXPECT_EQ(GetRotationPosition(), -1);
  std::vector<std::string> played;
  for (int i = 0; i < 7; ++i) played.push_back(Next());
  EXPECT_EQ(played, (std::vector<std::string>{kA, kB, kC, kA, kB, kC, kA}));
  uint8_t digest[16];
  // Seven steps over three rows end on row 0 again, so the digest to expect is that of kA.
  ComputeMapChecksum(kA.c_str(), digest);
  EXPECT_EQ(std::memcmp(g_serverInfo.mapDigest, digest, 16), 0) << "the digest follows the course";
}

TEST_F(RaceRotationTest, MinimumPlayersIsPositiveAndAtMostTheGamesMaximum) {
  struct Case {
    const char* value;
    int maxPlayers;
    int expected;
  };
  for (const Case& c : {Case{"4", 3, 3}, Case{"2", 8, 2}, Case{"0", 8, 1}, Case{"-5", 8, 1}, Case{"many", 8, 1}}) {
    // The limit has to be in place before the file is read, because the minimum is clamped during
    // loading: 4 with a maximum of 3 gives 3, while 0, -5 and text give 1.
    g_serverInfo.maxPlayers = uint8_t(c.maxPlayers);
    Cfg(std::string("\n=Setup=\nMinPlayersToStart=") + c.value + "\n=RaceList=\nRace00=" + kA + "\n");
    ASSERT_TRUE(ConfigureRaceRotation("misc/dedicated.cfg"));
    EXPECT_EQ(g_minPlayersToStart, c.expected) << c.value << " with " << c.maxPlayers;
  }
}

TEST_F(RaceRotationTest, MissingFilePlaysTheBuiltInCourseAndNoUsableRowsClearTheCourse) {
  // No settings file has been written yet, and loading still succeeds with the single built-in
  // row.
  ASSERT_TRUE(ConfigureRaceRotation("misc/dedicated.cfg"));
  ASSERT_EQ(GetRotationRowCount(), 1);
  EXPECT_STREQ(GetRotationRow(0)->coursePath, "maps/intro/events/Intro/day1/Course00.course");
  EXPECT_EQ(GetRotationRow(0)->startInterval, 0);
  EXPECT_TRUE(IsRotationShuffled());
  EXPECT_EQ(g_minPlayersToStart, 1);
  EXPECT_EQ(Next(), "maps/intro/events/Intro/day1/Course00.course");
  EXPECT_EQ(Next(), "maps/intro/events/Intro/day1/Course00.course") << "one row plays every time";

  // A file that exists but has no usable row does not bring the built-in course back. Loading
  // succeeds with zero rows, and the next step fails and clears the course and digest left by the
  // steps above.
  Configure("Random", {"maps/gone.course", "../../x.course"});
  EXPECT_EQ(GetRotationRowCount(), 0);
  EXPECT_FALSE(NextRotationRace());
  EXPECT_STREQ(g_serverInfo.coursePath, "");
  EXPECT_EQ(g_serverInfo.mapDigest[0], 0);
}

TEST_F(RaceRotationTest, ShuffledCyclesPlayEveryRowOnceAndNeverRepeatTheLastRaceFirst) {
  // Two rows is the smallest list that can avoid a repeat, and the tightest case: after A, B the
  // next cycle has to be A, B again.
  for (int rows : {2, 3}) {
    std::vector<std::string> races{kA, kB, kC};
    races.resize(size_t(rows));
    for (uint32_t seed : {1u, 7u, 12345u}) {
      // Seeding before the list is loaded makes the order repeatable, whether the shuffle draws
      // numbers on loading or on the first step.
      SetRandomState(seed);
      Configure("Random", races);
      ASSERT_TRUE(IsRotationShuffled());
      std::string last;
      for (int cycle = 0; cycle < 12; ++cycle) {
        std::vector<std::string> played;
        for (int i = 0; i < rows; ++i) played.push_back(Next());
        // The first cycle has no race before it to compare with.
        if (!last.empty()) {
          EXPECT_NE(played.front(), last) << rows << " rows, seed " << seed << ", cycle " << cycle;
        }
        last = played.back();
        std::vector<std::string> sorted = played;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, races) << "each row once a cycle";
      }
    }
  }
}

// A dedicated game hosted on a free port, with two stand-in players beside the placeholder.
class AutoStartTest : public RaceRotationTest {
 protected:
  void SetUp() override {
    RaceRotationTest::SetUp();
    ASSERT_TRUE(OpenUdpSocket(nettest::FreePort()));
    // The file has to exist before the lobby is set up and hosted, since this fixture never calls
    // ConfigureRaceRotation itself.
    Cfg("\n=Setup=\nMinPlayersToStart=2\n=RaceList=\nRace00=" + kA + "\nw00=1\ns00=4\nn00=1\n");
    ASSERT_TRUE(InitLobby());
    ServerInfo settings;
    std::strcpy(settings.name, "Night cup");
    settings.maxPlayers = 8;
    settings.flags = SERVER_DEDICATED;
    ASSERT_TRUE(LobbyHost(settings));
    for (int i = 1; i <= 2; ++i) AddPlayer(i);
  }
  // The lobby is left and the reliable queue emptied while the sockets are still open. The base
  // class goes last because it resets g_serverInfo.
  void TearDown() override {
    LobbyLeave();
    FlushReliableQueue();
    CloseNetSockets();
    UninitLobby();
    RaceRotationTest::TearDown();
  }
  // Fills the slot as a ready player and raises the player count by hand. It does not check
  // whether the slot was in use, so a test that reuses a slot must first lower the count.
  void AddPlayer(int i) {
    NetPlayer& p = g_netPlayers[i];
    p.used = 1;
    p.status = 1;
    p.peerAddress = nettest::LoopbackAddress(uint16_t(40000 + i));
    p.lastPacketTime = GetGameTime();
    g_serverInfo.players = uint8_t(g_serverInfo.players + 1);
  }
  // The announcements in the chat so far.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::string h = ChatGetHistoryText();
    // Matches both the "in 5" line and the final one. If the last line has no newline, the length
    // becomes huge and substr stops at the end of the text.
    for (size_t at = 0; (at = h.find("Starting race", at)) != std::string::npos; ++at)
      out.push_back(h.substr(at, h.find('\n', at) - at));
    return out;
  }
  void Run(float seconds, float dt) {
    // The small tolerance keeps rounding in the summed steps from adding a frame, so 0.9 seconds
    // at 0.1 is nine updates.
    for (float t = 0; t < seconds - 1e-4f; t += dt) UpdateAutoStart(dt);
  }
};

TEST_F(AutoStartTest, HostingChoosesTheFirstRaceWithItsSettings) {
  EXPECT_EQ(std::string(g_serverInfo.coursePath), kA);
  EXPECT_EQ(LobbyWeatherChoice(), 1);
  EXPECT_EQ(LobbyIntervalChoice(), 4);
  EXPECT_TRUE(LobbyNightTicked());
}

TEST_F(AutoStartTest, CountsDownWithAnnouncementsAndRestartsWhenAPlayerJoins) {
  UpdateAutoStart(0.1f);  // the first frame only notes the player count
  EXPECT_FLOAT_EQ(GetAutoStartCountdown(), kAutoStartSeconds);
  Run(0.9f, 0.1f);
  EXPECT_TRUE(Lines().empty());
  Run(0.2f, 0.1f);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Starting race in 5..."}) << "a second after the conditions held";
  // Moves the countdown well below its full value, so that the reset caused by the new player can
  // be seen.
  Run(2.0f, 0.1f);
  AddPlayer(3);  // joined not ready
  g_netPlayers[3].status = 0;
  UpdateAutoStart(0.1f);
  EXPECT_FLOAT_EQ(GetAutoStartCountdown(), kAutoStartSeconds);
  g_netPlayers[3].status = 1;
  UpdateAutoStart(0.1f);
  Run(5.8f, 0.1f);
  // The first "in 5" line belongs to the interrupted countdown, the other two to the new one. The
  // final line comes while time is still left.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting race in 5...", "Starting race in 5...", "Starting race..."}));
  EXPECT_GT(GetAutoStartCountdown(), 0.0f);
  UpdateAutoStart(0.2f);
  EXPECT_LT(GetAutoStartCountdown(), 0.0f) << "the race was started";
  UpdateAutoStart(0.1f);
  EXPECT_FLOAT_EQ(GetAutoStartCountdown(), kAutoStartSeconds) << "and the countdown starts over";
}

TEST_F(AutoStartTest, NeedsEnoughReadyPlayersOfADedicatedGameAndALongFrameSkipsTheLastLine) {
  g_netPlayers[2].status = 0;
  Run(3.0f, 0.5f);
  EXPECT_FLOAT_EQ(GetAutoStartCountdown(), kAutoStartSeconds) << "one player not ready";
  g_netPlayers[2].used = 0;
  // The count includes the server's placeholder, so 2 means one real player against a minimum of
  // two.
  g_serverInfo.players = 2;
  Run(3.0f, 0.5f);
  EXPECT_FLOAT_EQ(GetAutoStartCountdown(), kAutoStartSeconds) << "below the minimum";
  // Brings back the second ready player, leaving the dedicated flag as the only condition not met.
  AddPlayer(2);
  g_serverInfo.flags &= uint8_t(~SERVER_DEDICATED);
  Run(3.0f, 0.5f);
  EXPECT_FLOAT_EQ(GetAutoStartCountdown(), kAutoStartSeconds) << "not a dedicated game";
  g_serverInfo.flags |= SERVER_DEDICATED;
  Run(4.6f, 0.1f);
  // One long frame jumps over the moment of the final announcement, so the race starts with only
  // the "in 5" line in the chat.
  UpdateAutoStart(2.0f);  // from 1.x straight past 0
  EXPECT_LT(GetAutoStartCountdown(), 0.0f);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Starting race in 5..."});
}

// After the race a dedicated server leaves the review by itself once every player is done.
TEST_F(AutoStartTest, TheReviewEndsFiveSecondsAfterEveryPlayerIsDone) {
  // Collects the lines text by text, so the result is grouped by message and not in the order they
  // were said.
  auto lines = [] {
    std::vector<std::string> out;
    const std::string h = ChatGetHistoryText();
    for (const char* what : {"All players ready", "Going to lobby"})
      for (size_t at = 0; (at = h.find(what, at)) != std::string::npos; ++at)
        out.push_back(h.substr(at, h.find('\n', at) - at));
    return out;
  };
  auto run = [](float seconds) {
    bool ended = false;
    // Stops at the first true, so the countdown is not stepped again after it has ended.
    for (float t = 0; t < seconds - 1e-4f && !ended; t += 0.1f) ended = DedicatedServerCountdown(0.1f);
    return ended;
  };
  g_netPlayers[0].mapMismatch = 1;  // the server's own entry runs no race
  g_netPlayers[1].mapMismatch = 1;
  EXPECT_FALSE(run(8.0f)) << "player 2 is still looking at the review";
  EXPECT_FLOAT_EQ(GetReviewState().endCountdown, 5.0f);
  // With the last player done the five seconds begin: 3.5 are not enough, and 1.6 more make 5.1
  // and end the review.
  g_netPlayers[2].mapMismatch = 1;
  EXPECT_FALSE(run(3.5f));
  EXPECT_EQ(lines(), std::vector<std::string>{"All players ready, ending in 5..."});
  EXPECT_TRUE(run(1.6f));
  EXPECT_EQ(lines(), (std::vector<std::string>{"All players ready, ending in 5...", "Going to lobby..."}));

  // A player who joins in the meantime starts the wait over; a hosting player never waits.
  AddPlayer(3);
  EXPECT_FALSE(DedicatedServerCountdown(0.1f));
  EXPECT_FLOAT_EQ(GetReviewState().endCountdown, 5.0f);
  // Everyone is done again, so only the cleared dedicated flag can keep eight seconds, longer than
  // the whole countdown, from ending the review.
  g_netPlayers[3].mapMismatch = 1;
  g_serverInfo.flags = uint8_t(g_serverInfo.flags & ~SERVER_DEDICATED);
  EXPECT_FALSE(run(8.0f));
}

}  // namespace
