/*
 * Writes small terrains in several file forms, loads them with LoadT3D and checks what ends up in
 * the global texList. LoaderTest supplies a data folder with one-byte texture files, which is
 * enough because the disk texture hook only asks whether a file exists; SplitTest adds a large
 * grid for region files. Loading appends to texList, so ReleaseTexList comes between loads whose
 * results must not mix. A failing load is checked by its return value and, for bad contents, by a
 * phrase in a log.
 */
#include "world/t3d_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/log.h"
#include "services/hash.h"
#include "services/texture_cache.h"
#include "world/t3d_fixture.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

// A plane, so the height between grid points is known whichever triangle a point falls in; at (32,
// 32) it is 10 + 3.2 + 1.6 = 14.8.
float Slope(float x, float z) { return 10 + 0.1f * x + 0.05f * z; }

// Two textures: a sloping ground quad and a water quad, with varied triangle fields.
std::vector<FixTexture> TwoTextures() {
  FixTexture g = MakeGrid("grass.jpg", 2, 32, 0, 0, Slope);
  for (size_t i = 0; i < g.tris.size(); ++i) {
    // Values vary between triangles yet stay within what each format can carry: density runs from
    // 3 to 10 and class is 0 or 1, inside the low nibble, and the angle stays 0, since text and
    // versions below 4 hold neither layer 1 nor an angle.
    g.tris[i].undergrowth = uint8_t(i + 1);
    g.tris[i].kinds = uint8_t(0x10 >> i);
    g.tris[i].density = uint8_t(3 + i);
    g.tris[i].cls = uint8_t(i % 2);
    g.tris[i].flags = uint8_t(2 * i);
  }
  for (size_t i = 0; i < g.points.size(); ++i) g.points[i].colour = 0xff000000u | uint32_t(i * 0x010203);
  FixTexture w = MakeGrid("water.png", 1, 64, 0, 0, [](float, float) { return 12.0f; }, kTinWater);
  // The text form computes the detail coordinates; give the binary forms the same.
  for (FixTexture* t : {&g, &w})
    for (FixPoint& p : t->points) {
      // At x = 32 this gives 8, while versions 1 and 2 compute 32 / 8 = 4; hence the separate
      // detail check in the version test.
      p.du = std::fmod(p.x, 512.0f) * 0.25f;
      p.dv = std::fmod(p.z, 512.0f) * 0.25f;
    }
  return {g, w};
}

struct LoaderTest : ::testing::Test {
  TempDataDir dir;
  void SetUp() override {
    dir.Touch("maps/demo/grass.jpg");
    dir.Touch("maps/demo/water.png");
    dir.Touch("maps/demo/control.jpg");
    dir.Touch("maps/demo/clip_me.tga");
  }
  bool Load(const std::string& file, bool mapObjects = false) {
    return LoadT3D("maps/demo", file.c_str(), mapObjects, 0);
  }
};

// Compares with exact equality, derived values such as planes and bounds included. The size
// assertions leave this helper before a shorter list could be indexed past its end; detailToo is
// off for forms that compute other detail coordinates.
void ExpectSameStore(const std::vector<TinTexture>& a, const std::vector<TinTexture>& b, bool detailToo) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t e = 0; e < a.size(); ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(a[e].name, b[e].name);
    EXPECT_EQ(a[e].flags, b[e].flags);
    EXPECT_EQ(a[e].drawable, b[e].drawable);
    EXPECT_EQ(a[e].minX, b[e].minX);
    EXPECT_EQ(a[e].maxZ, b[e].maxZ);
    ASSERT_EQ(a[e].points.size(), b[e].points.size());
    ASSERT_EQ(a[e].triangles.size(), b[e].triangles.size());
    for (size_t i = 0; i < a[e].points.size(); ++i) {
      const TinPoint &p = a[e].points[i], &q = b[e].points[i];
      EXPECT_EQ(p.x, q.x);
      EXPECT_EQ(p.y, q.y);
      EXPECT_EQ(p.z, q.z);
      EXPECT_EQ(p.u, q.u);
      EXPECT_EQ(p.v, q.v);
      EXPECT_EQ(p.colour, q.colour);
      if (detailToo) {
        EXPECT_EQ(p.detailU, q.detailU);
        EXPECT_EQ(p.detailV, q.detailV);
      }
    }
    for (size_t i = 0; i < a[e].triangles.size(); ++i) {
      const TinTriangle &s = a[e].triangles[i], &t = b[e].triangles[i];
      EXPECT_EQ(s.i0, t.i0);
      EXPECT_EQ(s.i1, t.i1);
      EXPECT_EQ(s.i2, t.i2);
      EXPECT_EQ(s.undergrowth, t.undergrowth);
      EXPECT_EQ(s.undergrowthKinds, t.undergrowthKinds);
      EXPECT_EQ(s.forestDensity, t.forestDensity);
      EXPECT_EQ(s.forestClass, t.forestClass);
      EXPECT_EQ(s.forestAngle, t.forestAngle);
      EXPECT_EQ(s.flags, t.flags);
      EXPECT_EQ(s.a, t.a);
      EXPECT_EQ(s.c, t.c);
      EXPECT_EQ(s.d, t.d);
      EXPECT_EQ(s.minX, t.minX);
      EXPECT_EQ(s.maxZ, t.maxZ);
    }
  }
}

