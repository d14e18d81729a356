// Start-up and shut-down of the program, the weather of the run, the gamma ramp and the
// stand-in for the one registry value the game reads.
#pragma once
#include <cstdint>

namespace plat {
class Display;
}

int RavelmoorMain(int argc, char** argv);

// Entry i = trunc(min(1, i * gamma / 128) * 65535), the same for red, green and blue.
void ComputeGammaRamp(float gamma, uint16_t ramp[256]);
// Sets the ramp of gamma 0..1 on the display.
void ApplyGamma(plat::Display* display, float gamma);

// The weather for a draw r of 0..49: 1 rain from 44 on, 2 snow at 14 and 15, else 0 sun.
int WeatherForDraw(int r);

// Reads a string value of a registry key into the buffer, or copies the default text when
// the value cannot be read. Only "SwapMouseButtons" of "Control Panel\\Mouse" exists here.
bool RegReadString(const char* key, const char* valueName, char* buffer, unsigned bufferSize,
                   const char* defaultText);
