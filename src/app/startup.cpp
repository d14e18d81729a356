/*
 * Runs the program from first set-up to exit. Language, network and base folder come first, then
 * the command line, options and screens, and then the window, input device and main loop. A
 * failure from window creation onwards sets g_mainFail, which skips the remaining start-up steps
 * but still passes through the shut-down. The options must be loaded before the window is created,
 * because its size and depth come from them.
 */
#include "app/startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/command_line.h"
#include "app/game_app.h"
#include "app/game_time.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "net/multiplayer_screen.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "race/race.h"
#include "race/route.h"
#include "race/help_tips.h"
#include "screens/course_select.h"
#include "screens/event_select.h"
#include "screens/options_screen.h"
#include "screens/quick_leg_setup.h"
#include "screens/main_menu.h"
#include "screens/player_select.h"
#include "services/sound.h"
#include "services/zip_load.h"

namespace {

// The log writers append, so without removing these names at start errors.txt would grow from run
// to run.
const char* const kOldLogs[] = {"initlog.txt", "errors.txt", "netlog.txt", "serverlog.txt", "rlog.txt", "memlog.txt"};

bool EqualsNoCaseAscii(const char* a, const char* b) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (low(*a) != low(*b)) return false;
  // Equal only if both texts ended together, so a prefix such as Eng does not match English.
  return *a == *b;
}

}  // namespace

void ComputeGammaRamp(float gamma, uint16_t ramp[256]) {
  for (int i = 0; i < 256; ++i) {
    // The factor is 1/128. Gamma 0.5 gives entry 255 the value 65279; gamma 1 reaches full white
    // at entry 128 and stays there.
    float v = float(i) * gamma * 0.0078125f;
    if (v > 1.0f) v = 1.0f;
    if (!(v > 0.0f)) v = 0.0f;  // a negative or NaN gamma gives black, not undefined values
    ramp[i] = uint16_t(v * 65535.0f);
  }
}

void ApplyGamma(plat::Display* display, float gamma) {
  uint16_t ramp[256];
  ComputeGammaRamp(gamma, ramp);
  if (display) display->SetGammaRamp(ramp, ramp, ramp);
}

// Expects 0..49, which the caller gets from a remainder by 50: six draws give rain, two give snow
// and the other 42 give sun.
int WeatherForDraw(int r) {
  if (r >= 44) return 1;
  if (r == 14 || r == 15) return 2;
  return 0;
}

bool RegReadString(const char* key, const char* valueName, char* buffer, unsigned bufferSize,
                   const char* defaultText) {
  // Answered from the platform's mouse setting as text 1 or 0. Other names, and null ones, fall
  // through to the default text and false.
  if (key && valueName && std::strcmp(key, "Control Panel\\Mouse") == 0 &&
      std::strcmp(valueName, "SwapMouseButtons") == 0) {
    CopyText(buffer, bufferSize, plat::MouseButtonsSwapped() ? "1" : "0");
    return true;
  }
  CopyText(buffer, bufferSize, defaultText);
  return false;
}

