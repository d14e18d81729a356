/*
 * Answers the game's questions to Linux and SDL, with message boxes and termination steered by
 * state at file level. The hook and the stderr switch are plain variables without a lock, and
 * MessageBox looks at them on each call. The signal handler only sets a flag, which
 * TerminationRequested reads later in normal code.
 */
#include "platform/system.h"

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace plat {

namespace {
bool g_boxesToStderr = false;
std::function<void(BoxKind, const std::string&, const std::string&)> g_boxHook;
// A signal handler may portably write little else than this type.
volatile sig_atomic_t g_termRequested = 0;

void OnTerminate(int) { g_termRequested = 1; }
}  // namespace

void SetMessageBoxesToStderr(bool on) { g_boxesToStderr = on; }

void SetMessageBoxHook(std::function<void(BoxKind, const std::string&, const std::string&)> hook) {
  g_boxHook = std::move(hook);
}

void MessageBox(BoxKind kind, const char* title, const char* text) {
  // The hook comes first and replaces every other output; a failed SDL box falls through to
  // standard error, so the text is not lost.
  if (g_boxHook) {
    g_boxHook(kind, title ? title : "", text ? text : "");
    return;
  }
  const char* env = std::getenv("RAVELMOOR_BOXES");
  bool toStderr = g_boxesToStderr || (env && std::strcmp(env, "stderr") == 0);
  if (!toStderr && (SDL_WasInit(SDL_INIT_VIDEO) || std::getenv("DISPLAY"))) {
    Uint32 flags = kind == BoxKind::Error     ? SDL_MESSAGEBOX_ERROR
                   : kind == BoxKind::Warning ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}

SystemInfo QuerySystemInfo() {
  SystemInfo info;
  struct utsname u;
  if (uname(&u) == 0) {
    // A release such as "6.1.0-13-amd64" gives 6, 1 and 0; parts that do not parse stay 0.
    std::sscanf(u.release, "%d.%d.%d", &info.osMajor, &info.osMinor, &info.osBuild);
  }
  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    const double unit = si.mem_unit ? si.mem_unit : 1;
    const double mib = 1.0 / 1048576.0;
    info.totPhysMiB = si.totalram * unit * mib;
    info.avlPhysMiB = (si.freeram + si.bufferram) * unit * mib;
    info.totPageMiB = si.totalswap * unit * mib;
    info.avlPageMiB = si.freeswap * unit * mib;
    // With 8 GiB in all and 2 GiB free or in buffers this gives 75.
    if (si.totalram > 0)
      info.memLoadPct = unsigned(100.0 - 100.0 * double(si.freeram + si.bufferram) / double(si.totalram));
  }
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    info.totVirtMiB = info.avlVirtMiB = double(rl.rlim_cur) / 1048576.0;
  } else {
    // 47-bit user address space.
    info.totVirtMiB = info.avlVirtMiB = double(1ull << 47) / 1048576.0;
  }
  return info;
}

bool MouseButtonsSwapped() { return false; }

void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = long(ms % 1000) * 1000000L;
  // An interrupted nanosleep writes the remaining time back into ts, so the loop sleeps just the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void InstallTerminationHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a closed pipe then fails with EPIPE and does not end the process.
  signal(SIGPIPE, SIG_IGN);
}

bool TerminationRequested() { return g_termRequested != 0; }

}  // namespace plat
