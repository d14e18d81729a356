/*
 * Estimates a running route between two points and its race time, using an A* search over terrain
 * cells. A shared grid supplies the cost of ground and slope; FindRoute searches a window of it,
 * follows predecessor links back from the goal, thins the points and then sums time along the
 * result. Style bends only the search: the time comes from RunCost alone, without slope or style.
 */
#include "world_route.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>

namespace mkdata::world {

namespace {

// A good runner: 10.7 units per real second on neutral ground, four race seconds per second.
constexpr double kRaceSecondsPerCostUnit = 4.0 / (10.73 * 1.5);

struct CostGrid {
  std::vector<float> cost;  // per unit distance; < 0 impassable
};

// Filled on the first call and kept until the program ends, so the costs are those of the first
// World passed in.
const CostGrid& GetCostGrid(const World& w) {
  static std::unique_ptr<CostGrid> grid;
  if (!grid) {
    grid = std::make_unique<CostGrid>();
    grid->cost.resize(size_t(World::kNx) * World::kNz);
    for (int j = 0; j < World::kNz; ++j)
      for (int i = 0; i < World::kNx; ++i) {
        double x = i * World::kCell, z = j * World::kCell;
        float c = -1;
        if (w.InsideBoundary(x, z) && !w.InBarrier(x, z)) {
          Vec3 n = w.GridNormal(i, j);
          // For a unit normal this is the tangent of the slope angle: n.y = 0.8 gives 0.75, which
          // multiplies the cost by 2.875.
          double slope = std::sqrt(1.0 / (n.y * n.y) - 1.0);
          c = float(w.RunCost(x, z) * (1.0 + 2.5 * slope));
        }
        grid->cost[size_t(j) * World::kNx + i] = c;
      }
  }
  return *grid;
}

double StyleCost(double c, bool onPath, RouteStyle style) {
  switch (style) {
    case kRoutePathLover: return onPath ? c * 0.8 : c * 1.12;
    // Squeezes costs towards 1 so that detours pay off less: ground of cost 3 counts as 1.7.
    case kRouteStraight: return 1.0 + (c - 1.0) * 0.35;
    default: return c;
  }
}

}  // namespace

double RaceSecondsPerUnit(const World& w, double x, double z) {
  return w.RunCost(x, z) * kRaceSecondsPerCostUnit;
}

RouteResult FindRoute(const World& w, Vec2 a, Vec2 b, RouteStyle style) {
  RouteResult res;
  if (Length(b - a) < 6) {
    res.points = {a, b};
    res.raceSeconds = Length(b - a) * RaceSecondsPerUnit(w, a.x, a.z);
    return res;
  }
  const CostGrid& grid = GetCostGrid(w);
  const int nx = World::kNx, nz = World::kNz;
  auto node = [&](Vec2 p) {
    int i = std::clamp(int(std::lround(p.x / World::kCell)), 0, nx - 1);
    int j = std::clamp(int(std::lround(p.z / World::kCell)), 0, nz - 1);
    return std::pair<int, int>{i, j};
  };
  auto [si, sj] = node(a);
  auto [gi, gj] = node(b);
  // Search a window round the leg.
  int margin = 60;
  // The window reaches 60 cells beyond both ends; a detour needing more room is not found.
  int i0 = std::max(0, std::min(si, gi) - margin), i1 = std::min(nx - 1, std::max(si, gi) + margin);
  int j0 = std::max(0, std::min(sj, gj) - margin), j1 = std::min(nz - 1, std::max(sj, gj) + margin);
  int ww = i1 - i0 + 1, hh = j1 - j0 + 1;
  std::vector<float> dist(size_t(ww) * hh, 1e30f);
  std::vector<int32_t> from(size_t(ww) * hh, -1);
  auto local = [&](int i, int j) { return (j - j0) * ww + (i - i0); };
  auto cellCost = [&](int i, int j) {
    float c = grid.cost[size_t(j) * nx + i];
    if (c < 0) return -1.0;
    return StyleCost(c, w.OnPath(i * World::kCell, j * World::kCell), style);
  };
  using Item = std::pair<float, int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  dist[size_t(local(si, sj))] = 0;
  open.push({0, local(si, sj)});
  const int di[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dj[8] = {0, 0, 1, -1, 1, -1, 1, -1};
  int goal = local(gi, gj);
  while (!open.empty()) {
    auto [f, cur] = open.top();
    open.pop();
    if (cur == goal) break;
    int ci = cur % ww + i0, cj = cur / ww + j0;
    double g = dist[size_t(cur)];
    double h = Length(Vec2{double(ci - gi), double(cj - gj)}) * World::kCell;
    // Improved nodes are pushed again rather than updated, so older entries remain with a larger
    // f. The 0.05 absorbs float rounding.
    if (f > g + h + 0.05) continue;  // stale entry
    double cc = cellCost(ci, cj);
    for (int k = 0; k < 8; ++k) {
      int ni = ci + di[k], nj = cj + dj[k];
      if (ni < i0 || ni > i1 || nj < j0 || nj > j1) continue;
      double nc = cellCost(ni, nj);
      if (nc < 0) continue;
      // Blocked neighbours are never pushed, so only the start can have a negative cost. It
      // borrows a passable neighbour's cost, letting a route leave a blocked cell.
      if (cc < 0) cc = nc;
      double step = (k < 4 ? 1.0 : std::sqrt(2.0)) * World::kCell * 0.5 * (cc + nc);
      int n = local(ni, nj);
      if (g + step < dist[size_t(n)]) {
        dist[size_t(n)] = float(g + step);
        from[size_t(n)] = cur;
        double hn = Length(Vec2{double(ni - gi), double(nj - gj)}) * World::kCell;
        open.push({float(g + step + hn), n});
      }
    }
  }
  std::vector<Vec2> nodes;
  // The start has no predecessor either, so it must be told apart from an unreached goal. A
  // blocked goal cell also ends here.
  if (from[size_t(goal)] < 0 && goal != local(si, sj)) {
    nodes = {a, b};  // no way round: straight on
  } else {
    for (int cur = goal; cur >= 0; cur = from[size_t(cur)])
      nodes.push_back({double(cur % ww + i0) * World::kCell, double(cur / ww + j0) * World::kCell});
    std::reverse(nodes.begin(), nodes.end());
    nodes.front() = a;
    nodes.back() = b;
  }
  // Drop points where the route runs straight on, keeping one at least every 15 units.
  res.points.push_back(nodes.front());
  for (size_t k = 1; k + 1 < nodes.size(); ++k) {
    // A zero cross product means the next step keeps the direction held since the last kept point.
    Vec2 d0 = nodes[k] - res.points.back(), d1 = nodes[k + 1] - nodes[k];
    double cross = d0.x * d1.z - d0.z * d1.x;
    if (std::fabs(cross) > 1e-6 || Length(d0) >= 15) res.points.push_back(nodes[k]);
  }
  res.points.push_back(nodes.back());
  for (size_t k = 0; k + 1 < res.points.size(); ++k) {
    Vec2 p = res.points[k], q = res.points[k + 1];
    double len = Length(q - p);
    // Samples ground at the middle of each piece: a length of 9 gives 3 pieces, sampled at 1.5,
    // 4.5 and 7.5.
    int steps = std::max(1, int(len / 2.5));
    for (int s = 0; s < steps; ++s) {
      Vec2 m = p + (q - p) * ((s + 0.5) / steps);
      res.raceSeconds += len / steps * RaceSecondsPerUnit(w, m.x, m.z);
    }
  }
  return res;
}

}  // namespace mkdata::world
