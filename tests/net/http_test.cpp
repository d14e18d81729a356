// The HTTP clients against a scripted server standing in for the socket calls: the download's
// request, reply codes, body, file time, time-outs and retries; the form upload's request
// bytes, boundary choice, limits, chunked sending and reply; the URL escapes and line readers.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/game_time.h"
#include "net/http_download.h"
#include "net/http_transport.h"
#include "net/http_upload.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "support/temp_dir.h"
#include "test_support.h"
#include "world/t3d_fixture.h"

namespace {

// One scripted server for the whole test: what the client sent, and the answers it gets.
struct Script {
  int lookUpsPending = 0;     // look-ups answered "pending" before the address is known
  bool lookUpFails = false;
  int notConnected = 0;       // sends refused as not yet connected
  int tryAgain = 0;           // sends refused with "try again"
  int sendLimit = 1 << 30;    // bytes taken per send
  std::deque<std::string> replies;  // one block per receive; then the connection closes
  bool replyWouldBlockFirst = true;
  std::string sent;
  uint32_t connectedTo = 0;
  uint16_t port = 0;
  int closed = 0;
  int32_t error = 0;
};
// The transport's functions capture nothing and reach the test's script through this pointer, so
// it must be set while they can still be called.
Script* g_script = nullptr;

// Mimics a failing socket call: the code is stored for lastError and the call itself returns -1.
int32_t Fail(int32_t e) {
  g_script->error = e;
  return -1;
}

http::Transport FakeTransport() {
  http::Transport t;
  t.openTcp = [] { return int32_t(7); };
  t.setKeepAlive = [](int32_t) { return int32_t(0); };
  t.setNonBlocking = [](int32_t) { return int32_t(0); };
  // Notes the target, then answers "would block", as a non-blocking connect does while the
  // connection is still being made.
  t.connect = [](int32_t, uint32_t a, uint16_t p) {
    g_script->connectedTo = a;
    g_script->port = p;
    return Fail(http::kErrWouldBlock);
  };
  t.send = [](int32_t, const void* d, int32_t n) -> int32_t {
    // The comma expression uses up one refusal and then fails with the matching code. A refused
    // send adds nothing to sent, which therefore holds just the bytes the client was told were
    // taken.
    if (g_script->notConnected > 0) return --g_script->notConnected, Fail(http::kErrNotConnected);
    if (g_script->tryAgain > 0) return --g_script->tryAgain, Fail(http::kErrTryAgain);
    // Taking less than was offered makes the client send the rest itself, starting from the right
    // byte.
    const int32_t k = std::min(n, g_script->sendLimit);
    g_script->sent.append(static_cast<const char*>(d), size_t(k));
    return k;
  };
  t.recv = [](int32_t, void* b, int32_t n) -> int32_t {
    if (g_script->replyWouldBlockFirst) {
      g_script->replyWouldBlockFirst = false;
      return Fail(http::kErrWouldBlock);
    }
    // A receive of 0 bytes is how a socket reports that the other side has closed the connection.
    if (g_script->replies.empty()) return 0;
    std::string s = g_script->replies.front();
    g_script->replies.pop_front();
    // The block has already left the queue, so whatever does not fit in the caller's buffer is
    // lost. Keep each scripted reply shorter than the client's receive buffer.
    const int32_t k = std::min(n, int32_t(s.size()));
    std::memcpy(b, s.data(), size_t(k));
    return k;
  };
  t.pollWritable = [](int32_t) { return int32_t(1); };
  t.close = [](int32_t) { ++g_script->closed; };
  t.lastError = [] { return g_script->error; };
  // Answers -1 for a failed name, 1 while pending and 0 once the address is filled in.
  t.lookUp = [](const char*, uint32_t* a, uint8_t) -> int32_t {
    if (g_script->lookUpFails) return -1;
    if (g_script->lookUpsPending > 0) return --g_script->lookUpsPending, 1;
    *a = 0x0100007fu;
    return 0;
  };
  return t;
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    http::SetTransport(FakeTransport());
    // The clients write to relative names, and initlog.txt is read back from the same folder, so
    // the current directory has to be the temporary one.
    cwd_ = std::make_unique<testutil::ScopedCurrentDir>(dir_.path());
    // A fixed random state makes the upload's boundary the same on each run.
    SetRandomState(12345);
  }
  void TearDown() override {
    // Both clients are closed while the fake transport and the script are still in place, because
    // closing a socket through the fake counts it in the script. Only afterwards is the real layer
    // put back and the pointer cleared.
    HttpDownloadClose();
    g_httpUpload.Close();
    http::UseSocketLayer();
    cwd_.reset();
    g_script = nullptr;
  }
  // Polls until the download answers; the number of polls in *polls.
  int RunDownload(float dt = 0.02f, int* polls = nullptr) {
    // n counts the polls that answered 0, so the total reported is n + 1 with the final one. The
    // cap of 100000 ends the loop if the download never finishes.
    int r = 0, n = 0;
    while ((r = HttpDownloadPoll(dt)) == 0 && n < 100000) ++n;
    if (polls) *polls = n + 1;
    return r;
  }
  std::vector<std::string> Log() const { return test::LogMessages(dir_.path() + "/initlog.txt"); }

