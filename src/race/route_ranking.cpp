/*
 * Ranks, best times, sort orders and colours are worked out by walking the route table's slots
 * afresh on each call. SetRouteColourMode prepares what the colouring reads: g_legWeights from the
 * best leg times, then the range in entry 0 of g_routeRangeLow and g_routeRangeHigh, then each
 * visible route's colour through UpdateRouteColour. Route::GetProgressAt depends on those weights,
 * and the by-leg mode on the colours ComputeLegColours has left in the routes. The comparers share
 * g_routeSortDirection, and SortRoutes moves the routes themselves.
 */
#include "race/route_ranking.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "race/route.h"

const uint32_t kRouteColourTable[kRouteColourTableSize] = {
    0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u,
    0xFFFF8800u, 0xFF88FF00u, 0xFF00FF88u, 0xFF0088FFu, 0xFF8800FFu, 0xFFFF0088u,
};

int32_t g_routeColourMode = kRouteColourNone;
int32_t g_routeSortDirection = 1;
bool g_rankVisibleOnly = false;
int32_t g_routeSortIndex = 0;
float g_routeRangeLow[50];
float g_routeRangeHigh[50];
float g_legWeights[256];

namespace {

constexpr int kLegWeightCount = int(sizeof g_legWeights / sizeof g_legWeights[0]);

// A finished route passes with one leg fewer. With g_rankVisibleOnly set, routes of colour 0 drop
// out of ranks and best times, and so out of the leg weights too.
bool Eligible(const Route& r, int i) {
  int legs = r.CountLegsDone();
  bool done = r.finished ? legs >= i - 1 : legs >= i;
  return done && (!g_rankVisibleOnly || r.colour != 0);
}

int LegTime(const Route& r, int i) { return r.GetSplit(i) - r.GetSplit(i - 1); }

// The course's point count, held to what the weight array can serve.
int CoursePoints() { return std::min(RouteCoursePointCount(), kLegWeightCount); }

float Weight(int i, int count) { return (i >= 0 && i < count) ? g_legWeights[i] : 0.0f; }

// Lower-case compare of two names, byte by byte.
int CompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Empty slots after routes, whatever the direction; two empty slots are equal.
bool EmptyOrder(const Route* a, const Route* b, int* result) {
  if (a && b) return false;
  *result = (a == b) ? 0 : (a ? -1 : 1);
  return true;
}

// Routes with fewer than g_routeSortIndex legs go behind the others in both directions, since
// those returns skip the direction. For the rest, direction -1 reverses the order: times 50 and 70
// give Sign(-20) * -1 = 1, so 70 goes first.
int CompareByIndex(int a, int b, bool legTime) {
  const Route* ra = GetRoute(a);
  const Route* rb = GetRoute(b);
  int result = 0;
  if (EmptyOrder(ra, rb, &result)) return result;
  int l = g_routeSortIndex;
  bool aShort = ra->CountLegsDone() < l;
  bool bShort = rb->CountLegsDone() < l;
  if (aShort) return bShort ? 0 : 1;
  if (bShort) return -1;
  long long va = legTime ? LegTime(*ra, l) : ra->GetSplit(l);
  long long vb = legTime ? LegTime(*rb, l) : rb->GetSplit(l);
  return Sign(va - vb) * g_routeSortDirection;
}

float Clamp01(float v) {
  if (!(v >= 0)) return 0;  // also what is not a number
  return v > 1 ? 1 : v;
}

// (value - low) / (high - low) on the ramp; an empty range puts what is above it at the
// top and the rest at the bottom, as the division would.
float RampPlace(float value, float low, float high) {
  if (high == low) return value > low ? 1.0f : 0.0f;
  // A falling range works too, as the progress mode needs: low 0.8, high 0.3 and value 0.55 give
  // -0.25 / -0.5 = 0.5.
  return Clamp01((value - low) / (high - low));
}

}  // namespace

