/*
 * Moves a fixed set of rain or snow particles through a box around the camera and draws each as a
 * two-triangle sprite. InitWeather builds the sprites, texture, particles and winds, plus the
 * sound for unmuted rain, and has to succeed before DrawWeather shows anything. Each DrawWeather
 * call advances both wind channels once, then moves, wraps and draws the particles, so movement
 * and drawing share the one call. UninitWeather gives everything back.
 */
#include "world/weather.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/sound.h"

namespace {

constexpr uint32_t kColourKey = 0xff00ff00u;
constexpr uint32_t kWhite = 0xffffffffu;
// Length of a gust in seconds. WindAt multiplies by its inverse as a literal, so the two must
// change together.
constexpr float kGustTime = 3;

struct SpriteVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 24);
constexpr uint32_t kSpriteFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
// Sprites in the buffer, four vertices each; sprite n starts at vertex n * 4.
constexpr int kSpriteCount = 4;

uint8_t g_rain = 0;
gfx::VertexBuffer* g_sprites = nullptr;
gfx::Texture* g_texture = nullptr;
std::unique_ptr<WeatherParticle[]> g_particles;
WindChannel g_wind[2];
SoundSegment* g_rainSound = nullptr;
// Set by the first draw after InitWeather, so Play is called once and not on every frame.
bool g_soundStarted = false;

// A flat flake square showing the texture quarter whose top-left corner is (u, v).
void FlatSquare(SpriteVertex* s, float u, float v) {
  const float c = 0.03f;
  s[0] = {-c, 0, -c, kWhite, u, v};
  s[1] = {c, 0, -c, kWhite, u + 0.5f, v};
  s[2] = {-c, 0, c, kWhite, u, v + 0.5f};
  s[3] = {c, 0, c, kWhite, u + 0.5f, v + 0.5f};
}

// Writes all 16 vertices in both cases. Rain draws only sprite 0, a streak 0.01 wide and 1.03 tall
// using the whole texture; snow uses all four, one upright and three flat, each with its own
// texture quarter.
void FillSprites(SpriteVertex* s, bool rain) {
  if (rain) {
    s[0] = {-0.005f, -0.03f, 0, kWhite, 1, 1};
    s[1] = {0.005f, -0.03f, 0, kWhite, 0, 1};
    s[2] = {-0.005f, 1, 0, kWhite, 1, 0};
    s[3] = {0.005f, 1, 0, kWhite, 0, 0};
  } else {
    s[0] = {-0.03f, -0.03f, 0, kWhite, 0, 0};
    s[1] = {0.03f, -0.03f, 0, kWhite, 0.5f, 0};
    s[2] = {-0.03f, 0.03f, 0, kWhite, 0, 0.5f};
    s[3] = {0.03f, 0.03f, 0, kWhite, 0.5f, 0.5f};
  }
  FlatSquare(s + 4, 0, 0.5f);
  FlatSquare(s + 8, 0.5f, 0);
  FlatSquare(s + 12, 0.5f, 0.5f);
}

void SeedParticle(WeatherParticle& p, bool rain) {
  float r[9];
  // Rain draws seven numbers and snow nine, so r[7] and r[8] hold nothing for rain and must not be
  // read in its branch.
  const int draws = rain ? 7 : 9;
  for (int i = 0; i < draws; ++i) r[i] = RandFloat();
  // Places the particle about the origin, not the camera: a draw of 0.75 gives 6. The first
  // DrawWeather wraps it into the camera's box.
  p.pos[0] = (r[1] - 0.5f) * 24;
  p.pos[1] = (r[0] - 0.5f) * 24;
  p.pos[2] = (r[2] - 0.5f) * 24;
  std::memset(p.rot, 0, sizeof p.rot);
  if (rain) {
    p.vel[0] = (r[4] - 0.5f) * 0.05f;
    p.vel[1] = 10 * r[3] - 25;
    p.vel[2] = (r[5] - 0.5f) * 0.05f;
    // Rain turns about the vertical axis only, so its streaks stay upright.
    p.spin[0] = (r[6] - 0.5f) * 12;
    p.spin[1] = p.spin[2] = 0;
  } else {
    p.vel[0] = (r[4] - 0.5f) * 0.18f;
    p.vel[1] = (-1 - r[3]) * 0.3f;
    p.vel[2] = (r[5] - 0.5f) * 0.18f;
    p.spin[0] = (r[7] - 0.5f) * 4;
    p.spin[1] = (r[6] - 0.5f) * 4;
    p.spin[2] = (r[8] - 0.5f) * 4;
  }
}

