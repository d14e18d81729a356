// A benchmark's data folder and window: the folder from RAVELMOOR_BENCH_DATA or made by the
// generator beside this program (and removed afterwards), made current and the base folder,
// with a real window and display device of the given size. `ready` says whether all of it
// came up; the device and the window go when the folder does.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "platform/display.h"
#include "platform/gfx_device.h"

struct BenchFolder {
  std::filesystem::path data, made, old;
  plat::Display* display = nullptr;
  gfx::Device device;
  bool ready = false;

  BenchFolder(const char* tag, int width, int height) {
    namespace fs = std::filesystem;
    old = fs::current_path();
    if (const char* given = std::getenv("RAVELMOOR_BENCH_DATA")) {
      data = given;
    } else {
      const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "ravelmoor-mkdata";
      made = fs::temp_directory_path() / (std::string("ravelmoor-") + tag + "-bench-" + std::to_string(getpid()));
      const std::string cmd = "\"" + generator.string() + "\" \"" + made.string() + "\" > /dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) return;
      data = made;
    }
    fs::current_path(data);
    CopyText(g_baseDir, kPathSize, data.c_str());
    display = &plat::SdlDisplay();
    if (!display->Init() || !display->CreateWindow(width, height, 0, 0, true)) return;
    device.Init(width, height);
    g_pd3dDevice = &device;
    ready = true;
  }
  ~BenchFolder() {
    device.Shutdown();
    g_pd3dDevice = nullptr;
    if (display) display->Shutdown();
    std::error_code ec;
    std::filesystem::current_path(old, ec);
    if (!made.empty()) std::filesystem::remove_all(made, ec);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
};
