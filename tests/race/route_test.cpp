/*
 * Exercises a runner's route from recording to replay: samples are taken one per race second,
 * written to a file, read back into a slot of the shared route table and then queried or replayed
 * by slot number. A file is a block of text lines followed by binary records, and it holds one
 * sample fewer than was recorded, which explains many of the counts below. Slot functions work
 * only between InitRoutes and UninitRoutes, so the tests that touch the table or the disk use a
 * fixture that brackets them and works in its own temporary directory. Expected files are built by
 * hand here, independently of the saving code.
 */
#include "race/route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "race/route_ranking.h"
#include "support/temp_dir.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes the low byte first, whatever the byte order of the machine. Going through int16_t keeps
// negative values in two's complement: -10 becomes 0xFFF6 and is stored as F6 FF.
void AddInt16(std::vector<uint8_t>* out, int v) {
  uint16_t u = uint16_t(int16_t(v));
  out->push_back(uint8_t(u & 0xFF));
  out->push_back(uint8_t(u >> 8));
}

// Headings that cycle through three values whose stored forms are worked out by hand:
// 0 rad is byte 0 and 0 in the file; 1 rad is byte trunc(40.58) = 40, read back as
// 0.9856 rad, written as 9; -0.5 rad is trunc(-20.29) = -20, wrapped to byte 236 =
// 5.815 rad, written as 58.
const float kHeadings[3] = {0.0f, 1.0f, -0.5f};
const int kFileHeadings[3] = {0, 9, 58};
// A heading does not survive the file unchanged, because it is stored in tenths of a radian. 1 rad
// is recorded as byte 40, written as 9, and read as 0.9 rad, which truncates to byte 36.
const uint8_t kReloadedBytes[3] = {0, 36, 235};  // trunc(h x 0.1 x 40.58451)

// The worked example: a finished run with punches at samples 40, 95 and the finish at
// 130, one sample per race second from 0 to 130 at x = t / 2, z = -t.
Route RecordExample() {
  Route r;
  std::snprintf(r.name, sizeof r.name, "Anna Berg");
  std::snprintf(r.club, sizeof r.club, "OK Ravel");
  std::snprintf(r.country, sizeof r.country, "sweden");
  r.runNumber = 3;
  r.date = 1700000000;
  for (int t = 0; t <= 130; ++t) {
    glm::vec3 p(t * 0.5f, 1.5f, -float(t));
    // Adds sample t, so after this call the route has t + 1 samples. The punch calls below rely on
    // that: at t = 40 there are 41 samples, and the split recorded is the index of the last one,
    // 40.
    r.Record(float(t), false, false, p, kHeadings[t % 3], 0.2f);
    // A punch half a second later: the sample of this second already exists.
    if (t == 40 || t == 95) r.Record(t + 0.5f, true, false, p, kHeadings[t % 3], 0.2f);
    // Sample 130 already exists and the next is not due before 131, so the finish adds a split of
    // 130 but no sample, and the route ends with 131.
    if (t == 130) r.Record(t + 0.5f, false, true, p, kHeadings[t % 3], 0.2f);
  }
  return r;
}

// Spells out the bytes Save must produce for RecordExample. The text lines are the format number,
// name, club, country, run number, date, end sample, finished flag and split count, then the
// splits. The leading split 0 is not written and the end sample is added as a last entry, so the
// splits {0, 40, 95, 130} become four lines: 40, 95, 130, 130.
std::vector<uint8_t> ExampleFile() {
  std::vector<uint8_t> f = Bytes(
      "2\r\nAnna Berg\r\nOK Ravel\r\nsweden\r\n3\r\n1700000000\r\n130\r\n1\r\n4\r\n"
      "40\r\n95\r\n130\r\n130\r\nsd\r\n");
  // The record count is 130 although 131 samples were recorded, since the last sample is left out
  // of the file.
  AddInt16(&f, 130);
  for (int t = 0; t < 130; ++t) {
    // Positions are stored in tenths: x = t / 2 becomes 5t and z = -t becomes -10t. Height and
    // pitch have no field in the record, so both read back as zero.
    AddInt16(&f, 5 * t);
    AddInt16(&f, -10 * t);
    AddInt16(&f, kFileHeadings[t % 3]);
  }
  return f;
}

