#include "services/section_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

std::string Text(const SectionFile& f) { return std::string(f.data, f.size); }

SectionFile FromText(const std::string& text) {
  SectionFile f;
  f.SetBuffer(text.data(), uint32_t(text.size()));
  return f;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

struct LookupCase {
  const char* text;
  const char* section;
  const char* key;
  const char* value;   // null: not found
  const char* reason;  // what the buffer holds when not found
  int intDef7;         // GetIntDef(section, key, 7)
};

TEST(SectionFile, LookupsFollowTheFormatRules) {
  const LookupCase cases[] = {
      // The first line is never looked at.
      {"=a=\nx=1\n", "a", "x", nullptr, "Key not found", 7},
      {"\n=a=\nx=1\n", "a", "x", "1", nullptr, 1},
      // A missing key before another section is "End of Section", which takes no default.
      {"\n=a=\nx=1\n=b=\ny=2\n", "a", "y", nullptr, "End of Section", 0},
      {"\n=a=\nx=1\n=b=\ny=2\n", "b", "x", nullptr, "Key not found", 7},
      {"\n=b=\nx=1\n", "a", "x", nullptr, "Key not found", 7},
      // The section was the first header and holds no key line: the buffer is left empty.
      {"\n=a=\n", "a", "x", nullptr, "", 0},
      {"\n=A=\nKEY=v\n", "a", "key", "v", nullptr, 0},
      {"\n=a=\nk=x=y\n", "a", "k", "x=y", nullptr, 0},
      // Nothing is trimmed.
      {"\n=a=\nkey = value\n", "a", "key ", " value", nullptr, 0},
      {"\n=a=\nkey = value\n", "a", "key", nullptr, "Key not found", 7},
      {"\n=a=\ncomment line\n\nx=5\n", "a", "x", "5", nullptr, 5},
      // The last line needs no line feed.
      {"\n=a=\nx=12", "a", "x", "12", nullptr, 12},
      // A header without its closing "=" ends at its line and matches nothing.
      {"\n=a\nx=1\n=a=\nx=2\n", "a", "x", "2", nullptr, 2},
      {"\n=a\nx=1\n", "a", "x", nullptr, "Key not found", 7},
      {"\n=a=trailing text\nx=3\n", "a", "x", "3", nullptr, 3},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.text);
    SectionFile f = FromText(c.text);
    char out[260] = "";
    const char* r = f.GetString(c.section, c.key, out, sizeof out);
    if (c.value) {
      ASSERT_EQ(r, out);
      EXPECT_STREQ(out, c.value);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(out, c.reason);
    }
    EXPECT_EQ(f.GetIntDef(c.section, c.key, 7), c.intDef7);
  }
}

TEST(SectionFile, TypedGetters) {
  SectionFile f = FromText("\n=s=\ni= -42x\nf=1.5e2\ng=-0.25\nh=abc\nj=  +3\nb=0\nt=2\nk=nan\nl=0x10\n");
  EXPECT_EQ(f.GetInt("s", "i"), -42);
  EXPECT_FLOAT_EQ(f.GetFloat("s", "f"), 150.0f);
  EXPECT_FLOAT_EQ(f.GetFloat("s", "g"), -0.25f);
  EXPECT_EQ(f.GetFloat("s", "h"), 0.0f);
  EXPECT_EQ(f.GetInt("s", "h"), 0);
  EXPECT_FLOAT_EQ(f.GetFloat("s", "j"), 3.0f);
  EXPECT_EQ(f.GetFloat("s", "k"), 0.0f);  // only decimal numbers count
  EXPECT_EQ(f.GetFloat("s", "l"), 0.0f);
  EXPECT_FALSE(f.GetBool("s", "b"));
  EXPECT_TRUE(f.GetBool("s", "t"));
  EXPECT_TRUE(f.GetBoolDef("s", "missing", true));
  EXPECT_FALSE(f.GetBoolDef("s", "b", true));
}

TEST(SectionFile, CopiesAreBoundedByTheBuffer) {
  SectionFile f = FromText("\n=s=\nk=abcdef\n");
  char out[4];
  EXPECT_STREQ(f.GetString("s", "k", out, sizeof out), "abc");
  EXPECT_EQ(f.GetString("s", "x", out, sizeof out), nullptr);
  EXPECT_STREQ(out, "Key");
  // A value longer than the typed getters' buffer is cut, not overrun.
  SectionFile big = FromText("\n=s=\nk=" + std::string(1000, '7') + "\n");
  EXPECT_EQ(big.GetInt("s", "k"), 2147483647);
}

TEST(SectionFile, SetStringBuildsAndEditsInPlace) {
  SectionFile f;
  EXPECT_EQ(Text(f), "\n");
  f.SetString("p", "n", "v");
  EXPECT_EQ(Text(f), "\n=p=\nn=v\n");
  f.SetString("p", "m", "w");
  EXPECT_EQ(Text(f), "\n=p=\nm=w\nn=v\n");
  f.SetInt("q", "i", -5);
  f.SetBool("q", "b", true);
  EXPECT_EQ(Text(f), "\n=p=\nm=w\nn=v\n=q=\nb=1\ni=-5\n");

  // Replacing a value changes nothing else.
  SectionFile g = FromText("\n=a=\nk=v\n=b=\nz=9\n");
  g.SetString("a", "k", "xyz");
  EXPECT_EQ(Text(g), "\n=a=\nk=xyz\n=b=\nz=9\n");
  g.SetString("a", "k", "");
  EXPECT_EQ(Text(g), "\n=a=\nk=\n=b=\nz=9\n");
}

