/*
 * Builds and tears down the world of a race. InitTin3D works through numbered steps: paths and
 * options, map folder and weather, then trees, sky, player, terrain, barriers, controls, sounds,
 * course, shadows and runners, with the drawing buffers last. Later steps use what earlier ones
 * left in globals, so the order matters. A required step that fails returns false at once, and
 * g_tin3DReady is set only at the end, which keeps RenderTin3D from drawing a half-built world.
 * UninitTin3D releases it all, while InvalidateTin3d and RestoreTin3d serve the graphics device
 * between the two.
 */
#include "race/world_loading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/game_time.h"
#include "app/log.h"
#include "app/options.h"
#include "net/net_state.h"
#include "platform/display.h"
#include "platform/files.h"
#include "models/md2_model.h"
#include "race/ai_guys.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/course_review.h"
#include "race/help_tips.h"
#include "race/race_display.h"
#include "race/race_menu.h"
#include "race/race.h"
#include "race/quick_leg.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/runner_motion.h"
#include "race/scene.h"
#include "services/section_file.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/sound.h"
#include "services/texture_cache.h"
#include "services/zip_load.h"
#include "world/animals.h"
#include "world/boundary.h"
#include "world/forest.h"
#include "world/headlamp.h"
#include "world/skybox.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/water_rings.h"
#include "world/weather.h"
#include "world/tree_grid.h"
#include "world/trees.h"
#include "world/undergrowth.h"
#include "ui/message_box.h"
#include "ui/text2d.h"

int32_t g_plantDistance = 0;
int32_t g_runnerViewDistance = 0;
uint8_t g_fogOn = 0;
uint8_t g_helpTipsOn = 0;
uint8_t g_animalsOn = 0;
uint8_t g_quickLeg = 0;
// 0 by default, 1 for a player file that says "Right" and 2 for "none".
int32_t g_compassSide = 0;

namespace {

constexpr size_t kShadowBufferBytes = 960000;
constexpr int kSkyBaseMax = 29;
constexpr int kSkyExtMax = 9;

// Indexed by the sound number, so the order must match the sound constants. The crickets stand
// last because the loops over the ordinary sounds stop before them.
const char* const kSoundFiles[kRaceSoundCount] = {
    "sounds/swim.wav",     "sounds/land.wav",          "sounds/chippy.wav", "sounds/birds.wav",
    "sounds/footstep.wav", "sounds/footstepwater.wav", "sounds/bush1.wav",  "sounds/bush2.wav",
    "sounds/bush3.wav",    "sounds/bush4.wav",         "sounds/beep1.wav",  "sounds/beep2.wav",
    "sounds/beep3.wav",    "sounds/hit.wav",           "sounds/crickets.wav"};

SoundSegment* g_sounds[kRaceSoundCount] = {};
void (*g_soundHook)(int) = nullptr;

std::string g_eventFolder;
std::string g_day;
std::string g_mapFolder;
int g_slot = 0;
gfx::DeviceCaps g_caps;
gfx::VertexBuffer* g_shadowBuffer = nullptr;
gfx::Texture* g_headlampTexture = nullptr;
int32_t g_renderWidth = 0, g_renderHeight = 0;

// Slot 0 reads from disk, and other slots read from their archive.
uint32_t SlotFlags(int slot) { return slot != 0 ? ZipLoad::kUseArchive : ZipLoad::kUseDisk; }

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// The first folder of the event folder with its separator: "maps/" for "maps/x/events/E".
std::string FirstFolder(const std::string& eventFolder) {
  const size_t sep = eventFolder.find_first_of("/\\");
  return sep == std::string::npos ? eventFolder : eventFolder.substr(0, sep + 1);
}

// "maps/x//" becomes "maps/x". A string of separators alone becomes empty, which the loading
// treats as no event.
std::string StripTrailingSeparators(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// A sound already held is kept, so a second load neither replaces nor leaks it.
void LoadRaceSound(int which) {
  if (g_sounds[which]) return;
  LoadSound(&g_sounds[which], kSoundFiles[which]);
}

void ReleaseRaceSound(int which) {
  if (!g_sounds[which]) return;
  g_sounds[which]->Stop(0);
  delete g_sounds[which];
  g_sounds[which] = nullptr;
}

// The loaders report a fraction of their own work, and the range set before each stage places it
// on the whole bar. The hook has no slot parameter, so g_slot must be set before a loader runs.
void ProgressFromLoader(float fraction) {
  DrawLoadingScreen(nullptr, nullptr, nullptr, nullptr, nullptr, fraction, g_slot);
}

// Depth-sorted terrain triangles join the visible-tree list, fading out at the tree distance.
void QueueSortedTriangle(int entry, int triangle, float depth, uint8_t wet) {
  AddSortedTriangle(entry, triangle, depth, float(g_treeDistance), wet);
}

// Any animal sound other than the chippy one plays as birds.
void PlayAnimalRaceSound(AnimalSound sound) {
  PlayRaceSound(sound == kAnimalSoundChippy ? kSoundChippy : kSoundBirds);
}

// The message box may not exist; the log line is written either way.
void TreeFileFailed() {
  if (g_messageBox) {
    g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), true, nullptr);
    g_messageBox->SetText("Error loading trees!  This map\nwas made with non-standard trees.");
    g_messageBox->SetOneButton(GetLangString(kStrOk));
  }
  InitLog("initforest() failed in tin3d, bailing...\n");
}

