/*
 * Serves whole files from a table of open zip archives or from the base folder, and turns the
 * bytes into textures, section files or temporary files. The loaders share one path: LoadFile
 * looks for the name in the slot's archive and goes to the disk only when the archive has no such
 * member. Each archive handle remembers a current member, which unzLocateFile sets and
 * ReadCurrentMember then reads, so no other call on the same slot may come between the two. A slot
 * must be opened before its archive can serve anything, and stays usable until CloseArchive or
 * CloseArchives.
 */
#include "services/zip_load.h"

#include "services/section_file.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/gfx_device.h"

namespace {

// Owns the open zip handle while used is 1. Overwriting a slot does not close the handle, so
// unzClose has to come first. The path is kept for log messages.
struct ArchiveSlot {
  uint8_t used = 0;
  unzFile zip = nullptr;
  char path[kPathSize] = "";
};

ArchiveSlot g_archives[ZipLoad::kSlotCount];

// The range tests come first so that a bad slot number never indexes the table. Slot 0 fails here
// too, which keeps it disk-only.
bool ValidSlot(int slot) { return slot >= 1 && slot < ZipLoad::kSlotCount && g_archives[slot].used; }

// Only slot 0 is told apart here: a closed or out-of-range slot still gets both sources, and the
// callers' ValidSlot test then leaves just the disk.
uint32_t EffectiveFlags(int slot, uint32_t flags) {
  if (flags == 0) return slot != 0 ? (ZipLoad::kUseDisk | ZipLoad::kUseArchive) : ZipLoad::kUseDisk;
  return flags;
}

// Disk paths are relative to the base folder and may not leave it.
bool DiskPath(const char* path, std::string* out) {
  if (!path || !plat::IsSafeRelativePath(path)) {
    InitLog("refused path outside the base folder: [%s]\n", path ? path : "");
    return false;
  }
  // Without the dot an empty base folder would give "/misc/a.tga", a path from the root, instead
  // of "./misc/a.tga".
  std::string base = g_baseDir[0] ? g_baseDir : ".";
  *out = base + "/" + plat::NormalizeSeparators(path);
  return true;
}

bool LowerEqual(char a, char b) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return low(a) == low(b);
}

// The test for the end of s comes before the comparison, so a name shorter than the prefix fails
// without being read past its end. An empty prefix matches every name.
bool StartsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (!*s || !LowerEqual(*s, *prefix)) return false;
  return true;
}

bool EndsWithNoCase(const char* s, const char* suffix) {
  size_t n = std::strlen(s), m = std::strlen(suffix);
  // Needed before the loop: with a suffix longer than the name, n - m would wrap round to a huge
  // index.
  if (m > n) return false;
  for (size_t i = 0; i < m; ++i)
    if (!LowerEqual(s[n - m + i], suffix[i])) return false;
  return true;
}

// The member the archive is positioned on, read whole; the size is capped, every byte
// must arrive and the CRC must hold.
bool ReadCurrentMember(unzFile zip, std::vector<uint8_t>* data) {
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // Tested before the vector is sized, because the header's figure alone decides how much gets
  // allocated.
  if (info.uncompressed_size > ZipLoad::kMaxFileSize) return false;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  const size_t size = size_t(info.uncompressed_size);
  data->assign(size, 0);
  size_t got = 0;
  bool ok = true;
  while (got < size) {
    // Reads go in pieces of at most 16 MiB, since the reader takes an unsigned length and returns
    // an int. A 40 MiB member takes pieces of up to 16, 16 and 8.
    unsigned chunk = unsigned(std::min<size_t>(size - got, size_t(1) << 24));
    int n = unzReadCurrentFile(zip, data->data() + got, chunk);
    // Negative is a read error and 0 means the data ended before the announced size; going on
    // after 0 would loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    got += size_t(n);
  }
  // The close is what reports a CRC mismatch, once all the bytes have been read, so its result
  // counts as much as the reads. It also runs after a failed read, to leave the handle ready for
  // another member.
  int closed = unzCloseCurrentFile(zip);
  if (!ok || got != size || closed != UNZ_OK) {
    data->clear();
    return false;
  }
  return true;
}

// The zip reader's file-open function: plain archives pass through; with a key, a file
// that does not start with the zip signature is unscrambled into a temporary file.
voidpf ArchiveOpenCallback(voidpf opaque, const void* filename, int mode) {
  if (!filename) return nullptr;
  const char* how = nullptr;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) how = "rb";
  else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) how = "r+b";
  else if (mode & ZLIB_FILEFUNC_MODE_CREATE) how = "wb";
  if (!how) return nullptr;
  FILE* f = plat::OpenFile(static_cast<const char*>(filename), how);
  // The opaque pointer is the key itself, packed by OpenArchive, so there is nothing to
  // dereference or free.
  const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(opaque));
  if (!f || key == 0) return f;
  unsigned char sig[2] = {0, 0};
  size_t n = std::fread(sig, 1, 2, f);
  std::rewind(f);
  if (n == 2 && sig[0] == 0x50 && sig[1] == 0x4B) return f;
  FILE* temp = plat::OpenTempFile();
  if (!temp) {
    std::fclose(f);
    return nullptr;
  }
  bool ok = UnscrambleArchive(f, temp, key);
  // The scrambled file is finished with on success and failure alike. The temporary file takes its
  // place, and the zip reader closes it along with the archive.
  std::fclose(f);
  if (!ok) {
    std::fclose(temp);
    return nullptr;
  }
  return temp;
}

}  // namespace

