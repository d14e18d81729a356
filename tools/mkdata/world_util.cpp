/*
 * Turns seeds and coordinates into repeatable numbers, and values into file bytes. Noise builds up
 * in layers: a hash gives each lattice corner a value, blending fills the cell, and octaves add
 * finer detail. Both file-writing overloads end in one WriteBytes call.
 */
#include "world_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image_writer.h"

namespace mkdata::world {

uint64_t Rng::Next64() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

// Keeps 24 hash bits: 0 maps to -1, 0x7FFFFF to 0.
double LatticeValue(int32_t ix, int32_t iz, uint32_t seed) {
  uint32_t h = uint32_t(ix) * 0x8DA6B343u ^ uint32_t(iz) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return double(h & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
}

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without creases.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double ValueNoise2(double x, double z, uint32_t seed) {
  // Floor, not truncation, keeps negatives continuous: -0.25 lies in cell -1 at fraction 0.75.
  double fx = std::floor(x), fz = std::floor(z);
  int32_t ix = int32_t(fx), iz = int32_t(fz);
  double tx = Fade(x - fx), tz = Fade(z - fz);
  double a = LatticeValue(ix, iz, seed), b = LatticeValue(ix + 1, iz, seed);
  double c = LatticeValue(ix, iz + 1, seed), d = LatticeValue(ix + 1, iz + 1, seed);
  return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), tz);
}

double Fbm(double x, double z, double wavelength, int octaves, uint32_t seed) {
  double sum = 0, amp = 1, norm = 0, f = 1.0 / wavelength;
  for (int i = 0; i < octaves; ++i) {
    // The shift and new seed per octave keep the lattices from lining up at the origin.
    sum += amp * ValueNoise2(x * f + 17.31 * i, z * f - 9.77 * i, seed + uint32_t(i) * 101u);
    norm += amp;
    amp *= 0.5;
    f *= 2.0;
  }
  // Three octaves divide by 1.75, keeping the single-octave range; octaves must be at least 1, or
  // this is 0/0.
  return sum / norm;
}

void ByteWriter::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  U32(u);
}

void ByteWriter::FixedString(const std::string& s, size_t n) {
  // Leaves room for a NUL: "abcd" with n = 4 stores "abc" and one NUL. n must be at least 1.
  size_t len = s.size() < n ? s.size() : n - 1;
  bytes_.append(s, 0, len);
  bytes_.append(n - len, '\0');
}

// Overwrites in U32's byte order; the four bytes must already exist.
void ByteWriter::PatchU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = char((v >> (8 * i)) & 0xFF);
}

std::string Fmt(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  // The first pass consumed the arguments, so they are restarted.
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  big.resize(size_t(n));
  return big;
}

bool WriteOut(const std::string& outDir, const std::string& rel, const std::string& bytes) {
  return mkdata::WriteBytes(outDir + "/" + rel, bytes.data(), bytes.size());
}

bool WriteOut(const std::string& outDir, const std::string& rel, const std::vector<uint8_t>& bytes) {
  return WriteOut(outDir, rel, std::string(bytes.begin(), bytes.end()));
}

}  // namespace mkdata::world
