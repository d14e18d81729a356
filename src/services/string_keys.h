// The hashes (HashString of the key) of every translated string the game uses, one named
// constant a line:  inline constexpr uint32_t kStrName = 0x12345678u;  // "Readable key"
// The data generator writes misc/English.txt from this list, and a test checks that every
// hash here is defined there.
#pragma once
#include <cstdint>

// (The file layer, texture cache, sound, 2-D text and common resources show no translated
// text; the keys of the widgets, screens and race follow.)