TEST_F(LoaderTest, TextAndEveryBinaryVersionGiveTheSameStore) {
  auto texs = TwoTextures();
  dir.Write("maps/demo/map.t3d", WriteT3DText(texs));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  // A copy, because the global list is emptied before the binary loads fill it again.
  std::vector<TinTexture> text = texList;
  ReleaseTexList();
  // Points run three to a row, so index 4 is the middle one at (32, 32); swapping y and z would
  // give 32 instead of 14.8.
  EXPECT_EQ(text[0].points[4].y, Slope(32, 32));  // z before y in the text form
  EXPECT_EQ(text[1].flags, kTinWater);
  EXPECT_TRUE(text[0].detailPath.empty());
  EXPECT_EQ(text[0].mapObject, 0);

  struct Case {
    int version;
    bool minusOne;
  };
  // Version 1 comes here with the plain count header only, because after a -1 marker it loads
  // nothing, as a later test shows. Versions 0 and 9 lie outside the known range and are read with
  // layouts 1 and 4.
  for (Case c : {Case{1, false}, Case{0, true}, Case{2, true}, Case{3, true}, Case{4, true}, Case{9, true}}) {
    SCOPED_TRACE(c.version);
    dir.Write("maps/demo/map.t3d", WriteT3DBinary(texs, c.version, c.minusOne));
    ASSERT_TRUE(Load("maps/demo/map.t3d"));
    // Versions 1 and 2 compute the detail coordinates as x / 8.
    bool storedDetail = c.version >= 3;
    ExpectSameStore(text, texList, storedDetail);
    if (!storedDetail) {
      EXPECT_EQ(texList[0].points[4].detailU, texList[0].points[4].x * 0.125f);
      EXPECT_EQ(texList[0].points[4].detailV, texList[0].points[4].z * 0.125f);
    }
    ReleaseTexList();
  }
}

TEST_F(LoaderTest, VersionFourCarriesLayerOneAndAngles) {
  auto texs = TwoTextures();
  // Density and class pack two layers into a byte: 0x5A is density 10 for layer 0 and 5 for layer
  // 1, and 0x31 is class 1 and class 3. Version 3 keeps the low nibbles alone, giving 0x0A and
  // 0x01.
  texs[0].tris[0].density = 0x5A;
  texs[0].tris[0].cls = 0x31;
  texs[0].tris[0].angle = 0x72;
  texs[0].tris[0].flags = 0x0F;
  for (int version : {3, 4}) {
    dir.Write("maps/demo/map.t3d", WriteT3DBinary(texs, version));
    ASSERT_TRUE(Load("maps/demo/map.t3d"));
    const TinTriangle& t = texList[0].triangles[0];
    if (version == 4) {
      EXPECT_EQ(t.forestDensity, 0x5A);
      EXPECT_EQ(t.forestClass, 0x31);
      EXPECT_EQ(t.forestAngle, 0x72);
      EXPECT_EQ(t.flags, 0x0F);
    } else {
      // Layer 0 only, the flags from byte 16, no angle.
      EXPECT_EQ(t.forestDensity, 0x0A);
      EXPECT_EQ(t.forestClass, 0x01);
      EXPECT_EQ(t.forestAngle, 0);
      EXPECT_EQ(t.flags, 0x0F);
    }
    ReleaseTexList();
  }
}