void ResetRouteRanking() {
  g_routeColourMode = kRouteColourNone;
  g_routeSortDirection = 1;
  g_rankVisibleOnly = false;
  g_routeSortIndex = 0;
  std::fill(std::begin(g_routeRangeLow), std::end(g_routeRangeLow), 0.0f);
  std::fill(std::begin(g_routeRangeHigh), std::end(g_routeRangeHigh), 0.0f);
  std::fill(std::begin(g_legWeights), std::end(g_legWeights), 0.0f);
}

void SetRankVisibleOnly(bool flag) { g_rankVisibleOnly = flag; }

// The rank is one more than the number of eligible routes with a strictly shorter time above 0, so
// equal times share a rank: 40, 40 and 45 rank 1, 1 and 3.
int GetRouteLegRank(int slot, int i) {
  const Route* me = GetRoute(slot);
  if (!me || i <= 0) return 0;
  int mine = LegTime(*me, i);
  int rank = 1;
  for (int s = 0; s < kRouteSlots; ++s) {
    const Route* r = GetRoute(s);
    if (!r || !Eligible(*r, i)) continue;
    int t = LegTime(*r, i);
    if (t > 0 && t < mine) ++rank;
  }
  return rank;
}

int GetRouteSplitRank(int slot, int i) {
  const Route* me = GetRoute(slot);
  if (!me || i < 0) return 0;
  int mine = me->GetSplit(i);
  int rank = 1;
  for (int s = 0; s < kRouteSlots; ++s) {
    const Route* r = GetRoute(s);
    if (!r || !Eligible(*r, i)) continue;
    int t = r->GetSplit(i);
    if (t > 0 && t < mine) ++rank;
  }
  return rank;
}

// 10000 is both the starting value and the limit: without an eligible time from 1 to 9999 the
// result is 0, which gives the leg no weight in GetProgressAt.
int GetBestLegTime(int i) {
  if (i < 0) return 0;
  int best = 10000;
  for (int s = 0; s < kRouteSlots; ++s) {
    const Route* r = GetRoute(s);
    if (!r || !Eligible(*r, i)) continue;
    int t = LegTime(*r, i);
    if (t > 0 && t < best) best = t;
  }
  return best < 10000 ? best : 0;
}

int GetBestSplitTime(int i) {
  if (i < 0) return 0;
  int best = 10000;
  for (int s = 0; s < kRouteSlots; ++s) {
    const Route* r = GetRoute(s);
    if (!r || !Eligible(*r, i)) continue;
    int t = r->GetSplit(i);
    if (t > 0 && t < best) best = t;
  }
  return best < 10000 ? best : 0;
}

// Finds the leg being run at t and blends the weight sums before and after it. With splits 0, 60,
// 150, all legs completed, and weights 0, 50, 80, t = 105 gives k = 2, f = 45 / 90 = 0.5, h = 50,
// g = 130 and a progress of 90 / 130, about 0.69.
float Route::GetProgressAt(float t) const {
  int end = GetEndSample();
  // Past its last sample an unfinished route drops to 0, while a finished one goes on above 1:
  // with end 600, t = 660 gives 1.1, so faster finishers stay ahead.
  if (t > float(end)) {
    if (!finished) return 0;
    return end > 0 ? t / float(end) : 1.0f;
  }
  int k = SplitCount();
  if (t < 0) {
    k = 0;
  } else {
    for (int i = 0; i < SplitCount(); ++i)
      if (t <= float(splits[size_t(i)])) {
        k = i;
        break;
      }
  }
  if (k == CountLegsDone() + 1) return 0;  // on a leg it never completed
  float a = float(GetSplit(std::max(k - 1, 0)));
  float b = float(GetSplit(k));
  if (a == 0 && b == 0) return 0;
  if (b == a) return 0;
  float f = (t - a) / (b - a);
  int count = CoursePoints();
  float h = 0, g = 0, total = 0;
  for (int i = 0; i < count; ++i) total += g_legWeights[i];
  for (int i = 0; i < k; ++i) h += Weight(i, count);
  g = h + Weight(k, count);
  if (!(total > 0)) return 0;
  return ((1 - f) * h + f * g) / total;
}

