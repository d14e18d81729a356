// The host panel and the dedicated-server page on their own, in a real GL context with the
// generated interface data and a small catalogue: misc/net.cfg and misc/dedicated.cfg read
// and written (defaults, clamping, dropped rows), the max-players field, the hosting
// record, building the race list with the picker, moving and removing rows, and drawing.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../screens/app_frames.h"
#include "app/journal.h"
#include "net/dedicated_setup.h"
#include "net/host_panel.h"
#include "net/server_info.h"
#include "platform/gfx_device.h"
#include "screens/race_picker.h"
#include "screens/select_draw.h"

namespace {

using screentest::Ink;

// The same path serves twice: with ".event" added it is the event's file, and as a folder it holds
// day1 with the three courses.
const std::string kSpring = "maps/forest/events/Spring";
const std::string kLong = kSpring + "/day1/Long.course";
const std::string kShort = kSpring + "/day1/Short.course";
const std::string kWide = kSpring + "/day1/Wide.course";

// Host panel: name field at (100, 150), max players at (250, 178), boxes at y 210, 235,
// 260, the set-up and host buttons at y 295 and 330.
constexpr int kNameX = 150, kNameY = 160, kMaxX = 262, kMaxY = 188;
constexpr int kBoxX = 107, kMasterY = 217, kSpectY = 242, kDedY = 267;
constexpr int kButtonX = 180, kSetupY = 305, kHostY = 340;

// Dedicated page: picker rows 15 high from y 103; list rows 23 high from y 50.
int PickerY(int row) { return 103 + 15 * row + 7; }
constexpr int kPickerX = 600;
// The middle of a row, since 11 is half of 23 rounded down: row 0 is clicked at y 61, row 2 at y
// 107.
int ListY(int row) { return 50 + 23 * row + 11; }
constexpr int kListX = 100;
constexpr int kSaveX = 704, kSaveY = 33, kCancelY = 58;
constexpr int kAddX = 565, kAddY = 360;
constexpr int kRemoveX = 80, kUpX = 272, kDownX = 322, kListButtonY = 475;

// Shared ground of both pages: a base folder holding one event with three courses, and the net
// panel's set-up and teardown. The derived fixtures supply Frame, which decides the page that is
// updated.
class NetPagesTest : public screentest::FramedScreenTest {
 protected:
  void SetUp() override {
    FramedScreenTest::SetUp();
    // The order keys fix the picker's rows: Long, Short, Wide, whatever order the folder lists its
    // files in. The row numbers passed to TickCourse depend on this.
    Write(kSpring + ".event", "\n=event=\nname=Spring\ndays=1\norder=0\n");
    Write(kLong, "\n=course=\ncontrolnum=9\nlength=5.5\norder=0\n");
    Write(kShort, "\n=course=\ncontrolnum=4\nlength=2.0\norder=1\n");
    Write(kWide, "\n=course=\ncontrolnum=6\nlength=3.0\norder=2\n");
  }
  // Kept apart from SetUp so that a test can write misc/net.cfg first; InitNetPanel reads that
  // file, and a later write would go unseen.
  void Start() {
    StartCommon();
    ASSERT_TRUE(InitNetPanel());
  }
  void TearDown() override {
    // This also runs after tests that have already closed the panel, or never opened it, so
    // UninitNetPanel has to put up with being called with nothing open.
    UninitNetPanel();
    FramedScreenTest::TearDown();
  }
  std::string File(const std::string& path) const { return testutil::ReadText(dir_ / path); }
};

class HostPanelTest : public NetPagesTest {
 protected:
  int Frame() override { return UpdateNetPanel(1.0f / 64, true); }
  // Fills in a record the way hosting would. The odd gameId is set beforehand so that a later
  // check for 0 proves the call clears the field and does not merely leave it alone.
  ServerInfo Settings() {
    ServerInfo s;
    s.gameId = 77;  // cleared by the call
    GetHostSettings(&s);
    return s;
  }
};

class DedicatedSetupTest : public NetPagesTest {
 protected:
  int Frame() override { return UpdateDedicatedSetup(1.0f / 64); }
  // A test that wants saved rows writes misc/dedicated.cfg before calling this; without the file
  // the page starts from its defaults.
  void Open() {
    Start();
    LoadDedicatedCfg();
  }
  // Opens Spring (its one day opens with it) and ticks a course row (2 Long, 3 Short, 4 Wide).
  void TickCourse(int row) {
    // Fewer than two rows shown means that Spring is still closed. Once open, the rows are Spring,
    // its day, then the courses from row 2, and the event must not be clicked again or the
    // numbering would no longer be certain.
    if (g_racePicker->ShownRowCount() < 2) ClickAt(kPickerX, PickerY(0));
    ClickAt(kPickerX, PickerY(row));
  }
  // Copies the paths into strings, so a list can be compared by content and does not depend on
  // rows that later clicks move or remove.
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (int i = 0; i < GetRaceRowCount(); ++i) out.push_back(GetRaceRow(i)->coursePath);
    return out;
  }
};

