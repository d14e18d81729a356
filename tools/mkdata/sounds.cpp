// The game's sounds, synthesised: 16-bit mono PCM WAV at 22050 Hz. The mixer converts
// them to its own format on load.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

constexpr int kRate = 22050;
constexpr float kPi = 3.14159265f;

using Samples = std::vector<float>;

Samples Silence(float seconds) { return Samples(size_t(seconds * kRate), 0.f); }

float Env(float t, float attack, float decay) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Adds a tone with a few harmonics and an attack/decay envelope starting at t0.
void AddTone(Samples& s, float t0, float freq, float length, float amp, float attack, float decay,
             const std::vector<float>& harmonics = {1.f}) {
  size_t i0 = size_t(t0 * kRate), n = size_t(length * kRate);
  for (size_t i = 0; i < n && i0 + i < s.size(); ++i) {
    float t = float(i) / kRate;
    float v = 0;
    for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * std::sin(2 * kPi * freq * float(h + 1) * t);
    // A short fade at the very end so nothing clicks.
    float tail = std::min(1.f, (length - t) / 0.004f);
    s[i0 + i] += amp * v * Env(t, attack, decay) * tail;
  }
}

// Frequency sweep from f0 to f1 (exponential), for chirps and thuds.
void AddSweep(Samples& s, float t0, float f0, float f1, float length, float amp, float attack, float decay) {
  size_t i0 = size_t(t0 * kRate), n = size_t(length * kRate);
  float phase = 0;
  for (size_t i = 0; i < n && i0 + i < s.size(); ++i) {
    float t = float(i) / kRate;
    float f = f0 * std::pow(f1 / f0, t / length);
    phase += 2 * kPi * f / kRate;
    float tail = std::min(1.f, (length - t) / 0.004f);
    s[i0 + i] += amp * std::sin(phase) * Env(t, attack, decay) * tail;
  }
}

// Band-limited noise: white noise through a one-pole low pass and a one-pole high pass.
void AddNoise(Samples& s, float t0, float length, float amp, float lowHz, float highHz, uint32_t seed,
              const std::function<float(float)>& envelope) {
  Random rnd(seed);
  size_t i0 = size_t(t0 * kRate), n = size_t(length * kRate);
  float lpA = 1 - std::exp(-2 * kPi * highHz / kRate);
  float hpA = std::exp(-2 * kPi * lowHz / kRate);
  float lp = 0, hpPrevIn = 0, hp = 0;
  for (size_t i = 0; i < n && i0 + i < s.size(); ++i) {
    float w = rnd.Unit() * 2 - 1;
    lp += lpA * (w - lp);
    hp = hpA * (hp + lp - hpPrevIn);
    hpPrevIn = lp;
    s[i0 + i] += amp * hp * envelope(float(i) / kRate);
  }
}

void Normalise(Samples& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m <= 0) return;
  for (float& v : s) v *= peak / m;
}

// Makes the end flow into the start: the last `overlap` seconds are faded into the first.
Samples MakeLoop(const Samples& s, float overlap) {
  size_t o = size_t(overlap * kRate);
  Samples out(s.begin(), s.end() - long(o));
  for (size_t i = 0; i < o; ++i) {
    float k = float(i) / float(o);
    out[i] = out[i] * k + s[s.size() - o + i] * (1 - k);
  }
  return out;
}

bool WriteWav(const std::string& path, const Samples& s) {
  std::vector<uint8_t> b(44 + s.size() * 2);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  const uint32_t data = uint32_t(s.size() * 2);
  std::copy_n("RIFF", 4, b.begin());
  put32(4, 36 + data);
  std::copy_n("WAVEfmt ", 8, b.begin() + 8);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, kRate);
  put32(28, kRate * 2);
  put16(32, 2);
  put16(34, 16);
  std::copy_n("data", 4, b.begin() + 36);
  put32(40, data);
  for (size_t i = 0; i < s.size(); ++i) {
    float v = std::clamp(s[i], -1.f, 1.f);
    put16(44 + 2 * i, uint16_t(int16_t(std::lround(v * 32767.f))));
  }
  return WriteBytes(path, b.data(), b.size());
}

auto Decay(float attack, float decay) {
  return [=](float t) { return Env(t, attack, decay); };
}

