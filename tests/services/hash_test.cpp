/*
 * Checks two string hashes and CRC-32 against fixed values, the probing and fill limit of a hash
 * table, and the squared distance from a point to a segment.
 */
#include "services/hash.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Hash, KnownVectors) {
  EXPECT_EQ(HashString("a"), 0xE40C292Cu);
  EXPECT_EQ(HashString(""), 0x811C9DC5u);
  // The byte is mixed in as a signed char: 0xE9 widens to 0xFFFFFFE9 before the xor, so bytes
  // above 0x7F leave the standard.
  const char e9[] = {char(0xE9), 0};
  EXPECT_EQ(HashString(e9), 0xEBF38B44u);  // standard FNV-1a would give 0x6C0B6C44
  EXPECT_EQ(HashStringNoCase("ABC"), HashString("abc"));
  EXPECT_NE(HashString("ABC"), HashString("abc"));
}

TEST(Hash, Crc32KnownVectors) {
  EXPECT_EQ(Crc32("", 0), 0u);
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
}

TEST(HashTable, ProbeOrderAndLookups) {
  HashTable t(16);
  int a = 1, b = 2;
  EXPECT_EQ(t.Insert(&a, 1), 1);
  EXPECT_EQ(t.Insert(&b, 17), 2);
  EXPECT_EQ(t.KeyAt(1), 1u);
  EXPECT_EQ(t.KeyAt(6), 17u);  // (1 + 5) & 15
  EXPECT_EQ(t.Find(1), &a);
  EXPECT_EQ(t.Find(17), &b);
  EXPECT_EQ(t.Find(0), nullptr);
  EXPECT_EQ(t.Find(33), nullptr);
}

TEST(HashTable, RefusesInsertsNearFullAndStillAnswersMisses) {
  HashTable t(16);
  int v = 0;
  int stored = 0;
  // Every key ends in the same four bits, 3, so all compete for one home slot; inserts stop at 12
  // of 16.
  for (uint32_t k = 1; k <= 40; ++k)
    if (t.Insert(&v, k * 16 + 3) > 0) ++stored;
  EXPECT_EQ(stored, 12);
  EXPECT_EQ(t.Insert(&v, 0), -1);
  EXPECT_EQ(t.Find(999999), nullptr);  // must return, not loop
}

TEST(Hash, DistSqPointSegment) {
  struct Row { float a[2], b[2], p[2], want; };
  const Row rows[] = {
      {{0, 0}, {1, 0}, {2, 1}, 2.0f},
      {{0, 0}, {1, 0}, {0.5f, 1}, 1.0f},
      {{0, 0}, {1, 0}, {-1, 0}, 1.0f},
      {{3, 3}, {3, 3}, {3, 5}, 4.0f},  // degenerate segment
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(DistSqPointSegment2D(r.a, r.b, r.p), r.want);
}
