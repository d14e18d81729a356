/*
 * Sends form fields and files to a web server as one POST and passes the reply's body to a sink,
 * one small step per call. Start writes the whole request with zeros where the boundary and the
 * length belong, patches both in, opens the socket and begins the name look-up. Poll then moves
 * state_ from resolving, through chunk after chunk, to the reply, while SendChunk keeps a second,
 * smaller state for the chunk in hand. A finished or failed upload still counts as busy, so Close
 * must come before the next Start.
 */
#include "net/http_upload.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "app/log.h"
#include "net/http_transport.h"
#include "platform/files.h"

HttpUpload g_httpUpload;

namespace {

constexpr float kStallLimit = 60;
constexpr float kRetryWait = 0.05f;
// Counted per chunk, since Poll zeroes retries_ whenever it loads a new one.
constexpr int kMaxRetries = 99;
constexpr int kBlock = 10240;
// As long as kUploadBoundaryLength, because the real boundary is later written over it in place
// and no other byte may move.
const char kBoundaryHolder[] = "000000000000";

int32_t LastError() {
  const http::Transport& t = http::GetTransport();
  return t.lastError ? t.lastError() : 0;
}

// The request as it is written: texts, remembered places for the boundary, file contents.
struct RequestWriter {
  FILE* f;
  // File offsets of the placeholders: one in the header, one per part and one at the end, so two
  // fields and one file give five.
  std::vector<long> boundaryPlaces;
  void Text(const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }
  void Boundary() {
    boundaryPlaces.push_back(std::ftell(f));
    Text(kBoundaryHolder);
  }
  void Line(const std::string& s) { Text(s + "\r\n"); }
  void PartStart() {
    Text("--");
    Boundary();
    Text("\r\n");
  }
};

// Compares by length, so zero bytes in binary content do not end the search. A block shorter than
// the text gives -1.
long Find(const char* block, long length, const char* text) {
  const long n = long(std::strlen(text));
  for (long i = 0; i + n <= length; ++i)
    if (std::memcmp(block + i, text, size_t(n)) == 0) return i;
  return -1;
}

}  // namespace

HttpUpload::~HttpUpload() { Close(); }

void HttpUpload::CloseSocket() {
  const http::Transport& t = http::GetTransport();
  if (socket_ != -1 && t.close) t.close(socket_);
  socket_ = -1;
}

void HttpUpload::Close() {
  // The state is tested too: a finished upload may hold neither file nor socket and must still go
  // back to idle.
  if (state_ == HU_IDLE && !request_ && socket_ == -1) return;
  if (request_) std::fclose(request_);
  request_ = nullptr;
  CloseSocket();
  state_ = HU_IDLE;
}

int HttpUpload::OnData(const void* data, size_t elementSize, size_t count, FILE* sink) {
  if (sink && count) std::fwrite(data, elementSize, count, sink);
  return 0;
}

// Draws twelve different letters, drawing again on a repeat. The closing zero matters, as
// BodyHolds measures the text with strlen.
void HttpUpload::ChooseBoundary() {
  for (int i = 0; i < kUploadBoundaryLength; ++i) {
    char c;
    bool taken;
    do {
      c = char('a' + Rand() % 26);
      taken = false;
      for (int k = 0; k < i; ++k) taken |= boundary_[k] == c;
    } while (taken);
    boundary_[i] = c;
  }
  boundary_[kUploadBoundaryLength] = 0;
}

// Whether the body holds the text anywhere (read back in blocks that overlap by its length).
bool HttpUpload::BodyHolds(const char* text, long bodyStart) {
  const long n = long(std::strlen(text));
  std::vector<char> block(size_t(kBlock + n));
  long at = bodyStart;
  while (at < requestSize_) {
    if (std::fseek(request_, at, SEEK_SET) != 0) return false;
    const long got = long(std::fread(block.data(), 1, block.size(), request_));
    if (got < n) return false;
    if (Find(block.data(), got, text) >= 0) return true;
    // Steps back n - 1 bytes so that a match across two blocks is found. With n = 12 a full block
    // is 10252 bytes and the next starts 10241 further on.
    at += got - n + 1;
  }
  return false;
}