// ---------------------------------------------------------------------------- host panel

TEST_F(HostPanelTest, NetCfgWithoutANameGivesTheDefaults) {
  StartCommon();
  // The second text has valid values for the other keys, yet the defaults are expected: a section
  // without a name is ignored as a whole, so maxpl=20 still shows 8. The third has a name, but in
  // a section that is not "net".
  const char* files[] = {nullptr, "\n=net=\nmaxpl=20\nmaster=0\nspect=0\nded=1\n", "\n=other=\nname=Elsewhere\n"};
  for (const char* text : files) {
    SCOPED_TRACE(text ? text : "no file");
    if (text) Write("misc/net.cfg", text);
    ASSERT_TRUE(InitNetPanel());
    EXPECT_STREQ(GetNetPanelName(), "Default RM Server");
    EXPECT_STREQ(GetNetPanelMaxPlayersText(), "8");
    EXPECT_TRUE(NetPanelMasterTicked());
    EXPECT_TRUE(NetPanelSpectatorsTicked());
    EXPECT_FALSE(NetPanelDedicatedTicked());
    EXPECT_FALSE(NetPanelSetupEnabled());
    // Closing the panel in each round makes the next InitNetPanel read the file afresh.
    UninitNetPanel();
  }
}

TEST_F(HostPanelTest, NetCfgRoundTripsThroughTheHostButton) {
  // The input uses CR LF line ends and an upper-case section name, and both must be accepted. The
  // saved file comes back with plain line feeds and a lower-case section.
  Write("misc/net.cfg", "\r\n=NET=\r\nname=Moor Night Cup\r\nmaxpl=12\r\nmaster=0\r\nspect=1\r\nded=1\r\n");
  Start();
  EXPECT_STREQ(GetNetPanelName(), "Moor Night Cup");
  EXPECT_STREQ(GetNetPanelMaxPlayersText(), "12");
  EXPECT_FALSE(NetPanelMasterTicked());
  EXPECT_TRUE(NetPanelSpectatorsTicked());
  EXPECT_TRUE(NetPanelDedicatedTicked());
  EXPECT_TRUE(NetPanelSetupEnabled());
  // This changes one value between load and save: spect goes in as 1 and must come out as 0, so a
  // save that merely kept the old text would fail.
  EXPECT_EQ(ClickAt(kBoxX, kSpectY), 0);
  EXPECT_EQ(ClickAt(kButtonX, kHostY), kNetPanelHost);
  // Each key set goes to the top of its section.
  EXPECT_EQ(File("misc/net.cfg"), "\n=net=\nded=1\nspect=0\nmaster=0\nmaxpl=12\nname=Moor Night Cup\n");
}

