// Collecting a model's shadow silhouette: the edge list through its hash against the plain
// search over the list, for a closed mesh of 4096 triangles lit from one side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "models/md2_model.h"

namespace {

// A latitude-longitude sphere: 64 x 32 quads, 4096 triangles.
struct Mesh {
  std::vector<float> points;  // x, y, z
  std::vector<int> triangles;
};

Mesh Sphere() {
  Mesh m;
  const int slices = 64, stacks = 33;
  for (int j = 0; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      float t = float(M_PI) * float(j) / float(stacks - 1), p = 2 * float(M_PI) * float(i) / float(slices);
      m.points.insert(m.points.end(), {std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)});
    }
  for (int j = 0; j + 1 < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      int a = j * slices + i, b = j * slices + (i + 1) % slices, c = a + slices, d = b + slices;
      m.triangles.insert(m.triangles.end(), {a, b, c, b, d, c});
    }
  return m;
}

// The triangles facing away from a light along +x: what a collecting draw toggles.
template <typename Toggle>
void Collect(const Mesh& m, Toggle toggle) {
  for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
    const int* i = &m.triangles[t];
    float cx = m.points[size_t(3 * i[0])] + m.points[size_t(3 * i[1])] + m.points[size_t(3 * i[2])];
    if (cx > 0) continue;
    for (int k = 0; k < 3; ++k) toggle(i[k], i[(k + 1) % 3], &m.points[size_t(3 * i[k])], &m.points[size_t(3 * i[(k + 1) % 3])]);
  }
}

void BM_SilhouetteHashed(benchmark::State& state) {
  const Mesh m = Sphere();
  for (auto _ : state) {
    g_shadowEdgeCount = 0;
    Collect(m, ToggleSilhouetteEdge);
    benchmark::DoNotOptimize(g_shadowEdgeCount);
  }
  state.counters["edges"] = g_shadowEdgeCount;
}
BENCHMARK(BM_SilhouetteHashed);

void BM_SilhouetteLinearSearch(benchmark::State& state) {
  const Mesh m = Sphere();
  std::vector<ShadowEdge> list;
  list.reserve(kMaxShadowEdges);
  for (auto _ : state) {
    list.clear();
    Collect(m, [&](int a, int b, const float*, const float*) {
      for (size_t e = 0; e < list.size(); ++e)
        if ((list[e].a == a && list[e].b == b) || (list[e].a == b && list[e].b == a)) {
          list[e] = list.back();
          list.pop_back();
          return;
        }
      list.push_back(ShadowEdge{int16_t(a), int16_t(b), {}, {}});
    });
    benchmark::DoNotOptimize(list.size());
  }
  state.counters["edges"] = double(list.size());
}
BENCHMARK(BM_SilhouetteLinearSearch);

}  // namespace
