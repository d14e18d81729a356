/*
 * Runs the screen where players gather before a race, and the chat boxes that other screens borrow
 * from it. FrameMoveLobby takes input and RenderLobby draws, and both choose between three
 * layouts: host with a course, host without one, and client. A host's widgets are written to the
 * game's settings every frame, while a client's are overwritten from g_serverInfo. The widgets
 * live in g_lobby, which exists from InitLobby to UninitLobby, so the public functions test it
 * before touching them. Leaving takes two steps: g_leaving stops the screen's input, and
 * FrameMoveLobby answers -1 once the network is no longer active.
 */
#include "net/lobby.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/log.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "net/dedicated_setup.h"
#include "net/map_identity.h"
#include "net/net_messages.h"
#include "net/net_race.h"
#include "net/net_socket.h"
#include "net/master_update.h"
#include "net/net_state.h"
#include "net/race_rotation.h"
#include "net/server_info.h"
#include "platform/sockets.h"
#include "screens/race_picker.h"
#include "screens/select_draw.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/gui_drop_list.h"
#include "ui/gui_scroll_bar.h"
#include "ui/gui_text_box.h"
#include "ui/message_box.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr const char* kDesktopPath = "misc/mpg_desktop.jpg";
constexpr int kEscape = 1;
constexpr int kCharW = 9, kCharH = 12, kSpacing = 4;
constexpr int kPlayerRows = 14;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kChatGreen = 0xFF006600u;
constexpr uint32_t kSeparator = 0x7F000000u;
// In the order of the weather numbers, since the list's selection is used directly as the weather,
// 0 to 2.
const uint32_t kWeatherNames[3] = {kStrWeatherSun, kStrWeatherRain, kStrWeatherSnow};

// The history and input boxes serve both the lobby and the chat drawn elsewhere, so each user
// places them again before drawing.
struct Lobby {
  GuiButton back, setCourse, changeCourse, start;
  GuiTextBox history{kChatHistoryLength};
  GuiTextBox input{kChatInputLength};
  GuiTextBox watching{256};
  GuiCheckBox night, spectate;
  GuiDropList interval, weather;
  GuiScrollBar players;
};

std::unique_ptr<Lobby> g_lobby;
bool g_active = false;
bool g_leaving = false;
// A request kept until the next ChatLayout, which carries it out once.
bool g_scrollToEnd = false;

// Positions are in design units and scaled to the screen here; the buttons share one size, 160 by
// 20.
void SetUpButton(GuiButton* b, int left, int top, uint32_t caption) {
  b->Setup(DesignRect(left, top, left + 160, top + 20), ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing), kBlack);
  b->SetTextId(caption);
}

void SetUpBox(GuiCheckBox* box, int left, int top, uint32_t caption) {
  box->Setup(DesignRect(left, top, left + 15, top + 15), ScaleX(kCharW), ScaleY(kCharH), ScaleY(2), true);
  box->SetCaptionId(caption);
}

void SetUpList(GuiDropList* list, int left, int top, int right) {
  list->Setup(DesignRect(left, top, right, top + 16), 6, ScaleX(kCharW), ScaleY(kCharH), ScaleY(2));
}

// The one-line input and the history box, each laid out at its rectangle.
void PlaceChat(Lobby& l, const ScreenRect& history, const ScreenRect& input) {
  l.history.SetRect(history);
  l.input.SetRect(input);
}

// Undoes the place and history colour that ChatRender or ChatLayout may have left on the shared
// boxes.
void PlaceLobbyChat(Lobby& l) {
  PlaceChat(l, DesignRect(30, 70, 450, 470), DesignRect(25, 528, 460, 528 + kCharH + 2 * kSpacing));
  l.history.textColour = kBlack;
  l.input.textColour = kBlack;
}