int CoursePointCount() { return g_course ? g_course->Count() : 0; }

void DeletePlayerModel() {
  delete g_playerModel;
  g_playerModel = nullptr;
}

// The sky values: longer ones than the format allows keep the default.
void ReadSkyValue(const SectionFile& f, const char* key, size_t maxChars, std::string* value) {
  char text[256];
  // A missing key returns here and leaves the caller's default in place.
  if (!f.GetString("skybox", key, text, sizeof text)) return;
  if (std::strlen(text) > maxChars) {
    InitLog("map.env: %s longer than %d characters, default kept\n", key, int(maxChars));
    return;
  }
  *value = text;
}

// Folds only the letters A to Z.
bool EqualsNoCase(const char* a, const char* b) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (low(*a) != low(*b)) return false;
  // True only when both strings ended together: "none" and "nonesuch" match for four letters but
  // differ here.
  return *a == *b;
}

// Clears what the last race left before anything new is loaded. The whole motion record is zeroed,
// so the model's footstep window and the start position have to be written after this call.
void ResetRaceState() {
  std::memset(&g_playerMotion, 0, sizeof g_playerMotion);
  g_viewerPos[0] = g_viewerPos[1] = g_viewerPos[2] = 0;
  g_viewPitch = 0;
  ReleaseTexList();
  ResetRaceStep();
  FreeBarriers();
  // The remembered triangle may belong to the lists just released, so the next height query must
  // not start from it.
  g_lastHeightTriangle = nullptr;
  g_raceOver = 0;
  g_raceMenuActive = 0;
  g_fovFactor = 1;
  ClearHudMessages();
  ResetScene();
}

}  // namespace

// Turns the view range option into distances. A range of 1 gives w = 0.5: terrain 1500, plants 72
// cut to 60, trees about 420 and runners 600 cut to 500. At night w is at most 0.1, which gives
// about 700, 24, 180 and 200.
ViewDistances ComputeViewDistances(float viewRange, bool night) {
  float w = 0.5f * viewRange;
  if (night && w > 0.1f) w = 0.1f;
  ViewDistances d;
  d.terrain = int32_t((w + 0.25f) * 2000.0f);
  d.plants = std::min(int32_t((w + 0.1f) * 120.0f), int32_t(60));
  d.trees = int32_t((w + 0.2f) * 600.0f);
  d.runners = std::min(int32_t((w + 0.1f) * 1000.0f), int32_t(500));
  return d;
}

void ReadMapEnv(const SectionFile& f, MapEnv* env) {
  env->noSun = f.GetBool("weather", "nosun");
  env->noRain = f.GetBool("weather", "norain");
  env->noSnow = f.GetBool("weather", "nosnow");
  // A map that excludes all three kinds gets sun back. Without this, AllowedWeather would draw
  // random numbers for ever.
  if (env->noSun && env->noRain && env->noSnow) env->noSun = false;
  static const char* const kWhen[2] = {"day", "night"};
  static const char* const kWeather[3] = {"sun", "rain", "snow"};
  for (int n = 0; n < 2; ++n)
    for (int w = 0; w < 3; ++w) {
      char key[32];
      // Builds keys such as "daysun_pre" and, below, "nightrain_ext".
      std::snprintf(key, sizeof key, "%s%s_pre", kWhen[n], kWeather[w]);
      ReadSkyValue(f, key, kSkyBaseMax, &env->skyBase[n][w]);
      std::snprintf(key, sizeof key, "%s%s_ext", kWhen[n], kWeather[w]);
      ReadSkyValue(f, key, kSkyExtMax, &env->skyExt[n][w]);
    }
}

// Any number other than 0 and 1 is treated as snow.
bool WeatherExcluded(const MapEnv& env, int weather) {
  if (weather == 0) return env.noSun;
  if (weather == 1) return env.noRain;
  return env.noSnow;
}