TEST_F(HostPanelTest, MaxPlayersIsNormalisedWhenTheFieldLosesTheFocus) {
  Start();
  struct Case {
    const char* typed;
    const char* shown;
  };
  // Numbers are limited to 2-32, and text that does not begin with a number falls back to 8. "7x"
  // gives 7 because the leading digits count; "0" is a number, so it is raised to 2 and does not
  // become 8.
  const Case cases[] = {{"40", "32"}, {"1", "2"}, {"0", "2"}, {"x", "8"}, {"", "8"}, {"7x", "7"}, {"32", "32"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ClickAt(kMaxX, kMaxY);
    SetNetPanelMaxPlayersText(c.typed);
    // A frame with the field still focused must leave the text alone; otherwise typing "1" on the
    // way to "12" would turn into "2".
    Frame();
    EXPECT_STREQ(GetNetPanelMaxPlayersText(), c.typed) << "kept while it is being typed";
    // Clicking the name field takes the focus away, which is what triggers the correction.
    ClickAt(kNameX, kNameY);
    EXPECT_STREQ(GetNetPanelMaxPlayersText(), c.shown);
  }
}

TEST_F(HostPanelTest, HostSettingsCarryTheNamePlayersAndFlagBits) {
  Start();
  ServerInfo s = Settings();
  EXPECT_STREQ(s.name, "Default RM Server");
  EXPECT_EQ(s.maxPlayers, 8);
  EXPECT_EQ(s.flags, SERVER_LIST_ON_MASTER | SERVER_SPECTATORS);
  EXPECT_EQ(s.gameId, 0u);
  EXPECT_EQ(s.phase, PHASE_CLOSED);
  EXPECT_EQ(s.startInterval, 0);
  EXPECT_EQ(s.players, 0);
  EXPECT_EQ(s.playerList, nullptr);

  struct Case {
    int clickY;
    uint8_t flags;
  };
  // The clicks add up, each case starting from the flags the one before left. From master and
  // spectators ticked, the first clears master, the second clears spectators, the third sets
  // dedicated and the last sets master again.
  const Case cases[] = {{kMasterY, SERVER_SPECTATORS},
                        {kSpectY, 0},
                        {kDedY, SERVER_DEDICATED},
                        {kMasterY, SERVER_DEDICATED | SERVER_LIST_ON_MASTER}};
  for (const Case& c : cases) {
    ClickAt(kBoxX, c.clickY);
    EXPECT_EQ(Settings().flags, c.flags) << c.clickY;
  }
  // A count past the field's clamp (the field holds two characters) still gives 2-32.
  for (auto [text, players] : {std::pair{"99", 32}, {"1", 2}, {"x", 2}, {"16", 16}}) {
    // No click follows, so the field's own correction has not run and GetHostSettings must limit
    // the number itself. Here "x" gives 2, whereas losing the focus would have put 8 in the field.
    SetNetPanelMaxPlayersText(text);
    EXPECT_EQ(Settings().maxPlayers, players) << text;
  }
}

TEST_F(HostPanelTest, SetupButtonFollowsTheDedicatedBoxAndInactiveFramesDoNothing) {
  Start();
  EXPECT_EQ(ClickAt(kButtonX, kSetupY), 0) << "disabled while the box is clear";
  EXPECT_EQ(ClickAt(kBoxX, kDedY), 0);
  EXPECT_TRUE(NetPanelSetupEnabled());
  EXPECT_EQ(ClickAt(kButtonX, kSetupY), kNetPanelDedicatedPage);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "misc/net.cfg")) << "only hosting saves";

  // While a message box covers the panel it takes no input at all.
  Press(kButtonX, kHostY);
  // The press and the release both fall in inactive frames, so neither half may be remembered as
  // the start of a click on the host button.
  EXPECT_EQ(UpdateNetPanel(1.0f / 64, false), 0);
  Release();
  EXPECT_EQ(UpdateNetPanel(1.0f / 64, false), 0);
  Press(kBoxX, kDedY);
  UpdateNetPanel(1.0f / 64, false);
  Release();
  // The box was ticked earlier in this test, so still being ticked shows that the ignored click
  // did not flip it.
  EXPECT_TRUE(NetPanelDedicatedTicked());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "misc/net.cfg"));
}

// ------------------------------------------------------------------------ dedicated page