// Enter in the focused input sends its text; otherwise both boxes take their input.
void SendOrEdit(Lobby& l) {
  // Enter is taken here and the boxes are not updated in that frame. An empty input sends nothing.
  if (g_focusWidget == &l.input && g_keyPressed[dik::kEnter]) {
    if (!l.input.text.empty()) SendChatMessage(nullptr, l.input.text.c_str(), nullptr);
    l.input.SetText("");
    return;
  }
  l.history.Update();
  l.input.Update();
}

// Without a message box nothing is asked and the result function is not called, so the action does
// not happen.
void ConfirmBox(uint32_t question, MessageBox::ResultFunction result) {
  if (!g_messageBox) return;
  g_messageBox->Setup(ScaleX(8), ScaleY(12), ScaleY(3), false, result);
  g_messageBox->SetText(GetLangString(question));
  g_messageBox->SetTwoButtons(GetLangString(kStrOk), GetLangString(kStrCancel));
}

// The reverse of StartIntervalSeconds, by trying each choice. Seconds that match none show as the
// first choice.
int IntervalChoiceOfSeconds(int seconds) {
  for (int c = 0; c < kStartIntervalChoices; ++c)
    if (StartIntervalSeconds(c) == seconds) return c;
  return 0;
}

// Event name and "day - course" of a course path, or "-" twice.
void CourseLines(const char* path, char* event, size_t eventSize, char* line, size_t lineSize) {
  // Filled only when the path splits; a null, empty or unsplittable path takes the early return
  // with dashes.
  char day[64] = "", course[128] = "";
  if (!path || !path[0] ||
      !SplitCoursePath(path, nullptr, 0, event, eventSize, day, sizeof day, course, sizeof course)) {
    std::snprintf(event, eventSize, "-");
    std::snprintf(line, lineSize, "-");
    return;
  }
  std::snprintf(line, lineSize, "%s - %s", day, course);
}

void DrawCourse(gfx::Device* d, const char* path, int y) {
  char event[128], line[256];
  CourseLines(path, event, sizeof event, line, sizeof line);
  Text(d, event, 515, y, kCharW, kCharH, kBlack, 29);
  Text(d, line, 515, y + 15, kCharW, kCharH, kBlack, 29);
}

void FrameMoveHostWithCourse(Lobby& l, float dt) {
  // 1.
  l.spectate.Update();
  NetSetSpectate(l.spectate.checked);
  // Dropping the course ends this layout, so the remaining settings and the start button are left
  // alone for this frame.
  if (l.changeCourse.Update(dt) == kClickClicked) {
    NetSetGameCourse(nullptr);
    return;
  }
  l.night.Update();
  NetSetNight(l.night.checked);
  l.weather.Update();
  // Clamped because the selection goes out as a weather number, which must stay within 0 to 2.
  NetSetWeather(std::clamp(l.weather.selection, 0, 2));
  l.interval.Update();
  NetSetStartInterval(StartIntervalSeconds(l.interval.selection));
  // 2.
  if (l.start.Update(dt) == kClickClicked) {
    // Starts at once only when everyone is ready; with 3 of 4 ready the host must confirm first.
    if (g_serverInfo.players != NetCountReadyPlayers())
      ConfirmBox(kStrLobbyStartQuestion, LobbyStartCallback);
    else
      StartNetRace();
    return;
  }
  // 3.
  UpdateAutoStart(dt);
}

bool PickedCourse(char* path, int size) {
  // Emptied first, so callers may use the path even when the answer is false, as RenderLobby does.
  path[0] = 0;
  if (!g_racePicker || g_racePicker->CountChecked() < 1) return false;
  // Only the first ticked entry counts.
  g_racePicker->GetCheckedPath(0, path, size, kPickCourse);
  return path[0] != 0;
}