// Gives each test an initialised route table and a private current directory. The directory must
// be declared before the object that changes into it, because members are built in declaration
// order and cd_ is initialised from dir_.path().
class RouteFiles : public ::testing::Test {
 protected:
  void SetUp() override { InitRoutes(); }
  void TearDown() override {
    UninitRoutes();
    SetRouteCourseSource(nullptr);
  }
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cd_{dir_.path()};
};

// A call adds at most one sample, and only once the clock has reached nextSampleTime, which then
// moves on by one. After the jump from 4.2 to 6.5 the route is behind, so 6.5 fills sample 5 and
// 6.6 fills sample 6, while 6.9 has to wait for 7.
TEST(Route, OneSamplePerRaceSecondEvenWhenTheClockJumps) {
  Route r;
  const float steps[] = {0, 0.5f, 1, 2, 3, 4.2f, 6.5f, 6.6f, 6.9f};
  for (float t : steps) r.Record(t, false, false, glm::vec3(t, 0, 0), 0, 0);
  ASSERT_EQ(r.SampleCount(), 7);
  EXPECT_FLOAT_EQ(r.positions[4].x, 4.2f);
  EXPECT_FLOAT_EQ(r.positions[5].x, 6.5f);  // second 5 holds the state at 6.5
  EXPECT_FLOAT_EQ(r.positions[6].x, 6.6f);
  EXPECT_FLOAT_EQ(r.nextSampleTime, 7.0f);
}

// A split is the index of the last sample taken before the call that punches, or 0 if there is
// none. The finish at 7.2 therefore records split 6 first and then adds sample 7, which makes
// eight samples. Once finished is set, further calls change nothing, even with both flags raised.
TEST(Route, SplitsFinishAndNothingAfterIt) {
  Route r;
  r.Record(0, true, false, glm::vec3(0), 0, 0);  // before the second sample: split 0
  for (int t = 1; t < 6; ++t) r.Record(float(t), false, false, glm::vec3(float(t), 0, 0), 0, 0);
  r.Record(5.5f, true, false, glm::vec3(9), 0, 0);  // six samples: split 5
  EXPECT_EQ(r.splits, (std::vector<int32_t>{0, 0, 5}));
  r.Record(6, false, false, glm::vec3(6, 0, 0), 0, 0);
  r.Record(7.2f, false, true, glm::vec3(7, 0, 0), 0, 0);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.splits, (std::vector<int32_t>{0, 0, 5, 6}));  // the finish gets its split and sample
  EXPECT_EQ(r.SampleCount(), 8);
  r.Record(8, true, true, glm::vec3(8), 0, 0);
  r.Record(9, false, false, glm::vec3(9), 0, 0);
  EXPECT_EQ(r.SampleCount(), 8);
  EXPECT_EQ(r.SplitCount(), 4);
  EXPECT_EQ(r.GetEndSample(), 7);
  EXPECT_EQ(r.GetSplit(4), 7);   // entry split count is the end sample
  EXPECT_EQ(r.GetSplit(5), 0);   // beyond it nothing
  EXPECT_EQ(r.GetSplit(-1), 0);
  EXPECT_EQ(r.CountLegsDone(), 2);  // the zero-length first leg does not count
}