TEST_F(DedicatedSetupTest, RowsWithMissingOrUnsafeCoursesCloseUpAndSaveRenumbered) {
  // This file exists, and the Race04 path below climbs back to it. That row is therefore dropped
  // for the way its path is written and not because the course cannot be found.
  Write("outside.course", "\n=course=\n");
  // Readable, but one character longer than a saved key line can hold.
  const std::string tooLong = "maps/" + std::string(236, 'a') + ".course";
  // 5 characters for "maps/", 236 letters and 7 for ".course" make 248; the check keeps the length
  // right if the pieces are edited.
  ASSERT_EQ(tooLong.size(), 248u);
  Write(tooLong, "\n=course=\n");
  // Race01 is left out to show that a gap does not end the list. Race32 lies past the last slot,
  // Race30, and is not loaded although its course exists. Slots 00, 02 and 06 are the ones that
  // survive.
  Write("misc/dedicated.cfg",
        "\n=setup=\nMinPlayersToStart=4\nRotateMode=random\n=RaceList=\n"
        "Race00=" + kLong + "\nw00=1\nn00=1\ns00=5\n"
        "Race02=" + kShort + "\nw02=2\nn02=0\ns02=0\n"
        "Race03=maps/forest/events/Spring/day1/Gone.course\nw03=1\n"
        "Race04=maps/forest/../../outside.course\n"
        "Race05=/etc/passwd\n"
        "Race06=" + kWide + "\n"
        "Race07=" + tooLong + "\n"
        "Race32=" + kLong + "\n");
  Open();
  ASSERT_EQ(Paths(), (std::vector<std::string>{kLong, kShort, kWide}));
  const RaceRow* a = GetRaceRow(0);
  EXPECT_EQ(a->weather, 1);
  EXPECT_EQ(a->night, 1);
  EXPECT_EQ(a->startInterval, 5);
  const RaceRow* b = GetRaceRow(1);
  EXPECT_EQ(b->weather, 2);
  EXPECT_EQ(b->night, 0);
  EXPECT_EQ(b->startInterval, 0);
  // This row was Race06, which has a path but no w, n or s key. Its interval is 3 and not 0, so a
  // missing s key differs from one that says 0, as in the row before.
  const RaceRow* c = GetRaceRow(2);
  EXPECT_EQ(c->weather, 0) << "defaults for keys that are missing";
  EXPECT_EQ(c->night, 0);
  EXPECT_EQ(c->startInterval, 3);
  EXPECT_EQ(GetSelectedRaceRow(), -1);
  EXPECT_EQ(GetMinPlayersToStart(), 4);
  EXPECT_EQ(GetRotateMode(), kRotateRandom);
  const std::string log = Log();
  EXPECT_NE(log.find("race file not found, row dropped: [maps/forest/events/Spring/day1/Gone.course]"),
            std::string::npos);
  EXPECT_NE(log.find("refused race path outside the base folder: [maps/forest/../../outside.course]"),
            std::string::npos);
  EXPECT_NE(log.find("refused race path outside the base folder: [/etc/passwd]"), std::string::npos);
  EXPECT_NE(log.find("race path too long, row dropped: Race07"), std::string::npos);

  // Saving rewrites the list from the rows in memory: old slots 00, 02 and 06 become 00, 01 and
  // 02, and the dropped entries vanish. A key set later stands above earlier ones, which is why
  // the expected text runs backwards, from s02 down to Race00.
  EXPECT_EQ(ClickAt(kSaveX, kSaveY), 1);
  EXPECT_EQ(File("misc/dedicated.cfg"),
            "\n=Setup=\nRotateMode=Random\nMinPlayersToStart=4\n=RaceList=\n"
            "s02=3\nn02=0\nw02=0\nRace02=" + kWide + "\n"
            "s01=0\nn01=0\nw01=2\nRace01=" + kShort + "\n"
            "s00=5\nn00=1\nw00=1\nRace00=" + kLong + "\n");
}

