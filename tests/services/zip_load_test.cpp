/*
 * Packs a small archive with the zip tool for each test and reads it back through ZipLoad, next to
 * loose files of the same names on disk. Distinct contents, such as "disk a" and "archive a", show
 * which source answered. OpenArchive returns a slot number that the other calls take, with 0
 * standing for the disk alone and also for a failed open. The slots are shared by the whole
 * process, so they are reset before each test and closed after it.
 */
#include "services/zip_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "app/game_time.h"
#include "services/section_file.h"
#include "support/temp_dir.h"

namespace {

using testutil::ReadFile;
using testutil::ReadText;
using testutil::WriteFile;
using testutil::WriteText;

std::string AsText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Offset of the first occurrence of text in bytes.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text) {
  // std::search works on raw bytes, so zero bytes in the archive do not end the search as they
  // would with strstr.
  auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  return it == bytes.end() ? std::string::npos : size_t(it - bytes.begin());
}

class ZipLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZipLoad::ResetArchives();
    WriteText(dir_ / "misc/Words.txt", "disk words\r\nsecond line\r\n");
    WriteText(dir_ / "a.txt", "disk a");
    WriteText(dir_ / "src/a.txt", "archive a");
    std::string big;
    // The number repeats every 37 lines, which gives deflate plenty to shorten; the text is kept
    // in big_ for comparing with what is unpacked.
    for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i % 37) + " of a compressible text\n";
    WriteText(dir_ / "src/big.txt", big);
    big_ = big;
    WriteText(dir_ / "src/only.txt", "only in the archive");
    // Three names match "models/" and ".jpg" when case is ignored; four.png has the wrong ending
    // and other/x.jpg the wrong folder.
    for (const char* n : {"models/one.jpg", "models/two.JPG", "Models/three.jpg", "models/four.png", "other/x.jpg"})
      WriteText(dir_ / (std::string("src/") + n), n);
    // With -0 the members are stored unpacked, so their text can be found and altered in the
    // archive's bytes. The second call adds big.txt deflated, so both storage methods are covered.
    ASSERT_EQ(testutil::Run("cd " + (dir_ / "src") +
                            " && zip -q -0 ../pack.zip a.txt only.txt models/one.jpg models/two.JPG"
                            " Models/three.jpg models/four.png other/x.jpg && zip -q -9 ../pack.zip big.txt"),
              0);
  }
  void TearDown() override { ZipLoad::CloseArchives(); }

  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  std::string big_;
};

TEST_F(ZipLoadTest, ArchiveAndDiskSources) {
  int slot = ZipLoad::OpenArchive("pack.zip", 0);
  ASSERT_EQ(slot, 9);
  std::vector<uint8_t> data;
  struct Case {
    int slot;
    const char* path;
    uint32_t flags;
    const char* want;  // nullptr: not found
  } cases[] = {
      {0, "a.txt", 0, "disk a"},              // slot 0: the disk only
      {slot, "a.txt", 0, "archive a"},        // the archive first
      {slot, "A.TXT", ZipLoad::kUseArchive, "archive a"},  // members match without case
      {slot, "a.txt", ZipLoad::kUseDisk, "disk a"},
      {slot, "only.txt", ZipLoad::kUseArchive, "only in the archive"},
      {0, "only.txt", 0, nullptr},
      {slot, "missing.txt", 0, nullptr},
      {0, "misc\\Words.txt", 0, "disk words\r\nsecond line\r\n"},  // backslashes
      {0, "MISC/words.TXT", 0, "disk words\r\nsecond line\r\n"},   // the case-insensitive fallback
      {0, "../outside.txt", 0, nullptr},
      {0, "/etc/hostname", 0, nullptr},
  };
  for (const Case& c : cases) {
    bool ok = ZipLoad::LoadFile(c.slot, c.path, c.flags, &data);
    EXPECT_EQ(ok, c.want != nullptr) << c.path;
    // data is compared only after a successful load; a row with nullptr checks just that loading
    // and FileExists both say no.
    if (c.want && ok) {
      EXPECT_EQ(AsText(data), c.want) << c.path;
    }
    EXPECT_EQ(ZipLoad::FileExists(c.slot, c.path, c.flags), c.want != nullptr) << c.path;
  }
  ASSERT_TRUE(ZipLoad::LoadFile(slot, "big.txt", 0, &data));  // a deflated member
  EXPECT_EQ(AsText(data), big_);
  EXPECT_NE(ReadText(dir_ / "initlog.txt").find("refused path outside the base folder: [../outside.txt]"),
            std::string::npos);
}

