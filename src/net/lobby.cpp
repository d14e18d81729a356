// Stand-ins until the lobby and its chat are built: no lines are kept.
#include "net/lobby.h"

void LobbyAddChatLine(const char*, const char*) {}
const char* ChatGetHistoryText() { return ""; }
void ChatSetHistoryText(const char*) {}
