/*
 * Turns paths written for a case-insensitive file system into ones that exist on this one, and
 * builds reading, writing, listing and removal on top of that. Backslashes become slashes first.
 * Reads and queries then go through ResolveCaseInsensitive, which walks the path one component at
 * a time, while writes go through WritePath, which lets the file itself be absent. Nothing is
 * cached between calls, so each result reflects the disk at that moment. Failure comes back as a
 * return value: false, null, an empty list or a number such as -1.
 */
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace plat {

namespace {

// Folds A to Z only, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// through unchanged and must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool Exists(const std::string& p) {
  struct stat st;
  // stat follows symbolic links, so a link to nothing counts as absent, and a folder counts as
  // present.
  return ::stat(p.c_str(), &st) == 0;
}

// Finds the entry of dir whose name equals name without case; the sorted first match wins.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  std::vector<std::string> hits;
  while (struct dirent* e = readdir(d)) {
    if (EqualNoCase(name, e->d_name)) hits.emplace_back(e->d_name);
  }
  closedir(d);
  if (hits.empty()) return false;
  // readdir gives no fixed order, so sorting makes the choice repeatable: of "data" and "Data",
  // "Data" wins because capitals sort first.
  std::sort(hits.begin(), hits.end());
  *found = hits.front();
  return true;
}

}  // namespace

