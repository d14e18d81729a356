// The socket calls of the game's network code, on POSIX sockets. Handles, addresses,
// results and error numbers keep the values the game compares and the journal records
// (a handle is a 32-bit number, -1 for none; failures answer -1 and leave an error number
// of the Windows socket family, such as would-block 10035 or connection-reset 10054).
#pragma once
#include <cstdint>

namespace plat {

using Socket = int32_t;
constexpr Socket kInvalidSocket = -1;
constexpr int32_t kSocketError = -1;

// An IPv4 socket address laid out as the 16 bytes the game stores and journals:
// family, port (network order), address (network order), eight zero bytes.
struct SockAddrIn {
  uint16_t family;
  uint16_t port;
  uint32_t addr;
  uint8_t zero[8];
};
static_assert(sizeof(SockAddrIn) == 16, "socket addresses are journalled as 16 bytes");

constexpr uint16_t kAfInet = 2;
constexpr uint32_t kInaddrAny = 0;
constexpr uint32_t kInaddrBroadcast = 0xffffffffu;

// Error numbers, as the game's network code compares and logs them.
enum SocketErrorCode : int32_t {
  WSA_OK = 0,
  WSA_INVALID_HANDLE = 6,
  WSA_NOT_ENOUGH_MEMORY = 8,
  WSA_INVALID_PARAMETER = 87,
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEPFNOSUPPORT = 10046,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETOOMANYREFS = 10059,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAELOOP = 10062,
  WSAENAMETOOLONG = 10063,
  WSAEHOSTDOWN = 10064,
  WSAEHOSTUNREACH = 10065,
  WSAEPROCLIM = 10067,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

// The error number of the last failed call on this thread.
int32_t WSAGetLastError();
// The translation of a POSIX errno value (exposed for tests).
int32_t TranslateErrno(int err);

// Start-up and clean-up answer 0; nothing needs starting on this system.
int32_t WSAStartup();
int32_t WSACleanup();

enum SocketKind { SOCKET_UDP = 1, SOCKET_TCP = 2 };
Socket OpenSocket(SocketKind kind);
enum SocketOption { OPT_BROADCAST = 1, OPT_REUSE_ADDRESS = 2, OPT_KEEP_ALIVE = 3 };
int32_t SetSocketOption(Socket s, SocketOption option, int32_t value);
int32_t SetNonBlocking(Socket s, bool on);
int32_t Bind(Socket s, const SockAddrIn& address);
int32_t Listen(Socket s, int32_t backlog);
Socket Accept(Socket s, SockAddrIn* peer);
int32_t Connect(Socket s, const SockAddrIn& address);
// select on one socket with a zero wait: 1 ready, 0 not, -1 failed.
int32_t PollReadable(Socket s);
int32_t PollWritable(Socket s);
// A datagram longer than the buffer is cut and answers -1 with WSAEMSGSIZE.
int32_t RecvFrom(Socket s, void* buffer, int32_t size, SockAddrIn* from);
int32_t Recv(Socket s, void* buffer, int32_t size);
int32_t SendTo(Socket s, const void* data, int32_t size, const SockAddrIn& to);
int32_t Send(Socket s, const void* data, int32_t size);
int32_t ShutdownSocket(Socket s);
int32_t CloseSocket(Socket s);
// The port a socket is bound to (host order), 0 when unknown.
uint16_t BoundPort(Socket s);

int32_t GetHostName(char* name, int32_t size);
// A strict dotted IPv4 address ("a.b.c.d"); the address in network order.
bool ParseDottedAddress(const char* text, uint32_t* address);
// "a.b.c.d" of an address in network order; the text lives until the next call.
const char* AddressToText(uint32_t address);
// The system resolver (blocks): the first IPv4 address of a host name, network order.
bool ResolveHostName(const char* name, uint32_t* address);

uint16_t HostToNet16(uint16_t v);
uint32_t HostToNet32(uint32_t v);
uint16_t NetToHost16(uint16_t v);
uint32_t NetToHost32(uint32_t v);

SockAddrIn MakeAddress(uint32_t addressNetOrder, uint16_t portHostOrder);

}  // namespace plat
