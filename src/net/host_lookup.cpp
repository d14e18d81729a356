/*
 * Answers host-name look-ups at once from a fixed table and leaves the slow resolver call to a
 * detached thread. A caller repeats DnsLookup with the same name until the answer is no longer
 * DNS_WAIT; meanwhile DnsResolverThread resolves, takes the cache's mutex and writes address and
 * flags into the entry it finds by name. InitNonBlockingDNS has to run first: without a cache, a
 * name that is not a dotted address gives DNS_ERROR. In journal playback the table is filled from
 * the journal before it is searched.
 */
#include "net/host_lookup.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/journal.h"
#include "app/log.h"
#include "platform/sockets.h"
#include "world/terrain.h"

namespace {

constexpr auto kMutexWait = std::chrono::milliseconds(1000);

// Shared with the resolver threads, which keep it alive until they end; after shut-down
// their results are dropped.
struct DnsCache {
  std::timed_mutex mutex;
  DnsCacheEntry entries[kDnsCacheSize]{};
  int32_t count = 0;
  uint32_t useCounter = 0;
  bool closed = false;
};

std::shared_ptr<DnsCache> g_dnsCache;
std::function<bool(const char*, uint32_t*)> g_resolver;
std::mutex g_resolverHookMutex;
int g_threadsStarted = 0;

// The hook is copied under its lock and called after the release, so a slow resolver holds up
// neither SetHostResolverForTest nor other resolver threads.
bool Resolve(const char* name, uint32_t* address) {
  std::function<bool(const char*, uint32_t*)> resolver;
  {
    std::lock_guard<std::mutex> lock(g_resolverHookMutex);
    resolver = g_resolver;
  }
  return resolver ? resolver(name, address) : plat::ResolveHostName(name, address);
}

// The caller holds cache.mutex and keeps it while using the returned pointer, since the slot can
// be given to another name once the mutex is free.
DnsCacheEntry* FindEntry(DnsCache& cache, const char* name) {
  for (int i = 0; i < cache.count; ++i)
    if (SameNameNoCase(cache.entries[i].name, name)) return &cache.entries[i];
  return nullptr;
}

void Stamp(DnsCache& cache, DnsCacheEntry& entry) { entry.lastUse = ++cache.useCounter; }

// The thread has its own copy of the name and a share in the cache, so neither can vanish under
// it. It resolves before taking the lock; otherwise look-ups would wait for the resolver.
void DnsResolverThread(std::shared_ptr<DnsCache> cache, std::string name) {
  // 1.
  uint32_t address = 0;
  const bool ok = Resolve(name.c_str(), &address);
  // 2.
  std::unique_lock<std::timed_mutex> lock(cache->mutex, std::defer_lock);
  if (!lock.try_lock_for(kMutexWait) || cache->closed) return;
  // 3.
  DnsCacheEntry* entry = FindEntry(*cache, name.c_str());
  // The slot may have gone to another name meanwhile, hence the fresh search; with no match the
  // result is dropped.
  if (!entry) return;
  if (ok) {
    entry->address = address;
    entry->flags = uint8_t(entry->flags & ~DNS_FAILED);
  } else {
    entry->flags |= DNS_FAILED;
  }
  entry->flags = uint8_t(entry->flags & ~DNS_PENDING);
}

// 6. The entry is resolved anew: pending, and (unless replaying) a thread of its own.
int StartResolve(DnsCache& cache, DnsCacheEntry& entry, const char* name) {
  // Clearing the whole field supplies the terminating zero and leaves no bytes of a longer old
  // name in the journalled entry. DnsLookup has already limited the name to 63 characters.
  std::memset(entry.name, 0, sizeof entry.name);
  std::memcpy(entry.name, name, std::strlen(name));
  Stamp(cache, entry);
  entry.flags = DNS_PENDING;
  if (!IsJournalPlayback()) {
    ++g_threadsStarted;
    std::thread(DnsResolverThread, g_dnsCache, std::string(name)).detach();
  }
  return DNS_WAIT;
}

}  // namespace

