// The widgets drawn in a real GL context with the generated interface data: each lands on
// the rectangle it was given, the tab bar's stretched pieces keep their edges, and one
// picture of them all is saved beside the test binary (widgets.bmp) for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/screenshot.h"
#include "framework/input.h"
#include "platform/gfx_device.h"
#include "services/sound.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "tools/world_data.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/gui_drop_list.h"
#include "ui/gui_edit_field.h"
#include "ui/gui_image_button.h"
#include "ui/gui_scroll_bar.h"
#include "ui/gui_tab_bar.h"
#include "ui/gui_text_box.h"
#include "ui/message_box.h"
#include "ui/text2d.h"
#include "widget_test_frames.h"

namespace {

// Green and blue are above the 0x40 limit in Ink, so bare background is never counted as ink.
constexpr uint32_t kBack = 0xFF3060A0u;

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }
// The largest difference among blue, green and red; alpha is ignored. The casts to int matter,
// since an unsigned subtraction would wrap when b is the larger. For example, 0x3060A0 against
// 0x3464A0 gives 4.
int Difference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(int(Channel(a, s)) - int(Channel(b, s))));
  return d;
}

// An uncompressed 24-bit TGA, top row first, from a colour per pixel.
template <typename Colour>
std::vector<uint8_t> Tga(int w, int h, Colour colour) {
  // Only the low bytes of the sizes are filled in, so width and height must stay below 256; the
  // tests use 16 and 8.
  std::vector<uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), 0, uint8_t(h), 0, 24, 0x20};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      t.insert(t.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    }
  return t;
}

// Sets up either the whole interface with generated data or only the 2-D layer with blank fonts,
// depending on generatedData_. TearDown takes the same branch, so a change to one has to be
// matched in the other.
class WidgetDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver that is already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (generatedData_) {
      worlddata::CopyWorldParts(dir_.path(), {"misc", "flags", "sounds"});
    } else {
      // Only the 2-D layer: three blank font sheets.
      for (const char* f : {"misc/text.tga", "misc/text2.tga", "misc/text_cyr.tga"})
        ASSERT_TRUE(testutil::WriteFile(dir_ / f, Tga(16, 16, [](int, int) { return 0xffffffu; })));
    }
    // The order matters: the device is initialised on the current context, and the texture cache
    // and the text layer are both given the device.
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    ResetInputState();
    ClearFocusAndCapture();
    InitTextureCache(&dev_);
    // The reduced setup stops here, without Common::Init and without a language.
    if (!generatedData_) {
      ASSERT_TRUE(initText2D(&dev_));
      return;
    }
    ASSERT_TRUE(Common::Init(&dev_));
    LoadLanguage("English");
  }
  void TearDown() override {
    ClearFocusAndCapture();
    UnloadLanguage();
    if (generatedData_) Common::Uninit();
    else uninitText2D();
    // The cache goes while the device it was given is still up.
    UninitTextureCache();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
    ResetInputState();
  }
  // The states a menu screen draws its 2-D layer with.
  void Begin2D(uint32_t clear) {
    dev_.SetRenderState(gfx::kRsZEnable, 0);
    dev_.SetRenderState(gfx::kRsZWriteEnable, 0);
    dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    dev_.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    dev_.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    dev_.SetTextureStageState(0, gfx::kTssMagFilter, gfx::kFilterLinear);
    dev_.SetTextureStageState(0, gfx::kTssMinFilter, gfx::kFilterLinear);
    dev_.Clear(gfx::kClearTarget, clear, 1.0f, 0);
  }
  // Through the middle row and column: two pixels inside each edge the widget shows, the
  // first pixel outside is the untouched background.
  // Edges that touch another part of the same widget are left out of the outside test.
  void ExpectOnRect(const std::vector<uint32_t>& px, const ScreenRect& r, uint32_t back, const char* what,
                    uint32_t outsideEdges = kEdgeAll) {
    SCOPED_TRACE(what);
    // Right and bottom are exclusive. For 100 to 220 the inside samples are x = 102 and 217, and
    // the outside ones are 99 and 220.
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const int inside[4][2] = {{r.left + 2, my}, {r.right - 3, my}, {mx, r.top + 2}, {mx, r.bottom - 3}};
    const int outside[4][2] = {{r.left - 1, my}, {r.right, my}, {mx, r.top - 1}, {mx, r.bottom}};
    // Inside, a difference of 4 in one channel is enough, so a faint or translucent widget still
    // counts as drawn. Outside, the colour must match exactly.
    for (const auto& p : inside) EXPECT_GE(Difference(gl_.Pixel(px, p[0], p[1]), back), 4) << p[0] << "," << p[1];
    // In the same order as the outside points, because the loop uses one index for both.
    const uint32_t edges[4] = {kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom};
    for (int i = 0; i < 4; ++i) {
      if (outsideEdges & edges[i]) {
        EXPECT_EQ(gl_.Pixel(px, outside[i][0], outside[i][1]), back) << outside[i][0] << "," << outside[i][1];
      }
    }
  }
  // Dark pixels of black text in a rectangle.
  int Ink(const std::vector<uint32_t>& px, const ScreenRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        uint32_t p = gl_.Pixel(px, x, y);
        n += Channel(p, 0) < 0x40 && Channel(p, 8) < 0x40 && Channel(p, 16) < 0x40;
      }
    return n;
  }
  // Uses a Frames of its own with all buttons up. Step sends the difference from the current mouse
  // position, so it does not matter where earlier frames left the mouse.
  void MouseAt(int x, int y) {
    widgettest::Frames f;
    f.At(x, y).Step();
  }

  // Members are destroyed in reverse order: the device before its context, and the current-folder
  // guard before the folder.
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
  // An options-like page with every widget, saved as widgets.bmp beside the test binary.
  void DrawEveryWidgetTogether();

  // Keeps its buttons down between steps, so a test that presses must also release.
  widgettest::Frames in_;
  // Read by SetUp, so a derived fixture has to change it in its constructor.
  bool generatedData_ = true;
};

