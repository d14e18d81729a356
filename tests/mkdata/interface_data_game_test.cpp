// The generated interface data through the game's own loaders: the common resources, the
// image decoders, the sounds, the text drawn with the generated font and the string table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "platform/gfx_device.h"
#include "platform/image.h"
#include "services/sound.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "tools/world_data.h"
#include "ui/common.h"
#include "ui/text2d.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadText;

// Runs the game's loaders on a copy of the generated data in a temporary directory, which is also
// the current one, so the game's relative file names resolve there.
class GeneratedDataInTheGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dummy driver lets the sound start without a sound card. The last argument of 0 keeps a
    // driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(worlddata::CopyAllData(dir_.path()));
  }
  void StartDevice() {
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    InitTextureCache(&dev_);
    // Set last, so that TearDown() undoes the start only when it was completed.
    deviceUp_ = true;
  }
  void TearDown() override {
    if (deviceUp_) {
      // The resources go before the cache that holds the textures, and the device goes last. These
      // calls are also made when a test started only part of them.
      Common::Uninit();
      UninitTextureCache();
      UninitSound();
      g_pd3dDevice = nullptr;
      dev_.Shutdown();
    }
    UnloadLanguage();
  }

  testutil::TempDir dir_;
  // Declared after the directory, whose path it needs. It is destroyed first, so the old current
  // directory is back before the temporary one goes.
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
  bool deviceUp_ = false;
};

TEST_F(GeneratedDataInTheGame, CommonResourcesSoundsAndEveryImageLoad) {
  StartDevice();
  ASSERT_TRUE(InitSound(nullptr));
  ASSERT_TRUE(Common::Init(&dev_));
  for (int i = 0; i < kCommonTextureCount; ++i) EXPECT_NE(g_commonTextures[i], nullptr) << i;
  for (const char* p : {"misc/edge_round_alpha.tga", "misc/edge_round_alpha_neg.tga", "misc/edge_round_solid.tga",
                        "misc/edge_round_solid_neg.tga", "misc/round_doughnut.tga", "misc/round_doughnut_hole.tga",
                        "misc/round_button.tga", "misc/round_button_in.tga", "misc/cr_bar.jpg", "misc/cr_bar_end.tga",
                        "misc/cr_bar_in.jpg", "misc/cursor.tga"})
    EXPECT_NE(GetCachedTexture(TextureKey(p), 0), nullptr) << p;
  EXPECT_NE(g_clickSound, nullptr);
  EXPECT_EQ(GetFlagCount(), 20);
  EXPECT_NE(GetFlagTexture("Sweden"), nullptr);
  // Nothing was missing or refused.
  EXPECT_EQ(ReadText(dir_ / "errors.txt"), "");
  std::string log = ReadText(dir_ / "initlog.txt");
  EXPECT_EQ(log.find("failed"), std::string::npos) << log;
  // Leaving off the first letter matches both "Error" and "error".
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;

  // Every picture of the folder decodes, and every sound loads.
  int images = 0;
  for (const char* folder : {"misc", "flags"})
    for (const auto& e : fs::directory_iterator(dir_ / folder)) {
      std::string ext = e.path().extension().string();
      if (ext != ".tga" && ext != ".jpg" && ext != ".png") continue;
      std::vector<uint8_t> bytes = testutil::ReadFile(e.path().string());
      plat::Image image;
      std::string error;
      EXPECT_TRUE(plat::DecodeImage(bytes.data(), bytes.size(), &image, &error)) << e.path() << ": " << error;
      ++images;
    }
  // Without this, empty folders would pass, since the loop would have nothing to check.
  EXPECT_GT(images, 100);
  for (const auto& e : fs::directory_iterator(dir_ / "sounds")) {
    SoundSegment* s = nullptr;
    std::string rel = "sounds/" + e.path().filename().string();
    EXPECT_GE(LoadSound(&s, rel.c_str()), 0) << rel;
    EXPECT_NE(s, nullptr) << rel;
    // The caller owns the loaded segment. Deleting is harmless if loading left the pointer null.
    delete s;
  }
}

