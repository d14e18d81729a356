// Where the master server is: its host and the paths of its game list and registration
// form. Defaults are kept scrambled in the program; misc/master.cfg may name others
// (section "master", keys "host", "listpath", "updatepath").
#pragma once
#include <cstddef>

struct MasterServerSettings {
  char host[128] = "";
  char listPath[128] = "";
  char updatePath[128] = "";
};

// Reads misc/master.cfg (through the journal) over the defaults.
MasterServerSettings LoadMasterServerSettings();