// Direction 1 puts finished routes first, then shorter times, then earlier dates. Unfinished
// routes differ by date alone. Direction -1 reverses all three steps, so unfinished routes lead.
int CompareRoutesByResult(int a, int b) {
  const Route* ra = GetRoute(a);
  const Route* rb = GetRoute(b);
  int result = 0;
  if (EmptyOrder(ra, rb, &result)) return result;
  int d = g_routeSortDirection;
  if (ra->finished != rb->finished) return ra->finished ? -d : d;
  if (ra->finished) {
    int ea = ra->GetEndSample(), eb = rb->GetEndSample();
    if (ea != eb) return ea < eb ? -d : d;
  }
  if (ra->date != rb->date) return ra->date < rb->date ? -d : d;
  return 0;
}

int CompareRoutesByName(int a, int b) {
  const Route* ra = GetRoute(a);
  const Route* rb = GetRoute(b);
  int result = 0;
  if (EmptyOrder(ra, rb, &result)) return result;
  int d = g_routeSortDirection;
  int c = CompareNames(ra->name, rb->name);
  if (c) return c * d;
  // The same runner: the runs in order, and one run equal to itself.
  if (ra->runNumber == rb->runNumber) return 0;
  return rb->runNumber < ra->runNumber ? d : -d;
}

int CompareRoutesByLegTime(int a, int b) { return CompareByIndex(a, b, true); }
int CompareRoutesBySplitTime(int a, int b) { return CompareByIndex(a, b, false); }

