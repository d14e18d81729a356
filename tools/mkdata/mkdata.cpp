#include "mkdata.h"

#include "world.h"

namespace mkdata {
bool Generate(const std::string& outDir) { return GenerateWorld(outDir); }
}
