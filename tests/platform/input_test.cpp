/*
 * Checks the key tables of the platform input layer: conversion between SDL scan codes and
 * DirectInput codes in both directions, the characters that keys give, and the key names. One list
 * of expected pairs drives the conversion test and tells the name test which keys must have a
 * name. No window or device is opened.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {
// SDL scan codes are the USB HID usage numbers; DirectInput codes are PC set-1 scan codes
// with extended keys + 128. Both sides of every pair are written out here on purpose: the
// codes are stored in options files.
struct Pair {
  int hid, dik;
};
// The two Enter keys show the extended rule: the main one maps 40 to 28, the keypad one 88 to 28 +
// 128 = 156.
const Pair kExpected[] = {
    {41, 1},   {30, 2},   {31, 3},   {32, 4},   {33, 5},   {34, 6},   {35, 7},   {36, 8},
    {37, 9},   {38, 10},  {39, 11},  {45, 12},  {46, 13},  {42, 14},  {43, 15},  {20, 16},
    {26, 17},  {8, 18},   {21, 19},  {23, 20},  {28, 21},  {24, 22},  {12, 23},  {18, 24},
    {19, 25},  {47, 26},  {48, 27},  {40, 28},  {224, 29}, {4, 30},   {22, 31},  {7, 32},
    {9, 33},   {10, 34},  {11, 35},  {13, 36},  {14, 37},  {15, 38},  {51, 39},  {52, 40},
    {53, 41},  {225, 42}, {49, 43},  {50, 43},  {29, 44},  {27, 45},  {6, 46},   {25, 47},
    {5, 48},   {17, 49},  {16, 50},  {54, 51},  {55, 52},  {56, 53},  {229, 54}, {85, 55},
    {226, 56}, {44, 57},  {57, 58},  {58, 59},  {59, 60},  {60, 61},  {61, 62},  {62, 63},
    {63, 64},  {64, 65},  {65, 66},  {66, 67},  {67, 68},  {83, 69},  {71, 70},  {95, 71},
    {96, 72},  {97, 73},  {86, 74},  {92, 75},  {93, 76},  {94, 77},  {87, 78},  {89, 79},
    {90, 80},  {91, 81},  {98, 82},  {99, 83},  {100, 86}, {68, 87},  {69, 88},  {88, 156},
    {228, 157}, {84, 181}, {70, 183}, {230, 184}, {72, 197}, {74, 199}, {82, 200}, {75, 201},
    {80, 203}, {79, 205}, {77, 207}, {81, 208}, {78, 209}, {73, 210}, {76, 211}, {227, 219},
    {231, 220}, {101, 221},
};
}  // namespace

TEST(PlatformInput, ScanCodeTableIsExact) {
  std::set<int> mapped;
  for (const Pair& p : kExpected) {
    EXPECT_EQ(plat::DikFromScancode(p.hid), p.dik) << "scan code " << p.hid;
    mapped.insert(p.hid);
  }
  // Codes outside the list must give 0, so an extra mapping fails as surely as a missing one.
  for (int sc = 0; sc < 512; ++sc)
    if (!mapped.count(sc)) {
      EXPECT_EQ(plat::DikFromScancode(sc), 0) << "scan code " << sc;
    }
  EXPECT_EQ(plat::DikFromScancode(-1), 0);
  EXPECT_EQ(plat::DikFromScancode(100000), 0);
  // Both 49 and 50 give 43, and the way back can return only one of them, which has to be 49.
  for (const Pair& p : kExpected)
    if (p.hid != 50) {  // the ISO '#' shares the backslash's code
      EXPECT_EQ(plat::ScancodeFromDik(p.dik), p.hid) << "key code " << p.dik;
    }
  EXPECT_EQ(plat::ScancodeFromDik(0), 0);
  EXPECT_EQ(plat::ScancodeFromDik(300), 0);
}

TEST(PlatformInput, LayoutTable) {
  uint8_t none[256] = {};
  uint8_t shift[256] = {};
  // A held key has its high bit set, as in DirectInput's state array. The modifiers held in this
  // test are the right-hand ones, Shift at 54 and Ctrl at 157.
  shift[54] = 0x80;
  uint8_t ctrl[256] = {};
  ctrl[157] = 0x80;
  struct Case {
    int dik;
    const uint8_t* keys;
    bool caps;
    int want;
  };
  // Caps Lock and Shift cancel out on letters, so key 30 with both gives a small a, while digits
  // heed Shift alone. A result of 0 means no character, as for Enter, Backspace, Tab or a letter
  // with Ctrl. Key 256 is one past the end of the key arrays, so it must be refused before it
  // serves as an index.
  const Case cases[] = {
      {30, none, false, 'a'},  {30, shift, false, 'A'}, {30, none, true, 'A'},  {30, shift, true, 'a'},
      {16, none, false, 'q'},  {25, none, false, 'p'},  {38, none, false, 'l'}, {50, none, false, 'm'},
      {11, none, false, '0'},  {11, shift, false, ')'}, {11, none, true, '0'},  {41, shift, false, '~'},
      {43, none, false, '\\'}, {86, shift, false, '|'}, {57, shift, false, ' '}, {55, none, false, '*'},
      {82, none, false, '0'},  {82, shift, false, 0},   {83, none, false, '.'}, {30, ctrl, false, 0},
      {28, none, false, 0},    {14, none, false, 0},    {15, none, false, 0},   {200, none, false, 0},
      {0, none, false, 0},     {256, none, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::TranslateChar(c.dik, c.keys, c.caps), c.want) << "key " << c.dik << " caps " << c.caps;
}

TEST(PlatformInput, KeyNames) {
  EXPECT_STREQ(plat::KeyName(1), "Esc");
  EXPECT_STREQ(plat::KeyName(30), "A");
  EXPECT_STREQ(plat::KeyName(88), "F12");
  EXPECT_STREQ(plat::KeyName(183), "Prnt Scrn");
  EXPECT_STREQ(plat::KeyName(211), "Delete");
  // Codes without a key give an empty string and not null, which the length checks below rely on.
  EXPECT_STREQ(plat::KeyName(0), "");
  EXPECT_STREQ(plat::KeyName(-5), "");
  EXPECT_STREQ(plat::KeyName(400), "");
  // Every key the table produces has a name, and no name is longer than 12 characters.
  for (const Pair& p : kExpected) EXPECT_GT(std::strlen(plat::KeyName(p.dik)), 0u) << p.dik;
  for (int k = 0; k < 256; ++k) EXPECT_LE(std::strlen(plat::KeyName(k)), 12u) << k;
}
