// Recorded routes: one position sample per race second with a split per control, the
// route files of the results folders, and the table of 1024 routes that the results,
// the map and the course review read by slot number.
#pragma once
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kRouteSlots = 1024;
// A course has at most 255 points, so a route file holds at most 255 split lines.
constexpr int kMaxRouteFileSplits = 255;
// Leg colours per route: one per leg of the largest course.
constexpr int kRouteLegColours = 256;
constexpr uint32_t kRouteGrey = 0xFF888888u;

// Angles are kept in one byte: a x 255 / 2pi, wrapping.
uint8_t EncodeRouteAngle(float radians);
float DecodeRouteAngle(uint8_t byte);

struct Route {
  Route();

  void Record(float t, bool punched, bool finished, const glm::vec3& position, float heading, float pitch);
  void AddSample(const glm::vec3& position, uint8_t heading, uint8_t pitch);
  glm::vec3 GetPosAt(float t) const;
  float GetHeadingAt(float t) const;
  float GetLookAt(float t) const;
  int GetEndSample() const;
  int GetSplit(int i) const;
  int CountLegsDone() const;
  void SetSplits(int count, const int32_t* entries, bool finished);
  void SetSamples(int count, const glm::vec3* positions, const uint8_t* headings);
  // Route file; Save of a file that cannot be created does nothing.
  void Save(const char* path) const;
  bool Load(const char* path);
  // Fraction of the course done at race time t (route ranking).
  float GetProgressAt(float t) const;

  int SampleCount() const { return int(positions.size()); }
  int SplitCount() const { return int(splits.size()); }

  float nextSampleTime = 0;
  bool selected = false;
  float timeOffset = 0;
  int32_t showFrom = 0;
  int32_t showTo = 100000;
  char path[260] = {};
  char name[32] = {};
  int16_t runNumber = 1;
  char club[32] = {};
  char country[64] = {};
  uint32_t colour = 0;
  int32_t date = 0;
  std::vector<int32_t> splits;  // splits[0] = 0, the start; one or more entries
  std::array<uint32_t, kRouteLegColours> legColours{};
  bool finished = false;
  float replayTime = 0;
  std::vector<glm::vec3> positions;
  std::vector<uint8_t> headings;
  std::vector<uint8_t> pitches;
  bool hasComment = false;
  std::string comment;
  uint8_t rating = 0;

 private:
  float AngleAt(const std::vector<uint8_t>& bytes, float t) const;
};

// What the routes need from the race around them. The course module reports the point
// count of the current course (0 when there is none); the network module whether a
// network game runs. Both answer 0 / no until set.
void SetRouteCourseSource(int (*pointCount)());
void SetRouteNetSource(bool (*netIsActive)());
int RouteCoursePointCount();
bool RouteNetIsActive();

// The table. Slots 0..1023; an empty or out-of-range slot reads as 0, null or "" and
// ignores writes.
void InitRoutes();
void UninitRoutes();
void ClearRoutes();
int NewRoute(int slot);
bool IsRouteValid(int slot);
Route* GetRoute(int slot);
void SetRouteInfo(int slot, const char* name, int runNumber, const char* club, const char* country, int32_t date);
void SetRouteComment(int slot, const char* text, bool decode);
void SetRouteRating(int slot, uint8_t rating);
int CountRoutes();
int CountVisibleRoutes();
int GetLongestRouteTime();
void SaveRoute(int slot, const char* path);
void RecordRouteSample(int slot, float t, bool punched, bool finished, const glm::vec3& position, float heading,
                       float pitch);
void SetRouteSplit(int slot, int entry, int sample);
void AdvanceRouteReplay(float dt);
float GetRouteReplayTime(int slot);
int GetRouteEndTime(int slot);
glm::vec3 GetRoutePosAt(int slot, float t);
float GetRouteHeadingAt(int slot, float t);
float GetRouteLookAt(int slot, float t);
const glm::vec3* GetRouteSamples(int slot);
bool RouteHasSamples(int slot);
bool IsRouteSelected(int slot);
void SetRouteSelected(int slot, bool selected);
void ClearRouteSelection();
float GetRouteTimeOffset(int slot);
void SetRouteTimeOffset(int slot, float offset);
int GetRouteShowFrom(int slot);
int GetRouteShowTo(int slot);
void SetRouteShowRange(int slot, int from, int to);
int GetRouteSplitCount(int slot);
int GetRouteLegsDone(int slot);
bool IsRouteFinished(int slot);
int GetRouteLegAt(int slot, float t);
int GetRouteSplit(int slot, int i);
uint32_t GetRouteLegColour(int slot, int i);
const char* GetRouteName(int slot);
int GetRouteRunNumber(int slot);
const char* GetRouteClub(int slot);
const char* GetRouteCountry(int slot);
uint32_t GetRouteColour(int slot);
void SetRouteColour(int slot, uint32_t colour);
const char* GetRouteFileName(int slot);
const char* GetRouteComment(int slot);  // null without a comment
uint8_t GetRouteRating(int slot);
// "%#d %b %y %H:%M" in local time; one shared buffer that the next call overwrites.
const char* GetRouteDateString(int slot);

// Loads every route file of a course: prefix is "<results folder>/<course>_" (a trailing
// "*" is allowed), and the files taken are exactly those named the prefix plus eight
// hexadecimal digits.
void LoadRoutes(const char* prefix, bool selectNewest);

// "<results folder>/<course>_<start time as eight hex digits>".
std::string MakeRouteFilePath(const char* resultsFolder, const char* courseName, uint32_t startTime);

// A colour of the 12-colour table that no route of the table has yet (up to 100 draws
// with Rand; the last draw after that).
uint32_t DrawUnusedRouteColour();

// Puts the route of slot order[i] into slot i, for every i (order is a permutation of
// 0..1023); used by the table sort.
void PermuteRoutes(const std::vector<int>& order);