// The generator steps once before each byte and supplies bits 16 to 23 of its state. The byte at
// index i thus depends on i + 1 steps from the key, so data must be passed whole and from its
// start; a second call for a later piece would restart the keystream.
void ScrambleBytes(uint8_t* data, size_t size, uint32_t key) {
  uint32_t state = key & 0xFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    state = LcgStep(state);
    data[i] ^= uint8_t(state >> 16);
  }
}

bool UnscrambleArchive(FILE* scrambled, FILE* temporary, uint32_t key) {
  if (!scrambled || !temporary) return false;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  std::rewind(scrambled);
  while ((n = std::fread(buf, 1, sizeof buf, scrambled)) > 0) {
    // The cap covers the running total, so an oversized file is given up before the buffer grows
    // past it.
    if (bytes.size() + n > ZipLoad::kMaxFileSize) return false;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ScrambleBytes(bytes.data(), bytes.size(), key);
  std::rewind(temporary);
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), temporary) == bytes.size();
  // A stream that was just written needs a flush or a seek before it may be read, and the zip
  // reader expects to begin at the start.
  std::fflush(temporary);
  std::rewind(temporary);
  return ok;
}

void UnscrambleString(char* output, size_t capacity, const uint8_t* stored, size_t storedSize, uint8_t key) {
  if (!output || capacity == 0) return;
  size_t i = 0;
  // Keeping i + 1 below the capacity reserves the terminator's place: a capacity of 4 takes at
  // most 3 characters. With key 5, a stored 5 decodes to 0 and ends the text early.
  for (; stored && i < storedSize && i + 1 < capacity; ++i) {
    char c = char(stored[i] ^ key);
    if (c == 0) break;
    output[i] = c;
  }
  output[i] = 0;
}

