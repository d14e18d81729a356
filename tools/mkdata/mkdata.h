/*
 * Declares the entry point; false means that a step failed.
 */
#pragma once
#include <string>

namespace mkdata {
bool Generate(const std::string& outDir);
}
