// The interface part of the demo data: images, fonts, strings, sounds and players.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace mkdata {

// Writes everything the application frame, the widgets and the menu screens read.
bool GenerateInterface(const std::string& outDir);

// Runs independent jobs on their own threads; true when every one succeeded. The jobs
// write different files and share no state, so the output does not depend on timing.
bool RunAll(const std::vector<std::function<bool()>>& jobs);

// The parts, each writing under outDir (the data folder).
bool WriteFontSheets(const std::string& outDir);
bool WriteWidgetImages(const std::string& outDir);
bool WriteDesktopImages(const std::string& outDir);
bool WriteReviewImages(const std::string& outDir);
bool WriteMapImages(const std::string& outDir);
bool WriteFlagImages(const std::string& outDir);
bool WriteStringFiles(const std::string& outDir);
bool WriteSounds(const std::string& outDir);
bool WritePlayerFiles(const std::string& outDir);

}  // namespace mkdata
