// The generated interface data: repeatable, readable by tools nobody here wrote, and
// complete for what the game looks up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/hash.h"
#include "tools/world_data.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string MakeTempDir() {
  char tmpl[] = "/tmp/ravelmoor-mkdata-XXXXXX";
  char* d = mkdtemp(tmpl);
  return d ? d : "";
}

// Output of a shell command, and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Decoded by ImageMagick, not by our own code.
Pixels Decode(const std::string& path) {
  Pixels p;
  std::string size = Shell("identify -format '%w %h' " + Quote(path));
  std::istringstream(size) >> p.width >> p.height;
  std::string raw = Shell("convert " + Quote(path) + " -auto-orient -depth 8 rgba:-");
  p.rgba.assign(raw.begin(), raw.end());
  if (p.rgba.size() != size_t(p.width) * p.height * 4) p = Pixels{};
  return p;
}

class InterfaceData : public ::testing::Test {
 protected:
  // The folder the tests of this build share; only the determinism test makes another.
  static void SetUpTestSuite() { first_ = worlddata::WorldData().string(); }
  static void Generate(std::string* dir) {
    *dir = MakeTempDir();
    int status = -1;
    std::string out = Shell(std::string(RAVELMOOR_MKDATA) + " " + Quote(*dir) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!second_.empty()) fs::remove_all(second_, ec);
  }
  static std::string File(const std::string& rel) { return first_ + "/" + rel; }

  static std::string first_, second_;
};

std::string InterfaceData::first_;
std::string InterfaceData::second_;

std::map<std::string, std::pair<uintmax_t, uint32_t>> Digest(const std::string& root) {
  std::map<std::string, std::pair<uintmax_t, uint32_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // The shared folder also holds the stamp and the logs of tests that ran in it.
    const fs::path rel = fs::relative(e.path(), root);
    const std::string top = rel.has_parent_path() ? "" : rel.string();
    if (!e.is_regular_file() || top == worlddata::kStampFile || top == "errors.txt" || top.rfind("initlog", 0) == 0)
      continue;
    std::vector<uint8_t> bytes = test::ReadBytes(e.path().string());
    out[fs::relative(e.path(), root).string()] = {bytes.size(), Crc32(bytes.data(), bytes.size())};
  }
  return out;
}

TEST_F(InterfaceData, TwoRunsGiveIdenticalFolders) {
  Generate(&second_);
  auto a = Digest(first_), b = Digest(second_);
  ASSERT_FALSE(a.empty());
  for (const auto& [name, d] : a) {
    auto it = b.find(name);
    ASSERT_NE(it, b.end()) << name << " is missing from the second run";
    EXPECT_EQ(d, it->second) << name << " differs between runs";
  }
  EXPECT_EQ(a.size(), b.size());
}

enum class Alpha { kYes, kNo };

struct ImageCase {
  const char* path;
  int width, height;
  Alpha alpha;
};

