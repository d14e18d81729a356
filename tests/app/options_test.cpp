/*
 * Checks the options record: its byte layout, its defaults, and how it is loaded, corrected and
 * saved. The record is stored as a raw 1672-byte image, so offsets and sizes are part of the file
 * format. Key bindings in use live in g_keyBindings; a load copies them out of the record and a
 * save copies them in. The crc field keeps a value computed from the contents at a load or save,
 * and the options count as changed when the current contents give another value.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/key_bindings.h"
#include "services/hash.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const char* path, const void* data, size_t n) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(n));
}

void PutBytes(std::vector<uint8_t>* image, size_t offset, std::initializer_list<uint8_t> bytes) {
  // Overwrites in place and never grows the image, so offset plus the number of bytes must stay
  // within its size.
  std::copy(bytes.begin(), bytes.end(), image->begin() + long(offset));
}

class OptionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitOptionsDefaults();
    // Zeroed so that a binding found later must have been set during the test.
    std::memset(g_keyBindings, 0, sizeof g_keyBindings);
    std::filesystem::create_directory("misc");
  }
  test::TempDir dir_;
};

}  // namespace

TEST(OptionsLayout, EveryFieldAtItsOffset) {
  struct Field {
    size_t offset, size, wantOffset, wantSize;
  };
#define FIELD(name, off, sz) {offsetof(Options, name), sizeof(Options::name), off, sz}
  const Field fields[] = {
      FIELD(volume, 0, 4),           FIELD(viewRange, 4, 4),       FIELD(width, 8, 4),
      FIELD(height, 12, 4),          FIELD(depth, 16, 4),          FIELD(textureSize, 20, 4),
      FIELD(gamma, 24, 4),           FIELD(flags, 28, 1),          FIELD(playerName, 29, 50),
      FIELD(reserved79, 79, 33),     FIELD(reserved112, 112, 4),   FIELD(keyBindings, 116, 72),
      FIELD(invertMouse, 188, 1),    FIELD(padding189, 189, 3),    FIELD(mouseSensitivity, 192, 4),
      FIELD(mapKeyToggle, 196, 1),   FIELD(language, 197, 50),     FIELD(mapFade, 247, 1),
      FIELD(mapWindow, 248, 1),      FIELD(padding249, 249, 3),    FIELD(reviewSplitX, 252, 4),
      FIELD(reviewSplitY1, 256, 4),  FIELD(reviewSplitY2, 260, 4), FIELD(reviewFlags, 264, 4),
      FIELD(reserved268, 268, 400),  FIELD(crc, 668, 4),           FIELD(reserved672, 672, 40),
      FIELD(reserved712, 712, 1),    FIELD(reserved713, 713, 1),   FIELD(reserved714, 714, 958),
  };
#undef FIELD
  size_t end = 0;
  for (const Field& f : fields) {
    EXPECT_EQ(f.offset, f.wantOffset);
    EXPECT_EQ(f.size, f.wantSize) << "at " << f.wantOffset;
    // Each field must begin where the one before it ended: playerName takes 29 + 50 = 79, where
    // reserved79 starts. Padding is declared as named fields, so a gap added by the compiler shows
    // up here.
    EXPECT_EQ(f.offset, end) << "gap before " << f.wantOffset;
    end = f.offset + f.size;
  }
  EXPECT_EQ(end, 1672u);
}

TEST(OptionsLayout, DefaultsAsBytes) {
  Options o;
  FillOptionsDefaults(&o);
  // Starts as all zeros, so bytes not set below, among them the key bindings, crc and the reserved
  // parts, are required to be zero too.
  std::vector<uint8_t> want(1672, 0);
  PutBytes(&want, 0, {0x00, 0x00, 0x80, 0x3F});   // volume 1.0
  // Numbers are little-endian and floats IEEE 754: 0.1f is 0x3DCCCCCD, stored as CD CC CC 3D.
  PutBytes(&want, 4, {0xCD, 0xCC, 0xCC, 0x3D});   // view range 0.1
  PutBytes(&want, 8, {0x20, 0x03});               // 800
  PutBytes(&want, 12, {0x58, 0x02});              // 600
  PutBytes(&want, 16, {16});
  PutBytes(&want, 20, {128});
  PutBytes(&want, 24, {0x00, 0x00, 0x00, 0x3F});  // gamma 0.5
  PutBytes(&want, 28, {0x24});
  PutBytes(&want, 29, {'T', 'a', 'm', 's', 'e', 'l', 0});
  PutBytes(&want, 192, {0x00, 0x00, 0x00, 0x3F});  // sensitivity 0.5
  PutBytes(&want, 196, {1});
  PutBytes(&want, 197, {'E', 'n', 'g', 'l', 'i', 's', 'h', 0});
  PutBytes(&want, 248, {3});
  PutBytes(&want, 252, {0x66, 0x66, 0x26, 0x3F});  // 0.65
  PutBytes(&want, 256, {0x00, 0x00, 0x00, 0x3F});  // 0.5
  PutBytes(&want, 260, {0x33, 0x33, 0x33, 0x3F});  // 0.7
  PutBytes(&want, 264, {0x03, 0xA0, 0x00, 0x00});
  std::vector<uint8_t> got(reinterpret_cast<uint8_t*>(&o), reinterpret_cast<uint8_t*>(&o) + sizeof o);
  EXPECT_EQ(got, want);
}

TEST_F(OptionsFile, MissingFileKeepsDefaultsAndIsWrittenAtExit) {
  LoadOptionsFile();
  // The computed value differs from this zero, which is why the save below writes a file.
  EXPECT_EQ(g_options.crc, 0u);
  for (const KeyBinding& b : g_keyBindings) EXPECT_EQ(b.primary, 0);  // start-up set layout 1 before
  LoadDefaultBindings(1);
  EXPECT_TRUE(SaveOptionsIfChanged());
  std::vector<uint8_t> file = ReadBytes(kOptionsFileName);
  ASSERT_EQ(file.size(), 1672u);
  EXPECT_EQ(file[116], 200);  // the live bindings went in
  EXPECT_EQ(file[28], 0x24);
  // The first save stored the new change value, so a second one finds nothing to write.
  EXPECT_FALSE(SaveOptionsIfChanged());
}

TEST_F(OptionsFile, WrongSizeIsIgnoredAndKept) {
  // One byte short of a full record.
  std::vector<uint8_t> junk(1671, 0x5A);
  WriteBytes(kOptionsFileName, junk.data(), junk.size());
  LoadOptionsFile();
  EXPECT_FLOAT_EQ(g_options.volume, 1.0f);
  EXPECT_EQ(g_options.keyBindings[ACTION_RUN].primary, 200);
  EXPECT_EQ(g_keyBindings[ACTION_MAP_AFTER_NEXT].primary, 33);
  // Unlike a missing file, a wrong-sized one leaves default keys bound and the change value taken,
  // so nothing is written over it at exit.
  EXPECT_EQ(g_options.crc, OptionsChangeValue(g_options));
  EXPECT_FALSE(SaveOptionsIfChanged());
  EXPECT_EQ(ReadBytes(kOptionsFileName), junk);
}

TEST_F(OptionsFile, ReadFileIsRewrittenOnlyWhenSomethingChanged) {
  Options saved;
  FillOptionsDefaults(&saved);
  saved.volume = 0.25f;
  saved.crc = 0xDEADBEEF;  // the stored value means nothing
  LoadDefaultBindings(2);
  std::memcpy(saved.keyBindings, g_keyBindings, sizeof saved.keyBindings);
  // The layout now exists only in saved, so finding key 17 after the load shows that the bindings
  // came from the file.
  std::memset(g_keyBindings, 0, sizeof g_keyBindings);
  WriteBytes(kOptionsFileName, &saved, sizeof saved);

  LoadOptionsFile();
  EXPECT_FLOAT_EQ(g_options.volume, 0.25f);
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 17);
  EXPECT_EQ(g_options.crc, OptionsChangeValue(g_options));
  EXPECT_FALSE(OptionsChanged());
  EXPECT_FALSE(SaveOptionsIfChanged());
  std::vector<uint8_t> untouched = ReadBytes(kOptionsFileName);
  // The image on disk still carries 0xDEADBEEF in crc: loading computes a fresh value in memory
  // without writing it back.
  EXPECT_EQ(std::memcmp(untouched.data(), &saved, 1672), 0);

  g_options.flags |= OPTION_FIRST_PERSON;
  EXPECT_TRUE(OptionsChanged());
  EXPECT_TRUE(SaveOptionsIfChanged());
  std::vector<uint8_t> after = ReadBytes(kOptionsFileName);
  ASSERT_EQ(after.size(), 1672u);
  EXPECT_EQ(after[28], 0x24 | OPTION_FIRST_PERSON);
  EXPECT_FALSE(SaveOptionsIfChanged());

  // The options screen's accept path writes even without a change.
  std::filesystem::remove(kOptionsFileName);
  EXPECT_TRUE(SaveOptionsFile());
  EXPECT_EQ(ReadBytes(kOptionsFileName).size(), 1672u);
}

TEST_F(OptionsFile, AFileThatCannotBeCreatedIsSkipped) {
  // SetUp created this directory. Saving does not create it again, so the file cannot be opened.
  std::filesystem::remove_all("misc");
  EXPECT_FALSE(SaveOptionsIfChanged());
  EXPECT_FALSE(std::filesystem::exists(kOptionsFileName));
  EXPECT_TRUE(OptionsChanged());  // tried again later
}

TEST_F(OptionsFile, LoadedValuesAreCheckedOnce) {
  Options bad;
  FillOptionsDefaults(&bad);
  // Key codes from -8 to 255 survive: entry 1 keeps both ends, while 300, -100 and -9 become 0.
  bad.keyBindings[0] = {300, -100};
  bad.keyBindings[1] = {255, -8};
  bad.keyBindings[2] = {-9, 0};
  std::memset(bad.playerName, 'A', sizeof bad.playerName);  // no terminator
  std::snprintf(bad.language, sizeof bad.language, "../../etc/passwd");
  // NaN compares false with every bound, so a plain clamp could let it through. It ends up as the
  // default 0.5.
  bad.gamma = std::nanf("");
  bad.volume = 7.0f;
  bad.viewRange = -1.0f;
  bad.width = 0;
  bad.height = 1 << 30;
  bad.depth = 24;
  bad.textureSize = 77;
  WriteBytes(kOptionsFileName, &bad, sizeof bad);

  LoadOptionsFile();
  EXPECT_EQ(g_keyBindings[0].primary, 0);
  EXPECT_EQ(g_keyBindings[0].secondary, 0);
  EXPECT_EQ(g_keyBindings[1].primary, 255);
  EXPECT_EQ(g_keyBindings[1].secondary, -8);
  EXPECT_EQ(g_keyBindings[2].primary, 0);
  // The array has 50 bytes; the last has to hold the terminator, which leaves 49 letters.
  EXPECT_EQ(std::strlen(g_options.playerName), 49u);
  EXPECT_STREQ(g_options.language, "English");
  EXPECT_FLOAT_EQ(g_options.gamma, 0.5f);
  EXPECT_FLOAT_EQ(g_options.volume, 1.0f);
  EXPECT_FLOAT_EQ(g_options.viewRange, 0.0f);
  // Sizes out of range go to the limit they passed, 320 or 16384, not to the default 800 by 600.
  EXPECT_EQ(g_options.width, 320);
  EXPECT_EQ(g_options.height, 16384);
  EXPECT_EQ(g_options.depth, 32);
  EXPECT_EQ(g_options.textureSize, 128);
  // The checked record is the one that counts as unchanged.
  EXPECT_FALSE(OptionsChanged());
}

TEST(OptionsNames, SafeFileStems) {
  EXPECT_TRUE(IsSafeFileStem("Tamsel"));
  EXPECT_TRUE(IsSafeFileStem("Anna Karin"));
  // The byte 0xC5 is negative where char is signed, so a check for control characters has to look
  // at it as unsigned.
  EXPECT_TRUE(IsSafeFileStem("\xC5sa"));  // Latin-1 letters are fine
  EXPECT_TRUE(IsSafeFileStem("v1.2"));
  // Refused are an empty name, a leading dot, two dots in a row, path separators, a drive colon, a
  // control character and a wildcard. A single inner dot, as in v1.2, passes.
  for (const char* bad : {"", ".", "..", ".hidden", "../x", "a/b", "a\\b", "C:x", "a..b", "tab\there", "a*"})
    EXPECT_FALSE(IsSafeFileStem(bad)) << bad;
}