TEST_F(GeneratedDataInTheGame, TextWithTheGeneratedFontIsUprightAndSpaced) {
  StartDevice();
  ASSERT_TRUE(initText2D(&dev_));
  // The text is drawn flat over the background: no depth test, glyphs blended by their alpha, and
  // the texture multiplied by the vertex colour.
  dev_.SetRenderState(gfx::kRsZEnable, 0);
  dev_.SetRenderState(gfx::kRsZWriteEnable, 0);
  dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  dev_.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  dev_.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  // No colour channel here is above 0x30, well below the 0x90 that counts as lit, while white text
  // is 0xFF.
  const uint32_t back = 0xFF102030u;
  dev_.Clear(gfx::kClearTarget, back, 1.0f, 0);
  // Each character fills a cell of 16 x 24 pixels, so cell 3, the R, covers the columns 148 to
  // 163.
  const int x0 = 100, y0 = 100, cw = 16, ch = 24;
  drawString(&dev_, "TL Ravelmoor", float(x0), float(y0), float(cw), float(ch), 0xFFFFFFFFu);
  auto px = gl_.ReadBack();
  auto lit = [&](int x, int y) { return (gl_.Pixel(px, x, y) & 0xFF) > 0x90; };
  // Lit pixels of a cell's row, for cell i of the text.
  auto rowInk = [&](int i, int y) {
    int n = 0;
    for (int x = x0 + i * cw; x < x0 + (i + 1) * cw; ++x) n += lit(x, y0 + y);
    return n;
  };
  auto cellInk = [&](int i) {
    int n = 0;
    for (int y = 0; y < ch; ++y) n += rowInk(i, y);
    return n;
  };
  // T has its bar at the top, L at the bottom: the sheet is not upside down or mirrored.
  int tTop = -1, lBottom = -1;
  for (int y = 0; y < ch && tTop < 0; ++y)
    if (rowInk(0, y)) tTop = y;
  for (int y = ch - 1; y >= 0 && lBottom < 0; --y)
    if (rowInk(1, y)) lBottom = y;
  ASSERT_GE(tTop, 0);
  ASSERT_GE(lBottom, 0);
  // The row inside the first lit one is measured, so that a soft edge does not decide. Half a cell
  // is 8 pixels, more than the stem of a T should give.
  EXPECT_GE(rowInk(0, tTop + 1), cw / 2);
  EXPECT_GE(rowInk(1, lBottom - 1), cw / 2);
  // The limits start crossed over, so that any lit pixel narrows them. If none is lit, both
  // margins come out as 16 and the check below fails.
  int lLeft = x0 + 2 * cw, lRight = x0 + cw;
  for (int x = x0 + cw; x < x0 + 2 * cw; ++x)
    if (lit(x, y0 + ch / 2)) lLeft = std::min(lLeft, x), lRight = std::max(lRight, x);
  EXPECT_LT(lLeft - (x0 + cw), (x0 + 2 * cw) - lRight) << "the stem of L is on its left";
  // Every letter shows, the space between the words does not, and letters keep a gap.
  EXPECT_EQ(cellInk(2), 0);
  for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    // A cell has 384 pixels, so a letter must light more than 32 and fewer than 256: neither a
    // speck nor a filled block.
    EXPECT_GT(cellInk(i), cw * ch / 12) << "cell " << i;
    EXPECT_LT(cellInk(i), cw * ch * 2 / 3) << "cell " << i;
  }
  for (int y = 0; y < ch; ++y) EXPECT_FALSE(lit(x0 + 4 * cw, y0 + y)) << "no ink on the R|a cell edge, row " << y;
  // The font is released while the device is still up; TearDown() shuts it down afterwards.
  uninitText2D();
}

TEST_F(GeneratedDataInTheGame, EveryStringKeyIsDefinedAndGermanFallsBackToEnglish) {
  // The keys are taken from the header itself, so a constant added there in the same form is
  // checked without a change here.
  std::string header = ReadText(std::string(RAVELMOOR_SOURCE_DIR) + "/src/services/string_keys.h");
  static const std::regex constant("^(inline )?constexpr uint32_t (kStr\\w+) = 0x([0-9A-Fa-f]{8})u;");
  std::vector<std::pair<std::string, uint32_t>> keys;
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // Group 2 is the constant's name, used in failure messages, and group 3 its eight hex digits.
    // Lines of any other form are passed over.
    if (std::regex_search(line, m, constant)) keys.push_back({m[2].str(), uint32_t(std::stoul(m[3].str(), nullptr, 16))});
  }
  // Guards the loops below, which would prove nothing if the pattern no longer matched the header.
  ASSERT_GT(keys.size(), 100u);
  LoadLanguage("English");
  for (const auto& [name, hash] : keys) EXPECT_NE(GetLangString(hash, true), nullptr) << name;
  EXPECT_STREQ(GetLangString(kStrCompassRight), "Right");
  EXPECT_STREQ(GetLangString(kStrOk), "OK");
  UnloadLanguage();

  LoadLanguage("German");
  // The literal is split because a hex escape takes every hex digit that follows, and the c would
  // be read as part of it. 0xFC is the u with two dots in Latin-1.
  EXPECT_STREQ(GetLangString(kStrBack), "Zur\xFC" "ck");
  EXPECT_STREQ(GetLangString(kStrMainQuit), "Beenden");
  // The English words under the German language show the fallback for a text that has no
  // translation.
  EXPECT_NE(std::string(GetLangString(kStrTipChat)).find("to talk to the other runners"), std::string::npos);
  for (const auto& [name, hash] : keys) EXPECT_NE(GetLangString(hash, true), nullptr) << name;
}

}  // namespace