TEST_F(DedicatedSetupTest, SetupValuesAreClampedAndTheRotationModeRead) {
  struct Case {
    const char* file;  // null: no file
    int minPlayers;
    int mode;
    int weather, interval;
  };
  // A missing RotateMode means loop, while a value other than "loop" in any case, even an empty
  // one, means random. Out-of-range numbers go to the nearest limit: 50 players become 32, weather
  // 7 becomes 2, interval 9 becomes 5 and -4 becomes 0. The case without a file has to come first,
  // because later ones leave theirs behind.
  const Case cases[] = {
      {nullptr, 2, kRotateLoop, 0, 3},
      {"\n=setup=\nMinPlayersToStart=0\nRotateMode=LOOP\n", 1, kRotateLoop, 0, 3},
      {"\n=setup=\nMinPlayersToStart=50\nRotateMode=sequential\n", 32, kRotateRandom, 0, 3},
      {"\n=setup=\nMinPlayersToStart=-3\nRotateMode=\n=RaceList=\nRace00=LONG\nw00=7\ns00=9\n", 1, kRotateRandom, 2, 5},
      {"\n=RaceList=\nRace00=LONG\nw00=-1\ns00=-4\nn00=5\n", 2, kRotateLoop, 0, 0},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    if (c.file) {
      std::string text = c.file;
      // LONG in a case's text is swapped for the course path, which is built at run time and
      // cannot be part of the literal.
      const size_t at = text.find("LONG");
      if (at != std::string::npos) text.replace(at, 4, kLong);
      Write("misc/dedicated.cfg", text);
    }
    LoadDedicatedCfg();
    EXPECT_EQ(GetMinPlayersToStart(), c.minPlayers);
    EXPECT_EQ(std::to_string(c.minPlayers), GetMinPlayersText());
    EXPECT_EQ(GetRotateMode(), c.mode);
    // Weather and interval can be checked only in the cases that list a race; the figures given in
    // the others are not used.
    if (GetRaceRowCount() == 1) {
      EXPECT_EQ(GetRaceRow(0)->weather, c.weather);
      EXPECT_EQ(GetRaceRow(0)->startInterval, c.interval);
    }
  }
  // The field's number is clamped again when saving.
  for (auto [text, saved] : {std::pair{"0", "1"}, {"x", "1"}, {"45", "32"}, {"3", "3"}}) {
    // Setting the text directly skips any correction by the field, so the limit seen in the file
    // comes from the save. "x" holds no number and ends up at the lower limit, 1.
    SetMinPlayersText(text);
    ASSERT_TRUE(SaveDedicatedCfg());
    EXPECT_NE(File("misc/dedicated.cfg").find(std::string("MinPlayersToStart=") + saved + "\n"), std::string::npos)
        << text;
  }
}

TEST_F(DedicatedSetupTest, AddTakesTheTickedCourseWithTheNextRowChoicesUpTo31Rows) {
  Open();
  EXPECT_FALSE(DedicatedAddEnabled()) << "nothing ticked";
  TickCourse(3);
  EXPECT_TRUE(DedicatedAddEnabled());
  // The arguments are night, weather and start interval, in that order, as the three checks on the
  // new row show.
  SetNextRaceChoices(true, 2, 1);
  EXPECT_EQ(ClickAt(kAddX, kAddY), 0);
  ASSERT_EQ(GetRaceRowCount(), 1);
  EXPECT_EQ(std::string(GetRaceRow(0)->coursePath), kShort);
  EXPECT_EQ(GetRaceRow(0)->night, 1);
  EXPECT_EQ(GetRaceRow(0)->weather, 2);
  EXPECT_EQ(GetRaceRow(0)->startInterval, 1);
  EXPECT_EQ(GetSelectedRaceRow(), 0);

  // A double click on a course ticks it with the first press and adds it with the second.
  SetNextRaceChoices(false, 0, 4);
  ResetClicks();
  ClickAt(kPickerX, PickerY(2));
  // The false lets this press follow closely on the one before, so that the two count as a double
  // click.
  ClickAt(kPickerX, PickerY(2), false);
  ASSERT_EQ(GetRaceRowCount(), 2);
  EXPECT_EQ(std::string(GetRaceRow(1)->coursePath), kLong);
  EXPECT_EQ(GetRaceRow(1)->startInterval, 4);
  EXPECT_GE(Clicks(), 1);

  // Rows past the 17 shown scroll the list so that the new one is the last shown.
  while (GetRaceRowCount() < 17) ClickAt(kAddX, kAddY);
  // The list shows 17 rows, so the scroll stays 0 until row index 17 arrives. From then on it is
  // the count less 17: 1 for 18 rows and 14 for 31.
  EXPECT_EQ(GetRaceListScroll(), 0);
  ClickAt(kAddX, kAddY);
  EXPECT_EQ(GetSelectedRaceRow(), 17);
  EXPECT_EQ(GetRaceListScroll(), 1);
  while (GetRaceRowCount() < 31) ClickAt(kAddX, kAddY);
  EXPECT_EQ(GetRaceListScroll(), 14);
  EXPECT_FALSE(DedicatedAddEnabled());
  // With 31 rows the list is full. Both ways of adding are tried, the button and the double click,
  // because the limit has to hold for each of them.
  ClickAt(kAddX, kAddY);
  ClickAt(kPickerX, PickerY(2));
  ClickAt(kPickerX, PickerY(2), false);
  EXPECT_EQ(GetRaceRowCount(), 31);
  ASSERT_TRUE(SaveDedicatedCfg());
  const std::string saved = File("misc/dedicated.cfg");
  // 31 rows are numbered from 00, so the last key is Race30.
  EXPECT_NE(saved.find("Race30="), std::string::npos);
  EXPECT_EQ(saved.find("Race31="), std::string::npos);
}

