// The world part of the generated data folder, shared by the tests of one build: made once
// beside the generator and kept while the generator binary stays the same. Read only.
#pragma once
#include <filesystem>

namespace worlddata {

bool RunMkdata(const std::filesystem::path& dir);
// A new, not yet existing folder under parent.
std::filesystem::path FreshTempDir(const char* tag, const std::filesystem::path& parent = std::filesystem::temp_directory_path());
const std::filesystem::path& WorldData();
// Copies the given files and folders of the shared folder into dest (for tests that write).
void CopyWorldParts(const std::filesystem::path& dest, std::initializer_list<const char*> parts);
// A writable copy of the whole generated folder in dest, for tests that run the game in it.
bool CopyAllData(const std::filesystem::path& dest);
// The file that tells which generator made the shared folder; not part of the data.
constexpr const char* kStampFile = "stamp.txt";

}  // namespace worlddata