void FrameMoveHostWithoutCourse(Lobby& l, float dt) {
  const int picked = g_racePicker ? g_racePicker->Update() : 0;
  char path[512];
  const bool ticked = PickedCourse(path, int(sizeof path));
  // Enabled before its update, so a course ticked in this frame can be accepted in the same frame.
  l.setCourse.Enable(ticked);
  const bool clicked = l.setCourse.Update(dt) == kClickClicked;
  if (ticked && (clicked || picked == 2)) {
    // The picker's answer 2 takes the course without the button, so the click sound is played
    // here.
    if (!clicked) PlayClickSound();
    NetSetGameCourse(path);
  }
}

// A client's settings show the game's every frame.
void FollowGame(Lobby& l) {
  l.spectate.Update();
  NetSetSpectate(l.spectate.checked);
  l.night.checked = (g_serverInfo.flags & SERVER_NIGHT) != 0;
  l.weather.SetSelection((g_serverInfo.flags & SERVER_WEATHER_MASK) >> kServerWeatherShift);
  l.interval.SetSelection(IntervalChoiceOfSeconds(g_serverInfo.startInterval));
}

void DrawHostAddress(gfx::Device* d) {
  char lan[32] = "", net[32] = "";
  // The stored addresses are in host byte order and must be turned round before they become text.
  if (g_serverInfo.lanAddress) std::snprintf(lan, sizeof lan, "%s", plat::AddressToText(plat::HostToNet32(g_serverInfo.lanAddress)));
  if (g_serverInfo.internetAddress)
    std::snprintf(net, sizeof net, "%s", plat::AddressToText(plat::HostToNet32(g_serverInfo.internetAddress)));
  std::string line;
  if (IsMasterVerified() && GetMasterPublicIp()[0]) {
    line = GetMasterPublicIp();  // how the master server sees the game
  } else {
    // Shows both addresses when they differ, otherwise the one that is known, or nothing when
    // neither is.
    if (lan[0] && net[0] && std::strcmp(lan, net) != 0)
      line = std::string(lan) + ", " + net;
    else
      line = lan[0] ? lan : net;
    // Added only after the master update is done without success, so it does not show while the
    // answer is still pending.
    if (IsMasterUpdateDone() && !IsMasterVerified()) line += " (LAN ONLY)";
  }
  Text(d, line.c_str(), 32, 47, kCharW, kCharH, kBlack, 60);
}

void DrawPlayers(gfx::Device* d, Lobby& l) {
  if (!g_serverInfo.playerList || !g_serverInfo.playerList[0]) return;
  const bool watching = g_netState == NS_WATCHING;
  const bool course = g_serverInfo.coursePath[0] != 0;
  int row = 0, used = 0;
  for (int i = 0; i < NetGetSlotCount() && row < kPlayerRows; ++i) {
    if (!NetIsSlotUsed(i)) continue;
    // The scroll position counts used slots, not slot numbers: at position 3 the first three used
    // slots are passed over.
    if (used++ < l.players.position) continue;
    char name[kNetNameSize] = "", club[kNetClubSize] = "", country[kNetCountrySize] = "";
    int progress = 0, punched = 0, total = 0, time = -1;
    // A slot without player data takes no row, so the list has no gap.
    if (!NetGetPlayerInfo(i, name, club, country, &progress, &punched, &total, &time)) continue;
    const int y = 408 + row * 16;
    if (gfx::Texture* flag = GetFlagTexture(country))
      blit2DTextureFull(d, flag, DesignRect(527, y, 527 + 2 * kCharW, y + kCharH), 0xFFFFFFFFu, 0, nullptr);
    char line[96];
    std::snprintf(line, sizeof line, "%s (%s)", name, club);
    int maxChars = 33;
    if (watching && time >= 0 && punched >= 1) {
      char score[48];
      // One is taken off both counts: 5 punched of 12 after 754 seconds reads "4/11 12:34". The
      // test for at least one punch keeps the first number from going negative.
      std::snprintf(score, sizeof score, "%d/%d %2d:%02d", punched - 1, total - 1, time / 60, time % 60);
      drawString(d, score, float(ScaleX(765)), float(ScaleY(y)), float(ScaleX(kCharW)), float(ScaleY(kCharH)), kBlack,
                 kAlignRight);
      // A shorter name leaves room for the score, which is aligned to the right edge on the same
      // row.
      maxChars = 24;
    } else if (course && !NetIsPlayerReady(i)) {
      char percent[16];
      std::snprintf(percent, sizeof percent, " %d%%", progress);
      // The limit is the room left in the line less one for the closing zero, so a long name cuts
      // the percentage short.
      std::strncat(line, percent, sizeof line - std::strlen(line) - 1);
    }
    Text(d, line, 527 + 2 * kCharW + 4, y, kCharW, kCharH, kBlack, maxChars);
    ++row;
  }
}

