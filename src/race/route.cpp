/*
 * Keeps a fixed table of runners' routes and answers questions about them by slot number. A route
 * is a row of samples taken about a second apart (position, heading byte, pitch byte) plus a list
 * of splits that are indexes into those samples, so a sample index doubles as a time in seconds.
 * Routes are filled live through Record, from the network through the split and sample setters, or
 * from disk through Load. The slot functions all reach a route through the table, and the getters
 * answer with a neutral value when the slot is empty or out of range. LoadRoutes ties the parts
 * together: clear, load, sort, select, then compute leg colours.
 */
#include "race/route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "net/http_download.h"
#include "platform/files.h"
#include "race/route_ranking.h"

namespace {

// A full turn maps to 255, not 256, in both directions, so encoding and decoding must keep the
// same scale.
constexpr float kAngleToByte = 40.58452f;      // 255 / 2pi
constexpr float kFileAngleToByte = 40.58451f;  // the same, as route files are read back
constexpr float kByteToAngle = 0.024639938f;   // 2pi / 255
constexpr float kPi = 3.141592f;
constexpr float kTwoPi = 6.283184f;
// The two capacities are only reservations that avoid early reallocation; 3600 samples is an hour
// at one per second.
constexpr int kInitialSplitCapacity = 50;
constexpr int kInitialSampleCapacity = 3600;
// A network runner's split far beyond its samples would fill memory with copies.
constexpr int kMaxFilledSample = 1 << 18;
// Route files are small (about six bytes per race second); anything larger is not one.
constexpr size_t kMaxRouteFileSize = size_t(4) << 20;
// 259 characters and the terminating zero; ReadCrlfLine writes into its output on the assumption
// that the buffer has this size.
constexpr int kLineSize = 260;

// The table owns the routes, and a null entry is a free slot.
std::array<std::unique_ptr<Route>, kRouteSlots> g_routeTable;
// Shared by all calls of GetRouteDateString, so a returned date lasts only until the next call.
char g_routeDateText[29];

// Until these hooks are set the course counts as having no points and the network as inactive.
int (*g_coursePointCount)() = nullptr;
bool (*g_netIsActive)() = nullptr;

// The range and emptiness test that the slot functions below rely on: a null result stands for a
// bad number as well as a free slot.
Route* Slot(int slot) { return (slot >= 0 && slot < kRouteSlots) ? g_routeTable[size_t(slot)].get() : nullptr; }

void CopyField(char* dest, unsigned capacity, const char* src) { CopyText(dest, capacity, src ? src : ""); }

// Truncation toward zero into 16 bits, held at the ends of the range.
int16_t ToInt16(float v) {
  // NaN is the one value that differs from itself; it passes both range tests below and its cast
  // to an integer would be undefined.
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return int16_t(int32_t(v));
}

// Writes the low byte first whatever the machine's own order, as Load puts the bytes together
// again.
void PutInt16(FILE* f, int v) {
  uint16_t u = uint16_t(int16_t(v));
  unsigned char b[2] = {uint8_t(u & 0xFF), uint8_t(u >> 8)};
  std::fwrite(b, 1, 2, f);
}

// The file is opened in binary mode, so the CR has to be written explicitly.
void PutLine(FILE* f, const char* text) { std::fprintf(f, "%s\r\n", text); }
void PutNumber(FILE* f, long long v) { std::fprintf(f, "%lld\r\n", v); }

// A line ended by LF (the CR before it dropped), at most 259 characters kept and the rest
// of a longer line skipped. False at the end of the data.
bool ReadCrlfLine(const std::vector<uint8_t>& data, size_t* pos, char* out) {
  // An empty line still returns true with an empty string; only a position at the end of the data
  // returns false.
  if (*pos >= data.size()) return false;
  size_t n = 0;
  bool cut = false;
  while (*pos < data.size()) {
    char c = char(data[(*pos)++]);
    if (c == '\n') break;
    if (n < size_t(kLineSize - 1)) out[n++] = c;
    else cut = true;
  }
  // In a cut line the last character kept is not the line's end, so a CR there is left alone as
  // text.
  if (!cut && n > 0 && out[n - 1] == '\r') --n;
  out[n] = 0;
  return true;
}

// A whole line that is a decimal integer (optionally signed); false for anything else.
bool ParseInteger(const char* text, long long* value) {
  if (!*text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // Rejects a line without digits and one with anything after them. Numbers too large for strtoll
  // come back as its extreme values, which the callers' range checks then refuse.
  if (end == text || *end != 0) return false;
  *value = v;
  return true;
}

// Decimal reading that takes what it can, as the number lines of the header were read.
long long LenientInteger(const char* text) { return std::strtoll(text, nullptr, 10); }

bool IsHexName(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  // The name must end right after the n digits; a shorter one has already failed in the loop,
  // where its terminating zero is not a hex digit.
  return s[n] == 0;
}

// Save, Load and the folder of LoadRoutes pass through here before the disk is touched; a null or
// empty path is refused and logged as well.
bool SafePath(const char* path) {
  if (path && *path && plat::IsSafeRelativePath(path)) return true;
  InitLog("refused path outside the base folder: [%s]\n", path ? path : "");
  return false;
}

}  // namespace

uint8_t EncodeRouteAngle(float radians) {
  float v = radians * kAngleToByte;
  // Converting a float outside the integer's range is undefined, so such values, and NaN, which
  // fails both comparisons, become angle 0.
  if (!(v > -2.0e9f && v < 2.0e9f)) v = 0;
  // The fraction is dropped and the mask wraps the rest: 1.57 gives 63.7 and so 63, while -1.0
  // gives -40, stored as 216.
  return uint8_t(int32_t(v) & 0xFF);
}

float DecodeRouteAngle(uint8_t byte) { return float(byte) * kByteToAngle; }

void SetRouteCourseSource(int (*pointCount)()) { g_coursePointCount = pointCount; }
void SetRouteNetSource(bool (*netIsActive)()) { g_netIsActive = netIsActive; }
int RouteCoursePointCount() { return g_coursePointCount ? g_coursePointCount() : 0; }
bool RouteNetIsActive() { return g_netIsActive && g_netIsActive(); }

// --- one route ---

Route::Route() {
  splits.reserve(kInitialSplitCapacity);
  // Entry 0 is the start. The list is thus never empty, which GetEndSample needs for its call of
  // back().
  splits.push_back(0);
}

// The only place that appends samples one by one; the three arrays must stay equally long because
// one index is used for all of them.
void Route::AddSample(const glm::vec3& position, uint8_t heading, uint8_t pitch) {
  if (positions.capacity() == 0) {
    positions.reserve(kInitialSampleCapacity);
    headings.reserve(kInitialSampleCapacity);
    pitches.reserve(kInitialSampleCapacity);
  }
  positions.push_back(position);
  headings.push_back(heading);
  pitches.push_back(pitch);
}

// Called repeatedly during a run with the current time. The split is stored before the new sample
// is added, so it refers to the last sample already taken: with 61 samples present a punch is
// stored as 60.
void Route::Record(float t, bool punched, bool fin, const glm::vec3& position, float heading, float pitch) {
  // The inner call runs with finished still false, otherwise it would return before storing
  // anything. A repeated finish call adds nothing, since the inner call then stops at that test.
  if (fin) {
    // The finish gets its split and the current sample before recording stops.
    Record(t, true, false, position, heading, pitch);
    finished = true;
  }
  if (finished) return;
  if (punched) splits.push_back(SampleCount() >= 2 ? SampleCount() - 1 : 0);
  // At most one sample is taken per call, and the due time moves by exactly one second, so late
  // calls do not make the sampling drift.
  if (t >= nextSampleTime) {
    nextSampleTime += 1;
    AddSample(position, EncodeRouteAngle(heading), EncodeRouteAngle(pitch));
  }
}

glm::vec3 Route::GetPosAt(float t) const {
  int n = SampleCount();
  // The negated comparison also catches NaN. Times outside the route give the origin, not the
  // nearest sample; GetRoutePosAt clamps first to avoid that.
  if (n == 0 || !(t >= 0) || t > float(n)) return glm::vec3(0, 0, 0);
  float kf = std::floor(t);
  int k = int(kf);
  // Whole seconds need no blending, and from the last sample on there is no next one to blend
  // with, so that sample is returned as it is.
  if (t == kf || k >= n - 1) return positions[size_t(std::min(k, n - 1))];
  float f = t - kf;
  const glm::vec3& a = positions[size_t(k)];
  const glm::vec3& b = positions[size_t(std::min(k + 1, n - 1))];
  // At t = 12.25 this is 0.75 of sample 12 plus 0.25 of sample 13.
  return glm::vec3(a.x * (1 - f) + b.x * f, a.y * (1 - f) + b.y * f, a.z * (1 - f) + b.z * f);
}

// Follows GetPosAt, with angle 0 outside the route.
float Route::AngleAt(const std::vector<uint8_t>& bytes, float t) const {
  int n = int(bytes.size());
  if (n == 0 || !(t >= 0) || t > float(n)) return 0;
  float kf = std::floor(t);
  int k = int(kf);
  if (t == kf || k >= n - 1) return DecodeRouteAngle(bytes[size_t(std::min(k, n - 1))]);
  float f = t - kf;
  float a = DecodeRouteAngle(bytes[size_t(k)]);
  float b = DecodeRouteAngle(bytes[size_t(std::min(k + 1, n - 1))]);
  // Interpolate the short way round.
  if (a < b && b - a > kPi) a += kTwoPi;
  else if (a > b && a - b > kPi) b += kTwoPi;
  // Bytes 250 and 5 decode to 6.16 and 0.12; the second is raised to 6.41, so halfway gives 6.28
  // instead of swinging back through 3.14. The result may therefore exceed a full turn.
  return a * (1 - f) + b * f;
}

float Route::GetHeadingAt(float t) const { return AngleAt(headings, t); }
float Route::GetLookAt(float t) const { return AngleAt(pitches, t); }

// Splits can lie past the samples. A route ending at 96 is saved with samples 0 to 95 and a last
// split of 96, so after loading it is the split that preserves the end.
int Route::GetEndSample() const { return std::max(SampleCount() - 1, splits.back()); }

int Route::GetSplit(int i) const {
  int count = SplitCount();
  if (i < 0 || i > count) return 0;
  // One past the last split stands for the end of the route, so a caller can treat the unfinished
  // last leg like the others.
  if (i == count) return GetEndSample();
  return splits[size_t(i)];
}

// A leg counts only if its split is later than the one before, so equal neighbouring splits add
// nothing.
int Route::CountLegsDone() const {
  int legs = 0;
  for (size_t i = 1; i < splits.size(); ++i)
    if (splits[i] - splits[i - 1] > 0) ++legs;
  // A loaded route carries its end as the last entry. An unfinished one with 0, 40, 95, 120 has
  // three rising steps, but the last is only where it stopped, leaving two.
  if (!finished && !RouteNetIsActive()) --legs;
  return legs;
}

// Resets the whole route first, so samples, name and other details must be set afterwards, as Load
// does.
void Route::SetSplits(int count, const int32_t* entries, bool fin) {
  *this = Route();
  // Without usable entries the start entry from the constructor stays, which keeps the list from
  // being empty.
  if (count >= 1 && entries) splits.assign(entries, entries + count);
  finished = fin;
}

void Route::SetSamples(int count, const glm::vec3* pos, const uint8_t* heads) {
  // A negative count or a missing array is treated as no samples at all.
  if (count < 0 || (count > 0 && (!pos || !heads))) count = 0;
  positions.assign(pos, pos + count);
  headings.assign(heads, heads + count);
  // No pitch is passed in, so it is zero throughout, but the array must still match the others in
  // length.
  pitches.assign(size_t(count), 0);
}

void Route::Save(const char* filePath) const {
  if (!SafePath(filePath)) return;
  FILE* f = plat::OpenFile(filePath, "wb+");
  if (!f) return;
  // The record count is a 16-bit number; a longer route keeps its first 32767 seconds and
  // its splits are held inside them, so the file reads back.
  int end = std::min(GetEndSample(), 32767);
  PutLine(f, "2");
  PutLine(f, name);
  PutLine(f, club);
  PutLine(f, country);
  PutNumber(f, runNumber);
  PutNumber(f, date);
  PutNumber(f, end);
  PutNumber(f, finished ? 1 : 0);
  // Entry 0 is not written and the end is added, so the count still fits: splits 0, 40, 95 with
  // the end at 96 write 3, then 40, 95, 96.
  PutNumber(f, SplitCount());
  for (size_t i = 1; i < splits.size(); ++i) PutNumber(f, std::min(splits[i], end));
  PutNumber(f, end);
  PutLine(f, "sd");
  PutInt16(f, end);
  // The sample at the end itself is not written, so the number of records equals the end time.
  for (int t = 0; t < end; ++t) {
    glm::vec3 p = GetPosAt(float(t));
    // Positions are stored in tenths without height: 12.34 becomes 123 and is read back as 12.3.
    // Values beyond about 3276 either way are held at the limit.
    PutInt16(f, ToInt16(p.x * 10.0f));
    PutInt16(f, ToInt16(p.z * 10.0f));
    PutInt16(f, ToInt16(GetHeadingAt(float(t)) * 10.0f));
  }
  std::fclose(f);
}

// Everything is parsed and checked in local variables first; the route changes only once nothing
// can fail any more, so a false result leaves it as it was.
bool Route::Load(const char* filePath) {
  if (!SafePath(filePath)) return false;
  std::vector<uint8_t> data;
  if (!plat::ReadWholeFile(filePath, &data, kMaxRouteFileSize)) return false;
  size_t pos = 0;
  char line[kLineSize];
  if (!ReadCrlfLine(data, &pos, line) || std::strcmp(line, "2") != 0) return false;

  char text[3][kLineSize];
  for (auto& t : text)
    if (!ReadCrlfLine(data, &pos, t)) return false;
  long long run = 0, when = 0, fin = 0, count = 0;
  if (!ReadCrlfLine(data, &pos, line)) return false;
  run = LenientInteger(line);
  if (!ReadCrlfLine(data, &pos, line)) return false;
  when = LenientInteger(line);
  if (!ReadCrlfLine(data, &pos, line)) return false;  // the end sample: the records say it again
  if (!ReadCrlfLine(data, &pos, line)) return false;
  fin = LenientInteger(line);
  if (!ReadCrlfLine(data, &pos, line) || !ParseInteger(line, &count) || count < 1 ||
      count > kMaxRouteFileSplits) {
    InitLog("route file %s: bad split count\n", filePath);
    return false;
  }
  // One entry more than the file lists, for the start at 0 that Save leaves out.
  std::vector<int32_t> list(size_t(count) + 1, 0);
  for (long long i = 1; i <= count; ++i) {
    long long v = 0;
    // Splits may repeat but not go back. As the first is compared with the start at 0, negative
    // values are refused too.
    if (!ReadCrlfLine(data, &pos, line) || !ParseInteger(line, &v) || v < list[size_t(i - 1)] || v > 32767) {
      InitLog("route file %s: bad split %lld\n", filePath, i);
      return false;
    }
    list[size_t(i)] = int32_t(v);
  }
  if (!ReadCrlfLine(data, &pos, line)) return false;  // "sd"

  // The position never passes the size, so the unsigned subtraction cannot wrap.
  if (data.size() - pos < 2) {
    InitLog("route file %s: no samples\n", filePath);
    return false;
  }
  int records = int16_t(uint16_t(data[pos] | (data[pos + 1] << 8)));
  pos += 2;
  // Six bytes per record must really be present; this is checked before memory is reserved and
  // before the loop indexes the data.
  if (records < 0 || size_t(records) * 6 > data.size() - pos) {
    InitLog("route file %s: bad sample count %d\n", filePath, records);
    return false;
  }
  // Every split is a sample index: at most the record count (the last entry is the end).
  if (list.back() > records) {
    InitLog("route file %s: splits beyond the samples\n", filePath);
    return false;
  }
  std::vector<glm::vec3> pts(static_cast<size_t>(records));
  std::vector<uint8_t> heads(static_cast<size_t>(records));
  for (int k = 0; k < records; ++k) {
    const uint8_t* r = &data[pos + size_t(k) * 6];
    int16_t x = int16_t(uint16_t(r[0] | (r[1] << 8)));
    int16_t z = int16_t(uint16_t(r[2] | (r[3] << 8)));
    int16_t h = int16_t(uint16_t(r[4] | (r[5] << 8)));
    pts[size_t(k)] = glm::vec3(float(x) * 0.1f, 0.0f, float(z) * 0.1f);
    // The file holds tenths of a radian: 15 is 1.5, times 40.58 is 60.9, stored as byte 60.
    heads[size_t(k)] = uint8_t(int32_t(float(h) * 0.1f * kFileAngleToByte) & 0xFF);
  }

  // Must come before the fields below, because it resets the route.
  SetSplits(int(list.size()), list.data(), fin != 0);
  CopyField(name, sizeof name, text[0]);
  CopyField(club, sizeof club, text[1]);
  CopyField(country, sizeof country, text[2]);
  runNumber = int16_t(uint16_t(run));
  date = int32_t(uint32_t(uint64_t(when)));
  SetSamples(records, pts.data(), heads.data());
  CopyField(path, sizeof path, filePath);
  // The choice depends on the colours in the table at this moment. LoadRoutes puts each route into
  // the table before loading it, so later files see the colours already taken.
  colour = DrawUnusedRouteColour();
  return true;
}

// --- the table ---

void InitRoutes() {
  for (auto& r : g_routeTable) r.reset();
  ResetRouteRanking();
}

void UninitRoutes() {
  for (auto& r : g_routeTable) r.reset();
}

void ClearRoutes() {
  UninitRoutes();
  InitRoutes();
}

// With -1 the first free slot is taken, and -1 comes back when the table is full. A given slot is
// emptied if it was in use.
int NewRoute(int slot) {
  if (slot == -1) {
    for (int i = 0; i < kRouteSlots; ++i)
      if (!g_routeTable[size_t(i)]) {
        g_routeTable[size_t(i)] = std::make_unique<Route>();
        return i;
      }
    return -1;
  }
  if (slot < 0 || slot >= kRouteSlots) return -1;
  auto& r = g_routeTable[size_t(slot)];
  // Assigning into the existing object keeps its address, so a pointer from GetRoute still refers
  // to the slot's route.
  if (r) *r = Route();
  else r = std::make_unique<Route>();
  return slot;
}

bool IsRouteValid(int slot) { return Slot(slot) != nullptr; }
Route* GetRoute(int slot) { return Slot(slot); }

// Entry i of the order names the old slot whose route moves to slot i, so an order beginning 2, 0,
// 1 puts slot 2's route first.
void PermuteRoutes(const std::vector<int>& order) {
  if (order.size() != size_t(kRouteSlots)) return;
  std::array<std::unique_ptr<Route>, kRouteSlots> sorted;
  std::vector<bool> used(size_t(kRouteSlots), false);
  for (int i = 0; i < kRouteSlots; ++i) {
    int from = order[size_t(i)];
    // The whole order is checked before anything moves; a repeated slot would otherwise lose one
    // route and leave an empty place for another.
    if (from < 0 || from >= kRouteSlots || used[size_t(from)]) return;  // not a permutation
    used[size_t(from)] = true;
  }
  for (int i = 0; i < kRouteSlots; ++i) sorted[size_t(i)] = std::move(g_routeTable[size_t(order[size_t(i)])]);
  g_routeTable = std::move(sorted);
}

void SetRouteInfo(int slot, const char* name, int runNumber, const char* club, const char* country, int32_t date) {
  Route* r = Slot(slot);
  if (!r) return;
  CopyField(r->name, sizeof r->name, name);
  r->runNumber = int16_t(runNumber);
  CopyField(r->club, sizeof r->club, club);
  CopyField(r->country, sizeof r->country, country);
  r->date = date;
}

void SetRouteComment(int slot, const char* text, bool decode) {
  Route* r = Slot(slot);
  if (!r || !text) return;
  if (decode) {
    // A decoded text is never longer than its escaped form.
    std::vector<char> plain(std::strlen(text) + 1);
    UrlDecode(plain.data(), plain.size(), text);
    r->comment = plain.data();
  } else {
    r->comment = text;
  }
  // Kept apart from the text so that an empty comment differs from none; GetRouteComment returns
  // null only for the latter.
  r->hasComment = true;
}

void SetRouteRating(int slot, uint8_t rating) {
  if (Route* r = Slot(slot)) r->rating = rating;
}

int CountRoutes() {
  int n = 0;
  for (auto& r : g_routeTable) n += r ? 1 : 0;
  return n;
}

int CountVisibleRoutes() {
  int n = 0;
  // A route with colour 0 is hidden.
  for (auto& r : g_routeTable) n += (r && r->colour) ? 1 : 0;
  return n;
}

int GetLongestRouteTime() {
  int longest = 0;
  for (auto& r : g_routeTable)
    if (r) longest = std::max(longest, r->GetEndSample());
  return longest;
}

void SaveRoute(int slot, const char* path) {
  if (Route* r = Slot(slot)) r->Save(path);
}

void RecordRouteSample(int slot, float t, bool punched, bool finished, const glm::vec3& position, float heading,
                       float pitch) {
  if (Route* r = Slot(slot)) r->Record(t, punched, finished, position, heading, pitch);
}

// Changes an existing entry and does not append. The samples are extended up to the split so that
// it is a valid index: with 3 samples and a split at 10, the last sample is copied 8 times.
void SetRouteSplit(int slot, int entry, int sample) {
  Route* r = Slot(slot);
  if (!r || entry < 0 || entry >= r->SplitCount()) return;
  if (sample < 0 || sample > kMaxFilledSample) {
    InitLog("route %d: split %d refused (sample %d)\n", slot, entry, sample);
    return;
  }
  if (r->SampleCount() == 0) r->AddSample(glm::vec3(0, 0, 0), 0, 0);  // nothing to copy yet
  while (r->SampleCount() - 1 < sample) {
    size_t last = size_t(r->SampleCount() - 1);
    // The position is passed by reference into the very vector that grows; push_back is required
    // to cope with an element of its own.
    r->AddSample(r->positions[last], r->headings[last], r->pitches[last]);
  }
  r->splits[size_t(entry)] = sample;
}

void AdvanceRouteReplay(float dt) {
  for (auto& r : g_routeTable) {
    if (!r) continue;
    float end = float(r->GetEndSample());
    // The replay runs fast far from the end and slows towards it: with 100 seconds left the rate
    // is 43.2, with 2 left it is 4. At the end it is still 3.2, so the end is reached and then
    // held by the next line.
    r->replayTime += dt * ((end - r->replayTime - 2) * 0.1f + 1) * 4;
    if (r->replayTime > end) r->replayTime = end;
  }
}

float GetRouteReplayTime(int slot) {
  Route* r = Slot(slot);
  return r ? r->replayTime : 0;
}

int GetRouteEndTime(int slot) {
  Route* r = Slot(slot);
  return r ? r->GetEndSample() : 0;
}

namespace {
float ClampRouteTime(const Route& r, float t) {
  // One short of the end, since a loaded route has no sample at its end time. A route with no
  // length is held at 0.
  float hi = float(std::max(r.GetEndSample() - 1, 0));
  // Catches NaN along with zero and negative times.
  if (!(t > 0)) return 0;
  return t > hi ? hi : t;
}
}  // namespace

glm::vec3 GetRoutePosAt(int slot, float t) {
  Route* r = Slot(slot);
  return r ? r->GetPosAt(ClampRouteTime(*r, t)) : glm::vec3(0, 0, 0);
}

float GetRouteHeadingAt(int slot, float t) {
  Route* r = Slot(slot);
  return r ? r->GetHeadingAt(ClampRouteTime(*r, t)) : 0;
}

float GetRouteLookAt(int slot, float t) {
  Route* r = Slot(slot);
  return r ? r->GetLookAt(ClampRouteTime(*r, t)) : 0;
}

const glm::vec3* GetRouteSamples(int slot) {
  Route* r = Slot(slot);
  // The pointer goes straight into the vector, so it must not be kept while samples are added or
  // the route is replaced.
  return (r && !r->positions.empty()) ? r->positions.data() : nullptr;
}

bool RouteHasSamples(int slot) {
  Route* r = Slot(slot);
  return r && r->SampleCount() >= 1;
}

bool IsRouteSelected(int slot) {
  Route* r = Slot(slot);
  return r && r->selected;
}

void SetRouteSelected(int slot, bool selected) {
  if (Route* r = Slot(slot)) r->selected = selected;
}

void ClearRouteSelection() {
  for (auto& r : g_routeTable)
    if (r) r->selected = false;
}

float GetRouteTimeOffset(int slot) {
  Route* r = Slot(slot);
  return r ? r->timeOffset : 0;
}

void SetRouteTimeOffset(int slot, float offset) {
  if (Route* r = Slot(slot)) r->timeOffset = offset;
}

int GetRouteShowFrom(int slot) {
  Route* r = Slot(slot);
  return r ? r->showFrom : 0;
}

int GetRouteShowTo(int slot) {
  Route* r = Slot(slot);
  return r ? r->showTo : 0;
}

void SetRouteShowRange(int slot, int from, int to) {
  if (Route* r = Slot(slot)) {
    r->showFrom = from;
    r->showTo = to;
  }
}

int GetRouteSplitCount(int slot) {
  Route* r = Slot(slot);
  return r ? r->SplitCount() : 0;
}

int GetRouteLegsDone(int slot) {
  Route* r = Slot(slot);
  return r ? r->CountLegsDone() : 0;
}

bool IsRouteFinished(int slot) {
  Route* r = Slot(slot);
  return r && r->finished;
}

// Gives the index of the first split not yet passed. With splits 0, 40, 95 and the end at 120,
// time 40 gives 1, 40.5 gives 2 and 100 gives 3, the leg after the last split. Times outside the
// route give 0, just like the start.
int GetRouteLegAt(int slot, float t) {
  Route* r = Slot(slot);
  if (!r) return 0;
  if (!(t >= 0) || t > float(r->GetEndSample())) return 0;
  for (int i = 0; i < r->SplitCount(); ++i)
    if (t <= float(r->splits[size_t(i)])) return i;
  return r->SplitCount();
}

int GetRouteSplit(int slot, int i) {
  Route* r = Slot(slot);
  return r ? r->GetSplit(i) : 0;
}

uint32_t GetRouteLegColour(int slot, int i) {
  Route* r = Slot(slot);
  // Entry split count is asked for too; past the colour array there is none.
  if (!r || i < 0 || i > r->SplitCount() || i >= kRouteLegColours) return 0;
  return r->legColours[size_t(i)];
}

const char* GetRouteName(int slot) {
  Route* r = Slot(slot);
  return r ? r->name : "";
}

int GetRouteRunNumber(int slot) {
  Route* r = Slot(slot);
  return r ? r->runNumber : 0;
}

const char* GetRouteClub(int slot) {
  Route* r = Slot(slot);
  return r ? r->club : "";
}

const char* GetRouteCountry(int slot) {
  Route* r = Slot(slot);
  return r ? r->country : "";
}

uint32_t GetRouteColour(int slot) {
  Route* r = Slot(slot);
  return r ? r->colour : 0;
}

void SetRouteColour(int slot, uint32_t colour) {
  if (Route* r = Slot(slot)) r->colour = colour;
}

const char* GetRouteFileName(int slot) {
  Route* r = Slot(slot);
  return r ? r->path : "";
}

const char* GetRouteComment(int slot) {
  Route* r = Slot(slot);
  return (r && r->hasComment) ? r->comment.c_str() : nullptr;
}

uint8_t GetRouteRating(int slot) {
  Route* r = Slot(slot);
  return r ? r->rating : 0;
}

const char* GetRouteDateString(int slot) {
  g_routeDateText[0] = 0;
  Route* r = Slot(slot);
  if (!r) return g_routeDateText;
  std::time_t when = std::time_t(r->date);
  std::tm tm{};
  // The time is shown in the machine's local time zone; a date that cannot be converted gives an
  // empty string.
  if (!localtime_r(&when, &tm)) return g_routeDateText;
  // The day without a leading zero, the month's English abbreviation (C locale), the
  // year in two digits.
  char month[16];
  if (std::strftime(month, sizeof month, "%b", &tm) == 0) return g_routeDateText;
  // The year counts from 1900, so 124 becomes 24; the added 100 keeps years before 1900 from
  // turning negative. A result looks like "5 Mar 24 09:07".
  std::snprintf(g_routeDateText, sizeof g_routeDateText, "%d %s %02d %02d:%02d", tm.tm_mday, month,
                (tm.tm_year % 100 + 100) % 100, tm.tm_hour, tm.tm_min);
  return g_routeDateText;
}

uint32_t DrawUnusedRouteColour() {
  uint32_t c = 0;
  // The limit ends the search even when every colour is taken; the last one drawn is then returned
  // although another route has it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    c = kRouteColourTable[Rand() % kRouteColourTableSize];
    bool used = false;
    for (auto& r : g_routeTable)
      if (r && r->colour == c) {
        used = true;
        break;
      }
    if (!used) return c;
  }
  return c;
}

