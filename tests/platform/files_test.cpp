/*
 * Checks the plat file functions on real files: lookup without regard to case, whole-file reads
 * and writes, folder listings, the relative path check and line-end clean-up. The tests that touch
 * the disk create a test::TempDir first, put files down with Touch, and then call plat with
 * relative paths. The TempDir has to come before the first Touch, because those relative paths
 * resolve inside it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Opens with plain fopen rather than plat::OpenFile, so the name lands on disk in exactly the case
// given. Missing parent folders are made first, since fopen does not create them.
void Touch(const std::string& path, const std::string& text = "x") {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST(Files, OpenFindsNamesWithoutCase) {
  test::TempDir dir;
  Touch("Misc/MousePointer.TGA", "tga");
  FILE* f = plat::OpenFile("misc/mousepointer.tga", "rb");
  ASSERT_NE(f, nullptr);
  char buf[4] = {};
  // Three bytes go into a zeroed buffer of four, so the last zero ends the string for
  // EXPECT_STREQ.
  EXPECT_EQ(std::fread(buf, 1, 3, f), 3u);
  std::fclose(f);
  EXPECT_STREQ(buf, "tga");
  EXPECT_EQ(plat::OpenFile("misc\\MOUSEPOINTER.tga", "rb") != nullptr, true);
  EXPECT_EQ(plat::OpenFile("misc/missing.tga", "rb"), nullptr);
  EXPECT_EQ(plat::FileSize("MISC/mousepointer.tga"), 3);

  // Writing goes into the existing folder and over the existing file of another case.
  ASSERT_TRUE(plat::WriteWholeFile("misc/mousepointer.tga", "new!", 4));
  // Read back under the name Touch used: a second file in lower case would leave "tga" here.
  EXPECT_EQ(test::ReadText(dir.File("Misc/MousePointer.TGA")), "new!");
  ASSERT_TRUE(plat::WriteWholeFile("misc/options.cfg", "o", 1));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Misc/options.cfg")));
}

TEST(Files, AFailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  Touch("players/Tamsel.txt", "the old file");
  // The new content cannot be put down beside the old file: nothing changes.
  std::filesystem::create_directories(dir.File("players/Tamsel.txt.part"));
  // A folder now holds the name Tamsel.txt.part, so the new content has nowhere to go.
  EXPECT_FALSE(plat::WriteWholeFile("players/Tamsel.txt", "new", 3));
  EXPECT_EQ(test::ReadText(dir.File("players/Tamsel.txt")), "the old file");
  std::filesystem::remove(dir.File("players/Tamsel.txt.part"));
  ASSERT_TRUE(plat::WriteWholeFile("players/Tamsel.txt", "new", 3));
  EXPECT_EQ(test::ReadText(dir.File("players/Tamsel.txt")), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.File("players/Tamsel.txt.part")));
}

TEST(Files, ListingIsSortedAndMatchesWithoutCase) {
  test::TempDir dir;
  for (const char* n : {"flags/se.tga", "flags/DE.TGA", "flags/fr.Tga", "flags/readme.txt", "flags/sub.tga/x"})
    Touch(n);
  EXPECT_EQ(plat::ListDir("Flags", "*.tga"), (std::vector<std::string>{"DE.TGA", "fr.Tga", "se.tga"}));
  EXPECT_EQ(plat::ListDir("flags", "*.tga", true), std::vector<std::string>{"sub.tga"});
  // The ? stands for one character, so readme.txt fails: its third character is not a dot.
  EXPECT_EQ(plat::ListDir("flags", "?e.*"), (std::vector<std::string>{"DE.TGA", "se.tga"}));
  EXPECT_TRUE(plat::ListDir("nothing", "*").empty());
}

TEST(Files, SafeRelativePaths) {
  struct Row {
    const char* path;
    bool safe;
  };
  // Two dots are refused as a whole path component, with either slash; inside a longer name such
  // as ..b they are harmless.
  const Row rows[] = {
      {"maps/m/events/E", true}, {"misc/English.txt", true}, {"a/..b/c", true},   {"a/b..", true},
      {"../x", false},           {"a/../../x", false},       {"a\\..\\x", false}, {"/etc/passwd", false},
      {"\\x", false},            {"C:/x", false},            {"..", false},       {"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(plat::IsSafeRelativePath(r.path), r.safe) << r.path;
}

TEST(Files, ReadLimitsAndLineEnds) {
  test::TempDir dir;
  Touch("t.txt", "a\r\nb\r\n\rc");
  std::vector<uint8_t> bytes;
  // The file has 8 bytes, over the limit of 4, so the read fails and the vector stays empty.
  EXPECT_FALSE(plat::ReadWholeFile("t.txt", &bytes, 4));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(plat::ReadWholeFile("T.TXT", &bytes, 100));
  std::string text(bytes.begin(), bytes.end());
  // Works in place and returns the new length, here 6 of 8, so the string must be cut to it.
  text.resize(plat::DropCarriageReturns(text.data(), text.size()));
  EXPECT_EQ(text, "a\nb\n\rc");  // a lone CR stays
}

}  // namespace
