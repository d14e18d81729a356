// The computer runners' courses and routes: a course of the day per runner, one of the
// path file's recorded routes per leg (or a straight line when the course has no path
// file), and short hesitations inserted into every leg.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

// One point of a leg route. The movement reads only the position and the direction.
struct RouteWaypoint {
  glm::vec3 position{0, 0, 0};   // y 0 for path-file points, the terrain for straight routes
  glm::vec3 direction{1, 0, 0};  // towards the next point
  float speed = 0;               // 15 path file, 12 straight route, 0 hesitation
};

// <course>.path: int32 R routes per leg, then for each leg R records of int32 n and n
// (float x, float z) pairs. The byte offset of every record, after checking that each leg
// holds R whole records of at least one point; false (and an empty table) otherwise.
bool IndexPathFile(const std::vector<uint8_t>& bytes, int legs, std::vector<std::vector<size_t>>* records);
// The record at an offset that IndexPathFile found: n points (x, 0, z) with their
// directions, speed 15.
std::vector<RouteWaypoint> ReadPathRecord(const std::vector<uint8_t>& bytes, size_t offset);

// "<course path less .course>.path": the last 7 characters replaced.
std::string PathFileName(const std::string& coursePath);

// Unit vector, or zero for a zero vector.
glm::vec3 SafeNormalize(const glm::vec3& v);
// Each waypoint's direction but the last becomes the unit vector to the next point.
void LinkDirections(std::vector<RouteWaypoint>* route);

// The route builder of one leg. Only the straight route is ever built; the search grid and
// the node pool that a seeded search would use are made and released with it.
class PathSegmentType {
 public:
  PathSegmentType(int leg, int flag, float weight, float sx, float sz, float gx, float gz);
  ~PathSegmentType();
  PathSegmentType(const PathSegmentType&) = delete;
  PathSegmentType& operator=(const PathSegmentType&) = delete;

  // Points every 2.4 units or so from start to goal on the terrain, then the goal.
  void BuildStraightRoute(float sx, float sz, float gx, float gz);

  std::vector<RouteWaypoint> waypoints;

 private:
  struct Node {
    int32_t x = 0, z = 0;
    float cost = 0, estimate = 0;
    Node* parent = nullptr;
  };
  struct Block {
    std::vector<Node> nodes;
    int32_t used = 0;
  };
  int32_t m_leg, m_flag;
  float m_weight;
  float m_start[2], m_goal[2];
  float m_heightDiff;
  uint8_t* m_grid;
  std::vector<Block> m_pool;
  std::vector<Node*> m_open;
};

// Legs longer than this get only their ends as straight-route waypoints (no map is that
// large; a damaged course file must not fill the memory).
constexpr float kMaxStraightRouteLength = 20000.0f;
