/*
 * Runs the texture cache against a real GL device and image files made on the spot, and checks
 * which entry a path, key and group lead to. SetUp builds the layers from the bottom up (context,
 * device, files, archives, cache) and TearDown takes them down in the opposite direction. Entries
 * are compared by pointer to tell a cache hit from a new load, and the device's live texture count
 * shows whether textures were shared, kept or released.
 */
#include "services/texture_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_globals.h"
#include "platform/gfx_device.h"
#include "services/hash.h"
#include "services/zip_load.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"

namespace {

using testutil::ReadText;

class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context has to be current before the device starts, since the device draws through it.
    // ASSERT stops here on a machine without GL, instead of failing in each later step.
    ASSERT_TRUE(gl_.Create(64, 64));
    ASSERT_TRUE(dev_.Init(64, 64));
    std::filesystem::create_directories(dir_ / "misc");
    std::filesystem::create_directories(dir_ / "tex");
    // The images differ in size so that a test can tell from the width which file was loaded.
    // tex/z.tga is deleted once it is packed, which leaves the archive as its only source, and
    // bad.tga holds plain text that no decoder accepts.
    ASSERT_EQ(testutil::Run("cd " + dir_.path() +
                            " && convert -size 4x2 xc:red misc/a.tga && convert -size 8x8 xc:blue misc/a.jpg"
                            " && convert -size 16x16 xc:white misc/arrow.tga && convert -size 32x32 xc:gray misc/disk.tga"
                            " && convert -size 2x2 xc:yellow tex/z.tga && echo junk > misc/bad.tga"
                            " && zip -q pack.zip tex/z.tga && rm tex/z.tga"),
              0);
    ZipLoad::ResetArchives();
    ASSERT_NE(InitTextureCache(&dev_), nullptr);
  }
  void TearDown() override {
    // The cache goes first, while the device that owns its textures is still running.
    UninitTextureCache();
    ZipLoad::CloseArchives();
    // A global switch: left at 1, it would make the next test load placeholders.
    g_placeholderTextures = 0;
    dev_.Shutdown();
  }
  std::string Log() { return ReadText(dir_ / "initlog.txt"); }

  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
};

TEST_F(TextureCacheTest, OneEntryPerKey) {
  CachedTexture* arrow = GetTexture("misc/arrow.tga", 0, 0, 0, 0);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->GetTexture()->Width(), 16);
  std::filesystem::remove(dir_ / "misc/arrow.tga");  // a second load would now fail
  EXPECT_EQ(GetTexture("misc/arrow.tga", 0, 0, 0, 0), arrow);
  EXPECT_EQ(dev_.LiveTextureCount(), 1);

  // misc/a.tga and misc/a.jpg share the key of misc/a: the second gets the first's texture.
  CachedTexture* a = GetTexture("misc/a.tga", 0, 0, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetTexture("misc/a.jpg", 0, 0, 0, 0), a);
  EXPECT_EQ(a->GetTexture()->Width(), 4);
  // The key is the hash of the path without its extension. In ".hidden" the dot is the first
  // character, so nothing is cut off.
  EXPECT_EQ(TextureKey("misc/a.tga"), HashString("misc/a"));
  EXPECT_EQ(TextureKey(".hidden"), HashString(".hidden"));
  EXPECT_EQ(GetCachedTexture(HashString("misc/a"), 0), a->GetTexture());

  // A caller's own key, and a requested size.
  CachedTexture* own = GetTexture("misc/a.jpg", 1234u, 0, 64, 32);
  // The key 1234 differs from that of misc/a, so the file is loaded into a second entry, and the
  // 8x8 image is scaled to the requested 64x32.
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, a);
  EXPECT_EQ(FindCachedTexture(1234u, 0), own);
  EXPECT_EQ(own->GetTexture()->Width(), 64);
  EXPECT_EQ(own->GetTexture()->Height(), 32);
}

