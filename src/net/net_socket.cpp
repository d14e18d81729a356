/*
 * Carries the game's UDP datagrams and the host's short TCP requests between the platform sockets
 * and the packet handlers. PollNetwork drives the receiving side: TCP slots are pumped first, then
 * datagrams are parsed and dispatched, then reliable packets are resent. The sockets, the slots
 * and the two traffic tables are shared state of this namespace, without locking. Platform results
 * pass through the journal in a fixed order, so adding, dropping or reordering a journalled call
 * changes what a recording means. Entry points that touch the shared sockets first forget handles
 * left over from an ended playback.
 */
#include "net/net_socket.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/game_time.h"
#include "app/journal.h"
#include "app/log.h"
#include "net/host_lookup.h"
#include "net/net_packet.h"
#include "net/multiplayer_screen.h"
#include "net/net_state.h"

using plat::kInvalidSocket;
using plat::SockAddrIn;
using plat::Socket;

namespace {

// One accepted connection, collected until it holds the 8 bytes that ParseDatagram is given. An
// invalid socket marks the slot as free; the other fields then mean nothing.
struct TcpSlot {
  Socket socket = kInvalidSocket;
  SockAddrIn peer{};
  float acceptTime = 0;
  uint8_t request[kTcpRequestSize];
  int32_t received = 0;
};

// Per-address counter for the traffic log. An all-zero address marks a free entry, see IsFree.
struct TrafficPeer {
  SockAddrIn address{};
  uint16_t nextSequence = 0;
};

Socket g_gameSocket = kInvalidSocket;
uint16_t g_gamePort = 0;
bool g_gamePortBound = false;  // the bind took g_gamePort
bool g_listenerActive = false;
Socket g_listenSocket = kInvalidSocket;
uint16_t g_listenPort = 0;
TcpSlot g_tcpSlots[kTcpSlotCount];
TrafficPeer g_sentTraffic[kTrafficPeerCount];
TrafficPeer g_receivedTraffic[kTrafficPeerCount];
int32_t g_winsockRefCount = 0;

// Handles read from a journal name no socket of ours once its playback has stopped.
bool g_handlesFromJournal = false;
// Playback generation in which the handles were read; a different current generation makes them
// dead.
uint32_t g_handleGeneration = 0;

std::function<void(const NetPacket&)> g_datagramObserver;
std::function<void(const NetPacket&, const uint8_t*, int32_t)> g_tcpObserver;

// Has to follow each journalled open. Outside playback it changes nothing, so live handles are
// never marked as coming from a journal.
void NoteHandleSource() {
  if (!IsJournalPlayback()) return;
  g_handlesFromJournal = true;
  g_handleGeneration = JournalPlaybackGeneration();
}

bool HandlesDead() { return g_handlesFromJournal && JournalPlaybackGeneration() != g_handleGeneration; }

// Wraps each handle on its way to the platform layer. A number taken from a journal could by
// chance equal a live socket of this process, and using it would act on the wrong one.
Socket LiveHandle(Socket s) { return HandlesDead() ? kInvalidSocket : s; }

// Only forgets and closes nothing, since the numbers came from a recording. Clearing the flag lets
// sockets opened afterwards count as live again.
void ForgetDeadHandles() {
  if (!HandlesDead()) return;
  g_handlesFromJournal = false;
  g_gameSocket = kInvalidSocket;
  g_gamePort = 0;
  g_gamePortBound = false;
  g_listenSocket = kInvalidSocket;
  g_listenerActive = false;
  for (TcpSlot& slot : g_tcpSlots) slot.socket = kInvalidSocket;
}

// One journalled result: live when not playing back, then recorded or replaced.
template <class Call>
int32_t Journalled(Call call, int32_t playbackDefault = -1) {
  // In playback the call is never made: r starts as playbackDefault and JournalData puts the
  // recorded value in its place. The result must therefore fit an int32_t, and side effects inside
  // the call, such as a filled buffer, have to be journalled separately by the caller.
  int32_t r = IsJournalPlayback() ? playbackDefault : call();
  JournalData(&r, 4);
  return r;
}

// Readiness is journalled like other results, so a replay takes the same number of loop turns.
// Above 0 means data or a connection is waiting, 0 means nothing, below 0 an error.
int32_t JournalledSelect(Socket s) {
  return Journalled([s] { return plat::PollReadable(LiveHandle(s)); }, 0);
}

// A replayed byte count that its buffer cannot hold marks a damaged journal.
bool CountFits(int32_t count, int32_t capacity) {
  // -1 is accepted as the ordinary failure value, which callers handle themselves. For a capacity
  // of 4096, 4096 passes while 4097 and -2 are refused. The check has to come before the count is
  // used as a length for JournalData or memcpy.
  if (count >= -1 && count <= capacity) return true;
  if (IsJournalPlayback()) JournalDamaged(size_t(uint32_t(count)), size_t(capacity));
  return false;
}

// Accepts an invalid handle, so callers need not test first. Nothing is journalled here, because a
// close has no result that a replay would need.
void CloseLive(Socket s) {
  if (s == kInvalidSocket || IsJournalPlayback()) return;
  s = LiveHandle(s);
  if (s != kInvalidSocket) plat::CloseSocket(s);
}

void ClearTraffic() {
  for (TrafficPeer& p : g_sentTraffic) p = TrafficPeer{};
  for (TrafficPeer& p : g_receivedTraffic) p = TrafficPeer{};
}

// Compares the whole structure, so an entry is taken only once some byte of its address differs
// from zero.
bool IsFree(const TrafficPeer& p) {
  static const SockAddrIn kZero{};
  return std::memcmp(&p.address, &kZero, sizeof kZero) == 0;
}

// Finds the entry of this address or claims a free one. The whole table is searched before
// anything is claimed, so an address cannot end up with two counters. With all 64 entries taken it
// returns null; entries are given back only by ClearTraffic.
TrafficPeer* FindTrafficPeer(TrafficPeer* table, const SockAddrIn& address) {
  for (int i = 0; i < kTrafficPeerCount; ++i)
    if (std::memcmp(&table[i].address, &address, sizeof address) == 0 && !IsFree(table[i])) return &table[i];
  for (int i = 0; i < kTrafficPeerCount; ++i) {
    if (IsFree(table[i])) {
      table[i].address = address;
      table[i].nextSequence = 0;
      return &table[i];
    }
  }
  return nullptr;
}

// Empties the slot without closing the socket, for a connection that the dispatch has taken over.
// CloseSlot is the variant for a socket still owned by the slot.
void FreeSlot(TcpSlot& slot) {
  slot.socket = kInvalidSocket;
  slot.received = 0;
}

void CloseSlot(TcpSlot& slot) {
  CloseLive(slot.socket);
  FreeSlot(slot);
}

// Must directly follow the failed call, before another socket call can replace the error.
bool WSAAssertLast() { return WSAAssert(plat::WSAGetLastError()); }

// Acks are handled and the observer runs before the dispatch. OnMultiplayerPacket gets the packet
// even when no network game runs, whereas DispatchNetPacket then ignores it. ParseDatagram returns
// null for bytes it rejects; otherwise the reference it hands over is released here, so a handler
// that keeps the packet needs its own.
void HandleDatagram(const uint8_t* bytes, int32_t length, const SockAddrIn& from) {
  NetPacket* packet = ParseDatagram(bytes, length, from);
  if (!packet) return;
  CountReceivedPacket(*packet);
  HandleAck(*packet);
  if (g_datagramObserver) g_datagramObserver(*packet);
  OnMultiplayerPacket(packet);
  DispatchNetPacket(packet);
  packet->Release();
}

// Selects which codes reach the log. Besides the listed ones, everything from 10035 to 10058
// counts, which includes would-block (10035) and connection reset (10054).
bool IsLoggedError(int32_t code) {
  switch (code) {
    case 6: case 8: case 87: case 995: case 996: case 997:
    case 10004: case 10013: case 10014: case 10022: case 10024:
    case 10060: case 10061: case 10064: case 10065: case 10067:
    case 10091: case 10092: case 10093: case 10101: case 10107: case 10109:
    case 11001: case 11002: case 11003: case 11004:
      return true;
    default:
      return code >= 10035 && code <= 10058;
  }
}

}  // namespace

