/*
 * Tabulates the states the hash reaches from the base plus "#" after three characters, then walks
 * back from the target through each three-character ending until it meets one of them. The two
 * triples together form the suffix. Step and Unstep must match HashString's arithmetic, and a key
 * is returned only once HashString itself confirms it.
 */
#include "key_search.h"

#include <vector>

#include "services/hash.h"

namespace mkdata {

namespace {

constexpr uint32_t kPrime = 16777619u;
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetters = 62;
constexpr int kTriples = kLetters * kLetters * kLetters;

uint32_t InversePrime() {
  // Newton's iteration for the inverse modulo 2^32 (the prime is odd).
  uint32_t x = kPrime;
  // An odd x is its own inverse modulo 8, so three low bits start correct and each round doubles
  // them: 6, 12, 24, 48, past the 32 needed.
  for (int i = 0; i < 5; ++i) x *= 2u - kPrime * x;
  return x;
}

uint32_t Step(uint32_t h, char c) { return (h ^ uint32_t(int32_t(int8_t(c)))) * kPrime; }
uint32_t Unstep(uint32_t h, char c, uint32_t inv) { return (h * inv) ^ uint32_t(int32_t(int8_t(c))); }

// Open-addressed map from a hash state to the first triple that reached it.
class StateTable {
 public:
  StateTable() : keys_(kSlots), values_(kSlots, 0) {}
  void Insert(uint32_t key, uint32_t value) {
    uint32_t i = Mix(key);
    // At most 238328 of the 524288 slots fill, so probing always meets a free one.
    while (values_[i] != 0) {
      if (keys_[i] == key) return;
      i = (i + 1) & (kSlots - 1);
    }
    keys_[i] = key;
    // Stored plus one because 0 marks a free slot.
    values_[i] = value + 1;
  }
  // The triple index, or -1.
  int Find(uint32_t key) const {
    uint32_t i = Mix(key);
    while (values_[i] != 0) {
      if (keys_[i] == key) return int(values_[i] - 1);
      i = (i + 1) & (kSlots - 1);
    }
    return -1;
  }

 private:
  static constexpr uint32_t kSlots = 1u << 19;
  // Keeps the top 19 bits, matching kSlots; change both together.
  static uint32_t Mix(uint32_t k) { return (k * 0x9E3779B1u) >> 13; }
  std::vector<uint32_t> keys_;
  std::vector<uint32_t> values_;
};

// Base-62 digits, highest first: index 3845 gives "101".
void Triple(int index, char* out) {
  out[0] = kAlphabet[index / (kLetters * kLetters)];
  out[1] = kAlphabet[(index / kLetters) % kLetters];
  out[2] = kAlphabet[index % kLetters];
}

}  // namespace

std::string FindKeyWithHash(const std::string& base, uint32_t target) {
  if (HashString(base.c_str()) == target) return base;
  const std::string prefix = base + "#";
  const uint32_t start = HashString(prefix.c_str());
  const uint32_t inv = InversePrime();

  StateTable forward;
  for (int a = 0; a < kLetters; ++a) {
    uint32_t ha = Step(start, kAlphabet[a]);
    for (int b = 0; b < kLetters; ++b) {
      uint32_t hb = Step(ha, kAlphabet[b]);
      for (int c = 0; c < kLetters; ++c) forward.Insert(Step(hb, kAlphabet[c]), uint32_t((a * kLetters + b) * kLetters + c));
    }
  }
  for (int index = 0; index < kTriples; ++index) {
    char tail[3];
    Triple(index, tail);
    // Undoes the last character first, leaving the state just before tail.
    uint32_t h = Unstep(Unstep(Unstep(target, tail[2], inv), tail[1], inv), tail[0], inv);
    int head = forward.Find(h);
    if (head < 0) continue;
    char headChars[3];
    Triple(head, headChars);
    std::string key = prefix + std::string(headChars, 3) + std::string(tail, 3);
    if (HashString(key.c_str()) == target) return key;
  }
  return std::string();
}

}  // namespace mkdata
