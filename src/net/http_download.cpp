/*
 * Fetches one file at a time over HTTP without blocking, one step per HttpDownloadPoll call.
 * HttpDownloadStart builds the request, opens the socket and asks for the address; the polls then
 * resolve, connect, send, take the header and write the body to the local file, with a short
 * waiting state when a send must be tried again. The state, socket and output file live in
 * g_download, and the socket calls go through the http::Transport table, whose entries may be
 * null. The URL and line-reading functions at the end use none of that state.
 */
#include "net/http_download.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "app/log.h"
#include "net/http_transport.h"
#include "platform/files.h"
#include "services/strings.h"

namespace {

constexpr uint32_t kNameFailedText = 0xd9beb1edu;
// In seconds, as is the retry wait below; both are counted down by the dt given to the polls, not
// by a clock.
constexpr float kConnectBudget = 10;
constexpr float kRetryWait = 0.05f;
constexpr int kMaxRetries = 99;
constexpr int kBlock = 10240;
constexpr size_t kTextSize = 260;
constexpr size_t kRequestSize = 1008;

struct Download {
  char file[kTextSize] = "";
  char host[kTextSize] = "";
  char path[kTextSize] = "";
  char request[kRequestSize] = "";
  int requestLength = 0;
  int sent = 0;
  int state = HD_IDLE;
  int32_t socket = -1;
  FILE* out = nullptr;
  float connectBudget = 0;
  float retryWait = 0;
  int retries = 0;
  const char* error = nullptr;
  // 0 means that no usable date came, and the file's time is then left as it is.
  int64_t lastModified = 0;
  long contentLength = 0;
  long written = 0;
};

Download g_download;

void Copy(char* dest, size_t size, const char* src) {
  std::snprintf(dest, size, "%s", src ? src : "");
}

// Can be called repeatedly, because -1 marks that there is no socket to close.
void CloseSocket() {
  const http::Transport& t = http::GetTransport();
  if (g_download.socket != -1 && t.close) t.close(g_download.socket);
  g_download.socket = -1;
}

// Returns to HD_IDLE from whatever state. The error text, the byte counts and what has been
// written to disk stay; the counts and the text are reset by the next HttpDownloadStart.
void CloseAll() {
  if (g_download.out) std::fclose(g_download.out);
  g_download.out = nullptr;
  CloseSocket();
  g_download.state = HD_IDLE;
}

int32_t LastError() {
  const http::Transport& t = http::GetTransport();
  return t.lastError ? t.lastError() : 0;
}

// Leaves the socket and the output file open until HttpDownloadClose or the next
// HttpDownloadStart. It sets no error text, so callers that want one set the state and text
// themselves.
int Fail(int code, int32_t error) {
  ErrorLog("ERROR FD %d ret %d\n", code, error);
  g_download.state = HD_FAILED;
  return -1;
}

// The text need not end in a zero: length bounds the reading, and a prefix longer than the text
// does not match.
bool StartsWithNoCase(const char* text, size_t length, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= length) return false;
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Where a text starts within the block, or -1.
long Find(const char* block, long length, const char* text) {
  const long n = long(std::strlen(text));
  for (long i = 0; i + n <= length; ++i)
    if (std::memcmp(block + i, text, size_t(n)) == 0) return i;
  return -1;
}

// Gives -1 at the first character that is not a digit, a blank included, which ParseHttpDate uses
// to reject the date. The caller makes sure that count characters can be read.
int Digits(const char* p, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// "Sat, 19 Dec 2026 04:05:06 GMT": every field at its fixed place, read as local time.
int64_t ParseHttpDate(const char* p, long available) {
  // The seconds, the last field read, take positions 23 and 24, so 25 characters are needed; the
  // zone after them is not looked at.
  if (available < 25) return 0;
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = -1;
  for (int m = 0; m < 12; ++m)
    if (std::memcmp(p + 8, kMonths[m], 3) == 0) month = m;
  std::tm tm{};
  tm.tm_mday = Digits(p + 5, 2);
  // 2026 gives 126, as std::tm counts years from 1900. A year that is not a number gives -1901 and
  // fails the test for negative fields below.
  tm.tm_year = Digits(p + 12, 4) - 1900;
  tm.tm_hour = Digits(p + 17, 2);
  tm.tm_min = Digits(p + 20, 2);
  tm.tm_sec = Digits(p + 23, 2);
  tm.tm_mon = month;
  // Lets mktime find out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  if (month < 0 || tm.tm_mday < 1 || tm.tm_year < 0 || tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0) return 0;
  const std::time_t t = std::mktime(&tm);
  return t == std::time_t(-1) ? 0 : int64_t(t);
}

// The reply's first block: its status and header, then the body's first bytes.
int TakeHeader(const char* block, long length) {
  Download& d = g_download;
  const bool http = StartsWithNoCase(block, size_t(length), "HTTP/");
  // In "HTTP/1.1 200 OK" the blank before the code is at position 8, so blank and code fill 8 to
  // 11 and need 12 bytes. A shorter block gives the empty text, whose terminating zero already
  // differs from the blank, so the comparisons stop there.
  const char* code = length >= 12 ? block + 8 : "";
  // This reply and 304 end the download before the output file is opened, so an existing local
  // file keeps its contents. The state is then idle, and the result is reported by this one poll.
  if (http && StartsWithNoCase(code, 4, " 416")) {
    CloseAll();
    return 1;
  }
  if (http && StartsWithNoCase(code, 4, " 304")) {
    CloseAll();
    return 304;
  }
  if (!http || !(StartsWithNoCase(code, 4, " 200") || StartsWithNoCase(code, 4, " 206"))) {
    // For the log, up to 7 characters after "HTTP/": a reply of "HTTP/1.1 404 Not Found" logs "1.1
    // 404". A block of 5 bytes or fewer logs an empty text.
    char status[8] = "";
    const long n = length > 5 ? std::min<long>(7, length - 5) : 0;
    std::memcpy(status, block + (n ? 5 : 0), size_t(n));
    status[n] = 0;
    ErrorLog("ERROR FD %d %s\n", 445, status);
    CloseAll();
    return -1;
  }
  long bodyAt = Find(block, length, "\r\n\r\n");
  const long headerEnd = bodyAt < 0 ? length : bodyAt;
  // The blank line's 4 bytes belong to neither part: in a block of 300 bytes with the mark at 250,
  // the body starts at 254 and its first 46 bytes are already here.
  bodyAt = bodyAt < 0 ? length : bodyAt + 4;
  const long lengthAt = Find(block, headerEnd, "Content-Length: ");
  // The value starts 16 characters on, after the field name, colon and blank. It is copied into a
  // string because the block has no terminating zero for strtol to stop at. The number is kept for
  // HttpDownloadContentLength; the end of the download does not depend on it.
  if (lengthAt >= 0) d.contentLength = std::strtol(std::string(block + lengthAt + 16, block + headerEnd).c_str(), nullptr, 10);
  const long modifiedAt = Find(block, headerEnd, "Last-Modified: ");
  if (modifiedAt >= 0) d.lastModified = ParseHttpDate(block + modifiedAt + 15, headerEnd - modifiedAt - 15);
  // Opened only after a 200 or 206 status, since "wb+" empties an existing file; an error reply
  // therefore leaves the old one in place.
  d.out = plat::OpenFile(d.file, "wb+");
  if (!d.out) {
    ErrorLog("ERROR FD cannot write [%s]\n", d.file);
    CloseSocket();
    d.state = HD_IDLE;
    return -1;
  }
  const long body = length - bodyAt;
  if (body > 0) d.written += long(std::fwrite(block + bodyAt, 1, size_t(body), d.out));
  d.state = HD_RECEIVING;
  return 0;
}

int Receive() {
  Download& d = g_download;
  const http::Transport& t = http::GetTransport();
  // Static to keep 10 KB off the stack. Its contents matter only within one call, as TakeHeader
  // and fwrite use them up before the return.
  static char block[kBlock];
  const int32_t got = t.recv ? t.recv(d.socket, block, kBlock) : -1;
  if (got < 0) {
    const int32_t e = LastError();
    // Nothing has arrived yet; the state stays and the next poll asks again.
    if (e == http::kErrWouldBlock) return 0;
    Fail(379, e);
    return -1;
  }
  // A result of 0 means that the server has closed the connection, which marks the end of the
  // body. The file is closed before its time is set, because buffered bytes written on closing
  // would change the time again.
  if (got == 0) {
    if (d.out) std::fclose(d.out);
    d.out = nullptr;
    if (d.lastModified) plat::SetFileTime(d.file, d.lastModified);
    CloseSocket();
    d.state = HD_IDLE;
    return 1;
  }
  if (d.state == HD_WAIT_HEADER) return TakeHeader(block, got);
  d.written += long(std::fwrite(block, 1, size_t(got), d.out));
  return 0;
}

// Sends what is left of the request, which can take several polls: if 50 of 120 bytes went out,
// the next call starts at byte 50. Once the last byte is sent it tries to receive in the same
// poll.
int Send(float dt) {
  Download& d = g_download;
  const http::Transport& t = http::GetTransport();
  if (d.sent < d.requestLength) {
    const int32_t n = t.send ? t.send(d.socket, d.request + d.sent, d.requestLength - d.sent) : -1;
    if (n < 0) {
      const int32_t e = LastError();
      if (e == http::kErrNotConnected) {
        // The connection begun in HttpDownloadPoll is still being made. The budget shrinks only on
        // such polls, so at 0.02 s a frame the 10 seconds last about 500 of them.
        d.connectBudget -= dt;
        if (d.connectBudget < 0) {
          d.state = HD_FAILED;
          ErrorLog("connection timeout %d\n", 322);
          d.error = GetLangString(kNameFailedText);
          return -1;
        }
        return 0;
      }
      if (e == http::kErrWouldBlock) return 0;
      // Up to 99 retries per download, each after a wait of 0.05 s, about 5 seconds in total; the
      // next such error goes to Fail. The count is not reset by a send that succeeds.
      if (e == http::kErrTryAgain && d.retries < kMaxRetries) {
        ++d.retries;
        d.retryWait = kRetryWait;
        d.state = HD_RETRY_WAIT;
        InitLog("retry %d %d\n", 341, d.retries);
        return 0;
      }
      return Fail(349, e);
    }
    d.sent += n;
  }
  if (d.sent < d.requestLength) return 0;
  d.state = HD_WAIT_HEADER;
  return Receive();
}

}  // namespace

// Reports no result of its own: when a step fails, the state stays HD_IDLE and the next
// HttpDownloadPoll returns -1. Arguments longer than 259 characters are cut to fit their fields.
void HttpDownloadStart(const char* localFile, const char* host, const char* path) {
  Download& d = g_download;
  // 1.
  if (d.state != HD_IDLE) CloseAll();
  // 2.
  Copy(d.file, sizeof d.file, localFile);
  Copy(d.host, sizeof d.host, host);
  Copy(d.path, sizeof d.path, path);
  d.sent = 0;
  d.retries = 0;
  d.written = 0;
  d.contentLength = 0;
  d.lastModified = 0;
  d.error = nullptr;
  // 3.
  const int n = std::snprintf(d.request, sizeof d.request,
                              "GET http://%s%s HTTP/1.0\r\nUser-Agent: RMOnline/2.2\r\n\r\n", d.host, d.path);
  // Host and path have at most 259 characters each and the fixed text has 50, so the longest
  // request is 568 characters against a buffer of 1008.
  if (n < 0 || size_t(n) >= sizeof d.request) {
    ErrorLog("ERROR FD request too long for [%s]\n", d.host);
    return;
  }
  d.requestLength = n;
  // 4.
  const http::Transport& t = http::GetTransport();
  d.socket = t.openTcp ? t.openTcp() : -1;
  if (d.socket == -1) {
    ErrorLog("ERROR FD %d ret %d\n", 188, LastError());
    return;
  }
  if (!t.setKeepAlive || t.setKeepAlive(d.socket) != 0) {
    ErrorLog("ERROR FD %d ret %d\n", 202, LastError());
    CloseSocket();
    return;
  }
  // Required, not optional: on a blocking socket, connect, send and recv would hold up the frame.
  if (!t.setNonBlocking || t.setNonBlocking(d.socket) != 0) {
    ErrorLog("ERROR FD %d ret %d\n", 217, LastError());
    CloseSocket();
    return;
  }
  // 5.
  uint32_t address = 0;
  // Starts the look-up early and ignores the answer, which the polls ask for again. The last
  // argument is 1 here and 0 there; with the meaning it has in DnsLookup, an earlier failure is
  // tried anew once, and a failure of this attempt is reported instead of restarted.
  if (t.lookUp) t.lookUp(d.host, &address, 1);
  d.state = HD_RESOLVING;
}

// Returns 0 while the download goes on, 1 when it is complete, 304 when the server says the file
// is unchanged, and -1 on failure or when idle. Completion also sets the state to idle, so the
// caller has to act on the first result other than 0; a further poll gives -1.
int HttpDownloadPoll(float dt) {
  Download& d = g_download;
  const http::Transport& t = http::GetTransport();
  switch (d.state) {
    case HD_IDLE:
      return -1;
    case HD_RESOLVING: {
      uint32_t address = 0;
      const int32_t found = t.lookUp ? t.lookUp(d.host, &address, 0) : -1;
      if (found < 0) {
        d.state = HD_FAILED;
        ErrorLog("FD dns timeout %d\n", 249);
        d.error = GetLangString(kNameFailedText);
        return -1;
      }
      if (found == 1) return 0;
      if (!t.connect || t.connect(d.socket, address, 80) != 0) {
        const int32_t e = LastError();
        // On a non-blocking socket this error means that connecting has begun. Whether it succeeds
        // shows in Send, which sees kErrNotConnected until then.
        if (e != http::kErrWouldBlock) return Fail(272, e);
      }
      d.connectBudget = kConnectBudget;
      d.state = HD_SENDING;
      return 0;
    }
    case HD_RETRY_WAIT:
      d.retryWait -= dt;
      if (d.retryWait >= 0) return 0;
      d.state = HD_SENDING;
      return Send(dt);
    case HD_SENDING:
      return Send(dt);
    case HD_WAIT_HEADER:
    case HD_RECEIVING:
      return Receive();
    case HD_FINISHED:
      return 1;
    case HD_NOT_MODIFIED:
      return 304;
    default:
      return -1;
  }
}

// Also needed after a failure, since HD_FAILED may still hold the socket and a partly written
// file.
void HttpDownloadClose() {
  if (g_download.state != HD_IDLE) CloseAll();
}

// Null unless the name look-up failed or connecting ran out of time; other failures are only
// logged.
const char* HttpDownloadGetError() { return g_download.error; }
int HttpDownloadGetState() { return g_download.state; }
const char* HttpDownloadGetRequest() { return g_download.request; }
long HttpDownloadContentLength() { return g_download.contentLength; }
long HttpDownloadBytesWritten() { return g_download.written; }
int64_t HttpDownloadLastModified() { return g_download.lastModified; }

// "a b&c" becomes "a%20b&c", or "a%20b%26c" with encodeAll. Without it, & and = stay, so a whole
// query string can be passed. When the buffer is full the output ends before the character that
// does not fit, so no escape is cut in half.
void UrlEncode(char* out, size_t size, const char* in, bool encodeAll) {
  if (!out || size == 0) return;
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in ? in : ""); *p; ++p) {
    const unsigned char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (!encodeAll && (c == '&' || c == '='));
    if (plain) {
      if (n + 1 >= size) break;
      out[n++] = char(c);
    } else {
      // An escape takes three characters and snprintf adds a zero as the fourth, so n + 3 must
      // still lie inside the buffer.
      if (n + 3 >= size) break;
      std::snprintf(out + n, 4, "%%%02x", unsigned(c));
      n += 3;
    }
  }
  out[n] = 0;
}