class TabDrawing : public WidgetDrawing {
 protected:
  // The constructor runs before SetUp, which is what makes the switch take effect.
  TabDrawing() { generatedData_ = false; }
};

TEST_F(WidgetDrawing, ButtonDropListMessageBoxAndTextBoxLandOnTheirRectangles) {
  // Away from all the rectangles below, so that the button is drawn without the mouse on it.
  MouseAt(5, 5);
  {
    Begin2D(kBack);
    GuiButton b;
    b.Setup({100, 100, 220, 118}, 9, 12, 3, 0xff000000u);
    b.SetTextId(kStrOk);
    b.Draw(&dev_);
    auto px = gl_.ReadBack();
    ExpectOnRect(px, b.rect, kBack, "button");
    // Two letter cells of 9 on either side of the middle x = 160; 103 is the top 100 plus the
    // spacing of 3, and 115 is 103 + 12.
    EXPECT_GT(Ink(px, {160 - 9, 103, 160 + 9, 115}), 10) << "the caption, centred from top + spacing";
    EXPECT_EQ(Ink(px, {100, 100, 150, 118}), 0);
  }
  {
    Begin2D(kBack);
    GuiDropList list(8, 64);
    // Three rows for four items, so the list needs its scroll strip.
    list.Setup({140, 87, 320, 105}, 3, 9, 12, 3);
    for (const char* t : {"Arrow keys", "W A S D keys", "Mouse", "Joystick"}) list.AddItem(t);
    // The press alone opens the list. The button stays down while drawing and is released at the
    // end of the block, so that the state does not reach the next widgets.
    in_.At(200, 95).Down().Step();
    list.Update();
    ASSERT_TRUE(list.open);
    list.Draw(&dev_);
    auto px = gl_.ReadBack();
    // The closed box, the list and the strip touch each other, so each is checked outside only on
    // the edges that border the background.
    ExpectOnRect(px, list.closedRect, kBack, "closed box", kEdgeLeft | kEdgeTop | kEdgeRight);
    ExpectOnRect(px, list.listRect, kBack, "open list", kEdgeLeft | kEdgeBottom);
    ExpectOnRect(px, list.scrollRect, kBack, "scroll strip", kEdgeRight | kEdgeBottom);
    // Row 1 ("W A S D keys") starts at closed top + ch + 3 sp + 15 = 123, text at left + sp.
    EXPECT_GT(Ink(px, {143, 123, 152, 135}), 5);
    // The letters of row 1 end at 123 + 12 = 135, and the next row starts at 123 + 15 = 138.
    EXPECT_EQ(Ink(px, {143, 136, 152, 138}), 0) << "the gap between the rows";
    in_.Up().Step();
  }
  {
    Begin2D(kBack);
    MessageBox box;
    box.Setup(9, 12, 3, false, nullptr);
    box.SetText(GetLangString(kStrPlayerDeleteQuestion));
    box.SetTwoButtons(GetLangString(kStrDelete), GetLangString(kStrCancel));
    box.Draw(&dev_);
    auto px = gl_.ReadBack();
    ExpectOnRect(px, box.rect, kBack, "panel");
    // The buttons lie on the panel and not on the cleared background, so their outside is compared
    // with a panel pixel taken at button height, left of the first button.
    const uint32_t panel = gl_.Pixel(px, box.rect.left + 20, box.buttons[0].rect.top + 5);
    ExpectOnRect(px, box.buttons[0].rect, panel, "first button");
    ExpectOnRect(px, box.buttons[1].rect, panel, "second button");
  }
  {
    Begin2D(kBack);
    GuiTextBox text(500);
    text.Setup({450, 300, 700, 400}, 9, 12, 3, true);
    text.AppendText("Ann: ready when you are\nBo: go\n");
    text.Draw(&dev_);
    auto px = gl_.ReadBack();
    ExpectOnRect(px, text.givenRect, kBack, "text area with its scroll strip");
    // The scroll strip takes the last 10 pixels of the given rectangle: the text ends at 690 and
    // the track begins there.
    EXPECT_EQ(text.rect.right, 690);
    EXPECT_EQ(text.scrollBar.track.left, 690);
    EXPECT_GT(Ink(px, {453, 303, 453 + 9, 315}), 5) << "A at left + spacing, top + spacing";
    EXPECT_GT(Ink(px, {453, 318, 453 + 9, 330}), 5) << "B one row lower";
  }
}

