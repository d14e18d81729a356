/*
 * Times HashString on one fixed course path, with each result kept.
 */
#include <benchmark/benchmark.h>

#include "services/hash.h"

static void BM_HashString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HashString("maps/intro/events/Intro/day1/Course00"));
}
BENCHMARK(BM_HashString);
