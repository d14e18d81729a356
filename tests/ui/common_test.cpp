/*
 * Loads the shared interface textures, flags and click sound from a throwaway folder of generated
 * pictures and checks them through the globals they land in. The fixture makes that folder the
 * current directory, so relative paths resolve there, and sets up the GL context, device and
 * texture cache before a test calls Common::Init. Because the results live in globals, teardown
 * has to undo them before the next test.
 */
#include "ui/common.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app_globals.h"
#include "platform/gfx_device.h"
#include "services/sound.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "ui/text2d.h"

namespace {

using testutil::ReadText;

class CommonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Every file Common::Init reads; the pointer is a white square on colour-key green.
    const std::string tgas =
        "mouse_nsew mouse_ns mouse_ew mouse_rot arrowup arrowdn arrow arrowr edge_round_alpha edge_round_alpha_neg "
        "edge_round_solid edge_round_solid_neg round_doughnut round_doughnut_hole round_button round_button_in "
        "cr_bar_end text text2 text_cyr";
    // Sizes differ, so a width tells which file was loaded: cursor 32, disk 24, desktop 40. The
    // pointer's rectangle includes both corners, so white covers pixels 0 to 7 each way.
    std::string cmd = "cd " + dir_.path() + " && mkdir -p misc flags sounds && cd misc && for n in " + tgas +
                      "; do convert -size 8x8 xc:gray $n.tga; done"
                      " && convert -size 16x16 xc:'#00ff00' -fill white -draw 'rectangle 0,0 7,7' -orient TopLeft mousepointer.tga"
                      " && convert -size 32x32 xc:white cursor.tga && convert -size 24x24 xc:orange disk.tga"
                      " && convert -size 40x30 xc:navy cr_desktop.jpg && convert -size 40x30 xc:teal lr_desktop.png"
                      " && convert -size 8x8 xc:silver cr_bar.jpg && convert -size 8x8 xc:silver cr_bar_in.jpg"
                      " && cd ../flags && convert -size 6x4 xc:red se.tga && convert -size 6x4 xc:blue DE.tga"
                      " && convert -size 6x4 xc:white fr.tga && echo junk > broken.tga && echo x > notes.txt";
    // A fatal assertion here skips the test body but not TearDown, which then meets a half-built
    // fixture.
    ASSERT_EQ(testutil::Run(cmd), 0);
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    InitTextureCache(&dev_);
  }
  // Textures go while the device is still up, and the device while gl_ is still alive. The first
  // test has already undone Common and the cache, so both calls must bear repeating.
  void TearDown() override {
    Common::Uninit();
    UninitTextureCache();
    UninitSound();
    g_placeholderTextures = 0;
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
  }

  // Order matters: cwd_ is built from dir_, and reverse destruction ends cwd_ before dir_.
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(CommonTest, LoadsEverythingOnceAndDrawsThePointer) {
  // A PCM WAV of a few silent samples.
  const char header[] = "RIFF\x2C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0data\x08\0\0\0";
  // sizeof counts the literal's closing zero byte, hence the minus one; the 8 zeros added next are
  // the sample data.
  std::vector<uint8_t> click(header, header + sizeof header - 1);
  click.resize(click.size() + 8, 0);
  testutil::WriteFile(dir_ / "sounds/click.wav", click);
  ASSERT_TRUE(InitSound(nullptr));

  ASSERT_TRUE(Common::Init(&dev_));
  EXPECT_TRUE(Common::IsLoaded());
  for (int i = 0; i < kCommonTextureCount; ++i) EXPECT_NE(g_commonTextures[i], nullptr) << i;
  EXPECT_EQ(g_commonTextures[kTexDesktop]->Width(), 40);
  EXPECT_NE(g_defaultTexture, nullptr);
  EXPECT_EQ(g_defaultTexture, GetCachedTexture(TextureKey("misc/cursor.tga"), 0));
  EXPECT_NE(GetCachedTexture(TextureKey("misc/round_button_in.tga"), 0), nullptr);
  EXPECT_NE(g_clickSound, nullptr);
  const int live = dev_.LiveTextureCount();
  EXPECT_TRUE(Common::Init(&dev_));  // already loaded: nothing more
  EXPECT_EQ(dev_.LiveTextureCount(), live);

  std::string log = ReadText(dir_ / "initlog.txt");
  size_t a = log.find("loading common textures\n"), b = log.find("loading common sounds\n"),
         c = log.find("init text2d\n"), d = log.find("done initText2D()\n"), e = log.find("done Common::Init\n");
  // find gives npos, the largest size_t, for a missing line. With e known to be found, the strict
  // chain below also proves that the other four were.
  ASSERT_NE(e, std::string::npos);
  EXPECT_TRUE(a < b && b < c && c < d && d < e);

  // The pointer as the game draws it: keyed green shows what is below.
  dev_.SetRenderState(gfx::kRsZEnable, 0);
  dev_.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev_.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev_.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  dev_.Clear(gfx::kClearTarget, 0xFF336699u, 1.0f, 0);
  blit2DTextureFull(&dev_, g_commonTextures[kTexMousePointer], {400, 300, ScaleX(400 + 16), ScaleY(300 + 16)},
                    0xFFFFFFFFu, 0.0f, nullptr);
  auto px = gl_.ReadBack();
  // White ends at offset 7, so 407 is its last pixel and 408 the first keyed one. Keyed green has
  // alpha 0, so the blend leaves the background, 0xFF336699.
  EXPECT_EQ(gl_.Pixel(px, 400, 300), 0xFFFFFFFFu);
  EXPECT_EQ(gl_.Pixel(px, 407, 307), 0xFFFFFFFFu);
  EXPECT_EQ(gl_.Pixel(px, 408, 300), 0xFF336699u);
  EXPECT_EQ(gl_.Pixel(px, 415, 315), 0xFF336699u);

  Common::Uninit();
  EXPECT_FALSE(Common::IsLoaded());
  EXPECT_EQ(g_commonTextures[kTexMousePointer], nullptr);
  EXPECT_EQ(g_clickSound, nullptr);
  UninitTextureCache();
  EXPECT_EQ(dev_.LiveTextureCount(), 0);
  EXPECT_EQ(g_defaultTexture, nullptr);
}

