// Translated strings: misc/<language>.txt files of key=value lines, looked up by the
// HashString of the key, with misc/English.txt filling what a language lacks.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdio>

void LoadLanguage(const char* name);
void UnloadLanguage();
// The text of a key hash: "<NULL>" for a key that is not defined (none with returnNone);
// none for the hash 0. Valid until the next UnloadLanguage.
const char* GetLangString(uint32_t keyHash, bool returnNone = false);
// Fills a translated format that must hold exactly `count` integer conversions (1 to 4) with
// the values. A format that holds anything else is not trusted: the values are written
// space-separated instead, and the result is false.
bool FormatIntegers(char* out, size_t size, const char* format, const int* values, int count);
// Adds one open file's strings (a definition already held wins).
void ParseLanguageFile(FILE* file);