void DrawHostSettings(gfx::Device* d) {
  Text(d, GetLangString(kStrLobbyCourse), 515, 95, kCharW, kCharH, kBlack);
  DrawCourse(d, g_serverInfo.coursePath, 110);
  char ready[96];
  const int players = g_serverInfo.players, readyCount = NetCountReadyPlayers();
  std::snprintf(ready, sizeof ready, "%d/%d %s", readyCount, players, GetLangString(kStrLobbyReady));
  // Green when the counts are equal, the same condition under which the start button asks no
  // question.
  Text(d, ready, 515, 300, kCharW, kCharH, readyCount == players ? 0xFF00AA00u : 0xFFAA0000u);
}

// The spectate box is left out of the enabling, since clients may still change it when the rest is
// locked.
void DrawSettings(gfx::Device* d, Lobby& l, bool enabled) {
  l.night.Enable(enabled);
  l.weather.Enable(enabled);
  l.interval.Enable(enabled);
  l.spectate.Draw(d);
  l.night.Draw(d);
  Text(d, GetLangString(kStrLobbyInterval), 615, 202, kCharW, kCharH, kBlack);
  Text(d, GetLangString(kStrLobbyWeather), 615, 222, kCharW, kCharH, kBlack);
  // The open list of one must cover the other, so the lower one draws first.
  l.weather.Draw(d);
  l.interval.Draw(d);
}

}  // namespace

bool InitLobby() {
  InitLog("entering InitLobby\n");
  // Copied before the old widgets are replaced, so a repeated InitLobby keeps the chat.
  const std::string kept = g_lobby ? g_lobby->history.text : std::string();
  g_lobby = std::make_unique<Lobby>();
  Lobby& l = *g_lobby;
  const int cw = ScaleX(kCharW), ch = ScaleY(kCharH), sp = ScaleY(kSpacing);
  SetUpButton(&l.back, 660, 35, kStrBack);
  l.history.Setup(DesignRect(30, 70, 450, 470), cw, ch, ScaleY(2), true);
  l.history.readOnly = true;
  l.history.SetText(kept.c_str());
  l.input.Setup(DesignRect(25, 528, 460, 528 + kCharH + 2 * kSpacing), cw, ch, sp, true);
  l.input.scrollBarShown = false;
  l.watching.Setup(DesignRect(520, 140, 770, 340), cw, ch, ScaleY(2), false);
  l.watching.readOnly = true;
  l.watching.textColour = 0xFFAA0000u;
  l.watching.SetText(GetLangString(kStrLobbyWatching));
  SetUpButton(&l.setCourse, 515, 350, kStrLobbySetCourse);
  SetUpButton(&l.changeCourse, 525, 145, kStrLobbyChangeCourse);
  // Has the same rectangle as the set-course button. Only one of them is updated and drawn at a
  // time, depending on whether a course is set.
  SetUpButton(&l.start, 515, 350, kStrLobbyStartRace);
  SetUpBox(&l.night, 520, 180, kStrNightRun);
  SetUpBox(&l.spectate, 520, 320, kStrLobbySpectate);
  SetUpList(&l.interval, 520, 200, 610);
  for (int c = 0; c < kStartIntervalChoices; ++c) {
    char caption[64];
    StartIntervalCaption(c, caption, sizeof caption);
    l.interval.AddItem(caption);
  }
  // This is the number of a choice, not of seconds, and is set after the items have been added.
  l.interval.SetSelection(kDefaultStartInterval);
  SetUpList(&l.weather, 520, 220, 610);
  l.weather.AddItemIds(kWeatherNames, 3);
  l.players.Setup(DesignRect(770, 400, 783, 567), DesignRect(520, 400, 783, 567), ScaleY(20), true, true);
  l.players.SetRange(1);
  // Loads the picture ahead, since RenderLobby asks only for the cached texture. A missing picture
  // is logged but does not fail the set-up.
  if (!GetTexture(kDesktopPath, 0, 0, 0, 0)) InitLog("no background for the lobby\n");
  InitLog("done InitLobby\n");
  return true;
}

