// misc/English.txt (every string the game looks up) and a small misc/German.txt whose
// missing keys fall back to English. Keys are readable; where the game's hash is fixed the
// key gets a short suffix that makes it hash right (key_search.h).
#include <cstdio>
#include <string>
#include <vector>

#include "image_writer.h"
#include "interface_data.h"
#include "key_search.h"
#include "services/hash.h"
#include "services/string_keys.h"

namespace mkdata {

namespace {

// Ties a hash that the game looks up to its texts. WriteStringFiles turns each entry into one line
// of English.txt and, where there is a German text, one line of German.txt under the same key.
struct StringEntry {
  // The value that the finished key must hash to. It has to be unique in the table:
  // WriteStringFiles stops at the first repeat.
  uint32_t hash;
  // Serves as the starting point for FindKeyWithHash, whose result is what gets written. Renaming
  // a base changes the key in both files alike, while the hash stays as it was.
  const char* key;      // readable base of the key
  // Must not be null, since a std::string is built from it, but it may be empty, as the blank
  // quick leg help lines are. A percent sign is special: apart from %d, %s and one at the very
  // end, it opens a token that must be closed and known to kTokens.
  const char* english;  // "\n" (backslash, n) is a line break in the file
  // Written as it stands, without the token expansion that the English text gets. The German texts
  // here hold no tokens, only plain %d places. Null and empty differ: null leaves the key out of
  // German.txt, while an empty string would write a key with no text.
  const char* german;   // Latin-1, or null to fall back to English
};

// In the order of the file; a key already hashing to its value is used as it stands.
const StringEntry kStrings[] = {
    {kStrOk, "button.ok", "OK", "OK"},
    {kStrCancel, "button.cancel", "Cancel", "Abbrechen"},
    {kStrBack, "button.back", "Back", "Zur\xFC" "ck"},
    {kStrStart, "button.start", "Start", "Start"},
    {kStrNightRun, "button.night", "Night run", "Nachtlauf"},
    {kStrSave, "button.save", "Save", "Speichern"},
    {kStrDelete, "button.delete", "Delete", "L\xF6schen"},
    {kStrYes, "button.yes", "yes", "ja"},
    {kStrNo, "button.no", "no", "nein"},
    {kStrMouseButton, "input.mouse", "Mouse", "Maus"},
    {kStrRaceWaitingForStart, "race.waiting", "Waiting for the start...", nullptr},
    {kStrRaceCountdown, "race.countdown", "%d", "%d"},
    {kStrResultsPoints, "results.points", "Rank points: %d      Your best before: %d", "Ranglistenpunkte: %d      Bisher bestes Ergebnis: %d"},
    {kStrMenuContinue, "racemenu.continue", "Continue racing", nullptr},
    {kStrMenuQuit, "racemenu.quit", "Quit this race", nullptr},
    {kStrMenuNewCourse, "racemenu.ql.new", "New course", nullptr},
    {kStrMenuShowRoute, "racemenu.ql.route", "Show my route", nullptr},
    {kStrMenuRestart, "racemenu.ql.restart", "Restart leg", nullptr},
    {kStrMenuLegLength, "racemenu.ql.length", "Length: ", nullptr},
    {kStrMenuLengthShort, "racemenu.ql.short", "short", nullptr},
    {kStrMenuLengthMedium, "racemenu.ql.medium", "medium", nullptr},
    {kStrMenuLengthLong, "racemenu.ql.long", "long", nullptr},
    {kStrMenuLegCount, "racemenu.ql.count", "Legs: ", nullptr},
    {kStrMenuLeaveQuickLeg, "racemenu.ql.leave", "Leave quick leg", nullptr},
    {kStrMenuNetContinue, "racemenu.net.continue", "Continue racing", nullptr},
    {kStrMenuNetReview, "racemenu.net.review", "Go to the review", nullptr},
    {kStrMenuNetEndGame, "racemenu.net.end", "End the game", nullptr},
    {kStrMenuNetLeave, "racemenu.net.leave", "Leave the game", nullptr},
    {kStrMenuQuitQuestion, "racemenu.quit.question", "Quit this race?\\nThe run will not be saved.", nullptr},
    {kStrMenuQuitYes, "racemenu.quit.yes", "Quit", nullptr},
    {kStrMenuQuitNo, "racemenu.quit.no", "Keep running", nullptr},
    {kStrTipRaiseMap, "tip.raisemap", "Hold %ViewMap% to look at your map while you run,\\nor press %MoveMap% to stop and study it.", nullptr},
    {kStrTipHoldMap, "tip.holdmap", "Good orienteers read the map all the time:\\nkeep %ViewMap% held and the map stays in your hand.", nullptr},
    {kStrTipLegView, "tip.legview", "With the map up, %MapNext% shows the next leg\\nand %MapAfterNext% the one after it.", nullptr},
    {kStrTipTrees, "tip.trees", "Ouch! Running into a tree knocks the map\\nout of your hand. Go round them.", nullptr},
    {kStrTipChat, "tip.chat", "Press %Chat% to talk to the other runners.", nullptr},
    {kStrEventsBackTip, "events.back.tip", "Back to the main menu", nullptr},
    {kStrEventsContinue, "events.continue", "Continue", "Weiter"},
    {kStrEventsContinueTip, "events.continue.tip", "Choose a day and a course of this event", nullptr},
    {kStrEventsLocked, "events.locked", "You need %d credits to enter this event.", "F\xFCr diesen Wettkampf brauchst du %d Punkte."},
    {kStrEventsCredits, "events.credits", "Your credits", "Deine Punkte"},
    {kStrCoursesBackTip, "courses.back.tip", "Back to the list of events", nullptr},
    {kStrCoursesResults, "courses.results", "Results", "Ergebnisse"},
    {kStrCoursesResultsTip, "courses.results.tip", "Replay the stored runs of this course", nullptr},
    {kStrCoursesNoResultsTip, "courses.noresults.tip", "Nobody has run this course yet", nullptr},
    {kStrCoursesStartTip, "courses.start.tip", "Run the selected course", nullptr},
    {kStrCoursesHeader, "courses.header", "Course (your/rank points)", nullptr},
    {kStrCoursesControls, "courses.controls", "Controls", nullptr},
    {kStrCoursesLength, "courses.length", "Length", nullptr},
    {kStrMainEvents, "mainmenu.events", "Events", "Wettk\xE4mpfe"},
    {kStrMainMultiplayer, "mainmenu.multiplayer", "Multiplayer", "Mehrspieler"},
    {kStrMainQuickLeg, "mainmenu.quickleg", "Quick leg", "Kurzstrecke"},
    {kStrMainTraining, "mainmenu.training", "Training camp", "Trainingslager"},
    {kStrMainChampionship, "mainmenu.championship", "Championship", "Meisterschaft"},
    {kStrMainOptions, "mainmenu.options", "Options", "Optionen"},
    {kStrMainQuit, "mainmenu.quit", "Quit", "Beenden"},
    {kStrMainPlayer, "mainmenu.player", "Player", "L\xE4ufer"},
    {kStrPlayerName, "player.name", "Name:", "Name:"},
    {kStrPlayerClub, "player.club", "Club:", "Verein:"},
    {kStrPlayerCountry, "player.country", "Country:", "Land:"},
    {kStrPlayerCompass, "player.compass", "Compass:", "Kompass:"},
    {kStrPlayerEdit, "player.edit", "Edit", "Bearbeiten"},
    {kStrPlayerNew, "player.new", "New", "Neu"},
    {kStrPlayerChoose, "player.choose", "Choose", "W\xE4hlen"},
    {kStrPlayerDeleteQuestion, "player.delete.question", "Delete this player?\\nThe player file and its progress will be lost.", nullptr},
    {kStrCompassLeft, "player.compass.left", "Left", "Links"},
    {kStrCompassRight, "player.compass.right", "Right", "Rechts"},
    {kStrCompassNone, "player.compass.none", "none", "keiner"},
    {kStrCompassStandard, "player.compasstype.standard", "Baseplate", "Plattenkompass"},
    {kStrOptionsTitle, "options.title", "Options", "Optionen"},
    {kStrOptionsTabGeneral, "options.tab.general", "General", "Allgemein"},
    {kStrOptionsTabControls, "options.tab.controls", "Controls", "Steuerung"},
    {kStrOptionsDisplayMode, "options.displaymode", "Display mode", nullptr},
    {kStrOptionsTexture, "options.texture", "Texture detail", nullptr},
    {kStrOptionsGamma, "options.gamma", "Gamma", nullptr},
    {kStrOptionsViewRange, "options.viewrange", "View range", nullptr},
    {kStrOptionsCamera, "options.camera", "Camera", nullptr},
    {kStrOptionsVolume, "options.volume", "Volume", nullptr},
    {kStrOptionsLanguage, "options.language", "Language", "Sprache"},
    {kStrOptionsFullScreen, "options.fullscreen", "Full screen", nullptr},
    {kStrOptionsReflections, "options.reflections", "Water reflections", nullptr},
    {kStrOptionsShadows, "options.shadows", "Shadows", nullptr},
    {kStrOptionsAnimals, "options.animals", "Animals", nullptr},
    {kStrOptionsHelpTips, "options.helptips", "Help tips", nullptr},
    {kStrOptionsMapFade, "options.mapfade", "Fade map controls", nullptr},
    {kStrOptionsMapWindow, "options.mapwindow", "Controls ahead:", nullptr},
    {kStrOptionsTextureLow, "options.texture.low", "Low", nullptr},
    {kStrOptionsTextureMedium, "options.texture.medium", "Medium", nullptr},
    {kStrOptionsTextureFull, "options.texture.full", "Full", nullptr},
    {kStrOptionsCameraFirstPerson, "options.camera.firstperson", "First person", nullptr},
    {kStrOptionsCameraBehind, "options.camera.behind", "Behind runner", nullptr},
    {kStrOptionsInvertMouse, "options.invertmouse", "Invert mouse", nullptr},
    {kStrOptionsSensitivity, "options.sensitivity", "Mouse sensitivity", nullptr},
    {kStrOptionsMapToggle, "options.maptoggle", "Map key toggles", nullptr},
    {kStrOptionsMapToggleTip, "options.maptoggle.tip", "A short tap of the map key keeps the map up;\\nheld longer, the map goes down when you let go.", nullptr},
    {kStrOptionsBindings, "options.bindings", "Key bindings", nullptr},
    {kStrOptionsLayout1, "options.layout1", "Arrow keys", nullptr},
    {kStrOptionsLayout2, "options.layout2", "W A S D keys", nullptr},
    {kStrOptionsOkTip, "options.ok.tip", "Keep these settings", nullptr},
    {kStrOptionsCancelTip, "options.cancel.tip", "Forget the changes", nullptr},
    {kStrActionRun, "action.00", "Run", nullptr},
    {kStrActionBack, "action.01", "Run backwards", nullptr},
    {kStrActionTurnLeft, "action.02", "Turn left", nullptr},
    {kStrActionTurnRight, "action.03", "Turn right", nullptr},
    {kStrActionJump, "action.04", "Jump", nullptr},
    {kStrActionViewMap, "action.05", "Hold map up", nullptr},
    {kStrActionMoveMap, "action.06", "Map mode", nullptr},
    {kStrActionMapForward, "action.07", "Map forward", nullptr},
    {kStrActionMapBack, "action.08", "Map back", nullptr},
    {kStrActionMapLeft, "action.09", "Map left", nullptr},
    {kStrActionMapRight, "action.10", "Map right", nullptr},
    {kStrActionMapZoomIn, "action.11", "Map zoom in", nullptr},
    {kStrActionMapZoomOut, "action.12", "Map zoom out", nullptr},
    {kStrActionMapRotateA, "action.13", "Rotate map left", nullptr},
    {kStrActionMapRotateB, "action.14", "Rotate map right", nullptr},
    {kStrActionMapNext, "action.15", "Next control", nullptr},
    {kStrActionMapAfterNext, "action.16", "Control after next", nullptr},
    {kStrActionChat, "action.17", "Chat", nullptr},
    {kStrQuickLegTitle, "quickleg.title", "Quick leg", "Kurzstrecke"},
    {kStrQuickLegHelp01, "quickleg.help01", "A quick leg is a short course that the game makes up", nullptr},
    {kStrQuickLegHelp02, "quickleg.help02", "for you on the map of the day you choose.", nullptr},
    {kStrQuickLegHelp03, "quickleg.help03", "", nullptr},
    {kStrQuickLegHelp04, "quickleg.help04", "Tick a day in the list on the right to see its map,", nullptr},
    {kStrQuickLegHelp05, "quickleg.help05", "then press Start, or double-click the day.", nullptr},
    {kStrQuickLegHelp06, "quickleg.help06", "", nullptr},
    {kStrQuickLegHelp07, "quickleg.help07", "During the run, Escape opens a menu: a new course, a", nullptr},
    {kStrQuickLegHelp08, "quickleg.help08", "restart, the length of the legs and how many you run.", nullptr},
    {kStrQuickLegHelp09, "quickleg.help09", "", nullptr},
    {kStrQuickLegHelp10, "quickleg.help10", "Quick legs are for practice: run as many as you like.", nullptr},
    {kStrQuickLegHelp11, "quickleg.help11", "", nullptr},
    {kStrQuickLegHelp12, "quickleg.help12", "", nullptr},
    {kStrQuickLegBackTip, "quickleg.back.tip", "Back to the main menu", nullptr},
    {kStrQuickLegStartTip, "quickleg.start.tip", "Run a quick leg on the ticked day's map", nullptr},
    {kStrMpTitle, "mp.title", "Main menu", nullptr},
    {kStrMpTabFind, "mp.tab.find", "Find a game", nullptr},
    {kStrMpTabHost, "mp.tab.host", "Host a game", nullptr},
    {kStrHostMaxPlayers, "host.maxplayers", "Max. players:", nullptr},
    {kStrHostMaster, "host.master", "List on the Internet", nullptr},
    {kStrHostSpectators, "host.spectators", "Allow spectators", nullptr},
    {kStrHostDedicated, "host.dedicated", "Dedicated server", nullptr},
    {kStrHostSetup, "host.setup", "Server setup", nullptr},
    {kStrHostSetupTip, "host.setup.tip", "Choose the races that the dedicated server runs", nullptr},
    {kStrHostHost, "host.host", "Host", nullptr},
    {kStrHostHostTip, "host.host.tip", "Open the game and wait for players", nullptr},
    {kStrDedicatedAdd, "dedicated.add", "Add", nullptr},
    {kStrDedicatedRemove, "dedicated.remove", "Remove", nullptr},
    {kStrDedicatedUp, "dedicated.up", "Up", nullptr},
    {kStrDedicatedDown, "dedicated.down", "Down", nullptr},
    {kStrDedicatedLoop, "dedicated.loop", "Loop", nullptr},
    {kStrDedicatedRandom, "dedicated.random", "Random", nullptr},
    {kStrDedicatedRotation, "dedicated.rotation", "Rotation:", nullptr},
    {kStrDedicatedMinPlayers, "dedicated.minplayers", "Min. players:", nullptr},
    {kStrPickCourse, "picker.title", "Pick a course:", nullptr},
    {kStrWeatherSun, "weather.sun", "sun", "Sonne"},
    {kStrWeatherRain, "weather.rain", "rain", "Regen"},
    {kStrWeatherSnow, "weather.snow", "snow", "Schnee"},
    {kStrIntervalMassStart, "interval.massstart", "Mass start", nullptr},
    {kStrIntervalSeconds, "interval.seconds", "sec", nullptr},
    {kStrLobbyLeave, "lobby.leave", "Leave", nullptr},
    {kStrLobbySetCourse, "lobby.setcourse", "Set course", nullptr},
    {kStrLobbyChangeCourse, "lobby.changecourse", "Change course", nullptr},
    {kStrLobbyStartRace, "lobby.startrace", "Start race", nullptr},
    {kStrLobbySpectate, "lobby.spectate", "Only watch", nullptr},
    {kStrLobbyWatching, "lobby.watching", "A race is running.\\nYou are watching it and will\\nrun from the next race on.", nullptr},
    {kStrLobbyStartQuestion, "lobby.start.question", "Not every player is ready.\\nStart the race anyway?", nullptr},
    {kStrLobbyLeaveQuestion, "lobby.leave.question", "Leave the game?\\nThe other players will have to leave too.", nullptr},
    {kStrLobbyCourse, "lobby.course", "Course:", nullptr},
    {kStrLobbyReady, "lobby.ready", "ready", nullptr},
    {kStrLobbyWeather, "lobby.weather", "Weather:", nullptr},
    {kStrLobbyInterval, "lobby.interval", "Start:", nullptr},
    {kStrLobbyMapDiffers, "lobby.mapdiffers", "Your copy of this map differs from the host's.\\nYou can watch this race but not run it.", nullptr},
    {kStrChatHint, "chat.hint", "Press %s to chat", nullptr},
    {kStrChatTypingHint, "chat.typing", "Enter sends the message", nullptr},
    {kStrNetTimedOut, "net.timedout", "%s lost the connection.", nullptr},
    {kStrNetConnecting, "net.connecting", "Connecting to %s", nullptr},
    {kStrNetJoinFailed, "net.joinfailed", "No answer from the game at %s.", nullptr},
    {kStrNetConnectionLost, "net.connectionlost", "The connection to the host was lost.", nullptr},
    {kStrNetHostClosed, "net.hostclosed", "The host has closed the game.", nullptr},
    {kStrNetPlayerLeft, "net.playerleft", "%s has left the game.", nullptr},
    {kStrNetPlayerJoined, "net.playerjoined", "%s has joined the game.", nullptr},
    {kStrNetGameFull, "net.gamefull", "The game did not let you in: it may be full.", nullptr},
    {kStrNetRaceFailed, "net.racefailed", "The race could not be loaded.", nullptr},
    {kStrNetMapDiffers, "net.mapdiffers", "%s has a different copy of this map and will only watch.", nullptr},
    {kStrHttpLookupFailed, "http.lookupfailed", "The server could not be reached.\\nIs the computer connected to the Internet?", nullptr},
    {kStrBrowserRefresh, "browser.refresh", "Refresh", nullptr},
    {kStrBrowserRefreshTip, "browser.refresh.tip", "Look for games on the network and the Internet", nullptr},
    {kStrBrowserJoin, "browser.join", "Join", nullptr},
    {kStrBrowserJoinTip, "browser.join.tip", "Join the selected game", nullptr},
    {kStrBrowserJoinAddress, "browser.joinaddress", "Join address", nullptr},
    {kStrBrowserJoinAddressTip, "browser.joinaddress.tip", "Join the game at the address typed above", nullptr},
    {kStrBrowserDownloadFailed, "browser.downloadfailed", "The list of games could not be downloaded.", nullptr},
    {kStrBrowserTooOldStart, "browser.tooold.start", "The game server no longer accepts this version\\nof Ravelmoor (", nullptr},
    {kStrBrowserTooOldEnd, "browser.tooold.end", ").\\nPlease install the latest version.", nullptr},
    {kStrBrowserHeadingGame, "browser.heading.game", "Game", nullptr},
    {kStrBrowserHeadingStatus, "browser.heading.status", "Status", nullptr},
    {kStrBrowserSearching, "browser.searching", "Looking for games", nullptr},
    {kStrBrowserPhaseClosed, "browser.phase.closed", "closed", nullptr},
    {kStrBrowserPhaseLobby, "browser.phase.lobby", "in the lobby", nullptr},
    {kStrBrowserPhaseRacing, "browser.phase.racing", "racing", nullptr},
    {kStrBrowserSpectatorsWelcome, "browser.spectators.yes", "(spectators welcome)", nullptr},
    {kStrBrowserNoSpectators, "browser.spectators.no", "(no spectators)", nullptr},
    {kStrBrowserNoGames, "browser.nogames", "No games found.", nullptr},
    {kStrBrowserAddressLabel, "browser.address", "Join by address:", nullptr},
    {kStrReviewRoutes, "review.routes", "Routes", nullptr},
    {kStrReviewExit, "review.exit", "Exit", nullptr},
    {kStrReviewExitHost, "review.exit.host", "To the lobby", nullptr},
    {kStrReviewExitClient, "review.exit.client", "Leave game", nullptr},
    {kStrReviewDone, "review.done", "done", nullptr},
    {kStrReview3dView, "review.3dview", "Show in 3-D", nullptr},
    {kStrReview3dOn, "review.3don", "3-D view", nullptr},
    {kStrReviewDeleteQuestion, "review.delete.question", "Delete the selected run?\\nIts route file will be removed.", nullptr},
    {kStrReviewRankShownTip, "review.rank.shown.tip", "Ranks count the shown routes only", nullptr},
    {kStrReviewRankAllTip, "review.rank.all.tip", "Ranks count every route", nullptr},
    {kStrReviewRankColourTip, "review.rank.colour.tip", "Split bars in the colour of the leg time", nullptr},
    {kStrReviewRankPlainTip, "review.rank.plain.tip", "Split bars in plain grey", nullptr},
    {kStrReviewName, "review.name", "Name", nullptr},
    {kStrReviewSortResultTip, "review.sort.result.tip", "Sort by result", nullptr},
    {kStrReviewSortNameTip, "review.sort.name.tip", "Sort by name", nullptr},
    {kStrReviewSortLegTip, "review.sort.leg.tip", "Sort by the time of leg %d", nullptr},
    {kStrReviewSortSplitTip, "review.sort.split.tip", "Sort by the time at control %d", nullptr},
    {kStrReviewLegTime, "review.legtime", "Leg:", nullptr},
    {kStrReviewTotalTime, "review.totaltime", "Total:", nullptr},
    {kStrReviewColouring, "review.colouring", "Colour the routes by", nullptr},
    {kStrReviewColourOwn, "review.colour.own", "own colour", nullptr},
    {kStrReviewColourFinish, "review.colour.finish", "finish time", nullptr},
    {kStrReviewColourPosition, "review.colour.position", "position now", nullptr},
    {kStrReviewColourLeg, "review.colour.leg", "leg time", nullptr},
    {kStrReviewChat, "review.chat", "Chat", nullptr},
    {kStrPlayerFileUnreadable, "player.file.unreadable", "This player file could not be read. It is listed by its file name\\nand cannot be edited until the file is mended or deleted:", "Diese L\xE4uferdatei konnte nicht gelesen werden:"},
    {kStrPlayerSaveFailed, "player.save.failed", "The player file could not be saved.\\nThe profile is unchanged on disk.", "Die L\xE4uferdatei konnte nicht gespeichert werden."},
    {kStrPlayerBadName, "player.badname", "This name cannot be used for a player file.\\nPlease use some letters or digits.", "Dieser Name kann nicht als Dateiname dienen."},
    {kStrMainUnavailable, "mainmenu.unavailable", "This part of the game is not available in this version.", "Dieser Teil des Spiels fehlt in dieser Version."},
    {kStrNetPortInUse, "net.portinuse", "Another program on this computer holds the game port %s.\\nClose its multiplayer screen, then host again.", nullptr},
};

// Tokens that the help tips use to name a key binding (by the token's hash).
struct Token {
  // Compared exactly, including case, with the word between the percent signs. It also serves as
  // the base from which the replacement text is searched.
  const char* name;
  // The replacement put into the tips has to hash to this value, which is how a tip refers to a
  // key binding.
  uint32_t hash;
};
// The position in this table matters: WriteStringFiles builds its list of replacements in the same
// order, and ExpandTokens uses one index for both. An entry added here is picked up by both loops
// without further changes.
const Token kTokens[] = {
    {"ViewMap", 0x83255F8Cu}, {"MoveMap", 0x9E2C8405u}, {"MapNext", 0xCB39AE60u},
    {"MapAfterNext", 0x3DCD6B16u}, {"Chat", 0x2279D8CBu},
};

// Replaces each %Name% of a token by %<name hashing to the token's value>%.
bool ExpandTokens(std::string& text, const std::vector<std::string>& tokenKeys) {
  // The result is gathered apart from the input and copied back at the end, so a failed call
  // leaves the caller's text as it was.
  std::string out;
  // One pass from left to right. Replacements go straight to the output and are not scanned again,
  // so their own percent signs cannot be taken for new tokens.
  for (size_t i = 0; i < text.size(); ++i) {
    // Copies ordinary characters, and the percent sign in three cases: at the end of the text,
    // before d and before s. So "Rank points: %d" passes through untouched for later formatting.
    // It follows that a token name must not begin with a small d or s; it would be copied instead
    // of replaced.
    if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] == 'd' || text[i + 1] == 's') {
      out += text[i];
      continue;
    }
    // In "Hold %ViewMap% to" the opening sign is at 5 and the closing one at 13, so the name
    // starts at 6 and is 13 - 5 - 1 = 7 characters long.
    size_t end = text.find('%', i + 1);
    // An opening sign without a partner fails the whole text: "50% more" has nothing to close it.
    // The caller then stops before writing either file.
    if (end == std::string::npos) return false;
    std::string name = text.substr(i + 1, end - i - 1);
    // Needed because the loop below simply runs through the table; without the flag an unknown
    // name would vanish from the text unnoticed.
    bool found = false;
    for (size_t t = 0; t < sizeof(kTokens) / sizeof(kTokens[0]); ++t)
      if (name == kTokens[t].name) {
        // The percent signs are put back around the new name, so the finished text still marks
        // where the token begins and ends.
        out += "%" + tokenKeys[t] + "%";
        found = true;
      }
    // An unknown name is an error, not plain text, so that a misspelt token shows up while the
    // data is made and not in a tip on the screen. It also catches ordinary percent signs: "10% to
    // 20%" yields the name " to 20" and fails here.
    if (!found) {
      std::fprintf(stderr, "mkdata: unknown key token %s\n", name.c_str());
      return false;
    }
    // Moves on to the closing sign, and the loop's own increment then steps past it. Without this
    // the name would be copied as well and the closing sign would be read as the start of another
    // token.
    i = end;
  }
  // Reached only when every token was replaced.
  text = out;
  return true;
}