bool ResetWinsockCount() {
  g_winsockRefCount = 0;
  return true;
}

// Only the step from 0 to 1 starts the socket layer and the DNS helper; later calls just count.
// Each call is to be paired with one NetShutdown.
bool NetStartup() {
  if (++g_winsockRefCount == 1) {
    if (plat::WSAStartup() != 0) return false;
    InitNonBlockingDNS();
  }
  return true;
}

// The DNS helper goes down before the socket layer. A surplus call would bring the count to -1; it
// is set back to 0 so that the next NetStartup reaches 1 and really starts again.
bool NetShutdown() {
  if (--g_winsockRefCount <= 0) {
    ShutdownNonBlockingDNS();
    plat::WSACleanup();
    g_winsockRefCount = 0;
  }
  return true;
}

bool CleanupWinsockIfIdle() {
  if (g_winsockRefCount == 0) plat::WSACleanup();
  return true;
}

int32_t GetWinsockRefCount() { return g_winsockRefCount; }

// Journals the code before testing it, so a replay logs the recorded error and not the one of the
// replaying machine. The result is always false, which lets callers report and fail in one return
// statement.
bool WSAAssert(int32_t errorCode) {
  JournalData(&errorCode, 4);
  if (IsLoggedError(errorCode)) InitLog("WSAAssert(%d)\n", errorCode);
  return false;
}

