// Which map data a course runs on: the MD5 digest of the course file, the map's terrain and
// tree files and the day's control objects, so that every machine of a network game can
// tell that it has the same world. Also taking a course path apart and finding its map.
#pragma once
#include <cstddef>
#include <cstdint>

struct Md5Context {
  uint32_t state[4];
  uint64_t bitCount;
  uint8_t block[64];
};

void Md5Init(Md5Context* ctx);
void Md5Update(Md5Context* ctx, const void* data, size_t length);
void Md5Transform(uint32_t state[4], const uint8_t block[64]);
void Md5Final(uint8_t digest[16], Md5Context* ctx);

// <event folder>/<day, 4 characters>/<course>.course. Each output is optional; the event
// folder keeps its trailing separator. False when the path has no separator before the file
// name or none before the day folder.
bool SplitCoursePath(const char* coursePath, char* eventFolder, size_t eventFolderSize, char* eventName,
                     size_t eventNameSize, char* day, size_t daySize, char* courseName, size_t courseNameSize);
// The course's map name comes from ReadCourseMapName (race/race.h), shared with the race.
// 16 bytes 0xff for a course that is not there.
void ComputeMapChecksum(const char* coursePath, uint8_t digest[16]);
