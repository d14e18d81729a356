// The options screen: the copies it makes of the record and hands back, the stencil, language
// and map-window rules, the sliders that act at once, key capture on the controls tab, the
// state machine's accept (saved and read back) and cancel paths, and one drawing of each tab.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/options.h"
#include "framework/key_bindings.h"
#include "app_frames.h"
#include "screen_fixture.h"
#include "screens/options_screen.h"
#include "services/sound.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"

namespace {

using screentest::Ink;

// What the state machine hands InitOptions, with the record's defaults.
struct Start {
  bool windowed = true;
  float volume = 1.0f, viewRange = 0.1f;
  bool reflections = true, animals = true, shadows = true, stencil = true;
  int textureSize = 128;
  float gamma = 0.5f;
  bool firstPerson = false, helpTips = true;
  float sensitivity = 0.5f;
  bool invert = false;
  const char* language = "English";
  bool mapFade = false;
  int mapWindow = 3;
  bool mapToggle = true;
};

const char* const kModes[] = {"640 x 480 x 32", "800 x 600 x 32", "1024 x 768 x 32"};

// Layout in design units (1:1 at 800 x 600).
constexpr int kOkX = 725, kOkY = 30, kCancelY = 60;
constexpr int kVolumeRightX = 395, kVolumeY = 353;
constexpr int kControlsTabX = 260, kTabY = 77;
int BindingRowY(int i) { return 142 + 16 * i + 8; }

class OptionsScreenTest : public screentest::FramedScreenTest {
 protected:
  void SetUp() override {
    FramedScreenTest::SetUp();
    g_options = Options();
    InitOptionsDefaults();
    LoadDefaultBindings(1);
    BackupBindings();
    textureSize_ = g_textureSize;
  }
  void Open(const Start& s = Start()) {
    StartCommon();
    Reopen(s);
  }
  // The screen again over the same common resources.
  void Reopen(const Start& s) {
    ASSERT_TRUE(InitOptions(&dev_, kModes, 3, 1, s.windowed, s.volume, s.viewRange, s.reflections, false, s.animals,
                            s.shadows, s.stencil, s.textureSize, s.gamma, s.firstPerson, s.helpTips, s.sensitivity,
                            s.invert, s.language, s.mapFade, s.mapWindow, s.mapToggle));
  }
  void TearDown() override {
    UninitOptions();
    g_textureSize = textureSize_;  // accepting sets it
    FramedScreenTest::TearDown();
  }
  int textureSize_ = 0;
  int Frame() override { return FrameMoveOptions(&dev_, 1.0f / 64); }
  // Picks row `row` of an open drop list whose box is at (x, top).
  void PickFromList(int x, int top, int row) {
    ClickAt(x, top + 10);
    ClickAt(x, top + 20 + 16 * row + 8);
  }
};

TEST_F(OptionsScreenTest, CopiesMapTheRecordsValuesIntoTheControlsAndBack) {
  struct Case {
    int textureIn, textureOut;
    int mapWindowIn, mapWindowOut;
    bool windowed;
    float volume, volumeOut;
  };
  const Case cases[] = {
      {128, 128, 3, 3, true, 1.0f, 1.0f},
      {0, 0, 127, 127, false, 0.5f, 0.5f},
      {256, 64, 9, 127, true, 0.33f, 0.3f},  // out of the list: low; beyond 3: all; a slider step down
      {64, 64, -4, 0, false, 7.0f, 1.0f},    // a volume beyond the slider's end lands on the end
  };
  for (const Case& c : cases) {
    Start s;
    s.textureSize = c.textureIn;
    s.mapWindow = c.mapWindowIn;
    s.windowed = c.windowed;
    s.volume = c.volume;
    if (&c == cases)
      Open(s);
    else
      Reopen(s);
    SCOPED_TRACE(c.textureIn);
    EXPECT_EQ(GetOptionTextureSize(), c.textureOut);
    EXPECT_EQ(GetOptionMapWindow(), c.mapWindowOut);
    EXPECT_EQ(GetOptionWindowed(), c.windowed);
    EXPECT_FLOAT_EQ(GetOptionVolume(), c.volumeOut);
    EXPECT_EQ(GetOptionModeIndex(), 1);
    EXPECT_FLOAT_EQ(GetOptionGamma(), 0.5f);
    float sensitivity = 0;
    bool invert = true;
    GetOptionMouseSettings(&sensitivity, &invert);
    EXPECT_FLOAT_EQ(sensitivity, 0.5f);
    EXPECT_FALSE(invert);
    EXPECT_TRUE(GetOptionControlFlag());
  }
}

TEST_F(OptionsScreenTest, WithoutStencilReflectionsAndShadowsAreOffAndStayOff) {
  Start s;
  s.stencil = false;
  Open(s);
  EXPECT_FALSE(OptionsStencilBoxesEnabled());
  EXPECT_FALSE(GetOptionReflections());
  EXPECT_FALSE(GetOptionShadows());
  EXPECT_EQ(ClickAt(207, 252), 0);
  EXPECT_EQ(ClickAt(207, 277), 0);
  EXPECT_FALSE(GetOptionReflections());
  EXPECT_FALSE(GetOptionShadows());
  // With a stencil buffer the same clicks untick both.
  Reopen(Start());
  EXPECT_TRUE(OptionsStencilBoxesEnabled());
  EXPECT_TRUE(GetOptionReflections());
  ClickAt(207, 252);
  ClickAt(207, 277);
  EXPECT_FALSE(GetOptionReflections());
  EXPECT_FALSE(GetOptionShadows());
}

TEST_F(OptionsScreenTest, LanguagesAreOfferedOnlyWhenTheirFileReads) {
  Write("misc/suomi.txt", "options.title=Asetukset\n");
  Start s;
  s.language = "SUOMI";
  Open(s);
  ASSERT_EQ(GetOptionLanguageCount(), 2);
  EXPECT_STREQ(GetOptionLanguageItem(0), "English");
  EXPECT_STREQ(GetOptionLanguageItem(1), "Suomi");
  EXPECT_STREQ(GetOptionLanguage(), "Suomi");
  PickFromList(250, 395, 0);
  EXPECT_STREQ(GetOptionLanguage(), "English");
  // Accepting another language loads its strings.
  PickFromList(250, 395, 1);
  EXPECT_EQ(AcceptOptions(), kResultOk);
  EXPECT_STREQ(g_options.language, "Suomi");
  EXPECT_STREQ(GetLangString(kStrOptionsTitle), "Asetukset");

  s.language = "Norsk";  // no file: shown and kept as English
  Reopen(s);
  EXPECT_STREQ(GetOptionLanguage(), "English");
}

TEST_F(OptionsScreenTest, MapWindowListWorksOnlyWhileMapFadeIsOn) {
  Open();
  // "Controls ahead:" is 15 characters: the list runs from 370 to 420.
  const int listX = 390;
  EXPECT_FALSE(OptionsMapWindowEnabled());
  PickFromList(listX, 420, 4);
  EXPECT_EQ(GetOptionMapWindow(), 3) << "greyed: the mouse is ignored";
  EXPECT_EQ(ClickAt(207, 427), 0);
  EXPECT_TRUE(GetOptionMapFade());
  in_.Step();
  Frame();
  EXPECT_TRUE(OptionsMapWindowEnabled());
  PickFromList(listX, 420, 4);
  EXPECT_EQ(GetOptionMapWindow(), 127) << "ALL";
  PickFromList(listX, 420, 1);
  EXPECT_EQ(GetOptionMapWindow(), 1);
}

TEST_F(OptionsScreenTest, VolumeActsAtOnceWithOneClickPerStep) {
  Start s;
  s.volume = 0.5f;
  Open(s);
  SetMasterVolume(0.5f);
  ResetClicks();
  EXPECT_EQ(ClickAt(kVolumeRightX, kVolumeY), 0);
  EXPECT_FLOAT_EQ(GetOptionVolume(), 0.55f);
  EXPECT_EQ(GetMasterVolume(), VolumeToHundredthsDb(0.55f));
  EXPECT_EQ(Clicks(), 1);
  ClickAt(kVolumeRightX, kVolumeY);
  EXPECT_EQ(Clicks(), 2);
  in_.Step();
  Frame();
  EXPECT_EQ(Clicks(), 2) << "no step, no click";
  EXPECT_FLOAT_EQ(GetOptionVolume(), 0.6f);
}

TEST_F(OptionsScreenTest, BindingRowsCaptureKeysAndButtonsAndClear) {
  Open();
  EXPECT_EQ(ClickAt(kControlsTabX, kTabY), 0);
  ASSERT_EQ(GetOptionsTab(), 1);

  // A key: the old primary moves to the secondary.
  Press(100, BindingRowY(ACTION_JUMP));
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(GetOptionsCapturedAction(), ACTION_JUMP);
  EXPECT_EQ(g_mouseHidden, 1);
  Release();
  EXPECT_EQ(Frame(), 0) << "letting go of the button binds nothing";
  EXPECT_EQ(Tap(30), 0);
  EXPECT_EQ(GetOptionsCapturedAction(), -1);
  EXPECT_EQ(g_mouseHidden, 0);
  EXPECT_EQ(g_keyBindings[ACTION_JUMP].primary, 30);
  EXPECT_EQ(g_keyBindings[ACTION_JUMP].secondary, 56);

  // A mouse button binds as a negative code.
  Press(100, BindingRowY(ACTION_VIEW_MAP));
  Frame();
  Release();
  Frame();
  in_.Down(1).Step();
  EXPECT_EQ(Frame(), 0);
  in_.Up(1).Step();
  EXPECT_EQ(g_keyBindings[ACTION_VIEW_MAP].primary, -2);
  EXPECT_EQ(g_keyBindings[ACTION_VIEW_MAP].secondary, 57);

  // Escape ends the capture without a change and without leaving the screen.
  Press(100, BindingRowY(ACTION_CHAT));
  Frame();
  Release();
  Frame();
  EXPECT_EQ(Tap(screentest::kEscape), 0);
  EXPECT_EQ(GetOptionsCapturedAction(), -1);
  EXPECT_EQ(g_keyBindings[ACTION_CHAT].primary, 20);

  // A right press clears both codes.
  in_.At(100, BindingRowY(ACTION_RUN)).Down(1).Step();
  EXPECT_EQ(Frame(), 0);
  in_.Up(1).Step();
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 0);
  EXPECT_EQ(g_keyBindings[ACTION_RUN].secondary, 0);