// Port 0 selects GAME_PORT. After a failed bind the socket stays open and g_gamePort keeps the
// wanted port, so the game can still send, and HostNetGame can try the same port again.
bool OpenUdpSocket(uint16_t port) {
  ForgetDeadHandles();
  // A socket opened twice would keep the port bound.
  if (g_gameSocket != kInvalidSocket) CloseLive(g_gameSocket);
  g_gameSocket = kInvalidSocket;
  g_gamePortBound = false;
  // 1.
  ClearTraffic();
  // 2.
  Socket s = Journalled([] { return plat::OpenSocket(plat::SOCKET_UDP); });
  NoteHandleSource();
  g_gameSocket = s;
  if (s == kInvalidSocket) return WSAAssertLast();
  // 3.
  if (Journalled([s] { return plat::SetSocketOption(LiveHandle(s), plat::OPT_BROADCAST, 1); }) != 0)
    return WSAAssertLast();
  // 4.
  uint16_t gamePort = port ? port : GAME_PORT;
  // The port is journalled, so a replay works with the recorded one whatever the caller passes.
  JournalData(&gamePort, 2);
  g_gamePort = gamePort;
  // 5. The socket stays blocking; it is only read after select reports data.
  const SockAddrIn any = plat::MakeAddress(plat::kInaddrAny, gamePort);
  if (Journalled([s, &any] { return plat::Bind(LiveHandle(s), any); }) != 0) return WSAAssertLast();
  g_gamePortBound = true;
  return true;
}

// FlushReliableQueue runs first, while the game socket is still open. Clearing the traffic tables
// makes the sequence numbers start at 0 again for every address.
bool CloseNetSockets() {
  ForgetDeadHandles();
  FlushReliableQueue();
  if (g_gameSocket != kInvalidSocket && !IsJournalPlayback()) {
    Socket s = LiveHandle(g_gameSocket);
    if (s != kInvalidSocket) {
      plat::ShutdownSocket(s);
      plat::CloseSocket(s);
    }
  }
  g_gameSocket = kInvalidSocket;
  g_gamePort = 0;
  g_gamePortBound = false;
  CloseTcpListener();
  ClearTraffic();
  return true;
}

