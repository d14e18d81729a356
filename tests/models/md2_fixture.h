// MD2 files built in the tests from the format: header of 17 int32, texture coordinates,
// triangles, frames.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "models/md2_model.h"

namespace md2test {

struct Frame {
  float scale[3] = {1, 1, 1};
  float translate[3] = {0, 0, 0};
  std::vector<std::array<uint8_t, 4>> vertices;  // x, y, z, normal index (model axes, z up)
};

struct Model {
  int skinWidth = 64, skinHeight = 64;
  std::vector<Md2TexCoord> texCoords = {{0, 0}, {64, 0}, {0, 64}};
  std::vector<Md2Triangle> triangles;
  std::vector<Frame> frames;
};

enum Field {
  kMagic, kVersion, kSkinW, kSkinH, kFrameSize, kSkins, kVertices, kTexCoords, kTris, kGlCmds, kFrames,
  kOffSkins, kOffTexCoords, kOffTris, kOffFrames, kOffGlCmds, kOffEnd
};

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline int32_t GetI32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

inline std::vector<uint8_t> Encode(const Model& m) {
  const int v = m.frames.empty() ? 0 : int(m.frames[0].vertices.size());
  const int frameSize = 40 + 4 * v;
  std::vector<uint8_t> b(68, 0);
  std::memcpy(b.data(), "IDP2", 4);
  const int32_t offTc = 68, offTri = offTc + 4 * int(m.texCoords.size()),
                offFrames = offTri + 12 * int(m.triangles.size()),
                end = offFrames + frameSize * int(m.frames.size());
  const int32_t h[17] = {0, 8, m.skinWidth, m.skinHeight, frameSize, 0, v, int32_t(m.texCoords.size()),
                         int32_t(m.triangles.size()), 0, int32_t(m.frames.size()), end, offTc, offTri, offFrames,
                         end, end};
  for (int i = 1; i < 17; ++i) PutI32(b, size_t(4 * i), h[i]);
  for (const Md2TexCoord& t : m.texCoords) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
    b.insert(b.end(), p, p + 4);
  }
  for (const Md2Triangle& t : m.triangles) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
    b.insert(b.end(), p, p + 12);
  }
  for (const Frame& f : m.frames) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(f.scale);
    b.insert(b.end(), s, s + 12);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(f.translate);
    b.insert(b.end(), t, t + 12);
    b.insert(b.end(), 16, uint8_t('f'));
    for (const auto& vert : f.vertices) b.insert(b.end(), vert.begin(), vert.end());
  }
  return b;
}

// A closed cube of 8 vertices and 12 triangles, each face clockwise seen from outside in
// the drawn (left-handed, y up) axes. Corner bytes are 0 or 2, so with scale s and
// translate t a side spans [t, t + 2 s]. An extra vertex 8 is used by no triangle.
inline Model Cube(int frameCount, float scale = 1.0f) {
  Model m;
  auto corner = [](int i) { return std::array<int, 3>{(i & 1) * 2, ((i >> 1) & 1) * 2, ((i >> 2) & 1) * 2}; };
  // Drawn axes are (model x, model z, model y): corner bit 2 is the height.
  auto drawn = [&](int i) {
    auto c = corner(i);
    return std::array<float, 3>{float(c[0]), float(c[2]), float(c[1])};
  };
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    for (int half = 0; half < 2; ++half) {
      int t[3] = {f[0], f[1 + half], f[2 + half]};
      auto p0 = drawn(t[0]), p1 = drawn(t[1]), p2 = drawn(t[2]);
      float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      float out[3] = {p0[0] + p1[0] + p2[0] - 3, p0[1] + p1[1] + p2[1] - 3, p0[2] + p1[2] + p2[2] - 3};
      // Clockwise from outside in left-handed axes: (p1 - p0) x (p2 - p0) points out.
      if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) std::swap(t[1], t[2]);
      m.triangles.push_back(Md2Triangle{{int16_t(t[0]), int16_t(t[1]), int16_t(t[2])}, {0, 1, 2}});
    }
  }
  for (int k = 0; k < frameCount; ++k) {
    Frame fr;
    for (int j = 0; j < 3; ++j) fr.scale[j] = scale;
    for (int i = 0; i < 8; ++i) {
      auto c = corner(i);
      fr.vertices.push_back({uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 0});
    }
    fr.vertices.push_back({1, 1, 1, 77});
    m.frames.push_back(fr);
  }
  return m;
}

}  // namespace md2test