// Keeps the wanted weather if the map allows it, else draws at random until an allowed one comes
// up. It ends only while at least one kind is allowed, which ReadMapEnv sees to.
int AllowedWeather(const MapEnv& env, int weather) {
  while (WeatherExcluded(env, weather)) weather = int(Rand() % 3);
  return weather;
}

// Returns false without touching the output when the player has no file. Otherwise each missing
// text gets a usable fallback.
bool ReadPlayerSetup(const char* playerName, PlayerSetup* out) {
  const std::string path = std::string("players/") + (playerName ? playerName : "") + ".txt";
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(0, path.c_str(), ZipLoad::kUseDisk);
  if (!f) return false;
  out->height = f->GetFloat("player", "height");
  // A height of zero would scale the model down to nothing, so it becomes 1.8.
  if (out->height == 0) out->height = 1.8f;
  char model[261] = "", skin[261] = "", text[101];
  f->GetString("player", "model", model, sizeof model);
  // A missing skin is the model's own picture rather than a file named after the reason.
  if (!f->GetString("player", "skin", skin, sizeof skin)) CopyText(skin, sizeof skin, "default");
  out->model = model;
  out->modelPath = std::string("models/") + model + ".md2";
  // The skin is appended to the model name: model "a" with skin "b" gives "models/ab.jpg", and
  // "default" gives "models/a.jpg".
  out->texturePath = std::strcmp(skin, "default") == 0 ? std::string("models/") + model + ".jpg"
                                                        : std::string("models/") + model + skin + ".jpg";
  out->name = f->GetString("player", "name", text, sizeof text) ? text : "";
  out->club = f->GetString("player", "club", text, sizeof text) ? text : "";
  out->country = f->GetString("player", "country", text, sizeof text) ? text : "";
  out->compass = 0;
  if (f->GetString("player", "compass", text, sizeof text)) {
    if (EqualsNoCase(text, "Right")) out->compass = 1;
    else if (EqualsNoCase(text, "none")) out->compass = 2;
  }
  return true;
}

void PlayRaceSound(int sound) {
  if (sound < 0 || sound >= kRaceSoundCount) return;
  // The hook is told of each sound in range, even one that is not loaded and so stays silent.
  if (g_soundHook) g_soundHook(sound);
  if (g_sounds[sound]) g_sounds[sound]->Play(kSoundSecondary);
}

void SetRaceSoundHook(void (*hook)(int)) { g_soundHook = hook; }

const std::string& GetMapFolder() { return g_mapFolder; }

gfx::Texture* GetHeadlampTexture() { return g_headlampTexture; }

// Besides returning the caps it sets g_groundDetail, which needs a second texture stage. The
// remaining checks only write warnings. A null device is judged by default caps.
gfx::DeviceCaps CheckTextureCaps(gfx::Device* device) {
  gfx::DeviceCaps caps = device ? device->GetCaps() : gfx::DeviceCaps();
  if (caps.maxSimultaneousTextures < 2) {
    InitLog("not enought texture stages, turning off ground detail\n");
    g_groundDetail = 0;
  } else {
    InitLog("found %d texture stages, using ground details\n", caps.maxSimultaneousTextures);
    g_groundDetail = 1;
  }
  if (!caps.mipmap) InitLog("CAPS WARNING: device doesn't support D3DPTEXTURECAPS_MIPMAP\n");
  if (!caps.mipFilterPoint) InitLog("CAPS WARNING: device doesn't support D3DPTFILTERCAPS_MIPFPOINT\n");
  if (!caps.magFilterLinear) InitLog("CAPS WARNING: device doesn't support D3DPTFILTERCAPS_MAGFLINEAR\n");
  if (!caps.minFilterLinear) InitLog("CAPS WARNING: device doesn't support D3DPTFILTERCAPS_MINFLINEAR\n");
  if (!caps.addressClamp) InitLog("CAPS WARNING: device doesn't support D3DPTADDRESSCAPS_CLAMP\n");
  if (!caps.addressWrap) InitLog("CAPS WARNING: device doesn't support D3DPTADDRESSCAPS_WRAP\n");
  if (caps.squareOnly) InitLog("CAPS WARNING: device has D3DPTEXTURECAPS_SQUAREONLY \n");
  return caps;
}

