// Stand-ins until the master-server registration is built: nothing is ever sent.
#include "net/master_update.h"

void ResetMasterUpdate() {}
bool StartMasterUpdate() { return true; }
bool PollMasterUpdate() { return false; }
void AbortMasterUpdate() {}
