// String hashes, CRC-32, the open-addressed hash table and a small 2-D distance helper.
#pragma once
#include <cstddef>
#include <cstdint>

// FNV-1a where each character enters sign-extended from a signed byte.
uint32_t HashString(const char* text);
// The same on characters with A-Z lowered.
uint32_t HashStringNoCase(const char* text);
// IEEE 802.3 CRC-32, as zlib computes it.
uint32_t Crc32(const void* bytes, size_t length);

// Squared distance from p to the segment a-b, on the first two coordinates.
float DistSqPointSegment2D(const float* a, const float* b, const float* p);

// Keys are 32-bit hashes; 0 marks an empty slot. Values belong to the caller.
// The table never grows; an insert that would fill it past three quarters is refused.
class HashTable {
 public:
  explicit HashTable(uint32_t slotCount);
  ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // Returns the new count, or -1 when the key is 0 or the table is at its load limit.
  int Insert(void* value, uint32_t key);
  void* Find(uint32_t key) const;
  void ForEach(void (*fn)(void* value, void* user), void* user) const;
  void Destroy();

  uint32_t size() const { return size_; }
  uint32_t count() const { return count_; }
  uint32_t KeyAt(uint32_t slot) const { return slot < size_ ? keys_[slot] : 0; }

  static uint32_t ProbeStep(uint32_t key, uint32_t mask) {
    uint32_t k2 = 2 * (key & 15);
    return (k2 * k2 + 1) & mask;
  }

 private:
  uint32_t size_;
  uint32_t* keys_;
  void** values_;
  uint32_t count_;
};