TEST_F(InterfaceData, ImageMagickReadsEveryImageWithItsSizeAndAlpha) {
  const ImageCase cases[] = {
      // The eleven common textures.
      {"misc/mousepointer.tga", 32, 32, Alpha::kYes},
      {"misc/mouse_nsew.tga", 32, 32, Alpha::kYes},
      {"misc/mouse_ns.tga", 32, 32, Alpha::kYes},
      {"misc/mouse_ew.tga", 32, 32, Alpha::kYes},
      {"misc/mouse_rot.tga", 32, 32, Alpha::kYes},
      {"misc/arrowup.tga", 32, 32, Alpha::kYes},
      {"misc/arrowdn.tga", 32, 32, Alpha::kYes},
      {"misc/arrow.tga", 32, 32, Alpha::kYes},
      {"misc/arrowr.tga", 32, 32, Alpha::kYes},
      {"misc/cr_desktop.jpg", 1024, 768, Alpha::kNo},
      {"misc/lr_desktop.png", 1024, 768, Alpha::kNo},
      // Group 0: loaded without a colour key, so the TGAs carry alpha.
      {"misc/edge_round_alpha.tga", 64, 64, Alpha::kYes},
      {"misc/edge_round_alpha_neg.tga", 64, 64, Alpha::kYes},
      {"misc/edge_round_solid.tga", 64, 64, Alpha::kYes},
      {"misc/edge_round_solid_neg.tga", 64, 64, Alpha::kYes},
      {"misc/round_doughnut.tga", 64, 64, Alpha::kYes},
      {"misc/round_doughnut_hole.tga", 64, 64, Alpha::kYes},
      {"misc/round_button.tga", 64, 64, Alpha::kYes},
      {"misc/round_button_in.tga", 64, 64, Alpha::kYes},
      {"misc/cr_bar.jpg", 64, 32, Alpha::kNo},
      {"misc/cr_bar_end.tga", 64, 32, Alpha::kYes},
      {"misc/cr_bar_in.jpg", 64, 32, Alpha::kNo},
      {"misc/cursor.tga", 8, 8, Alpha::kYes},
      {"misc/disk.tga", 64, 64, Alpha::kYes},
      // Fonts.
      {"misc/text.tga", 256, 256, Alpha::kYes},
      {"misc/text2.tga", 512, 512, Alpha::kYes},
      {"misc/text_cyr.tga", 512, 512, Alpha::kYes},
      // Screens, results, map view.
      {"misc/mm_desktop.jpg", 1152, 960, Alpha::kNo},
      {"misc/ps_desktop.jpg", 1024, 768, Alpha::kNo},
      {"misc/mpg_desktop.jpg", 1024, 768, Alpha::kNo},
      {"misc/es_desktop.jpg", 1024, 768, Alpha::kNo},
      {"misc/cs_desktop.jpg", 1024, 768, Alpha::kNo},
      {"misc/mps_desktop.jpg", 1024, 768, Alpha::kNo},
      {"misc/qr.jpg", 1024, 768, Alpha::kNo},
      {"misc/resultboard.tga", 512, 80, Alpha::kYes},
      {"misc/tab_ma.tga", 32, 32, Alpha::kYes},
      {"misc/cr_play.tga", 32, 32, Alpha::kYes},
      {"misc/zoomminus.tga", 32, 32, Alpha::kYes},
      {"misc/mapcircle.tga", 64, 64, Alpha::kYes},
      {"misc/mapline.tga", 32, 32, Alpha::kYes},
      {"misc/compass.tga", 256, 256, Alpha::kYes},
      {"misc/needle.tga", 128, 128, Alpha::kYes},
      {"misc/clue.tga", 256, 32, Alpha::kYes},
      {"misc/cluehead.tga", 256, 32, Alpha::kYes},
      {"misc/cluetail.tga", 256, 96, Alpha::kYes},
      {"misc/cluec.tga", 128, 96, Alpha::kYes},
      {"misc/clued.tga", 256, 256, Alpha::kYes},
      {"misc/cluee.tga", 128, 160, Alpha::kYes},
      {"misc/clueg.tga", 256, 256, Alpha::kYes},
      {"flags/Sweden.tga", 64, 40, Alpha::kYes},
  };
  // One identify over every image of the folders, so each file is shown readable.
  std::string out = Shell("cd " + Quote(first_) + " && identify -format '%i %w %h %A\\n' misc/*.tga misc/*.jpg misc/*.png flags/*.tga 2>&1");
  std::map<std::string, std::string> seen;
  for (const std::string& line : test::Lines(out)) {
    std::istringstream in(line);
    std::string name, rest;
    in >> name;
    std::getline(in, rest);
    seen[name] = rest;
  }
  for (const auto& e : fs::directory_iterator(File("misc"))) {
    std::string ext = e.path().extension().string();
    if (ext == ".tga" || ext == ".jpg" || ext == ".png") {
      EXPECT_TRUE(seen.count("misc/" + e.path().filename().string())) << e.path() << ": " << out;
    }
  }
  for (const ImageCase& c : cases) {
    auto it = seen.find(c.path);
    ASSERT_NE(it, seen.end()) << c.path;
    std::ostringstream want;
    want << " " << c.width << " " << c.height << " " << (c.alpha == Alpha::kYes ? "True" : "False");
    EXPECT_EQ(it->second, want.str()) << c.path;
  }
}

