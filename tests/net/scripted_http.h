// A scripted web server behind the HTTP clients' socket table: every connection gets the
// next reply from the queue (in one block, then closed), and what the client sent is kept.
#pragma once
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "net/http_transport.h"

namespace scripted {

struct Server {
  std::deque<std::string> replies;
  std::string current;  // what the open connection still has to deliver
  std::string sent;
  std::string host;  // the last name looked up
  bool replyPending = true;  // the first receive of a reply would block
  int32_t error = 0;
};
inline Server* g_server = nullptr;

inline http::Transport Transport() {
  http::Transport t;
  t.openTcp = [] { return int32_t(7); };
  t.setKeepAlive = [](int32_t) { return int32_t(0); };
  t.setNonBlocking = [](int32_t) { return int32_t(0); };
  t.connect = [](int32_t, uint32_t, uint16_t) {
    g_server->replyPending = true;
    g_server->current.clear();
    if (!g_server->replies.empty()) {
      g_server->current = g_server->replies.front();
      g_server->replies.pop_front();
    }
    g_server->error = http::kErrWouldBlock;
    return int32_t(-1);
  };
  t.send = [](int32_t, const void* d, int32_t n) -> int32_t {
    g_server->sent.append(static_cast<const char*>(d), size_t(n));
    return n;
  };
  t.recv = [](int32_t, void* b, int32_t n) -> int32_t {
    if (g_server->replyPending) {
      g_server->replyPending = false;
      g_server->error = http::kErrWouldBlock;
      return -1;
    }
    std::string& s = g_server->current;
    const int32_t k = std::min(n, int32_t(s.size()));
    std::memcpy(b, s.data(), size_t(k));
    s.erase(0, size_t(k));
    return k;
  };
  t.pollWritable = [](int32_t) { return int32_t(1); };
  t.close = [](int32_t) {};
  t.lastError = [] { return g_server->error; };
  t.lookUp = [](const char* host, uint32_t* a, uint8_t) -> int32_t {
    g_server->host = host;
    *a = 0x0100007fu;
    return 0;
  };
  return t;
}

// An HTTP reply carrying the body.
inline std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace scripted