void UninitLobby() { g_lobby.reset(); }

// Clears the old chat, the automatic start and the picker's ticks before hosting, so nothing
// carries over from an earlier game.
bool LobbyHost(const ServerInfo& settings) {
  ChatSetHistoryText("");
  ResetAutoStart();
  if (g_racePicker) {
    g_racePicker->Setup(DesignRect(510, 103, 780, 250), ScaleX(kCharW), ScaleY(kCharH), ScaleY(3));
    g_racePicker->SetMode(kPickCourses);
    g_racePicker->ClearChecks();
  }
  const bool hosted = HostNetGame(settings);
  g_active = true;
  g_leaving = false;
  return hosted;
}

bool LobbyJoin(const char* address, const char* coursePath, const uint8_t mapDigest[16]) {
  ChatSetHistoryText("");
  uint32_t ip = 0;
  // Only a dotted numeric address is accepted. A bad one returns before g_active changes, though
  // the chat is already cleared.
  if (!address || !plat::ParseDottedAddress(address, &ip)) {
    InitLog("not a game address: [%.64s]\n", address ? address : "");
    return false;
  }
  const bool joined = JoinNetGame(plat::MakeAddress(ip, GAME_PORT), coursePath, mapDigest);
  g_active = true;
  g_leaving = false;
  return joined;
}

void LobbyLeave() {
  StopNetGame();
  g_active = false;
  g_leaving = false;
}

bool LobbyIsActive() { return g_active; }
bool LobbyIsLeaving() { return g_leaving; }

// Changes only the widgets: a host's next frame passes them on to the game, while a client's next
// frame overwrites them.
void LobbySetRaceSettings(int weather, int startIntervalChoice, bool night) {
  if (!g_lobby) return;
  g_lobby->weather.SetSelection(std::clamp(weather, 0, 2));
  g_lobby->interval.SetSelection(std::clamp(startIntervalChoice, 0, kStartIntervalChoices - 1));
  g_lobby->night.checked = night;
}

bool LobbyNightTicked() { return g_lobby && g_lobby->night.checked; }
int LobbyWeatherChoice() { return g_lobby ? g_lobby->weather.selection : 0; }
int LobbyIntervalChoice() { return g_lobby ? g_lobby->interval.selection : 0; }
void LobbySetSpectateTicked(bool on) {
  if (g_lobby) g_lobby->spectate.checked = on;
}

void LobbyAddChatLine(const char* label, const char* text) {
  if (!g_active || !g_lobby) return;
  PlayClickSound();
  // Both may come from a peer: only the label's leading colour code survives, so a line
  // cannot break itself up or recolour the lines after it.
  char safeLabel[kChatLabelSize + 8];
  CopyText(safeLabel, sizeof safeLabel, label ? label : "");
  std::string shown;
  // A colour code is the byte 1 and four more bytes. A label too short for that gets no colour.
  if (safeLabel[0] == 1 && std::strlen(safeLabel) >= 5) shown.assign(safeLabel, 5);
  // Starts after the code, if there was one: with a code in front of "Host", shown holds 5 bytes
  // and name becomes "Host".
  const std::string name = StripControlBytes(safeLabel + shown.size());
  const std::string line = StripControlBytes(text ? text : "");
  shown += name + ": " + line + "\n";
  g_lobby->history.AppendText(shown.c_str());
  InitLog("%s: %s\n", name.c_str(), line.c_str());
}

