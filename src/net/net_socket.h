// The game socket (UDP), the host's TCP listener with its connection slots, the traffic
// log and the reference-counted start of the socket layer. Everything is polled once per
// frame with zero-wait selects; every socket call and its result pass through the journal,
// so a recorded run replays its traffic without a network.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/sockets.h"

class NetPacket;

constexpr uint16_t GAME_PORT = 34567;
constexpr int kTcpSlotCount = 32;
constexpr int32_t kTcpRequestSize = 4096;
constexpr int kTrafficPeerCount = 64;
constexpr int32_t kDatagramBufferSize = 16384;
constexpr int kMaxReceiveSteps = 1024;
constexpr float kTcpSlotTimeout = 20.0f;

bool ResetWinsockCount();
bool NetStartup();
bool NetShutdown();
bool CleanupWinsockIfIdle();

bool OpenUdpSocket(uint16_t port);
bool CloseNetSockets();
bool ReceiveDatagrams();
bool SendNetPacket(NetPacket* packet);
bool BroadcastLanPacket(uint32_t type, const uint8_t* payload, int32_t length);
void PollNetwork();

bool OpenTcpListener();
bool CloseTcpListener();
bool PumpTcpConnections();

void CountSentPacket(NetPacket* packet);
void CountReceivedPacket(const NetPacket& packet);
bool WSAAssert(int32_t errorCode);

// Journalled calls on a socket that a network module holds itself: the reply on an
// accepted connection, and its closing (skipped in playback, recording nothing).
int32_t NetSocketSend(plat::Socket s, const void* data, int32_t length);
void NetSocketClose(plat::Socket s);
// Journalled calls of a TCP client (the HTTP clients): -1 for failures, with the error in
// NetSocketLastError (a connection under way is would-block).
plat::Socket NetTcpClientOpen();
int32_t NetSocketKeepAlive(plat::Socket s);
int32_t NetSocketNonBlocking(plat::Socket s);
int32_t NetSocketConnect(plat::Socket s, uint32_t addressNetOrder, uint16_t port);
int32_t NetSocketRecv(plat::Socket s, void* buffer, int32_t size);
int32_t NetSocketPollWritable(plat::Socket s);
int32_t NetSocketLastError();

bool IsGameSocketOpen();
uint16_t GetGamePort();
// False while the open game socket could not take its port (another program holds it): it
// still sends and hears replies from a port the system picks, but no one can reach it there.
bool IsGamePortBound();
bool IsTcpListenerActive();
uint16_t GetTcpListenerPort();
int CountTcpConnections();
int32_t GetWinsockRefCount();

// Tests: see every received datagram (before its dispatch) and every TCP request handed on.
void SetReceiveObserversForTest(std::function<void(const NetPacket&)> datagram,
                                std::function<void(const NetPacket&, const uint8_t* bytes, int32_t count)> tcp);
