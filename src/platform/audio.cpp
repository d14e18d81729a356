/*
 * Plays WAV clips on 32 mixer channels, with channel 0 kept for the primary sound. Loading,
 * playing and stopping do nothing until AudioInit has succeeded, while the master level can be set
 * earlier and is applied when the device opens. Clips are found by comparing chunk pointers across
 * the channels, so no list of playing sounds is kept.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace plat {

struct AudioClip {
  Mix_Chunk* chunk = nullptr;
};

namespace {
bool g_audioOpen = false;
constexpr int kChannels = 32;
constexpr int kPrimaryChannel = 0;  // reserved: Mix_PlayChannel(-1) never picks it
int g_masterLevel = MIX_MAX_VOLUME;
}  // namespace

bool AudioInit() {
  if (g_audioOpen) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(1);
  Mix_MasterVolume(g_masterLevel);
  g_audioOpen = true;
  return true;
}

void AudioShutdown() {
  if (!g_audioOpen) return;
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_audioOpen = false;
}

bool AudioReady() { return g_audioOpen; }

AudioClip* LoadAudioClip(const void* data, size_t size) {
  if (!g_audioOpen || !data || size == 0 || size > size_t(INT32_MAX)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
  if (!rw) return nullptr;
  // The 1 makes the mixer close the stream, also when loading fails, so it is not freed here.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
  if (!chunk) return nullptr;
  auto* clip = new AudioClip();
  clip->chunk = chunk;
  return clip;
}

void FreeAudioClip(AudioClip* clip) {
  if (!clip) return;
  // The channels must let go of the chunk before its memory is released.
  StopClip(clip);
  Mix_FreeChunk(clip->chunk);
  delete clip;
}

bool PlayClip(AudioClip* clip, bool secondary, int loops) {
  if (!g_audioOpen || !clip || !clip->chunk) return false;
  if (!secondary) {
    Mix_HaltChannel(kPrimaryChannel);
    return Mix_PlayChannel(kPrimaryChannel, clip->chunk, loops) >= 0;
  }
  return Mix_PlayChannel(-1, clip->chunk, loops) >= 0;
}

void StopClip(AudioClip* clip) {
  if (!g_audioOpen || !clip) return;
  // A channel still reports its last chunk after finishing, hence the extra check that it is
  // playing.
  for (int ch = 0; ch < kChannels; ++ch)
    if (Mix_GetChunk(ch) == clip->chunk && Mix_Playing(ch)) Mix_HaltChannel(ch);
}

int ClipVoices(const AudioClip* clip) {
  if (!g_audioOpen || !clip) return 0;
  int n = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (Mix_Playing(ch) && Mix_GetChunk(ch) == clip->chunk) ++n;
  return n;
}

void SetMasterGain(float gain) {
  // Written as a negated comparison so that NaN also becomes silence.
  if (!(gain > 0.0f)) gain = 0.0f;
  gain = std::min(gain, 1.0f);
  // Rounds to the mixer's 0-128 scale: 0.3 gives 38, which MasterGain reports as 0.296875.
  g_masterLevel = int(std::lround(gain * MIX_MAX_VOLUME));
  if (g_audioOpen) Mix_MasterVolume(g_masterLevel);
}

float MasterGain() { return float(g_masterLevel) / float(MIX_MAX_VOLUME); }

}  // namespace plat