// Decides whether a key can stand to the left of the equals sign in a text file. Spaces and
// percent signs are accepted; what is refused is anything that would break up the line or leave
// plain printable ASCII.
bool KeyIsUsable(const std::string& key) {
  // An empty key is how a search without a result shows itself, and the caller reports it as such.
  if (key.empty()) return false;
  // Works whether char is signed or not: the byte 0xE4 is -28 in one case and fails the lower
  // limit, or 228 in the other and fails the upper one. Line breaks fall below 0x20. An equals
  // sign inside the key would blur where the key ends and the text begins.
  for (char c : key)
    if (c < 0x20 || c > 0x7E || c == '=') return false;
  return true;
}

}  // namespace

// Works in three steps: find the replacement for each token, build both files in memory while
// checking the table, then write. Any error in the table therefore ends the run before a file is
// touched, and files from an earlier run stay whole.
bool WriteStringFiles(const std::string& outDir) {
  // Runs parallel to kTokens: element t replaces the token at index t. It has to be complete
  // before the first text is expanded, because ExpandTokens indexes it without checking its
  // length.
  std::vector<std::string> tokenKeys;
  for (const Token& t : kTokens) {
    std::string k = FindKeyWithHash(t.name, t.hash);
    // A percent sign inside the replacement would look like its closing sign and cut the token
    // short. The stricter KeyIsUsable test is not applied, as this text goes into the value of a
    // line and not into its key.
    if (k.empty() || k.find('%') != std::string::npos) {
      std::fprintf(stderr, "mkdata: no token text for %s\n", t.name);
      return false;
    }
    // Appended only after the check, and a failed check leaves the function, so no index is ever
    // skipped and the two lists stay in step.
    tokenKeys.push_back(k);
  }

  std::string english = "// Ravelmoor: English texts\n";
  std::string german = "// Ravelmoor: deutsche Texte (was fehlt, kommt aus English.txt)\n";
  // Hashes of the entries handled so far. Each new entry is compared with all of them, which is
  // quadratic but cheap for a table of this size.
  std::vector<uint32_t> seen;
  for (const StringEntry& s : kStrings) {
    // Two entries with one hash could not be told apart by a lookup that goes by hash, even if
    // their keys were spelt differently. Checking before the key search also saves that work for
    // an entry that has to be refused.
    for (uint32_t h : seen)
      if (h == s.hash) {
        std::fprintf(stderr, "mkdata: two strings share the hash %08x (%s)\n", s.hash, s.key);
        return false;
      }
    // Comes after the comparison, since otherwise an entry would find its own hash in the list and
    // every run would fail.
    seen.push_back(s.hash);
    // The search runs once per entry and both files use its result, which keeps a German line tied
    // to the English one that it replaces.
    std::string key = FindKeyWithHash(s.key, s.hash);
    // Covers two cases with one message: no key was found, or the one found cannot be written on a
    // key=text line. Leaving the entry out instead would give a file without a string that the
    // game asks for.
    if (!KeyIsUsable(key)) {
      std::fprintf(stderr, "mkdata: no key found for %s\n", s.key);
      return false;
    }
    // A copy, because ExpandTokens rewrites its argument and the table is constant.
    std::string text = s.english;
    // Ends the run for a token that is unknown or not closed. ExpandTokens names the unknown ones
    // itself, so nothing is added here.
    if (!ExpandTokens(text, tokenKeys)) return false;
    // For a base that needs no suffix the first entry becomes "button.ok=OK". A line break within
    // a text is still the two characters backslash and n at this point, so every entry takes up
    // exactly one line of the file.
    english += key + "=" + text + "\n";
    // Skipped for null, so that the missing key falls back to English. The German text comes
    // straight from the table and not from the expanded copy.
    if (s.german) german += key + "=" + s.german + "\n";
  }
  // English goes first, and German is not tried if that fails. If only the German write fails, the
  // new English.txt stays in place although the result is false.
  return WriteText(outDir + "/misc/English.txt", english) && WriteText(outDir + "/misc/German.txt", german);
}

}  // namespace mkdata