// Positions and headings are blended linearly between neighbouring samples. Bytes 250 and 5 decode
// to about 6.16 and 0.12 rad, more than half a turn apart, so a full turn is added to the smaller
// one, giving 6.41, and the midpoint lands near 6.283 instead of 3.14.
TEST(Route, AnglesAreBytesOf255PerTurnAndInterpolateTheShortWay) {
  EXPECT_EQ(EncodeRouteAngle(1.0f), 40);
  EXPECT_EQ(EncodeRouteAngle(-0.5f), 236);
  EXPECT_EQ(EncodeRouteAngle(6.2831853f), 255);
  EXPECT_EQ(EncodeRouteAngle(NAN), 0);
  EXPECT_FLOAT_EQ(DecodeRouteAngle(255), 255 * 0.024639938f);

  Route r;
  glm::vec3 pos[2] = {glm::vec3(0, 0, 0), glm::vec3(10, 2, -4)};
  uint8_t heads[2] = {250, 5};
  r.SetSamples(2, pos, heads);
  float mid = r.GetHeadingAt(0.5f);
  EXPECT_NEAR(mid, 6.2832f, 0.01f);  // through 2pi, not through pi
  EXPECT_NEAR(r.GetHeadingAt(0.25f), 0.75f * 250 * 0.024639938f + 0.25f * (5 * 0.024639938f + 6.283184f), 1e-4);
  glm::vec3 p = r.GetPosAt(0.25f);
  EXPECT_FLOAT_EQ(p.x, 2.5f);
  EXPECT_FLOAT_EQ(p.y, 0.5f);
  EXPECT_FLOAT_EQ(p.z, -1.0f);
  EXPECT_FLOAT_EQ(r.GetPosAt(1.5f).x, 10.0f);  // past the last sample: the last
  EXPECT_FLOAT_EQ(r.GetPosAt(3.0f).x, 0.0f);   // beyond the count: nothing
  EXPECT_FLOAT_EQ(r.GetLookAt(0.5f), 0.0f);    // set samples have no pitch
}

// With no samples there is no last index to hold a time to, so each lookup has to answer zero
// before it computes count - 1. This test is outside the fixture and sets up and releases the
// table itself.
TEST(Route, EmptyRouteReadsAsZeroNotAtMinusOne) {
  Route r;
  EXPECT_EQ(r.GetEndSample(), 0);
  EXPECT_EQ(r.GetPosAt(0), glm::vec3(0));
  EXPECT_EQ(r.GetHeadingAt(0), 0.0f);
  InitRoutes();
  int s = NewRoute(-1);
  EXPECT_FALSE(RouteHasSamples(s));
  EXPECT_EQ(GetRouteSamples(s), nullptr);
  EXPECT_EQ(GetRoutePosAt(s, 5), glm::vec3(0));
  EXPECT_EQ(GetRouteLookAt(s, 5), 0.0f);
  UninitRoutes();
}

TEST_F(RouteFiles, WorkedExampleIsWrittenByteForByteAndReadBack) {
  Route r = RecordExample();
  ASSERT_EQ(r.SampleCount(), 131);
  EXPECT_EQ(r.splits, (std::vector<int32_t>{0, 40, 95, 130}));
  r.Save("Course01_6553f100");
  std::vector<uint8_t> expected = ExampleFile();
  std::vector<uint8_t> written = ReadFile(dir_ / "Course01_6553f100");
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);

  int s = NewRoute(-1);
  ASSERT_TRUE(GetRoute(s)->Load("Course01_6553f100"));
  const Route& back = *GetRoute(s);
  // Loading puts the start entry 0 back in front and keeps the end sample as the last entry, so a
  // reloaded route has one split more than the recorded one. The final leg, 130 to 130, has no
  // length and is not counted among the three legs done.
  EXPECT_EQ(back.splits, (std::vector<int32_t>{0, 40, 95, 130, 130}));
  EXPECT_TRUE(back.finished);
  EXPECT_STREQ(back.name, "Anna Berg");
  EXPECT_STREQ(back.club, "OK Ravel");
  EXPECT_STREQ(back.country, "sweden");
  EXPECT_EQ(back.runNumber, 3);
  EXPECT_EQ(back.date, 1700000000);
  EXPECT_STREQ(back.path, "Course01_6553f100");
  ASSERT_EQ(back.SampleCount(), 130);
  for (int k : {0, 1, 2, 77, 129}) {
    EXPECT_NEAR(back.positions[size_t(k)].x, 0.5f * k, 1e-4) << k;
    EXPECT_EQ(back.positions[size_t(k)].y, 0.0f);
    EXPECT_NEAR(back.positions[size_t(k)].z, -float(k), 1e-4) << k;
    EXPECT_EQ(back.headings[size_t(k)], kReloadedBytes[k % 3]) << k;
    EXPECT_EQ(back.pitches[size_t(k)], 0);
  }
  EXPECT_EQ(back.GetEndSample(), 130);
  EXPECT_EQ(back.CountLegsDone(), 3);
  EXPECT_NE(back.colour, 0u);
  // Times are held to the samples the file has.
  EXPECT_EQ(GetRoutePosAt(s, -3), back.positions[0]);
  // The end sample 130 is one past the last stored index, 129, so a time at or beyond the end must
  // be held to the last position there is.
  EXPECT_EQ(GetRoutePosAt(s, 500), back.positions[129]);
  // A split belongs to the leg it closes: time 40 is still leg 1 and 41 is leg 2. Time 0 and times
  // past the end sample belong to no leg and give 0.
  EXPECT_EQ(GetRouteLegAt(s, 0), 0);
  EXPECT_EQ(GetRouteLegAt(s, 40), 1);
  EXPECT_EQ(GetRouteLegAt(s, 41), 2);
  EXPECT_EQ(GetRouteLegAt(s, 131), 0);
}

