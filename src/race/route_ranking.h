// Ranks, best times, sort orders and colours over the route table.
#pragma once
#include <cstdint>

enum RouteColourMode {
  kRouteColourUnique = 0,
  kRouteColourByFinish = 1,
  kRouteColourByProgress = 2,
  kRouteColourByLeg = 3,
  kRouteColourNone = 4,
};

constexpr int kRouteColourTableSize = 12;
extern const uint32_t kRouteColourTable[kRouteColourTableSize];

// Module state, reset with the route table.
extern int32_t g_routeColourMode;
extern int32_t g_routeSortDirection;
extern bool g_rankVisibleOnly;
extern int32_t g_routeSortIndex;
extern float g_routeRangeLow[50];
extern float g_routeRangeHigh[50];
// Best time of leg i (ending at control i); sized for the largest course.
extern float g_legWeights[256];
void ResetRouteRanking();

void SetRankVisibleOnly(bool flag);
int GetRouteLegRank(int slot, int i);
int GetRouteSplitRank(int slot, int i);
int GetBestLegTime(int i);
int GetBestSplitTime(int i);

// Table orders: negative when slot a's route goes first. Empty slots go last in every
// direction. Each is a consistent three-way order, so sorting with it is well defined.
using RouteComparer = int (*)(int a, int b);
int CompareRoutesByResult(int a, int b);
int CompareRoutesByName(int a, int b);
int CompareRoutesByLegTime(int a, int b);
int CompareRoutesBySplitTime(int a, int b);
int CompareFloats(float a, float b);
void SortRoutes(RouteComparer comparer);

uint32_t ColourRamp(float v);
void UpdateRouteColour(int slot, float t);
int GetRouteColourMode();
void SetRouteColourMode(int mode, float t);
void RefreshRouteColours(float t);
void ComputeLegColours();
