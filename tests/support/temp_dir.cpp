/*
 * Lets a test work in a folder of its own: it creates and removes the folder, switches the current
 * directory and g_baseDir to it and back, runs shell commands, and reads and writes whole files in
 * binary, so line ends stay as given.
 */
#include "support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_globals.h"

namespace testutil {

TempDir::TempDir() {
  char tmpl[] = "/tmp/rmtestXXXXXX";
  // mkdtemp replaces the X characters in the array itself, so tmpl must be writable.
  const char* p = mkdtemp(tmpl);
  path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  // If no folder could be made, path_ is the shared /tmp, which must not be deleted. The error
  // code keeps remove_all from throwing out of a destructor.
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir) {
  // Both old values are saved before either is changed, so the destructor can restore them.
  old_ = std::filesystem::current_path().string();
  oldBase_ = g_baseDir;
  std::filesystem::current_path(dir);
  CopyText(g_baseDir, sizeof g_baseDir, dir.c_str());
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
  CopyText(g_baseDir, sizeof g_baseDir, oldBase_.c_str());
}

int Run(const std::string& command) {
  int rc = std::system(command.c_str());
  // A command ended by a signal has no exit status and gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

bool WriteText(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary);
  f << text;
  return bool(f);
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace testutil
