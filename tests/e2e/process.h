// Starting the real programs from end-to-end tests and waiting for them.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace test {

// Runs argv in dir, stdout and stderr going to dir/<stem>.out; message boxes go to stderr
// and sound to the dummy driver. An empty display keeps the test's own.
inline pid_t StartProgram(const std::string& dir, const std::vector<std::string>& args, const std::string& stem,
                          const std::string& display = "") {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  int fd = open((stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  setenv("RAVELMOOR_BOXES", "stderr", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The exit code (1000 + signal when killed by one), or -1 when the program did not end in
// time: it is then killed.
inline int WaitProgram(pid_t pid, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Index of the first line at or after `from` that holds the text, or -1.
inline int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from < 0 ? 0 : from; i < int(lines.size()); ++i)
    if (lines[size_t(i)].find(text) != std::string::npos) return i;
  return -1;
}

// Waits until the file holds the text.
inline bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace test
