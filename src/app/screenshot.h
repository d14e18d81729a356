// Screenshots: the back buffer saved as a 24-bit BMP file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a 24-bit bottom-up BMP of an RGB image given top row first.
std::vector<uint8_t> EncodeBmp24(int width, int height, const uint8_t* rgbTopDown);
bool WriteBmp24(const std::string& path, int width, int height, const uint8_t* rgbTopDown);
