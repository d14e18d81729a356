/*
 * Formats messages and appends them to text files under the base folder, and keeps the window
 * title text. An error goes to its own file and to the initialisation log, while a title goes to a
 * buffer and on to a sink if one is set.
 */
#include "app/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "platform/files.h"

namespace {
void (*g_titleSink)(const char*) = nullptr;
char g_titleText[1000] = "";

std::string LogPath(const char* stem) {
  // An empty base folder means the current one, never the root.
  std::string base = g_baseDir[0] ? g_baseDir : ".";
  return base + "/" + stem + ".txt";
}

void AppendInitLog(const char* message) {
  FILE* f = std::fopen(LogPath(g_initLogName).c_str(), "a");
  if (!f) return;
  // Seconds are padded to seven characters, so 1.5 prints as 001.500; the message brings its own
  // line break.
  std::fprintf(f, "%07.3f: %s", double(GetElapsedTime()), message);
  std::fclose(f);
}
}  // namespace

void InitLog(const char* format, ...) {
  char message[2000];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  AppendInitLog(message);
}

void ErrorLog(const char* format, ...) {
  char message[1000];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  if (FILE* f = std::fopen(LogPath("errors").c_str(), "a")) {
    std::fprintf(f, "%d: %s", int(GetElapsedMs()), message);
    std::fclose(f);
  }
  AppendInitLog(message);
}

void SetTitleStatus(const char* format, ...) {
  // The 1000-byte buffer holds the whole title, prefix included.
  static const char kPrefix[] = "Ravelmoor: ";
  std::memcpy(g_titleText, kPrefix, sizeof kPrefix);
  va_list ap;
  va_start(ap, format);
  // Writing starts on the prefix's terminator at index 11, which leaves 989 bytes: at most 988
  // characters of status and a new terminator.
  std::vsnprintf(g_titleText + sizeof kPrefix - 1, sizeof g_titleText - (sizeof kPrefix - 1), format, ap);
  va_end(ap);
  if (g_titleSink) g_titleSink(g_titleText);
}

void SetTitleSink(void (*sink)(const char*)) { g_titleSink = sink; }
const char* GetTitleText() { return g_titleText; }