  // The layouts replace the whole table.
  EXPECT_EQ(ClickAt(300, 481), 0);
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 17) << "layout 2: W";
  EXPECT_EQ(ClickAt(100, 481), 0);
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 200) << "layout 1: Up";
}

// The state machine around the screen, entered from the main menu as the game does.
class OptionsStateTest : public OptionsScreenTest {
 protected:
  void SetUp() override {
    OptionsScreenTest::SetUp();
    ResetScreenHooks();
    InstallOptionsScreen();
    g_gameState = GS_MAIN_MENU;
    StartCommon();
    app_.ChangeState(GS_OPTIONS);
  }
  void TearDown() override {
    g_stateHandover = StateHandover();
    ResetScreenHooks();
    g_gameState = GS_MAIN_MENU;
    OptionsScreenTest::TearDown();
  }
  void Step(int x, int y, bool button, int key = 0) { ASSERT_EQ(app_.Step(x, y, button, key), kResultOk); }
  void Click(int x, int y) { app_.Click(x, y); }
  screentest::FramedApp app_;
};

TEST_F(OptionsStateTest, OkSavesTheChangesAndTheyReadBack) {
  ASSERT_EQ(g_gameState, GS_OPTIONS);
  Click(250, 180);           // texture detail: open the list,
  Click(250, 230);           // pick full size
  Click(207, 302);           // animals off
  Click(kVolumeRightX - 100, kVolumeY);  // volume one step down from 1.0 (the track left of the thumb)
  Click(kControlsTabX, kTabY);
  Click(607, 127);           // invert mouse on
  Click(100, BindingRowY(ACTION_JUMP));
  Step(0, 0, false, 44);     // Z
  Step(0, 0, false);
  Click(kOkX, kOkY);
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  EXPECT_EQ(g_options.flags & OPTION_ANIMALS, 0);
  EXPECT_EQ(g_textureSize, 0);

  Options saved = g_options;
  InitOptionsDefaults();
  LoadDefaultBindings(1);
  LoadOptionsFile();
  EXPECT_EQ(g_options.flags & OPTION_ANIMALS, 0);
  EXPECT_EQ(g_options.flags & OPTION_HELP_TIPS, OPTION_HELP_TIPS);
  EXPECT_FLOAT_EQ(g_options.volume, 0.95f);
  EXPECT_EQ(g_options.invertMouse, 1);
  EXPECT_EQ(g_options.textureSize, 0);
  EXPECT_EQ(g_options.keyBindings[ACTION_JUMP].primary, 44);
  EXPECT_EQ(g_keyBindings[ACTION_JUMP].primary, 44);
  EXPECT_STREQ(g_options.language, "English");
  EXPECT_EQ(std::memcmp(&saved, &g_options, sizeof saved), 0);
}