int CompareFloats(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Sorts slot numbers while the table stands still, because the comparers look routes up by slot,
// and moves the routes once at the end. Equal routes keep their slot order. Afterwards a slot
// number kept elsewhere may stand for another route.
void SortRoutes(RouteComparer comparer) {
  if (!comparer) comparer = CompareRoutesByResult;
  std::vector<int> order(static_cast<size_t>(kRouteSlots));
  for (int i = 0; i < kRouteSlots; ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [comparer](int a, int b) { return comparer(a, b) < 0; });
  PermuteRoutes(order);
}

// Runs from red through yellow, green and cyan to blue, a quarter of the range apart. 0.125 gives
// r = 1 and g = 0.5, so 0xFFFF7F00.
uint32_t ColourRamp(float v) {
  float r, g, b;
  if (v < 0.25f) {
    r = 1, g = 4 * v, b = 0;
  } else if (v < 0.5f) {
    r = 1 - 4 * (v - 0.25f), g = 1, b = 0;
  } else if (v < 0.75f) {
    r = 0, g = 1, b = 4 * (v - 0.5f);
  } else {
    r = 0, g = 1 - 4 * (v - 0.75f), b = 1;
  }
  auto channel = [](float c) -> uint32_t {
    float x = 255 * c;
    if (!(x > 0)) return 0;
    return x >= 255 ? 255u : uint32_t(x);
  };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void UpdateRouteColour(int slot, float t) {
  Route* r = GetRoute(slot);
  if (!r) return;
  // Cleared first, so the route's own old colour is free again for DrawUnusedRouteColour, and so
  // kRouteColourNone leaves 0, the mark of a hidden route.
  r->colour = 0;
  switch (g_routeColourMode) {
    case kRouteColourUnique:
      r->colour = DrawUnusedRouteColour();
      break;
    case kRouteColourByFinish:
    case kRouteColourByProgress: {
      float value = g_routeColourMode == kRouteColourByFinish ? float(r->GetEndSample())
                                                             : r->GetProgressAt(t + r->timeOffset);
      float v = RampPlace(value, g_routeRangeLow[0], g_routeRangeHigh[0]);
      r->colour = r->finished ? ColourRamp(v) : kRouteGrey;
      break;
    }
    case kRouteColourByLeg: {
      float tt = t + r->timeOffset;
      int end = r->GetEndSample();
      int k = 0;
      if (tt >= 0 && tt <= float(end)) {
        k = r->SplitCount();
        for (int i = 0; i < r->SplitCount(); ++i)
          if (tt <= float(r->splits[size_t(i)])) {
            k = i;
            break;
          }
      }
      // Legs count from 0 here: with splits 0, 60, 150, tt = 105 gives k = 2 and leg 1, from split
      // 1 to split 2. At k = 0 a finished route shows its last completed leg.
      int leg = k > 0 ? k - 1 : (r->finished ? r->CountLegsDone() - 1 : r->CountLegsDone());
      // A route with no completed leg outside its span has no leg to show: grey.
      r->colour = (leg >= 0 && leg < kRouteLegColours) ? r->legColours[size_t(leg)] : kRouteGrey;
      break;
    }
    default:
      break;
  }
}

int GetRouteColourMode() { return g_routeColourMode; }

void SetRouteColourMode(int mode, float t) {
  int count = CoursePoints();
  if (count <= 0) return;
  // Setting the current mode again does nothing, except in the two modes whose colours change with
  // the race time.
  if (mode == g_routeColourMode && mode != kRouteColourByProgress && mode != kRouteColourByLeg) return;
  g_routeColourMode = mode;
  // Must come before the range is taken, because GetProgressAt reads these weights.
  for (int i = 0; i < count; ++i) g_legWeights[i] = float(GetBestLegTime(i));

  if (mode == kRouteColourByFinish || mode == kRouteColourByProgress) {
    std::vector<float> values;
    for (int s = 0; s < kRouteSlots; ++s) {
      const Route* r = GetRoute(s);
      if (!r) continue;
      if (mode == kRouteColourByProgress) {
        float p = r->GetProgressAt(t);
        if (p > 0) values.push_back(p);
      } else if (r->finished) {
        values.push_back(float(r->GetEndSample()));
      }
    }
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    if (n == 0) {
      g_routeRangeLow[0] = g_routeRangeHigh[0] = 0;
    } else if (mode == kRouteColourByProgress) {
      g_routeRangeLow[0] = values[n - 1];  // the furthest ahead
      // The range runs downwards: the leader is placed at 0, red, and this value at 1, blue. With
      // 10 values it is values[2], and the two below it are clamped to blue.
      g_routeRangeHigh[0] = values[n / 5];
    } else {
      g_routeRangeLow[0] = values[0];  // the fastest
      g_routeRangeHigh[0] = values[4 * n / 5];
    }
  }
  for (int s = 0; s < kRouteSlots; ++s)
    if (GetRouteColour(s) != 0) UpdateRouteColour(s, t);
}

void RefreshRouteColours(float t) {
  if (RouteNetIsActive() || g_routeColourMode == kRouteColourByProgress || g_routeColourMode == kRouteColourByLeg)
    SetRouteColourMode(g_routeColourMode, t);
}

// Index i is the leg from split i to split i + 1, which g_legWeights holds at i + 1. Hidden routes
// count as well, since Eligible is not consulted.
void ComputeLegColours() {
  int count = RouteCoursePointCount();
  if (count <= 0) return;
  int legs = std::min(count - 1, kRouteLegColours);
  std::vector<int> times;
  for (int i = 0; i < legs; ++i) {
    times.clear();
    for (int s = 0; s < kRouteSlots; ++s) {
      const Route* r = GetRoute(s);
      if (!r || r->CountLegsDone() <= i) continue;
      int lt = r->GetSplit(i + 1) - r->GetSplit(i);
      if (lt > 0) times.push_back(lt);
    }
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    float best = n ? float(times[0]) : 0;
    float reference = n ? float(times[4 * n / 5]) : 0;
    for (int s = 0; s < kRouteSlots; ++s) {
      Route* r = GetRoute(s);
      if (!r) continue;
      if (i >= r->CountLegsDone() || n == 0) {
        // Nobody ran this leg: no ramp to place anyone on.
        r->legColours[size_t(i)] = kRouteGrey;
        continue;
      }
      float lt = float(r->GetSplit(i + 1) - r->GetSplit(i));
      r->legColours[size_t(i)] = ColourRamp(RampPlace(lt, best, reference));
    }
  }
}
