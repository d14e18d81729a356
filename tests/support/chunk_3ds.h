// Builds 3DS files byte by byte for the model tests: a chunk is its id, its length with
// the six header bytes, its own data and its sub-chunks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test3ds {

using Bytes = std::vector<uint8_t>;

// Low byte first, as 3DS files store numbers: 0x4110 becomes 10 41. Bits above the 16th are
// dropped.
inline void U16(Bytes* b, unsigned v) {
  b->push_back(uint8_t(v & 0xFF));
  b->push_back(uint8_t(v >> 8));
}

inline void U32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// Copies the bit pattern instead of converting the value, so 1.0f (0x3F800000) is written as 00 00
// 80 3F.
inline void F32(Bytes* b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  U32(b, u);
}

inline void Name(Bytes* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

inline Bytes Chunk(unsigned id, const Bytes& data, const std::vector<Bytes>& children = {}) {
  Bytes out;
  // The length covers the header, the data and the complete sub-chunks: 2 bytes of data and one
  // empty child give 6 + 2 + 6 = 14. A reader skips a chunk by this number, so a wrong one would
  // shift all that follows.
  size_t len = 6 + data.size();
  for (const Bytes& c : children) len += c.size();
  U16(&out, id);
  U32(&out, uint32_t(len));
  out.insert(out.end(), data.begin(), data.end());
  for (const Bytes& c : children) out.insert(out.end(), c.begin(), c.end());
  return out;
}

struct Vec {
  float x, y, z;
};

inline Bytes Vertices(const std::vector<Vec>& v) {
  Bytes d;
  U16(&d, unsigned(v.size()));
  for (const Vec& p : v) {
    F32(&d, p.x);
    F32(&d, p.y);
    F32(&d, p.z);
  }
  return Chunk(0x4110, d);
}

// Faces (a, b, c) with an optional material group naming every face.
inline Bytes Faces(const std::vector<std::vector<unsigned>>& f, const std::string& material = "") {
  Bytes d;
  U16(&d, unsigned(f.size()));
  for (const auto& t : f) {
    U16(&d, t[0]);
    U16(&d, t[1]);
    U16(&d, t[2]);
    // A face takes four words in the file, so this one has to follow the three corners.
    U16(&d, 7);
  }
  std::vector<Bytes> kids;
  if (!material.empty()) {
    Bytes g;
    Name(&g, material);
    U16(&g, unsigned(f.size()));
    // The group lists its faces by index; for two faces it holds the name, the count 2, then 0 and
    // 1.
    for (unsigned i = 0; i < f.size(); ++i) U16(&g, i);
    kids.push_back(Chunk(0x4130, g));
  }
  return Chunk(0x4120, d, kids);
}

inline Bytes TexCoords(const std::vector<std::pair<float, float>>& uv) {
  Bytes d;
  U16(&d, unsigned(uv.size()));
  for (auto& p : uv) {
    F32(&d, p.first);
    F32(&d, p.second);
  }
  return Chunk(0x4140, d);
}

inline Bytes Object(const std::string& name, const std::vector<Bytes>& meshParts) {
  Bytes d;
  Name(&d, name);
  // The name is the object's own data, so it stands ahead of the mesh chunk.
  return Chunk(0x4000, d, {Chunk(0x4100, {}, meshParts)});
}

inline Bytes File(const std::vector<Bytes>& editorParts) { return Chunk(0x4D4D, {}, {Chunk(0x3D3D, {}, editorParts)}); }

}  // namespace test3ds