TEST_F(DedicatedSetupTest, RowsAreSelectedMovedAndRemoved) {
  Write("misc/dedicated.cfg", "\n=setup=\n=RaceList=\nRace00=" + kLong + "\nRace01=" + kShort + "\nRace02=" + kWide +
                                  "\n");
  Open();
  ASSERT_EQ(GetRaceRowCount(), 3);
  ClickAt(kRemoveX, kListButtonY);
  EXPECT_EQ(GetRaceRowCount(), 3) << "remove waits for a selection";
  // Row 5 lies inside the list area, but only three rows are filled, so the click must select
  // nothing.
  ClickAt(kListX, ListY(5));
  EXPECT_EQ(GetSelectedRaceRow(), -1) << "below the last row";

  ClickAt(kListX, ListY(0));
  EXPECT_EQ(GetSelectedRaceRow(), 0);
  ClickAt(kUpX, kListButtonY);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kLong, kShort, kWide})) << "the first row cannot go up";
  ClickAt(kDownX, kListButtonY);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kShort, kLong, kWide}));
  // The selection travels with the moved row. The next clicks rely on that: they go on moving
  // kLong without selecting it again.
  EXPECT_EQ(GetSelectedRaceRow(), 1);
  ClickAt(kDownX, kListButtonY);
  // kLong is already last after the click above, so this one must change neither the order nor the
  // selection.
  ClickAt(kDownX, kListButtonY);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kShort, kWide, kLong})) << "the last row cannot go down";
  EXPECT_EQ(GetSelectedRaceRow(), 2);
  ClickAt(kUpX, kListButtonY);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kShort, kLong, kWide}));

  // Removing the last row moves the selection onto the new last one.
  ClickAt(kListX, ListY(2));
  ClickAt(kRemoveX, kListButtonY);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kShort, kLong}));
  EXPECT_EQ(GetSelectedRaceRow(), 1);
  // A double click removes the row under the mouse; the rows after it move up.
  ClickAt(kListX, ListY(0));
  ResetClicks();
  // The first click selected row 0, and this one completes the double click that removes it. kLong
  // moves up into row 0 and is the selected row afterwards.
  ClickAt(kListX, ListY(0), false);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kLong}));
  EXPECT_EQ(GetSelectedRaceRow(), 0);
  EXPECT_GE(Clicks(), 1);
  ClickAt(kRemoveX, kListButtonY);
  EXPECT_EQ(GetRaceRowCount(), 0);
  EXPECT_EQ(GetSelectedRaceRow(), -1);
}

TEST_F(DedicatedSetupTest, CancelAndEscapeLeaveTheFileAlone) {
  Write("misc/dedicated.cfg", "\n=setup=\nMinPlayersToStart=3\n");
  Open();
  // An unsaved change, so that cancelling has something to throw away; the file must keep its 3.
  SetMinPlayersText("9");
  EXPECT_EQ(ClickAt(kSaveX, kCancelY), -1);
  ResetClicks();
  EXPECT_EQ(Tap(screentest::kEscape), -1);
  EXPECT_GE(Clicks(), 1);
  EXPECT_EQ(File("misc/dedicated.cfg"), "\n=setup=\nMinPlayersToStart=3\n");
  LoadDedicatedCfg();
  EXPECT_EQ(GetMinPlayersToStart(), 3) << "opening the page again reads the file again";
}