TEST_F(LoaderTest, TextFieldsAndColourDigits) {
  // The texture line ends in CR LF and the others in LF alone, so a stray CR would show up in the
  // name. Point fields are x, z, y, u, v, colour.
  const char* text =
      "num_textures=1\n"
      "14 grass.jpg\r\n"
      "num_points=3\n"
      "num_tris=1\n"
      "p 600 -520 7.5 1 2 FF00ff00\n"
      "p 10 0 3 0 0 ff\n"
      "p 0 10 3 0 0 12345678abc\n"
      "t 0 1 2 260 31 18 33 270\n";
  dir.Write("maps/demo/map.t3d", std::string(text));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  ASSERT_EQ(texList.size(), 1u);
  const TinTexture& t = texList[0];
  EXPECT_EQ(t.flags, 14u);
  EXPECT_EQ(t.name, "grass.jpg");
  EXPECT_EQ(t.points[0].x, 600);
  EXPECT_EQ(t.points[0].z, -520);
  EXPECT_EQ(t.points[0].y, 7.5f);
  EXPECT_EQ(t.points[0].colour, 0x0000ff00u);  // upper-case digits read as 0 but keep their place
  EXPECT_EQ(t.points[1].colour, 0xffu);        // the line's end ends the colour
  EXPECT_EQ(t.points[2].colour, 0x12345678u);
  // 600 mod 512 is 88, and times 0.25 that gives 22; for -520 the remainder is -8, giving -2.
  EXPECT_EQ(t.points[0].detailU, std::fmod(600.0f, 512.0f) * 0.25f);
  EXPECT_EQ(t.points[0].detailV, std::fmod(-520.0f, 512.0f) * 0.25f);  // keeps the sign
  const TinTriangle& r = t.triangles[0];
  // 260 is 256 + 4, so 4 is left after the cut to a byte; 270 becomes 14 the same way. Density 18
  // is 0x12 and class 33 is 0x21, of which the low nibbles 2 and 1 remain.
  EXPECT_EQ(r.undergrowth, 4);  // low 8 bits
  EXPECT_EQ(r.undergrowthKinds, 31);
  EXPECT_EQ(r.forestDensity, 2);  // low nibble, layer 1 = 0
  EXPECT_EQ(r.forestClass, 1);
  EXPECT_EQ(r.forestAngle, 0);
  EXPECT_EQ(r.flags, 14);
}