// Fog is used only at night and only with vertex fog. The flag is cleared first, so both early
// returns leave it off. This sets the fog's values; RenderTin3D switches it on while drawing.
void InitFog(gfx::Device* device, const gfx::DeviceCaps& caps) {
  g_fogOn = 0;
  if (!caps.fogVertex) {
    InitLog("D3DPRASTERCAPS_FOGVERTEX not supported\n");
    return;
  }
  InitLog("using fog\n");
  if (!g_night) return;
  if (device) {
    device->SetRenderState(gfx::kRsFogColor, 0xFF000000u);
    device->SetRenderState(gfx::kRsFogVertexMode, gfx::kFogLinear);
    // Render states take 32-bit integers, so the floats are passed as their bit patterns. The fade
    // is linear from 1 to 50, which puts half fog at 25.5.
    device->SetRenderState(gfx::kRsFogStart, gfx::FloatBits(1.0f));
    device->SetRenderState(gfx::kRsFogEnd, gfx::FloatBits(50.0f));
  }
  if (g_allowRangeFog) {
    if (caps.fogRange) {
      InitLog("using range fog\n");
      // Range fog measures the true distance from the eye instead of the depth, so fog on an
      // object does not change as the view turns.
      if (device) device->SetRenderState(gfx::kRsRangeFogEnable, 1);
    } else {
      InitLog("D3DPRASTERCAPS_FOGRANGE not supported\n");
    }
  } else {
    InitLog("skipping range fog\n");
  }
  g_fogOn = 1;
}

namespace {
// Remembers that this race made the course review, so UninitTin3D knows whether to free it.
bool g_raceBuiltReview = false;
}  // namespace

