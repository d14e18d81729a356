/*
 * Reads a terrain file into the entries of texList and cuts large entries into pieces. LoadT3D
 * picks the text or binary parser by the first bytes; both have AddEntry make an entry with its
 * texture and then move checked points and triangles into it. LoadRegionFile follows with the
 * optional region lists, and SplitRegions uses these to replace big entries by clones. Counts are
 * compared with the data left before they are used, and indices with the point count before a
 * point is looked up. Entries made before a failure stay in texList.
 */
#include "world/t3d_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/log.h"
#include "platform/files.h"
#include "services/hash.h"
#include "services/texture_cache.h"
#include "services/zip_load.h"
#include "world/terrain.h"
#include "world/terrain_query.h"

namespace {

// When set, this reader takes the place of the archive layer for both the terrain file and its
// region file.
T3DReadFileFn g_readFile = nullptr;
T3DProgressFn g_progress = nullptr;
float g_lastFraction = 0;

bool ReadDataFile(int slot, const std::string& path, std::vector<uint8_t>* out) {
  if (g_readFile) return g_readFile(slot, path.c_str(), out);
  return ZipLoad::LoadFile(slot, path.c_str(), 0, out);
}

void Progress(float fraction) {
  g_lastFraction = fraction;
  if (g_progress) g_progress(fraction);
}

// Repeats the last fraction during long stretches, so the loading screen is called without its bar
// moving.
void KeepAlive() {
  if (g_progress) g_progress(g_lastFraction);
}

// Plain ASCII, so that comparing paths does not depend on the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(s[i]) != LowerAscii(prefix[i])) return false;
  return true;
}

// ---- text form ----

