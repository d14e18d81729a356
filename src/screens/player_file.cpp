/*
 * Turns players into small text files and back, through SectionFile and the platform file calls.
 * Reading, writing and deleting all take their path from selectdraw::PlayerFilePath and give up
 * when it comes back empty. A new player needs NewPlayerStem first, because WritePlayerProfile
 * finds its file by the stem in the entry. Nothing is cached here: the caller holds the
 * PlayerEntry.
 */
#include "screens/player_file.h"

#include <strings.h>

#include <cstring>

#include "app/app_globals.h"
#include "app/log.h"
#include "app/options.h"
#include "platform/files.h"
#include "screens/select_draw.h"
#include "services/section_file.h"

namespace {

// A failed lookup reads as empty rather than as the section file's reason text.
void ReadText(const SectionFile& f, const char* key, char* out, size_t size) {
  if (!f.GetString("player", key, out, size)) out[0] = 0;
}

// Values go on one line of the file: a line break would start a new key or section.
std::string OneLine(const char* text) {
  std::string s = text ? text : "";
  // The cast matters where char is signed: a byte above 127 would count as negative and turn into
  // a space. "A\nB" becomes "A B".
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return s;
}

}  // namespace

int CompassFromText(const char* text) {
  if (!text) return 0;
  if (strcasecmp(text, "Right") == 0) return 1;
  if (strcasecmp(text, "none") == 0) return 2;
  return 0;
}

// The entry is reset and its stem set before the file is looked for, so even a missing or
// unreadable file leaves an entry that can be listed by its stem.
PlayerFileStatus ReadPlayerFile(const char* stem, PlayerEntry* e, int* credits) {
  *e = PlayerEntry();
  if (credits) *credits = 0;
  CopyText(e->stem, sizeof e->stem, stem ? stem : "");
  const std::string path = selectdraw::PlayerFilePath(stem);
  if (path.empty() || !plat::FileExists(path)) return kPlayerFileMissing;
  SectionFile f;
  if (!f.Load(path.c_str())) return kPlayerFileUnreadable;
  ReadText(f, "name", e->name, sizeof e->name);
  ReadText(f, "club", e->club, sizeof e->club);
  ReadText(f, "country", e->country, sizeof e->country);
  ReadText(f, "model", e->model, sizeof e->model);
  ReadText(f, "skin", e->skin, sizeof e->skin);
  e->height = f.GetFloat("player", "height");
  char compass[64];
  ReadText(f, "compass", compass, sizeof compass);
  e->compass = uint8_t(CompassFromText(compass));
  e->compassType = 0;
  e->editLock = f.GetInt("player", "editlock") != 0;
  if (credits) *credits = f.GetInt("player", "credits");
  return e->name[0] ? kPlayerFileOk : kPlayerFileNoName;
}

std::string NewPlayerStem(const char* name) {
  std::string base;
  for (const char* p = name ? name : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || std::strchr("/\\:*?\"<>|", c)) continue;
    // A leading dot hides the file, and two dots in a row could name the parent folder.
    if (c == '.' && (base.empty() || base.back() == '.')) continue;
    base += char(c);
  }
  // Room for the number and ".txt" in a path buffer.
  if (base.size() > 200) base.resize(200);
  if (base.empty() || !IsSafeFileStem(base.c_str())) return "";
  // With "Ann0" taken, "Ann" gives "Ann1". The number has at most six digits, so a stem is at most
  // 206 characters and fits the 260 of PlayerEntry::stem.
  for (int n = 0; n < 1000000; ++n) {
    const std::string stem = base + std::to_string(n);
    if (!plat::FileExists("players/" + stem + ".txt")) return stem;
  }
  return "";
}

bool WritePlayerProfile(const PlayerEntry& e, const char* compassText, const char* compassTypeText, bool isNew) {
  const std::string path = selectdraw::PlayerFilePath(e.stem);
  if (path.empty()) return false;
  SectionFile f;
  if (!isNew && plat::FileExists(path) && !f.Load(path.c_str())) {
    InitLog("player file [%s] could not be read, not saved\n", path.c_str());
    return false;
  }
  // The height is not among the keys set below; it stays in an edited file only because the load
  // above brought it into f.
  f.SetString("player", "name", OneLine(e.name).c_str());
  f.SetString("player", "club", OneLine(e.club).c_str());
  f.SetString("player", "country", OneLine(e.country).c_str());
  f.SetString("player", "model", OneLine(e.model).c_str());
  f.SetString("player", "skin", OneLine(e.skin).c_str());
  f.SetString("player", "compass", OneLine(compassText).c_str());
  f.SetString("player", "compasstype", OneLine(compassTypeText).c_str());
  if (isNew) {
    f.SetString("player", "credits", "0");
    f.SetString("player", "editlock", "0");
  }
  // Comes before Save, which needs the folder for the very first player. A failure here is not
  // tested and shows up as a failed Save.
  plat::MakeDir("players");
  if (!f.Save(path.c_str())) {
    InitLog("player file [%s] could not be written\n", path.c_str());
    return false;
  }
  return true;
}

bool DeletePlayerFile(const char* stem) {
  const std::string path = selectdraw::PlayerFilePath(stem);
  return !path.empty() && plat::RemoveFile(path);
}
