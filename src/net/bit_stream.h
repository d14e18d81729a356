// The body of every game datagram: fields packed bit by bit, lowest bit first, closed by
// an 8-bit trailer and scrambled by a keystream. Reads never leave the message: a bit past
// the end reads as 0, a byte block or string stops at the end.
#pragma once
#include <cstdint>

class NetPacket;

struct BitStream {
  enum Flags : uint8_t {
    FLAG_READING = 1,
    FLAG_WRITING = 2,
    // Some read asked for more than the message holds (its missing fields read as 0).
    FLAG_READ_PAST_END = 4,
  };

  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t bytePos = 0;
  int32_t bitPos = 0;
  int32_t length = 0;
  uint8_t flags = 0;

  BitStream() = default;
  ~BitStream() { Free(); }
  BitStream(const BitStream&) = delete;
  BitStream& operator=(const BitStream&) = delete;

  void Init();
  void InitFromPacket(const NetPacket& packet);
  // The same from raw payload bytes.
  void InitFromBytes(const uint8_t* bytes, int32_t count);
  void Free();
  void Reserve(int32_t n);

  void BeginWrite();
  void WriteBit(bool b);
  void WriteBits(uint32_t value, int n);
  void WriteFloat(float f);
  void WriteQuantFloat(float v, float min, float max, int n);
  void WriteBytes(const void* bytes, int32_t n);
  void WriteString(const char* text);
  void Finish();

  void BeginRead();
  bool ReadBit();
  uint32_t ReadBits(int n);
  float ReadFloat();
  float ReadQuantFloat(float min, float max, int n);
  void ReadBytes(void* out, int32_t n);
  // `size` is the destination's size in bytes: at most size - 1 characters are kept and
  // the text is always terminated; the rest of a longer string is skipped.
  void ReadString(char* out, int32_t size);
  void ReadTrailer();

  bool ReadPastEnd() const { return (flags & FLAG_READ_PAST_END) != 0; }

 private:
  void Align();
  void ApplyKeystream();
};