std::string MakeRouteFilePath(const char* resultsFolder, const char* courseName, uint32_t startTime) {
  char hex[9];
  // Always eight digits with leading zeros, so 0x1a2b gives 00001a2b; LoadRoutes recognises route
  // files by exactly this length.
  std::snprintf(hex, sizeof hex, "%08x", startTime);
  return std::string(resultsFolder ? resultsFolder : "") + "/" + (courseName ? courseName : "") + "_" + hex;
}

void LoadRoutes(const char* prefix, bool selectNewest) {
  // The old routes go first, so a null prefix, a refused folder or an empty listing leaves an
  // empty table.
  ClearRoutes();
  if (!prefix) return;
  std::string p = plat::NormalizeSeparators(prefix);
  while (!p.empty() && p.back() == '*') p.pop_back();
  size_t cut = p.rfind('/');
  // The folder keeps its trailing slash, so a file name can be appended to it directly.
  std::string folder = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  std::string stem = cut == std::string::npos ? p : p.substr(cut + 1);
  if (!folder.empty() && !SafePath(folder.c_str())) return;

  std::vector<std::string> names = plat::ListDir(folder.empty() ? "." : folder, stem + "*");
  if (names.empty()) return;
  for (const std::string& file : names) {
    // Only "<course>_" and the eight hex digits of a start time: a longer course name
    // that begins the same way is another course.
    if (file.size() != stem.size() + 8 || !IsHexName(file.c_str() + stem.size(), 8)) continue;
    int slot = -1;
    for (int i = 0; i < kRouteSlots; ++i)
      if (!g_routeTable[size_t(i)]) {
        slot = i;
        break;
      }
    // With the table full, the remaining files are skipped.
    if (slot < 0) continue;
    g_routeTable[size_t(slot)] = std::make_unique<Route>();
    std::string path = folder + file;
    // A file that fails to load gives its slot back, and the next file takes it.
    if (!g_routeTable[size_t(slot)]->Load(path.c_str())) g_routeTable[size_t(slot)].reset();
  }

  // The sort direction is shared state, so it is set here rather than left as an earlier sort had
  // it.
  g_routeSortDirection = 1;
  SortRoutes(CompareRoutesByResult);

  if (selectNewest) {
    int newest = -1;
    int32_t best = 0;
    for (int i = 0; i < kRouteSlots; ++i) {
      Route* r = g_routeTable[size_t(i)].get();
      // Only dates above zero count, and of equal dates the first in the sorted table wins.
      if (r && r->date > best) {
        best = r->date;
        newest = i;
      }
    }
    if (newest >= 0) g_routeTable[size_t(newest)]->selected = true;
  }
  // Comes last, when the routes and their order are settled.
  ComputeLegColours();
}
