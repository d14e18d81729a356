/*
 * Turns the files a course depends on into one MD5 value and takes course paths apart.
 * ComputeMapChecksum first proves that the course opens, then gets the day folder from
 * SplitCoursePath and the map name from the race code. It passes each file through HashFile into a
 * single Md5Context. Calls on that context must run Md5Init, Md5Update any number of times, then
 * Md5Final. The files form one continuous stream, so their order is part of the result and must
 * match on every machine.
 */
#include "net/map_identity.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/log.h"
#include "net/net_state.h"
#include "platform/files.h"
#include "race/race.h"

namespace {

// The sine table of the digest: floor(|sin(i + 1)| x 2^32).
struct Md5Sines {
  // Filled by a constructor during static initialisation, so no digest may be computed from
  // another source file's static initialisers. For i = 0, sin(1) = 0.84147... gives 0xd76aa478.
  uint32_t t[64];
  Md5Sines() {
    for (int i = 0; i < 64; ++i) t[i] = uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
  }
};
const Md5Sines kSines;

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined; kShifts stays within 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Copies at most outSize - 1 characters and always terminates. A null or zero-sized output is
// skipped, which is what makes each output of SplitCoursePath optional.
void CopyRange(char* out, size_t outSize, const char* from, size_t count) {
  if (!out || outSize == 0) return;
  if (count > outSize - 1) count = outSize - 1;
  std::memcpy(out, from, count);
  out[count] = 0;
}

// A data-folder file named by data or by a peer: it must stay inside the base folder.
FILE* OpenDataFile(const std::string& path) {
  if (!plat::IsSafeRelativePath(path)) {
    InitLog("refused path outside the base folder: [%s]\n", path.c_str());
    return nullptr;
  }
  const std::string base = g_baseDir[0] ? g_baseDir : ".";
  return plat::OpenFile(base + "/" + plat::NormalizeSeparators(path), "rb");
}

constexpr size_t kHashBlock = 1024;
constexpr int kBlocksPerNetworkStep = 4096;

// A file that is missing or refused adds nothing to the digest and reports nothing to the caller.
// With 1024-byte blocks, the network is updated before the first read and then after every 4 MiB.
void HashFile(Md5Context* ctx, const std::string& path) {
  FILE* f = OpenDataFile(path);
  if (!f) return;
  uint8_t block[kHashBlock];
  // A client hashing a large terrain keeps its network game alive.
  for (int blocks = 0;; ++blocks) {
    if (blocks % kBlocksPerNetworkStep == 0 && NetIsActive()) UpdateNetwork();
    const size_t n = std::fread(block, 1, sizeof block, f);
    if (n == 0) break;
    Md5Update(ctx, block, n);
  }
  std::fclose(f);
}

}  // namespace

void Md5Init(Md5Context* ctx) {
  ctx->state[0] = 0x67452301u;
  ctx->state[1] = 0xefcdab89u;
  ctx->state[2] = 0x98badcfeu;
  ctx->state[3] = 0x10325476u;
  ctx->bitCount = 0;
  std::memset(ctx->block, 0, sizeof ctx->block);
}

// Mixes one 64-byte block into the state. The words are assembled byte by byte as little-endian,
// so the result does not depend on the machine's byte order.
void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    // Example: step i = 16 opens round 1, so k = (5 * 16 + 1) % 16 = 1 and the rotation is
    // kShifts[1][0] = 5.
    const uint32_t rotated = Rotl(a + f + x[k] + kSines.t[i], kShifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Update(Md5Context* ctx, const void* data, size_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // The bytes already waiting in the block follow from bitCount, so this must be read before
  // bitCount grows. With 10 waiting and 100 new, 54 complete a block and 46 stay for the next
  // call.
  size_t used = size_t((ctx->bitCount / 8) % 64);
  ctx->bitCount += uint64_t(length) * 8;
  while (length > 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(ctx->block + used, in, take);
    used += take;
    in += take;
    length -= take;
    if (used == 64) {
      Md5Transform(ctx->state, ctx->block);
      used = 0;
    }
  }
}

void Md5Final(uint8_t digest[16], Md5Context* ctx) {
  // Saved before padding, because the Md5Update calls below also advance bitCount and the trailer
  // must hold the message length alone.
  const uint64_t bits = ctx->bitCount;
  uint8_t pad[72] = {0x80};
  const size_t used = size_t((bits / 8) % 64);
  // Leaves exactly 8 bytes of the last block for the length. With used = 55 one byte of padding is
  // enough; with used = 56 it takes 64 and spills into another block.
  const size_t padLength = used < 56 ? 56 - used : 120 - used;
  Md5Update(ctx, pad, padLength);
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(bits >> (8 * i));
  Md5Update(ctx, lengthBytes, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(ctx->state[i] >> (8 * j));
  std::memset(ctx, 0, sizeof *ctx);
}

// Works backwards from the file name. In "events/Cup/day1/slalom.course" fileSep is 15 and
// eventSep is 6, giving "events/Cup/", "Cup", "day1" and "slalom"; the 7 characters dropped from
// the file name are ".course".
bool SplitCoursePath(const char* path, char* eventFolder, size_t eventFolderSize, char* eventName,
                     size_t eventNameSize, char* day, size_t daySize, char* courseName, size_t courseNameSize) {
  if (!path) return false;
  const long length = long(std::strlen(path));
  // 1.
  long fileSep = length - 1;
  while (fileSep >= 0 && !IsSeparator(path[fileSep])) --fileSep;
  if (fileSep < 0) return false;
  // 3. (checked first: every output is written only for a path that splits)
  long eventSep = fileSep - 6;
  while (eventSep >= 1 && !IsSeparator(path[eventSep])) --eventSep;
  if (eventSep < 1) return false;
  const long fileLength = length - fileSep - 1;
  CopyRange(courseName, courseNameSize, path + fileSep + 1, size_t(fileLength > 7 ? fileLength - 7 : 0));
  // 2.
  CopyRange(day, daySize, path + fileSep - 4, 4);
  // 3.
  CopyRange(eventName, eventNameSize, path + eventSep + 1, size_t(fileSep - 5 - eventSep - 1));
  // 4.
  CopyRange(eventFolder, eventFolderSize, path, size_t(fileSep - 4));
  return true;
}

void ComputeMapChecksum(const char* coursePath, uint8_t digest[16]) {
  // 1.
  std::memset(digest, 0xff, 16);
  if (!coursePath || !coursePath[0]) return;
  // 2.
  FILE* course = OpenDataFile(coursePath);
  // Checked separately because HashFile passes over a missing file silently; returning here keeps
  // the 0xff bytes.
  if (!course) return;
  std::fclose(course);
  // 3.
  char eventFolder[260] = "", day[8] = "", mapName[100] = "";
  const bool split = SplitCoursePath(coursePath, eventFolder, sizeof eventFolder, nullptr, 0, day, sizeof day, nullptr, 0);
  ReadCourseMapName(coursePath, mapName, sizeof mapName, 0);
  // 4.
  Md5Context ctx;
  Md5Init(&ctx);
  HashFile(&ctx, coursePath);
  if (mapName[0]) {
    HashFile(&ctx, std::string("maps/") + mapName + "/map.t3d");
    HashFile(&ctx, std::string("maps/") + mapName + "/map.tree");
  }
  if (split) HashFile(&ctx, std::string(eventFolder) + day + "/controls.t3o");
  // 6.
  Md5Final(digest, &ctx);
}
