/*
 * Writes small language files into a temporary folder, loads them with LoadLanguage and checks the
 * texts that GetLangString returns for hashed keys. The fixture makes that folder the current
 * directory, so the misc files and initlog.txt are looked up there. The loaded table and the
 * Cyrillic font flag outlive a single test, so TearDown clears both before the next one.
 */
#include "services/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "services/hash.h"
#include "support/temp_dir.h"
#include "ui/text2d.h"

namespace {

// Passing true makes a missing key come back as a null pointer instead of the text "<NULL>"; it
// becomes "(none)" here because a std::string cannot be built from null.
std::string Get(const char* key) {
  const char* s = GetLangString(HashString(key), true);
  return s ? s : "(none)";
}

class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteText(dir_ / "misc/English.txt",
                        "title=Ravelmoor\r\n"
                        "both=English both\r\n"
                        "only english=Only in English\r\n"
                        "two=a\\nb\r\n"
                        "=empty key\r\n"
                        "key =with space\r\n"
                        "key=without space\r\n"
                        "a line without an equals sign\r\n"
                        "dup=first\r\n"
                        "dup=second\r\n"
                        "eq=x=y\r\n"
                        "last=no line end");
    // This file and the Russian one end their lines with a bare line feed, while English.txt uses
    // CR LF, so both endings get parsed.
    testutil::WriteText(dir_ / "misc/German.txt", "both=Deutsch beide\ntitle=Ravelmoor DE\n");
    testutil::WriteText(dir_ / "misc/russian.txt", "both=\xC4\xE0\n");
  }
  void TearDown() override {
    UnloadLanguage();
    SetCyrillicFont(false);
  }
  testutil::TempDir dir_;
  // Declared after dir_, whose path it needs, and so destroyed first: the old current directory is
  // back before the folder is removed.
  testutil::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(StringsTest, EnglishFileRules) {
  LoadLanguage("English");
  struct Row {
    const char* key;
    const char* want;
  } rows[] = {
      {"title", "Ravelmoor"},
      {"two", "a \nb"},  // "\n" is a space and a line feed
      {"", "empty key"},
      {"key ", "with space"},  // a trailing space makes another key
      {"key", "without space"},
      {"dup", "first"},  // the first definition wins
      {"eq", "x=y"},
      {"last", "no line end"},
      {"a line without an equals sign", "(none)"},
      {"missing", "(none)"},
  };
  for (const Row& r : rows) EXPECT_EQ(Get(r.key), r.want) << "[" << r.key << "]";
  EXPECT_STREQ(GetLangString(HashString("missing")), "<NULL>");
  EXPECT_EQ(GetLangString(0), nullptr);
  EXPECT_FALSE(IsCyrillicFont());
}

TEST_F(StringsTest, LanguageBeforeEnglishAndManySwitches) {
  const char* languages[] = {"German", "english", "Russian", "ENGLISH", "german"};
  // Twenty rounds pass through the five names four times; a text left over from the round before
  // would show up under "both" or "title".
  for (int i = 0; i < 20; ++i) {
    const char* lang = languages[i % 5];
    UnloadLanguage();
    LoadLanguage(lang);
    std::string l = lang;
    bool german = l == "German" || l == "german";
    bool russian = l == "Russian";
    EXPECT_EQ(Get("both"), german ? "Deutsch beide" : russian ? "\xC4\xE0" : "English both") << lang;
    EXPECT_EQ(Get("title"), german ? "Ravelmoor DE" : "Ravelmoor") << lang;
    EXPECT_EQ(Get("only english"), "Only in English") << lang;  // English fills the gaps
    EXPECT_EQ(IsCyrillicFont(), russian) << lang;
  }
}

TEST_F(StringsTest, TextsLastUntilUnload) {
  LoadLanguage("German");
  const char* german = GetLangString(HashString("both"));
  // The second load changes what a lookup finds, but the German text must stay in memory, because
  // a pointer handed out earlier is valid until UnloadLanguage.
  LoadLanguage("English");  // over it, without unloading
  EXPECT_STREQ(german, "Deutsch beide");
  EXPECT_EQ(Get("both"), "English both");
}

TEST_F(StringsTest, UnsafeNamesFullTablesAndNothingLoaded) {
  EXPECT_STREQ(GetLangString(HashString("title")), "<NULL>");  // before any load
  // A name with a path in it is refused, yet the English texts are still loaded.
  LoadLanguage("../misc/German");
  EXPECT_EQ(Get("both"), "English both");
  EXPECT_NE(testutil::ReadText(dir_ / "initlog.txt").find("refused language name [../misc/German]"), std::string::npos);
  UnloadLanguage();
  EXPECT_EQ(Get("title"), "(none)");

  std::string big;
  for (int i = 0; i < 4000; ++i) big += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  testutil::WriteText(dir_ / "misc/Big.txt", big);
  LoadLanguage("Big");  // more keys than the table takes: the rest are left out, no hang
  EXPECT_EQ(Get("k0"), "v0");
  EXPECT_EQ(Get("k3999"), "(none)");
  EXPECT_EQ(Get("title"), "(none)");  // English found the table full too
  EXPECT_NE(testutil::ReadText(dir_ / "initlog.txt").find("string table full: "), std::string::npos);
}

}  // namespace
