// Finds printable keys for given string hashes. The game knows its translated strings
// only by HashString of their keys; for a hash with no key of our own we take a readable
// base and append a short suffix so that the whole text hashes to the value. FNV-1a steps
// can be undone, so a meet-in-the-middle search over three characters forward and three
// backward finds one almost always (about a dozen solutions are expected).
#pragma once
#include <cstdint>
#include <string>

namespace mkdata {

// base itself when it already hashes to target, else base + "#" + six letters or digits;
// empty when no suffix works.
std::string FindKeyWithHash(const std::string& base, uint32_t target);

}  // namespace mkdata
