#include "services/section_file.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/files.h"

namespace {

constexpr size_t kNameLimit = 255;   // names are compared on at most this many characters
constexpr size_t kLineLimit = 255;   // a key line we build, its line feed included
constexpr size_t kLookupBuffer = 260;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool NameEquals(const char* text, size_t length, const char* name) {
  size_t a = length < kNameLimit ? length : kNameLimit;
  size_t b = strnlen(name, kNameLimit);
  if (a != b) return false;
  for (size_t i = 0; i < a; ++i)
    if (LowerAscii(text[i]) != LowerAscii(name[i])) return false;
  return true;
}

bool EqualsNoCase(const char* a, const char* b) {
  while (*a && *b && LowerAscii(*a) == LowerAscii(*b)) ++a, ++b;
  return *a == 0 && *b == 0;
}

void CopyOut(char* out, size_t outSize, const char* text, size_t length) {
  if (!out || outSize == 0) return;
  if (length > outSize - 1) length = outSize - 1;
  std::memcpy(out, text, length);
  out[length] = 0;
}

void Reason(char* out, size_t outSize, const char* text) { CopyOut(out, outSize, text, std::strlen(text)); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal integer after optional white space and sign; 0 when there is none.
int ParseInt(const char* s) {
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  while (IsDigit(*s)) {
    if (v < int64_t(1) << 40) v = v * 10 + (*s - '0');
    ++s;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(v);
}

// The leading decimal number (sign, fraction, exponent); 0 when there is none. Independent
// of the locale, and neither hexadecimal nor "inf" or "nan" count as numbers.
float ParseFloat(const char* s) {
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  const char* start = s;
  const char* p = s;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return 0.0f;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  double v = 0;
  auto r = std::from_chars(start, p, v, std::chars_format::general);
  if (r.ec != std::errc()) v = 0;
  float f;
  if (v > std::numeric_limits<float>::max())
    f = std::numeric_limits<float>::infinity();
  else
    f = float(v);
  return negative ? -f : f;
}

}  // namespace

struct SectionFile::Lookup {
  bool found = false;
  uint32_t valueStart = 0, valueEnd = 0;
  bool sectionFound = false;
  uint32_t headerLineEnd = 0;  // offset of the header's line feed, or size without one
};

SectionFile::SectionFile() { SetText("\n", 1); }

SectionFile::SectionFile(const char* path) { Load(path); }

SectionFile::~SectionFile() { std::free(data); }

SectionFile::SectionFile(SectionFile&& other) noexcept
    : data(other.data), size(other.size), m_capacity(other.m_capacity) {
  other.data = nullptr;
  other.size = other.m_capacity = 0;
}

SectionFile& SectionFile::operator=(SectionFile&& other) noexcept {
  if (this != &other) {
    std::free(data);
    data = other.data;
    size = other.size;
    m_capacity = other.m_capacity;
    other.data = nullptr;
    other.size = other.m_capacity = 0;
  }
  return *this;
}

bool SectionFile::Load(const char* path) {
  FILE* f = plat::OpenFile(path, "rb");
  if (!f) {
    SetText("File not found\n", 15);
    return false;
  }
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length < 0 || uint64_t(length) > kMaxFileSize || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    SetText("File too big\n", 13);
    return false;
  }
  char* buffer = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
  if (!buffer) {
    std::fclose(f);
    SetText("File too big\n", 13);
    return false;
  }
  size_t got = length ? std::fread(buffer, 1, size_t(length), f) : 0;
  std::fclose(f);
  // Files made on Windows end their lines with CR LF.
  got = plat::DropCarriageReturns(buffer, got);
  buffer[got] = 0;
  std::free(data);
  data = buffer;
  size = uint32_t(got);
  m_capacity = uint32_t(length) + 1;
  return true;
}

void SectionFile::SetText(const char* bytes, uint32_t count) {
  char* buffer = static_cast<char*>(std::calloc(size_t(count) + 1, 1));
  if (!buffer) return;
  if (count) std::memcpy(buffer, bytes, count);
  std::free(data);
  data = buffer;
  size = count;
  m_capacity = count + 1;
}

void SectionFile::SetBuffer(const char* bytes, uint32_t count) {
  char* buffer = static_cast<char*>(std::calloc(size_t(count) + 1, 1));
  if (!buffer) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[i] != '\r') buffer[kept++] = bytes[i];
  std::free(data);
  data = buffer;
  size = kept;
  m_capacity = count + 1;
}

