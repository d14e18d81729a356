// An hour's run (3600 race seconds, ten splits) written to its route file and read back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "race/route.h"

namespace {

void BM_RouteFileHour(benchmark::State& state) {
  Route r;
  for (int t = 0; t <= 3600; ++t)
    r.AddSample(glm::vec3(std::sin(t * 0.01f) * 900.0f, 0, std::cos(t * 0.013f) * 900.0f), uint8_t(t), 0);
  int32_t splits[11];
  for (int i = 0; i < 11; ++i) splits[i] = i * 360;
  r.SetSplits(11, splits, true);
  // Route paths are relative to the data folder: the bench writes in the current folder.
  const std::string path = "ravelmoor-route-bench-" + std::to_string(getpid());
  for (auto _ : state) {
    r.Save(path.c_str());
    Route back;
    if (!back.Load(path.c_str())) state.SkipWithError("the route file did not read back");
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_RouteFileHour)->Unit(benchmark::kMicrosecond);

}  // namespace