TEST_F(LoaderTest, TexturePathRules) {
  dir.Touch("maps/other/rock.jpg");
  dir.Touch("misc/grounddetail.jpg");
  dir.Touch("maps/demo/detail one.jpg");
  // Entries without points or triangles load too, which keeps the text down to the texture lines
  // under test.
  const char* text =
      "num_textures=4\n"
      "0 ../../comps/other/rock.jpg\n"
      "num_points=0\nnum_tris=0\n"
      "2 control.jpg\n"
      "num_points=0\nnum_tris=0\n"
      "0 clip_me.tga\n"
      "num_points=0\nnum_tris=0\n"
      "0123456789abcdefgrass.jpg\n"  // no space in the first 16: the path starts at 16
      "num_points=0\nnum_tris=0\n";
  dir.Write("maps/demo/map.t3d", std::string(text));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  ASSERT_EQ(texList.size(), 4u);
  EXPECT_EQ(texList[0].name, "rock.jpg");  // loaded from maps/other through the comps rewrite
  // The file holds 2, a single bit, yet two flags are expected, so the loader adds to what it
  // reads.
  EXPECT_EQ(texList[1].flags, kTinDepthSorted | kTinControlMarker);
  EXPECT_EQ(texList[1].skipInHeight, 1);
  // The flags are 0 in the file, so the loader itself marks this entry disabled; it stays drawable
  // all the same.
  EXPECT_EQ(texList[2].disabled, 1);
  EXPECT_EQ(texList[2].drawable, 1);
  EXPECT_EQ(texList[3].name, "grass.jpg");
  ReleaseTexList();

  std::string out;
  EXPECT_TRUE(ResolveTerrainPath("maps/demo", "../../comps/x/a.jpg", &out));
  EXPECT_EQ(out, "maps/x/a.jpg");
  // Backslashes count as separators and a lone dot is dropped, so the result has plain slashes.
  EXPECT_TRUE(ResolveTerrainPath("maps/demo", "sub\\.\\b.jpg", &out));
  EXPECT_EQ(out, "maps/demo/sub/b.jpg");
  EXPECT_TRUE(ResolveTerrainPath("maps/demo", "comps/a.jpg", &out));  // no leading "..": kept
  EXPECT_EQ(out, "maps/demo/comps/a.jpg");
  // Two steps up use up maps/demo; the third would leave the data folder and is refused, as is the
  // absolute base folder below.
  EXPECT_FALSE(ResolveTerrainPath("maps/demo", "../../../etc/passwd", &out));
  EXPECT_FALSE(ResolveTerrainPath("/abs", "a.jpg", &out));

  // Binary: detail paths resolve the same way, version 1 uses the ground detail default.
  FixTexture g = MakeGrid("grass.jpg", 1, 8, 0, 0, Slope);
  g.detailMode = 1;
  g.detailPath = "detail one.jpg";
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({g}, 2));
  ASSERT_TRUE(Load("maps/demo/map.t3d", true));
  EXPECT_EQ(texList[0].detailPath, "maps/demo/detail one.jpg");
  EXPECT_EQ(texList[0].detailMode, 1u);
  EXPECT_EQ(texList[0].mapObject, 1);
  ReleaseTexList();
  // A version 1 record has no room for a detail path, so the one in g is not written and the
  // default, whose file was created above, appears instead.
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({g}, 1, false));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_EQ(texList[0].detailPath, "misc/grounddetail.jpg");
  EXPECT_EQ(texList[0].detailMode, 0u);
  ReleaseTexList();
  // A missing or escaping detail texture leaves the entry without one; the load goes on.
  g.detailPath = "../../../../etc/hosts";
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({g}, 4));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_TRUE(texList[0].detailPath.empty());
  ReleaseTexList();
  g.detailPath = "nothere.jpg";
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({g}, 4));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_TRUE(texList[0].detailPath.empty());
}

struct TextureRequest {
  std::string path;
  uint32_t key;
  int width, height;
};
std::vector<TextureRequest> g_requests;
// Reports success so that the load goes on, and notes the request without touching the disk.
bool RecordTexture(const char* path, uint32_t key, int, int width, int height) {
  g_requests.push_back({path, key, width, height});
  return true;
}

TEST_F(LoaderTest, TexturesLoadUnderTheirNameHashAtTheirSizes) {
  FixTexture g = MakeGrid("sub/grass.jpg", 1, 8, 0, 0, Slope);
  g.detailPath = "../../misc/detail.jpg";
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({g}, 4));
  SetTerrainTextureLoader(RecordTexture);
  // With a size setting of 0 both textures are requested at 0; with 64 the ground texture is asked
  // for at 256 and the detail texture at 64.
  for (int size : {0, 64}) {
    g_requests.clear();
    g_textureSize = size;
    ASSERT_TRUE(Load("maps/demo/map.t3d"));
    ASSERT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[0].path, "maps/demo/sub/grass.jpg");
    EXPECT_EQ(g_requests[0].key, HashString("grass.jpg"));  // the name, without its folder
    EXPECT_EQ(g_requests[0].width, size ? 256 : 0);
    EXPECT_EQ(g_requests[1].path, "misc/detail.jpg");
    // Detail textures are keyed by the whole resolved path, unlike the ground texture with its
    // bare name.
    EXPECT_EQ(g_requests[1].key, HashString("misc/detail.jpg"));
    EXPECT_EQ(g_requests[1].height, size);
    ReleaseTexList();
  }
  // The setting is a global that the TempDataDir destructor does not restore.
  g_textureSize = 0;
}

