/*
 * Turns the argument vector into global settings. ParseCommandLine finds switches by
 * case-insensitive hash and ApplySwitch stores their effect at once, so later switches override
 * earlier ones and may depend on them. Race paths go through SplitRacePath, which refuses a path
 * before any race global is written. After the last switch the flags and the client name pass
 * through the journal, so a playback opened by a switch replaces the live values before they are
 * logged or used to name the log.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_globals.h"
#include "app/journal.h"
#include "app/log.h"
#include "platform/files.h"
#include "services/hash.h"
#include "services/section_file.h"

namespace {

// Longest argument accepted, terminator not counted: 259 characters pass, 260 make the switch be
// ignored.
constexpr size_t kMaxArgument = 259;
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 200;

// Indexes kSwitches and the hash table in ParseCommandLine, so the order here and in that table
// must stay the same; a new switch goes before kSwitchCount in both.
enum Switch {
  kFps,
  kNoAI,
  kNoRangeFog,
  kQuickLeg,
  kRace,
  kWindowSize,
  kWindowPos,
  kClientName,
  kPlaceholderTextures,
  kBackgroundThrottle,
  kJournal,
  kJournalName,
  kSwitchCount
};

struct SwitchWord {
  const char* word;
  // How many following arguments the switch takes; they are skipped in the scan even when the
  // switch is then refused.
  int arguments;
};

const SwitchWord kSwitches[kSwitchCount] = {
    {"--fps", 0},
    {"--no-ai", 0},
    {"--no-range-fog", 0},
    {"--quick-leg", 1},
    {"--race", 1},
    {"--window", 2},
    {"--window-pos", 2},
    {"--client-name", 1},
    {"--placeholder-textures", 0},
    {"--background-throttle", 0},
    {"--journal", 1},
    {"--journal-name", 1},
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithSlashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// A decimal integer filling the whole argument.
bool ParseInt(const char* text, int32_t* out) {
  // strtol sets errno only on failure, so a value left by an earlier call would otherwise look
  // like an overflow.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // An empty text stops at its start and "12px" stops at the p, so both are refused. The limits
  // matter where long is 64 bits wide, since 3000000000 then parses without ERANGE but does not
  // fit the result.
  if (end == text || *end != 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  return true;
}

void ApplySwitch(int which, char** args) {
  switch (which) {
    case kFps:
      g_showFps = 1;
      break;
    case kNoAI:
      g_noAI = 1;
      break;
    case kNoRangeFog:
      g_allowRangeFog = 0;
      InitLog("AllowRangeFog = false\n");
      break;
    case kQuickLeg: {
      RacePath p;
      // SplitRacePath has already logged the reason, and breaking here leaves the start state and
      // the race globals as they were.
      if (!SplitRacePath(args[0], &p)) break;
      CopyText(g_dayName, kPathSize, p.day.c_str());
      CopyText(g_eventPath, kPathSize, p.eventPath.c_str());
      g_quickLegMode = 1;
      g_gameState = GS_RACE;
      // Once the race is left, InitDeviceObjects sees this flag in the quick leg or main menu
      // state and posts the close.
      g_exitAfterRace = 1;
      break;
    }
    case kRace: {
      RacePath p;
      if (!SplitRacePath(args[0], &p)) break;
      // The folder check in SplitRacePath does not cover the file name. A file named ".." loses
      // its last dot and gives the course ".", and "..." gives "..", so both are caught here.
      if (p.course == "." || p.course == "..") {
        InitLog("race path outside the data folder ignored: %s\n", args[0]);
        break;
      }
      CopyText(g_courseName, kPathSize, p.course.c_str());
      CopyText(g_dayName, kPathSize, p.day.c_str());
      CopyText(g_eventPath, kPathSize, p.eventPath.c_str());
      // A night course is run at night, as the course list would start it.
      if (SectionFile(args[0]).GetInt("course", "night") == 1) g_nightRace = 1;
      // Apart from the course name and the night flag, this is what separates the two race
      // switches: with 0 the race ends in the main menu, with 1 in the quick leg screen.
      g_quickLegMode = 0;
      g_gameState = GS_RACE;
      g_exitAfterRace = 1;
      break;
    }
    case kWindowSize: {
      int32_t w = 0, h = 0;
      // A zero size would divide by zero in the screen scale later on.
      if (!ParseInt(args[0], &w) || !ParseInt(args[1], &h) || w < kMinWindowWidth || h < kMinWindowHeight) {
        InitLog("window size %s x %s refused: it must be at least %d x %d\n", args[0], args[1], kMinWindowWidth,
                kMinWindowHeight);
        break;
      }
      g_windowSize[0] = w;
      g_windowSize[1] = h;
      break;
    }
    case kWindowPos: {
      int32_t x = 0, y = 0;
      // Both numbers are parsed before either is stored, so a bad second one cannot leave half a
      // position. Negative values are accepted.
      if (!ParseInt(args[0], &x) || !ParseInt(args[1], &y)) {
        InitLog("window position %s %s refused: not two integers\n", args[0], args[1]);
        break;
      }
      g_windowPos[0] = x;
      g_windowPos[1] = y;
      break;
    }
    case kClientName:
      CopyText(g_mpClientName, sizeof g_mpClientName, args[0]);
      break;
    case kPlaceholderTextures:
      g_placeholderTextures = 1;
      break;
    case kBackgroundThrottle:
      g_backgroundThrottle = 1;
      break;
    case kJournal: {
      // The journal opens right here under the current name, so --journal-name has an effect only
      // when it comes before --journal. A word other than record or playback opens nothing.
      uint32_t mode = HashStringNoCase(args[0]);
      if (mode == HashStringNoCase("record"))
        JournalOpen(g_journalName, JOURNAL_RECORD);
      else if (mode == HashStringNoCase("playback"))
        JournalOpen(g_journalName, JOURNAL_PLAYBACK);
      break;
    }
    case kJournalName:
      CopyText(g_journalName, kPathSize, args[0]);
      break;
    default:
      break;
  }
}

}  // namespace

// Works byte by byte, so "Al B." becomes "Al_B_" and the length never changes; null gives an empty
// stem.
std::string SanitizeLogStem(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  return s;
}

// Cuts the path from its end: file, day, then event path. For "data/a/b/c/d/mon/leg1.trk" the
// course is "leg1", the day "mon" and the event path "a/b/c/d". The fields are filled in as it
// goes, so after false the contents of out must not be used.
bool SplitRacePath(const char* path, RacePath* out) {
  const std::string s = path ? path : "";
  size_t lastSep = s.find_last_of("/\\");
  if (lastSep == std::string::npos) {
    InitLog("race path without a folder ignored: %s\n", s.c_str());
    return false;
  }
  std::string file = s.substr(lastSep + 1);
  // Only the last extension goes: "leg.v2.trk" gives "leg.v2".
  size_t dot = file.rfind('.');
  out->course = dot == std::string::npos ? file : file.substr(0, dot);

  // With the separator at index 0, lastSep - 1 would wrap round to npos and the search would find
  // that same separator again. Treating it as not found gives an empty day, which is refused
  // below.
  size_t prevSep = lastSep == 0 ? std::string::npos : s.find_last_of("/\\", lastSep - 1);
  size_t dayStart = prevSep == std::string::npos ? 0 : prevSep + 1;
  out->day = s.substr(dayStart, lastSep - dayStart);
  if (out->day.empty()) {
    InitLog("race path without a day folder ignored: %s\n", s.c_str());
    return false;
  }

  // The event path: the last four components before the day.
  std::string rest = prevSep == std::string::npos ? std::string() : s.substr(0, prevSep);
  out->eventPath = rest;
  int separators = 0;
  // Walks back from the last character but one, so a separator ending the rest is not counted.
  // With fewer than four separators the whole rest stays as the event path.
  for (size_t i = rest.size() >= 2 ? rest.size() - 1 : 0; i-- > 0;) {
    if (IsSeparator(rest[i]) && ++separators == 4) {
      out->eventPath = rest.substr(i + 1);
      break;
    }
  }
  out->course = WithSlashes(out->course);
  out->day = WithSlashes(out->day);
  out->eventPath = WithSlashes(out->eventPath);

  // The check runs on the shortened folder with '/' separators, the form in which the parts are
  // stored.
  std::string folder = out->eventPath.empty() ? out->day : out->eventPath + "/" + out->day;
  if (!plat::IsSafeRelativePath(folder)) {
    InitLog("race path outside the data folder ignored: %s\n", s.c_str());
    return false;
  }
  return true;
}

void ParseCommandLine(int argc, char** argv) {
  uint32_t hashes[kSwitchCount];
  for (int i = 0; i < kSwitchCount; ++i) hashes[i] = HashStringNoCase(kSwitches[i].word);

  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    uint32_t h = HashStringNoCase(argv[i]);
    int which = -1;
    for (int k = 0; k < kSwitchCount; ++k) {
      // A switch whose arguments would run past the end of the vector is not matched: with argc 3,
      // "--window" at index 1 needs index 3 and is passed over.
      if (hashes[k] == h && i + kSwitches[k].arguments < argc) {
        which = k;
        break;
      }
    }
    if (which < 0) continue;
    char** args = argv + i + 1;
    const int n = kSwitches[which].arguments;
    // Steps over the arguments before they are checked, so a client name that looks like a switch
    // is never taken for one.
    i += n;
    bool fits = true;
    for (int a = 0; a < n; ++a)
      if (!args[a] || std::strlen(args[a]) > kMaxArgument) fits = false;
    if (!fits) {
      InitLog("%s: argument over %d characters ignored\n", kSwitches[which].word, int(kMaxArgument));
      continue;
    }
    ApplySwitch(which, args);
  }

  // The journal carries no tags, so these calls must keep their order and sizes; the reserved byte
  // holds its place in the stream.
  JournalData(&g_showFps, 1);
  if (g_showFps) InitLog("fps counter ON\n");
  JournalData(&g_noAI, 1);
  if (g_noAI) InitLog("noAI enabled\n");
  uint8_t reserved = 0;
  JournalData(&reserved, 1);
  JournalString(g_mpClientName, sizeof g_mpClientName);

  if (g_mpClientName[0]) {
    InitLog("gMPClientName: %s\n", g_mpClientName);
    std::string stem = "initlog." + SanitizeLogStem(g_mpClientName);
    CopyText(g_initLogName, kPathSize, stem.c_str());
    // Removes the log an earlier run left under the same client name.
    plat::RemoveFile(stem + ".txt");
  }
}
