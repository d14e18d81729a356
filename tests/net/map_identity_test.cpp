/*
 * Checks the MD5 code, the splitting of a course path and the checksum that identifies a course
 * together with its map. MD5 is first held against published vectors, and the later tests then use
 * it as the reference: they hash the expected file contents joined in order and compare that with
 * ComputeMapChecksum. The files are tiny texts written to a temporary folder. Course paths are
 * relative to g_baseDir, so some tests repoint it to show that place does not matter and that
 * paths leaving it are refused.
 */
#include "net/map_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "race/race.h"
#include "test_support.h"

namespace {

// Two lower-case digits per byte, leading zero kept, so 0x0a gives "0a" and a digest is always 32
// characters. The buffer holds both digits and the terminator.
std::string Hex(const uint8_t digest[16]) {
  std::string s;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02x", digest[i]);
    s += b;
  }
  return s;
}

std::string Md5Hex(const std::string& text) {
  Md5Context ctx;
  Md5Init(&ctx);
  Md5Update(&ctx, text.data(), text.size());
  uint8_t d[16];
  Md5Final(d, &ctx);
  return Hex(d);
}

// A course with its map's files, rooted in the test's base folder (or a folder below it).
void WriteWorld(const std::string& root, bool withTrees, const std::string& terrain = "terrain bytes") {
  // The course, its info and its controls share the day folder, while terrain and tree lie in the
  // map's folder. The mapname line in info.txt links the two.
  const std::string day = root + "/maps/moor/events/spring/day1";
  test::WriteText(day + "/long.course", "course data");
  test::WriteText(day + "/info.txt", "\n=info=\nmapname=moor\n");
  test::WriteText(day + "/controls.t3o", "control objects");
  test::WriteText(root + "/maps/moor/map.t3d", terrain);
  if (withTrees) test::WriteText(root + "/maps/moor/map.tree", "tree file");
}

const char* kCourse = "maps/moor/events/spring/day1/long.course";

// Starts at the course path and reads the files from disk, unlike Md5Hex, which takes the bytes
// directly.
std::string Checksum(const char* course) {
  uint8_t d[16];
  ComputeMapChecksum(course, d);
  return Hex(d);
}

}  // namespace

// The 62 and 80 character texts matter most: with padding they no longer fit one 64-byte block, so
// the carry into a second block is tested too.
TEST(Md5, RfcTestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;

  // Fed in uneven pieces the digest is the same.
  const std::string text(1000, 'q');
  // Piece sizes run 1, 4, 13, 40, 24, 73 and so on, so pieces end inside blocks and one crosses a
  // whole block. The last is cut to what remains.
  Md5Context ctx;
  Md5Init(&ctx);
  for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
    Md5Update(&ctx, text.data() + at, std::min(step, text.size() - at));
  uint8_t d[16];
  Md5Final(d, &ctx);
  EXPECT_EQ(Hex(d), Md5Hex(text));
}

TEST(MapIdentity, SplitCoursePath) {
  char folder[64], event[32], day[8], course[32];
  // The folder keeps its trailing slash and ends with the event, the day is left out of it, and
  // the course loses its extension.
  ASSERT_TRUE(SplitCoursePath("a/ev/day1/c.course", folder, sizeof folder, event, sizeof event, day, sizeof day, course,
                              sizeof course));
  EXPECT_STREQ(folder, "a/ev/");
  EXPECT_STREQ(event, "ev");
  EXPECT_STREQ(day, "day1");
  EXPECT_STREQ(course, "c");

  // Backslashes separate as well and are kept in the folder. A null buffer with size 0 skips that
  // part, here the day.
  ASSERT_TRUE(SplitCoursePath("maps\\moor\\events\\spring\\day2\\Long Way.course", folder, sizeof folder, event,
                              sizeof event, nullptr, 0, course, sizeof course));
  EXPECT_STREQ(folder, "maps\\moor\\events\\spring\\");
  EXPECT_STREQ(event, "spring");
  EXPECT_STREQ(course, "Long Way");

  // A valid path needs a non-empty folder above event, day and file, so "ev/day1/c.course" falls
  // one level short and a leading slash does not count as one.
  for (const char* bad : {"c.course", "ev/day1/c.course", "/ev/day1/c.course", "", "x/day1"})
    EXPECT_FALSE(SplitCoursePath(bad, folder, sizeof folder, nullptr, 0, nullptr, 0, nullptr, 0)) << bad;
}

TEST(MapIdentity, DigestOfTheCourseFilesInOrder) {
  test::TempDir dir;
  WriteWorld(dir.path(), true);
  char map[100] = "";
  ReadCourseMapName(kCourse, map, sizeof map, 0);
  EXPECT_STREQ(map, "moor");
  // The order is course, terrain, tree, controls. The text of info.txt is not hashed; it only
  // supplies the map name.
  EXPECT_EQ(Checksum(kCourse), Md5Hex("course data" + std::string("terrain bytes") + "tree file" + "control objects"));

  // Without a tree file there are three files.
  std::filesystem::remove(dir.File("maps/moor/map.tree"));
  EXPECT_EQ(Checksum(kCourse), Md5Hex("course data" + std::string("terrain bytes") + "control objects"));
}

TEST(MapIdentity, DigestFollowsContentNotPlace) {
  test::TempDir dir;
  WriteWorld(dir.path(), true);
  const std::string here = Checksum(kCourse);

  // The same files below another base folder.
  WriteWorld(dir.path() + "/copy", true);
  // The relative course path stays the same, but now leads to the copy.
  CopyText(g_baseDir, kPathSize, (dir.path() + "/copy").c_str());
  EXPECT_EQ(Checksum(kCourse), here);

  // One terrain byte differs.
  WriteWorld(dir.path() + "/copy", true, "terrain byteS");
  // Only the case of one letter changed, so the file's length is the same and the content alone
  // makes the difference.
  EXPECT_NE(Checksum(kCourse), here);
}

TEST(MapIdentity, MissingOrOutsideCourseIsAllOnes) {
  test::TempDir dir;
  WriteWorld(dir.path() + "/inner", true);
  const std::string ones(32, 'f');
  EXPECT_EQ(Checksum(""), ones);
  // The base is still the outer folder, so the course is not found there.
  EXPECT_EQ(Checksum(kCourse), ones);
  CopyText(g_baseDir, kPathSize, (dir.path() + "/inner").c_str());
  // The path leads back to a file that exists, but it is refused because it steps out of the base
  // folder.
  EXPECT_EQ(Checksum("../inner/maps/moor/events/spring/day1/long.course"), ones);
  EXPECT_NE(Checksum(kCourse), ones);

  // A map name that leaves the base folder feeds nothing from there.
  test::WriteText(dir.path() + "/inner/maps/moor/events/spring/day1/info.txt", "\n=info=\nmapname=../../x\n");
  // The day folder does not depend on the map name, so course and controls still count; the result
  // is their digest rather than all ones.
  EXPECT_EQ(Checksum(kCourse), Md5Hex("course data" + std::string("control objects")));
}