TEST_F(OptionsStateTest, CancelPutsBindingsAndVolumeBack) {
  Click(kVolumeRightX - 100, kVolumeY);
  EXPECT_EQ(GetMasterVolume(), VolumeToHundredthsDb(0.95f)) << "heard at once";
  Click(kControlsTabX, kTabY);
  Click(100, BindingRowY(ACTION_RUN));
  Step(0, 0, false, 44);
  Step(0, 0, false);
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 44);
  Click(kOkX, kCancelY);
  EXPECT_EQ(g_gameState, GS_MAIN_MENU);
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 200);
  EXPECT_EQ(GetMasterVolume(), VolumeToHundredthsDb(1.0f));
  EXPECT_FLOAT_EQ(g_options.volume, 1.0f);
}

TEST_F(OptionsScreenTest, DrawsBothTabs) {
  Open();
  Frame();
  RenderOptions(&dev_, 800, 600);
  auto px = gl_.ReadBack();
  screentest::SaveShotIfAsked(gl_, "options_general.bmp");
  EXPECT_GT(Ink(gl_, px, 20, 20, 200, 45), 30) << "the title";
  EXPECT_GT(Ink(gl_, px, 60, 120, 190, 140), 20) << "the display-mode label";
  const int generalBindingInk = Ink(gl_, px, 230, 142, 395, 430);
  ClickAt(kControlsTabX, kTabY);
  RenderOptions(&dev_, 800, 600);
  px = gl_.ReadBack();
  screentest::SaveShotIfAsked(gl_, "options_controls.bmp");
  EXPECT_GT(Ink(gl_, px, 40, 142, 200, 158), 10) << "the first action's name";
  EXPECT_GT(Ink(gl_, px, 230, 142, 395, 430), generalBindingInk + 100) << "the binding texts";
}

}  // namespace
