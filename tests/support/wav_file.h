// A PCM WAV of a few silent samples, for tests that only need a sound to load.
#pragma once
#include <cstdint>
#include <vector>

namespace testutil {

inline std::vector<uint8_t> SilentWav() {
  const char header[] = "RIFF\x2C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0data\x08\0\0\0";
  std::vector<uint8_t> wav(header, header + sizeof header - 1);
  wav.resize(wav.size() + 8, 0);
  return wav;
}

}  // namespace testutil
