// Registration of a hosted game with the master server.
#pragma once

void ResetMasterUpdate();
// True when an update was started.
bool StartMasterUpdate();
// True while an update is in flight.
bool PollMasterUpdate();
void AbortMasterUpdate();
