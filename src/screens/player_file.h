// The player file players/<stem>.txt: the profile keys of the player screen (name, club,
// country, model, skin, compass), the height, and the credits and progress sections that
// the results board keeps. The stem names the player everywhere (the options record holds
// it), so it must stay a plain file name.
#pragma once
#include <cstdint>
#include <string>

constexpr int kPlayerStemSize = 260;

struct PlayerEntry {
  char stem[kPlayerStemSize] = "";
  char name[32] = "";
  char club[32] = "";
  char country[64] = "";
  float height = 0;
  char model[64] = "";
  char skin[64] = "";  // "default", or "_" and the skin name
  uint8_t compassType = 0;
  uint8_t compass = 0;  // 0, 1 "Right", 2 "none"
  bool editLock = false;
};

// How a read went.
enum PlayerFileStatus {
  kPlayerFileOk = 0,
  kPlayerFileMissing,     // no such file, or a stem that is no safe file name
  kPlayerFileUnreadable,  // there, but it could not be read (too big, no access)
  kPlayerFileNoName,      // read, but without a player name
};

// The stored compass text: "Right" 1, "none" 2, anything else 0 (compared without case).
int CompassFromText(const char* text);

// Reads the profile into entry (stem set, every other field from the file, empty when
// missing); credits, when asked for, gets the player's credits (0 when missing).
PlayerFileStatus ReadPlayerFile(const char* stem, PlayerEntry* entry, int* credits);

// The stem for a new player called name: the name without the characters that a file name
// may not carry or that would change the folder, followed by the smallest N >= 0 for which
// players/<stem> does not exist yet. Empty when nothing usable is left of the name.
std::string NewPlayerStem(const char* name);

// Writes the profile keys of entry (compass texts as shown). A new file starts empty with
// credits 0 and editlock 0; an existing one is read first so that the keys the screen does
// not know survive. False, and nothing written, when the stem is unsafe or an existing file
// cannot be read (writing it would lose its progress) or written.
bool WritePlayerProfile(const PlayerEntry& entry, const char* compassText, const char* compassTypeText,
                        bool isNew);

// Removes players/<stem>.txt; false for an unsafe stem or a file that is not there.
bool DeletePlayerFile(const char* stem);
