// Textures loaded once and shared, in up to four groups keyed by 32-bit hashes. Group 0
// holds the menus' and the common interface's textures for the device's lifetime; the
// race makes a group of its own for the world.
#pragma once
#include <cstdint>

class HashTable;
namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// One cached texture, owned by its entry and released with it.
struct CachedTexture {
  gfx::Texture* texture = nullptr;
  gfx::Texture* GetTexture() const { return texture; }
  ~CachedTexture();
};

constexpr int kTextureGroupCount = 4;

// The texture detail from the options (64, 128, or 0 for the image's own size).
extern int g_textureSize;
// The texture of misc/cursor.tga: what the blits use when given no texture.
extern gfx::Texture* g_defaultTexture;

// The default key: the hash of the path without its extension.
uint32_t TextureKey(const char* path);

HashTable* InitTextureCache(gfx::Device* device);
void UninitTextureCache();
int CreateTextureGroup(uint32_t slotCount);
void ReleaseTextureGroup(int group);

CachedTexture* LoadCachedTexture(const char* path, uint32_t key, int group, int width, int height);
CachedTexture* GetTexture(const char* path, uint32_t key, int group, int width, int height);
CachedTexture* GetZipTexture(const char* path, uint32_t key, int group, int archiveSlot, int width, int height);
CachedTexture* FindCachedTexture(uint32_t key, int group);
gfx::Texture* GetCachedTexture(uint32_t key, int group);

// The flush key: logs the free texture memory around the device's eviction.
void FlushTextureMemory(gfx::Device* device);