TEST_F(WidgetDrawing, EveryWidgetTogetherLooksLikeTheGame) { DrawEveryWidgetTogether(); }

TEST_F(TabDrawing, TabPiecesAreClampedAtTheirEdges) {
  // Every piece: left column green, right column red, top row blue, bottom row red, black
  // inside. Wrapped addressing with linear filtering would mix each edge with the opposite.
  const std::vector<uint8_t> tga = Tga(8, 8, [](int x, int y) -> uint32_t {
    // The order of these tests settles the corners: the left column is green over its full height,
    // and the right column and bottom row win over the blue top.
    if (x == 0) return 0x00c800;
    if (x == 7 || y == 7) return 0xc80000;
    return y == 0 ? 0x0000c8 : 0;
  });
  for (const char* p : {"ela", "era", "eli", "eri", "mla", "mra", "mli", "mri", "ma", "mi", "e"})
    ASSERT_TRUE(testutil::WriteFile(dir_ / (std::string("misc/tab_") + p + ".tga"), tga));
  GuiTabBar bar;
  bar.Setup({100, 100, 700, 124}, 12, 12, 6, 0xff000000u, 0x7f000000u);
  const uint32_t tabs[] = {kStrMpTabFind, kStrMpTabHost};
  bar.SetTabs(tabs, 2);
  // Leaves tab 0 unselected, so the bar is drawn with a tab in each state.
  bar.selected = 1;
  // Black adds nothing to any channel, so the zeros expected below hold even where a piece is
  // translucent.
  Begin2D(0xFF000000u);
  bar.Draw(&dev_);
  // Clamping is for the bar's own pieces; Draw has to leave the stage wrapping for whatever is
  // drawn next.
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssAddressU), gfx::kAddressWrap);
  EXPECT_EQ(dev_.GetTextureStageState(0, gfx::kTssAddressV), gfx::kAddressWrap);
  auto px = gl_.ReadBack();
  // The pieces' spans: each joint 24 wide round a tab's left x, the bodies between, then
  // the last end and the rest of the bar.
  std::vector<std::pair<int, int>> spans;
  // Each tab adds a joint reaching 12 to each side of its left x and a body that stops 12 short of
  // its right x, where the next joint begins. With the end joint and the rest of the bar that
  // makes six spans.
  for (int i = 0; i < 2; ++i) {
    spans.push_back({bar.tabs[i].left - 12, bar.tabs[i].left + 12});
    spans.push_back({bar.tabs[i].left + 12, bar.tabs[i].right - 12});
  }
  spans.push_back({bar.tabs[1].right - 12, bar.tabs[1].right + 12});
  spans.push_back({bar.tabs[1].right + 12, 700});
  const int row = 104;  // above the captions
  for (auto [l, r] : spans) {
    SCOPED_TRACE(std::to_string(l) + ".." + std::to_string(r));
    const uint32_t left = gl_.Pixel(px, l, row), right = gl_.Pixel(px, r - 1, row);
    // The edge colour is 200, and the limit of 60 leaves room for shading. The opposite colour
    // must be exactly 0, because even a small share of it would mean that the filter had wrapped
    // round.
    EXPECT_GT(Channel(left, 8), 60u);
    EXPECT_EQ(Channel(left, 16), 0u) << "no red from the right edge";
    EXPECT_GT(Channel(right, 16), 60u);
    EXPECT_EQ(Channel(right, 8), 0u) << "no green from the left edge";
    const int mid = (l + r) / 2;
    // The first and last pixel rows of the bar, at the middle of the piece, where neither side
    // column reaches.
    const uint32_t top = gl_.Pixel(px, mid, 100), bottom = gl_.Pixel(px, mid, 123);
    EXPECT_EQ(Channel(top, 16), 0u) << "no red from the bottom edge";
    EXPECT_EQ(Channel(bottom, 0), 0u) << "no blue from the top edge";
  }
}

