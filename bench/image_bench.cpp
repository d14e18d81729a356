/*
 * Times three image and text tasks on made-up input: decoding a TGA held in memory, shrinking the
 * decoded picture, and building the vertices of a 100-character string. Input is prepared before
 * each timed loop, so only the work itself is measured.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "ui/text2d.h"

namespace {

// A 1024 x 1024 32-bit TGA stored from the top, like a map chunk or a desktop picture.
std::vector<uint8_t> BigTga() {
  const int n = 1024;
  std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 32, 0x28};
  // Four bytes a pixel give 1024 x 1024 x 4 = 4194304 bytes after the 18-byte header.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) f.insert(f.end(), {uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255});
  return f;
}

void BM_DecodeTga1024(benchmark::State& state) {
  std::vector<uint8_t> f = BigTga();
  plat::Image img;
  std::string why;
  for (auto _ : state) benchmark::DoNotOptimize(plat::DecodeTga(f.data(), f.size(), &img, &why));
}
BENCHMARK(BM_DecodeTga1024);

// The texture detail setting scales every texture to 128 or 64.
void BM_Resize1024To(benchmark::State& state) {
  std::vector<uint8_t> f = BigTga();
  plat::Image img;
  std::string why;
  plat::DecodeTga(f.data(), f.size(), &img, &why);
  const int side = int(state.range(0));
  // Each pass starts from the full picture, never from an earlier reduced one.
  for (auto _ : state) benchmark::DoNotOptimize(plat::ResizeImage(img, side, side));
}
BENCHMARK(BM_Resize1024To)->Arg(128)->Arg(64);

void BM_StringVertices100(benchmark::State& state) {
  std::string text(100, 'x');
  std::vector<gfx::ScreenVertex> v;
  for (auto _ : state) {
    BuildStringVertices(text.c_str(), 10, 10, 8, 12, 0xFFFFFFFFu, kAlignLeft, 0, &v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StringVertices100);

}  // namespace
