// The demo world: the map "intro" with its terrain, map image, events and courses, the runner
// and animal models, the compass and the sky boxes.
#pragma once
#include <string>

namespace mkdata {
bool GenerateWorld(const std::string& outDir);
}
