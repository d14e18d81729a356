#include "services/strings.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/log.h"
#include "platform/files.h"
#include "services/hash.h"
#include "ui/text2d.h"

namespace {

constexpr uint32_t kTableSlots = 4096;
constexpr int kMaxFileBuffers = 16;
constexpr size_t kMaxLanguageFile = size_t(16) << 20;

std::unique_ptr<HashTable> g_table;
std::vector<std::unique_ptr<char[]>> g_fileBuffers;
// Texts handed out stay valid until UnloadLanguage, even when a language is loaded over
// another without it; the earlier buffers wait here.
std::vector<std::unique_ptr<char[]>> g_retiredBuffers;
std::vector<std::unique_ptr<HashTable>> g_retiredTables;

bool EqualNoCase(const char* a, const char* b) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (low(*a) != low(*b)) return false;
  return *a == *b;
}

// Language names become file names: letters, digits, '_' and '-' only.
bool SafeLanguageName(const char* name) {
  if (!name || !*name || std::strlen(name) > 49) return false;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  }
  return true;
}

void LoadStringFile(const char* name) {
  std::string path = std::string("misc/") + name + ".txt";
  if (FILE* f = plat::OpenFile(path, "rb")) {
    ParseLanguageFile(f);
    std::fclose(f);
  }
}

}  // namespace

void LoadLanguage(const char* name) {
  for (auto& b : g_fileBuffers) g_retiredBuffers.push_back(std::move(b));
  g_fileBuffers.clear();
  if (g_table) g_retiredTables.push_back(std::move(g_table));
  g_table = std::make_unique<HashTable>(kTableSlots);
  if (!SafeLanguageName(name)) {
    InitLog("refused language name [%s], using English\n", name ? name : "");
    name = "English";
  }
  SetCyrillicFont(EqualNoCase(name, "russian"));
  LoadStringFile(name);
  if (!EqualNoCase(name, "english")) LoadStringFile("English");
}

void UnloadLanguage() {
  g_table.reset();
  g_fileBuffers.clear();
  g_retiredTables.clear();
  g_retiredBuffers.clear();
}

const char* GetLangString(uint32_t keyHash, bool returnNone) {
  if (keyHash == 0) return nullptr;
  const char* text = g_table ? static_cast<const char*>(g_table->Find(keyHash)) : nullptr;
  if (text) return text;
  return returnNone ? nullptr : "<NULL>";
}

void ParseLanguageFile(FILE* file) {
  if (!file || !g_table || int(g_fileBuffers.size()) >= kMaxFileBuffers) return;
  if (std::fseek(file, 0, SEEK_END) != 0) return;
  long length = std::ftell(file);
  if (length < 0 || size_t(length) > kMaxLanguageFile || std::fseek(file, 0, SEEK_SET) != 0) return;
  auto buffer = std::make_unique<char[]>(size_t(length) + 1);
  size_t got = std::fread(buffer.get(), 1, size_t(length), file);
  got = plat::DropCarriageReturns(buffer.get(), got);  // files made on Windows
  char* text = buffer.get();
  text[got] = 0;
  char* const end = text + got;

  int refused = 0;
  for (char* line = text; line < end;) {
    char* eol = static_cast<char*>(std::memchr(line, '\n', size_t(end - line)));
    if (!eol) eol = end;
    char* eq = static_cast<char*>(std::memchr(line, '=', size_t(eol - line)));
    if (eq) {
      *eq = 0;
      *eol = 0;
      uint32_t hash = HashString(line);
      if (!g_table->Find(hash) && g_table->Insert(eq + 1, hash) < 0) ++refused;
    }
    line = eol + 1;
  }
  if (refused) InitLog("string table full: %d strings left out\n", refused);

  // "\n" in a text is a line break: a space and a line feed, so the length stays.
  for (char* p = text; p + 1 < end; ++p)
    if (p[0] == '\\' && p[1] == 'n') {
      p[0] = ' ';
      p[1] = '\n';
    }
  g_fileBuffers.push_back(std::move(buffer));
}

bool FormatIntegers(char* out, size_t size, const char* format, const int* values, int count) {
  if (!out || size == 0) return false;
  out[0] = 0;
  if (count < 1 || count > 4 || !values) return false;
  int conversions = 0;
  bool safe = format != nullptr;
  for (const char* p = format; safe && *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ 0#", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == 'd' || *p == 'i') ++conversions;
    else safe = false;
  }
  if (!safe || conversions != count) {
    size_t used = 0;
    for (int i = 0; i < count && used < size; ++i) {
      const int n = std::snprintf(out + used, size - used, i ? " %d" : "%d", values[i]);
      if (n < 0) break;
      used += size_t(n);
    }
    return false;
  }
  const int v[4] = {values[0], count > 1 ? values[1] : 0, count > 2 ? values[2] : 0, count > 3 ? values[3] : 0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, size, format, v[0], v[1], v[2], v[3]);
#pragma GCC diagnostic pop
  return true;
}