int RavelmoorMain(int argc, char** argv) {
  plat::InstallTerminationHandlers();
  InitTime();

  // 1. Numbers are read and written in the C locale; typed characters come from the
  // input module's own table.
  std::setlocale(LC_ALL, "C");
  // 2.
  SeedRandom();
  ResetTime();
  // 3.
  LoadLanguage("English");
  // 4.
  ZipLoad::ResetArchives();
  InitRoutes();
  // 5.
  ResetWinsockCount();
  NetStartup();
  ResetTempFiles();
  // 6. (COM has no counterpart.)
  // 7.
  for (const char* name : kOldLogs) std::remove(name);

  // 8.
  std::string base = plat::CurrentDir();
  if (base.size() >= size_t(kPathSize)) base = ".";  // the current folder serves as well
  CopyText(g_baseDir, kPathSize, base.c_str());
  InitLog("g_baseDir set to: [%s]\n", g_baseDir);
  InitLog("version %s: %s, %s\n", kVersionText, __DATE__, __TIME__);

  // 9.
  std::string pointer = std::string(g_baseDir) + "/misc/mousepointer.tga";
  FILE* f = plat::OpenFile(pointer, "rb");
  // The pointer image serves as the sign of a full installation; without it the program explains
  // and leaves before any window is created.
  if (!f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "You have installed a partial Ravelmoor update (%s) without\nthe full version of the game.  Not "
                  "all required files were found.\nYou must install the full version first, then install the "
                  "update afterwards.\nRavelmoor will now exit.",
                  kVersionText);
    plat::MessageBox(plat::BoxKind::Error, "Ravelmoor Error", text);
    InitLog("ERROR: full version not found!  You have only installed a patch, not the complete game.\n");
    return 0;
  }
  std::fclose(f);

  // 10.
  plat::SystemInfo si = plat::QuerySystemInfo();
  InitLog("os.ver: %d.%d.%d\n", si.osMajor, si.osMinor, si.osBuild);
  InitLog("os.sp:  %d.%d %s\n", si.spMajor, si.spMinor, si.spText.c_str());
  InitLog("mem.load:    %u\n", si.memLoadPct);
  InitLog("mem.totphys: %.1f\n", si.totPhysMiB);
  InitLog("mem.avlphys: %.1f\n", si.avlPhysMiB);
  InitLog("mem.totpage: %.1f\n", si.totPageMiB);
  InitLog("mem.avlpage: %.1f\n", si.avlPageMiB);
  InitLog("mem.totvir:  %.1f\n", si.totVirtMiB);
  InitLog("mem.avlvir:  %.1f\n", si.avlVirtMiB);

  // 11., 12.
  ParseCommandLine(argc, argv);
  SeedRandom();

  // 13.
  g_weather = WeatherForDraw(int(Rand() % 50));
  if (g_weather == 1)
    InitLog("raining and pouring\n");
  else if (g_weather == 2)
    InitLog("blizardizing\n");
  else
    InitLog("sunny and clear\n");

  // 14.
  char swap[20];
  RegReadString("Control Panel\\Mouse", "SwapMouseButtons", swap, sizeof swap, "fail");
  // The text fail is the default passed above, so it marks a value that could not be read. The
  // flag is only ever set here, so a right-handed answer leaves an earlier setting alone.
  if (std::strcmp(swap, "fail") != 0 && std::atoi(swap) == 1) g_leftHanded = 1;

  // 15., 16.
  LoadDefaultBindings(1);
  // Layout 1 is already live at this point, so the bindings are usable even when the options file
  // does not open and the loader returns at once.
  LoadOptionsFile();
  // 17.
  if (!EqualsNoCaseAscii(g_options.language, "English")) {
    // English was loaded earlier so that texts exist before the options are known; it is dropped
    // here to make way for the chosen language.
    UnloadLanguage();
    LoadLanguage(g_options.language);
  }
  // 18.
  g_textureSize = g_options.textureSize;
  InitLog("calling app.Create\n");
  InitHelpTips();
  InstallRaceScreen();
  InstallEventSelectScreen();
  InstallCourseSelectScreen();
  InstallOptionsScreen();
  InstallQuickLegScreen();
  InstallMainMenuScreen();
  InstallPlayerSelectScreen();
  InstallMultiplayerScreen();
  // The frame code asks about the network state through these pointers, so they are set before the
  // main loop starts.
  g_frameNet.isActive = NetIsActive;
  g_frameNet.isServer = NetIsServer;

  // 19.
  if (g_windowSize[0] != 0 && g_windowSize[1] != 0) {
    app.m_dwCreationWidth = uint32_t(g_windowSize[0]);
    app.m_dwCreationHeight = uint32_t(g_windowSize[1]);
    // BuildDeviceList drops system modes below this minimum, so a smaller requested window lowers
    // it, each side separately. A request of 512 by 600 changes only the width limit of 640.
    if (g_windowSize[0] < g_minModeSize[0]) g_minModeSize[0] = g_windowSize[0];
    if (g_windowSize[1] < g_minModeSize[1]) g_minModeSize[1] = g_windowSize[1];
  } else {
    app.m_dwCreationWidth = uint32_t(g_options.width);
    app.m_dwCreationHeight = uint32_t(g_options.height);
  }
  app.m_dwCreationDepth = uint32_t(g_options.depth);
  app.m_bCreationWindowed = (g_options.flags & OPTION_WINDOWED) != 0;

  // 20.
  if (Failed(app.Create())) {
    // The error has already been shown by Create; from here the flag steers the flow down to the
    // shut-down.
    g_mainFail = 1;
    InitLog("main fail\n");
  }

  // 21.
  if (!g_mainFail) {
    ApplyGamma(app.GetDisplay(), g_options.gamma);
    // Create sets the stencil request to 0 when the display cannot meet it. Both effects are then
    // switched off in the options themselves, so the change is also saved at exit.
    if (app.m_dwMinStencilBits == 0) g_options.flags &= uint8_t(~(OPTION_WATER_REFLECTIONS | OPTION_SHADOWS));
    if (app.m_bCantDoWindowed) {
      InitLog("app.cantDoWindowed==true\n");
      g_options.flags &= uint8_t(~OPTION_WINDOWED);
    } else if (!(g_options.flags & OPTION_WINDOWED)) {
      InitLog("calling app.ToggleFullscreen\n");
      // BuildDeviceList starts every run windowed, so a full-screen preference is carried out by
      // this switch once the device exists.
      app.ToggleFullscreen();
    }
  }

  // 22.
  if (!g_mainFail) {
    InitLog("calling dinput_CreateDevice\n");
    if (!dinput_CreateDevice()) {
      g_mainFail = 1;
      InitLog("main fail\n");
    }
  }

  // 23.
  if (!g_mainFail) {
    InitLog("calling app.Run()\n");
    app.Run();
  }

  // Shut-down.
  // 1.
  InitLog("calling UninitSound\n");
  // Reached after a failed start as well as after a normal run, so the calls from here on have to
  // cope with parts that were not set up.
  UninitSound();
  // 2.
  InitLog("calling dinput_FreeDI\n");
  dinput_FreeDI();
  // 3. (COM has no counterpart.) The window and the video system go.
  if (plat::Display* d = app.GetDisplay()) d->Shutdown();
  // 4.
  SaveOptionsIfChanged();
  // 5.
  DeleteTempFiles();
  // 6.
  NetShutdown();
  // Follows NetShutdown, so that the network code has finished before the socket library is
  // considered idle.
  CleanupWinsockIfIdle();
  // 7.
  UninitRoutes();
  ZipLoad::CloseArchives();
  UnloadLanguage();
  // 8.
  InitLog("exit clean.  uninitting Time.\n");
  return 0;
}
