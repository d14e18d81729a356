// The map "intro": a heightfield of about 1 x 1.5 km with hills, a lake, a marsh, a stream and
// fields, its vegetation, paths, boundary, control features and single trees. Built once;
// the terrain files, the map image and the courses all read this one description.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world_util.h"

namespace mkdata::world {

enum Cover : uint8_t {
  kCoverForest,       // runnable forest (white on the map)
  kCoverForestSlow,   // slow running (light green)
  kCoverForestDense,  // difficult to run (darker green)
  kCoverOpen,         // open land (yellow)
  kCoverRough,        // rough open land with scattered trees (light yellow)
  kCoverMarsh,
  kCoverLake,         // ground below the lake surface
  kCoverField,        // fenced field, out of bounds (olive)
  kCoverCount
};

// Tree types of map.tree, in file order.
enum TreeType : int { kTreePine, kTreeSpruce, kTreeBirch, kTreeSapling, kTreeBush, kTreeBoulder, kTreePost,
                      kTreeTypeCount };

enum FeatureKind : uint8_t {
  kFeatKnoll, kFeatHilltop, kFeatBoulder, kFeatJunction, kFeatStreamCrossing, kFeatSpring,
  kFeatLakeShore, kFeatMarshEdge, kFeatFenceCorner, kFeatDistinctTree, kFeatStreamBend, kFeatClearing
};

struct Feature {
  FeatureKind kind;
  std::string name;  // unique, e.g. "knoll3"
  Vec2 p;            // where the control flag stands
  std::array<int, 5> codes{-1, -1, -1, -1, -1};  // description columns C D E F G
};

struct PathLine {
  std::vector<Vec2> pts;  // samples about 2.5 units apart
  bool track = false;     // a wider, solid track
};

struct PlacedTree {
  int type;
  Vec3 p;
};

class World {
 public:
  static constexpr double kWidth = 1000, kDepth = 1500, kCell = 5;
  static constexpr int kNx = 201, kNz = 301;  // grid points

  // Ground height of the triangulated terrain (the surface a runner stands on, paths aside).
  double Height(double x, double z) const;
  double GridHeight(int i, int j) const { return h[size_t(j) * kNx + i]; }
  // Which diagonal splits cell (i, j): true for corner (i, j) to (i + 1, j + 1).
  static bool MainDiagonal(int i, int j) { return ((i + j) & 1) == 0; }
  Vec3 GridNormal(int i, int j) const;

  Cover CoverAt(double x, double z) const;
  // The lake surface covers this cell.
  bool LakeCell(int i, int j) const { return lakeCell[size_t(j) * (kNx - 1) + i] != 0; }
  bool InLake(double x, double z) const;  // over water at least 0.3 deep
  bool InBarrier(double x, double z) const;
  bool InsideBoundary(double x, double z) const;
  // On dry ground inside the boundary and outside the barriers.
  bool Runnable(double x, double z) const { return InsideBoundary(x, z) && !InBarrier(x, z) && !InLake(x, z); }
  // Relative running cost of ground at a point (1 is a path), for the computer runners' routes.
  double RunCost(double x, double z) const;
  const Feature* FindFeature(const std::string& name) const;

  std::vector<float> h;              // kNx x kNz, row by row (z major)
  std::vector<uint8_t> lakeCell;     // (kNx - 1) x (kNz - 1)
  double lakeLevel = 0;
  Vec2 lakeCentre;
  std::vector<Vec2> stream;          // from the spring down to the lake shore
  std::vector<double> streamSurface; // water height at each stream sample
  std::vector<PathLine> paths;
  std::vector<Vec2> boundary;        // counter-clockwise in x right, z up
  std::vector<Vec2> fence;           // the fenced field: the one barrier, counter-clockwise
  std::vector<Feature> features;
  std::vector<PlacedTree> placedTrees;  // map.trees: single trees, boulders, fence posts
  std::vector<Vec3> ringSpots;       // water surface points where rings rise by themselves
  std::vector<uint8_t> pathMask;     // 1 where a path or the track runs, on a 2.5-unit grid
  static constexpr double kMaskCell = 2.5;
  static constexpr int kMaskNx = 400, kMaskNz = 600;
  bool OnPath(double x, double z) const;
};

// The one world, built on first use (deterministic).
const World& GetWorld();

// Polygon helpers on the ground plane.
bool PointInPolygon(const std::vector<Vec2>& poly, double x, double z);
double DistanceToPolyline(const std::vector<Vec2>& line, double x, double z, double* along = nullptr);

}  // namespace mkdata::world