// Moves v by whole box sizes until it lies between lo and hi.
float WrapInto(float v, float lo, float hi, float size) {
  while (v < lo) v += size;
  while (v > hi) v -= size;
  return v;
}

// This frame's wind of a channel; now and then the channel starts a new gust from it.
void BlowChannel(WindChannel& c, float now, float out[3]) {
  WindAt(c, now, out);
  // About one call in a hundred starts a gust. The roll is made per drawn frame, so gusts come
  // more often at higher frame rates.
  if (Rand() % 100 != 4) return;
  // The new gust starts from the wind just computed, so the wind does not jump when the target
  // changes.
  std::memcpy(c.start, out, sizeof c.start);
  const float ry = RandFloat(), rx = RandFloat(), rz = RandFloat();
  // For draws of 0.75, x and z become 0.5 and the height part 0.15; the sideways parts can point
  // either way.
  c.target[0] = (rx - 0.5f) * 2;
  c.target[1] = ry * 0.2f;
  c.target[2] = (rz - 0.5f) * 2;
  c.end = now + kGustTime;
}

void ReleaseSound() {
  if (!g_rainSound) return;
  g_rainSound->Stop(0);
  delete g_rainSound;
  g_rainSound = nullptr;
}

}  // namespace

void WindAt(const WindChannel& c, float now, float out[3]) {
  // The share of the start wind left. With end 10 and now 8.5 it is 1.5 / 3 = 0.5, halfway; from
  // end on it is 0 and the target wind holds.
  const float w = now >= c.end ? 0.0f : (c.end - now) * 0.33333334f;
  for (int i = 0; i < 3; ++i) out[i] = w * c.start[i] + (1 - w) * c.target[i];
}

const WeatherParticle* GetWeatherParticles() { return g_particles.get(); }
// The mask keeps the index at 0 or 1 whatever is passed.
WindChannel* GetWindChannel(int which) { return &g_wind[which & 1]; }
bool WeatherHasSound() { return g_rainSound != nullptr; }

bool InitWeather(gfx::Device* device, uint8_t rain, uint8_t mute) {
  // 1. (A failed load leaves no particles, so nothing half made is drawn.)
  g_rain = rain;
  g_particles.reset();
  if (g_sprites) g_sprites->Release();
  g_sprites = nullptr;
  if (!device || gfx::Failed(device->CreateVertexBuffer(kSpriteCount * 4 * sizeof(SpriteVertex), &g_sprites))) {
    g_sprites = nullptr;
    return false;
  }
  void* data = nullptr;
  if (gfx::Failed(g_sprites->Lock(&data))) return false;
  FillSprites(static_cast<SpriteVertex*>(data), rain != 0);
  if (gfx::Failed(g_sprites->Unlock())) return false;
  // 2.
  if (g_texture) g_texture->Release();
  g_texture = nullptr;
  const char* name = rain ? "misc/rain.tga" : "misc/snow.tga";
  const gfx::Result r =
      device->CreateTextureFromFile(g_placeholderTextures ? "misc/disk.tga" : name, 0, 0, kColourKey, &g_texture);
  if (gfx::Failed(r)) {
    g_texture = nullptr;
    ErrorLog("[%s] %s\n", name, gfx::ResultName(r));
    return false;
  }
  // 3.
  g_particles.reset(new (std::nothrow) WeatherParticle[kWeatherParticleCount]);
  if (!g_particles) return false;
  for (int k = 0; k < kWeatherParticleCount; ++k) SeedParticle(g_particles[k], rain != 0);
  // Both winds start calm: start and target are zero until BlowChannel sets a gust.
  for (WindChannel& c : g_wind) c = WindChannel();
  // 4.
  ReleaseSound();
  g_soundStarted = false;
  // A sound that fails to load is no failure of the weather: the rain then falls silently.
  if (rain && !mute && LoadSound(&g_rainSound, "sounds/rain.wav") >= 0 && g_rainSound)
    g_rainSound->SetRepeats(SoundSegment::kRepeatForever);
  return true;
}