int HttpUpload::Start(const char* const* fieldNames, const char* const* fieldValues, int fieldCount,
                      const char* const* filePaths, const char* const* fileTypes, int fileCount,
                      const char* host, const char* path, FILE* sink) {
  // 1.
  if (state_ != HU_IDLE) return 0;
  Close();
  totalSent_ = totalReceived_ = contentLength_ = 0;
  retries_ = 0;
  sinkAnswer_ = 0;
  sink_ = sink;
  std::snprintf(host_, sizeof host_, "%s", host ? host : "");
  fieldCount = std::clamp(fieldCount, 0, kMaxUploadFields);
  fileCount = std::clamp(fileCount, 0, kMaxUploadFiles);
  // Missing arrays count as empty lists, while a null entry inside an array becomes an empty text
  // below.
  if (!fieldNames || !fieldValues) fieldCount = 0;
  if (!filePaths || !fileTypes) fileCount = 0;

  // 2.
  request_ = plat::OpenTempFile();
  if (!request_) {
    ErrorLog("ERROR FU cannot make the request file\n");
    return -1;
  }
  RequestWriter w{request_, {}};
  w.Line(std::string("POST http://") + host_ + (path ? path : "") + " HTTP/1.0");
  w.Line("User-Agent: RMOnline/2.2");
  w.Text("Content-Length: ");
  const long lengthPlace = std::ftell(request_);
  w.Line("000000000");
  w.Text("Content-type: multipart/form-data, boundary=");
  w.Boundary();
  w.Text("\r\n");
  w.Line("");
  // Content-Length counts from here, after the blank line that ends the header.
  const long bodyStart = std::ftell(request_);
  for (int i = 0; i < fieldCount; ++i) {
    w.PartStart();
    w.Line(std::string("content-disposition: form-data; name=\"") + (fieldNames[i] ? fieldNames[i] : "") + "\"");
    w.Line("");
    w.Line(fieldValues[i] ? fieldValues[i] : "");
  }
  for (int i = 0; i < fileCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "file%03d", i);
    w.PartStart();
    w.Line(std::string("Content-disposition: file; name=\"") + name + "\"; filename=\"" +
           (filePaths[i] ? filePaths[i] : "") + "\"");
    w.Line(std::string("Content-Type: ") + (fileTypes[i] ? fileTypes[i] : ""));
    w.Line("Content-Transfer-Encoding: binary");
    w.Line("");
    // A file that cannot be opened leaves a part with headers and no content; the upload goes on.
    if (FILE* in = filePaths[i] ? plat::OpenFile(filePaths[i], "rb") : nullptr) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, request_);
      std::fclose(in);
    }
    w.Line("");
  }
  w.Text("--");
  w.Boundary();
  w.Text("--");
  requestSize_ = std::ftell(request_);
  // The stream's error flag stays set after a failed write, so this one test covers the writes
  // above.
  if (std::ferror(request_)) {
    ErrorLog("ERROR FU the request file could not be written\n");
    Close();
    return -1;
  }

  // 3.
  do ChooseBoundary();
  while (BodyHolds(boundary_, bodyStart));

  // 4.
  char length[16];
  // Exactly nine digits, to cover the nine zeros: a body of 1234 bytes gives 000001234. The
  // boundary search came first, while the placeholders were still zeros and could not match.
  std::snprintf(length, sizeof length, "%09ld", requestSize_ - bodyStart);
  std::fseek(request_, lengthPlace, SEEK_SET);
  std::fwrite(length, 1, 9, request_);
  for (long place : w.boundaryPlaces) {
    std::fseek(request_, place, SEEK_SET);
    std::fwrite(boundary_, 1, kUploadBoundaryLength, request_);
  }
  std::fflush(request_);
  // Poll reads the chunks from the current position, so the file must be rewound after patching.
  std::fseek(request_, 0, SEEK_SET);

  // 5.
  const http::Transport& t = http::GetTransport();
  socket_ = t.openTcp ? t.openTcp() : -1;
  if (socket_ == -1) {
    ErrorLog("ERROR FU %d ret %d\n", 268, LastError());
    Close();
    return -1;
  }
  if (!t.setKeepAlive || t.setKeepAlive(socket_) != 0) {
    ErrorLog("ERROR FU %d ret %d\n", 268, LastError());
    Close();
    return -1;
  }
  if (!t.setNonBlocking || t.setNonBlocking(socket_) != 0) {
    ErrorLog("ERROR FU %d ret %d\n", 281, LastError());
    Close();
    return -1;
  }
  // 6.
  uint32_t address = 0;
  // The answer only goes to the caller. Even after -1 the state becomes resolving, and the next
  // Poll asks again and decides.
  const int answer = t.lookUp ? t.lookUp(host_, &address, 1) : -1;
  state_ = HU_RESOLVING;
  return answer;
}