const char* ChatGetHistoryText() { return g_lobby ? g_lobby->history.text.c_str() : ""; }

void ChatSetHistoryText(const char* text) {
  if (!g_lobby) return;
  g_lobby->history.SetText(text);
  g_lobby->history.ScrollToEnd();
}

const GuiTextBox* ChatHistoryBox() { return g_lobby ? &g_lobby->history : nullptr; }

const char* ChatGetInputText() { return g_lobby ? g_lobby->input.text.c_str() : ""; }
void ChatSetInputText(const char* text) {
  if (g_lobby) g_lobby->input.SetText(text);
}

// Answers -1 once the network is inactive and 0 otherwise.
int FrameMoveLobby(float dt) {
  // 1.
  if (!NetIsActive()) return -1;
  if (!g_lobby) return 0;
  Lobby& l = *g_lobby;
  // 2.
  if (g_leaving || (g_messageBox && g_messageBox->Update(dt) == 1)) return 0;
  // Placed before any input is handled, so the boxes react where the lobby draws them even after
  // another screen has moved them.
  PlaceLobbyChat(l);
  if (NetIsServer()) {
    if (g_serverInfo.coursePath[0])
      FrameMoveHostWithCourse(l, dt);  // 3.
    else
      FrameMoveHostWithoutCourse(l, dt);  // 4.
  } else {
    FollowGame(l);  // 5.
  }
  // 6.
  const bool escape = g_keyPressed[kEscape] != 0;
  if (escape) PlayClickSound();
  // The button is tested first so that it is updated even when Escape was pressed.
  if (l.back.Update(dt) == kClickClicked || escape) {
    // A client, or a host with nobody else in the game, leaves at once; a host with other players
    // is asked first.
    if (!NetIsServer() || g_serverInfo.players <= 1) {
      LeaveNetGame();
      g_leaving = true;
    } else {
      ConfirmBox(kStrLobbyLeaveQuestion, LobbyLeaveCallback);
    }
    return 0;
  }
  // 7.
  SendOrEdit(l);
  // The scroll range is the number of players beyond ten, so 14 players give 4.
  l.players.SetRange(g_serverInfo.players - 10);
  l.players.Update();
  return 0;
}

void LobbyLeaveCallback(int button) {
  // Button 0 is the first one, OK; any other answer keeps the player in the lobby.
  if (button != 0) return;
  LeaveNetGame();
  g_leaving = true;
}

void LobbyStartCallback(int button) {
  if (button == 0) StartNetRace();
}

void RenderLobby(gfx::Device* d) {
  if (!d || !g_lobby) return;
  Lobby& l = *g_lobby;
  // 1.
  blit2DTextureFull(d, GetCachedTexture(TextureKey(kDesktopPath), 0), {0, 0, g_screenWidth, g_screenHeight},
                    0xFFFFFFFFu, 0, nullptr);
  Text(d, g_serverInfo.name, 32, 32, kCharW, kCharH, kBlack, 60);
  // 2.
  const bool host = NetIsServer();
  if (host) DrawHostAddress(d);
  // 3.
  DrawPlayers(d, l);
  l.players.Draw(d);
  // 4.
  PlaceLobbyChat(l);
  l.history.Draw(d);
  l.input.Draw(d);
  Text(d, "chat:", 25, 518, kCharW, kCharH, 0x7F000000u);
  // 5.
  l.back.Draw(d);
  // 6.
  if (host && g_serverInfo.coursePath[0]) {
    DrawHostSettings(d);
    l.changeCourse.Draw(d);
    DrawSettings(d, l, true);
    l.start.Draw(d);
  } else if (host) {
    Text(d, GetLangString(kStrPickCourse), 510, 90, kCharW, kCharH, 0xAF000000u);
    if (g_racePicker) g_racePicker->Draw(d);
    char path[512];
    // The result is not needed: with nothing ticked the path is empty and DrawCourse shows dashes.
    PickedCourse(path, int(sizeof path));
    DrawCourse(d, path, 260);
    l.setCourse.Draw(d);
  } else {
    // 7.
    Text(d, GetLangString(kStrLobbyCourse), 515, 95, kCharW, kCharH, kBlack);
    DrawCourse(d, g_serverInfo.coursePath, 110);
    // While watching, the notice takes the place of the settings and of the warning about a
    // different map.
    if (g_netState == NS_WATCHING) {
      l.watching.Draw(d);
    } else {
      DrawSettings(d, l, false);
      if (NetCompareMapDigest() == -1) Text(d, GetLangString(kStrLobbyMapDiffers), 515, 350, kCharW, kCharH, 0xFFCC0000u);
    }
  }
}

