/*
 * Drives the non-blocking name cache through DnsLookup, with FakeResolve installed as the resolver
 * so that no answer depends on a network. A new name answers DNS_WAIT at first; the fake then runs
 * on a resolver thread and counts the call in g_resolved, while Settled repeats the question until
 * the cache has an answer. g_release is the gate shared by the tests and those threads: shutting
 * it keeps a name pending as long as a test needs. The fixture installs the fake before it starts
 * the cache, and opens the gate before it shuts the cache down.
 */
#include "net/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/journal.h"
#include "net/net_fixture.h"
#include "platform/sockets.h"
#include "test_support.h"

namespace {

// The stand-in resolver answers only once released; names starting with "bad" fail.
std::atomic<bool> g_release{true};
std::atomic<int> g_resolved{0};

bool FakeResolve(const char* name, uint32_t* address) {
  // The wait is bounded, so a resolver thread ends after five seconds even if the gate stays shut.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!g_release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++g_resolved;
  if (std::string(name).rfind("bad", 0) == 0) return false;
  *address = uint32_t(std::string(name).size()) << 24 | 0x0a;
  return true;
}

class HostLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    g_release = true;
    SetHostResolverForTest(FakeResolve);
    InitNonBlockingDNS();
  }
  void TearDown() override {
    g_release = true;
    ShutdownNonBlockingDNS();
    SetHostResolverForTest(nullptr);
  }
  // Asks until the answer is no longer "pending".
  int Settled(const char* name, uint32_t* out) {
    int answer = DNS_WAIT;
    nettest::WaitFor([&] { return (answer = DnsLookup(name, out, 0)) != DNS_WAIT; });
    return answer;
  }
  test::TempDir dir_;
};

}  // namespace

TEST_F(HostLookup, DottedAddressAnswersAtOnce) {
  const int threads = CountResolverThreadsStarted();
  uint32_t a = 0;
  EXPECT_EQ(DnsLookup("127.0.0.1", &a, 0), DNS_KNOWN);
  EXPECT_EQ(a, nettest::Loopback());
  EXPECT_EQ(CountResolverThreadsStarted(), threads);
  // A dotted address is answered without taking one of the cache's entries.
  EXPECT_FALSE(GetDnsCacheEntryForTest("127.0.0.1", nullptr));
}

TEST_F(HostLookup, NewNameIsPendingWithOneThreadThenKnown) {
  g_release = false;
  const int threads = CountResolverThreadsStarted();
  uint32_t a = 0;
  EXPECT_EQ(DnsLookup("master.example", &a, 0), DNS_WAIT);
  EXPECT_EQ(DnsLookup("MASTER.example", &a, 0), DNS_WAIT);  // names compare without case
  // Both spellings were asked while the gate was shut, so the second question must have joined the
  // pending entry and not started a second thread.
  EXPECT_EQ(CountResolverThreadsStarted(), threads + 1);
  g_release = true;
  EXPECT_EQ(Settled("master.example", &a), DNS_KNOWN);
  // The fake puts the name's length in the top byte: "master.example" has 14 characters.
  EXPECT_EQ(a, (14u << 24) | 0x0a);
}

TEST_F(HostLookup, FailedNameStaysFailedUntilRetried) {
  uint32_t a = 0;
  EXPECT_EQ(DnsLookup("bad.example", &a, 0), DNS_WAIT);
  EXPECT_EQ(Settled("bad.example", &a), DNS_ERROR);
  // The counter runs on from test to test, so the checks compare it with this starting value.
  const int resolved = g_resolved;
  EXPECT_EQ(DnsLookup("bad.example", &a, 0), DNS_ERROR);
  EXPECT_EQ(g_resolved, resolved);
  // The last argument 1 asks for a failed name to be resolved again; with 0 the stored failure is
  // returned.
  EXPECT_EQ(DnsLookup("bad.example", &a, 1), DNS_WAIT);
  EXPECT_EQ(Settled("bad.example", &a), DNS_ERROR);
  EXPECT_EQ(g_resolved, resolved + 1);
}

TEST_F(HostLookup, SixtyFifthNameReplacesTheLeastRecentlyAsked) {
  uint32_t a = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "host" + std::to_string(i) + ".example";
    EXPECT_EQ(Settled(name.c_str(), &a), DNS_KNOWN);
  }
  // host0 is asked again, so host1 is now the oldest.
  EXPECT_EQ(DnsLookup("host0.example", &a, 0), DNS_KNOWN);
  EXPECT_EQ(Settled("newcomer.example", &a), DNS_KNOWN);
  EXPECT_TRUE(GetDnsCacheEntryForTest("host0.example", nullptr));
  EXPECT_FALSE(GetDnsCacheEntryForTest("host1.example", nullptr));
  EXPECT_TRUE(GetDnsCacheEntryForTest("host2.example", nullptr));
}

TEST_F(HostLookup, RefusesNamesTooLongForTheCacheAndWorksOnlyWhenStarted) {
  uint32_t a = 0;
  EXPECT_EQ(DnsLookup(std::string(64, 'n').c_str(), &a, 0), DNS_ERROR);
  ShutdownNonBlockingDNS();
  EXPECT_EQ(DnsLookup("master.example", &a, 0), DNS_ERROR);
  EXPECT_TRUE(test::Contains(test::LogMessages(dir_.File("initlog.txt")), "NonBlockingDNS mutex is NULL"));
}

TEST_F(HostLookup, PlaybackReplaysTheCacheWithoutThreads) {
  ASSERT_TRUE(JournalOpen("dns.journal", JOURNAL_RECORD));
  uint32_t recorded = 0;
  EXPECT_EQ(Settled("replay.example", &recorded), DNS_KNOWN);
  JournalClose();

  // A fresh cache knows nothing; the journal brings the recorded answers back.
  ShutdownNonBlockingDNS();
  InitNonBlockingDNS();
  // From here the resolver can only fail, so a known answer must come from the journal.
  SetHostResolverForTest([](const char*, uint32_t*) { return false; });
  const int threads = CountResolverThreadsStarted();
  ASSERT_TRUE(JournalOpen("dns.journal", JOURNAL_PLAYBACK));
  uint32_t replayed = 0;
  EXPECT_EQ(Settled("replay.example", &replayed), DNS_KNOWN);
  EXPECT_EQ(replayed, recorded);
  EXPECT_EQ(CountResolverThreadsStarted(), threads);
  JournalClose();
}
