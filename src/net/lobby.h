// The lobby screen's chat: its lines and the history text a joiner receives.
#pragma once

void LobbyAddChatLine(const char* label, const char* text);
// The chat history as one text (empty when there is none).
const char* ChatGetHistoryText();
void ChatSetHistoryText(const char* text);
