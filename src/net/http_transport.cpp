#include "net/http_transport.h"

#include "net/host_lookup.h"
#include "net/net_socket.h"

namespace http {

namespace {

// An error the adapter itself decided; otherwise the socket layer's.
int32_t g_ownError = 0;

int32_t OwnError(int32_t e) {
  g_ownError = e;
  return -1;
}

int32_t Call(int32_t r) {
  g_ownError = 0;
  return r;
}

// The game's journalled socket layer and name look-up.
Transport SocketLayer() {
  Transport t;
  t.openTcp = [] { return Call(NetTcpClientOpen()); };
  t.setKeepAlive = [](int32_t s) { return Call(NetSocketKeepAlive(s)); };
  t.setNonBlocking = [](int32_t s) { return Call(NetSocketNonBlocking(s)); };
  t.connect = [](int32_t s, uint32_t a, uint16_t p) { return Call(NetSocketConnect(s, a, p)); };
  t.send = [](int32_t s, const void* d, int32_t n) -> int32_t {
    // A socket still connecting is not writable yet: that reads as not connected, so the
    // caller's connect time-out runs instead of waiting for ever.
    if (NetSocketPollWritable(s) == 0) return OwnError(kErrNotConnected);
    return Call(NetSocketSend(s, d, n));
  };
  t.recv = [](int32_t s, void* b, int32_t n) { return Call(NetSocketRecv(s, b, n)); };
  t.pollWritable = [](int32_t s) { return Call(NetSocketPollWritable(s)); };
  t.close = [](int32_t s) { NetSocketClose(s); };
  t.lastError = [] { return g_ownError ? g_ownError : NetSocketLastError(); };
  t.lookUp = [](const char* host, uint32_t* a, uint8_t retry) { return int32_t(DnsLookup(host, a, retry)); };
  return t;
}

Transport g_transport = SocketLayer();

}  // namespace

void SetTransport(const Transport& transport) { g_transport = transport; }
void UseSocketLayer() { g_transport = SocketLayer(); }
const Transport& GetTransport() { return g_transport; }

}  // namespace http
