// The player files (round trip, new stems, unsafe names, a file that cannot be read) and
// the player select screen on the generated runner models: the unlocks by the highest
// credits, editing and creating through faked input, the edit lock, deleting, leaving,
// and one draw.
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/options.h"
#include "platform/files.h"
#include "screen_fixture.h"
#include "screens/player_file.h"
#include "screens/player_select.h"
#include "services/section_file.h"
#include "ui/message_box.h"

namespace {

using screentest::Ink;

// Button centres (design units, 1:1 at 800 x 600).
constexpr int kDeleteX = 642, kEditX = 727, kNewX = 642, kChooseX = 727, kTopRowY = 64, kSecondRowY = 94;
constexpr int kSaveX = 190, kCancelX = 280, kEditRowY = 184;
constexpr int kClubX = 200, kClubY = 66;
// The values go to PlayerSelectButtonEnabled as button numbers, kDel being 0 and kCancel 5, so
// their order has to stay the same as the screen's own.
enum { kDel, kEdit, kNew, kChoose, kSave, kCancel };

// DirectInput codes of the letters typed here.
constexpr int kA = 30, kN = 49, kO = 24, kK = 37;

// The text ends inside the player section, so the extra text decides what follows:
// "height=1.7\n=Open=\nday1=20\n" adds a height to the player and then opens a second section with
// one result.
std::string Profile(const char* name, int credits, int editLock, const std::string& extra = "") {
  return std::string("\n=player=\nname=") + name + "\nclub=Moor OK\ncountry=Sweden\nmodel=female1\nskin=_green\n" +
         "compass=Right\ncompasstype=Baseplate\ncredits=" + std::to_string(credits) +
         "\neditlock=" + std::to_string(editLock) + "\n" + extra;
}

// The code under test uses relative paths such as players/Ann0.txt, and the current directory
// makes them land in the temporary folder. Members are destroyed in reverse order, so cwd_ has to
// stay declared after dir_: it is built from its path and goes before the folder does.
class PlayerFileTest : public ::testing::Test {
 protected:
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  // An ASSERT returns from the function it stands in, so a failed write ends this helper and marks
  // the test failed, but the test itself runs on.
  void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(testutil::WriteText(dir_ / path, text)); }
  std::string Read(const std::string& path) { return testutil::ReadText(dir_ / path); }
};

TEST_F(PlayerFileTest, CreateEditReloadDelete) {
  PlayerEntry e;
  CopyText(e.stem, sizeof e.stem, "Ann0");
  CopyText(e.name, sizeof e.name, "Ann Example");
  CopyText(e.club, sizeof e.club, "Moor OK");
  CopyText(e.country, sizeof e.country, "Norway");
  CopyText(e.model, sizeof e.model, "male1");
  CopyText(e.skin, sizeof e.skin, "_red");
  // True creates the file, false further down edits an existing one. The entry is given neither
  // credits nor a lock, so the zeros read back come from the creation. The compass text "none"
  // reads back as 2, and "Right" after the edit as 1.
  ASSERT_TRUE(WritePlayerProfile(e, "none", "Baseplate", true));
  PlayerEntry back;
  // Starts at -1 so that the 0 expected below must have been stored by the read.
  int credits = -1;
  ASSERT_EQ(ReadPlayerFile("Ann0", &back, &credits), kPlayerFileOk);
  EXPECT_STREQ(back.name, "Ann Example");
  EXPECT_STREQ(back.country, "Norway");
  EXPECT_STREQ(back.skin, "_red");
  EXPECT_EQ(back.compass, 2);
  EXPECT_EQ(credits, 0);
  EXPECT_FALSE(back.editLock);
  SectionFile f("players/Ann0.txt");
  // The default of -1 tells a written editlock=0 from a key that is not there.
  EXPECT_EQ(f.GetIntDef("player", "editlock", -1), 0);

  // The results board's keys and a height survive an edit of an existing file.
  Write("players/Ann0.txt", Read("players/Ann0.txt") + "height=1.6\n=Open=\nday1Course00=700\nday1=700\n");
  SectionFile board("players/Ann0.txt");
  // The credits are changed in the file itself because the edit below passes none. Reading 700
  // afterwards shows that an edit keeps the stored number where a creation starts from 0.
  board.SetInt("player", "credits", 700);
  ASSERT_TRUE(board.Save("players/Ann0.txt"));
  CopyText(e.club, sizeof e.club, "New Club\nname=Injected");  // a line break cannot add keys
  ASSERT_TRUE(WritePlayerProfile(e, "Right", "Baseplate", false));
  ASSERT_EQ(ReadPlayerFile("Ann0", &back, &credits), kPlayerFileOk);
  EXPECT_STREQ(back.name, "Ann Example");
  // The line break is stored as a space, so the whole text stays one club value and the name above
  // still reads Ann Example.
  EXPECT_STREQ(back.club, "New Club name=Injected");
  EXPECT_EQ(back.compass, 1);
  EXPECT_FLOAT_EQ(back.height, 1.6f);
  EXPECT_EQ(credits, 700);
  SectionFile kept("players/Ann0.txt");
  EXPECT_EQ(kept.GetInt("Open", "day1Course00"), 700);
  EXPECT_EQ(kept.GetInt("Open", "day1"), 700);

  EXPECT_TRUE(DeletePlayerFile("Ann0"));
  EXPECT_FALSE(plat::FileExists("players/Ann0.txt"));
  EXPECT_EQ(ReadPlayerFile("Ann0", &back, &credits), kPlayerFileMissing);
  // With the file gone, a second delete has nothing to remove and reports false.
  EXPECT_FALSE(DeletePlayerFile("Ann0"));
}