class LineReader {
 public:
  // Keeps only a view, so the text has to outlive the reader. An unfinished last line counts:
  // "a\nb" has two lines.
  explicit LineReader(std::string_view text) : text_(text) {
    total_ = size_t(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++total_;
  }
  // At the end it returns false and leaves the caller's line as it was.
  bool Next(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    *line = text_.substr(pos_, end - pos_);
    // For a last line without a line feed this lands one past the end, which the test at the top
    // allows for.
    pos_ = end + 1;
    ++number_;
    return true;
  }
  int number() const { return number_; }
  // Lines not yet read (an upper bound for counts that need one line per record).
  size_t Remaining() const { return total_ - size_t(number_); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t total_ = 0;
  int number_ = 0;
};

void SkipSpaces(std::string_view s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t')) ++*i;
}

// A decimal integer in the manner of atoi: leading blanks, a sign, digits; none reads as 0.
// The value saturates rather than overflowing.
int64_t LeadingInt(std::string_view s, size_t i = 0) {
  SkipSpaces(s, &i);
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Once the value reaches 2^40 further digits are passed over, so it stays below about 1.1e13
    // and cannot overflow. That is still far more than the lines of a file, so the callers'
    // comparisons reject it as a count.
    if (v < (int64_t(1) << 40)) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return neg ? -v : v;
}

// Leaves the position behind the number, so repeated calls walk along a line. Fails when there are
// no digits or the value does not fit.
bool ParseInt(std::string_view s, size_t* i, int64_t* out) {
  SkipSpaces(s, i);
  size_t start = *i;
  // from_chars takes a minus sign but no plus, so a plus is stepped over here.
  if (*i < s.size() && s[*i] == '+') ++start;
  const char* b = s.data() + start;
  const char* e = s.data() + s.size();
  auto r = std::from_chars(b, e, *out);
  if (r.ec != std::errc() || r.ptr == b) return false;
  *i = size_t(r.ptr - s.data());
  return true;
}

bool ParseFloat(std::string_view s, size_t* i, float* out) {
  SkipSpaces(s, i);
  size_t start = *i;
  if (start < s.size() && s[start] == '+') ++start;
  const char* b = s.data() + start;
  const char* e = s.data() + s.size();
  // from_chars always reads a point as the decimal mark, whatever the locale. It also accepts
  // "inf" and "nan", which is why the points go through Finite afterwards.
  auto r = std::from_chars(b, e, *out, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr == b) return false;
  *i = size_t(r.ptr - s.data());
  return true;
}

// Up to 8 hex digits; only 0-9 and a-f are digits, any other character is a 0 digit.
uint32_t ParseColour(std::string_view s, size_t i) {
  uint32_t c = 0;
  for (int k = 0; k < 8 && i < s.size(); ++k, ++i) {
    char ch = s[i];
    uint32_t d = 0;
    if (ch >= '0' && ch <= '9') d = uint32_t(ch - '0');
    else if (ch >= 'a' && ch <= 'f') d = uint32_t(ch - 'a' + 10);
    // Fewer than 8 digits fill the low end: "ff8040" gives 0x00ff8040.
    c = c * 16 + d;
  }
  return c;
}

bool Finite(const TinPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.u) &&
         std::isfinite(p.v) && std::isfinite(p.detailU) && std::isfinite(p.detailV);
}

// Has to pass before ComputeTrianglePlane, which is handed the point array that these indices
// refer to.
bool CheckTriangle(const TinTriangle& t, int32_t pointCount) {
  return t.i0 >= 0 && t.i0 < pointCount && t.i1 >= 0 && t.i1 < pointCount && t.i2 >= 0 &&
         t.i2 < pointCount;
}

// Reads "...=<count>" into a count that the remaining lines can hold.
bool ReadCountLine(LineReader* lr, const char* path, const char* what, int32_t* count) {
  std::string_view line;
  if (!lr->Next(&line)) {
    ErrorLog("T3D file [%s] ends before its %s count\n", path, what);
    return false;
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    ErrorLog("T3D file [%s] line %d: no %s count\n", path, lr->number(), what);
    return false;
  }
  int64_t n = LeadingInt(line, eq + 1);
  // Each record takes a line of its own, so a larger count cannot be true. Nothing readable after
  // the equals sign counts as 0.
  if (n < 0 || size_t(n) > lr->Remaining()) {
    ErrorLog("T3D file [%s] line %d: bad %s count %lld\n", path, lr->number(), what, (long long)n);
    return false;
  }
  *count = int32_t(n);
  return true;
}

// What both forms know about an entry before its points. The text form fills only flags and path.
struct TextureHeader {
  uint32_t flags = 0;
  std::string path;
  bool hasDetail = false;
  uint32_t detailMode = 0;
  std::string detailPath;
};

// Resolves and loads the texture of one entry; the entry index or -1.
int AddEntry(const char* mapFolder, const char* file, const TextureHeader& h, bool binary, bool mapObjects,
             int slot) {
  std::string resolved;
  // A bad path for the main texture ends the load, whereas a bad detail path below is logged and
  // the entry goes on without detail.
  if (!ResolveTerrainPath(mapFolder, h.path, &resolved)) {
    ErrorLog("T3D file [%s]: texture path [%s] leaves the data folder\n", file, h.path.c_str());
    return -1;
  }
  int index = AddTinTexture(resolved.c_str(), slot);
  if (index < 0) return -1;
  TinTexture& t = texList[size_t(index)];
  t.flags = h.flags;
  if (SameNameNoCase(t.name, "control.jpg")) t.flags |= kTinControlMarker;
  if (binary && h.hasDetail && !h.detailPath.empty()) {
    std::string detail;
    if (!ResolveTerrainPath(mapFolder, h.detailPath, &detail)) {
      ErrorLog("T3D file [%s]: detail path [%s] leaves the data folder\n", file, h.detailPath.c_str());
    } else {
      int size = g_textureSize;
      // The path and mode are recorded only when the texture loads, so an entry does not name a
      // detail texture that failed here.
      if (LoadTerrainTexture(detail.c_str(), HashString(detail.c_str()), slot, size, size)) {
        // Looked up again instead of reusing t, so that no reference into texList has to survive
        // the load above.
        TinTexture& e = texList[size_t(index)];
        e.detailPath = detail;
        e.detailMode = h.detailMode;
      }
    }
  }
  // LoadRegionFile picks the entries its records belong to by this mark.
  if (binary && mapObjects) texList[size_t(index)].mapObject = 1;
  return index;
}

bool LoadText(const char* mapFolder, const char* path, std::string_view text, int slot) {
  LineReader lr(text);
  std::string_view line;
  lr.Next(&line);
  size_t eq = line.find('=', 1);
  // A first line without an equals sign means no textures, and the load succeeds with nothing
  // added.
  int64_t n = eq == std::string_view::npos ? 0 : LeadingInt(line, eq + 1);
  if (n < 0 || size_t(n) > lr.Remaining()) {
    ErrorLog("T3D file [%s]: bad texture count %lld\n", path, (long long)n);
    return false;
  }
  for (int i = 0; i < int(n); ++i) {
    Progress(float(i + 1) / float(n));
    if (!lr.Next(&line)) {
      ErrorLog("T3D file [%s] ends before texture %d\n", path, i);
      return false;
    }
    TextureHeader h;
    h.flags = uint32_t(LeadingInt(line));
    // The path starts after the first space if that lies within the first 16 characters, otherwise
    // at column 16. "12 grass.jpg" has its space at 2, so the path is "grass.jpg". A line too
    // short for either leaves the path empty.
    size_t space = line.substr(0, std::min<size_t>(16, line.size())).find(' ');
    size_t cut = space == std::string_view::npos ? 16 : space + 1;
    if (cut < line.size()) h.path.assign(line.substr(cut));
    int index = AddEntry(mapFolder, path, h, false, false, slot);
    if (index < 0) return false;
    int32_t pointCount = 0, triCount = 0;
    if (!ReadCountLine(&lr, path, "point", &pointCount)) return false;
    if (!ReadCountLine(&lr, path, "triangle", &triCount)) return false;
    // Each count fitted by itself, but their sum may not. After this test the Next calls in the
    // two loops below cannot run out of lines, which is why their results are not looked at.
    if (size_t(pointCount) + size_t(triCount) > lr.Remaining()) {
      ErrorLog("T3D file [%s] ends before the records of texture %d\n", path, i);
      return false;
    }
    SetTitleStatus("loading pts %d/%d", i, int(n));
    // Records are appended as they parse, so memory follows the file's real content
    // rather than its counts.
    std::vector<TinPoint> points;
    points.reserve(std::min<size_t>(size_t(pointCount), 1 << 16));
    for (int32_t r = 0; r < pointCount; ++r) {
      TinPoint& p = points.emplace_back();
      lr.Next(&line);
      // The first two characters of a record are passed over. The size test below has to come
      // before the first ParseFloat, which would otherwise start past the end of a shorter line.
      size_t k = 2;
      // The text form has z before y, unlike the binary one. The chain stops at the first value
      // that fails.
      bool ok = line.size() >= 2 && ParseFloat(line, &k, &p.x) && ParseFloat(line, &k, &p.z) &&
                ParseFloat(line, &k, &p.y) && ParseFloat(line, &k, &p.u) && ParseFloat(line, &k, &p.v);
      if (ok) {
        // ParseColour takes a blank for a 0 digit that uses up one of its 8 places: " ffffffff"
        // would read as 0x0fffffff.
        if (k < line.size() && line[k] == ' ') ++k;
        p.colour = ParseColour(line, k);
        // The text form carries no detail coordinates, so they follow from the position: x = 600
        // leaves 88 and gives 22. Dropping 512 units shifts the result by 128, a whole number of
        // repeats.
        p.detailU = std::fmod(p.x, 512.0f) * 0.25f;
        p.detailV = std::fmod(p.z, 512.0f) * 0.25f;
        ok = Finite(p);
      }
      if (!ok) {
        ErrorLog("T3D file [%s] line %d: bad point\n", path, lr.number());
        return false;
      }
    }
    SetTitleStatus("loading tris %d/%d", i, int(n));
    std::vector<TinTriangle> tris;
    tris.reserve(std::min<size_t>(size_t(triCount), 1 << 16));
    for (int32_t r = 0; r < triCount; ++r) {
      TinTriangle& t = tris.emplace_back();
      lr.Next(&line);
      size_t k = 2;
      int64_t v[8];
      bool ok = line.size() >= 2;
      // In order: three point indices, undergrowth, its kinds, forest density, forest class and
      // flags.
      for (int f = 0; ok && f < 8; ++f) ok = ParseInt(line, &k, &v[f]);
      if (ok) {
        bool inRange = true;
        // Tested at 64 bits, before narrowing: 4294967296 would turn into a valid looking 0 as an
        // int32_t.
        for (int f = 0; f < 3; ++f) inRange = inRange && v[f] >= 0 && v[f] < pointCount;
        ok = inRange;
      }
      if (!ok) {
        ErrorLog("T3D file [%s] line %d: bad triangle\n", path, lr.number());
        return false;
      }
      t.i0 = int32_t(v[0]);
      t.i1 = int32_t(v[1]);
      t.i2 = int32_t(v[2]);
      t.undergrowth = uint8_t(v[3] & 0xFF);
      t.undergrowthKinds = uint8_t(v[4] & 0xFF);
      // The text form describes one forest layer, so the upper four bits, which hold the second,
      // stay zero.
      t.forestDensity = uint8_t(v[5] & 0x0F);
      t.forestClass = uint8_t(v[6] & 0x0F);
      t.flags = uint8_t(v[7] & 0xFF);
      ComputeTrianglePlane(&t, points.data());
    }
    // The entry receives its arrays only when both have parsed completely.
    TinTexture& e = texList[size_t(index)];
    e.points = std::move(points);
    e.triangles = std::move(tris);
    KeepAlive();
  }
  return true;
}

// ---- binary form ----

class ByteReader {
 public:
  // Does not copy the bytes, so they have to outlive the reader.
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Cannot wrap below zero, because pos_ moves only after a check that the bytes are there.
  size_t Remaining() const { return size_ - pos_; }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = int32_t(u);
    return true;
  }
  bool U32(uint32_t* v) {
    if (Remaining() < 4) return false;
    *v = Get32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  // A fixed text field; the text ends at its first NUL or at the field's end.
  bool Text(size_t field, std::string* out) {
    if (Remaining() < field) return false;
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    // The whole field is consumed even when the text ends early, so the next field is found at its
    // fixed place.
    out->assign(p, strnlen(p, field));
    pos_ += field;
    return true;
  }
  // Null when fewer than n bytes are left, with the position unchanged. Taking 0 bytes from a
  // buffer with data gives a non-null pointer, so an empty list is not mistaken for a short file.
  const uint8_t* Take(size_t n) {
    if (Remaining() < n) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  static uint32_t Get32(const uint8_t* p) {
    // Put together byte by byte: the files are little-endian whatever the machine is, and p need
    // not be aligned.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  static float GetF(const uint8_t* p) {
    uint32_t u = Get32(p);
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&f, &u, 4);
    return f;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool LoadBinary(const char* mapFolder, const char* path, const std::vector<uint8_t>& bytes, bool mapObjects,
                int slot) {
  ByteReader br(bytes.data(), bytes.size());
  int32_t first = 0, version = 1, n = 0;
  if (!br.I32(&first)) {
    ErrorLog("T3D file [%s] is too short\n", path);
    return false;
  }
  // A leading -1 announces a version and then the texture count. Any other value is itself the
  // count, of a version 1 file.
  if (first == -1) {
    if (!br.I32(&version)) {
      ErrorLog("T3D file [%s] is too short\n", path);
      return false;
    }
    if (version == 1) return true;  // a valid file without textures
    if (!br.I32(&n)) {
      ErrorLog("T3D file [%s] is too short\n", path);
      return false;
    }
    // Numbers outside 1 to 4 are read as the nearest known layout: 7 as 4, and 0 as 1.
    version = std::clamp(version, 1, 4);
  } else {
    n = first;
  }
  if (n < 0) {
    ErrorLog("T3D file [%s]: bad texture count %d\n", path, n);
    return false;
  }
  // Five floats and a colour make 24 bytes; version 3 adds two detail coordinates of 4 bytes each.
  const size_t pointSize = version >= 3 ? 32 : 24;
  for (int i = 0; i < n; ++i) {
    Progress(float(i + 1) / float(n));
    TextureHeader h;
    int32_t pointCount = 0, triCount = 0;
    // The entry's header takes 4 + 128 + 8 = 140 bytes in version 1, and 132 more from version 2
    // on for the detail mode and path.
    bool ok = br.U32(&h.flags) && br.Text(128, &h.path);
    if (ok && version >= 2) ok = br.U32(&h.detailMode) && br.Text(128, &h.detailPath);
    if (ok) ok = br.I32(&pointCount) && br.I32(&triCount);
    if (!ok) {
      ErrorLog("T3D file [%s] ends inside texture %d\n", path, i);
      return false;
    }
    h.hasDetail = true;
    // Version 1 has no detail field, so its entries share one texture. From a folder like
    // "maps/hill" the path resolves to "misc/grounddetail.jpg".
    if (version == 1) {
      h.detailPath = "../../misc/grounddetail.jpg";
      h.detailMode = 0;
    }
    int index = AddEntry(mapFolder, path, h, true, mapObjects, slot);
    if (index < 0) return false;
    if (pointCount < 0 || triCount < 0) {
      ErrorLog("T3D file [%s]: bad counts %d, %d in texture %d\n", path, pointCount, triCount, i);
      return false;
    }
    SetTitleStatus("loading pts %d/%d", i, n);
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. The negative
    // counts that would turn huge in the cast were rejected above.
    const uint8_t* pts = size_t(pointCount) <= br.Remaining() / pointSize ? br.Take(size_t(pointCount) * pointSize)
                                                                         : nullptr;
    if (!pts) {
      InitLog("pts read != tex->ptListLen\n");
      return false;
    }
    std::vector<TinPoint> points(static_cast<size_t>(pointCount));
    for (size_t k = 0; k < points.size(); ++k) {
      const uint8_t* r = pts + k * pointSize;
      TinPoint& p = points[k];
      p.x = ByteReader::GetF(r);
      p.y = ByteReader::GetF(r + 4);
      p.z = ByteReader::GetF(r + 8);
      p.u = ByteReader::GetF(r + 12);
      p.v = ByteReader::GetF(r + 16);
      if (version >= 3) {
        p.detailU = ByteReader::GetF(r + 20);
        p.detailV = ByteReader::GetF(r + 24);
        p.colour = ByteReader::Get32(r + 28);
      } else {
        // Before version 3 the detail coordinates come from the position, at an eighth of a repeat
        // per unit: x = 600 gives 75.
        p.detailU = p.x * 0.125f;
        p.detailV = p.z * 0.125f;
        p.colour = ByteReader::Get32(r + 20);
      }
      if (!Finite(p)) {
        ErrorLog("T3D file [%s]: bad point %d in texture %d\n", path, int(k), i);
        return false;
      }
    }
    SetTitleStatus("loading tris %d/%d", i, n);
    // A triangle takes 20 bytes in every version: three indices and 8 bytes for the fields below.
    const uint8_t* trs = size_t(triCount) <= br.Remaining() / 20 ? br.Take(size_t(triCount) * 20) : nullptr;
    if (!trs) {
      InitLog("tris read != tex->triListLen\n");
      return false;
    }
    std::vector<TinTriangle> tris(static_cast<size_t>(triCount));
    for (size_t k = 0; k < tris.size(); ++k) {
      const uint8_t* r = trs + k * 20;
      TinTriangle& t = tris[k];
      t.i0 = int32_t(ByteReader::Get32(r));
      t.i1 = int32_t(ByteReader::Get32(r + 4));
      t.i2 = int32_t(ByteReader::Get32(r + 8));
      if (!CheckTriangle(t, pointCount)) {
        ErrorLog("T3D file [%s]: bad indices in triangle %d of texture %d\n", path, int(k), i);
        return false;
      }
      t.undergrowth = r[12];
      t.undergrowthKinds = r[13];
      // Version 4 keeps two forest layers in the halves of bytes 14 and 15 and puts the angle in
      // byte 16, which moves the flags to 17. Older files have the flags in 16, and only the low
      // halves are used.
      if (version >= 4) {
        t.forestDensity = r[14];
        t.forestClass = r[15];
        t.forestAngle = r[16];
        t.flags = r[17];
      } else {
        t.forestDensity = r[14] & 0x0F;
        t.forestClass = r[15] & 0x0F;
        t.forestAngle = 0;
        t.flags = r[16];
      }
      ComputeTrianglePlane(&t, points.data());
    }
    TinTexture& e = texList[size_t(index)];
    e.points = std::move(points);
    e.triangles = std::move(tris);
    KeepAlive();
  }
  return true;
}

// ---- region file and splitting ----

// Distinct points of a region's triangles in ascending order of index.
void RegionPoints(const TinTexture& t, const TinRegion& r, std::vector<int32_t>* mark, int32_t stamp,
                  std::vector<int32_t>* out) {
  // mark remembers for each point the last stamp that met it, so a point shared by several
  // triangles is listed once. Using a new stamp per call saves clearing the array; a stamp used
  // before on the same marks would hide points.
  out->clear();
  for (int32_t ti : r.triangles) {
    const TinTriangle& tri = t.triangles[size_t(ti)];
    for (int32_t pi : {tri.i0, tri.i1, tri.i2}) {
      if ((*mark)[size_t(pi)] != stamp) {
        (*mark)[size_t(pi)] = stamp;
        out->push_back(pi);
      }
    }
  }
  // Keeps the points in the order they have in the entry, whatever the order of the triangles.
  std::sort(out->begin(), out->end());
}

}  // namespace

void SetT3DFileReader(T3DReadFileFn fn) { g_readFile = fn; }
void SetT3DProgressHook(T3DProgressFn fn) { g_progress = fn; }

// Joins the two parts and folds "." and ".." away. From "maps/hill", "../rock.jpg" gives
// "maps/rock.jpg", while "../../../rock.jpg" climbs past the start and fails. out is written only
// on success.
bool ResolveTerrainPath(const std::string& mapFolder, const std::string& fromFile, std::string* out) {
  std::string joined = plat::NormalizeSeparators(mapFolder + "/" + fromFile);
  if (!joined.empty() && joined[0] == '/') return false;
  std::vector<std::string> parts;
  size_t start = 0;
  // The comparison includes the end, so that the last component is handled; after it, start lies
  // past the end and the loop stops.
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string comp = joined.substr(start, end - start);
    if (comp == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& p : parts) {
    if (!result.empty()) result += '/';
    result += p;
  }
  std::string lead = plat::NormalizeSeparators(fromFile);
  // Applies only when the path from the file itself starts by climbing: "../../comps/rock.jpg"
  // from "maps/hill" becomes "maps/rock.jpg".
  if (lead.compare(0, 2, "..") == 0 && StartsWithNoCase(result, "comps")) result = "maps" + result.substr(5);
  if (!plat::IsSafeRelativePath(result)) return false;
  *out = result;
  return true;
}

bool LoadT3D(const char* mapFolder, const char* path, bool mapObjects, int slot) {
  InitLog("Loading T3D file [%s]...\n", path);
  SetTitleStatus("Loading T3D file [%s]...", path);
  std::vector<uint8_t> bytes;
  // The path is tested before anything is read.
  if (!plat::IsSafeRelativePath(path) || !ReadDataFile(slot, path, &bytes)) {
    InitLog("fopen failed in LoadT3D on [%s]\n", path);
    return false;
  }
  g_lastFraction = 0;
  KeepAlive();
  bool ok;
  // The text form opens with these five characters; anything else goes to the binary parser. The
  // size test keeps memcmp within the data.
  if (bytes.size() >= 5 && std::memcmp(bytes.data(), "num_t", 5) == 0) {
    std::string text(bytes.begin(), bytes.end());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    ok = LoadText(mapFolder, path, text, slot);
  } else {
    InitLog("Loading binary T3D file [%s]...\n", path);
    SetTitleStatus("Loading binary T3D file [%s]...", path);
    ok = LoadBinary(mapFolder, path, bytes, mapObjects, slot);
  }
  if (!ok) return false;
  ComputeTinTextureBounds();
  if (!LoadRegionFile(path, mapObjects, slot)) return false;
  // SplitRegions may have moved triangles into new entries and emptied the old ones, so the
  // earlier bounds no longer hold.
  ComputeTinTextureBounds();
  SetTitleStatus("...done");
  return true;
}

bool LoadRegionFile(const char* t3dPath, bool mapObjects, int slot) {
  std::string rpath = t3dPath;
  // Swaps the last four characters for the new ending: "maps/hill/map.t3d" gives
  // "maps/hill/map.region".
  rpath = (rpath.size() >= 4 ? rpath.substr(0, rpath.size() - 4) : rpath) + ".region";
  InitLog("loading region file: [%s]\n", rpath.c_str());
  std::vector<uint8_t> bytes;
  if (!ReadDataFile(slot, rpath, &bytes)) {
    InitLog("region file not found, skipping\n");
    // Regions are optional. Without them nothing is split, whatever the size of the entries.
    return true;
  }
  ByteReader br(bytes.data(), bytes.size());
  std::vector<size_t> touched;
  bool bad = false;
  for (size_t e = 0; e < texList.size() && !bad; ++e) {
    TinTexture& t = texList[e];
    // Records follow the order of texList but exist only for entries of the requested kind.
    // Skipping the others without reading keeps file and list in step.
    if (t.mapObject != (mapObjects ? 1 : 0)) continue;
    if (br.Remaining() == 0) break;  // later entries keep no regions
    KeepAlive();
    int32_t r = 0;
    // A region takes at least the 4 bytes of its own count, which limits how many can follow. The
    // sign is tested before the cast.
    if (!br.I32(&r) || r < 0 || size_t(r) > br.Remaining() / 4) {
      bad = true;
      break;
    }
    std::vector<TinRegion> regions;
    for (int32_t k = 0; k < r && !bad; ++k) {
      TinRegion& reg = regions.emplace_back();
      int32_t n = 0;
      if (!br.I32(&n) || n < 0 || size_t(n) > br.Remaining() / 4) {
        bad = true;
        break;
      }
      reg.triangles.resize(size_t(n));
      const uint8_t* p = br.Take(size_t(n) * 4);
      for (int32_t j = 0; j < n; ++j) {
        int32_t ti = int32_t(ByteReader::Get32(p + size_t(j) * 4));
        // Later code uses these numbers to index the entry's triangles, so one outside makes the
        // whole file bad.
        if (ti < 0 || ti >= t.triangleCount()) {
          bad = true;
          break;
        }
        reg.triangles[size_t(j)] = ti;
        const TinTriangle& tri = t.triangles[size_t(ti)];
        reg.minX = std::fmin(reg.minX, tri.minX);
        reg.minZ = std::fmin(reg.minZ, tri.minZ);
        reg.maxX = std::fmax(reg.maxX, tri.maxX);
        reg.maxZ = std::fmax(reg.maxZ, tri.maxZ);
      }
      if (bad) break;
    }
    if (bad) break;
    // Stored only when all regions of the entry have been read, and noted so that a later error
    // can take it back.
    t.regionGrid.regions = std::move(regions);
    touched.push_back(e);
  }
  if (bad) {
    ErrorLog("bad region file [%s]\n", rpath.c_str());
    // Clears the entries filled so far, so that a bad file does not leave some with regions and
    // others without.
    for (size_t e : touched) texList[e].regionGrid.regions.clear();
    return false;
  }
  return SplitRegions();
}

// Replaces an entry that has regions and exceeds kSplitLimit in both points and triangles by
// clones, each holding a run of whole regions. False when a clone cannot be made.
bool SplitRegions() {
  InitLog("splitting regions...\n");
  // Taken once, so that the clones added below are not examined in turn.
  const size_t entryCount = texList.size();
  std::vector<int32_t> mark;
  std::vector<int32_t> used;
  for (size_t i = 0; i < entryCount; ++i) {
    {
      const TinTexture& t = texList[i];
      if (t.regionGrid.regions.empty() || t.pointCount() <= kSplitLimit || t.triangleCount() <= kSplitLimit)
        continue;
    }
    SetTitleStatus("region %d/%d", int(i), int(entryCount));
    const size_t regionCount = texList[i].regionGrid.regions.size();
    // Point count of every region, counted for that region alone.
    std::vector<int32_t> regionPoints(regionCount);
    // No point has been met yet. Counting uses the stamps 0 to regionCount - 1 and copying the
    // next regionCount, for three regions 0 to 2 and then 3 to 5, so one array serves both passes.
    mark.assign(size_t(texList[i].pointCount()), -1);
    for (size_t r = 0; r < regionCount; ++r) {
      RegionPoints(texList[i], texList[i].regionGrid.regions[r], &mark, int32_t(r), &used);
      regionPoints[r] = int32_t(used.size());
    }
    size_t first = 0;
    // Packs neighbouring regions in order for as long as they fit. Were the limit 100, regions of
    // 60, 30 and 20 points would become one piece of 90 and one of 20.
    while (first < regionCount) {
      KeepAlive();
      size_t last = first;
      int64_t sumPoints = 0, sumTris = 0;
      while (last < regionCount) {
        int64_t pc = regionPoints[last];
        int64_t tc = int64_t(texList[i].regionGrid.regions[last].triangles.size());
        // The first region of a piece is taken whatever its size; otherwise one over the limit
        // would never be passed.
        if (last > first && (sumPoints + pc > kSplitLimit || sumTris + tc > kSplitLimit)) break;
        sumPoints += pc;
        sumTris += tc;
        ++last;
        if (sumPoints > kSplitLimit || sumTris > kSplitLimit) break;  // an oversized region alone
      }
      int piece = CloneTinTexture(int(i));
      if (piece < 0) return false;
      // Both references are taken after the clone, because adding an entry can move the contents
      // of texList.
      TinTexture& dst = texList[size_t(piece)];
      TinTexture& src = texList[i];
      // Exact sizes: a point shared by two regions was counted once for each, and it is copied
      // once for each.
      dst.points.reserve(size_t(sumPoints));
      dst.triangles.reserve(size_t(sumTris));
      for (size_t r = first; r < last; ++r) {
        const TinRegion& old = src.regionGrid.regions[r];
        // A fresh stamp per region: each region gets its own copies of shared points.
        RegionPoints(src, old, &mark, int32_t(regionCount + r), &used);
        int32_t base = dst.pointCount();
        for (size_t k = 0; k < used.size(); ++k) {
          TinPoint& p = src.points[size_t(used[k])];
          // Notes in the source point where its copy will be, which the triangles below read to
          // find their new indices. The next region overwrites it for the points they share.
          p.scratch = base + int32_t(k);
          dst.points.push_back(p);
        }
        TinRegion fresh;
        // The triangles keep their places, so the bounds carry over unchanged.
        fresh.minX = old.minX;
        fresh.minZ = old.minZ;
        fresh.maxX = old.maxX;
        fresh.maxZ = old.maxZ;
        fresh.triangles.reserve(old.triangles.size());
        for (int32_t ti : old.triangles) {
          TinTriangle tri = src.triangles[size_t(ti)];
          tri.i0 = src.points[size_t(tri.i0)].scratch;
          tri.i1 = src.points[size_t(tri.i1)].scratch;
          tri.i2 = src.points[size_t(tri.i2)].scratch;
          fresh.triangles.push_back(dst.triangleCount());
          dst.triangles.push_back(tri);
        }
        dst.regionGrid.regions.push_back(std::move(fresh));
      }
      // The copies were made with the note still in them, so it is cleared here.
      for (TinPoint& p : dst.points) p.scratch = 0;
      first = last;
    }
    // A quadtree built earlier points into the arrays released here.
    if (HasTriQuadtree()) FreeTriQuadtree();
    TinTexture& t = texList[i];
    t.points.clear();
    t.points.shrink_to_fit();
    t.triangles.clear();
    t.triangles.shrink_to_fit();
    t.regionGrid = TinRegionGrid();
    // The entry is emptied and disabled rather than erased, so the indices of the entries behind
    // it stay valid.
    t.disabled = 1;
    t.indexBuffer.reset();
    t.vertexBuffer.reset();
    // The counts go to zero together with the buffers they describe.
    t.indexCount = t.bufferTriangleCount = t.bufferPointCount = t.vertexCount = 0;
  }
  return true;
}
