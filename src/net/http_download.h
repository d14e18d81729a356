// A small non-blocking HTTP/1.0 client that fetches one document from port 80 into a local
// file while the game keeps drawing: started once, then polled every frame. Also the URL
// escapes and the CR LF line readers used with such documents.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum HttpDownloadState {
  HD_IDLE = 0,
  HD_RESOLVING = 1,
  HD_RETRY_WAIT = 2,
  HD_SENDING = 3,
  HD_WAIT_HEADER = 4,
  HD_RECEIVING = 5,
  HD_FINISHED = 6,
  HD_FAILED = 7,
  HD_NOT_MODIFIED = 8,
};

// Aborts a download in progress and begins a new one. On a socket failure it logs and stays
// idle, so the next poll answers -1.
void HttpDownloadStart(const char* localFile, const char* host, const char* path);
// -1 failed, 0 busy, 1 finished, 304 not modified.
int HttpDownloadPoll(float dt);
void HttpDownloadClose();
// The translated text of the last failure that has one, else null.
const char* HttpDownloadGetError();

// For tests: the state, the request text, and the reply's header values.
int HttpDownloadGetState();
const char* HttpDownloadGetRequest();
long HttpDownloadContentLength();
long HttpDownloadBytesWritten();
int64_t HttpDownloadLastModified();  // 0 when the reply had none

// Letters and digits stay; '&' and '=' stay unless encodeAll; every other byte becomes
// "%" and two lower-case hex digits. The result is cut to fit `size`.
void UrlEncode(char* out, size_t size, const char* in, bool encodeAll);
// "%" and the two characters after it become the byte they give (lower-case hex digits;
// anything else counts as 0); a decoded zero byte ends the text.
void UrlDecode(char* out, size_t size, const char* in);

// One line ended by CR LF (true, without the CR LF). A CR not followed by LF is kept with the
// character after it. At the end of the file, or when size - 1 characters are stored (the
// rest of the line skipped), false with what was read.
bool ReadCrlfLine(FILE* file, char* out, size_t size);
// A non-empty key line, then its value line: true when both were read.
bool ReadKeyValueLines(FILE* file, char* key, size_t keySize, char* value, size_t valueSize);
