#include "mkdata.h"

namespace mkdata {
bool Generate(const std::string&) { return true; }
}