void ChatRender(gfx::Device* d, bool typing) {
  if (!d || !g_lobby) return;
  Lobby& l = *g_lobby;
  l.history.SetRect(DesignRect(10, 10, 400, 400));
  l.history.textColour = kChatGreen;
  // Repeated at each drawing, so the newest lines show and an earlier scroll position is not kept.
  l.history.ScrollToEnd();
  l.history.Draw(d);
  if (!typing) {
    const std::string hint = FillNetText(kStrChatHint, GetKeyName(g_keyBindings[ACTION_CHAT].primary).c_str());
    Text(d, hint.c_str(), 10, 404, kCharW, kCharH, 0xFFFFFFFFu);
    return;
  }
  l.input.SetRect(DesignRect(10, 410, 400, 410 + kCharH + 2 * kSpacing));
  l.input.Draw(d);
  Text(d, GetLangString(kStrChatTypingHint), 10, 414 + kCharH + 2 * kSpacing, kCharW, kCharH, 0xFFFFFFFFu);
}

void ChatHandleInput(bool active) {
  if (!g_lobby) return;
  Lobby& l = *g_lobby;
  // The pointer is moved inside the history box at each call, active or not, before the boxes take
  // their input.
  g_mouseX = l.history.givenRect.left + 50;
  g_mouseY = l.history.givenRect.top + 50;
  if (!active) {
    // Gives up the focus only if the chat input holds it, so another widget keeps its own.
    if (g_focusWidget == &l.input) g_focusWidget = nullptr;
    return;
  }
  // SendOrEdit sends on Enter only when the input has the focus, so this must come first.
  g_focusWidget = &l.input;
  SendOrEdit(l);
}

void ChatClearInput() {
  if (g_lobby) g_lobby->input.SetText("");
}

void ChatScrollToEnd() { g_scrollToEnd = true; }

void ChatLayout(gfx::Device* d, const ScreenRect& history, const ScreenRect& input) {
  if (!g_lobby) return;
  Lobby& l = *g_lobby;
  PlaceChat(l, history, input);
  // Done after the boxes have their new rectangles, and before the device test, so a call without
  // a device also uses up the request.
  if (g_scrollToEnd) {
    l.history.ScrollToEnd();
    g_scrollToEnd = false;
  }
  if (!d) return;
  l.history.textColour = kChatGreen;
  l.input.textColour = kChatGreen;
  l.history.Draw(d);
  l.input.Draw(d);
  // The line is two pixels high but never reaches into the input: a history ending at 300 above an
  // input at 301 gets one pixel.
  FillRect(d, {history.left, history.bottom, history.right, std::min(history.bottom + 2, input.top)}, kSeparator);
}

// Sends only if the input has the focus and Enter is pressed; otherwise the call lets both boxes
// take their input.
void ChatSendInput() {
  if (g_lobby) SendOrEdit(*g_lobby);
}