// Works in phases: set the widgets up, feed input until the lists are open and the tip is shown,
// draw all of them in one page, save the picture and check the panel. A failed ASSERT in here
// returns before the picture is written.
void WidgetDrawing::DrawEveryWidgetTogether() {
  // The page sits under the multiplayer tabs: both lists open (in a frame only one can be),
  // a hovered button with its tip, and the question in the middle on top.
  GuiTabBar tabs;
  tabs.Setup({69, 35, 560, 59}, 10, 13, 6, 0xff000000u, 0x7f000000u);
  const uint32_t tabKeys[] = {kStrMpTabFind, kStrMpTabHost};
  tabs.SetTabs(tabKeys, 2);
  GuiButton ok, cancel;
  ok.Setup({680, 20, 770, 40}, 9, 12, 4, 0xff000000u);
  ok.SetTextId(kStrOk);
  ok.SetTooltipId(kStrOptionsOkTip);
  cancel.Setup({680, 50, 770, 70}, 9, 12, 4, 0xff000000u);
  cancel.SetTextId(kStrCancel);
  // Some widgets are disabled so that their greyed look stands beside the enabled one in the
  // picture.
  cancel.Enable(false);
  GuiCheckBox full, shadows, animals;
  full.Setup({200, 212, 215, 227}, 9, 12, 1, true);
  full.SetCaption(" &Full screen");
  full.checked = true;
  animals.Setup({200, 470, 215, 485}, 9, 12, 1, true);
  animals.SetCaptionId(kStrOptionsAnimals);
  shadows.Setup({200, 495, 215, 510}, 9, 12, 1, true);
  shadows.SetCaptionId(kStrOptionsShadows);
  shadows.checked = true;
  shadows.Enable(false);
  GuiDropList mode(8, 64), camera(4, 64);
  mode.Setup({200, 100, 400, 120}, 5, 9, 12, 4);
  for (const char* m : {"640 x 480 x 32", "800 x 600 x 32", "1024 x 768 x 32", "1280 x 1024 x 32", "1600 x 900 x 32",
                        "1920 x 1080 x 32"})
    mode.AddItem(m);
  mode.SetSelection(1);
  camera.Setup({200, 440, 350, 460}, 2, 9, 12, 4);
  camera.AddItem(GetLangString(kStrOptionsCameraFirstPerson));
  camera.AddItem(GetLangString(kStrOptionsCameraBehind));
  camera.Enable(false);
  GuiFlagList country;
  country.Setup({530, 100, 710, 118}, 6, 9, 12, 3);
  country.SelectByName("Sweden");
  GuiScrollBar gamma, volume;
  gamma.Setup({200, 375, 400, 389}, {200, 375, 400, 389}, 20, false, true);
  gamma.SetRange(21);
  gamma.SetPosition(10);
  volume.Setup({200, 405, 400, 419}, {200, 405, 400, 419}, 20, false, false);
  volume.SetRange(21);
  volume.SetPosition(15);
  GuiEditField name(31);
  name.Setup({530, 210, 760, 228}, 9, 12, 3);
  // Longer than the field can show: 230 pixels hold at most 25 cells of 9, and this text has 33
  // characters.
  name.SetText("Tamsel of the long northern ridge");
  GuiTextBox chat(600);
  chat.Setup({450, 370, 760, 480}, 9, 12, 3, true);
  // The literal is split after the colour because a hex escape takes in every hex digit that
  // follows, and the 'A' of "Ann" is one. The second code goes back to near black, with ones in
  // place of zeros, which would end the string.
  chat.AppendText("\x01\xff\x20\x60\xb0" "Ann:\x01\xff\x01\x01\x01 ready at the start?\n");
  chat.AppendText("\x01\xff\x20\x80\x30" "Bo:\x01\xff\x01\x01\x01 ");
  // Carries a bare code byte to exercise the foreign path: read as a colour code, the \x01 would
  // swallow the four bytes of " two".
  chat.AppendForeignText("on my way,\x01 two minutes");
  chat.AppendText("\n\x01\xff\x90\x30\x10" "Host:\x01\xff\x01\x01\x01 the race starts when all are ready\n");
  GuiImageButton play, pause;
  play.Setup({40, 540, 72, 572}, CommonCachedTexture("misc/round_doughnut_hole.tga"), nullptr);
  pause.Setup({80, 540, 112, 572}, CommonCachedTexture("misc/round_doughnut.tga"), nullptr);
  pause.Enable(false);
  // The shared box that exists after Common::Init, borrowed here and not owned.
  MessageBox* box = g_messageBox;
  ASSERT_NE(box, nullptr);
  box->Setup(9, 12, 4, false, nullptr);
  box->SetText(GetLangString(kStrPlayerDeleteQuestion));
  box->SetTwoButtons(GetLangString(kStrDelete), GetLangString(kStrCancel));

  // A fresh page, as after a change of state; then open both lists with a row under the
  // mouse, focus the name, and rest on OK for its tip.
  ClearFocusAndCapture();
  widgettest::Frames f;
  // Each Step needs its own Update before the next one, or the widget would miss that frame's
  // press or release.
  f.At(300, 110).Down().Step();
  mode.Update();
  f.Up().Step();
  mode.Update();
  f.At(300, 160).Step();
  mode.Update();
  ASSERT_TRUE(mode.open);
  // The open list would otherwise keep the input from the second one. It is not updated again, so
  // it stays open for the drawing.
  ClearFocusAndCapture();
  f.At(600, 108).Down().Step();
  country.Update();
  f.Up().Step();
  country.Update();
  f.At(600, 140).Step();
  country.Update();
  ASSERT_TRUE(country.open);
  ClearFocusAndCapture();
  // Focus is given directly, without a click. The caret goes behind the text the field really
  // holds, not behind the literal passed in.
  g_focusWidget = &name;
  name.caret = int(name.text.size());
  f.At(720, 32).Step();
  // 45 frames of 1/64 are about 0.7 seconds of resting on the button, enough for the tip to
  // appear.
  for (int i = 0; i < 45; ++i) {
    f.Step();
    ok.Update(widgettest::kFrame);
  }
  ASSERT_TRUE(ok.tooltip.shown);

  Begin2D(0xFF000000u);
  blit2DTextureFull(&dev_, g_commonTextures[kTexDesktop], {0, 0, 800, 600}, 0xffffffffu, 0.0f, nullptr);
  beginText2DBatch(&dev_);
  drawString(&dev_, GetLangString(kStrOptionsTitle), 40, 66, 18, 24, 0xff000000u);
  tabs.Draw(&dev_);
  const struct {
    uint32_t key;
    float x, y;
  } labels[] = {{kStrOptionsDisplayMode, 40, 104}, {kStrOptionsGamma, 40, 375}, {kStrOptionsVolume, 40, 405},
                {kStrOptionsCamera, 40, 444}, {kStrPlayerName, 440, 213}, {kStrPlayerCountry, 440, 103}};
  for (const auto& l : labels) drawString(&dev_, GetLangString(l.key), l.x, l.y, 9, 12, 0xff000000u);
  full.Draw(&dev_);
  animals.Draw(&dev_);
  shadows.Draw(&dev_);
  gamma.Draw(&dev_);
  volume.Draw(&dev_);
  camera.Draw(&dev_);
  name.Draw(&dev_);
  chat.Draw(&dev_);
  play.Draw(&dev_);
  pause.Draw(&dev_);
  cancel.Draw(&dev_);
  // Depth testing is off, so the drawing order alone decides what covers what: the button with its
  // tip, then the open lists, the question over them, and the cursor after the batch has ended.
  ok.Draw(&dev_);
  mode.Draw(&dev_);
  country.Draw(&dev_);
  box->Draw(&dev_);
  endText2DBatch(&dev_);
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xffffffffu, nullptr);
  auto px = gl_.ReadBack();

  std::vector<uint8_t> rgb;
  rgb.reserve(px.size() * 3);
  // Puts red first and drops the alpha, giving the three bytes per pixel that are passed to
  // WriteBmp24.
  for (uint32_t p : px) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  // Saved outside the temporary folder, so the picture is still there after the test.
  const std::string shot = std::filesystem::path(RAVELMOOR_BINARY).parent_path().string() + "/widgets.bmp";
  EXPECT_TRUE(WriteBmp24(shot, 800, 600, rgb.data())) << shot;
  // The question's panel is an even grey over the picture.
  const uint32_t panel = gl_.Pixel(px, box->rect.left + 20, box->buttons[0].rect.top - 3);
  // The multiplication copies the blue byte into all three channels, for example 0x80 into
  // 0x808080, so a small difference means that the colour is grey.
  EXPECT_LT(Difference(panel, (panel & 0xff) * 0x010101u), 4);
  // Also brighter than 0x30, so a black area would not pass as the panel.
  EXPECT_GT(Channel(panel, 0), 0x30u);
}

}  // namespace
