// Helpers shared by the tests: a temporary working folder and file reading.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/journal.h"

namespace test {

// Makes a fresh folder, enters it and makes it the base folder; leaves and removes it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so the template has to be a writable array, not a pointer
    // to a string literal.
    char tmpl[] = "/tmp/ravelmoor-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
    // Read before the move into the new folder, since the destructor goes back to it.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    CopyText(g_baseDir, kPathSize, path_.c_str());
    CopyText(g_initLogName, kPathSize, "initlog");
  }
  ~TempDir() {
    JournalClose();
    std::error_code ec;
    // Leaves the folder before deleting it. The error_code forms keep a failed step from throwing
    // out of the destructor.
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
    g_baseDir[0] = 0;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

// An absent file and an empty one both give an empty string.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes a file, making its folders first.
inline bool WriteText(const std::string& path, const std::string& text) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no folder.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string s = ReadText(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// "a\n\nb\n" gives "a", "" and "b": inner blank lines stay, a final newline adds none.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

// The initialisation log's lines without their time stamps.
inline std::vector<std::string> LogMessages(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(ReadText(path))) {
    // Cuts at the first colon followed by a space, so "10:42:07: Mode: day" gives "Mode: day". A
    // line without one is kept whole.
    size_t colon = l.find(": ");
    out.push_back(colon == std::string::npos ? l : l.substr(colon + 2));
  }
  return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

// Counts whole-line matches only; a line that merely contains the text is not counted.
inline int Count(const std::vector<std::string>& lines, const std::string& want) {
  int n = 0;
  for (const std::string& l : lines)
    if (l == want) ++n;
  return n;
}

}  // namespace test
