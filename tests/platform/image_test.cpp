/*
 * Checks the image decoders pixel by pixel against ImageMagick, then with hand-made bytes whose
 * right answer can be worked out on paper. The fixture draws one source picture for the whole
 * suite; Make converts it into each format of the case table, and ExpectSame decodes the result
 * and compares it with what Reference gets from the convert tool. The same table feeds the damage
 * test, which cuts and scrambles the files. The tests outside the fixture run no tool and cover
 * header limits, row order, colour keying and resizing.
 */
#include "platform/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/temp_dir.h"

namespace {

using testutil::ReadFile;


// ImageMagick's own reading of a file, in the standard orientation, as RGBA bytes.
bool Reference(const std::string& file, int w, int h, std::vector<uint8_t>* rgba) {
  std::string ref = file + ".rgba";
  if (testutil::Run("convert '" + file + "' -auto-orient -depth 8 rgba:'" + ref + "'") != 0) return false;
  *rgba = ReadFile(ref);
  // The size is the check on the decoder's width and height: 37 x 23 must give 37 * 23 * 4 = 3404
  // bytes, so a wrong pixel count fails here before any pixel is compared.
  return rgba->size() == size_t(w) * size_t(h) * 4;
}

void ExpectSame(const std::string& file, int tolerance) {
  std::vector<uint8_t> bytes = ReadFile(file);
  ASSERT_FALSE(bytes.empty()) << file;
  plat::Image img;
  std::string why;
  ASSERT_TRUE(plat::DecodeImage(bytes.data(), bytes.size(), &img, &why)) << file << ": " << why;
  std::vector<uint8_t> ref;
  ASSERT_TRUE(Reference(file, img.width, img.height, &ref)) << file;
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    int d = std::abs(int(ref[i]) - int(img.rgba[i]));
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  // With four bytes to a pixel, byte 150 is reported as pixel 37, channel 2: the blue of the first
  // pixel in the second row of a picture 37 wide.
  EXPECT_LE(worst, tolerance) << file << " differs at pixel " << worstAt / 4 << " channel " << worstAt % 4;
}

struct FileCase {
  const char* options;
  const char* file;
  int tolerance;
};
// A new row must suit both tests that walk this table: it is compared with ImageMagick, and it
// must also be longer than 64 bytes and, unless it is a JPEG, fail to decode when cut. JPEG rows
// allow a difference of 3 because two decoders may round differently.
const FileCase kFileCases[] = {
    {"-type TrueColorAlpha", "bl32.tga", 0},
    {"-alpha off -type TrueColor -orient TopLeft", "tl24.tga", 0},
    {"-type TrueColorAlpha -compress RLE", "rle32.tga", 0},
    {"-alpha off -type TrueColor -compress RLE -orient TopLeft", "rletl24.tga", 0},
    {"-alpha off -colorspace gray -type Grayscale", "grey.tga", 0},
    {"-alpha off -colors 50 -type Palette", "map.tga", 0},
    {"-alpha off -colors 50 -type Palette -compress RLE", "maprle.tga", 0},
    {"-alpha off -type TrueColor", "rgb24.bmp", 0},
    {"-type TrueColorAlpha", "argb32.bmp", 0},
    {"-alpha off -colors 40 -type Palette", "pal8.bmp", 0},
    {"-alpha off -type TrueColor", "bmp3:v3.bmp", 0},
    {"", "png32:alpha.png", 0},
    {"-depth 8 -depth 16", "png64:deep.png", 0},  // 8-bit values widened: no rounding question
    {"-colors 30", "png8:pal.png", 0},
    {"-alpha off -colorspace gray", "grey.png", 0},
    {"-interlace PNG", "png32:interlaced.png", 0},
    {"-alpha off -quality 92", "photo.jpg", 3},
    {"-alpha off -colorspace gray -quality 90", "grey.jpg", 3},
    {"-alpha off -interlace JPEG -quality 85", "progressive.jpg", 3},
    {"-define dds:compression=dxt1 -define dds:mipmaps=0", "dxt1.dds", 0},
    {"-define dds:compression=dxt5 -define dds:mipmaps=0", "dxt5.dds", 0},
    {"-define dds:compression=none -define dds:mipmaps=0", "plain.dds", 0},
    {"-define dds:compression=dxt5", "mips.dds", 0},
};

class ImageFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testutil::TempDir();
    // A busy picture with a varying alpha channel, odd-sized so rows need padding.
    ASSERT_EQ(testutil::Run("cd " + dir_->path() +
                  " && convert -size 37x23 -seed 7 plasma:fractal \\( -size 37x23 -seed 3 plasma:fractal"
                  " -colorspace gray \\) -alpha off -compose copy_opacity -composite src.png"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A name may carry an ImageMagick format prefix: for png8:pal.png the tool gets the whole
  // string, while the returned path ends in pal.png, the file it really writes.
  static std::string Make(const std::string& options, const std::string& out) {
    std::string path = *dir_ / out;
    std::string target = out;
    size_t colon = out.find(':');
    if (colon != std::string::npos) path = *dir_ / out.substr(colon + 1);
    EXPECT_EQ(testutil::Run("cd " + dir_->path() + " && convert src.png " + options + " " + target), 0) << out;
    return path;
  }
  static testutil::TempDir* dir_;
};
testutil::TempDir* ImageFiles::dir_ = nullptr;

TEST_F(ImageFiles, AgreeWithImageMagick) {
  for (const FileCase& c : kFileCases) ExpectSame(Make(c.options, c.file), c.tolerance);
}

// DDS header for a compressed 8 x 8 surface, followed by random blocks, so every block
// mode (three-colour with transparency, both alpha interpolations) is met.
std::vector<uint8_t> RandomDds(const char* fourCC, size_t blockBytes, uint32_t seed) {
  std::vector<uint8_t> f(128, 0);
  // Offsets count from the start of the file, magic included. The copy keeps the host's byte
  // order, so these little-endian fields rely on a little-endian host.
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  std::memcpy(&f[0], "DDS ", 4);
  put32(4, 124);
  put32(8, 0x1007);  // caps, height, width, pixel format
  put32(12, 12);     // height
  put32(16, 8);      // width
  put32(76, 32);
  put32(80, 0x4);
  std::memcpy(&f[84], fourCC, 4);
  put32(108, 0x1000);
  std::mt19937 rng(seed);
  // The surface is 8 wide and 12 high, thus 2 x 3 blocks of 4 x 4 pixels: 48 bytes for DXT1, 96
  // for DXT3 and DXT5.
  for (size_t i = 0; i < 2 * 3 * blockBytes; ++i) f.push_back(uint8_t(rng()));
  return f;
}

TEST_F(ImageFiles, EveryDxtBlockModeAgreesWithImageMagick) {
  struct Case {
    const char* fourCC;
    size_t blockBytes;
  };
  const Case cases[] = {{"DXT1", 8}, {"DXT3", 16}, {"DXT5", 16}};
  for (const Case& c : cases)
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::string path = *dir_ / (std::string(c.fourCC) + std::to_string(seed) + ".dds");
      ASSERT_TRUE(testutil::WriteFile(path, RandomDds(c.fourCC, c.blockBytes, seed)));
      ExpectSame(path, 0);
    }
}

TEST_F(ImageFiles, TruncatedAndScrambledFilesFailCleanly) {
  std::mt19937 rng(99);
  for (const FileCase& c : kFileCases) {
    std::string path = Make(c.options, c.file);
    std::string name = path.substr(path.rfind('/') + 1);
    std::vector<uint8_t> whole = ReadFile(path);
    ASSERT_GT(whole.size(), 64u) << name;
    plat::Image img;
    std::string why;
    // A TGA header is 18 bytes, so the second cut leaves a TGA with a whole header and nothing
    // after it.
    for (size_t cut : {size_t(10), size_t(18), whole.size() / 2, whole.size() * 3 / 4}) {
      std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
      bool ok = plat::DecodeImage(part.data(), part.size(), &img, &why);
      // A cut JPEG may still decode (libjpeg fills the rest); nothing else may.
      if (name.find(".jpg") == std::string::npos) {
        EXPECT_FALSE(ok) << name << " cut at " << cut;
      }
    }
    for (int round = 0; round < 60; ++round) {  // must never crash or read out of bounds
      std::vector<uint8_t> bad = whole;
      // Damage stays within the first 200 bytes to hit the headers often. The decoder's result is
      // ignored below, because a file with a changed pixel value can still be valid.
      for (int k = 0; k < 4; ++k) bad[rng() % std::min<size_t>(bad.size(), 200)] = uint8_t(rng());
      plat::DecodeImage(bad.data(), bad.size(), &img, &why);
    }
  }
}

TEST(Image, HeadersAreCheckedBeforeAllocating) {
  // A TGA that claims 65535 x 65535 pixels with no data behind the header.
  uint8_t tga[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 8};
  plat::Image img;
  std::string why;
  // At four bytes a pixel this size asks for about 17 billion bytes, more than 32 bits can count,
  // so the claim has to be refused from the header alone.
  EXPECT_FALSE(plat::DecodeTga(tga, sizeof tga, &img, &why));
  tga[12] = 100, tga[13] = 0, tga[14] = 100, tga[15] = 0;  // plausible size, data missing
  EXPECT_FALSE(plat::DecodeTga(tga, sizeof tga, &img, &why));
  EXPECT_NE(why.find("truncated"), std::string::npos);
  EXPECT_TRUE(img.rgba.empty());
}

TEST(Image, HandMadeTgaOriginsFollowTheFormat) {
  // 2 x 2, stored bottom row first unless descriptor bit 5 is set.
  std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
                            255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
  plat::Image img;
  std::string why;
  // Pixels are stored blue, green, red, so the file holds blue and red, then green and white. Read
  // bottom row first, green and white land on top; alpha comes out as 255 since 24-bit pixels
  // carry none.
  ASSERT_TRUE(plat::DecodeTga(f.data(), f.size(), &img, &why));
  EXPECT_EQ(img.Argb(0, 0), 0xFF00FF00u);
  EXPECT_EQ(img.Argb(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(img.Argb(0, 1), 0xFF0000FFu);
  f[17] = 0x20;
  ASSERT_TRUE(plat::DecodeTga(f.data(), f.size(), &img, &why));
  EXPECT_EQ(img.Argb(0, 0), 0xFF0000FFu);
  EXPECT_EQ(img.Argb(1, 0), 0xFFFF0000u);
}

TEST(Image, ColourKeyAndResize) {
  plat::Image img;
  img.width = 4;
  img.height = 2;
  const uint32_t px[8] = {0xFF00FF00u, 0xFF00FE00u, 0x8000FF00u, 0xFF00FF00u,
                          0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu};
  for (uint32_t c : px) img.rgba.insert(img.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
  plat::ApplyColourKey(&img, 0xFF00FF00u);
  EXPECT_EQ(img.Argb(0, 0), 0u);           // opaque pure green: transparent black
  EXPECT_EQ(img.Argb(1, 0), 0xFF00FE00u);  // near green stays
  EXPECT_EQ(img.Argb(2, 0), 0x8000FF00u);  // translucent green stays
  EXPECT_EQ(img.Argb(3, 0), 0u);

  plat::Image half = plat::ResizeImage(img, 2, 1);  // averages each 2 x 2 block
  ASSERT_EQ(half.rgba.size(), 8u);
  // This block holds 0x8000FF00, the keyed 0, black and white. Alpha is (128 + 0 + 255 + 255) / 4
  // = 159.5, green 510 / 4 = 127.5, red and blue 63.75; rounded with halves up they give A0, 80
  // and 40. Colour is averaged without weighting by alpha.
  EXPECT_EQ(half.Argb(1, 0), 0xA0408040u);
  plat::Image grown = plat::ResizeImage(half, 8, 4);
  EXPECT_EQ(grown.width, 8);
  EXPECT_EQ(grown.Argb(0, 0), half.Argb(0, 0));  // the corners keep their colour
  EXPECT_EQ(grown.Argb(7, 3), half.Argb(1, 0));
}

}  // namespace