bool ReceiveDatagrams() {
  ForgetDeadHandles();
  // 1.
  PumpTcpConnections();
  if (g_gameSocket == kInvalidSocket) return true;
  // 2.
  uint8_t buffer[kDatagramBufferSize];
  int steps = 0;
  // At most 1024 datagrams are taken per call, so steady traffic cannot hold up the frame; the
  // rest waits for the next call.
  for (; steps < kMaxReceiveSteps; ++steps) {
    const Socket s = g_gameSocket;
    const int32_t ready = JournalledSelect(s);
    if (ready == 0) break;
    if (ready < 0) return WSAAssertLast();
    SockAddrIn from{};
    int32_t n = Journalled([&] { return plat::RecvFrom(LiveHandle(s), buffer, kDatagramBufferSize, &from); });
    // The sender is filled in by the live call only, so it is journalled for the replay to parse
    // the same packet.
    JournalData(&from, sizeof from);
    if (!CountFits(n, kDatagramBufferSize)) break;
    if (n < 0) {
      // The error decides what happens next, so a replay needs it as well.
      int32_t error = plat::WSAGetLastError();
      JournalData(&error, 4);
      // On Windows a UDP socket reports a connection reset when an earlier send reached a closed
      // port. It says nothing about this socket, so it is not logged, and reading goes on with the
      // next datagram.
      if (error != plat::WSAECONNRESET) WSAAssert(error);
      continue;
    }
    if (n > 0) JournalData(buffer, size_t(n));
    HandleDatagram(buffer, n, from);
    if (g_gameSocket == kInvalidSocket) break;  // a handler closed the socket
  }
  // 3.
  if (steps >= kMaxReceiveSteps - 1) InitLog("warning: receive cnt < 0!\n");
  return true;
}

// Gives the packet its per-address sequence number in the upper 16 bits of idAndSequence and keeps
// the lower 16. Id 7 with sequence 3 becomes 0x00030007; after 65535 the counter wraps to 0. When
// the table is full the packet is left unchanged and unlogged, but SendNetPacket still sends it.
void CountSentPacket(NetPacket* packet) {
  TrafficPeer* peer = FindTrafficPeer(g_sentTraffic, packet->peerAddress);
  if (!peer) return;
  const uint16_t sequence = peer->nextSequence++;
  packet->idAndSequence = (packet->idAndSequence & 0xffffu) | (uint32_t(sequence) << 16);
  char suffix[32] = "";
  if (packet->payloadLength > 1024) std::snprintf(suffix, sizeof suffix, " size: %d\n", packet->payloadLength);
  InitLog("                              s%d t%d %.1f%s\n", int(sequence), int(packet->type), double(GetGameTime()),
          suffix);
}

// Logs the sequence that the sender stamped. The table only limits the log to 64 addresses; its
// counter is not advanced here.
void CountReceivedPacket(const NetPacket& packet) {
  if (!FindTrafficPeer(g_receivedTraffic, packet.peerAddress)) return;
  InitLog("r%d t%d %.1f\n", int(packet.Sequence()), int(packet.type), double(GetGameTime()));
}

// True means that the send was attempted: a failed or short send is only logged. False is returned
// just for a null packet or a closed game socket.
bool SendNetPacket(NetPacket* packet) {
  ForgetDeadHandles();
  if (!packet || g_gameSocket == kInvalidSocket) return false;
  // Has to run before Serialize, because it changes idAndSequence; afterwards the new sequence
  // could no longer reach the wire bytes.
  CountSentPacket(packet);
  std::vector<uint8_t> wire(size_t(packet->GetWireSize()));
  const int32_t length = packet->Serialize(wire.data());
  const Socket s = g_gameSocket;
  const SockAddrIn to = packet->peerAddress;
  const int32_t sent = Journalled([&] { return plat::SendTo(LiveHandle(s), wire.data(), length, to); });
  if (sent != length) WSAAssertLast();
  return true;
}

// Always addresses GAME_PORT, not the port this socket uses, so only machines listening on the
// standard port hear it.
bool BroadcastLanPacket(uint32_t type, const uint8_t* payload, int32_t length) {
  ForgetDeadHandles();
  if (g_gameSocket == kInvalidSocket) return false;
  NetPacket* packet = new NetPacket(type, plat::MakeAddress(plat::kInaddrBroadcast, GAME_PORT), payload, length);
  SendNetPacket(packet);
  packet->Release();
  return true;
}

// Receives before resending, so acks that came in this frame are handled before reliable packets
// go out again. Without a game socket the TCP side is not pumped either.
void PollNetwork() {
  ForgetDeadHandles();
  if (g_gameSocket == kInvalidSocket) return;
  ReceiveDatagrams();
  ResendReliablePackets();
}