TEST_F(ZipLoadTest, SlotsAreTakenFromTheTop) {
  EXPECT_EQ(ZipLoad::OpenArchive("nothing.zip", 0), 0);
  // Slot 0 is never handed out, which leaves nine: the first open gets 9, the last gets 1, and a
  // tenth fails with 0.
  for (int want = 9; want >= 1; --want) EXPECT_EQ(ZipLoad::OpenArchive("pack.zip", 0), want);
  EXPECT_EQ(ZipLoad::OpenArchive("pack.zip", 0), 0);  // all nine in use
  // With the other eight still open, 4 is the only slot the next open can get.
  ZipLoad::CloseArchive(4);
  EXPECT_FALSE(ZipLoad::IsSlotUsed(4));
  EXPECT_EQ(ZipLoad::OpenArchive("pack.zip", 0), 4);
  ZipLoad::CloseArchives();
  for (int i = 0; i < ZipLoad::kSlotCount; ++i) EXPECT_FALSE(ZipLoad::IsSlotUsed(i));
}

// Each round damages a fresh copy of the archive in one place, so a failure can be put down to
// that change alone.
TEST_F(ZipLoadTest, DamagedMembersAndLyingSizesFail) {
  std::vector<uint8_t> zip = ReadFile(dir_ / "pack.zip");
  struct Case {
    const char* name;
    const char* member;
  } cases[] = {{"stored data changed", "only.txt"}, {"deflated data changed", "big.txt"},
               {"size claims more", "a.txt"}, {"size claims 4 GiB", "a.txt"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = zip;
    std::string what = c.name;
    if (what == "stored data changed") {
      // Turns the "y" of "only" (0x79) into "Y" (0x59). The length still fits, so only the
      // checksum gives the change away.
      bad[Find(bad, "only in the archive") + 3] ^= 0x20;
    } else if (what == "deflated data changed") {
      size_t local = Find(bad, "big.txt");  // the local header's name; deflate data follows
      // 7 is the length of the name. The further 40 bytes step over extra fields that may stand
      // between name and data and land inside the deflated stream.
      bad[local + 7 + 40] ^= 0x55;
    } else {
      // The central directory's uncompressed size (offset 24 of its entry) of a.txt.
      size_t central = Find(bad, std::string("PK\x01\x02", 4));
      ASSERT_NE(central, std::string::npos);
      // The member really holds the 9 bytes of "archive a". A claim of 100 must not return 91
      // bytes that were never there, and the largest 32-bit value must fail as well instead of
      // ending the test in a huge allocation.
      uint32_t size = what == "size claims more" ? 100 : 0xFFFFFFFFu;
      std::memcpy(&bad[central + 24], &size, 4);
    }
    ASSERT_TRUE(WriteFile(dir_ / "bad.zip", bad));
    int slot = ZipLoad::OpenArchive("bad.zip", 0);
    // Opening still works, since the damage is noticed when the member is read.
    ASSERT_NE(slot, 0) << c.name;
    std::vector<uint8_t> data;
    EXPECT_FALSE(ZipLoad::LoadFile(slot, c.member, ZipLoad::kUseArchive, &data)) << c.name;
    // A failed load leaves no half-read bytes behind.
    EXPECT_TRUE(data.empty());
    // The other members of the same archive stay readable.
    EXPECT_TRUE(ZipLoad::LoadFile(slot, "other/x.jpg", ZipLoad::kUseArchive, &data)) << c.name;
    ZipLoad::CloseArchive(slot);
  }
  EXPECT_NE(ReadText(dir_ / "initlog.txt").find("damaged archive member [only.txt]"), std::string::npos);
}

TEST_F(ZipLoadTest, KeyedArchivesMayBeScrambled) {
  std::vector<uint8_t> plain = ReadFile(dir_ / "pack.zip");
  std::vector<uint8_t> scrambled = plain;
  ScrambleBytes(scrambled.data(), scrambled.size(), 0xAB123456u);
  // Without the leading "P" of a zip signature the file cannot pass for a plain archive.
  ASSERT_NE(scrambled[0], 'P');
  WriteFile(dir_ / "secret.zip", scrambled);
  std::vector<uint8_t> data;

  int slot = ZipLoad::OpenArchive("pack.zip", 0x77u);  // a plain archive opened with a key
  ASSERT_NE(slot, 0);
  EXPECT_TRUE(ZipLoad::LoadFile(slot, "only.txt", ZipLoad::kUseArchive, &data));
  // The file was scrambled with 0xAB123456; both keys end in 0x123456, so the different top byte
  // makes no difference.
  slot = ZipLoad::OpenArchive("secret.zip", 0xFF123456u);  // only the low 24 bits count
  ASSERT_NE(slot, 0);
  ASSERT_TRUE(ZipLoad::LoadFile(slot, "big.txt", ZipLoad::kUseArchive, &data));
  EXPECT_EQ(AsText(data), big_);
  // One changed low bit, or no key at all, and the archive does not open.
  EXPECT_EQ(ZipLoad::OpenArchive("secret.zip", 0x123457u), 0);
  EXPECT_EQ(ZipLoad::OpenArchive("secret.zip", 0), 0);

  // Each byte is XORed with 0x5A. The third, 0x5A itself, decodes to 0 and ends the string, so the
  // "x" behind it does not show.
  const uint8_t stored[] = {'h' ^ 0x5A, 'i' ^ 0x5A, 0x5A, 'x'};
  char out[8];
  UnscrambleString(out, sizeof out, stored, sizeof stored, 0x5A);
  EXPECT_STREQ(out, "hi");
  // An output of two bytes has room for one character and the terminator.
  UnscrambleString(out, 2, stored, sizeof stored, 0x5A);  // bounded by the output
  EXPECT_STREQ(out, "h");
}

TEST_F(ZipLoadTest, PickRandomFileChoosesAmongMatchesWithRand) {
  int slot = ZipLoad::OpenArchive("pack.zip", 0);
  std::string name;
  // The order is that of the zip command, because the pick counts matches in archive order.
  const std::vector<std::string> matches = {"models/one.jpg", "models/two.JPG", "Models/three.jpg"};
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < 30; ++seed) {
    SetRandomState(seed);
    uint32_t k = Rand() % 3;  // what the pick should draw
    // Going back to the same seed makes the pick draw the number just used for k. If
    // PickRandomFile called Rand() another time before choosing, the names would no longer agree.
    SetRandomState(seed);
    ASSERT_TRUE(ZipLoad::PickRandomFile(slot, "models/", ".jpg", &name));
    EXPECT_EQ(name, matches[k]);  // the k-th match in the archive's order
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 3u);
  // With no match the call fails and empties name, which still held the last pick.
  EXPECT_FALSE(ZipLoad::PickRandomFile(slot, "models/", ".bmp", &name));
  EXPECT_TRUE(name.empty());
  // Empty filters would match any member, but slot 0 has no archive to pick from.
  EXPECT_FALSE(ZipLoad::PickRandomFile(0, "", "", &name));
}

