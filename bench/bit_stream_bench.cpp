/*
 * Times a bit-packed message stream by encoding a small mixed message, decoding it, and pushing
 * single bits through a larger one. The encoding loop keeps one stream and begins it again for
 * each message. The decoding loop encodes once beforehand, then reloads the same bytes on each
 * pass, so no writing is timed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "net/bit_stream.h"

// A runner-state sized message: a few flags, quantised positions and headings, a name.
static void WriteRunnerLike(BitStream& s, uint32_t seed) {
  s.BeginWrite();
  s.WriteBits(seed & 31, 5);
  s.WriteBit(seed & 1);
  // The modulus keeps the position inside the range given to the quantiser: seed 12345 gives 345
  // here and 445 on the next line.
  s.WriteQuantFloat(float(seed % 1000), -2000.0f, 2000.0f, 20);
  s.WriteQuantFloat(float(seed % 700), -2000.0f, 2000.0f, 20);
  s.WriteQuantFloat(1.5f, -100.0f, 100.0f, 14);
  s.WriteQuantFloat(3.0f, 0.0f, 6.2831853f, 8);
  s.WriteFloat(123.25f);
  s.WriteBits(seed, 32);
  s.WriteString("Runner name");
  s.Finish();
}

static void BM_BitStreamWrite(benchmark::State& state) {
  BitStream s;
  s.Init();
  uint32_t seed = 1;
  for (auto _ : state) {
    WriteRunnerLike(s, seed++);
    benchmark::DoNotOptimize(s.data[0]);
  }
  // Only the seed changes between messages, not the fields, so the last length serves for all of
  // them.
  state.SetBytesProcessed(int64_t(state.iterations()) * s.length);
}
BENCHMARK(BM_BitStreamWrite);

static void BM_BitStreamRead(benchmark::State& state) {
  BitStream w;
  w.Init();
  WriteRunnerLike(w, 12345);
  BitStream r;
  char name[32];
  for (auto _ : state) {
    r.InitFromBytes(w.data, w.length);
    r.BeginRead();
    uint32_t sum = r.ReadBits(5) + r.ReadBit();
    float f = r.ReadQuantFloat(-2000.0f, 2000.0f, 20) + r.ReadQuantFloat(-2000.0f, 2000.0f, 20) +
              r.ReadQuantFloat(-100.0f, 100.0f, 14) + r.ReadQuantFloat(0.0f, 6.2831853f, 8) + r.ReadFloat();
    sum += r.ReadBits(32);
    r.ReadString(name, sizeof name);
    r.ReadTrailer();
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w.length);
}
BENCHMARK(BM_BitStreamRead);

// Bits one at a time through a large message: the per-bit cost and the buffer growth.
static void BM_BitStreamBits(benchmark::State& state) {
  const int bits = int(state.range(0));
  for (auto _ : state) {
    // A new stream on each pass makes the buffer grow again; a reused one could hide that cost.
    BitStream s;
    s.Init();
    s.BeginWrite();
    for (int i = 0; i < bits; ++i) s.WriteBit(i & 1);
    s.Finish();
    benchmark::DoNotOptimize(s.data);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * bits);
}
BENCHMARK(BM_BitStreamBits)->Arg(1 << 10)->Arg(1 << 16);
