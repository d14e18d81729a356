// Host-name look-up that never blocks the frame: answers from a cache of 64 recent names,
// or starts one resolver thread per new name and answers "pending" until it has finished.
// The cache is shared with the resolver threads under one mutex (every wait at most 1 s);
// in journal playback no thread starts and the cache's contents come from the journal.
#pragma once
#include <cstdint>
#include <functional>

constexpr int kDnsCacheSize = 64;
constexpr int kDnsNameSize = 64;  // names of at most 63 characters

enum DnsEntryFlags : uint8_t { DNS_PENDING = 1, DNS_FAILED = 2 };

// Journalled as it lies in memory, so it has no padding and no thread handle.
struct DnsCacheEntry {
  char name[kDnsNameSize];
  uint32_t address;  // network order
  uint8_t flags;
  uint8_t reserved[3];
  uint32_t lastUse;
};
static_assert(sizeof(DnsCacheEntry) == 76, "cache entries are journalled byte for byte");

enum DnsAnswer { DNS_KNOWN = 0, DNS_WAIT = 1, DNS_ERROR = -1 };

void InitNonBlockingDNS();
void ShutdownNonBlockingDNS();
// 0: the address is known (written to out, network order); 1: pending; -1: failed, or
// the cache is unavailable. A failed name is resolved again only when `retry` is set.
int DnsLookup(const char* name, uint32_t* out, uint8_t retry);

// Tests: replace the system resolver (runs on the resolver threads), count the threads
// started, and read the table.
void SetHostResolverForTest(std::function<bool(const char* name, uint32_t* address)> resolver);
int CountResolverThreadsStarted();
bool GetDnsCacheEntryForTest(const char* name, DnsCacheEntry* out);
