// Loopback helpers for the network tests: free ports (never the game's fixed port, so
// tests run in parallel), a plain peer socket on 127.0.0.1, and raw game datagrams.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/bit_stream.h"
#include "net/net_packet.h"
#include "platform/sockets.h"

namespace nettest {

inline uint32_t Loopback() {
  uint32_t a = 0;
  plat::ParseDottedAddress("127.0.0.1", &a);
  return a;
}

inline plat::SockAddrIn LoopbackAddress(uint16_t port) { return plat::MakeAddress(Loopback(), port); }

// A port free for UDP and for TCP at the moment of asking.
inline uint16_t FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    plat::Socket u = plat::OpenSocket(plat::SOCKET_UDP);
    plat::Bind(u, plat::MakeAddress(plat::kInaddrAny, 0));
    const uint16_t port = plat::BoundPort(u);
    plat::Socket t = plat::OpenSocket(plat::SOCKET_TCP);
    const bool tcpFree = plat::Bind(t, plat::MakeAddress(plat::kInaddrAny, port)) == 0;
    plat::CloseSocket(t);
    plat::CloseSocket(u);
    if (port != 0 && port != 34567 && tcpFree) return port;
  }
  ADD_FAILURE() << "no free port";
  return 0;
}

// Repeats `step` until `done` holds or two seconds have passed.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step = [] {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::vector<uint8_t> Datagram(uint32_t type, uint32_t word1, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> d(8);
  const uint32_t word0 = (type << 24) | kProtocolMagic;
  for (int i = 0; i < 4; ++i) {
    d[size_t(i)] = uint8_t(word0 >> (8 * i));
    d[size_t(4 + i)] = uint8_t(word1 >> (8 * i));
  }
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// A plain UDP socket on 127.0.0.1 standing for another machine.
class Peer {
 public:
  Peer() {
    socket_ = plat::OpenSocket(plat::SOCKET_UDP);
    plat::Bind(socket_, LoopbackAddress(0));
    port_ = plat::BoundPort(socket_);
  }
  ~Peer() { plat::CloseSocket(socket_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  uint16_t port() const { return port_; }
  plat::SockAddrIn address() const { return LoopbackAddress(port_); }
  void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(plat::SendTo(socket_, bytes.data(), int32_t(bytes.size()), LoopbackAddress(port)), int32_t(bytes.size()));
  }
  // Every datagram waiting now.
  std::vector<std::vector<uint8_t>> Drain() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t buffer[70000];
    while (plat::PollReadable(socket_) > 0) {
      plat::SockAddrIn from{};
      int32_t n = plat::RecvFrom(socket_, buffer, int32_t(sizeof buffer), &from);
      if (n < 0) break;
      out.emplace_back(buffer, buffer + n);
    }
    return out;
  }

 private:
  plat::Socket socket_ = plat::kInvalidSocket;
  uint16_t port_ = 0;
};

inline uint32_t Word(const std::vector<uint8_t>& d, size_t offset) {
  return uint32_t(d[offset]) | uint32_t(d[offset + 1]) << 8 | uint32_t(d[offset + 2]) << 16 |
         uint32_t(d[offset + 3]) << 24;
}

// Every datagram of message `type` that reached the peer while `step` (the network's own
// step) ran, waiting for the first.
inline std::vector<std::vector<uint8_t>> ReceiveType(Peer& peer, uint32_t type, const std::function<void()>& step) {
  std::vector<std::vector<uint8_t>> out;
  auto take = [&] {
    for (auto& d : peer.Drain())
      if (Word(d, 0) >> 24 == type) out.push_back(d);
  };
  WaitFor([&] {
    take();
    return !out.empty();
  }, step);
  take();
  return out;
}

// A message body written by `write`, and a received datagram's body opened for reading.
inline std::vector<uint8_t> Body(const std::function<void(BitStream&)>& write) {
  BitStream s;
  s.BeginWrite();
  write(s);
  s.Finish();
  return std::vector<uint8_t>(s.data, s.data + s.length);
}

inline void ReadBody(const std::vector<uint8_t>& datagram, BitStream& s) {
  s.InitFromBytes(datagram.data() + kDatagramHeaderSize, int32_t(datagram.size()) - kDatagramHeaderSize);
  s.BeginRead();
}

// The sender's label and the text of a received chat message (its 16-bit length between).
struct ChatLine {
  std::string label, text;
};
inline ChatLine ReadChat(const std::vector<uint8_t>& datagram) {
  BitStream s;
  ReadBody(datagram, s);
  char label[40], text[1100];
  s.ReadString(label, sizeof label);
  s.ReadBits(16);
  s.ReadString(text, sizeof text);
  return {label, text};
}

}  // namespace nettest
