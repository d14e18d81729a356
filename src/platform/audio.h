// Sound output over SDL2_mixer: WAV clips, one reserved channel for the primary sound
// (a new primary replaces the one playing), the other channels for sounds that mix, and a
// master gain.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

struct AudioClip;

bool AudioInit();
void AudioShutdown();
bool AudioReady();

// A clip from a WAV file's bytes; none when they are not a playable sound.
AudioClip* LoadAudioClip(const void* data, size_t size);
void FreeAudioClip(AudioClip* clip);

// loops: extra repeats after the first play; -1 repeats for ever. False when no channel
// could take it.
bool PlayClip(AudioClip* clip, bool secondary, int loops);
// Stops every channel playing the clip.
void StopClip(AudioClip* clip);
// Channels now playing the clip.
int ClipVoices(const AudioClip* clip);

// 0 is silence, 1 full volume.
void SetMasterGain(float gain);
float MasterGain();

}  // namespace plat