bool OpenTcpListener() {
  ForgetDeadHandles();
  // 1.
  if (g_listenerActive) return true;
  // 2.
  for (TcpSlot& slot : g_tcpSlots) FreeSlot(slot);
  // Set before the first call that can fail. While it is set, another OpenTcpListener returns true
  // at once without a new attempt; CloseTcpListener has to come in between.
  g_listenerActive = true;
  // 3. A failure leaves the listener marked active; closing it cleans up.
  Socket s = Journalled([] { return plat::OpenSocket(plat::SOCKET_TCP); });
  NoteHandleSource();
  g_listenSocket = s;
  if (s == kInvalidSocket) return WSAAssertLast();
  if (Journalled([s] { return plat::SetSocketOption(LiveHandle(s), plat::OPT_REUSE_ADDRESS, 1); }) != 0)
    return WSAAssertLast();
  if (Journalled([s] { return plat::SetNonBlocking(LiveHandle(s), true); }) != 0) return WSAAssertLast();
  // Uses the port number of the UDP socket, so OpenUdpSocket has to run first. TCP and UDP ports
  // are separate, which lets both sockets hold the same number.
  uint16_t port = g_gamePort;
  JournalData(&port, 2);
  g_listenPort = port;
  const SockAddrIn any = plat::MakeAddress(plat::kInaddrAny, port);
  if (Journalled([s, &any] { return plat::Bind(LiveHandle(s), any); }) != 0) return WSAAssertLast();
  // A refused listen reports an error, which a replay must expect, so its result is kept too.
  if (Journalled([s] { return plat::Listen(LiveHandle(s), 10); }, 0) != 0) return WSAAssertLast();
  return true;
}

bool CloseTcpListener() {
  for (TcpSlot& slot : g_tcpSlots) CloseSlot(slot);
  CloseLive(g_listenSocket);
  g_listenSocket = kInvalidSocket;
  g_listenerActive = false;
  return true;
}

// Works in two passes: waiting connections are accepted into free slots, then each slot is read
// until it holds 8 bytes and dispatched in the same call. Sockets are non-blocking and read only
// after a select, so a slow peer cannot stall the frame.
bool PumpTcpConnections() {
  ForgetDeadHandles();
  if (!g_listenerActive || g_listenSocket == kInvalidSocket) return true;
  // 1.
  const float now = GetGameTime();
  // 2. A flood of connections is taken over several frames.
  for (int accepted = 0; accepted < kMaxReceiveSteps; ++accepted) {
    if (JournalledSelect(g_listenSocket) <= 0) break;
    const Socket listener = g_listenSocket;
    SockAddrIn peer{};
    Socket c = Journalled([&] { return plat::Accept(LiveHandle(listener), &peer); });
    JournalData(&peer, sizeof peer);
    if (c == kInvalidSocket) {
      WSAAssertLast();
      break;
    }
    if (Journalled([c] { return plat::SetNonBlocking(LiveHandle(c), true); }) != 0) WSAAssertLast();
    TcpSlot* free = nullptr;
    for (TcpSlot& slot : g_tcpSlots) {
      if (slot.socket == kInvalidSocket) {
        free = &slot;
        break;
      }
    }
    // With all 32 slots taken the connection is closed at once. It is still accepted first, as it
    // would otherwise stay in the listen queue and keep the select reporting it.
    if (!free) {
      CloseLive(c);
      continue;
    }
    free->socket = c;
    free->peer = peer;
    free->acceptTime = now;
    free->received = 0;
  }
  // 3.
  uint8_t chunk[kTcpRequestSize];
  for (TcpSlot& slot : g_tcpSlots) {
    if (slot.socket == kInvalidSocket) continue;
    // 3.1
    if (now > slot.acceptTime + kTcpSlotTimeout) {
      CloseSlot(slot);
      continue;
    }
    // 3.2
    bool open = true;
    // Stops once 8 bytes are there, though one read may bring more. A peer that closes (n is 0) or
    // fails before that loses its slot.
    while (slot.received < 8 && JournalledSelect(slot.socket) > 0) {
      const Socket s = slot.socket;
      int32_t n = Journalled([&] { return plat::Recv(LiveHandle(s), chunk, kTcpRequestSize); });
      if (!CountFits(n, kTcpRequestSize)) {
        open = false;
        break;
      }
      if (n > 0) JournalData(chunk, size_t(n));
      if (n < 0) WSAAssertLast();
      if (n <= 0) {
        open = false;
        break;
      }
      // Bounds the copy to the request buffer: with 5 bytes held the room is 4091, so of a full
      // 4096-byte chunk the last 5 bytes are dropped.
      const int32_t room = kTcpRequestSize - slot.received;
      const int32_t take = n < room ? n : room;
      std::memcpy(slot.request + slot.received, chunk, size_t(take));
      slot.received += take;
    }
    if (!open) {
      CloseSlot(slot);
      continue;
    }
    // 3.3 The dispatch takes over the socket or leaves it to be closed; the slot is free.
    if (slot.received < 8) continue;
    // Parses only the first 8 bytes as packet header; the dispatch receives the full request and
    // its length separately.
    NetPacket* packet = ParseDatagram(slot.request, 8, slot.peer);
    bool kept = false;
    if (packet) {
      if (g_tcpObserver) g_tcpObserver(*packet, slot.request, slot.received);
      kept = DispatchTcpPacket(packet, slot.socket, slot.peer, slot.request, slot.received);
      packet->Release();
    }
    if (kept)
      FreeSlot(slot);
    else
      CloseSlot(slot);
  }
  return true;
}

