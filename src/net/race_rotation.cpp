// Stand-ins until the race rotation is built: no rotation is configured.
#include "net/race_rotation.h"

bool ConfigureRaceRotation(const char*) { return false; }
bool NextRotationRace() { return false; }