// Returns false at the first required step that fails and leaves what is already built in place;
// UninitTin3D is the counterpart that releases it.
bool InitTin3D(int slot, const char* eventFolder, const char* day, LoadProgressFn callback, uint32_t flags) {
  gfx::Device* device = g_pd3dDevice;
  const bool review = (flags & RACE_REVIEW_WORLD) != 0;
  // Set before the first progress report, since ProgressFromLoader reads it.
  g_slot = slot;

  // 1.
  g_helpTipsOn = !(flags & RACE_NO_HELP_TIPS) && (g_options.flags & OPTION_HELP_TIPS);
  g_quickLeg = (flags & RACE_QUICK_LEG) ? 1 : 0;
  InitLog("__________________\n");
  InitLog("entering InitTin3D\n");
  // Trailing separators go first because the day folder is joined on with its own "/".
  g_eventFolder = StripTrailingSeparators(eventFolder ? eventFolder : "");
  g_day = day ? day : "";
  const bool haveEvent = !g_eventFolder.empty();
  const bool haveDay = haveEvent && !g_day.empty();
  const std::string dayFolder = g_eventFolder + "/" + g_day;
  if (haveEvent && !plat::IsSafeRelativePath(haveDay ? dayFolder : g_eventFolder)) {
    // The folder name goes into every path below, including the one where the results folder is
    // made, so it is checked before any file or folder is touched.
    InitLog("race folder refused, outside the base folder: [%s]\n", dayFolder.c_str());
    return false;
  }

  // 2.
  if ((flags & RACE_NEED_INFO) && !ZipLoad::FileExists(slot, (dayFolder + "/info.txt").c_str(), 0)) return false;

  // 3.
  g_routeFilePath[0] = 0;
  g_routeFilePrefix[0] = 0;
  // Only a solo race saves its route, so only a solo race makes the folder for it.
  if (!review && !g_quickLeg && (flags & RACE_ROUTE_FILE) && g_course && !NetIsActive()) {
    const uint32_t t = uint32_t(GetCalendarTime());
    const std::string results = dayFolder + "/results";
    const std::string base = g_baseDir[0] ? g_baseDir : ".";
    plat::MakeDir(base + "/" + results);
    // Eight digits, so that the course's route files all share one prefix.
    char path[kPathSize + 32];
    std::snprintf(path, sizeof path, "%s/%s_", results.c_str(), g_course->name);
    // Leaves room for the eight hex digits and the terminating zero. A longer path leaves both
    // route strings empty, so no cut-off name is used.
    if (std::strlen(path) + 8 < size_t(kPathSize)) {
      CopyText(g_routeFilePrefix, kPathSize, path);
      std::snprintf(g_routeFilePath, kPathSize, "%s%08x", g_routeFilePrefix, t);
    } else {
      InitLog("route file path too long, no route file: [%s]\n", path);
    }
  }

  // 4.
  g_night = (flags & RACE_NIGHT) ? 1 : 0;
  const bool shadowsOption = (g_options.flags & OPTION_SHADOWS) != 0;
  // The one option means shadows by day and lamp beams by night. At most one of the two is on, so
  // they do not mix their counts in the stencil.
  g_doShadows = shadowsOption && !g_night;
  g_doHeadlamps = shadowsOption && g_night;
  InitLog("g_doShadows %s\n", TrueFalse(g_doShadows));
  InitLog("g_doHeadlamps %s\n", TrueFalse(g_doHeadlamps));

  // 5.
  g_gameMode = g_quickLeg ? kModeQuickLeg : NetIsActive() ? kModeNetwork : kModeSolo;

  // 6.
  ResetRaceState();

  // 7.
  g_animalsOn = !(flags & RACE_ANIMALS_OFF) && (g_options.flags & OPTION_ANIMALS);

  // 8.
  SetRouteCourseSource(CoursePointCount);
  SetRouteNetSource(NetIsActive);
  if ((flags & RACE_NEW_ROUTE) && !review && !NetIsActive()) {
    ClearRoutes();
    g_playerRoute = NewRoute(-1);
    // "club" and "country" are placeholders until the player file, if it is read below, supplies
    // the real texts.
    SetRouteInfo(g_playerRoute, g_options.playerName, 1, "club", "country", int32_t(GetCalendarTime()));
  }

  // 9.
  g_caps = CheckTextureCaps(device);

  // 10.
  const ViewDistances vd = ComputeViewDistances(g_options.viewRange, g_night);
  g_terrainDistance = vd.terrain;
  g_plantDistance = vd.plants;
  g_treeDistance = vd.trees;
  g_runnerViewDistance = vd.runners;

  // 11.
  if (!device) return false;
  g_renderWidth = device->BackBufferWidth();
  g_renderHeight = device->BackBufferHeight();

  // 12.
  char mapTitle[101] = "";
  g_mapFolder.clear();
  if (haveDay) {
    std::unique_ptr<SectionFile> info = ZipLoad::LoadSectionFile(slot, (dayFolder + "/info.txt").c_str(), SlotFlags(slot));
    // A missing info file is read as an empty one, so the names stay empty and loading goes on to
    // the next check.
    SectionFile empty;
    const SectionFile& f = info ? *info : empty;
    char mapName[101] = "";
    f.GetString("info", "mapname", mapName, sizeof mapName);
    f.GetString("info", "maptitle", mapTitle, sizeof mapTitle);
    // With event folder "maps/x/events/E" and map name "m" the map folder becomes "maps/m".
    g_mapFolder = FirstFolder(g_eventFolder) + mapName;
    InitLog("map directory set to [%s]\n", g_mapFolder.c_str());
    char relay[11];
    g_relayRace = f.GetString("info", "relay", relay, sizeof relay) && std::atoi(relay) == 1;
  } else if (haveEvent) {
    // Without a day the event folder is itself the name of a map, so "x" gives "maps/x".
    g_mapFolder = "maps/" + g_eventFolder;
    InitLog("map directory set to [%s]\n", g_mapFolder.c_str());
  }
  if (!g_mapFolder.empty() && !plat::IsSafeRelativePath(g_mapFolder)) {
    // The map name came from a file and not from the checked event folder, so the joined path
    // needs its own check.
    InitLog("map folder refused, outside the base folder: [%s]\n", g_mapFolder.c_str());
    return false;
  }
  const std::string terrainPath = g_mapFolder + "/map.t3d";

  // 13.
  MapEnv env;
  const std::string envPath = g_mapFolder + "/map.env";
  if (ZipLoad::FileExists(slot, envPath.c_str(), 0)) {
    if (std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(slot, envPath.c_str(), SlotFlags(slot)))
      ReadMapEnv(*f, &env);
  }
  // Settled before the sky is loaded, because the sky files are chosen by weather.
  g_weather = AllowedWeather(env, g_weather);

  // 14.
  InitLog("loading textures\n");
  // The lamp picture is loaded for every night race, whether or not beams are drawn, and a failure
  // ends the loading.
  if (g_night && !ZipLoad::LoadTexture(0, "misc/headlamp.tga", ZipLoad::kUseDisk, device, &g_headlampTexture,
                                       g_textureSize, g_textureSize))
    return false;
  // A splash picture that is already loaded is kept.
  if (!HasSplashTexture() && haveDay && !LoadSplashTexture(device, slot, g_eventFolder.c_str(), g_day.c_str()))
    return false;

  // 15.
  InitLog("render splash\n");
  SetLoadProgressCallback(callback);
  DrawLoadingScreen(device, mapTitle, haveEvent ? g_eventFolder.c_str() : nullptr, haveDay ? g_day.c_str() : nullptr,
                    g_course ? g_course->name : nullptr, 1, slot);
  // A review that does not build is skipped: the race then ends at the menus.
  g_raceBuiltReview = (flags & RACE_NEW_ROUTE) && !review && InitCourseReview(device);

  // 16.
  InitLog("init plants\n");
  InitPlants(device);
  InitLog("init trees\n");
  SetLoadProgressRange(10, 20);
  // initforest takes the device, the tree file and the archive slot.
  SetTreeProgressHook(ProgressFromLoader);
  const bool treesLoaded = initforest(device, (g_mapFolder + "/map.tree").c_str(), slot);
  // Taken off before the result is looked at, so a failed load does not leave the hook set.
  SetTreeProgressHook(nullptr);
  if (!treesLoaded) {
    TreeFileFailed();
    return false;
  }
  SetSortedTriangleSink(QueueSortedTriangle);

  // 17.
  InitLog("init skybox\n");
  SetLoadProgressRange(20, 25);
  {
    const int night = g_night ? 1 : 0;
    const int w = g_weather == 0 ? 0 : g_weather == 1 ? 1 : 2;
    // A size of 64 is asked for at night in rain; the other skies pass 0.
    const int size = (w == 1 && g_night) ? 64 : 0;
    SetSkyboxProgressHook(ProgressFromLoader);
    const bool sky = InitSkybox(device, env.skyBase[night][w].c_str(), env.skyExt[night][w].c_str(), size, slot);
    SetSkyboxProgressHook(nullptr);
    // Unlike the trees and the terrain, a sky that fails to load does not stop the race.
    if (!sky) InitLog("!!!!!!!!!!!!!!!!!!!!!! InitSkybox returned FALSE\n");
    if (w != 0) InitWeather(device, w == 1 ? 1 : 0, review ? 1 : 0);
  }
  InitLog("done skybox\n");

  // 18., 19.
  if ((flags & RACE_PLAYER_FILE) && !review) {
    PlayerSetup player;
    // A missing player file is only logged. The race goes on with the values PlayerSetup starts
    // with.
    if (!ReadPlayerSetup(g_options.playerName, &player)) InitLog("player file not read: [%s]\n", g_options.playerName);
    g_compassSide = player.compass;
    if (!NetIsActive())
      SetRouteInfo(g_playerRoute, player.name.c_str(), 1, player.club.c_str(), player.country.c_str(),
                   int32_t(GetCalendarTime()));
    SetLoadProgressRange(25, 30);
    DrawLoadingScreen(device, nullptr, nullptr, nullptr, nullptr, 0, slot);
    InitLog("loading player model: %s,  %s\n", player.modelPath.c_str(), player.texturePath.c_str());
    DeletePlayerModel();
    // The model's scale follows the player's height. At 1.8 a custom model gets 1.8 x 0.01888889 =
    // 0.034 and a standard one 1.8 x 0.0033333334 = 0.006.
    g_playerModel = new MD2Model();
    g_playerAnim = AnimState();
    // A model that does not load leaves the race without a drawn runner, as before.
    if (IsCustomModel(player.model.c_str()))
      g_playerModel->Load(player.modelPath.c_str(), player.texturePath.c_str(), player.height * 0.01888889f, 0, 27, 0,
                          true, 0);
    else
      g_playerModel->Load(player.modelPath.c_str(), player.texturePath.c_str(), player.height * 0.0033333334f, 0, 0,
                          0, false, 0);
    g_playerModel->SetAnimation(&g_playerAnim, kActionStand, false);
    g_playerAnim.currentFrame = 21;
    g_playerModel->NextFootstepFrame(&g_playerMotion.stepFrom, &g_playerMotion.stepTo);
    DrawLoadingScreen(device, nullptr, nullptr, nullptr, nullptr, 1.0f / 27.0f, slot);
    if (g_animalsOn) {
      InitLog("init animals\n");
      SetAnimalSoundPlayer(PlayAnimalRaceSound);
      LoadAnimalModels(ProgressFromLoader);
    }
  }

  // 20.
  if (g_worldTextureGroup >= 0) ReleaseTextureGroup(g_worldTextureGroup);
  // The old group goes and a new one is made before the terrain loads, so that textures of the
  // last world do not stay in it.
  g_worldTextureGroup = CreateTextureGroup(512);

  // 21.
  InitLog("loading map\n");
  InitLog("loading tin file: [%s/%s]\n", g_mapFolder.c_str(), terrainPath.c_str());
  SetLoadProgressRange(30, 50);
  SetT3DProgressHook(ProgressFromLoader);
  const bool terrainLoaded = LoadT3D(g_mapFolder.c_str(), terrainPath.c_str(), false, slot);
  if (!terrainLoaded) {
    // Each failure from here on takes the hook off itself, because the shared removal comes only
    // after the last of these loads.
    SetT3DProgressHook(nullptr);
    InitLog("LoadT3D FAILED, bailing...\n");
    InitLog("LoadBarriers FAILED, bailing...\n");
    InitLog("LoadT3D, LoadBoundry, InitWaterRings FAILED, bailing...\n");
    return false;
  }

  // 22.
  InitLog("loading boundry\n");
  if (!LoadBarriers(g_mapFolder.c_str(), slot)) {
    SetT3DProgressHook(nullptr);
    InitLog("LoadBarriers FAILED, bailing...\n");
    InitLog("LoadT3D, LoadBoundry, InitWaterRings FAILED, bailing...\n");
    return false;
  }

  // 23.
  InitLog("loading rings\n");
  if (!InitWaterRings(device, (g_mapFolder + "/map.rings").c_str(), slot)) {
    SetT3DProgressHook(nullptr);
    InitLog("LoadT3D, LoadBoundry, InitWaterRings FAILED, bailing...\n");
    return false;
  }
  SetWaterRingDrawer(DrawWaterRing);

  // 24.
  if (haveDay) {
    InitLog("loading map object file\n");
    SetLoadProgressRange(50, 70);
    // The controls are loaded after the terrain and before the quadtree and the vertex buffers are
    // built, so both can take them in.
    if (!LoadT3D(g_mapFolder.c_str(), (dayFolder + "/controls.t3o").c_str(), true, slot)) {
      SetT3DProgressHook(nullptr);
      InitLog("map object file load failed\n");
      return false;
    }
  }
  SetT3DProgressHook(nullptr);

  // 25.
  InitLog("building tri quadtree\n");
  // Must follow both LoadT3D calls: triangles added later would be missing from the tree.
  BuildTriQuadtree();
  InitLog("building forest quadtree\n");
  SetLoadProgressRange(70, 90);
  SetForestProgressHook(ProgressFromLoader);
  BuildForest(g_mapFolder.c_str(), slot);
  SetForestProgressHook(nullptr);

  // 26.
  if (!review) {
    InitLog("loading sounds\n");
    for (int s = 0; s < kSoundCrickets; ++s) {
      // The two animal sounds are left out when no animals are there to make them.
      if ((s == kSoundChippy || s == kSoundBirds) && !g_animalsOn) continue;
      LoadRaceSound(s);
    }
  }

  // 27.
  if (g_course) {
    // The start height is copied just below, so the controls must first be put on the loaded
    // terrain.
    g_course->UpdateHeights();
    const CourseControl& start = g_course->GetControl(0);
    g_playerMotion.x = g_viewerPos[0] = start.x;
    g_playerMotion.y = g_viewerPos[1] = start.height;
    g_playerMotion.z = g_viewerPos[2] = start.z;
    g_playerMotion.heading = g_viewHeading = g_course->startHeading;
  }

  // 28.
  if (g_quickLeg) {
    InitLog("init QuickLeg\n");
    if (!LoadQLControlList(g_eventFolder.c_str(), g_day.c_str())) {
      InitLog("LoadQLControlList FAILED, bailing...\n");
      return false;
    }
    InitLog("loading QL course\n");
    if (!MakeRandomQLCourse()) {
      InitLog("no quick-leg course, bailing...\n");
      return false;
    }
  }

  // 29.
  g_nextControl = 1;
  // Comes after the runner has been placed and turned at the start.
  ResetCamera();

  // 30.
  if (g_doShadows) {
    InitLog("init shadows\n");
    if (g_shadowBuffer) g_shadowBuffer->Release();
    g_shadowBuffer = nullptr;
    if (gfx::Failed(device->CreateVertexBuffer(kShadowBufferBytes, &g_shadowBuffer))) {
      g_shadowBuffer = nullptr;
      InitLog("CreateVertexBuffer FAILED for pShadowVB, bailing...\n");
      return false;
    }
  } else {
    InitLog("skipping shadows\n");
  }

  // 31.
  if (g_doHeadlamps) InitHeadlamp(device);
  else InitLog("skipping InitHeadlamp()\n");

  // 32.
  if ((flags & RACE_AI_RUNNERS) && !review && !NetIsActive()) {
    InitLog("init AI players\n");
    SetLoadProgressRange(90, 100);
    InitAIGuys(device, g_eventFolder.c_str(), g_day.c_str(), slot);
  }

  // 33.
  InitFog(device, g_caps);

  // 34.
  if (g_night && g_weather != 1) {
    // Crickets are heard only on nights without rain. They are loaded apart from the other sounds
    // because they repeat until UninitTin3D stops them.
    LoadRaceSound(kSoundCrickets);
    if (g_sounds[kSoundCrickets]) {
      g_sounds[kSoundCrickets]->SetRepeats(SoundSegment::kRepeatForever);
      g_sounds[kSoundCrickets]->Play(kSoundSecondary);
    }
  }

  // 35.
  if (flags & RACE_IN_RACE_MENU) {
    InitLog("init menu\n");
    OpenInGameMenu(device, g_gameMode);
    LayoutHelpTips(device);
  }

  // 36.
  if (!review) {
    // The clock starts below zero: 12 seconds of countdown for a quick leg and 36 otherwise. A
    // network race gets a value so far down that it will not reach zero by itself in any normal
    // wait.
    g_raceClock = g_quickLeg ? -12.0f : -36.0f;
    g_raceState = kRaceCountdown;
    if (NetIsActive()) g_raceClock = -999999.0f;
  }

  // 37.
  SetLoadProgressCallback(nullptr);
  if (!CreateVertexBuffers(device)) {
    ErrorLog("CreateVertexBuffers() FAILED!\n");
    return false;
  }
  // The buffers are made last, when terrain and controls are both in memory.
  if (!CreateIndexBuffers(device)) {
    ErrorLog("CreateIndexBuffers() FAILED!\n");
    return false;
  }

  // 38.
  InitLog("done InitTin3D\n");
  InitLog("^^^^^^^^^^^^^^\n");
  // Set only now, since RenderTin3D returns at once while it is 0.
  g_tin3DReady = 1;
  if (plat::Display* d = GetMainWindow(); d && d->HasWindow()) d->SetTitle("Ravelmoor");
  return true;
}