void DrawWeather(gfx::Device* device, const float camera[3], float dt) {
  if (!device || !g_particles || !g_sprites) return;
  // 1.
  if (g_rainSound && !g_soundStarted) {
    g_rainSound->Play(kSoundSecondary);
    g_soundStarted = true;
  }
  // 2.
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  // Clamping keeps texture filtering at the sprites' outer edges from picking up the opposite side
  // of the texture. Wrapping is set again after the loop.
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
  device->SetTexture(0, g_texture);
  device->SetVertexFormat(kSpriteFvf);
  device->SetStreamSource(g_sprites, int(sizeof(SpriteVertex)));
  // 3.
  const float now = GetGameTime();
  float wind[2][3];
  // Done once before the loop, so the particles of a channel share one wind and the gust roll does
  // not depend on the particle count.
  for (int c = 0; c < 2; ++c) BlowChannel(g_wind[c], now, wind[c]);
  // 4.
  for (int k = 0; k < kWeatherParticleCount; ++k) {
    WeatherParticle& p = g_particles[k];
    const float* w = (k & 1) ? wind[0] : wind[1];
    for (int i = 0; i < 3; ++i) {
      p.pos[i] += dt * (w[i] + p.vel[i]);
      p.rot[i] += dt * p.spin[i];
    }
    // Each size is the full extent of its range, so a particle leaving one side enters at the
    // other: with the camera at height 0, y = -6.5 becomes 11.5. A larger size could throw it past
    // the far side.
    p.pos[1] = WrapInto(p.pos[1], camera[1] - 6, camera[1] + 12, 18);
    p.pos[0] = WrapInto(p.pos[0], camera[0] - 12, camera[0] + 12, 24);
    p.pos[2] = WrapInto(p.pos[2], camera[2] - 12, camera[2] + 12, 24);
    // Rotation comes before the move, so a particle turns about its own position.
    device->SetTransform(gfx::kTransformWorld,
                         gfx::Multiply(gfx::MatrixRotationYawPitchRoll(p.rot[0], p.rot[1], p.rot[2]),
                                       gfx::MatrixTranslation(p.pos[0], p.pos[1], p.pos[2])));
    // For snow the particle's number picks the sprite: k = 6 gives sprite 2, vertices 8 to 11. The
    // mask changes nothing, as 256 is a multiple of 4.
    const int sprite = g_rain ? 0 : (k & 0xFF) % kSpriteCount;
    device->DrawPrimitive(gfx::Primitive::TriangleStrip, sprite * 4, 2);
  }
  // 5.
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
}

// Leaves g_soundStarted set, so later draws do not start the sound again; that takes a new
// InitWeather.
void StopWeatherSound() {
  if (g_rainSound) g_rainSound->Stop(0);
}

// Pointers are cleared after release, so a second call finds nothing left to free.
void UninitWeather() {
  g_particles.reset();
  ReleaseSound();
  g_soundStarted = false;
  if (g_sprites) g_sprites->Release();
  g_sprites = nullptr;
  if (g_texture) g_texture->Release();
  g_texture = nullptr;
}
