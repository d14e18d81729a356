// The file layer: whole files from an open zip archive (when the caller names an archive
// slot) or from the base folder, textures and temporary copies made from them, and random
// archive members by name pattern. Disk paths stay inside the base folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class Device;
class Texture;
}  // namespace gfx
class SectionFile;

namespace ZipLoad {

constexpr int kSlotCount = 10;  // slot 0 is never opened: it means the disk only
enum : uint32_t { kUseDisk = 1, kUseArchive = 2 };
// Larger files or members are refused rather than allocated.
constexpr size_t kMaxFileSize = size_t(256) << 20;

void ResetArchives();
void CloseArchives();
// The highest free slot 1..9 with the archive open in it, or 0. A key other than 0 lets the
// archive be stored scrambled (see UnscrambleArchive).
int OpenArchive(const char* path, uint32_t key);
void CloseArchive(int slot);
bool IsSlotUsed(int slot);

// Flags 0 become both sources with a slot 1..9 and the disk alone with slot 0.
bool LoadFile(int slot, const char* path, uint32_t flags, std::vector<uint8_t>* data);
bool FileExists(int slot, const char* path, uint32_t flags);

// A texture from the file at its own size (width and height 0) or scaled; the texture the
// reference held is released first.
bool LoadTexture(int slot, const char* path, uint32_t flags, gfx::Device* device, gfx::Texture** texture,
                 int width, int height);
bool LoadTextureAnyArchive(const char* path, gfx::Device* device, gfx::Texture** texture, int width, int height);

// A section file from the file's text (carriage returns dropped), or none when the file is
// missing or larger than a section file may be.
std::unique_ptr<SectionFile> LoadSectionFile(int slot, const char* path, uint32_t flags);

// A temporary file (deleted when closed) holding the file's bytes, positioned at its start.
FILE* OpenTempFile(int slot, const char* path, bool dropCarriageReturns, uint32_t flags);

// A member whose name begins with the prefix and ends with the suffix (without case),
// chosen with Rand among all such members.
bool PickRandomFile(int slot, const char* prefix, const char* suffix, std::string* name);

}  // namespace ZipLoad

// Scrambled archives: every byte is combined with a keystream seeded from the low 24 bits
// of the key (the same operation scrambles and unscrambles). This only hides the content.
bool UnscrambleArchive(FILE* scrambled, FILE* temporary, uint32_t key);
void ScrambleBytes(uint8_t* data, size_t size, uint32_t key);
// Stored texts: each byte combined with the key byte; a byte that becomes 0 ends the text.
// At most capacity - 1 characters are written; the output always ends in a terminator.
void UnscrambleString(char* output, size_t capacity, const uint8_t* stored, size_t storedSize, uint8_t key);
