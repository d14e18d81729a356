// Rain and snow: a thousand particles in a box that follows the camera, blown by two gusting
// winds; rain falls as thin streaks and loops its sound, snow tumbles as four kinds of flake.
#pragma once
#include <cstdint>

namespace gfx {
class Device;
}

constexpr int kWeatherParticleCount = 1000;

struct WeatherParticle {
  float pos[3];
  float vel[3];   // fall velocity, units a second
  float rot[3];   // yaw, pitch, roll
  float spin[3];  // their rates, radians a second
};

struct WindChannel {
  float start[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};
  float end = 0;  // game time; the wind turns from start to target over the 3 s before it
};

bool InitWeather(gfx::Device* device, uint8_t rain, uint8_t mute);
void DrawWeather(gfx::Device* device, const float camera[3], float dt);
void StopWeatherSound();
void UninitWeather();

// The wind a channel blows with at game time now.
void WindAt(const WindChannel& c, float now, float out[3]);

// For tests: the particles (null when there are none), the winds and the rain sound.
const WeatherParticle* GetWeatherParticles();
WindChannel* GetWindChannel(int which);  // 0: A, 1: B
bool WeatherHasSound();
