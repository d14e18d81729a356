// A non-blocking HTTP/1.0 multipart form upload to port 80, polled every frame. The whole
// request is built in a temporary file first, so that its length and a boundary that does
// not occur in the content can be patched in; it is then sent in chunks, and the reply's
// body goes to a sink.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum HttpUploadState {
  HU_IDLE = 0,
  HU_RESOLVING = 1,
  HU_FINISHED = 2,
  HU_FAILED = 3,
  HU_NEXT_CHUNK = 4,
  HU_SENDING_CHUNK = 5,
  HU_SENT = 6,
  HU_WAIT_HEADER = 7,
  HU_RECEIVING = 8,
};

enum HttpChunkState { HC_SENT = 2, HC_FAILED = 3, HC_SENDING = 9, HC_RETRY_WAIT = 10 };

constexpr int kMaxUploadFields = 50;
constexpr int kMaxUploadFiles = 10;
constexpr int kUploadChunkSize = 5120;
constexpr int kUploadBoundaryLength = 12;

class HttpUpload {
 public:
  HttpUpload() = default;
  virtual ~HttpUpload();
  HttpUpload(const HttpUpload&) = delete;
  HttpUpload& operator=(const HttpUpload&) = delete;

  // 0 when busy; otherwise builds the request, opens the socket, starts the look-up and
  // answers the look-up's first answer (0 known, 1 pending, -1 failed). Counts above the
  // limits are cut.
  int Start(const char* const* fieldNames, const char* const* fieldValues, int fieldCount,
            const char* const* filePaths, const char* const* fileTypes, int fileCount, const char* host,
            const char* path, FILE* sink);
  // -1 failed, 0 busy, 1 finished.
  virtual int Poll();
  virtual void Close();
  virtual bool IsBusy() const { return state_ != HU_IDLE; }
  // Writes the bytes to the sink; a non-zero answer ends the upload as failed.
  virtual int OnData(const void* data, size_t elementSize, size_t count, FILE* sink);
  // 1 chunk done, 0 busy, -1 failed.
  int SendChunk(const char* data, int length);

  int State() const { return state_; }
  long TotalSent() const { return totalSent_; }
  long TotalReceived() const { return totalReceived_; }
  long RequestSize() const { return requestSize_; }
  const char* Boundary() const { return boundary_; }
  // The request as built (tests): read back from the request file.
  bool ReadRequest(char* out, size_t size, size_t* length);

 private:
  void ChooseBoundary();
  bool BodyHolds(const char* text, long bodyStart);
  void CloseSocket();

  int state_ = HU_IDLE;
  int chunkState_ = HC_SENDING;
  int32_t socket_ = -1;
  char host_[260] = "";
  FILE* request_ = nullptr;
  long requestSize_ = 0;
  char chunk_[kUploadChunkSize] = {};
  int chunkLength_ = 0;
  int chunkSent_ = 0;
  long totalSent_ = 0;
  long totalReceived_ = 0;
  long contentLength_ = 0;
  int retries_ = 0;
  float retryTime_ = 0;
  float stallDeadline_ = 0;
  FILE* sink_ = nullptr;
  int sinkAnswer_ = 0;
  char boundary_[kUploadBoundaryLength + 1] = "";
};

extern HttpUpload g_httpUpload;