TEST_F(TextureCacheTest, FailuresAreLoggedAndNotRemembered) {
  // Three different failures: no such file, a file that is not an image, and a path that leaves
  // the base folder.
  EXPECT_EQ(GetTexture("misc/none.tga", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(GetTexture("misc/bad.tga", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(GetTexture("../misc/arrow.tga", 0, 0, 0, 0), nullptr);
  std::string log = Log();
  EXPECT_NE(log.find("Error: D3DXCreateTextureFromFile failed on misc/none.tga with ERR_NOT_FOUND\n"), std::string::npos);
  EXPECT_NE(log.find("Error: D3DXCreateTextureFromFile failed on misc/bad.tga with ERR_INVALID_DATA\n"), std::string::npos);
  EXPECT_NE(log.find("refused path outside the base folder: [../misc/arrow.tga]"), std::string::npos);
  // The path that failed above now has a valid image behind it; loading it succeeds only if the
  // failure left no entry under its key.
  std::filesystem::copy_file(dir_ / "misc/arrow.tga", dir_ / "misc/none.tga");
  EXPECT_NE(GetTexture("misc/none.tga", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(dev_.LiveTextureCount(), 1);
}

TEST_F(TextureCacheTest, GroupsComeAndGo) {
  // Group 0 exists from InitTextureCache on, so the first new group is 1, and 3 is the last of the
  // four.
  EXPECT_EQ(CreateTextureGroup(256), 1);
  EXPECT_EQ(CreateTextureGroup(1000), 2);  // rounded up to a power of two inside
  EXPECT_EQ(CreateTextureGroup(64), 3);
  EXPECT_EQ(CreateTextureGroup(64), -1);  // a fifth group
  ASSERT_NE(GetTexture("misc/arrow.tga", 0, 2, 0, 0), nullptr);
  ASSERT_NE(GetTexture("misc/arrow.tga", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(dev_.LiveTextureCount(), 2);  // each group holds its own
  // Numbers outside 0 to 3 are ignored, and the count stays at 2.
  ReleaseTextureGroup(4);
  ReleaseTextureGroup(-1);
  EXPECT_EQ(dev_.LiveTextureCount(), 2);
  ReleaseTextureGroup(2);
  EXPECT_EQ(dev_.LiveTextureCount(), 1);
  EXPECT_EQ(GetTexture("misc/arrow.tga", 0, 2, 0, 0), nullptr);  // the group is gone
  // The freed number is handed out again.
  EXPECT_EQ(CreateTextureGroup(64), 2);
  // TearDown calls this once more, so a second call with nothing left to release must be harmless.
  UninitTextureCache();
  EXPECT_EQ(dev_.LiveTextureCount(), 0);
  EXPECT_EQ(GetTexture("misc/arrow.tga", 0, 0, 0, 0), nullptr);
}

TEST_F(TextureCacheTest, ArchivesComeFirstAndPlaceholdersReplaceEverything) {
  int slot = ZipLoad::OpenArchive("pack.zip", 0);
  ASSERT_NE(slot, 0);
  CachedTexture* z = GetTexture("tex/z.tga", 0, 0, 0, 0);  // only in the archive
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->GetTexture()->Width(), 2);
  // The same member under the caller's key 77 gets an entry of its own beside the one found by
  // path.
  CachedTexture* zz = GetZipTexture("tex/z.tga", 77u, 0, slot, 0, 0);
  ASSERT_NE(zz, nullptr);
  EXPECT_NE(zz, z);
  EXPECT_EQ(GetZipTexture("tex/none.tga", 0, 0, slot, 0, 0), nullptr);
  EXPECT_NE(Log().find("Error: texture load failed on tex/none.tga\n"), std::string::npos);
  EXPECT_NE(Log().find("File not found: [tex/none.tga]\n"), std::string::npos);
  // Slot 0 means the disk. The file is found but cannot be decoded, so the log line differs from
  // that of a missing file.
  EXPECT_EQ(GetZipTexture("misc/bad.tga", 0, 0, 0, 0, 0), nullptr);
  EXPECT_NE(Log().find("ZipLoad::Error loading texture [misc/bad.tga]: ERR_INVALID_DATA\n"), std::string::npos);

  g_placeholderTextures = 1;
  // No such file exists. The placeholder is loaded instead, the requested 128x128 is ignored, and
  // the entry is filed under the key of the path that was asked for.
  CachedTexture* p = GetTexture("misc/whatever.tga", 0, 0, 128, 128);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetTexture()->Width(), 32);  // misc/disk.tga at its own size
  EXPECT_EQ(FindCachedTexture(HashString("misc/whatever"), 0), p);
  CachedTexture* q = GetZipTexture("misc/other.jpg", 0, 0, 0, 64, 64);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetTexture()->Height(), 32);
}

TEST_F(TextureCacheTest, FlushLogsAroundTheEviction) {
  FlushTextureMemory(&dev_);
  std::string log = Log();
  // Positions in the log stand for the order of the lines: the heading, then the figure before the
  // eviction, then the one after.
  size_t a = log.find("flushing texture memory...\n"), b = log.find("before = "), c = log.find("after  = ");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

}  // namespace