TEST_F(RouteFiles, UnfinishedRunLosesTheExtraEntryInItsLegCount) {
  Route r;
  // The punch comes at 12.1, when samples 0 to 11 exist, so its split is 11 and not 12.
  for (int t = 0; t <= 20; ++t) r.Record(float(t) + 0.1f, t == 12, false, glm::vec3(float(t), 0, 0), 0, 0);
  EXPECT_EQ(r.CountLegsDone(), 0);  // in the race: the leg being run is not done
  r.Save("Course01_00000001");
  int s = NewRoute(-1);
  ASSERT_TRUE(GetRoute(s)->Load("Course01_00000001"));
  EXPECT_EQ(GetRoute(s)->splits, (std::vector<int32_t>{0, 11, 20}));
  EXPECT_FALSE(IsRouteFinished(s));
  // An unfinished route counts one leg fewer than its splits show. The loaded entries {0, 11, 20}
  // hold two legs with length, but the second only runs to where the runner stopped, so the answer
  // is 1.
  EXPECT_EQ(GetRouteLegsDone(s), 1);
  EXPECT_EQ(GetRouteSplitCount(s), 3);
}

// One sample is recorded and the last is never written, so the file has zero records. Such a file
// must still load, as a valid route that answers zero everywhere.
TEST_F(RouteFiles, QuitInTheFirstSecondGivesARouteWithoutSamples) {
  Route r;
  r.Record(0.3f, false, false, glm::vec3(4, 0, 4), 0, 0);
  r.Save("Course01_00000002");
  int s = NewRoute(-1);
  ASSERT_TRUE(GetRoute(s)->Load("Course01_00000002"));
  EXPECT_FALSE(RouteHasSamples(s));
  EXPECT_EQ(GetRouteEndTime(s), 0);
  EXPECT_EQ(GetRoutePosAt(s, 0), glm::vec3(0));
  EXPECT_EQ(GetRouteHeadingAt(s, 0.5f), 0.0f);
}

