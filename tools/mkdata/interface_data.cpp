/*
 * Runs each part writer from a table on its own thread and waits for them all, so one failing part
 * is named on stderr while the rest still finish.
 */
#include "interface_data.h"

#include <cstdio>
#include <thread>

namespace mkdata {

bool RunAll(const std::vector<std::function<bool()>>& jobs) {
  // Bytes, not vector<bool>, whose packed bits would make threads write to shared memory.
  std::vector<char> ok(jobs.size(), 0);
  std::vector<std::thread> threads;
  threads.reserve(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) threads.emplace_back([&, i] { ok[i] = jobs[i]() ? 1 : 0; });
  for (std::thread& t : threads) t.join();
  for (char k : ok)
    if (!k) return false;
  return true;
}

bool GenerateInterface(const std::string& outDir) {
  struct Step {
    const char* name;
    bool (*run)(const std::string&);
  };
  static const Step kSteps[] = {
      {"fonts", WriteFontSheets},   {"widgets", WriteWidgetImages}, {"desktops", WriteDesktopImages},
      {"review", WriteReviewImages}, {"map", WriteMapImages},         {"flags", WriteFlagImages},
      {"strings", WriteStringFiles}, {"sounds", WriteSounds},         {"players", WritePlayerFiles},
  };
  std::vector<std::function<bool()>> jobs;
  for (const Step& s : kSteps)
    jobs.push_back([&s, &outDir] {
      if (s.run(outDir)) return true;
      std::fprintf(stderr, "mkdata: %s failed\n", s.name);
      return false;
    });
  return RunAll(jobs);
}

}  // namespace mkdata
