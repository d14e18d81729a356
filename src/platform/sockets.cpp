/*
 * Turns failed POSIX socket calls into -1 and a translated error number, which Fail keeps per
 * thread for WSAGetLastError. A success does not clear that number, so it means something only
 * right after a failure; BoundPort, ParseDottedAddress and AddressToText leave it untouched.
 * Addresses go through ToSystem and FromSystem, which copy port and address in network order
 * without swapping. The receive calls never wait, while accept, connect and send can wait until
 * SetNonBlocking has been used on the handle.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

thread_local int32_t t_lastError = 0;

// The errno value must be passed before another library call can change it, which is why callers
// hand it over in the return statement itself.
int32_t Fail(int err) {
  t_lastError = TranslateErrno(err);
  return kSocketError;
}

// The family of the argument is ignored: AF_INET goes in whatever it holds.
sockaddr_in ToSystem(const SockAddrIn& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = a.port;
  s.sin_addr.s_addr = a.addr;
  return s;
}

// Value-initialising clears the eight padding bytes, so equal addresses give equal 16-byte
// records.
SockAddrIn FromSystem(const sockaddr_in& s) {
  SockAddrIn a{};
  a.family = kAfInet;
  a.port = s.sin_port;
  a.addr = s.sin_addr.s_addr;
  return a;
}

int32_t PollFor(Socket s, short events) {
  // poll ignores a negative descriptor and reports no events for it, so without this test an
  // invalid handle would look like a socket that is merely not ready.
  if (s < 0) return Fail(EBADF);
  pollfd p{};
  p.fd = s;
  p.events = events;
  int r = ::poll(&p, 1, 0);
  if (r < 0) return Fail(errno);
  // For a closed descriptor poll itself succeeds and reports the problem only in revents.
  if (r > 0 && (p.revents & POLLNVAL)) return Fail(EBADF);
  // An error or hang-up also counts as ready: the following call reports it.
  return r > 0 ? 1 : 0;
}

}  // namespace

// Several errno values share one answer, and an unlisted one becomes WSAEINVAL. A bad descriptor
// gives WSAENOTSOCK, not WSAEBADF.
int32_t TranslateErrno(int err) {
  switch (err) {
    case 0: return WSA_OK;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Where both names have the same value, as on Linux, a second case label would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // a non-blocking connect under way
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

int32_t WSAGetLastError() { return t_lastError; }
int32_t WSAStartup() { return 0; }
int32_t WSACleanup() { return 0; }

// A kind other than SOCKET_UDP opens a TCP socket. Close-on-exec is set in the same call, leaving
// no moment in which a child program could inherit the handle.
Socket OpenSocket(SocketKind kind) {
  int s = kind == SOCKET_UDP ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                             : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return Fail(errno);
  return s;
}

int32_t SetSocketOption(Socket s, SocketOption option, int32_t value) {
  // A value that is neither of the first two selects keep-alive.
  int name = option == OPT_BROADCAST ? SO_BROADCAST : option == OPT_REUSE_ADDRESS ? SO_REUSEADDR : SO_KEEPALIVE;
  int v = value;
  if (::setsockopt(s, SOL_SOCKET, name, &v, sizeof v) != 0) return Fail(errno);
  return 0;
}

int32_t SetNonBlocking(Socket s, bool on) {
  int flags = ::fcntl(s, F_GETFL, 0);
  if (flags < 0) return Fail(errno);
  // The other status flags are read first and written back, so only the blocking mode changes.
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(s, F_SETFL, flags) != 0) return Fail(errno);
  return 0;
}

int32_t Bind(Socket s, const SockAddrIn& address) {
  sockaddr_in a = ToSystem(address);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fail(errno);
  return 0;
}

int32_t Listen(Socket s, int32_t backlog) {
  if (::listen(s, backlog) != 0) return Fail(errno);
  return 0;
}

// On Linux the new handle does not take over the listener's non-blocking mode; it has to be set
// again on the result. A null peer is accepted.
Socket Accept(Socket s, SockAddrIn* peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int c = ::accept4(s, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (c < 0) return Fail(errno);
  if (peer) *peer = FromSystem(a);
  return c;
}

// On a non-blocking socket a connect under way answers -1 with WSAEWOULDBLOCK; PollWritable then
// tells when it has ended, well or badly.
int32_t Connect(Socket s, const SockAddrIn& address) {
  sockaddr_in a = ToSystem(address);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fail(errno);
  return 0;
}

int32_t PollReadable(Socket s) { return PollFor(s, POLLIN); }
int32_t PollWritable(Socket s) { return PollFor(s, POLLOUT); }

int32_t RecvFrom(Socket s, void* buffer, int32_t size, SockAddrIn* from) {
  if (size < 0) return Fail(EINVAL);
  sockaddr_in a{};
  iovec io{buffer, size_t(size)};
  msghdr m{};
  // recvmsg is used because it returns msg_flags, the place where a cut datagram shows.
  m.msg_name = &a;
  m.msg_namelen = sizeof a;
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  // Never waits, even on a blocking socket: Linux can report a datagram as readable and then
  // drop it (bad checksum), and the frame must not stall on that.
  ssize_t n = ::recvmsg(s, &m, MSG_DONTWAIT);
  if (n < 0) return Fail(errno);
  // The sender is stored before the length test, so it is known even when the datagram was too
  // long.
  if (from) *from = FromSystem(a);
  if (m.msg_flags & MSG_TRUNC) return Fail(EMSGSIZE);
  return int32_t(n);
}

// On a TCP socket 0 means that the peer has closed its side; having no data yet is -1 with
// WSAEWOULDBLOCK, even in blocking mode.
int32_t Recv(Socket s, void* buffer, int32_t size) {
  if (size < 0) return Fail(EINVAL);
  ssize_t n = ::recv(s, buffer, size_t(size), MSG_DONTWAIT);
  if (n < 0) return Fail(errno);
  return int32_t(n);
}

int32_t SendTo(Socket s, const void* data, int32_t size, const SockAddrIn& to) {
  if (size < 0) return Fail(EINVAL);
  sockaddr_in a = ToSystem(to);
  ssize_t n = ::sendto(s, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (n < 0) return Fail(errno);
  return int32_t(n);
}

// A TCP send may take fewer bytes than asked, so the caller compares the answer with size.
// MSG_NOSIGNAL turns a write on a broken connection into EPIPE, reported as WSAECONNRESET, where a
// signal could otherwise end the process.
int32_t Send(Socket s, const void* data, int32_t size) {
  if (size < 0) return Fail(EINVAL);
  ssize_t n = ::send(s, data, size_t(size), MSG_NOSIGNAL);
  if (n < 0) return Fail(errno);
  return int32_t(n);
}

// Stops both directions but keeps the handle, which still needs CloseSocket.
int32_t ShutdownSocket(Socket s) {
  if (::shutdown(s, SHUT_RDWR) != 0) return Fail(errno);
  return 0;
}

// The system may give the same number to the next socket, so no copy of the handle may be used
// afterwards.
int32_t CloseSocket(Socket s) {
  if (s < 0) return Fail(EBADF);
  if (::close(s) != 0) return Fail(errno);
  return 0;
}

// After a bind to port 0 this gives the port the system chose.
uint16_t BoundPort(Socket s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int32_t GetHostName(char* name, int32_t size) {
  if (!name || size <= 0) return Fail(EFAULT);
  if (::gethostname(name, size_t(size)) != 0) return Fail(errno);
  // POSIX does not promise a terminator when the name is cut to fit.
  name[size - 1] = 0;
  return 0;
}

// Short forms such as "127.1" are refused. A null address pointer makes this a pure syntax check.
bool ParseDottedAddress(const char* text, uint32_t* address) {
  in_addr a{};
  if (!text || ::inet_pton(AF_INET, text, &a) != 1) return false;
  if (address) *address = a.s_addr;
  return true;
}

const char* AddressToText(uint32_t address) {
  // The buffer is shared by all calls on a thread, so two results used in one print statement
  // would show the same text.
  static thread_local char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  if (!::inet_ntop(AF_INET, &a, text, sizeof text)) text[0] = 0;
  return text;
}

bool ResolveHostName(const char* name, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (!name || ::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) {
    // Resolver failures are not errno values, so the number is set here without Fail; each of them
    // gives the same one.
    t_lastError = WSAHOST_NOT_FOUND;
    return false;
  }
  bool found = false;
  for (addrinfo* r = result; r; r = r->ai_next) {
    if (r->ai_family == AF_INET && r->ai_addrlen >= sizeof(sockaddr_in)) {
      if (address) *address = reinterpret_cast<sockaddr_in*>(r->ai_addr)->sin_addr.s_addr;
      found = true;
      // Leaves the loop without returning, so that the list is still freed below.
      break;
    }
  }
  ::freeaddrinfo(result);
  if (!found) t_lastError = WSANO_DATA;
  return found;
}

uint16_t HostToNet16(uint16_t v) { return htons(v); }
uint32_t HostToNet32(uint32_t v) { return htonl(v); }
uint16_t NetToHost16(uint16_t v) { return ntohs(v); }
uint32_t NetToHost32(uint32_t v) { return ntohl(v); }

// The two arguments differ in byte order: port 80 is passed as 80 and stored as the bytes 00 50,
// while the address must already be in network order.
SockAddrIn MakeAddress(uint32_t addressNetOrder, uint16_t portHostOrder) {
  SockAddrIn a{};
  a.family = kAfInet;
  a.port = htons(portHostOrder);
  a.addr = addressNetOrder;
  return a;
}

}  // namespace plat