TEST_F(PlayerFileTest, NewStemsAndUnsafeNames) {
  Write("players/Ann0.txt", Profile("Ann", 0, 0));
  // A stem is the cleaned name plus the first free number from 0. Ann0 is taken, so Ann gets Ann1,
  // while Bo has no file yet and gets Bo0. The typed case is kept in the result.
  EXPECT_EQ(NewPlayerStem("Ann"), "Ann1");
  EXPECT_EQ(NewPlayerStem("ann"), "ann1") << "the data folder is matched without case";
  EXPECT_EQ(NewPlayerStem("Bo"), "Bo0");
  // Separators, wildcards and leading dots drop out, while a dot or space inside the name stays.
  // "Dr. No.." loses one of its two closing dots and then gets its number: "Dr. No.0". When
  // nothing usable is left the stem is empty, without a number, which tells the caller that no
  // file can be made.
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"../../etc/passwd", "etcpasswd0"}, {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij0"}, {"..", ""}, {"///", ""},
      {".hidden", "hidden0"},            {"Dr. No..", "Dr. No.0"},               {"", ""},     {"\t\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NewPlayerStem(c.name), c.stem) << c.name;

  // Unsafe stems never reach the file system.
  PlayerEntry e;
  CopyText(e.stem, sizeof e.stem, "../escape");
  CopyText(e.name, sizeof e.name, "x");
  EXPECT_FALSE(WritePlayerProfile(e, "", "", true));
  // Joined to the folder, the stem would give players/../escape.txt, which is escape.txt in the
  // temporary folder itself, so that is the place to look.
  EXPECT_FALSE(plat::FileExists("escape.txt"));
  // A refused stem gives the same result as an absent file. The credits pointer may be null when
  // the caller does not want the number.
  EXPECT_EQ(ReadPlayerFile("../Ann0", &e, nullptr), kPlayerFileMissing);
  EXPECT_FALSE(DeletePlayerFile("players/../players/Ann0"));
  EXPECT_TRUE(plat::FileExists("players/Ann0.txt"));
}

TEST_F(PlayerFileTest, FileThatCannotBeReadIsNotOverwritten) {
  // Bigger than a section file may be: it reads as unreadable, and saving over it would
  // lose whatever it holds.
  std::string big = Profile("Big", 10, 0);
  // The text in front is a valid profile and the padding is plain spaces, so the size alone makes
  // the file unreadable.
  big.resize(SectionFile::kMaxFileSize + 10, ' ');
  Write("players/Big.txt", big);
  PlayerEntry e;
  EXPECT_EQ(ReadPlayerFile("Big", &e, nullptr), kPlayerFileUnreadable);
  CopyText(e.name, sizeof e.name, "Big");
  EXPECT_FALSE(WritePlayerProfile(e, "Right", "Baseplate", false));
  // An unchanged size shows that the refused save did not cut the file short either.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "players/Big.txt"), big.size());
  // A file without a name is read, and says so.
  Write("players/Anon.txt", "\n=player=\nclub=x\n");
  // The no-name result still fills the entry with what the file does hold, here the club.
  EXPECT_EQ(ReadPlayerFile("Anon", &e, nullptr), kPlayerFileNoName);
  EXPECT_STREQ(e.club, "x");
}

class PlayerSelectTest : public screentest::ScreenTest {
 protected:
  // The screen lists its models from the temporary folder, so they have to be copied there before
  // any test opens it.
  void SetUp() override {
    ScreenTest::SetUp();
    worlddata::CopyWorldParts(dir_.path(), {"models", "flags"});
  }
  // Tamsel has 20 credits and monkey 0, so the locked profile sets the highest credits as long as
  // the argument is at least 20. The locked file's stem is Locked but its player is called Coach,
  // which keeps checks on stems apart from checks on names. The monkey file is listed only once
  // the highest credits reach 1500.
  void WritePlayers(int highest) {
    Write("players/Tamsel.txt", Profile("Tamsel", 20, 0, "height=1.7\n=Open=\nday1Course00=20\nday1=20\n"));
    Write("players/Locked.txt", Profile("Coach", highest, 1));
    Write("players/monkey.txt", Profile("Quorrin", 0, 0));
  }
  // Opens the screen on the player with the given stem and runs one frame without input, so the
  // test's first click meets a screen that is already running.
  void Start(const char* current) {
    StartCommon();
    ASSERT_TRUE(InitPlayerSelect(&dev_, current));
    Frame();
  }
  void TearDown() override {
    UninitPlayerSelect();
    ScreenTest::TearDown();
  }
  // 0 means the screen goes on, 1 that a player was chosen and -1 that the user left.
  int Frame() { return FrameMovePlayerSelect(&dev_, 1.0f / 64); }
  // The press and the release each get a frame, so a button may act on either. If the press
  // already ends the screen, its result is returned and no further frame is run, though the mouse
  // button is still let go for the next call.
  int ClickAt(int x, int y) {
    Press(x, y);
    int r = Frame();
    Release();
    return r ? r : Frame();
  }
  // The same pattern as ClickAt. The key is let go even when the press ended the screen, so it is
  // not still down at the next tap.
  int TapKey(int key) {
    Key(key);
    const int r = Frame();
    KeyUp(key);
    return r ? r : Frame();
  }
  // Each key goes down and up in frames of its own, so the same letter twice in a row counts as
  // two presses.
  void TypeKeys(std::initializer_list<int> keys) {
    for (int k : keys) TapKey(k);
  }
  // Tests look entries up by stem because a place in the list shifts when players are added,
  // hidden or deleted. The comparison is exact in case, and -1 means not listed.
  int IndexOf(const char* stem) {
    for (int i = 0; i < GetPlayerCount(); ++i)
      if (std::string(GetPlayerEntry(i)->stem) == stem) return i;
    return -1;
  }
  bool HasModel(const char* name) {
    for (int i = 0; i < GetModelCount(); ++i)
      if (std::string(GetModelName(i)) == name) return true;
    return false;
  }
};

TEST_F(PlayerSelectTest, HighestCreditsUnlockTheHiddenPlayerAndModel) {
  // The two limits lie one credit apart: the hidden player appears from 1500 on, the special model
  // only above 1500. At 1500 exactly, the one is there and the other is not.
  const struct {
    int credits;
    bool hiddenPlayer, specialModel;
  } cases[] = {{1499, false, false}, {1500, true, false}, {1501, true, true}};
  for (const auto& c : cases) {
    WritePlayers(c.credits);
    // The common resources are started once, in the first round. Later rounds rewrite the player
    // files and open the screen again over the same resources.
    if (c.credits == 1499) StartCommon();
    ASSERT_TRUE(InitPlayerSelect(&dev_, "Tamsel"));
    EXPECT_EQ(GetHighestCredits(), c.credits);
    EXPECT_EQ(IndexOf("monkey") >= 0, c.hiddenPlayer) << c.credits;
    EXPECT_EQ(HasModel("quorrin1"), c.specialModel) << c.credits;
    EXPECT_EQ(GetPlayerCount(), c.hiddenPlayer ? 3 : 2);
    // Low-detail models are never listed; the others bring their skins.
    EXPECT_FALSE(HasModel("male1_low"));
    EXPECT_TRUE(HasModel("trailrunner"));
    // Closing the screen lets the next round's InitPlayerSelect read the rewritten files. The one
    // opened after the loop is closed by TearDown.
    UninitPlayerSelect();
  }
  // The skins of a model: the default first, then the files named after it.
  ASSERT_TRUE(InitPlayerSelect(&dev_, "Tamsel"));
  for (int i = 0; i < GetModelCount(); ++i) {
    if (std::string(GetModelName(i)) != "male1") continue;
    ASSERT_EQ(GetModelSkinCount(i), 2);
    EXPECT_STREQ(GetModelSkinName(i, 0), "default");
    // The list gives the skin without the leading underscore that the skin values in the profiles
    // here carry.
    EXPECT_STREQ(GetModelSkinName(i, 1), "red");
  }
}

TEST_F(PlayerSelectTest, EditKeepsProgressAndLockedProfilesOnlyChoose) {
  WritePlayers(100);
  Start("TAMSEL");
  ASSERT_EQ(GetPlayerListSelection(), IndexOf("Tamsel")) << "the current stem is found without case";
  EXPECT_TRUE(PlayerSelectButtonEnabled(kEdit));
  EXPECT_FALSE(PlayerSelectButtonEnabled(kSave)) << "save shows only while editing";

  // Edit: the club field takes typed letters; Save writes the file and keeps the rest.
  EXPECT_EQ(ClickAt(kEditX, kTopRowY), 0);
  ASSERT_TRUE(PlayerSelectEditing());
  Frame();
  EXPECT_FALSE(PlayerSelectButtonEnabled(kChoose));
  ClickAt(kClubX, kClubY);
  // End puts the caret behind the existing text wherever the click left it, so the letters are
  // appended. No Shift is held, so "Moor OK" becomes "Moor OKok".
  TypeKeys({dik::kEnd, kO, kK});
  EXPECT_EQ(ClickAt(kSaveX, kEditRowY), 0);
  EXPECT_FALSE(PlayerSelectEditing());
  SectionFile f("players/Tamsel.txt");
  char club[64] = "", skin[64] = "";
  f.GetString("player", "club", club, sizeof club);
  f.GetString("player", "skin", skin, sizeof skin);
  EXPECT_STREQ(club, "Moor OKok");
  EXPECT_STREQ(skin, "_green") << "the stored skin is selected again and written back";
  // Credits, results and height are not fields of the edit, so finding them unchanged shows that
  // saving merges into the file instead of writing a new one.
  EXPECT_EQ(f.GetInt("player", "credits"), 20);
  EXPECT_EQ(f.GetInt("Open", "day1Course00"), 20);
  EXPECT_FLOAT_EQ(f.GetFloat("player", "height"), 1.7f);

  // The locked profile: no edit, no delete, but it can be chosen and handed over.
  const int locked = IndexOf("Locked");
  ASSERT_GE(locked, 0);
  InstallPlayerSelectScreen();
  // Open the player list and pick its row (rows of 15 below the box).
  ClickAt(680, 36);
  // The first click opens the list, whose first row is centred at y 52; index 2, for example, is
  // clicked at 52 + 30 = 82.
  ClickAt(680, 52 + 15 * locked);
  ASSERT_EQ(GetPlayerListSelection(), locked);
  Frame();
  EXPECT_FALSE(PlayerSelectButtonEnabled(kEdit));
  EXPECT_FALSE(PlayerSelectButtonEnabled(kDel));
  // The lock has to hold against the click itself as well as in the button's state: the result is
  // 0 and no editing starts.
  EXPECT_EQ(ClickAt(kEditX, kTopRowY), 0);
  EXPECT_FALSE(PlayerSelectEditing());
  EXPECT_EQ(ClickAt(kChooseX, kSecondRowY), 1);
  EXPECT_STREQ(g_stateHandover.playerSelectName(), "Locked");
  // The hooks and the handover are globals that outlive the fixture, so they are put back for the
  // tests that follow.
  ResetScreenHooks();
  g_stateHandover = StateHandover();
}

TEST_F(PlayerSelectTest, NewPlayerSavedCancelledAndDeleted) {
  WritePlayers(100);
  Write("players/ann0.txt", Profile("ann", 0, 0));
  Start("Tamsel");
  // With 100 as the highest credits monkey stays hidden, so the list holds Tamsel, Locked and
  // ann0: three entries.
  const int before = GetPlayerCount();

  // New, then Escape: the empty entry goes again, the selection comes back.
  const int selected = GetPlayerListSelection();
  EXPECT_EQ(ClickAt(kNewX, kSecondRowY), 0);
  EXPECT_EQ(GetPlayerCount(), before + 1);
  EXPECT_FALSE(PlayerSelectButtonEnabled(kSave)) << "no save without a name";
  // Escape ends only the editing here and returns 0. Once nothing is being edited, the same key
  // leaves the screen with -1, as the end of this test shows.
  EXPECT_EQ(TapKey(screentest::kEscape), 0);
  EXPECT_EQ(GetPlayerCount(), before);
  EXPECT_EQ(GetPlayerListSelection(), selected);
  EXPECT_FALSE(PlayerSelectEditing());

  // New with a typed name: the next free stem, credits 0 and no lock.
  ClickAt(kNewX, kSecondRowY);
  // The typed "ann" meets the existing ann0.txt, so the new file has to become ann1.txt.
  TypeKeys({kA, kN, kN});
  EXPECT_EQ(ClickAt(kSaveX, kEditRowY), 0);
  ASSERT_TRUE(plat::FileExists("players/ann1.txt"));
  SectionFile f("players/ann1.txt");
  EXPECT_EQ(f.GetIntDef("player", "credits", -1), 0);
  EXPECT_EQ(f.GetIntDef("player", "editlock", -1), 0);
  const int created = IndexOf("ann1");
  ASSERT_GE(created, 0);
  EXPECT_STREQ(GetPlayerEntry(created)->name, "ann");
  EXPECT_EQ(GetPlayerListSelection(), created);

  // Delete asks first; its second button keeps the file, the first removes it.
  Frame();
  ClickAt(kDeleteX, kTopRowY);
  ASSERT_TRUE(g_messageBox->IsOpen());
  // Clicks aim at the centre of the rectangle the box reports, so the test does not depend on
  // where the box is laid out.
  auto centre = [](const ScreenRect& r) { return std::pair<int, int>((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  auto [cx, cy] = centre(g_messageBox->buttons[1].rect);
  ClickAt(cx, cy);
  EXPECT_FALSE(g_messageBox->IsOpen());
  EXPECT_TRUE(plat::FileExists("players/ann1.txt"));
  // Keeping the file also left ann1 selected, so a second Delete asks about the same player.
  ClickAt(kDeleteX, kTopRowY);
  std::tie(cx, cy) = centre(g_messageBox->buttons[0].rect);
  ClickAt(cx, cy);
  EXPECT_FALSE(plat::FileExists("players/ann1.txt"));
  EXPECT_EQ(IndexOf("ann1"), -1);
  EXPECT_EQ(GetPlayerCount(), before);
  EXPECT_TRUE(plat::FileExists("players/Tamsel.txt"));

  // Escape while viewing leaves with the current choice.
  EXPECT_EQ(TapKey(screentest::kEscape), -1);
  char stem[kPlayerStemSize];
  GetPlayerSelectName(stem, sizeof stem);
  // The deleted entry was the selected one; the choice handed out afterwards is again the player
  // the screen was opened with.
  EXPECT_STREQ(stem, "Tamsel");
}

TEST_F(PlayerSelectTest, NameThatMakesNoFileIsRefused) {
  WritePlayers(100);
  Start("Tamsel");
  const int before = GetPlayerCount();
  ClickAt(kNewX, kSecondRowY);
  constexpr int kSlash = 53, kPeriod = 52;
  // Typing anything enables Save, so the click gets through. "../" then cleans down to an empty
  // stem, and it is this that leads to the refusal.
  TypeKeys({kPeriod, kPeriod, kSlash});
  ClickAt(kSaveX, kEditRowY);
  EXPECT_TRUE(g_messageBox->IsOpen()) << "the refusal is shown";
  // The folder holds the three files of WritePlayers. The hidden monkey counts here, though it is
  // not in the list.
  EXPECT_EQ(plat::ListDir("players", "*.txt").size(), size_t(3)) << "no file was written";
  const ScreenRect ok = g_messageBox->buttons[0].rect;
  ClickAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  EXPECT_TRUE(PlayerSelectEditing()) << "the name can be corrected";
  ClickAt(kCancelX, kEditRowY);
  EXPECT_EQ(GetPlayerCount(), before);
}

TEST_F(PlayerSelectTest, UnreadableFileIsListedWithAMessageAndKeepsTheOthers) {
  WritePlayers(100);
  std::string big = Profile("Big", 0, 0);
  big.resize(SectionFile::kMaxFileSize + 1, ' ');
  Write("players/Big.txt", big);
  // Start is not used because it runs a frame, and the message and button states are to be seen as
  // InitPlayerSelect leaves them.
  StartCommon();
  ASSERT_TRUE(InitPlayerSelect(&dev_, "Big"));
  ASSERT_TRUE(g_messageBox->IsOpen());
  EXPECT_NE(g_messageBox->text.find("players/Big.txt"), std::string::npos);
  EXPECT_FALSE(PlayerSelectButtonEnabled(kSave)) << "the screen under the message is set up already";
  EXPECT_EQ(Frame(), 0) << "the message is modal";
  const ScreenRect ok = g_messageBox->buttons[0].rect;
  ClickAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  Frame();
  ASSERT_EQ(GetPlayerListSelection(), IndexOf("Big"));
  EXPECT_STREQ(GetPlayerEntry(IndexOf("Big"))->stem, "Big");
  // Editing would end in a save over a file whose contents could not be read, so it is barred,
  // while choosing the player remains possible.
  EXPECT_FALSE(PlayerSelectButtonEnabled(kEdit));
  EXPECT_TRUE(PlayerSelectButtonEnabled(kChoose));
  EXPECT_GE(IndexOf("Tamsel"), 0);
  EXPECT_NE(Log().find("player file [players/Big.txt] could not be read"), std::string::npos);
}

TEST_F(PlayerSelectTest, DrawsLabelsListsAndTheRunner) {
  WritePlayers(100);
  Start("Tamsel");
  RenderPlayerSelect(&dev_, 1.0f / 64, 800, 600);
  auto px = gl_.ReadBack();
  // The name label and the player list's text are inked.
  EXPECT_GT(Ink(gl_, px, 60, 30, 130, 42), 10);
  EXPECT_GT(Ink(gl_, px, 612, 30, 740, 42), 10);
  // The model preview stands in the lit spot at the lower right: its pixels differ from the
  // plain desktop's there.
  UninitPlayerSelect();
  std::filesystem::remove_all(dir_ / "models");
  // The folder stays but is empty, so the screen opens with no model to show. The players are the
  // same, which leaves the runner as the difference between the two pictures.
  std::filesystem::create_directories(dir_ / "models");
  ASSERT_TRUE(InitPlayerSelect(&dev_, "Tamsel"));
  Frame();
  RenderPlayerSelect(&dev_, 1.0f / 64, 800, 600);
  auto empty = gl_.ReadBack();
  int changed = 0;
  // Every second pixel in both directions gives 120 x 150 = 18000 samples. Each differing one adds
  // 1, and more than 200 are asked for.
  for (int y = 300; y < 600; y += 2)
    for (int x = 560; x < 800; x += 2) changed += gl_.Pixel(px, x, y) != gl_.Pixel(empty, x, y);
  EXPECT_GT(changed, 200);
}

}  // namespace
