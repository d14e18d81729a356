// Operating-system services the game needs: message boxes, system facts, sleeping.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace plat {

enum class BoxKind { Error, Warning, Info };

// Modal message box. With no display (or when boxes are redirected) the title and
// text go to standard error instead, so an automated run never hangs on a box.
void MessageBox(BoxKind kind, const char* title, const char* text);

// Tests and headless runs: every box becomes one standard-error line, or goes to a hook.
void SetMessageBoxesToStderr(bool on);
void SetMessageBoxHook(std::function<void(BoxKind, const std::string&, const std::string&)> hook);

struct SystemInfo {
  int osMajor = 0, osMinor = 0, osBuild = 0;
  int spMajor = 0, spMinor = 0;
  std::string spText;
  unsigned memLoadPct = 0;
  double totPhysMiB = 0, avlPhysMiB = 0, totPageMiB = 0, avlPageMiB = 0, totVirtMiB = 0,
         avlVirtMiB = 0;
};
SystemInfo QuerySystemInfo();

// The desktop swaps the buttons before we see them on Linux, so this answers false.
bool MouseButtonsSwapped();

void SleepMs(int ms);

// Signal handling: SIGINT and SIGTERM set a flag that the event pump turns into a close.
void InstallTerminationHandlers();
bool TerminationRequested();

}  // namespace plat
