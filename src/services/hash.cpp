/*
 * Provides string hashes, a CRC-32, a point-to-segment distance and an open-addressing table that
 * maps non-zero 32-bit keys to pointers. The table takes ready-made keys and does no hashing of
 * text itself.
 */
#include "services/hash.h"

#include <cstring>

namespace {

constexpr uint32_t kFnvOffset = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr size_t kMaxHashed = 16777215;

template <bool kNoCase>
uint32_t Fnv(const char* text) {
  uint32_t h = kFnvOffset;
  if (!text) return h;
  for (size_t i = 0; i < kMaxHashed && text[i]; ++i) {
    // The byte is sign-extended, so 0xE9 enters as 0xFFFFFFE9 and changes the upper bits too. For
    // bytes above 127 the result therefore differs from plain FNV-1a.
    int32_t c = int32_t(int8_t(text[i]));
    if (kNoCase && c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h = (h ^ uint32_t(c)) * kFnvPrime;
  }
  return h;
}

uint32_t g_crcTable[256];
bool g_crcReady = false;

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Works bit by bit from the low end, using the reflected CRC-32 polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    g_crcTable[n] = c;
  }
  g_crcReady = true;
}

}  // namespace

uint32_t HashString(const char* text) { return Fnv<false>(text); }
uint32_t HashStringNoCase(const char* text) { return Fnv<true>(text); }

uint32_t Crc32(const void* bytes, size_t length) {
  if (!g_crcReady) BuildCrcTable();
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // Starting from all ones and inverting at the end is the usual CRC-32 form: "123456789" gives
  // 0xCBF43926.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = g_crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Returns the squared distance, which spares a square root. For a (0,0), b (4,0) and p (2,3), t is
// 8 and len is 16, so the nearest point is halfway and the result is 9. When a equals b, t is 0
// and the first return avoids the division.
float DistSqPointSegment2D(const float* a, const float* b, const float* p) {
  float dx = b[0] - a[0], dy = b[1] - a[1];
  float vx = p[0] - a[0], vy = p[1] - a[1];
  float t = vx * dx + vy * dy;
  if (t <= 0) return vx * vx + vy * vy;
  float len = dx * dx + dy * dy;
  if (len <= t) {
    float wx = p[0] - b[0], wy = p[1] - b[1];
    return wx * wx + wy * wy;
  }
  float f = t / len;
  float qx = a[0] + dx * f - p[0], qy = a[1] + dy * f - p[1];
  return qx * qx + qy * qy;
}

// Zeroed keys mark free slots. The slot count should be a power of two, because size - 1 serves as
// the index mask.
HashTable::HashTable(uint32_t slotCount)
    : size_(slotCount), keys_(new uint32_t[slotCount]()), values_(new void*[slotCount]()), count_(0) {}

HashTable::~HashTable() { Destroy(); }

// Returns the new count, or -1 when nothing was stored. Equal keys are not looked for: a second
// insert takes a later slot, and Find keeps returning the first value.
int HashTable::Insert(void* value, uint32_t key) {
  if (key == 0 || size_ == 0) return -1;
  // A full table would make every probe loop for ever; keep a quarter free.
  if (uint64_t(count_ + 1) * 4 > uint64_t(size_) * 3) return -1;
  uint32_t mask = size_ - 1;
  uint32_t step = ProbeStep(key, mask);
  uint32_t i = key & mask;
  // Bounded, so that a slot count that is no power of two cannot loop for ever.
  uint32_t n = 0;
  while (keys_[i] != 0 && ++n < size_) i = (i + step) & mask;
  if (keys_[i] != 0) return -1;
  keys_[i] = key;
  values_[i] = value;
  return int(++count_);
}

void* HashTable::Find(uint32_t key) const {
  if (key == 0 || size_ == 0) return nullptr;
  uint32_t mask = size_ - 1;
  uint32_t step = ProbeStep(key, mask);
  uint32_t i = key & mask;
  // A free slot ends the search, which holds because single entries are not removed. A stored null
  // looks the same as a missing key.
  for (uint32_t n = 0; n < size_ && keys_[i] != 0; ++n) {
    if (keys_[i] == key) return values_[i];
    i = (i + step) & mask;
  }
  return nullptr;
}

void HashTable::ForEach(void (*fn)(void*, void*), void* user) const {
  for (uint32_t i = 0; i < size_; ++i)
    if (keys_[i] != 0) fn(values_[i], user);
}

// Frees the arrays but not the values they point to. With size 0, later inserts and lookups return
// early.
void HashTable::Destroy() {
  delete[] keys_;
  delete[] values_;
  keys_ = nullptr;
  values_ = nullptr;
  size_ = 0;
  count_ = 0;
}
