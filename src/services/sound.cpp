#include "services/sound.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/log.h"
#include "platform/audio.h"
#include "platform/files.h"

namespace {
constexpr int kOk = 0;
constexpr int kNotInitialised = -1;
constexpr int kFail = -2;
constexpr int kNotFound = -3;

int g_masterVolume = 0;  // hundredths of a decibel, 0 until set
bool g_soundOn = false;
}  // namespace

SoundSegment::~SoundSegment() { plat::FreeAudioClip(clip_); }

int SoundSegment::Play(uint32_t flags, void*) {
  if (!clip_ || !g_soundOn) return kNotInitialised;
  return plat::PlayClip(clip_, (flags & kSoundSecondary) != 0, loops_) ? kOk : kFail;
}

int SoundSegment::Stop(uint32_t) {
  if (!clip_) return kNotInitialised;
  plat::StopClip(clip_);
  return kOk;
}

int SoundSegment::SetRepeats(uint32_t count) {
  loops_ = count == kRepeatForever ? -1 : int(count > uint32_t(INT_MAX) ? INT_MAX : count);
  return kOk;
}

int SoundSegment::Voices() const { return plat::ClipVoices(clip_); }

int VolumeToHundredthsDb(float volume) {
  if (!(volume >= 0.0f)) volume = 0.0f;  // also NaN
  if (volume > 1.0f) volume = 1.0f;
  return -int(std::trunc(volume * -2000.0f)) - 1000;
}

float HundredthsDbToGain(int value) {
  if (value <= -1000) return 0.0f;
  if (value >= 1000) return 1.0f;
  return float(std::pow(10.0, double(value - 1000) / 2000.0));
}

void SetMasterVolume(float volume) {
  g_masterVolume = VolumeToHundredthsDb(volume);
  plat::SetMasterGain(HundredthsDbToGain(g_masterVolume));
}

int GetMasterVolume() { return g_masterVolume; }

bool InitSound(void*) {
  g_soundOn = plat::AudioInit();
  if (!g_soundOn) {
    InitLog("sound could not start; the game runs silent\n");
    return false;
  }
  plat::SetMasterGain(HundredthsDbToGain(g_masterVolume));
  return true;
}

void UninitSound() {
  plat::AudioShutdown();
  g_soundOn = false;
}

int LoadSound(SoundSegment** segment, const char* fileName) {
  if (!segment) return kFail;
  *segment = nullptr;
  if (!fileName || !plat::IsSafeRelativePath(fileName)) {
    InitLog("refused path outside the base folder: [%s]\n", fileName ? fileName : "");
    return kFail;
  }
  if (!g_soundOn) return kNotInitialised;
  std::string base = g_baseDir[0] ? g_baseDir : ".";
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(base + "/" + plat::NormalizeSeparators(fileName), &bytes, size_t(64) << 20)) {
    InitLog("sound not found: [%s]\n", fileName);
    return kNotFound;
  }
  plat::AudioClip* clip = plat::LoadAudioClip(bytes.data(), bytes.size());
  if (!clip) {
    InitLog("sound not playable: [%s]\n", fileName);
    return kFail;
  }
  *segment = new SoundSegment(clip);
  return kOk;
}
