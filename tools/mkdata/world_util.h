// Small helpers shared by the world generator: deterministic random numbers and noise,
// little-endian byte building, text formatting in the C locale and file writing.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mkdata::world {

struct Vec2 {
  double x = 0, z = 0;
};
struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.z + b.z}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.z - b.z}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.z * s}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.z * b.z; }
inline double Length(Vec2 a) { return std::sqrt(a.x * a.x + a.z * a.z); }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalized(Vec3 a) {
  double l = Length(a);
  return l > 0 ? a * (1.0 / l) : Vec3{0, 1, 0};
}
inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
inline double SmoothStep(double e0, double e1, double v) {
  double t = Clamp((v - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
constexpr double kPi = 3.14159265358979323846;

// splitmix64: the same sequence on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next64();
  uint32_t Next() { return uint32_t(Next64() >> 32); }
  double Uniform() { return double(Next64() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Int(int n) { return n > 0 ? int(Next() % uint32_t(n)) : 0; }

 private:
  uint64_t state_;
};

// Value noise on an integer lattice, smoothly interpolated; about -1..1.
double ValueNoise2(double x, double z, uint32_t seed);
// Fractal sum of octaves; wavelength of the first octave in world units.
double Fbm(double x, double z, double wavelength, int octaves, uint32_t seed);

class ByteWriter {
 public:
  void U8(uint32_t v) { bytes_.push_back(char(v & 0xFF)); }
  void U16(uint32_t v) { U8(v); U8(v >> 8); }
  void I16(int v) { U16(uint32_t(v) & 0xFFFF); }
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F32(float v);
  void Bytes(const void* data, size_t n) { bytes_.append(static_cast<const char*>(data), n); }
  void Str(const std::string& s) { bytes_ += s; }
  // The text and NUL padding to exactly n bytes (cut to n - 1 characters).
  void FixedString(const std::string& s, size_t n);
  void PatchU32(size_t at, uint32_t v);
  size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// printf into a string; the generator never changes the locale, so numbers use '.'.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes a file under outDir (rel uses '/'), creating folders; logs and returns false on error.
bool WriteOut(const std::string& outDir, const std::string& rel, const std::string& bytes);
bool WriteOut(const std::string& outDir, const std::string& rel, const std::vector<uint8_t>& bytes);

}  // namespace mkdata::world
