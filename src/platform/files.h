// Files and folders. The data was made on a case-insensitive file system, so opening a
// file falls back to a case-insensitive match of each component; listings are sorted.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// '\\' becomes '/'.
std::string NormalizeSeparators(const std::string& path);

// A path from data, a player file, the command line or the network: relative, no ".."
// component, no drive letter. Backslashes count as separators.
bool IsSafeRelativePath(const std::string& path);

// The existing file or folder that the path names, matching each component without case
// when the exact one is missing; the normalised path itself when nothing matches.
std::string ResolveCaseInsensitive(const std::string& path);

// fopen with the case-insensitive fallback (for writing: of the folder part).
FILE* OpenFile(const std::string& path, const char* mode);

// Reads a whole file; false when it is missing, unreadable or larger than maxSize.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, size_t maxSize);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// Drops the CR of every CR LF pair in place; returns the new length.
size_t DropCarriageReturns(char* text, size_t length);

// Names (not paths) of the entries of a folder that match a glob with '*' and '?',
// without case, sorted by name. Only regular files unless wantDirs.
std::vector<std::string> ListDir(const std::string& dir, const std::string& glob, bool wantDirs = false);

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
long long FileSize(const std::string& path);  // -1 when missing
bool RemoveFile(const std::string& path);      // false when missing
bool MakeDir(const std::string& path);
bool SetFileTime(const std::string& path, int64_t unixTime);
int64_t FileModifiedTime(const std::string& path);  // 0 when missing

std::string CurrentDir();

// A temporary file in the current folder, already unlinked, so it goes when closed.
FILE* OpenTempFile();

bool GlobMatchNoCase(const char* pattern, const char* name);

}  // namespace plat