int32_t NetSocketSend(Socket s, const void* data, int32_t length) {
  return Journalled([&] { return plat::Send(LiveHandle(s), data, length); });
}

void NetSocketClose(Socket s) { CloseLive(s); }

Socket NetTcpClientOpen() {
  const Socket s = Journalled([] { return plat::OpenSocket(plat::SOCKET_TCP); });
  NoteHandleSource();
  return s;
}

int32_t NetSocketKeepAlive(Socket s) {
  return Journalled([s] { return plat::SetSocketOption(LiveHandle(s), plat::OPT_KEEP_ALIVE, 1); });
}

int32_t NetSocketNonBlocking(Socket s) {
  return Journalled([s] { return plat::SetNonBlocking(LiveHandle(s), true); });
}

int32_t NetSocketConnect(Socket s, uint32_t addressNetOrder, uint16_t port) {
  return Journalled([&] { return plat::Connect(LiveHandle(s), plat::MakeAddress(addressNetOrder, port)); });
}

// Returns -1 also for a count the buffer cannot hold. The received bytes are journalled after
// their count, in the order a replay reads them back; 0 means that the peer closed the connection.
int32_t NetSocketRecv(Socket s, void* buffer, int32_t size) {
  int32_t n = Journalled([&] { return plat::Recv(LiveHandle(s), buffer, size); });
  if (!CountFits(n, size)) return -1;
  if (n > 0) JournalData(buffer, size_t(n));
  return n;
}

int32_t NetSocketPollWritable(Socket s) {
  return Journalled([s] { return plat::PollWritable(LiveHandle(s)); }, 0);
}

// To be read right after the failing call. Unlike WSAAssert it logs nothing and leaves the
// judgement to the caller.
int32_t NetSocketLastError() {
  return Journalled([] { return plat::WSAGetLastError(); }, 0);
}

bool IsGameSocketOpen() {
  ForgetDeadHandles();
  return g_gameSocket != kInvalidSocket;
}
uint16_t GetGamePort() { return g_gamePort; }
bool IsGamePortBound() {
  ForgetDeadHandles();
  return g_gamePortBound;
}
bool IsTcpListenerActive() { return g_listenerActive; }
uint16_t GetTcpListenerPort() { return g_listenPort; }

// Counts connections still waiting for their request; one that the dispatch has taken over is no
// longer included.
int CountTcpConnections() {
  int n = 0;
  for (const TcpSlot& slot : g_tcpSlots)
    if (slot.socket != kInvalidSocket) ++n;
  return n;
}

void SetReceiveObserversForTest(std::function<void(const NetPacket&)> datagram,
                                std::function<void(const NetPacket&, const uint8_t*, int32_t)> tcp) {
  g_datagramObserver = std::move(datagram);
  g_tcpObserver = std::move(tcp);
}