// Route files that cannot be trusted are not loaded, whatever part is damaged.
TEST_F(RouteFiles, DamagedFilesAreRefused) {
  // Common start of the cases, ending with end sample 3 and finished flag 1. What each case
  // appends begins at the split count.
  const std::string head = "2\r\nA\r\nB\r\nC\r\n1\r\n5\r\n3\r\n1\r\n";
  // Builds the binary part: the record count, then three 16-bit values per record. With -1 the
  // loop does not run, so that case has a negative count and nothing after it.
  auto body = [](int records) {
    std::vector<uint8_t> b;
    AddInt16(&b, records);
    for (int i = 0; i < records * 3; ++i) AddInt16(&b, i);
    return b;
  };
  auto file = [&](const std::string& text, const std::vector<uint8_t>& bin) {
    std::vector<uint8_t> f = Bytes(text);
    f.insert(f.end(), bin.begin(), bin.end());
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<uint8_t> good = file(head + "2\r\n2\r\n3\r\nsd\r\n", body(3));
  // Takes a single byte off the last record, the smallest cut there can be.
  std::vector<uint8_t> shortRecords = good;
  shortRecords.resize(shortRecords.size() - 1);
  const Case cases[] = {
      {"empty", {}},
      {"format 3", file("3\r\nA\r\nB\r\nC\r\n1\r\n5\r\n3\r\n1\r\n1\r\n3\r\nsd\r\n", body(3))},
      {"split count 0", file(head + "0\r\nsd\r\n", body(3))},
      {"split count negative", file(head + "-4\r\n3\r\nsd\r\n", body(3))},
      {"split count huge", file(head + "100000\r\n3\r\nsd\r\n", body(3))},
      {"split count not a number", file(head + "x\r\n3\r\nsd\r\n", body(3))},
      {"split negative", file(head + "2\r\n-2\r\n3\r\nsd\r\n", body(3))},
      {"splits decreasing", file(head + "3\r\n2\r\n1\r\n3\r\nsd\r\n", body(3))},
      {"split beyond the samples", file(head + "2\r\n2\r\n9\r\nsd\r\n", body(3))},
      {"cut in the splits", Bytes(head + "4\r\n1\r\n2\r\n")},
      {"cut before the samples", Bytes(head + "2\r\n2\r\n3\r\nsd\r\n")},
      {"record count negative", file(head + "2\r\n2\r\n3\r\nsd\r\n", body(-1))},
      {"records cut short", shortRecords},
  };
  int s = NewRoute(-1);
  testutil::WriteFile(dir_ / "good", good);
  ASSERT_TRUE(GetRoute(s)->Load("good"));
  EXPECT_EQ(GetRoute(s)->SampleCount(), 3);
  for (const Case& c : cases) {
    testutil::WriteFile(dir_ / "bad", c.bytes);
    EXPECT_FALSE(GetRoute(s)->Load("bad")) << c.what;
  }
  EXPECT_FALSE(GetRoute(s)->Load("missing"));
  EXPECT_FALSE(GetRoute(s)->Load("/etc/passwd"));
  EXPECT_FALSE(GetRoute(s)->Load("../good"));
}

// Each proper prefix of the file must fail, down to the one that lacks only its last byte.
// Overwritten bytes are different: a changed digit in a name or position can still be a valid
// file, so loading may succeed, and then only the rules on the splits are checked.
TEST_F(RouteFiles, EveryCutOfAGoodFileIsRefusedAndDamageIsSurvived) {
  const std::vector<uint8_t> good = ExampleFile();
  int s = NewRoute(-1);
  for (size_t i = 0; i < good.size(); ++i) {
    WriteFile(dir_ / "cut", std::vector<uint8_t>(good.begin(), good.begin() + long(i)));
    ASSERT_FALSE(GetRoute(s)->Load("cut")) << i;
  }
  for (size_t i = 0; i < good.size(); i += 3) {
    for (uint8_t value : {uint8_t('9'), uint8_t(0xFF), uint8_t('\n')}) {
      std::vector<uint8_t> b = good;
      b[i] = value;
      WriteFile(dir_ / "damaged", b);
      if (!GetRoute(s)->Load("damaged")) continue;
      const Route& r = *GetRoute(s);
      // What loads is consistent: splits in order and within the samples.
      for (size_t k = 1; k < r.splits.size(); ++k) ASSERT_GE(r.splits[k], r.splits[k - 1]) << i;
      ASSERT_LE(r.splits.back(), r.SampleCount()) << i;
      // The last split may equal the sample count, one past the last index, so this reads at the
      // very edge of the data.
      GetRoutePosAt(s, float(r.splits.back()));
    }
  }
}

TEST_F(RouteFiles, LongLinesAndPositionsBeyondTheFileRangeAreHeld) {
  Route r;
  std::string longName(40, 'n');
  // Names are cut to 31 characters, and the run number is narrowed to 16 bits: 70000 - 65536 =
  // 4464.
  SetRouteInfo(NewRoute(0), longName.c_str(), 70000, "club", "country", 9);
  EXPECT_EQ(std::string(GetRouteName(0)), std::string(31, 'n'));
  EXPECT_EQ(GetRouteRunNumber(0), int16_t(70000));
  // In tenths, 5000 would be 50000, outside the 16-bit range, so it is held at 32767, and -5000 at
  // -32768. The third sample is there only because the last one is not written.
  r.AddSample(glm::vec3(5000, 0, -5000), 0, 0);
  r.AddSample(glm::vec3(-5000, 0, 5000), 0, 0);
  r.AddSample(glm::vec3(0, 0, 0), 0, 0);
  r.Save("clamped");
  std::vector<uint8_t> f = ReadFile(dir_ / "clamped");
  ASSERT_GE(f.size(), size_t(12));
  const uint8_t* rec = &f[f.size() - 12];  // two records of six bytes
  EXPECT_EQ(int16_t(rec[0] | rec[1] << 8), 32767);
  EXPECT_EQ(int16_t(rec[2] | rec[3] << 8), -32768);
  EXPECT_EQ(int16_t(rec[6] | rec[7] << 8), -32768);
  EXPECT_EQ(int16_t(rec[8] | rec[9] << 8), 32767);

  std::string text = "2\r\n" + std::string(300, 'x') + "\r\nclub\r\nland\r\n1\r\n5\r\n0\r\n0\r\n1\r\n0\r\nsd\r\n";
  std::vector<uint8_t> bytes = Bytes(text);
  AddInt16(&bytes, 0);
  WriteFile(dir_ / "long", bytes);
  int s = NewRoute(1);
  ASSERT_TRUE(GetRoute(s)->Load("long"));
  EXPECT_EQ(std::string(GetRouteName(s)), std::string(31, 'x'));
  EXPECT_STREQ(GetRouteClub(s), "club");  // the rest of the long line was skipped
}

// The names that must not match carry the newest date, 900, and the shortest time, 10. If one
// slipped through, it would change the count, the order and the selected run at once. The file in
// the older format has a matching name and is dropped because it does not load.
TEST_F(RouteFiles, LoadRoutesTakesExactlyTheRunsOfTheCourse) {
  auto save = [](const char* path, int32_t date, int end, bool finished, const char* name) {
    Route r;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.date = date;
    for (int t = 0; t <= end; ++t) r.Record(float(t), false, finished && t == end, glm::vec3(float(t)), 0, 0);
    r.Save(path);
  };
  std::filesystem::create_directories(dir_ / "results");
  save("results/Course01_65000001", 300, 50, true, "slow");
  save("results/Course01_65000002", 700, 40, true, "fast");
  save("results/Course01_65000003", 700, 45, false, "quit");   // newest with the one above
  save("results/Course01_1_65000004", 900, 10, true, "relay");  // another course
  save("results/Course01_6500000", 900, 10, true, "seven");     // not a start time
  save("results/Course01_6500000g", 900, 10, true, "nonhex");
  save("results/Course011_65000005", 900, 10, true, "other");
  WriteFile(dir_ / "results/Course01_65000006", Bytes("1\r\nold format\r\n"));
  // Starts loading from a fixed random state, so whatever is drawn from it repeats from run to
  // run.
  SetRandomState(7);

  LoadRoutes("results/Course01_", true);
  ASSERT_EQ(CountRoutes(), 3);
  EXPECT_STREQ(GetRouteName(0), "fast");  // finished by time, then the unfinished
  EXPECT_STREQ(GetRouteName(1), "slow");
  EXPECT_STREQ(GetRouteName(2), "quit");
  EXPECT_STREQ(GetRouteFileName(0), "results/Course01_65000002");
  EXPECT_FALSE(IsRouteValid(3));
  // The first of the two newest in table order is selected, and only it.
  EXPECT_TRUE(IsRouteSelected(0));
  EXPECT_FALSE(IsRouteSelected(1));
  EXPECT_FALSE(IsRouteSelected(2));
  EXPECT_NE(GetRouteColour(0), GetRouteColour(1));
  EXPECT_NE(GetRouteColour(1), GetRouteColour(2));
  EXPECT_NE(GetRouteColour(0), GetRouteColour(2));
  EXPECT_EQ(GetRouteColourMode(), kRouteColourNone);

  // The course select pattern ends in "*"; names match without case.
  LoadRoutes("RESULTS/course01_*", false);
  // Three again and not six: loading empties the table first. The next calls show the same, as a
  // pattern without matches leaves no routes behind.
  EXPECT_EQ(CountRoutes(), 3);
  EXPECT_FALSE(IsRouteSelected(0));

  LoadRoutes("results/Nothing_", true);
  EXPECT_EQ(CountRoutes(), 0);
  LoadRoutes("../results/Course01_", true);
  EXPECT_EQ(CountRoutes(), 0);
}

TEST_F(RouteFiles, TableHolds1024RoutesAndLoadingSkipsTheRest) {
  // A slot of -1 asks for the lowest free one, so an empty table fills in order, and a full one
  // answers -1.
  for (int i = 0; i < kRouteSlots; ++i) ASSERT_EQ(NewRoute(-1), i);
  EXPECT_EQ(NewRoute(-1), -1);
  EXPECT_EQ(CountRoutes(), kRouteSlots);
  SetRouteColour(5, 0xFF00FF00u);
  EXPECT_EQ(NewRoute(5), 5);  // a slot given is reset
  EXPECT_EQ(GetRouteColour(5), 0u);
  EXPECT_EQ(NewRoute(1024), -1);
  ClearRoutes();
  EXPECT_EQ(CountRoutes(), 0);

  // Every getter of an empty or out-of-range slot answers nothing.
  for (int slot : {-1, 0, 1024}) {
    EXPECT_FALSE(IsRouteValid(slot));
    EXPECT_STREQ(GetRouteName(slot), "");
    EXPECT_STREQ(GetRouteDateString(slot), "");
    EXPECT_EQ(GetRouteComment(slot), nullptr);
    EXPECT_EQ(GetRouteSplit(slot, 1), 0);
    EXPECT_EQ(GetRouteLegColour(slot, 0), 0u);
    // Setters on an empty or out-of-range slot must do nothing, just as the getters answer
    // nothing.
    SetRouteSplit(slot, 0, 3);
    SetRouteColour(slot, 1);
  }

  Route one;
  for (int t = 0; t < 3; ++t) one.Record(float(t), false, false, glm::vec3(0), 0, 0);
  char name[64];
  std::filesystem::create_directories(dir_ / "r");
  for (int i = 0; i < kRouteSlots + 3; ++i) {
    // Dates rise with the file number, and unfinished routes are sorted by date, so file 0 must
    // end up in slot 0 if it was kept.
    one.date = i + 1;
    std::snprintf(name, sizeof name, "r/C_%08x", unsigned(i));
    one.Save(name);
  }
  LoadRoutes("r/C_", true);
  EXPECT_EQ(CountRoutes(), kRouteSlots);
  EXPECT_EQ(GetRouteFileName(0), std::string("r/C_00000000"));  // the first listed are kept
  EXPECT_EQ(GetLongestRouteTime(), 2);
}

TEST_F(RouteFiles, NetworkSplitsFillSamplesAndCommentsDecode) {
  int s = NewRoute(-1);
  RecordRouteSample(s, 0, false, false, glm::vec3(1, 2, 3), 1.0f, 0.5f);
  RecordRouteSample(s, 1, true, false, glm::vec3(4, 5, 6), 1.0f, 0.5f);
  // Moving a split past the recorded samples has to extend them, so that each split still points
  // at an existing sample. Two samples become five, indices 0 to 4.
  SetRouteSplit(s, 1, 4);  // copies of the last sample up to sample 4
  ASSERT_EQ(GetRoute(s)->SampleCount(), 5);
  EXPECT_EQ(GetRoute(s)->positions[4], glm::vec3(4, 5, 6));
  EXPECT_EQ(GetRoute(s)->pitches[4], EncodeRouteAngle(0.5f));
  EXPECT_EQ(GetRouteSplit(s, 1), 4);
  SetRouteSplit(s, 2, 6);          // no such entry
  SetRouteSplit(s, 1, 100000000);  // far beyond any race
  SetRouteSplit(s, 1, -3);
  EXPECT_EQ(GetRouteSplitCount(s), 2);
  EXPECT_EQ(GetRoute(s)->SampleCount(), 5);
  EXPECT_EQ(GetRouteSplit(s, 1), 4);

  int e = NewRoute(-1);
  SetRouteSplit(e, 0, 2);  // a route without samples starts from a zero one
  EXPECT_EQ(GetRoute(e)->SampleCount(), 3);

  // With the last argument true, %20 and %41 become a space and an A, while a percent sign at the
  // very end stays as it is. A null text leaves the earlier comment in place, and with false the
  // text is stored undecoded.
  SetRouteComment(s, "nice%20run%41%4A%", true);
  EXPECT_STREQ(GetRouteComment(s), "nice runA@%");
  SetRouteComment(s, nullptr, true);
  EXPECT_STREQ(GetRouteComment(s), "nice runA@%");
  SetRouteComment(s, "50%20", false);
  EXPECT_STREQ(GetRouteComment(s), "50%20");
  SetRouteRating(s, 4);
  EXPECT_EQ(GetRouteRating(s), 4);
}

// The replay speed grows with the distance left, so long routes catch up with short ones. With 100
// to go it is ((100 - 2) x 0.1 + 1) x 4 = 43.2 race seconds a second, with 10 to go 7.2, and with
// 2 to go 4. Times stop exactly at the end sample.
TEST_F(RouteFiles, ReplayRunsRoutesToTheirEndsTogether) {
  auto make = [](int samples) {
    int s = NewRoute(-1);
    for (int t = 0; t < samples; ++t) RecordRouteSample(s, float(t), false, false, glm::vec3(0), 0, 0);
    return s;
  };
  int longer = make(101), shorter = make(11);  // end samples 100 and 10
  AdvanceRouteReplay(0.01f);
  EXPECT_NEAR(GetRouteReplayTime(longer), 0.01f * (98 * 0.1f + 1) * 4, 1e-5);
  EXPECT_NEAR(GetRouteReplayTime(shorter), 0.01f * (8 * 0.1f + 1) * 4, 1e-5);
  GetRoute(longer)->replayTime = 98;  // two seconds from the end: four race seconds a second
  AdvanceRouteReplay(0.01f);
  EXPECT_NEAR(GetRouteReplayTime(longer), 98.04f, 1e-4);
  for (int i = 0; i < 1000; ++i) AdvanceRouteReplay(0.05f);
  EXPECT_EQ(GetRouteReplayTime(longer), 100.0f);
  EXPECT_EQ(GetRouteReplayTime(shorter), 10.0f);
  EXPECT_EQ(GetLongestRouteTime(), 100);
}

TEST_F(RouteFiles, DateStringAndFileNames) {
  const char* old = std::getenv("TZ");
  // Copied because the pointer from getenv may no longer be valid after setenv. The zone belongs
  // to the whole process, so it is put back below, and the checks in between are EXPECTs, which do
  // not leave the test early.
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  int s = NewRoute(-1);
  SetRouteInfo(s, "x", 1, "", "", 1700000000);
  EXPECT_STREQ(GetRouteDateString(s), "14 Nov 23 22:13");
  SetRouteInfo(s, "x", 1, "", "", 1699000000);
  EXPECT_STREQ(GetRouteDateString(s), "3 Nov 23 08:26");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  EXPECT_EQ(MakeRouteFilePath("ev/day1/results", "Course01", 0x6553f100u), "ev/day1/results/Course01_6553f100");
  // Short start times are padded to eight lower-case hex digits. LoadRoutes takes only names with
  // exactly eight, so an unpadded file would not be found again.
  EXPECT_EQ(MakeRouteFilePath("r", "C", 0xabcu), "r/C_00000abc");
}

}  // namespace