// The ready flag falls first, so no frame is drawn from a world that is being taken apart.
// g_doHeadlamps and g_quickLeg must still hold the values from loading, as they decide what is
// freed. Handles are cleared after release, so a later call finds them empty.
bool UninitTin3D() {
  g_tin3DReady = 0;
  InitLog("UninitTin3D()\n");
  ReleaseRaceSound(kSoundCrickets);
  ReleaseSceneSounds();
  UninitAIGuys();
  UninitWeather();
  if (g_doHeadlamps) UninitHeadlamps();
  else InitLog("skipping UninitHeadlamps\n");
  if (g_shadowBuffer) g_shadowBuffer->Release();
  g_shadowBuffer = nullptr;
  FreeBarriers();
  FreeCourse();
  if (g_quickLeg) FreeQLControlList();
  for (int s = 0; s < kSoundCrickets; ++s) ReleaseRaceSound(s);
  UninitAnimals();
  UninitWaterRings();
  SetWaterRingDrawer(nullptr);
  UninitSkybox();
  FreeTrees();
  // The sink adds to the tree list freed just above, so it is removed with it.
  SetSortedTriangleSink(nullptr);
  FreeTriQuadtree();
  FreeTreeGrid();
  UninitPlants();
  InitLog("UninitCourseReview\n");
  // Only the review that this race built; a review's own world leaves its review alone.
  if (g_raceBuiltReview) uninitCourseReview();
  g_raceBuiltReview = false;
  InitLog("release texList\n");
  ReleaseTexList();
  if (g_worldTextureGroup >= 0) ReleaseTextureGroup(g_worldTextureGroup);
  // -1 means no group, which InitTin3D and this function both test before releasing one.
  g_worldTextureGroup = -1;
  InitLog("release tex\n");
  if (g_headlampTexture) g_headlampTexture->Release();
  g_headlampTexture = nullptr;
  ReleaseSplashTexture();
  InitLog("delete player model\n");
  DeletePlayerModel();
  InitLog("done UninitTin3D\n");
  return true;
}

// Lets go of the plants' and the lamp's device resources and keeps the loaded world. RestoreTin3d
// is its counterpart.
bool InvalidateTin3d() {
  InitLog("enter InvalidateTin3d()\n");
  InvalidatePlants();
  if (g_doHeadlamps) InvalidateHeadlamp();
  InitLog("exit InvalidateTin3d()\n");
  return true;
}

// Render states are lost when a device is reset, so lighting is switched off again and the fog
// values are set anew. The caps are asked for again because ground detail and fog depend on them.
bool RestoreTin3d(gfx::Device* device) {
  RestorePlants(device);
  if (device) device->SetRenderState(gfx::kRsLighting, 0);
  g_caps = CheckTextureCaps(device);
  InitFog(device, g_caps);
  return true;
}