std::string NormalizeSeparators(const std::string& path) {
  std::string s = path;
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool IsSafeRelativePath(const std::string& path) {
  std::string s = NormalizeSeparators(path);
  if (s.empty()) return false;
  if (s[0] == '/') return false;
  if (s.size() >= 2 && s[1] == ':') return false;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    // The whole component must be two dots: "a/../b" is refused, while "a..b" passes.
    if (s.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// An exact path returns at once. Otherwise the path is rebuilt from the left, keeping each
// component that exists as spelled and scanning the folder for the others, so "Data/MAP.dat" can
// become "data/map.dat".
std::string ResolveCaseInsensitive(const std::string& path) {
  std::string s = NormalizeSeparators(path);
  if (s.empty() || Exists(s)) return s;
  std::string resolved;
  size_t start = 0;
  if (s[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start < s.size()) {
    size_t end = s.find('/', start);
    bool last = end == std::string::npos;
    if (last) end = s.size();
    std::string comp = s.substr(start, end - start);
    std::string base = resolved;
    std::string next;
    // Doubled slashes and "." components add nothing and drop out of the rebuilt path.
    if (comp.empty() || comp == ".") {
      next = base;
    } else {
      std::string candidate = base.empty() ? comp : (base == "/" ? "/" + comp : base + "/" + comp);
      if (Exists(candidate)) {
        next = candidate;
      } else {
        std::string match;
        // One component without a match abandons the walk, and the caller gets the full normalised
        // path, not a half-resolved one.
        if (!FindNoCase(base.empty() ? "." : base, comp, &match)) return s;
        next = base.empty() ? match : (base == "/" ? "/" + match : base + "/" + match);
      }
    }
    resolved = next;
    start = end + 1;
  }
  return resolved.empty() ? s : resolved;
}

// Where a write goes: the file name kept (or an existing file's own spelling of it), the
// folder found without case.
static std::string WritePath(const std::string& path) {
  std::string s = NormalizeSeparators(path);
  size_t slash = s.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string dir = ResolveCaseInsensitive(s.substr(0, slash));
    std::string name = s.substr(slash + 1);
    std::string existing;
    // An exact name wins. Failing that, a file that differs only in case is reused, so saving
    // "out/SAVE.DAT" replaces "out/save.dat" instead of adding a twin.
    if (!Exists(dir + "/" + name) && FindNoCase(dir, name, &existing)) name = existing;
    s = dir + "/" + name;
  }
  return s;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  std::string s = NormalizeSeparators(path);
  // "r+b" also counts as reading, so it takes the fallback and does not create a file.
  bool reading = mode[0] == 'r';
  if (reading) {
    FILE* f = std::fopen(s.c_str(), mode);
    if (f) return f;
    std::string r = ResolveCaseInsensitive(s);
    if (r == s) return nullptr;
    return std::fopen(r.c_str(), mode);
  }
  return std::fopen(WritePath(s).c_str(), mode);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, size_t maxSize) {
  FILE* f = OpenFile(path, "rb");
  if (!f) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long len = std::ftell(f);
    // The size is checked before the resize, so an oversized file costs no memory.
    if (len >= 0 && size_t(len) <= maxSize && std::fseek(f, 0, SEEK_SET) == 0) {
      out->resize(size_t(len));
      ok = len == 0 || std::fread(out->data(), 1, size_t(len), f) == size_t(len);
    }
  }
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  // The new content goes to a file beside the old one and replaces it only when it is
  // wholly written, so a full disk or a crash never leaves half a file.
  const std::string target = WritePath(path);
  const std::string part = target + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fflush hands the stdio buffer to the kernel and fsync then pushes it to disk, both before the
  // rename. With ok on the right of each &&, every call runs even after a failure, so the file is
  // closed regardless.
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(part.c_str(), target.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// The write index never passes the read index, so one buffer is enough. "a\r\nb\r" (5 characters)
// becomes "a\nb\r" (4): the lone CR stays. No terminator is written.
size_t DropCarriageReturns(char* text, size_t length) {
  size_t w = 0;
  for (size_t r = 0; r < length; ++r) {
    if (text[r] == '\r' && r + 1 < length && text[r + 1] == '\n') continue;
    text[w++] = text[r];
  }
  return w;
}

bool GlobMatchNoCase(const char* p, const char* n) {
  while (*p) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      // Tries the rest of the pattern at each remaining position. For "*.txt" and "a.b.TXT" the
      // first dot fails at 'b' and the second one matches. The empty tail needs no try, since the
      // rest still wants a character.
      for (; *n; ++n)
        if (GlobMatchNoCase(p, n)) return true;
      return false;
    }
    if (!*n) return false;
    if (*p != '?' && LowerAscii(*p) != LowerAscii(*n)) return false;
    ++p;
    ++n;
  }
  return *n == 0;
}

std::vector<std::string> ListDir(const std::string& dir, const std::string& glob, bool wantDirs) {
  std::vector<std::string> names;
  std::string d = ResolveCaseInsensitive(dir.empty() ? "." : dir);
  DIR* h = opendir(d.c_str());
  if (!h) return names;
  while (struct dirent* e = readdir(h)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!GlobMatchNoCase(glob.c_str(), e->d_name)) continue;
    struct stat st;
    std::string full = d + "/" + e->d_name;
    // A dangling link, or an entry removed since readdir returned it, is skipped and does not fail
    // the listing.
    if (::stat(full.c_str(), &st) != 0) continue;
    bool isDir = S_ISDIR(st.st_mode);
    if (wantDirs ? !isDir : !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name);
  }
  closedir(h);
  std::sort(names.begin(), names.end());
  return names;
}

bool FileExists(const std::string& path) { return Exists(ResolveCaseInsensitive(path)); }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(ResolveCaseInsensitive(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long long FileSize(const std::string& path) {
  struct stat st;
  if (::stat(ResolveCaseInsensitive(path).c_str(), &st) != 0) return -1;
  return (long long)st.st_size;
}

bool RemoveFile(const std::string& path) {
  std::string s = NormalizeSeparators(path);
  if (::unlink(s.c_str()) == 0) return true;
  // The folder scan runs only after the exact name could not be removed.
  std::string r = ResolveCaseInsensitive(s);
  return r != s && ::unlink(r.c_str()) == 0;
}

bool MakeDir(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(NormalizeSeparators(path), ec);
  // create_directories returns false for a folder that already exists, so success is judged by the
  // error code.
  return !ec;
}

bool SetFileTime(const std::string& path, int64_t unixTime) {
  struct timeval tv[2];
  tv[0].tv_sec = tv[1].tv_sec = time_t(unixTime);
  tv[0].tv_usec = tv[1].tv_usec = 0;
  return ::utimes(ResolveCaseInsensitive(path).c_str(), tv) == 0;
}

int64_t FileModifiedTime(const std::string& path) {
  struct stat st;
  if (::stat(ResolveCaseInsensitive(path).c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtime);
}

std::string CurrentDir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

FILE* OpenTempFile() {
  // mkstemp writes the chosen name into this array, so it must be modifiable.
  char name[] = "./rmtmpXXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) return nullptr;
  ::unlink(name);
  FILE* f = ::fdopen(fd, "w+b");
  // After a successful fdopen the stream owns the descriptor; only on failure is it closed here.
  if (!f) ::close(fd);
  return f;
}

}  // namespace plat