TEST_F(LoaderTest, MinusOneVersionOneLoadsNothingAndSucceeds) {
  // The marker -1 and version 1 with nothing after them: a loader that went on to read a texture
  // count would run past the end.
  std::vector<uint8_t> b = {0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0};
  dir.Write("maps/demo/map.t3d", b);
  EXPECT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_TRUE(texList.empty());
  dir.Write("maps/demo/map.t3d", std::string("num_textures=0\n"));
  EXPECT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_TRUE(texList.empty());
}

TEST_F(LoaderTest, BadFilesFailWithALogLine) {
  auto texs = TwoTextures();
  std::vector<uint8_t> good = WriteT3DBinary(texs, 4);
  // Comes to 284: marker, version and texture count take 12 bytes, then follow flags, path, detail
  // mode, detail path and the two counts. The point count is thus at header - 8 and the first
  // point's y at header + 4.
  const size_t header = 12 + 4 + 128 + 4 + 128 + 8;  // up to the first points
  // Overwrites one little-endian word in a copy and leaves the rest of the file valid, so a
  // failure can be traced to that word.
  auto poke = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  // Version 4 points take 32 bytes and there are 9, so triangles start at 284 + 288 = 572; i0 of
  // the first one is there and i1 is 4 bytes on.
  const size_t firstTri = header + texs[0].points.size() * 32;
  std::string validText = WriteT3DText(texs);
  // Changes the first match only. The pattern must occur in the text, as replace throws when given
  // npos.
  auto textWith = [&](const std::string& from, const std::string& to) {
    std::string s = validText;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* log;
  };
  auto bytesOf = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The cuts fall inside records: header + 40 leaves one point and a quarter, firstTri + 30 one
  // and a half triangles. An index equal to the point count, 9, is the first invalid one. The last
  // case drops 20 characters, exactly the final triangle line, while num_tris still promises it.
  const Case cases[] = {
      {"short points", cut(header + 40), "pts read != tex->ptListLen"},
      {"short triangles", cut(firstTri + 30), "tris read != tex->triListLen"},
      {"huge point count", poke(header - 8, 0x7fffffff), "pts read != tex->ptListLen"},
      {"negative point count", poke(header - 8, 0xfffffffe), "bad counts"},
      {"negative texture count", poke(8, 0xfffffff0), "bad texture count"},
      {"index past the points", poke(firstTri + 4, uint32_t(texs[0].points.size())), "bad indices"},
      {"negative index", poke(firstTri, 0xffffffff), "bad indices"},
      {"header cut", cut(100), "ends inside texture 0"},
      {"too short", {1, 0}, "too short"},
      {"nan point", poke(header + 4, 0x7fc00000), "bad point"},
      {"escaping texture path", bytesOf(textWith("0 grass.jpg", "0 ../../../grass.jpg")), "leaves the data folder"},
      {"missing texture", bytesOf(textWith("0 grass.jpg", "0 sand.jpg")), "texture load failed on maps/demo/sand.jpg"},
      {"text index past the points", bytesOf(textWith("t 0 1 3", "t 0 1 9")), "bad triangle"},
      {"text triangle too short", bytesOf(textWith("t 0 1 3 1 16 3 0 0", "t 0 1 3 1")), "bad triangle"},
      {"text point not a number", bytesOf(textWith("p 0 0 10 ", "p zero 0 10 ")), "bad point"},
      {"text count beyond the file", bytesOf(textWith("num_points=9", "num_points=90000")), "bad point count"},
      {"text count line without =", bytesOf(textWith("num_tris=8", "num_tris 8")), "no triangle count"},
      {"text negative count", bytesOf(textWith("num_tris=8", "num_tris=-8")), "bad triangle count"},
      {"text texture count beyond the file", bytesOf(textWith("num_textures=2", "num_textures=99")),
       "bad texture count"},
      {"text ends early", bytesOf(validText.substr(0, validText.size() - 20)), "ends before the records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("maps/demo/map.t3d", c.bytes);
    EXPECT_FALSE(Load("maps/demo/map.t3d"));
    EXPECT_NE(dir.ReadLog().find(c.log), std::string::npos) << c.log;
    // Whatever a failed load left in the list must not count towards the next case.
    ReleaseTexList();
  }
  EXPECT_FALSE(Load("maps/demo/none.t3d"));
  EXPECT_NE(dir.ReadLog().find("fopen failed in LoadT3D on [maps/demo/none.t3d]"), std::string::npos);
  // The terrain file's own path is confined to the data folder too, not just the paths inside it.
  EXPECT_FALSE(LoadT3D("maps/demo", "../outside.t3d", false, 0));
}

TEST_F(LoaderTest, WindingOfTheFileIsCounterClockwiseFromAboveAndTheNormalPointsDown) {
  // The example terrain: both triangles counter-clockwise with x right and z up.
  const char* text =
      "num_textures=1\n0 grass.jpg\nnum_points=4\nnum_tris=2\n"
      "p 0 0 10 0 0 ffffffff\np 64 0 10 8 0 ffffffff\np 0 64 12 0 8 ffffffff\np 64 64 12 8 8 ffffffff\n"
      "t 0 1 2 4 31 8 0 14\nt 1 3 2 4 31 8 0 14\n";
  dir.Write("maps/demo/map.t3d", std::string(text));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  for (const TinTriangle& t : texList[0].triangles) {
    const TinPoint* p = texList[0].points.data();
    // The turn from edge i0-i1 to edge i0-i2 using x and z alone; positive means counter-clockwise
    // with x right and z up.
    float cross = (p[t.i1].x - p[t.i0].x) * (p[t.i2].z - p[t.i0].z) - (p[t.i1].z - p[t.i0].z) * (p[t.i2].x - p[t.i0].x);
    EXPECT_GT(cross, 0);  // counter-clockwise in the map view
    EXPECT_LT(t.normal[1], 0);
    // The plane gives height as -(a x + c z + d). The quad rises from 10 to 12 over 64 units of z,
    // so z = 32 gives 11.
    EXPECT_NEAR(-(t.a * 32 + t.c * 32 + t.d), 11, 1e-4);  // plane height halfway up the slope
  }
  // The first triangle's edges (64, 0, 0) and (0, 2, 64) have the cross product (0, -4096, 128),
  // which scales to (0, -32, 1) over the square root of 1025.
  EXPECT_NEAR(texList[0].triangles[0].normal[1], -32 / std::sqrt(1025.0f), 1e-5);
  EXPECT_NEAR(texList[0].triangles[0].normal[2], 1 / std::sqrt(1025.0f), 1e-5);
}

// ---- region files and splitting ----

struct SplitTest : LoaderTest {
  // 120 x 100 cells: 12221 points, 24000 triangles.
  FixTexture big;
  void SetUp() override {
    // The base version creates the texture files; without them the loads here would fail.
    LoaderTest::SetUp();
    big.path = "grass.jpg";
    const int cx = 120, cz = 100;
    for (int j = 0; j <= cz; ++j)
      for (int i = 0; i <= cx; ++i) big.points.push_back({float(i), Slope(float(i), float(j)), float(j), 0, 0, 0, 0, 0});
    for (int j = 0; j < cz; ++j)
      for (int i = 0; i < cx; ++i) {
        int a = j * (cx + 1) + i, b = a + 1, c = a + cx + 1, d = c + 1;
        big.tris.push_back({a, b, c, 0, 0, 0, 0, 0, 14});
        big.tris.push_back({b, d, c, 0, 0, 0, 0, 0, 14});
      }
  }
  // Triangles of the cells in columns [i0, i1) and rows [j0, j1).
  std::vector<int32_t> Block(int i0, int i1, int j0, int j1) {
    std::vector<int32_t> out;
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) {
        // Cells hold two triangles each in row order, so the cell in column 20, row 60 yields 2 *
        // (60 * 120 + 20) = 14440 and 14441.
        out.push_back(2 * (j * 120 + i));
        out.push_back(2 * (j * 120 + i) + 1);
      }
    return out;
  }
};

