// An X server of a test's own, so that windows of tests running at the same time cannot take
// its focus. Each server gets a display number of its own: tests that start servers at the
// same moment must not meet on one number.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class PrivateX {
 public:
  static bool Available() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

  bool Start() {
    int first = 300 + int(getpid() % 600);
    for (int n = first; n < first + 20; ++n)
      if (TryDisplay(n)) return true;
    return false;
  }
  ~PrivateX() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  bool TryDisplay(int n) {
    std::string name = ":" + std::to_string(n);
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    struct stat st;
    if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) return false;  // taken
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*)nullptr);
      _exit(127);
    }
    // Ready once its socket exists; a server that ends first lost the number to another one.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (stat(socket.c_str(), &st) == 0) {
        display_ = name;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};