TEST_F(CommonTest, TheFirstMissingRequiredTextureFailsInit) {
  std::filesystem::remove(dir_ / "misc/arrow.tga");
  std::filesystem::remove(dir_ / "misc/lr_desktop.png");
  std::filesystem::remove(dir_ / "misc/round_button.tga");  // tolerated: only logged
  EXPECT_FALSE(Common::Init(&dev_));
  EXPECT_FALSE(Common::IsLoaded());
  std::string errors = ReadText(dir_ / "errors.txt");
  EXPECT_NE(errors.find("[misc/arrow.tga] ERR_NOT_FOUND\n"), std::string::npos);
  EXPECT_EQ(errors.find("lr_desktop"), std::string::npos);  // it stopped at the first
  EXPECT_NE(g_commonTextures[kTexArrowDown], nullptr);      // the ones before stay
  EXPECT_EQ(g_commonTextures[kTexArrow], nullptr);

  std::filesystem::copy_file(dir_ / "misc/arrowr.tga", dir_ / "misc/arrow.tga");
  std::filesystem::copy_file(dir_ / "misc/cr_desktop.jpg", dir_ / "misc/lr_desktop.png");
  // Retried without Uninit, so Init must be able to go on from the partly filled table the failure
  // left.
  EXPECT_TRUE(Common::Init(&dev_));
  EXPECT_NE(ReadText(dir_ / "initlog.txt").find("failed on misc/round_button.tga"), std::string::npos);
  EXPECT_EQ(g_clickSound, nullptr);  // no sound: tolerated
}

TEST_F(CommonTest, PlaceholdersNeedOnlyTheDiskPicture) {
  std::filesystem::remove(dir_ / "misc/arrow.tga");
  // Set before Init, which picks the files. Width 24 is the disk picture; the real cursor.tga
  // would make the default texture 32 wide.
  g_placeholderTextures = 1;
  ASSERT_TRUE(Common::Init(&dev_));
  EXPECT_EQ(g_commonTextures[kTexArrow]->Width(), 24);
  EXPECT_EQ(g_defaultTexture->Width(), 24);
}

TEST_F(CommonTest, Flags) {
  ASSERT_TRUE(Common::Init(&dev_));
  ASSERT_EQ(GetFlagCount(), 3);  // broken.tga left out
  // Sorted by byte value, so capital DE comes before fr and se, though se was made first.
  EXPECT_STREQ(GetFlagItem(0)->name, "DE");
  EXPECT_STREQ(GetFlagItem(1)->name, "fr");
  EXPECT_STREQ(GetFlagItem(2)->name, "se");
  EXPECT_EQ(GetFlagTexture("se"), GetFlagItem(2)->texture);
  EXPECT_EQ(GetFlagTexture("de"), nullptr);  // names keep their case
  // An index outside 0 to 2 falls back to the first flag; with an empty list there is none, hence
  // nullptr further down.
  EXPECT_EQ(GetFlagItem(-1), GetFlagItem(0));
  EXPECT_EQ(GetFlagItem(3), GetFlagItem(0));
  Common::Uninit();

  // A missing flags folder makes LoadFlags fail, but Init still succeeds.
  std::filesystem::remove_all(dir_ / "flags");
  ASSERT_TRUE(Common::Init(&dev_));
  EXPECT_EQ(GetFlagCount(), 0);
  EXPECT_EQ(GetFlagItem(0), nullptr);
  EXPECT_FALSE(LoadFlags());
}

}  // namespace