TEST_F(SplitTest, RegionsCutIntoPiecesThatKeepEveryTriangle) {
  // One oversized region (rows 0-59: 14400 triangles), then 20 x 10 blocks (400 triangles).
  std::vector<std::vector<int32_t>> regions = {Block(0, 120, 0, 60)};
  // Four rows of six blocks make 24 regions; together with the first region's 14400 triangles they
  // cover the 24000 without overlap.
  for (int j = 60; j < 100; j += 10)
    for (int i = 0; i < 120; i += 20) regions.push_back(Block(i, i + 20, j, j + 10));
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({big}, 4));
  dir.Write("maps/demo/map.region", WriteRegionFile({regions}));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_NE(dir.ReadLog().find("loading region file: [maps/demo/map.region]"), std::string::npos);

  const TinTexture& src = texList[0];
  // The split entry keeps its place at index 0 but is emptied and switched off, and the pieces are
  // appended behind it, so its triangles are not in the list twice.
  EXPECT_EQ(src.disabled, 1);
  EXPECT_EQ(src.pointCount(), 0);
  EXPECT_EQ(src.triangleCount(), 0);
  EXPECT_TRUE(src.regionGrid.regions.empty());
  // The oversized region alone, then 24 blocks of 231 points: 24 x 400 = 9600 triangles fit.
  ASSERT_EQ(texList.size(), 3u);
  EXPECT_EQ(texList[1].regionGrid.regions.size(), 1u);
  EXPECT_EQ(texList[1].triangleCount(), 14400);
  EXPECT_EQ(texList[1].pointCount(), 121 * 61);
  EXPECT_EQ(texList[2].regionGrid.regions.size(), 24u);
  EXPECT_EQ(texList[2].triangleCount(), 9600);
  // Each block has 21 x 11 = 231 points, 5544 together, against 121 x 41 = 4961 if neighbours
  // shared their borders.
  EXPECT_EQ(texList[2].pointCount(), 24 * 21 * 11);  // shared border points copied per region
  EXPECT_LE(texList[2].pointCount(), kSplitLimit);

  // Every listed triangle survives once, with its corners and fields intact.
  size_t total = 0;
  for (size_t e = 1; e < texList.size(); ++e) {
    const TinTexture& p = texList[e];
    EXPECT_EQ(p.name, "grass.jpg");
    EXPECT_EQ(p.disabled, 0);
    for (size_t r = 0; r < p.regionGrid.regions.size(); ++r) {
      const TinRegion& reg = p.regionGrid.regions[r];
      // Piece 1 holds region 0 and piece 2 holds regions 1 to 24, hence the shift by one.
      const std::vector<int32_t>& old = regions[e == 1 ? 0 : r + 1];
      ASSERT_EQ(reg.triangles.size(), old.size());
      for (size_t k = 0; k < old.size(); ++k) {
        // The split renumbers points, so corners are compared by position against the original
        // grid, not by index.
        const TinTriangle& t = p.triangles[size_t(reg.triangles[k])];
        const FixTri& f = big.tris[size_t(old[k])];
        EXPECT_EQ(p.points[size_t(t.i0)].x, big.points[size_t(f.i0)].x);
        EXPECT_EQ(p.points[size_t(t.i1)].z, big.points[size_t(f.i1)].z);
        EXPECT_EQ(p.points[size_t(t.i2)].y, big.points[size_t(f.i2)].y);
        // Region bounds must enclose their triangles: a scan that skips regions by bounds would
        // miss any part outside.
        EXPECT_GE(t.minX, reg.minX);
        EXPECT_LE(t.maxZ, reg.maxZ);
      }
      total += old.size();
    }
  }
  EXPECT_EQ(total, big.tris.size());
  // Points keep ascending order of their old indices within a region.
  const TinTexture& p2 = texList[2];
  // x + 1000 z orders points by row and then by column, because x stays below 1000; that matches
  // the order of the old indices.
  EXPECT_LT(p2.points[0].x + p2.points[0].z * 1000, p2.points[1].x + p2.points[1].z * 1000);

  // The scan over the pieces answers what the unsplit mesh answers.
  for (float x : {0.5f, 33.3f, 119.2f})
    for (float z : {0.7f, 59.9f, 60.1f, 99.5f}) EXPECT_NEAR(TerrainHeightScan(x, z, nullptr, nullptr, 1, 0, 0), Slope(x, z), 1e-3);
}

