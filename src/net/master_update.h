// Registration of a hosted game with the master server: a form posted at hosting time and
// at every refresh. The first one of a hosting carries a challenge that the master server
// sends back to the game's port to prove the host is reachable; the answer may tell the
// host its public address.
#pragma once

#include "net/server_info.h"

// The reply sink in the current folder, deleted after use.
inline constexpr const char* kMasterReplyFile = "updatemaster";

// Called when hosting starts.
void ResetMasterUpdate();
// False while one is in flight; true without sending once verification has failed.
bool StartMasterUpdate(const ServerInfo& game = g_serverInfo);
// Builds the form and starts the upload; false while one is in flight.
bool SendMasterUpdate(const ServerInfo& game);
// Polls the upload while a result is pending; true while one is still in flight.
bool PollMasterUpdate();
// Polls the upload and handles its end: the upload's answer (0 busy, 1 done, -1 failed).
int ParseMasterReply();
void AbortMasterUpdate();
bool IsMasterUpdateBusy();
bool IsMasterUpdateDone();
bool IsMasterVerified();
const char* GetMasterPublicIp();