TEST_F(InterfaceData, TheFlatFillTextureIsOpaqueWhite) {
  Pixels p = Decode(File("misc/cursor.tga"));
  ASSERT_GT(p.width, 0);
  for (size_t i = 0; i < p.rgba.size(); ++i) ASSERT_EQ(p.rgba[i], 255) << "byte " << i;
}

// Backgrounds are loaded with opaque pure green as the transparent colour.
TEST_F(InterfaceData, ColourKeyedPicturesHaveNoPureGreen) {
  for (const char* f : {"misc/mm_desktop.jpg", "misc/ps_desktop.jpg", "misc/mpg_desktop.jpg", "misc/es_desktop.jpg",
                        "misc/cs_desktop.jpg", "misc/mps_desktop.jpg", "misc/cr_desktop.jpg", "misc/lr_desktop.png",
                        "misc/qr.jpg", "misc/resultboard.tga"}) {
    Pixels p = Decode(File(f));
    ASSERT_GT(p.width, 0) << f;
    int green = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4)
      if (p.rgba[i] == 0 && p.rgba[i + 1] == 255 && p.rgba[i + 2] == 0 && p.rgba[i + 3] == 255) ++green;
    EXPECT_EQ(green, 0) << f;
  }
}

// Coverage (alpha sum) of one 32 x 32 cell of a fixed-cell font sheet, and its top row's.
struct CellInk {
  long total = 0, topRow = 0;
};

CellInk Ink(const Pixels& sheet, int code, int x0 = -1, int y0 = -1, int w = 32, int h = 32) {
  CellInk ink;
  if (x0 < 0) {
    x0 = (code & 15) * 32;
    y0 = (code >> 4) * 32;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int a = sheet.At(x0 + x, y0 + y)[3];
      ink.total += a;
      if (y == 0) ink.topRow += a;
    }
  return ink;
}

TEST_F(InterfaceData, FontSheetsPlaceGlyphsByCodeBelowEachCellsTopRow) {
  Pixels western = Decode(File("misc/text2.tga")), cyrillic = Decode(File("misc/text_cyr.tga"));
  ASSERT_EQ(western.width, 512);
  ASSERT_EQ(cyrillic.width, 512);
  for (int c = 0; c < 256; ++c) {
    // The text quads skip the top row of a cell: nothing may be drawn there.
    EXPECT_EQ(Ink(western, c).topRow, 0) << "code " << c;
    EXPECT_EQ(Ink(cyrillic, c).topRow, 0) << "code " << c;
  }
  for (int c : {0x20, 0x00, 0x01, 0x0A, 0xA0}) EXPECT_EQ(Ink(western, c).total, 0) << "code " << c;
  for (int c = '!'; c <= '~'; ++c) {
    EXPECT_GT(Ink(western, c).total, 255 * 10) << "code " << c;
    // ASCII is the same in both code pages.
    EXPECT_EQ(Ink(western, c).total, Ink(cyrillic, c).total) << "code " << c;
  }
  // Latin-1 letters in one sheet, Windows-1251 Cyrillic in the other: 0xC6 is Æ and Ж,
  // 0xD6 is Ö and Ц; both sheets have a glyph there and the glyphs differ.
  for (int c : {0xC0, 0xC6, 0xD6, 0xE9, 0xF6, 0xFF}) {
    EXPECT_GT(Ink(western, c).total, 255 * 10) << "code " << c;
    EXPECT_GT(Ink(cyrillic, c).total, 255 * 10) << "code " << c;
    EXPECT_NE(Ink(western, c).total, Ink(cyrillic, c).total) << "code " << c;
  }
}

TEST_F(InterfaceData, MapGlyphAtlasHasLettersDigitsAndTheDecimalPoint) {
  Pixels atlas = Decode(File("misc/text.tga"));
  ASSERT_EQ(atlas.width, 256);
  // Letters and digits ten to a row in 24 x 32 cells, each glyph 22 x 30 at (+2, +2).
  for (int i = 0; i < 62; ++i) {
    int x = (i % 10) * 24 + 2, y = (i / 10) * 32 + 2;
    EXPECT_GT(Ink(atlas, 0, x, y, 22, 30).total, 255 * 10) << "index " << i;
  }
  // Nothing between the glyph boxes of the first row.
  EXPECT_EQ(Ink(atlas, 0, 0, 0, 2, 32).total, 0);
  EXPECT_EQ(Ink(atlas, 0, 0, 0, 240, 2).total, 0);
  // The decimal point the description sheet cuts out of the '.' glyph.
  EXPECT_GT(Ink(atlas, 0, 20, 240, 9, 11).total, 255 * 8);
}

