// The lobby of a network game: the players, the chat, and the race settings the host
// chooses; the lobby's two chat boxes also serve as the chat window of the race and of the
// course review.
#pragma once
#include <cstdint>

#include "ui/text2d.h"

struct ServerInfo;
namespace gfx {
class Device;
}

constexpr int kChatHistoryLength = 16384;
constexpr int kChatInputLength = 512;

bool InitLobby();
void UninitLobby();

// Hosting and joining clear the chat and make the lobby active.
bool LobbyHost(const ServerInfo& settings);
// `address` is the dotted IPv4 text of the game; the game's port is added.
bool LobbyJoin(const char* address, const char* coursePath, const uint8_t mapDigest[16]);
void LobbyLeave();
bool LobbyIsActive();
// The weather (0-2), the start-interval choice (0-5) and the night box; the host's lobby
// step applies them to the game.
void LobbySetRaceSettings(int weather, int startIntervalChoice, bool night);

// A chat line: "label: text" appended while the lobby is active. The label may carry a
// colour code; the text's control bytes are dropped, so a peer cannot forge one.
void LobbyAddChatLine(const char* label, const char* text);
// The chat history as one text (empty when there is none).
const char* ChatGetHistoryText();
void ChatSetHistoryText(const char* text);

// 0 stay; -1 the game has ended.
int FrameMoveLobby(float dt);
void RenderLobby(gfx::Device* device);
void LobbyLeaveCallback(int button);
void LobbyStartCallback(int button);

// The chat window of the race and of the course review.
void ChatRender(gfx::Device* device, bool typing);
void ChatHandleInput(bool active);
void ChatClearInput();
void ChatScrollToEnd();
void ChatLayout(gfx::Device* device, const ScreenRect& history, const ScreenRect& input);
void ChatSendInput();

// Access for the tests.
const class GuiTextBox* ChatHistoryBox();
const char* ChatGetInputText();
void ChatSetInputText(const char* text);
bool LobbyIsLeaving();
bool LobbyNightTicked();
int LobbyWeatherChoice();
int LobbyIntervalChoice();
void LobbySetSpectateTicked(bool on);