Samples Click() {
  Samples s = Silence(0.045f);
  AddTone(s, 0, 1900, 0.045f, 0.8f, 0.0008f, 0.006f, {1.f, 0.3f});
  AddNoise(s, 0, 0.02f, 0.5f, 1500, 6000, 11, Decay(0.0005f, 0.003f));
  Normalise(s, 0.55f);
  return s;
}

// Countdown tick, start signal and punch: clean electronic beeps like a timing unit's.
Samples Beep(float freq, float length, int repeats, float gap) {
  Samples s = Silence(float(repeats) * (length + gap));
  for (int r = 0; r < repeats; ++r)
    AddTone(s, float(r) * (length + gap), freq, length, 0.7f, 0.004f, length * 2.5f, {1.f, 0.0f, 0.12f});
  Normalise(s, 0.6f);
  return s;
}

Samples Goal() {
  // A short bright fanfare: a rising arpeggio and a held chord, bell-like partials.
  Samples s = Silence(2.2f);
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  for (int i = 0; i < 4; ++i)
    AddTone(s, 0.13f * float(i), notes[i], 0.9f, 0.5f, 0.006f, 0.35f, {1.f, 0.45f, 0.2f, 0.1f});
  for (float f : {523.25f, 659.25f, 783.99f, 1046.5f})
    AddTone(s, 0.62f, f, 1.55f, 0.32f, 0.01f, 0.6f, {1.f, 0.4f, 0.15f});
  Normalise(s, 0.7f);
  return s;
}

Samples Land() {
  // A soft thump on the forest floor.
  Samples s = Silence(0.3f);
  AddSweep(s, 0, 140, 55, 0.3f, 0.9f, 0.003f, 0.07f);
  AddNoise(s, 0, 0.2f, 0.5f, 80, 1200, 21, Decay(0.002f, 0.04f));
  Normalise(s, 0.6f);
  return s;
}

Samples Hit() {
  // Body against a trunk: a dull thud and a woody knock.
  Samples s = Silence(0.45f);
  AddSweep(s, 0, 110, 45, 0.4f, 1.0f, 0.002f, 0.09f);
  AddTone(s, 0.005f, 420, 0.2f, 0.35f, 0.001f, 0.03f, {1.f, 0.5f, 0.25f});
  AddNoise(s, 0, 0.12f, 0.6f, 300, 3000, 31, Decay(0.001f, 0.02f));
  Normalise(s, 0.75f);
  return s;
}

Samples Footstep() {
  // A step on needles and soil: two short crunches.
  Samples s = Silence(0.16f);
  AddNoise(s, 0, 0.16f, 0.9f, 200, 2500, 41, [](float t) { return Env(t, 0.004f, 0.025f) + 0.5f * Env(t - 0.03f, 0.004f, 0.03f); });
  AddSweep(s, 0, 90, 60, 0.1f, 0.4f, 0.002f, 0.03f);
  Normalise(s, 0.45f);
  return s;
}

Samples FootstepWater() {
  Samples s = Silence(0.35f);
  AddNoise(s, 0, 0.35f, 0.9f, 700, 6000, 51, Decay(0.005f, 0.08f));
  Random rnd(52);
  for (int i = 0; i < 6; ++i) {
    float t0 = 0.03f + 0.04f * float(i) + rnd.Range(0, 0.02f);
    float f = rnd.Range(700, 1400);
    AddSweep(s, t0, f, f * 1.8f, 0.05f, 0.25f, 0.002f, 0.015f);
  }
  Normalise(s, 0.5f);
  return s;
}

Samples Swim() {
  Samples s = Silence(0.7f);
  AddNoise(s, 0, 0.7f, 0.9f, 300, 4000, 61, [](float t) { return std::sin(kPi * std::min(1.f, t / 0.7f)) * 0.8f; });
  Random rnd(62);
  for (int i = 0; i < 10; ++i) {
    float t0 = 0.15f + 0.045f * float(i) + rnd.Range(0, 0.02f);
    float f = rnd.Range(500, 1100);
    AddSweep(s, t0, f, f * 2.0f, 0.045f, 0.2f, 0.002f, 0.012f);
  }
  Normalise(s, 0.5f);
  return s;
}

Samples Bush(uint32_t seed, float length) {
  // Leaves brushing past: grains of high noise under a rounded envelope.
  Samples s = Silence(length);
  Random rnd(seed);
  int grains = int(length * 40);
  for (int i = 0; i < grains; ++i) {
    float t0 = rnd.Range(0, length * 0.85f);
    float shape = std::sin(kPi * (t0 / length));
    AddNoise(s, t0, 0.05f, 0.3f + 0.5f * shape, 1500, 7000, seed * 7 + uint32_t(i), Decay(0.003f, 0.012f));
  }
  Normalise(s, 0.4f);
  return s;
}