TEST_F(DedicatedSetupTest, BothFilesPlayBackAsRecorded) {
  Write("misc/net.cfg", "\n=net=\nname=Recorded\nmaxpl=5\nmaster=0\nspect=0\nded=1\n");
  Write("misc/dedicated.cfg", "\n=setup=\nMinPlayersToStart=5\n=RaceList=\nRace00=" + kLong + "\n");
  StartCommon();
  // Recording begins before either page reads its file, so the contents of both end up in the
  // journal.
  ASSERT_TRUE(JournalOpen("j", JOURNAL_RECORD));
  ASSERT_TRUE(InitNetPanel());
  LoadDedicatedCfg();
  JournalClose();
  UninitNetPanel();
  // One file is removed and the other changed, so a page that read the disk during playback would
  // show the default name or 9 players.
  std::filesystem::remove(dir_ / "misc/net.cfg");
  Write("misc/dedicated.cfg", "\n=setup=\nMinPlayersToStart=9\n");
  ASSERT_TRUE(JournalOpen("j", JOURNAL_PLAYBACK));
  // The pages are opened in the same order as in the recording, since the journal hands its
  // entries back in sequence.
  ASSERT_TRUE(InitNetPanel());
  LoadDedicatedCfg();
  EXPECT_TRUE(IsJournalPlayback()) << "the journal was not used up early";
  JournalClose();
  EXPECT_STREQ(GetNetPanelName(), "Recorded");
  EXPECT_TRUE(NetPanelDedicatedTicked());
  EXPECT_EQ(GetMinPlayersToStart(), 5);
  EXPECT_EQ(GetRaceRowCount(), 1);
}

TEST_F(DedicatedSetupTest, StartIntervalChoicesAndCaptions) {
  StartCommon();
  struct Case {
    int choice, seconds;
    const char* caption;
  };
  // The choices are not evenly spaced: 1 and 3 are steps of 15 seconds, but 5 is 120. Numbers
  // outside the range, such as 6 and -1, fall back to the mass start.
  const Case cases[] = {{0, 0, "Mass start"}, {1, 15, "15 sec"}, {3, 45, "45 sec"},
                        {5, 120, "120 sec"},  {6, 0, "Mass start"}, {-1, 0, "Mass start"}};
  for (const Case& c : cases) {
    char caption[64];
    StartIntervalCaption(c.choice, caption, sizeof caption);
    EXPECT_EQ(StartIntervalSeconds(c.choice), c.seconds) << c.choice;
    EXPECT_STREQ(caption, c.caption) << c.choice;
  }
}

// ------------------------------------------------------------------------------- drawing

TEST_F(HostPanelTest, PanelDraws) {
  Start();
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFFFFFFFFu, 1.0f, 0);
  selectdraw::SetScreenStates(&dev_);
  RenderNetPanel(&dev_);
  selectdraw::EndScreen(&dev_);
  const auto px = gl_.ReadBack();
  EXPECT_GT(Ink(gl_, px, 100, 150, 300, 170), 50) << "Default RM Server";
  EXPECT_GT(Ink(gl_, px, 100, 180, 240, 195), 30) << "the max-players label";
  EXPECT_GT(Ink(gl_, px, 120, 210, 300, 280), 50) << "the three captions";
  screentest::SaveShotIfAsked(gl_, "host_panel.bmp");
}

TEST_F(DedicatedSetupTest, PageDraws) {
  Write("misc/dedicated.cfg", "\n=RaceList=\nRace00=" + kLong + "\n");
  Open();
  TickCourse(4);
  ClickAt(kListX, ListY(0));
  // The page is drawn over pure blue, so a corner pixel that is still blue means the background
  // was not painted there. The mask in the check leaves the alpha byte out of the comparison.
  dev_.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF0000FFu, 1.0f, 0);
  selectdraw::SetScreenStates(&dev_);
  RenderDedicatedSetup(&dev_);
  selectdraw::EndScreen(&dev_);
  const auto px = gl_.ReadBack();
  const uint32_t corner = gl_.Pixel(px, 5, 595);
  EXPECT_FALSE((corner & 0xFFFFFFu) == 0x0000FFu) << "the background covers the clear colour";
  EXPECT_GT(Ink(gl_, px, 30, 30, 80, 42), 10) << "Race:";
  EXPECT_GT(Ink(gl_, px, 34, 51, 200, 61), 20) << "the row's event name";
  EXPECT_GT(Ink(gl_, px, 250, 55, 300, 67), 10) << "its weather";
  EXPECT_GT(Ink(gl_, px, 515, 256, 700, 282), 30) << "the ticked course under the picker";
  // The same rectangle as for the first row's name, moved down by one row height of 23. With one
  // race in the list nothing may be drawn there.
  EXPECT_EQ(Ink(gl_, px, 34, 51 + 23, 200, 61 + 23), 0) << "no second row";
  screentest::SaveShotIfAsked(gl_, "dedicated_setup.bmp");
}

}  // namespace
