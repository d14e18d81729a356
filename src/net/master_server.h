// Where the master server is: its host and the paths of its game list and registration
// form, from misc/master.cfg (section "master", keys "host", "listpath", "updatepath").
// No host is built in: an empty host means there is no master server.
#pragma once
#include <cstddef>

struct MasterServerSettings {
  char host[128] = "";
  char listPath[128] = "";
  char updatePath[128] = "";
};

// Reads misc/master.cfg (through the journal) over the defaults.
MasterServerSettings LoadMasterServerSettings();