TEST_F(InterfaceData, SymbolAtlasesLeaveCellZeroBlank) {
  const struct {
    const char* path;
    int cells;
  } atlases[] = {{"misc/cluec.tga", 12}, {"misc/clued.tga", 64}, {"misc/cluee.tga", 20}, {"misc/clueg.tga", 64}};
  for (const auto& a : atlases) {
    Pixels p = Decode(File(a.path));
    ASSERT_GT(p.width, 0) << a.path;
    EXPECT_EQ(Ink(p, 0, 0, 0).total, 0) << a.path;
    int drawn = 0;
    int cols = p.width / 32;
    for (int i = 1; i < a.cells; ++i)
      if (Ink(p, 0, (i % cols) * 32, (i / cols) * 32).total > 0) ++drawn;
    EXPECT_GE(drawn, a.cells / 2) << a.path;
  }
  // The map paper is cut from a plain strip of the empty row.
  Pixels row = Decode(File("misc/clue.tga"));
  ASSERT_EQ(row.width, 256);
  const uint8_t* ref = row.At(26, 10);
  for (int y = 10; y < 22; ++y)
    for (int x = 26; x < 28; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(row.At(x, y)[c], ref[c]) << x << "," << y;
  EXPECT_EQ(ref[3], 255);
}

// Key lines of a string file: key -> value.
std::vector<std::pair<std::string, std::string>> ReadStrings(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : test::Lines(test::ReadText(path))) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) out.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  return out;
}

std::string Conversions(const std::string& text) {
  static const std::regex conv("%[-+ #0-9.]*[diouxXcsfgeEp%]");
  std::string out;
  for (std::sregex_iterator it(text.begin(), text.end(), conv), end; it != end; ++it) out += it->str();
  return out;
}

TEST_F(InterfaceData, EveryStringKeyConstantHasAnEnglishEntry) {
  std::string header = test::ReadText(std::string(RAVELMOOR_SOURCE_DIR) + "/src/services/string_keys.h");
  // Declaration lines only; the header's comments show the form with a made-up value.
  static const std::regex constant("^(inline )?constexpr uint32_t (kStr\\w+) = 0x([0-9A-Fa-f]{8})u;");
  std::map<uint32_t, std::string> wanted;
  for (const std::string& line : test::Lines(header)) {
    std::smatch m;
    if (std::regex_search(line, m, constant)) wanted[uint32_t(std::stoul(m[3].str(), nullptr, 16))] = m[2].str();
  }
  ASSERT_GT(wanted.size(), 100u);

  std::map<uint32_t, std::string> english;
  for (const auto& [key, value] : ReadStrings(File("misc/English.txt"))) {
    for (char c : key) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << key;
    uint32_t h = HashString(key.c_str());
    EXPECT_FALSE(english.count(h)) << "two keys hash to " << std::hex << h << ": " << key;
    english[h] = value;
  }
  for (const auto& [hash, name] : wanted) EXPECT_TRUE(english.count(hash)) << name << " has no entry";

  // Texts fixed by meaning: the player file stores the compass entry's text and reads it
  // back by these words.
  auto text = [&](const char* name) {
    for (const auto& [hash, n] : wanted)
      if (n == name) return english[hash];
    return std::string("?");
  };
  EXPECT_EQ(text("kStrCompassRight"), "Right");
  EXPECT_EQ(text("kStrCompassNone"), "none");

  // A translation is printed with the same arguments as the English text.
  for (const auto& [key, value] : ReadStrings(File("misc/German.txt"))) {
    uint32_t h = HashString(key.c_str());
    ASSERT_TRUE(english.count(h)) << key << " is only in German.txt";
    EXPECT_EQ(Conversions(value), Conversions(english[h])) << key;
  }
}

