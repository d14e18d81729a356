// The socket and name look-up calls the HTTP clients make, as one table, so that the
// clients run on the game's journalled socket layer and tests can answer for the network.
#pragma once
#include <cstdint>

namespace http {

// Error numbers the clients compare (the socket layer's values).
constexpr int32_t kErrWouldBlock = 10035;
constexpr int32_t kErrNotConnected = 10057;
constexpr int32_t kErrTryAgain = 11002;

struct Transport {
  int32_t (*openTcp)() = nullptr;  // a socket handle, or -1
  int32_t (*setKeepAlive)(int32_t socket) = nullptr;  // 0, or -1 on failure
  int32_t (*setNonBlocking)(int32_t socket) = nullptr;
  int32_t (*connect)(int32_t socket, uint32_t addressNetOrder, uint16_t port) = nullptr;
  int32_t (*send)(int32_t socket, const void* data, int32_t size) = nullptr;  // bytes, or -1
  int32_t (*recv)(int32_t socket, void* buffer, int32_t size) = nullptr;  // bytes, 0 closed, -1
  int32_t (*pollWritable)(int32_t socket) = nullptr;  // 1 writable, 0 not, -1 failed
  void (*close)(int32_t socket) = nullptr;  // shut down and close
  int32_t (*lastError)() = nullptr;
  // 0 the address is known, 1 pending, -1 failed.
  int32_t (*lookUp)(const char* host, uint32_t* addressNetOrder, uint8_t retryFailed) = nullptr;
};

// The game's journalled socket layer serves unless a table is set (tests).
void SetTransport(const Transport& transport);
void UseSocketLayer();
const Transport& GetTransport();

}  // namespace http
