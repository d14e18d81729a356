// The dedicated server's list of races, played one after another in list order or
// shuffled, and the countdown that starts a race by itself once enough players are ready.
#pragma once

constexpr float kAutoStartSeconds = 6.0f;

// Reads the rotation from a dedicated-server settings file (through the journal); a file
// that does not open gives the one built-in course. True: a rotation is configured.
bool ConfigureRaceRotation(const char* path);
// Chooses the next race and applies it to the game and the lobby's settings; false when
// the rotation has no rows (the game then has no course).
bool NextRotationRace();

// The countdown of the host's lobby step, every frame while a course is chosen.
void UpdateAutoStart(float dt);
// The countdown back to its start and the previous player count forgotten (hosting).
void ResetAutoStart();
float GetAutoStartCountdown();

// Read access for the tests.
int GetRotationRowCount();
const struct RaceRow* GetRotationRow(int index);  // none outside the table
int GetRotationOrder(int index);                  // -1 outside the table
int GetRotationPosition();
bool IsRotationShuffled();
