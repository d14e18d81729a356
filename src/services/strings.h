// Translated strings: misc/<language>.txt files of key=value lines, looked up by the
// HashString of the key, with misc/English.txt filling what a language lacks.
#pragma once
#include <cstdint>
#include <cstdio>

void LoadLanguage(const char* name);
void UnloadLanguage();
// The text of a key hash: "<NULL>" for a key that is not defined (none with returnNone);
// none for the hash 0. Valid until the next UnloadLanguage.
const char* GetLangString(uint32_t keyHash, bool returnNone = false);
// Adds one open file's strings (a definition already held wins).
void ParseLanguageFile(FILE* file);
