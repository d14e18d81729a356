#pragma once
#include <string>

namespace mkdata {
// misc/options.cfg: the default record with the windowed bit set and layout 1 bindings,
// so that a first start opens a window with working controls.
bool WriteOptionsFile(const std::string& outDir);
}