// Makes at most one send per call. While the socket is not writable it answers 0 until
// stallDeadline_ has passed, then -1.
int HttpUpload::SendChunk(const char* data, int length) {
  const float now = GetGameTime();
  // 1.
  if (chunkState_ == HC_RETRY_WAIT) {
    if (!(now > retryTime_)) return 0;
    chunkState_ = HC_SENDING;
    stallDeadline_ = now + kStallLimit;
  }
  // 2.
  if (chunkState_ == HC_SENT) return 1;
  if (chunkState_ == HC_FAILED) return -1;
  if (chunkState_ != HC_SENDING) return 0;
  // 3.
  const http::Transport& t = http::GetTransport();
  const int32_t writable = t.pollWritable ? t.pollWritable(socket_) : -1;
  if (writable > 0) {
    stallDeadline_ = now + kStallLimit;
    // The end is noticed one call after the last byte: 5120 bytes sent as 3000 and 2120 need a
    // third call to answer 1.
    if (chunkSent_ >= length) {
      chunkState_ = HC_SENT;
      return 1;
    }
    const int32_t n = t.send ? t.send(socket_, data + chunkSent_, length - chunkSent_) : -1;
    if (n < 0) {
      const int32_t e = LastError();
      // Would-block keeps the state, so the same bytes are offered at the next call; try-again
      // waits kRetryWait first and uses up a retry.
      if (e == http::kErrWouldBlock) return 0;
      if (e == http::kErrTryAgain && retries_ < kMaxRetries) {
        ++retries_;
        chunkState_ = HC_RETRY_WAIT;
        retryTime_ = now + kRetryWait;
        return 0;
      }
      chunkState_ = HC_FAILED;
      ErrorLog("ERROR FU %d ret %d\n", 373, e);
      return -1;
    }
    chunkSent_ += n;
    totalSent_ += n;
    return 0;
  }
  // 4.
  return now > stallDeadline_ ? -1 : 0;
}

