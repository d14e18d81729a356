/*
 * Packs values into a growing byte buffer and takes them out again through one shared cursor,
 * bytePos and bitPos. The stream stores no types or widths, so a reader must ask for the same
 * fields in the same order as the writer. Writing runs from BeginWrite through the Write calls to
 * Finish, which scrambles the buffer in place. Reading runs from InitFromBytes or InitFromPacket
 * through BeginRead, which undoes the scrambling, to ReadTrailer.
 */
#include "net/bit_stream.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "net/net_packet.h"

namespace {

// Every peer scrambles with the same generator restarted from the same seed per message.
constexpr uint32_t kKeystreamSeed = 0x52a7c3e1u;
inline uint32_t KeystreamStep(uint32_t s) { return s * 1664525u + 1013904223u; }

// The highest n-bit value, 255 for 8 bits. The 64-bit shift keeps n = 32 defined.
double QuantSteps(int n) { return double((uint64_t(1) << n) - 1); }

int ClampBitCount(int n) { return n < 0 ? 0 : n > 32 ? 32 : n; }

}  // namespace

void BitStream::Init() {
  Free();
  capacity = 512;
  data = new uint8_t[size_t(capacity)]();
  bytePos = bitPos = length = 0;
  flags = 0;
}

void BitStream::InitFromPacket(const NetPacket& packet) { InitFromBytes(packet.payload, packet.payloadLength); }

// Copies the bytes, so the source may go away afterwards. Null or a negative count gives an empty
// stream.
void BitStream::InitFromBytes(const uint8_t* bytes, int32_t count) {
  Free();
  if (!bytes || count < 0) count = 0;
  capacity = length = count;
  data = count ? new uint8_t[size_t(count)] : nullptr;
  if (count) std::memcpy(data, bytes, size_t(count));
  bytePos = bitPos = 0;
  flags = 0;
}

void BitStream::Free() {
  delete[] data;
  data = nullptr;
  capacity = 0;
}

void BitStream::Reserve(int32_t n) {
  if (n < 0) n = 0;
  // Makes data[bytePos + n] itself valid, because writers clear the byte after what they wrote. At
  // bytePos 510 of 512, a request for 2 therefore grows the buffer to 1024.
  if (data && bytePos + n < capacity) return;
  int32_t grown = capacity * 2 > bytePos + n ? capacity * 2 : bytePos + n + 1;
  uint8_t* bigger = new uint8_t[size_t(grown)]();
  if (data) {
    int32_t keep = bytePos + 1 < capacity ? bytePos + 1 : capacity;
    std::memcpy(bigger, data, size_t(keep));
  }
  delete[] data;
  data = bigger;
  capacity = grown;
}

void BitStream::BeginWrite() {
  if (!data) Init();
  bytePos = bitPos = 0;
  // While writing, length includes the byte being filled, even when it has no bits yet.
  length = 1;
  data[0] = 0;
  flags = uint8_t((flags | FLAG_WRITING) & ~FLAG_READ_PAST_END);
}

void BitStream::Align() {
  if (bitPos == 0) return;
  if (flags & FLAG_READING) {
    if (bytePos < length) ++bytePos;
    bitPos = 0;
    return;
  }
  Reserve(1);
  ++bytePos;
  bitPos = 0;
  length = bytePos + 1;
  data[bytePos] = 0;
}

void BitStream::WriteBit(bool b) {
  Reserve(1);
  const uint8_t mask = uint8_t(1u << bitPos);
  if (b)
    data[bytePos] |= mask;
  else
    data[bytePos] &= uint8_t(~mask);
  if (++bitPos == 8) {
    bitPos = 0;
    ++bytePos;
    length = bytePos + 1;
    data[bytePos] = 0;
  }
}

void BitStream::WriteBits(uint32_t value, int n) {
  n = ClampBitCount(n);
  Reserve(4);
  // Lowest bit first: 6 in three bits goes out as 0, 1, 1.
  for (int i = 0; i < n; ++i) WriteBit(((value >> i) & 1u) != 0);
}

void BitStream::WriteFloat(float f) { WriteBits(std::bit_cast<uint32_t>(f), 32); }

void BitStream::WriteQuantFloat(float v, float min, float max, int n) {
  n = ClampBitCount(n);
  double q = (double(v) - double(min)) / (double(max) - double(min)) * QuantSteps(n);
  // Truncation toward zero; out-of-range values wrap in the n bits (callers clamp).
  int64_t whole = 0;
  // An empty range divides by zero and lands here as NaN or infinity, which is written as 0. The
  // bound keeps the conversion to int64_t defined. In 0 to 1 with 8 bits, 0.5 gives 127.5, is
  // stored as 127 and reads back as about 0.498.
  if (std::isfinite(q) && std::fabs(q) < 9.0e18) whole = int64_t(q);
  WriteBits(uint32_t(uint64_t(whole)), n);
}