void InitNonBlockingDNS() {
  if (g_dnsCache) g_dnsCache->closed = true;
  g_dnsCache = std::make_shared<DnsCache>();
}

void ShutdownNonBlockingDNS() {
  // Emptying the global makes later look-ups report an error, while the local pointer keeps the
  // mutex alive until the lock declared below has been released.
  std::shared_ptr<DnsCache> cache = std::move(g_dnsCache);
  if (!cache) return;
  // Resolver calls cannot be cut short; the threads still pending run out on their own and
  // drop what they find.
  std::unique_lock<std::timed_mutex> lock(cache->mutex, std::defer_lock);
  const bool locked = lock.try_lock_for(kMutexWait);
  cache->closed = true;
  (void)locked;
}

int DnsLookup(const char* name, uint32_t* out, uint8_t retry) {
  if (!name) return DNS_ERROR;
  // 1.
  uint32_t dotted = 0;
  if (plat::ParseDottedAddress(name, &dotted)) {
    if (out) *out = dotted;
    return DNS_KNOWN;
  }
  // A longer name would never match its own cut copy and start a thread at every ask.
  if (std::strlen(name) >= size_t(kDnsNameSize)) {
    InitLog("DnsLookup: host name longer than %d characters\n", kDnsNameSize - 1);
    return DNS_ERROR;
  }
  // 2.
  if (!g_dnsCache) {
    ErrorLog("NonBlockingDNS mutex is NULL\n");
    return DNS_ERROR;
  }
  DnsCache& cache = *g_dnsCache;
  std::unique_lock<std::timed_mutex> lock(cache.mutex, std::defer_lock);
  if (!lock.try_lock_for(kMutexWait)) return DNS_ERROR;
  // 3.
  int32_t count = cache.count;
  JournalData(&count, 4);
  // The count may come from the journal, so its range is checked before it sets the size of the
  // entries read next.
  if (count < 0 || count > kDnsCacheSize) {
    if (IsJournalPlayback()) JournalDamaged(size_t(uint32_t(count)), kDnsCacheSize);
    return DNS_ERROR;
  }
  cache.count = count;
  JournalData(cache.entries, sizeof(DnsCacheEntry) * size_t(count));
  for (int i = 0; i < count; ++i) cache.entries[i].name[kDnsNameSize - 1] = 0;
  // 4.
  if (DnsCacheEntry* entry = FindEntry(cache, name)) {
    Stamp(cache, *entry);
    if (entry->flags & DNS_PENDING) return DNS_WAIT;
    if (entry->flags & DNS_FAILED) return retry ? StartResolve(cache, *entry, name) : DNS_ERROR;
    if (out) *out = entry->address;
    return DNS_KNOWN;
  }
  // 5.
  DnsCacheEntry* entry = nullptr;
  if (cache.count < kDnsCacheSize) {
    entry = &cache.entries[cache.count++];
    *entry = DnsCacheEntry{};
  } else {
    entry = &cache.entries[0];
    // With the table full, the entry with the smallest lastUse gives way: of stamps 7, 3 and 9 the
    // second goes. A pending entry can go too; its thread then finds no match.
    for (DnsCacheEntry& e : cache.entries)
      if (e.lastUse < entry->lastUse) entry = &e;
    entry->address = 0;
  }
  return StartResolve(cache, *entry, name);
}

void SetHostResolverForTest(std::function<bool(const char*, uint32_t*)> resolver) {
  std::lock_guard<std::mutex> lock(g_resolverHookMutex);
  g_resolver = std::move(resolver);
}

int CountResolverThreadsStarted() { return g_threadsStarted; }

bool GetDnsCacheEntryForTest(const char* name, DnsCacheEntry* out) {
  if (!g_dnsCache) return false;
  std::lock_guard<std::timed_mutex> lock(g_dnsCache->mutex);
  DnsCacheEntry* e = FindEntry(*g_dnsCache, name);
  if (e && out) *out = *e;
  return e != nullptr;
}
