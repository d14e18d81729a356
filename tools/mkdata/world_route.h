// Running routes over the map for the computer runners' path files and the sample route
// files: a least-cost search on the terrain grid with three styles of runner.
#pragma once
#include <vector>

#include "world_terrain.h"

namespace mkdata::world {

enum RouteStyle { kRouteBest, kRoutePathLover, kRouteStraight, kRouteStyleCount };

struct RouteResult {
  std::vector<Vec2> points;  // from a to b inclusive
  double raceSeconds = 0;    // a good runner's time on it, in race seconds
};

RouteResult FindRoute(const World& w, Vec2 a, Vec2 b, RouteStyle style);
// Race seconds a good runner needs for a stretch of ground at (x, z) of the given length.
double RaceSecondsPerUnit(const World& w, double x, double z);

}  // namespace mkdata::world