void BitStream::WriteBytes(const void* bytes, int32_t n) {
  Align();
  if (n <= 0 || !bytes) return;
  Reserve(n + 1);
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Blocks are stored last byte first, and ReadBytes turns them round again.
  for (int32_t i = 0; i < n; ++i) data[bytePos + i] = in[n - 1 - i];
  bytePos += n;
  length = bytePos + 1;
  data[bytePos] = 0;
}

void BitStream::WriteString(const char* text) {
  Align();
  const int32_t n = text ? int32_t(std::strlen(text)) : 0;
  Reserve(n + 1);
  for (int32_t i = 0; i < n; ++i) data[bytePos + i] = uint8_t(text[n - 1 - i]);
  bytePos += n;
  length = bytePos + 1;
  data[bytePos] = 0;
  WriteBits(0, 8);
}

void BitStream::ApplyKeystream() {
  uint32_t state = kKeystreamSeed;
  // Runs from the last byte to the first, so the length must be final before this is called. XOR
  // undoes itself, so the same pass scrambles and restores.
  for (int32_t i = length - 1; i >= 0; --i) {
    state = KeystreamStep(state);
    data[i] ^= uint8_t(state >> 24);
  }
}

void BitStream::Finish() {
  // Both positions are taken before the trailer moves them. Bit 3 of byte 70 gives 3 in the low
  // three bits and 70 & 31 = 6 above them, so 51.
  const int p = bitPos;
  const int b = bytePos;
  Reserve(2);
  WriteBits(uint32_t(p), 3);
  WriteBits(uint32_t(b) & 31u, 5);
  Align();
  ApplyKeystream();
  flags = uint8_t(flags & ~FLAG_WRITING);
}

void BitStream::BeginRead() {
  flags = uint8_t((flags | FLAG_READING) & ~FLAG_READ_PAST_END);
  // A second BeginRead on the same bytes would scramble them again.
  if (data) ApplyKeystream();
  bytePos = bitPos = 0;
}

bool BitStream::ReadBit() {
  if (bytePos >= length) {
    flags |= FLAG_READ_PAST_END;
    return false;
  }
  const bool b = ((data[bytePos] >> bitPos) & 1u) != 0;
  if (++bitPos == 8) {
    bitPos = 0;
    ++bytePos;
  }
  return b;
}

uint32_t BitStream::ReadBits(int n) {
  n = ClampBitCount(n);
  uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    if (ReadBit()) v |= 1u << i;
  return v;
}

float BitStream::ReadFloat() { return std::bit_cast<float>(ReadBits(32)); }

float BitStream::ReadQuantFloat(float min, float max, int n) {
  n = ClampBitCount(n);
  const uint32_t q = ReadBits(n);
  // With no bits there are no steps to divide by.
  if (n == 0) return min;
  return float(double(min) + double(q) / QuantSteps(n) * (double(max) - double(min)));
}

void BitStream::ReadBytes(void* out, int32_t n) {
  Align();
  if (n <= 0 || !out) return;
  uint8_t* o = static_cast<uint8_t*>(out);
  const int32_t available = length - bytePos;
  const int32_t take = n < available ? n : available;
  if (take < n) {
    flags |= FLAG_READ_PAST_END;
    // As blocks lie reversed, the bytes that are missing belong at the front: with 3 of 4 left,
    // out[0] is zeroed and out[3] to out[1] are filled.
    std::memset(o, 0, size_t(n - take));
  }
  for (int32_t i = 0; i < take; ++i) o[n - 1 - i] = data[bytePos + i];
  bytePos += take;
}

void BitStream::ReadString(char* out, int32_t size) {
  Align();
  int32_t end = bytePos;
  while (end < length && data[end] != 0) ++end;
  const int32_t count = end - bytePos;
  if (out && size > 0) {
    const int32_t keep = count < size - 1 ? count : size - 1;
    // The characters lie reversed: the text's first character is the block's last byte.
    for (int32_t i = 0; i < keep; ++i) out[i] = char(data[bytePos + count - 1 - i]);
    out[keep] = 0;
  }
  if (end < length) {
    bytePos = end + 1;
  } else {
    flags |= FLAG_READ_PAST_END;
    bytePos = length;
  }
}

void BitStream::ReadTrailer() {
  ReadBits(8);
  Align();
  flags = uint8_t(flags & ~FLAG_READING);
}
