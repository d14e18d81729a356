/*
 * Turns one list of terrain entries into the bytes of three files, without touching the disk. The
 * text and binary forms walk the entries in the same order and write flags, path, counts, points
 * and triangles for each. The region file carries only lists of triangle indices and no paths, so
 * its blocks match the terrain by position and must come from the same list in the same order.
 */
#include "world_t3d.h"

#include <cmath>

#include "world_util.h"

namespace mkdata::world {

namespace {

// Shortest text that reads back as the same float.
void AppendFloat(std::string* s, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", double(v));
  *s += buf;
}

}  // namespace

std::string EncodeT3DText(const std::vector<T3DEntry>& entries) {
  std::string s;
  s.reserve(1 << 22);
  s += Fmt("num_textures=%zu\n", entries.size());
  char buf[96];
  for (const T3DEntry& e : entries) {
    s += Fmt("%u %s\n", e.flags, e.path.c_str());
    s += Fmt("num_points=%zu\n", e.points.size());
    s += Fmt("num_tris=%zu\n", e.triangles.size());
    for (const T3DPoint& p : e.points) {
      s += "p ";
      AppendFloat(&s, p.x);
      s += ' ';
      // The ground plane comes first here and the height y after it, unlike in the binary form.
      AppendFloat(&s, p.z);
      s += ' ';
      AppendFloat(&s, p.y);
      s += ' ';
      AppendFloat(&s, p.u);
      s += ' ';
      AppendFloat(&s, p.v);
      std::snprintf(buf, sizeof buf, " %08x\n", p.colour);
      s += buf;
    }
    for (const T3DTriangle& t : e.triangles) {
      std::snprintf(buf, sizeof buf, "t %d %d %d %u %u %u %u %u\n", t.i0, t.i1, t.i2, t.undergrowth, t.kinds,
                    t.density & 15u, t.forestClass & 15u, t.flags);
      s += buf;
    }
  }
  return s;
}

std::string EncodeT3DBinary(const std::vector<T3DEntry>& entries) {
  ByteWriter w;
  w.I32(-1);
  w.I32(4);
  w.I32(int32_t(entries.size()));
  for (const T3DEntry& e : entries) {
    w.U32(e.flags);
    w.FixedString(e.path, 128);
    w.U32(0);               // detail mode
    w.FixedString("", 128);  // no detail texture
    w.I32(int32_t(e.points.size()));
    w.I32(int32_t(e.triangles.size()));
    for (const T3DPoint& p : e.points) {
      w.F32(p.x);
      w.F32(p.y);
      w.F32(p.z);
      w.F32(p.u);
      w.F32(p.v);
      // fmod restarts the detail coordinates every 512 units: x = 600 gives 88 * 0.25 = 22.
      w.F32(std::fmod(p.x, 512.0f) * 0.25f);
      w.F32(std::fmod(p.z, 512.0f) * 0.25f);
      w.U32(p.colour);
    }
    for (const T3DTriangle& t : e.triangles) {
      w.I32(t.i0);
      w.I32(t.i1);
      w.I32(t.i2);
      w.U8(t.undergrowth);
      w.U8(t.kinds);
      w.U8(t.density & 15u);  // layer 1 empty, as in the text form
      w.U8(t.forestClass & 15u);
      w.U8(0);  // forest angles
      w.U8(t.flags);
      // Brings a triangle record to 20 bytes.
      w.U16(0);
    }
  }
  return w.bytes();
}

std::string EncodeRegionFile(const std::vector<T3DEntry>& entries) {
  ByteWriter w;
  for (const T3DEntry& e : entries) {
    // An entry without regions still writes its zero count, which keeps the later blocks in step
    // with their entries.
    w.I32(int32_t(e.regions.size()));
    for (const auto& r : e.regions) {
      w.I32(int32_t(r.size()));
      for (int32_t t : r) w.I32(t);
    }
  }
  return w.bytes();
}

}  // namespace mkdata::world
