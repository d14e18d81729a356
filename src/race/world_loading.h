// Loading the world of one race in its fixed order (weather and sky, trees, models, the
// terrain and its map objects, boundary, quadtree and forest, sounds, the runner's start,
// shadows, headlamp, computer runners, fog, menu and countdown), and releasing it again.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx_device.h"
#include "race/loading_screen.h"
#include "world/tree_grid.h"  // g_treeDistance

class SectionFile;

bool InitTin3D(int slot, const char* eventFolder, const char* day, LoadProgressFn callback, uint32_t flags);
bool UninitTin3D();
bool InvalidateTin3d();
bool RestoreTin3d(gfx::Device* device);
gfx::DeviceCaps CheckTextureCaps(gfx::Device* device);
void InitFog(gfx::Device* device, const gfx::DeviceCaps& caps);

// View distances in world units, from the options' view range.
extern int32_t g_plantDistance;
extern int32_t g_runnerViewDistance;
// The scene turns fog on only when InitFog set it up (night races).
extern uint8_t g_fogOn;
extern uint8_t g_helpTipsOn;
extern uint8_t g_animalsOn;
extern uint8_t g_quickLeg;
// 0 left, 1 right, 2 none: where the player's compass is drawn.
extern int32_t g_compassSide;

struct ViewDistances {
  int32_t terrain, plants, trees, runners;
};
ViewDistances ComputeViewDistances(float viewRange, bool night);

// map.env: which weathers a map never has, and the sky box for each weather by day and at
// night. Weather numbers: 0 sun, 1 rain, anything else snow.
struct MapEnv {
  bool noSun = false, noRain = false, noSnow = false;
  std::string skyBase[2][3] = {{"sky/blue", "sky/rain", "sky/rain"}, {"sky/black", "sky/black", "sky/black"}};
  std::string skyExt[2][3] = {{"jpg", "jpg", "jpg"}, {"jpg", "jpg", "jpg"}};
};
void ReadMapEnv(const SectionFile& file, MapEnv* env);
bool WeatherExcluded(const MapEnv& env, int weather);
// Draws new weathers with Rand until the map allows one.
int AllowedWeather(const MapEnv& env, int weather);

// The player file's race facts.
struct PlayerSetup {
  float height = 1.8f;
  std::string model, modelPath, texturePath;
  std::string name, club, country;
  int32_t compass = 0;
};
// False when players/<name>.txt cannot be read (the setup keeps its defaults).
bool ReadPlayerSetup(const char* playerName, PlayerSetup* out);

// The race's sounds, each in its own slot; one that did not load is not played.
enum RaceSound {
  kSoundSwim,
  kSoundLand,
  kSoundChippy,
  kSoundBirds,
  kSoundFootstep,
  kSoundFootstepWater,
  kSoundBush1,
  kSoundBush2,
  kSoundBush3,
  kSoundBush4,
  kSoundBeep1,
  kSoundBeep2,
  kSoundBeep3,
  kSoundHit,
  kSoundCrickets,
  kRaceSoundCount
};
// As a secondary segment, mixing with whatever plays.
void PlayRaceSound(int sound);
// Tests: sees every PlayRaceSound, loaded or not.
void SetRaceSoundHook(void (*hook)(int sound));

// The map folder of the race (for example "maps/intro").
const std::string& GetMapFolder();
// The night's headlamp picture (none by day); the race display darkens the screen with it.
gfx::Texture* GetHeadlampTexture();