TEST_F(SplitTest, NotSplitWithoutARegionFileOrWhenSmall) {
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({big}, 4));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  // A missing region file is no error: the load succeeds and the entry stays whole in spite of its
  // size.
  EXPECT_NE(dir.ReadLog().find("region file not found, skipping"), std::string::npos);
  EXPECT_EQ(texList.size(), 1u);
  ReleaseTexList();

  // Regions on a small entry are kept for the scan but do not split it.
  FixTexture small = MakeGrid("grass.jpg", 4, 8, 0, 0, Slope);
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({small}, 4));
  // Triangles 0 to 3 fill the first two cells of the bottom row, x from 0 to 16; 4 and 5 fill the
  // third, x from 16 to 24 and z from 0 to 8.
  dir.Write("maps/demo/map.region", WriteRegionFile({{{0, 1, 2, 3}, {4, 5}}}));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  ASSERT_EQ(texList.size(), 1u);
  ASSERT_EQ(texList[0].regionGrid.regions.size(), 2u);
  EXPECT_EQ(texList[0].regionGrid.regions[0].minX, 0);
  EXPECT_EQ(texList[0].regionGrid.regions[0].maxX, 16);
  EXPECT_EQ(texList[0].regionGrid.regions[1].minX, 16);
  EXPECT_EQ(texList[0].regionGrid.regions[1].maxZ, 8);
}