TEST_F(ZipLoadTest, TempFileCopies) {
  // With true the copy is turned into text with bare line feeds: the 25 bytes on disk come back as
  // 23.
  FILE* f = ZipLoad::OpenTempFile(0, "misc/Words.txt", true, 0);
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  // One byte less than the buffer is read, so its last zero stays in place.
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "disk words\nsecond line\n");
  EXPECT_EQ(ZipLoad::OpenTempFile(0, "missing.txt", false, 0), nullptr);
}

}  // namespace

TEST_F(ZipLoadTest, SectionFilesFromDiskAndArchive) {
  WriteText(dir_ / "misc/net.cfg", "\r\n=net=\r\nport=34567\r\n");
  auto disk = ZipLoad::LoadSectionFile(0, "misc/net.cfg", 0);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->GetInt("net", "port"), 34567);
  // The search covers the whole buffer by its size, so a carriage return anywhere in it would be
  // found.
  EXPECT_EQ(std::string(disk->data, disk->size).find('\r'), std::string::npos);

  WriteText(dir_ / "src/game.cfg", "\n=g=\nname=archive\n");
  ASSERT_EQ(testutil::Run("cd " + (dir_ / "src") + " && zip -q ../cfg.zip game.cfg"), 0);
  int slot = ZipLoad::OpenArchive("cfg.zip", 0);
  ASSERT_GT(slot, 0);
  auto packed = ZipLoad::LoadSectionFile(slot, "game.cfg", 0);
  ASSERT_NE(packed, nullptr);
  char value[32];
  EXPECT_STREQ(packed->GetString("g", "name", value, sizeof value), "archive");

  EXPECT_EQ(ZipLoad::LoadSectionFile(0, "misc/missing.cfg", 0), nullptr);
  EXPECT_EQ(ZipLoad::LoadSectionFile(0, "../outside.cfg", 0), nullptr);
}