Samples Chipmunk() {
  // A chipmunk's quick chirps.
  Samples s = Silence(0.75f);
  for (int i = 0; i < 5; ++i) AddSweep(s, 0.13f * float(i), 3200, 4300, 0.06f, 0.6f, 0.004f, 0.03f);
  Normalise(s, 0.45f);
  return s;
}

Samples Birds() {
  // A little song: two whistled phrases and a trill.
  Samples s = Silence(2.4f);
  AddSweep(s, 0.00f, 2600, 3400, 0.18f, 0.5f, 0.01f, 0.15f);
  AddSweep(s, 0.22f, 3400, 2500, 0.16f, 0.45f, 0.01f, 0.12f);
  AddSweep(s, 0.45f, 2800, 3900, 0.12f, 0.5f, 0.008f, 0.1f);
  for (int i = 0; i < 9; ++i) AddSweep(s, 0.8f + 0.055f * float(i), 4200, 3600, 0.045f, 0.35f, 0.003f, 0.02f);
  AddSweep(s, 1.45f, 2300, 3100, 0.25f, 0.45f, 0.02f, 0.2f);
  AddSweep(s, 1.75f, 3100, 2700, 0.3f, 0.35f, 0.02f, 0.2f);
  Normalise(s, 0.4f);
  return s;
}

Samples Crickets() {
  // A seamless 4 s loop: every period divides the loop length, so the end meets the start.
  const float loop = 4.0f;
  Samples s = Silence(loop);
  struct Cricket {
    float freq, period, offset, amp;
  };
  const Cricket crickets[] = {{4600, 0.5f, 0.0f, 0.5f}, {4950, 0.8f, 0.17f, 0.35f}, {4300, 1.0f, 0.41f, 0.3f}};
  for (const Cricket& c : crickets)
    for (float t = c.offset; t + 0.12f < loop; t += c.period)
      for (int p = 0; p < 3; ++p) AddTone(s, t + 0.035f * float(p), c.freq, 0.025f, c.amp, 0.003f, 0.01f);
  Normalise(s, 0.3f);
  return s;
}

Samples Rain() {
  Samples s = Silence(4.5f);
  AddNoise(s, 0, 4.5f, 0.6f, 400, 5000, 81, [](float) { return 1.f; });
  AddNoise(s, 0, 4.5f, 0.3f, 2000, 9000, 82, [](float) { return 1.f; });
  Random rnd(83);
  for (int i = 0; i < 120; ++i) {
    float t0 = rnd.Range(0, 4.4f);
    AddTone(s, t0, rnd.Range(1800, 4200), 0.02f, rnd.Range(0.05f, 0.2f), 0.0005f, 0.004f);
  }
  Samples loop = MakeLoop(s, 0.5f);
  Normalise(loop, 0.3f);
  return loop;
}

}  // namespace

bool WriteSounds(const std::string& outDir) {
  const std::string d = outDir + "/sounds/";
  struct Out {
    const char* name;
    Samples samples;
  };
  const Out sounds[] = {
      {"click.wav", Click()},
      {"beep1.wav", Beep(880, 0.12f, 1, 0)},
      {"beep2.wav", Beep(1320, 0.55f, 1, 0)},
      {"beep3.wav", Beep(2050, 0.06f, 2, 0.04f)},
      {"goal.wav", Goal()},
      {"land.wav", Land()},
      {"hit.wav", Hit()},
      {"footstep.wav", Footstep()},
      {"footstepwater.wav", FootstepWater()},
      {"swim.wav", Swim()},
      {"bush1.wav", Bush(91, 0.3f)},
      {"bush2.wav", Bush(92, 0.4f)},
      {"bush3.wav", Bush(93, 0.5f)},
      {"bush4.wav", Bush(94, 0.6f)},
      {"chippy.wav", Chipmunk()},
      {"birds.wav", Birds()},
      {"crickets.wav", Crickets()},
      {"rain.wav", Rain()},
  };
  for (const Out& o : sounds)
    if (!WriteWav(d + o.name, o.samples)) return false;
  return true;
}

}  // namespace mkdata
