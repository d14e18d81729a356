/*
 * Checks the default key layouts against literal tables, then the rules for assigning a code to a
 * binding and for saving and restoring the whole set. The bindings are one global table, so each
 * test loads what it needs first.
 */
#include "framework/key_bindings.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(KeyBindings, DefaultLayouts) {
  // Primary and secondary codes per action, as stored in options files.
  const int16_t layout1[ACTION_COUNT][2] = {{200, -1}, {208, -2}, {203, 0}, {205, 0}, {56, 0}, {57, 0},
                                            {50, 0},   {17, 0},   {31, 0},  {30, 0},  {32, 0}, {2, 0},
                                            {3, 0},    {16, 0},   {18, 0},  {19, 0},  {33, 0}, {20, 0}};
  const int16_t layout2[ACTION_COUNT][2] = {{17, -1}, {31, -2}, {30, 0}, {32, 0}, {56, 0}, {57, 0},
                                            {50, 0},  {72, 0},  {80, 0}, {75, 0}, {77, 0}, {78, 0},
                                            {74, 0},  {71, 0},  {73, 0}, {76, 0}, {0, 0},  {20, 0}};
  struct Case {
    int layout;
    const int16_t (*want)[2];
  };
  for (Case c : {Case{1, layout1}, Case{2, layout2}, Case{0, layout2}, Case{7, layout2}}) {
    // The fill makes every entry 0x5555, so an action that LoadDefaultBindings() left out would
    // show up.
    std::memset(g_keyBindings, 0x55, sizeof g_keyBindings);
    LoadDefaultBindings(c.layout);
    for (int a = 0; a < ACTION_COUNT; ++a) {
      EXPECT_EQ(g_keyBindings[a].primary, c.want[a][0]) << "layout " << c.layout << " action " << a;
      EXPECT_EQ(g_keyBindings[a].secondary, c.want[a][1]) << "layout " << c.layout << " action " << a;
    }
  }
}

TEST(KeyBindings, AssignClearBackupRestore) {
  KeyBinding b = {200, 0};
  b.Assign(-1);
  EXPECT_EQ(b.primary, -1);
  EXPECT_EQ(b.secondary, 200);
  // Assigning a code the binding already holds as its secondary changes nothing, so no code
  // appears twice.
  b.Assign(200);
  EXPECT_EQ(b.primary, -1);
  EXPECT_EQ(b.secondary, 200);
  b.Assign(17);  // the old secondary is dropped
  EXPECT_EQ(b.primary, 17);
  EXPECT_EQ(b.secondary, -1);
  b.Assign(300);  // not a key: nothing changes
  b.Assign(-9);
  EXPECT_EQ(b.primary, 17);
  b.Clear();
  EXPECT_EQ(b.primary, 0);
  EXPECT_EQ(b.secondary, 0);
  b = {0, 30};
  b.Assign(31);  // no primary: the secondary stays
  EXPECT_EQ(b.primary, 31);
  EXPECT_EQ(b.secondary, 30);

  LoadDefaultBindings(1);
  BackupBindings();
  // Both this change and the second layout come after the backup, so the restore must bring back
  // layout 1 with 56 for jumping.
  g_keyBindings[ACTION_JUMP].Assign(57);
  LoadDefaultBindings(2);
  RestoreBindings();
  EXPECT_EQ(g_keyBindings[ACTION_RUN].primary, 200);
  EXPECT_EQ(g_keyBindings[ACTION_JUMP].primary, 56);
}