TEST_F(InterfaceData, HelpTipTokensNameKeyBindingActions) {
  // The hashes by which the tips name actions; any other token would name the run key.
  const std::set<uint32_t> actions = {0x604DAAE4, 0x92773890, 0x1E9E9F85, 0x0E1EF32D, 0x83255F8C, 0x9E2C8405,
                                      0x994B4074, 0x6E5E9601, 0x2992EE9C, 0x359998E9, 0xAF808A69, 0xDB1516EA,
                                      0x37221D2A, 0x39222050, 0xCB39AE60, 0x3DCD6B16, 0x2279D8CB, 0xE50883BA};
  const std::set<uint32_t> tips = {0x35ED5C5C, 0xDAAFE8E9, 0x4A419051, 0xE235A733, 0x4FDD48D0};
  int tokens = 0;
  for (const auto& [key, value] : ReadStrings(File("misc/English.txt"))) {
    if (!tips.count(HashString(key.c_str()))) continue;
    for (size_t i = value.find('%'); i != std::string::npos; i = value.find('%', i + 1)) {
      size_t end = value.find('%', i + 1);
      ASSERT_NE(end, std::string::npos) << value;
      std::string token = value.substr(i + 1, end - i - 1);
      EXPECT_TRUE(actions.count(HashString(token.c_str()))) << token;
      EXPECT_LE(token.size(), 51u);
      ++tokens;
      i = end;
    }
  }
  EXPECT_GE(tokens, 4);
}

TEST_F(InterfaceData, NamesAndPlayerFilesFitTheGame) {
  std::vector<std::string> lines = test::Lines(test::ReadText(File("misc/names.txt")));
  ASSERT_EQ(lines.size() % 3, 0u);
  std::set<std::string> names;
  for (size_t i = 0; i < lines.size(); i += 3) {
    EXPECT_NE(lines[i][0], '/');
    names.insert(lines[i]);
    EXPECT_TRUE(fs::exists(File("flags/" + lines[i + 1] + ".tga"))) << lines[i + 1];
  }
  // The board draws up to 29 opponents, all with different names.
  EXPECT_GE(names.size(), 29u);
  EXPECT_EQ(names.size(), lines.size() / 3);

  struct Player {
    const char* file;
    const char* editlock;
  };
  for (const Player& p : {Player{"players/Tamsel.txt", "editlock=0"}, Player{"players/Locked.txt", "editlock=1"},
                          Player{"players/monkey.txt", "editlock=0"}}) {
    std::vector<std::string> l = test::Lines(test::ReadText(File(p.file)));
    ASSERT_GE(l.size(), 3u) << p.file;
    // The first line of a section file is never read.
    EXPECT_EQ(l[0], "") << p.file;
    EXPECT_EQ(l[1], "=player=") << p.file;
    EXPECT_TRUE(test::Contains(l, p.editlock)) << p.file;
    for (const std::string& kv : l) {
      if (kv.rfind("country=", 0) == 0) {
        EXPECT_TRUE(fs::exists(File("flags/" + kv.substr(8) + ".tga"))) << kv;
      }
    }
  }
  EXPECT_TRUE(test::Contains(test::Lines(test::ReadText(File("players/Tamsel.txt"))), "name=Tamsel"));
}

TEST_F(InterfaceData, SoxAcceptsEverySoundAsShortPcm) {
  const char* sounds[] = {"click", "goal", "beep1", "beep2", "beep3", "land", "hit", "footstep", "footstepwater",
                          "swim", "bush1", "bush2", "bush3", "bush4", "chippy", "birds", "crickets", "rain"};
  for (const char* s : sounds) {
    std::string path = File(std::string("sounds/") + s + ".wav");
    int status = -1;
    std::string info = Shell("sox --i " + Quote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("16-bit Signed Integer PCM"), std::string::npos) << s << ": " << info;
    double seconds = std::atof(Shell("sox --i -D " + Quote(path)).c_str());
    EXPECT_GT(seconds, 0.02) << s;
    EXPECT_LT(seconds, 5.0) << s;
  }
}

}  // namespace
