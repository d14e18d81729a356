// The one settings text format: "=section=" header lines and "key=value" lines, looked up
// without case. The first line of a text is never looked at, so texts we build start empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class SectionFile {
 public:
  // Largest file that Load reads; anything bigger behaves like a file without sections.
  static constexpr uint32_t kMaxFileSize = 10485760;

  SectionFile();                           // one empty line
  explicit SectionFile(const char* path);  // Load
  ~SectionFile();
  SectionFile(const SectionFile&) = delete;
  SectionFile& operator=(const SectionFile&) = delete;
  SectionFile(SectionFile&& other) noexcept;
  SectionFile& operator=(SectionFile&& other) noexcept;

  // Reads a disk file; true when it was read. A missing file becomes "File not found\n" and
  // one over kMaxFileSize "File too big\n", so every lookup fails with "Key not found".
  bool Load(const char* path);

  // The value into out (at most outSize - 1 characters and a terminator) and out back; or
  // null with the reason "Key not found", "End of Section" or "Section not found" in out.
  const char* GetString(const char* section, const char* key, char* out, size_t outSize) const;
  int GetInt(const char* section, const char* key) const;
  // The default only when the lookup ends with "Key not found".
  int GetIntDef(const char* section, const char* key, int def) const;
  bool GetBool(const char* section, const char* key) const;
  bool GetBoolDef(const char* section, const char* key, bool def) const;
  float GetFloat(const char* section, const char* key) const;

  void SetString(const char* section, const char* key, const char* value);
  void SetInt(const char* section, const char* key, int value);
  void SetBool(const char* section, const char* key, bool value);

  // False (and no change) when the offset lies beyond the text.
  bool InsertText(const char* text, uint32_t offset);
  // A copy of the bytes without carriage returns.
  void SetBuffer(const char* bytes, uint32_t count);
  // A copy of the bytes exactly as given (the journal's recorded texts).
  void SetText(const char* bytes, uint32_t count);

  // Writes the text with LF line ends; nothing happens when the file cannot be created.
  bool Save(const char* path) const;

  // The n-th line, counting from 0 at the first line and skipping lines that begin with "/".
  const char* GetLine(int n, char* out, size_t outSize) const;

  // The text; only the first `size` bytes belong to it. It is followed by a zero byte.
  char* data = nullptr;
  uint32_t size = 0;

 private:
  struct Lookup;
  void FindKey(const char* section, const char* key, Lookup* result, char* out, size_t outSize) const;
  bool Replace(uint32_t offset, uint32_t removeCount, const char* text, uint32_t textLength);
  uint32_t m_capacity = 0;
};

// One line of a stream: up to a line feed (dropped, as is a CR before it), the end of the
// stream, or size - 1 bytes (the rest of the line stays in the stream). Always terminated.
void ReadLine(FILE* stream, char* buffer, size_t size);

// The value of at most 8 hexadecimal digits; only 0-9 and lower-case a-f count.
uint32_t ParseHex(const char* text);
