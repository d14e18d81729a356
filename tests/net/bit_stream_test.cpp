#include "net/bit_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The message as it lies before the keystream: finished, then unscrambled by a reader.
std::vector<uint8_t> PlainBytes(const std::function<void(BitStream&)>& write) {
  BitStream w;
  w.Init();
  w.BeginWrite();
  write(w);
  w.Finish();
  BitStream r;
  r.InitFromBytes(w.data, w.length);
  r.BeginRead();
  return std::vector<uint8_t>(r.data, r.data + r.length);
}

void Finished(BitStream* w, const std::function<void(BitStream&)>& write) {
  w->Init();
  w->BeginWrite();
  write(*w);
  w->Finish();
}

void StartReading(BitStream* r, const BitStream& w) {
  r->InitFromBytes(w.data, w.length);
  r->BeginRead();
}

}  // namespace

TEST(BitStream, WireLayoutBeforeTheKeystream) {
  // A message without fields: trailer 0 (bit 0 of byte 0) and the spare byte.
  EXPECT_EQ(PlainBytes([](BitStream&) {}), (std::vector<uint8_t>{0, 0}));

  // Bits 1, 0, 1 and a 5-bit 3: bit 0 is the first bit written. The trailer follows with
  // bit position 0 and byte position 1.
  std::vector<uint8_t> bits = PlainBytes([](BitStream& s) {
    s.WriteBit(true);
    s.WriteBit(false);
    s.WriteBit(true);
    s.WriteBits(3, 5);
  });
  ASSERT_EQ(bits.size(), 3u);
  EXPECT_EQ(bits[0], 0b00011101);
  EXPECT_EQ(bits[1], uint8_t(0 | (1 << 3)));
  EXPECT_EQ(bits[2], 0);

  // A string after a byte boundary is stored reversed with a zero byte.
  std::vector<uint8_t> text = PlainBytes([](BitStream& s) { s.WriteString("abc"); });
  EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.begin() + 4), (std::vector<uint8_t>{'c', 'b', 'a', 0}));

  // A block after 3 bits starts at byte 1, its last byte first.
  uint8_t block[16];
  for (int i = 0; i < 16; ++i) block[i] = uint8_t(0xa0 + i);
  std::vector<uint8_t> blocked = PlainBytes([&](BitStream& s) {
    s.WriteBits(5, 3);
    s.WriteBytes(block, 16);
  });
  EXPECT_EQ(blocked[0], 5);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(blocked[size_t(1 + i)], block[15 - i]) << i;

  // The keystream changes what goes on the wire.
  BitStream w;
  Finished(&w, [](BitStream& s) { s.WriteBits(0x12345678, 32); });
  EXPECT_NE(std::vector<uint8_t>(w.data, w.data + w.length),
            PlainBytes([](BitStream& s) { s.WriteBits(0x12345678, 32); }));
}

TEST(BitStream, UnsignedValuesOfEveryWidthRoundTrip) {
  for (int n = 1; n <= 32; ++n) {
    const uint32_t top = n == 32 ? 0xffffffffu : (1u << n) - 1;
    const std::vector<uint32_t> values = {0, 1, top, top & 0xa5a5a5a5u, top >> 1};
    BitStream w;
    // A leading odd bit keeps every value off the byte boundary.
    Finished(&w, [&](BitStream& s) {
      s.WriteBit(true);
      for (uint32_t v : values) s.WriteBits(v, n);
      // Bits above the width are not written.
      s.WriteBits(0xffffffffu, n);
    });
    BitStream r;
    StartReading(&r, w);
    EXPECT_TRUE(r.ReadBit());
    for (uint32_t v : values) EXPECT_EQ(r.ReadBits(n), v) << "width " << n;
    EXPECT_EQ(r.ReadBits(n), top) << "width " << n;
    r.ReadTrailer();
    EXPECT_FALSE(r.ReadPastEnd());
  }
}