namespace ZipLoad {

// Forgets the handles without closing them, so open archives must go through CloseArchives
// instead.
void ResetArchives() {
  for (ArchiveSlot& s : g_archives) s = ArchiveSlot();
}

void CloseArchives() {
  for (int i = 1; i < kSlotCount; ++i) CloseArchive(i);
  ResetArchives();
}

// Slots fill from 9 downwards: the first archive gets 9, the next 8. LoadTextureAnyArchive
// searches upwards from 1, so with no closes in between, a later archive takes precedence over an
// earlier one. The slot is marked used only after the open succeeds, and a failure leaves it free.
int OpenArchive(const char* path, uint32_t key) {
  int slot = 0;
  for (int i = kSlotCount - 1; i >= 1; --i)
    if (!g_archives[i].used) {
      slot = i;
      break;
    }
  if (slot == 0) return 0;
  std::string full;
  if (!DiskPath(path, &full)) return 0;
  zlib_filefunc64_def funcs;
  fill_fopen64_filefunc(&funcs);
  funcs.zopen64_file = ArchiveOpenCallback;
  funcs.opaque = reinterpret_cast<voidpf>(uintptr_t(key));
  unzFile zip = unzOpen2_64(full.c_str(), &funcs);
  if (!zip) return 0;
  g_archives[slot].zip = zip;
  CopyText(g_archives[slot].path, sizeof g_archives[slot].path, path);
  g_archives[slot].used = 1;
  return slot;
}

void CloseArchive(int slot) {
  if (!ValidSlot(slot)) return;
  unzClose(g_archives[slot].zip);
  g_archives[slot] = ArchiveSlot();
}

bool IsSlotUsed(int slot) { return ValidSlot(slot); }

bool LoadFile(int slot, const char* path, uint32_t flags, std::vector<uint8_t>* data) {
  if (!path || !data) return false;
  data->clear();
  flags = EffectiveFlags(slot, flags);
  const std::string name = plat::NormalizeSeparators(path);
  // The 2 asks for a comparison without case. A match also makes that member current for the read
  // below.
  if ((flags & kUseArchive) && ValidSlot(slot) && unzLocateFile(g_archives[slot].zip, name.c_str(), 2) == UNZ_OK) {
    if (ReadCurrentMember(g_archives[slot].zip, data)) return true;
    InitLog("damaged archive member [%s] in [%s]\n", name.c_str(), g_archives[slot].path);
    // A damaged member fails the load even when the disk is allowed, so a file of the same name
    // there does not silently replace it.
    return false;
  }
  if (!(flags & kUseDisk)) return false;
  std::string full;
  if (!DiskPath(name.c_str(), &full)) return false;
  return plat::ReadWholeFile(full, data, kMaxFileSize);
}

std::unique_ptr<SectionFile> LoadSectionFile(int slot, const char* path, uint32_t flags) {
  std::vector<uint8_t> bytes;
  if (!LoadFile(slot, path, flags, &bytes)) return nullptr;
  // The section file's own limit applies on top of LoadFile's, and is checked before the size is
  // narrowed to 32 bits.
  if (bytes.size() > SectionFile::kMaxFileSize) {
    InitLog("section file too big: [%s]\n", path);
    return nullptr;
  }
  auto file = std::make_unique<SectionFile>();
  file->SetBuffer(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
  return file;
}

// Looks in the same order as LoadFile but reads nothing, so a damaged member still counts as
// existing although loading it fails.
bool FileExists(int slot, const char* path, uint32_t flags) {
  if (!path) return false;
  flags = EffectiveFlags(slot, flags);
  const std::string name = plat::NormalizeSeparators(path);
  if ((flags & kUseArchive) && ValidSlot(slot) && unzLocateFile(g_archives[slot].zip, name.c_str(), 2) == UNZ_OK)
    return true;
  if (!(flags & kUseDisk)) return false;
  std::string full;
  if (!DiskPath(name.c_str(), &full)) return false;
  FILE* f = plat::OpenFile(full, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool LoadTexture(int slot, const char* path, uint32_t flags, gfx::Device* device, gfx::Texture** texture,
                 int width, int height) {
  if (!path || !texture) return false;
  if (g_placeholderTextures) {
    path = "misc/disk.tga";
    width = height = 0;
  }
  std::vector<uint8_t> bytes;
  if (!LoadFile(slot, path, flags, &bytes)) {
    InitLog("File not found: [%s]\n", path);
    return false;
  }
  // Released only once the new bytes are in memory: a missing file leaves the caller's texture
  // untouched, while a failed creation has already cost it the old one.
  if (*texture) {
    (*texture)->Release();
    *texture = nullptr;
  }
  if (!device) device = g_pd3dDevice;
  gfx::Result r = device ? device->CreateTextureFromFileInMemory(bytes.data(), bytes.size(), width, height, 0, texture)
                         : gfx::kErrNoDevice;
  if (gfx::Failed(r)) {
    InitLog("ZipLoad::Error loading texture [%s]: %s\n", path, gfx::ResultName(r));
    return false;
  }
  return true;
}

bool LoadTextureAnyArchive(const char* path, gfx::Device* device, gfx::Texture** texture, int width, int height) {
  if (!path) return false;
  const std::string name = plat::NormalizeSeparators(path);
  for (int slot = 1; slot < kSlotCount; ++slot) {
    if (!ValidSlot(slot) || unzLocateFile(g_archives[slot].zip, name.c_str(), 2) != UNZ_OK) continue;
    // The first archive holding the name decides the result; later slots are not tried if this
    // load fails, and the disk is never used.
    return LoadTexture(slot, path, kUseArchive, device, texture, width, height);
  }
  return false;
}

FILE* OpenTempFile(int slot, const char* path, bool dropCarriageReturns, uint32_t flags) {
  std::vector<uint8_t> bytes;
  if (!LoadFile(slot, path, flags, &bytes)) return nullptr;
  if (dropCarriageReturns) bytes.erase(std::remove(bytes.begin(), bytes.end(), uint8_t('\r')), bytes.end());
  FILE* f = plat::OpenTempFile();
  if (!f) {
    ErrorLog("ERROR can't create temp file %d\n", 439);
    return nullptr;
  }
  // An empty file gives an empty temporary file, not a failure. The caller closes the returned
  // stream.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fclose(f);
    return nullptr;
  }
  std::fflush(f);
  std::rewind(f);
  return f;
}

// Walks the archive twice, first to count the matches and then to stop at the chosen one, so no
// list of names is kept. With 3 matches and a Rand of 7, k is 1 and the second match is taken.
bool PickRandomFile(int slot, const char* prefix, const char* suffix, std::string* name) {
  if (name) name->clear();
  if (!name || !ValidSlot(slot)) return false;
  if (!prefix) prefix = "";
  if (!suffix) suffix = "";
  unzFile zip = g_archives[slot].zip;
  char member[1024];
  // Walks every member; calls visit with the name of each match until it returns true.
  auto walk = [&](auto&& visit) {
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
      unz_file_info64 info;
      if (unzGetCurrentFileInfo64(zip, &info, member, sizeof member, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
      // A name that does not fit with its terminator is skipped, as the buffer would hold only
      // part of it and the suffix test would be wrong.
      if (info.size_filename >= sizeof member) continue;
      member[info.size_filename] = 0;
      if (StartsWithNoCase(member, prefix) && EndsWithNoCase(member, suffix) && visit()) return;
    }
  };
  uint32_t count = 0;
  walk([&] {
    ++count;
    return false;
  });
  // Also keeps the remainder below from dividing by zero.
  if (count == 0) return false;
  uint32_t k = Rand() % count, i = 0;
  bool found = false;
  walk([&] {
    if (i++ != k) return false;
    *name = member;
    found = true;
    return true;
  });
  return found;
}

}  // namespace ZipLoad