TEST(SectionFile, SetStringMendsTextsThatWouldLoseTheirKeys) {
  // No final line feed: the new section starts on a line of its own.
  SectionFile a = FromText("\n=a=\nx=1");
  a.SetString("b", "y", "2");
  EXPECT_EQ(Text(a), "\n=a=\nx=1\n=b=\ny=2\n");
  EXPECT_EQ(a.GetInt("a", "x"), 1);
  EXPECT_EQ(a.GetInt("b", "y"), 2);

  // A header on the last line without its line feed.
  SectionFile b = FromText("\n=a=");
  b.SetString("a", "x", "1");
  EXPECT_EQ(Text(b), "\n=a=\nx=1\n");

  // An empty text gets its unread first line.
  SectionFile c = FromText("");
  c.SetString("a", "x", "1");
  EXPECT_EQ(c.GetInt("a", "x"), 1);

  // A stored value longer than 255 characters is replaced whole.
  SectionFile d = FromText("\n=a=\nk=" + std::string(300, 'q') + "\nz=9\n");
  d.SetString("a", "k", "abc");
  EXPECT_EQ(Text(d), "\n=a=\nk=abc\nz=9\n");

  // Setting a key twice stores it once.
  SectionFile e = FromText("\n=a=\nx=1");
  e.SetString("a", "y", "2");
  e.SetString("a", "y", "3");
  EXPECT_EQ(Text(e), "\n=a=\ny=3\nx=1");
}

TEST(SectionFile, LongNewLinesStayOneLine) {
  SectionFile f;
  f.SetString("a", "k", std::string(400, 'v').c_str());
  char out[300];
  ASSERT_NE(f.GetString("a", "k", out, sizeof out), nullptr);
  EXPECT_EQ(std::strlen(out), 252u);  // "k=" + value + line feed = 255
  EXPECT_EQ(f.data[f.size - 1], '\n');
}

TEST(SectionFile, LoadSaveAndTheMissingFile) {
  test::TempDir dir;
  WriteFile("win.txt", "\r\n=a=\r\nx=1\r\nname=Bob\r\n");
  SectionFile w("win.txt");
  char out[64];
  EXPECT_STREQ(w.GetString("a", "name", out, sizeof out), "Bob");
  EXPECT_EQ(w.GetInt("a", "x"), 1);
  w.SetString("a", "y", "2");
  ASSERT_TRUE(w.Save("saved.txt"));
  EXPECT_EQ(ReadFile("saved.txt"), "\n=a=\ny=2\nx=1\nname=Bob\n");

  // A missing file: every lookup fails with "Key not found", and what is set then reads back.
  SectionFile m("players/nobody.txt");
  EXPECT_EQ(Text(m), "File not found\n");
  EXPECT_EQ(m.GetIntDef("progress", "credits", 11), 11);
  m.SetInt("progress", "credits", 40);
  ASSERT_TRUE(m.Save("nobody.txt"));
  SectionFile back("nobody.txt");
  EXPECT_EQ(back.GetInt("progress", "credits"), 40);
  EXPECT_EQ(ReadFile("nobody.txt"), "File not found\n=progress=\ncredits=40\n");

  EXPECT_FALSE(m.Save("no/such/folder/x.txt"));
}

TEST(SectionFile, FilesOverTenMebibytesAreNotRead) {
  test::TempDir dir;
  {
    std::ofstream("big.txt");
    std::filesystem::resize_file("big.txt", SectionFile::kMaxFileSize + 1);
    std::ofstream("edge.txt");
    std::filesystem::resize_file("edge.txt", SectionFile::kMaxFileSize);
  }
  SectionFile big("big.txt");
  EXPECT_EQ(Text(big), "File too big\n");
  SectionFile edge("edge.txt");
  EXPECT_EQ(edge.size, SectionFile::kMaxFileSize);
}

TEST(SectionFile, GetLineSkipsSlashLines) {
  SectionFile a = FromText("/c\na\nb\n");
  char out[16];
  EXPECT_STREQ(a.GetLine(1, out, sizeof out), "b");
  EXPECT_STREQ(a.GetLine(0, out, sizeof out), "a");
  EXPECT_EQ(a.GetLine(2, out, sizeof out), nullptr);
  SectionFile b = FromText("a\n\nb");
  EXPECT_STREQ(b.GetLine(1, out, sizeof out), "");
  EXPECT_STREQ(b.GetLine(2, out, sizeof out), "b");
  EXPECT_STREQ(b.GetLine(0, out, 1), "");
}

TEST(SectionFile, ReadLineAndParseHex) {
  test::TempDir dir;
  WriteFile("lines.txt", "abcdef\nx\r\ny");
  FILE* f = std::fopen("lines.txt", "rb");
  ASSERT_NE(f, nullptr);
  char buf[4];
  ReadLine(f, buf, sizeof buf);
  EXPECT_STREQ(buf, "abc");
  ReadLine(f, buf, sizeof buf);
  EXPECT_STREQ(buf, "def");
  ReadLine(f, buf, sizeof buf);  // the line feed that did not fit
  EXPECT_STREQ(buf, "");
  ReadLine(f, buf, sizeof buf);
  EXPECT_STREQ(buf, "x");
  ReadLine(f, buf, sizeof buf);
  EXPECT_STREQ(buf, "y");
  ReadLine(f, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  std::fclose(f);

  EXPECT_EQ(ParseHex("ff"), 255u);
  EXPECT_EQ(ParseHex("FF"), 0u);
  EXPECT_EQ(ParseHex("1z"), 16u);
  EXPECT_EQ(ParseHex("123456789"), 0x12345678u);
  EXPECT_EQ(ParseHex(""), 0u);
}
