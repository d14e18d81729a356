#include "services/texture_cache.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app_globals.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "services/hash.h"
#include "services/zip_load.h"

int g_textureSize = 128;
gfx::Texture* g_defaultTexture = nullptr;

namespace {

gfx::Device* g_cacheDevice = nullptr;
HashTable* g_groups[kTextureGroupCount] = {};

HashTable* Group(int group) { return (group >= 0 && group < kTextureGroupCount) ? g_groups[group] : nullptr; }

void DeleteEntry(void* value, void*) {
  auto* entry = static_cast<CachedTexture*>(value);
  if (entry->texture && entry->texture == g_defaultTexture) g_defaultTexture = nullptr;
  delete entry;
}

// Stores a loaded entry; a full group refuses it, and the entry goes.
CachedTexture* Store(HashTable* table, CachedTexture* entry, uint32_t key, int group, const char* path) {
  if (table->Insert(entry, key) < 0) {
    InitLog("texture group %d is full, [%s] not cached\n", group, path);
    delete entry;
    return nullptr;
  }
  return entry;
}

}  // namespace

CachedTexture::~CachedTexture() {
  if (texture) texture->Release();
}

uint32_t TextureKey(const char* path) {
  std::string s = path ? path : "";
  size_t dot = s.rfind('.');
  if (dot != std::string::npos && dot > 0) s.resize(dot);
  return HashString(s.c_str());
}

HashTable* InitTextureCache(gfx::Device* device) {
  UninitTextureCache();
  g_cacheDevice = device;
  g_groups[0] = new HashTable(512);
  return g_groups[0];
}

void UninitTextureCache() {
  for (int i = 0; i < kTextureGroupCount; ++i) ReleaseTextureGroup(i);
}

int CreateTextureGroup(uint32_t slotCount) {
  // The table's probing needs a power of two.
  uint32_t slots = 1;
  while (slots < slotCount && slots < (1u << 24)) slots <<= 1;
  for (int i = 0; i < kTextureGroupCount; ++i)
    if (!g_groups[i]) {
      g_groups[i] = new HashTable(slots);
      return i;
    }
  return -1;
}

void ReleaseTextureGroup(int group) {
  HashTable* table = Group(group);
  if (!table) return;
  table->ForEach(DeleteEntry, nullptr);
  delete table;
  g_groups[group] = nullptr;
}

CachedTexture* LoadCachedTexture(const char* path, uint32_t key, int group, int width, int height) {
  HashTable* table = Group(group);
  if (!table || !path) return nullptr;
  const char* file = path;
  if (g_placeholderTextures) {
    file = "misc/disk.tga";
    width = height = 0;
  }
  auto* entry = new CachedTexture();
  gfx::Result r = gfx::kOk;
  if (!ZipLoad::LoadTextureAnyArchive(file, g_cacheDevice, &entry->texture, width, height)) {
    if (!plat::IsSafeRelativePath(file)) {
      InitLog("refused path outside the base folder: [%s]\n", file);
      r = gfx::kErrInvalidCall;
    } else if (!g_cacheDevice) {
      r = gfx::kErrNoDevice;
    } else {
      r = g_cacheDevice->CreateTextureFromFile(file, width, height, 0, &entry->texture);
    }
  }
  if (gfx::Failed(r) || !entry->texture) {
    delete entry;
    InitLog("Error: D3DXCreateTextureFromFile failed on %s with %s\n", path,
            gfx::ResultName(gfx::Failed(r) ? r : gfx::kErrInvalidData));
    return nullptr;
  }
  return Store(table, entry, key ? key : TextureKey(path), group, path);
}

CachedTexture* GetTexture(const char* path, uint32_t key, int group, int width, int height) {
  HashTable* table = Group(group);
  if (!table || !path) return nullptr;
  if (!key) key = TextureKey(path);
  if (auto* entry = static_cast<CachedTexture*>(table->Find(key))) return entry;
  return LoadCachedTexture(path, key, group, width, height);
}

CachedTexture* GetZipTexture(const char* path, uint32_t key, int group, int archiveSlot, int width, int height) {
  HashTable* table = Group(group);
  if (!table || !path) return nullptr;
  if (!key) key = TextureKey(path);
  if (auto* entry = static_cast<CachedTexture*>(table->Find(key))) return entry;
  auto* entry = new CachedTexture();
  uint32_t flags = (archiveSlot >= 1 && archiveSlot <= 9) ? (ZipLoad::kUseDisk | ZipLoad::kUseArchive) : ZipLoad::kUseDisk;
  if (!ZipLoad::LoadTexture(archiveSlot, path, flags, g_cacheDevice, &entry->texture, width, height)) {
    delete entry;
    InitLog("Error: texture load failed on %s\n", path);
    return nullptr;
  }
  return Store(table, entry, key, group, path);
}

CachedTexture* FindCachedTexture(uint32_t key, int group) {
  HashTable* table = Group(group);
  return table ? static_cast<CachedTexture*>(table->Find(key)) : nullptr;
}

gfx::Texture* GetCachedTexture(uint32_t key, int group) {
  CachedTexture* entry = FindCachedTexture(key, group);
  return entry ? entry->texture : nullptr;
}

void FlushTextureMemory(gfx::Device* device) {
  if (!device) device = g_pd3dDevice;
  InitLog("flushing texture memory...\n");
  auto freeMemory = [device] {
    return device ? int(std::min<size_t>(device->AvailableTextureMemory(), size_t(INT32_MAX))) : 0;
  };
  InitLog("before = %d\n", freeMemory());
  if (device) device->EvictManagedResources();
  InitLog("after  = %d\n", freeMemory());
  SetTitleStatus("flushing texture memory...\n");
}
