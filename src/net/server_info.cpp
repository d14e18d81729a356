#include "net/server_info.h"

ServerInfo g_serverInfo;