bool SectionFile::Replace(uint32_t offset, uint32_t removeCount, const char* text, uint32_t textLength) {
  if (offset > size || removeCount > size - offset) return false;
  uint64_t newSize = uint64_t(size) - removeCount + textLength;
  if (newSize + 1 > std::numeric_limits<uint32_t>::max()) return false;
  if (newSize + 1 > m_capacity) {
    uint64_t want = newSize + 1 + newSize / 2 + 64;
    if (want > std::numeric_limits<uint32_t>::max()) want = newSize + 1;
    char* grown = static_cast<char*>(std::realloc(data, size_t(want)));
    if (!grown) return false;
    data = grown;
    m_capacity = uint32_t(want);
  }
  uint32_t tail = size - offset - removeCount;
  std::memmove(data + offset + textLength, data + offset + removeCount, tail);
  if (textLength) std::memcpy(data + offset, text, textLength);
  size = uint32_t(newSize);
  data[size] = 0;
  return true;
}

bool SectionFile::InsertText(const char* text, uint32_t offset) {
  size_t n = std::strlen(text);
  if (n > std::numeric_limits<uint32_t>::max()) return false;
  return Replace(offset, 0, text, uint32_t(n));
}

void SectionFile::FindKey(const char* section, const char* key, Lookup* result, char* out,
                          size_t outSize) const {
  auto lineEnd = [this](uint32_t pos) {
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    return nl ? uint32_t(static_cast<const char*>(nl) - data) : size;
  };
  auto nextLine = [this](uint32_t end) { return end < size ? end + 1 : size; };
  auto findEquals = [this](uint32_t from, uint32_t to) -> int64_t {
    const void* eq = std::memchr(data + from, '=', to - from);
    return eq ? int64_t(static_cast<const char*>(eq) - data) : -1;
  };

  if (!data || size == 0) {
    Reason(out, outSize, "Key not found");
    return;
  }
  // The first line is never looked at.
  uint32_t pos = nextLine(lineEnd(0));
  bool matched = false;
  uint32_t end = 0;
  while (pos < size) {
    end = lineEnd(pos);
    if (data[pos] == '=') {
      // The name runs to the next "=" on the same line; a header without one matches nothing.
      int64_t close = findEquals(pos + 1, end);
      if (close >= 0 && NameEquals(data + pos + 1, size_t(close - (pos + 1)), section)) {
        matched = true;
        break;
      }
      Reason(out, outSize, "Section not found");
    }
    pos = nextLine(end);
  }
  if (!matched) {
    Reason(out, outSize, "Key not found");
    return;
  }
  result->sectionFound = true;
  result->headerLineEnd = end;

  for (pos = nextLine(end); pos < size; pos = nextLine(end)) {
    end = lineEnd(pos);
    if (data[pos] == '=') {
      Reason(out, outSize, "End of Section");
      return;
    }
    int64_t eq = findEquals(pos, end);
    if (eq < 0) continue;
    if (NameEquals(data + pos, size_t(eq - pos), key)) {
      result->found = true;
      result->valueStart = uint32_t(eq + 1);
      result->valueEnd = end;
      CopyOut(out, outSize, data + eq + 1, end - uint32_t(eq + 1));
      return;
    }
    Reason(out, outSize, "Key not found");
  }
}