TEST_F(SplitTest, BadRegionFilesFailTheLoad) {
  FixTexture small = MakeGrid("grass.jpg", 4, 8, 0, 0, Slope);
  // Writes bare words, for files WriteRegionFile cannot produce because its counts follow from
  // real lists.
  auto raw = [](std::vector<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
  };
  // The grid has 4 x 4 x 2 = 32 triangles, so 31 is the last valid index. A list length of
  // 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32 bits, so a length check on such a
  // product would let it through.
  const std::vector<uint8_t> cases[] = {
      raw({0xffffffff}),           // negative region count
      raw({2, 1, 0}),              // ends inside the entry
      raw({1, 0x40000000, 1, 2}),  // list longer than the file
      raw({1, 2, 0, 32}),          // triangle 32 of 32
      raw({1, 1, 0xfffffff0}),     // negative triangle index
      {1, 0},                      // a cut word
  };
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({small}, 4));
  for (const auto& c : cases) {
    dir.Write("maps/demo/map.region", c);
    EXPECT_FALSE(Load("maps/demo/map.t3d"));
    // Region errors are looked up in the errors log, whereas the terrain failures above are looked
    // up in initlog.
    EXPECT_NE(dir.ReadLog("errors").find("bad region file [maps/demo/map.region]"), std::string::npos);
    ReleaseTexList();
  }
  // A file ending between entries is fine: later entries keep no regions.
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({small, small}, 4));
  dir.Write("maps/demo/map.region", WriteRegionFile({{{0, 1}}}));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  EXPECT_EQ(texList[0].regionGrid.regions.size(), 1u);
  EXPECT_TRUE(texList[1].regionGrid.regions.empty());
}

TEST_F(SplitTest, RegionFileDescribesOnlyEntriesOfTheLoadsMapObjectFlag) {
  FixTexture small = MakeGrid("grass.jpg", 4, 8, 0, 0, Slope);
  dir.Write("maps/demo/map.t3d", WriteT3DBinary({small}, 4));
  ASSERT_TRUE(Load("maps/demo/map.t3d"));
  // controls: a binary map-object file; its region file skips the map's entry.
  dir.Write("ev/day1/controls.t3o", WriteT3DBinary({small}, 4));
  // The single entry belongs to the first map-object texture, at index 1 of texList, because the
  // map's own texture was loaded with the flag off and is passed over.
  dir.Write("ev/day1/controls.region", WriteRegionFile({{{5, 6, 7}}}));
  // There is no release before this load: the map's entry has to be in the list for the skipping
  // to be seen.
  ASSERT_TRUE(LoadT3D("maps/demo", "ev/day1/controls.t3o", true, 0));
  ASSERT_EQ(texList.size(), 2u);
  EXPECT_TRUE(texList[0].regionGrid.regions.empty());
  ASSERT_EQ(texList[1].regionGrid.regions.size(), 1u);
  EXPECT_EQ(texList[1].regionGrid.regions[0].triangles.size(), 3u);
}

}  // namespace