void UrlDecode(char* out, size_t size, const char* in) {
  if (!out || size == 0) return;
  auto hex = [](char c) { return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 0; };
  size_t n = 0;
  for (const char* p = in ? in : ""; *p && n + 1 < size; ++p) {
    char c = *p;
    // "%20" gives 2 * 16 + 0 = 32, a blank. A % with fewer than two characters after it is copied
    // as it stands, and an escape that gives zero ends the text.
    if (c == '%' && p[1] && p[2]) {
      c = char(hex(p[1]) * 16 + hex(p[2]));
      p += 2;
      if (!c) break;
    }
    out[n++] = c;
  }
  out[n] = 0;
}

// True only for a line that ended in CR LF and fitted. At the end of the file the result is false,
// though out may hold the text of an unfinished last line.
bool ReadCrlfLine(FILE* file, char* out, size_t size) {
  if (!out || size == 0) return false;
  size_t n = 0;
  out[0] = 0;
  if (!file) return false;
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    // Tested ahead of the size check below, so a line of exactly size - 1 characters still counts
    // as fitting.
    if (c == '\r') {
      const int next = std::fgetc(file);
      if (next == '\n') {
        out[n] = 0;
        return true;
      }
      // A lone CR is kept with the character after it.
      if (n + 1 < size) out[n++] = '\r';
      if (next == EOF) break;
      c = next;
    }
    if (n + 1 >= size) {
      // Full: the rest of the line up to its CR LF is skipped.
      int prev = c;
      for (int k = std::fgetc(file); k != EOF; prev = k, k = std::fgetc(file))
        if (prev == '\r' && k == '\n') break;
      out[n] = 0;
      return false;
    }
    out[n++] = char(c);
  }
  out[n] = 0;
  return false;
}

// Reads a pair from two lines, the key and then its value. An empty or incomplete key line gives
// false and an empty value without reading further; an empty value line after a good key still
// gives true.
bool ReadKeyValueLines(FILE* file, char* key, size_t keySize, char* value, size_t valueSize) {
  const bool gotKey = ReadCrlfLine(file, key, keySize);
  if (gotKey && key[0]) return ReadCrlfLine(file, value, valueSize);
  if (value && valueSize) value[0] = 0;
  return false;
}