  Script script_;
  TempDataDir dir_;
  std::unique_ptr<testutil::ScopedCurrentDir> cwd_;
};

TEST_F(HttpTest, ADownloadSendsItsRequestAndWritesTheBodyWithTheServersDate) {
  script_.lookUpsPending = 2;
  script_.notConnected = 3;
  script_.sendLimit = 10;  // the request goes out in pieces
  // The body is split over two receives, 5 bytes behind the headers and 6 in the next block, which
  // together make the 11 announced.
  script_.replies = {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\nLast-Modified: Tue, 03 Mar 2026 14:05:09 GMT\r\n\r\nhello",
                     " world"};
  HttpDownloadStart("list.txt", "master.example", "/games?sv=2%2e2");
  EXPECT_EQ(RunDownload(), 1);
  EXPECT_EQ(script_.sent, "GET http://master.example/games?sv=2%2e2 HTTP/1.0\r\nUser-Agent: RMOnline/2.2\r\n\r\n");
  EXPECT_EQ(script_.connectedTo, 0x0100007fu);
  EXPECT_EQ(script_.port, 80);
  EXPECT_EQ(test::ReadText(dir_.path() + "/list.txt"), "hello world");
  EXPECT_EQ(HttpDownloadContentLength(), 11);
  EXPECT_EQ(HttpDownloadBytesWritten(), 11);
  std::tm tm{};
  // Years count from 1900 and months from 0, hence 126 and 2; tm_isdst -1 leaves the
  // daylight-saving question to mktime.
  tm.tm_year = 126, tm.tm_mon = 2, tm.tm_mday = 3, tm.tm_hour = 14, tm.tm_min = 5, tm.tm_sec = 9, tm.tm_isdst = -1;
  EXPECT_EQ(plat::FileModifiedTime(dir_.path() + "/list.txt"), int64_t(std::mktime(&tm)));
  EXPECT_EQ(HttpDownloadGetError(), nullptr);
  EXPECT_EQ(HttpDownloadPoll(0.02f), -1) << "idle again once finished";
}

