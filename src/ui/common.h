// What every screen shares, loaded once per device: the mouse pointers, arrows and desktop
// pictures, the widget pieces in texture-cache group 0, the default texture, the click
// sound, the 2-D text module, the country flags and the race catalogue (g_racePicker).
#pragma once
#include <cstdint>

class SoundSegment;
namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// The required textures, in their loading order.
enum CommonTexture {
  kTexMousePointer,
  kTexMouseMoveAll,
  kTexMouseMoveVertical,
  kTexMouseMoveHorizontal,
  kTexMouseRotate,
  kTexArrowUp,
  kTexArrowDown,
  kTexArrow,
  kTexArrowRight,
  kTexDesktop,       // misc/cr_desktop.jpg
  kTexDesktopAlt,    // misc/lr_desktop.png
  kCommonTextureCount
};

extern gfx::Texture* g_commonTextures[kCommonTextureCount];
extern SoundSegment* g_clickSound;  // none when sounds/click.wav did not load

struct FlagItem {
  gfx::Texture* texture = nullptr;  // lives in texture-cache group 0
  char name[64] = "";               // the file name without ".tga"
};

namespace Common {
// True on success, also when already loaded; the first required texture that fails to
// load fails it (the ones loaded before it stay).
bool Init(gfx::Device* device);
void Uninit();
void Invalidate();
bool Restore(gfx::Device* device);
bool IsLoaded();
}  // namespace Common

// The flag list from flags/*.tga, sorted by name; false when there are none.
bool LoadFlags();
gfx::Texture* GetFlagTexture(const char* name);
int GetFlagCount();
// An index outside the list gives the first item; with no flags there is none.
const FlagItem* GetFlagItem(int index);