const char* SectionFile::GetString(const char* section, const char* key, char* out, size_t outSize) const {
  Lookup lookup;
  FindKey(section, key, &lookup, out, outSize);
  return lookup.found ? out : nullptr;
}

int SectionFile::GetInt(const char* section, const char* key) const {
  char buffer[kLookupBuffer] = "";
  return GetString(section, key, buffer, sizeof buffer) ? ParseInt(buffer) : 0;
}

int SectionFile::GetIntDef(const char* section, const char* key, int def) const {
  char buffer[kLookupBuffer] = "";
  if (GetString(section, key, buffer, sizeof buffer)) return ParseInt(buffer);
  return EqualsNoCase(buffer, "key not found") ? def : 0;
}

bool SectionFile::GetBool(const char* section, const char* key) const { return GetInt(section, key) != 0; }

bool SectionFile::GetBoolDef(const char* section, const char* key, bool def) const {
  return GetIntDef(section, key, def ? 1 : 0) != 0;
}

float SectionFile::GetFloat(const char* section, const char* key) const {
  char buffer[kLookupBuffer] = "";
  return GetString(section, key, buffer, sizeof buffer) ? ParseFloat(buffer) : 0.0f;
}

void SectionFile::SetString(const char* section, const char* key, const char* value) {
  Lookup lookup;
  char old[kNameLimit + 1] = "";
  FindKey(section, key, &lookup, old, sizeof old);
  size_t valueLength = strnlen(value, kNameLimit);
  if (lookup.found) {
    // The whole old value goes, however long it was.
    Replace(lookup.valueStart, lookup.valueEnd - lookup.valueStart, value, uint32_t(valueLength));
    return;
  }
  std::string line = std::string(key) + "=" + std::string(value, valueLength);
  if (line.size() > kLineLimit - 1) line.resize(kLineLimit - 1);
  line += '\n';
  uint32_t at;
  std::string text;
  if (lookup.sectionFound) {
    at = lookup.headerLineEnd < size ? lookup.headerLineEnd + 1 : size;
    text = line;
  } else {
    at = size;
    text = "=" + std::string(section) + "=\n" + line;
  }
  // New lines must start on a line of their own.
  if (at == 0 || data[at - 1] != '\n') text.insert(text.begin(), '\n');
  Replace(at, 0, text.data(), uint32_t(text.size()));
}

void SectionFile::SetInt(const char* section, const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetString(section, key, text);
}

void SectionFile::SetBool(const char* section, const char* key, bool value) {
  SetString(section, key, value ? "1" : "0");
}

bool SectionFile::Save(const char* path) const { return plat::WriteWholeFile(path, data, size); }

const char* SectionFile::GetLine(int n, char* out, size_t outSize) const {
  if (n < 0) return nullptr;
  int counted = 0;
  uint32_t pos = 0;
  while (pos < size) {
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    uint32_t end = nl ? uint32_t(static_cast<const char*>(nl) - data) : size;
    if (data[pos] != '/') {
      if (counted == n) {
        CopyOut(out, outSize, data + pos, end - pos);
        return out;
      }
      ++counted;
    }
    pos = end < size ? end + 1 : size;
  }
  return nullptr;
}

void ReadLine(FILE* stream, char* buffer, size_t size) {
  if (size == 0) return;
  size_t stored = 0;
  while (stored < size - 1) {
    int c = std::getc(stream);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(stream);
      if (next == '\n') break;
      if (next != EOF) std::ungetc(next, stream);
    } else if (c == '\n') {
      break;
    }
    buffer[stored++] = char(c);
  }
  buffer[stored] = 0;
}

uint32_t ParseHex(const char* text) {
  uint32_t v = 0;
  for (int i = 0; i < 8 && text[i]; ++i) {
    v <<= 4;
    char c = text[i];
    if (c >= '0' && c <= '9')
      v += uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      v += uint32_t(c - 'a' + 10);
  }
  return v;
}
