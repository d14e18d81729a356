#include "mkdata.h"

#include "interface_data.h"

namespace mkdata {
bool Generate(const std::string& outDir) { return GenerateInterface(outDir); }
}
