/*
 * Loads the resources that the screens share and tears them down again. Init fills the required
 * textures first and stops at the first failure; the cached widget pieces, click sound and flags
 * may be missing without failing it. Two kinds of ownership meet here: g_commonTextures holds
 * references that Uninit releases, while the flag list and g_defaultTexture merely point at
 * textures owned by cache group 0, which must therefore exist before Init and outlive their use.
 */
#include "ui/common.h"

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "screens/race_picker.h"
#include "services/hash.h"
#include "services/sound.h"
#include "services/texture_cache.h"
#include "ui/message_box.h"
#include "ui/text2d.h"

gfx::Texture* g_commonTextures[kCommonTextureCount] = {};
SoundSegment* g_clickSound = nullptr;

namespace {

constexpr uint32_t kColourKey = 0xFF00FF00u;

const char* const kCommonFiles[kCommonTextureCount] = {
    "misc/mousepointer.tga", "misc/mouse_nsew.tga", "misc/mouse_ns.tga", "misc/mouse_ew.tga",
    "misc/mouse_rot.tga",    "misc/arrowup.tga",    "misc/arrowdn.tga",  "misc/arrow.tga",
    "misc/arrowr.tga",       "misc/cr_desktop.jpg", "misc/lr_desktop.png",
};

// The cursor picture must stay in this list, because Init looks it up in the cache afterwards to
// set g_defaultTexture.
const char* const kGroupZeroFiles[] = {
    "misc/edge_round_alpha.tga", "misc/edge_round_alpha_neg.tga", "misc/edge_round_solid.tga",
    "misc/edge_round_solid_neg.tga", "misc/round_doughnut.tga", "misc/round_doughnut_hole.tga",
    "misc/round_button.tga", "misc/round_button_in.tga", "misc/cr_bar.jpg", "misc/cr_bar_end.tga",
    "misc/cr_bar_in.jpg", "misc/cursor.tga",
};

bool g_loaded = false;
std::vector<FlagItem> g_flags;

}  // namespace

namespace Common {

bool Init(gfx::Device* device) {
  if (g_loaded) return true;
  if (!device) device = g_pd3dDevice;
  InitLog("loading common textures\n");
  for (int i = 0; i < kCommonTextureCount; ++i) {
    const char* file = g_placeholderTextures ? "misc/disk.tga" : kCommonFiles[i];
    // An Init that failed part way leaves textures behind, so a retry has to drop them before
    // loading again.
    if (g_commonTextures[i]) g_commonTextures[i]->Release();
    g_commonTextures[i] = nullptr;
    gfx::Result r = device ? device->CreateTextureFromFile(file, 0, 0, kColourKey, &g_commonTextures[i]) : gfx::kErrNoDevice;
    if (gfx::Failed(r)) {
      ErrorLog("[%s] %s\n", file, gfx::ResultName(r));
      return false;
    }
  }
  for (const char* file : kGroupZeroFiles) GetTexture(file, 0, 0, 0, 0);
  g_defaultTexture = GetCachedTexture(TextureKey("misc/cursor.tga"), 0);

  InitLog("loading common sounds\n");
  delete g_clickSound;
  g_clickSound = nullptr;
  LoadSound(&g_clickSound, "sounds/click.wav");

  InitLog("init text2d\n");
  initText2D(device);
  LoadFlags();
  InitLog("init race picker\n");
  delete g_racePicker;
  g_racePicker = new RacePicker();
  g_racePicker->Rescan();
  InitLog("init message box\n");
  delete g_messageBox;
  g_messageBox = new MessageBox();
  InitLog("done Common::Init\n");
  // Set last, so that after an early failure IsLoaded stays false and the next Init runs from the
  // start.
  g_loaded = true;
  return true;
}

void Uninit() {
  g_loaded = false;
  delete g_messageBox;
  g_messageBox = nullptr;
  delete g_racePicker;
  g_racePicker = nullptr;
  g_flags.clear();  // their textures belong to the cache
  uninitText2D();
  delete g_clickSound;
  g_clickSound = nullptr;
  for (int i = kCommonTextureCount - 1; i >= 0; --i) {
    if (g_commonTextures[i]) g_commonTextures[i]->Release();
    g_commonTextures[i] = nullptr;
  }
}

void Invalidate() { InvalidateText2D(); }
bool Restore(gfx::Device* device) { return RestoreText2D(device); }
bool IsLoaded() { return g_loaded; }

}  // namespace Common

// Rebuilding the list invalidates pointers obtained from GetFlagItem. The result tells whether
// files were found, not whether they loaded: it is true even if every texture was skipped.
bool LoadFlags() {
  g_flags.clear();
  std::vector<std::string> files = plat::ListDir("flags", "*.tga");
  if (files.empty()) return false;
  g_flags.reserve(files.size());
  for (const std::string& file : files) {
    // Drops the four characters of ".tga": "france.tga" becomes "france", and its cache key is the
    // hash of "flags/france". GetFlagTexture builds the same string, so both must change together.
    std::string stem = file.substr(0, file.size() - 4);
    CachedTexture* entry = GetTexture(("flags/" + file).c_str(), HashString(("flags/" + stem).c_str()), 0, 0, 0);
    if (!entry || !entry->GetTexture()) continue;
    FlagItem item;
    item.texture = entry->GetTexture();
    CopyText(item.name, sizeof item.name, stem.c_str());
    g_flags.push_back(item);
  }
  return true;
}

gfx::Texture* GetFlagTexture(const char* name) {
  if (!name) return nullptr;
  return GetCachedTexture(HashString(("flags/" + std::string(name)).c_str()), 0);
}

int GetFlagCount() { return int(g_flags.size()); }

const FlagItem* GetFlagItem(int index) {
  if (g_flags.empty()) return nullptr;
  if (index < 0 || index >= int(g_flags.size())) index = 0;
  return &g_flags[size_t(index)];
}
