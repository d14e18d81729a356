// The dedicated server's list of races and its automatic start.
#pragma once

bool ConfigureRaceRotation(const char* path);
bool NextRotationRace();
