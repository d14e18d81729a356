// Sound: WAV segments played as the primary sound (one at a time: a new primary replaces
// the one playing) or as secondary sounds that mix (flag kSoundSecondary), with a repeat
// count and one master volume.
#pragma once
#include <cstdint>

namespace plat {
struct AudioClip;
}

constexpr uint32_t kSoundSecondary = 128;

class SoundSegment {
 public:
  static constexpr uint32_t kRepeatForever = 0xFFFFFFFFu;

  explicit SoundSegment(plat::AudioClip* clip) : clip_(clip) {}
  virtual ~SoundSegment();
  SoundSegment(const SoundSegment&) = delete;
  SoundSegment& operator=(const SoundSegment&) = delete;

  // Negative results are failures; an unloaded segment plays nothing.
  int Play(uint32_t flags, void* audioPath = nullptr);
  int Stop(uint32_t flags);
  int SetRepeats(uint32_t count);
  // Voices of this segment playing now.
  int Voices() const;

 private:
  plat::AudioClip* clip_ = nullptr;
  int loops_ = 0;
};

bool InitSound(void* window);
void UninitSound();
// Volume 0..1: stored as 2000 v - 1000 hundredths of a decibel.
void SetMasterVolume(float volume);
int GetMasterVolume();  // the stored value in hundredths of a decibel

// The stored value for a volume (truncated toward zero), and the gain the mixer gets for a
// stored value: 1.0 (+1000) is full gain, every 20 dB below is a tenth, and -1000 is silence.
int VolumeToHundredthsDb(float volume);
float HundredthsDbToGain(int value);

// Loads a WAV file (relative to the base folder) as a segment. A missing or unplayable
// file, or sound that could not start, logs a line, leaves *segment empty and returns a
// failure; callers go on without that sound.
int LoadSound(SoundSegment** segment, const char* fileName);