int HttpUpload::Poll() {
  const http::Transport& t = http::GetTransport();
  switch (state_) {
    case HU_IDLE:
      return -1;
    case HU_RESOLVING: {
      uint32_t address = 0;
      const int32_t found = t.lookUp ? t.lookUp(host_, &address, 0) : -1;
      if (found < 0) {
        state_ = HU_FAILED;
        ErrorLog("FU dns timeout %d\n", 414);
        return -1;
      }
      if (found == 1) return 0;
      if (!t.connect || t.connect(socket_, address, 80) != 0) {
        const int32_t e = LastError();
        // A non-blocking connect normally reports would-block while it is under way, so that
        // counts as success here.
        if (e != http::kErrWouldBlock) {
          ErrorLog("ERROR FU %d ret %d\n", 436, e);
          state_ = HU_FAILED;
          return -1;
        }
      }
      state_ = HU_NEXT_CHUNK;
      return 0;
    }
    case HU_NEXT_CHUNK:
    case HU_SENDING_CHUNK: {
      if (state_ == HU_NEXT_CHUNK) {
        // A request of 12000 bytes goes out as 5120, 5120 and 1760; the next read gives 0, which
        // closes the file and turns to the reply.
        chunkLength_ = request_ ? int(std::fread(chunk_, 1, sizeof chunk_, request_)) : 0;
        if (chunkLength_ <= 0) {
          if (request_) std::fclose(request_);
          request_ = nullptr;
          state_ = HU_SENT;
          return 0;
        }
        chunkSent_ = 0;
        chunkState_ = HC_SENDING;
        retries_ = 0;
        retryTime_ = 0;
        stallDeadline_ = GetGameTime() + kStallLimit;
        state_ = HU_SENDING_CHUNK;
      }
      const int r = SendChunk(chunk_, chunkLength_);
      if (r < 0) {
        state_ = HU_FAILED;
        return -1;
      }
      if (r == 1) state_ = HU_NEXT_CHUNK;
      return 0;
    }
    case HU_SENT:
    case HU_WAIT_HEADER:
    case HU_RECEIVING: {
      if (state_ == HU_SENT) state_ = HU_WAIT_HEADER;
      // Shared by all uploads, which works because its bytes are used up before Poll returns.
      static char block[kBlock];
      const int32_t got = t.recv ? t.recv(socket_, block, kBlock) : -1;
      if (got < 0) {
        const int32_t e = LastError();
        if (e == http::kErrWouldBlock) return 0;
        state_ = HU_FAILED;
        ErrorLog("ERROR FU %d ret %d\n", 506, e);
        return -1;
      }
      if (got == 0) {
        Close();
        // Set after Close, which would otherwise leave the state idle and make the next Poll
        // answer -1.
        state_ = HU_FINISHED;
        return 1;
      }
      long bodyAt = 0;
      if (state_ == HU_WAIT_HEADER) {
        // The version takes three characters, so the status starts at offset 8. The length test
        // comes first and keeps both compares inside the received bytes.
        if (got < 12 || std::memcmp(block, "HTTP/", 5) != 0 || std::memcmp(block + 8, " 200", 4) != 0) {
          char status[8] = "";
          // Logs up to seven characters after the slash: "HTTP/1.0 404" gives "1.0 404".
          const int n = got > 5 ? std::min(7, int(got) - 5) : 0;
          std::memcpy(status, block + 5, size_t(std::max(n, 0)));
          ErrorLog("ERROR FU %d %s\n", 525, status);
          Close();
          state_ = HU_FAILED;
          return -1;
        }
        const long end = Find(block, got, "\r\n\r\n");
        // The search stops at the blank line, so the same words in the body are not taken for the
        // header.
        const long lengthAt = Find(block, end < 0 ? got : end, "Content-Length: ");
        if (lengthAt >= 0) {
          contentLength_ = std::strtol(std::string(block + lengthAt + 16, block + (end < 0 ? got : end)).c_str(), nullptr, 10);
        } else {
          ErrorLog("ERROR: contentlength not found\n");
        }
        if (end < 0) {
          ErrorLog("ERROR: FU %d fu offset>ret\n", 552);
          bodyAt = got;
        } else {
          bodyAt = end + 4;
        }
      }
      // Without a sink the 200 answer is enough, and the body is not read.
      if (!sink_) {
        Close();
        state_ = HU_FINISHED;
        return 1;
      }
      // The first block passes on only what follows the header; later blocks have bodyAt 0 and go
      // whole.
      const int answer = OnData(block + bodyAt, 1, size_t(got - bodyAt), sink_);
      if (answer != 0) {
        sinkAnswer_ = answer;
        state_ = HU_FAILED;
        return -1;
      }
      totalReceived_ += got - bodyAt;
      state_ = HU_RECEIVING;
      return 0;
    }
    case HU_FINISHED:
      return 1;
    default:
      return -1;
  }
}

bool HttpUpload::ReadRequest(char* out, size_t size, size_t* length) {
  if (!request_ || !out) return false;
  const long at = std::ftell(request_);
  std::fseek(request_, 0, SEEK_SET);
  *length = std::fread(out, 1, size, request_);
  // Puts the position back, so reading the request between two polls does not disturb the sending.
  std::fseek(request_, at, SEEK_SET);
  return true;
}
