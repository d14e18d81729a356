// A day of an event on a flat test map for the computer runners: course files written by
// hand, path files built record by record (damaged ones too), the ailog read back and
// the race sounds counted.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "race/ai_guys.h"
#include "race/race.h"
#include "race/world_loading.h"
#include "test_support.h"
#include "world/t3d_fixture.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace aifix {

constexpr float kGround = 5;
constexpr const char* kEvent = "maps/t/events/E";
constexpr const char* kDay = "day1";
// Must stay kEvent, a slash and kDay joined: the helpers write under this folder, while the tests
// hand the two parts to InitAIGuys separately.
constexpr const char* kDayDir = "maps/t/events/E/day1";

inline float Flat(float, float) { return kGround; }

using Point = std::pair<float, float>;
using Route = std::vector<Point>;

// Little-endian words of a path file, written as they come (so damaged ones too).
struct PathBytes {
  std::vector<uint8_t> bytes;
  // Shifting the value as unsigned keeps negative counts well defined, so a damaged record can
  // carry them; 258 is stored as 02 01 00 00.
  PathBytes& I32(int32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return *this;
  }
  // Copies the bit pattern instead of converting the number, so 1.0f is stored as 00 00 80 3F.
  PathBytes& F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, sizeof v);
    return I32(v);
  }
  // A point count, then two floats for each point: two points take 4 + 16 = 20 bytes, and an empty
  // route is just a zero count.
  PathBytes& Record(const Route& r) {
    I32(int32_t(r.size()));
    for (const Point& p : r) F32(p.first).F32(p.second);
    return *this;
  }
};

// routes[leg][k]: the k-th route of the leg; every leg holds the same number.
inline std::vector<uint8_t> MakePathFile(const std::vector<std::vector<Route>>& routes) {
  PathBytes b;
  // The header counts routes per leg, taken from the first leg alone; two legs of three routes
  // give a 3 followed by six records. No legs at all give a single zero word.
  b.I32(routes.empty() ? 0 : int32_t(routes.front().size()));
  for (const auto& leg : routes)
    for (const Route& r : leg) b.Record(r);
  return b.bytes;
}

// The first point is the start, the last the finish and those between are controls, so at least
// two points are needed: the unsigned size() - 2 would wrap below that. Four points give
// controlnum=2 with x00, y00, x01 and y01.
inline std::string CourseText(const std::vector<Point>& points, float sang = 90, const std::string& extra = "") {
  std::string t = "\n=course=\ncontrolnum=" + std::to_string(points.size() - 2) + "\n";
  t += "sx=" + std::to_string(points.front().first) + "\nsy=" + std::to_string(points.front().second) + "\n";
  t += "sang=" + std::to_string(sang) + "\n";
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%02d", int(i - 1));
    t += std::string("x") + key + "=" + std::to_string(points[i].first) + "\n";
    t += std::string("y") + key + "=" + std::to_string(points[i].second) + "\n";
  }
  t += "fx=" + std::to_string(points.back().first) + "\nfy=" + std::to_string(points.back().second) + "\n";
  return t + extra;
}

inline int g_soundCounts[kRaceSoundCount];
// The sound hook takes a plain function, which can't reach the fixture, so the counts are global
// and SetUp clears them for each test.
inline void CountSound(int s) { ++g_soundCounts[s]; }

class AIDay : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMemoryFiles(&files_);
    const std::string text = WriteT3DText({MakeGrid("g.jpg", 8, 50, 0, 0, Flat)});  // 0 .. 400
    files_["maps/t/map.t3d"] = std::vector<uint8_t>(text.begin(), text.end());
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
    ASSERT_TRUE(LoadT3D("maps/t", "maps/t/map.t3d", false, 0));
    BuildTriQuadtree();
    // The default day has no relay; a test wanting one calls Info again before InitAIGuys.
    Info(false, 0, 0);
    g_noAI = 0;
    g_doShadows = 0;
    g_runnerViewDistance = 500;
    // A fixed seed makes random choices repeat from run to run.
    SetRandomState(4321);
    std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
    g_playerMotion.x = g_playerMotion.z = -5000;  // far from every runner
    SetViewer(-5000, -5000);
    std::memset(g_soundCounts, 0, sizeof g_soundCounts);
    SetRaceSoundHook(CountSound);
  }
  void TearDown() override {
    // The hook and g_noAI are globals that outlive the fixture, so both are put back for the next
    // test.
    SetRaceSoundHook(nullptr);
    UninitAIGuys();
    FreeTriQuadtree();
    ReleaseTexList();
    g_noAI = 0;
  }
  void Info(bool relay, int startang, int startlen) {
    dir_.Write(std::string(kDayDir) + "/info.txt", "\n=info=\nname=Day\nmapname=t\nrelay=" + std::to_string(relay ? 1 : 0) +
                                                     "\nstartang=" + std::to_string(startang) +
                                                     "\nstartlen=" + std::to_string(startlen) + "\n");
  }
  void Course(const std::string& name, const std::vector<Point>& points, const std::string& extra = "") {
    dir_.Write(std::string(kDayDir) + "/" + name + ".course", CourseText(points, 90, extra));
  }
  void Path(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.Write(std::string(kDayDir) + "/" + name + ".path", bytes);
  }
  static void SetViewer(float x, float z) {
    float* eye = GetViewerPosition();
    eye[0] = x;
    eye[1] = kGround + 2;
    eye[2] = z;
  }
  std::vector<std::string> AILines() const { return test::LogMessages(dir_.path() + "/ailog.txt"); }
  bool AILogged(const std::string& line) const { return test::Contains(AILines(), line); }

  TempDataDir dir_;
  std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace aifix