TEST_F(HttpTest, ReplyCodesDecideWhatADownloadAnswers) {
  struct Case {
    const char* reply;
    int answer;
    bool file;
    const char* log;
  } cases[] = {
      {"HTTP/1.0 304 Not Modified\r\n\r\n", 304, false, nullptr},
      {"HTTP/1.0 416 Range Not Satisfiable\r\n\r\n", 1, false, nullptr},
      {"HTTP/1.0 404 Not Found\r\n\r\n", -1, false, "ERROR FD 445 1.0 404"},
      {"http/1.0 206 partial\r\n\r\nxy", 1, true, nullptr},
      {"<html>", -1, false, "ERROR FD 445 >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The cases share one file name, so the file of an earlier case must be gone before its
    // existence can say anything about this one.
    plat::RemoveFile(dir_.path() + "/f.txt");
    script_.replies = {c.reply};
    // The first receive clears this flag, so it is set again to make each case start with a
    // receive that has to wait.
    script_.replyWouldBlockFirst = true;
    HttpDownloadStart("f.txt", "h", "/p");
    EXPECT_EQ(RunDownload(), c.answer);
    EXPECT_EQ(plat::FileExists(dir_.path() + "/f.txt"), c.file);
    if (c.log) {
      EXPECT_TRUE(test::Contains(Log(), c.log));
    }
    HttpDownloadClose();
  }
}

TEST_F(HttpTest, ADownloadGivesUpOnTheNameTheConnectionAndEndlessRetries) {
  // A server that never accepts: ten seconds of polling time.
  script_.notConnected = 1 << 30;
  HttpDownloadStart("f.txt", "h", "/p");
  int polls = 0;
  EXPECT_EQ(RunDownload(0.5f, &polls), -1);
  // Twenty half seconds come to exactly ten and are still allowed; the 21st takes the total to
  // 10.5 and ends the attempt.
  EXPECT_EQ(polls, 1 + 21) << "resolved and connecting, then 21 half seconds";
  EXPECT_NE(HttpDownloadGetError(), nullptr);
  EXPECT_TRUE(test::Contains(Log(), "connection timeout 322"));
  HttpDownloadClose();

  // A fresh script drops the refusals and the stored error of the part before, leaving the failed
  // look-up as the only trouble.
  script_ = Script();
  script_.lookUpFails = true;
  HttpDownloadStart("f.txt", "h", "/p");
  EXPECT_EQ(RunDownload(), -1);
  EXPECT_NE(HttpDownloadGetError(), nullptr);
  EXPECT_TRUE(test::Contains(Log(), "FD dns timeout 249"));
  HttpDownloadClose();

  // 99 retries are waited out; the hundredth "try again" fails.
  script_ = Script();
  script_.tryAgain = 99;
  script_.replies = {"HTTP/1.0 200 OK\r\n\r\nx"};
  HttpDownloadStart("f.txt", "h", "/p");
  EXPECT_EQ(RunDownload(), 1);
  EXPECT_TRUE(test::Contains(Log(), "retry 341 99"));
  script_ = Script();
  script_.tryAgain = 100;
  HttpDownloadStart("f.txt", "h", "/p");
  EXPECT_EQ(RunDownload(), -1);
  EXPECT_TRUE(test::Contains(Log(), "ERROR FD 349 ret 11002"));
  EXPECT_EQ(HttpDownloadGetError(), nullptr) << "only names and time-outs carry a text";
}

TEST_F(HttpTest, UrlEscapes) {
  struct Case {
    const char* in;
    bool all;
    const char* out;
  } encode[] = {{"sv=2.2", false, "sv=2%2e2"}, {"a&b=c d", true, "a%26b%3dc%20d"}, {"\xe9t\xe9", false, "%e9t%e9"}};
  // Without the flag the dot and the bytes above ASCII are escaped while "=" is kept, so a whole
  // query string can be passed. With it "&", "=" and the space are escaped too, as a single value
  // needs.
  char out[64];
  for (const Case& c : encode) {
    UrlEncode(out, sizeof out, c.in, c.all);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // "a", "%2e" and "b" take five characters and the terminator the sixth, so the second dot has no
  // room.
  UrlEncode(out, 6, "a.b.c", false);  // an escape that does not fit is left out whole
  EXPECT_STREQ(out, "a%2eb");
  // "%4f" is 0x4f, the letter O. In "%4A" the A counts as 0, giving 0x40, which is "@". The last
  // "%" has no digits after it and is kept as it is.
  UrlDecode(out, sizeof out, "J%4fHN%20%4Aq%");
  EXPECT_STREQ(out, "JOHN @q%") << "upper-case hex digits count as 0";
  // An escaped zero byte ends the string, so the text behind it is not seen.
  UrlDecode(out, sizeof out, "cut%00here");
  EXPECT_STREQ(out, "cut");
  UrlDecode(out, 4, "abcdef");
  EXPECT_STREQ(out, "abc");
}

TEST_F(HttpTest, CrlfLinesAndKeyValuePairs) {
  const std::string path = dir_.path() + "/lines.txt";
  ASSERT_TRUE(test::WriteText(path, "key\r\nvalue\r\na\rb\r\n0123456789abc\r\nnext\r\n\r\nlast"));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // The key buffer is deliberately small: 8 bytes hold 7 characters and the terminator, so
  // "0123456789abc" is cut to "0123456".
  char key[8], value[64];
  EXPECT_TRUE(ReadKeyValueLines(f, key, sizeof key, value, sizeof value));
  EXPECT_STREQ(key, "key");
  EXPECT_STREQ(value, "value");
  EXPECT_TRUE(ReadCrlfLine(f, value, sizeof value));
  EXPECT_STREQ(value, "a\rb") << "a lone CR stays";
  EXPECT_FALSE(ReadCrlfLine(f, key, sizeof key)) << "too long: cut";
  EXPECT_STREQ(key, "0123456");
  EXPECT_TRUE(ReadCrlfLine(f, value, sizeof value));
  EXPECT_STREQ(value, "next") << "the rest of the long line was skipped";
  EXPECT_FALSE(ReadKeyValueLines(f, key, sizeof key, value, sizeof value)) << "an empty key line";
  EXPECT_STREQ(value, "");
  // The last line has no CR LF before the end of the file. The answer is false, yet the text is
  // still delivered, so a caller that looks only at the result would miss it.
  EXPECT_FALSE(ReadCrlfLine(f, value, sizeof value));
  EXPECT_STREQ(value, "last");
  std::fclose(f);
}

// Returns the complete request as the upload would send it. It can be called before polling: the
// chunked test reads the request first and then finds the same bytes sent. Requests must fit in
// 65536 bytes.
std::string Request() {
  std::vector<char> buffer(1 << 16);
  size_t n = 0;
  EXPECT_TRUE(g_httpUpload.ReadRequest(buffer.data(), buffer.size(), &n));
  return std::string(buffer.data(), n);
}

TEST_F(HttpTest, AFormUploadBuildsItsRequestAroundABoundaryTheContentLacks) {
  const char* names[] = {"name", "port"};
  const char* values[] = {"My game", "34567"};
  ASSERT_EQ(g_httpUpload.Start(names, values, 2, nullptr, nullptr, 0, "master.example", "/reg", nullptr), 0);
  const std::string b = g_httpUpload.Boundary();
  ASSERT_EQ(b.size(), 12u);
  for (char c : b) EXPECT_EQ(std::count(b.begin(), b.end(), c), 1) << "every letter differs";
  const std::string body = "--" + b + "\r\ncontent-disposition: form-data; name=\"name\"\r\n\r\nMy game\r\n--" + b +
                           "\r\ncontent-disposition: form-data; name=\"port\"\r\n\r\n34567\r\n--" + b + "--";
  char length[16];
  // The length is padded with zeros to nine digits, so the header has the same size whatever the
  // body's length: 200 would be written 000000200.
  std::snprintf(length, sizeof length, "%09zu", body.size());
  EXPECT_EQ(Request(), "POST http://master.example/reg HTTP/1.0\r\nUser-Agent: RMOnline/2.2\r\nContent-Length: " +
                           std::string(length) + "\r\nContent-type: multipart/form-data, boundary=" + b + "\r\n\r\n" +
                           body);
  g_httpUpload.Close();

  // The same random draw with that boundary inside a value: another boundary is chosen.
  SetRandomState(12345);
  // With the random state set back, the first draw would give b again. Hiding b inside a value
  // forces the upload to notice the clash and draw once more.
  const std::string holding = "x" + b + "y";
  const char* tricky[] = {"My game", holding.c_str()};
  ASSERT_EQ(g_httpUpload.Start(names, tricky, 2, nullptr, nullptr, 0, "h", "/reg", nullptr), 0);
  const std::string b2 = g_httpUpload.Boundary();
  EXPECT_NE(b2, b);
  const std::string r = Request();
  // "boundary=" is 9 characters long, so the first place b2 appears must be directly behind it, in
  // the header.
  EXPECT_EQ(r.find(b2), r.find("boundary=") + 9);
  g_httpUpload.Close();

  // 51 fields: 50 parts; a file that cannot be opened keeps its headers.
  std::vector<std::string> many(51, "v");
  // These pointers refer to the strings in many, which must not grow or go away while they are in
  // use.
  std::vector<const char*> ptrs;
  for (auto& s : many) ptrs.push_back(s.c_str());
  const char* files[] = {"missing.bin"};
  const char* types[] = {"application/octet-stream"};
  ASSERT_EQ(g_httpUpload.Start(ptrs.data(), ptrs.data(), 51, files, types, 1, "h", "/", nullptr), 0);
  const std::string m = Request();
  size_t parts = 0;
  // Counts the field parts alone: the file part says "file; name=", and the main header has a
  // comma after "form-data".
  for (size_t at = m.find("form-data; name="); at != std::string::npos; at = m.find("form-data; name=", at + 1)) ++parts;
  EXPECT_EQ(parts, 50u);
  EXPECT_NE(m.find("Content-disposition: file; name=\"file000\"; filename=\"missing.bin\"\r\nContent-Type: "
                   "application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n\r\n--"),
            std::string::npos);
}

TEST_F(HttpTest, AnUploadSendsItsRequestInChunksAndHandsTheReplyToItsSink) {
  std::string content(12000, 0);
  // The pattern repeats every 7 bytes, which does not divide the 3000 bytes taken per send, so a
  // chunk that was repeated, lost or swapped would show up in the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 7);
  ASSERT_TRUE(test::WriteText(dir_.path() + "/shot.bin", content));
  const char* names[] = {"vp"};
  const char* values[] = {"1"};
  const char* files[] = {"shot.bin"};
  const char* types[] = {"image/jpeg"};
  FILE* sink = std::tmpfile();
  ASSERT_TRUE(sink);
  script_.lookUpsPending = 1;
  script_.tryAgain = 2;
  script_.sendLimit = 3000;
  // The reply announces 9 bytes but carries 14, 7 in each block. The sink is expected to hold all
  // 14, so the upload reads until the connection closes and does not stop at the announced length.
  script_.replies = {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n110 ip:", "1.2.3.4"};
  // Start answers 1 because the one pending look-up is used up here; elsewhere, with the address
  // known at once, it answers 0.
  EXPECT_EQ(g_httpUpload.Start(names, values, 1, files, types, 1, "h", "/reg", sink), 1) << "look-up pending";
  const std::string request = Request();
  int r = 0, n = 0;
  while ((r = g_httpUpload.Poll()) == 0 && n++ < 100000) AdvanceGameTime(0.01f);  // retry waits pass
  EXPECT_EQ(r, 1);
  EXPECT_EQ(script_.sent, request);
  // Refused sends and partial ones must not distort the count: it equals the request's length
  // exactly once.
  EXPECT_EQ(g_httpUpload.TotalSent(), long(request.size()));
  std::rewind(sink);
  // The array is filled with zeros and one byte is held back from the read, so the text is
  // terminated whatever arrives.
  char got[32] = "";
  EXPECT_EQ(std::fread(got, 1, sizeof got - 1, sink), 14u);
  EXPECT_STREQ(got, "110 ip:1.2.3.4");
  std::fclose(sink);
  g_httpUpload.Close();

  // A server error fails the upload.
  script_ = Script();
  script_.replies = {"HTTP/1.0 500 Internal\r\n\r\n"};
  ASSERT_EQ(g_httpUpload.Start(names, values, 1, nullptr, nullptr, 0, "h", "/reg", nullptr), 0);
  n = 0;
  // No send is refused in this part, so there is no retry wait and the game clock can stand still.
  while ((r = g_httpUpload.Poll()) == 0 && n++ < 1000) {
  }
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(test::Contains(Log(), "ERROR FU 525 1.0 500"));
  EXPECT_EQ(g_httpUpload.Start(names, values, 1, nullptr, nullptr, 0, "h", "/reg", nullptr), 0) << "busy until closed";
}

}  // namespace

namespace {

// The real socket layer against a server on this machine's port 80 (skipped where the port
// cannot be had).
TEST(HttpSockets, ADownloadOverTheSocketLayer) {
  http::UseSocketLayer();
  plat::Socket listener = plat::OpenSocket(plat::SOCKET_TCP);
  ASSERT_NE(listener, plat::kInvalidSocket);
  plat::SetSocketOption(listener, plat::OPT_REUSE_ADDRESS, 1);
  uint32_t loopback = 0;
  ASSERT_TRUE(plat::ParseDottedAddress("127.0.0.1", &loopback));
  // The port cannot be picked freely, because the download connects to port 80. The skip comes
  // before the server thread starts, so there is no thread to join on that path.
  if (plat::Bind(listener, plat::MakeAddress(loopback, 80)) != 0 || plat::Listen(listener, 1) != 0) {
    plat::CloseSocket(listener);
    GTEST_SKIP() << "port 80 is not free here";
  }
  std::string request;
  std::thread server([&] {
    plat::SockAddrIn peer{};
    plat::Socket c = plat::kInvalidSocket;
    // 500 tries of 10 milliseconds bound the wait to about five seconds. If the client never
    // connects, the thread still ends and the join below returns.
    for (int i = 0; i < 500 && c == plat::kInvalidSocket; ++i) {
      if (plat::PollReadable(listener) > 0) c = plat::Accept(listener, &peer);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (c == plat::kInvalidSocket) return;
    char buffer[2048];
    // The request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers.
    for (int i = 0; i < 500 && request.find("\r\n\r\n") == std::string::npos; ++i) {
      const int32_t n = plat::Recv(c, buffer, sizeof buffer);
      if (n > 0) request.append(buffer, size_t(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The length passed to Send leaves out the literal's closing zero, which would otherwise
    // arrive as a fifth byte of the body.
    const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nlist";
    plat::Send(c, reply, int32_t(sizeof reply - 1));
    plat::ShutdownSocket(c);
    plat::CloseSocket(c);
  });
  TempDataDir dir;
  testutil::ScopedCurrentDir cwd(dir.path());
  HttpDownloadStart("games.txt", "127.0.0.1", "/list");
  int r = 0;
  for (int i = 0; i < 2000 && (r = HttpDownloadPoll(0.01f)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  HttpDownloadClose();
  // The join has to come before request is read, since the thread writes to it, and before the
  // listener is closed, since the thread may still be polling it.
  server.join();
  plat::CloseSocket(listener);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(request, "GET http://127.0.0.1/list HTTP/1.0\r\nUser-Agent: RMOnline/2.2\r\n\r\n");
  EXPECT_EQ(test::ReadText(dir.path() + "/games.txt"), "list");
}

}  // namespace