TEST(BitStream, SignedFloatsQuantisedAndStringsRoundTrip) {
  const std::vector<int32_t> ints = {-1, -5, std::numeric_limits<int32_t>::min(), 123456};
  const std::vector<float> floats = {0.0f, -0.0f, 1.5f, -3.25e-7f, std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::max()};
  const std::string longText(700, 'x');  // grows the 512-byte buffer
  BitStream w;
  Finished(&w, [&](BitStream& s) {
    s.WriteBits(1, 3);
    for (int32_t v : ints) s.WriteBits(uint32_t(v), 32);
    for (float f : floats) s.WriteFloat(f);
    s.WriteQuantFloat(1.0f, 0.0f, 1.0f, 1);
    s.WriteQuantFloat(0.999f, 0.0f, 1.0f, 1);
    s.WriteQuantFloat(50.0f, -100.0f, 100.0f, 16);
    s.WriteQuantFloat(100.0f, -100.0f, 100.0f, 32);
    s.WriteString("");
    s.WriteString("Ravelmoor");
    s.WriteString(longText.c_str());
    s.WriteBits(7, 3);
  });
  BitStream r;
  StartReading(&r, w);
  EXPECT_EQ(r.ReadBits(3), 1u);
  for (int32_t v : ints) EXPECT_EQ(int32_t(r.ReadBits(32)), v);
  for (float f : floats) EXPECT_EQ(std::bit_cast<uint32_t>(r.ReadFloat()), std::bit_cast<uint32_t>(f));
  EXPECT_EQ(r.ReadQuantFloat(0.0f, 1.0f, 1), 1.0f);
  EXPECT_EQ(r.ReadQuantFloat(0.0f, 1.0f, 1), 0.0f);
  EXPECT_NEAR(r.ReadQuantFloat(-100.0f, 100.0f, 16), 50.0f, 200.0f / 65535);
  EXPECT_EQ(r.ReadQuantFloat(-100.0f, 100.0f, 32), 100.0f);
  char text[1000];
  r.ReadString(text, sizeof text);
  EXPECT_STREQ(text, "");
  r.ReadString(text, sizeof text);
  EXPECT_STREQ(text, "Ravelmoor");
  r.ReadString(text, sizeof text);
  EXPECT_EQ(std::string(text), longText);
  EXPECT_EQ(r.ReadBits(3), 7u);
  r.ReadTrailer();
  EXPECT_FALSE(r.ReadPastEnd());
}

TEST(BitStream, QuantisedValuesAtAndBeyondTheRange) {
  // max is 2^N - 1; a value above max is not clamped and wraps in the N bits.
  std::vector<uint8_t> plain = PlainBytes([](BitStream& s) {
    s.WriteQuantFloat(10.0f, 0.0f, 10.0f, 4);
    s.WriteQuantFloat(20.0f, 0.0f, 10.0f, 4);  // q = 30 -> 14
  });
  EXPECT_EQ(plain[0], uint8_t(15 | (14 << 4)));
}

TEST(BitStream, LongStringIsCutToItsFieldAndTheNextFieldStillReads) {
  BitStream w;
  Finished(&w, [](BitStream& s) {
    s.WriteString("abcdefghij");
    s.WriteBits(0x3c, 8);
  });
  BitStream r;
  StartReading(&r, w);
  char field[5];
  r.ReadString(field, sizeof field);
  EXPECT_STREQ(field, "abcd");
  EXPECT_EQ(r.ReadBits(8), 0x3cu);
}

TEST(BitStream, ReadsPastTheEndGiveZerosAndEmptyStrings) {
  BitStream w;
  Finished(&w, [](BitStream& s) { s.WriteBits(0x2b, 6); });
  BitStream r;
  StartReading(&r, w);
  EXPECT_EQ(r.ReadBits(6), 0x2bu);
  r.ReadTrailer();
  EXPECT_FALSE(r.ReadPastEnd());
  // Everything beyond the message: zeros, a zero-filled block, an empty string.
  EXPECT_EQ(r.ReadBits(32), 0u);
  uint8_t block[8];
  std::memset(block, 0x77, sizeof block);
  r.ReadBytes(block, sizeof block);
  for (uint8_t b : block) EXPECT_EQ(b, 0);
  char text[8] = "junk";
  r.ReadString(text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(r.ReadPastEnd());

  // A block or string cut by the end of the data stops there.
  const uint8_t raw[3] = {'z', 'y', 'x'};  // "xyz" reversed, without its zero byte
  BitStream cut;
  cut.InitFromBytes(raw, 3);
  cut.flags = BitStream::FLAG_READING;  // read as it lies, no keystream
  char s[8];
  cut.ReadString(s, sizeof s);
  EXPECT_STREQ(s, "xyz");
  EXPECT_TRUE(cut.ReadPastEnd());

  // An empty payload reads as zeros too.
  BitStream empty;
  empty.InitFromBytes(nullptr, 0);
  empty.BeginRead();
  EXPECT_EQ(empty.ReadBits(17), 0u);
  empty.ReadTrailer();
}

TEST(BitStream, DamagedTrailerIsNotChecked) {
  BitStream w;
  Finished(&w, [](BitStream& s) { s.WriteBits(9, 4); });
  BitStream r;
  StartReading(&r, w);
  r.data[0] ^= 0xf0;  // the trailer's bits
  EXPECT_EQ(r.ReadBits(4), 9u);
  r.ReadTrailer();
  EXPECT_EQ(r.flags & BitStream::FLAG_READING, 0);
  r.Free();
  r.Free();  // safe twice
}
