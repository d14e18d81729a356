// The command-line switches.
#pragma once
#include <string>

// Reads the switches from the run-time's argument vector (argv[0] included), then journals
// the flags and, with a client name, moves the initialisation log to initlog.<name>.txt.
void ParseCommandLine(int argc, char** argv);

struct RacePath {
  std::string course;     // file name without folder and extension
  std::string day;        // the folder part's last component
  std::string eventPath;  // at most the four components before the day
};

// Splits a course or day path (separators '/' and '\\'; the results use '/'). False, with
// a log line, when the path has no folder part or its parts would leave the data folder.
bool SplitRacePath(const char* path, RacePath* out);

// The log-file stem for a client name: characters outside [A-Za-z0-9_-] become '_'.
std::string SanitizeLogStem(const char* name);
