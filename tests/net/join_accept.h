// The body of a join accept for a two-entry game: the host at entry 0, the joining machine at
// entry 1 (named "host" and "me").
#pragma once
#include "net/bit_stream.h"
#include "net/server_info.h"

namespace nettest {

inline void WriteTwoEntryJoinAccept(BitStream& s, const ServerInfo& info) {
  WriteServerInfo(s, info);
  s.WriteBits(0, 32);
  s.WriteString("");
  s.WriteBit(true);
  s.WriteBit(true);
  s.WriteBits(2, 8);
  for (int i = 0; i < 2; ++i) {
    s.WriteBit(true);
    s.WriteBit(true);
    s.WriteBit(i == 1);
    s.WriteBits(2, 7);
    for (int k = 0; k < 5; ++k) s.WriteString(i ? "me" : "host");
    s.WriteBits(0xff00ff00u, 32);
  }
}

}  // namespace nettest
